// Analysis 165 end to end on a clamped Taylor shaft along y (L = 0.9, square
// section 0.1, aluminium): the Campbell table against free vibration at rest,
// the layout of its side file, the invariance under a turn of the whole
// model, the bearing damping and the console dialogue.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "procedures/rotor_fixture.hpp"

namespace zuno::test {
namespace {

const double kTwoPi = 2.0 * std::acos(-1.0);

/// The formulation question of the inertial frame: its title with the
/// default, then the two options.
const std::string kFormulationQuestion = "\n INERTIAL FORMULATION (DEFAULT 1): \n\n"
                                         " 1 --> FIRST INERTIAL FORMULATION: \n"
                                         " 2 --> SECOND INERTIAL FORMULATION: \n";

/// A one-element shaft: 4 nodes, 27 free unknowns; cheap enough for 40 modes.
void one_element(const std::filesystem::path& input) {
    write_file(input / "NODES.dat", nodes_along(4, 0.3, 0.0, 1.0, 0.0));
    write_file(input / "CONNECTIVITY.dat", beams_in_a_row(1));
}

TEST(Procedure165, AtRestTheFrequenciesAreThoseOfFreeVibrationAndWithoutDampingNoRatioAppears) {
    std::vector<double> f103;
    {
        RotorRun run("rotor_cantilever", 103, 6);
        ASSERT_EQ(run.status, 0) << run.console;
        for (int32_t k = 1; k <= 6; ++k) f103.push_back(MOD_DATA::FREQ_OK(k));
    }
    RotorRun run("rotor_cantilever", 165, 12);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.has("\n REFERENCE SYSTEM: \n\n 1 --> CO-ROTATING REF. SYST: \n 2 --> INERTIAL REF. SYST: \n"))
        << run.console;
    EXPECT_TRUE(run.has(" NO CONSOLE INPUT: ANSWER 1 TAKEN\n")) << run.console;
    EXPECT_TRUE(run.has(std::string(10, ' ') + "--> PROCEDURE 165 - FREE VIBRATION ANALYSIS (AXIAL ROTORS): \n"));
    const auto rows = side_file_values(run.file("fort.45335"));
    ASSERT_EQ(rows.size(), 56u);
    // At rest every mode is a conjugate pair +omega, -omega of a 103 frequency.
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(rows[0][1 + 2 * k] / kTwoPi, f103[k], 2e-5 * f103[k]) << k;
        EXPECT_EQ(rows[0][2 + 2 * k], -rows[0][1 + 2 * k]) << k;
    }
    for (std::size_t s = 0; s < rows.size(); ++s) {
        ASSERT_EQ(rows[s].size(), 26u) << s; // W, 12 frequencies, W, 12 ratios
        EXPECT_EQ(rows[s][0], 10.0 * s);
        EXPECT_EQ(rows[s][13], 10.0 * s);
        for (int k = 14; k < 26; ++k) EXPECT_LT(std::abs(rows[s][k]), 1e-7) << s << " " << k;
    }
    // Spin splits the bending pair of the square shaft (co-rotating frame:
    // omega0 -/+ W to first order) while keeping it stable.
    const auto& last = rows.back();
    EXPECT_LT(last[1], rows[0][1]);
    EXPECT_GT(last[3], rows[0][3]);
    // The final output is that of a free vibration at W = 550, in hertz.
    EXPECT_EQ(MOD_MANAGEMENT::ANALYSIS_TYPE, 103);
    EXPECT_NEAR(MOD_DATA::FREQ_OK(1), last[1] / kTwoPi, 1e-4 * MOD_DATA::FREQ_OK(1));
    EXPECT_TRUE(std::filesystem::exists(run.file("DYNAMIC/FREQUENCIES.dat")));
    EXPECT_TRUE(std::filesystem::exists(run.file("STATIC/POST_POINT.dat")));
}

TEST(Procedure165, SideFileLinesHoldFortyModesInFieldsOfFifteen) {
    RotorRun run("rotor_cantilever", 165, 40, "1\n", one_element);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_FALSE(run.has("NO CONSOLE INPUT"));
    const std::vector<std::string> lines = read_lines(run.file("fort.45335"));
    ASSERT_EQ(lines.size(), 56u);
    for (const std::string& l : lines) ASSERT_EQ(l.size(), 1230u);
    EXPECT_EQ(lines[0].substr(0, 15), "    0.00000E+00");
    EXPECT_EQ(lines[55].substr(0, 15), "    0.55000E+03");
    EXPECT_EQ(lines[55].substr(41 * 15, 15), "    0.55000E+03");
    for (const std::string& l : lines)
        for (std::size_t p = 0; p < l.size(); p += 15) {
            const std::string f = l.substr(p, 15);
            EXPECT_TRUE(f.substr(f.size() - 4, 1) == "E" && f.substr(f.size() - 11, 2) == "0." &&
                        f.find_first_not_of(' ') >= 3)
                << "field " << p / 15 << ": \"" << f << "\"";
        }
}

TEST(Procedure165, ARotorTurnedToAnotherGlobalAxisHasTheSameCampbellTable) {
    std::vector<std::vector<double>> along_y, along_x;
    {
        RotorRun run("rotor_cantilever", 165, 8);
        ASSERT_EQ(run.status, 0) << run.console;
        along_y = side_file_values(run.file("fort.45335"));
    }
    // The same shaft turned by -90 degrees about z: (x, y, z) -> (y, -x, z).
    RotorRun run("rotor_cantilever", 165, 8, {}, [](const std::filesystem::path& input) {
        write_file(input / "NODES.dat", nodes_along(10, 0.1, 1.0, 0.0, 0.0));
        write_file(input / "BC.dat", "1\nKEYWORD LABEL VALUES\nD-PLANE 1  1.0 0.0 0.0 0.0   0 0 0\n");
        write_file(input / "POSTPROCESSING.dat", "1\nKEYWORD VALUES\nPNT  1 0.9 0.0 0.0\n");
    });
    ASSERT_EQ(run.status, 0) << run.console;
    along_x = side_file_values(run.file("fort.45335"));
    ASSERT_EQ(along_x.size(), along_y.size());
    for (std::size_t s = 0; s < along_y.size(); ++s)
        for (std::size_t k = 0; k < along_y[s].size(); ++k)
            EXPECT_NEAR(along_x[s][k], along_y[s][k], 2e-5 * std::abs(along_y[s][k]) + 1e-9) << s << " " << k;
}

TEST(Procedure165, BearingDampingGivesTheModesPositiveDampingRatios) {
    // A viscous damper of 50 N s/m in x and z at the free end.
    RotorRun run("rotor_cantilever", 165, 4, {}, [](const std::filesystem::path& input) {
        write_file(input / "BC_CED.dat",
                   "1\nKEYWORD LABEL X Y Z C11 ... C33\nDSUPCED 1 0.0 0.9 0.0 50.0 0 0 0 0 0 0 0 50.0\n");
    });
    ASSERT_EQ(run.status, 0) << run.console;
    const auto rows = side_file_values(run.file("fort.45335"));
    ASSERT_EQ(rows.size(), 56u);
    // First bending pair at rest: zeta = c phi_tip^2 / (2 omega m*) for a
    // cantilever, m* = m / 4 and phi_tip = 1 for the first mode (Euler beam).
    const double m = 2700.0 * 0.01 * 0.9, omega = rows[0][1];
    const double zeta = 50.0 / (2.0 * omega * m / 4.0);
    EXPECT_NEAR(rows[0][6], zeta, 0.05 * zeta);
    for (const auto& r : rows)
        for (int k = 6; k < 10; ++k) EXPECT_GT(r[k], 0.0);
}

TEST(Procedure165, AStronglyOverdampedRootGetsAFiniteDampingRatio) {
    // A damper of 1e200 N s/m at the free end: the tip creeps back with
    // s ~ -k / c ~ -1e-194, a real root whose square underflows. Its damping
    // ratio -Re s / |s| has the magnitude 1 of a real root, not that of a
    // division by a zero modulus (the sign of a root this far below the
    // rounding of the other terms is not resolved).
    RotorRun run("rotor_cantilever", 165, 4, {}, [](const std::filesystem::path& input) {
        write_file(input / "BC_CED.dat",
                   "1\nKEYWORD LABEL X Y Z C11 ... C33\nDSUPCED 1 0.0 0.9 0.0 1e200 0 0 0 0 0 0 0 1e200\n");
    });
    ASSERT_EQ(run.status, 0) << run.console;
    const auto rows = side_file_values(run.file("fort.45335"));
    ASSERT_EQ(rows.size(), 56u);
    for (const auto& r : rows) {
        for (double v : r) ASSERT_TRUE(std::isfinite(v));
        EXPECT_EQ(r[1], 0.0); // Im s of the creeping root
        EXPECT_EQ(std::abs(r[6]), 1.0);
    }
}

TEST(Procedure165, AnAnswerThatIsNoOptionIsAskedAgain) {
    RotorRun run("rotor_cantilever", 165, 4, "3\n 2 \n\n2\n", one_element);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.has(" ANSWER \"3\" IS NOT ONE OF 1, 2: ANSWER AGAIN\n ANSWER 2 TAKEN\n")) << run.console;
    EXPECT_TRUE(run.has(kFormulationQuestion + " ANSWER 2 TAKEN\n\n")) << run.console;
    EXPECT_EQ(read_lines(run.file("fort.45335")).size(), 56u);
}

TEST(Procedure165, TheFormulationQuestionShowsItsDefaultAndTakesIt) {
    // The inertial frame asks for the formulation; no answer takes the first,
    // as the question says, and gives the table of answer 1; answer 2 another.
    // Every answer is echoed, so that a log fed from a pipe shows which ran.
    struct Case {
        const char* answers;
        const char* echo; ///< the console line after the formulation question
    };
    const Case cases[] = {{"2\n1\n", " ANSWER 1 TAKEN\n"},
                          {"2\n", " NO CONSOLE INPUT: ANSWER 1 TAKEN\n"},
                          {"2\n2\n", " ANSWER 2 TAKEN\n"}};
    std::vector<std::vector<std::vector<double>>> tables;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        RotorRun run("rotor_cantilever", 165, 4, c.answers, one_element);
        ASSERT_EQ(run.status, 0) << run.console;
        const std::string frame = "\n 2 --> INERTIAL REF. SYST: \n ANSWER 2 TAKEN\n";
        EXPECT_TRUE(run.has(frame + kFormulationQuestion + c.echo + "\n")) << run.console;
        tables.push_back(side_file_values(run.file("fort.45335")));
        ASSERT_EQ(tables.back().size(), 56u);
    }
    EXPECT_EQ(tables[1], tables[0]);
    EXPECT_NE(tables[2], tables[0]);
}

TEST(Procedure165, EndOfInputAfterAnAnswerThatIsNoOptionStops) {
    RotorRun run("rotor_cantilever", 165, 4, "x\n", one_element);
    EXPECT_NE(run.status, 0);
    EXPECT_TRUE(run.has("NO VALID ANSWER ON THE CONSOLE")) << run.console;
    EXPECT_NE(read_file(run.file("REPORT/ERROR_file.dat")).find("NO VALID ANSWER"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(run.file("fort.45335")));
}

} // namespace
} // namespace zuno::test
