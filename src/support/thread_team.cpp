#include "support/thread_team.hpp"

#include "support/interruption.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfenv>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace zuno::team {

namespace {

/// Thread starts the system refused, and the error of the first.
std::atomic<int> g_refused{0};
std::atomic<int> g_refusal_error{0};

/// The test seam: from start number `g_fail_after` on, each start throws.
std::mutex g_seam_lock;
int g_fail_after = -1;
int g_starts = 0;
std::exception_ptr g_seam_failure;

/// Before each thread start: the seam's failure, when one is set and due.
void check_seam() {
    const std::lock_guard<std::mutex> hold(g_seam_lock);
    if (!g_seam_failure) return;
    if (g_starts++ >= g_fail_after) std::rethrow_exception(g_seam_failure);
}

/// The errno of a refused thread start.
int start_error(const std::system_error& e) {
    return e.code().category() == std::generic_category() || e.code().category() == std::system_category()
               ? e.code().value()
               : EAGAIN;
}

} // namespace

void note_refused_start(int error) {
    int none = 0;
    g_refusal_error.compare_exchange_strong(none, error > 0 ? error : EAGAIN);
    g_refused.fetch_add(1);
}

StartRefusals refused_starts() { return {g_refused.load(), g_refusal_error.load()}; }

void forget_refused_starts() {
    g_refused.store(0);
    g_refusal_error.store(0);
}

void fail_thread_starts(int after, std::exception_ptr failure) {
    const std::lock_guard<std::mutex> hold(g_seam_lock);
    g_fail_after = after;
    g_starts = 0;
    g_seam_failure = std::move(failure);
}

void for_each(int threads, int64_t count, const std::function<void(int64_t item, int worker)>& body) {
    if (count <= 0) return;
    const int64_t workers = std::clamp<int64_t>(threads, 1, count);
    if (workers == 1) {
        for (int64_t k = 0; k < count; ++k) body(k, 0);
        return;
    }
    std::atomic<int64_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex m;
    int64_t failed_item = std::numeric_limits<int64_t>::max();
    std::exception_ptr failure;
    // Every worker computes under the caller's floating-point environment
    // (rounding, flush-to-zero), so that an item gives the same bits on
    // whichever thread it runs.
    std::fenv_t env;
    std::fegetenv(&env);
    auto work = [&](int worker) {
        if (worker != 0) std::fesetenv(&env);
        // A signal sent to this thread alone would end with it.
        struct HandOn {
            bool own;
            ~HandOn() {
                if (own) interruption::hand_on_pending();
            }
        } hand_on{worker != 0};
        while (!failed.load(std::memory_order_relaxed)) {
            const int64_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= count) return;
            try {
                body(k, worker);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(m);
                if (k < failed_item) {
                    failed_item = k;
                    failure = std::current_exception();
                }
                failed.store(true, std::memory_order_relaxed);
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(workers - 1));
    for (int w = 1; w < workers; ++w) {
        try {
            check_seam();
            pool.emplace_back(work, w);
        } catch (const std::system_error& e) {
            // The process's task limit: the threads that did start and this one do the work.
            note_refused_start(start_error(e));
            break;
        } catch (...) {
            // A refused allocation: the threads that started end their items,
            // none takes another, and the failure goes to the caller.
            const std::lock_guard<std::mutex> hold(m);
            failed_item = -1;
            failure = std::current_exception();
            failed.store(true, std::memory_order_relaxed);
            break;
        }
    }
    work(0);
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

namespace {

/// One kept thread: it waits for a job, runs it under the caller's
/// floating-point environment and says so. Never destroyed: its thread
/// waits on it until the process ends.
struct Slot {
    std::mutex m;
    std::condition_variable cv;
    const std::function<void(int)>* job = nullptr; // null while it waits
    int worker = 0;
    std::fenv_t env{};
    std::exception_ptr error;
};

/// The kept threads not in use. Never destroyed: its threads wait on it
/// until the process ends. `idle` always has room for every slot made or
/// being made (its room is reserved and the slot counted under one hold),
/// so that handing slots back never allocates, whatever the callers at once.
struct Pool {
    std::mutex m;
    std::vector<Slot*> idle;
    std::size_t made = 0;     // slots whose thread waits on them
    std::size_t starting = 0; // slots whose thread is being started
};

Pool& pool() {
    static Pool* const p = new Pool;
    return *p;
}

void serve(Slot* s) {
    std::unique_lock lock(s->m);
    for (;;) {
        s->cv.wait(lock, [s] { return s->job != nullptr; });
        const std::function<void(int)>* job = s->job;
        const int w = s->worker;
        std::fesetenv(&s->env);
        lock.unlock();
        std::exception_ptr error;
        try {
            (*job)(w);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        s->error = error;
        s->job = nullptr;
        s->cv.notify_all();
    }
}

/// Hands `slots` back to the pool; never allocates.
void give_back(const std::vector<Slot*>& slots) {
    Pool& p = pool();
    const std::lock_guard<std::mutex> hold(p.m);
    for (Slot* s : slots) p.idle.push_back(s);
}

/// A slot with a thread of its own that waits on it, or nullptr where the
/// system refused the thread (noted). A refused allocation throws before any
/// thread waits on the new slot.
Slot* start_slot() {
    Pool& p = pool();
    auto s = std::make_unique<Slot>();
    {
        const std::lock_guard<std::mutex> hold(p.m);
        p.idle.reserve(p.made + p.starting + 1);
        ++p.starting;
    }
    bool started = false;
    try {
        check_seam();
        std::thread(serve, s.get()).detach();
        started = true;
    } catch (const std::system_error& e) {
        // The process's task limit: fewer workers.
        note_refused_start(start_error(e));
    } catch (...) {
        const std::lock_guard<std::mutex> hold(p.m);
        --p.starting;
        throw;
    }
    const std::lock_guard<std::mutex> hold(p.m);
    --p.starting;
    if (!started) return nullptr;
    ++p.made;
    return s.release();
}

} // namespace

int kept_threads() {
    Pool& p = pool();
    const std::lock_guard<std::mutex> hold(p.m);
    return static_cast<int>(p.made);
}

int run_together(int count, const std::function<void(int worker)>& worker) {
    if (count <= 1) {
        worker(0);
        return 1;
    }
    const auto wanted = static_cast<std::size_t>(count - 1);
    std::vector<Slot*> mine;
    mine.reserve(wanted);
    {
        Pool& p = pool();
        const std::lock_guard<std::mutex> hold(p.m);
        while (mine.size() < wanted && !p.idle.empty()) {
            mine.push_back(p.idle.back());
            p.idle.pop_back();
        }
    }
    try {
        while (mine.size() < wanted) {
            Slot* s = start_slot();
            if (s == nullptr) break;
            mine.push_back(s);
        }
    } catch (...) {
        // No job was handed out yet: the threads started wait in the pool.
        give_back(mine);
        throw;
    }
    for (std::size_t k = 0; k < mine.size(); ++k) {
        Slot& s = *mine[k];
        const std::lock_guard<std::mutex> hold(s.m);
        s.job = &worker;
        s.worker = static_cast<int>(k) + 1;
        std::fegetenv(&s.env);
        s.cv.notify_all();
    }
    std::exception_ptr failure;
    try {
        worker(0);
    } catch (...) {
        failure = std::current_exception();
    }
    for (Slot* s : mine) {
        std::unique_lock lock(s->m);
        s->cv.wait(lock, [s] { return s->job == nullptr; });
        if (!failure && s->error) failure = s->error;
        s->error = nullptr;
    }
    const int ran = static_cast<int>(mine.size()) + 1;
    give_back(mine);
    if (failure) std::rethrow_exception(failure);
    return ran;
}

} // namespace zuno::team
