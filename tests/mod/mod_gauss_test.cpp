// Gauss-Legendre tables.
#include <gtest/gtest.h>

#include <cmath>

#include "mod/mod_gauss.hpp"
#include "support/stop.hpp"

using namespace MOD_GAUSS;

TEST(ModGauss, WeightsSumToTwoAndPointsToZero) {
    for (int n = 1; n <= 20; ++n) {
        double sw = 0, sp = 0;
        for (int i = 1; i <= n; ++i) {
            sw += W_GAUSS_Q(n, i);
            sp += P_GAUSS_Q(n, i);
        }
        // Doubles near 2 are about 4.4e-16 apart, so the tolerance leaves room for only four such
        // steps over as many as 20 additions.
        EXPECT_NEAR(sw, 2.0, 2e-15) << n;
        EXPECT_NEAR(sp, 0.0, 2e-15) << n;
        // Places past the n points of a rule hold zero and can be read up to 20, so a loop running
        // too far within the table adds nothing.
        for (int i = n + 1; i <= 20; ++i) {
            EXPECT_EQ(P_GAUSS_Q(n, i), 0.0);
            EXPECT_EQ(W_GAUSS_Q(n, i), 0.0);
        }
    }
}

TEST(ModGauss, EachRuleExactToDegreeTwoNMinusOne) {
    for (int n = 1; n <= 20; ++n) {
        for (int k = 0; k <= 2 * n - 1; ++k) {
            double s = 0;
            // For k = 0 a centre point gives pow(0, 0), which is 1, so its weight is counted as it
            // should be.
            for (int i = 1; i <= n; ++i) s += W_GAUSS_Q(n, i) * std::pow(P_GAUSS_Q(n, i), k);
            // This is the integral of x^k over [-1, 1]. Rule 2 with k = 2 gives 1/3 + 1/3 = 2/3,
            // which equals 2/(2 + 1).
            const double exact = (k % 2 == 0) ? 2.0 / (k + 1) : 0.0;
            EXPECT_NEAR(s, exact, 4e-15) << "rule " << n << " degree " << k;
        }
        // degree 2N is not integrated exactly
        double s = 0;
        for (int i = 1; i <= n; ++i) s += W_GAUSS_Q(n, i) * std::pow(P_GAUSS_Q(n, i), 2 * n);
        // Rule 2 gives 2/9 for x^4 where the integral is 2/5. The gap shrinks as n grows, to about
        // 2.8e-12 for n = 20, so the limit of 1e-12 lies just below it and still far above
        // rounding.
        EXPECT_GT(std::abs(s - 2.0 / (2 * n + 1)), 1e-12) << n;
    }
}

TEST(ModGauss, PointsAreDistinctRootsInsideTheInterval) {
    for (int n = 1; n <= 20; ++n)
        for (int i = 1; i <= n; ++i) {
            EXPECT_LT(std::abs(P_GAUSS_Q(n, i)), 1.0);
            EXPECT_GT(W_GAUSS_Q(n, i), 0.0);
            // Comparing each point with the earlier ones covers every pair once.
            for (int j = 1; j < i; ++j) EXPECT_NE(P_GAUSS_Q(n, i), P_GAUSS_Q(n, j)) << n;
        }
}

TEST(ModGauss, TellingRowsAndSpecialOrders) {
    struct Case {
        int n, i;
        double p, w;
    };
    // Most rows pin a point together with its weight, so a swap within a rule is caught even where
    // the sums stay the same. The row {4, 5} reads a place beyond the four points.
    const Case cases[] = {
        {1, 1, 0.0, 2.0},
        {2, 1, -0.5773502691896257, 1.0},
        {2, 2, 0.5773502691896257, 1.0},
        {3, 1, 0.0, 0.8888888888888888},
        {3, 2, -0.7745966692414833, 0.5555555555555555},
        {3, 3, 0.7745966692414833, 0.5555555555555555},
        {4, 1, -0.3399810435848562, 0.6521451548625461},
        {4, 2, 0.3399810435848562, 0.6521451548625461},
        {4, 3, -0.8611363115940525, 0.3478548451374538},
        {4, 4, 0.8611363115940525, 0.3478548451374538},
        {4, 5, 0.0, 0.0},
        {6, 1, 0.6612093864662645, 0.3607615730481386},
        {6, 2, -0.6612093864662645, 0.3607615730481386},
        {6, 3, -0.2386191860831969, 0.467913934572691},
        {6, 4, 0.2386191860831969, 0.467913934572691},
        {6, 5, -0.932469514203152, 0.1713244923791703},
        {6, 6, 0.932469514203152, 0.1713244923791703},
        {7, 1, 0.0, 0.4179591836734693},
        {7, 2, 0.4058451513773971, 0.3818300505051189},
        {7, 3, -0.4058451513773971, 0.3818300505051189},
        {9, 2, -0.8360311073266357, 0.1806481606948574},
        {9, 6, -0.3242534234038089, 0.3123470770400028},
    };
    for (const auto& c : cases) {
        // The comparison allows four units in the last place, so the literals need not match to
        // the last bit.
        EXPECT_DOUBLE_EQ(P_GAUSS_Q(c.n, c.i), c.p) << c.n << "/" << c.i;
        EXPECT_DOUBLE_EQ(W_GAUSS_Q(c.n, c.i), c.w) << c.n << "/" << c.i;
    }
}

// Rules 6, 7 and 9 are missing from the loop because their points are ordered differently, and
// each is checked by itself below. Code that pairs stored values with point numbers depends on
// these orders.
TEST(ModGauss, OrderOfPointsWithinRules) {
    // General rules: centre first for odd N, then pairs of rising magnitude, negative first.
    for (int n : {2, 3, 4, 5, 8, 10, 11, 15, 20}) {
        int i = 1;
        if (n % 2 == 1) {
            EXPECT_EQ(P_GAUSS_Q(n, i), 0.0);
            ++i;
        }
        double last = 0;
        for (; i <= n; i += 2) {
            EXPECT_LT(P_GAUSS_Q(n, i), 0.0);
            // Exact equality is right here, as changing the sign of a double does not round.
            EXPECT_EQ(P_GAUSS_Q(n, i + 1), -P_GAUSS_Q(n, i));
            EXPECT_GT(P_GAUSS_Q(n, i + 1), last);
            last = P_GAUSS_Q(n, i + 1);
        }
    }
    // 6: +x2, -x2, -x1, +x1, -x3, +x3
    const double x1 = P_GAUSS_Q(6, 4), x2 = P_GAUSS_Q(6, 1), x3 = P_GAUSS_Q(6, 6);
    // The magnitudes are read from the positive places 4, 1 and 6, giving about 0.239, 0.661 and
    // 0.932.
    EXPECT_TRUE(0 < x1 && x1 < x2 && x2 < x3);
    EXPECT_EQ(P_GAUSS_Q(6, 2), -x2);
    EXPECT_EQ(P_GAUSS_Q(6, 3), -x1);
    EXPECT_EQ(P_GAUSS_Q(6, 5), -x3);
    // 7: 0, +x1, -x1, -x2, +x2, -x3, +x3
    EXPECT_EQ(P_GAUSS_Q(7, 1), 0.0);
    // The first pair of rule 7 has the positive point first, and the two pairs after it the
    // negative one.
    EXPECT_GT(P_GAUSS_Q(7, 2), 0.0);
    EXPECT_EQ(P_GAUSS_Q(7, 3), -P_GAUSS_Q(7, 2));
    EXPECT_LT(P_GAUSS_Q(7, 4), 0.0);
    EXPECT_GT(P_GAUSS_Q(7, 5), P_GAUSS_Q(7, 2));
    EXPECT_GT(P_GAUSS_Q(7, 7), P_GAUSS_Q(7, 5));
    // 9: 0, -x3, +x3, -x4, +x4, -x1, +x1, -x2, +x2
    const double y1 = P_GAUSS_Q(9, 7), y2 = P_GAUSS_Q(9, 9), y3 = P_GAUSS_Q(9, 3), y4 = P_GAUSS_Q(9, 5);
    // The positive points stand at places 7, 9, 3 and 5, so the two outer pairs come before the
    // two inner ones.
    EXPECT_TRUE(0 < y1 && y1 < y2 && y2 < y3 && y3 < y4);
    EXPECT_EQ(P_GAUSS_Q(9, 2), -y3);
    EXPECT_EQ(P_GAUSS_Q(9, 4), -y4);
    EXPECT_EQ(P_GAUSS_Q(9, 6), -y1);
    EXPECT_EQ(P_GAUSS_Q(9, 8), -y2);
}

TEST(ModGauss, RuleBeyondTheTablesStops) {
    // The three calls go past the last rule, before the first rule, and past the last place of a
    // valid rule.
    EXPECT_THROW(P_GAUSS_Q(21, 1), zuno::RunStop);
    EXPECT_THROW(W_GAUSS_Q(0, 1), zuno::RunStop);
    EXPECT_THROW(P_GAUSS_Q(3, 21), zuno::RunStop);
}
