// Analysis 167 end to end on the simply supported Taylor beam (L = 2, square
// section h = 0.1, E = 7.5e10, nu = 0, rho = 2700, first-order Taylor
// kinematics), held axially at both ends: a uniform temperature rise dT
// compresses it with P = E A alpha dT, and its first bending frequency drops as
//   f^2 = f0^2 (1 - P / Pcr),  Pcr = pi^2 E I / L^2,
// exactly so for an Euler beam (the mode sin(pi y / L) serves both the
// vibration and the buckling problem). Beyond Pcr the mode is unstable.
// The material expands along the beam axis only (alpha = 1e-5 along y): the
// simple supports hold the end sections' in-plane terms, so a lateral
// expansion would be restrained there and add lateral prestress; and the
// first-order section stays plane, so the support at its centre holds the
// whole end section axially.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "procedures/procedure_fixture.hpp"
#include "support/format.hpp"

namespace zuno::test {
namespace {

constexpr double kAlpha = 1.0e-5, kL = 2.0, kH = 0.1;
const double kPi = std::acos(-1.0);

/// P / Pcr of a temperature rise dT: alpha dT A L^2 / (pi^2 I) = 12 alpha dT L^2 / (pi^2 h^2).
double load_ratio(double dT) { return 12.0 * kAlpha * dT * kL * kL / (kPi * kPi * kH * kH); }

/// dT that gives the load ratio r.
double rise_for(double r) { return r / load_ratio(1.0); }

std::string bc_with_rise(double dT) {
    std::string bc = "3\nKEYWORD LABEL VALUES\nSIM-SUP 1  0.0 0.0 0.0   0 0 0\nSIM-SUP 2  0.0 2.0 0.0   0 0 0\n";
    return bc + "T-COST 3 " + fmt::list({dT}) + "\n";
}

std::vector<double> frequencies() {
    std::vector<double> f;
    for (int32_t k = 1; k <= MOD_MANAGEMENT::N_MODES; ++k) f.push_back(MOD_DATA::FREQ_OK(k));
    return f;
}

void expect_marks_in_order() {
    using namespace MOD_MANAGEMENT;
    for (int k = 2; k <= 6; ++k) {
        EXPECT_GE(CPU_MARK[k], CPU_MARK[k - 1]) << "mark " << k;
        EXPECT_GE(CLOCK_MARK[k], CLOCK_MARK[k - 1]) << "mark " << k;
    }
}

TEST(Procedure167, WithoutTemperatureTheFrequenciesAreThoseOfFreeVibration) {
    std::vector<double> f103;
    {
        InProcessRun run("beam_simply_supported", 103);
        ASSERT_EQ(run.status, 0) << run.console;
        f103 = frequencies();
    }
    InProcessRun run("beam_simply_supported", 167);
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string banner = std::string(16, ' ') + "--> PROCEDURE 167 - FREE VIBRATION - THERMAL ANALYSIS:";
    EXPECT_TRUE(run.has("\n\n" + banner + "\n")) << run.console;
    EXPECT_TRUE(run.has("\n\n--> SOLUTION COMPUTATION:          OK\n")) << run.console;
    expect_marks_in_order();
    EXPECT_EQ(MOD_MANAGEMENT::ANALYSIS_TYPE, 167);
    const std::vector<double> f = frequencies();
    ASSERT_EQ(f.size(), f103.size());
    for (std::size_t k = 0; k < f.size(); ++k) EXPECT_NEAR(f[k], f103[k], 1e-9 * f103[k]) << k;
    // The prestress is post-processed as a static result, the modes as a modal one.
    EXPECT_TRUE(std::filesystem::exists(run.dir.path() / "STATIC" / "POST_POINT.dat"));
    EXPECT_TRUE(std::filesystem::exists(run.dir.path() / "DYNAMIC" / "FREQUENCIES.dat"));
    // Every mode is scaled to a largest component of 1.
    for (int32_t m = 1; m <= MOD_MANAGEMENT::N_MODES; ++m) {
        double big = 0.0;
        for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) big = std::max(big, std::abs(MOD_DATA::EIGENVECTORS(i, m)));
        EXPECT_DOUBLE_EQ(big, 1.0) << m;
    }
    // The side file: one line of the four frequencies in fields of 15.
    const std::vector<std::string> side = read_lines(run.dir.path() / "fort.45335");
    ASSERT_EQ(side.size(), 1u);
    std::string expect;
    for (double x : f) expect += fmt::E(x, 15, 5);
    EXPECT_EQ(side[0], expect);
}

TEST(Procedure167, CompressionLowersTheFrequencyUntilTheBeamBuckles) {
    double f0 = 0.0;
    {
        InProcessRun run("beam_simply_supported", 167, bc_with_rise(0.0));
        ASSERT_EQ(run.status, 0) << run.console;
        f0 = frequencies()[0];
    }
    {
        // Half the buckling load: f^2 = f0^2 / 2 in both bending planes. The
        // shear flexibility of the kinematics (Pcr / (G A) = 4e-3) and the
        // prestress of the section rotation (I / A (pi / L)^2 = 2e-3) lower
        // the model's Pcr: 1 - f^2 / f0^2 within 1% of P / Pcr.
        InProcessRun run("beam_simply_supported", 167, bc_with_rise(rise_for(0.5)));
        ASSERT_EQ(run.status, 0) << run.console;
        const std::vector<double> f = frequencies();
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(1.0 - f[k] * f[k] / (f0 * f0), 0.5, 0.005) << k;
        EXPECT_FALSE(run.has("UNSTABLE")) << run.console;
    }
    // One and a half times the buckling load: omega^2 = -omega0^2 / 2 for
    // both bending modes, reported as unstable and never as a frequency.
    InProcessRun run("beam_simply_supported", 167, bc_with_rise(rise_for(1.5)));
    ASSERT_EQ(run.status, 0) << run.console;
    const std::vector<double> f = frequencies();
    ASSERT_EQ(f.size(), 4u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_LT(f[k], 0.0) << k;
        EXPECT_NEAR(1.0 + f[k] * f[k] / (f0 * f0), 1.5, 0.015) << k;
    }
    EXPECT_GT(f[2], 0.0); // second bending: 1 - 1.5 / 4 of its square
    EXPECT_TRUE(run.has("MODE   1 IS UNSTABLE: NEGATIVE EIGENVALUE")) << run.console;
    EXPECT_TRUE(run.has("MODE   2 IS UNSTABLE: NEGATIVE EIGENVALUE")) << run.console;
    const std::vector<std::string> table = read_lines(run.dir.path() / "DYNAMIC" / "FREQUENCIES.dat");
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].substr(0, 14), "   Unstable  1");
    EXPECT_EQ(table[1].substr(0, 14), "   Unstable  2");
    EXPECT_EQ(table[2].substr(0, 14), "  Frequency  3");
    const std::string warnings = read_file(run.dir.path() / "REPORT" / "WARNING_file.dat");
    EXPECT_NE(warnings.find("MODE   1 IS UNSTABLE"), std::string::npos) << warnings;
}

TEST(Procedure167, TheThermalPrestressIsTheSameWhereverTheBeamLies) {
    // Half the buckling load on average, varying by +-50 across the section:
    // the beam on the global y axis, moved to the line z = 1 with its
    // temperature field, and there with its section turned by 90 degrees
    // about the axis (x' = -z). The load and the prestress take the
    // temperature at the global position of each point, so all three carry
    // the same prestress and vibrate at the same frequencies.
    const double mean = rise_for(0.5);
    const auto model = [mean](double z, const std::string& components, std::vector<double>& f) {
        const std::string bc = "3\nKEYWORD LABEL VALUES\nSIM-SUP 1  0.0 0.0 " + fmt::list({z}) +
                               "   0 0 0\nSIM-SUP 2  0.0 2.0 " + fmt::list({z}) + "   0 0 0\nT-LINR 3 " +
                               fmt::list({mean - 50.0, mean + 50.0, z - 0.05, z + 0.05}) + "\n";
        InProcessRun run("beam_simply_supported", 167, bc, 4, [&] {
            write_file("input/NODES.dat", line_nodes(31, 2.0, z, "TE   1"));
            write_file("input/VERSORS.dat", versor(components));
        });
        ASSERT_EQ(run.status, 0) << run.console;
        f = frequencies();
        std::sort(f.begin(), f.end());
    };
    std::vector<double> on_axis, moved, turned;
    model(0.0, "0.0 0.0 1.0", on_axis);
    model(1.0, "0.0 0.0 1.0", moved);
    model(1.0, "1.0 0.0 0.0", turned);
    ASSERT_EQ(on_axis.size(), 4u);
    ASSERT_EQ(moved.size(), on_axis.size());
    ASSERT_EQ(turned.size(), on_axis.size());
    for (std::size_t k = 0; k < on_axis.size(); ++k) {
        EXPECT_NEAR(moved[k], on_axis[k], 1e-8 * on_axis[k]) << k;
        EXPECT_NEAR(turned[k], on_axis[k], 1e-8 * on_axis[k]) << k;
    }
    // And the prestress is the one of the mean: within 1% of half the
    // buckling load, as under the uniform rise.
    double f0 = 0.0;
    {
        InProcessRun run("beam_simply_supported", 167, bc_with_rise(0.0));
        ASSERT_EQ(run.status, 0) << run.console;
        f0 = frequencies()[0];
    }
    EXPECT_NEAR(1.0 - on_axis[0] * on_axis[0] / (f0 * f0), 0.5, 0.005);
}

} // namespace
} // namespace zuno::test
