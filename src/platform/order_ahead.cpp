#include "platform/order_ahead.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/cholesky_ordering.hpp"
#include "platform/sparse_error.hpp"
#include "platform/sparse_pattern.hpp"
#include "platform/thread_setup.hpp"
#include "support/interruption.hpp"
#include "support/memory.hpp"

namespace zuno::platform {

using cholesky::Symbolic;

namespace {

/// An ordering made ahead of its analysis (order_ahead), and the analysis
/// of its pattern under it where memory allowed.
struct OrderingAhead {
    int n = 0;
    std::vector<int> cp, ci;           // the upper triangle's pattern, by rows from 0
    bool analyse = false;              // the analysis too, after the ordering
    int threads = 1;                   // the run's threads, which its plan may take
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
    const double ordering_bytes = 3.0 * (4.0 * static_cast<double>(nz) + 8.0 * 4.0 * static_cast<double>(un)) +
                                  3.0 * 8.0 * static_cast<double>(nz);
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
            cholesky::configure(&c);
            // Any failure (no memory, a size past what a container holds)
            // leaves the analysis to order for itself.
            try {
                given = cholesky::grouped_ordering(a->n, a->cp, a->ci, &c, perm, &a->unwanted);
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
                    analysed = cholesky::symbolic_analysis(a->n, a->cp, a->ci, &perm, a->threads, &c, symbolic) ==
                               sparse_error::ok;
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

OrderingTaken take_ordering_ahead(int n, const int* ia, const int* ja, int base) {
    OrderingTaken taken;
    const std::shared_ptr<OrderingAhead> a = claim_ahead();
    if (!a) return taken;
    const bool same = a->n == n && platform::same_pattern(n, ia, ja, base, a->cp, a->ci);
    if (!same) a->unwanted = true;
    wait_for(a, true);
    if (!same || !a->given) return taken;
    taken.given = true;
    taken.cp = std::move(a->cp);
    taken.ci = std::move(a->ci);
    taken.analysed = a->analysed;
    if (a->analysed) taken.symbolic = std::move(a->symbolic);
    else taken.perm = std::move(a->perm);
    return taken;
}

} // namespace zuno::platform
