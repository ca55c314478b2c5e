// Left-looking supernodal Cholesky factorisation on a team of threads. A
// supernode is ready when its children are done (its descendants are then
// done too); it gathers the updates of its descendants in ascending order,
// then factorises its diagonal block and solves the rows below. Large
// supernodes do both in blocks of rows that every idle thread of the team
// takes up; how a supernode is cut depends on its size alone, and each block
// is one fixed sequence of one-thread dense kernels, so no sum depends on the
// team or its timing. The solves with the factor run on the same kind of
// team: the forward solve from the leaves up (each supernode gathers its
// children's update columns in ascending order, solves with its diagonal
// block and forms its own update column), the backward solve from the roots
// down (each supernode gathers the solution at its rows below, then solves
// for its own columns); large supernodes share their products among the
// team in blocks of rows (forward) or columns (backward) cut by size alone;
// their kernels are in supernodal_solve_kernels.cpp.
#include "platform/supernodal_factor.hpp"
#include "platform/supernodal_solve_kernels.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>
#include <new>

#include "support/memory.hpp"
#include "support/thread_team.hpp"

extern "C" {
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t, std::size_t);
void dsyrk_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha, const double* a,
            const int* lda, const double* beta, double* c, const int* ldc, std::size_t, std::size_t);
void dtrsm_(const char* side, const char* uplo, const char* ta, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t,
            std::size_t, std::size_t, std::size_t);
void dpotrf_(const char* uplo, const int* n, double* a, const int* lda, int* info, std::size_t);
}

namespace zuno::platform {

namespace {

/// C = alpha A B' + beta C, A m x k and B n x k (column-major).
void gemm_nt(int m, int n, int k, double alpha, const double* a, int lda, const double* b, int ldb, double beta,
             double* c, int ldc) {
    if (m <= 0 || n <= 0) return;
    dgemm_("N", "T", &m, &n, &k, &alpha, a, &lda, b, &ldb, &beta, c, &ldc, 1, 1);
}

/// The lower triangle of C = alpha A A' + beta C, A n x k.
void syrk_lower(int n, int k, double alpha, const double* a, int lda, double beta, double* c, int ldc) {
    if (n <= 0) return;
    dsyrk_("L", "N", &n, &k, &alpha, a, &lda, &beta, c, &ldc, 1, 1);
}

/// B = B L^-T, L n x n lower, B m x n.
void trsm_right_lower_t(int m, int n, const double* l, int ldl, double* b, int ldb) {
    if (m <= 0 || n <= 0) return;
    const double one = 1.0;
    dtrsm_("R", "L", "T", "N", &m, &n, &one, l, &ldl, b, &ldb, 1, 1, 1, 1);
}

/// Cholesky factor of the lower triangle in place; 0, or the order of the
/// first leading minor that is not positive definite.
int potrf_lower(int n, double* a, int lda) {
    int info = 0;
    if (n > 0) dpotrf_("L", &n, a, &lda, &info, 1);
    return info;
}

/// Flops of a supernode's own factorisation (diagonal block and rows below).
double own_flops(double ncol, double nrow) { return ncol * ncol * ncol / 3.0 + (nrow - ncol) * ncol * ncol; }

/// Supernodes worth splitting: enough rows for two blocks of rows
/// and enough work that blocks of it pay for being handed to other threads.
constexpr double large_flops = 1e8;

/// The columns of a piece of a large update product, which the team shares.
/// The product is formed in these pieces on one thread too: a BLAS need not
/// form a column of a product alike in products of other widths (the
/// AVX-512 kernels of OpenBLAS round the last rows of some columns of a
/// piece otherwise than in the whole product), so the calls themselves are
/// the same on every team.
constexpr int product_columns = 256;

/// The columns of a piece of an update block's scatter shared among the team.
constexpr int scatter_columns = 128;
/// How many columns ahead of the one it scatters into a large supernode an
/// update asks for the rows it will scatter into.
constexpr int scatter_ahead = 2;

/// Columns a one-thread backward solve takes down a large supernode at once.
constexpr int wide_group = 8;

/// A supernode as the solves read it, with its same-bits kernels.
using solve_kernels::Panel;

/// The scheduler of a team over the supernodal tree (one lock; idle
/// threads wait on cv). A supernode is handed out once ready, the one of
/// the heaviest subtree first; the large ones run stages of blocks that the
/// idle threads help with. As many idle threads are woken as there is new
/// work for: the blocks of a stage, the supernodes a finished one made
/// ready. Nothing in it allocates once the team runs: the lists have their
/// room beforehand.
struct TreeTeam {
    int threads = 1;
    const double* weight = nullptr; // priority of each supernode
    struct Stage {
        void* body = nullptr;                    // the blocks' function
        void (*run)(void*, int, int) = nullptr;  // runs it for (block, thread)
        int count = 0, next = 0, done = 0;
    };
    std::mutex m;
    std::condition_variable cv;      // work for the idle threads, or the end
    std::condition_variable cv_done; // a stage's last block done
    std::vector<Stage*> stages; // stages with blocks nobody took yet
    std::vector<int> ready;     // heap of ready supernodes
    std::vector<int> pending;   // what each supernode still waits for
    int remaining = 0;
    int idle = 0; // threads waiting on cv

    /// Wakes up to `more` idle threads (under the lock).
    void wake(std::size_t more) {
        for (std::size_t k = std::min<std::size_t>(more, static_cast<std::size_t>(idle)); k > 0; --k) cv.notify_one();
    }

    bool later(int p, int q) const {
        const double a = weight[p], b = weight[q];
        return a != b ? a < b : p > q;
    }
    /// Makes s ready (under the lock, or before the team runs).
    void push_ready(int s) {
        ready.push_back(s);
        std::push_heap(ready.begin(), ready.end(), [this](int p, int q) { return later(p, q); });
    }

    /// Runs blocks 0..count-1 of one stage, helped by the idle threads.
    template <class F>
    void run_stage(int count, F& run, int thread) {
        if (threads == 1 || count == 1) {
            for (int b = 0; b < count; ++b) run(b, thread);
            return;
        }
        Stage st;
        st.body = &run;
        st.run = [](void* f, int b, int t) { (*static_cast<F*>(f))(b, t); };
        st.count = count;
        std::unique_lock lock(m);
        stages.push_back(&st);
        wake(static_cast<std::size_t>(count - 1));
        while (st.next < st.count) {
            const int b = st.next++;
            if (st.next == st.count) stages.erase(std::find(stages.begin(), stages.end(), &st));
            lock.unlock();
            run(b, thread);
            lock.lock();
            ++st.done;
        }
        cv_done.wait(lock, [&st] { return st.done == st.count; });
    }

    /// Runs body(s, thread) on `remaining` supernodes, each once it is ready,
    /// on `count` threads (this one among them: fewer where no more can be
    /// started). done(s) follows under the lock and makes the supernodes
    /// that waited for s ready (push_ready).
    template <class Body, class Done>
    void run(int count, Body& body, Done& done) {
        auto worker = [&](int t) {
            std::unique_lock lock(m);
            for (;;) {
                if (!stages.empty()) {
                    Stage* st = stages.front();
                    const int b = st->next++;
                    if (st->next == st->count) stages.erase(stages.begin());
                    lock.unlock();
                    st->run(st->body, b, t);
                    lock.lock();
                    if (++st->done == st->count) cv_done.notify_all();
                    continue;
                }
                if (!ready.empty()) {
                    std::pop_heap(ready.begin(), ready.end(), [this](int p, int q) { return later(p, q); });
                    const int s = ready.back();
                    ready.pop_back();
                    lock.unlock();
                    body(s, t);
                    lock.lock();
                    done(s);
                    --remaining;
                    if (remaining == 0) {
                        cv.notify_all();
                        continue;
                    }
                    // This thread takes one piece of the work there is.
                    std::size_t work = ready.size();
                    for (const Stage* st : stages) work += static_cast<std::size_t>(st->count - st->next);
                    if (work > 1) wake(work - 1);
                    continue;
                }
                if (remaining == 0) break;
                ++idle;
                cv.wait(lock);
                --idle;
            }
        };
        threads = count;
        // The team's kept threads: the BLAS gives a thread that calls it
        // buffers of its own, once per thread, not once per factorisation.
        team::run_together(count, worker);
    }
};

} // namespace

SupernodeStorage::SupernodeStorage(int columns, int rows) : ncol(columns), nrow(rows) {
    if (nrow >= 2 * SupernodalPlan::row_block) {
        width = SupernodalPlan::column_block;
        split = ncol > 0 ? (ncol - 1) / width * width : 0;
    } else {
        width = 1;
        split = ncol;
    }
}

std::int64_t SupernodeStorage::panel(int b) const {
    // Panel c holds width columns of split - c * width rows each.
    const std::int64_t w = width, r = split, q = b;
    return w * (q * r - w * q * (q - 1) / 2);
}

std::int64_t SupernodeStorage::values() const { return below() + static_cast<std::int64_t>(ncol) * ld_below(); }

std::int64_t SupernodeStorage::block(int i, int j, std::int64_t& ld) const {
    if (i >= split) {
        ld = ld_below();
        return below() + (i - split) + static_cast<std::int64_t>(j) * ld;
    }
    const int b = j / width, first = b * width;
    ld = split - first;
    return panel(b) + (i - first) + static_cast<std::int64_t>(j - first) * ld;
}

std::int64_t SupernodeStorage::at(int i, int j) const {
    std::int64_t ld = 0;
    return block(i, j, ld);
}

std::vector<std::int64_t> supernode_offsets(std::size_t nsuper, const std::int64_t* super, const std::int64_t* pi) {
    std::vector<std::int64_t> px(nsuper + 1, 0);
    for (std::size_t s = 0; s < nsuper; ++s)
        px[s + 1] = px[s] + SupernodeStorage(static_cast<int>(super[s + 1] - super[s]), static_cast<int>(pi[s + 1] - pi[s]))
                                .values();
    return px;
}

/// One factorisation's shared state and the threads' workspaces.
struct SupernodalPlan::Work : TreeTeam {
    const SupernodeLayout* layout = nullptr;
    const double* a = nullptr;
    double* x = nullptr;
    struct Thread {
        std::vector<int> map; // row -> position in the supernode `owner`
        int owner = -1;
        std::vector<int> rel; // positions of a descendant's rows
        // Written before they are read, so not filled: their pages come in
        // as the thread that owns them first touches them.
        std::unique_ptr<double[]> c; // one update block
        std::unique_ptr<double[]> d; // the diagonal block of a supernode factorised whole
    };
    std::vector<Thread> team;
    std::vector<int> fail;     // first failing column per supernode, n when none
    std::vector<char> blocked; // a descendant failed: not computed
};

/// One solve's shared state: the right-hand sides and the update columns.
struct SupernodalPlan::Solve : TreeTeam {
    const SupernodeLayout* layout = nullptr;
    const double* x = nullptr;
    double* y = nullptr;
    int nrhs = 1;
    SupernodalSolveWork* work = nullptr;
    const int* perm = nullptr; // where y's entries stand in b (none: b is y)
    double* b = nullptr;
    /// Entries k1..k2-1 of y's columns from b, or (`back`) into it.
    void move(int k1, int k2, bool back) const {
        if (perm == nullptr) return;
        const auto n = static_cast<std::size_t>(layout->n);
        for (int j = 0; j < nrhs; ++j) {
            double* yj = y + n * static_cast<std::size_t>(j);
            double* bj = b + n * static_cast<std::size_t>(j);
            for (int k = k1; k < k2; ++k) {
                double& e = bj[static_cast<std::size_t>(perm[k])];
                if (back) e = yj[k];
                else yj[k] = e;
            }
        }
    }
};

bool SupernodalPlan::build(const SupernodeLayout& L, const std::vector<int>& cp, const std::vector<int>& ci,
                           const int* perm, int threads, const std::vector<char>* negative) {
    *this = SupernodalPlan();
    const int n = L.n, ns = L.nsuper;
    if (n < 0 || ns < 0 || static_cast<int>(cp.size()) != n + 1) return false;
    if (negative != nullptr && negative->size() != static_cast<std::size_t>(ns)) return false;
    if (ns == 0) return n == 0;
    if (L.super[0] != 0 || L.super[ns] != n || L.pi[0] != 0 || L.px[0] != 0) return false;
    std::vector<int> supermap(static_cast<std::size_t>(n));
    std::size_t cmax = 0;
    for (int s = 0; s < ns; ++s) {
        const int k1 = L.super[s], k2 = L.super[s + 1];
        if (k2 <= k1 || k2 > n) return false;
        // A supernode's rows are distinct row numbers from its first column on.
        const std::int64_t rows64 = L.pi[s + 1] - L.pi[s];
        if (rows64 < k2 - k1 || rows64 > n - k1) return false;
        const int nrow = static_cast<int>(rows64);
        if (L.px[s + 1] - L.px[s] < SupernodeStorage(k2 - k1, nrow).values()) return false;
        const int* rows = L.s_rows + L.pi[s];
        for (int i = 0; i < nrow; ++i) {
            if (i < k2 - k1 ? rows[i] != k1 + i : rows[i] <= rows[i - 1] || rows[i] >= n) return false;
        }
        for (int k = k1; k < k2; ++k) supermap[static_cast<std::size_t>(k)] = s;
    }
    if (static_cast<std::size_t>(L.px[ns]) > L.xsize) return false;
    const auto uns = static_cast<std::size_t>(ns);
    parent_.assign(uns, -1);
    children_.assign(uns, 0);
    up_start_.assign(uns + 1, 0);
    // Each descendant's rows below its own columns fall into runs of one
    // ancestor each: count them, then list them by ancestor, descendants in
    // ascending order.
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::int64_t> fill;
        if (pass == 1) {
            for (std::size_t s = 0; s < uns; ++s) up_start_[s + 1] += up_start_[s];
            up_d_.resize(static_cast<std::size_t>(up_start_[uns]));
            up_p_.resize(up_d_.size());
            fill.assign(up_start_.begin(), up_start_.end() - 1);
        }
        for (int d = 0; d < ns; ++d) {
            const int ncol = L.super[d + 1] - L.super[d], nrow = L.pi[d + 1] - L.pi[d];
            const int* rows = L.s_rows + L.pi[d];
            for (int p = ncol; p < nrow;) {
                const int t = supermap[static_cast<std::size_t>(rows[p])];
                if (t <= d) return false;
                int q = p;
                while (q < nrow && rows[q] < L.super[t + 1]) ++q;
                if (pass == 0) {
                    ++up_start_[static_cast<std::size_t>(t) + 1];
                    if (p == ncol) {
                        parent_[static_cast<std::size_t>(d)] = t;
                        ++children_[static_cast<std::size_t>(t)];
                    }
                } else {
                    const auto at = static_cast<std::size_t>(fill[static_cast<std::size_t>(t)]++);
                    up_d_[at] = d;
                    up_p_[at] = p;
                }
                p = q;
            }
        }
    }
    // The children in ascending order; the rows of each one below its
    // columns must lie in its parent's rows (its update column goes there).
    kid_start_.assign(uns + 1, 0);
    for (int d = 0; d < ns; ++d)
        if (parent_[static_cast<std::size_t>(d)] >= 0) ++kid_start_[static_cast<std::size_t>(parent_[static_cast<std::size_t>(d)]) + 1];
    for (std::size_t t = 0; t < uns; ++t) kid_start_[t + 1] += kid_start_[t];
    kid_.resize(static_cast<std::size_t>(kid_start_[uns]));
    {
        std::vector<int> fill(kid_start_.begin(), kid_start_.end() - 1);
        for (int d = 0; d < ns; ++d)
            if (const int t = parent_[static_cast<std::size_t>(d)]; t >= 0)
                kid_[static_cast<std::size_t>(fill[static_cast<std::size_t>(t)]++)] = d;
        std::vector<int> mark(static_cast<std::size_t>(n), -1);
        for (int t = 0; t < ns; ++t) {
            for (std::int64_t p = L.pi[t]; p < L.pi[t + 1]; ++p) mark[static_cast<std::size_t>(L.s_rows[p])] = t;
            for (int k = kid_start_[static_cast<std::size_t>(t)]; k < kid_start_[static_cast<std::size_t>(t) + 1]; ++k) {
                const int d = kid_[static_cast<std::size_t>(k)];
                for (std::int64_t p = L.pi[d] + L.super[d + 1] - L.super[d]; p < L.pi[d + 1]; ++p)
                    if (mark[static_cast<std::size_t>(L.s_rows[p])] != t) {
                        *this = SupernodalPlan();
                        return false;
                    }
            }
        }
    }
    // Sizes, work and priorities.
    large_.assign(uns, 0);
    weight_.assign(uns, 0.0);
    for (int s = 0; s < ns; ++s) {
        const auto us = static_cast<std::size_t>(s);
        const int ncol = L.super[s + 1] - L.super[s], nrow = L.pi[s + 1] - L.pi[s];
        double work = own_flops(ncol, nrow);
        for (std::int64_t u = up_start_[us]; u < up_start_[us + 1]; ++u) {
            const int d = up_d_[static_cast<std::size_t>(u)], p = up_p_[static_cast<std::size_t>(u)];
            const int dn = L.pi[d + 1] - L.pi[d];
            const int* rows = L.s_rows + L.pi[d];
            const int kk = static_cast<int>(std::lower_bound(rows + p, rows + dn, L.super[s + 1]) - (rows + p));
            work += 2.0 * (dn - p) * kk * (L.super[d + 1] - L.super[d]);
        }
        large_[us] = nrow >= 2 * row_block && work >= large_flops;
        if (!large_[us]) dmax_ = std::max(dmax_, static_cast<std::size_t>(ncol) * static_cast<std::size_t>(ncol));
        weight_[us] += work;
        if (parent_[us] >= 0) weight_[static_cast<std::size_t>(parent_[us])] += weight_[us];
    }
    for (int s = 0; s < ns; ++s) {
        const auto us = static_cast<std::size_t>(s);
        for (std::int64_t u = up_start_[us]; u < up_start_[us + 1]; ++u) {
            const int d = up_d_[static_cast<std::size_t>(u)], p = up_p_[static_cast<std::size_t>(u)];
            const int dn = L.pi[d + 1] - L.pi[d];
            const int* rows = L.s_rows + L.pi[d];
            const auto kk = static_cast<std::size_t>(std::lower_bound(rows + p, rows + dn, L.super[s + 1]) - (rows + p));
            auto m = static_cast<std::size_t>(dn - p);
            if (large_[us]) m = std::min<std::size_t>(m, assembly_rows);
            cmax = std::max(cmax, m * kk);
        }
    }
    cmax_ = std::max<std::size_t>(cmax, 1);
    n_ = n;
    if (negative != nullptr && std::find(negative->begin(), negative->end(), 1) != negative->end())
        negative_ = *negative;
    if (!build_triangle(L, cp, ci, perm, threads)) {
        *this = SupernodalPlan();
        return false;
    }
    return true;
}

bool SupernodalPlan::build_triangle(const SupernodeLayout& L, const std::vector<int>& cp, const std::vector<int>& ci,
                                    const int* perm, int threads) {
    drop_triangle();
    const int n = L.n, ns = L.nsuper;
    if (n != n_ || static_cast<int>(cp.size()) != n + 1) return false;
    // The permuted lower triangle by columns, rows ascending in each: the
    // entries by permuted row first, then dealt to their columns row by row.
    std::vector<int> pinv(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        if (perm[k] < 0 || perm[k] >= n) return false;
        pinv[static_cast<std::size_t>(perm[k])] = k;
    }
    const std::size_t nz = ci.size();
    if (static_cast<std::size_t>(cp[static_cast<std::size_t>(n)]) != nz) return false;
    const auto un = static_cast<std::size_t>(n);
    // Each pass deals the entries of consecutive pieces of rows of about
    // equal entries, one piece a thread: piece k's entries of a row (or
    // column) of the result come after those of the pieces before it, as
    // one pass over all the rows in turn lays them.
    const int pieces = static_cast<int>(
        std::clamp<std::size_t>(nz / triangle_piece_entries, 1, static_cast<std::size_t>(std::max(threads, 1))));
    auto piece_starts = [&](const auto& starts) {
        std::vector<int> first(static_cast<std::size_t>(pieces) + 1, n);
        first[0] = 0;
        for (int k = 1; k < pieces; ++k)
            first[static_cast<std::size_t>(k)] = static_cast<int>(
                std::upper_bound(starts.begin(), starts.begin() + n, static_cast<std::int64_t>(nz) * k / pieces) -
                starts.begin() - 1);
        for (int k = 1; k <= pieces; ++k)
            first[static_cast<std::size_t>(k)] =
                std::max(first[static_cast<std::size_t>(k)], first[static_cast<std::size_t>(k) - 1]);
        return first;
    };
    // Each piece's count of entries per row of the result, turned into
    // where its first entry of that row goes; the row starts.
    auto place = [&](std::vector<int>& count, std::vector<int>& starts) {
        starts.assign(un + 1, 0);
        for (std::size_t i = 0; i < un; ++i) {
            int at = starts[i];
            for (int k = 0; k < pieces; ++k) {
                int& c = count[static_cast<std::size_t>(k) * un + i];
                const int here = c;
                c = at;
                at += here;
            }
            starts[i + 1] = at;
        }
    };
    std::vector<int> rp, rc(nz), rk(nz), count(static_cast<std::size_t>(pieces) * un, 0);
    auto lower = [&](int r, int c) {
        const int i = pinv[static_cast<std::size_t>(r)], j = pinv[static_cast<std::size_t>(c)];
        return std::make_pair(std::max(i, j), std::min(i, j));
    };
    {
        const std::vector<int> first = piece_starts(cp);
        team::for_each(pieces, pieces, [&](std::int64_t k, int) {
            int* mine = count.data() + static_cast<std::size_t>(k) * un;
            for (int r = first[static_cast<std::size_t>(k)]; r < first[static_cast<std::size_t>(k) + 1]; ++r)
                for (int e = cp[static_cast<std::size_t>(r)]; e < cp[static_cast<std::size_t>(r) + 1]; ++e)
                    ++mine[lower(r, ci[static_cast<std::size_t>(e)]).first];
        });
        place(count, rp);
        team::for_each(pieces, pieces, [&](std::int64_t k, int) {
            int* next = count.data() + static_cast<std::size_t>(k) * un;
            for (int r = first[static_cast<std::size_t>(k)]; r < first[static_cast<std::size_t>(k) + 1]; ++r)
                for (int e = cp[static_cast<std::size_t>(r)]; e < cp[static_cast<std::size_t>(r) + 1]; ++e) {
                    const auto [i, j] = lower(r, ci[static_cast<std::size_t>(e)]);
                    const auto at = static_cast<std::size_t>(next[i]++);
                    rc[at] = j;
                    rk[at] = e;
                }
        });
    }
    std::fill(count.begin(), count.end(), 0);
    {
        const std::vector<int> first = piece_starts(rp);
        team::for_each(pieces, pieces, [&](std::int64_t k, int) {
            int* mine = count.data() + static_cast<std::size_t>(k) * un;
            for (int e = rp[static_cast<std::size_t>(first[static_cast<std::size_t>(k)])];
                 e < rp[static_cast<std::size_t>(first[static_cast<std::size_t>(k) + 1])]; ++e)
                ++mine[rc[static_cast<std::size_t>(e)]];
        });
        place(count, ap_);
        arow_.resize(nz);
        aidx_.resize(nz);
        team::for_each(pieces, pieces, [&](std::int64_t k, int) {
            int* next = count.data() + static_cast<std::size_t>(k) * un;
            for (int i = first[static_cast<std::size_t>(k)]; i < first[static_cast<std::size_t>(k) + 1]; ++i)
                for (int e = rp[static_cast<std::size_t>(i)]; e < rp[static_cast<std::size_t>(i) + 1]; ++e) {
                    const auto at = static_cast<std::size_t>(next[rc[static_cast<std::size_t>(e)]]++);
                    arow_[at] = i;
                    aidx_[at] = rk[static_cast<std::size_t>(e)];
                }
        });
    }
    free_storage(count);
    free_storage(rc);
    free_storage(rk);
    // Every entry must lie in its supernode's rows: consecutive supernodes
    // checked by each thread with marks of its own.
    std::atomic<bool> fits{true};
    team::for_each(pieces, pieces, [&](std::int64_t k, int) {
        std::vector<int> mark(un, -1);
        const team::Split split{ns, pieces};
        for (auto s = static_cast<int>(split.begin(k)); s < static_cast<int>(split.end(k)) && fits; ++s) {
            for (std::int64_t p = L.pi[s]; p < L.pi[s + 1]; ++p) mark[static_cast<std::size_t>(L.s_rows[p])] = s;
            for (int j = L.super[s]; j < L.super[s + 1]; ++j)
                for (int e = ap_[static_cast<std::size_t>(j)]; e < ap_[static_cast<std::size_t>(j) + 1]; ++e)
                    if (mark[static_cast<std::size_t>(arow_[static_cast<std::size_t>(e)])] != s) fits = false;
        }
    });
    if (!fits) {
        drop_triangle();
        return false;
    }
    return true;
}

void SupernodalPlan::drop_triangle() {
    free_storage(ap_);
    free_storage(arow_);
    free_storage(aidx_);
}

void SupernodalPlan::upper_columns(const int* perm, std::vector<int>& ci) const {
    // Entry aidx_[e] of the triangle joins unknowns perm[arow_[e]] and
    // perm[j]: its column is the later of the two.
    ci.resize(aidx_.size());
    for (std::size_t j = 0; j + 1 < ap_.size(); ++j) {
        const int pj = perm[j];
        for (int e = ap_[j]; e < ap_[j + 1]; ++e)
            ci[static_cast<std::size_t>(aidx_[static_cast<std::size_t>(e)])] =
                std::max(perm[arow_[static_cast<std::size_t>(e)]], pj);
    }
}

double SupernodalPlan::workspace_bytes(int threads) const {
    const double t = std::max(threads, 1);
    // A map of the rows, an update block and a diagonal block per thread;
    // the flags and counts.
    return t * (8.0 * static_cast<double>(n_) + 8.0 * static_cast<double>(cmax_ + dmax_)) + 16.0 * parent_.size();
}

double SupernodalPlan::bytes() const {
    return 4.0 * static_cast<double>(parent_.size() * 2 + kid_start_.size() + kid_.size() + up_d_.size() +
                                     up_p_.size() + ap_.size() + arow_.size() + aidx_.size()) +
           8.0 * static_cast<double>(up_start_.size()) + 9.0 * static_cast<double>(large_.size());
}

void SupernodalPlan::factor_supernode(Work& w, int s, int thread) const {
    const SupernodeLayout& L = *w.layout;
    const auto us = static_cast<std::size_t>(s);
    const int k1 = L.super[s], k2 = L.super[s + 1];
    const int ncol = k2 - k1, nrow = static_cast<int>(L.pi[s + 1] - L.pi[s]);
    const int* rows = L.s_rows + L.pi[s];
    double* sx = w.x + L.px[s];
    const SupernodeStorage st(ncol, nrow);
    const bool large = large_[us] != 0;
    // A supernode factorised whole gathers its diagonal block in the
    // thread's own dense block (ld ncol) and its rows below in place; a
    // large one gathers and factorises everything in place. Rows from
    // `cut` lie in the block below the panels, from row `cut` on.
    double* diag = large ? nullptr : w.team[static_cast<std::size_t>(thread)].d.get();
    const int cut = large ? st.split : ncol;
    const std::int64_t ldb = st.ld_below();
    double* bottom = sx + st.below() + (cut - st.split); // row cut of column 0
    // Column j's rows i < cut at top(j)[i], rows i >= cut at bottom[(i - cut) + j * ldb].
    auto top = [&](int j) -> double* {
        if (!large) return diag + static_cast<std::size_t>(j) * static_cast<std::size_t>(ncol);
        std::int64_t ld = 0;
        const int first = j / st.width * st.width;
        return sx + st.block(first, j, ld) - first;
    };

    // Rows r0..r1-1 of the supernode: the matrix's entries, less the updates.
    auto assemble = [&](int r0, int r1, int t) {
        Work::Thread& me = w.team[static_cast<std::size_t>(t)];
        if (me.owner != s) {
            for (int i = 0; i < nrow; ++i) me.map[static_cast<std::size_t>(rows[i])] = i;
            me.owner = s;
        }
        for (int c = 0; c < ncol; ++c) {
            const int first = large ? c / st.width * st.width : 0; // rows held from here
            double* up = top(c);
            for (int i = std::max(r0, first); i < std::min(r1, cut); ++i) up[i] = 0.0;
            if (r1 > cut) {
                double* low = bottom + static_cast<std::size_t>(c) * static_cast<std::size_t>(ldb) - cut;
                std::fill(low + std::max(r0, cut), low + r1, 0.0);
            }
        }
        const int g0 = rows[r0], g1 = r1 < nrow ? rows[r1] : L.n;
        for (int j = k1; j < k2; ++j) {
            const int* b = arow_.data() + ap_[static_cast<std::size_t>(j)];
            const int* e = arow_.data() + ap_[static_cast<std::size_t>(j) + 1];
            double* up = top(j - k1);
            double* low = bottom + static_cast<std::size_t>(j - k1) * static_cast<std::size_t>(ldb) - cut;
            for (const int* q = std::lower_bound(b, e, g0); q != e && *q < g1; ++q) {
                const int i = me.map[static_cast<std::size_t>(*q)];
                (i < cut ? up : low)[i] += w.a[aidx_[static_cast<std::size_t>(q - arow_.data())]];
            }
        }
        double* cbuf = me.c.get();
        for (std::int64_t u = up_start_[us]; u < up_start_[us + 1]; ++u) {
            const int d = up_d_[static_cast<std::size_t>(u)], p1 = up_p_[static_cast<std::size_t>(u)];
            const int dcol = L.super[d + 1] - L.super[d], drow = static_cast<int>(L.pi[d + 1] - L.pi[d]);
            const int* dr = L.s_rows + L.pi[d];
            // The descendant's rows from p1 (below its columns) in its block below.
            const SupernodeStorage ds(dcol, drow);
            const int ldd = static_cast<int>(ds.ld_below());
            const double* dx = w.x + L.px[d] + ds.below() - ds.split;
            const int p2 = static_cast<int>(std::lower_bound(dr + p1, dr + drow, k2) - dr);
            const int q0 = static_cast<int>(std::lower_bound(dr + p1, dr + drow, g0) - dr);
            const int q1 = static_cast<int>(std::lower_bound(dr + q0, dr + drow, g1) - dr);
            if (q1 == q0) continue;
            // Columns p1..pa-1 lie left of the block's rows: all of them;
            // columns q0..pb-1 meet them at the diagonal: the lower triangle.
            const int pa = std::min(p2, q0), pb = std::min(p2, q1);
            const int m = q1 - q0, na = pa - p1, kk = pb - p1;
            const int nb = pb - q0;
            // The update block: the product with the columns left of the
            // block's rows (whole, or in `split` pieces of product_columns
            // columns, by its size alone), then the lower triangle where the
            // columns meet the rows and the product of the rows below it.
            const bool split = large && na >= 2 * product_columns && 2.0 * m * na * dcol >= large_flops;
            const int left = na <= 0 ? 0 : split ? (na + product_columns - 1) / product_columns : 1;
            const int extra = nb > 0 ? 2 : 0;
            auto product = [&, m, na, nb, dcol, ldd, dx, q0, q1, p1, pb, cbuf, split, left](int b, int) {
                double* cn = cbuf + static_cast<std::size_t>(na) * m; // the columns from q0
                if (b == left) {
                    syrk_lower(nb, dcol, 1.0, dx + q0, ldd, 0.0, cn, m);
                } else if (b == left + 1) {
                    gemm_nt(q1 - pb, nb, dcol, 1.0, dx + pb, ldd, dx + q0, ldd, 0.0, cn + nb, m);
                } else if (!split) {
                    gemm_nt(m, na, dcol, 1.0, dx + q0, ldd, dx + p1, ldd, 0.0, cbuf, m);
                } else {
                    // The same pieces on every team, one thread included:
                    // each is the same call whoever makes it.
                    const int j0 = b * product_columns, nj = std::min(product_columns, na - j0);
                    gemm_nt(m, nj, dcol, 1.0, dx + q0, ldd, dx + p1 + j0, ldd, 0.0,
                            cbuf + static_cast<std::size_t>(j0) * m, m);
                }
            };
            // On a team, the products of a large update are shared with the
            // idle threads (each the same call whoever makes it), the
            // triangle first: it is the longest. The block is scattered in
            // pieces of columns as well: each entry takes each update once.
            const bool shared = large && w.threads > 1 &&
                                (split || (2.0 * m * na + 2.0 * (q1 - pb) * nb + 1.0 * nb * nb) * dcol >= large_flops);
            if (shared && left + extra > 1) {
                auto piece = [&product, left, extra](int b, int t2) {
                    product(b < extra ? left + b : b - extra, t2);
                };
                w.run_stage(left + extra, piece, t);
            } else {
                for (int b = 0; b < left + extra; ++b) product(b, t);
            }
            int* rel = me.rel.data();
            for (int i = 0; i < m; ++i) rel[i] = me.map[static_cast<std::size_t>(dr[q0 + i])];
            // The block's rows above `cut`, then those from it (rel ascends).
            const int mt = static_cast<int>(std::lower_bound(rel, rel + m, cut) - rel);
            // Column j's entries go to rows rel[i] of column dr[p1 + j] of
            // the supernode, from its diagonal on. A large supernode's block
            // of rows is larger than the caches and the rows are met in short
            // runs: the rows of the column `scatter_ahead` columns on are
            // asked of the memory meanwhile. A descendant of multipliers
            // updates by L S L' with S = -1: its product is added.
            const bool adds = negative(d);
            auto scatter = [&, m, na, mt, p1, kk, dr, rel, cbuf, adds](int b, int) {
                auto column = [&](int j, double*& up, double*& low) {
                    const int c = dr[p1 + j] - k1;
                    up = top(c);
                    low = bottom + static_cast<std::size_t>(c) * static_cast<std::size_t>(ldb) - cut;
                    return j < na ? 0 : j - na;
                };
                const int j1 = std::min(kk, (b + 1) * scatter_columns);
                for (int j = b * scatter_columns; j < j1; ++j) {
                    double *up = nullptr, *low = nullptr;
                    if (large && j + scatter_ahead < j1) {
                        const int i0 = column(j + scatter_ahead, up, low);
                        for (int i = i0; i < mt; ++i) __builtin_prefetch(up + rel[i], 1);
                        for (int i = std::max(i0, mt); i < m; ++i) __builtin_prefetch(low + rel[i], 1);
                    }
                    const int i0 = column(j, up, low);
                    const double* cj = cbuf + static_cast<std::size_t>(j) * m;
                    if (adds) {
                        for (int i = i0; i < mt; ++i) up[rel[i]] += cj[i];
                        for (int i = std::max(i0, mt); i < m; ++i) low[rel[i]] += cj[i];
                        continue;
                    }
                    for (int i = i0; i < mt; ++i) up[rel[i]] -= cj[i];
                    for (int i = std::max(i0, mt); i < m; ++i) low[rel[i]] -= cj[i];
                }
            };
            const int pieces = (kk + scatter_columns - 1) / scatter_columns;
            if (shared) {
                w.run_stage(pieces, scatter, t);
            } else {
                for (int b = 0; b < pieces; ++b) scatter(b, t);
            }
        }
        // Multipliers: their columns' Cholesky factor is that of the
        // negated columns (S = -1), the rows the block zeroed above.
        if (!negative(s)) return;
        for (int c = 0; c < ncol; ++c) {
            const int first = large ? c / st.width * st.width : 0;
            double* up = top(c);
            for (int i = std::max(r0, first); i < std::min(r1, cut); ++i) up[i] = -up[i];
            if (r1 > cut) {
                double* low = bottom + static_cast<std::size_t>(c) * static_cast<std::size_t>(ldb) - cut;
                for (int i = std::max(r0, cut); i < r1; ++i) low[i] = -low[i];
            }
        }
    };

    if (!large) {
        // The diagonal block factorised in the dense block, the rows below
        // solved in place; the factor of the diagonal block then goes to
        // its panels (also when a pivot fails: the pivots before it stand).
        assemble(0, nrow, thread);
        const int info = potrf_lower(ncol, diag, ncol);
        if (info == 0) trsm_right_lower_t(nrow - ncol, ncol, diag, ncol, bottom, static_cast<int>(ldb));
        for (int j = 0; j < ncol; ++j) {
            const double* from = diag + static_cast<std::size_t>(j) * static_cast<std::size_t>(ncol);
            for (int i = j; i < ncol; ++i) sx[st.at(i, j)] = from[i];
        }
        if (info > 0) w.fail[us] = k1 + info - 1;
        return;
    }
    const int nblocks = (nrow + assembly_rows - 1) / assembly_rows;
    // Blocks are taken from the bottom up: the rows lower down gather the
    // updates of more columns, and the largest blocks first keep the team
    // busy to the end (the order changes no sum: each block is the same
    // sequence of kernels whoever runs it and when).
    auto assemble_block = [&](int b, int t) {
        const int c = nblocks - 1 - b;
        assemble(c * assembly_rows, std::min(nrow, (c + 1) * assembly_rows), t);
    };
    w.run_stage(nblocks, assemble_block, thread);
    // The dense block from entry (i, j) (see SupernodeStorage::block).
    auto at = [&](int i, int j, int& ld) {
        std::int64_t l = 0;
        double* p = sx + st.block(i, j, l);
        ld = static_cast<int>(l);
        return p;
    };
    // Rows i0..i1-1 of the columns j0..j1-1, less the product of the same
    // rows and of rows j0..j1-1 of the columns c0..c0+wdt-1, in blocks each
    // in one panel or in the block below: cut at `split` and, above it, at
    // the panels' first columns (multiples of column_block from the first
    // row and column of the whole product, which give the same sums).
    auto rank_update = [&](int i0, int i1, int j0, int j1, int c0, int wdt) {
        for (int a0 = i0; a0 < i1;) {
            const int a1 = a0 < st.split ? std::min(i1, st.split) : i1;
            for (int b0 = j0; b0 < j1;) {
                int b1 = b0 < st.split ? std::min(j1, st.split) : j1;
                if (a0 < st.split) b1 = std::min(b1, (b0 / st.width + 1) * st.width);
                int lda = 0, ldb2 = 0, ldc = 0;
                const double* pa = at(a0, c0, lda);
                const double* pb = at(b0, c0, ldb2);
                double* pc = at(a0, b0, ldc);
                gemm_nt(a1 - a0, b1 - b0, wdt, -1.0, pa, lda, pb, ldb2, 1.0, pc, ldc);
                b0 = b1;
            }
            a0 = a1;
        }
    };
    for (int c0 = 0; c0 < ncol; c0 += column_block) {
        const int c1 = std::min(ncol, c0 + column_block), wdt = c1 - c0;
        int ldt = 0;
        double* tile = at(c0, c0, ldt);
        const int info = potrf_lower(wdt, tile, ldt);
        if (info > 0) {
            w.fail[us] = k1 + c0 + info - 1;
            return;
        }
        const int below = nrow - c1;
        if (below <= 0) break;
        // Rows r0..r1-1 below the tile: solved, then (once all are) their
        // update of the columns right of the tile (the lower triangle only);
        // rows above `split` and from it solved apart.
        const int nblk = (below + row_block - 1) / row_block;
        auto solve = [&, c0, c1, wdt, tile, ldt](int b, int) {
            const int r0 = c1 + b * row_block, r1 = std::min(nrow, r0 + row_block);
            for (int a0 = r0; a0 < r1;) {
                const int a1 = a0 < st.split ? std::min(r1, st.split) : r1;
                int ld = 0;
                double* p = at(a0, c0, ld);
                trsm_right_lower_t(a1 - a0, wdt, tile, ldt, p, ld);
                a0 = a1;
            }
        };
        w.run_stage(nblk, solve, thread);
        if (c1 == ncol) break;
        // From the bottom up too: the rows lower down update more columns.
        auto update = [&, c0, c1, wdt, nblk](int b, int) {
            const int r0 = c1 + (nblk - 1 - b) * row_block, r1 = std::min(nrow, r0 + row_block);
            const int na = std::min(r0, ncol) - c1;
            if (na > 0) rank_update(r0, r1, c1, c1 + na, c0, wdt);
            if (r0 < ncol) {
                // The block's rows that meet the diagonal: its triangle by
                // tiles of column_block (the diagonal ones as triangles),
                // then the rows below them.
                const int pb = std::min(r1, ncol);
                for (int t0 = r0; t0 < pb; t0 += column_block) {
                    const int t1 = std::min(pb, t0 + column_block);
                    int lda = 0, ldc = 0;
                    const double* pa = at(t0, c0, lda);
                    double* pc = at(t0, t0, ldc);
                    syrk_lower(t1 - t0, wdt, -1.0, pa, lda, 1.0, pc, ldc);
                    if (t1 < pb) rank_update(t1, pb, t0, t1, c0, wdt);
                }
                rank_update(pb, r1, r0, pb, c0, wdt);
            }
        };
        w.run_stage(nblk, update, thread);
    }
}

int SupernodalPlan::factor(const SupernodeLayout& L, const double* a, double* x, int threads) const {
    const int ns = L.nsuper;
    if (ns == 0) return L.n;
    Work w;
    w.layout = &L;
    w.a = a;
    w.x = x;
    w.weight = weight_.data();
    std::size_t maxrow = 0;
    for (int s = 0; s < ns; ++s) maxrow = std::max(maxrow, static_cast<std::size_t>(L.pi[s + 1] - L.pi[s]));
    threads = std::max(1, std::min(threads, ns));
    w.team.resize(static_cast<std::size_t>(threads));
    for (auto& t : w.team) {
        t.map.assign(static_cast<std::size_t>(L.n), 0);
        t.rel.assign(maxrow, 0);
        t.c.reset(new double[std::max<std::size_t>(cmax_, 1)]);
        t.d.reset(new double[std::max<std::size_t>(dmax_, 1)]);
    }
    const auto uns = static_cast<std::size_t>(ns);
    w.fail.assign(uns, L.n);
    w.blocked.assign(uns, 0);
    w.pending = children_;
    w.ready.reserve(uns);
    w.stages.reserve(static_cast<std::size_t>(threads));
    w.remaining = ns;

    // A supernode done (or given up): its parent's turn once all its
    // children are done; a failure anywhere below leaves the parent out.
    auto finish = [&](int s) {
        const auto us = static_cast<std::size_t>(s);
        const int p = parent_[us];
        if (p < 0) return;
        const auto up = static_cast<std::size_t>(p);
        if (w.blocked[us] || w.fail[us] < L.n) w.blocked[up] = 1;
        if (--w.pending[up] == 0 && threads > 1) w.push_ready(p);
    };
    auto body = [&](int s, int t) {
        if (!w.blocked[static_cast<std::size_t>(s)]) factor_supernode(w, s, t);
    };
    if (threads == 1) {
        // Postorder: every supernode after its descendants.
        for (int s = 0; s < ns; ++s) {
            body(s, 0);
            finish(s);
        }
    } else {
        for (int s = 0; s < ns; ++s)
            if (children_[static_cast<std::size_t>(s)] == 0) w.push_ready(s);
        w.run(threads, body, finish);
    }
    int first = L.n;
    for (int f : w.fail) first = std::min(first, f);
    return first;
}

namespace {

/// Waits until `count` is at least `at` (another thread of the team
/// raises it and calls notify_all): a short spin, then asleep until the
/// count changes, so that a wait behind a thread the system has paused
/// costs no core.
void await_count(const std::atomic<int>& count, int at) {
    for (int spins = 0; spins < 4096; ++spins) {
        if (count.load(std::memory_order_acquire) >= at) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    for (int seen = count.load(std::memory_order_acquire); seen < at; seen = count.load(std::memory_order_acquire))
        count.wait(seen, std::memory_order_acquire);
}

/// Raises `count` by one for the threads waiting in await_count.
void raise_count(std::atomic<int>& count) {
    count.fetch_add(1, std::memory_order_acq_rel);
    count.notify_all();
}

/// Whether the solves cut supernode s of L into blocks.
bool solve_splits(const SupernodeLayout& L, int s) {
    const int ncol = L.super[s + 1] - L.super[s], nrow = L.pi[s + 1] - L.pi[s];
    return nrow >= 2 * SupernodalPlan::solve_block &&
           static_cast<double>(ncol) * static_cast<double>(nrow) >= SupernodalPlan::solve_large;
}

} // namespace

void SupernodalPlan::forward_supernode(Solve& w, int s, int thread) const {
    const SupernodeLayout& L = *w.layout;
    const auto us = static_cast<std::size_t>(s);
    const Panel p(L, w.x, s);
    const int k1 = p.k1, k2 = p.k2, ncol = p.ncol, nrow = p.nrow, nb = p.nb, nrhs = w.nrhs, n = L.n;
    const std::size_t un = static_cast<std::size_t>(n);
    const int* rows = p.rows;
    double* y = w.y;
    double* u = w.work->updates.data() + static_cast<std::size_t>(nrhs) * static_cast<std::size_t>(L.pi[s] - k1);

    // The children's update columns, in ascending order: at the rows of
    // this supernode's columns taken from the right-hand sides, below them
    // summed into its own update column. Those rows are this supernode's
    // alone in the forward solve (the children's reach it through their
    // update columns): they take their right-hand sides here.
    w.move(k1, k2, false);
    std::fill(u, u + static_cast<std::size_t>(nb) * static_cast<std::size_t>(nrhs), 0.0);
    SupernodalSolveWork::Thread& me = w.work->team[static_cast<std::size_t>(thread)];
    for (int k = kid_start_[us]; k < kid_start_[us + 1]; ++k) {
        const int c = kid_[static_cast<std::size_t>(k)];
        const int cb = L.pi[c + 1] - L.pi[c] - (L.super[c + 1] - L.super[c]);
        const int* cr = L.s_rows + L.pi[c + 1] - cb;
        const double* uc =
            w.work->updates.data() + static_cast<std::size_t>(nrhs) * static_cast<std::size_t>(L.pi[c] - L.super[c]);
        int i = 0;
        for (; i < cb && cr[i] < k2; ++i)
            for (int j = 0; j < nrhs; ++j)
                y[static_cast<std::size_t>(cr[i]) + un * static_cast<std::size_t>(j)] -=
                    uc[static_cast<std::size_t>(i) + static_cast<std::size_t>(cb) * static_cast<std::size_t>(j)];
        if (i == cb) continue;
        if (me.owner != s) {
            for (int r = ncol; r < nrow; ++r) me.map[static_cast<std::size_t>(rows[r])] = r - ncol;
            me.owner = s;
        }
        for (; i < cb; ++i) {
            const auto at = static_cast<std::size_t>(me.map[static_cast<std::size_t>(cr[i])]);
            for (int j = 0; j < nrhs; ++j)
                u[at + static_cast<std::size_t>(nb) * static_cast<std::size_t>(j)] +=
                    uc[static_cast<std::size_t>(i) + static_cast<std::size_t>(cb) * static_cast<std::size_t>(j)];
        }
    }
    double* y1 = y + k1;
    if (!solve_splits(L, s)) {
        p.lower_solve(0, ncol, y1, n, nrhs);
        p.mul_n(ncol, nrow, 0, ncol, 1.0, y1, n, u, nb, nrhs);
        return;
    }
    const int tiles = (ncol + solve_block - 1) / solve_block;
    if (w.threads == 1) {
        // Alone, each tile once solved takes its product with all the rows
        // below it, down the whole of its columns (long runs of the factor
        // read in order, where blocks of rows read them in short pieces).
        // An entry of a product takes its terms in the order of the
        // columns, whatever rows it is formed with: every entry takes the
        // terms of the blocks below in their order, the same bits.
        for (int c = 0; c < tiles; ++c) {
            const int c0 = c * solve_block, c1 = std::min(ncol, c0 + solve_block);
            p.lower_solve(c0, c1 - c0, y1 + c0, n, nrhs);
            if (c1 < ncol) p.mul_n(c1, ncol, c0, c1, -1.0, y1 + c0, n, y1 + c1, n, nrhs);
            if (nb > 0) p.mul_n(ncol, nrow, c0, c1, 1.0, y1 + c0, n, u, nb, nrhs);
        }
        return;
    }
    // With a team, one stage of blocks of solve_block rows: first those of
    // the diagonal block, in order, each taking the product of every tile of
    // columns left of it once that tile is solved (in the order of the
    // tiles), then solving its own tile; then those of the update column,
    // each taking every tile's product as the tile is solved. A block waits
    // only for blocks handed out before it, so the team never waits in a
    // circle.
    std::atomic<int> solved{0}; // tiles solved (in order, from the first)
    auto block = [&](int b, int) {
        const bool diagonal = b < tiles;
        const int r0 = diagonal ? b * solve_block : ncol + (b - tiles) * solve_block;
        const int r1 = std::min(diagonal ? ncol : nrow, r0 + solve_block);
        for (int c = 0; c < (diagonal ? b : tiles); ++c) {
            const int c0 = c * solve_block, c1 = std::min(ncol, c0 + solve_block);
            await_count(solved, c + 1);
            if (diagonal) p.mul_n(r0, r1, c0, c1, -1.0, y1 + c0, n, y1 + r0, n, nrhs);
            else p.mul_n(r0, r1, c0, c1, 1.0, y1 + c0, n, u + (r0 - ncol), nb, nrhs);
        }
        if (!diagonal) return;
        p.lower_solve(r0, r1 - r0, y1 + r0, n, nrhs);
        raise_count(solved);
    };
    w.run_stage(tiles + (nb + solve_block - 1) / solve_block, block, thread);
}

void SupernodalPlan::backward_supernode(Solve& w, int s, int thread) const {
    const SupernodeLayout& L = *w.layout;
    const Panel p(L, w.x, s);
    const int ncol = p.ncol, nrow = p.nrow, nb = p.nb, nrhs = w.nrhs, n = L.n;
    const std::size_t un = static_cast<std::size_t>(n);
    const int* rows = p.rows;
    double* y1 = w.y + p.k1;
    // Between the two solves, S: -1 at the columns of multipliers.
    if (negative(s))
        for (int j = 0; j < nrhs; ++j)
            for (int i = 0; i < ncol; ++i) {
                double& v = y1[static_cast<std::size_t>(i) + un * static_cast<std::size_t>(j)];
                v = -v;
            }

    // The solution at the rows below this supernode's columns.
    double* t = w.work->team[static_cast<std::size_t>(thread)].gather.data();
    for (int j = 0; j < nrhs; ++j)
        for (int i = 0; i < nb; ++i)
            t[static_cast<std::size_t>(i) + static_cast<std::size_t>(nb) * static_cast<std::size_t>(j)] =
                w.y[static_cast<std::size_t>(rows[ncol + i]) + un * static_cast<std::size_t>(j)];
    if (!solve_splits(L, s)) {
        p.mul_t(ncol, nrow, 0, ncol, -1.0, t, nb, y1, n, nrhs);
        p.lower_t_solve(0, ncol, y1, n, nrhs);
        w.move(p.k1, p.k2, true);
        return;
    }
    const int tiles = (ncol + solve_block - 1) / solve_block;
    if (w.threads == 1) {
        // Alone, a tile takes its columns eight at a time down the whole of
        // their rows (long runs of the factor read in order, where the
        // tiles' products read them in pieces of solve_block rows). Each
        // piece's sum is kept apart, from -0 (to which adding a value gives
        // that value), and added as the tiles' products add them: the rows
        // below first, then the tiles from the last down; the same bits.
        const auto group = static_cast<std::size_t>(wide_group) * static_cast<std::size_t>(nrhs);
        double* part = w.work->team[static_cast<std::size_t>(thread)].pieces.data();
        for (int q = tiles - 1; q >= 0; --q) {
            const int q0 = q * solve_block, q1 = std::min(ncol, q0 + solve_block);
            // part[0 ..): the rows below; part[(c - q) * group ..): tile c.
            const std::size_t used = static_cast<std::size_t>(tiles - q) * group;
            for (int j0 = q0; j0 < q1; j0 += wide_group) {
                const int k = std::min(wide_group, q1 - j0);
                std::fill(part, part + used, -0.0);
                for (int c = q + 1; c < tiles; ++c) {
                    const int c0 = c * solve_block, c1 = std::min(ncol, c0 + solve_block);
                    p.mul_t(c0, c1, j0, k, -1.0, y1 + c0, n, part + static_cast<std::size_t>(c - q) * group,
                            wide_group, nrhs);
                }
                if (nb > 0) p.mul_t(ncol, nrow, j0, k, -1.0, t, nb, part, wide_group, nrhs);
                for (int r = 0; r < nrhs; ++r)
                    for (int g = 0; g < k; ++g) {
                        const std::size_t at = static_cast<std::size_t>(g) + static_cast<std::size_t>(wide_group) *
                                                                              static_cast<std::size_t>(r);
                        double& v = y1[static_cast<std::size_t>(j0 + g) + un * static_cast<std::size_t>(r)];
                        if (nb > 0) v += part[at];
                        for (int c = tiles - 1; c > q; --c) v += part[static_cast<std::size_t>(c - q) * group + at];
                    }
            }
            p.lower_t_solve(q0, q1 - q0, y1 + q0, n, nrhs);
        }
        w.move(p.k1, p.k2, true);
        return;
    }
    // With a team, one stage of blocks of solve_block columns, from the
    // last: each takes its product with the rows below, then, from the last
    // tile of the diagonal block down, the product with each tile right of
    // it once that tile is solved, then solves its own tile. A block waits
    // only for blocks handed out before it.
    std::atomic<int> solved{0}; // tiles solved (in order, from the last)
    auto block = [&](int b, int) {
        const int q = tiles - 1 - b, q0 = q * solve_block, q1 = std::min(ncol, q0 + solve_block);
        if (nb > 0) p.mul_t(ncol, nrow, q0, q1 - q0, -1.0, t, nb, y1 + q0, n, nrhs);
        for (int c = tiles - 1; c > q; --c) {
            const int c0 = c * solve_block, c1 = std::min(ncol, c0 + solve_block);
            await_count(solved, tiles - c);
            p.mul_t(c0, c1, q0, q1 - q0, -1.0, y1 + c0, n, y1 + q0, n, nrhs);
        }
        p.lower_t_solve(q0, q1 - q0, y1 + q0, n, nrhs);
        raise_count(solved);
    };
    w.run_stage(tiles, block, thread);
    w.move(p.k1, p.k2, true);
}

void SupernodalPlan::make_schedule(const SupernodeLayout& L, int threads, SupernodalSolveWork::Schedule& out) const {
    const int ns = L.nsuper;
    const auto uns = static_cast<std::size_t>(ns);
    out.threads = threads;
    // The values each subtree holds (the solves read them once each way):
    // children come before their parents.
    out.weight.assign(uns, 0.0);
    double total = 0.0;
    for (int s = 0; s < ns; ++s) {
        const auto us = static_cast<std::size_t>(s);
        const double ncol = L.super[s + 1] - L.super[s];
        const double own = static_cast<double>(L.pi[s + 1] - L.pi[s]) * ncol - ncol * (ncol - 1.0) / 2.0;
        out.weight[us] += own;
        total += own;
        if (parent_[us] >= 0) out.weight[static_cast<std::size_t>(parent_[us])] += out.weight[us];
    }
    // A subtree small enough is solved whole by one thread: its root is the
    // highest supernode whose subtree is within the share. Parents come
    // after their children, so from the top down each one knows whether its
    // parent is solved within a subtree.
    const double share = total / (static_cast<double>(solve_subtrees) * threads);
    out.subtree.assign(uns, -1);
    out.first.assign(uns, 0);
    out.count.assign(uns, 0);
    for (int s = ns - 1; s >= 0; --s) {
        const auto us = static_cast<std::size_t>(s);
        const int p = parent_[us];
        if (p >= 0 && out.subtree[static_cast<std::size_t>(p)] >= 0)
            out.subtree[us] = out.subtree[static_cast<std::size_t>(p)];
        else if (out.weight[us] <= share) out.subtree[us] = s;
        if (out.subtree[us] >= 0) ++out.count[static_cast<std::size_t>(out.subtree[us])];
    }
    int at = 0;
    for (std::size_t s = 0; s < uns; ++s) {
        out.first[s] = at;
        if (out.subtree[s] == static_cast<int>(s)) at += out.count[s];
    }
    out.nodes.resize(static_cast<std::size_t>(at));
    std::vector<int> fill(out.first);
    for (int s = 0; s < ns; ++s)
        if (const int r = out.subtree[static_cast<std::size_t>(s)]; r >= 0)
            out.nodes[static_cast<std::size_t>(fill[static_cast<std::size_t>(r)]++)] = s;
}

void SupernodalPlan::solve(const SupernodeLayout& L, const double* x, double* y, int nrhs, int threads,
                           SupernodalSolveWork& work, const int* perm, double* b) const {
    const int ns = L.nsuper;
    if (ns == 0 || nrhs < 1) return;
    const auto uns = static_cast<std::size_t>(ns);
    // Threads only where the factor is large enough to repay starting them.
    if (static_cast<double>(L.xsize) * nrhs < solve_team_values) threads = 1;
    threads = std::max(1, std::min(threads, ns));
    std::size_t maxbelow = 0, maxtiles = 0;
    for (int s = 0; s < ns; ++s) {
        maxbelow = std::max(maxbelow, static_cast<std::size_t>(L.pi[s + 1] - L.pi[s] - (L.super[s + 1] - L.super[s])));
        if (solve_splits(L, s))
            maxtiles = std::max(maxtiles, static_cast<std::size_t>((L.super[s + 1] - L.super[s] + solve_block - 1) /
                                                                    solve_block));
    }
    const auto urhs = static_cast<std::size_t>(nrhs);
    const std::size_t updates = static_cast<std::size_t>(L.pi[ns] - L.n) * urhs;
    if (work.updates.size() < updates) work.updates.resize(updates);
    if (work.team.size() < static_cast<std::size_t>(threads)) work.team.resize(static_cast<std::size_t>(threads));
    for (auto& t : work.team) {
        if (t.gather.size() < maxbelow * urhs) t.gather.resize(maxbelow * urhs);
        if (threads == 1 && t.pieces.size() < maxtiles * wide_group * urhs) t.pieces.resize(maxtiles * wide_group * urhs);
        if (t.map.size() < static_cast<std::size_t>(L.n)) t.map.resize(static_cast<std::size_t>(L.n));
        t.owner = -1;
    }
    Solve w;
    w.layout = &L;
    w.x = x;
    w.y = y;
    w.nrhs = nrhs;
    w.work = &work;
    if (perm != nullptr && b != nullptr) {
        w.perm = perm;
        w.b = b;
    }
    if (threads == 1) {
        // Postorder: every supernode after its descendants, then before them.
        for (int s = 0; s < ns; ++s) forward_supernode(w, s, 0);
        for (int s = ns - 1; s >= 0; --s) backward_supernode(w, s, 0);
        return;
    }
    SupernodalSolveWork::Schedule& plan = work.schedule;
    if (plan.threads != threads || plan.subtree.size() != uns) make_schedule(L, threads, plan);
    w.weight = plan.weight.data();
    // The items handed out: the roots of the subtrees solved whole and the
    // supernodes above them, forward from the leaves up (an item once its
    // children are done), then backward from the roots down (once its parent
    // is), in one run of the team.
    int items = 0;
    for (std::size_t s = 0; s < uns; ++s) items += plan.subtree[s] < 0 || plan.subtree[s] == static_cast<int>(s);
    w.ready.reserve(uns);
    w.stages.reserve(static_cast<std::size_t>(threads));
    w.pending = children_;
    w.remaining = 2 * items;
    int forward_left = items;
    bool forward = true; // read by each item's thread once the item is ready
    for (int s = 0; s < ns; ++s) {
        const auto us = static_cast<std::size_t>(s);
        if (plan.subtree[us] == s || (plan.subtree[us] < 0 && children_[us] == 0)) w.push_ready(s);
    }
    auto body = [&](int s, int t) {
        const auto us = static_cast<std::size_t>(s);
        if (plan.subtree[us] < 0) {
            if (forward) forward_supernode(w, s, t);
            else backward_supernode(w, s, t);
            return;
        }
        const int* first = plan.nodes.data() + plan.first[us];
        const int* last = first + plan.count[us];
        if (forward)
            for (const int* q = first; q != last; ++q) forward_supernode(w, *q, t);
        else
            for (const int* q = last; q != first; --q) backward_supernode(w, q[-1], t);
    };
    auto done = [&](int s) {
        const auto us = static_cast<std::size_t>(s);
        if (forward) {
            const int p = parent_[us];
            if (p >= 0 && --w.pending[static_cast<std::size_t>(p)] == 0) w.push_ready(p);
            if (--forward_left > 0) return;
            forward = false;
            for (int r = 0; r < ns; ++r)
                if (parent_[static_cast<std::size_t>(r)] < 0) w.push_ready(r);
            return;
        }
        if (plan.subtree[us] == s) return; // solved with its subtree
        for (int k = kid_start_[us]; k < kid_start_[us + 1]; ++k) w.push_ready(kid_[static_cast<std::size_t>(k)]);
    };
    w.run(threads, body, done);
}

} // namespace zuno::platform
