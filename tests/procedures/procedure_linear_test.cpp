// The linear analysis procedures run end to end on the Taylor cantilever
// case: banners, solution labels, marks, and the mechanics of the results.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_newmark.hpp"
#include "procedures/procedure_fixture.hpp"

namespace zuno::test {
namespace {

/// Runs analysis `analysis` on the cantilever case (E = 7.5e10, 0.1 x 0.1
/// section, L = 0.9, clamped at y = 0, tip load -100 along z at y = 0.9).
struct CantileverRun : InProcessRun {
    explicit CantileverRun(int analysis, const std::string& bc = {}) : InProcessRun("beam_taylor", analysis, bc) {}
};

/// Global unknown of displacement component c (1 x, 2 y, 3 z) of the
/// constant Taylor term of element node `node` of element `e`.
int32_t unknown_of(int32_t e, int32_t node, int32_t c) {
    return MOD_DATA::ELEMENT_ASB(e).I_INDEX(node).TAU_INDEX(1).DOF_FIRST + c - 1;
}

void expect_marks() {
    for (int k = 2; k <= 5; ++k) EXPECT_GT(MOD_MANAGEMENT::CPU_MARK[k], 0.0) << "mark " << k;
}

TEST(LinearProcedures, StaticCantileverBendsAsTheBeamTheoryTells) {
    CantileverRun run(101);
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string banner = "--> PROCEDURE 101 - MECHANICAL STATIC ANALYSIS:             ";
    ASSERT_EQ(banner.size(), 60u);
    EXPECT_TRUE(run.has("\n\n" + banner + "\n")) << run.console;
    // The body-force vectors, which the solution does not read, keep their
    // line between the boundary conditions and the solution.
    const std::size_t bc = run.console.find("\n--> BC APPLICATION:"),
                      bf = run.console.find("\n--> F_BF_VECTOR EVALUATION:        OK\n"),
                      sol = run.console.find("\n--> SOLUTION COMPUTATION:");
    EXPECT_TRUE(bc < bf && bf < sol && sol != std::string::npos) << run.console;
    EXPECT_TRUE(run.has("\n\n--> SOLUTION COMPUTATION:          OK\n")) << run.console;
    expect_marks();
    // Tip deflection P L^3 / 3 E I, plus shear and the refined-kinematics terms.
    const double P = 100.0, L = 0.9, E = 7.5e10, Iz = std::pow(0.1, 4) / 12.0;
    const double euler = P * L * L * L / (3.0 * E * Iz);
    const double tip = -MOD_DATA::UNKNOWNS(unknown_of(3, 4, 3));
    EXPECT_GT(tip, 0.9 * euler) << tip << " vs " << euler;
    EXPECT_LT(tip, 1.1 * euler) << tip << " vs " << euler;
    // The clamp holds: the root section does not move.
    EXPECT_LT(std::abs(MOD_DATA::UNKNOWNS(unknown_of(1, 1, 3))), 1e-9 * euler);
}

TEST(LinearProcedures, ThermalAnalysisIgnoresPointLoadsWithAWarning) {
    CantileverRun run(199);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.has("\n\n   --> PROCEDURE 199 - THERMAL STATIC ANALYSIS:             \n")) << run.console;
    EXPECT_TRUE(run.has("THE POINT LOADS OF BC.dat (F-POINT, M-POINT) ARE NOT APPLIED IN ANALYSIS 199"));
    EXPECT_TRUE(run.has("\n\n--> SOLUTION COMPUTATION:          OK\n"));
    // No temperature record: no load at all, the solution is the imposed values (zero).
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) EXPECT_EQ(MOD_DATA::UNKNOWNS(i), 0.0) << i;
    expect_marks();
}

TEST(LinearProcedures, ThermalBannerCarriesTheTemperatureProfiles) {
    CantileverRun run(199, "3\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\nT-COST 2 10.0\n"
                           "T-LINR 3 1.0 2.0 3.0 4.0\n");
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.has("   --> PROCEDURE 199 - THERMAL STATIC ANALYSIS:                    CONSTANT TEMPERATURE "
                        "DISTRIBUTION\n         LINEAR TEMPERATURE DISTRIBUTION\n"))
        << run.console;
}

TEST(LinearProcedures, FreeVibrationGivesTheCantileverFrequencies) {
    CantileverRun run(103);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.has("\n\n--> PROCEDURE 103 - FREE VIBRATION ANALYSIS:                \n")) << run.console;
    EXPECT_TRUE(run.has("\n\n--> SOLUTION COMPUTATION:          OK\n"));
    expect_marks();
    ASSERT_EQ(MOD_MANAGEMENT::N_MODES, 4);
    // First bending frequency (beta L = 1.8751) in both directions of the square section.
    const double E = 7.5e10, I = std::pow(0.1, 4) / 12.0, rhoA = 2700.0 * 0.01, L = 0.9;
    const double f1 = 1.8751 * 1.8751 / (2.0 * 3.14159265358979 * L * L) * std::sqrt(E * I / rhoA);
    std::vector<double> f;
    for (int i = 1; i <= 4; ++i) f.push_back(MOD_DATA::FREQ_OK(i));
    std::sort(f.begin(), f.end());
    EXPECT_NEAR(f[0], f1, 0.05 * f1) << f[0];
    EXPECT_NEAR(f[1], f1, 0.05 * f1) << f[1];
    for (int m = 1; m <= 4; ++m) {
        double big = 0.0;
        for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) big = std::max(big, std::abs(MOD_DATA::EIGENVECTORS(i, m)));
        EXPECT_EQ(big, 1.0) << "mode " << m;
    }
    std::istringstream side(read_file(run.dir.path() / "fort.663"));
    double v = 0.0;
    int count = 0;
    while (side >> v) {
        ++count;
        EXPECT_DOUBLE_EQ(v, MOD_DATA::FREQ(count));
    }
    EXPECT_EQ(count, 4);
}

TEST(LinearProcedures, FreeVibrationResultsDoNotDependOnEarlierSolves) {
    // The cantilever's square section gives equal bending frequencies in the
    // two planes, whose modes any start vector may mix: the same input must
    // still give the same files, run after run in one process and in a fresh one.
    auto outputs = [](const CantileverRun& run) {
        return read_file(run.dir.path() / "DYNAMIC" / "FREQUENCIES.dat") +
               read_file(run.dir.path() / "DYNAMIC" / "RESULTS_DYN_PARA.vtk") + read_file(run.dir.path() / "fort.663");
    };
    std::string first;
    {
        CantileverRun run(103);
        ASSERT_EQ(run.status, 0) << run.console;
        first = outputs(run);
    }
    CantileverRun again(103);
    ASSERT_EQ(again.status, 0) << again.console;
    EXPECT_TRUE(outputs(again) == first) << "a second run in the same process";
    std::filesystem::remove(again.dir.path() / "fort.663");
    const std::string cmd =
        "cd '" + again.dir.path().string() + "' && '" + ZUNO_BINARY + "' </dev/null >console.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << read_file(again.dir.path() / "console.txt");
    EXPECT_TRUE(outputs(again) == first) << "a fresh process";
}

TEST(LinearProcedures, TimeAndFrequencyResponsesFillTheirHistories) {
    {
        CantileverRun run(104);
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_TRUE(run.has("\n\n--> PROCEDURE 104 - MECHANICAL TIME RESP ANALYSIS:          \n")) << run.console;
        // Ten steps of 0.001 s: every step says where the integration is, then "OK".
        const std::string masked = zuno::test::without_elapsed(run.console);
        EXPECT_NE(masked.find("\n\n  --> SOLUTION COMPUTATION:        \n"
                              "     --> STEP  1 OF 10:  TIME (s)  1.00000E-03  ELAPSED (s)*\n"
                              "     --> STEP  2 OF 10:  TIME (s)  2.00000E-03  ELAPSED (s)*\n"),
                  std::string::npos)
            << run.console;
        EXPECT_NE(masked.find("     --> STEP 10 OF 10:  TIME (s)  1.00000E-02  ELAPSED (s)*\nOK\n"), std::string::npos);
        expect_marks();
        EXPECT_EQ(MOD_DATA::F_UNKNOWNS.size(2), 11);
        EXPECT_EQ(MOD_NEWMARK::RAYLEIGH_A, 0.004999999888241291);
        // The tip moves along the load.
        EXPECT_LT(MOD_DATA::F_UNKNOWNS(unknown_of(3, 4, 3), 11), 0.0);
    }
    {
        CantileverRun run(106);
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_TRUE(run.has("\n\n                --> PROCEDURE 106 - FREQ RESP ANALYSIS:     \n")) << run.console;
        // Eleven frequencies from 0 to 100 Hz: a line at the first and at each
        // further tenth of the sweep, then "OK".
        const std::string masked = zuno::test::without_elapsed(run.console);
        EXPECT_NE(masked.find("\n\n--> SOLUTION COMPUTATION:          \n"
                              "     --> STEP  1 OF 11:  FREQUENCY (Hz)  0.00000E+00  ELAPSED (s)*\n"
                              "     --> STEP  2 OF 11:  FREQUENCY (Hz)  1.00000E+01  ELAPSED (s)*\n"),
                  std::string::npos)
            << run.console;
        EXPECT_NE(masked.find("     --> STEP 11 OF 11:  FREQUENCY (Hz)  1.00000E+02  ELAPSED (s)*\nOK\n"),
                  std::string::npos);
        expect_marks();
        ASSERT_EQ(MOD_DATA::W_UNKNOWNS.size(2), 11);
        // At 0 Hz the response is the static deflection; below the first
        // natural frequency it grows with the frequency.
        const int32_t tip = unknown_of(3, 4, 3);
        EXPECT_LT(MOD_DATA::W_UNKNOWNS(tip, 1), 0.0);
        EXPECT_LT(MOD_DATA::W_UNKNOWNS(tip, 11), MOD_DATA::W_UNKNOWNS(tip, 1));
    }
}

} // namespace
} // namespace zuno::test
