// Releases beside the run: storage freed on a thread of its own and waited
// for by whatever needs the memory, and the pages of a large block given back
// on several threads.
#include "support/memory.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace zuno {
namespace {

/// What the freed objects' destructors saw, in the order they ran.
struct Journal {
    std::mutex m;
    std::vector<int> freed;
    std::vector<std::thread::id> on;
};

/// Storage that takes a while to free and says so in a journal; a moved-from
/// one frees nothing.
struct SlowStorage {
    SlowStorage(Journal* j, int id) : journal(j), tag(id) {}
    SlowStorage(SlowStorage&& o) noexcept : journal(o.journal), tag(o.tag) { o.journal = nullptr; }
    SlowStorage& operator=(SlowStorage&&) = delete;
    ~SlowStorage() {
        if (journal == nullptr) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const std::lock_guard<std::mutex> hold(journal->m);
        journal->freed.push_back(tag);
        journal->on.push_back(std::this_thread::get_id());
    }
    Journal* journal;
    int tag;
};

std::size_t freed_count(Journal& j) {
    const std::lock_guard<std::mutex> hold(j.m);
    return j.freed.size();
}

TEST(ReleaseBeside, StorageGoesOnItsOwnThreadOneReleaseAfterTheOtherAndIsWaitedFor) {
    Journal j;
    free_beside(SlowStorage(&j, 1), true);
    EXPECT_TRUE(frees_beside_pending());
    // The second waits for the first before it is handed over.
    free_beside(SlowStorage(&j, 2), true);
    EXPECT_EQ(freed_count(j), 1u);
    finish_frees_beside();
    EXPECT_FALSE(frees_beside_pending());
    ASSERT_EQ(j.freed, (std::vector<int>{1, 2}));
    for (const std::thread::id& t : j.on) EXPECT_NE(t, std::this_thread::get_id());
    finish_frees_beside(); // nothing pending: returns at once
}

TEST(ReleaseBeside, ALookAtTheMemoryAvailableWaitsForThePendingRelease) {
    Journal j;
    free_beside(SlowStorage(&j, 3), true);
    EXPECT_GT(available_memory().bytes, 0.0);
    EXPECT_EQ(freed_count(j), 1u);
    EXPECT_FALSE(frees_beside_pending());
}

TEST(ReleaseBeside, WithoutAThreadTheStorageGoesHereAndNow) {
    Journal j;
    std::vector<double> big(1 << 20, 1.0);
    const double* was = big.data();
    free_beside(std::move(big), false, true);
    EXPECT_TRUE(big.empty()); // moved out, not copied
    EXPECT_NE(big.data(), was);
    free_beside(SlowStorage(&j, 4), false);
    EXPECT_FALSE(frees_beside_pending());
    ASSERT_EQ(j.freed, (std::vector<int>{4}));
    EXPECT_EQ(j.on[0], std::this_thread::get_id());
}

/// Storage whose destructor, on the release thread, waits for the releases
/// beside the run and then hands one more over.
struct StorageThatFreesAgain {
    explicit StorageThatFreesAgain(Journal* j) : journal(j) {}
    StorageThatFreesAgain(StorageThatFreesAgain&& o) noexcept : journal(o.journal) { o.journal = nullptr; }
    StorageThatFreesAgain& operator=(StorageThatFreesAgain&&) = delete;
    ~StorageThatFreesAgain() {
        if (journal == nullptr) return;
        finish_frees_beside();
        free_beside(SlowStorage(journal, 6), true);
        const std::lock_guard<std::mutex> hold(journal->m);
        journal->freed.push_back(5);
        journal->on.push_back(std::this_thread::get_id());
    }
    Journal* journal;
};

TEST(ReleaseBeside, TheReleaseThreadWaitsForNothingAndFreesWhatItHandsOverItself) {
    Journal j;
    free_beside(StorageThatFreesAgain(&j), true);
    // Left to run alone: a release thread that joined itself, or handed over
    // a release while still joinable, would end the process here.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (freed_count(j) < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    finish_frees_beside();
    EXPECT_FALSE(frees_beside_pending());
    ASSERT_EQ(j.freed, (std::vector<int>{6, 5})); // the inner one freed there and then
    EXPECT_EQ(j.on[0], j.on[1]);
    EXPECT_NE(j.on[0], std::this_thread::get_id());
    // The release thread is joined: the next release starts a thread of its own.
    free_beside(SlowStorage(&j, 7), true);
    finish_frees_beside();
    ASSERT_EQ(j.freed, (std::vector<int>{6, 5, 7}));
    EXPECT_NE(j.on[2], std::this_thread::get_id());
}

/// A mapping of `pages` pages filled with 0xAB, unmapped at the end.
struct FilledMapping {
    explicit FilledMapping(std::size_t pages) : bytes(pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
        if (base != nullptr) std::memset(base, 0xAB, bytes);
    }
    ~FilledMapping() {
        if (base != nullptr) munmap(base, bytes);
    }
    std::size_t bytes;
    unsigned char* base;
};

TEST(ReleaseBeside, DroppedPagesReadZeroAndTheBytesAroundThemKeepTheirValues) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t piece_pages = kDropPageBytes / page;
    struct Case {
        const char* what;
        std::size_t pages;  // of the mapping
        std::size_t head;   // bytes before the block, from the mapping's start
        std::size_t tail;   // bytes after it, to the mapping's end
        int threads;
        bool dropped;
    };
    const Case cases[] = {
        {"three threads, unaligned ends", 2 * piece_pages + 5, 8, 24, 3, true},
        {"more threads than pieces", 2 * piece_pages + 1, 0, 0, 8, true},
        {"one thread", 2 * piece_pages + 5, 8, 24, 1, false},
        {"below two pieces", 2 * piece_pages - 1, 0, 0, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilledMapping m(c.pages);
        ASSERT_NE(m.base, nullptr);
        unsigned char* block = m.base + c.head;
        const std::size_t bytes = m.bytes - c.head - c.tail;
        drop_pages(block, bytes, c.threads);
        // The whole pages inside the block, and the partial pages at its ends.
        const std::size_t first = (c.head + page - 1) / page * page;
        const std::size_t last = (m.bytes - c.tail) / page * page;
        std::size_t wrong = 0;
        for (std::size_t k = 0; k < m.bytes; k += 8) {
            const bool inside = k >= first && k < last;
            const unsigned char want = inside && c.dropped ? 0x00 : 0xAB;
            if (m.base[k] != want || m.base[k + 7] != want) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
    }
}

} // namespace
} // namespace zuno
