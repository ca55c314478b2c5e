#pragma once
// Sparse factorisation of a symmetric positive-definite matrix with its
// factor in files instead of memory (sequential MUMPS), for a matrix whose
// in-core factor the run's memory cannot hold. Every int a member returns is
// an error code of sparse_error.hpp.
#include <string>
#include <vector>

#include "platform/solver_state.hpp"
#include "platform/sparse_error.hpp"

namespace zuno::platform {

/// Pivot of the diagonally scaled matrix (every diagonal entry 1) at or
/// below which the out-of-core factorisation reports an unknown as null: an
/// unknown whose pivot is smaller than its diagonal entry by more than 1e11.
inline constexpr double kOutOfCoreNullPivot = 1.0e-11;

/// Sparse L D L^T factorisation (threshold pivoting) of a symmetric
/// positive-definite matrix, or of a stiffness tied by multipliers, given
/// by its upper triangle in compressed rows (as SparseCholesky), with the
/// factor kept in files of a folder (the run's factor folder) instead of
/// memory: the matrix held in core is the factor's active front and the
/// matrix itself. The matrix is scaled to a unit diagonal first, so that a
/// pivot of the scaled matrix is the pivot over the unknown's diagonal entry.
/// The pivot order is given (the one the in-core analysis chose). Only the
/// null pivots (at most kOutOfCoreNullPivot after scaling) are known by
/// unknown: pivots() holds 0 there and the diagonal entry elsewhere. A null
/// or a negative pivot makes factor() return zero_pivot. Move-only (a move
/// leaves its source as new); the destructor frees all and removes the
/// factor files.
class OutOfCoreCholesky {
public:
    OutOfCoreCholesky();
    ~OutOfCoreCholesky();
    OutOfCoreCholesky(OutOfCoreCholesky&& other) noexcept = default;
    OutOfCoreCholesky& operator=(OutOfCoreCholesky&& other) noexcept = default;
    OutOfCoreCholesky(const OutOfCoreCholesky&) = delete;
    OutOfCoreCholesky& operator=(const OutOfCoreCholesky&) = delete;

    /// Analyses the upper-triangle pattern (ia, ja from `base`; copied) under
    /// the pivot order `order` (order[k]: the unknown, from 0, eliminated
    /// k-th), for factor files in `folder` (at most kLibraryFolderLimit
    /// characters; error -10 otherwise). The unknowns from `primal` on are
    /// multipliers (see Multipliers): their diagonal entries are negative,
    /// the matrix is scaled by the magnitudes of the diagonal, and the
    /// factorisation must find as many negative pivots as there are
    /// multipliers, and no other.
    int analyse(int n, const int* ia, const int* ja, int base, const std::vector<int>& order,
                const std::string& folder, int primal = -1);
    /// Bytes of factor files the analysis predicts; 0 before an analysis.
    double predicted_file_bytes() const { return s_.predicted_file_bytes; }
    /// True when (n, ia, ja) is exactly the analysed pattern.
    bool same_pattern(int n, const int* ia, const int* ja, int base = 1) const;
    /// Numerical factorisation with the values of the analysed pattern (scaled copy kept).
    int factor(const double* a);
    /// nrhs right-hand sides one after another into x (b and x may coincide),
    /// each with at most refinement_steps() steps of iterative refinement.
    int solve(const double* b, double* x, int nrhs = 1);
    void set_refinement_steps(int steps) { refinement_steps_ = steps < 0 ? 0 : steps; }
    int refinement_steps_taken() const { return s_.refinement_taken; }
    /// Marks the factors released, keeps the analysis (their files go with
    /// the next factorisation or release()).
    void release_factors();
    /// Frees everything; the object is as new.
    void release();

    int n() const { return s_.n; }
    long long nnz() const { return static_cast<long long>(s_.jcn.size()); }
    bool analysed() const { return s_.analysed; }
    bool factored() const { return s_.factored; }
    long long factor_nonzeros() const { return s_.factor_nonzeros; }
    double factor_flops() const { return s_.factor_flops; }
    /// Memory in core, bytes: after the analysis the library's estimate for
    /// the out-of-core factorisation with this object's copies of the matrix
    /// and those the factorisation adds (what the run needs beside what it
    /// held before the analysis: on the 73,167-unknown block 275 MiB, where the
    /// run's resident memory grew by 185 MiB at one thread and 217 MiB at
    /// four); after a factorisation what the library allocated for it, with
    /// this object's copies.
    double peak_memory_bytes() const { return s_.peak_memory; }
    const std::vector<double>& pivots() const { return s_.pivot; }
    const std::vector<double>& diagonal() const { return s_.diag; }

private:
    int run(int job);
    double own_bytes() const;
    int factor_values(const double* a);

    /// What the factorisation holds, from its analysis on.
    struct State {
        LibraryObject id; // the library's instance (ended first: it removes the factor files)
        int factor_status = 0;
        int n = 0;
        int primal = 0; // the unknowns from here on are multipliers
        std::vector<int> ia, irn, jcn, order_pos; // pattern from 1; order_pos[i]: position of unknown i, from 1
        std::vector<double> a, scale;             // scaled values; 1/sqrt of the diagonal
        bool analysed = false;
        bool factored = false;
        long long factor_nonzeros = 0;
        double factor_flops = 0.0;
        double peak_memory = 0.0;
        double predicted_file_bytes = 0.0;
        int refinement_taken = 0;
        std::vector<double> pivot, diag;
    };
    int refinement_steps_ = 2; // a setting: release() keeps it
    MovedWhole<State> s_;
};

} // namespace zuno::platform
