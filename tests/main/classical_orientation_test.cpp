// Beams and plates of the classical orders (-1 and 0) and of refined orders
// (beams 1 to 6, plates 2), run by the real program along the global axes
// and turned as a whole about each global axis (beams also about the oblique
// axis (1, 2, 3)/sqrt(14)): the turned model gives the results of the model
// along the axes, turned (displacements and element-frame stresses at probe
// points under 101; frequencies and mode shapes under 103). Turns by 90
// degrees about a global axis leave the element on a global axis to
// rounding, where the classical tie is a penalty; the others take it off the
// axes, where the tie leaves the tied components out of the element.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "main/frame_reference.hpp"
#include "main/run_case.hpp"
#include "main/turned_models.hpp"

namespace {

using namespace zuno::test;

/// A cantilever along y, 1 long, ten B4 elements, a 0.02 x 0.01 section whose
/// centre lies off the axis (so that the axis nodes carry the inertia
/// coupling of terms 1 to 3), clamped at y = 0, with oblique tip forces.
/// Probe points: the tip on the axis, and two points off the axis and off the
/// section's centre inside an element, one of them next to the loaded tip.
BeamModel cantilever(int order, const Rot& R) {
    BeamModel m;
    m.order = order;
    m.off_x = 0.008;
    m.off_z = 0.004;
    // The element frame mirrors the versor (docs/conventions.md): the versor
    // that makes the section axis z' the turned z.
    m.member(R * Vec{0, 0, 0}, R * Vec{0, 1, 0}, 10, frames::versor_for(R * Vec{0, 1, 0}, R * Vec{0, 0, 1}));
    // A second force at a corner of the tip section loads the linear terms
    // of the tip node in every direction, the tied ones included.
    m.bc = {clamp_plane(R * Vec{0, 1, 0}), force(R * Vec{0, 1, 0}, R * Vec{300.0, 200.0, -1000.0}),
            force(R * Vec{m.off_x + m.width / 2, 1, m.off_z + m.height / 2}, R * Vec{-40.0, 150.0, 60.0})};
    m.probes = {R * Vec{0, 1, 0}, R * Vec{0.008, 0.45, 0.003}, R * Vec{0.008, 0.99, 0.003}};
    return m;
}

struct Turned {
    int order;
    int analysis;
};

class TaylorCantileverTurned : public ::testing::TestWithParam<Turned> {};

// Order -1 stiffens its shear 1e4 times and gives five digits
// (docs/conventions.md): on this cantilever its results move by up to 2.2e-5
// when it only spins about its own axis, where the tie is the penalty along
// the axes as before (1.8e-5 about the oblique axis). The others hold to
// 1e-6: measured at orders 0 to 6, 3.2e-9 on the displacements, 6.2e-9 on
// the stresses and 7.6e-9 on the mode shapes, the nine digits of the output
// files; the turned beam's section turned by 1e-5 more about its axis moves
// them by 7.5e-6 (order 3).
double tolerance(int order) { return order == -1 ? 5e-5 : 1e-6; }

// Next to the tip the stresses are the transverse shear stresses, which
// order -1 forms as a shear strain 1e4 times too small times a modulus 1e4
// times too large: they keep three digits there (they move by 7e-4 when the
// beam spins about its axis), so its stresses are compared mid-span only.
int last_stress_probe(int order) { return order == -1 ? 2 : 3; }

/// The turns of the cantilever: about each global axis, and about the
/// oblique axis (1, 2, 3)/sqrt(14), which takes the beam and its section
/// axes off every coordinate plane.
struct Turn {
    std::string name;
    Rot R;
};

std::vector<Turn> cantilever_turns() {
    std::vector<Turn> v;
    for (int axis = 0; axis < 3; ++axis)
        for (double degrees : {1.0, 30.0, 45.0, 90.0})
            v.push_back({std::to_string(degrees) + " degrees about " + "xyz"[axis], turn(axis, degrees)});
    for (double degrees : {1.0, 40.0, 137.0})
        v.push_back({std::to_string(degrees) + " degrees about (1, 2, 3)", turn_about({1, 2, 3}, degrees)});
    return v;
}

TEST_P(TaylorCantileverTurned, GivesTheResultsOfTheUnturnedModelTurned) {
    const Turned t = GetParam();
    const int modes = 6;
    const CaseRun ref("beam_taylor", cantilever(t.order, Rot{}).files(t.analysis, modes));
    ASSERT_EQ(ref.result().status, 0) << ref.result().console;
    ASSERT_EQ(ref.result().out.find("NOT BEEN PLACED"), std::string::npos) << ref.result().out;
    std::vector<double> u_ref, s_ref, f_ref;
    ModeShapes m_ref;
    if (t.analysis == 101) {
        for (int p = 1; p <= 3; ++p)
            for (double c : probe_displacement(ref.path(), p, Rot{})) u_ref.push_back(c);
        for (int p = 2; p <= last_stress_probe(t.order); ++p)
            for (double c : probe_local_stresses(ref.path(), p)) s_ref.push_back(c);
    } else {
        f_ref = frequencies(ref.path());
        m_ref = mode_shapes(ref.path());
        ASSERT_EQ(f_ref.size(), static_cast<std::size_t>(modes));
        ASSERT_EQ(m_ref.modes.size(), static_cast<std::size_t>(modes));
    }
    const double tol = tolerance(t.order);
    for (const Turn& turned : cantilever_turns()) {
        SCOPED_TRACE("turned by " + turned.name);
        const Rot& R = turned.R;
        const CaseRun run("beam_taylor", cantilever(t.order, R).files(t.analysis, modes));
        ASSERT_EQ(run.result().status, 0) << run.result().console;
        ASSERT_EQ(run.result().out.find("NOT BEEN PLACED"), std::string::npos) << run.result().out;
        if (t.analysis == 101) {
            std::vector<double> u, s;
            for (int p = 1; p <= 3; ++p)
                for (double c : probe_displacement(run.path(), p, R)) u.push_back(c);
            for (int p = 2; p <= last_stress_probe(t.order); ++p)
                for (double c : probe_local_stresses(run.path(), p)) s.push_back(c);
            EXPECT_LT(relative_misfit(u, u_ref), tol);
            EXPECT_LT(relative_misfit(s, s_ref), tol);
        } else {
            const std::vector<double> f = frequencies(run.path());
            ASSERT_EQ(f.size(), f_ref.size());
            for (std::size_t k = 0; k < f.size(); ++k) EXPECT_NEAR(f[k], f_ref[k], tol * f_ref[k]) << "mode " << k + 1;
            const ModeShapes m = mode_shapes(run.path());
            ASSERT_EQ(m.modes.size(), m_ref.modes.size());
            for (std::size_t k = 0; k < m.modes.size(); ++k)
                EXPECT_LT(mode_misfit(m.modes[k], m_ref.modes[k], R), tol) << "mode " << k + 1;
        }
    }
}

std::vector<Turned> turned_cases() {
    std::vector<Turned> v;
    for (int analysis : {101, 103})
        for (int order = -1; order <= 6; ++order) v.push_back({order, analysis});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Orders, TaylorCantileverTurned, ::testing::ValuesIn(turned_cases()),
                         [](const ::testing::TestParamInfo<Turned>& i) {
                             return "Order" + std::string(i.param.order < 0 ? "Minus1" : std::to_string(i.param.order)) +
                                    "Analysis" + std::to_string(i.param.analysis);
                         });

TEST(TaylorCantilever, WrittenToSevenOrEightDigitsOffTheAxesStaysOneMember) {
    // The cantilever turned by 137 degrees about (1, 2, 3)/sqrt(14), its
    // node coordinates written to 7 or 8 significant digits: the elements'
    // frames differ by the rounding (beyond 1e-6 summed over their entries),
    // and their terms are shared all the same: the misfit is the rounding's,
    // 1.9e-7 at 7 digits and 1.2e-8 at 8 (order -1 keeps its five digits,
    // 5.8e-6 and 7.6e-6). Kept apart as members of different frames, the
    // member came apart at its rounded nodes: 5.7e-3 and 9.4e-5 at orders -1
    // and 0 (7 and 8 digits), 8.6e-3 and 4.2e-3 at order 2, 4.0e-3 and
    // 1.9e-3 at order 3, 1.4e-3 and 6.7e-4 at order 6.
    const Rot R = turn_about({1, 2, 3}, 137.0);
    for (int order : {-1, 0, 1, 2, 3, 6})
        for (int digits : {7, 8}) {
            SCOPED_TRACE("order " + std::to_string(order) + ", " + std::to_string(digits) + " digits");
            const CaseRun ref("beam_taylor", cantilever(order, Rot{}).files(101));
            BeamModel m = cantilever(order, R);
            m.digits = digits;
            const CaseRun run("beam_taylor", m.files(101));
            ASSERT_EQ(run.result().status, 0) << run.result().console;
            const auto dof = [](const std::string& out) { return out.substr(out.find("--> DOF :"), 24); };
            EXPECT_EQ(dof(run.result().out), dof(ref.result().out));
            std::vector<double> u, u_ref;
            for (int p = 1; p <= 3; ++p) {
                for (double c : probe_displacement(ref.path(), p, Rot{})) u_ref.push_back(c);
                for (double c : probe_displacement(run.path(), p, R)) u.push_back(c);
            }
            EXPECT_LT(relative_misfit(u, u_ref), tolerance(order));
        }
}

/// The plate strip clamped along y = 0 with a force on its tip edge (the
/// consistent shares 1/6, 4/6, 1/6 on the edge's three nodes). Probe points:
/// the tip on the mid-surface, and a point off the mid-surface inside an element.
PlateStrip strip(int order, const Rot& R) {
    PlateStrip s;
    s.order = order;
    s.R = R;
    s.bc = {clamp_plane(R * Vec{0, 1, 0})};
    const Vec F{0.0, 30.0, -10.0};
    const double share[3] = {1.0 / 6, 4.0 / 6, 1.0 / 6};
    for (int i = 0; i < 3; ++i)
        s.bc.push_back(force(s.point(i, 2 * s.along), R * Vec{share[i] * F[0], share[i] * F[1], share[i] * F[2]}));
    s.probes = {{0.0, 1.0, 0.0}, {0.02, 0.13, 0.003}};
    return s;
}

class ClassicalPlateStripTurned : public ::testing::TestWithParam<int> {};

TEST_P(ClassicalPlateStripTurned, GivesTheResultsOfTheUnturnedStripTurned) {
    const int order = GetParam();
    const CaseRun ref("plate_q9", strip(order, Rot{}).files(101));
    ASSERT_EQ(ref.result().status, 0) << ref.result().console;
    std::vector<double> u_ref;
    for (int p = 1; p <= 2; ++p)
        for (double c : probe_displacement(ref.path(), p, Rot{})) u_ref.push_back(c);
    const std::vector<double> s_ref = probe_local_stresses(ref.path(), 2);
    struct Case {
        const char* name;
        Rot R;
    };
    const Case turns[] = {{"1 degree about x", turn(0, 1.0)},
                          {"30 degrees about x", turn(0, 30.0)},
                          {"30 degrees about y", turn(1, 30.0)},
                          {"45 degrees about z", turn(2, 45.0)},
                          {"90 degrees about x", turn(0, 90.0)},
                          {"20, 35, 10 degrees about x, y, z", turn(0, 20.0) * turn(1, 35.0) * turn(2, 10.0)}};
    for (const Case& c : turns) {
        SCOPED_TRACE(c.name);
        const CaseRun run("plate_q9", strip(order, c.R).files(101));
        ASSERT_EQ(run.result().status, 0) << run.result().console;
        std::vector<double> u;
        for (int p = 1; p <= 2; ++p)
            for (double x : probe_displacement(run.path(), p, c.R)) u.push_back(x);
        EXPECT_LT(relative_misfit(u, u_ref), tolerance(order));
        EXPECT_LT(relative_misfit(probe_local_stresses(run.path(), 2), s_ref), tolerance(order));
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, ClassicalPlateStripTurned, ::testing::Values(-1, 0, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "Order" + std::string(i.param < 0 ? "Minus1" : std::to_string(i.param));
                         });

TEST(ClassicalCantilever, ElementsTurnedAgainstTheirNeighboursByRoundingBendAsTheStraightBeam) {
    // Every other element of the cantilever turned off the y axis by eps
    // (its nodes moved along x by eps times their distance from its first
    // node): the frames of neighbours differ by less than the 1e-4 that
    // keeps the terms of beams shared. The turned elements leave their tied
    // components out, the others hold theirs by the penalty, and the beam
    // bends as the straight one; a penalty of 1e21 in both locked it (at
    // eps = 1e-8 the tip moved 0.0035 instead of 0.125).
    std::vector<double> tip;
    for (double eps : {0.0, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5}) {
        SCOPED_TRACE(eps);
        BeamModel m;
        m.order = 0;
        m.versors = {{0, 0, 1}};
        for (int k = 0; k <= 30; ++k) m.nodes.push_back({0.0, k / 30.0, 0.0});
        for (int e = 0; e < 10; ++e) {
            m.elements.push_back({{3 * e + 1, 3 * e + 2, 3 * e + 3, 3 * e + 4}, 1});
            if (e % 2 == 1)
                for (int k = 1; k <= 3 && 3 * e + k <= 30; ++k) m.nodes[static_cast<std::size_t>(3 * e + k)][0] += eps * k / 30.0;
        }
        // The nodes after a turned element stay where that element ends.
        const Vec end = m.nodes.back();
        m.bc = {clamp_plane({0, 1, 0}), force(end, {100.0, 0.0, -1000.0})};
        m.probes = {end};
        const CaseRun run("beam_taylor", m.files(101));
        ASSERT_EQ(run.result().status, 0) << run.result().console;
        tip.push_back(probe_displacement(run.path(), 1, Rot{})[2]);
        EXPECT_NEAR(tip.back(), tip.front(), 1e-6 * std::fabs(tip.front()));
    }
}

TEST(ClassicalCantilever, ALineWhoseElementsRunBothWaysBendsAsOne) {
    // The outer half of the cantilever written from its far end: those
    // elements' frames are turned a half turn about z against the inner
    // ones', and the joint in the middle shares their section rotation
    // (sharing the linear terms held it in one bending plane: 4 times too
    // stiff there).
    for (int order : {-1, 0}) {
        SCOPED_TRACE(order);
        std::vector<Vec> tips;
        for (bool reversed : {false, true}) {
            BeamModel m;
            m.order = order;
            m.versors = {{0, 0, 1}};
            for (int k = 0; k <= 30; ++k) m.nodes.push_back({0.0, k / 30.0, 0.0});
            for (int e = 0; e < 10; ++e) {
                std::array<int, 4> n{3 * e + 1, 3 * e + 2, 3 * e + 3, 3 * e + 4};
                if (reversed && e >= 5) n = {n[3], n[2], n[1], n[0]};
                m.elements.push_back({n, 1});
            }
            m.bc = {clamp_plane({0, 1, 0}), force({0, 1, 0}, {100.0, 0.0, -1000.0})};
            m.probes = {{0, 1, 0}};
            const CaseRun run("beam_taylor", m.files(101));
            ASSERT_EQ(run.result().status, 0) << run.result().console;
            tips.push_back(probe_displacement(run.path(), 1, Rot{}));
        }
        const std::vector<double> straight(tips[0].begin(), tips[0].end()), turned(tips[1].begin(), tips[1].end());
        EXPECT_LT(relative_misfit({turned[0]}, {straight[0]}), tolerance(order));
        EXPECT_LT(relative_misfit({turned[2]}, {straight[2]}), tolerance(order));
    }
}

TEST(ClassicalPlateMesh, ElementsOfDifferentNormalsOnAClassicalNodeJoinThroughItsFibre) {
    // The strip bent to a circle of radius 2 (arc length 1, neighbours 2.9
    // degrees apart, nu = 0), clamped at one end, a force P across it at the
    // other: the thin curved cantilever's deflection along the force,
    // P R^3 / EI times the integral of (sin a - sin phi)^2 over 0..a, a = 1/R:
    // orders 0 and 2 lie 1.8e-4 above it, -1 1.2e-4 (the axial and shear
    // strains that the closed form leaves out). Each plate
    // at a node ties the node's thickness term along their common fibre; a
    // tie of each along its own normal held the shared term along two
    // directions (the run stopped, or came out about 1e3 x angle^2 stiffer).
    // Bent to a radius of 20000 (5e-6 rad apart) order 0 gives order 2's
    // deflection to 1e-6.
    for (int order : {-1, 0, 2}) {
        SCOPED_TRACE(order);
        PlateStrip s = strip(order, Rot{});
        s.bend = 2.0;
        s.nu = 0.0;
        const Vec tip_point = s.point(1, 2 * s.along);
        s.bc = {clamp_plane({0, 1, 0}), force(tip_point, {0, 0, -1})};
        s.probes = {tip_point};
        const CaseRun run("plate_q9", s.files(101));
        ASSERT_EQ(run.result().status, 0) << run.result().console;
        const double a = s.length / s.bend, sa = std::sin(a);
        const double integral = a * sa * sa - 2.0 * sa * (1.0 - std::cos(a)) + a / 2.0 - std::sin(2.0 * a) / 4.0;
        const double EI = s.E * s.width * s.h * s.h * s.h / 12.0;
        const double closed = s.bend * s.bend * s.bend / EI * integral;
        EXPECT_NEAR(-probe(run.path(), 1, {"U_Z"})[0], closed, 5e-4 * closed);
    }
    std::vector<double> tip;
    for (int order : {0, 2}) {
        PlateStrip s = strip(order, Rot{});
        s.bend = 20000.0;
        s.bc = {clamp_plane({0, 1, 0}), force(s.point(1, 2 * s.along), {0, 0, -1})};
        s.probes = {{0.0, 1.0, 0.0}};
        const CaseRun run("plate_q9", s.files(101));
        ASSERT_EQ(run.result().status, 0) << run.result().console;
        tip.push_back(probe(run.path(), 1, {"U_Z"})[0]);
    }
    EXPECT_NEAR(tip[0], tip[1], 1e-6 * std::fabs(tip[1]));
}

TEST(ClassicalPlateMesh, AForceAlongTheFibreOffTheMidSurfaceActsAsTheSameForceOnIt) {
    // The strip bent to a radius of 2 as above, its tip node's fibre tilted
    // 1.4 degrees from the normal of the tip element (the normal the Q9
    // gives the surface at the node: across x the arc's quadratic through
    // the last three stations). A force along that fibre at z = +-h/2 is
    // the same force at the mid-surface: it has no lever arm about the
    // mid-surface, and the classical plate ties the thickness term's
    // component along the fibre. A tie along the element's normal would
    // leave the force's part across it on the thickness term (h/2 x 0.025
    // of it): a moment at the tip.
    for (int order : {-1, 0}) {
        SCOPED_TRACE(order);
        PlateStrip s = strip(order, Rot{});
        s.bend = 2.0;
        s.nu = 0.0;
        const Vec p0 = s.point(1, 2 * s.along - 2), p1 = s.point(1, 2 * s.along - 1), tip = s.point(1, 2 * s.along);
        Vec along, fibre;
        for (int c = 0; c < 3; ++c) along[c] = 0.5 * p0[c] - 2.0 * p1[c] + 1.5 * tip[c];
        fibre = {0.0, -along[2], along[1]}; // x times along
        const double l = std::hypot(fibre[1], fibre[2]);
        for (double& c : fibre) c /= l;
        ASSERT_GT(std::fabs(fibre[1]), 0.4); // off the global axes
        std::vector<double> mid;
        for (double z : {0.0, s.h / 2, -s.h / 2}) {
            SCOPED_TRACE(z);
            const Vec at{tip[0] + z * fibre[0], tip[1] + z * fibre[1], tip[2] + z * fibre[2]};
            s.bc = {clamp_plane({0, 1, 0}), force(at, {-fibre[0], -fibre[1], -fibre[2]})};
            s.probes = {tip, s.point(1, s.along)};
            const CaseRun run("plate_q9", s.files(101));
            ASSERT_EQ(run.result().status, 0) << run.result().console;
            ASSERT_EQ(run.result().out.find("NOT BEEN PLACED"), std::string::npos) << run.result().out;
            std::vector<double> u;
            for (int p = 1; p <= 2; ++p)
                for (double c : probe_displacement(run.path(), p, Rot{})) u.push_back(c);
            if (mid.empty()) mid = u;
            else EXPECT_LT(relative_misfit(u, mid), 1e-6);
        }
    }
}

} // namespace
