#pragma once
// The solvers' side of the platform sparse direct solver: one matrix held
// under the calling contract (handle, parameter array, phases 11 / 22 / 33 /
// -1), the checks of a compressed-row matrix handed over in pieces, and the
// failure stop every solver uses.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mod/mod_matrices.hpp"
#include "platform/sparse_calling_sequence.hpp"

namespace zuno::solver {

/// One matrix handed to the platform sparse direct solver. The parameter
/// array is filled as the program's contract sets it (nested-dissection
/// ordering, no iterative solve, solution into x with b unchanged, pivot
/// perturbation 1e-13, scaling and matching on, indices from 1) with
/// `refinement` steps of iterative refinement. Analysis (phase 11) and
/// factorisation (phase 22) are separate, so one analysis serves several
/// factorisations of the same pattern and one factorisation any number of
/// solves (phase 33). The destructor releases the solver's memory (phase -1).
///
/// The matrix always comes with both triangles stored. Under type 2 (real
/// symmetric positive definite) only its upper triangle is handed over, taken
/// row by row from the diagonal on; a matrix that is not symmetric bit for bit
/// (pattern and values) goes the general way (type 11) instead. A caller that
/// holds the upper triangle alone says so with upper_triangle_given().
class DirectSolve {
public:
    /// mtype 2 (real symmetric positive definite), 11 (real unsymmetric) or
    /// 13 (complex unsymmetric).
    DirectSolve(int mtype, int refinement);
    ~DirectSolve();
    DirectSolve(const DirectSolve&) = delete;
    DirectSolve& operator=(const DirectSolve&) = delete;

    /// Keep the pivots of every factorisation for mechanism_unknowns().
    void keep_pivots() { iparm_[55] = 1; }
    /// Before analyse(): the matrix given to analyse and factor stands for
    /// A + scale C' W C, with the ties' part `ties` (a stiffness's TIES,
    /// scale > 0; not owned, read again at every factor()). It is solved as
    /// the system [A C'; C -(scale W)^-1] of the n unknowns and one
    /// multiplier per row of C, whose solution is that of A + scale C' W C
    /// in exact arithmetic, by L S L' in an order that keeps each joint's
    /// multipliers before the unknowns that fix its sides
    /// (platform::Multipliers). Its entries beside A are those of C once
    /// each, where C' W C in the entries couples every unknown of a tie with
    /// every other. The solves take and give the n unknowns; the pivot test
    /// reads the unknowns' diagonal with the ties' share. Only a symmetric
    /// matrix (type 2) takes them: analyse() refuses any other with error
    /// -1 (its caller assembles the ties' penalty instead). Null or an empty
    /// part: none (the setting stays for later analyses).
    void take_ties(const MOD_MATRICES::TIE_PART* ties, double scale = 1.0);
    /// Refinement when needed (LU factorisations only; a Cholesky one, backward
    /// stable, is left alone): the first solve after every factorisation is
    /// made without refinement and its componentwise backward error measured
    /// (one product); above kRefineTolerance that solve and every later one
    /// of the factorisation take up to kRefineSteps steps of iterative
    /// refinement while their backward error stays above it. A sound
    /// factorisation pays one product, its later solves nothing.
    void refine_when_needed() {
        refinement_ = kRefineSteps;
        iparm_[8] = kRefineToleranceExponent;
    }
    /// What the check of the last factorisation's solves found (nothing
    /// measured without refine_when_needed() or for a Cholesky factorisation).
    platform::SolveAccuracy accuracy() const;
    /// Once per factorisation, when it needed refinement: one line in the
    /// report file naming `routine` and `matrix` (the caller's name of the
    /// factorised matrix, with where it was factorised) and the figures of
    /// refinement_text. For the callers whose solves leave no information
    /// file; call it after a solve.
    void report_refinement(std::string_view routine, std::string_view matrix);
    /// Refinement when needed: the tolerance on the backward error (10^-12)
    /// and the most steps per solve.
    static constexpr int kRefineToleranceExponent = 12;
    static constexpr double kRefineTolerance = 1.0e-12;
    static constexpr int kRefineSteps = 2;
    /// Type 2 only: the matrices given to analyse and factor are already their
    /// upper triangles (each row from its diagonal on), known to be symmetric;
    /// they go to the solver as they stand, without a copy.
    void upper_triangle_given() { upper_given_ = mtype_ == 2; }
    /// The analysis serves one factorisation (a system solved once): the
    /// solver's copies of the pattern beside the factor are then held only
    /// while read (platform::handle_one_factorisation).
    void factor_once() { factor_once_ = true; }
    /// The release (phase -1, the destructor's too) is the run's last use
    /// of the factor before work that allocates little: a factor in core
    /// then goes on a thread of its own where the run has two threads
    /// (platform::release_handle_beside), and the next analysis, or any
    /// look at the memory available, waits for it.
    void release_beside() { release_beside_ = true; }

    /// Phase 11 on the pattern (n, ia, ja); returns the solver's error code.
    int analyse(int32_t n, const int32_t* ia, const int32_t* ja, const void* a);
    /// Phase 22 with the values a (doubles, or complex pairs for mtype 13) on
    /// the analysed pattern, which ia and ja must repeat.
    int factor(const int32_t* ia, const int32_t* ja, const void* a);
    /// Phase 33: nrhs right-hand sides b (one after another) into x, which
    /// may be b itself.
    int solve(const void* b, void* x, int32_t nrhs = 1);
    /// Phase -1 (idempotent): the handle is free for a new matrix.
    void release();
    /// Phase 0: the factors go, the analysis stays for the next factor().
    void release_factors();

    /// The unknowns (1-based, ascending) whose pivot of the last factorisation
    /// shows a mechanism: a pivot that is zero, or smaller in magnitude than
    /// the unknown's diagonal entry by more than kMechanismPivotRatio (of
    /// either sign: round-off of a zero pivot). Empty without keep_pivots().
    std::vector<int32_t> mechanism_unknowns() const;
    /// The unknowns (1-based, ascending) whose pivot of the last Cholesky
    /// factorisation (type 2) is negative and no mechanism's: an indefinite
    /// stiffness. Empty without keep_pivots().
    std::vector<int32_t> negative_pivot_unknowns() const;
    /// The largest magnitude of the diagonal entries of the last factorised
    /// matrix at the given unknowns (1-based); 0 without keep_pivots().
    double largest_diagonal(const std::vector<int32_t>& unknowns) const;
    /// True when the last Cholesky factorisation (type 2) failed as not
    /// positive definite while every pivot it kept is sound: the out-of-core
    /// factorisation counts negative pivots but names no unknown.
    bool unnamed_negative_pivot() const;
    /// The ties' part taken (null: none).
    const MOD_MATRICES::TIE_PART* ties() const { return ties_; }

    bool analysed() const { return analysed_; }
    bool factored() const { return factored_; }
    int32_t n() const { return n_; }
    /// The matrix type the solver was given (2 may have become 11).
    int mtype() const { return mtype_; }
    /// Statistics of the last factorisation: entries of the factors (in 64
    /// bits, which the calling sequence's iparm does not hold), the solver's
    /// peak memory in bytes.
    long long factor_nonzeros() const { return platform::handle_factor_nonzeros(pt_); }
    double peak_memory_bytes() const { return 1024.0 * std::max(iparm_[14], iparm_[16]); }
    /// Where the last analysis put the factorisation of a type-2 matrix, in
    /// core or out of core, and why ("" for the other types). The analysis
    /// names it on the console too when it is worth a line: out of core, in
    /// core for want of a usable temporary folder, under a memory budget, or
    /// a factorisation of 1 GiB or more (once per kind of path and cause).
    const std::string& factor_path() const { return factor_path_; }

private:
    /// The unknowns whose pivot shows a mechanism, or with `negative` a
    /// negative pivot; `sound` (where given) tells whether every pivot was
    /// reached and shows neither.
    std::vector<int32_t> pivot_unknowns(bool negative, bool* sound = nullptr) const;
    /// Upper-triangle values of the full-storage values a (type 2).
    void gather_triangle(const int32_t* ia, const void* a);
    /// Names the threads of the run's factorisations on the console and in
    /// REPORT_file.dat, once a run (nothing for one thread asked).
    void name_threads();
    /// Takes the factorisation path of the last analysis and names it on the console.
    void name_factor_path();
    /// The multipliers of the ties' part taken: their count (0 without).
    int32_t tie_rows() const { return ties_ != nullptr ? ties_->rows() : 0; }
    /// The augmented pattern (aug_ia_, aug_ja_) of the matrix of primal_
    /// rows (ia, ja) and the ties: each row of the matrix followed by the
    /// multipliers of the ties' rows that hold its unknown, then the rows of
    /// the multipliers (their row of C where both triangles are stored, and
    /// their diagonal).
    void augment_pattern(const int32_t* ia, const int32_t* ja);
    /// The augmented values (aug_a_) of the values a (pattern ia) on it.
    void augment_values(const int32_t* ia, const double* a);
    /// The multipliers' groups for the factorisation (type 2).
    platform::Multipliers tie_groups() const;
    void* pt_[64];
    int iparm_[64];
    int mtype_;
    int refinement_;
    int32_t n_ = 0;      // order of the factorised system: the unknowns and the multipliers
    int32_t primal_ = 0; // the caller's unknowns
    const MOD_MATRICES::TIE_PART* ties_ = nullptr;
    double tie_scale_ = 1.0;
    std::vector<int32_t> aug_ia_, aug_ja_; // the augmented pattern, from 1
    std::vector<double> aug_a_;
    bool analysed_ = false;
    bool factored_ = false;
    int factor_error_ = 0;
    bool live_ = false;
    bool upper_given_ = false;
    bool factor_once_ = false;
    bool release_beside_ = false;
    bool refinement_reported_ = false;
    std::vector<int32_t> diag_pos_; // type 2: 0-based position where row r's triangle starts
    std::vector<int32_t> tri_ia_, tri_ja_;
    std::vector<double> tri_a_;
    std::string factor_path_;
};

/// A real matrix factorised again and again with new values on one pattern
/// (the stiffness of a speed sweep), both triangles stored, 1-based: by
/// Cholesky while it is symmetric bit for bit and positive definite, by LU
/// otherwise. Each of the two factorisations analyses the pattern at its first
/// use only (again when the pattern changes); every call refactorises the
/// values. The LU refines when needed (DirectSolve::refine_when_needed): an
/// indefinite stiffness beyond a critical speed may take small pivots. Both
/// factorisations keep their pivots, so that stop_on_mechanism can check
/// every one of them.
class RepeatedFactorisation {
public:
    RepeatedFactorisation() {
        cholesky_.keep_pivots();
        lu_.keep_pivots();
        lu_.refine_when_needed();
    }
    RepeatedFactorisation(const RepeatedFactorisation&) = delete;
    RepeatedFactorisation& operator=(const RepeatedFactorisation&) = delete;

    /// Factorises the matrix (n, ia, ja, a); returns the solver's error code,
    /// and in `phase` the phase that failed (11 analysis, 22 factorisation).
    int factor(int32_t n, const int32_t* ia, const int32_t* ja, const double* a, int& phase);
    /// x := A^-1 b with the last factorisation (b and x n values each).
    int solve(const double* b, double* x);
    /// The factorisation that holds the matrix of the last factor() call.
    const DirectSolve& factors() const { return *last_; }
    /// DirectSolve::report_refinement of the last factorisation.
    void report_refinement(std::string_view routine, std::string_view matrix) {
        last_->report_refinement(routine, matrix);
    }

private:
    /// True when (n, ia, ja) is the pattern that the factorisations hold.
    bool same_pattern(int32_t n, const int32_t* ia, const int32_t* ja) const;
    DirectSolve cholesky_{2, 0};
    DirectSolve lu_{11, 0};
    DirectSolve* last_ = &lu_;
    std::vector<int32_t> ia_, ja_; // the analysed pattern
};

/// The figures of a factorisation that needed refinement: "backward error of
/// its first solve 1.234E-10, at most 5.678E-17 after refinement (2 steps in
/// 1 solve)".
std::string refinement_text(const platform::SolveAccuracy& a);

/// Ratio of a diagonal entry of a stiffness to its pivot above which the
/// unknown is taken to belong to a mechanism. A well-posed structure keeps
/// its ratios below about 1e8 (thin plates and penalty-constrained unknowns
/// included); an unconstrained rigid-body motion or an unconnected part gives
/// pivots at round-off level, ratios of 1e13 and more.
inline constexpr double kMechanismPivotRatio = 1.0e11;

/// True when the compressed-row matrix (both triangles, 1-based) equals its
/// transpose bit for bit, pattern and values.
bool is_symmetric(int32_t n, const int32_t* ia, const int32_t* ja, const double* a);

/// A copy of the upper triangle, diagonal included, of a matrix symmetric bit
/// for bit (1-based compressed rows, for upper_triangle_product): its
/// products read half the entries and equal the full matrix's bit for bit.
struct UpperTriangle {
    std::vector<int32_t> row_p, col;
    std::vector<double> val;
    /// False when the matrix was not symmetric: nothing was copied.
    bool held() const { return !row_p.empty(); }
};

/// The upper triangle of the compressed-row matrix (n, ia, ja, a; both
/// triangles, 1-based) when it is symmetric bit for bit (is_symmetric), an
/// empty one otherwise.
UpperTriangle symmetric_upper_triangle(int32_t n, const int32_t* ia, const int32_t* ja, const double* a);

/// Stops the run when the last factorisation of `ds` (a stiffness) showed a
/// mechanism: names the unknowns (node, position, expansion term, direction)
/// and says that the model is not constrained against rigid-body motion or
/// has an unconnected part. Where it showed none but a negative pivot, stops
/// the run as a failed factorisation of a matrix that is not positive
/// definite (an indefinite stiffness), naming those unknowns. Does nothing
/// when no pivot showed either.
void stop_on_mechanism(std::string_view routine, std::string_view matrix, const DirectSolve& ds);

/// Factorises the stiffness (n, ROW_P, COL, VAL; both triangles, 1-based)
/// only to check its pivots, and stops the run as stop_on_mechanism does when
/// they show a mechanism. For the analyses that never factorise the stiffness
/// itself (time response, frequency sweep), before their first solve.
void check_stiffness_for_mechanisms(std::string_view routine, int32_t n, std::span<const int32_t> ROW_P,
                                    std::span<const int32_t> COL, std::span<const double> VAL);

/// Text naming global unknown k: its global node, the node's position, the
/// expansion term or section node and the direction of the unknown.
std::string describe_unknown(int32_t k);

/// A value as the solver's diagnoses write it: three decimals and an
/// exponent ("1.234E-05", "-2.500E+100", "NAN" and "INF" as the C library
/// spells them).
std::string diagnosis_figure(double v);

/// Stops the run naming `routine` and `what` when any of the n values of x
/// is not finite, or, given the load vector it answers, when the work of the
/// load on it is not finite (loads so large that the recovered strains and
/// stresses would overflow).
void check_finite_solution(std::string_view routine, std::string_view what, const double* x, std::size_t n,
                           const double* load = nullptr);

/// Stops the run naming `routine` and `matrix` when any of the `count`
/// values (doubles; a complex value counts as two) is not finite, or so
/// large that the products of the elimination overflow (beyond the square
/// root of the largest double): the terms of the matrix overflowed, for the
/// reason `cause` gives. For the failure path of a factorisation, which
/// reports such a matrix as singular.
void check_matrix_in_range(std::string_view routine, std::string_view matrix, const double* values, std::size_t count,
                           std::string_view cause);

/// Solver matrix type of a matrix-mode text: "NS" gives 11, "SP" (symmetric
/// positive definite) 2; "SI" (symmetric indefinite) is solved as 11, reading
/// both stored triangles. Any other text stops the run naming `routine`.
int real_matrix_type(std::string_view routine, std::string_view M_TYPE);

/// Checks that (N, NZ, ROW_P, COL, VAL) describe a 1-based compressed-row
/// matrix of order N that the arrays really hold: N >= 1, at least N + 1 row
/// starts, ROW_P(1) = 1, starts not decreasing, the last start minus 1 equal
/// to NZ and within the column and value arrays. Stops the run naming
/// `routine` and `matrix` otherwise (the column numbers themselves are checked
/// by the solver's analysis).
void check_crs(std::string_view routine, std::string_view matrix, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
               std::span<const int32_t> COL, std::size_t n_val);

/// Stops the run unless `have` >= `need` entries: `what` names the array.
void check_length(std::string_view routine, std::string_view what, std::size_t have, std::size_t need);

/// Name of a solver phase: "ANALYSIS", "FACTORISATION", "SOLUTION".
std::string phase_name(int phase);

/// The solver's error line, "The following ERROR was detected: " and the
/// code in free format, written on the console (continuing an open label).
void write_error_line(int code);

/// Writes `text` to the console (on a line of its own) and stops the run with
/// a failure status; the stop's diagnosis goes to the error file as well.
[[noreturn]] void solver_stop(const std::string& text);

/// " ERROR IN <routine>: THE SPARSE SOLVER FAILED IN THE <phase> OF <matrix>
/// (ERROR <code>: <meaning>)" followed by `context` when not empty.
std::string sparse_failure_text(std::string_view routine, int phase, int code, std::string_view matrix,
                                std::string_view context = {});

} // namespace zuno::solver
