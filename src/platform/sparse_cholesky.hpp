#pragma once
// Sparse Cholesky factorisation of a symmetric positive-definite matrix
// handed over as its upper triangle in compressed rows (every row starts
// with its diagonal, then the columns above it, ascending; indices counted
// from 1 unless another base is asked for). Every int a member returns is an
// error code of sparse_error.hpp.
#include <memory>
#include <vector>

#include "platform/cholesky_analysis.hpp"
#include "platform/solver_state.hpp"
#include "platform/sparse_error.hpp"
#include "platform/supernodal_factor.hpp"

namespace zuno::platform {

/// Owning sparse Cholesky factorisation L L^T of a symmetric positive-definite
/// matrix given by its upper triangle in compressed rows (every row starts
/// with its diagonal, then the columns above it, ascending). Nested-dissection
/// ordering, supernodal factorisation. Move-only (a move leaves its source as
/// new); the destructor frees all.
class SparseCholesky {
public:
    SparseCholesky();
    ~SparseCholesky();
    SparseCholesky(SparseCholesky&& other) noexcept = default;
    SparseCholesky& operator=(SparseCholesky&& other) noexcept = default;
    SparseCholesky(const SparseCholesky&) = delete;
    SparseCholesky& operator=(const SparseCholesky&) = delete;

    /// Analyses the upper-triangle pattern (ia: n+1 row starts, ja: columns)
    /// counted from `base`; the pattern is copied. Releases any earlier state.
    /// With `multipliers` (held), the matrix is a stiffness tied by
    /// multipliers, factorised L S L' in an order that keeps their groups
    /// (see Multipliers): a pivot whose sign is not that of S gives
    /// zero_pivot, and pivots() holds the signed pivots.
    int analyse(int n, const int* ia, const int* ja, int base = 1, const Multipliers* multipliers = nullptr);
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
    /// A factorisation made while it is 0 keeps no copy of the values (only
    /// the refinement reads them): its solves take no refinement steps,
    /// whatever is set later.
    void set_refinement_steps(int steps) { refinement_steps_ = steps < 0 ? 0 : steps; }
    /// Largest number of refinement steps one right-hand side of the last solve took.
    int refinement_steps_taken() const { return s_.refinement_taken; }
    /// Says, after analyse(), that the analysis serves one factorisation:
    /// factor() then holds the pattern's columns and the plan's permuted
    /// triangle each only while it reads them (the columns go for the
    /// factorisation and come back from the triangle, which goes before the
    /// values are copied), so that neither stands beside the whole factor.
    /// A later factor() makes the triangle again. release() ends it.
    void set_one_factorisation(bool once) { s_.one_factorisation = once; }
    bool one_factorisation() const { return s_.one_factorisation; }

    /// Frees the numerical factors, keeps the analysis.
    void release_factors();
    /// Frees everything; the object is as new.
    void release();

    int n() const { return s_.n; }
    long long nnz() const { return s_.cp.empty() ? 0 : static_cast<long long>(s_.cp.back()); }
    bool analysed() const { return s_.analysed; }
    bool factored() const { return s_.factored; }
    int factor_status() const { return s_.factor_status; }
    /// Entries of L (its diagonal included).
    long long factor_nonzeros() const { return s_.factor_nonzeros; }
    /// Entries of L the analysis predicts; 0 before an analysis.
    long long predicted_nonzeros() const;
    /// Memory the numerical factorisation will add, bytes, as the analysis
    /// predicts it: the factor as stored, the threads' workspaces, the plan
    /// over the permuted matrix and the supernodes, and the copy kept for
    /// refinement (under refinement steps); 0 before an analysis.
    double predicted_peak_bytes() const;
    /// The pivot order of the analysis: entry k is the unknown (from 0)
    /// eliminated k-th; empty before an analysis.
    std::vector<int> pivot_order() const;
    /// True when the last analysis took the ordering order_ahead made for
    /// its pattern instead of ordering it itself.
    bool ordered_ahead() const { return s_.ordered_ahead; }
    /// True when the last analysis took the whole analysis made ahead under
    /// that ordering (pivot order, supernodes and plan) instead of making it.
    bool analysed_ahead() const { return s_.analysed_ahead; }
    /// Floating-point operations of the last factorisation.
    double factor_flops() const { return s_.factor_flops; }
    /// Peak memory of the analysis's arrays and the factorisation, bytes.
    double peak_memory_bytes() const { return s_.peak_memory; }
    /// Unknown (0-based) at which the last factorisation met a pivot that is
    /// not positive; -1 when it succeeded.
    int failed_unknown() const { return s_.failed; }
    /// Pivots S_jj L_jj^2 of the last factorisation by unknown (0-based): at
    /// the failed unknown the pivot met there (zero, or of the sign opposite
    /// to S), NaN at unknowns the factorisation did not reach.
    const std::vector<double>& pivots() const { return s_.pivot; }
    /// Diagonal of the last factorised matrix by unknown.
    const std::vector<double>& diagonal() const { return s_.diag; }

private:
    /// The pattern's columns told again by the plan's triangle after
    /// factor() let them go; false when memory refuses them.
    bool restore_columns();
    /// The pivots of a factorisation that reached pivot `minor` (n: all).
    void record_pivots(int minor);
    /// The supernodes of the analysis over the arrays held.
    SupernodeLayout layout() const { return s_.symbolic.layout(s_.n); }
    /// A^-1 of the nrhs columns of y (n values each), in place.
    int solve_block(double* y, int nrhs);
    /// r = b - A x (the stored triangle's matrix) into r, |b| + |A| |x| into
    /// scale; the largest |r_i| / scale_i.
    double backward_error(const double* b, const double* x, double* r, double* scale) const;

    /// What the factorisation holds, from its analysis on.
    struct State {
        int n = 0;
        std::vector<int> cp, ci; // the triangle, from 0
        std::vector<double> cx;  // its values
        bool analysed = false;
        cholesky::Symbolic symbolic;      // the pivot order, the supernodes and the plan over them
        std::unique_ptr<double[]> values; // the factor (symbolic.px.back() values)
        bool ordered_ahead = false;       // the analysis took the ordering made ahead
        bool analysed_ahead = false;      // and the analysis made ahead under it
        bool factored = false;
        int factor_status = 0;
        long long factor_nonzeros = 0;
        double factor_flops = 0.0;
        double peak_memory = 0.0;
        int failed = -1;
        int refinement_taken = 0;
        bool one_factorisation = false;
        std::vector<double> pivot, diag;
        SupernodalSolveWork solve_work; // the solves' workspace, held with the factor
        std::vector<double> permuted;   // right-hand sides in pivot order
    };
    int refinement_steps_ = 2; // a setting: release() keeps it
    MovedWhole<State> s_;
};

} // namespace zuno::platform
