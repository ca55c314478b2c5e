// The Cholesky face of the platform sparse direct solver (CHOLMOD): a
// symmetric positive-definite matrix handed over as its upper triangle in
// compressed rows, ordered by nested dissection and analysed supernodally by
// the library, factorised and solved on the program's threads over the
// library's supernodes (supernodal_factor.hpp); and the ordering made ahead.
// The library is called through its 64-bit interface, whose indices hold a
// factor of any size memory can take (the 32-bit one refuses a factor past
// 2^31 values, about 0.95 million unknowns of a solid block); the analysis's
// supernodes are kept in the program's own arrays, row numbers in int.
#include "platform/sparse_cholesky.hpp"

#include <cholmod.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <malloc.h>

#include "platform/factor_threads.hpp"
#include "platform/sparse_pattern.hpp"
#include "platform/thread_setup.hpp"
#include "support/interruption.hpp"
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

using Long = SuiteSparse_long;

/// Entries of a pattern from which one factorisation gives the pages of the
/// arrays it lets go back to the system (a million: 4 MiB of columns).
constexpr std::size_t kGiveBackEntries = std::size_t{1} << 20;
static_assert(sizeof(Long) == sizeof(std::int64_t), "the library's long indices are 64 bits");

/// A pattern as the library reads it (stype -1: the lower triangle by
/// columns, which are the rows of an upper triangle): its column starts
/// and row numbers in the library's 64-bit indices.
cholmod_sparse pattern_view(std::size_t n, std::vector<Long>& p, std::vector<Long>& i) {
    cholmod_sparse A{};
    A.nrow = A.ncol = n;
    A.nzmax = i.size();
    A.p = p.data();
    A.i = i.empty() ? nullptr : i.data();
    A.stype = -1;
    A.itype = CHOLMOD_LONG;
    A.xtype = CHOLMOD_PATTERN;
    A.dtype = CHOLMOD_DOUBLE;
    A.sorted = 1;
    A.packed = 1;
    return A;
}

/// Nested-dissection ordering of the triangle, computed on groups of
/// consecutive unknowns of nearly one pattern (the unknowns of one node): the
/// graph handed to METIS is the groups' graph, a fraction of the unknowns'
/// graph (a ninth of the edges for solids, far less for high-order beam
/// sections), and each group is numbered consecutively in the result. False
/// when the library could not order it, or when `stop` (if given) is set
/// between its steps: what follows, the partitioner included, is then not
/// made.
bool grouped_ordering(int n, const std::vector<int>& cp, const std::vector<int>& ci, cholmod_common* c,
                      std::vector<int>& perm, const std::atomic<bool>* stop = nullptr) {
    const std::size_t un = static_cast<std::size_t>(n);
    auto stopped = [stop] { return stop != nullptr && stop->load(); };
    // The whole pattern by rows: the stored triangle and its transpose.
    std::vector<std::int64_t> fp;
    std::vector<int> fi(static_cast<std::size_t>(2 * ci.size()));
    whole_pattern_rows(n, cp, ci, 0, fp, fi.data());
    fi.resize(static_cast<std::size_t>(fp[un]));
    if (stopped()) return false;
    // The connected parts of the graph (a symmetric section decouples its
    // bending, extension and torsion families): the rows in the order of
    // their part, by index within one.
    std::vector<int> seq(un);
    {
        std::vector<int> root(un);
        for (std::size_t r = 0; r < un; ++r) root[r] = static_cast<int>(r);
        auto find = [&root](int v) {
            while (root[static_cast<std::size_t>(v)] != v) {
                int& up = root[static_cast<std::size_t>(v)];
                up = root[static_cast<std::size_t>(up)]; // path halving
                v = up;
            }
            return v;
        };
        for (std::size_t j = 0; j < un; ++j)
            for (int k = cp[j]; k < cp[j + 1]; ++k) {
                const int a = find(static_cast<int>(j)), b = find(ci[static_cast<std::size_t>(k)]);
                if (a != b) root[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
            }
        std::vector<int> count(un + 1, 0);
        for (std::size_t r = 0; r < un; ++r) ++count[static_cast<std::size_t>(find(static_cast<int>(r))) + 1];
        for (std::size_t r = 0; r < un; ++r) count[r + 1] += count[r];
        for (std::size_t r = 0; r < un; ++r)
            seq[static_cast<std::size_t>(count[static_cast<std::size_t>(find(static_cast<int>(r)))]++)] =
                static_cast<int>(r);
    }
    // Groups of rows, consecutive in that order, of nearly one pattern: a row
    // joins the group before it while the group's columns stay within a fifth
    // more than its longest row. The rows of one node in one part (equal rows
    // for solids, rows of one envelope for sections whose couplings differ
    // term by term) fall into one group; any grouping gives a valid
    // ordering, a coarse one only more fill, and the bound keeps groups from
    // drifting along a band.
    if (stopped()) return false;
    std::vector<int> super(un); // group of each unknown
    std::vector<int> first{0};  // first position in seq of each group
    {
        auto row = [&](std::size_t q) {
            const auto r = static_cast<std::size_t>(seq[q]);
            return std::make_pair(fi.begin() + fp[r], fi.begin() + fp[r + 1]);
        };
        std::vector<int> u(row(0).first, row(0).second), merged;
        auto longest = static_cast<long long>(u.size());
        super[static_cast<std::size_t>(seq[0])] = 0;
        for (std::size_t q = 1; q < un; ++q) {
            const auto [b, e] = row(q);
            const long long len = e - b;
            merged.clear();
            std::set_union(u.begin(), u.end(), b, e, std::back_inserter(merged));
            const long long widest = std::max(longest, len);
            if (10 * static_cast<long long>(merged.size()) <= 11 * widest) {
                u.swap(merged);
                longest = widest;
            } else {
                first.push_back(static_cast<int>(q));
                u.assign(b, e);
                longest = len;
            }
            super[static_cast<std::size_t>(seq[q])] = static_cast<int>(first.size()) - 1;
        }
    }
    if (stopped()) return false;
    const std::size_t ns = first.size();
    first.push_back(n);
    // The groups' graph, its lower triangle by columns: group s joins the
    // groups after it that its rows reach (in the library's indices).
    std::vector<Long> sp(ns + 1, 0), si;
    std::vector<int> mark(ns, -1);
    for (std::size_t s = 0; s < ns; ++s) {
        const auto begin = si.size();
        for (int q = first[s]; q < first[s + 1]; ++q) {
            const auto r = static_cast<std::size_t>(seq[static_cast<std::size_t>(q)]);
            for (std::int64_t k = fp[r]; k < fp[r + 1]; ++k) {
                const int t = super[static_cast<std::size_t>(fi[static_cast<std::size_t>(k)])];
                if (t > static_cast<int>(s) && mark[static_cast<std::size_t>(t)] != static_cast<int>(s)) {
                    mark[static_cast<std::size_t>(t)] = static_cast<int>(s);
                    si.push_back(t);
                }
            }
        }
        std::sort(si.begin() + static_cast<std::ptrdiff_t>(begin), si.end());
        sp[s + 1] = static_cast<Long>(si.size());
    }
    perm.clear();
    perm.reserve(un);
    if (si.empty()) {
        // No couplings between runs: every order is free of fill.
        for (std::size_t r = 0; r < un; ++r) perm.push_back(static_cast<int>(r));
        return true;
    }
    if (stopped()) return false;
    cholmod_sparse G = pattern_view(ns, sp, si);
    // Nested dissection suits meshes of two and three dimensions; along a
    // chain of beam nodes minimum degree fills less. The library orders the
    // groups' graph both ways and keeps the one of the smaller factor.
    const int methods = c->nmethods;
    const int ordering = c->method[0].ordering;
    const int method2 = c->method[1].ordering;
    c->nmethods = 2;
    c->method[0].ordering = CHOLMOD_METIS;
    c->method[1].ordering = CHOLMOD_AMD;
    cholmod_factor* Lg = cholmod_l_analyze(&G, c);
    c->nmethods = methods;
    c->method[0].ordering = ordering;
    c->method[1].ordering = method2;
    if (Lg == nullptr) return false;
    std::vector<int> order(static_cast<const Long*>(Lg->Perm), static_cast<const Long*>(Lg->Perm) + ns);
    cholmod_l_free_factor(&Lg, c);
    for (int s : order)
        for (int q = first[static_cast<std::size_t>(s)]; q < first[static_cast<std::size_t>(s) + 1]; ++q)
            perm.push_back(seq[static_cast<std::size_t>(q)]);
    return true;
}

/// The library's settings of every analysis: supernodal, LL^T, nested
/// dissection by METIS (on the graph of the unknowns' groups, see
/// grouped_ordering; on the whole graph if that fails; its seed is fixed, so
/// the same pattern always gives the same ordering), postordered.
void configure(cholmod_common* c) {
    cholmod_l_start(c);
    c->print = 0;
    c->supernodal = CHOLMOD_SUPERNODAL;
    c->final_ll = 1;
    c->nmethods = 1;
    c->method[0].ordering = CHOLMOD_METIS;
    c->postorder = 1;
}

/// A symbolic analysis of a pattern: the pivot order (entry k: the unknown
/// eliminated k-th), the supernodes and the numerical factorisation's plan.
struct Symbolic {
    std::vector<int> perm, super, s_rows;
    std::vector<std::int64_t> pi, px;
    long long predicted_nonzeros = 0;
    double predicted_flops = 0.0;
    SupernodalPlan plan;
};

SupernodeLayout layout_of(int n, const std::vector<int>& super, const std::vector<std::int64_t>& pi,
                          const std::vector<std::int64_t>& px, const std::vector<int>& s_rows) {
    SupernodeLayout s;
    s.n = n;
    s.nsuper = static_cast<int>(super.size()) - 1;
    s.super = super.data();
    s.pi = pi.data();
    s.px = px.data();
    s.s_rows = s_rows.data();
    s.xsize = px.empty() ? 0 : static_cast<std::size_t>(px.back());
    return s;
}

/// The library's supernodal analysis of the upper triangle (cp, ci, from 0)
/// of order n under the groups' ordering `order` (null: the library orders
/// it itself), and the plan over it, into `out`. A sparse_error code:
/// beyond_limit where the library's indices cannot hold the pattern,
/// no_memory, reordering where the library fails otherwise, internal where
/// its analysis is not one the program takes; `out` is then to be dropped.
/// The plan's permuted triangle is made on at most `threads` threads.
int symbolic_analysis(int n, const std::vector<int>& cp, const std::vector<int>& ci, const std::vector<int>* order,
                      int threads, cholmod_common* c, Symbolic& out) {
    const auto un = static_cast<std::size_t>(n);
    cholmod_factor* L = nullptr;
    try {
        // The triangle in the library's 64-bit indices, for the analysis only.
        std::vector<Long> p(cp.begin(), cp.end()), i(ci.begin(), ci.end());
        cholmod_sparse A = pattern_view(un, p, i);
        if (order != nullptr) {
            std::vector<Long> given(order->begin(), order->end());
            c->method[0].ordering = CHOLMOD_GIVEN;
            L = cholmod_l_analyze_p(&A, given.data(), nullptr, 0, c);
        } else {
            L = cholmod_l_analyze(&A, c);
        }
    } catch (const std::bad_alloc&) {
        if (L != nullptr) cholmod_l_free_factor(&L, c);
        return sparse_error::no_memory;
    }
    if (L == nullptr) {
        if (c->status == CHOLMOD_TOO_LARGE) return sparse_error::beyond_limit;
        return c->status == CHOLMOD_OUT_OF_MEMORY ? sparse_error::no_memory : sparse_error::reordering;
    }
    // The supernodes in the program's own arrays: unknowns, supernodes and
    // row numbers in int, offsets in 64 bits; the library's factor goes.
    int code = sparse_error::ok;
    try {
        if (!L->is_super || L->nsuper > L->n) throw std::logic_error("not supernodal");
        const auto ns = static_cast<std::size_t>(L->nsuper);
        const auto* super = static_cast<const Long*>(L->super);
        const auto* pi = static_cast<const Long*>(L->pi);
        const auto* rows = static_cast<const Long*>(L->s);
        const auto* lperm = static_cast<const Long*>(L->Perm);
        const auto* count = static_cast<const Long*>(L->ColCount);
        out.perm.assign(lperm, lperm + un);
        out.super.assign(super, super + ns + 1);
        out.pi.assign(pi, pi + ns + 1);
        out.s_rows.assign(rows, rows + pi[ns]);
        out.px = supernode_offsets(ns, super, pi);
        out.predicted_nonzeros = 0;
        for (std::size_t k = 0; k < un; ++k) out.predicted_nonzeros += count[k];
        out.predicted_flops = c->fl;
    } catch (const std::bad_alloc&) {
        code = sparse_error::no_memory;
    } catch (const std::logic_error&) {
        code = sparse_error::internal;
    }
    cholmod_l_free_factor(&L, c);
    if (code != sparse_error::ok) return code;
    try {
        if (!out.plan.build(layout_of(n, out.super, out.pi, out.px, out.s_rows), cp, ci, out.perm.data(), threads))
            return sparse_error::internal;
    } catch (const std::bad_alloc&) {
        return sparse_error::no_memory;
    }
    return sparse_error::ok;
}

/// An ordering made ahead of its analysis (order_ahead), and the analysis
/// of its pattern under it where memory allowed.
struct OrderingAhead {
    int n = 0;
    std::vector<int> cp, ci; // the upper triangle's pattern, by rows from 0
    bool analyse = false;    // the analysis too, after the ordering
    int threads = 1;         // the run's threads, which its plan may take
    std::atomic<bool> unwanted{false}; // no analysis will take it: stop after the ordering
    std::mutex lock;
    std::condition_variable ended;
    bool ordered = false;  // the thread has ordered (or failed to)
    bool done = false;     // the thread has finished
    bool given = false;    // it ordered the groups: perm holds the ordering
    bool analysed = false; // symbolic holds the analysis under it
    std::vector<int> perm;
    Symbolic symbolic;
    // The ordering ahead this one replaced, of another pattern: told to stop
    // after its ordering and not waited for by the caller; this thread waits
    // for it before ordering (the partitioner's random numbers are the
    // process's rand(), which two orderings at once would share) and ends
    // after it.
    std::shared_ptr<OrderingAhead> previous;
};

std::mutex ahead_lock;
std::shared_ptr<OrderingAhead> ahead; // the one not yet taken
std::atomic<int> threads_ahead{0};    // orderings ahead started and not yet done

/// Waits for the thread of `a` (if any) to have ordered, or to have finished.
void wait_for(const std::shared_ptr<OrderingAhead>& a, bool finished) {
    if (!a) return;
    std::unique_lock<std::mutex> hold(a->lock);
    a->ended.wait(hold, [&] { return finished ? a->done : a->ordered; });
}

/// The ordering ahead, no longer held for later (null: none); not waited for.
std::shared_ptr<OrderingAhead> claim_ahead() {
    std::shared_ptr<OrderingAhead> a;
    const std::lock_guard<std::mutex> hold(ahead_lock);
    a.swap(ahead);
    return a;
}

/// Drops the ordering ahead: its thread is told to stop after the
/// ordering, and waited for.
void drop_ahead() {
    const std::shared_ptr<OrderingAhead> a = claim_ahead();
    if (!a) return;
    a->unwanted = true;
    wait_for(a, true);
}

} // namespace

void finish_ordering_ahead() {
    std::shared_ptr<OrderingAhead> a;
    {
        const std::lock_guard<std::mutex> hold(ahead_lock);
        a = ahead;
    }
    // The analysis after the ordering calls no partitioner.
    wait_for(a, false);
}

void drop_ordering_ahead() { drop_ahead(); }

int orderings_ahead_running() { return threads_ahead.load(); }

bool ordering_ahead_held() {
    const std::lock_guard<std::mutex> hold(ahead_lock);
    return ahead != nullptr;
}

namespace {

/// The ordering ahead held, if any (not claimed).
std::shared_ptr<OrderingAhead> held_ahead() {
    const std::lock_guard<std::mutex> hold(ahead_lock);
    return ahead;
}

/// Starts the ordering ahead of the upper triangle (cp, ci) of order n,
/// replacing the one held: see order_ahead and order_ahead_upper.
void start_ahead(int n, std::vector<int>&& cp, std::vector<int>&& ci) {
    const auto un = static_cast<std::size_t>(n);
    const std::size_t nz = ci.size();
    // The copy, the whole pattern by rows that the grouping builds, its marks
    // and the groups' graph, with room to spare for the library's work.
    const double ordering_bytes =
        3.0 * (4.0 * static_cast<double>(nz) + 8.0 * 4.0 * static_cast<double>(un)) + 3.0 * 8.0 * static_cast<double>(nz);
    if (exceeds_memory(ordering_bytes)) {
        drop_ahead();
        return;
    }
    // The analysis after it: the pattern in the library's indices and the
    // library's permuted copies of it, the supernodes, the plan's permuted
    // triangle and its making. Where that does not fit beside the ordering,
    // the analysis is made in its place as before.
    const double analysis_bytes = 64.0 * static_cast<double>(nz) + 96.0 * static_cast<double>(un);
    const bool analyse = !exceeds_memory(ordering_bytes + analysis_bytes);
    std::shared_ptr<OrderingAhead> a;
    try {
        a = std::make_shared<OrderingAhead>();
    } catch (const std::bad_alloc&) {
        drop_ahead();
        return;
    }
    a->n = n;
    a->analyse = analyse;
    a->threads = run_thread_choice().used;
    a->cp = std::move(cp);
    a->ci = std::move(ci);
    // The one held is of another pattern: it stops after its ordering, and
    // the caller goes on at once.
    a->previous = claim_ahead();
    if (a->previous) a->previous->unwanted = true;
    ++threads_ahead;
    try {
        std::thread([a] {
            wait_for(a->previous, false);
            bool given = false;
            std::vector<int> perm;
            cholmod_common c;
            configure(&c);
            // Any failure (no memory, a size past what a container holds)
            // leaves the analysis to order for itself.
            try {
                given = grouped_ordering(a->n, a->cp, a->ci, &c, perm, &a->unwanted);
            } catch (const std::exception&) {
                given = false;
            }
            {
                const std::lock_guard<std::mutex> hold(a->lock);
                a->ordered = true;
            }
            a->ended.notify_all();
            // The analysis under that ordering, as SparseCholesky::analyse
            // makes it; any failure leaves it to be made there, where it is
            // told.
            Symbolic symbolic;
            bool analysed = false;
            if (given && a->analyse && !a->unwanted) {
                try {
                    analysed =
                        symbolic_analysis(a->n, a->cp, a->ci, &perm, a->threads, &c, symbolic) == sparse_error::ok;
                } catch (const std::exception&) {
                    analysed = false;
                }
                if (!analysed) symbolic = Symbolic();
            }
            cholmod_l_finish(&c);
            // Whoever waits for this one has waited for the one it replaced.
            wait_for(a->previous, true);
            {
                const std::lock_guard<std::mutex> hold(a->lock);
                a->previous.reset();
                a->given = given;
                a->perm = std::move(perm);
                a->analysed = analysed;
                a->symbolic = std::move(symbolic);
                --threads_ahead;
                a->done = true;
            }
            a->ended.notify_all();
            // A signal sent to this thread alone would end with it.
            interruption::hand_on_pending();
        }).detach();
    } catch (const std::exception&) {
        --threads_ahead;
        // No thread (std::system_error, std::bad_alloc): the one replaced
        // is waited for here, as it would have been there.
        wait_for(a->previous, true);
        return;
    }
    const std::lock_guard<std::mutex> hold(ahead_lock);
    ahead = std::move(a);
}

} // namespace

void order_ahead(int n, const int* ia, const int* ja, int base) {
    if (n < 1 || ia == nullptr || ja == nullptr) {
        drop_ahead();
        return;
    }
    // The one held already orders this triangle: it goes on.
    if (const std::shared_ptr<OrderingAhead> a = held_ahead();
        a && a->n == n && same_upper_pattern(n, ia, ja, base, a->cp, a->ci))
        return;
    // The upper triangle: every row's tail from the diagonal.
    std::vector<int> cp, ci;
    try {
        const std::vector<int> first = diagonal_positions(n, ia, ja, base);
        std::size_t nz = 0;
        for (int r = 0; r < n; ++r)
            nz += static_cast<std::size_t>(ia[r + 1] - base - first[static_cast<std::size_t>(r)]);
        cp = tail_row_starts(n, ia, base, first, 0);
        ci.resize(nz);
        gather_tails(n, ia, base, first, ja, ci.data());
        for (int& c : ci) c -= base;
    } catch (const std::bad_alloc&) {
        drop_ahead();
        return;
    }
    start_ahead(n, std::move(cp), std::move(ci));
}

void order_ahead_upper(int n, std::vector<int> cp, std::vector<int> ci) {
    if (n < 1 || cp.size() != static_cast<std::size_t>(n) + 1 ||
        !is_upper_triangle_pattern(n, cp.data(), ci.empty() ? cp.data() : ci.data(), 0)) {
        drop_ahead();
        return;
    }
    if (const std::shared_ptr<OrderingAhead> a = held_ahead();
        a && a->n == n && platform::same_pattern(n, cp.data(), ci.data(), 0, a->cp, a->ci))
        return;
    start_ahead(n, std::move(cp), std::move(ci));
}

SparseCholesky::SparseCholesky() = default;

SparseCholesky::~SparseCholesky() { release(); }

SparseCholesky::SparseCholesky(SparseCholesky&& other) noexcept { *this = std::move(other); }

SparseCholesky& SparseCholesky::operator=(SparseCholesky&& other) noexcept {
    if (this == &other) return *this;
    release();
    n_ = std::exchange(other.n_, 0);
    cp_ = std::move(other.cp_);
    ci_ = std::move(other.ci_);
    cx_ = std::move(other.cx_);
    analysed_ = std::exchange(other.analysed_, false);
    perm_ = std::move(other.perm_);
    super_ = std::move(other.super_);
    s_rows_ = std::move(other.s_rows_);
    pi_ = std::move(other.pi_);
    px_ = std::move(other.px_);
    values_ = std::move(other.values_);
    predicted_nonzeros_ = other.predicted_nonzeros_;
    predicted_flops_ = other.predicted_flops_;
    ordered_ahead_ = std::exchange(other.ordered_ahead_, false);
    analysed_ahead_ = std::exchange(other.analysed_ahead_, false);
    plan_ = std::move(other.plan_);
    factored_ = std::exchange(other.factored_, false);
    factor_status_ = other.factor_status_;
    factor_nonzeros_ = other.factor_nonzeros_;
    factor_flops_ = other.factor_flops_;
    peak_memory_ = other.peak_memory_;
    failed_ = other.failed_;
    one_factorisation_ = std::exchange(other.one_factorisation_, false);
    pivot_ = std::move(other.pivot_);
    diag_ = std::move(other.diag_);
    solve_work_ = std::move(other.solve_work_);
    permuted_ = std::move(other.permuted_);
    return *this;
}

void SparseCholesky::release_factors() {
    // A factor of gigabytes gives its pages back on the run's threads first.
    if (values_ && !px_.empty())
        drop_pages(values_.get(), 8 * static_cast<std::size_t>(std::max<std::int64_t>(px_.back(), 0)),
                   sparse_solver_threads());
    values_.reset();
    factored_ = false;
    factor_status_ = 0;
    free_storage(cx_);
    solve_work_.clear();
    free_storage(permuted_);
}

void SparseCholesky::release() {
    release_factors();
    plan_ = SupernodalPlan();
    analysed_ = false;
    n_ = 0;
    free_storage(cp_);
    free_storage(ci_);
    free_storage(perm_);
    free_storage(super_);
    free_storage(s_rows_);
    free_storage(pi_);
    free_storage(px_);
    predicted_nonzeros_ = 0;
    predicted_flops_ = 0.0;
    ordered_ahead_ = false;
    analysed_ahead_ = false;
    factor_nonzeros_ = 0;
    factor_flops_ = 0.0;
    peak_memory_ = 0.0;
    failed_ = -1;
    one_factorisation_ = false;
    free_storage(pivot_);
    free_storage(diag_);
}

SupernodeLayout SparseCholesky::layout() const { return layout_of(n_, super_, pi_, px_, s_rows_); }

double SparseCholesky::analysis_bytes() const {
    return 4.0 * static_cast<double>(perm_.size() + super_.size() + s_rows_.size()) +
           8.0 * static_cast<double>(pi_.size() + px_.size()) + plan_.bytes();
}

int SparseCholesky::analyse(int n, const int* ia, const int* ja, int base) {
    release();
    if (!is_upper_triangle_pattern(n, ia, ja, base)) return sparse_error::inconsistent;
    // The triangle's entries fit in the int of its row starts; the factor's
    // values and its row numbers are counted in 64 bits.
    const std::size_t nz = static_cast<std::size_t>(ia[n] - base);
    const auto un = static_cast<std::size_t>(n);
    sparse_solver_threads();

    cholmod_common common;
    cholmod_common* c = &common;
    configure(c);
    struct Finish {
        cholmod_common* c;
        ~Finish() { cholmod_l_finish(c); }
    } finish{c};
    auto take = [this](Symbolic&& s) {
        perm_ = std::move(s.perm);
        super_ = std::move(s.super);
        s_rows_ = std::move(s.s_rows);
        pi_ = std::move(s.pi);
        px_ = std::move(s.px);
        predicted_nonzeros_ = s.predicted_nonzeros;
        predicted_flops_ = s.predicted_flops;
        plan_ = std::move(s.plan);
        analysed_ = true;
        peak_memory_ = analysis_bytes();
    };
    std::vector<int> perm;
    bool given = false;
    // The groups' ordering made ahead for this pattern is the one made here,
    // and so is the analysis made ahead under it: both are taken with the
    // pattern's copy. One library call orders at a time: the one ahead is
    // waited for, and told to stop after its ordering where its pattern is
    // another.
    if (std::shared_ptr<OrderingAhead> a = claim_ahead()) {
        const bool same = a->n == n && platform::same_pattern(n, ia, ja, base, a->cp, a->ci);
        if (!same) a->unwanted = true;
        wait_for(a, true);
        if (same && a->given) {
            given = true;
            ordered_ahead_ = true;
            n_ = n;
            cp_ = std::move(a->cp);
            ci_ = std::move(a->ci);
            if (a->analysed) {
                analysed_ahead_ = true;
                take(std::move(a->symbolic));
                return sparse_error::ok;
            }
            perm = std::move(a->perm);
        }
    }
    if (!given) {
        try {
            cp_.resize(un + 1);
            ci_.resize(nz);
        } catch (const std::bad_alloc&) {
            release();
            return sparse_error::no_memory;
        }
        for (int r = 0; r <= n; ++r) cp_[static_cast<std::size_t>(r)] = ia[r] - base;
        for (std::size_t k = 0; k < nz; ++k) ci_[k] = ja[k] - base;
        n_ = n;
        try {
            given = grouped_ordering(n_, cp_, ci_, c, perm);
        } catch (const std::exception&) {
            given = false;
        }
    }
    Symbolic symbolic;
    const int code = symbolic_analysis(n_, cp_, ci_, given ? &perm : nullptr, sparse_solver_threads(), c, symbolic);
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

long long SparseCholesky::predicted_nonzeros() const { return analysed_ ? predicted_nonzeros_ : 0; }

double SparseCholesky::predicted_peak_bytes() const {
    if (!analysed_) return 0.0;
    // The factor as stored, the threads' workspaces, the plan and the
    // supernodes (held since the analysis) and the values kept for refinement.
    return 8.0 * static_cast<double>(layout().xsize) + plan_.workspace_bytes(sparse_solver_threads()) +
           analysis_bytes() + 8.0 * static_cast<double>(nnz());
}

std::vector<int> SparseCholesky::pivot_order() const { return analysed_ ? perm_ : std::vector<int>(); }

bool SparseCholesky::same_pattern(int n, const int* ia, const int* ja, int base) const {
    return analysed_ && n == n_ && platform::same_pattern(n, ia, ja, base, cp_, ci_);
}

int SparseCholesky::factor(const double* a) {
    const auto nz = static_cast<std::size_t>(nnz());
    if (!analysed_ || (a == nullptr && nz > 0)) return sparse_error::inconsistent;
    factored_ = false;
    failed_ = -1;
    factor_nonzeros_ = 0;
    factor_flops_ = 0.0;
    free_storage(cx_);
    for (std::size_t k = 0; k < nz; ++k)
        if (!std::isfinite(a[k])) return factor_status_ = sparse_error::zero_pivot;
    // The factorisation reads the caller's values; the copy kept for
    // refinement is taken once the factor stands, so that the two never meet
    // at the peak.
    const SupernodeLayout L = layout();
    const int threads = sparse_solver_threads();
    try {
        // The triangle that an earlier factorisation of one let go.
        if (!plan_.empty() && !plan_.has_triangle() && !plan_.build_triangle(L, cp_, ci_, perm_.data(), threads))
            return factor_status_ = sparse_error::internal;
    } catch (const std::bad_alloc&) {
        return factor_status_ = sparse_error::no_memory;
    }
    // The pages of a large pattern's arrays are worth a walk of the heap
    // that gives them back to the system.
    const bool give_back = one_factorisation_ && nz >= kGiveBackEntries;
    if (one_factorisation_ && plan_.has_triangle()) {
        // Only the refinement reads the columns, and the triangle tells them:
        // they go while the factor grows.
        free_storage(ci_);
        if (give_back) malloc_trim(0);
    }
    // The team's threads run one-thread dense kernels each.
    set_blas_threads(1);
    int minor = n_;
    try {
        // Every value is written by the factorisation: none is set before.
        if (!values_) values_.reset(new double[std::max<std::size_t>(L.xsize, 1)]);
        minor = plan_.factor(L, a, values_.get(), threads);
    } catch (const std::bad_alloc&) {
        values_.reset();
        restore_columns();
        return factor_status_ = sparse_error::no_memory;
    }
    peak_memory_ =
        std::max(peak_memory_, analysis_bytes() + 8.0 * static_cast<double>(L.xsize) + plan_.workspace_bytes(threads));
    factor_flops_ = predicted_flops_;
    factor_nonzeros_ = predicted_nonzeros_;
    // One factorisation's triangle has served once it told the columns
    // again: the columns take the room of the freed workspace, the copy of
    // the values that of the triangle.
    if (give_back) malloc_trim(0);
    if (!restore_columns()) return factor_status_ = sparse_error::no_memory;
    if (one_factorisation_) {
        plan_.drop_triangle();
        if (give_back) malloc_trim(0);
    }
    try {
        cx_.assign(a, a + nz);
    } catch (const std::bad_alloc&) {
        return factor_status_ = sparse_error::no_memory;
    }
    record_pivots(minor);
    if (minor < n_) {
        failed_ = perm_[static_cast<std::size_t>(minor)];
        return factor_status_ = sparse_error::zero_pivot;
    }
    factored_ = true;
    return factor_status_ = sparse_error::ok;
}

bool SparseCholesky::restore_columns() {
    if (ci_.size() == static_cast<std::size_t>(nnz())) return true;
    try {
        plan_.upper_columns(perm_.data(), ci_);
    } catch (const std::bad_alloc&) {
        free_storage(ci_);
        return false;
    }
    return true;
}

void SparseCholesky::record_pivots(int minor) {
    const std::size_t n = static_cast<std::size_t>(n_);
    pivot_.assign(n, std::numeric_limits<double>::quiet_NaN());
    diag_.assign(n, 0.0);
    const std::size_t reached = std::min<std::size_t>(static_cast<std::size_t>(minor), n);
    const double* x = values_.get();
    for (std::size_t s = 0; s + 1 < super_.size(); ++s) {
        const int k1 = super_[s], k2 = super_[s + 1];
        const SupernodeStorage st(k2 - k1, static_cast<int>(pi_[s + 1] - pi_[s]));
        for (int k = k1; k < k2 && static_cast<std::size_t>(k) <= reached; ++k) {
            const double l = x[px_[s] + st.at(k - k1, k - k1)];
            // The column where the factorisation failed keeps the pivot it
            // met there, not positive (the dense kernel leaves it in place):
            // round-off of zero (a mechanism), or below zero (an indefinite
            // matrix).
            pivot_[static_cast<std::size_t>(perm_[static_cast<std::size_t>(k)])] =
                static_cast<std::size_t>(k) < reached ? l * l : std::min(l, 0.0);
        }
    }
    for (std::size_t r = 0; r < n; ++r) {
        const auto k = static_cast<std::size_t>(cp_[r]);
        if (k < static_cast<std::size_t>(cp_[r + 1]) && static_cast<std::size_t>(ci_[k]) == r) diag_[r] = cx_[k];
    }
}

int SparseCholesky::solve_block(double* y, int nrhs) {
    // y holds nrhs right-hand sides (n values each) on entry and A^-1 of
    // them on return, through the factor in pivot order: entry k is unknown
    // perm[k].
    const std::size_t n = static_cast<std::size_t>(n_);
    const std::size_t m = n * static_cast<std::size_t>(nrhs);
    // The solve takes each supernode's entries from y and gives them back
    // there (permuted_ is its workspace in pivot order).
    try {
        if (permuted_.size() < m) permuted_.resize(m);
        plan_.solve(layout(), values_.get(), permuted_.data(), nrhs, sparse_solver_threads(), solve_work_,
                    perm_.data(), y);
    } catch (const std::bad_alloc&) {
        return sparse_error::no_memory;
    }
    return sparse_error::ok;
}

double SparseCholesky::backward_error(const double* b, const double* x, double* r, double* scale) const {
    // r = b - A x on the stored triangle and the componentwise backward error.
    const std::size_t n = static_cast<std::size_t>(n_);
    for (std::size_t i = 0; i < n; ++i) {
        r[i] = b[i];
        scale[i] = std::abs(b[i]);
    }
    // Row j's sums stay in registers while its entries update the rows below
    // the diagonal (i > j, never row j itself); every sum takes its terms in
    // the same order as entry by entry.
    const int* col = ci_.data();
    const double* val = cx_.data();
    for (std::size_t j = 0; j < n; ++j) {
        const double xj = x[j];
        double rj = r[j], sj = scale[j];
        for (int k = cp_[j]; k < cp_[j + 1]; ++k) {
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
    if (!factored_) return factor_status_ != sparse_error::ok ? factor_status_ : sparse_error::inconsistent;
    if (b == nullptr || x == nullptr) return sparse_error::inconsistent;
    refinement_taken_ = 0;
    // Inside a solve the team's threads run one-thread kernels each.
    set_blas_threads(1);
    const std::size_t n = static_cast<std::size_t>(n_);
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
            if (refinement_steps_ > 0) {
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
            for (int step = 0; step < refinement_steps_; ++step) {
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
                refinement_taken_ = std::max(refinement_taken_, step + 1);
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
