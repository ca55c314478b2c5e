// The sparse Cholesky factorisation L L^T of a symmetric positive-definite
// matrix handed over as its upper triangle in compressed rows: its analysis
// (the ordering made ahead, or the groups' ordering and the library's
// supernodal analysis, cholesky_analysis.hpp), and its numerical
// factorisation and solves with iterative refinement on the program's
// threads over the library's supernodes (supernodal_factor.hpp).
#include "platform/sparse_cholesky.hpp"

#include <cholmod.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>

#include "platform/blas_pool.hpp"
#include "platform/cholesky_ordering.hpp"
#include "platform/factor_threads.hpp"
#include "platform/order_ahead.hpp"
#include "platform/sparse_pattern.hpp"
#include "support/memory.hpp"

extern "C" void dcopy_(const int* n, const double* x, const int* incx, double* y, const int* incy);

namespace zuno::platform {

namespace {
/// y = x, n values, by the BLAS (the copies of a solve's right-hand sides).
void copy_values(std::size_t n, const double* x, double* y) {
    const int one = 1;
    for (std::size_t at = 0; at < n;) {
        const int k = static_cast<int>(std::min<std::size_t>(n - at, std::numeric_limits<int>::max()));
        dcopy_(&k, x + at, &one, y + at, &one);
        at += static_cast<std::size_t>(k);
    }
}

/// Entries of a pattern from which one factorisation gives the pages of the
/// arrays it lets go back to the system (65,536: 256 KiB of columns; the
/// triangle let go before the copy of the values is taken then leaves the
/// run's peak).
constexpr std::size_t kGiveBackEntries = std::size_t{1} << 16;

} // namespace

SparseCholesky::SparseCholesky() = default;

SparseCholesky::~SparseCholesky() { release(); }

void SparseCholesky::release_factors() {
    // A factor of gigabytes gives its pages back on the run's threads first.
    if (s_.values && !s_.symbolic.px.empty())
        drop_pages(s_.values.get(), 8 * static_cast<std::size_t>(std::max<std::int64_t>(s_.symbolic.px.back(), 0)),
                   sparse_solver_threads());
    s_.values.reset();
    s_.factored = false;
    s_.factor_status = 0;
    free_storage(s_.cx);
    s_.solve_work.clear();
    free_storage(s_.permuted);
}

void SparseCholesky::release() {
    release_factors();
    s_.reset();
}

int SparseCholesky::analyse(int n, const int* ia, const int* ja, int base, const Multipliers* multipliers) {
    release();
    if (!is_upper_triangle_pattern(n, ia, ja, base)) return sparse_error::inconsistent;
    const bool tied = multipliers != nullptr && multipliers->held();
    if (tied && !(multipliers->primal >= 0 && multipliers->primal <= n && multipliers->start.front() == 0 &&
                  static_cast<std::size_t>(multipliers->start.back()) == multipliers->members.size()))
        return sparse_error::inconsistent;
    if (tied)
        for (const int u : multipliers->members)
            if (u < 0 || u >= n) return sparse_error::inconsistent;
    // The triangle's entries fit in the int of its row starts; the factor's
    // values and its row numbers are counted in 64 bits.
    const std::size_t nz = static_cast<std::size_t>(ia[n] - base);
    const auto un = static_cast<std::size_t>(n);
    sparse_solver_threads();

    cholmod_common common;
    cholmod_common* c = &common;
    cholesky::configure(c);
    struct Finish {
        cholmod_common* c;
        ~Finish() { cholmod_l_finish(c); }
    } finish{c};
    auto take = [this](cholesky::Symbolic&& s) {
        s_.symbolic = std::move(s);
        s_.analysed = true;
        s_.peak_memory = s_.symbolic.bytes();
    };
    std::vector<int> perm;
    bool given = false;
    // The groups' ordering made ahead for this pattern is the one made here,
    // and so is the analysis made ahead under it: both are taken with the
    // pattern's copy. One library call orders at a time: the one ahead is
    // waited for, and told to stop after its ordering where its pattern is
    // another.
    // A matrix of multipliers orders its groups itself.
    if (OrderingTaken ahead = take_ordering_ahead(n, ia, ja, base); ahead.given && !tied) {
        given = true;
        s_.ordered_ahead = true;
        s_.n = n;
        s_.cp = std::move(ahead.cp);
        s_.ci = std::move(ahead.ci);
        if (ahead.analysed) {
            s_.analysed_ahead = true;
            take(std::move(ahead.symbolic));
            return sparse_error::ok;
        }
        perm = std::move(ahead.perm);
    }
    if (!given) {
        try {
            s_.cp.resize(un + 1);
            s_.ci.resize(nz);
        } catch (const std::bad_alloc&) {
            release();
            return sparse_error::no_memory;
        }
        for (int r = 0; r <= n; ++r) s_.cp[static_cast<std::size_t>(r)] = ia[r] - base;
        for (std::size_t k = 0; k < nz; ++k) s_.ci[k] = ja[k] - base;
        s_.n = n;
        try {
            given = cholesky::grouped_ordering(s_.n, s_.cp, s_.ci, c, perm, nullptr, tied ? multipliers : nullptr);
        } catch (const std::exception&) {
            given = false;
        }
    }
    cholesky::Symbolic symbolic;
    const int code = cholesky::symbolic_analysis(s_.n, s_.cp, s_.ci, given ? &perm : nullptr, sparse_solver_threads(),
                                                 c, symbolic, tied ? multipliers : nullptr);
    if (code != sparse_error::ok) {
        release();
        if (code == sparse_error::beyond_limit)
            note_limit("THE CHOLESKY LIBRARY'S ANALYSIS FINDS A MATRIX OF ORDER " + std::to_string(n) + " WITH " +
                       std::to_string(nz) +
                       " ENTRIES IN ITS TRIANGLE TOO LARGE FOR ITS 64-BIT INDICES OR FOR THE 32-BIT ONES OF ITS GRAPH"
                       " PARTITIONER, WHICH TAKES AT MOST 2147483647 EDGES");
        return code;
    }
    take(std::move(symbolic));
    return sparse_error::ok;
}

long long SparseCholesky::predicted_nonzeros() const { return s_.analysed ? s_.symbolic.predicted_nonzeros : 0; }

double SparseCholesky::predicted_peak_bytes() const {
    if (!s_.analysed) return 0.0;
    // The factor as stored, the threads' workspaces, the plan and the
    // supernodes (held since the analysis) and the values kept for refinement
    // (where the solves refine).
    return 8.0 * static_cast<double>(layout().xsize) + s_.symbolic.plan.workspace_bytes(sparse_solver_threads()) +
           s_.symbolic.bytes() + (refinement_steps_ > 0 ? 8.0 * static_cast<double>(nnz()) : 0.0);
}

std::vector<int> SparseCholesky::pivot_order() const { return s_.analysed ? s_.symbolic.perm : std::vector<int>(); }

bool SparseCholesky::same_pattern(int n, const int* ia, const int* ja, int base) const {
    return s_.analysed && n == s_.n && platform::same_pattern(n, ia, ja, base, s_.cp, s_.ci);
}

int SparseCholesky::factor(const double* a) {
    const auto nz = static_cast<std::size_t>(nnz());
    if (!s_.analysed || (a == nullptr && nz > 0)) return sparse_error::inconsistent;
    s_.factored = false;
    s_.failed = -1;
    s_.factor_nonzeros = 0;
    s_.factor_flops = 0.0;
    free_storage(s_.cx);
    for (std::size_t k = 0; k < nz; ++k)
        if (!std::isfinite(a[k])) return s_.factor_status = sparse_error::zero_pivot;
    // The diagonal (every row starts with it), read while the columns stand.
    const std::size_t n = static_cast<std::size_t>(s_.n);
    s_.diag.assign(n, 0.0);
    for (std::size_t r = 0; r < n; ++r) {
        const auto k = static_cast<std::size_t>(s_.cp[r]);
        if (k < static_cast<std::size_t>(s_.cp[r + 1]) && static_cast<std::size_t>(s_.ci[k]) == r) s_.diag[r] = a[k];
    }
    // The factorisation reads the caller's values; the copy kept for
    // refinement is taken once the factor stands, so that the two never meet
    // at the peak.
    const SupernodeLayout L = layout();
    const int threads = sparse_solver_threads();
    try {
        // The triangle that an earlier factorisation of one let go.
        if (!s_.symbolic.plan.empty() && !s_.symbolic.plan.has_triangle() &&
            !s_.symbolic.plan.build_triangle(L, s_.cp, s_.ci, s_.symbolic.perm.data(), threads))
            return s_.factor_status = sparse_error::internal;
    } catch (const std::bad_alloc&) {
        return s_.factor_status = sparse_error::no_memory;
    }
    // The pages of a large pattern's arrays are worth a walk of the heap
    // that gives them back to the system.
    const bool give_back = s_.one_factorisation && nz >= kGiveBackEntries;
    if (s_.one_factorisation && s_.symbolic.plan.has_triangle()) {
        // Only the refinement reads the columns, and the triangle tells them:
        // they go while the factor grows.
        free_storage(s_.ci);
        if (give_back) malloc_trim(0);
    }
    // The team's threads run one-thread dense kernels each.
    set_blas_threads(1);
    int minor = s_.n;
    try {
        // Every value is written by the factorisation: none is set before.
        // One thread has the pages at once, which it would fault in one by
        // one on its way; a team takes its faults beside the work of the
        // others (populated ahead on eight threads, the factor of the
        // 196,677-unknown block made the run slower).
        if (!s_.values) {
            s_.values.reset(new double[std::max<std::size_t>(L.xsize, 1)]);
            if (threads == 1) fill_pages(s_.values.get(), 8 * L.xsize);
        }
        minor = s_.symbolic.plan.factor(L, a, s_.values.get(), threads);
    } catch (const std::bad_alloc&) {
        s_.values.reset();
        restore_columns();
        return s_.factor_status = sparse_error::no_memory;
    }
    s_.peak_memory = std::max(s_.peak_memory, s_.symbolic.bytes() + 8.0 * static_cast<double>(L.xsize) +
                                                  s_.symbolic.plan.workspace_bytes(threads));
    s_.factor_flops = s_.symbolic.predicted_flops;
    s_.factor_nonzeros = s_.symbolic.predicted_nonzeros;
    // One factorisation's triangle has served once it told the columns
    // again: the columns take the room of the freed workspace, the copy of
    // the values that of the triangle.
    if (give_back) malloc_trim(0);
    if (!restore_columns()) return s_.factor_status = sparse_error::no_memory;
    if (s_.one_factorisation) {
        s_.symbolic.plan.drop_triangle();
        if (give_back) malloc_trim(0);
    }
    // The copy for the refinement, where the solves refine.
    try {
        if (refinement_steps_ > 0) s_.cx.assign(a, a + nz);
    } catch (const std::bad_alloc&) {
        return s_.factor_status = sparse_error::no_memory;
    }
    record_pivots(minor);
    if (minor < s_.n) {
        s_.failed = s_.symbolic.perm[static_cast<std::size_t>(minor)];
        return s_.factor_status = sparse_error::zero_pivot;
    }
    s_.factored = true;
    return s_.factor_status = sparse_error::ok;
}

bool SparseCholesky::restore_columns() {
    if (s_.ci.size() == static_cast<std::size_t>(nnz())) return true;
    try {
        s_.symbolic.plan.upper_columns(s_.symbolic.perm.data(), s_.ci);
    } catch (const std::bad_alloc&) {
        free_storage(s_.ci);
        return false;
    }
    return true;
}

void SparseCholesky::record_pivots(int minor) {
    const std::size_t n = static_cast<std::size_t>(s_.n);
    s_.pivot.assign(n, std::numeric_limits<double>::quiet_NaN());
    const std::size_t reached = std::min<std::size_t>(static_cast<std::size_t>(minor), n);
    const double* x = s_.values.get();
    for (std::size_t s = 0; s + 1 < s_.symbolic.super.size(); ++s) {
        const int k1 = s_.symbolic.super[s], k2 = s_.symbolic.super[s + 1];
        const SupernodeStorage st(k2 - k1, static_cast<int>(s_.symbolic.pi[s + 1] - s_.symbolic.pi[s]));
        for (int k = k1; k < k2 && static_cast<std::size_t>(k) <= reached; ++k) {
            const double l = x[s_.symbolic.px[s] + st.at(k - k1, k - k1)];
            // The column where the factorisation failed keeps the pivot it
            // met there, not positive (the dense kernel leaves it in place):
            // round-off of zero (a mechanism), or below zero (an indefinite
            // matrix). A multiplier's column holds the negated pivot.
            const double sign = s_.symbolic.plan.negative(static_cast<int>(s)) ? -1.0 : 1.0;
            s_.pivot[static_cast<std::size_t>(s_.symbolic.perm[static_cast<std::size_t>(k)])] =
                sign * (static_cast<std::size_t>(k) < reached ? l * l : std::min(l, 0.0));
        }
    }
}

int SparseCholesky::solve_block(double* y, int nrhs) {
    // y holds nrhs right-hand sides (n values each) on entry and A^-1 of
    // them on return, through the factor in pivot order: entry k is unknown
    // perm[k].
    const std::size_t n = static_cast<std::size_t>(s_.n);
    const std::size_t m = n * static_cast<std::size_t>(nrhs);
    // The solve takes each supernode's entries from y and gives them back
    // there (s_.permuted is its workspace in pivot order).
    try {
        if (s_.permuted.size() < m) s_.permuted.resize(m);
        s_.symbolic.plan.solve(layout(), s_.values.get(), s_.permuted.data(), nrhs, sparse_solver_threads(),
                               s_.solve_work, s_.symbolic.perm.data(), y);
    } catch (const std::bad_alloc&) {
        return sparse_error::no_memory;
    }
    return sparse_error::ok;
}

double SparseCholesky::backward_error(const double* b, const double* x, double* r, double* scale) const {
    // r = b - A x on the stored triangle and the componentwise backward error.
    const std::size_t n = static_cast<std::size_t>(s_.n);
    for (std::size_t i = 0; i < n; ++i) {
        r[i] = b[i];
        scale[i] = std::abs(b[i]);
    }
    // Row j's sums stay in registers while its entries update the rows below
    // the diagonal (i > j, never row j itself); every sum takes its terms in
    // the same order as entry by entry.
    const int* col = s_.ci.data();
    const double* val = s_.cx.data();
    for (std::size_t j = 0; j < n; ++j) {
        const double xj = x[j];
        double rj = r[j], sj = scale[j];
        for (int k = s_.cp[j]; k < s_.cp[j + 1]; ++k) {
            const auto i = static_cast<std::size_t>(col[k]);
            const double a = val[k];
            const double p = a * x[i];
            rj -= p;
            sj += std::abs(p);
            if (i != j) {
                const double q = a * xj;
                r[i] -= q;
                scale[i] += std::abs(q);
            }
        }
        r[j] = rj;
        scale[j] = sj;
    }
    double omega = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        if (scale[i] > 0.0) omega = std::max(omega, std::abs(r[i]) / scale[i]);
    return omega;
}

int SparseCholesky::solve(const double* b, double* x, int nrhs) {
    if (nrhs < 1) return sparse_error::inconsistent;
    if (!s_.factored) return s_.factor_status != sparse_error::ok ? s_.factor_status : sparse_error::inconsistent;
    if (b == nullptr || x == nullptr) return sparse_error::inconsistent;
    s_.refinement_taken = 0;
    // Inside a solve the team's threads run one-thread kernels each.
    set_blas_threads(1);
    const std::size_t n = static_cast<std::size_t>(s_.n);
    // A factorisation that kept no copy of the values takes no refinement.
    const int steps = s_.cx.size() == static_cast<std::size_t>(nnz()) ? refinement_steps_ : 0;
    // A few right-hand sides at a time through the factor, so that its
    // values are read once for all of them.
    constexpr int group = 8;
    std::vector<double> rhs, r, scale, last;
    std::vector<int> active;
    std::vector<char> done;
    try {
        for (int k0 = 0; k0 < nrhs; k0 += group) {
            const int m = std::min(group, nrhs - k0);
            const std::size_t at = n * static_cast<std::size_t>(k0), size = n * static_cast<std::size_t>(m);
            double* xk = x + at;
            // b is kept for the refinement only; x may be b itself.
            if (steps > 0) {
                rhs.assign(b + at, b + at + size);
                scale.resize(n);
            }
            if (xk != b + at) copy_values(size, b + at, xk);
            int code = solve_block(xk, m);
            if (code != sparse_error::ok) return code;
            // Iterative refinement on the stored triangle: r = b - A x,
            // x += A^-1 r, while a column's componentwise backward error is
            // above round-off and halves; the columns still refined solve
            // together.
            r.resize(size);
            last.assign(static_cast<std::size_t>(m), 0.0);
            done.assign(static_cast<std::size_t>(m), 0);
            for (int step = 0; step < steps; ++step) {
                active.clear();
                for (int j = 0; j < m; ++j) {
                    if (done[static_cast<std::size_t>(j)]) continue;
                    const std::size_t cj = n * static_cast<std::size_t>(j);
                    const double omega =
                        backward_error(rhs.data() + cj, xk + cj, r.data() + n * active.size(), scale.data());
                    double& prev = last[static_cast<std::size_t>(j)];
                    if (omega <= std::numeric_limits<double>::epsilon() || (step > 0 && omega > 0.5 * prev)) {
                        done[static_cast<std::size_t>(j)] = 1;
                        continue;
                    }
                    prev = omega;
                    active.push_back(j);
                }
                if (active.empty()) break;
                code = solve_block(r.data(), static_cast<int>(active.size()));
                if (code != sparse_error::ok) return code;
                for (std::size_t q = 0; q < active.size(); ++q) {
                    double* xj = xk + n * static_cast<std::size_t>(active[q]);
                    const double* dj = r.data() + n * q;
                    for (std::size_t i = 0; i < n; ++i) xj[i] += dj[i];
                }
                s_.refinement_taken = std::max(s_.refinement_taken, step + 1);
            }
            for (std::size_t i = 0; i < size; ++i)
                if (!std::isfinite(xk[i])) return sparse_error::zero_pivot;
        }
    } catch (const std::bad_alloc&) {
        return sparse_error::no_memory;
    }
    return sparse_error::ok;
}

} // namespace zuno::platform
