// Analysis 166 end to end on a uniform cantilever blade along y, root on the
// spin axis z (hub radius 0), thin in z: its first flapwise frequency rises
// with the spin speed by Southwell's law omega^2 = omega0^2 + K Omega^2, K =
// 1.1734 for the first mode of a uniform cantilever.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "procedures/rotor_fixture.hpp"

namespace zuno::test {
namespace {

const double kPi = std::acos(-1.0);

TEST(Procedure166, FlapwiseFrequenciesFollowSouthwellsLaw) {
    // The blade's first flapwise frequency at rest, 11.9 rad/s, lies above the
    // speeds of the sweep (to 10.5 rad/s), where Southwell's coefficient holds.
    RotorRun run("rotor_cantilever", 166, 4, {}, slender_blade);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.has("\n" + std::string(12, ' ') + "--> PROCEDURE 166 - FREE VIBRATION ANALYSIS (ROTARY-WING):\n"))
        << run.console;
    EXPECT_FALSE(run.has("REFERENCE SYSTEM")); // no console question
    const std::vector<std::string> lines = read_lines(run.file("fort.45335"));
    ASSERT_EQ(lines.size(), 21u);
    for (const std::string& l : lines) EXPECT_EQ(l.size(), 10u * 15u); // 4 modes of each
    EXPECT_EQ(lines[20].substr(0, 15), "    0.10000E+03");
    EXPECT_EQ(lines[20].substr(5 * 15, 15), "    0.10472E+02");
    const auto rows = side_file_values(run.file("fort.45335"));
    // Least-squares line of omega^2 over Omega^2, first mode (hertz to rad/s).
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    std::vector<double> x, y;
    for (const auto& r : rows) {
        EXPECT_NEAR(r[0], 30.0 * r[5] / kPi, 1e-5 * r[0] + 1e-9); // rpm and rad/s
        EXPECT_EQ(r[2], -r[1]);                                   // a conjugate pair
        EXPECT_LT(std::abs(r[6]), 1e-7);                          // undamped
        const double w = 2.0 * kPi * r[1];
        x.push_back(r[5] * r[5]);
        y.push_back(w * w);
    }
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double K = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    const double w0sq = (sy - K * sx) / n;
    EXPECT_NEAR(K, 1.1734, 0.02 * 1.1734);
    RecordProperty("southwell_K", std::to_string(K));
    EXPECT_NEAR(w0sq, y[0], 1e-3 * y.back()); // the law holds over the whole sweep
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(y[i], w0sq + K * x[i], 1e-3 * y.back()) << i;
    // The modes of the last speed, scaled to a largest component of 1, and
    // the frequencies in hertz.
    EXPECT_EQ(MOD_MANAGEMENT::ANALYSIS_TYPE, 166);
    EXPECT_NEAR(MOD_DATA::FREQ_OK(1), rows.back()[1], 4e-5 * rows.back()[1]); // five digits
    double big = 0.0;
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) big = std::max(big, std::abs(MOD_DATA::EIGENVECTORS(i, 1)));
    EXPECT_DOUBLE_EQ(big, 1.0);
    EXPECT_TRUE(std::filesystem::exists(run.file("DYNAMIC/FREQUENCIES.dat")));
}

} // namespace
} // namespace zuno::test
