// The sparse LU factorisation on UMFPACK: analysis of the pattern, the
// factorisation of real or complex values, solves with fixed refinement or
// refinement when needed, and the pivots that name a singular matrix.
#include "platform/sparse_lu.hpp"

#include <umfpack.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "platform/blas_pool.hpp"
#include "platform/factor_threads.hpp"
#include "platform/order_ahead.hpp"
#include "platform/sparse_pattern.hpp"
#include "support/memory.hpp"

namespace zuno::platform {

namespace {

// Maps a status of the library to the solver's error codes.
int map_umfpack_status(int status) {
    switch (status) {
    case UMFPACK_OK:
    case UMFPACK_WARNING_determinant_underflow:
    case UMFPACK_WARNING_determinant_overflow: return sparse_error::ok;
    case UMFPACK_WARNING_singular_matrix: return sparse_error::zero_pivot;
    case UMFPACK_ERROR_out_of_memory: return sparse_error::no_memory;
    case UMFPACK_ERROR_ordering_failed: return sparse_error::reordering;
    case UMFPACK_ERROR_invalid_Numeric_object:
    case UMFPACK_ERROR_invalid_Symbolic_object:
    case UMFPACK_ERROR_argument_missing:
    case UMFPACK_ERROR_n_nonpositive:
    case UMFPACK_ERROR_invalid_matrix:
    case UMFPACK_ERROR_different_pattern:
    case UMFPACK_ERROR_invalid_system:
    case UMFPACK_ERROR_invalid_permutation: return sparse_error::inconsistent;
    default: return sparse_error::internal;
    }
}

int umfpack_ordering(SparseOrdering o) {
    switch (o) {
    case SparseOrdering::amd: return UMFPACK_ORDERING_AMD;
    case SparseOrdering::metis: return UMFPACK_ORDERING_METIS;
    case SparseOrdering::automatic: break;
    }
    return UMFPACK_ORDERING_CHOLMOD;
}

SparseOrdering ordering_from_info(double used) {
    if (used == UMFPACK_ORDERING_METIS) return SparseOrdering::metis;
    if (used == UMFPACK_ORDERING_AMD) return SparseOrdering::amd;
    return SparseOrdering::automatic;
}

// A valid address for arrays of length 0 (the library rejects null pointers).
double g_empty_double = 0.0;
std::int64_t g_empty_long = 0;
const std::int64_t* data_or_dummy(const std::vector<std::int64_t>& v) { return v.empty() ? &g_empty_long : v.data(); }
const double* data_or_dummy(const std::vector<double>& v) { return v.empty() ? &g_empty_double : v.data(); }

/// The library's routines that free its objects.
void free_dl_symbolic(void* p) { umfpack_dl_free_symbolic(&p); }
void free_zl_symbolic(void* p) { umfpack_zl_free_symbolic(&p); }
void free_dl_numeric(void* p) { umfpack_dl_free_numeric(&p); }
void free_zl_numeric(void* p) { umfpack_zl_free_numeric(&p); }

bool all_finite(const double* v, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

} // namespace

SparseLU::SparseLU() = default;

SparseLU::~SparseLU() = default;

void SparseLU::release_factors() {
    s_.numeric.reset();
    s_.factor_status = 0;
    s_.accuracy = {};
    free_storage(s_.ax);
    free_storage(s_.az);
}

void SparseLU::release() { s_.reset(); }

int SparseLU::analyse(int n, const int* ia, const int* ja, bool complex_values, int base, const void* a) {
    release();
    finish_ordering_ahead();
    if (!is_row_pattern(n, ia, ja, base, false)) return sparse_error::inconsistent;
    const std::size_t nz = static_cast<std::size_t>(ia[n] - base);
    try {
        s_.ap.resize(static_cast<std::size_t>(n) + 1);
        s_.ai.resize(nz);
        s_.s1.assign(static_cast<std::size_t>(n), 0.0);
        s_.s2.assign(static_cast<std::size_t>(n), 0.0);
        s_.s3.assign(static_cast<std::size_t>(n), 0.0);
        s_.s4.assign(static_cast<std::size_t>(n), 0.0);
    } catch (const std::bad_alloc&) {
        release();
        return sparse_error::no_memory;
    }
    for (int r = 0; r <= n; ++r) s_.ap[static_cast<std::size_t>(r)] = ia[r] - base;
    for (std::size_t k = 0; k < nz; ++k) s_.ai[k] = ja[k] - base;
    s_.n = n;
    s_.complex = complex_values;

    double control[UMFPACK_CONTROL];
    double info[UMFPACK_INFO];
    if (s_.complex) umfpack_zl_defaults(control);
    else umfpack_dl_defaults(control);
    control[UMFPACK_PRL] = 0;
    // The values, split for the complex entry points; the library reads them
    // only to judge the symmetry of the matrix and the weight of its diagonal.
    std::vector<double> vre, vim;
    if (a != nullptr) {
        try {
            vre.resize(nz);
            if (s_.complex) vim.resize(nz);
        } catch (const std::bad_alloc&) {
            release();
            return sparse_error::no_memory;
        }
        if (s_.complex) {
            const auto* z = static_cast<const std::complex<double>*>(a);
            for (std::size_t k = 0; k < nz; ++k) {
                vre[k] = z[k].real();
                vim[k] = z[k].imag();
            }
        } else {
            const auto* d = static_cast<const double*>(a);
            std::copy(d, d + nz, vre.begin());
        }
    }
    const double* xre = a != nullptr ? data_or_dummy(vre) : nullptr;
    const double* xim = a != nullptr && s_.complex ? data_or_dummy(vim) : nullptr;
    SparseOrdering ordering = ordering_;
    int status = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        control[UMFPACK_ORDERING] = umfpack_ordering(ordering);
        // The stored rows are the columns of A^T: the library analyses A^T.
        void* symbolic = nullptr;
        if (s_.complex)
            status =
                umfpack_zl_symbolic(s_.n, s_.n, s_.ap.data(), data_or_dummy(s_.ai), xre, xim, &symbolic, control, info);
        else
            status = umfpack_dl_symbolic(s_.n, s_.n, s_.ap.data(), data_or_dummy(s_.ai), xre, &symbolic, control, info);
        if (status == UMFPACK_OK)
            s_.symbolic = LibraryObject(symbolic, {s_.complex ? free_zl_symbolic : free_dl_symbolic});
        if (status == UMFPACK_OK || ordering == SparseOrdering::amd) break;
        // Nested dissection unavailable or failed: fall back to minimum degree.
        ordering = SparseOrdering::amd;
    }
    if (status != UMFPACK_OK) {
        release();
        const int code = map_umfpack_status(status);
        return code == sparse_error::internal ? sparse_error::reordering : code;
    }
    s_.ordering_used = ordering_from_info(info[UMFPACK_ORDERING_USED]);
    s_.peak_memory = info[UMFPACK_SYMBOLIC_PEAK_MEMORY] * info[UMFPACK_SIZE_OF_UNIT];
    return sparse_error::ok;
}

bool SparseLU::same_pattern(int n, const int* ia, const int* ja, int base) const {
    return s_.symbolic && n == s_.n && platform::same_pattern(n, ia, ja, base, s_.ap, s_.ai);
}

int SparseLU::factor(const double* a) {
    if (!s_.symbolic || s_.complex || (a == nullptr && !s_.ai.empty())) return sparse_error::inconsistent;
    release_factors();
    try {
        s_.ax.assign(a, a + s_.ai.size());
    } catch (const std::bad_alloc&) {
        return s_.factor_status = sparse_error::no_memory;
    }
    return factor_values();
}

int SparseLU::factor(const std::complex<double>* a) {
    if (!s_.symbolic || !s_.complex || (a == nullptr && !s_.ai.empty())) return sparse_error::inconsistent;
    release_factors();
    try {
        s_.ax.resize(s_.ai.size());
        s_.az.resize(s_.ai.size());
    } catch (const std::bad_alloc&) {
        return s_.factor_status = sparse_error::no_memory;
    }
    for (std::size_t k = 0; k < s_.ai.size(); ++k) {
        s_.ax[k] = a[k].real();
        s_.az[k] = a[k].imag();
    }
    return factor_values();
}

int SparseLU::factor(const double* a_re, const double* a_im) {
    if (!s_.symbolic || !s_.complex || ((a_re == nullptr || a_im == nullptr) && !s_.ai.empty()))
        return sparse_error::inconsistent;
    release_factors();
    try {
        s_.ax.assign(a_re, a_re + s_.ai.size());
        s_.az.assign(a_im, a_im + s_.ai.size());
    } catch (const std::bad_alloc&) {
        return s_.factor_status = sparse_error::no_memory;
    }
    return factor_values();
}

int SparseLU::factorize(int n, const int* ia, const int* ja, const double* a, int base) {
    const int code = analyse(n, ia, ja, false, base, a);
    if (code != sparse_error::ok) return code;
    return factor(a);
}

int SparseLU::factor_values() {
    s_.rcond = 0.0;
    s_.factor_nonzeros = 0;
    s_.factor_flops = 0.0;
    // A value that is not finite makes every result meaningless: refuse it.
    if (!all_finite(s_.ax.data(), s_.ax.size()) || !all_finite(s_.az.data(), s_.az.size())) {
        release_factors();
        return s_.factor_status = sparse_error::zero_pivot;
    }
    double control[UMFPACK_CONTROL];
    double info[UMFPACK_INFO];
    if (s_.complex) umfpack_zl_defaults(control);
    else umfpack_dl_defaults(control);
    control[UMFPACK_PRL] = 0;
    // The dense kernels of the fronts on one thread whatever the run's count:
    // the BLAS cuts a product among its threads by their number, and a product
    // cut otherwise rounds otherwise in its last bits, which the eigen solves
    // (165, 166, 503) and the time and frequency steps carry into their
    // results. On one thread the factors, and so every result of this path,
    // are the same bits for every count; the run's count is still applied
    // (the other factorisations and the libraries read it).
    sparse_solver_threads();
    set_blas_threads(1);
    int status;
    void* numeric = nullptr;
    if (s_.complex)
        status = umfpack_zl_numeric(s_.ap.data(), data_or_dummy(s_.ai), data_or_dummy(s_.ax), data_or_dummy(s_.az),
                                    s_.symbolic.get(), &numeric, control, info);
    else
        status = umfpack_dl_numeric(s_.ap.data(), data_or_dummy(s_.ai), data_or_dummy(s_.ax), s_.symbolic.get(),
                                    &numeric, control, info);
    s_.numeric = LibraryObject(numeric, {s_.complex ? free_zl_numeric : free_dl_numeric});
    int code = map_umfpack_status(status);
    if (code == sparse_error::ok && std::isnan(info[UMFPACK_RCOND])) code = sparse_error::zero_pivot;
    // A singular matrix still has its factors: its pivots name the unknowns.
    if (s_.numeric && (code == sparse_error::ok || code == sparse_error::zero_pivot)) record_pivots();
    if (code != sparse_error::ok) {
        std::vector<double> keep_pivots = std::move(s_.pivot), keep_diag = std::move(s_.diag);
        release_factors();
        s_.pivot = std::move(keep_pivots);
        s_.diag = std::move(keep_diag);
        return s_.factor_status = code;
    }
    s_.rcond = info[UMFPACK_RCOND];
    s_.factor_nonzeros = static_cast<long long>(info[UMFPACK_LNZ] + info[UMFPACK_UNZ]) - s_.n;
    s_.factor_flops = info[UMFPACK_FLOPS];
    s_.peak_memory = info[UMFPACK_PEAK_MEMORY] * info[UMFPACK_SIZE_OF_UNIT];
    s_.factor_status = sparse_error::ok;
    return sparse_error::ok;
}

void SparseLU::record_pivots() {
    const std::size_t n = static_cast<std::size_t>(s_.n);
    s_.pivot.assign(n, 0.0);
    s_.diag.assign(n, 0.0);
    // The matrix held is M = A^T; P R M Q = L U with R the row scaling.
    std::vector<std::int64_t> P(n), Q(n);
    std::vector<double> dx(n), dz(s_.complex ? n : 0), rs(n);
    std::int64_t do_recip = 0;
    int status;
    if (s_.complex)
        status =
            umfpack_zl_get_numeric(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, P.data(),
                                   Q.data(), dx.data(), dz.data(), &do_recip, rs.data(), s_.numeric.get());
    else
        status = umfpack_dl_get_numeric(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, P.data(), Q.data(),
                                        dx.data(), &do_recip, rs.data(), s_.numeric.get());
    if (status != UMFPACK_OK) {
        s_.pivot.clear();
        s_.diag.clear();
        return;
    }
    for (std::size_t k = 0; k < n; ++k) {
        const auto row = static_cast<std::size_t>(P[k]);
        const auto col = static_cast<std::size_t>(Q[k]);
        // Scaled row = row * rs (do_recip) or row / rs: undo it on the pivot.
        const double scale = do_recip != 0 ? rs[row] : 1.0 / rs[row];
        const double u = s_.complex ? std::hypot(dx[k], dz[k]) : dx[k];
        s_.pivot[col] = u / scale;
    }
    for (std::size_t j = 0; j < n; ++j)
        for (auto k = s_.ap[j]; k < s_.ap[j + 1]; ++k)
            if (static_cast<std::size_t>(s_.ai[static_cast<std::size_t>(k)]) == j) {
                const auto q = static_cast<std::size_t>(k);
                s_.diag[j] = s_.complex ? std::hypot(s_.ax[q], s_.az[q]) : s_.ax[q];
            }
}

int SparseLU::check_solve_ready(bool want_complex, int nrhs) const {
    if (nrhs < 1) return sparse_error::inconsistent;
    if (!s_.numeric) return s_.factor_status != sparse_error::ok ? s_.factor_status : sparse_error::inconsistent;
    if (want_complex != s_.complex) return sparse_error::inconsistent;
    return sparse_error::ok;
}

int SparseLU::library_solve(int sys, const double* b_re, const double* b_im, double* x_re, double* x_im, int irstep) {
    double control[UMFPACK_CONTROL];
    double info[UMFPACK_INFO];
    const bool cplx = b_im != nullptr;
    if (cplx) umfpack_zl_defaults(control);
    else umfpack_dl_defaults(control);
    control[UMFPACK_PRL] = 0;
    control[UMFPACK_IRSTEP] = irstep;
    const int status =
        cplx ? umfpack_zl_solve(sys, s_.ap.data(), data_or_dummy(s_.ai), data_or_dummy(s_.ax), data_or_dummy(s_.az),
                                x_re, x_im, b_re, b_im, s_.numeric.get(), control, info)
             : umfpack_dl_solve(sys, s_.ap.data(), data_or_dummy(s_.ai), data_or_dummy(s_.ax), x_re, b_re,
                                s_.numeric.get(), control, info);
    if (irstep > 0) s_.refinement_taken = std::max(s_.refinement_taken, static_cast<int>(info[UMFPACK_IR_TAKEN]));
    int code = map_umfpack_status(status);
    const std::size_t n = static_cast<std::size_t>(s_.n);
    if (code == sparse_error::ok && (!all_finite(x_re, n) || (cplx && !all_finite(x_im, n))))
        code = sparse_error::zero_pivot;
    return code;
}

double SparseLU::backward_error(bool rows, const double* c_re, const double* c_im, const double* y_re,
                                const double* y_im, double* r_re, double* r_im) {
    const std::size_t n = static_cast<std::size_t>(s_.n);
    const bool cplx = c_im != nullptr;
    // Per row of the system: (A y), |A| |y| and the largest |a| of the row.
    double* p_re = s_.check.data();
    double* p_im = p_re + n;
    double* abs_p = p_im + n;
    double* row_max = abs_p + n;
    std::fill(p_re, p_re + 4 * n, 0.0);
    for (std::size_t j = 0; j < n; ++j)
        for (auto k = static_cast<std::size_t>(s_.ap[j]); k < static_cast<std::size_t>(s_.ap[j + 1]); ++k) {
            // Stored row j of A holds a(j, c): a row of A y, a column of A^T y.
            const auto c = static_cast<std::size_t>(s_.ai[k]);
            const std::size_t i = rows ? j : c;
            const std::size_t v = rows ? c : j;
            const double a = s_.ax[k];
            if (cplx) {
                const double b = s_.az[k];
                p_re[i] += a * y_re[v] - b * y_im[v];
                p_im[i] += a * y_im[v] + b * y_re[v];
                const double m = std::hypot(a, b);
                abs_p[i] += m * std::hypot(y_re[v], y_im[v]);
                row_max[i] = std::max(row_max[i], m);
            } else {
                p_re[i] += a * y_re[v];
                abs_p[i] += std::fabs(a) * std::fabs(y_re[v]);
                row_max[i] = std::max(row_max[i], std::fabs(a));
            }
        }
    double y_norm = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        y_norm = std::max(y_norm, cplx ? std::hypot(y_re[i], y_im[i]) : std::fabs(y_re[i]));
    // A row whose |A| |y| + |c| is at round-off level of its own scale is
    // measured against that scale (as the sparse backward error does).
    const double round_off = 1000.0 * static_cast<double>(n) * std::numeric_limits<double>::epsilon();
    double omega = 0.0;
    bool measurable = true;
    for (std::size_t i = 0; i < n; ++i) {
        r_re[i] = c_re[i] - p_re[i];
        if (cplx) r_im[i] = c_im[i] - p_im[i];
        const double r = cplx ? std::hypot(r_re[i], r_im[i]) : std::fabs(r_re[i]);
        const double c = cplx ? std::hypot(c_re[i], c_im[i]) : std::fabs(c_re[i]);
        const double d1 = abs_p[i] + c;
        const double d2 = row_max[i] * y_norm;
        const double d = d1 > round_off * (d2 + c) ? d1 : d1 + d2;
        // A solution or product beyond double precision has no measure; the
        // other rows of the residual are written all the same.
        if (!std::isfinite(r) || !std::isfinite(d)) measurable = false;
        else if (d > 0.0) omega = std::max(omega, r / d);
        else if (r > 0.0) omega = std::numeric_limits<double>::infinity();
    }
    return measurable ? omega : std::numeric_limits<double>::infinity();
}

int SparseLU::check_and_refine(bool rows, int sys, const double* c_re, const double* c_im, double* y_re, double* y_im) {
    ++s_.accuracy.solves;
    if (s_.accuracy.measured && !s_.accuracy.refining) return sparse_error::ok;
    const std::size_t n = static_cast<std::size_t>(s_.n);
    const bool cplx = c_im != nullptr;
    if (s_.check.size() < 12 * n) {
        try {
            s_.check.assign(12 * n, 0.0);
        } catch (const std::bad_alloc&) {
            return sparse_error::no_memory;
        }
    }
    // After the four rows of the product: the residual, the correction, the
    // trial solution and its residual, each a real and an imaginary part
    // (the imaginary ones unused for a real matrix, but for the last).
    double* r_re = s_.check.data() + 4 * n;
    double* r_im = cplx ? r_re + n : nullptr;
    double* d_re = r_re + 2 * n;
    double* d_im = cplx ? d_re + n : nullptr;
    double* t_re = cplx ? d_re + 2 * n : d_re + n;
    double* t_im = cplx ? t_re + n : nullptr;
    double* q_re = cplx ? t_re + 2 * n : t_re + n;
    double* q_im = cplx ? q_re + n : nullptr;
    double omega = backward_error(rows, c_re, c_im, y_re, y_im, r_re, r_im);
    if (!s_.accuracy.measured) {
        s_.accuracy.measured = true;
        s_.accuracy.first = omega;
        s_.accuracy.refining = !(omega <= refine_tolerance_);
    }
    int steps = 0;
    // A solve without a finite measure takes no step: no trial could be
    // compared with it.
    while (s_.accuracy.refining && std::isfinite(omega) && !(omega <= refine_tolerance_) && steps < refinement_steps_) {
        // y + A^-1 r, kept only when it lowers the backward error.
        if (library_solve(sys, r_re, r_im, d_re, d_im, 0) != sparse_error::ok) break;
        ++steps;
        for (std::size_t i = 0; i < n; ++i) t_re[i] = y_re[i] + d_re[i];
        if (cplx)
            for (std::size_t i = 0; i < n; ++i) t_im[i] = y_im[i] + d_im[i];
        const double trial = backward_error(rows, c_re, c_im, t_re, t_im, q_re, q_im);
        if (!(trial < omega)) break;
        omega = trial;
        std::copy(t_re, t_re + n, y_re);
        std::copy(q_re, q_re + n, r_re);
        if (cplx) {
            std::copy(t_im, t_im + n, y_im);
            std::copy(q_im, q_im + n, r_im);
        }
    }
    s_.accuracy.steps += steps;
    s_.refinement_taken = std::max(s_.refinement_taken, steps);
    s_.accuracy.worst = std::max(s_.accuracy.worst, omega);
    return sparse_error::ok;
}

int SparseLU::solve_real_column(const double* b, double* x, SparseOp op) {
    const std::size_t n = static_cast<std::size_t>(s_.n);
    std::copy(b, b + n, s_.s1.begin()); // b may be x itself
    set_blas_threads(1);
    // The library holds A^T: A x = b is its transposed system.
    const bool rows = op == SparseOp::normal;
    const int sys = rows ? UMFPACK_At : UMFPACK_A;
    const bool when_needed = refine_tolerance_ > 0.0;
    int code = library_solve(sys, s_.s1.data(), nullptr, x, nullptr, when_needed ? 0 : refinement_steps_);
    if (code == sparse_error::ok && when_needed) code = check_and_refine(rows, sys, s_.s1.data(), nullptr, x, nullptr);
    return code;
}

int SparseLU::solve_complex_column(const double* b_re, const double* b_im, std::size_t b_stride, double* x_re,
                                   double* x_im, std::size_t x_stride, SparseOp op) {
    const std::size_t n = static_cast<std::size_t>(s_.n);
    const bool conj = op == SparseOp::conj_transpose;
    set_blas_threads(1);
    for (std::size_t i = 0; i < n; ++i) {
        s_.s1[i] = b_re[i * b_stride];
        s_.s2[i] = conj ? -b_im[i * b_stride] : b_im[i * b_stride];
    }
    // The library holds M = A^T. A x = b is M.' x = b (array transpose);
    // A^T x = b is M x = b; A^H x = b is conj(M) x = b, i.e. M conj(x) = conj(b).
    const bool rows = op == SparseOp::normal;
    const int sys = rows ? UMFPACK_Aat : UMFPACK_A;
    const bool when_needed = refine_tolerance_ > 0.0;
    int code =
        library_solve(sys, s_.s1.data(), s_.s2.data(), s_.s3.data(), s_.s4.data(), when_needed ? 0 : refinement_steps_);
    if (code == sparse_error::ok && when_needed)
        code = check_and_refine(rows, sys, s_.s1.data(), s_.s2.data(), s_.s3.data(), s_.s4.data());
    for (std::size_t i = 0; i < n; ++i) {
        x_re[i * x_stride] = s_.s3[i];
        x_im[i * x_stride] = conj ? -s_.s4[i] : s_.s4[i];
    }
    return code;
}

int SparseLU::solve(const double* b, double* x, int nrhs, SparseOp op) {
    int code = check_solve_ready(false, nrhs);
    if (code != sparse_error::ok) return code;
    if (b == nullptr || x == nullptr) return sparse_error::inconsistent;
    s_.refinement_taken = 0;
    const std::size_t n = static_cast<std::size_t>(s_.n);
    for (int k = 0; k < nrhs && code == sparse_error::ok; ++k)
        code = solve_real_column(b + n * static_cast<std::size_t>(k), x + n * static_cast<std::size_t>(k), op);
    return code;
}

int SparseLU::solve(const std::complex<double>* b, std::complex<double>* x, int nrhs, SparseOp op) {
    int code = check_solve_ready(true, nrhs);
    if (code != sparse_error::ok) return code;
    if (b == nullptr || x == nullptr) return sparse_error::inconsistent;
    s_.refinement_taken = 0;
    const std::size_t n = static_cast<std::size_t>(s_.n);
    // An array of std::complex<double> is an array of (real, imaginary) double pairs.
    const double* bd = reinterpret_cast<const double*>(b);
    double* xd = reinterpret_cast<double*>(x);
    for (int k = 0; k < nrhs && code == sparse_error::ok; ++k) {
        const std::size_t off = 2 * n * static_cast<std::size_t>(k);
        code = solve_complex_column(bd + off, bd + off + 1, 2, xd + off, xd + off + 1, 2, op);
    }
    return code;
}

int SparseLU::solve(const double* b_re, const double* b_im, double* x_re, double* x_im, int nrhs, SparseOp op) {
    int code = check_solve_ready(true, nrhs);
    if (code != sparse_error::ok) return code;
    if (b_re == nullptr || b_im == nullptr || x_re == nullptr || x_im == nullptr) return sparse_error::inconsistent;
    s_.refinement_taken = 0;
    const std::size_t n = static_cast<std::size_t>(s_.n);
    for (int k = 0; k < nrhs && code == sparse_error::ok; ++k) {
        const std::size_t off = n * static_cast<std::size_t>(k);
        code = solve_complex_column(b_re + off, b_im + off, 1, x_re + off, x_im + off, 1, op);
    }
    return code;
}

int SparseLU::solve(const std::vector<double>& b, std::vector<double>& x, SparseOp op) {
    const int code = check_solve_ready(false, 1);
    if (code != sparse_error::ok) return code;
    if (b.size() != static_cast<std::size_t>(s_.n)) return sparse_error::inconsistent;
    x.resize(b.size());
    return solve(b.data(), x.data(), 1, op);
}

} // namespace zuno::platform
