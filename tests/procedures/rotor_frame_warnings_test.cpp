// What the two reference frames of the axial rotors (107, 117, 165) leave out
// of a model, said in one warning each. The co-rotating frame takes every
// support as turning with the rotor, which only an undamped support isotropic
// about the spin axis is in both frames: a ground damper there acts as
// rotating damping and makes the shaft unstable above its first critical
// speed, where from the ground it damps every whirl. The inertial frame builds
// its spin terms for beams alone: a rotor of solids there does not spin.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "procedures/rotor_fixture.hpp"

namespace zuno::test {
namespace {

const std::string kCoRotating = "WARNING: THE CO-ROTATING FRAME (ANSWER 1) TAKES THESE SUPPORTS AS TURNING WITH "
                                "THE ROTOR: ";
const std::string kInertial = "WARNING: THE INERTIAL FRAME (ANSWER 2) BUILDS ITS SPIN TERMS FOR BEAM ELEMENTS ONLY: ";
const std::string kGround = ". ONLY UNDAMPED SUPPORTS ISOTROPIC ABOUT THE SPIN AXIS ARE THE SAME IN BOTH FRAMES: FOR "
                            "SUPPORTS FIXED TO THE GROUND GIVE ANSWER 2 (INERTIAL FRAME)";
const std::string kNoCed = "0\nKEYWORD LABEL X Y Z C11 ... C33\n";

/// The rows of BC.dat of the clamped shaft of tests/cases/rotor_cantilever
/// (along `axis` "y", "x" or "s", the skew axis (0.6, 0.8, 0); tip at 0.9)
/// with the spring row `spring` (its point and matrix) as record 2, and the
/// rows of BC_CED.dat.
std::function<void(const std::filesystem::path&)> shaft(char axis, const std::string& spring, const std::string& ced) {
    return [=](const std::filesystem::path& input) {
        if (axis == 'x') {
            write_file(input / "NODES.dat", nodes_along(10, 0.1, 1.0, 0.0, 0.0));
            write_file(input / "POSTPROCESSING.dat", "1\nKEYWORD VALUES\nPNT  1 0.9 0.0 0.0\n");
        } else if (axis == 's') {
            write_file(input / "NODES.dat", nodes_along(10, 0.1, 0.6, 0.8, 0.0));
            write_file(input / "POSTPROCESSING.dat", "1\nKEYWORD VALUES\nPNT  1 0.54 0.72 0.0\n");
        }
        const std::string clamp = axis == 'x'   ? "D-PLANE 1  1.0 0.0 0.0 0.0   0 0 0\n"
                                  : axis == 's' ? "D-PLANE 1  0.6 0.8 0.0 0.0   0 0 0\n"
                                                : "D-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n";
        write_file(input / "BC.dat", std::string(spring.empty() ? "1" : "2") + "\nKEYWORD LABEL VALUES\n" + clamp +
                                         (spring.empty() ? "" : "SUP-CED 2 " + spring + "\n"));
        write_file(input / "BC_CED.dat", ced);
    };
}

/// The console lines that start with `head`.
std::vector<std::string> lines_starting(const std::string& text, const std::string& head) {
    std::vector<std::string> found;
    for (std::size_t p = text.find(head); p != std::string::npos; p = text.find(head, p + 1))
        if (p == 0 || text[p - 1] == '\n') found.push_back(text.substr(p, text.find('\n', p) - p));
    return found;
}

TEST(RotorFrameWarnings, TheCoRotatingFrameNamesTheSupportsItTakesAsTurningAndTheInertialFrameNone) {
    struct Case {
        const char* what;
        char axis;
        std::string spring; ///< point and matrix of a SUP-CED row of BC.dat (record 2), or none
        std::string ced;    ///< BC_CED.dat
        std::string named;  ///< what the co-rotating warning names; empty: no warning
    };
    const std::string tip = "0.0 0.9 0.0 ";
    const Case cases[] = {
        {"tip damper", 'y', "", "1\nKEYWORD LABEL X Y Z C11 ... C33\nDSUPCED 1 " + tip + "50.0 0 0 0 0 0 0 0 50.0\n",
         "THE DAMPING OF DSUPCED (RECORD 1) OF BC_CED.dat"},
        {"spring along z only", 'y', tip + "0 0 0 0 0 0 0 0 1e6", kNoCed,
         "THE STIFFNESS OF SUP-CED (RECORD 2) OF BC.dat, NOT ISOTROPIC ABOUT THE SPIN AXIS"},
        {"spring alike in x and z, stiff along the axis", 'y', tip + "1e6 0 0 0 3e7 0 0 0 1e6", kNoCed, ""},
        {"spring alike in y and z on a shaft along y", 'y', tip + "0 0 0 0 1e6 0 0 0 1e6", kNoCed,
         "THE STIFFNESS OF SUP-CED (RECORD 2) OF BC.dat, NOT ISOTROPIC ABOUT THE SPIN AXIS"},
        {"spring alike in y and z on a shaft along x", 'x', "0.9 0.0 0.0 0 0 0 0 1e6 0 0 0 1e6", kNoCed, ""},
        // On the skew axis r = (0.6, 0.8, 0), n = (-0.8, 0.6, 0) and z normal
        // to it: K = 1e6 n n' + k_z z z' + 3e7 r r' is isotropic about r for
        // k_z = 1e6, and 5 % stiffer along z than along n for 1.05e6.
        {"spring alike normal to a skew shaft", 's', "0.54 0.72 0.0 1.144e7 1.392e7 0 1.392e7 1.956e7 0 0 0 1e6",
         kNoCed, ""},
        {"spring 5 % stiffer along z than along the other normal of a skew shaft", 's',
         "0.54 0.72 0.0 1.144e7 1.392e7 0 1.392e7 1.956e7 0 0 0 1.05e6", kNoCed,
         "THE STIFFNESS OF SUP-CED (RECORD 2) OF BC.dat, NOT ISOTROPIC ABOUT THE SPIN AXIS"},
        {"damper that finds no node", 'y', "",
         "1\nKEYWORD LABEL X Y Z C11 ... C33\nDSUPCED 1 0.0 5.0 0.0 50.0 0 0 0 0 0 0 0 50.0\n", ""},
        {"damper and anisotropic spring", 'y', tip + "1e6 0 0 0 0 0 0 0 2e6",
         "1\nKEYWORD LABEL X Y Z C11 ... C33\nDSUPCED 1 " + tip + "50.0 0 0 0 0 0 0 0 50.0\n",
         "THE DAMPING OF DSUPCED (RECORD 1) OF BC_CED.dat; THE STIFFNESS OF SUP-CED (RECORD 2) OF BC.dat, NOT "
         "ISOTROPIC ABOUT THE SPIN AXIS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* answers : {"1\n", "2\n1\n"}) {
            SCOPED_TRACE(answers);
            RotorRun run("rotor_cantilever", 165, 4, answers, shaft(c.axis, c.spring, c.ced));
            ASSERT_EQ(run.status, 0) << run.console;
            const auto warned = lines_starting(run.console, kCoRotating);
            if (answers[0] == '2' || c.named.empty()) {
                EXPECT_TRUE(warned.empty()) << run.console;
                continue;
            }
            ASSERT_EQ(warned.size(), 1u) << run.console;
            EXPECT_EQ(warned[0], kCoRotating + c.named + kGround);
            EXPECT_NE(read_file(run.file("REPORT/WARNING_file.dat")).find(warned[0]), std::string::npos);
        }
    }
}

TEST(RotorFrameWarnings, AGroundDamperIsRotatingDampingInTheCoRotatingFrameAndDampsEveryWhirlInTheInertialOne) {
    // The shaft made 1.35 long: its first bending pair, 292 rad/s at rest,
    // lies within the speeds of the sweep. A damper of 50 N s/m at the tip.
    auto longer = [](const std::filesystem::path& input) {
        write_file(input / "NODES.dat", nodes_along(10, 0.15, 0.0, 1.0, 0.0));
        write_file(input / "BC_CED.dat",
                   "1\nKEYWORD LABEL X Y Z C11 ... C33\nDSUPCED 1 0.0 1.35 0.0 50.0 0 0 0 0 0 0 0 50.0\n");
    };
    RotorRun co("rotor_cantilever", 165, 4, "1\n", longer);
    ASSERT_EQ(co.status, 0) << co.console;
    EXPECT_EQ(lines_starting(co.console, kCoRotating).size(), 1u) << co.console;
    const auto co_rows = side_file_values(co.file("fort.45335"));
    RotorRun in("rotor_cantilever", 165, 4, "2\n1\n", longer);
    ASSERT_EQ(in.status, 0) << in.console;
    const auto in_rows = side_file_values(in.file("fort.45335"));
    ASSERT_EQ(co_rows.size(), 56u);
    ASSERT_EQ(in_rows.size(), 56u);
    const double omega0 = co_rows[0][1];
    ASSERT_GT(omega0, 250.0);
    ASSERT_LT(omega0, 330.0);
    // Fields: W, 4 frequencies, W, 4 damping ratios.
    for (std::size_t s = 0; s < co_rows.size(); ++s) {
        const double W = co_rows[s][0];
        for (int k = 6; k < 10; ++k) EXPECT_GT(in_rows[s][k], 0.0) << W << " " << k;
        // Seen on the rotor, the slower line of the pair, |omega0 - W|, is
        // damped below the critical speed and driven above it.
        const double slowest = std::min(std::abs(co_rows[s][1]), std::abs(co_rows[s][3]));
        const int slow = std::abs(co_rows[s][1]) == slowest ? 6 : 8;
        EXPECT_NEAR(slowest, std::abs(omega0 - W), 0.05 * omega0) << W;
        if (W < omega0 - 20.0) {
            EXPECT_GT(co_rows[s][slow], 0.0) << W;
        } else if (W > omega0 + 20.0) {
            EXPECT_LT(co_rows[s][slow], 0.0) << W;
        }
    }
}

TEST(RotorFrameWarnings, TheFrequencyAndTimeResponsesWarnInTheCoRotatingFrameAsTheSweepDoes) {
    const std::string bearing = "1\nKEYWORD LABEL X Y Z C11 ... C33\nKSUPCED 1 0.0 0.9 0.0 1e6 0 0 0 0 0 0 0 2e6\n";
    const std::string damper = "1\nKEYWORD LABEL X Y Z C11 ... C33\nDSUPCED 1 0.0 0.9 0.0 50.0 0 0 0 0 0 0 0 50.0\n";
    struct Case {
        int analysis;
        std::string ced, named;
    };
    const Case cases[] = {
        {107, bearing, "THE STIFFNESS OF KSUPCED (RECORD 1) OF BC_CED.dat, NOT ISOTROPIC ABOUT THE SPIN AXIS"},
        {117, damper, "THE DAMPING OF DSUPCED (RECORD 1) OF BC_CED.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.analysis);
        for (const char* answers : {"1\n", "2\n"}) {
            RotorRun run("rotor_cantilever", c.analysis, 4, answers, [&](const std::filesystem::path& input) {
                shaft('y', "", c.ced)(input);
                write_file(input / "FREQ_RESP.dat", "1.0 2.0    fi-ff\n1            fstep\n1   stride\n");
                write_file(input / "TIME_RESP_ROT.dat", "100.0 rot_speed\n0.0 0.01 ti-tf\n5 nstep\n5 time_post_step\n"
                                                        "LOAD RECORDS\n1 n_timeload\nSINU 0.0 0.0 1.0\n");
            });
            ASSERT_EQ(run.status, 0) << run.console;
            const auto warned = lines_starting(run.console, kCoRotating);
            if (answers[0] == '2') {
                EXPECT_TRUE(warned.empty()) << run.console;
                continue;
            }
            ASSERT_EQ(warned.size(), 1u) << run.console;
            EXPECT_EQ(warned[0], kCoRotating + c.named + kGround);
        }
    }
}

TEST(RotorFrameWarnings, ASolidShaftDoesNotSpinInTheInertialFrameAndSaysSo) {
    // The ten H20 bricks of examples/solid_modal (1 long, 0.1 x 0.05) turned
    // from x onto the y axis, (x, y, z) -> (-y, x, z), and clamped at y = 0:
    // without beams the rotor spins about the global y axis.
    auto solid = [](const std::filesystem::path& input) {
        const std::filesystem::path example = std::filesystem::path(ZUNO_TEST_DIR) / ".." / "examples" / "solid_modal";
        for (const auto& f : std::filesystem::directory_iterator(example / "input"))
            std::filesystem::copy_file(f.path(), input / f.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
        const std::vector<std::string> lines = read_lines(input / "NODES.dat");
        std::string nodes = lines[0] + "\n" + lines[1] + "\n";
        for (std::size_t l = 2; l < lines.size(); ++l) {
            std::istringstream in(lines[l]);
            std::string id, kin, order;
            double x = 0, y = 0, z = 0;
            in >> id >> x >> y >> z >> kin >> order;
            std::ostringstream out;
            out.precision(17);
            out << id << ' ' << -y << ' ' << x << ' ' << z << ' ' << kin << ' ' << order << '\n';
            nodes += out.str();
        }
        write_file(input / "NODES.dat", nodes);
        write_file(input / "BC.dat", "1\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n");
        write_file(input / "POSTPROCESSING.dat", "1\nKEYWORD VALUES\nPNT  1 0.0 1.0 0.0\n");
        write_file(input / "ANALYSIS.dat", analysis_file(165, 4));
    };
    std::vector<std::vector<std::vector<double>>> tables;
    for (const char* answers : {"2\n1\n", "2\n2\n", "1\n"}) {
        SCOPED_TRACE(answers);
        RotorRun run("rotor_cantilever", 165, 4, answers, solid);
        ASSERT_EQ(run.status, 0) << run.console;
        const auto warned = lines_starting(run.console, kInertial);
        if (answers[0] == '2') {
            ASSERT_EQ(warned.size(), 1u) << run.console;
            EXPECT_EQ(warned[0], kInertial +
                                     "10 OF THE 10 ELEMENTS (10 H20) GET NONE AND DO NOT SPIN; FOR ROTORS OF SOLIDS "
                                     "GIVE ANSWER 1 (CO-ROTATING FRAME)");
        } else {
            EXPECT_TRUE(warned.empty()) << run.console;
        }
        tables.push_back(side_file_values(run.file("fort.45335")));
        ASSERT_EQ(tables.back().size(), 56u);
    }
    // Inertial: every speed gives the frequencies at rest. Co-rotating: the
    // spin softening of the solids lowers them.
    for (int t = 0; t < 2; ++t)
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(tables[t].back()[k], tables[t].front()[k]) << t << " " << k;
    EXPECT_LT(std::abs(tables[2].back()[1]), 0.999 * std::abs(tables[2].front()[1]));
}

TEST(RotorFrameWarnings, APlateModelInTheSecondFormulationIsWarnedOfItsFlatTableAndOfNoUnusedLoad) {
    // Two Q9 plates (2 x 1, thickness 0.1), clamped at x = 0: the second
    // inertial formulation takes no prestress, so it runs on plates, whose
    // Coriolis terms it does not build; nor does it use the spin load the
    // plates do not receive.
    RotorRun run("plate_q9", 165, 4, "2\n2\n");
    ASSERT_EQ(run.status, 0) << run.console;
    const auto warned = lines_starting(run.console, "WARNING");
    ASSERT_EQ(warned.size(), 1u) << run.console;
    EXPECT_EQ(warned[0], kInertial + "2 OF THE 2 ELEMENTS (2 Q9) GET NONE AND DO NOT SPIN; FOR ROTORS OF SOLIDS GIVE "
                                     "ANSWER 1 (CO-ROTATING FRAME)");
    const auto rows = side_file_values(run.file("fort.45335"));
    ASSERT_EQ(rows.size(), 56u);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(rows.back()[k], rows.front()[k]) << k;
    // The frames that take a prestress stop on plates, naming the element by its tag.
    RotorRun co("plate_q9", 165, 4, "1\n");
    EXPECT_NE(co.status, 0);
    EXPECT_NE(read_file(co.file("REPORT/ERROR_file.dat"))
                  .find("ELEMENT 1 (ROW 1 OF CONNECTIVITY.dat): PLATE ELEMENT (Q9): THE GEOMETRIC (PRESTRESS) "
                        "STIFFNESS HAS NO TERMS FOR PLATES"),
              std::string::npos)
        << co.console;
}

} // namespace
} // namespace zuno::test
