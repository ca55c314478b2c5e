// Cross-section and thickness expansion sets.
#include <gtest/gtest.h>

#include <cmath>

#include "integ_fixture.hpp"
#include "mod/mod_1d_te.hpp"
#include "mod/mod_2d_te.hpp"
#include "support/stop.hpp"

using namespace zuno;
using namespace zuno::test;
using MOD_ORV_INTEGRALS::SECTION_SET;
using MOD_ORV_INTEGRALS::THICKNESS_SET;

namespace {
// Absolute tolerance for results of order one. The larger moments further down are compared with
// looser bounds, from 1e-13 up to 1e-9, because rounding error grows with the size of the value.
constexpr double TOL = 1e-14;
// The fields are kind, order and number of functions; kind 2 marks a Lagrange node and kind 1 a
// Taylor node.
ExpansionNode lagrange(int count, int order = 1) { return {2, order, count}; }
// A complete polynomial in x and z: order 1 has 2 * 3 / 2 = 3 terms, order 2 has 6 and order 4 has
// 15.
ExpansionNode taylor(int order) { return {1, order, (order + 1) * (order + 2) / 2}; }
// Through the thickness the count equals the order here, so order 3 means 1, z, z^2 and the
// highest power is order - 1.
ExpansionNode taylor_thickness(int order) { return {1, order, order}; }

/// The section set lives on the heap: one shared instance for these tests.
SECTION_SET& section() {
    // The contents survive from one test to the next, so each test must integrate before it reads
    // an entry.
    static SECTION_SET* s = new SECTION_SET;
    return *s;
}
// Columns count from 1, and only the listed ones are compared; entries past the end of the list
// stay unchecked.
template <class M>
void expect_row(const M& a, int i, std::initializer_list<double> v, double tol = TOL) {
    int j = 1;
    for (double x : v) {
        EXPECT_NEAR(a(i, j), x, tol) << "row " << i << " col " << j;
        ++j;
    }
}
/// Exact integral of x^p z^q over the box [x0, x1] x [z0, z1].
double box_moment(int p, int q, double x0, double x1, double z0, double z1) {
    // For p = 1, q = 0 over [1, 3] x [-1, 2] this gives (9 - 1) / 2 * 3 = 12.
    return (std::pow(x1, p + 1) - std::pow(x0, p + 1)) / (p + 1) * (std::pow(z1, q + 1) - std::pow(z0, q + 1)) /
           (q + 1);
}
} // namespace

TEST(SectionIntegration, TwoLagrangeNodesOnUnitSquare) {
    SECTION_SET& s = section();
    const XyzTable sq = quad_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 3);
    orv_integration_2d(201, lagrange(4), lagrange(4), sq, s);
    // With N1 = (1 - x)(1 - z) the integral of N1^2 is 1/3 * 1/3 = 1/9. A neighbour along an edge
    // gives 1/6 * 1/3 = 1/18, the opposite corner 1/6 * 1/6 = 1/36.
    expect_row(s.F00, 1, {1.0 / 9, 1.0 / 18, 1.0 / 36, 1.0 / 18});
    EXPECT_NEAR(s.FXX(1, 1), 1.0 / 3, TOL);
    EXPECT_NEAR(s.F0X(1, 1), -1.0 / 6, TOL);
    EXPECT_NEAR(s.FXZ(1, 3), -0.25, TOL);
    // The four functions sum to one, so a row sum is the integral of N_i alone, a quarter of the
    // unit area.
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(s.F00(i, 1) + s.F00(i, 2) + s.F00(i, 3) + s.F00(i, 4), 0.25, TOL);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            // Row and column node are alike, so swapping the derivative side must give the
            // transpose exactly, without a tolerance.
            EXPECT_EQ(s.F0X(i, j), s.FX0(j, i));
            EXPECT_EQ(s.FXZ(i, j), s.FZX(j, i));
        }
    // Listing the corners the other way round makes the Jacobian determinant negative. The
    // integrals keep that sign: the two inverse factors in FXX cancel in sign, but the area weight
    // does not.
    orv_integration_2d(201, lagrange(4), lagrange(4), quad_of({{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 3), s);
    EXPECT_NEAR(s.F00(1, 1), -1.0 / 9, TOL);
    EXPECT_NEAR(s.FXX(1, 1), -1.0 / 3, TOL);
    // nine-node section element on the same square; an order field of 20 does not matter
    orv_integration_2d(202, lagrange(9, 20), lagrange(9, 20), quad_box(202, 0, 1, 0, 1, 3), s);
    // Products of one-dimensional quadratic integrals on a unit length: (2/15)^2 at a corner and
    // (8/15)^2 at the centre node.
    EXPECT_NEAR(s.F00(1, 1), 4.0 / 225, TOL);
    EXPECT_NEAR(s.F00(9, 9), 64.0 / 225, TOL);
    EXPECT_NEAR(block_sum(s.F00, 9), 1.0, 1e-13);
    for (int i = 1; i <= 9; ++i) {
        double r = 0;
        for (int j = 1; j <= 9; ++j) r += s.F0X(i, j);
        // The functions sum to one everywhere, so their x derivatives sum to zero across a row.
        EXPECT_NEAR(r, 0.0, TOL);
    }
}

TEST(SectionIntegration, TaylorNodesGiveTheAreaMoments) {
    SECTION_SET& s = section();
    orv_integration_2d(201, taylor(1), taylor(1), quad_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 3), s);
    expect_row(s.F00, 1, {1, 0.5, 0.5});
    expect_row(s.F00, 2, {0.5, 1.0 / 3, 0.25});
    expect_row(s.F00, 3, {0.5, 0.25, 1.0 / 3});
    // The terms are 1, x, z with x derivatives 0, 1, 0, so only row 2 is filled, and it repeats
    // row 1 of F00.
    expect_row(s.FX0, 1, {0, 0, 0});
    expect_row(s.FX0, 2, {1, 0.5, 0.5});
    expect_row(s.FX0, 3, {0, 0, 0});
    EXPECT_NEAR(s.FZZ(3, 3), 1.0, TOL);
    EXPECT_NEAR(block_sum(s.FZZ, 3) - s.FZZ(3, 3), 0.0, TOL);

    // A 2 by 3 box away from the origin: area 6, mean x of 2 and so a first moment of 12, and x^2
    // integrates to 26/3 * 3 = 26.
    const XyzTable box = quad_of({{1, -1}, {3, -1}, {3, 2}, {1, 2}}, 3);
    orv_integration_2d(201, taylor(2), taylor(2), box, s);
    EXPECT_NEAR(s.F00(1, 1), 6.0, 1e-13);
    EXPECT_NEAR(s.F00(1, 2), 12.0, 1e-13);
    EXPECT_NEAR(s.F00(2, 2), 26.0, 1e-13);
    EXPECT_NEAR(s.FXX(2, 2), 6.0, 1e-13);
    // row 1 of F00 (term 1 times term k) is the area moment of x^a z^b, up to degree 2
    const int expo[6][2] = {{0, 0}, {1, 0}, {0, 1}, {2, 0}, {1, 1}, {0, 2}};
    for (int k = 1; k <= 6; ++k)
        EXPECT_NEAR(s.F00(1, k), box_moment(expo[k - 1][0], expo[k - 1][1], 1, 3, -1, 2), 1e-12) << k;
    // order 4 (15 terms): F00(k, l) is the moment of degree up to 8, integrated exactly
    orv_integration_2d(201, taylor(4), taylor(4), box, s);
    // Terms 11 to 15 run from x^4 to z^4, so entry (15, 15) integrates z^8 and entry (11, 15)
    // integrates x^4 z^4.
    EXPECT_NEAR(s.F00(15, 15), box_moment(0, 8, 1, 3, -1, 2), 1e-9);
    EXPECT_NEAR(s.F00(11, 15), box_moment(4, 4, 1, 3, -1, 2), 1e-9);
    EXPECT_TRUE(zero_outside(s.F00, 15, 15));
    // a smaller pair afterwards leaves nothing of the larger one
    orv_integration_2d(201, lagrange(4), lagrange(4), box, s);
    for (auto* a : {&s.F00, &s.F0X, &s.F0Z, &s.FX0, &s.FZ0, &s.FXZ, &s.FZX, &s.FZZ, &s.FXX})
        EXPECT_TRUE(zero_outside(*a, 4, 4));
}

TEST(SectionIntegration, MixedPairIntegratesTheLagrangeSideExactly) {
    // A 16-node section element: an order-1 Taylor partner must not lower the
    // rule below 4 x 4, or the bicubic Lagrange functions are integrated wrongly.
    SECTION_SET& s = section();
    const XyzTable q16 = quad_box(203, 0, 2, 0, 1, 3);
    orv_integration_2d(203, lagrange(16), lagrange(16), q16, s);
    // Slot 0 stays unused so that k matches the 1-based node number.
    double exact[17] = {};
    for (int k = 1; k <= 16; ++k)
        for (int l = 1; l <= 16; ++l) exact[k] += s.F00(l, k); // integral of N_k
    // The first Taylor term is the constant 1, so row 1 must equal the integrals of N_k collected
    // from the pure Lagrange pair.
    orv_integration_2d(203, taylor(1), lagrange(16, 1), q16, s);
    for (int k = 1; k <= 16; ++k) EXPECT_NEAR(s.F00(1, k), exact[k], 1e-14) << k;
    orv_integration_2d(203, lagrange(16, 1), taylor(1), q16, s);
    for (int k = 1; k <= 16; ++k) EXPECT_NEAR(s.F00(k, 1), exact[k], 1e-14) << k;
    EXPECT_TRUE(zero_outside(s.F00, 16, 3));
}

TEST(SectionIntegration, PairsWithoutFunctions) {
    SECTION_SET& s = section();
    const XyzTable tri = quad_of({{0, 0}, {1, 0}, {0, 1}}, 3);
    // Fills the set first, so the zeros checked next prove that the following call cleared it.
    orv_integration_2d(201, taylor(2), taylor(2), quad_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 3), s);
    orv_integration_2d(204, taylor(2), taylor(2), tri, s);
    EXPECT_TRUE(zero_outside(s.F00, 0, 0));
    orv_integration_2d(205, lagrange(6), lagrange(6), tri, s);
    EXPECT_TRUE(zero_outside(s.FXX, 0, 0));
    for (int kind : {11, 12}) {
        orv_integration_2d(201, ExpansionNode{kind, 1, 3}, taylor(1), quad_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 3), s);
        EXPECT_TRUE(zero_outside(s.F00, 0, 0));
    }
    // a Taylor order beyond the quadrature tables stops the run
    EXPECT_THROW(orv_integration_2d(201, taylor(20), taylor(1), quad_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 3), s, 5),
                 RunStop);
}

TEST(SectionIntegration, ProgramWideCallAndPointEvaluator) {
    const XyzTable sq = quad_of({{1, -1}, {3, -1}, {3, 2}, {1, 2}}, 3);
    one_element_model(101, beam_of({0, 2}), 2);
    give_section(201, sq, 4);
    auto& e = MOD_DATA::ELEM_INFO(1);
    e.NODE(1).KIND = 1;
    e.NODE(1).ORDER = 1;
    e.NODE(1).N_TERMS = 3;
    e.NODE(2).KIND = 2;
    e.NODE(2).ORDER = 1;
    e.NODE(2).N_TERMS = 4;
    MOD_DATA::I = 1;
    MOD_DATA::J = 2;
    ORV_INTEGRATION_2D();
    const auto& s = MOD_ORV_INTEGRALS::SECTION();
    EXPECT_NEAR(s.F00(1, 1) + s.F00(1, 2) + s.F00(1, 3) + s.F00(1, 4), 6.0, 1e-13);
    EXPECT_TRUE(zero_outside(s.F00, 3, 4));
    double detj;
    V231 ft0, ftx, ftz, fs0, fsx, fsz;
    N_EVAL_2D_ORV(201, 0.5, 0.5, detj, ft0, ftx, ftz, fs0, fsx, fsz);
    // Half the side lengths multiplied: 1 * 1.5. The natural point (0.5, 0.5) lies at x = 2 + 0.5
    // * 1 = 2.5 and z = 0.5 + 0.5 * 1.5 = 1.25, the values of terms 2 and 3.
    EXPECT_DOUBLE_EQ(detj, 1.5);
    EXPECT_DOUBLE_EQ(ft0(1), 1.0);
    EXPECT_DOUBLE_EQ(ft0(2), 2.5);
    EXPECT_DOUBLE_EQ(ft0(3), 1.25);
    EXPECT_EQ(ft0(4), 0.0);
    EXPECT_EQ(ftx(2), 1.0);
    EXPECT_EQ(ftz(3), 1.0);
    EXPECT_NEAR(fs0(1) + fs0(2) + fs0(3) + fs0(4), 1.0, TOL);
    EXPECT_NEAR(fsx(1) + fsx(2) + fsx(3) + fsx(4), 0.0, TOL);
    // the Taylor routines of the current element
    const V231 t = MOD_2D_TE::TWO_TE_0(201, 1, 0.5, 0.5);
    EXPECT_EQ(t, ft0);
    // The pair set, elements and model tables are program-wide, so they are cleared for the tests
    // that follow.
    MOD_ORV_INTEGRALS::reset();
    MOD_DATA::reset_elements();
    MOD_DATA::reset_model_tables();
}

TEST(TaylorFunctions, ExponentsAndTerms) {
    EXPECT_EQ(MOD_2D_TE::TE_EXP(1, 1), 0);
    EXPECT_EQ(MOD_2D_TE::TE_EXP(1, 2), 0);
    EXPECT_EQ(MOD_2D_TE::TE_EXP(5, 1), 1);
    EXPECT_EQ(MOD_2D_TE::TE_EXP(5, 2), 1);
    // Degree 20 takes terms 211 to 231, starting with x^20 and ending with z^20; the second
    // argument picks the exponent of x (1) or z (2).
    EXPECT_EQ(MOD_2D_TE::TE_EXP(231, 2), 20);
    EXPECT_EQ(MOD_2D_TE::TE_EXP(231, 1), 0);
    EXPECT_EQ(MOD_2D_TE::TE_EXP(211, 1), 20);
    MOD_2D_TE::V231 f, fx, fz;
    MOD_2D_TE::two_te_terms(6, 2.0, 3.0, f, fx, fz);
    EXPECT_EQ(f, (MOD_2D_TE::V231{{1, 2, 3, 4, 6, 9}}));
    EXPECT_EQ(fx, (MOD_2D_TE::V231{{0, 1, 0, 4, 3, 0}}));
    EXPECT_EQ(fz, (MOD_2D_TE::V231{{0, 0, 1, 0, 2, 6}}));
    // At the origin the constant term must still be 1 and the first derivatives of x and z must
    // still be 1, although all higher powers vanish.
    MOD_2D_TE::two_te_terms(4, 0.0, 0.0, f, fx, fz);
    EXPECT_EQ(f, (MOD_2D_TE::V231{{1}}));
    EXPECT_EQ(fx, (MOD_2D_TE::V231{{0, 1}}));
    EXPECT_EQ(fz, (MOD_2D_TE::V231{{0, 0, 1}}));
    // With no terms requested, the values left in f by the call before must be cleared.
    MOD_2D_TE::two_te_terms(0, 2.0, 3.0, f, fx, fz);
    EXPECT_EQ(f, MOD_2D_TE::V231{});
    // a section element type without functions maps every point to x = z = 0
    double x = 9, z = 9;
    MOD_2D_TE::section_point(204, quad_of({{1, 1}, {2, 1}, {1, 2}}, 3), 0.2, 0.2, x, z);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(z, 0.0);
    MOD_1D_TE::V20 g, gz;
    // Natural coordinate 0.5 on the interval [-0.5, 0.5] is z = 0.25, hence the values 1, z, z^2
    // and the derivatives 0, 1, 2z below.
    const double zz = MOD_1D_TE::thickness_point(101, xyz_of({{0, 0, -0.5}, {0, 0, 0.5}}), 0.5);
    MOD_1D_TE::one_te_terms(3, zz, g, gz);
    EXPECT_EQ(g, (MOD_1D_TE::V20{{1, 0.25, 0.0625}}));
    EXPECT_EQ(gz, (MOD_1D_TE::V20{{0, 1, 0.5}}));
}

TEST(ThicknessIntegration, LagrangePairs) {
    THICKNESS_SET s;
    const XyzTable b2 = xyz_of({{0, 0, -0.5}, {0, 0, 0.5}});
    orv_integration_1d(101, lagrange(2), lagrange(2), b2, s);
    expect_row(s.F00, 1, {1.0 / 3, 1.0 / 6});
    expect_row(s.F00, 2, {1.0 / 6, 1.0 / 3});
    // The second letter belongs to the column: N_j has slope -1 or 1, and each N_i integrates to
    // 1/2.
    expect_row(s.F0Z, 1, {-0.5, 0.5});
    expect_row(s.F0Z, 2, {-0.5, 0.5});
    expect_row(s.FZ0, 1, {-0.5, -0.5});
    expect_row(s.FZ0, 2, {0.5, 0.5});
    expect_row(s.FZZ, 1, {1, -1});
    expect_row(s.FZZ, 2, {-1, 1});
    orv_integration_1d(101, lagrange(2), lagrange(2), xyz_of({{0, 0, 0.5}, {0, 0, -0.5}}), s);
    EXPECT_NEAR(s.F00(1, 1), -1.0 / 3, TOL);
    EXPECT_NEAR(s.FZZ(1, 1), -1.0, TOL);
    // Nodes run end, middle, end over a length of 2. F00 scales with the length and FZZ with its
    // inverse, while F0Z does not depend on it.
    orv_integration_1d(102, lagrange(3), lagrange(3), xyz_of({{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}), s);
    expect_row(s.F00, 1, {4.0 / 15, 2.0 / 15, -1.0 / 15});
    expect_row(s.F00, 2, {2.0 / 15, 16.0 / 15, 2.0 / 15});
    expect_row(s.F00, 3, {-1.0 / 15, 2.0 / 15, 4.0 / 15});
    expect_row(s.FZZ, 1, {7.0 / 6, -4.0 / 3, 1.0 / 6});
    expect_row(s.FZZ, 2, {-4.0 / 3, 8.0 / 3, -4.0 / 3});
    expect_row(s.FZZ, 3, {1.0 / 6, -4.0 / 3, 7.0 / 6});
    expect_row(s.F0Z, 1, {-0.5, 2.0 / 3, -1.0 / 6});
    // a Lagrange node whose mesh has four nodes, on a two-node element: rows 3, 4 zero
    orv_integration_1d(101, ExpansionNode{2, 1, 4}, lagrange(2), b2, s);
    EXPECT_TRUE(zero_outside(s.F00, 2, 2));
}

TEST(ThicknessIntegration, TaylorAndMixedPairs) {
    THICKNESS_SET s;
    const XyzTable b2 = xyz_of({{0, 0, -0.5}, {0, 0, 0.5}});
    orv_integration_1d(101, taylor_thickness(3), taylor_thickness(3), b2, s);
    // The interval is centred on zero, so odd powers integrate to zero; z^2 gives 1/12 and z^4
    // gives 1/80.
    expect_row(s.F00, 1, {1, 0, 1.0 / 12});
    expect_row(s.F00, 2, {0, 1.0 / 12, 0});
    expect_row(s.F00, 3, {1.0 / 12, 0, 1.0 / 80});
    EXPECT_NEAR(s.F0Z(1, 2), 1.0, TOL);
    // Term 2 times the derivative of term 3 is z * 2z, so 2/12 = 1/6; swapping the roles gives z^2
    // * 1 and 1/12.
    EXPECT_NEAR(s.F0Z(2, 3), 1.0 / 6, TOL);
    EXPECT_NEAR(s.F0Z(3, 2), 1.0 / 12, TOL);
    EXPECT_NEAR(s.FZ0(2, 1), 1.0, TOL);
    EXPECT_NEAR(s.FZZ(2, 2), 1.0, TOL);
    EXPECT_NEAR(s.FZZ(3, 3), 1.0 / 3, TOL);
    EXPECT_NEAR(block_sum(s.FZZ, 3) - s.FZZ(2, 2) - s.FZZ(3, 3), 0.0, TOL);
    orv_integration_1d(101, taylor_thickness(2), lagrange(2, 1), b2, s);
    expect_row(s.F00, 1, {0.5, 0.5});
    // The first Lagrange function is 0.5 - z, and multiplied by z only -z^2 survives the
    // integration, giving -1/12.
    expect_row(s.F00, 2, {-1.0 / 12, 1.0 / 12});
    expect_row(s.F0Z, 1, {-1, 1});
    expect_row(s.FZ0, 2, {0.5, 0.5});
    expect_row(s.FZZ, 2, {-1, 1});
    EXPECT_TRUE(zero_outside(s.F00, 2, 2));
    for (int kind : {11, 12}) {
        orv_integration_1d(101, ExpansionNode{kind, 2, 2}, lagrange(2), b2, s);
        EXPECT_TRUE(zero_outside(s.F00, 0, 0));
    }
    EXPECT_THROW(orv_integration_1d(101, taylor_thickness(20), lagrange(2), b2, s, 3), RunStop);
}
