// Lagrange shape functions of lines, quadrilaterals and hexahedra.
#include <gtest/gtest.h>

#include <vector>

#include "mod/mod_1d_le.hpp"
#include "mod/mod_2d_le.hpp"
#include "mod/mod_3d_le.hpp"

using namespace MOD_1D_LE;
using namespace MOD_2D_LE;
using namespace MOD_3D_LE;

namespace {
// The shape functions and their derivatives are checked against properties that hold whatever
// formula is used: value 1 at a function's own node and 0 at the others, a sum of 1, and
// derivatives that sum to 0 and agree with central differences. A type code picks the element: 101
// to 103 are lines, 201 to 203 quadrilaterals, 301 to 303 hexahedra. Local tables give the nodes
// of lines and quadrilaterals, while hexahedra use HEX_NODE. Results have a fixed length of 4, 16
// or 27, numbered from 1, with zeros past the element's node count. The TellingValues tests add
// values worked out by hand.
const std::vector<std::vector<double>> LINE_NODES = {{-1, 1}, {-1, 0, 1}, {-1, -1.0 / 3, 1.0 / 3, 1}};
// The order matters: entry k of a list is the node of function k + 1. The 9- and 16-node types go
// counterclockwise round the boundary from (-1, -1) and put interior nodes last, so the corners of
// the 16-node type are nodes 1, 4, 7 and 10.
const std::vector<std::vector<std::pair<double, double>>> QUAD_NODES = {
    {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}},
    {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {0, 0}},
    {{-1, -1},
     {-1.0 / 3, -1},
     {1.0 / 3, -1},
     {1, -1},
     {1, -1.0 / 3},
     {1, 1.0 / 3},
     {1, 1},
     {1.0 / 3, 1},
     {-1.0 / 3, 1},
     {-1, 1},
     {-1, 1.0 / 3},
     {-1, -1.0 / 3},
     {-1.0 / 3, -1.0 / 3},
     {1.0 / 3, -1.0 / 3},
     {1.0 / 3, 1.0 / 3},
     {-1.0 / 3, 1.0 / 3}}};
// Lines read the first coordinate of a row and quadrilaterals the first two.
const double SAMPLE[][3] = {{0.3, -0.7, 0.1}, {-0.45, 0.2, 0.9}, {0.81, 0.66, -0.33}, {0, 0, 0}};
// Central differences err by about H squared, 1e-12, from truncation and by about 1e-16 / H =
// 1e-10 from rounding, both well under the 1e-8 tolerance.
constexpr double H = 1e-6;
} // namespace

TEST(LagrangeLine, KroneckerAtNodesUnityAndDerivatives) {
    for (int t = 101; t <= 103; ++t) {
        const auto& nodes = LINE_NODES[t - 101];
        const int n = static_cast<int>(nodes.size());
        EXPECT_EQ(line_nodes(t), n);
        for (int k = 0; k < n; ++k) {
            const V4 f = ONE_LAG_0(t, nodes[k]);
            // Going to 4 for shorter lines also checks the unused entries: for type 101, f(3) and
            // f(4) must be 0 at both nodes.
            for (int m = 1; m <= 4; ++m) EXPECT_NEAR(f(m), m == k + 1 ? 1.0 : 0.0, 1e-15) << t << " " << k;
        }
        for (const auto& s : SAMPLE) {
            const V4 f = ONE_LAG_0(t, s[0]);
            const V4 d = ONE_LAG_XI(t, s[0]);
            const V4 fp = ONE_LAG_0(t, s[0] + H), fm = ONE_LAG_0(t, s[0] - H);
            double sf = 0, sd = 0;
            for (int m = 1; m <= 4; ++m) {
                sf += f(m);
                sd += d(m);
                EXPECT_NEAR(d(m), (fp(m) - fm(m)) / (2 * H), 1e-8);
            }
            EXPECT_NEAR(sf, 1.0, 1e-14);
            EXPECT_NEAR(sd, 0.0, 1e-13);
        }
    }
}

TEST(LagrangeLine, TellingValues) {
    EXPECT_EQ(ONE_LAG_0(102, 0.0), (V4{{0, 1, 0, 0}}));
    // The slopes are x - 1/2, -2x and x + 1/2, which at 0 give -0.5, 0 and 0.5.
    EXPECT_EQ(ONE_LAG_XI(102, 0.0), (V4{{-0.5, 0, 0.5, 0}}));
    EXPECT_EQ(ONE_LAG_0(103, 0.0), (V4{{-0.0625, 0.5625, 0.5625, -0.0625}}));
    const V4 b2 = ONE_LAG_0(101, 0.3);
    EXPECT_DOUBLE_EQ(b2(1), 0.35);
    EXPECT_DOUBLE_EQ(b2(2), 0.65);
    EXPECT_EQ(b2(3), 0.0);
    EXPECT_EQ(b2(4), 0.0);
    // A code of another dimension, or an unknown one, yields zeros and not an error.
    EXPECT_EQ(ONE_LAG_0(201, 0.3), V4{});
    EXPECT_EQ(ONE_LAG_XI(999, 0.3), V4{});
}

TEST(LagrangeQuad, KroneckerAtNodesUnityAndDerivatives) {
    for (int t = 201; t <= 203; ++t) {
        const auto& nodes = QUAD_NODES[t - 201];
        const int n = static_cast<int>(nodes.size());
        EXPECT_EQ(quad_nodes(t), n);
        for (int k = 0; k < n; ++k) {
            const V16 f = TWO_LAG_0(t, nodes[k].first, nodes[k].second);
            for (int m = 1; m <= 16; ++m) EXPECT_NEAR(f(m), m == k + 1 ? 1.0 : 0.0, 1e-15) << t << " node " << k + 1;
        }
        for (const auto& s : SAMPLE) {
            const V16 f = TWO_LAG_0(t, s[0], s[1]);
            const V16 dx = TWO_LAG_XI(t, s[0], s[1]);
            const V16 de = TWO_LAG_ETA(t, s[0], s[1]);
            const V16 fxp = TWO_LAG_0(t, s[0] + H, s[1]), fxm = TWO_LAG_0(t, s[0] - H, s[1]);
            const V16 fep = TWO_LAG_0(t, s[0], s[1] + H), fem = TWO_LAG_0(t, s[0], s[1] - H);
            double sf = 0, sx = 0, se = 0;
            for (int m = 1; m <= 16; ++m) {
                sf += f(m);
                sx += dx(m);
                se += de(m);
                EXPECT_NEAR(dx(m), (fxp(m) - fxm(m)) / (2 * H), 1e-8);
                EXPECT_NEAR(de(m), (fep(m) - fem(m)) / (2 * H), 1e-8);
                if (m > n) {
                    EXPECT_EQ(f(m), 0.0);
                }
            }
            EXPECT_NEAR(sf, 1.0, 1e-14);
            EXPECT_NEAR(sx, 0.0, 1e-13);
            EXPECT_NEAR(se, 0.0, 1e-13);
        }
    }
    for (int t : {204, 205, 101, 301}) {
        EXPECT_EQ(TWO_LAG_0(t, 0.1, 0.2), V16{});
        EXPECT_EQ(TWO_LAG_XI(t, 0.1, 0.2), V16{});
    }
}

TEST(LagrangeHex, KroneckerAtNodesUnityAndDerivatives) {
    for (int t = 301; t <= 303; ++t) {
        const int n = hex_nodes(t);
        for (int k = 0; k < n; ++k) {
            // The coordinates come from HEX_NODE, so its first n rows must be the nodes in
            // function order for each of the three types.
            const V27 f = THREE_LAG_0(t, HEX_NODE[k][0], HEX_NODE[k][1], HEX_NODE[k][2]);
            for (int m = 1; m <= 27; ++m) EXPECT_NEAR(f(m), m == k + 1 ? 1.0 : 0.0, 1e-15) << t << " node " << k + 1;
        }
        for (const auto& s : SAMPLE) {
            const V27 f = THREE_LAG_0(t, s[0], s[1], s[2]);
            const V27 d[3] = {THREE_LAG_XI(t, s[0], s[1], s[2]), THREE_LAG_ETA(t, s[0], s[1], s[2]),
                              THREE_LAG_NU(t, s[0], s[1], s[2])};
            double sf = 0;
            for (int m = 1; m <= 27; ++m) sf += f(m);
            EXPECT_NEAR(sf, 1.0, 1e-14);
            for (int c = 0; c < 3; ++c) {
                double p[3] = {s[0], s[1], s[2]}, q[3] = {s[0], s[1], s[2]};
                // Only coordinate c moves, so d has to list XI, ETA and NU in coordinate order.
                p[c] += H;
                q[c] -= H;
                const V27 fp = THREE_LAG_0(t, p[0], p[1], p[2]), fm = THREE_LAG_0(t, q[0], q[1], q[2]);
                double sd = 0;
                for (int m = 1; m <= 27; ++m) {
                    sd += d[c](m);
                    EXPECT_NEAR(d[c](m), (fp(m) - fm(m)) / (2 * H), 1e-8) << t << " dir " << c << " node " << m;
                    if (m > n) {
                        EXPECT_EQ(d[c](m), 0.0);
                    }
                }
                EXPECT_NEAR(sd, 0.0, 1e-13);
            }
        }
    }
}

TEST(LagrangeHex, TellingValues) {
    const V27 e = THREE_LAG_0(302, 0, -1, -1);
    for (int m = 1; m <= 27; ++m) EXPECT_NEAR(e(m), m == 9 ? 1.0 : 0.0, 1e-15);
    const V27 c = THREE_LAG_0(302, 0, 0, 0);
    // At the centre a corner function is (1/8)(-2) = -0.25 and a mid-edge one is 1/4, and 8 *
    // -0.25 + 12 * 0.25 = 1.
    for (int m = 1; m <= 8; ++m) EXPECT_DOUBLE_EQ(c(m), -0.25);
    for (int m = 9; m <= 20; ++m) EXPECT_DOUBLE_EQ(c(m), 0.25);
    const V16 q9 = TWO_LAG_0(202, 0.0, 0.0);
    for (int m = 1; m <= 16; ++m) EXPECT_EQ(q9(m), m == 9 ? 1.0 : 0.0);
    // 1/3 is not exact in binary, hence a tolerance here where node 9 above is compared exactly.
    const V16 q16 = TWO_LAG_0(203, -1.0 / 3, -1.0 / 3);
    EXPECT_NEAR(q16(13), 1.0, 1e-15);
    EXPECT_EQ(THREE_LAG_0(305, 0.1, 0.2, 0.3), V27{});
    EXPECT_EQ(THREE_LAG_NU(304, 0.1, 0.2, 0.3), V27{});
}
