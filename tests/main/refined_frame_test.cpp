// Frames of refined beams (Taylor orders 1, 2 and 3) whose members meet at an
// angle, run by the real program against the frame stiffness solution of
// frame_reference.hpp with members that twist: the joints must carry what a
// rigid joint of a frame carries, the displacement and all three rotations of
// the section, while each member keeps its own section deformation.
//
// The reference members take the stiffnesses the refined kinematics give a
// straight member: E A, E I (Timoshenko, shear factor 1 at order 1, whose
// shear strain is constant over the section, 5/6 from order 2 on) and the
// torsion constant of the order's warping, J_N below (order 1: the polar
// moment; orders 2 and 3: the warping x z of the section). What is left
// between them is the straight members' own discretisation and end effects
// (a clamped section that cannot contract or warp), measured here on a
// straight cantilever of the same section, order and elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "main/frame_reference.hpp"
#include "main/run_case.hpp"
#include "main/turned_models.hpp"

namespace {

using namespace zuno::test;
using namespace zuno::test::frames;

/// The torsion constant of a rectangle b (along x') by h (along z') whose
/// section warps by the polynomials of degree 1 to N in x', z' (a Ritz
/// solution of Saint-Venant's problem over those functions): J = I_p less
/// what the best warping releases.
double torsion_constant(double b, double h, int N) {
    // Integral of x^p z^q over the centred rectangle.
    auto moment = [&](int p, int q) {
        auto one = [](double a, int k) { return k % 2 ? 0.0 : 2.0 * std::pow(a / 2, k + 1) / (k + 1); };
        return one(b, p) * one(h, q);
    };
    std::vector<std::array<int, 2>> w;
    for (int d = 1; d <= N; ++d)
        for (int q = 0; q <= d; ++q) w.push_back({d - q, q});
    const int n = static_cast<int>(w.size());
    // Minimise the integral of (phi_x - z)^2 + (phi_z + x)^2.
    std::vector<double> A(static_cast<std::size_t>(n) * n, 0.0), r(static_cast<std::size_t>(n), 0.0);
    for (int k = 0; k < n; ++k) {
        const auto [pk, qk] = w[static_cast<std::size_t>(k)];
        for (int l = 0; l < n; ++l) {
            const auto [pl, ql] = w[static_cast<std::size_t>(l)];
            double a = 0.0;
            if (pk > 0 && pl > 0) a += pk * pl * moment(pk + pl - 2, qk + ql);
            if (qk > 0 && ql > 0) a += qk * ql * moment(pk + pl, qk + ql - 2);
            A[static_cast<std::size_t>(l) * n + k] = a;
        }
        double c = 0.0;
        if (pk > 0) c += pk * moment(pk - 1, qk + 1);
        if (qk > 0) c -= qk * moment(pk + 1, qk - 1);
        r[static_cast<std::size_t>(k)] = c;
    }
    std::vector<double> c = r;
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    const int one = 1;
    int info = 0;
    dgesv_(&n, &one, A.data(), &n, ipiv.data(), c.data(), &n, &info);
    EXPECT_EQ(info, 0);
    double released = 0.0;
    for (int k = 0; k < n; ++k) released += r[static_cast<std::size_t>(k)] * c[static_cast<std::size_t>(k)];
    return moment(2, 0) + moment(0, 2) - released;
}

TEST(TorsionConstant, IsThePolarMomentWithoutWarpingAndApproachesSaintVenant) {
    const double b = 0.05, h = 0.03, Ip = b * h * (b * b + h * h) / 12;
    EXPECT_NEAR(torsion_constant(b, h, 1), Ip, 1e-15 * Ip);
    // The warping c x z alone: I_p - (I_z - I_x)^2 / I_p.
    const double Ix = b * h * h * h / 12, Iz = h * b * b * b / 12;
    EXPECT_NEAR(torsion_constant(b, h, 2), Ip - (Iz - Ix) * (Iz - Ix) / Ip, 1e-12 * Ip);
    EXPECT_NEAR(torsion_constant(b, h, 3), torsion_constant(b, h, 2), 1e-12 * Ip);
    // Saint-Venant's series for b / h = 5 / 3: J = 0.2086 b h^3 (to 1e-3 by
    // order 8, above it from every order: a Ritz solution is stiff).
    const double sv = [&] {
        double s = 0.0;
        for (int k = 1; k < 200; k += 2) s += std::tanh(k * M_PI * b / (2 * h)) / std::pow(k, 5);
        return b * h * h * h / 3 * (1 - 192 * h / (std::pow(M_PI, 5) * b) * s);
    }();
    for (int N = 1; N <= 8; ++N) EXPECT_GT(torsion_constant(b, h, N), sv * (1 - 1e-12)) << N;
    EXPECT_NEAR(torsion_constant(b, h, 8), sv, 2e-3 * sv);
}

/// The section of the frames: 0.03 along x', 0.05 along z', steel.
Section refined_section(int order) {
    Section s;
    s.width = 0.03;
    s.height = 0.05;
    s.J = torsion_constant(s.width, s.height, order);
    s.shear = order == 1 ? 1.0 : 5.0 / 6.0;
    return s;
}

/// The frames: an L of two members 1 long in the tilted plane normal to
/// (1, 2, 2) / 3, clamped at one end and loaded at the other in its plane
/// and across it (where the members twist); a tripod of three skew legs
/// clamped at their feet; a plane portal frame clamped at its feet, loaded
/// in its plane and across it; a space frame of four members in four
/// directions off the axes; a straight member whose section turns by 90
/// degrees about its axis halfway (two frames at one node); the straight
/// member whose section does not turn, which has no joint; and two members
/// with a kink of half a degree, loaded at the kink and the tip.
Frame frame(int k, int order) {
    const Vec n = unit({1, 2, 2});
    const Vec e1 = unit(cross(n, {1, 0, 0})), e2 = cross(n, e1);
    Frame f{};
    switch (k) {
    case 0:
    case 1: {
        f.name = k == 0 ? "LInItsPlane" : "LAcrossItsPlane";
        f.points = {{0, 0, 0}, e1, add(e1, e2)};
        // The section's z' lies in the plane for the first member, across it
        // for the second: the members bend about different section axes.
        f.members = {{0, 1, e2}, {1, 2, n}};
        f.clamps = {{0, 0}};
        f.forces = {{2, k == 0 ? add(scale(e1, 300.0), scale(e2, -200.0)) : scale(n, 200.0)}};
        break;
    }
    case 2: {
        f.name = "Tripod";
        f.points = {{0.1, 0.2, 1.0}, {-0.7, -0.3, 0.0}, {0.8, -0.5, 0.1}, {0.2, 0.9, -0.1}};
        const Vec hints[3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
        for (int m = 0; m < 3; ++m) {
            const Vec d = unit(sub(f.points[static_cast<std::size_t>(m + 1)], f.points[0]));
            f.members.push_back({0, m + 1, normal_to(d, hints[m])});
            f.clamps.push_back({m + 1, m});
        }
        f.forces = {{0, {3000.0, -2000.0, -5000.0}}};
        break;
    }
    case 3: {
        f.name = "Portal";
        f.points = {{0, 0, 0}, {0, 0, 1}, {1.2, 0, 1}, {1.2, 0, 0}};
        f.members = {{0, 1, {1, 0, 0}}, {1, 2, {0, 0, 1}}, {3, 2, {0, 1, 0}}};
        f.clamps = {{0, 0}, {3, 2}};
        f.forces = {{1, {2000.0, 500.0, 0.0}}, {2, {0.0, -300.0, -4000.0}}};
        break;
    }
    case 7: {
        // Two members 1 long with a kink of half a degree: a joint, whose
        // members each keep their own terms (merged as one member, their
        // shared terms would mix the two frames' sections).
        const double a = 0.5 * M_PI / 180.0;
        f.name = "KinkHalfDegree";
        f.points = {{0, 0, 0}, {0, 1, 0}, {0.0, 1 + std::cos(a), std::sin(a)}};
        f.members = {{0, 1, {0, 0, 1}}, {1, 2, {0, -std::sin(a), std::cos(a)}}};
        f.clamps = {{0, 0}};
        f.forces = {{1, {-50.0, 20.0, 80.0}}, {2, {100.0, 30.0, 200.0}}};
        break;
    }
    case 5:
    case 6: {
        // The second member's section turned by 90 degrees about the axis, or not.
        f.name = k == 5 ? "StraightTurned" : "Straight";
        f.points = {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}};
        f.members = {{0, 1, {0, 0, 1}}, {1, 2, k == 5 ? Vec{1, 0, 0} : Vec{0, 0, 1}}};
        f.clamps = {{0, 0}};
        f.forces = {{2, {100.0, 0.0, 200.0}}};
        break;
    }
    default: {
        f.name = "SpaceFrame";
        f.points = {{0, 0, 0}, {0.5, 0.7, 0.4}, {1.1, 0.9, -0.2}, {1.3, 1.6, 0.5}, {0.6, 1.4, 1.1}};
        const Vec hints[4] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        for (int m = 0; m < 4; ++m) {
            const Vec d = unit(sub(f.points[static_cast<std::size_t>(m + 1)], f.points[static_cast<std::size_t>(m)]));
            f.members.push_back({m, m + 1, normal_to(d, hints[m])});
        }
        f.clamps = {{0, 0}};
        f.forces = {{2, {300.0, -200.0, -800.0}}, {4, {-400.0, 500.0, 200.0}}};
        break;
    }
    }
    f.stress_member = 0;
    f.stress_at = 0.5;
    f.stress_x = 0.01;
    f.stress_z = 0.015;
    f.section = refined_section(order);
    return f;
}

constexpr int kFrames = 8;

struct Case {
    int frame;
    int order;
    int analysis;
};

class RefinedFrame : public ::testing::TestWithParam<Case> {};

/// How far a frame may lie from the reference, at each order: what a
/// straight member of the same order, section and elements lies from it
/// (the "Straight" case: order 1 to 3e-6, orders 2 and 3 to 3.6e-3 static
/// and 3.1e-3 in frequency, the clamped section that cannot contract), with
/// the members' other ends and joints as end effects of the same kind (to
/// 6.1e-3 and 5.5e-3 at orders 2 and 3, the portal's and the tripod's short
/// members). A joint held against turning or twisting gives 0.3 to 0.8.
double static_tolerance(int order) { return order == 1 ? 2e-3 : 8e-3; }
double frequency_tolerance(int order) { return order == 1 ? 1.5e-3 : 7e-3; }

/// The run of frame f at `order` (Taylor orders of their own on the members
/// in `orders`, members in `own_start` on nodes of their own at their start)
/// against the reference, under `analysis`.
void expect_frame_solution(const Frame& f, int order, int analysis, double static_tol, double frequency_tol,
                           const std::vector<int>& orders = {}, const std::vector<int>& own_start = {}) {
    const int modes = 6;
    BeamModel model = program_model(f, order, orders, own_start);
    model.lock = "NONE";
    const CaseRun run("beam_taylor", model.files(analysis, modes));
    ASSERT_EQ(run.result().status, 0) << run.result().console;
    // The static reference is exact with one element per member (point loads
    // at the joints); the modes take 32 (1e-6 on the first six frequencies).
    const Reference ref(f, true, analysis == 101 ? 1 : 32, analysis == 101 ? 0 : modes);
    if (analysis == 101) {
        std::vector<double> u, u_ref;
        loaded_displacements(run.path(), f, ref, u, u_ref);
        EXPECT_LT(relative_misfit(u, u_ref), static_tol);
        return;
    }
    const std::vector<double> freq = frequencies(run.path());
    ASSERT_EQ(freq.size(), ref.freq.size());
    for (std::size_t k = 0; k < freq.size(); ++k)
        EXPECT_NEAR(freq[k], ref.freq[k], frequency_tol * ref.freq[k]) << "mode " << k + 1;
}

TEST_P(RefinedFrame, GivesTheRigidJointFrameSolution) {
    const Case c = GetParam();
    expect_frame_solution(frame(c.frame, c.order), c.order, c.analysis, static_tolerance(c.order),
                          frequency_tolerance(c.order));
}

/// Sections whose centroid lies off the members' axis, or whose principal
/// axes are turned from the members' x' and z': the rectangle moved by 8 mm
/// along x' and 12 mm along z' (its centroid joined to the axis by a rigid
/// link in the reference), or turned by 30 degrees in the section plane (its
/// principal axes turned alike). The joints' ties of the terms of degree two
/// and up weigh them by the section's area, centroid and polar tensor.
enum class SectionVariant { OFF_AXIS, TURNED };

struct SectionCase {
    int frame;
    int order;
    SectionVariant variant;
    int analysis;
};

class RefinedFrameSection : public ::testing::TestWithParam<SectionCase> {};

TEST_P(RefinedFrameSection, GivesTheRigidJointFrameSolution) {
    const SectionCase c = GetParam();
    Frame f = frame(c.frame, c.order);
    if (c.variant == SectionVariant::OFF_AXIS) {
        f.section.ox = 0.008;
        f.section.oz = 0.012;
    } else {
        f.section.turn = 30.0;
    }
    expect_frame_solution(f, c.order, c.analysis, static_tolerance(c.order), frequency_tolerance(c.order));
}

std::vector<SectionCase> section_cases() {
    std::vector<SectionCase> v;
    for (int order : {2, 3})
        for (SectionVariant s : {SectionVariant::OFF_AXIS, SectionVariant::TURNED}) {
            for (int fr : {1, 2, 3}) v.push_back({fr, order, s, 101});
            v.push_back({1, order, s, 103});
        }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Frames, RefinedFrameSection, ::testing::ValuesIn(section_cases()),
                         [](const ::testing::TestParamInfo<SectionCase>& i) {
                             return std::string(frame(i.param.frame, 1).name) +
                                    (i.param.variant == SectionVariant::OFF_AXIS ? "OffAxis" : "Turned") + "Order" +
                                    std::to_string(i.param.order) + "Analysis" + std::to_string(i.param.analysis);
                         });

/// A classical member (order 0: its section rigid in its plane, its twist
/// held at zero) meeting a refined one (order 2), each on a node of its own
/// at the joint: the L across its plane, whose second member twists the
/// first where a refined member would twist it, and the portal of classical
/// columns and a refined beam. The reference's classical members hold their
/// rotation about their own axis at zero and take the shear factor 1.
TEST(ClassicalRefinedFrame, JoinsAClassicalAndARefinedMemberAsARigidJoint) {
    for (int k : {1, 3}) {
        Frame f = frame(k, 2);
        SCOPED_TRACE(f.name);
        std::vector<int> orders(f.members.size(), 2), own_start;
        if (k == 3) {
            // The second column written from the beam's end down, so that the
            // beam's nodes and the columns' meet at both corners.
            f.members[2] = {2, 3, {0, 1, 0}};
            f.clamps = {{0, 0}, {3, 2}};
            orders = {0, 2, 0};
            own_start = {1, 2};
        } else {
            orders = {0, 2};
            own_start = {1};
        }
        for (std::size_t m = 0; m < f.members.size(); ++m)
            if (orders[m] == 0) {
                f.members[m].holds_twist = true;
                f.members[m].shear = 1.0;
            }
        for (int analysis : {101, 103})
            expect_frame_solution(f, 2, analysis, static_tolerance(2), frequency_tolerance(2), orders, own_start);
    }
}

/// Orders 6 and 7: the ties of the joint's terms of degree two and up act on
/// terms whose own stiffness is small; they stay within 1e4 of it, so the
/// pivot test of the factorisation (a diagonal 1e11 times its pivot) sees
/// no mechanism there.
TEST(HighOrderFrame, RunsAndGivesTheRigidJointFrameSolution) {
    for (int order : {6, 7})
        for (int k : {0, 1}) {
            const Frame f = frame(k, order);
            SCOPED_TRACE(std::string(f.name) + " order " + std::to_string(order));
            expect_frame_solution(f, order, 101, static_tolerance(order), frequency_tolerance(order));
        }
}

std::vector<Case> cases() {
    std::vector<Case> v;
    for (int order = 1; order <= 3; ++order)
        for (int fr = 0; fr < kFrames; ++fr)
            for (int a : {101, 103}) v.push_back({fr, order, a});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Frames, RefinedFrame, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::string(frame(i.param.frame, 1).name) + "Order" +
                                    std::to_string(i.param.order) + "Analysis" + std::to_string(i.param.analysis);
                         });

} // namespace
