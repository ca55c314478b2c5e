// Room opened at once in the calling thread's heap.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "support/memory.hpp"

namespace zuno {

namespace {

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
/// Blocks of the opening: below the C library's smallest threshold of a block
/// mapped on its own (128 KiB), so that each comes from the heap.
constexpr std::size_t kRoomStep = std::size_t{124} << 10;

/// True where the system keeps a thread heap's opened room when its top is
/// freed: every overcommit mode but the strict one (2), under which the C
/// library closes the freed room again.
bool room_kept() {
    static const bool kept = [] {
        std::FILE* f = std::fopen("/proc/sys/vm/overcommit_memory", "r");
        if (f == nullptr) return false;
        int mode = 2;
        const bool read = std::fscanf(f, "%d", &mode) == 1;
        std::fclose(f);
        return read && mode != 2;
    }();
    return kept;
}
#endif

} // namespace

void reserve_heap_room(std::size_t bytes) noexcept {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The first thread's heap grows at the program break with a pad.
    if (bytes == 0 || gettid() == getpid() || !room_kept()) return;
    constexpr std::size_t kMaxSteps = kHeapRoomBytes / kRoomStep;
    const std::size_t steps = std::min(kMaxSteps, (bytes + kRoomStep - 1) / kRoomStep);
    // Blocks taken one after the other from the top of the heap open it a
    // block at a time where it needs more room, not a page at a time; freed
    // from the last on, each goes back to the top, and the heap keeps the
    // room open for the blocks that follow.
    void* block[kMaxSteps];
    std::size_t taken = 0;
    while (taken < steps) {
        void* p = std::malloc(kRoomStep);
        if (p == nullptr) break; // no room to be had: the loop's blocks come as they can
        block[taken++] = p;
    }
    while (taken > 0) std::free(block[--taken]);
#else
    static_cast<void>(bytes);
#endif
}

} // namespace zuno
