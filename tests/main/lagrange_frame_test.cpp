// Frames whose members have Lagrange (LE) sections, and frames that join
// Taylor and LE members, run by the real program against the frame stiffness
// solution of frame_reference.hpp: a joint of members that meet at an angle
// must carry what a rigid joint of a frame carries (the displacement and all
// three rotations of the section) while each member keeps its own section's
// deformation, at any angle and any section mesh.
//
// The reference members take what a straight member of the same kinematics
// gives: E A, E I, Timoshenko shear (factor 5/6) and the torsion constant of
// the member's warping, Saint-Venant's for an LE section, that of the order's
// polynomials for a Taylor member. A straight LE cantilever of the same
// section mesh and elements shows what is left of the members' own
// discretisation and end effects (a clamped section that cannot contract).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "main/frame_reference.hpp"
#include "main/run_case.hpp"
#include "main/turned_models.hpp"
#include "scoped_env.hpp"

namespace {

using namespace zuno::test;
using namespace zuno::test::frames;

constexpr double kWidth = 0.04, kHeight = 0.06; ///< the section: along x', along z'

/// What the nodes of a member carry.
enum class Kin {
    LE,       ///< the section mesh's nodes
    TE3,      ///< Taylor terms of order 3
    TE3_LE_B, ///< Taylor terms of order 3, but an LE node at the member's end b
};

/// The torsion constant of Taylor order 3 over the rectangle: the polar
/// moment less what the warping x' z' releases, I_p - (I_z - I_x)^2 / I_p.
double taylor3_torsion() {
    const double Ix = kWidth * kHeight * kHeight * kHeight / 12, Iz = kHeight * kWidth * kWidth * kWidth / 12;
    const double Ip = Ix + Iz;
    return Ip - (Iz - Ix) * (Iz - Ix) / Ip;
}

struct LagrangeFrame {
    Frame f;
    std::vector<Kin> kin; ///< per member
    /// Members that start on a node of their own at their point a (a Taylor
    /// and an LE node at one point).
    std::vector<int> own_start;
};

/// The frames: a plane portal clamped at its feet, loaded sideways at one
/// corner and across its plane at the other; four skew legs meeting at one
/// node; two members with a kink of 0.5 and 1 degrees; a straight member as
/// long as the portal's columns, of two members of one frame (no joint); the
/// portal with Taylor columns whose top nodes are LE nodes;
/// an L and a straight pair of a Taylor and an LE member, each with a node
/// of its own at the joint.
LagrangeFrame lagrange_frame(int k) {
    LagrangeFrame c;
    Frame& f = c.f;
    f.section.width = kWidth;
    f.section.height = kHeight;
    f.section.J = saint_venant_torsion(kWidth, kHeight);
    f.section.shear = 5.0 / 6.0;
    f.stress_member = 0;
    f.stress_at = 0.5;
    f.stress_x = 0.01;
    f.stress_z = 0.015;
    switch (k) {
    case 0:
    case 5: {
        f.name = k == 0 ? "Portal" : "TaylorColumnPortal";
        f.points = {{0, 0, 0}, {0, 0, 1}, {1.2, 0, 1}, {1.2, 0, 0}};
        f.members = {{0, 1, {1, 0, 0}}, {1, 2, {0, 0, 1}}, {3, 2, {0, 1, 0}}};
        f.clamps = {{0, 0}, {3, 2}};
        f.forces = {{1, {2000.0, 0.0, 0.0}}, {2, {0.0, 500.0, -1000.0}}};
        c.kin = {Kin::LE, Kin::LE, Kin::LE};
        if (k == 5) {
            c.kin = {Kin::TE3_LE_B, Kin::LE, Kin::TE3_LE_B};
            f.members[0].J = f.members[2].J = taylor3_torsion();
        }
        break;
    }
    case 1: {
        f.name = "SkewNode";
        f.points = {{0.1, 0.2, 1.0}, {-0.7, -0.3, 0.0}, {0.8, -0.5, 0.1}, {0.2, 0.9, -0.1}, {0.9, 0.6, 0.2}};
        const Vec hints[4] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        for (int m = 0; m < 4; ++m) {
            const Vec d = unit(sub(f.points[static_cast<std::size_t>(m + 1)], f.points[0]));
            f.members.push_back({0, m + 1, normal_to(d, hints[m])});
            f.clamps.push_back({m + 1, m});
        }
        f.forces = {{0, {3000.0, -2000.0, -5000.0}}};
        c.kin.assign(4, Kin::LE);
        break;
    }
    case 2:
    case 3: {
        const double a = (k == 2 ? 0.5 : 1.0) * M_PI / 180.0;
        f.name = k == 2 ? "KinkHalfDegree" : "KinkOneDegree";
        f.points = {{0, 0, 0}, {0, 1, 0}, {0.0, 1 + std::cos(a), std::sin(a)}};
        f.members = {{0, 1, {0, 0, 1}}, {1, 2, {0, -std::sin(a), std::cos(a)}}};
        f.clamps = {{0, 0}};
        f.forces = {{2, {100.0, 0.0, 200.0}}};
        c.kin = {Kin::LE, Kin::LE};
        break;
    }
    case 4:
    case 7: {
        f.name = k == 4 ? "Straight" : "TaylorLagrangeStraight";
        f.points = {{0, 0, 0}, {0, 0.5, 0}, {0, 1, 0}};
        f.members = {{0, 1, {0, 0, 1}}, {1, 2, {0, 0, 1}}};
        f.clamps = {{0, 0}};
        f.forces = {{2, {100.0, 0.0, 200.0}}};
        c.kin = {Kin::LE, Kin::LE};
        if (k == 7) {
            c.kin[0] = Kin::TE3;
            f.members[0].J = taylor3_torsion();
            c.own_start = {1};
        }
        break;
    }
    default: {
        f.name = "TaylorLagrangeL";
        const Vec n = unit({1, 2, 2});
        const Vec e1 = unit(cross(n, {1, 0, 0})), e2 = cross(n, e1);
        f.points = {{0, 0, 0}, e1, add(e1, e2)};
        f.members = {{0, 1, e2}, {1, 2, n}};
        f.clamps = {{0, 0}};
        f.forces = {{2, add(scale(e1, 300.0), add(scale(e2, -200.0), scale(n, 150.0)))}};
        c.kin = {Kin::TE3, Kin::LE};
        f.members[0].J = taylor3_torsion();
        c.own_start = {1};
        break;
    }
    }
    return c;
}

constexpr int kFrames = 8;

/// The section frame of member m: x' = d x t, z' = t.
std::array<Vec, 2> section_axes(const Frame& f, const Member& m) {
    const Vec d = member_axis(f, m);
    return {cross(d, m.t), m.t};
}

/// The program's input for frame c with section mesh `size` and `per_member`
/// B4 elements a member. A load at a point where a member's node is an LE
/// node is spread over that member's section as a uniform traction (the
/// share of each section node its shape function's integral), so that it
/// has the resultant of the reference's point load and no moment; on a
/// Taylor node it acts at the axis.
BeamModel lagrange_model(const LagrangeFrame& c, double size, int per_member) {
    const Frame& f = c.f;
    BeamModel m;
    m.width = kWidth;
    m.height = kHeight;
    m.E = f.section.E;
    m.nu = f.section.nu;
    m.rho = f.section.rho;
    // Four-node beams of LE sections lock under NONE (as under SELI and MITC)
    // at six elements a member: the portal's misfit halves with each
    // halving of the elements (1.9e-2, 9.9e-3, 5.9e-3 at 3, 6 and 12 a
    // member), where under REDI it stands at 3.8e-3 from 6 on.
    m.lock = "REDI";
    m.mesh = SectionMesh::of({{-kWidth / 2, kWidth / 2, -kHeight / 2, kHeight / 2}}, size);
    for (std::size_t b = 0; b < f.members.size(); ++b) {
        const Member& mb = f.members[b];
        const bool own = std::find(c.own_start.begin(), c.own_start.end(), static_cast<int>(b)) != c.own_start.end();
        m.member(f.points[static_cast<std::size_t>(mb.a)], f.points[static_cast<std::size_t>(mb.b)], per_member,
                 versor_for(member_axis(f, mb), mb.t), own);
    }
    // Whether node k (0-based) of member mb is an LE node.
    auto lagrange_node = [&](std::size_t k) {
        const int mb = m.node_member[k];
        const Kin kin = c.kin[static_cast<std::size_t>(mb)];
        if (kin == Kin::LE) return true;
        if (kin == Kin::TE3) return false;
        const Vec& b = f.points[static_cast<std::size_t>(f.members[static_cast<std::size_t>(mb)].b)];
        return std::hypot(m.nodes[k][0] - b[0], m.nodes[k][1] - b[1], m.nodes[k][2] - b[2]) < 1e-9;
    };
    m.kinematics = [lagrange_node](int k) {
        return lagrange_node(static_cast<std::size_t>(k - 1)) ? std::string("LE 0") : std::string("TE 3");
    };
    for (const auto& [p, mb] : f.clamps) {
        const Vec n = member_axis(f, f.members[static_cast<std::size_t>(mb)]);
        m.bc.push_back(clamp_plane(n, -dot(n, f.points[static_cast<std::size_t>(p)])));
    }
    const std::vector<double> w = m.mesh->weights();
    double area = 0.0;
    for (double x : w) area += x;
    for (const auto& [p, F] : f.forces) {
        const Vec& at = f.points[static_cast<std::size_t>(p)];
        // The first member at the point whose node there is an LE node.
        const Member* spread = nullptr;
        for (std::size_t b = 0; b < f.members.size() && spread == nullptr; ++b) {
            const Member& mb = f.members[b];
            const Kin kin = c.kin[b];
            if ((mb.a == p || mb.b == p) && (kin == Kin::LE || (kin == Kin::TE3_LE_B && mb.b == p))) spread = &mb;
        }
        if (spread == nullptr) {
            m.bc.push_back(force(at, F));
            continue;
        }
        const auto [x, z] = section_axes(f, *spread);
        for (std::size_t s = 0; s < w.size(); ++s) {
            const auto& xz = m.mesh->nodes[s];
            m.bc.push_back(force(add(at, add(scale(x, xz[0]), scale(z, xz[1]))), scale(F, w[s] / area)));
        }
    }
    for (const auto& [p, F] : f.forces) m.probes.push_back(f.points[static_cast<std::size_t>(p)]);
    return m;
}

struct Case {
    int frame;
    double mesh;
    int analysis;
};

class LagrangeFrameRun : public ::testing::TestWithParam<Case> {};

/// How far a frame may lie from the reference: what a straight LE member of
/// the portal's column lies from it (the Straight case, 4.2e-3 static and
/// 2.1e-3 to 3.5e-3 in frequency at the fine mesh, 7.1e-3 for its sixth
/// mode at the coarse one: the clamped section that cannot contract, and
/// the coarse mesh's torsion), with the members' other ends and joints as
/// end effects of the same kind (the portal 3.8e-3 and 2.6e-3, the skew
/// node 1.2e-3 and 2.5e-3). Joined at the coincident section nodes alone,
/// the portal came out 1.7 times too soft and the kinks stopped as
/// mechanisms.
constexpr double kStaticTolerance = 6e-3;
constexpr double kFrequencyTolerance = 8e-3;

TEST_P(LagrangeFrameRun, GivesTheRigidJointFrameSolution) {
    const Case c = GetParam();
    const LagrangeFrame lf = lagrange_frame(c.frame);
    const int modes = 6;
    const BeamModel model = lagrange_model(lf, c.mesh, 6);
    const CaseRun run("beam_taylor", model.files(c.analysis, modes));
    ASSERT_EQ(run.result().status, 0) << run.result().console;
    const Reference ref(lf.f, true, c.analysis == 101 ? 1 : 32, c.analysis == 101 ? 0 : modes);
    if (c.analysis == 101) {
        std::vector<double> u, u_ref;
        loaded_displacements(run.path(), lf.f, ref, u, u_ref);
        std::string shown;
        for (std::size_t k = 0; k < u.size(); ++k) shown += " " + num(u[k]) + " (" + num(u_ref[k]) + ")";
        EXPECT_LT(relative_misfit(u, u_ref), kStaticTolerance) << shown;
        return;
    }
    const std::vector<double> freq = frequencies(run.path());
    ASSERT_EQ(freq.size(), ref.freq.size());
    for (std::size_t k = 0; k < freq.size(); ++k)
        EXPECT_NEAR(freq[k], ref.freq[k], kFrequencyTolerance * ref.freq[k]) << "mode " << k + 1;
}

std::vector<Case> cases() {
    std::vector<Case> v;
    for (int fr = 0; fr < kFrames; ++fr)
        for (double mesh : {0.02, 0.01}) {
            v.push_back({fr, mesh, 101});
            if (fr == 0 || fr == 1 || fr == 4) v.push_back({fr, mesh, 103});
        }
    return v;
}

INSTANTIATE_TEST_SUITE_P(Frames, LagrangeFrameRun, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::string(lagrange_frame(i.param.frame).f.name) + "Mesh" +
                                    (i.param.mesh > 0.015 ? "Coarse" : "Fine") + "Analysis" +
                                    std::to_string(i.param.analysis);
                         });

/// The frame c turned as a whole by R: its points, section axes and loads.
LagrangeFrame turned_frame(LagrangeFrame c, const Rot& R) {
    for (Vec& p : c.f.points) p = R * p;
    for (Member& m : c.f.members) m.t = R * m.t;
    for (auto& [p, F] : c.f.forces) F = R * F;
    return c;
}

TEST(LagrangeFrameTurned, GivesTheResultsOfTheUnturnedFrameTurned) {
    // The portal, the skew node and the Taylor-LE L turned by 137 degrees
    // about (1, 2, 3)/sqrt(14) and by 90 degrees about x: the joints' ties
    // are written in the members' axes, and the turned frame must give the
    // displacements of the frame, turned, to the digits of the output
    // files and the rounding of the turned coordinates.
    for (int k : {0, 1, 6}) {
        const LagrangeFrame c = lagrange_frame(k);
        SCOPED_TRACE(c.f.name);
        const CaseRun ref("beam_taylor", lagrange_model(c, 0.02, 6).files(101));
        ASSERT_EQ(ref.result().status, 0) << ref.result().console;
        for (const Rot& R : {turn_about({1, 2, 3}, 137.0), turn(0, 90.0)}) {
            const CaseRun run("beam_taylor", lagrange_model(turned_frame(c, R), 0.02, 6).files(101));
            ASSERT_EQ(run.result().status, 0) << run.result().console;
            std::vector<double> u, u_ref;
            for (std::size_t p = 1; p <= c.f.forces.size(); ++p) {
                for (double x : probe_displacement(ref.path(), static_cast<int>(p), Rot{})) u_ref.push_back(x);
                for (double x : probe_displacement(run.path(), static_cast<int>(p), R)) u.push_back(x);
            }
            EXPECT_LT(relative_misfit(u, u_ref), 1e-7);
        }
    }
}

TEST(LagrangeFrameTies, ThroughMultipliersGiveWhatThePenaltyGives) {
    // The static and the free-vibration analyses tie the joints of LE
    // members through multipliers beside the stiffness, and through the
    // penalty in its entries where the stiffness is dumped (a KMAT record):
    // the same system, solved two ways, agree to the rounding the penalty
    // system itself leaves (about 1e-8 here; the output files keep nine
    // digits). The portal, the skew node and the Taylor-column portal.
    for (int k : {0, 1, 5}) {
        const LagrangeFrame c = lagrange_frame(k);
        SCOPED_TRACE(c.f.name);
        for (const int analysis : {101, 103}) {
            SCOPED_TRACE(analysis);
            const BeamModel model = lagrange_model(c, 0.02, 6);
            BeamModel dumped = model;
            dumped.extras.push_back("KMAT");
            const CaseRun run("beam_taylor", model.files(analysis, 6));
            const CaseRun penalty("beam_taylor", dumped.files(analysis, 6));
            ASSERT_EQ(run.result().status, 0) << run.result().console;
            ASSERT_EQ(penalty.result().status, 0) << penalty.result().console;
            if (analysis == 101) {
                std::vector<double> u, u_pen;
                for (std::size_t p = 1; p <= c.f.forces.size(); ++p) {
                    for (double x : probe_displacement(run.path(), static_cast<int>(p), Rot{})) u.push_back(x);
                    for (double x : probe_displacement(penalty.path(), static_cast<int>(p), Rot{})) u_pen.push_back(x);
                }
                EXPECT_LT(relative_misfit(u, u_pen), 5e-8);
                continue;
            }
            const std::vector<double> f = frequencies(run.path()), f_pen = frequencies(penalty.path());
            ASSERT_EQ(f.size(), 6u);
            ASSERT_EQ(f_pen.size(), 6u);
            for (std::size_t m = 0; m < f.size(); ++m) EXPECT_NEAR(f[m], f_pen[m], 1e-8 * f_pen[m]) << "mode " << m + 1;
        }
    }
}

TEST(LagrangeFrameTies, ThroughMultipliersGiveTheSameBytesAtEveryThreadCount) {
    // The portal's tied factorisation on one and on three threads: the same
    // result files, static and modal.
    const LagrangeFrame c = lagrange_frame(0);
    for (const int analysis : {101, 103}) {
        SCOPED_TRACE(analysis);
        std::map<std::string, std::string> one_thread;
        for (const char* threads : {"1", "3"}) {
            SCOPED_TRACE(std::string(threads) + " threads");
            const zuno::test::ScopedEnv n("OMP_NUM_THREADS", threads);
            const zuno::test::ScopedEnv blas("OPENBLAS_NUM_THREADS", std::nullopt);
            const zuno::test::ScopedEnv dynamic("OMP_DYNAMIC", "false");
            const CaseRun run("beam_taylor", lagrange_model(c, 0.01, 6).files(analysis, 6));
            ASSERT_EQ(run.result().status, 0) << run.result().console;
            const auto results = zuno::test::files_of(run.path() / (analysis == 101 ? "STATIC" : "DYNAMIC"));
            EXPECT_FALSE(results.empty());
            if (one_thread.empty()) one_thread = results;
            else EXPECT_TRUE(results == one_thread);
        }
    }
}

/// An L of two members of an I section (flanges 80 x 6, web 5 thick, 100
/// deep), webs upright, clamped at one end and loaded upright at the other:
/// the first member twists, and an I section resists nonuniform twist by
/// the warping of its flanges. A joint of a frame ties the members' rigid
/// motions and leaves each member's warping its own, but for the section
/// nodes the two members share at the joint (the web's mid-line): the L
/// lies between the frames of Vlasov members whose warping is held at the
/// joint and free there, next to the free one.
TEST(LagrangeFrameWarping, AnISectionLLiesBetweenWarpingHeldAndFreeAtTheJoint) {
    const double b = 0.08, tf = 0.006, tw = 0.005, d = 0.1, hw = d - 2 * tf;
    Frame f{};
    f.name = "ISectionL";
    f.points = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    f.members = {{0, 1, {0, 0, 1}}, {1, 2, {0, 0, 1}}};
    f.clamps = {{0, 0}};
    f.forces = {{2, {0.0, 0.0, -100.0}}};
    Section& s = f.section;
    s.A = 2 * b * tf + hw * tw;
    s.Ix = b * d * d * d / 12 - (b - tw) * hw * hw * hw / 12; // about x' (the webs lie along z')
    s.Iz = 2 * tf * b * b * b / 12 + hw * tw * tw * tw / 12;
    // Thin rectangles, each b t^3 / 3 (1 - 0.63 t / b); the flanges' centres
    // d - tf apart.
    s.J = 2 * b * tf * tf * tf / 3 * (1 - 0.63 * tf / b) + hw * tw * tw * tw / 3 * (1 - 0.63 * tw / hw);
    s.Gamma = tf * b * b * b * (d - tf) * (d - tf) / 24;
    s.shear = hw * tw / s.A; // the web carries the shear
    LagrangeFrame lf{f, {Kin::LE, Kin::LE}, {}};
    BeamModel model = lagrange_model(lf, 0.0125, 10);
    model.mesh = SectionMesh::of({{-b / 2, -tw / 2, -d / 2, -d / 2 + tf},
                                  {-tw / 2, tw / 2, -d / 2, -d / 2 + tf},
                                  {tw / 2, b / 2, -d / 2, -d / 2 + tf},
                                  {-tw / 2, tw / 2, -d / 2 + tf, d / 2 - tf},
                                  {-b / 2, -tw / 2, d / 2 - tf, d / 2},
                                  {-tw / 2, tw / 2, d / 2 - tf, d / 2},
                                  {tw / 2, b / 2, d / 2 - tf, d / 2}},
                                 0.0125);
    // The load again, spread over the I section's nodes.
    model.bc.resize(1);
    const std::vector<double> w = model.mesh->weights();
    double area = 0.0;
    for (double x : w) area += x;
    EXPECT_NEAR(area, s.A, 1e-12);
    const Vec tip = f.points[2];
    const auto [xa, za] = section_axes(f, f.members[1]);
    for (std::size_t k = 0; k < w.size(); ++k) {
        const auto& xz = model.mesh->nodes[k];
        model.bc.push_back(force(add(tip, add(scale(xa, xz[0]), scale(za, xz[1]))), scale(f.forces[0].second, w[k] / area)));
    }
    const CaseRun run("beam_taylor", model.files(101));
    ASSERT_EQ(run.result().status, 0) << run.result().console;
    const double u = probe_displacement(run.path(), 1, Rot{})[2];
    f.section.warping_held_at_joints = true;
    const double held = Reference(f, true, 32, 0).u[6 * 2 + 2];
    f.section.warping_held_at_joints = false;
    const double free = Reference(f, true, 32, 0).u[6 * 2 + 2];
    // Held at the joint, the first member twists about half as much.
    ASSERT_LT(free, 1.5 * held);
    // The L lies 0.92, 0.95 and 0.96 of the way from held to free at section
    // meshes of 25, 12.5 and 6.25 mm.
    const double at = (u - held) / (free - held);
    EXPECT_GT(at, 0.85) << u << " between " << held << " and " << free;
    EXPECT_LT(at, 1.0) << u << " between " << held << " and " << free;
}

} // namespace
