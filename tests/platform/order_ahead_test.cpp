// The ordering made ahead on a thread of its own: the analysis of the same
// pattern afterwards has the pivot order and factor size of an analysis made
// without it, whether the pattern was handed over whole or as its upper
// triangle; an ordering ahead of another pattern, or one replaced by a later
// one, leaves the analysis as it would be without.
#include <gtest/gtest.h>

#include <algorithm>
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
/// 26 neighbours: the whole symmetric pattern (`upper` false) or its upper
/// triangle.
Pattern grid(int g, bool upper) {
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
};

Analysis analyse(const Pattern& upper) {
    SparseCholesky chol;
    EXPECT_EQ(chol.analyse(upper.n, upper.ia.data(), upper.ja.data(), 1), 0);
    return {chol.pivot_order(), chol.predicted_nonzeros()};
}

TEST(OrderAhead, TheAnalysisIsTheOneWithoutIt) {
    const Pattern upper = grid(9, true);
    const Pattern whole = grid(9, false);
    const Analysis plain = analyse(upper);
    ASSERT_EQ(plain.order.size(), static_cast<std::size_t>(upper.n));
    ASSERT_GT(plain.entries, upper.ja.size());

    // Handed over whole or as its triangle.
    for (const Pattern* given : {&whole, &upper}) {
        zuno::platform::order_ahead(given->n, given->ia.data(), given->ja.data(), 1);
        const Analysis a = analyse(upper);
        EXPECT_EQ(a.order, plain.order);
        EXPECT_EQ(a.entries, plain.entries);
    }
    // Ahead of another pattern: dropped, the analysis orders for itself.
    const Pattern other = grid(8, false);
    zuno::platform::order_ahead(other.n, other.ia.data(), other.ja.data(), 1);
    const Analysis b = analyse(upper);
    EXPECT_EQ(b.order, plain.order);
    EXPECT_EQ(b.entries, plain.entries);
    // Replaced by a later one, and waited for before another library's
    // ordering: the later one serves.
    zuno::platform::order_ahead(other.n, other.ia.data(), other.ja.data(), 1);
    zuno::platform::order_ahead(whole.n, whole.ia.data(), whole.ja.data(), 1);
    zuno::platform::finish_ordering_ahead();
    const Analysis c = analyse(upper);
    EXPECT_EQ(c.order, plain.order);
    EXPECT_EQ(c.entries, plain.entries);
    // From 0.
    Pattern zero = whole;
    for (int& v : zero.ia) --v;
    for (int& v : zero.ja) --v;
    zuno::platform::order_ahead(zero.n, zero.ia.data(), zero.ja.data(), 0);
    EXPECT_EQ(analyse(upper).order, plain.order);
}

} // namespace
