// The whole symmetric pattern by rows that the ordering builds from an upper
// triangle, against the rows of the dense symmetric pattern, also where its
// rows lie past 2^32 entries of a longer array (a pattern of billions of
// entries, of which the rows of a small one stand for the last).
#include "platform/sparse_pattern.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "test_util.hpp"

namespace {

TEST(SparsePattern, TheWholePatternByRowsIsTheTriangleAndItsTransposeInSixtyFourBitPositions) {
    // Upper triangle of order 7 by rows, from 0, a row of the diagonal alone among them.
    const int n = 7;
    const std::vector<std::vector<int>> upper = {{0, 2, 6}, {1, 2, 3}, {2, 5}, {3}, {4, 5, 6}, {5}, {6}};
    std::vector<int> cp{0}, ci;
    for (const auto& row : upper) {
        ci.insert(ci.end(), row.begin(), row.end());
        cp.push_back(static_cast<int>(ci.size()));
    }
    // The rows of the dense symmetric pattern, read across.
    std::vector<std::vector<char>> dense(n, std::vector<char>(n, 0));
    for (int r = 0; r < n; ++r)
        for (int c : upper[static_cast<std::size_t>(r)]) dense[r][c] = dense[c][r] = 1;
    std::vector<std::int64_t> starts{0};
    std::vector<int> columns;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            if (dense[r][c]) columns.push_back(c);
        starts.push_back(static_cast<std::int64_t>(columns.size()));
    }
    const auto total = static_cast<std::int64_t>(columns.size());
    ASSERT_EQ(total, 2 * static_cast<std::int64_t>(ci.size()) - n);
    // Where the rows start in a longer array: on their own, and past 2^32
    // and 2^33 entries (an address range reserved, touched only there).
    for (const std::int64_t first : {std::int64_t{0}, (std::int64_t{1} << 32) + 5, (std::int64_t{1} << 33) + 3}) {
        SCOPED_TRACE(first);
        const std::size_t bytes = static_cast<std::size_t>(first + total + 2) * sizeof(int);
        const zuno::test::ReservedRange room(bytes);
        if (room.data() == nullptr) GTEST_SKIP() << "no address range of " << bytes << " bytes";
        int* fi = static_cast<int*>(room.data());
        const int unset = -7;
        for (std::int64_t k = first; k <= first + total; ++k) fi[k] = unset;
        if (first > 0) fi[first - 1] = unset;
        else fi[total + 1] = unset;
        std::vector<std::int64_t> fp;
        zuno::platform::whole_pattern_rows(n, cp, ci, first, fp, fi);
        ASSERT_EQ(fp.size(), starts.size());
        for (std::size_t r = 0; r < starts.size(); ++r) EXPECT_EQ(fp[r], first + starts[r]) << "row " << r;
        for (std::int64_t k = 0; k < total; ++k)
            EXPECT_EQ(fi[first + k], columns[static_cast<std::size_t>(k)]) << "entry " << k;
        // Nothing is written beside the rows.
        EXPECT_EQ(fi[first + total], unset);
        EXPECT_EQ(fi[first > 0 ? first - 1 : total + 1], unset);
    }
}

} // namespace
