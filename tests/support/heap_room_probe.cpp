// Makes room in the heaps of threads of a process started for the purpose
// and writes what they saw (heap_room_seen.hpp), for the heap-room tests.
// Their checks need a process of its own, for two reasons of the C library:
// a new thread is handed the heap (arena) of a thread that has ended, already
// open and partly in memory, before it gets a new one, so in the test program
// a thread's heap shows what the tests before it did there; and setting a
// threshold of the heap (mallopt) turns the library's adaptive thresholds off
// for the rest of the process, with no call that turns them on again. Here
// no thread ends before the threads measured, each of which gets a new heap,
// and the thresholds set end with the process.
//
// Usage: zuno_heap_room_probe team | first
//   team:  room for 8 MiB on a team thread, the freed top given back at once
//          and kept (one RoomSeen line each);
//   first: room for 8 MiB on the first thread, and for no bytes on a team
//          thread (one FirstThreadSeen line).
#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/heap_room_seen.hpp"
#include "support/memory.hpp"

namespace {

using zuno::test::FirstThreadSeen;
using zuno::test::Mapping;
using zuno::test::RoomSeen;

constexpr std::size_t kRoom = std::size_t{8} << 20;

/// The read-write mapping of the process that holds address `a`, or {0, 0}.
Mapping mapping_of(std::uintptr_t a) {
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

/// Sets the size of a freed heap top above which the C library gives it back.
void set_trim_threshold([[maybe_unused]] int bytes) {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, bytes);
#endif
}

/// Makes room for `room` bytes in the calling thread's heap and fills three
/// quarters of it with records of 144 bytes.
RoomSeen see_room(std::size_t room) {
    RoomSeen s;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    constexpr std::size_t kBlock = 144;
    const std::size_t count = room / 4 * 3 / (kBlock + 16);
    void* first = std::malloc(kBlock);
    s.probe = reinterpret_cast<std::uintptr_t>(first);
    s.before = mapping_of(reinterpret_cast<std::uintptr_t>(first));
    zuno::reserve_heap_room(room);
    s.after = mapping_of(reinterpret_cast<std::uintptr_t>(first));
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
    s.filled = mapping_of(reinterpret_cast<std::uintptr_t>(first));
    for (void* b : blocks) std::free(b);
    std::free(first);
    return s;
}

/// Each case on a thread of its own, the first still there while the second
/// runs, so that each has a new heap.
void team() {
    const int trim_thresholds[] = {128 << 10, 1 << 30}; // the library's first threshold, and kept
    RoomSeen seen[2];
    std::promise<void> end;
    std::shared_future<void> ended = end.get_future().share();
    std::vector<std::thread> threads;
    for (int c = 0; c < 2; ++c) {
        set_trim_threshold(trim_thresholds[c]);
        std::promise<void> seen_now;
        std::future<void> done = seen_now.get_future();
        threads.emplace_back([&, c, p = std::move(seen_now)]() mutable {
            seen[c] = see_room(kRoom);
            p.set_value();
            ended.wait();
        });
        done.wait();
    }
    end.set_value();
    for (std::thread& t : threads) t.join();
    for (const RoomSeen& s : seen) std::cout << s;
}

/// The first thread's blocks come from the heap at the program break, which
/// keeps what it grows by from now on: room made there would show.
void first() {
    FirstThreadSeen s;
    set_trim_threshold(1 << 30);
    void* block = std::malloc(144);
    s.before = mapping_of(reinterpret_cast<std::uintptr_t>(block));
    zuno::reserve_heap_room(kRoom);
    s.after = mapping_of(reinterpret_cast<std::uintptr_t>(block));
    std::free(block);
    std::thread([&] {
        void* p = std::malloc(144);
        s.team_before = mapping_of(reinterpret_cast<std::uintptr_t>(p));
        zuno::reserve_heap_room(0);
        s.team_after = mapping_of(reinterpret_cast<std::uintptr_t>(p));
        std::free(p);
    }).join();
    std::cout << s;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode == "team") {
        team();
    } else if (mode == "first") {
        first();
    } else {
        std::cerr << "usage: zuno_heap_room_probe team|first\n";
        return 2;
    }
    return std::cout.flush() ? 0 : 1;
}
