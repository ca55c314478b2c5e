#include "support/thread_team.hpp"

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zuno::team {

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
    try {
        for (int w = 1; w < workers; ++w) pool.emplace_back(work, w);
    } catch (...) {
        // No thread could be started (the process's thread or address-space
        // limit): the threads that did start and this one do the work.
    }
    work(0);
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

namespace {

/// One kept thread: it waits for a job, runs it under the caller's
/// floating-point environment and says so.
struct Slot {
    std::mutex m;
    std::condition_variable cv;
    const std::function<void(int)>* job = nullptr; // null while it waits
    int worker = 0;
    std::fenv_t env{};
    std::exception_ptr error;
};

/// The kept threads not in use. Never destroyed: its threads wait on it
/// until the process ends.
struct Pool {
    std::mutex m;
    std::vector<std::unique_ptr<Slot>> idle;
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

} // namespace

int run_together(int count, const std::function<void(int worker)>& worker) {
    if (count <= 1) {
        worker(0);
        return 1;
    }
    const auto wanted = static_cast<std::size_t>(count - 1);
    std::vector<std::unique_ptr<Slot>> mine;
    {
        Pool& p = pool();
        const std::lock_guard<std::mutex> hold(p.m);
        while (mine.size() < wanted && !p.idle.empty()) {
            mine.push_back(std::move(p.idle.back()));
            p.idle.pop_back();
        }
    }
    while (mine.size() < wanted) {
        auto s = std::make_unique<Slot>();
        try {
            std::thread(serve, s.get()).detach();
        } catch (const std::system_error&) {
            break; // the process's thread or address-space limit: fewer workers
        }
        mine.push_back(std::move(s));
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
    for (auto& s : mine) {
        std::unique_lock lock(s->m);
        s->cv.wait(lock, [&s] { return s->job == nullptr; });
        if (!failure && s->error) failure = s->error;
        s->error = nullptr;
    }
    const int ran = static_cast<int>(mine.size()) + 1;
    {
        Pool& p = pool();
        const std::lock_guard<std::mutex> hold(p.m);
        for (auto& s : mine) p.idle.push_back(std::move(s));
    }
    if (failure) std::rethrow_exception(failure);
    return ran;
}

} // namespace zuno::team
