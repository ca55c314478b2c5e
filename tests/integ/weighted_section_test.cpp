// Coordinate-weighted section set.
#include <gtest/gtest.h>

#include <cmath>

#include "integ_fixture.hpp"
#include "support/stop.hpp"

using namespace zuno;
using namespace zuno::test;
using MOD_ORV_INTEGRALS::WEIGHTED_SET;

namespace {
// An absolute tolerance is enough because the expected integrals are at most of order one.
constexpr double TOL = 1e-14;
ExpansionNode lagrange(int count, int order = 1) { return {2, order, count}; }
ExpansionNode taylor(int order) { return {1, order, (order + 1) * (order + 2) / 2}; }
// One set serves all the tests, so each call finds the values of the previous one. The last test
// uses this to see whether old entries are cleared.
WEIGHTED_SET& weighted() {
    static WEIGHTED_SET* s = new WEIGHTED_SET;
    return *s;
}
// Compares as many columns as values are given, starting at column 1. Columns beyond the list are
// not looked at.
template <class M>
void expect_row(const M& a, int i, std::initializer_list<double> v, double tol = TOL) {
    int j = 1;
    for (double x : v) {
        EXPECT_NEAR(a(i, j), x, tol) << "row " << i << " col " << j;
        ++j;
    }
}
const XyzTable& unit_square() {
    static const XyzTable q = quad_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 3);
    return q;
}
} // namespace

TEST(WeightedSection, TwoLagrangeNodesOnUnitSquare) {
    WEIGHTED_SET& s = weighted();
    // The first table places the functions and the second supplies the global coordinates used as
    // weights. Here they coincide.
    orv_integration_2d_i(201, lagrange(4), lagrange(4), unit_square(), unit_square(), s);
    // Node 1 has the function (1 - x)(1 - z), so the entry is the integral of x(1 - x)^2, 1/12,
    // times that of (1 - z)^2, 1/3.
    EXPECT_NEAR(s.F00_X(1, 1), 1.0 / 36, TOL);
    EXPECT_NEAR(s.F00_X(2, 2), 1.0 / 12, TOL);
    EXPECT_NEAR(s.F00_Z(1, 1), 1.0 / 36, TOL);
    EXPECT_NEAR(s.F00_Z(4, 4), 1.0 / 12, TOL);
    EXPECT_NEAR(s.FXX_Z2(1, 1), 1.0 / 30, TOL);
    EXPECT_NEAR(s.FZZ_X2(1, 1), 1.0 / 30, TOL);
    EXPECT_NEAR(s.FXZ_XZ(1, 1), 1.0 / 36, TOL);
    EXPECT_NEAR(s.FXZ_XZ(3, 3), 1.0 / 9, TOL);
    // The x derivative of function 1 is -(1 - z). Every column gives 1/2 from the x direction and
    // 1/12 from z, hence four equal values.
    expect_row(s.FX0_Z, 1, {-1.0 / 24, -1.0 / 24, -1.0 / 24, -1.0 / 24});
}

TEST(WeightedSection, TaylorNodesAndGlobalWeights) {
    WEIGHTED_SET& s = weighted();
    orv_integration_2d_i(201, taylor(1), taylor(1), unit_square(), unit_square(), s);
    // The terms are 1, x and z in that order, so row 1 integrates x, x^2 and xz.
    expect_row(s.F00_X, 1, {0.5, 1.0 / 3, 0.25});
    expect_row(s.F00_X, 2, {1.0 / 3, 0.25, 1.0 / 6});
    expect_row(s.F00_X, 3, {0.25, 1.0 / 6, 1.0 / 6});
    EXPECT_NEAR(s.F00_Z(1, 1), 0.5, TOL);
    EXPECT_NEAR(s.F00_Z(1, 3), 1.0 / 3, TOL);
    EXPECT_NEAR(s.FXX_Z2(2, 2), 1.0 / 3, TOL);
    // Only the term x has an x derivative, so entry (2, 2) must be the whole sum of the block.
    EXPECT_NEAR(block_sum(s.FXX_Z2, 3) - s.FXX_Z2(2, 2), 0.0, TOL);
    EXPECT_NEAR(s.FZZ_X2(3, 3), 1.0 / 3, TOL);
    EXPECT_NEAR(s.FXZ_XZ(2, 3), 0.25, TOL);
    EXPECT_NEAR(s.FZX_XZ(3, 2), 0.25, TOL);
    expect_row(s.FX0_Z, 1, {0, 0, 0});
    expect_row(s.FX0_Z, 2, {0.5, 0.25, 1.0 / 3});
    expect_row(s.FX0_Z, 3, {0, 0, 0});
    // global x shifted by one: the functions stay, the weights move
    const XyzTable shifted = quad_of({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 3);
    orv_integration_2d_i(201, taylor(1), taylor(1), unit_square(), shifted, s);
    EXPECT_NEAR(s.F00_X(1, 1), 1.5, TOL);
    // The function is still the local x while the weight is x + 1: 1/3 + 1/2 = 5/6.
    EXPECT_NEAR(s.F00_X(2, 1), 5.0 / 6, TOL);
    expect_row(s.FZ0_X, 3, {1.5, 5.0 / 6, 0.75});
    EXPECT_NEAR(s.FZZ_X2(3, 3), 7.0 / 3, 1e-13);
    EXPECT_NEAR(s.F00_Z(1, 1), 0.5, TOL);
    const XyzTable tall = quad_of({{0, -1}, {1, -1}, {1, 1}, {0, 1}}, 3);
    orv_integration_2d_i(201, taylor(1), taylor(1), tall, tall, s);
    // z now runs from -1 to 1, so its first moment cancels. The area doubles, which takes the x
    // moment from 0.5 to 1.
    EXPECT_NEAR(s.F00_Z(1, 1), 0.0, TOL);
    EXPECT_NEAR(s.F00_X(1, 1), 1.0, TOL);
    // order 18 takes 20 points; order 19 is beyond the tables
    orv_integration_2d_i(201, taylor(18), lagrange(4), unit_square(), unit_square(), s);
    // The four Lagrange functions add up to one, so row 1 reduces to the integral of x.
    EXPECT_NEAR(s.F00_X(1, 1) + s.F00_X(1, 2) + s.F00_X(1, 3) + s.F00_X(1, 4), 0.5, 1e-13);
    EXPECT_THROW(orv_integration_2d_i(201, taylor(19), taylor(1), unit_square(), unit_square(), s, 4), RunStop);
}

TEST(WeightedSection, TrianglesAndOtherKindsLeaveTheSetZeroNotUndefined) {
    WEIGHTED_SET& s = weighted();
    // Fills the set with nonzero values first, so that the first triangle call has something to
    // clear.
    orv_integration_2d_i(201, lagrange(4), lagrange(4), unit_square(), unit_square(), s);
    const XyzTable tri = quad_of({{0, 0}, {1, 0}, {0, 1}}, 3);
    for (int type : {204, 205}) {
        for (auto pair : {std::pair{lagrange(3), lagrange(3)}, std::pair{taylor(2), taylor(2)},
                          std::pair{taylor(1), lagrange(6)}}) {
            orv_integration_2d_i(type, pair.first, pair.second, tri, tri, s);
            for (const auto* a : {&s.FX0_Z, &s.F0X_Z, &s.FZ0_X, &s.F0Z_X, &s.FXZ_XZ, &s.FZX_XZ, &s.FXX_Z2, &s.F00_Z,
                                  &s.FZZ_X2, &s.F00_X})
                EXPECT_TRUE(zero_outside(*a, 0, 0)) << type;
        }
    }
    orv_integration_2d_i(201, ExpansionNode{11, 1, 3}, taylor(1), unit_square(), unit_square(), s);
    EXPECT_TRUE(zero_outside(s.F00_X, 0, 0));
    // Leaves a 10 by 10 block behind, so the 4 by 4 call after it must clear rows and columns 5 to
    // 10.
    orv_integration_2d_i(201, taylor(3), taylor(3), unit_square(), unit_square(), s);
    orv_integration_2d_i(201, lagrange(4), lagrange(4), unit_square(), unit_square(), s);
    EXPECT_TRUE(zero_outside(s.FZX_XZ, 4, 4));
    EXPECT_TRUE(zero_outside(s.F00_X, 4, 4));
}
