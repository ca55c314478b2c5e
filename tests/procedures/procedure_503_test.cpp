// Analysis 503 end to end on the simply supported first-order Taylor beam (L = 2,
// square section 0.1 x 0.1, E = 7.5e10, nu = 0, rho = 2700): without aerodynamic
// records the eigenvalues are +-i omega with omega the free-vibration
// frequencies; with a loaded upper section edge (AERO.dat) the bending modes
// across it are damped as piston theory says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "procedures/procedure_fixture.hpp"

namespace zuno::test {
namespace {

constexpr double kScale = 1.9602571053652305;
constexpr double kPi = 3.1415927410125732;

void expect_marks_in_order() {
    using namespace MOD_MANAGEMENT;
    for (int k = 2; k <= 6; ++k) {
        EXPECT_GE(CPU_MARK[k], CPU_MARK[k - 1]) << "mark " << k;
        EXPECT_GE(CLOCK_MARK[k], CLOCK_MARK[k - 1]) << "mark " << k;
    }
}

/// The free-vibration frequencies (Hz) of the case.
std::vector<double> frequencies_103() {
    InProcessRun run("beam_simply_supported", 103);
    EXPECT_EQ(run.status, 0) << run.console;
    std::vector<double> f;
    for (int32_t k = 1; k <= MOD_MANAGEMENT::N_MODES; ++k) f.push_back(MOD_DATA::FREQ_OK(k));
    return f;
}

TEST(Procedure503, WithoutAerodynamicRecordsTheEigenvaluesAreTheFreeVibrationOnes) {
    const std::vector<double> f = frequencies_103();
    ASSERT_EQ(f.size(), 4u);
    InProcessRun run("beam_simply_supported", 503);
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string banner = std::string(28, ' ') + "--> PROCEDURE 503 - AERODYNAMIC ANALYSIS :";
    EXPECT_TRUE(run.has("\n\n" + banner + "\n")) << run.console;
    EXPECT_TRUE(run.has("\n--> D AST MATRIX EVALUATION:       OK\n")) << run.console;
    EXPECT_TRUE(run.has("\n--> K AST MATRIX EVALUATION:       OK\n")) << run.console;
    EXPECT_TRUE(run.has("    --> C_NZ:")) << run.console;
    EXPECT_TRUE(run.has("    --> D_NZ:")) << run.console;
    // The pause runs on without console input and says so.
    EXPECT_TRUE(run.has("\n AERODYNAMIC MATRICES BUILT: PRESS ENTER TO CONTINUE\n NO CONSOLE INPUT: THE RUN CONTINUES "
                        "WITHOUT WAITING\n"))
        << run.console;
    EXPECT_TRUE(run.has("\n   1.9602571053652305     \n")) << run.console;
    EXPECT_TRUE(run.has("\n\n--> SOLUTION COMPUTATION:          OK\n")) << run.console;
    expect_marks_in_order();

    // Four eigenvalues s = +-i omega of the two bending planes: FREQ holds
    // Im s in rad/s, FREQ_OK the same in hertz, DAMP 1 / Re s (Re s at
    // rounding level).
    ASSERT_EQ(MOD_MANAGEMENT::N_MODES, 4);
    int positive = 0;
    for (int32_t k = 1; k <= 4; ++k) {
        EXPECT_NEAR(std::abs(MOD_DATA::FREQ_OK(k)), f[0], 1e-7 * f[0]) << k;
        EXPECT_DOUBLE_EQ(MOD_DATA::FREQ_OK(k), 0.5 * MOD_DATA::FREQ(k) / kPi);
        EXPECT_GT(std::abs(MOD_DATA::DAMP(k)), 1e3) << k;
        positive += MOD_DATA::FREQ(k) > 0.0;
    }
    EXPECT_EQ(positive, 2);

    // The side file: one line per mode, 1.0, the frequency in hertz, Im s.
    std::istringstream side(read_file(run.dir.path() / "fort.5505"));
    for (int32_t k = 1; k <= 4; ++k) {
        double one = 0, hz = 0, rad = 0;
        ASSERT_TRUE(side >> one >> hz >> rad) << k;
        EXPECT_EQ(one, 1.0);
        EXPECT_DOUBLE_EQ(hz, MOD_DATA::FREQ_OK(k));
        EXPECT_DOUBLE_EQ(rad, MOD_DATA::FREQ(k));
    }
    double extra = 0;
    EXPECT_FALSE(side >> extra);
    // No result meshes, no frequency table of free vibration.
    EXPECT_FALSE(std::filesystem::exists(run.dir.path() / "DYNAMIC" / "FREQUENCIES.dat"));
    EXPECT_FALSE(std::filesystem::exists(run.dir.path() / "DYNAMIC" / "RESULTS_DYN_PARA.vtk"));

    // The eigenvalue table, byte for byte: a header, then per mode I6 and four
    // ES25.16 fields (Re s, Im s, hertz, -Re s / |s|).
    std::string table = "  MODE                RE_S(1/S)              IM_S(RAD/S)            FREQUENCY(HZ)"
                        "            DAMPING_RATIO\n";
    for (int32_t k = 1; k <= 4; ++k) {
        const double re = 1.0 / MOD_DATA::DAMP(k), im = MOD_DATA::FREQ(k);
        char line[160];
        std::snprintf(line, sizeof line, "%6d%25.16E%25.16E%25.16E%25.16E\n", k, re, im, MOD_DATA::FREQ_OK(k),
                      -re / std::sqrt(re * re + im * im));
        table += line;
    }
    EXPECT_EQ(read_file(run.dir.path() / "DYNAMIC" / "AERO_EIGENVALUES.dat"), table);
    // Real parts at rounding level are no instability.
    EXPECT_FALSE(run.has("UNSTABLE")) << run.console;
    // The probe point of the case has no table to go to: one warning says so.
    EXPECT_TRUE(run.has("\nWARNING: THE 1 PNT REQUEST OF POSTPROCESSING.dat IS NOT WRITTEN: ANALYSIS 503 WRITES ITS "
                        "MODES AS EIGENVALUES ONLY (DYNAMIC/AERO_EIGENVALUES.dat), WITH NO PROBE-POINT TABLE OR RESULT "
                        "MESH\n"))
        << run.console;
    EXPECT_FALSE(std::filesystem::exists(run.dir.path() / "STATIC" / "POST_POINT.dat"));
}

TEST(Procedure503, ProbePointsAndResultMeshesAreNamedInOneWarningAndNoneWithoutRequests) {
    struct Case {
        const char* post;    ///< POSTPROCESSING.dat
        const char* warning; ///< the warning's subject; null: none
    };
    const Case cases[] = {
        {"3\nKEYWORD VALUES\nPNT  1 0.0 1.0 0.0\nPNT  2 0.0 0.5 0.0\nPARA 8 GLB 1 1 1 1 1 1 1 1 1\n",
         "THE 2 PNT REQUESTS AND THE 1 RESULT-MESH REQUEST (PARA, GMSH) OF POSTPROCESSING.dat ARE NOT WRITTEN"},
        {"1\nKEYWORD VALUES\nGMSH 8 GLB 1 1 1 1 1 1 1 1 1\n",
         "THE 1 RESULT-MESH REQUEST (PARA, GMSH) OF POSTPROCESSING.dat IS NOT WRITTEN"},
        {"1\nKEYWORD VALUES\nKMAT\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.post);
        InProcessRun run("beam_simply_supported", 503, {}, 4, [&] { write_file("input/POSTPROCESSING.dat", c.post); });
        ASSERT_EQ(run.status, 0) << run.console;
        if (c.warning == nullptr) {
            EXPECT_TRUE(run.has("\n NO WARNINGS\n")) << run.console;
            continue;
        }
        EXPECT_TRUE(run.has("\nWARNING: " + std::string(c.warning) +
                            ": ANALYSIS 503 WRITES ITS MODES AS EIGENVALUES "
                            "ONLY (DYNAMIC/AERO_EIGENVALUES.dat), WITH NO PROBE-POINT TABLE OR RESULT MESH\n"))
            << run.console;
        EXPECT_TRUE(run.has("\n 1 WARNING IN REPORT/WARNING_file.dat\n")) << run.console;
    }
}

TEST(Procedure503, ALoadedUpperEdgeDampsTheBendingAcrossIt) {
    // Edge 3 (the upper edge z = +h/2) of every section loaded with
    // coefficient c: the damping acts on w = u_z alone, so the bending modes
    // in the x-y plane stay undamped and those in the y-z plane get
    //   Re s = -q c h / (2 rho A (1 + (I / A) (pi / L)^2)),
    // q the scale factor, to first order in the damping (the second factor is
    // the rotary inertia of the sin(pi y / L) mode). The stiffness part FX0
    // acts only through the x-dependent terms of w, which bending leaves at
    // rest and which no bending motion loads: it leaves these modes alone.
    const double rho = 2700.0, h = 0.1, A = h * h;
    const double omega = 2.0 * kPi * frequencies_103()[0];
    const double c = 0.02 * omega * 2.0 * rho * A / (kScale * h); // damping ratio about 0.01
    auto seed = [c] {
        char cc[32];
        std::snprintf(cc, sizeof cc, "%.17g", c);
        std::string aero = "10\nELEMENT SUB-ELEMENT FLAG C1 C2 C3 C4\n";
        for (int e = 1; e <= 10; ++e) aero += std::to_string(e) + " 1 1 0.0 0.0 " + cc + " 0.0\n";
        write_file("input/AERO.dat", aero);
    };
    InProcessRun run("beam_simply_supported", 503, {}, 4, seed);
    ASSERT_EQ(run.status, 0) << run.console;
    const double rotary = 1.0 + h * h / 12.0 * (kPi / 2.0) * (kPi / 2.0);
    const double re_expected = -kScale * c * h / (2.0 * rho * A * rotary);
    int damped = 0, undamped = 0;
    for (int32_t k = 1; k <= 4; ++k) {
        const double re = 1.0 / MOD_DATA::DAMP(k), im = MOD_DATA::FREQ(k);
        SCOPED_TRACE(k);
        if (std::abs(re) < 1e-6 * omega) {
            ++undamped;
            EXPECT_NEAR(std::abs(im), omega, 1e-7 * omega);
        } else {
            ++damped;
            EXPECT_NEAR(re, re_expected, 1e-3 * std::abs(re_expected));
            EXPECT_NEAR(re * re + im * im, omega * omega, 1e-4 * omega * omega);
        }
    }
    EXPECT_EQ(damped, 2);
    EXPECT_EQ(undamped, 2);
}

} // namespace
} // namespace zuno::test
