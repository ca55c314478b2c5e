// The releases beside the run: storage handed to free_beside freed on a
// thread of its own, and the pages of a large block given back on the run's
// threads before the block is freed.
#include "support/memory.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "support/thread_team.hpp"

namespace zuno {

namespace {

/// The thread that frees what free_beside hands it; joined by the next
/// release, a look at the memory available, a refused request or the end
/// of the process.
struct ReleaseThread {
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> pending{false};
    ~ReleaseThread() { finish_frees_beside(); }
};

ReleaseThread& release_thread() {
    static ReleaseThread r;
    return r;
}

/// True on the release thread: what it frees itself goes here and now (it is
/// beside the run already), and it waits for no release (the one running is
/// its own).
thread_local bool on_release_thread = false;

} // namespace

void detail::free_held(std::unique_ptr<HeldStorage> held, bool beside, bool trim) noexcept {
    if (beside && !on_release_thread) {
        finish_frees_beside();
        ReleaseThread& r = release_thread();
        const std::lock_guard<std::mutex> lock(r.mutex);
        try {
            r.thread = std::thread([h = held.get(), trim] {
                on_release_thread = true;
                delete h;
                if (trim) malloc_trim(0);
            });
            static_cast<void>(held.release()); // the thread deletes it
            r.pending.store(true, std::memory_order_release);
            return;
        } catch (...) {
            // No thread (refused, or no memory for its start): freed here.
        }
    }
    held.reset();
    if (trim) malloc_trim(0);
}

void finish_frees_beside() {
    // Before the lock: a caller joining the release thread may hold it.
    if (on_release_thread) return;
    ReleaseThread& r = release_thread();
    if (!r.pending.load(std::memory_order_acquire)) return;
    // Joined under the lock: a second caller waits for the same release.
    const std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.thread.joinable()) return;
    r.thread.join();
    r.pending.store(false, std::memory_order_release);
}

bool frees_beside_pending() { return release_thread().pending.load(std::memory_order_acquire); }

void drop_pages(void* p, std::size_t bytes, int threads) noexcept {
    if (p == nullptr || threads < 2 || bytes < 2 * kDropPageBytes) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (at + page - 1) / page * page;
    const std::uintptr_t last = (at + bytes) / page * page;
    if (last <= first) return;
    const std::uintptr_t span = last - first;
    const auto pieces = static_cast<int64_t>((span + kDropPageBytes - 1) / kDropPageBytes);
    try {
        team::for_each(std::min<int64_t>(threads, pieces), pieces, [&](int64_t k, int) {
            const std::uintptr_t b = first + static_cast<std::uintptr_t>(k) * kDropPageBytes;
            const std::uintptr_t e = std::min(b + kDropPageBytes, last);
            // A refusal leaves the pages to the block's release.
            static_cast<void>(madvise(reinterpret_cast<void*>(b), e - b, MADV_DONTNEED));
        });
    } catch (...) {
        // A team that could not start: the block's release gives the rest back.
    }
}

} // namespace zuno
