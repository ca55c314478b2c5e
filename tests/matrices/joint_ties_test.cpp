// The ties of beam joints in the assembled stiffness: a free frame whose
// members meet at a joint keeps exactly the six rigid-body motions of the
// whole frame, whatever its members' kinematics and sections (a section off
// the axis, with turned principal axes); the stiffness stays symmetric bit
// for bit; a member of two elements at a T-junction is tied once.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "stiffness_fixture.hpp"
#include "struct/beam_joints.hpp"

namespace {

using namespace stiff;
using namespace MOD_DATA;

/// An L-shaped section of three nine-node elements: a flange 0.04 x 0.01
/// and a leg 0.01 x 0.03 (its centroid off the axis, its principal axes
/// turned from x', z').
int32_t l_section(Model& m) {
    return m.section_q9({{-0.02, -0.01, -0.01, 0.0}, {-0.01, 0.02, -0.01, 0.0}, {-0.02, -0.01, 0.0, 0.03}}, 1, 1);
}

/// The unknowns of a rigid motion of the whole model, translation t and
/// rotation w about the origin: every point moves by t + w x p; a Taylor
/// term 1 (the axis point) likewise, its linear terms by w x x' and w x z'
/// (x', z' of the element that made them), its higher terms not at all.
std::vector<double> rigid_motion(const std::array<double, 3>& t, const std::array<double, 3>& w) {
    std::vector<double> u(static_cast<std::size_t>(N_DOF), 0.0);
    auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    for (int32_t g = 1; g <= N_NODE_GLB; ++g) {
        const auto first = static_cast<int32_t>(CONN_GLB(g, 10));
        const auto term = static_cast<int32_t>(CONN_GLB(g, 6));
        std::array<double, 3> v{};
        if (CONN_GLB(g, 5) == 2.0 || term == 1) {
            const std::array<double, 3> p{CONN_GLB(g, 2), CONN_GLB(g, 3), CONN_GLB(g, 4)};
            const std::array<double, 3> r = cross(w, p);
            v = {t[0] + r[0], t[1] + r[1], t[2] + r[2]};
        } else if (term == 2 || term == 3) {
            const int row = term == 2 ? 0 : 6; // x' or z' of the creating element
            v = cross(w, {CONN_GLB_SOR(g, row + 1), CONN_GLB_SOR(g, row + 2), CONN_GLB_SOR(g, row + 3)});
        }
        for (int c = 0; c < 3; ++c) u[static_cast<std::size_t>(first - 1 + c)] = v[static_cast<std::size_t>(c)];
    }
    return u;
}

struct FreeFrame {
    const char* name;
    double first_kind, first_order, second_kind, second_order;
};

TEST(JointTies, KeepTheSixRigidMotionsOfAFreeFrameAndNoMore) {
    // An L of two members along y and then x, each one B2 element, the
    // second on a node of its own at the corner where the kinematics differ.
    const FreeFrame cases[] = {{"LE and LE", 2, 0, 2, 0},
                               {"Taylor order 3 and LE", 1, 3, 2, 0},
                               {"LE and Taylor order 2", 2, 0, 1, 2},
                               {"Taylor orders 2 and 3", 1, 2, 1, 3}};
    for (const FreeFrame& c : cases) {
        SCOPED_TRACE(c.name);
        StiffRun run;
        Model m;
        const int32_t x = l_section(m), v = m.versor(0, 0, 1);
        const int32_t a = m.node(0, 0, 0, c.first_kind, c.first_order), b = m.node(0, 1, 0, c.first_kind, c.first_order);
        const bool own = c.first_kind != c.second_kind || c.first_order != c.second_order;
        const int32_t b2 = own ? m.node(0, 1, 0, c.second_kind, c.second_order) : b;
        const int32_t d = m.node(1, 1, 0, c.second_kind, c.second_order);
        m.element(101, {a, b}, v, x);
        m.element(101, {b2, d}, v, x);
        m.commit();
        one_material(2.0e11, 0.3);
        prepare();
        ASSERT_EQ(BEAM_JOINTS::JOINTS.size(), 1u);
        build_k();
        const auto& K = MOD_MATRICES::K_MAT;
        const auto [asym, big] = asymmetry(K);
        EXPECT_EQ(asym, 0.0);
        // K r = 0 for the six rigid motions, to the rounding of the ties.
        const std::array<double, 3> e[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int k = 0; k < 6; ++k) {
            const std::vector<double> r = rigid_motion(k < 3 ? e[k] : std::array<double, 3>{}, k < 3 ? std::array<double, 3>{} : e[k - 3]);
            double worst = 0.0, scale = 0.0;
            for (int row = 1; row <= K.NR; ++row) {
                double s = 0.0, sa = 0.0;
                for (int q = K.ROW_P(row); q < K.ROW_P(row + 1); ++q) {
                    s += K.VAL(q) * r[static_cast<std::size_t>(K.COL(q) - 1)];
                    sa += std::fabs(K.VAL(q) * r[static_cast<std::size_t>(K.COL(q) - 1)]);
                }
                worst = std::max(worst, std::fabs(s));
                scale = std::max(scale, sa);
            }
            EXPECT_LT(worst, 1e-11 * scale) << "rigid motion " << k;
        }
        // And nothing else moves freely: a hinge or a loose section at the
        // joint would leave more modes at the rounding of the largest
        // eigenvalue (the ties', 1e12; the rigid motions' lie below 1e-16 of
        // it, the softest deformation, of the Taylor terms of degree three
        // on a 0.04 section, at 5.6e-14).
        const std::vector<double> w = eigenvalues(dense(K), K.NR);
        EXPECT_EQ(zero_eigenvalues(w, 1e-15), 6);
        EXPECT_GT(std::fabs(w[6]), 1e3 * std::fabs(w[5]));
    }
}

/// The 3 x 3 block of K_MAT on the unknowns of term `term` of element node
/// `node` of element `e`, with itself.
std::array<double, 9> own_block(int32_t e, int32_t node, int32_t term) {
    const auto& K = MOD_MATRICES::K_MAT;
    const int f = block_first(e, node, term);
    std::array<double, 9> b{};
    for (int i = 0; i < 3; ++i)
        for (int q = K.ROW_P(f + i); q < K.ROW_P(f + i + 1); ++q)
            if (K.COL(q) >= f && K.COL(q) < f + 3) b[static_cast<std::size_t>(3 * i + K.COL(q) - f)] += K.VAL(q);
    return b;
}

TEST(JointTies, TieAMemberOfTwoElementsAtAJunctionOnce) {
    // The straight member A-B-C (two elements along y, both ends free) and a
    // branch B-D along x, written first, so that the straight member is the
    // tied side: its blocks at B hold its two elements and one tie. The L of
    // the branch and A-B holds one element and the same tie; the straight
    // member alone, its two elements.
    auto block_at_b = [](int variant) {
        StiffRun run;
        Model m;
        const int32_t x = l_section(m), v = m.versor(0, 0, 1);
        const int32_t a = m.node(0, 0, 0, 1, 2), b = m.node(0, 1, 0, 1, 2), c = m.node(0, 2, 0, 1, 2);
        const int32_t d = m.node(1, 1, 0, 1, 2);
        if (variant != 2) m.element(101, {b, d}, v, x);
        m.element(101, {a, b}, v, x);
        if (variant != 1) m.element(101, {b, c}, v, x);
        m.commit();
        one_material(2.0e11, 0.3);
        prepare();
        build_k();
        // Element A-B, node B: the linear term 2 and the higher term 4.
        const int32_t ab = variant == 2 ? 1 : 2;
        std::array<double, 18> out{};
        const std::array<double, 9> t2 = own_block(ab, 2, 2), t4 = own_block(ab, 2, 4);
        for (int k = 0; k < 9; ++k) out[static_cast<std::size_t>(k)] = t2[static_cast<std::size_t>(k)];
        for (int k = 0; k < 9; ++k) out[static_cast<std::size_t>(9 + k)] = t4[static_cast<std::size_t>(k)];
        return out;
    };
    const std::array<double, 18> tee = block_at_b(0), ell = block_at_b(1), straight = block_at_b(2);
    // The two elements' diagonal entries at B are equal (mirror images about
    // B, an isotropic material: the products of a function and its axial
    // derivative, which change sign, stand off the diagonal): the tie's share
    // of them is tee - straight in the T and ell - straight / 2 in the L.
    double tie_size = 0.0;
    for (std::size_t k : {0u, 4u, 8u, 9u, 13u, 17u}) {
        const double in_tee = tee[k] - straight[k], in_ell = ell[k] - straight[k] / 2;
        EXPECT_NEAR(in_tee, in_ell, 1e-9 * std::fabs(straight[k])) << "entry " << k;
        tie_size = std::max(tie_size, std::fabs(in_tee));
    }
    EXPECT_GT(tie_size, 0.0);
}

TEST(JointTies, WeighAJointOfClassicalMembersAloneAboveAnyOther) {
    // An L: B-D along x written first, then A-B along y, both one B2 element
    // of the same section, each on a node of its own at B where their
    // kinematics differ. The tie's share of the axial entry of A-B's linear
    // term x' at B (the rotation about z', which every kinematics keeps),
    // over the element's own entry, follows the tie's weight against the
    // bending of the softer side: 1e4 wherever a refined member meets the
    // joint (a refined node's terms of high degree carry little stiffness of
    // their own, and a tie much stiffer than the bending leaves rounding of
    // its size on them), 1e7 where classical members alone meet, whose
    // rotations carry the whole bending. Measured: 18.5 (refined pair), 13.7
    // (a classical and a refined member, either way round) and 1.37e4
    // (classical pair): the weights' ratio, 1e3, between the last two.
    struct Case {
        const char* name;
        double order_bd, order_ab;
        double low, high;
    };
    const Case cases[] = {{"refined and refined", 2, 2, 5.0, 50.0},
                          {"classical and refined", 0, 2, 5.0, 50.0},
                          {"refined and classical", 2, 0, 5.0, 50.0},
                          {"classical and classical", 0, 0, 5e3, 5e4}};
    auto entry = [](double order_bd, double order_ab, bool with_branch) {
        StiffRun run;
        Model m;
        const int32_t x = l_section(m), v = m.versor(0, 0, 1);
        if (with_branch) {
            const int32_t b = m.node(0, 1, 0, 1, order_bd), d = m.node(1, 1, 0, 1, order_bd);
            m.element(101, {b, d}, v, x);
        }
        const int32_t a = m.node(0, 0, 0, 1, order_ab), b2 = m.node(0, 1, 0, 1, order_ab);
        m.element(101, {a, b2}, v, x);
        m.commit();
        one_material(2.0e11, 0.3);
        prepare();
        build_k();
        return own_block(with_branch ? 2 : 1, 2, 2)[4];
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double own = entry(c.order_bd, c.order_ab, false);
        const double ratio = (entry(c.order_bd, c.order_ab, true) - own) / own;
        EXPECT_GT(ratio, c.low);
        EXPECT_LT(ratio, c.high);
    }
}

} // namespace
