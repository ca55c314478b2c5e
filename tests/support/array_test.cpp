// The checked arrays keep their names through copies and renames, whatever
// the lifetime of the text they were named from, and stay small: the element
// records hold millions of them on a large model.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/array.hpp"
#include "support/stop.hpp"
#include "test_util.hpp"

namespace {

using zuno::Array1;
using zuno::Array2;

/// The console text of a stop raised by `action`, or "" when it did not stop.
template <class F>
std::string stop_text(F&& action) {
    zuno::test::ConsoleCapture cap;
    try {
        action();
    } catch (const zuno::RunStop&) {
        return cap.text();
    }
    return "";
}

TEST(Array, NamesOutliveTheTextTheyWereMadeFromAndFollowCopies) {
    std::vector<Array1<int>> arrays;
    for (int k = 1; k <= 3; ++k) {
        std::string name = "SLOT" + std::to_string(k) + "%VALUES_OF_A_LONG_NAME";
        arrays.emplace_back(name);
        name.assign(name.size(), '#'); // the text the array was named from is overwritten, then freed
    }
    arrays[1].set_name(std::string("RENAMED_") + std::string(30, 'X'));
    for (auto& a : arrays) a.allocate(2);
    const std::vector<Array1<int>> copies = arrays;
    EXPECT_EQ(copies[0].name(), "SLOT1%VALUES_OF_A_LONG_NAME");
    EXPECT_EQ(copies[1].name(), "RENAMED_" + std::string(30, 'X'));
    EXPECT_EQ(copies[2].name(), "SLOT3%VALUES_OF_A_LONG_NAME");
    EXPECT_EQ(stop_text([&] { (void)copies[2](3); }),
              " SUBSCRIPT OUT OF RANGE: array SLOT3%VALUES_OF_A_LONG_NAME, dimension 1, subscript 3 outside 1:2\n");
    Array2<double> unallocated(std::string("NOT_YET_") + "ALLOCATED");
    EXPECT_EQ(stop_text([&] { (void)unallocated(1, 1); }), " ARRAY NOT ALLOCATED: array NOT_YET_ALLOCATED\n");
}

TEST(Array, NamesMadeOnSeveralThreadsAtOnceAreOneStoredTextEach) {
    // Eight threads name arrays at the same moment: names each makes alone,
    // and names all of them make, each from text of its own (so that no
    // thread finds another's in its cache), most of them new to the run.
    constexpr int kThreads = 8, kNames = 200;
    std::vector<std::vector<Array1<int>>> made(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            for (int k = 0; k < kNames; ++k) {
                made[static_cast<std::size_t>(t)].emplace_back("CONCURRENT_SHARED_" + std::to_string(k));
                made[static_cast<std::size_t>(t)].emplace_back("CONCURRENT_OWN_" + std::to_string(t) + "_" +
                                                               std::to_string(k));
            }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kNames; ++k) {
            const Array1<int>& shared = made[static_cast<std::size_t>(t)][static_cast<std::size_t>(2 * k)];
            const Array1<int>& own = made[static_cast<std::size_t>(t)][static_cast<std::size_t>(2 * k + 1)];
            ASSERT_EQ(shared.name(), "CONCURRENT_SHARED_" + std::to_string(k));
            ASSERT_EQ(own.name(), "CONCURRENT_OWN_" + std::to_string(t) + "_" + std::to_string(k));
            // One stored text per name, whichever thread made it first.
            EXPECT_EQ(&shared.name(), &made[0][static_cast<std::size_t>(2 * k)].name());
        }
}

TEST(Array, AnArrayHeaderHoldsNoTextOfItsOwn) {
    // Name pointer, bounds and extents, the storage vector and the flag.
    EXPECT_LE(sizeof(Array1<int>), sizeof(void*) + 2 * sizeof(long) + sizeof(std::vector<int>) + sizeof(long));
}

} // namespace
