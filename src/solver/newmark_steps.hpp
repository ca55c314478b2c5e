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
#include <vector>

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

/// Analysis (once per `ds`) and factorisation of K_TOT; a failure stops the
/// run. With `stiffness`, that matrix is first factorised on the analysis of
/// K_TOT (whose pattern holds its own) and its pivots are checked for a
/// mechanism, which the effective matrix, regular even then, would not show.
void factorise_effective(solver::DirectSolve& ds, const std::string& routine,
                         const MOD_MATRICES::CRS_MATRIX* stiffness = nullptr);

/// Displacement, velocity and acceleration zero, TIME_CUR at TIME_I.
void start_at_rest();

/// The products of a step with M_TOT and D_TOT. A matrix symmetric bit for
/// bit is read from a copy of its upper triangle (half the entries; every
/// sum the full row's, bit for bit), any other row by row. Decided once per
/// integration on the values the matrices then hold; a damping whose values
/// change from step to step (`damping_changes`: the blade's) is read row by
/// row.
class StateProducts {
public:
    explicit StateProducts(bool damping_changes);
    /// y := M_TOT x or D_TOT x.
    void mass(const double* x, double* y) const;
    void damping(const double* x, double* y) const;
    /// Adds to the step's load in FORCES the inertia and damping terms of the
    /// state at the step's start: M_TOT (c0 u + c1 v + a) + D_TOT (c2 u + v),
    /// one product with each matrix.
    void add_state_terms(const Coefficients& k);

private:
    // The upper triangles of the symmetric ones (empty for the others).
    solver::UpperTriangle m_, d_;
    // The combined state vector of a step, kept from step to step.
    std::vector<double> w_;
};

/// Keeps the state at the step's start and solves the effective system for
/// the displacement at its end (imposed values not yet added).
void solve_step(solver::DirectSolve& ds, const std::string& routine, int32_t step);

/// Imposed values added, velocity and acceleration at the step's end, all
/// three stored in column `column` of the histories.
void update_state(int32_t column, const Coefficients& k);

} // namespace zuno::newmark
