#pragma once
// Sparse Cholesky factorisation of a symmetric positive-definite matrix
// handed over as its upper triangle in compressed rows (every row starts
// with its diagonal, then the columns above it, ascending; indices counted
// from 1 unless another base is asked for), and the ordering of its analysis
// made ahead on a thread of its own. Every int a member returns is an error
// code of sparse_error.hpp.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sparse_error.hpp"
#include "platform/supernodal_factor.hpp"

namespace zuno::platform {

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
    /// Says, after analyse(), that the analysis serves one factorisation:
    /// factor() then holds the pattern's columns and the plan's permuted
    /// triangle each only while it reads them (the columns go for the
    /// factorisation and come back from the triangle, which goes before the
    /// values are copied), so that neither stands beside the whole factor.
    /// A later factor() makes the triangle again. release() ends it.
    void set_one_factorisation(bool once) { one_factorisation_ = once; }
    bool one_factorisation() const { return one_factorisation_; }

    /// Frees the numerical factors, keeps the analysis.
    void release_factors();
    /// Frees everything; the object is as new.
    void release();

    int n() const { return n_; }
    long long nnz() const { return cp_.empty() ? 0 : static_cast<long long>(cp_.back()); }
    bool analysed() const { return analysed_; }
    bool factored() const { return factored_; }
    int factor_status() const { return factor_status_; }
    /// Entries of L (its diagonal included).
    long long factor_nonzeros() const { return factor_nonzeros_; }
    /// Entries of L the analysis predicts; 0 before an analysis.
    long long predicted_nonzeros() const;
    /// Memory the numerical factorisation will add, bytes, as the analysis
    /// predicts it: the factor as stored, the threads' workspaces, the plan
    /// over the permuted matrix and the supernodes, and the copy kept for
    /// refinement; 0 before an analysis.
    double predicted_peak_bytes() const;
    /// The pivot order of the analysis: entry k is the unknown (from 0)
    /// eliminated k-th; empty before an analysis.
    std::vector<int> pivot_order() const;
    /// True when the last analysis took the ordering order_ahead made for
    /// its pattern instead of ordering it itself.
    bool ordered_ahead() const { return ordered_ahead_; }
    /// True when the last analysis took the whole analysis made ahead under
    /// that ordering (pivot order, supernodes and plan) instead of making it.
    bool analysed_ahead() const { return analysed_ahead_; }
    /// Floating-point operations of the last factorisation.
    double factor_flops() const { return factor_flops_; }
    /// Peak memory of the analysis's arrays and the factorisation, bytes.
    double peak_memory_bytes() const { return peak_memory_; }
    /// Unknown (0-based) at which the last factorisation met a pivot that is
    /// not positive; -1 when it succeeded.
    int failed_unknown() const { return failed_; }
    /// Pivots L_jj^2 of the last factorisation by unknown (0-based): at the
    /// failed unknown the pivot met there (zero or below), NaN at unknowns the
    /// factorisation did not reach.
    const std::vector<double>& pivots() const { return pivot_; }
    /// Diagonal of the last factorised matrix by unknown.
    const std::vector<double>& diagonal() const { return diag_; }

private:
    /// The pattern's columns told again by the plan's triangle after
    /// factor() let them go; false when memory refuses them.
    bool restore_columns();
    /// The pivots of a factorisation that reached pivot `minor` (n: all).
    void record_pivots(int minor);
    /// The supernodes of the analysis over the arrays held.
    SupernodeLayout layout() const;
    /// Bytes the analysis holds: the pivot order, the supernodes and the plan.
    double analysis_bytes() const;
    int n_ = 0;
    std::vector<int> cp_, ci_; // the triangle, from 0
    std::vector<double> cx_;   // its values
    bool analysed_ = false;
    std::vector<int> perm_;             // entry k: the unknown eliminated k-th
    std::vector<int> super_, s_rows_;   // the supernodes' first columns and their rows
    std::vector<std::int64_t> pi_, px_; // where each one's rows and values start
    std::unique_ptr<double[]> values_;  // the factor (px_.back() values)
    long long predicted_nonzeros_ = 0;
    double predicted_flops_ = 0.0;
    bool ordered_ahead_ = false;  // the analysis took the ordering made ahead
    bool analysed_ahead_ = false; // and the analysis made ahead under it
    SupernodalPlan plan_;        // the numerical factorisation's plan over it
    bool factored_ = false;
    int factor_status_ = 0;
    long long factor_nonzeros_ = 0;
    double factor_flops_ = 0.0;
    double peak_memory_ = 0.0;
    int failed_ = -1;
    int refinement_steps_ = 2;
    int refinement_taken_ = 0;
    bool one_factorisation_ = false;
    std::vector<double> pivot_, diag_;
    SupernodalSolveWork solve_work_; // the solves' workspace, held with the factor
    std::vector<double> permuted_;   // right-hand sides in pivot order
    /// A^-1 of the nrhs columns of y (n values each), in place.
    int solve_block(double* y, int nrhs);
    /// r = b - A x (the stored triangle's matrix) into r, |b| + |A| |x| into
    /// scale; the largest |r_i| / scale_i.
    double backward_error(const double* b, const double* x, double* r, double* scale) const;
};

/// Starts, on a thread of its own, the ordering and then the analysis that a
/// SparseCholesky of this pattern is to make later: the pattern's rows
/// (n + 1 row starts ia, their columns ja ascending within a row, counted
/// from `base`), of which the columns not left of the diagonal are taken (a
/// whole symmetric pattern or its upper triangle). The ordering and the
/// analysis depend on the pattern alone, so the analysis takes them when it
/// meets exactly this pattern and makes them as before otherwise; either
/// way it is the same analysis. The pattern is copied before the call
/// returns. An ordering started earlier and not yet taken goes on where its
/// triangle is this pattern's (nothing else is done); otherwise it is told
/// to stop after its ordering and dropped, without waiting for it (the new
/// thread does: it orders after it). Nothing starts (and the one held is
/// dropped) where the copy and the ordering's work would not fit in the
/// memory available or no thread can be started; only the ordering is made
/// ahead where the analysis's work would not fit beside it.
void order_ahead(int n, const int* ia, const int* ja, int base = 1);
/// order_ahead of an upper triangle held already (a pattern expected
/// before the matrix is built): row starts `cp` (n + 1) and columns `ci`,
/// both from 0, the columns of a row ascending from its diagonal; taken
/// over. A triangle that is not such a pattern starts nothing (and drops
/// the one held).
void order_ahead_upper(int n, std::vector<int> cp, std::vector<int> ci);
/// Waits for the ordering order_ahead started to end, and keeps it (and the
/// analysis that may follow it) for its analysis: before any other ordering
/// by the libraries, which share the graph partitioner's random state.
void finish_ordering_ahead();
/// Tells the thread order_ahead started to stop after its ordering, waits
/// for it to end, and frees what it made: for the caller that knows no
/// analysis will take it.
void drop_ordering_ahead();
/// True while an ordering order_ahead started waits for its analysis.
bool ordering_ahead_held();
/// Orderings ahead started and not yet done: the one held, and those it
/// replaced still running (one waited for is done: none it replaced runs).
int orderings_ahead_running();

} // namespace zuno::platform
