// Room made at once in a thread's heap: after the call the thread's heap is
// open (read-write in the process's map) for the bytes asked, though every
// page of the room is still to come in, and the small blocks that follow
// fill it without opening the heap further.
#include "support/memory.hpp"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zuno {
namespace {

/// The read-write mapping of the process that holds address `a`: [first, last), or {0, 0}.
struct Mapping {
    std::uintptr_t first = 0, last = 0;
};
Mapping mapping_of(const void* p) {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms;
        in >> range >> perms;
        const std::size_t dash = range.find('-');
        const std::uintptr_t first = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uintptr_t last = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (a >= first && a < last) return perms.rfind("rw", 0) == 0 ? Mapping{first, last} : Mapping{};
    }
    return {};
}

#if defined(__GLIBC__)
/// Sets the C library's trim threshold for the scope and puts its default
/// (128 KiB) back after it, for the tests that run after in the same process.
struct TrimThreshold {
    explicit TrimThreshold(int bytes) { set(bytes); }
    ~TrimThreshold() { set(128 << 10); }
    TrimThreshold(const TrimThreshold&) = delete;
    TrimThreshold& operator=(const TrimThreshold&) = delete;
    static void set(int bytes) { mallopt(M_TRIM_THRESHOLD, bytes); }
};
#endif

bool strict_overcommit() {
    std::ifstream f("/proc/sys/vm/overcommit_memory");
    int mode = 0;
    return (f >> mode) && mode == 2;
}

/// What a thread of its own saw of its heap: the mapping of its first block
/// before and after the room was made for `room` bytes, the pages of the room
/// that came in, and the mapping once small blocks filled three quarters of
/// the room.
struct RoomSeen {
    Mapping before, after, filled;
    std::uintptr_t probe = 0, last_block = 0;
    std::size_t resident = 0, room_pages = 0;
};

void see_room(std::size_t room, RoomSeen& s) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Records of 144 bytes.
    constexpr std::size_t kBlock = 144;
    const std::size_t count = room / 4 * 3 / (kBlock + 16);
    void* first = std::malloc(kBlock);
    s.probe = reinterpret_cast<std::uintptr_t>(first);
    s.before = mapping_of(first);
    reserve_heap_room(room);
    s.after = mapping_of(first);
    const std::uintptr_t from = (s.probe + page) / page * page;
    if (s.after.last > from) {
        s.room_pages = (s.after.last - from) / page;
        std::vector<unsigned char> in(s.room_pages);
        if (mincore(reinterpret_cast<void*>(from), s.after.last - from, in.data()) == 0)
            for (unsigned char c : in) s.resident += c & 1;
    }
    std::vector<void*> blocks;
    blocks.reserve(count);
    for (std::size_t k = 0; k < count; ++k) blocks.push_back(std::malloc(kBlock));
    for (void* b : blocks) s.last_block = std::max(s.last_block, reinterpret_cast<std::uintptr_t>(b));
    s.filled = mapping_of(first);
    for (void* b : blocks) std::free(b);
    std::free(first);
}

TEST(HeapRoom, ATeamThreadsHeapIsOpenedForTheBytesAskedWithoutTheirPagesAndTheBlocksThatFollowFitInIt) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the room is made in the C library's thread heaps only";
#else
    if (strict_overcommit()) GTEST_SKIP() << "strict overcommit: the C library closes a heap's freed room";
    constexpr std::size_t kRoom = std::size_t{8} << 20;
    // The freed top of a heap given back to the system at once (the C
    // library's first threshold) or kept: the room stays open either way,
    // and where it is kept its pages are still to come in. Each case on a
    // thread of its own, the first still there while the second runs, so
    // that each has a new heap.
    struct Case {
        const char* what;
        int trim_threshold;
    };
    const Case cases[] = {{"freed top given back", 128 << 10}, {"freed top kept", 1 << 30}};
    RoomSeen seen[2];
    std::promise<void> end;
    std::shared_future<void> ended = end.get_future().share();
    std::vector<std::thread> threads;
    const TrimThreshold restored(cases[0].trim_threshold);
    for (int c = 0; c < 2; ++c) {
        TrimThreshold::set(cases[c].trim_threshold);
        std::promise<void> seen_now;
        std::future<void> done = seen_now.get_future();
        threads.emplace_back([&, c, p = std::move(seen_now)]() mutable {
            see_room(kRoom, seen[c]);
            p.set_value();
            ended.wait();
        });
        done.wait();
    }
    end.set_value();
    for (std::thread& t : threads) t.join();
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(cases[c].what);
        const RoomSeen& s = seen[c];
        ASSERT_NE(s.before.last, 0u) << "the thread's first block lies in no read-write mapping";
        EXPECT_LT(s.before.last, s.probe + kRoom) << "the new heap is open that far already: the case shows nothing";
        EXPECT_GE(s.after.last, s.probe + kRoom) << "the heap is not open for the bytes asked";
        // At most the allocator's word of each step has come in.
        EXPECT_LE(s.resident, s.room_pages / 16)
            << "the room's pages came in: " << s.resident << " of " << s.room_pages;
        // The blocks that follow lie in the room, which opened no further.
        EXPECT_LT(s.last_block, s.after.last);
        EXPECT_EQ(s.filled.first, s.after.first);
        EXPECT_EQ(s.filled.last, s.after.last);
    }
#endif
}

TEST(HeapRoom, NothingIsOpenedOnTheFirstThreadNorForNoBytes) {
#if defined(__GLIBC__)
    // The first thread's blocks come from the heap at the program break,
    // which keeps what it grew by from now on: room made there would show.
    const TrimThreshold kept(1 << 30);
#endif
    void* first = std::malloc(144);
    const Mapping before = mapping_of(first);
    reserve_heap_room(std::size_t{8} << 20);
    EXPECT_EQ(mapping_of(first).last, before.last);
    std::free(first);
    Mapping team_before, team_after;
    std::thread([&] {
        void* p = std::malloc(144);
        team_before = mapping_of(p);
        reserve_heap_room(0);
        team_after = mapping_of(p);
        std::free(p);
    }).join();
    EXPECT_EQ(team_after.last, team_before.last);
}

} // namespace
} // namespace zuno
