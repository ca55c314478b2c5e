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

TEST(Procedure166, OrderMinusOneEigenpairsOfASlenderBladeNameTheirShearStiffeningAsTheLimit) {
    // The blade made thin, 0.1 x 0.0062 (L/h = 484): at order -1 its shear,
    // stiffened 1e4 times, outweighs the bending of its first flap mode so far
    // that the rounding of the stiffness alone leaves residuals above 1e-4 (no
    // solve lowers them); order 0, the same section shear deformable, gives
    // clean ones and a frequency within the five digits order -1 keeps. The
    // free vibration 103 of the same blade says the same.
    auto blade = [](int order) {
        return [order](const std::filesystem::path& input) {
            slender_blade(input);
            write_file(input / "NODES.dat", nodes_along(31, 0.1, 0.0, 1.0, 0.0, order));
            write_file(input / "EXP_MESH_01.dat",
                       "4\nID X Y Z\n1 -0.05 0.0 -0.0031\n2 0.05 0.0 -0.0031\n3 0.05 0.0 0.0031\n4 -0.05 0.0 0.0031\n");
        };
    };
    const std::string residual = "STORED EIGENPAIRS HAVE A RELATIVE RESIDUAL ABOVE 1.000E-04";
    const std::string named = "INACCURATE; THE ROUNDING OF THE ORDER -1 SHEAR STIFFENING (10 B4 ELEMENTS OF TAYLOR "
                              "ORDER -1, THEIR TRANSVERSE SHEAR STIFFNESS TIMES 1E4) LEAVES THESE RESIDUALS, WHICH NO "
                              "SOLVE LOWERS: ORDER 0 IS THE SAME BEAM WITH ITS SHEAR DEFORMATION; OTHERWISE CHECK THE "
                              "UNITS OF MATERIAL.dat";
    double f0 = 0.0;
    {
        RotorRun run("rotor_cantilever", 166, 4, {}, blade(0));
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_TRUE(run.has("\n NO WARNINGS\n")) << run.console;
        f0 = side_file_values(run.file("fort.45335"))[0][1];
    }
    RotorRun run("rotor_cantilever", 166, 4, {}, blade(-1));
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string warnings = read_file(run.file("REPORT/WARNING_file.dat"));
    ASSERT_NE(warnings.find(residual), std::string::npos) << warnings;
    // Every such warning names the stiffening.
    std::size_t count = 0, naming = 0;
    for (std::size_t p = warnings.find(residual); p != std::string::npos; p = warnings.find(residual, p + 1)) ++count;
    for (std::size_t p = warnings.find(named); p != std::string::npos; p = warnings.find(named, p + 1)) ++naming;
    EXPECT_EQ(naming, count) << warnings;
    // Euler-Bernoulli: 1.8751^2 / (2 pi L^2) sqrt(E h^2 / (12 rho)) = 0.58651 Hz.
    const double f = side_file_values(run.file("fort.45335"))[0][1];
    EXPECT_NEAR(f0, 0.58651, 2e-5);
    EXPECT_NEAR(f, f0, 1e-4 * f0);
    RotorRun modal("rotor_cantilever", 103, 4, {}, blade(-1));
    ASSERT_EQ(modal.status, 0) << modal.console;
    EXPECT_TRUE(modal.has("INACCURATE; THE ROUNDING OF THE ORDER -1 SHEAR STIFFENING (10 B4 ELEMENTS OF TAYLOR ORDER "
                          "-1, THEIR TRANSVERSE SHEAR STIFFNESS TIMES 1E4) LEAVES THIS RESIDUAL"))
        << modal.console;
}

} // namespace
} // namespace zuno::test
