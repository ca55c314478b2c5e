#pragma once
// The steps that the Newmark integrations share (average-acceleration rule):
// the step coefficients, the histories, the effective matrix, the inertia and
// damping terms of a step's right-hand side, the solve and the update of
// velocity and acceleration. Each integration fills the load of its steps in
// FORCES and calls these in the same order, so that a rotor or a blade with
// no spin steps exactly as the plain integration does.
#include <cstdint>
#include <string>
#include <string_view>

#include "mod/mod_matrices.hpp"
#include "solver/sparse_direct.hpp"

namespace zuno::newmark {

/// The three step coefficients of the average-acceleration rule.
struct Coefficients {
    double c0 = 0.0; ///< 4 / DT^2
    double c1 = 0.0; ///< 4 / DT
    double c2 = 0.0; ///< 2 / DT
};

/// Checks the step count and the step length (at least one step of positive,
/// finite length) and returns the coefficients.
Coefficients step_coefficients(const std::string& routine);

/// Stops the run unless `m` is built as a matrix of order n.
void require_matrix(const std::string& routine, const MOD_MATRICES::CRS_MATRIX& m, int32_t n);

/// Checks that F_AMP holds nstep + 1 amplitudes and FORCES, UNKNOWNS and
/// UNKNOWNS_IMP N_DOF values each.
void check_run_vectors(const std::string& routine);

/// Allocates the state vectors and the three zeroed histories.
void allocate_histories(int32_t n);

/// K_TOT := K_TOT + c0 M_TOT + c2 D_TOT on the union of the three patterns;
/// the scaled copies live in work slots, so M_TOT and D_TOT keep their values.
void form_effective_matrix(const Coefficients& k);

/// Analysis and factorisation of K_TOT; a failure stops the run.
void factorise_effective(solver::DirectSolve& ds, const std::string& routine);

/// Displacement, velocity and acceleration zero, TIME_CUR at TIME_I.
void start_at_rest();

/// Adds to the step's load in FORCES the inertia and damping terms of the
/// state at the step's start: M_TOT (c0 u + c1 v + a) + D_TOT (c2 u + v).
void add_state_terms(const Coefficients& k);

/// Keeps the state at the step's start and solves the effective system for
/// the displacement at its end (imposed values not yet added).
void solve_step(solver::DirectSolve& ds, const std::string& routine, int32_t step);

/// Imposed values added, velocity and acceleration at the step's end, all
/// three stored in column `column` of the histories.
void update_state(int32_t column, const Coefficients& k);

} // namespace zuno::newmark
