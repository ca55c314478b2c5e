// Aerodynamic section set: edge integrals of the expansion functions over the
// loaded edges of a cross-section element, checked against hand integrals on
// the rectangle 0 <= x <= 2, 0 <= z <= 1.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "integ_fixture.hpp"
#include "mod/mod_aero.hpp"
#include "support/stop.hpp"

using namespace zuno;
using namespace zuno::test;
using MOD_AERO::S_ELE_TYPE;
using MOD_ORV_INTEGRALS::AERO_SET;

namespace {
constexpr double TOL = 1e-13;
ExpansionNode lagrange(int count, int order = 1) { return {2, order, count}; }
ExpansionNode taylor(int order) { return {1, order, (order + 1) * (order + 2) / 2}; }

AERO_SET& aero() {
    static AERO_SET* s = new AERO_SET;
    return *s;
}
S_ELE_TYPE loaded(std::array<double, 4> c) {
    S_ELE_TYPE r;
    r.LOADED = true;
    r.EDGE_COEF = c;
    return r;
}
const XyzTable& rectangle() {
    static const XyzTable q = quad_of({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 3);
    return q;
}
template <class M>
void expect_block(const M& a, const std::vector<std::vector<double>>& v, double tol = TOL) {
    for (std::size_t i = 0; i < v.size(); ++i)
        for (std::size_t j = 0; j < v[i].size(); ++j)
            EXPECT_NEAR(a(static_cast<int>(i) + 1, static_cast<int>(j) + 1), v[i][j], tol)
                << "row " << i + 1 << " col " << j + 1;
}
} // namespace

TEST(AeroSection, TaylorEdgeIntegralsOfTheRectangleByHand) {
    // Terms 1, x, z. Edge 1 (z = 0): int_0^2 (1, x, 0)(1, x, 0)^T dx; edge 2
    // (x = 2): int_0^1 (1, 2, z)(1, 2, z)^T dz; edge 3 (z = 1) and edge 4
    // (x = 0) likewise. Coefficients 1, 10, 100, 1000 keep every edge visible:
    //   F00 = [2 2 0; 2 8/3 0; 0 0 0] + 10 [1 2 1/2; 2 4 1; 1/2 1 1/3]
    //       + 100 [2 2 2; 2 8/3 2; 2 2 2] + 1000 [1 0 1/2; 0 0 0; 1/2 0 1/3]
    // and FX0 has the x derivative of the first factor (0, 1, 0): only its
    // row 2 (the x term) lives, and it equals row 1 of F00.
    AERO_SET& a = aero();
    const S_ELE_TYPE rec = loaded({1.0, 10.0, 100.0, 1000.0});
    orv_integration_2d_aero(201, taylor(1), taylor(1), rectangle(), &rec, a);
    expect_block(a.F00,
                 {{1212.0, 222.0, 705.0},
                  {222.0, 8.0 / 3 + 40.0 + 800.0 / 3, 210.0},
                  {705.0, 210.0, 10.0 / 3 + 200.0 + 1000.0 / 3}},
                 1e-11);
    expect_block(a.FX0, {{0, 0, 0}, {1212.0, 222.0, 705.0}, {0, 0, 0}}, 1e-11);
    EXPECT_TRUE(zero_outside(a.F00, 3, 3));
    EXPECT_TRUE(zero_outside(a.FX0, 3, 3));

    // Edge 1 alone with the rectangle moved to 1 <= x <= 3: the edge lies at
    // z = 0, so the z terms (row and column 3) vanish.
    const S_ELE_TYPE bottom = loaded({1.0, 0.0, 0.0, 0.0});
    orv_integration_2d_aero(201, taylor(1), taylor(1), quad_of({{1, 0}, {3, 0}, {3, 1}, {1, 1}}, 3), &bottom, a);
    expect_block(a.F00, {{2.0, 4.0, 0.0}, {4.0, 26.0 / 3, 0.0}, {0.0, 0.0, 0.0}});
    expect_block(a.FX0, {{0, 0, 0}, {2.0, 4.0, 0.0}, {0, 0, 0}});
}

TEST(AeroSection, LagrangeEdgeIntegralsAndPartitionOfUnity) {
    AERO_SET& a = aero();
    // Edge 1 of the Q4 rectangle (length 2): N1 = (1 - xi)/2, N2 = (1 + xi)/2
    // along it, N3 = N4 = 0; dN1/dx = -1/2, dN2/dx = +1/2 there.
    const S_ELE_TYPE bottom = loaded({3.0, 0.0, 0.0, 0.0});
    orv_integration_2d_aero(201, lagrange(4), lagrange(4), rectangle(), &bottom, a);
    expect_block(a.F00, {{2.0, 1.0, 0, 0}, {1.0, 2.0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
    expect_block(a.FX0, {{-1.5, -1.5, 0, 0}, {1.5, 1.5, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});

    // Every element type, every edge loaded: the functions sum to 1, so F00
    // sums to the coefficient-weighted perimeter and FX0 to zero; the edge
    // lengths come from each edge's own Jacobian (Q16 included).
    struct Case {
        int type, nodes;
    };
    for (const Case c : {Case{201, 4}, Case{202, 9}, Case{203, 16}}) {
        SCOPED_TRACE(c.type);
        const S_ELE_TYPE all = loaded({1.0, 2.0, 3.0, 4.0});
        orv_integration_2d_aero(c.type, lagrange(c.nodes), lagrange(c.nodes), quad_box(c.type, 0, 2, 0, 1, 3), &all, a);
        EXPECT_NEAR(block_sum(a.F00, c.nodes), 1.0 * 2 + 2.0 * 1 + 3.0 * 2 + 4.0 * 1, TOL);
        EXPECT_NEAR(block_sum(a.FX0, c.nodes), 0.0, TOL);
        EXPECT_TRUE(zero_outside(a.F00, c.nodes, c.nodes));
    }
}

TEST(AeroSection, UnloadedRecordsAndDryEdgesGiveZeros) {
    AERO_SET& a = aero();
    const S_ELE_TYPE all = loaded({1.0, 1.0, 1.0, 1.0});
    orv_integration_2d_aero(201, taylor(2), taylor(2), rectangle(), &all, a);
    ASSERT_NE(a.F00(1, 1), 0.0);
    // A later call without a record, with an unloaded one or with only dry
    // edges leaves nothing of the previous call.
    S_ELE_TYPE off = all;
    off.LOADED = false;
    const S_ELE_TYPE dry = loaded({0.0, 0.0, 0.0, 0.0});
    for (const S_ELE_TYPE* r : std::vector<const S_ELE_TYPE*>{nullptr, &off, &dry}) {
        orv_integration_2d_aero(201, taylor(2), taylor(2), rectangle(), &all, a);
        orv_integration_2d_aero(201, taylor(1), taylor(1), rectangle(), r, a);
        EXPECT_TRUE(zero_outside(a.F00, 0, 0));
        EXPECT_TRUE(zero_outside(a.FX0, 0, 0));
    }
    // A Taylor order beyond the quadrature tables stops the run.
    EXPECT_THROW(orv_integration_2d_aero(201, taylor(20), taylor(1), rectangle(), &all, a, 5), RunStop);
}

TEST(AeroSection, ProgramWideCallKeepsTheNodePairOfTheBuilder) {
    // Node 1 Taylor of order 1, node 2 Lagrange Q4: the pair (I, J) = (2, 1)
    // integrates node 2's functions on the column side, and I stays 2.
    one_element_model(101, beam_of({0, 2}), 2);
    give_section(201, rectangle(), 4);
    auto& e = MOD_DATA::ELEM_INFO(1);
    e.NODE(1).KIND = 1;
    e.NODE(1).ORDER = 1;
    e.NODE(1).N_TERMS = 3;
    e.NODE(2).KIND = 2;
    e.NODE(2).ORDER = 1;
    e.NODE(2).N_TERMS = 4;
    MOD_AERO::ELE.allocate(1);
    MOD_AERO::ELE(1).S_ELE.allocate(1);
    MOD_AERO::ELE(1).S_ELE(1) = loaded({1.0, 0.0, 0.0, 0.0});
    MOD_DATA::I = 2;
    MOD_DATA::J = 1;
    ORV_INTEGRATION_2D_AERO();
    EXPECT_EQ(MOD_DATA::I, 2);
    const auto& a = MOD_ORV_INTEGRALS::AERO();
    // Column side: N1, N2 of the Q4 on edge 1; row side: 1, x, z.
    expect_block(a.F00, {{1.0, 2.0 / 3, 0.0}, {1.0, 4.0 / 3, 0.0}, {0, 0, 0}, {0, 0, 0}});
    expect_block(a.FX0, {{-1.0, -1.0, 0.0}, {1.0, 1.0, 0.0}, {0, 0, 0}, {0, 0, 0}});
    EXPECT_TRUE(zero_outside(a.F00, 4, 3));
    MOD_AERO::reset();
    MOD_ORV_INTEGRALS::reset();
    MOD_DATA::reset_elements();
    MOD_DATA::reset_model_tables();
}
