// Where the preprocessing finds joints of beam members: at points where
// members whose unknowns differ meet and their frames differ, or a Taylor
// and an LE member meet; each member there one side, the first in element
// order the reference, a member of several elements at the point (a
// T-junction's straight member) one side. Members that share what they
// share (one frame, a section written backwards or turned onto itself) have
// no joint.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "preprocessing_fixture.hpp"
#include "solver/sparse_direct.hpp"
#include "struct/beam_joints.hpp"

namespace {

using namespace zuno::test;
using namespace MOD_DATA;
using BEAM_JOINTS::SideKind;

struct ExpectedSide {
    int32_t element, node;
    SideKind kind;
};

struct JointCase {
    const char* name;
    /// Builds the model: every member a two-node beam.
    void (*build)(Model& m);
    std::vector<ExpectedSide> sides; ///< the one joint's sides; empty: no joint
};

constexpr double kLE = 2.0, kTE = 1.0;

/// A centred 0.02 x 0.02 section of 2 x 2 nine-node elements (25 nodes, each
/// mapped onto another by a turn of 90 degrees or a mirror).
int32_t square(Model& m) { return m.section_q9({{-0.01, 0.01, -0.01, 0.01}}, 2, 2); }

const JointCase kCases[] = {
    {"an LE member of two elements in line",
     [](Model& m) {
         const int32_t x = square(m), v = m.versor(0, 0, 1);
         const int32_t a = m.node(0, 0, 0, kLE, 0), b = m.node(0, 1, 0, kLE, 0), c = m.node(0, 2, 0, kLE, 0);
         m.element(101, {a, b}, v, x);
         m.element(101, {b, c}, v, x);
     },
     {}},
    {"an LE member whose second element runs the other way",
     [](Model& m) {
         const int32_t x = square(m), v = m.versor(0, 0, 1);
         const int32_t a = m.node(0, 0, 0, kLE, 0), b = m.node(0, 1, 0, kLE, 0), c = m.node(0, 2, 0, kLE, 0);
         m.element(101, {a, b}, v, x);
         m.element(101, {c, b}, v, x);
     },
     {}},
    {"an LE member whose section turns by 90 degrees onto itself",
     [](Model& m) {
         const int32_t x = square(m);
         const int32_t a = m.node(0, 0, 0, kLE, 0), b = m.node(0, 1, 0, kLE, 0), c = m.node(0, 2, 0, kLE, 0);
         m.element(101, {a, b}, m.versor(0, 0, 1), x);
         m.element(101, {b, c}, m.versor(1, 0, 0), x);
     },
     {}},
    {"LE members of one frame and two section meshes",
     [](Model& m) {
         const int32_t x1 = square(m), x2 = m.section_q9({{-0.01, 0.01, -0.01, 0.01}}, 1, 1), v = m.versor(0, 0, 1);
         const int32_t a = m.node(0, 0, 0, kLE, 0), b = m.node(0, 1, 0, kLE, 0), c = m.node(0, 2, 0, kLE, 0);
         m.element(101, {a, b}, v, x1);
         m.element(101, {b, c}, v, x2);
     },
     {}},
    {"Taylor members in line",
     [](Model& m) {
         const int32_t x = square(m), v = m.versor(0, 0, 1);
         const int32_t a = m.node(0, 0, 0, kTE, 2), b = m.node(0, 1, 0, kTE, 2), c = m.node(0, 2, 0, kTE, 2);
         m.element(101, {a, b}, v, x);
         m.element(101, {b, c}, v, x);
     },
     {}},
    {"LE members at a corner",
     [](Model& m) {
         const int32_t x = square(m), v = m.versor(0, 0, 1);
         const int32_t a = m.node(0, 0, 0, kLE, 0), b = m.node(0, 1, 0, kLE, 0), c = m.node(1, 1, 0, kLE, 0);
         m.element(101, {a, b}, v, x);
         m.element(101, {b, c}, v, x);
     },
     {{1, 2, SideKind::LAGRANGE}, {2, 1, SideKind::LAGRANGE}}},
    {"a Taylor and an LE member in line, each on a node of its own",
     [](Model& m) {
         const int32_t x = square(m), v = m.versor(0, 0, 1);
         const int32_t a = m.node(0, 0, 0, kTE, 3), b = m.node(0, 1, 0, kTE, 3);
         const int32_t b2 = m.node(0, 1, 0, kLE, 0), c = m.node(0, 2, 0, kLE, 0);
         m.element(101, {a, b}, v, x);
         m.element(101, {b2, c}, v, x);
     },
     {{1, 2, SideKind::TAYLOR}, {2, 1, SideKind::LAGRANGE}}},
    {"a T-junction of Taylor members, the straight member's second element last",
     [](Model& m) {
         const int32_t x = square(m), v = m.versor(0, 0, 1);
         const int32_t a = m.node(0, 0, 0, kTE, 2), b = m.node(0, 1, 0, kTE, 2), c = m.node(0, 2, 0, kTE, 2);
         const int32_t d = m.node(1, 1, 0, kTE, 2);
         m.element(101, {a, b}, v, x);
         m.element(101, {b, d}, v, x);
         m.element(101, {b, c}, v, x);
     },
     {{1, 2, SideKind::TAYLOR}, {2, 1, SideKind::TAYLOR}}},
    {"a classical and a refined member at a corner, each on a node of its own",
     [](Model& m) {
         const int32_t x = square(m), v = m.versor(0, 0, 1);
         const int32_t a = m.node(0, 0, 0, kTE, 0), b = m.node(0, 1, 0, kTE, 0);
         const int32_t b2 = m.node(0, 1, 0, kTE, 2), c = m.node(1, 1, 0, kTE, 2);
         m.element(101, {a, b}, v, x);
         m.element(101, {b2, c}, v, x);
     },
     {{1, 2, SideKind::CLASSICAL}, {2, 1, SideKind::TAYLOR}}},
    {"three LE members in three directions",
     [](Model& m) {
         const int32_t x = square(m), v = m.versor(0, 0, 1), w = m.versor(1, 0, 0);
         const int32_t a = m.node(0, 0, 0, kLE, 0), b = m.node(0, 1, 0, kLE, 0), c = m.node(1, 1, 0, kLE, 0);
         const int32_t d = m.node(0, 1, 1, kLE, 0);
         m.element(101, {a, b}, v, x);
         m.element(101, {b, c}, v, x);
         m.element(101, {b, d}, w, x);
     },
     {{1, 2, SideKind::LAGRANGE}, {2, 1, SideKind::LAGRANGE}, {3, 1, SideKind::LAGRANGE}}},
};

TEST(BeamJoints, AreFoundWhereMembersOfDifferentFramesOrKinematicsMeet) {
    for (const JointCase& c : kCases) {
        SCOPED_TRACE(c.name);
        PrepRun run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
        Model m;
        c.build(m);
        m.commit();
        ASSERT_EQ(preprocess_stop_text(), "");
        if (c.sides.empty()) {
            EXPECT_TRUE(BEAM_JOINTS::JOINTS.empty());
            continue;
        }
        ASSERT_EQ(BEAM_JOINTS::JOINTS.size(), 1u);
        const BEAM_JOINTS::Joint& j = BEAM_JOINTS::JOINTS[0];
        EXPECT_EQ(j.point(1), 0.0);
        EXPECT_EQ(j.point(2), 1.0);
        EXPECT_EQ(j.point(3), 0.0);
        ASSERT_EQ(j.count, static_cast<int32_t>(c.sides.size()));
        for (std::size_t s = 0; s < c.sides.size(); ++s) {
            const BEAM_JOINTS::Side& side = BEAM_JOINTS::SIDES[static_cast<std::size_t>(j.first) + s];
            EXPECT_EQ(side.element, c.sides[s].element) << "side " << s;
            EXPECT_EQ(side.node, c.sides[s].node) << "side " << s;
            EXPECT_EQ(side.kind, c.sides[s].kind) << "side " << s;
            // Its terms or section nodes, in the element's order.
            const ELEM_INFO_TYPE& el = ELEM_INFO(side.element);
            std::vector<int32_t> own;
            for (int32_t k = 1; k <= el.N_ASB_NODES; ++k)
                if (static_cast<int32_t>(el.ASSEMBLY_INFO(k, 2)) == side.node) own.push_back(el.GLB_NODE(k));
            EXPECT_EQ(side.global_nodes, own) << "side " << s;
        }
    }
}

TEST(BeamJoints, PointsThatCoincideAreOneGroupWhereverTheirCellsFall) {
    // 0.1 + 0.2 = 0.30000000000000004 and 0.3 lie on either side of a face
    // of the joints' grid (0.3 / 1e-4 rounds below 3000, the sum above it):
    // points written both ways, on one axis, two or all three, are one.
    const double a = 0.3, b = 0.1 + 0.2;
    ASSERT_NE(a, b);
    struct Case {
        const char* name;
        std::vector<MOD_MATH::Vec3> points;
        std::vector<int32_t> groups;
    };
    const Case cases[] = {
        {"one axis", {{{a, 1.0, 2.0}}, {{b, 1.0, 2.0}}}, {0, 0}},
        {"two axes", {{{a, a, 2.0}}, {{b, b, 2.0}}}, {0, 0}},
        {"three axes", {{{a, a, a}}, {{b, b, b}}}, {0, 0}},
        {"three axes, mixed", {{{b, a, b}}, {{a, b, a}}, {{a, a, a}}}, {0, 0, 0}},
        // The merge distance is 3.16e-5: 3e-5 apart on each of two axes is
        // 4.2e-5, apart; 2e-5 on each is 2.8e-5, one.
        {"apart", {{{0.0, 0.0, 0.0}}, {{3e-5, 3e-5, 0.0}}, {{2e-5, 0.0, 2e-5}}}, {0, 1, 0}},
        // Each point joins the earliest group whose first point is near.
        {"a chain", {{{0.0, 0.0, 0.0}}, {{4e-5, 0.0, 0.0}}, {{2e-5, 0.0, 0.0}}}, {0, 1, 0}},
        {"not finite", {{{NAN, 0.0, 0.0}}, {{NAN, 0.0, 0.0}}, {{INFINITY, 0.0, 0.0}}, {{INFINITY, 0.0, 0.0}}},
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zuno::coincident_groups(c.points), c.groups);
    }
}

TEST(BeamJoints, ASectionNodeAtAJointIsNamedAsSuch) {
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    Model m;
    kCases[5].build(m); // LE members at a corner
    m.commit();
    ASSERT_EQ(preprocess_stop_text(), "");
    ASSERT_EQ(BEAM_JOINTS::JOINTS.size(), 1u);
    const BEAM_JOINTS::Side& second = BEAM_JOINTS::SIDES[1];
    // Its second section node, at x' = -0.005: not one of the first's.
    EXPECT_EQ(zuno::beam_joint_note(second.global_nodes[1]),
              ", A SECTION NODE OF ELEMENT 2 AT THE BEAM JOINT AT X, Y, Z =  0.0000E+00,  1.0000E+00,  0.0000E+00");
    // A node of the first element's far end lies at no joint.
    EXPECT_EQ(zuno::beam_joint_note(ELEM_INFO(1).GLB_NODE(1)), "");
    // The mechanism stop's words for an unknown there.
    const int32_t k = static_cast<int32_t>(CONN_GLB(second.global_nodes[1], 10));
    const std::string text = zuno::solver::describe_unknown(k);
    EXPECT_NE(text.find(", DIRECTION X, A SECTION NODE OF ELEMENT 2 AT THE BEAM JOINT AT X, Y, Z ="), std::string::npos)
        << text;
    EXPECT_EQ(text.back(), ')') << text;
}

} // namespace
