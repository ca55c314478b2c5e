// MITC tying points and interpolation functions.
#include <gtest/gtest.h>

#include <cmath>

#include "mod/mod_gauss.hpp"
#include "mod/mod_mitc.hpp"

using namespace MOD_MITC;

// Interpolation functions are tested by feeding the tying points back into them: function q of a
// group must be 1 at point q and 0 at the group's other points. Beams take their points from the
// Gauss table, plates and solids from the TPM tables, indexed by point, group and coordinate.
// Because a table and its functions renumbered together would still pass, fixed values pin some of
// the numbering. Unused slots and unsupported types give zeros.
TEST(MitcBeam, FunctionsAreKroneckerAtTheGaussTyingPoints) {
    for (int t = 101; t <= 103; ++t) {
        const int nt = t - 100; // n - 1 tying points
        for (int k = 1; k <= nt; ++k) {
            const V4 m = ONE_MITC_0(t, MOD_GAUSS::P_GAUSS_Q(nt, k));
            for (int l = 1; l <= 4; ++l) EXPECT_NEAR(m(l), l == k ? 1.0 : 0.0, 1e-15) << t << " " << k;
        }
        for (double x : {-0.9, -0.2, 0.35, 1.0}) {
            const V4 m = ONE_MITC_0(t, x);
            EXPECT_NEAR(m(1) + m(2) + m(3) + m(4), 1.0, 1e-14);
        }
    }
    EXPECT_EQ(ONE_MITC_0(101, 0.77), (V4{{1, 0, 0, 0}}));
    const V4 h = ONE_MITC_0(102, 0.0);
    EXPECT_NEAR(h(1), 0.5, 1e-15);
    EXPECT_NEAR(h(2), 0.5, 1e-15);
    // Function 1 belongs to the centre Gauss point: 1 - (1/3) / 0.6 = 4/9. Functions 2 and 3
    // belong to the points at -sqrt(0.6) and +sqrt(0.6).
    const V4 c = ONE_MITC_0(103, A_TP);
    EXPECT_NEAR(c(1), 0.4444444444444442, 1e-15);
    EXPECT_NEAR(c(2), -0.09490021847218717, 1e-15);
    EXPECT_NEAR(c(3), 0.6504557740277429, 1e-15);
    EXPECT_EQ(ONE_MITC_0(104, 0.2), V4{});
}

TEST(MitcPlate, FunctionsAreKroneckerAtTheirGroupsPoints) {
    // Tying points per type and group; type 201 has none in group 3.
    const int count[2][3] = {{2, 2, 0}, {4, 6, 6}};
    for (int t = 201; t <= 202; ++t) {
        const TPM2 tp = TWO_MITC_TPM(t);
        for (int g = 1; g <= 3; ++g) {
            const int np = count[t - 201][g - 1];
            for (int p = 1; p <= 6; ++p) {
                // Slots past np hold (0, 0) as padding, not as a tying point, so they are skipped
                // once checked.
                if (p > np) {
                    EXPECT_EQ(tp(p, g, 1), 0.0);
                    EXPECT_EQ(tp(p, g, 2), 0.0);
                    continue;
                }
                const M2 m = TWO_MITC_0(t, tp(p, g, 1), tp(p, g, 2));
                for (int q = 1; q <= 6; ++q)
                    EXPECT_NEAR(m(q, g), q == p ? 1.0 : 0.0, 1e-14) << t << " g" << g << " p" << p;
            }
            // the functions of a group with points sum to one everywhere
            if (np > 0) {
                const M2 m = TWO_MITC_0(t, 0.31, -0.62);
                double s = 0;
                for (int q = 1; q <= 6; ++q) s += m(q, g);
                EXPECT_NEAR(s, 1.0, 1e-14);
                for (int q = np + 1; q <= 6; ++q) EXPECT_EQ(m(q, g), 0.0);
            }
        }
    }
    // Group 1 follows the second coordinate, (1 - 0.6) / 2 = 0.2, and group 2 the first, (1 + 0.3)
    // / 2 = 0.65.
    const M2 m = TWO_MITC_0(201, 0.3, -0.6);
    EXPECT_NEAR(m(1, 1), 0.2, 1e-15);
    EXPECT_NEAR(m(2, 1), 0.8, 1e-15);
    EXPECT_NEAR(m(1, 2), 0.65, 1e-15);
    EXPECT_NEAR(m(2, 2), 0.35, 1e-15);
    for (int p = 1; p <= 6; ++p) EXPECT_EQ(m(p, 3), 0.0);
    EXPECT_EQ(TWO_MITC_TPM(203), TPM2{});
    EXPECT_EQ(TWO_MITC_0(203, 0.1, 0.2), M2{});
}

TEST(MitcSolid, FunctionsAreOneAtTheirOwnTyingPointAndZeroAtTheOthers) {
    // Type 301 is left out because its point table is all zeros and its first function is 1 away
    // from them too; it is checked below.
    for (int t : {302, 303}) {
        const TPM3 tp = THREE_MITC_TPM(t);
        for (int g = 1; g <= 3; ++g)
            for (int p = 1; p <= 8; ++p) {
                const M3 m = THREE_MITC_0(t, tp(p, g, 1), tp(p, g, 2), tp(p, g, 3));
                // Eight of the 12 slots are in use, so q = 9 to 12 must be 0.
                for (int q = 1; q <= 12; ++q) EXPECT_NEAR(m(q, g), q == p ? 1.0 : 0.0, 1e-14) << t << " " << p;
            }
        const M3 c = THREE_MITC_0(t, 0, 0, 0);
        for (int g = 1; g <= 3; ++g)
            for (int q = 1; q <= 12; ++q) EXPECT_DOUBLE_EQ(c(q, g), q <= 8 ? 0.125 : 0.0);
        const M3 s = THREE_MITC_0(t, 0.2, -0.9, 0.4);
        double sum = 0;
        for (int q = 1; q <= 8; ++q) sum += s(q, 1);
        EXPECT_NEAR(sum, 1.0, 1e-14);
    }
    const M3 one = THREE_MITC_0(301, 0.5, 0.1, -0.3);
    for (int g = 1; g <= 3; ++g)
        for (int q = 1; q <= 12; ++q) EXPECT_EQ(one(q, g), q == 1 ? 1.0 : 0.0);
    EXPECT_EQ(THREE_MITC_TPM(301), TPM3{});
    EXPECT_EQ(THREE_MITC_0(305, 0.1, 0.1, 0.1), M3{});
    EXPECT_NEAR(THREE_MITC_TPM(303)(7, 2, 3), A_TP, 1e-16);
}
