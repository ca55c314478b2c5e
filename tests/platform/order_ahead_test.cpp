// The ordering made ahead on a thread of its own: the analysis of the same
// pattern afterwards takes it, with the pivot order and factor size of an
// analysis made without it, whether the pattern was handed over whole or as
// its upper triangle; an ordering ahead of another pattern (of the same order
// or another), one replaced by a later one or one dropped is not taken and
// leaves the analysis as it would be without.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/sparse_cholesky.hpp"

namespace {

using zuno::platform::SparseCholesky;

/// A pattern in compressed rows from 1.
struct Pattern {
    int n = 0;
    std::vector<int> ia, ja;
};

/// Three unknowns per node of a g x g x g grid, every node coupled with its
/// 26 neighbours (`faces`: with the 6 across its faces only): the whole
/// symmetric pattern (`upper` false) or its upper triangle.
Pattern grid(int g, bool upper, bool faces = false) {
    Pattern p;
    p.n = 3 * g * g * g;
    p.ia.push_back(1);
    for (int r = 0; r < p.n; ++r) {
        const int node = r / 3, i = node % g, j = node / g % g, k = node / (g * g);
        std::vector<int> cols;
        for (int dk = -1; dk <= 1; ++dk)
            for (int dj = -1; dj <= 1; ++dj)
                for (int di = -1; di <= 1; ++di) {
                    const int ii = i + di, jj = j + dj, kk = k + dk;
                    if (ii < 0 || jj < 0 || kk < 0 || ii >= g || jj >= g || kk >= g) continue;
                    if (faces && std::abs(di) + std::abs(dj) + std::abs(dk) > 1) continue;
                    const int q = ii + g * (jj + g * kk);
                    for (int b = 0; b < 3; ++b)
                        if (!upper || 3 * q + b >= r) cols.push_back(3 * q + b + 1);
                }
        std::sort(cols.begin(), cols.end());
        p.ja.insert(p.ja.end(), cols.begin(), cols.end());
        p.ia.push_back(static_cast<int>(p.ja.size()) + 1);
    }
    return p;
}

struct Analysis {
    std::vector<int> order;
    long long entries = 0;
    bool ahead = false; ///< it took the ordering made ahead
};

Analysis analyse(const Pattern& upper) {
    SparseCholesky chol;
    EXPECT_EQ(chol.analyse(upper.n, upper.ia.data(), upper.ja.data(), 1), 0);
    EXPECT_FALSE(zuno::platform::ordering_ahead_held()); // the analysis took it or freed it
    return {chol.pivot_order(), chol.predicted_nonzeros(), chol.ordered_ahead()};
}

TEST(OrderAhead, TheAnalysisTakesItForItsPatternAloneAndOrdersAsWithoutIt) {
    using zuno::platform::order_ahead;
    const Pattern upper = grid(9, true);
    const Pattern whole = grid(9, false);
    const Analysis plain = analyse(upper);
    ASSERT_FALSE(plain.ahead);
    ASSERT_EQ(plain.order.size(), static_cast<std::size_t>(upper.n));
    ASSERT_GT(plain.entries, upper.ja.size());
    // Another pattern of the same order, and one of another order.
    const Pattern same_size = grid(9, false, true);
    ASSERT_EQ(same_size.n, upper.n);
    const Pattern smaller = grid(8, false);
    // The pattern from 0.
    Pattern zero = whole;
    for (int& v : zero.ia) --v;
    for (int& v : zero.ja) --v;

    const struct {
        const char* name;
        std::vector<std::pair<const Pattern*, int>> ahead; ///< orderings started ahead, in turn, with their base
        bool finished;                                     ///< then waited for, before any other ordering
        bool taken;
    } kCases[] = {
        {"the whole pattern", {{&whole, 1}}, false, true},
        {"its upper triangle", {{&upper, 1}}, false, true},
        {"the whole pattern from 0", {{&zero, 0}}, false, true},
        {"another pattern of the same order", {{&same_size, 1}}, false, false},
        {"a pattern of another order", {{&smaller, 1}}, false, false},
        {"replaced by a later one, waited for", {{&smaller, 1}, {&whole, 1}}, true, true},
        {"replaced by a later one of another pattern", {{&whole, 1}, {&same_size, 1}}, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const auto& [p, base] : c.ahead) order_ahead(p->n, p->ia.data(), p->ja.data(), base);
        ASSERT_TRUE(zuno::platform::ordering_ahead_held());
        if (c.finished) zuno::platform::finish_ordering_ahead();
        EXPECT_TRUE(zuno::platform::ordering_ahead_held());
        const Analysis a = analyse(upper);
        EXPECT_EQ(a.ahead, c.taken);
        EXPECT_EQ(a.order, plain.order);
        EXPECT_EQ(a.entries, plain.entries);
    }
}

TEST(OrderAhead, ADroppedOrderingIsFreedAndNoLaterAnalysisTakesIt) {
    const Pattern upper = grid(6, true);
    const Analysis plain = analyse(upper);
    zuno::platform::order_ahead(upper.n, upper.ia.data(), upper.ja.data(), 1);
    ASSERT_TRUE(zuno::platform::ordering_ahead_held());
    zuno::platform::drop_ordering_ahead();
    EXPECT_FALSE(zuno::platform::ordering_ahead_held());
    const Analysis a = analyse(upper);
    EXPECT_FALSE(a.ahead);
    EXPECT_EQ(a.order, plain.order);
    // Nothing held: dropping again does nothing.
    zuno::platform::drop_ordering_ahead();
    EXPECT_FALSE(zuno::platform::ordering_ahead_held());
}

} // namespace
