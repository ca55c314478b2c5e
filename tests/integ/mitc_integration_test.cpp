// MITC integrals of beams, plates and solids and their point evaluators.
#include <gtest/gtest.h>

#include "integ_fixture.hpp"
#include "mod/mod_mitc.hpp"

using namespace zuno;
using namespace zuno::test;
using namespace MOD_FEM_INTEGRALS;

namespace {
// Meant for single entries of order one; sums over many entries use a looser bound because
// round-off adds up.
constexpr double TOL = 1e-14;

class MitcTest : public ::testing::Test {
protected:
    // The plate and solid integrators leave their results in module-wide tables, so these are
    // reset together with the element. The beam tests pass tables as arguments and need no
    // fixture.
    void TearDown() override {
        MOD_FEM_INTEGRALS::reset();
        MOD_DATA::reset_elements();
        MOD_DATA::reset_model_tables();
    }
};
} // namespace

// ---------------------------------------------------------------------------
// Beams
// ---------------------------------------------------------------------------

TEST(MitcBeamIntegration, TwoNodeBeam) {
    SET_1D p;
    MITC_SET_1D m;
    // Starts at an impossible count, so the 1 below shows that the call has set it.
    int32_t nt = -1;
    fem_integration_1d_mitc(101, 2, beam_of({0, 2}), p, m, nt);
    EXPECT_EQ(nt, 1);
    // The one tying point is the beam centre: both shape functions are 1/2 there and their slopes
    // are -1/L and 1/L, or -0.5 and 0.5 for L = 2.
    EXPECT_NEAR(m.N_TP(1, 1), 0.5, TOL);
    EXPECT_NEAR(m.N_TP(1, 2), 0.5, TOL);
    EXPECT_NEAR(m.NY_TP(1, 1), -0.5, TOL);
    EXPECT_NEAR(m.NY_TP(1, 2), 0.5, TOL);
    // With one tying point the assumed function is the constant 1. MM00 is then the length 2, MN00
    // the integral of each shape function, L/2 = 1, and MN0Y the difference of its end values, -1
    // or 1.
    EXPECT_NEAR(m.MM00(1, 1), 2.0, TOL);
    EXPECT_NEAR(m.MN00(1, 1), 1.0, TOL);
    EXPECT_NEAR(m.MN00(1, 2), 1.0, TOL);
    EXPECT_NEAR(m.MN0Y(1, 1), -1.0, TOL);
    EXPECT_NEAR(m.MN0Y(1, 2), 1.0, TOL);
    // The same call also fills the plain products: L/3 on the diagonal and L/6 beside it.
    EXPECT_NEAR(p.N00(1, 1), 2.0 / 3, TOL);
    EXPECT_NEAR(p.N00(1, 2), 1.0 / 3, TOL);
    EXPECT_TRUE(zero_outside(m.MM00, 1, 1));
    EXPECT_TRUE(zero_outside(m.N_TP, 1, 2));
}

TEST(MitcBeamIntegration, TyingPointsAndTransposesOfLongerBeams) {
    SET_1D p;
    MITC_SET_1D m;
    int32_t nt = 0;
    // the reduced twins of an earlier plain call stay as they were
    fem_integration_1d(103, 4, "SELI", beam_of({0, 1, 2, 3}), p);
    // A copy, not a reference, because the next call works on the same p and the comparison needs
    // the values from before it.
    const auto red = p.N00R;
    fem_integration_1d_mitc(103, 4, beam_of({0, 1, 2, 3}), p, m, nt);
    EXPECT_EQ(nt, 3);
    EXPECT_EQ(p.N00R, red);
    // These are the cubic shape functions at eta = 0, -1/16 and 9/16, so the first of the three
    // tying points is the centre and not the one nearest node 1.
    const double row1[4] = {-0.0625, 0.5625, 0.5625, -0.0625};
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(m.N_TP(1, i), row1[i - 1], TOL);
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 4; ++j) {
            EXPECT_EQ(m.MN00(k, j), m.NM00(j, k));
        }
    // the assumed-strain functions sum to one: sum_k MM00(k, l) = integral of M_l
    double s = 0;
    for (int k = 1; k <= 3; ++k)
        for (int l = 1; l <= 3; ++l) s += m.MM00(k, l);
    EXPECT_NEAR(s, 3.0, 1e-13);
    // Reuses the tables of the four-node beam, so the zero checks below also show that its third
    // tying row and fourth node have been cleared.
    fem_integration_1d_mitc(102, 3, beam_of({0, 1, 2}), p, m, nt);
    EXPECT_EQ(nt, 2);
    EXPECT_TRUE(zero_outside(m.MM00, 2, 2));
    EXPECT_TRUE(zero_outside(p.N00, 3, 3));
    const double a = MOD_MITC::A_TP;
    EXPECT_NEAR(m.N_TP(1, 1), a * (a + 1) / 2, 1e-15); // first tying point at -1/sqrt(3)
    // The second tying point mirrors the first: node 3 has at +a the value node 1 has at -a, about
    // 0.455.
    EXPECT_NEAR(m.N_TP(2, 3), a * (a + 1) / 2, 1e-15);
}

// ---------------------------------------------------------------------------
// Plates
// ---------------------------------------------------------------------------

TEST_F(MitcTest, PlatePointEvaluation) {
    one_element_model(201, quad_of({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), 4);
    double detj;
    V16 ni0, niy, nix, nj0, njy, njx;
    MP2 mp, mq;
    N_EVAL_2D_MITC(201, 0.0, 0.0, detj, ni0, niy, nix, nj0, njy, njx, mp, mq);
    // The 2 x 2 square is the natural square shifted by one, so the determinant is 1 and
    // derivatives in x and y equal the natural ones, 1/4 in size at the centre.
    EXPECT_DOUBLE_EQ(detj, 1.0);
    EXPECT_EQ(ni0, (V16{{0.25, 0.25, 0.25, 0.25}}));
    EXPECT_EQ(nix, (V16{{-0.25, 0.25, 0.25, -0.25}}));
    EXPECT_EQ(niy, (V16{{-0.25, -0.25, 0.25, 0.25}}));
    EXPECT_EQ(nj0, ni0);
    EXPECT_EQ(njx, nix);
    EXPECT_EQ(njy, niy);
    EXPECT_EQ(mq, mp);
    // Groups 1 and 2 have two linear functions each, both 1/2 at the centre. A four-node plate has
    // no third group, so that column stays zero.
    for (int r = 1; r <= 16; ++r) {
        EXPECT_EQ(mp(r, 1), r <= 2 ? 0.5 : 0.0);
        EXPECT_EQ(mp(r, 2), r <= 2 ? 0.5 : 0.0);
        EXPECT_EQ(mp(r, 3), 0.0);
    }
    // clockwise listing: negative determinant, the derivatives still those of x and y;
    // the z coordinates play no part
    one_element_model(201, xyz_of({{0, 0, 5}, {0, 2, -1}, {2, 2, 3}, {2, 0, 0}}), 4);
    N_EVAL_2D_MITC(201, 0.0, 0.0, detj, ni0, niy, nix, nj0, njy, njx, mp, mq);
    EXPECT_DOUBLE_EQ(detj, -1.0);
    // The signs follow the node positions, not the numbering: node 2 now lies at (0, 2), so its x
    // derivative is negative and its y derivative positive.
    EXPECT_EQ(nix, (V16{{-0.25, -0.25, 0.25, 0.25}}));
    EXPECT_EQ(niy, (V16{{-0.25, 0.25, 0.25, -0.25}}));
}

TEST_F(MitcTest, PlateFourNodeSquare) {
    one_element_model(201, quad_of({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), 4);
    FEM_INTEGRATION_2D_MITC();
    // Both are references to the module's tables, so after a later integration they show the new
    // results without being fetched again.
    const auto& t = MITC_2D();
    const auto& n = ELEM_2D();
    EXPECT_EQ(N_TYING, 2);
    // The first point of group 1 is the middle of the edge between nodes 3 and 4, where only these
    // two functions are nonzero, 1/2 each. In group 2 it is the middle of the edge between nodes 2
    // and 3.
    const double tp1[4] = {0, 0, 0.5, 0.5}, tx1[4] = {0, 0, 0.5, -0.5}, ty1[4] = {-0.25, -0.25, 0.25, 0.25};
    const double tp2[4] = {0, 0.5, 0.5, 0}, tx2[4] = {-0.25, 0.25, 0.25, -0.25}, ty2[4] = {0, -0.5, 0.5, 0};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(t.N_TPM1(1, k), tp1[k - 1], TOL);
        EXPECT_NEAR(t.NX_TPM1(1, k), tx1[k - 1], TOL);
        EXPECT_NEAR(t.NY_TPM1(1, k), ty1[k - 1], TOL);
        EXPECT_NEAR(t.N_TPM2(1, k), tp2[k - 1], TOL);
        EXPECT_NEAR(t.NX_TPM2(1, k), tx2[k - 1], TOL);
        EXPECT_NEAR(t.NY_TPM2(1, k), ty2[k - 1], TOL);
    }
    EXPECT_TRUE(zero_outside(t.N_TPM3, 0, 0));
    EXPECT_TRUE(zero_outside(t.NY_TPM3, 0, 0));
    // A corner entry is (2/3)^2 = 4/9. The shape functions sum to one, so the whole block sums to
    // the area, 4.
    EXPECT_NEAR(n.N00(1, 1), 4.0 / 9, TOL);
    EXPECT_NEAR(block_sum(n.N00, 4), 4.0, 1e-13);
    for (int i = 1; i <= 4; ++i) {
        // The shape functions sum to one everywhere, so their derivatives sum to zero, and with
        // them each row of N0X and N0Y.
        double rx = 0, ry = 0;
        for (int j = 1; j <= 4; ++j) {
            rx += n.N0X(i, j);
            ry += n.N0Y(i, j);
        }
        EXPECT_NEAR(rx, 0.0, TOL);
        EXPECT_NEAR(ry, 0.0, TOL);
    }
    // The group 1 functions are linear in one direction and constant in the other: the square of
    // one integrates to 2/3 times 2 = 4/3, the product of both to 1/3 times 2 = 2/3.
    EXPECT_NEAR(t.M1M1(1, 1), 4.0 / 3, TOL);
    EXPECT_NEAR(t.M1M1(2, 2), 4.0 / 3, TOL);
    EXPECT_NEAR(t.M1M1(1, 2), 2.0 / 3, TOL);
    EXPECT_NEAR(t.M1M1(2, 1), 2.0 / 3, TOL);
    for (const auto* a : {&t.M3M3, &t.M1M3, &t.M3M1, &t.M2M3, &t.M3M2, &t.M3N, &t.NM3})
        EXPECT_TRUE(zero_outside(*a, 0, 0));
    // transposition identities
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            EXPECT_EQ(n.NXY(i, j), n.NYX(j, i));
            EXPECT_EQ(n.N0X(i, j), n.NX0(j, i));
            EXPECT_EQ(t.M1M2(i, j), t.M2M1(j, i));
            EXPECT_EQ(t.M1N(i, j), t.NM1(j, i));
            EXPECT_EQ(t.M1NX(i, j), t.NXM1(j, i));
            EXPECT_EQ(t.M1NY(i, j), t.NYM1(j, i));
        }
    // clockwise listing: every plain product changes sign
    one_element_model(201, quad_of({{0, 0}, {0, 2}, {2, 2}, {2, 0}}), 4);
    FEM_INTEGRATION_2D_MITC();
    EXPECT_NEAR(n.N00(1, 1), -4.0 / 9, TOL);
    EXPECT_NEAR(block_sum(n.N00, 4), -4.0, 1e-13);
}

TEST_F(MitcTest, PlateNineNodeThenFourNodeThenTriangle) {
    one_element_model(202, quad_box(202, 0, 1, 0, 2), 9);
    FEM_INTEGRATION_2D_MITC();
    const auto& t = MITC_2D();
    const auto& n = ELEM_2D();
    EXPECT_EQ(N_TYING, 6);
    // Group 1 uses no more than four rows, although N_TYING is 6, the row count of the other two
    // groups. Loops up to N_TYING therefore meet zero rows in group 1.
    EXPECT_TRUE(zero_outside(t.N_TPM1, 4, 9));
    EXPECT_TRUE(zero_outside(t.NX_TPM1, 4, 9));
    for (int r = 1; r <= 6; ++r) {
        double s2 = 0, s3 = 0;
        for (int k = 1; k <= 9; ++k) {
            s2 += t.N_TPM2(r, k);
            s3 += t.N_TPM3(r, k);
        }
        EXPECT_NEAR(s2, 1.0, TOL);
        EXPECT_NEAR(s3, 1.0, TOL);
    }
    EXPECT_NEAR(block_sum(n.N00, 9), 2.0, 1e-13);
    // interpolation functions of every group sum to one: sums of MgMh give the area
    for (const auto* a : {&t.M1M1, &t.M2M2, &t.M3M3, &t.M1M2, &t.M2M3}) EXPECT_NEAR(block_sum(*a, 6), 2.0, 1e-13);
    // Summing over the tying functions or over the shape functions replaces either by one, so both
    // sums are the integral of dN_k/dx and must agree.
    for (int k = 1; k <= 9; ++k) {
        double s = 0, sn = 0;
        for (int r = 1; r <= 6; ++r) s += t.M2NX(r, k);
        for (int i = 1; i <= 9; ++i) sn += n.N0X(i, k);
        EXPECT_NEAR(s, sn, 1e-13);
    }
    // Going from nine nodes to four shows that rows, columns and the whole third group of the
    // larger element are cleared.
    one_element_model(201, quad_of({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), 4);
    FEM_INTEGRATION_2D_MITC();
    EXPECT_TRUE(zero_outside(t.N_TPM2, 2, 4));
    EXPECT_TRUE(zero_outside(t.N_TPM3, 0, 0));
    EXPECT_TRUE(zero_outside(n.NXX, 4, 4));
    EXPECT_TRUE(zero_outside(t.M2M2, 2, 2));
    one_element_model(204, quad_of({{0, 0}, {2, 0}, {0, 2}}), 3);
    FEM_INTEGRATION_2D_MITC();
    // A triangle gets zero tables but leaves the count of the previous plate, so N_TYING alone
    // does not tell whether MITC integrals exist.
    EXPECT_EQ(N_TYING, 2); // unchanged
    EXPECT_TRUE(zero_outside(n.N00, 0, 0));
    EXPECT_TRUE(zero_outside(t.M1M1, 0, 0));
    EXPECT_TRUE(zero_outside(t.N_TPM1, 0, 0));
    // a 16-node plate: plain products only, nothing written past the 9 x 9 arrays
    one_element_model(203, quad_box(203, 0, 3, 0, 1), 16);
    FEM_INTEGRATION_2D_MITC();
    EXPECT_NEAR(block_sum(n.N00, 16), 3.0, 1e-13);
    EXPECT_TRUE(zero_outside(t.M1NX, 0, 0));
}

// ---------------------------------------------------------------------------
// Solids
// ---------------------------------------------------------------------------

TEST_F(MitcTest, SolidPointEvaluation) {
    one_element_model(301, hex_box(301, 1.0, 1.0), 8); // the cube [0, 2]^3
    double detj;
    V27 ni0, niy, nix, niz, nj0, njy, njx, njz;
    MP3 mp, mq;
    N_EVAL_3D_MITC(301, 0, 0, 0, detj, ni0, niy, nix, niz, nj0, njy, njx, njz, mp, mq);
    EXPECT_DOUBLE_EQ(detj, 1.0);
    for (int k = 1; k <= 27; ++k) {
        // At the centre each of the eight functions is 1/8, and its derivative is 1/8 times the
        // sign of the node's natural coordinate, as the cube has side 2. The arrays hold 27
        // entries; the rest must be zero.
        const double s = k <= 8 ? 0.125 : 0.0;
        EXPECT_DOUBLE_EQ(ni0(k), s);
        EXPECT_DOUBLE_EQ(nix(k), k <= 8 ? s * MOD_3D_LE::HEX_NODE[k - 1][0] : 0.0);
        EXPECT_DOUBLE_EQ(niy(k), k <= 8 ? s * MOD_3D_LE::HEX_NODE[k - 1][1] : 0.0);
        EXPECT_DOUBLE_EQ(niz(k), k <= 8 ? s * MOD_3D_LE::HEX_NODE[k - 1][2] : 0.0);
        // The eight-node solid has one constant tying function in each group, hence 1 in the first
        // row only.
        for (int g = 1; g <= 3; ++g) EXPECT_EQ(mp(k, g), k == 1 ? 1.0 : 0.0);
    }
    EXPECT_EQ(nj0, ni0);
    EXPECT_EQ(njx, nix);
    EXPECT_EQ(njy, niy);
    EXPECT_EQ(njz, niz);
    EXPECT_EQ(mq, mp);
    // nodes 5-8 moved to z = -2: a left-handed numbering
    XyzTable m = hex_box(301, 1.0, 1.0);
    for (int k = 5; k <= 8; ++k) m(k, 3) = -2.0;
    one_element_model(301, m, 8);
    N_EVAL_3D_MITC(301, 0, 0, 0, detj, ni0, niy, nix, niz, nj0, njy, njx, njz, mp, mq);
    EXPECT_DOUBLE_EQ(detj, -1.0);
    // Nodes 1-4 at z = 0 are now the upper face, so their z derivative is positive although their
    // natural coordinate is still -1.
    for (int k = 1; k <= 8; ++k) EXPECT_DOUBLE_EQ(niz(k), k <= 4 ? 0.125 : -0.125);
    // 20- and 27-node: trilinear tying functions
    for (int type : {302, 303}) {
        one_element_model(type, hex_box(type), MOD_3D_LE::hex_nodes(type));
        N_EVAL_3D_MITC(type, 0, 0, 0, detj, ni0, niy, nix, niz, nj0, njy, njx, njz, mp, mq);
        for (int r = 1; r <= 27; ++r) EXPECT_DOUBLE_EQ(mp(r, 2), r <= 8 ? 0.125 : 0.0);
        const double a = 0.5773502691896257;
        // The point (a, a, a) with a = 1/sqrt(3) is the seventh tying point: its own function is 1
        // there and the other seven vanish.
        N_EVAL_3D_MITC(type, a, a, a, detj, ni0, niy, nix, niz, nj0, njy, njx, njz, mp, mq);
        for (int r = 1; r <= 8; ++r) EXPECT_NEAR(mp(r, 3), r == 7 ? 1.0 : 0.0, 1e-15);
        if (type == 302) {
            for (int k = 21; k <= 27; ++k) EXPECT_EQ(nix(k), 0.0);
        }
    }
}

TEST_F(MitcTest, SolidUnitCube) {
    one_element_model(301, hex_box(301, 0.5, 0.5), 8); // [0, 1]^3
    FEM_INTEGRATION_3D_MITC();
    const auto& t = MITC_3D();
    const auto& n = ELEM_3D();
    EXPECT_EQ(N_TYING, 1);
    // A constant tying function makes these products the volume, 1. The plain ones factor by
    // direction: (1/3)^3 = 1/27 on the diagonal, 1/3 * 1/3 * 1/6 = 1/54 for neighbours along an
    // edge, and 1 * 1/3 * 1/3 = 1/9 for NXX.
    EXPECT_NEAR(t.M1M1(1, 1), 1.0, TOL);
    EXPECT_NEAR(t.M2M2(1, 1), 1.0, TOL);
    EXPECT_NEAR(t.M3M3(1, 1), 1.0, TOL);
    EXPECT_TRUE(zero_outside(t.M1M3, 1, 1));
    EXPECT_NEAR(n.N00(1, 1), 1.0 / 27, TOL);
    EXPECT_NEAR(n.N00(1, 2), 1.0 / 54, TOL);
    EXPECT_NEAR(n.NXX(1, 1), 1.0 / 9, TOL);
    // The tying point is the centre. The edge is 1 instead of 2, which doubles the natural
    // derivative 1/8 to 1/4.
    for (int k = 1; k <= 8; ++k) {
        EXPECT_NEAR(t.NX_TPM1(1, k), 0.25 * MOD_3D_LE::HEX_NODE[k - 1][0], TOL);
        EXPECT_NEAR(t.NZ_TPM1(1, k), 0.25 * MOD_3D_LE::HEX_NODE[k - 1][2], TOL);
    }
    EXPECT_TRUE(zero_outside(t.NX_TPM1, 1, 8));
    EXPECT_TRUE(zero_outside(t.NY_TPM3, 1, 8));
}

TEST_F(MitcTest, SolidIdentitiesAndCleanUp) {
    for (int type : {301, 302, 303}) {
        const int m = MOD_3D_LE::hex_nodes(type);
        XyzTable x = hex_box(type, 0.75, 0.2);
        // Moving two corners makes the Jacobian vary inside the element, so the identities are not
        // tested on a plain cube only.
        x(7, 1) += 0.2;
        x(2, 3) -= 0.1;
        one_element_model(type, x, m);
        FEM_INTEGRATION_3D_MITC();
        FEM_INTEGRATION_3D_MITC(); // nothing accumulates across calls
        const auto& t = MITC_3D();
        const auto& n = ELEM_3D();
        // The distorted volume has no simple closed value here; it is taken from the plain
        // products, whose sum is the integral of one. All nine tying products must reproduce it.
        const double vol = block_sum(n.N00, m);
        const M27* mg[9] = {&t.M1M1, &t.M2M2, &t.M3M3, &t.M1M2, &t.M1M3, &t.M2M1, &t.M2M3, &t.M3M1, &t.M3M2};
        for (const M27* a : mg) EXPECT_NEAR(block_sum(*a, m), vol, 1e-12) << type;
        const int nt = type == 301 ? 1 : 8;
        EXPECT_EQ(N_TYING, nt);
        EXPECT_TRUE(zero_outside(t.M1NX, nt, m));
        EXPECT_TRUE(zero_outside(t.NZM3, m, nt));
        EXPECT_TRUE(zero_outside(t.NZ_TPM2, nt, m));
        for (int j = 1; j <= m; ++j) {
            double sa = 0, si = 0;
            for (int a = 1; a <= nt; ++a) sa += t.M2NY(a, j);
            for (int i = 1; i <= m; ++i) si += n.N0Y(i, j);
            EXPECT_NEAR(sa, si, 1e-12);
            for (int a = 1; a <= nt; ++a) {
                EXPECT_EQ(t.NXM1(j, a), t.M1NX(a, j));
                EXPECT_EQ(t.NZM2(j, a), t.M2NZ(a, j));
                // In solids the groups share their functions, so the products of groups 1 and 3
                // agree to the last bit.
                EXPECT_EQ(t.M1NX(a, j), t.M3NX(a, j));
            }
            for (int i = 1; i <= m; ++i) EXPECT_EQ(n.NXY(i, j), n.NYX(j, i));
        }
    }
    // a tetrahedron after a hexahedron: everything zero, N_TYING kept
    one_element_model(304, hex_box(301), 4);
    FEM_INTEGRATION_3D_MITC();
    // The 8 comes from the 27-node element, the last one of the loop above.
    EXPECT_EQ(N_TYING, 8);
    EXPECT_TRUE(zero_outside(ELEM_3D().N00, 0, 0));
    EXPECT_TRUE(zero_outside(MITC_3D().M1M1, 0, 0));
    EXPECT_TRUE(zero_outside(MITC_3D().NX_TPM1, 0, 0));
}
