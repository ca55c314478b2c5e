// A plate joined to a solid, run by the real program from the folder the
// manual lists (docs/conventions.md): the Lagrange thickness nodes of the
// plate lie on the nodes of the solid's end face and share their unknowns, so
// the joined cantilever has the unknowns of one mesh and bends as one body;
// a Taylor plate at the same place shares nothing and is left loose.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "main/run_case.hpp"
#include "test_util.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::CaseRun;
using zuno::test::Edit;
using zuno::test::point_value;
using zuno::test::read_file;
using zuno::test::read_lines;

constexpr const char* kCase = "plate_solid_joint";

/// The unknown count the console prints ("--> DOF :"), or -1.
int unknown_count(const std::string& console) {
    const auto at = console.find("--> DOF :");
    return at == std::string::npos ? -1 : std::stoi(console.substr(at + 9));
}

/// The case's files with the plate's nine node records turned to `kinematics`.
Edit plate_kinematics(const std::string& kinematics) {
    std::string nodes = read_file(fs::path(ZUNO_TEST_DIR) / "cases" / kCase / "NODES.dat");
    std::istringstream in(nodes);
    std::ostringstream out;
    std::string line;
    for (int row = 1; std::getline(in, line); ++row) {
        if (row >= 3 + 27) line.replace(line.rfind("LE 0"), 4, kinematics);
        out << line << "\n";
    }
    return {"NODES.dat", "", out.str()};
}

// The end couple M = F h (F = 600 on each face, h = 0.02) bends the strip of
// E I = 2e11 * 0.1 * 0.02^3 / 12 uniformly; quadratic elements hold the
// quadratic deflection exactly (nu = 0), so the tip's M L^2 / (2 E I) is met
// to the penalty of the clamp (measured: 3.5e-8).
TEST(FamilyJoint, APlateOnTheSolidsFaceSharesItsNodesAndBendsAsOneBody) {
    const double M = 600.0 * 0.02, L = 0.4, EI = 2.0e11 * 0.1 * 0.02 * 0.02 * 0.02 / 12.0;
    const double tip = -M * L * L / (2.0 * EI);
    // The same strip as two solids and as two plates: the same 45 points of
    // unknowns (3 x 3 across, 5 along), the same stiffness.
    std::ostringstream solids;
    solids << "2\nTYPE LABEL NODES VERSOR EXPANSION\nH27 1";
    for (int i = 1; i <= 27; ++i) solids << " " << i;
    solids << "   2\nH27 2";
    // The second brick: node k of the first moved by 0.2 along y, written
    // as the records of a copy of the first brick appended to NODES.dat.
    for (int i = 37; i <= 63; ++i) solids << " " << i;
    solids << "   2\n";
    std::string nodes = read_file(fs::path(ZUNO_TEST_DIR) / "cases" / kCase / "NODES.dat");
    {
        std::istringstream in(nodes);
        std::ostringstream out;
        std::string line;
        std::vector<std::string> brick;
        for (int row = 1; std::getline(in, line); ++row) {
            if (row == 1) line = "63";
            out << line << "\n";
            if (row >= 3 && row < 3 + 27) {
                std::istringstream f(line);
                int id;
                double x, y, z;
                f >> id >> x >> y >> z;
                std::ostringstream r;
                r << id + 36 << " " << x << " " << y + 0.2 << " " << z << " LE 0";
                brick.push_back(r.str());
            }
        }
        for (const auto& b : brick) out << b << "\n";
        nodes = out.str();
    }
    struct Model {
        const char* name;
        std::vector<Edit> edits;
    };
    const std::vector<Model> models = {
        {"plate joined to solid", {}},
        {"two solids", {{"NODES.dat", "", nodes}, {"CONNECTIVITY.dat", "", solids.str()}}},
        {"two plates",
         {{"CONNECTIVITY.dat", "", "2\nTYPE LABEL NODES VERSOR EXPANSION\nQ9 1 11 22 13 24 15 25 16 23 27   1 1\n"
                                   "Q9  2 28 29 30 31 32 33 34 35 36   1 1\n"}}},
    };
    double joined = NAN;
    for (const Model& m : models) {
        SCOPED_TRACE(m.name);
        CaseRun run(kCase, m.edits);
        ASSERT_EQ(run.missing(), "");
        const auto& r = run.result();
        ASSERT_EQ(r.status, 0) << r.console;
        EXPECT_NE(r.out.find(" NO WARNINGS"), std::string::npos) << r.out;
        EXPECT_EQ(unknown_count(r.out), 3 * 45);
        const double w = point_value(r.dir / "STATIC" / "POST_POINT.dat", "U_Z");
        EXPECT_NEAR(w, tip, 1e-6 * std::abs(tip));
        if (std::isnan(joined)) joined = w;
        // One element kind in the end: the same discrete stiffness.
        EXPECT_NEAR(w, joined, 1e-9 * std::abs(tip));
    }
}

// Taylor terms never share unknowns with Lagrange or solid nodes: the plate
// of Taylor nodes is a second body, its three nodes on the joint add their
// own unknowns (3 nodes x 3 terms x 3), and the static solve stops as a
// mechanism naming an unknown of the loose plate.
TEST(FamilyJoint, ATaylorPlateOnTheSolidsFaceSharesNothingAndIsLoose) {
    CaseRun run(kCase, {plate_kinematics("TE 3")});
    ASSERT_EQ(run.missing(), "");
    const auto& r = run.result();
    EXPECT_EQ(r.status, 1) << r.console;
    // 27 solid nodes and 9 plate nodes of three Taylor terms.
    EXPECT_EQ(unknown_count(r.out), 3 * (27 + 9 * 3));
    EXPECT_NE(r.error.find("NOT CONSTRAINED AGAINST RIGID-BODY MOTION OR HAS AN UNCONNECTED PART"), std::string::npos)
        << r.error;
    EXPECT_NE(r.error.find("TAYLOR TERM"), std::string::npos) << r.error;
}

// The manual lists the case's files as they are: a change of either shows.
TEST(FamilyJoint, TheManualListsTheCaseFiles) {
    const std::vector<std::string> lines = read_lines(fs::path(ZUNO_TEST_DIR) / ".." / "docs" / "conventions.md");
    int listed = 0;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& l = lines[i];
        // A file's heading line: its name in backticks and nothing else.
        if (l.size() < 7 || l[0] != '`' || l.back() != '`' || l.find('`', 1) != l.size() - 1 ||
            l.compare(l.size() - 5, 5, ".dat`") != 0)
            continue;
        const std::string name = l.substr(1, l.size() - 2);
        if (lines[i + 1] != "" || i + 2 >= lines.size() || lines[i + 2].rfind("    ", 0) != 0) continue;
        std::string body;
        std::size_t k = i + 2;
        for (; k < lines.size() && lines[k].rfind("    ", 0) == 0; ++k) body += lines[k].substr(4) + "\n";
        EXPECT_EQ(body, read_file(fs::path(ZUNO_TEST_DIR) / "cases" / kCase / name)) << name;
        ++listed;
        i = k;
    }
    EXPECT_EQ(listed, 7);
}

} // namespace
