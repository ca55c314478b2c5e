// A straight Taylor member gives one answer whichever way its elements are
// written: an element written from its far end to its near one has its
// axis y' and its x' the other way (its frame turned by half a turn about
// z'), so its Taylor terms x'^i z'^j are the forward element's with the
// sign (-1)^i, and the member shares every term with that sign as the
// forward member shares them. Run by the real program against the forward
// member: displacements at points off the axis, stresses in the element
// frame (whose xz and yz components turn sign with x' and y'), frequencies.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "main/run_case.hpp"
#include "main/turned_models.hpp"

namespace {

using namespace zuno::test;

/// A cantilever along y, 1 long, eight B4 elements, a 0.02 x 0.01 section
/// whose centre lies off the axis along z (an element written backwards
/// places its section at -x', so the section is centred on x' = 0 to be the
/// same section either way), clamped at y = 0, with an oblique force on the
/// tip axis and one at a corner of the tip section; the elements of
/// `backwards` (0-based) written from their far node to their near one.
/// Probe points: the tip, and points off the axis inside the third and the
/// last element.
BeamModel cantilever(int order, const std::vector<int>& backwards) {
    BeamModel m;
    m.order = order;
    m.off_z = -0.003;
    m.member({0, 0, 0}, {0, 1, 0}, 8, {0, 0, 1});
    for (int e : backwards) {
        auto& n = m.elements[static_cast<std::size_t>(e)].n;
        std::swap(n[0], n[3]);
        std::swap(n[1], n[2]);
    }
    m.bc = {clamp_plane({0, 1, 0}), force({0, 1, 0}, {300.0, 200.0, -1000.0}),
            force({m.width / 2, 1, m.off_z + m.height / 2}, {-40.0, 150.0, 60.0})};
    m.probes = {{0, 1, 0}, {0.011, 0.33, -0.001}, {0.002, 0.93, -0.006}};
    return m;
}

struct Case {
    const char* name;
    std::vector<int> backwards;
};

const Case kCases[] = {{"every other element backwards", {1, 3, 5, 7}},
                       {"every element backwards", {0, 1, 2, 3, 4, 5, 6, 7}},
                       {"the clamped and the loaded element backwards", {0, 7}}};

/// The stresses of probe `row` in the frame of a forward element: an element
/// written backwards has x' and y' the other way, so its xz and yz stresses
/// turn sign.
std::vector<double> forward_frame_stresses(const std::filesystem::path& dir, int row, bool backwards) {
    std::vector<double> s = probe_local_stresses(dir, row); // xx yy zz xz yz xy
    if (backwards) {
        s[3] = -s[3];
        s[4] = -s[4];
    }
    return s;
}

class MemberWrittenBackwards : public ::testing::TestWithParam<int> {};

TEST_P(MemberWrittenBackwards, GivesTheForwardMembersAnswer) {
    const int order = GetParam();
    const CaseRun ref("beam_taylor", cantilever(order, {}).files(101));
    ASSERT_EQ(ref.result().status, 0) << ref.result().console;
    const CaseRun ref_modes("beam_taylor", cantilever(order, {}).files(103));
    ASSERT_EQ(ref_modes.result().status, 0) << ref_modes.result().console;
    const std::vector<double> f_ref = frequencies(ref_modes.path());
    ASSERT_FALSE(f_ref.empty());
    std::vector<double> u_ref;
    for (int p = 1; p <= 3; ++p)
        for (double c : probe_displacement(ref.path(), p, Rot{})) u_ref.push_back(c);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const BeamModel m = cantilever(order, c.backwards);
        const CaseRun run("beam_taylor", m.files(101));
        ASSERT_EQ(run.result().status, 0) << run.result().console;
        // One member: no joint, the forward member's unknowns.
        const auto dof = [](const std::string& out) { return out.substr(out.find("--> DOF :"), 24); };
        EXPECT_EQ(dof(run.result().out), dof(ref.result().out));
        std::vector<double> u;
        for (int p = 1; p <= 3; ++p)
            for (double x : probe_displacement(run.path(), p, Rot{})) u.push_back(x);
        // The output's nine digits (measured: 1.1e-9 at most over orders 1 to
        // 7; as a joint, the member written backwards was 2.2e-3 off at orders 2
        // and 3).
        EXPECT_LT(relative_misfit(u, u_ref), 3e-9);
        auto back = [&](int e) {
            for (int b : c.backwards)
                if (b == e) return true;
            return false;
        };
        // The stresses of a point reached from the element's other end take
        // the rounding of the solution through its derivatives: measured, 2.0e-8
        // at most.
        const int in_element[3] = {7, 2, 7};
        for (int p = 2; p <= 3; ++p)
            EXPECT_LT(relative_misfit(forward_frame_stresses(run.path(), p, back(in_element[p - 1])),
                                      forward_frame_stresses(ref.path(), p, false)),
                      1e-7)
                << "probe " << p;
        const CaseRun modes("beam_taylor", m.files(103));
        ASSERT_EQ(modes.result().status, 0) << modes.result().console;
        const std::vector<double> f = frequencies(modes.path());
        ASSERT_EQ(f.size(), f_ref.size());
        EXPECT_LT(relative_misfit(f, f_ref), 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, MemberWrittenBackwards, ::testing::Range(1, 8),
                         [](const ::testing::TestParamInfo<int>& i) { return "Order" + std::to_string(i.param); });

} // namespace
