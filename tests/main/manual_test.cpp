// Models of the user's manual (docs/tutorial.md), run from their file
// listings exactly as the manual prints them: a simply supported beam along x
// of classical (order -1) B3 elements under SELI, with fork supports given as
// planes a x + b y + c z + d = 0, and a cantilever twisted by a couple of
// corner forces. They must reproduce the closed forms the manual states, so
// that the manual's records, plane sign, section frame, locking advice and
// way of loading a torque cannot drift from what the program reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "main/run_case.hpp"
#include "test_util.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::point_value;
using zuno::test::read_file;
using zuno::test::read_lines;
using zuno::test::ScratchDir;
using zuno::test::write_file;

/// The files of section `heading` of the tutorial: a line holding only a
/// file name in backticks, then (after an optional remark) a fenced block.
std::map<std::string, std::string> listed_files(const std::string& heading) {
    const std::vector<std::string> lines = read_lines(fs::path(ZUNO_TEST_DIR) / ".." / "docs" / "tutorial.md");
    std::map<std::string, std::string> files;
    bool inside = false;
    std::string name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.rfind("## ", 0) == 0) inside = l.rfind(heading, 0) == 0;
        if (!inside) continue;
        const auto close = l.find(".dat`");
        if (!l.empty() && l[0] == '`' && close != std::string::npos && l.find('`', 1) == close + 4 &&
            (close + 5 == l.size() || l.compare(close + 5, 2, " (") == 0))
            name = l.substr(1, close + 3);
        if (l == "```" && !name.empty()) {
            std::string body;
            for (++i; i < lines.size() && lines[i] != "```"; ++i) body += lines[i] + "\n";
            files[name] = body;
            name.clear();
        }
    }
    return files;
}

int run_in(const fs::path& dir) { return zuno::test::run_program(dir, ">console.txt 2>&1"); }

/// The listing of every input file a beam model needs, checked to be complete
/// in section `heading`, written into the working folder `dir`.
void write_listed_model(const std::map<std::string, std::string>& files, const std::string& heading,
                        const ScratchDir& dir) {
    for (const char* f : {"ANALYSIS.dat", "NODES.dat", "CONNECTIVITY.dat", "MATERIAL.dat", "LAMINATION.dat",
                          "EXP_MESH_01.dat", "EXP_CONN_01.dat", "BC.dat", "BC_CED.dat", "POSTPROCESSING.dat",
                          "VERSORS.dat"})
        EXPECT_EQ(files.count(f), 1u) << f << " is not listed in docs/tutorial.md, section " << heading;
    dir.make_output_folders();
    write_file(dir.path() / "PATH_input.dat", "input\n");
    fs::create_directories(dir.path() / "input");
    for (const auto& [name, text] : files) write_file(dir.path() / "input" / name, text);
}

TEST(Manual, TheTutorialBeamRunsFromItsListingsAndMatchesBeamTheory) {
    const auto files = listed_files("## 1.");
    ScratchDir dir(false);
    write_listed_model(files, "1", dir);
    ASSERT_FALSE(::testing::Test::HasFailure());

    ASSERT_EQ(run_in(dir.path()), 0) << read_file(dir.path() / "console.txt");
    EXPECT_EQ(read_file(dir.path() / "REPORT" / "WARNING_file.dat").find("HAS NOT BEEN PLACED"), std::string::npos);
    // P = 1e4 at midspan of L = 2, E = 2.1e11, section 0.05 wide and 0.1 high.
    const double P = 1.0e4, L = 2.0, E = 2.1e11, I = 0.05 * 0.1 * 0.1 * 0.1 / 12.0;
    const fs::path table = dir.path() / "STATIC" / "POST_POINT.dat";
    const double w = -P * L * L * L / (48.0 * E * I);
    const double sigma = P * L / 4.0 * 0.05 / I; // bottom fibre, in tension
    EXPECT_NEAR(point_value(table, "U_Z", 1), w, 1e-5 * std::abs(w));
    EXPECT_NEAR(point_value(table, "SIG_XX(GLB)", 2), sigma, 1e-5 * sigma);

    // The manual's plane sign: x = 2 is "1 0 0 -2"; "+2" places nothing and
    // leaves the beam a mechanism.
    std::string bc = files.at("BC.dat");
    const auto at = bc.find("-2.0");
    ASSERT_NE(at, std::string::npos);
    bc.replace(at, 4, " 2.0");
    write_file(dir.path() / "input" / "BC.dat", bc);
    EXPECT_NE(run_in(dir.path()), 0);
    EXPECT_NE(read_file(dir.path() / "REPORT" / "WARNING_file.dat").find("BC NUMBER:   2     HAS NOT BEEN PLACED"),
              std::string::npos);
}

// The torque about a beam's own axis, which no record applies as a moment,
// given as the four corner forces of the tutorial's listing: the bar twists
// by T L / (G I_p) without warping (order 1), and nearly by Saint-Venant's
// T L / (G J) once the section may warp (order 4).
TEST(Manual, TheTutorialTorqueOfCornerForcesTwistsTheBarAsTorsionTheory) {
    const auto files = listed_files("## 4.");
    const double T = 10.0, L = 1.2, a = 0.02, G = 2.1e11 / (2.0 * 1.3);
    const double without_warping = T * L / (G * a * a * a * a / 6.0);
    const double saint_venant = T * L / (G * 0.140577 * a * a * a * a);
    struct Case {
        int order;
        double twist, tolerance;
    };
    for (const Case& c : {Case{1, without_warping, 1e-6}, Case{4, saint_venant, 4e-3}}) {
        SCOPED_TRACE(c.order);
        ScratchDir dir(false);
        write_listed_model(files, "4", dir);
        ASSERT_FALSE(::testing::Test::HasFailure());
        if (c.order != 1) {
            std::string nodes = read_file(dir.path() / "input" / "NODES.dat");
            for (auto at = nodes.find(" TE 1\n"); at != std::string::npos; at = nodes.find(" TE 1\n", at))
                nodes.replace(at, 6, " TE " + std::to_string(c.order) + "\n");
            write_file(dir.path() / "input" / "NODES.dat", nodes);
        }
        ASSERT_EQ(run_in(dir.path()), 0) << read_file(dir.path() / "console.txt");
        EXPECT_NE(read_file(dir.path() / "console.txt").find(" NO WARNINGS"), std::string::npos);
        const fs::path table = dir.path() / "STATIC" / "POST_POINT.dat";
        // U_X = theta z at (0, L, 0.01), U_Z = -theta x at (0.01, L, 0), half
        // the tip's twist at midspan.
        EXPECT_NEAR(point_value(table, "U_X", 1) / 0.01, c.twist, c.tolerance * c.twist);
        EXPECT_NEAR(-point_value(table, "U_Z", 2) / 0.01, c.twist, c.tolerance * c.twist);
        EXPECT_NEAR(point_value(table, "U_X", 3) / 0.01, 0.5 * c.twist, c.tolerance * c.twist);
    }
}

} // namespace
