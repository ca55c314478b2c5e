// The thermal analysis of beams whose elements take a condensed law: a
// first-order Taylor bar and the two classical beams (order values 0 and -1,
// the latter with its transverse shear stiffened) under a uniform temperature
// rise, free to expand or held at both ends, checked at probe points and on
// the result mesh against the closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "main/main.hpp"
#include "main/reset.hpp"
#include "test_util.hpp"

namespace zuno::test {
namespace {

// The case: steel bar along y, L = 2, square section 0.1 x 0.1, four B4
// elements, E = 2e11, nu = 0.3, alpha = 1.2e-5 in every direction, rise 100.
constexpr double kE = 2.0e11, kAlpha = 1.2e-5, kRise = 100.0, kL = 2.0;
constexpr double kSigma = kE * kAlpha * kRise; // 2.4e8

/// Runs analysis 199 on the bar with Taylor order value `order` at every
/// node, clamped at y = 0 and, when `both_ends`, at y = L as well.
struct BarRun {
    ScratchDir dir;
    int status = -1;
    std::string console;
    BarRun(int order, bool both_ends) {
        dir.make_output_folders();
        write_file("PATH_input.dat", "input\n");
        std::filesystem::copy(std::filesystem::path(ZUNO_TEST_DIR) / "cases" / "taylor_bar_thermal",
                              dir.path() / "input");
        std::string nodes = read_file(dir.path() / "input" / "NODES.dat");
        for (std::size_t p = nodes.find("TE   1"); p != std::string::npos; p = nodes.find("TE   1", p + 1))
            nodes.replace(p, 6, "TE   " + std::to_string(order));
        write_file("input/NODES.dat", nodes);
        if (both_ends)
            write_file("input/BC.dat", "3\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n"
                                       "D-PLANE 2  0.0 1.0 0.0 -2.0  0 0 0\nT-COST  3  100.0\n");
        RESET_ALL();
        ConsoleCapture cap;
        status = ZUNO();
        console = cap.text();
    }
    ~BarRun() { RESET_ALL(); }

    /// The values of probe point `id` in POST_POINT.dat (0-based columns: 2
    /// Y_EVAL, 11 U_Y, 13-18 strains and 25-30 stresses in element axes).
    std::vector<double> point(int id) const {
        const auto lines = read_lines(dir.path() / "STATIC" / "POST_POINT.dat");
        std::vector<double> v;
        if (lines.size() <= static_cast<std::size_t>(id)) return v;
        std::istringstream row(lines[static_cast<std::size_t>(id)]);
        for (double x; row >> x;) v.push_back(x);
        return v;
    }
    /// The nodal values of scalar field `name` of the result mesh.
    std::vector<double> mesh_field(const std::string& name) const {
        const std::string vtk = read_file(dir.path() / "STATIC" / "RESULTS_PARA_01.vtk");
        std::vector<double> v;
        const auto p = vtk.find(" SCALARS " + name + " double 1\n LOOKUP_TABLE default\n");
        if (p == std::string::npos) return v;
        std::istringstream in(vtk.substr(vtk.find("default\n", p) + 8));
        for (double x; in >> x;) v.push_back(x);
        return v;
    }
};

enum Column { Y_EVAL = 2, U_Y = 11, EPS_XX = 13, EPS_ZZ = 15, SIG_XX = 25, SIG_YY = 26, SIG_ZZ = 27 };

TEST(ThermalCondensedLaw, FreeBarsLengthenByAlphaDTLStressFree) {
    for (int order : {1, 0, -1}) {
        const std::string what = "order " + std::to_string(order);
        BarRun run(order, false);
        ASSERT_EQ(run.status, 0) << what << "\n" << run.console;
        const auto tip = run.point(1), mid = run.point(2);
        ASSERT_GE(tip.size(), 31u) << what;
        ASSERT_GE(mid.size(), 31u) << what;
        // The condensed law makes the axial force vanish exactly: the bar
        // lengthens by alpha dT y up to the file's nine digits (y where the
        // point search placed the tip, within 1e-8 of L).
        EXPECT_NEAR(tip[Y_EVAL], kL, 1e-8 * kL) << what;
        EXPECT_NEAR(tip[U_Y], kAlpha * kRise * tip[Y_EVAL], 1e-8 * kAlpha * kRise * kL) << what;
        EXPECT_NEAR(tip[SIG_YY], 0.0, 1e-9 * kSigma) << what;
        EXPECT_NEAR(mid[SIG_YY], 0.0, 1e-9 * kSigma) << what;
        const auto sig_yy = run.mesh_field("Sigma_YY");
        ASSERT_EQ(sig_yy.size(), 32u) << what; // 4 elements x 8 cell nodes
        for (double s : sig_yy) EXPECT_NEAR(s, 0.0, 1e-9 * kSigma) << what;
        if (order == 1) {
            // The section widens by alpha dT; the clamp holds it at the root
            // only, and the tip is 20 section widths away.
            EXPECT_NEAR(tip[EPS_XX], kAlpha * kRise, 1e-3 * kAlpha * kRise) << what;
            EXPECT_NEAR(tip[EPS_ZZ], kAlpha * kRise, 1e-3 * kAlpha * kRise) << what;
            EXPECT_NEAR(tip[SIG_XX], 0.0, 2e-3 * kSigma) << what;
            EXPECT_NEAR(tip[SIG_ZZ], 0.0, 2e-3 * kSigma) << what;
        } else {
            // A classical section stays rigid in its plane and carries no
            // stress in it: the whole bar is stress-free.
            for (const char* name : {"Sigma_XX", "Sigma_ZZ", "Sigma_XZ", "Sigma_YZ", "Sigma_XY"})
                for (double s : run.mesh_field(name)) EXPECT_NEAR(s, 0.0, 1e-9 * kSigma) << what << " " << name;
            for (int c = SIG_XX; c <= SIG_XX + 5; ++c) {
                EXPECT_NEAR(tip[c], 0.0, 1e-9 * kSigma) << what << " column " << c;
                EXPECT_NEAR(mid[c], 0.0, 1e-9 * kSigma) << what << " column " << c;
            }
        }
    }
}

TEST(ThermalCondensedLaw, BarsHeldAtBothEndsCarryMinusEAlphaDT) {
    for (int order : {1, 0, -1}) {
        const std::string what = "order " + std::to_string(order);
        BarRun run(order, true);
        ASSERT_EQ(run.status, 0) << what << "\n" << run.console;
        const auto mid = run.point(2);
        ASSERT_GE(mid.size(), 31u) << what;
        EXPECT_NEAR(mid[U_Y], 0.0, 1e-12) << what;
        EXPECT_NEAR(mid[SIG_YY], -kSigma, 1e-8 * kSigma) << what;
        const auto sig_yy = run.mesh_field("Sigma_YY");
        ASSERT_EQ(sig_yy.size(), 32u) << what;
        for (double s : sig_yy) EXPECT_NEAR(s, -kSigma, 1e-8 * kSigma) << what;
        if (order != 1) {
            for (double s : run.mesh_field("Sigma_XX")) EXPECT_NEAR(s, 0.0, 1e-9 * kSigma) << what;
            for (double s : run.mesh_field("Sigma_ZZ")) EXPECT_NEAR(s, 0.0, 1e-9 * kSigma) << what;
        }
    }
}

} // namespace
} // namespace zuno::test
