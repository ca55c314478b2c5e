#pragma once
// The shift-invert Arnoldi iteration shared by the eigen solvers: the
// generalised problem A z = lambda B z seen through its products and the
// solve with the factors of A, which each solver forms in its own way (A
// factorised as given, or the first-order pencil of a quadratic problem
// solved through its stiffness alone).
#include <complex>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "platform/sparse_calling_sequence.hpp"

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
    /// What the check of the solves with the factors found (refinement when
    /// needed), asked after the iteration; empty: nothing to tell.
    std::function<platform::SolveAccuracy()> factor_accuracy;
    /// The relative residual of the eigenpair lambda = re + i im with the
    /// vector z = zr + i zi (zi null for a real eigenvalue): the norm of its
    /// residual over the sum of the norms of the residual's terms, free of the
    /// scales of the matrices and of z, between 0 (an exact pair) and 1 (no
    /// relation between lambda and z). Empty: the pencil's own,
    /// |A z - lambda B z| / (|A z| + |lambda| |B z|) over the rows that
    /// `held` leaves in.
    std::function<double(double re, double im, const double* zr, const double* zi)> pair_residual;
    /// The relative residual, measured as pair_residual measures it, that the
    /// rounding of the products alone leaves in the pair: see
    /// rounding_pair_residual. Empty: not measured.
    std::function<double(double re, double im, const double* zr, const double* zi)> rounding_residual;
    /// Improves the vector z = zr + i zi of the complex eigenvalue re + i im
    /// in place, for a pair whose relative residual is above
    /// kInaccuratePairResidual; returns false when it left z as it was.
    /// Empty: such pairs are kept as the extraction gave them.
    std::function<bool(double re, double im, double* zr, double* zi)> polish_pair;
    /// Rows the pencil's own relative residual leaves out (N flags, or empty
    /// for none): see penalty_rows.
    std::vector<char> held;
    /// The matrices the pencil stands for, as the diagnoses name them.
    std::string matrices = "THE STIFFNESS AND THE MASS";
};

/// Relative residual (as pair_residual measures it) above which an eigenpair
/// is reported as inaccurate.
inline constexpr double kInaccuratePairResidual = 1.0e-4;

/// Flags of the n unknowns that the boundary conditions hold by the penalty
/// (empty when the model's constraint table does not have n entries). Their
/// rows stay out of the relative residuals: the penalty multiplies the
/// round-off of their near-zero entries by 1e11 and the product says nothing
/// of the mode (it reached the whole residual on sound models).
std::vector<char> penalty_rows(int32_t n);

/// The relative residual of an eigenpair of sum_k lambda^k T_k z = 0 (a
/// pencil, k up to 1, or a quadratic problem, k up to 2), the vectors complex
/// in two halves, real parts then imaginary parts: |r| / sum_k |lambda|^k
/// |T_k z|, given the residual r, the terms T_k z in ascending k and
/// `modulus` = |lambda|. The rows that `held` flags (see penalty_rows) are
/// left out: they are set to zero in r and in every term.
double relative_pair_residual(const std::vector<char>& held, double modulus, std::span<double> r,
                              std::initializer_list<std::span<double>> terms);

/// A pair whose relative residual is at most this many times its rounding
/// residual is as accurate as double precision holds the matrices: no solve,
/// shift or refinement lowers it (the stored vector's own rounding leaves it).
inline constexpr double kRoundingResidualFactor = 10.0;

/// The relative residual that rounding alone leaves in an eigenpair of
/// sum_k lambda^k T_k z = 0: eps sum_k |lambda|^k ||T_k| |z|| / sum_k
/// |lambda|^k |T_k z|, eps the machine precision, |T_k| the matrix of the
/// absolute values, |z| the moduli of the components (both halves as in
/// relative_pair_residual), given the products `bounds` |T_k| |z| and `terms`
/// T_k z in ascending k; the rows `held` flags left out. Where the terms of a
/// row cancel (a stiffness whose shear penalty the mode's own shape balances)
/// it is far above eps.
double rounding_pair_residual(const std::vector<char>& held, double modulus,
                              std::initializer_list<std::span<double>> bounds,
                              std::initializer_list<std::span<double>> terms);

/// The absolute values of the entries of a matrix's value array, for the
/// products |T_k| |z| of rounding_pair_residual.
std::vector<double> absolute_values(std::span<const double> val);

/// One matrix of a quadratic problem in compressed rows (1-based, both
/// triangles, columns ascending in each row).
struct CrsTerm {
    std::span<const int32_t> row_p, col;
    std::span<const double> val;
};

/// One step of inverse iteration for an eigenpair (s, x) of the quadratic
/// problem (K + s D + s^2 M) x = 0 of order n, x = xr + i xi improved in
/// place: Q(s) y = Q'(s) x with Q(s) = K + s D + s^2 M factorised (complex
/// LU on the union of the three patterns) and Q'(s) = D + 2 s M, then x :=
/// the multiple of y nearest x. At an accurate eigenvalue the step removes
/// whatever other modes the vector holds. Returns false, x unchanged, when
/// Q(s) cannot be factorised or the step is not finite.
bool polish_quadratic_pair(int32_t n, const CrsTerm& K, const CrsTerm& D, const CrsTerm& M, std::complex<double> s,
                           double* xr, double* xi);

/// The NEV eigenpairs of the pencil nearest zero, stored as EIG_SOL_REAL_ARP
/// describes, with the information file written; returns the number stored.
/// A stored pair whose eigenvalue or relative residual is not finite stops
/// the run; one whose relative residual exceeds kInaccuratePairResidual is
/// reported in a warning. The callers have checked the matrices, NEV >= 1
/// and the result lengths.
int32_t shift_invert_pairs(const ShiftInvertPencil& p, int32_t NEV, std::span<double> FIRST, std::span<double> SECOND,
                           std::span<double> EIGV_R, std::span<double> AUX);

} // namespace zuno::solver
