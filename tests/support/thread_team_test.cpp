#include "platform/fpu.hpp"
#include "support/thread_team.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "test_util.hpp"

namespace zuno {
namespace {

TEST(ThreadTeam, EveryItemRunsOnceAtEveryThreadCount) {
    for (int threads : {1, 2, 3, 8, 64}) {
        for (int64_t count : {0, 1, 2, 7, 1000}) {
            std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
            std::atomic<int> max_worker{0};
            team::for_each(threads, count, [&](int64_t k, int w) {
                runs[static_cast<size_t>(k)].fetch_add(1);
                int m = max_worker.load();
                while (w > m && !max_worker.compare_exchange_weak(m, w)) {
                }
            });
            for (int64_t k = 0; k < count; ++k) EXPECT_EQ(runs[static_cast<size_t>(k)].load(), 1) << threads << " " << k;
            EXPECT_LT(max_worker.load(), std::max<int64_t>(1, std::min<int64_t>(threads, count)));
        }
    }
}

TEST(ThreadTeam, OneThreadRunsTheItemsInOrderOnTheCaller) {
    std::vector<int64_t> order;
    team::for_each(1, 5, [&](int64_t k, int w) {
        EXPECT_EQ(w, 0);
        order.push_back(k);
    });
    EXPECT_EQ(order, (std::vector<int64_t>{0, 1, 2, 3, 4}));
}

TEST(ThreadTeam, TheLowestFailingItemIsRethrownAfterEveryItemBelowItRan) {
    // Items 1 and 2 fail together: both wait until both have started (the
    // team takes items 0 .. threads - 1 at once), then one throws and the
    // other throws after it, the higher first or the lower first. Whichever
    // failure the team meets first or last, item 1's is rethrown.
    for (int threads : {2, 4}) {
        for (const bool higher_first : {true, false}) {
            SCOPED_TRACE(std::to_string(threads) + (higher_first ? " threads, higher first" : " threads, lower first"));
            std::vector<std::atomic<int>> runs(200);
            std::atomic<int> started{0};
            std::atomic<bool> first_thrown{false};
            std::atomic<bool> together{true};
            const int64_t first = higher_first ? 2 : 1;
            auto wait_for = [&](const std::function<bool()>& done) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!done())
                    if (std::chrono::steady_clock::now() > until) return false;
                return true;
            };
            try {
                team::for_each(threads, 200, [&](int64_t k, int) {
                    runs[static_cast<size_t>(k)] = 1;
                    if (k != 1 && k != 2) return;
                    started.fetch_add(1);
                    if (!wait_for([&] { return started.load() == 2; })) together = false;
                    if (k == first) {
                        first_thrown = true;
                    } else {
                        // After the first failure, and late enough that the
                        // team has taken it in.
                        if (!wait_for([&] { return first_thrown.load(); })) together = false;
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    }
                    throw std::runtime_error("item " + std::to_string(k));
                });
                FAIL() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "item 1");
            }
            EXPECT_TRUE(together.load()) << "items 1 and 2 did not run at the same time";
            EXPECT_EQ(runs[0].load(), 1);
            EXPECT_EQ(runs[2].load(), 1);
        }
    }
    // On one thread the items run in order: the first failure ends the loop.
    std::vector<int> ran;
    try {
        team::for_each(1, 200, [&](int64_t k, int) {
            ran.push_back(static_cast<int>(k));
            if (k == 37 || k == 150) throw std::runtime_error("item " + std::to_string(k));
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "item 37");
    }
    EXPECT_EQ(ran.size(), 38u);
}

TEST(ThreadTeam, SplitCoversTheRangeInPiecesThatDifferByOne) {
    for (int64_t n : {0, 1, 5, 100, 101}) {
        for (int64_t p : {1, 2, 3, 7}) {
            const team::Split s{n, p};
            EXPECT_EQ(s.begin(0), 0);
            EXPECT_EQ(s.end(p - 1), n);
            for (int64_t k = 0; k < p; ++k) {
                const int64_t size = s.end(k) - s.begin(k);
                EXPECT_TRUE(size == n / p || size == n / p + 1) << n << " " << p << " " << k;
            }
        }
    }
}

} // namespace
} // namespace zuno

namespace zuno {
namespace {

TEST(ThreadTeam, RunTogetherRunsItsWorkersAtOnceOnThreadsItKeepsForLaterCalls) {
    // The workers meet: each waits until all have arrived, which only
    // threads running at the same time can do (with a time-out, so that a
    // failure fails rather than hangs). The second call gets the first
    // call's threads again.
    auto call = [](int count) {
        std::vector<std::thread::id> ids(static_cast<size_t>(count));
        std::atomic<int> arrived{0};
        std::atomic<bool> met{true};
        const int ran = team::run_together(count, [&](int w) {
            ids[static_cast<size_t>(w)] = std::this_thread::get_id();
            arrived.fetch_add(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (arrived.load() < count)
                if (std::chrono::steady_clock::now() > until) {
                    met = false;
                    break;
                }
        });
        EXPECT_EQ(ran, count);
        EXPECT_TRUE(met.load());
        EXPECT_EQ(ids[0], std::this_thread::get_id());
        return std::set<std::thread::id>(ids.begin() + 1, ids.end());
    };
    const std::set<std::thread::id> first = call(4);
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(call(4), first);
    EXPECT_EQ(team::run_together(1, [](int w) { EXPECT_EQ(w, 0); }), 1);
}

TEST(ThreadTeam, EveryWorkerComputesUnderTheCallersFlushToZeroMode) {
    // A subnormal product is zero on a thread that flushes and not on one
    // that does not; the caller's mode goes to every worker either way,
    // whatever mode the team's kept threads were started under.
    const unsigned caller = platform::fp_mode();
    for (const bool flush : {true, false, true}) {
        SCOPED_TRACE(flush ? "flush to zero" : "subnormals kept");
        platform::set_fp_mode(caller);
        if (flush) platform::enable_flush_to_zero();
        std::vector<int> flushed(64, -1);
        auto tiny_product = [] {
            volatile double tiny = 1e-310, one = 1.0;
            return tiny * one == 0.0 ? 1 : 0;
        };
        team::for_each(4, 64, [&](int64_t item, int) {
            flushed[static_cast<std::size_t>(item)] = tiny_product();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        std::vector<int> together(4, -1);
        team::run_together(4, [&](int w) { together[static_cast<std::size_t>(w)] = tiny_product(); });
        for (int f : flushed) EXPECT_EQ(f, flush ? 1 : 0);
        for (int f : together) EXPECT_EQ(f, flush ? 1 : 0);
    }
    platform::set_fp_mode(caller);
}

TEST(ThreadTeam, RunTogetherRethrowsAWorkersExceptionAfterAllHaveReturned) {
    std::atomic<int> returned{0};
    try {
        team::run_together(3, [&](int w) {
            if (w == 2) throw std::runtime_error("worker 2");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            returned.fetch_add(1);
        });
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "worker 2");
    }
    EXPECT_EQ(returned.load(), 2);
}

// ---------------------------------------------------------------------------
// A team whose threads the system refuses
// ---------------------------------------------------------------------------

/// Threads of the test process now, as the kernel counts them.
int process_threads() { return static_cast<int>(test::self_status_figure("Threads:")); }

/// The process's threads once a thread started here has ended. A runtime
/// may start a thread of its own at the process's first thread start (the
/// thread sanitizer does; elsewhere the BLAS's threads have come first), and
/// a joined thread stays counted until the system has taken it away.
int threads_after_a_start() {
    const int initial = process_threads();
    std::thread([] {}).join();
    int now = process_threads();
    for (int k = 0; k < 200 && now > initial; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = process_threads();
    }
    return now;
}

/// While it lives, thread starts from the `after`-th on throw `failure`.
struct RefusedStarts {
    RefusedStarts(int after, std::exception_ptr failure) {
        team::forget_refused_starts();
        team::fail_thread_starts(after, std::move(failure));
    }
    ~RefusedStarts() {
        team::fail_thread_starts(-1, nullptr);
        team::forget_refused_starts();
    }
};

std::exception_ptr task_limit() {
    return std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)));
}

TEST(ThreadTeam, AThreadTheSystemRefusesLeavesTheWorkToTheThreadsThatStarted) {
    // for_each: every item runs once, on the caller and the one thread that started.
    {
        const RefusedStarts refused(1, task_limit());
        std::vector<std::atomic<int>> runs(500);
        std::set<int> workers;
        std::mutex m;
        team::for_each(8, 500, [&](int64_t k, int w) {
            runs[static_cast<size_t>(k)].fetch_add(1);
            const std::lock_guard<std::mutex> hold(m);
            workers.insert(w);
        });
        for (int k = 0; k < 500; ++k) EXPECT_EQ(runs[static_cast<size_t>(k)].load(), 1) << k;
        EXPECT_LE(workers.size(), 2u);
        EXPECT_EQ(team::refused_starts().count, 1);
        EXPECT_EQ(team::refused_starts().error, EAGAIN);
    }
    // run_together: only the kept threads run beside the caller, every one
    // of them once, and the count it returns is theirs.
    {
        const RefusedStarts refused(0, task_limit());
        const int kept = team::kept_threads();
        std::atomic<int> calls{0};
        const int ran = team::run_together(kept + 8, [&](int) { calls.fetch_add(1); });
        EXPECT_EQ(ran, kept + 1);
        EXPECT_EQ(calls.load(), ran);
        EXPECT_EQ(team::refused_starts().count, 1);
    }
}

TEST(ThreadTeam, ARefusedAllocationWhileTheTeamStartsLeavesNoThreadOnFreedMemory) {
    const int before = threads_after_a_start();
    const int kept = team::kept_threads();
    {
        // Two new threads start, the allocation of the third is refused.
        const RefusedStarts refused(2, std::make_exception_ptr(std::bad_alloc()));
        bool thrown = false;
        bool ran = false;
        try {
            team::run_together(kept + 4, [&](int) { ran = true; });
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        EXPECT_TRUE(thrown);
        EXPECT_FALSE(ran) << "a worker ran although the team never started";
        // for_each: the threads that started end, and the refusal comes back.
        thrown = false;
        std::atomic<int> items{0};
        try {
            team::for_each(4, 1000, [&](int64_t, int) { items.fetch_add(1); });
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        EXPECT_TRUE(thrown);
        EXPECT_LT(items.load(), 1000);
    }
    EXPECT_EQ(process_threads(), before + 2);
    EXPECT_EQ(team::kept_threads(), kept + 2);
    // The two threads that started wait for later calls: a call as large as
    // the kept threads finds all of them and starts none; each worker runs once.
    std::vector<std::atomic<int>> seen(static_cast<size_t>(kept + 3));
    EXPECT_EQ(team::run_together(kept + 3, [&](int w) { seen[static_cast<size_t>(w)].fetch_add(1); }), kept + 3);
    for (int w = 0; w < kept + 3; ++w) EXPECT_EQ(seen[static_cast<size_t>(w)].load(), 1) << w;
    EXPECT_EQ(process_threads(), before + 2);
}

} // namespace
} // namespace zuno
