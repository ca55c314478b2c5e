// Room made at once in a thread's heap: after the call the thread's heap is
// open (read-write in the process's map) for the bytes asked, though every
// page of the room is still to come in, and the small blocks that follow
// fill it without opening the heap further. The heaps are measured in a
// process of their own (heap_room_probe.cpp says why), started afresh for
// each test.
#include "support/memory.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/heap_room_seen.hpp"

namespace zuno {
namespace {

using test::FirstThreadSeen;
using test::RoomSeen;

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
bool strict_overcommit() {
    std::ifstream f("/proc/sys/vm/overcommit_memory");
    int mode = 0;
    return (f >> mode) && mode == 2;
}
#endif

/// What the heap-room probe wrote in a new process for `mode`; a failure of
/// the test where it could not be run or did not end well.
std::string probe_output(const std::string& mode) {
    const std::string command = std::string("'") + ZUNO_HEAP_ROOM_PROBE + "' " + mode;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        ADD_FAILURE() << "cannot start " << command;
        return {};
    }
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    const int status = ::pclose(p);
    if (status != 0) ADD_FAILURE() << command << " ended with wait status " << status << ", wrote: " << out;
    return out;
}

TEST(HeapRoom, ATeamThreadsHeapIsOpenedForTheBytesAskedWithoutTheirPagesAndTheBlocksThatFollowFitInIt) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the room is made in the C library's thread heaps only";
#else
    if (strict_overcommit()) GTEST_SKIP() << "strict overcommit: the C library closes a heap's freed room";
    constexpr std::size_t kRoom = std::size_t{8} << 20;
    // The freed top of a heap given back to the system at once (the C
    // library's first threshold) or kept: the room stays open either way,
    // and where it is kept its pages are still to come in.
    const char* const cases[] = {"freed top given back", "freed top kept"};
    std::istringstream out(probe_output("team"));
    for (const char* what : cases) {
        SCOPED_TRACE(what);
        RoomSeen s;
        ASSERT_TRUE(out >> s) << "the probe wrote no line for the case";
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
    // The probe keeps the first thread's freed heap top (a trim threshold
    // of 1 GiB), so that room made there would show. Not in the test
    // program: setting a threshold turns the C library's adaptive ones off
    // for the rest of the process, and no call turns them on again.
    std::istringstream out(probe_output("first"));
    FirstThreadSeen s;
    ASSERT_TRUE(out >> s) << "the probe wrote no line";
    ASSERT_NE(s.before.last, 0u) << "the first thread's block lies in no read-write mapping";
    EXPECT_EQ(s.after.last, s.before.last) << "room was made on the first thread";
    ASSERT_NE(s.team_before.last, 0u) << "the team thread's block lies in no read-write mapping";
    EXPECT_EQ(s.team_after.last, s.team_before.last) << "room was made for no bytes";
}

} // namespace
} // namespace zuno
