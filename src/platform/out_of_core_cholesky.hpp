#pragma once
// Sparse factorisation of a symmetric positive-definite matrix with its
// factor in files instead of memory (sequential MUMPS), for a matrix whose
// in-core factor the run's memory cannot hold. Every int a member returns is
// an error code of sparse_error.hpp.
#include <string>
#include <vector>

#include "platform/sparse_error.hpp"

namespace zuno::platform {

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
    /// the out-of-core factorisation with this object's copies of the matrix
    /// and those the factorisation adds (what the run needs beside what it
    /// held before the analysis: on the 73,167-unknown block 275 MiB, where the
    /// run's resident memory grew by 185 MiB at one thread and 217 MiB at
    /// four); after a factorisation what the library allocated for it, with
    /// this object's copies.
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

} // namespace zuno::platform
