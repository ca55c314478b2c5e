// The out-of-core face of the platform sparse direct solver (sequential
// MUMPS): a symmetric positive-definite matrix handed over as its upper
// triangle, scaled to a unit diagonal, ordered as the in-core analysis chose
// and factorised with the factor written to files of the run's factor folder.
#include "platform/out_of_core_cholesky.hpp"

#include <dmumps_c.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/blas_pool.hpp"
#include "platform/factor_folder.hpp"
#include "platform/factor_threads.hpp"
#include "platform/sparse_pattern.hpp"
#include "support/interruption.hpp"
#include "support/memory.hpp"

namespace zuno::platform {

namespace {

/// The sequential library's only communicator.
constexpr MUMPS_INT kSequentialComm = -987654;

DMUMPS_STRUC_C* instance(void* p) { return static_cast<DMUMPS_STRUC_C*>(p); }

/// Ends an instance of the library: frees it and removes its factor files.
void end_instance(void* p) {
    DMUMPS_STRUC_C* id = instance(p);
    id->job = -2;
    dmumps_c(id);
    delete id;
}

/// A count of the library's statistics: negative values count millions.
double library_count(MUMPS_INT v) { return v >= 0 ? static_cast<double>(v) : -1.0e6 * static_cast<double>(v); }

} // namespace

OutOfCoreCholesky::OutOfCoreCholesky() = default;

OutOfCoreCholesky::~OutOfCoreCholesky() { release(); }

int OutOfCoreCholesky::run(int job) {
    DMUMPS_STRUC_C* id = instance(s_.id.get());
    // The factorisation's dense kernels take the threads asked for, the
    // solves one (see the thread setup).
    set_blas_threads(job == 3 ? 1 : sparse_solver_threads());
    id->job = job;
    dmumps_c(id);
    const int info = id->infog[0];
    if (info >= 0) return sparse_error::ok;
    // A factorisation whose files an interruption took away fails: the run
    // is ending, and its failure is not reported.
    interruption::wait_if_interrupted();
    // -90: the out-of-core layer could not open, write or read a factor file.
    if (info == -90) return sparse_error::factor_files;
    // -8 to -9, -13, -19: work space or memory; -10: numerically singular.
    if (info == -8 || info == -9 || info == -13 || info == -19 || info == -20) return sparse_error::no_memory;
    if (info == -10) return sparse_error::zero_pivot;
    if (info == -6 || info == -7) return sparse_error::reordering;
    return sparse_error::internal;
}

void OutOfCoreCholesky::release_factors() {
    // The factor files stay until the next factorisation or release().
    s_.factored = false;
}

void OutOfCoreCholesky::release() { s_.reset(); }

double OutOfCoreCholesky::own_bytes() const {
    auto bytes = [](const auto& v) { return static_cast<double>(v.capacity() * sizeof(v[0])); };
    return bytes(s_.ia) + bytes(s_.irn) + bytes(s_.jcn) + bytes(s_.order_pos) + bytes(s_.a) + bytes(s_.scale) +
           bytes(s_.pivot) + bytes(s_.diag);
}

int OutOfCoreCholesky::analyse(int n, const int* ia, const int* ja, int base, const std::vector<int>& order,
                               const std::string& folder, int primal) {
    release();
    if (!is_upper_triangle_pattern(n, ia, ja, base) || order.size() != static_cast<std::size_t>(n))
        return sparse_error::inconsistent;
    if (primal < 0 || primal > n) primal = n;
    if (folder.empty() || folder.size() > kLibraryFolderLimit) return sparse_error::factor_files;
    const std::size_t nz = static_cast<std::size_t>(ia[n] - base);
    try {
        s_.ia.resize(static_cast<std::size_t>(n) + 1);
        s_.irn.resize(nz);
        s_.jcn.resize(nz);
        s_.order_pos.assign(static_cast<std::size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        release();
        return sparse_error::no_memory;
    }
    for (int r = 0; r <= n; ++r) s_.ia[static_cast<std::size_t>(r)] = ia[r] - base + 1;
    for (int r = 0; r < n; ++r)
        for (int k = ia[r] - base; k < ia[r + 1] - base; ++k) {
            s_.irn[static_cast<std::size_t>(k)] = r + 1;
            s_.jcn[static_cast<std::size_t>(k)] = ja[k] - base + 1;
        }
    for (int k = 0; k < n; ++k) {
        const int u = order[static_cast<std::size_t>(k)];
        if (u < 0 || u >= n || s_.order_pos[static_cast<std::size_t>(u)] != 0) {
            release();
            return sparse_error::inconsistent;
        }
        s_.order_pos[static_cast<std::size_t>(u)] = k + 1;
    }
    s_.n = n;
    s_.primal = primal;
    sparse_solver_threads();

    DMUMPS_STRUC_C* id = new (std::nothrow) DMUMPS_STRUC_C{};
    if (id == nullptr) {
        release();
        return sparse_error::no_memory;
    }
    id->comm_fortran = kSequentialComm;
    id->par = 1;
    // General symmetric L D L^T with threshold pivoting: only this type finds
    // and lists null pivots (the positive-definite type never checks them).
    id->sym = 2;
    id->job = -1;
    dmumps_c(id);
    if (id->infog[0] < 0) {
        delete id; // no instance was made: nothing to end
        release();
        return sparse_error::internal;
    }
    s_.id = LibraryObject(id, {end_instance});
    auto icntl = [id](int k) -> MUMPS_INT& { return id->icntl[k - 1]; };
    icntl(1) = -1; // no messages: failures come back as codes
    icntl(2) = -1;
    icntl(3) = -1;
    icntl(4) = 0;
    icntl(7) = 1;                       // the pivot order is given
    icntl(8) = 0;                       // no scaling of the library's own: the matrix comes scaled
    icntl(22) = 1;                      // factor out of core
    icntl(24) = 1;                      // null pivots detected and listed
    id->cntl[2] = -kOutOfCoreNullPivot; // absolute threshold on the scaled pivots
    static_assert(sizeof id->ooc_tmpdir > kLibraryFolderLimit, "the library keeps fewer characters");
    std::memcpy(id->ooc_tmpdir, folder.c_str(), folder.size() + 1);
    std::strncpy(id->ooc_prefix, kFactorFilePrefix, sizeof id->ooc_prefix - 1);
    id->n = n;
    id->nnz = static_cast<MUMPS_INT8>(nz);
    id->irn = s_.irn.data();
    id->jcn = s_.jcn.data();
    id->perm_in = s_.order_pos.data();
    const int code = run(1);
    if (code != sparse_error::ok) {
        release();
        return code;
    }
    // The library's estimate for an out-of-core factorisation, and this
    // object's copies of the matrix with those the factorisation adds (the
    // scaled values, the scaling, the pivots and the diagonal).
    s_.peak_memory = 1.0e6 * static_cast<double>(id->infog[26]) + own_bytes() +
                     8.0 * (static_cast<double>(nz) + 3.0 * static_cast<double>(n));
    // The factor's predicted entries, written as doubles.
    s_.predicted_file_bytes = 8.0 * library_count(id->infog[19]);
    s_.analysed = true;
    return sparse_error::ok;
}

bool OutOfCoreCholesky::same_pattern(int n, const int* ia, const int* ja, int base) const {
    return s_.analysed && n == s_.n && platform::same_pattern(n, ia, ja, base, s_.ia, s_.jcn, 1);
}

int OutOfCoreCholesky::factor(const double* a) {
    s_.factor_status = factor_values(a);
    return s_.factor_status;
}

int OutOfCoreCholesky::factor_values(const double* a) {
    if (!s_.analysed || (a == nullptr && !s_.jcn.empty())) return sparse_error::inconsistent;
    s_.factored = false;
    s_.factor_nonzeros = 0;
    s_.factor_flops = 0.0;
    const std::size_t n = static_cast<std::size_t>(s_.n);
    s_.pivot.assign(n, std::numeric_limits<double>::quiet_NaN());
    s_.diag.assign(n, 0.0);
    try {
        s_.a.resize(s_.jcn.size());
        s_.scale.assign(n, 1.0);
    } catch (const std::bad_alloc&) {
        return sparse_error::no_memory;
    }
    for (std::size_t r = 0; r < n; ++r) {
        const auto k = static_cast<std::size_t>(s_.ia[r] - 1);
        if (k < static_cast<std::size_t>(s_.ia[r + 1] - 1) && static_cast<std::size_t>(s_.jcn[k]) == r + 1)
            s_.diag[r] = a[k];
    }
    for (std::size_t k = 0; k < s_.jcn.size(); ++k)
        if (!std::isfinite(a[k])) return sparse_error::zero_pivot;
    // A diagonal entry that is not positive is a pivot that is not positive,
    // a multiplier's that is not negative one that is not negative.
    bool positive = true;
    const auto primal = static_cast<std::size_t>(s_.primal);
    for (std::size_t r = 0; r < n; ++r) {
        const double d = r < primal ? s_.diag[r] : -s_.diag[r];
        if (d > 0.0) {
            s_.scale[r] = 1.0 / std::sqrt(d);
        } else {
            s_.pivot[r] = s_.diag[r];
            positive = false;
        }
    }
    if (!positive) return sparse_error::zero_pivot;
    for (std::size_t k = 0; k < s_.jcn.size(); ++k)
        s_.a[k] = a[k] * s_.scale[static_cast<std::size_t>(s_.irn[k] - 1)] *
                  s_.scale[static_cast<std::size_t>(s_.jcn[k] - 1)];
    DMUMPS_STRUC_C* id = instance(s_.id.get());
    id->a = s_.a.data();
    const int code = run(2);
    // What the library allocated during the factorisation, and this object's
    // copies and results.
    s_.peak_memory = 1.0e6 * static_cast<double>(id->infog[18]) + own_bytes();
    if (code != sparse_error::ok) return code;
    s_.factor_nonzeros = static_cast<long long>(library_count(id->infog[28]));
    s_.factor_flops = id->rinfog[2];
    // Unknowns without a null pivot show their diagonal entry: no mechanism.
    for (std::size_t r = 0; r < n; ++r) s_.pivot[r] = s_.diag[r];
    for (int k = 0; k < id->infog[27]; ++k) s_.pivot[static_cast<std::size_t>(id->pivnul_list[k] - 1)] = 0.0;
    // A null pivot (a mechanism) or a negative one beyond the multipliers':
    // not positive definite.
    if (id->infog[27] > 0 || id->infog[11] != static_cast<MUMPS_INT>(n - primal)) return sparse_error::zero_pivot;
    s_.factored = true;
    return sparse_error::ok;
}

int OutOfCoreCholesky::solve(const double* b, double* x, int nrhs) {
    // After a failed factorisation a solve repeats its code.
    if (!s_.factored) return s_.factor_status != sparse_error::ok ? s_.factor_status : sparse_error::inconsistent;
    if (b == nullptr || x == nullptr || nrhs < 1) return sparse_error::inconsistent;
    const std::size_t n = static_cast<std::size_t>(s_.n);
    std::vector<double> y;
    try {
        y.resize(n * static_cast<std::size_t>(nrhs));
    } catch (const std::bad_alloc&) {
        return sparse_error::no_memory;
    }
    // S A S (S^-1 x) = S b with S the scaling.
    for (std::size_t j = 0; j < y.size(); ++j) y[j] = b[j] * s_.scale[j % n];
    DMUMPS_STRUC_C* id = instance(s_.id.get());
    id->icntl[9] = refinement_steps_; // at most this many refinement steps
    id->rhs = y.data();
    id->nrhs = nrhs;
    id->lrhs = s_.n;
    const int code = run(3);
    id->rhs = nullptr;
    if (code != sparse_error::ok) return code;
    s_.refinement_taken = id->infog[14];
    for (std::size_t j = 0; j < y.size(); ++j) x[j] = y[j] * s_.scale[j % n];
    return sparse_error::ok;
}

} // namespace zuno::platform
