#pragma once
// Sparse direct solver of the platform.
//
// Two faces of one solver, both backed by UMFPACK (SuiteSparse):
//
//  * SparseLU: an owning LU factorisation of a square sparse matrix given in
//    compressed rows (both triangles stored). Analyse the pattern once, factor
//    the values, then solve as often as needed; the destructor frees
//    everything. Use it wherever the raw calling sequence is not needed.
//
//  * pardiso(...): the solver's 16-argument calling sequence
//        pardiso(pt, maxfct, mnum, mtype, phase, n, a, ia, ja, perm, nrhs,
//                iparm, msglvl, b, x, error)
//    with every argument by address, 32-bit integers, a 64-entry handle and a
//    64-entry parameter array. The handle owns a SparseLU, so one analysis and
//    factorisation (phases 11 and 22) serve any number of solves (phase 33)
//    until the release (phase -1).
//
// Storage. The matrix comes in compressed rows: the entries of row r are the
// positions ia(r) .. ia(r+1)-1 of ja (column numbers, ascending and without
// repetition within a row) and a (values), indices counted from 1 unless
// another base is asked for. UMFPACK factors compressed columns; the row
// arrays of A are the column arrays of its transpose, so the layer factors
// A^T as stored and solves the transposed system: no copy of the matrix is
// transposed, only the indices are shifted to count from 0.
//
// Complex values (matrix types 3 and 13). In the calling sequence a, b and x
// hold complex numbers as the Fortran complex type lays them out: two doubles
// per value, real part first (an array of std::complex<double> has exactly
// this layout). The matrix is split once, at the factorisation, into a real
// and an imaginary array for UMFPACK's split-complex entry points; SparseLU
// also takes split real/imaginary arrays directly.
//
// Error codes (the calling sequence's `error`, and every int a SparseLU
// member returns):
//    0  success
//   -1  input inconsistent: bad handle, unsupported matrix type, phase or
//       parameter, n < 1, nrhs < 1, a missing array, row starts not starting
//       at the index base or decreasing, a column number out of range, columns
//       not ascending or repeated within a row, a pattern at phase 22 that
//       differs from the analysed one, a phase called before the phase it
//       needs (22 before 11, 33 before 22)
//   -2  not enough memory
//   -3  reordering problem: the fill-reducing ordering failed
//   -4  zero pivot / numerical problem: the matrix is singular (an exactly
//       zero pivot), a value of the matrix is not finite, or a solve produced
//       a value that is not finite; a solve after a failed factorisation
//       repeats this code
//   -5  unclassified internal error of the library
//  -10  the out-of-core factor files cannot be written: the temporary folder
//       cannot take them (not writable, no space, a name too long) while
//       memory cannot hold the factor either, or writing them failed;
//       factor_file_diagnosis() says which folder and why
// A failure never leaves a half-usable factorisation behind: after -4 at the
// factorisation no solve is made until a factorisation succeeds.
#include "platform/supernodal_factor.hpp"

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

namespace zuno::platform {

/// Error codes of the sparse direct solver (see the file head).
namespace sparse_error {
inline constexpr int ok = 0;
inline constexpr int inconsistent = -1;
inline constexpr int no_memory = -2;
inline constexpr int reordering = -3;
inline constexpr int zero_pivot = -4;
inline constexpr int internal = -5;
inline constexpr int factor_files = -10;
} // namespace sparse_error

/// What the last failure with error -10 found: the temporary folder, its
/// cause and the memory figures ("" before any such failure).
const std::string& factor_file_diagnosis();

/// Short English text of an error code ("" for 0).
const char* sparse_error_text(int code);

/// Matrix types of the calling sequence that the layer offers. Types 1 and 3
/// (structurally symmetric) are treated as 11 and 13: the full matrix is read.
/// Type 2 (real symmetric positive definite) reads the upper triangle only
/// (every row holds its diagonal and the columns above it) and is factorised
/// by Cholesky. The other symmetric types (-2, 6, -4) are not offered and
/// give error -1.
namespace sparse_mtype {
inline constexpr int real_spd = 2;
inline constexpr int real_struct_sym = 1;
inline constexpr int complex_struct_sym = 3;
inline constexpr int real_unsymmetric = 11;
inline constexpr int complex_unsymmetric = 13;
} // namespace sparse_mtype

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
    SparseLU(SparseLU&& other) noexcept;
    SparseLU& operator=(SparseLU&& other) noexcept;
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
    const SolveAccuracy& accuracy() const { return accuracy_; }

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
    int n() const { return n_; }
    long long nnz() const { return static_cast<long long>(ai_.size()); }
    bool is_complex() const { return complex_; }
    bool analysed() const { return symbolic_ != nullptr; }
    bool factored() const { return numeric_ != nullptr; }
    /// Code of the last factorisation (0 when it succeeded or none was made).
    int factor_status() const { return factor_status_; }
    /// Estimate of the reciprocal condition number from the last factorisation.
    double rcond() const { return rcond_; }
    /// Entries of L and U together (the unit diagonal of L not counted).
    long long factor_nonzeros() const { return factor_nonzeros_; }
    /// Floating-point operations of the last factorisation.
    double factor_flops() const { return factor_flops_; }
    /// Peak memory of analysis plus factorisation, bytes (library estimate).
    double peak_memory_bytes() const { return peak_memory_; }
    /// Largest number of refinement steps taken by one right-hand side of the last solve.
    int refinement_steps_taken() const { return refinement_taken_; }
    /// Ordering actually used by the last analysis.
    SparseOrdering ordering_used() const { return ordering_used_; }
    /// Pivots of the last factorisation by unknown (0-based; the diagonal of
    /// U undone of the library's row scaling, its modulus for complex
    /// values), also after a factorisation that found the matrix singular
    /// (empty before any factorisation).
    const std::vector<double>& pivots() const { return pivot_; }
    /// Diagonal of the last factorised matrix by unknown (its modulus for
    /// complex values; 0 where the pattern has none).
    const std::vector<double>& diagonal() const { return diag_; }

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
    double backward_error(bool rows, const double* c_re, const double* c_im, const double* y_re,
                          const double* y_im, double* r_re, double* r_im);

    int n_ = 0;
    bool complex_ = false;
    std::vector<std::int64_t> ap_; // row starts from 0 = column starts of A^T (64-bit: large factors)
    std::vector<std::int64_t> ai_; // column numbers from 0 = row numbers of A^T
    std::vector<double> ax_;       // values (real part)
    std::vector<double> az_;       // imaginary part (complex only)
    void* symbolic_ = nullptr;
    void* numeric_ = nullptr;
    SparseOrdering ordering_ = SparseOrdering::automatic;
    SparseOrdering ordering_used_ = SparseOrdering::automatic;
    int refinement_steps_ = 2;
    int factor_status_ = 0;
    double rcond_ = 0.0;
    long long factor_nonzeros_ = 0;
    double factor_flops_ = 0.0;
    double peak_memory_ = 0.0;
    int refinement_taken_ = 0;
    double refine_tolerance_ = 0.0;
    SolveAccuracy accuracy_;
    std::vector<double> s1_, s2_, s3_, s4_; // scratch of one column
    std::vector<double> check_;             // scratch of the backward error and the refinement (12 n)
    std::vector<double> pivot_, diag_;      // by unknown, from the last factorisation
    void record_pivots();
};

/// True when (ia, ja), counted from `base`, is an upper triangle in
/// compressed rows of order n: row starts beginning at the base and never
/// decreasing, each row's columns ascending from its own row on, none beyond n.
bool is_upper_triangle_pattern(int n, const int* ia, const int* ja, int base);

/// Owning sparse Cholesky factorisation L L^T of a symmetric positive-definite
/// matrix given by its upper triangle in compressed rows (every row starts
/// with its diagonal, then the columns above it, ascending). Nested-dissection
/// ordering, supernodal factorisation. Move-only; the destructor frees all.
class SparseCholesky {
public:
    SparseCholesky();
    ~SparseCholesky();
    SparseCholesky(SparseCholesky&& other) noexcept;
    SparseCholesky& operator=(SparseCholesky&& other) noexcept;
    SparseCholesky(const SparseCholesky&) = delete;
    SparseCholesky& operator=(const SparseCholesky&) = delete;

    /// Analyses the upper-triangle pattern (ia: n+1 row starts, ja: columns)
    /// counted from `base`; the pattern is copied. Releases any earlier state.
    int analyse(int n, const int* ia, const int* ja, int base = 1);
    /// True when (n, ia, ja) is exactly the analysed pattern.
    bool same_pattern(int n, const int* ia, const int* ja, int base = 1) const;
    /// Numerical factorisation with the values of the analysed pattern
    /// (copied). A matrix that is not positive definite gives zero_pivot and
    /// failed_unknown() names where the factorisation stopped.
    int factor(const double* a);
    /// nrhs right-hand sides one after another into x (b and x may coincide),
    /// each with at most refinement_steps() steps of iterative refinement.
    int solve(const double* b, double* x, int nrhs = 1);
    /// Maximum steps of iterative refinement per solve (0 = none; default 2).
    void set_refinement_steps(int steps) { refinement_steps_ = steps < 0 ? 0 : steps; }
    /// Largest number of refinement steps one right-hand side of the last solve took.
    int refinement_steps_taken() const { return refinement_taken_; }

    /// Frees the numerical factors, keeps the analysis.
    void release_factors();
    /// Frees everything; the object is as new.
    void release();

    int n() const { return n_; }
    long long nnz() const { return static_cast<long long>(ci_.size()); }
    bool analysed() const { return symbolic_ != nullptr; }
    bool factored() const { return factored_; }
    int factor_status() const { return factor_status_; }
    /// Entries of L (its diagonal included).
    long long factor_nonzeros() const { return factor_nonzeros_; }
    /// Entries of L the analysis predicts; 0 before an analysis.
    long long predicted_nonzeros() const;
    /// Memory the numerical factorisation will add, bytes, as the analysis
    /// predicts it: the factor as stored (supernodes with their padding),
    /// the threads' workspaces, the plan over the permuted matrix and the
    /// copy kept for refinement; 0 before an analysis.
    double predicted_peak_bytes() const;
    /// The pivot order of the analysis: entry k is the unknown (from 0)
    /// eliminated k-th; empty before an analysis.
    std::vector<int> pivot_order() const;
    /// Floating-point operations of the last factorisation.
    double factor_flops() const { return factor_flops_; }
    /// Peak memory of the library over analysis and factorisation, bytes.
    double peak_memory_bytes() const { return peak_memory_; }
    /// Unknown (0-based) at which the last factorisation met a pivot that is
    /// not positive; -1 when it succeeded.
    int failed_unknown() const { return failed_; }
    /// Pivots L_jj^2 of the last factorisation by unknown (0-based): 0 at the
    /// failed unknown, NaN at unknowns the factorisation did not reach.
    const std::vector<double>& pivots() const { return pivot_; }
    /// Diagonal of the last factorised matrix by unknown.
    const std::vector<double>& diagonal() const { return diag_; }

private:
    void record_pivots();
    int n_ = 0;
    std::vector<int> cp_, ci_; // the triangle as the library reads it, from 0
    std::vector<double> cx_;   // its values
    void* common_ = nullptr;   // the library's settings and statistics
    void* symbolic_ = nullptr; // the factor object (symbolic, then numeric)
    SupernodalPlan plan_;      // the numerical factorisation's plan over it
    bool factored_ = false;
    int factor_status_ = 0;
    long long factor_nonzeros_ = 0;
    double factor_flops_ = 0.0;
    double peak_memory_ = 0.0;
    int failed_ = -1;
    int refinement_steps_ = 2;
    int refinement_taken_ = 0;
    std::vector<double> pivot_, diag_;
    SupernodalSolveWork solve_work_;  // the solves' workspace, held with the factor
    std::vector<double> permuted_;    // right-hand sides in pivot order
    /// A^-1 of the nrhs columns of y (n values each), in place.
    int solve_block(double* y, int nrhs);
    /// r = b - A x (the stored triangle's matrix) into r, |b| + |A| |x| into
    /// scale; the largest |r_i| / scale_i.
    double backward_error(const double* b, const double* x, double* r, double* scale) const;
};

/// Starts, on a thread of its own, the ordering of the analysis that a
/// SparseCholesky of this pattern is to make later: the pattern's rows
/// (n + 1 row starts ia, their columns ja ascending within a row, counted
/// from `base`), of which the columns not left of the diagonal are taken (a
/// whole symmetric pattern or its upper triangle). The ordering depends on
/// the pattern alone, so the analysis takes it when it meets exactly this
/// pattern and orders as before otherwise; either way it is the same
/// ordering. The pattern is copied before the call returns. An ordering
/// started earlier and not yet taken is waited for and dropped. Nothing
/// starts where the copy and the ordering's work would not fit in the
/// memory available or no thread can be started.
void order_ahead(int n, const int* ia, const int* ja, int base = 1);
/// Waits for the ordering order_ahead started to end, and keeps it for its
/// analysis: before any other ordering by the libraries, which share the
/// graph partitioner's random state.
void finish_ordering_ahead();

/// Pivot of the diagonally scaled matrix (every diagonal entry 1) at or
/// below which the out-of-core factorisation reports an unknown as null: an
/// unknown whose pivot is smaller than its diagonal entry by more than 1e11.
inline constexpr double kOutOfCoreNullPivot = 1.0e-11;

/// Sparse L D L^T factorisation (threshold pivoting) of a symmetric
/// positive-definite matrix given
/// by its upper triangle in compressed rows (as SparseCholesky), with the
/// factor kept in files of a folder (the run's factor folder) instead of
/// memory: the matrix held in core is the factor's active front and the
/// matrix itself. The matrix is scaled to a unit diagonal first, so that a
/// pivot of the scaled matrix is the pivot over the unknown's diagonal entry.
/// The pivot order is given (the one the in-core analysis chose). Only the
/// null pivots (at most kOutOfCoreNullPivot after scaling) are known by
/// unknown: pivots() holds 0 there and the diagonal entry elsewhere. A null
/// or a negative pivot makes factor() return zero_pivot. Not copyable; the destructor
/// frees all and removes the factor files.
class OutOfCoreCholesky {
public:
    OutOfCoreCholesky();
    ~OutOfCoreCholesky();
    OutOfCoreCholesky(const OutOfCoreCholesky&) = delete;
    OutOfCoreCholesky& operator=(const OutOfCoreCholesky&) = delete;

    /// Analyses the upper-triangle pattern (ia, ja from `base`; copied) under
    /// the pivot order `order` (order[k]: the unknown, from 0, eliminated
    /// k-th), for factor files in `folder` (at most kLibraryFolderLimit
    /// characters; error -10 otherwise).
    int analyse(int n, const int* ia, const int* ja, int base, const std::vector<int>& order,
                const std::string& folder);
    /// Bytes of factor files the analysis predicts; 0 before an analysis.
    double predicted_file_bytes() const { return predicted_file_bytes_; }
    /// True when (n, ia, ja) is exactly the analysed pattern.
    bool same_pattern(int n, const int* ia, const int* ja, int base = 1) const;
    /// Numerical factorisation with the values of the analysed pattern (scaled copy kept).
    int factor(const double* a);
    /// nrhs right-hand sides one after another into x (b and x may coincide),
    /// each with at most refinement_steps() steps of iterative refinement.
    int solve(const double* b, double* x, int nrhs = 1);
    void set_refinement_steps(int steps) { refinement_steps_ = steps < 0 ? 0 : steps; }
    int refinement_steps_taken() const { return refinement_taken_; }
    /// Marks the factors released, keeps the analysis (their files go with
    /// the next factorisation or release()).
    void release_factors();
    /// Frees everything; the object is as new.
    void release();

    int n() const { return n_; }
    long long nnz() const { return static_cast<long long>(jcn_.size()); }
    bool analysed() const { return analysed_; }
    bool factored() const { return factored_; }
    long long factor_nonzeros() const { return factor_nonzeros_; }
    double factor_flops() const { return factor_flops_; }
    /// Memory in core, bytes: after the analysis the library's estimate for
    /// the out-of-core factorisation, after a factorisation what the library
    /// allocated for it; both with this object's copies of the matrix.
    double peak_memory_bytes() const { return peak_memory_; }
    const std::vector<double>& pivots() const { return pivot_; }
    const std::vector<double>& diagonal() const { return diag_; }

private:
    int run(int job);
    double own_bytes() const;
    int factor_values(const double* a);
    void* id_ = nullptr; // the library's instance
    int factor_status_ = 0;
    int n_ = 0;
    std::vector<int> ia_, irn_, jcn_, order_pos_; // pattern from 1; order_pos_[i]: position of unknown i, from 1
    std::vector<double> a_, scale_;               // scaled values; 1/sqrt of the diagonal
    bool analysed_ = false;
    bool factored_ = false;
    long long factor_nonzeros_ = 0;
    double factor_flops_ = 0.0;
    double peak_memory_ = 0.0;
    double predicted_file_bytes_ = 0.0;
    int refinement_steps_ = 2;
    int refinement_taken_ = 0;
    std::vector<double> pivot_, diag_;
};

/// Where the last analysis of a handle put the factorisation of a symmetric
/// positive-definite matrix (type 2), in core (SparseCholesky) or out of core
/// (OutOfCoreCholesky), and why (see factor_placement.hpp for the rule).
struct FactorPath {
    bool decided = false;     ///< a type-2 analysis took place
    bool out_of_core = false; ///< the factor goes to files
    bool named = false;       ///< worth a console line: out of core, a fallback, a budget or a big factor
    int cause = 0;            ///< the PlacementCause, as a number
    std::string folder;       ///< the run's factor folder (out of core)
    std::string text;         ///< the sentence naming path and cause
};
/// The factorisation path of the handle's last analysis (nothing decided for
/// other matrix types or a handle without one).
FactorPath pardiso_factor_path(void* const pt[64]);

/// Threads of the dense kernels inside the factorisations: the count of
/// OMP_NUM_THREADS or OPENBLAS_NUM_THREADS (the first that is a positive
/// integer), otherwise 1, less where the run's cores are fewer or busy with
/// other work (run_thread_choice of platform/thread_setup.hpp). Applied once,
/// before the first factorisation; every factorisation runs the BLAS on this
/// many threads, every solve on one, and the waiting defaults of the thread
/// pools are set at the program's start.
int sparse_solver_threads();

/// The solver's calling sequence (see the file head). pt: the 64-entry handle,
/// all zero before the first phase of a matrix. Offered:
///   maxfct = mnum = 1 (one factorisation per handle);
///   mtype 11 / 13 (and 1 / 3, read as 11 / 13) and 2 (upper triangle,
///   Cholesky; a matrix that is not positive definite gives error -4);
///   phase 11 analysis, 22 numerical factorisation, 33 solve, the chains
///   12, 13, 23, 0 (release the factors, keep the analysis) and -1 (release
///   everything; the handle is all zero again and can serve a new matrix);
///   nrhs >= 1 right-hand sides stored one after another;
///   msglvl 0 (silent) or 1 (one statistics line per phase on standard output).
/// iparm: when iparm(1) = 0 the defaults are used; otherwise these entries are
/// read (1-based numbering as in the solver's documentation):
///   2  ordering: 0 minimum degree; 3 nested dissection; 2 and every other
///      value: nested dissection where it pays (minimum degree first, nested
///      dissection when the fill of minimum degree is large)
///   5  must be 0 (no user permutation)
///   6  1: the solution overwrites b (x is work space); 0: into x, b unchanged
///   8  maximum steps of iterative refinement (0 none; negative: its magnitude)
///   9  0: the refinement of entry 8 on every solve; k in 1 .. 30: refinement
///      when needed (SparseLU::set_refinement_when_needed) with the
///      tolerance 10^-k on the backward error, at most entry 8 steps; the
///      Cholesky factorisations then take no refinement
///  12  0: A x = b, 1: A^H x = b, 2: A^T x = b
///  35  1: indices count from 0; 0: from 1
///  56  1: keep the pivots of phase 22 for pardiso_getdiag
/// Entries 3, 4, 10, 11, 13, 21, 24, 25, 27, 28 and 60 are accepted and ignored
/// (direct solve only, UMFPACK's own pivoting and scaling, double precision,
/// factors in memory). Written: 7 refinement steps taken (phase 33),
/// 14 perturbed pivots = 0, 15-17 memory in kilobytes, 18 factor non-zeros
/// and 19 factorisation MFLOP when negative on entry, 20 = 0.
/// perm is not read. a, ia, ja are read at phases 11 (all three; a may be
/// null, the values then do not guide the ordering) and 22 (all three; ia
/// and ja are checked against the analysed pattern when given);
/// phase 33 uses the layer's own copy of the factorised matrix.
void pardiso(void* pt[64], const int* maxfct, const int* mnum, const int* mtype, const int* phase, const int* n,
             const void* a, const int* ia, const int* ja, int* perm, const int* nrhs, int* iparm, const int* msglvl,
             void* b, void* x, int* error);

/// What the check of the solves of the handle's last LU factorisation found
/// under refinement when needed (parameter 9); nothing measured for a
/// Cholesky factorisation or a handle without one.
SolveAccuracy pardiso_solve_accuracy(void* const pt[64]);

/// The diagonal of the factors and of the matrix after phase 22 of a handle
/// whose iparm(56) was 1 at that phase: df(j) the pivot of unknown j, da(j)
/// the matrix diagonal (n doubles each; for the complex types n complex
/// values, the modulus in the real part). Error -1 when the handle holds no
/// pivots. Also after a factorisation that failed on a zero pivot.
void pardiso_getdiag(void* const pt[64], void* df, void* da, const int* mnum, int* error);

/// The same with the handle held as 64 integers of 64 bits.
void pardiso(std::int64_t pt[64], const int* maxfct, const int* mnum, const int* mtype, const int* phase, const int* n,
             const void* a, const int* ia, const int* ja, int* perm, const int* nrhs, int* iparm, const int* msglvl,
             void* b, void* x, int* error);

} // namespace zuno::platform
