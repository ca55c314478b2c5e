// Frames of classical beams (Taylor orders -1 and 0) run by the real program
// against a frame stiffness solution (frame_reference.hpp): 12-unknown beam elements,
// Euler-Bernoulli (order -1) or Timoshenko with the shear factor 1 of order 0,
// the exact Timoshenko interpolation for their stiffness and consistent mass
// (rotary inertia included, as the program's classical beams keep it). Like
// the program's classical beams the reference members do not twist: each holds
// the rotation about its own axis at zero at every node, so a joint of two
// members turns only about the normal of their plane. The joints are where
// members of different frames share their section rotation.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "main/run_case.hpp"
#include "main/frame_reference.hpp"
#include "main/turned_models.hpp"

namespace {

using namespace zuno::test;
using namespace zuno::test::frames;

/// The frames: three members in three directions off the axes between two
/// clamped ends, joined at two points; a corner of two members along the x
/// and y axes, clamped at one end; and two members with a kink of half a
/// degree, clamped at one end.
Frame frame(int k) {
    if (k == 0) {
        Frame f{"zigzag", {{0, 0, 0}, {0.5, 0.7, 0.4}, {1.1, 0.9, -0.2}, {1.3, 1.6, 0.5}}, {}, {{0, 0}, {3, 2}},
                {{1, {300.0, -200.0, -800.0}}, {2, {-400.0, 500.0, 200.0}}}, 1, 0.35, 0.006, 0.004};
        const Vec hints[3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
        for (int m = 0; m < 3; ++m) {
            const Vec d = unit(sub(f.points[static_cast<std::size_t>(m + 1)], f.points[static_cast<std::size_t>(m)]));
            f.members.push_back({m, m + 1, normal_to(d, hints[m])});
        }
        return f;
    }
    if (k == 2) {
        // Two members 1 long with a kink of half a degree about x: each holds
        // its own twist at zero, so the joint turns only about x, and the
        // bending across the plane of the kink (about z) is held at the
        // joint. Merged as one member, the line would bend across freely.
        const double a = 0.5 * M_PI / 180.0;
        return Frame{"kink",
                     {{0, 0, 0}, {0, 1, 0}, {0.0, 1 + std::cos(a), std::sin(a)}},
                     {{0, 1, {0, 0, 1}}, {1, 2, {0, -std::sin(a), std::cos(a)}}},
                     {{0, 0}},
                     {{1, {-50.0, 20.0, 80.0}}, {2, {100.0, 30.0, 200.0}}},
                     0,
                     0.45,
                     0.006,
                     0.004};
    }
    return Frame{"corner",
                 {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                 {{0, 1, {0, 0, 1}}, {1, 2, {0, 0, 1}}},
                 {{0, 0}},
                 {{1, {100.0, 0.0, 50.0}}, {2, {200.0, -600.0, -300.0}}},
                 0,
                 0.55,
                 0.006,
                 0.004};
}

struct Case {
    int frame;
    int order;
    int analysis;
};

class ClassicalFrame : public ::testing::TestWithParam<Case> {};

TEST_P(ClassicalFrame, GivesTheFrameStiffnessSolution) {
    const Case c = GetParam();
    const Frame f = frame(c.frame);
    const int modes = 6;
    const CaseRun run("beam_taylor", program_model(f, c.order).files(c.analysis, modes));
    ASSERT_EQ(run.result().status, 0) << run.result().console;
    ASSERT_EQ(run.result().out.find("NOT BEEN PLACED"), std::string::npos) << run.result().out;
    // The static reference is exact with one element per member (point loads
    // at the joints); the modes take 32, whose consistent mass leaves 1e-6
    // on the first six frequencies (measured against 64).
    const Reference ref(f, c.order == 0, c.analysis == 101 ? 1 : 32, c.analysis == 101 ? 0 : modes);
    // Order -1 gives five digits (docs/conventions.md). At the kink of half a
    // degree the joint holds the bending across its plane through the
    // sections' twists, each held at zero, a half degree apart (the tie acts
    // there through the kink's small angle): measured, 1.4e-4 (order -1) and
    // 4.0e-6 (order 0) on the static answer, 1.2e-4 on the frequencies and
    // 2.2e-5 on the mode shapes. Merged as one member, the
    // line would bend across freely (its tip off by a factor, not 1e-4).
    const bool kink = c.frame == 2;
    const double tol = kink ? (c.order == -1 ? 3e-4 : 1e-5) : c.order == -1 ? 5e-5 : 1e-6;
    if (c.analysis == 101) {
        std::vector<double> u, u_ref;
        loaded_displacements(run.path(), f, ref, u, u_ref);
        EXPECT_LT(relative_misfit(u, u_ref), tol);
        const double sigma = probe(run.path(), static_cast<int>(f.forces.size()) + 1, {"SIG_YY(LOC)"})[0];
        const double sigma_ref = ref.stress(f);
        EXPECT_NEAR(sigma, sigma_ref, tol * std::fabs(sigma_ref));
        return;
    }
    const std::vector<double> freq = frequencies(run.path());
    ASSERT_EQ(freq.size(), ref.freq.size());
    // The reference's 1e-6 and the program's own (2e-7 at order 0, measured
    // against the reference of 64 elements per member); order -1 five digits.
    const double tol_f = kink ? 2.5e-4 : c.order == -1 ? 5e-5 : 5e-6;
    for (std::size_t k = 0; k < freq.size(); ++k) EXPECT_NEAR(freq[k], ref.freq[k], tol_f * ref.freq[k]) << "mode " << k + 1;
    // The mode shapes at the loaded points, up to their scale.
    const ModeShapes m = mode_shapes(run.path());
    ASSERT_EQ(m.modes.size(), ref.modes.size());
    std::vector<std::size_t> at;
    for (const auto& [p, F] : f.forces) {
        std::size_t best = 0;
        double d2 = INFINITY;
        for (std::size_t k = 0; k < m.points.size(); ++k) {
            const Vec r = sub(m.points[k], f.points[static_cast<std::size_t>(p)]);
            if (dot(r, r) < d2) {
                d2 = dot(r, r);
                best = k;
            }
        }
        ASSERT_LT(d2, 1e-16);
        at.push_back(best);
    }
    for (std::size_t k = 0; k < m.modes.size(); ++k) {
        std::vector<Vec> shape, shape_ref;
        for (std::size_t q = 0; q < at.size(); ++q) {
            shape.push_back(m.modes[k][at[q]]);
            const int p = f.forces[q].first;
            shape_ref.push_back({ref.modes[k][static_cast<std::size_t>(6 * p)], ref.modes[k][static_cast<std::size_t>(6 * p + 1)],
                                 ref.modes[k][static_cast<std::size_t>(6 * p + 2)]});
        }
        EXPECT_LT(mode_misfit(shape, shape_ref, Rot{}), kink ? 5e-5 : 1e-5) << "mode " << k + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, ClassicalFrame,
                         ::testing::Values(Case{0, -1, 101}, Case{0, 0, 101}, Case{0, -1, 103}, Case{0, 0, 103},
                                           Case{1, -1, 101}, Case{1, 0, 101}, Case{1, -1, 103}, Case{1, 0, 103},
                                           Case{2, -1, 101}, Case{2, 0, 101}, Case{2, -1, 103}, Case{2, 0, 103}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::string(frame(i.param.frame).name) +
                                    (i.param.order < 0 ? "EulerBernoulli" : "Timoshenko") + "Analysis" +
                                    std::to_string(i.param.analysis);
                         });

} // namespace
