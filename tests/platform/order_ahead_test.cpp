// The ordering and the analysis made ahead on a thread of its own: the
// analysis of the same pattern afterwards takes them, with the pivot order,
// factor size, memory, pivots and solution bits of an analysis made without
// them, whether the pattern was handed over whole or as its upper triangle;
// an ordering ahead of another pattern (of the same order or another), one
// replaced by a later one or one dropped is not taken and leaves the analysis
// as it would be without; where memory leaves no room for the analysis ahead
// only the ordering is taken, and the analysis made in place is the same.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/order_ahead.hpp"
#include "platform/sparse_cholesky.hpp"
#include "test_util.hpp"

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

/// Values of a positive-definite matrix on the upper triangle `upper`
/// (strictly diagonally dominant, entries of both signs).
std::vector<double> values(const Pattern& upper) {
    std::vector<double> a(upper.ja.size(), 0.0), dominance(static_cast<std::size_t>(upper.n), 1.0);
    for (int r = 0; r < upper.n; ++r)
        for (int k = upper.ia[r] - 1; k < upper.ia[r + 1] - 1; ++k) {
            const int c = upper.ja[static_cast<std::size_t>(k)] - 1;
            if (c == r) continue;
            const double v = ((r * 7 + c * 3) % 5 - 2.5) / 10.0;
            a[static_cast<std::size_t>(k)] = v;
            dominance[static_cast<std::size_t>(r)] += std::abs(v);
            dominance[static_cast<std::size_t>(c)] += std::abs(v);
        }
    for (int r = 0; r < upper.n; ++r) a[static_cast<std::size_t>(upper.ia[r] - 1)] = dominance[static_cast<std::size_t>(r)];
    return a;
}

struct Analysis {
    std::vector<int> order;
    long long entries = 0;
    double peak = 0.0;          ///< the memory the factorisation is predicted to add
    std::vector<double> pivots; ///< of the factorisation of values(upper)
    std::vector<double> x;      ///< the solution for the right-hand side 1, 2, 3, ...
    bool ahead = false;         ///< it took the ordering made ahead
    bool analysed = false;      ///< and the analysis made ahead
};

/// The analysis of `upper`, and unless `analysis_only` its factorisation
/// and a solve with it.
Analysis analyse(const Pattern& upper, bool analysis_only = false) {
    SparseCholesky chol;
    EXPECT_EQ(chol.analyse(upper.n, upper.ia.data(), upper.ja.data(), 1), 0);
    EXPECT_FALSE(zuno::platform::ordering_ahead_held()); // the analysis took it or freed it
    Analysis a{chol.pivot_order(), chol.predicted_nonzeros(), chol.predicted_peak_bytes(), {}, {},
               chol.ordered_ahead(), chol.analysed_ahead()};
    if (analysis_only) return a;
    const std::vector<double> v = values(upper);
    EXPECT_EQ(chol.factor(v.data()), 0);
    a.pivots = chol.pivots();
    std::vector<double> b(static_cast<std::size_t>(upper.n));
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<double>(i % 17) + 1.0;
    a.x.resize(b.size());
    EXPECT_EQ(chol.solve(b.data(), a.x.data()), 0);
    return a;
}

/// The same analysis, factor and solution to the bit.
void expect_same(const Analysis& a, const Analysis& plain) {
    EXPECT_EQ(a.order, plain.order);
    EXPECT_EQ(a.entries, plain.entries);
    EXPECT_EQ(a.peak, plain.peak);
    EXPECT_EQ(a.pivots, plain.pivots);
    EXPECT_EQ(a.x, plain.x);
}

TEST(OrderAhead, TheAnalysisTakesItForItsPatternAloneAndOrdersAsWithoutIt) {
    using zuno::platform::order_ahead;
    const Pattern upper = grid(9, true);
    const Pattern whole = grid(9, false);
    const Analysis plain = analyse(upper);
    ASSERT_FALSE(plain.ahead);
    ASSERT_FALSE(plain.analysed);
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
        EXPECT_EQ(a.analysed, c.taken);
        expect_same(a, plain);
    }
}

/// The pattern from 0 (row starts, columns) of a pattern from 1.
std::pair<std::vector<int>, std::vector<int>> from_zero(const Pattern& p) {
    std::pair<std::vector<int>, std::vector<int>> z{p.ia, p.ja};
    for (int& v : z.first) --v;
    for (int& v : z.second) --v;
    return z;
}

TEST(OrderAhead, OneHeldForTheSameTriangleGoesOnAndOneOfAnotherIsReplacedWithoutWaitingForIt) {
    using zuno::platform::order_ahead;
    using zuno::platform::order_ahead_upper;
    using zuno::platform::orderings_ahead_running;
    // Large enough that its ordering still runs when the calls return.
    const Pattern big_upper = grid(24, true);
    const Pattern big_whole = grid(24, false);
    const Pattern upper = grid(9, true, true);
    const Analysis plain = analyse(upper);
    const Analysis big_plain = analyse(big_upper, true);
    ASSERT_EQ(orderings_ahead_running(), 0);
    {
        SCOPED_TRACE("the triangle held, then its whole pattern: the one held goes on");
        auto [cp, ci] = from_zero(big_upper);
        order_ahead_upper(big_upper.n, std::move(cp), std::move(ci));
        ASSERT_TRUE(zuno::platform::ordering_ahead_held());
        order_ahead(big_whole.n, big_whole.ia.data(), big_whole.ja.data(), 1);
        EXPECT_EQ(orderings_ahead_running(), 1);
        const Analysis a = analyse(big_upper, true);
        EXPECT_TRUE(a.ahead);
        EXPECT_TRUE(a.analysed);
        EXPECT_EQ(a.order, big_plain.order);
        EXPECT_EQ(a.entries, big_plain.entries);
        EXPECT_EQ(a.peak, big_plain.peak);
    }
    {
        SCOPED_TRACE("another triangle held: replaced at once, the analysis takes the new one");
        auto [cp, ci] = from_zero(big_upper);
        order_ahead_upper(big_upper.n, std::move(cp), std::move(ci));
        order_ahead(upper.n, upper.ia.data(), upper.ja.data(), 1);
        // The call did not wait for the one it replaced, which still orders.
        EXPECT_EQ(orderings_ahead_running(), 2);
        ASSERT_TRUE(zuno::platform::ordering_ahead_held());
        const Analysis a = analyse(upper);
        EXPECT_TRUE(a.ahead);
        EXPECT_TRUE(a.analysed);
        expect_same(a, plain);
        // Whoever waits for the new one has waited for the one it replaced.
        EXPECT_EQ(orderings_ahead_running(), 0);
    }
    {
        SCOPED_TRACE("a triangle that is no upper triangle: nothing held");
        auto [cp, ci] = from_zero(grid(5, false));
        order_ahead_upper(125 * 3, std::move(cp), std::move(ci));
        EXPECT_FALSE(zuno::platform::ordering_ahead_held());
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
    expect_same(a, plain);
    // Nothing held: dropping again does nothing.
    zuno::platform::drop_ordering_ahead();
    EXPECT_FALSE(zuno::platform::ordering_ahead_held());
}

TEST(OrderAhead, WhereMemoryLeavesNoRoomForTheAnalysisAheadOnlyTheOrderingIsMadeThere) {
#if defined(ZUNO_TEST_SHADOW_MEMORY)
    GTEST_SKIP() << "the sanitizer's shadow memory takes more than any address-space limit leaves";
#else
    // A pattern whose ordering fits in any memory (its estimate is below what
    // is worth a look at the kernel's figures) but whose analysis ahead is
    // asked a room the capped address space does not leave.
    const Pattern upper = grid(22, true);
    const Analysis plain = analyse(upper);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::mallopt(M_ARENA_MAX, 1); // the ordering's thread allocates from the one heap
        const double in_use = 1024.0 * zuno::test::self_status_figure("VmSize:");
        const rlimit cap{static_cast<rlim_t>(in_use + 96.0 * 1048576.0), RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(3);
        zuno::platform::order_ahead(upper.n, upper.ia.data(), upper.ja.data(), 1);
        if (!zuno::platform::ordering_ahead_held()) ::_exit(4);
        // The factor itself would not fit: the analysis is compared.
        const Analysis a = analyse(upper, true);
        if (!a.ahead) ::_exit(5);
        if (a.analysed) ::_exit(6);
        ::_exit(a.order == plain.order && a.entries == plain.entries && a.peak == plain.peak ? 0 : 7);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

} // namespace
