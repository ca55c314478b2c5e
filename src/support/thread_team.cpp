#include "support/thread_team.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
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
    auto work = [&](int worker) {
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

} // namespace zuno::team
