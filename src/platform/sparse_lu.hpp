#pragma once
// Owning sparse LU factorisation of a square matrix (UMFPACK, SuiteSparse),
// given in compressed rows with both triangles stored. Analyse the pattern
// once, factor the values, then solve as often as needed; the destructor
// frees everything. Use it wherever the calling sequence of sparse_calling_sequence.hpp is
// not needed.
//
// Storage. The matrix comes in compressed rows: the entries of row r are the
// positions ia(r) .. ia(r+1)-1 of ja (column numbers, ascending and without
// repetition within a row) and a (values), indices counted from 1 unless
// another base is asked for. UMFPACK factors compressed columns; the row
// arrays of A are the column arrays of its transpose, so the layer factors
// A^T as stored and solves the transposed system: no copy of the matrix is
// transposed, only the indices are shifted to count from 0.
//
// Complex values. The matrix is taken as an array of std::complex<double>
// (two doubles per value, real part first) or as split real and imaginary
// arrays; the former is split once, at the factorisation, into a real and an
// imaginary array for UMFPACK's split-complex entry points.
//
// Every int a member returns is an error code of sparse_error.hpp.
#include <complex>
#include <cstdint>
#include <vector>

#include "platform/solver_state.hpp"
#include "platform/sparse_error.hpp"

namespace zuno::platform {

/// Which system a solve answers, in terms of the matrix A as stored in rows.
enum class SparseOp {
    normal,        ///< A x = b
    transpose,     ///< A^T x = b
    conj_transpose ///< A^H x = b (the same as transpose for real matrices)
};

/// Fill-reducing orderings.
enum class SparseOrdering {
    amd,      ///< approximate minimum degree (AMD/COLAMD)
    metis,    ///< nested dissection (METIS)
    automatic ///< the library's choice: AMD first, nested dissection when the fill is large
};

/// What the check of the solves of one LU factorisation found, under
/// refinement when needed (SparseLU::set_refinement_when_needed). The
/// backward error of a solution x of A x = b is componentwise: the largest
/// |b - A x|_i / (|A| |x| + |b|)_i over the rows, where a row whose
/// denominator lies at round-off level (below 1000 n eps (|A_i|_inf |x|_inf +
/// |b_i|)) is measured against |A_i|_inf |x|_inf added to it instead.
struct SolveAccuracy {
    bool measured = false; ///< the first solve of the factorisation was measured
    double first = 0.0;    ///< the backward error of that solve, unrefined
    bool refining = false; ///< it exceeded the tolerance: every solve of the factorisation refines
    double worst = 0.0;    ///< the largest backward error a measured solve was left with
    int solves = 0;        ///< right-hand sides solved since the factorisation
    int steps = 0;         ///< refinement steps over them (each one more solve)
};

/// Owning sparse LU factorisation of a square matrix given in compressed rows.
/// Move-only; all library objects are freed by the destructor or release().
class SparseLU {
public:
    SparseLU();
    ~SparseLU();
    SparseLU(SparseLU&& other) noexcept = default;
    SparseLU& operator=(SparseLU&& other) noexcept = default;
    SparseLU(const SparseLU&) = delete;
    SparseLU& operator=(const SparseLU&) = delete;

    // --- settings (take effect at the next analyse / solve) ---
    void set_ordering(SparseOrdering ordering) { ordering_ = ordering; }
    /// Maximum steps of iterative refinement per solve (0 = none; default 2).
    void set_refinement_steps(int steps) { refinement_steps_ = steps < 0 ? 0 : steps; }
    /// Refinement when needed, for a tolerance above 0 (0: off, the fixed
    /// refinement of set_refinement_steps holds). The first solve after each
    /// factorisation is made without refinement and its backward error
    /// measured (one product with A and |A|); when it exceeds `tolerance`,
    /// that solve and every later one of the factorisation are measured and
    /// refined, at most refinement-steps times each, while their backward
    /// error exceeds it (a step that does not lower it is undone). Otherwise
    /// the later solves are neither measured nor refined: a sound
    /// factorisation costs one product more than a solve without refinement.
    void set_refinement_when_needed(double tolerance) { refine_tolerance_ = tolerance > 0.0 ? tolerance : 0.0; }
    /// What the check of the last factorisation's solves found.
    const SolveAccuracy& accuracy() const { return s_.accuracy; }

    // --- analysis: pattern only ---
    /// Analyses the pattern of an n x n matrix in compressed rows (ia: n+1 row
    /// starts, ja: column numbers) with indices counted from `base` (1 or 0).
    /// The pattern is copied; the caller's arrays may change afterwards.
    /// Any earlier analysis and factorisation are released first. With the
    /// values (`a`: doubles, or complex pairs for a complex analysis) the
    /// library sees how symmetric the matrix is in value and chooses its
    /// symmetric strategy for a stiffness: a far smaller factor than the
    /// pattern alone gives.
    int analyse(int n, const int* ia, const int* ja, bool complex_values = false, int base = 1,
                const void* a = nullptr);

    /// True when (n, ia, ja) is exactly the analysed pattern.
    bool same_pattern(int n, const int* ia, const int* ja, int base = 1) const;

    // --- numerical factorisation on the analysed pattern (values copied) ---
    int factor(const double* a);                        ///< real values (real analysis)
    int factor(const std::complex<double>* a);          ///< complex values (complex analysis)
    int factor(const double* a_re, const double* a_im); ///< split complex values (complex analysis)

    /// analyse + factor of a real matrix in one call.
    int factorize(int n, const int* ia, const int* ja, const double* a, int base = 1);

    // --- solves: nrhs right-hand sides stored one after another (column-major n x nrhs) ---
    /// b and x may be the same array. b is not changed otherwise.
    int solve(const double* b, double* x, int nrhs = 1, SparseOp op = SparseOp::normal);
    int solve(const std::complex<double>* b, std::complex<double>* x, int nrhs = 1, SparseOp op = SparseOp::normal);
    int solve(const double* b_re, const double* b_im, double* x_re, double* x_im, int nrhs = 1,
              SparseOp op = SparseOp::normal);
    /// Convenience for one real right-hand side held in vectors (sizes checked).
    int solve(const std::vector<double>& b, std::vector<double>& x, SparseOp op = SparseOp::normal);

    /// Frees the numerical factors, keeps the analysis.
    void release_factors();
    /// Frees everything; the object is as new.
    void release();

    // --- state and statistics ---
    int n() const { return s_.n; }
    long long nnz() const { return static_cast<long long>(s_.ai.size()); }
    bool is_complex() const { return s_.complex; }
    bool analysed() const { return s_.symbolic != nullptr; }
    bool factored() const { return s_.numeric != nullptr; }
    /// Code of the last factorisation (0 when it succeeded or none was made).
    int factor_status() const { return s_.factor_status; }
    /// Estimate of the reciprocal condition number from the last factorisation.
    double rcond() const { return s_.rcond; }
    /// Entries of L and U together (the unit diagonal of L not counted).
    long long factor_nonzeros() const { return s_.factor_nonzeros; }
    /// Floating-point operations of the last factorisation.
    double factor_flops() const { return s_.factor_flops; }
    /// Peak memory of analysis plus factorisation, bytes (library estimate).
    double peak_memory_bytes() const { return s_.peak_memory; }
    /// Largest number of refinement steps taken by one right-hand side of the last solve.
    int refinement_steps_taken() const { return s_.refinement_taken; }
    /// Ordering actually used by the last analysis.
    SparseOrdering ordering_used() const { return s_.ordering_used; }
    /// Pivots of the last factorisation by unknown (0-based; the diagonal of
    /// U undone of the library's row scaling, its modulus for complex
    /// values), also after a factorisation that found the matrix singular
    /// (empty before any factorisation).
    const std::vector<double>& pivots() const { return s_.pivot; }
    /// Diagonal of the last factorised matrix by unknown (its modulus for
    /// complex values; 0 where the pattern has none).
    const std::vector<double>& diagonal() const { return s_.diag; }

private:
    int factor_values();
    int solve_real_column(const double* b, double* x, SparseOp op);
    int solve_complex_column(const double* b_re, const double* b_im, std::size_t b_stride, double* x_re, double* x_im,
                             std::size_t x_stride, SparseOp op);
    int check_solve_ready(bool want_complex, int nrhs) const;
    /// One library solve of system `sys` with `irstep` refinement steps
    /// (b_im, x_im null for a real matrix).
    int library_solve(int sys, const double* b_re, const double* b_im, double* x_re, double* x_im, int irstep);
    /// Refinement when needed on the solution y of the library's system: A y
    /// = c (`rows`) or A^T y = c, y improved in place.
    int check_and_refine(bool rows, int sys, const double* c_re, const double* c_im, double* y_re, double* y_im);
    /// The backward error of y (see SolveAccuracy) with its residual c - A y
    /// (or c - A^T y) into r, every row of it; infinity when a row of the
    /// residual or of its scale is not finite.
    double backward_error(bool rows, const double* c_re, const double* c_im, const double* y_re, const double* y_im,
                          double* r_re, double* r_im);

    void record_pivots();

    /// What the factorisation holds, from its analysis on.
    struct State {
        LibraryObject numeric;  // the library's factors
        LibraryObject symbolic; // its analysis
        int n = 0;
        bool complex = false;
        std::vector<std::int64_t> ap; // row starts from 0 = column starts of A^T (64-bit: large factors)
        std::vector<std::int64_t> ai; // column numbers from 0 = row numbers of A^T
        std::vector<double> ax;       // values (real part)
        std::vector<double> az;       // imaginary part (complex only)
        SparseOrdering ordering_used = SparseOrdering::automatic;
        int factor_status = 0;
        double rcond = 0.0;
        long long factor_nonzeros = 0;
        double factor_flops = 0.0;
        double peak_memory = 0.0;
        int refinement_taken = 0;
        SolveAccuracy accuracy;
        std::vector<double> s1, s2, s3, s4; // scratch of one column
        std::vector<double> check;          // scratch of the backward error and the refinement (12 n)
        std::vector<double> pivot, diag;    // by unknown, from the last factorisation
    };
    // The settings: release() keeps them.
    SparseOrdering ordering_ = SparseOrdering::automatic;
    int refinement_steps_ = 2;
    double refine_tolerance_ = 0.0;
    MovedWhole<State> s_;
};

} // namespace zuno::platform
