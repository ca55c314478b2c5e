// Where the preprocessing finds joints of beam members: at points where
// members whose unknowns differ meet and their frames differ, or a Taylor
// and an LE member meet; each member there one side, the first in element
// order the reference, a member of several elements at the point (a
// T-junction's straight member) one side. Members that share what they
// share (one frame, a section written backwards or turned onto itself) have
// no joint.
#include <gtest/gtest.h>

#include <algorithm>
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
    {"a Taylor member whose second element runs the other way",
     [](Model& m) {
         const int32_t x = square(m), v = m.versor(0, 0, 1);
         const int32_t a = m.node(0, 0, 0, kTE, 3), b = m.node(0, 1, 0, kTE, 3), c = m.node(0, 2, 0, kTE, 3);
         m.element(101, {a, b}, v, x);
         m.element(101, {c, b}, v, x);
     },
     {}},
    {"a Taylor member whose second element has its versor reversed",
     [](Model& m) {
         const int32_t x = square(m);
         const int32_t a = m.node(0, 0, 0, kTE, 3), b = m.node(0, 1, 0, kTE, 3), c = m.node(0, 2, 0, kTE, 3);
         m.element(101, {a, b}, m.versor(0, 0, 1), x);
         m.element(101, {b, c}, m.versor(0, 0, -1), x);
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

/// A turn of the whole model: rows by columns.
using Turn = std::array<std::array<double, 3>, 3>;

std::array<double, 3> turned(const Turn& R, const std::array<double, 3>& v) {
    std::array<double, 3> r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i] += R[i][j] * v[j];
    return r;
}

/// The right-handed turn by `degrees` about the direction (x, y, z).
Turn turn_about(double x, double y, double z, double degrees) {
    const double n = std::hypot(x, y, z);
    x /= n, y /= n, z /= n;
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a), C = 1.0 - c;
    return {{{c + x * x * C, x * y * C - z * s, x * z * C + y * s},
             {y * x * C + z * s, c + y * y * C, y * z * C - x * s},
             {z * x * C - y * s, z * y * C + x * s, c + z * z * C}}};
}

/// Rotation matrix, rows by columns, of the turn by `angle` about the unit axis u.
Turn rotation(const std::array<double, 3>& u, double angle) {
    const double c = std::cos(angle), s = std::sin(angle), C = 1.0 - c;
    return {{{c + u[0] * u[0] * C, u[0] * u[1] * C - u[2] * s, u[0] * u[2] * C + u[1] * s},
             {u[1] * u[0] * C + u[2] * s, c + u[1] * u[1] * C, u[1] * u[2] * C - u[0] * s},
             {u[2] * u[0] * C - u[1] * s, u[2] * u[1] * C + u[0] * s, c + u[2] * u[2] * C}}};
}

/// The versor that gives a beam along the unit axis d the local z axis z:
/// the element frame turns the axis onto y by the shortest turn T and takes
/// as z' the versor mirrored across T^T z, so the versor is z mirrored the
/// same way (d off the y axis and its opposite, as in the test's members).
std::array<double, 3> versor_for(const std::array<double, 3>& d, const std::array<double, 3>& z) {
    const std::array<double, 3> axis{-d[2], 0.0, d[0]}; // d x y
    const double n = std::hypot(axis[0], axis[2]);
    const Turn T = n == 0.0 ? turn_about(1, 0, 0, 0.0)
                            : rotation({axis[0] / n, 0.0, axis[2] / n}, std::acos(std::clamp(d[1], -1.0, 1.0)));
    std::array<double, 3> u = turned(T, z);
    u[0] = -u[0];
    std::array<double, 3> v{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v[i] += T[j][i] * u[j];
    return v;
}

TEST(BeamJoints, OneMemberOrAJointByTheAngleOfTheKinkHoweverTheFrameIsTurned) {
    // Two members 1 long from (0, 1, 0), the second kinked by `kink` radians
    // about x (or about z, across the first section's other axis), the whole
    // model turned, its versors chosen so that every element frame turns
    // with it (checked): members whose frames lie within 3e-5 of each other
    // are one member (no joint), a larger kink is a joint, for every
    // kinematics and every turn. An LE member's section nodes merge by
    // their position alone: a kink that moves none of them by the merge
    // distance (3.2e-5; half a degree moves them 8.7e-5 at 0.01 off the
    // axis) leaves one member.
    struct Kinematics {
        const char* name;
        double kind, order;
    };
    const Kinematics kinds[] = {{"Taylor order 2", kTE, 2}, {"classical order 0", kTE, 0},
                                {"classical order -1", kTE, -1}, {"LE", kLE, 0}};
    struct Kink {
        double angle;
        bool joint_taylor, joint_le;
    };
    const Kink kinks[] = {{0.5 * M_PI / 180.0, true, true}, {2.5e-5, false, false}, {3.5e-5, true, false}};
    const Turn turns[] = {turn_about(1, 0, 0, 0.0), turn_about(1, 2, 3, 137.0), turn_about(0, 0, 1, 90.0),
                          turn_about(-2, 1, 5, 61.0)};
    for (const Kinematics& k : kinds)
        for (const Kink& kink : kinks)
            for (int about = 0; about < 2; ++about)
                for (std::size_t t = 0; t < std::size(turns); ++t) {
                    SCOPED_TRACE(std::string(k.name) + ", kink " + std::to_string(kink.angle) + " about " +
                                 (about ? "z" : "x") + ", turn " + std::to_string(t));
                    PrepRun run;
                    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
                    Model m;
                    const Turn& R = turns[t];
                    const double c = std::cos(kink.angle), s = std::sin(kink.angle);
                    // The members' axes and local z axes before the turn.
                    const std::array<double, 3> y1{0, 1, 0}, z1{0, 0, 1};
                    const std::array<double, 3> y2 = about ? std::array<double, 3>{-s, c, 0.0}
                                                           : std::array<double, 3>{0.0, c, s};
                    const std::array<double, 3> z2 = about ? std::array<double, 3>{0.0, 0.0, 1.0}
                                                           : std::array<double, 3>{0.0, -s, c};
                    auto node = [&](const std::array<double, 3>& p) {
                        const std::array<double, 3> q = turned(R, p);
                        return m.node(q[0], q[1], q[2], k.kind, k.order);
                    };
                    auto versor = [&](const std::array<double, 3>& y, const std::array<double, 3>& z) {
                        const std::array<double, 3> v = versor_for(turned(R, y), turned(R, z));
                        return m.versor(v[0], v[1], v[2]);
                    };
                    const int32_t x = square(m), v1 = versor(y1, z1), v2 = versor(y2, z2);
                    const int32_t a = node({0, 0, 0}), b = node({0, 1, 0});
                    const int32_t e = node({y2[0], 1 + y2[1], y2[2]});
                    m.element(101, {a, b}, v1, x);
                    m.element(101, {b, e}, v2, x);
                    m.commit();
                    ASSERT_EQ(preprocess_stop_text(), "");
                    // Each element frame is its unturned frame turned: rows y', z' the
                    // turned axes (to the rounding of the arc cosine of a small
                    // angle, 1e-16 / 2.5e-5).
                    for (int32_t q = 1; q <= 2; ++q) {
                        const std::array<double, 3> y = turned(R, q == 1 ? y1 : y2), z = turned(R, q == 1 ? z1 : z2);
                        for (int i = 0; i < 3; ++i) {
                            EXPECT_NEAR(ELEM_INFO(q).ROT_LOC(2, i + 1), y[i], 1e-10) << "element " << q;
                            EXPECT_NEAR(ELEM_INFO(q).ROT_LOC(3, i + 1), z[i], 1e-10) << "element " << q;
                        }
                    }
                    EXPECT_EQ(BEAM_JOINTS::JOINTS.size(), (k.kind == kLE ? kink.joint_le : kink.joint_taylor) ? 1u : 0u);
                }
}

TEST(BeamJoints, AMemberWrittenTheOtherWaySharesItsTermsWithTheirSigns) {
    // Order 3: terms 1, x, z, x^2, x z, z^2, x^3, x^2 z, x z^2, z^3. Written
    // backwards (x', y' turned) the term x^i z^j has the sign (-1)^i, with its
    // versor reversed (x', z' turned) (-1)^(i+j); the second element's node 2
    // lies on the first element's node 2 (rows 11 to 20 of each).
    struct Case {
        const char* name;
        int index;
        std::array<int, 10> signs;
    };
    const Case cases[] = {{"written backwards", 5, {1, -1, 1, 1, -1, 1, -1, 1, -1, 1}},
                          {"versor reversed", 6, {1, -1, -1, 1, 1, 1, -1, -1, -1, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrepRun run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
        Model m;
        kCases[c.index].build(m);
        m.commit();
        ASSERT_EQ(preprocess_stop_text(), "");
        const ELEM_INFO_TYPE& first = ELEM_INFO(1);
        const ELEM_INFO_TYPE& second = ELEM_INFO(2);
        ASSERT_EQ(first.N_ASB_NODES, 20);
        ASSERT_EQ(second.N_ASB_NODES, 20);
        // The shared node: the first element's node 2, the second's node 2
        // (backwards) or node 1 (versor reversed).
        const int32_t at = c.index == 5 ? 10 : 0;
        for (int t = 1; t <= 10; ++t) {
            EXPECT_EQ(second.GLB_NODE(at + t), first.GLB_NODE(10 + t)) << "term " << t;
            EXPECT_EQ(second.GLB_SIGN(at + t), c.signs[static_cast<std::size_t>(t - 1)]) << "term " << t;
            EXPECT_EQ(first.GLB_SIGN(10 + t), 1) << "term " << t;
        }
    }
}

TEST(BeamJoints, AreFoundWhereTheMembersEndsStraddleACellByRounding) {
    // A corner of Taylor members at (0.3, 0.3, 0.3), the first member's end
    // written 0.3 and the second's 0.1 + 0.2 on one axis, two or all three:
    // the ends lie on either side of a face of the joints' grid, and are one
    // point all the same, a joint of two sides (missed, the corner would
    // share only its displacement: a hinge).
    const double a = 0.3, b = 0.1 + 0.2;
    for (int axes = 1; axes <= 3; ++axes) {
        SCOPED_TRACE(std::to_string(axes) + " axes");
        PrepRun run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
        Model m;
        const int32_t x = square(m), v = m.versor(0, 0, 1);
        const std::array<double, 3> end{b, axes >= 2 ? b : a, axes >= 3 ? b : a};
        const int32_t p = m.node(a, a - 1, a, kTE, 2), q = m.node(a, a, a, kTE, 2);
        const int32_t q2 = m.node(end[0], end[1], end[2], kTE, 2), r = m.node(end[0] + 1, end[1], end[2], kTE, 2);
        m.element(101, {p, q}, v, x);
        m.element(101, {q2, r}, v, x);
        m.commit();
        ASSERT_EQ(preprocess_stop_text(), "");
        ASSERT_EQ(BEAM_JOINTS::JOINTS.size(), 1u);
        EXPECT_EQ(BEAM_JOINTS::JOINTS[0].count, 2);
        // The two ends share their term 1 (the global node grid merged them).
        EXPECT_EQ(ELEM_INFO(1).GLB_NODE(ELEM_INFO(1).N_ASB_NODES / 2 + 1), ELEM_INFO(2).GLB_NODE(1));
    }
}

TEST(BeamJoints, ASectionNodeAtAJointIsNamedAsSuch) {
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    Model m;
    kCases[7].build(m); // LE members at a corner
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
