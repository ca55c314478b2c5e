#include "support/thread_team.hpp"
#include "platform/fpu.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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

} // namespace
} // namespace zuno
