#pragma once
// The shift-invert Arnoldi iteration shared by the eigen solvers: the
// generalised problem A z = lambda B z seen through its products and the
// solve with the factors of A, which each solver forms in its own way (A
// factorised as given, or the first-order pencil of a quadratic problem
// solved through its stiffness alone).
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace zuno::solver {

/// The pencil of one eigen solve, order N, as the iteration uses it. A is
/// factorised before the iteration starts.
struct ShiftInvertPencil {
    int32_t N = 0;
    /// y := A x (the residuals of the eigenpairs).
    std::function<void(const double* x, double* y)> times_a;
    /// y := B x.
    std::function<void(const double* x, double* y)> times_b;
    /// y := A^-1 y; stops the run when the solve fails.
    std::function<void(double* y)> invert_a;
    /// The factorisation behind invert_a, for the information file: the
    /// solver's matrix type (2 Cholesky, else LU), the entries of the factors
    /// and the solver's peak memory in bytes, and the sentence naming the
    /// path it took (in or out of core; empty when none was decided).
    int factor_mtype = 11;
    long long factor_nonzeros = 0;
    double factor_peak_bytes = 0.0;
    std::string factor_path;
};

/// The NEV eigenpairs of the pencil nearest zero, stored as EIG_SOL_REAL_ARP
/// describes, with the information file written; returns the number stored.
/// The callers have checked the matrices, NEV >= 1 and the result lengths.
int32_t shift_invert_pairs(const ShiftInvertPencil& p, int32_t NEV, std::span<double> FIRST, std::span<double> SECOND,
                           std::span<double> EIGV_R, std::span<double> AUX);

} // namespace zuno::solver
