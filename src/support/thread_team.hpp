#pragma once
// A team of threads for loops whose items are independent: the items are
// taken in ascending order by whichever thread of the team is free, the
// calling thread among them, and the call returns when every item has run.
// Every worker computes under the floating-point environment of the thread
// that called the team (its rounding and flush-to-zero modes).
// A loop that must give the same bits for every thread count makes each item
// a fixed piece of work whose result does not depend on which thread ran it
// or when (the items write disjoint places, or results that a later serial
// step combines in item order).
#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>

namespace zuno::team {

/// Runs body(item, worker) for item = 0 .. count - 1 on at most `threads`
/// threads (worker 0 is the calling thread; workers 1 .. threads - 1 are
/// started for the call, and no more of them than there are items). With one
/// thread, or one item, the items run in order on the calling thread.
///
/// An exception thrown by an item stops the team from taking further items;
/// once every thread has finished its current item, the exception of the
/// lowest item that threw is rethrown on the calling thread. Items below it
/// have all run; items above it may or may not have run.
///
/// A thread the system refuses to start (the task limit of the process)
/// leaves the work to the threads that started (noted: refused_starts); a
/// refused allocation while the team starts is rethrown as an item's
/// exception would be, once the threads that started have ended.
void for_each(int threads, int64_t count, const std::function<void(int64_t item, int worker)>& body);

/// Runs worker(w) for w = 0 .. count - 1 at the same time: worker 0 on the
/// calling thread, the others on threads the team keeps for the rest of the
/// process (started when a call first needs them and handed to every later
/// call, so that a library that gives each new thread buffers of its own
/// gives them once). Returns when every worker has returned, with the number
/// of workers that ran: fewer than `count` where no more threads could be
/// started (noted: refused_starts). An exception of a worker is rethrown on
/// the calling thread once all have returned (worker 0's first, else the
/// lowest worker's). A refused allocation while the team starts is rethrown
/// before any worker runs; the threads started by then wait for later calls.
int run_together(int count, const std::function<void(int worker)>& worker);

/// The threads run_together keeps for the process (idle or at work).
int kept_threads();

/// The thread starts the system refused in the process: how many, and the
/// error (errno) of the first.
struct StartRefusals {
    int count = 0;
    int error = 0;
};
/// Notes a thread start that the system refused with `error` (errno).
void note_refused_start(int error);
/// The refused thread starts noted so far.
StartRefusals refused_starts();
/// Forgets them (the start of a run).
void forget_refused_starts();

/// Test seam: from the `after`-th thread start on (counting from 0, every
/// start of for_each and run_together), each start throws `failure` instead
/// of starting its thread (std::system_error: a refused start; a
/// std::bad_alloc: a refused allocation). A null `failure` ends it.
void fail_thread_starts(int after, std::exception_ptr failure);

/// Splits `n` things into `pieces` contiguous ranges of sizes that differ by
/// at most one; piece k (0-based) is [begin(k), begin(k + 1)).
struct Split {
    int64_t n = 0;
    int64_t pieces = 1;
    int64_t begin(int64_t k) const { return n / pieces * k + (k < n % pieces ? k : n % pieces); }
    int64_t end(int64_t k) const { return begin(k + 1); }
    /// `n` rows for a team of `threads`: sixteen pieces a thread (a slow
    /// thread then holds up the others little), none empty, at least one.
    static Split rows_for(int64_t n, int threads) {
        return {n, std::max<int64_t>(1, std::min<int64_t>(n, 16 * static_cast<int64_t>(threads)))};
    }
};

} // namespace zuno::team
