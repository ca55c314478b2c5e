// A request the system refuses: the bookkeeping of the program's allocation
// functions, the hold of the run's requests below its cgroup limit, the
// reserve the stop takes its room from, and the text of the stop.
#include "support/refused_memory.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "support/memory.hpp"

namespace zuno {

namespace {

/// Bytes of the request that began the latest run of refusals (0: none).
std::atomic<std::size_t> g_first_refused{0};
/// Whether the run's own check against its cgroup limit refused that request.
std::atomic<bool> g_first_by_guard{false};

/// The reserve the stop of a run refused memory takes its room from.
std::atomic<void*> g_reserve{nullptr};

} // namespace

namespace detail {
std::atomic<bool> refusing{false};
std::atomic<bool> cgroup_watched{false};
std::atomic<bool> cgroup_near{false};
void allocation_refused(std::size_t bytes, bool by_guard) {
    if (refusing.exchange(true, std::memory_order_relaxed)) return;
    g_first_refused.store(bytes, std::memory_order_relaxed);
    g_first_by_guard.store(by_guard, std::memory_order_relaxed);
}
bool within_cgroup_limit(std::size_t bytes) {
    double room = cgroup_room(memory_root());
    if (room < 0.0) return true;
    double left = room - static_cast<double>(bytes);
    // A refusal ends the run: the figures of one look, read one file after
    // another while pages come and go, are read again first.
    if (left < kCgroupMarginBytes) {
        room = cgroup_room(memory_root());
        if (room < 0.0) return true;
        left = room - static_cast<double>(bytes);
    }
    cgroup_near.store(left < 2.0 * kCgroupMarginBytes, std::memory_order_relaxed);
    return kCgroupMarginBytes <= left;
}
} // namespace detail

bool refusal_explained(double asked, const AvailableMemory& now) { return !(asked + kHeapGrowthBytes <= now.bytes); }

std::size_t refused_request_bytes() { return g_first_refused.load(std::memory_order_relaxed); }

bool refused_below_the_cgroup_limit() { return refused_request_bytes() != 0 && g_first_by_guard.load(); }

void watch_cgroup_limit() {
    const double room = detail::cgroup_room(detail::memory_root());
    detail::cgroup_watched.store(room >= 0.0 && room < physical_memory_bytes());
}

void forget_refused_requests() {
    detail::refusing.store(false, std::memory_order_relaxed);
    g_first_refused.store(0, std::memory_order_relaxed);
    g_first_by_guard.store(false, std::memory_order_relaxed);
}

void keep_stop_reserve() {
    // The stop reads the figures below the root without allocating: the root's text exists by then.
    detail::memory_root();
    if (g_reserve.load() != nullptr) return;
    void* block = ::mmap(nullptr, kStopReserveBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
    void* none = nullptr;
    if (!g_reserve.compare_exchange_strong(none, block)) ::munmap(block, kStopReserveBytes);
}

bool stop_reserve_kept() { return g_reserve.load() != nullptr; }

void release_stop_reserve() {
    if (void* block = g_reserve.exchange(nullptr)) ::munmap(block, kStopReserveBytes);
}

std::string_view refused_memory_text(char* out, std::size_t size) {
    const std::size_t asked = refused_request_bytes();
    const AvailableMemory now = available_memory();
    char left[128];
    available_memory_text_into(left, sizeof left, now);
    int made = 0;
    if (refused_below_the_cgroup_limit()) {
        made = std::snprintf(out, size,
                             " OUT OF MEMORY: THE RUN ASKED FOR %.3G BYTES, BUT %s, OF WHICH IT KEEPS %.3G FOR THE "
                             "LIBRARIES' OWN MEMORY (THE KERNEL ENDS A RUN THAT GOES PAST ITS CGROUP MEMORY LIMIT)",
                             static_cast<double>(asked), left, kCgroupMarginBytes);
    } else if (asked == 0) {
        // A refusal whose size the run does not know: the least room names the limit.
        made = now.bound == MemoryBound::machine
                   ? std::snprintf(out, size, " OUT OF MEMORY: THE RUN NEEDS MORE MEMORY THAN THE MACHINE GIVES IT: %s",
                                   left)
                   : std::snprintf(out, size, " OUT OF MEMORY: THE SYSTEM REFUSED MEMORY THE RUN ASKED FOR: %s", left);
    } else if (refusal_explained(static_cast<double>(asked), now)) {
        // The figures after the refusal: the limit they leave short of the request refused it.
        made = now.bound == MemoryBound::machine
                   ? std::snprintf(out, size,
                                   " OUT OF MEMORY: THE RUN NEEDS MORE MEMORY THAN THE MACHINE GIVES IT: THE SYSTEM "
                                   "REFUSED THE %.3G BYTES IT ASKED FOR: %s",
                                   static_cast<double>(asked), left)
                   : std::snprintf(out, size, " OUT OF MEMORY: THE SYSTEM REFUSED THE %.3G BYTES THE RUN ASKED FOR: %s",
                                   static_cast<double>(asked), left);
    } else {
        made = std::snprintf(out, size,
                             " OUT OF MEMORY: THE SYSTEM REFUSED THE %.3G BYTES THE RUN ASKED FOR THOUGH %s (THE "
                             "KERNEL'S OVERCOMMIT POLICY OR ANOTHER PROCESS TOOK IT)",
                             static_cast<double>(asked), left);
    }
    return {out, made < 0 ? 0 : std::min(static_cast<std::size_t>(made), size > 0 ? size - 1 : 0)};
}

} // namespace zuno
