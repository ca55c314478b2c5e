// The thermal analysis of beams whose elements take a condensed law: a
// first-order Taylor bar and the two classical beams (order values 0 and -1,
// the latter with its transverse shear stiffened) under a uniform temperature
// rise, free to expand or held at both ends, checked at probe points and on
// the result mesh against the closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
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

/// Runs analysis 199 on a copy of test case `name`, with the input files of
/// `files` (name, content) written over it and, when `order` is given, the
/// Taylor order value of every node ("TE   1" in NODES.dat) replaced.
struct ThermalRun {
    ScratchDir dir;
    int status = -1;
    std::string console;
    ThermalRun(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
               std::optional<int> order = std::nullopt) {
        dir.make_output_folders();
        write_file("PATH_input.dat", "input\n");
        std::filesystem::copy(std::filesystem::path(ZUNO_TEST_DIR) / "cases" / name, dir.path() / "input");
        if (order) {
            std::string nodes = read_file(dir.path() / "input" / "NODES.dat");
            for (std::size_t p = nodes.find("TE   1"); p != std::string::npos; p = nodes.find("TE   1", p + 1))
                nodes.replace(p, 6, "TE   " + std::to_string(*order));
            write_file("input/NODES.dat", nodes);
        }
        for (const auto& [file, content] : files) write_file("input/" + file, content);
        RESET_ALL();
        ConsoleCapture cap;
        status = ZUNO();
        console = cap.text();
    }
    ~ThermalRun() { RESET_ALL(); }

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

/// The supports of the bar: clamped at y = 0 (the case's own) and, when
/// `both_ends`, at y = L as well.
std::vector<std::pair<std::string, std::string>> bar_supports(bool both_ends) {
    if (!both_ends) return {};
    return {{"BC.dat", "3\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n"
                       "D-PLANE 2  0.0 1.0 0.0 -2.0  0 0 0\nT-COST  3  100.0\n"}};
}

/// The bar with Taylor order value `order` at every node under a uniform rise.
struct BarRun : ThermalRun {
    BarRun(int order, bool both_ends) : ThermalRun("taylor_bar_thermal", bar_supports(both_ends), order) {}
};

enum Column { Y_EVAL = 2, U_Y = 11, U_Z = 12, EPS_XX = 13, EPS_ZZ = 15, SIG_XX = 25, SIG_YY = 26, SIG_ZZ = 27 };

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

/// A body that the supports leave free to expand, under a temperature
/// linear in z (or uniform): the free thermal strain is the whole strain, and
/// every stress component vanishes at every node of the result mesh and at
/// the probe points. `tip` is the probe point at the free end, where U_Y and
/// U_Z are alpha T_mean y and the bending -alpha (dT/dz) y^2 / 2.
struct FreeCase {
    std::string what;
    std::string folder;
    std::optional<int> order;
    std::vector<std::pair<std::string, std::string>> files;
    double length, mean, gradient; // of the temperature: mean over the section, dT/dz
    std::size_t mesh_nodes;
    /// Relative accuracy: round-off, but for order -1 the transverse shear
    /// stiffened by 1e4 beside the 1e21 tie of the section, which costs it
    /// about six digits.
    double tolerance = 1e-9;
};

const std::string kThermalAnalysis = "199\nSOLVER\n1\nMODES\n1\nLOCKING 1D 2D 3D\nNONE\nNONE\nNONE\n";
const std::string kThermalSteel =
    "1 2\nCARD ID VALUES\nISO-M 1 2.0E11 0.3 7800.0\nT-EXP 1 1.2E-5 1.2E-5 1.2E-5 0.0 0.0 0.0\n";

/// A temperature record: keyword, label, values.
std::string temperature_record(const std::string& keyword, int label, const std::string& values) {
    return keyword + "  " + std::to_string(label) + "  " + values + "\n";
}

std::string clamped_bar(const std::string& keyword, const std::string& values) {
    return "2\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n" + temperature_record(keyword, 2, values);
}

// The Q9 section of the Lagrange case, held against rigid motion only by
// springs at three nodes of its root section where the free expansion from
// the axis moves nothing the springs hold: all three components at the
// centre, x and y at (0, 0, 0.05), y at (0.1, 0, 0).
std::string lagrange_springs(const std::string& keyword, const std::string& values) {
    return "4\nKEYWORD LABEL VALUES\n"
           "SUP-CED 1  0.0 0.0 0.0    1e9 0 0  0 1e9 0  0 0 1e9\n"
           "SUP-CED 2  0.0 0.0 0.05   1e9 0 0  0 1e9 0  0 0 0\n"
           "SUP-CED 3  0.1 0.0 0.0    0 0 0  0 1e9 0  0 0 0\n" +
           temperature_record(keyword, 4, values);
}

const std::string kLagrangePost = "4\nKEYWORD VALUES\nPARA 8 GLB 1 1 1 1 1 1 1 1 1\nPNT  1 0.0 1.0 0.0\n"
                                  "PNT  2 0.1 0.5 0.05\nPNT  3 -0.05 0.25 -0.025\n";
const std::string kBarPost = "4\nKEYWORD VALUES\nPARA 8 GLB 1 1 1 1 1 1 1 1 1\nPNT  1 0.0 2.0 0.0\n"
                             "PNT  2 0.05 1.0 0.05\nPNT  3 -0.03 0.3 -0.05\n";

TEST(ThermalCondensedLaw, BarsHeldAtBothEndsUnderALinearTemperatureCarryMinusEAlphaTAcrossTheSection) {
    // T = 50 + 1000 z: the held bar neither lengthens nor bends, and the
    // uniaxial laws give sigma_yy = -E alpha T(z) at every fibre; a classical
    // section carries no stress in its plane.
    for (int order : {1, 0, -1}) {
        const std::string what = "order " + std::to_string(order);
        ThermalRun run("taylor_bar_thermal",
                       {{"BC.dat", "3\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n"
                                   "D-PLANE 2  0.0 1.0 0.0 -2.0  0 0 0\nT-LINR  3  0.0 100.0 -0.05 0.05\n"},
                        {"POSTPROCESSING.dat", kBarPost}},
                       order);
        ASSERT_EQ(run.status, 0) << what << "\n" << run.console;
        for (int id : {2, 3}) {
            const auto p = run.point(id);
            ASSERT_GE(p.size(), 31u) << what;
            const double T = 50.0 + 1000.0 * p[3]; // Z_EVAL
            EXPECT_NEAR(p[SIG_YY], -kE * kAlpha * T, 1e-7 * kSigma) << what << " point " << id;
            if (order == 1) continue; // its section is held in its plane at the ends
            EXPECT_NEAR(p[SIG_XX], 0.0, 1e-9 * kSigma) << what << " point " << id;
            EXPECT_NEAR(p[SIG_ZZ], 0.0, 1e-9 * kSigma) << what << " point " << id;
        }
    }
}

TEST(ThermalCondensedLaw, FreelyExpandingBodiesCarryNoStressUnderEveryLaw) {
    const std::string linear = "-50.0 50.0 -0.05 0.05"; // T-LINR of mean 0 over the section
    const std::string raised = "0.0 100.0 -0.05 0.05";  // T-LINR of mean 50
    std::vector<FreeCase> cases;
    // The clamp holds nothing that a classical section (rigid in its plane)
    // or a first-order one under a temperature of zero mean would move. No
    // support leaves a Taylor section of order 2 or more free (each holds
    // every term of a direction, and the twist needs one held): the full
    // three-dimensional law is checked on the Lagrange section instead.
    struct Profile {
        std::string name, values;
        double mean;
        std::vector<int> orders;
    };
    for (const Profile& t :
         {Profile{"linear of zero mean", linear, 0.0, {-1, 0, 1}}, Profile{"linear of mean 50", raised, 50.0, {-1, 0}}})
        for (int order : t.orders)
            cases.push_back({"Taylor order " + std::to_string(order) + ", " + t.name,
                             "taylor_bar_thermal",
                             order,
                             {{"BC.dat", clamped_bar("T-LINR", t.values)}, {"POSTPROCESSING.dat", kBarPost}},
                             2.0,
                             t.mean,
                             1000.0,
                             32,
                             order == -1 ? 1e-6 : 1e-9});
    for (const auto& [name, keyword, values, mean, gradient] :
         {std::tuple<std::string, std::string, std::string, double, double>{"uniform", "T-COST", "100.0", 100.0, 0.0},
          {"linear of mean 50", "T-LINR", raised, 50.0, 1000.0}})
        cases.push_back({"Lagrange Q9 section, " + name,
                         "beam_lagrange_q9",
                         std::nullopt,
                         {{"ANALYSIS.dat", kThermalAnalysis},
                          {"MATERIAL.dat", kThermalSteel},
                          {"BC.dat", lagrange_springs(keyword, values)},
                          {"POSTPROCESSING.dat", kLagrangePost}},
                         1.0,
                         mean,
                         gradient,
                         0});
    for (const FreeCase& c : cases) {
        ThermalRun run(c.folder, c.files, c.order);
        ASSERT_EQ(run.status, 0) << c.what << "\n" << run.console;
        for (const char* name : {"Sigma_XX", "Sigma_YY", "Sigma_ZZ", "Sigma_XZ", "Sigma_YZ", "Sigma_XY"}) {
            const auto field = run.mesh_field(name);
            ASSERT_FALSE(field.empty()) << c.what << " " << name;
            if (c.mesh_nodes > 0) {
                EXPECT_EQ(field.size(), c.mesh_nodes) << c.what;
            }
            for (double v : field) EXPECT_NEAR(v, 0.0, c.tolerance * kSigma) << c.what << " " << name;
        }
        for (int id = 1; id <= 3; ++id) {
            const auto v = run.point(id);
            ASSERT_GE(v.size(), 31u) << c.what << " point " << id;
            for (int col = SIG_XX; col <= SIG_XX + 5; ++col)
                EXPECT_NEAR(v[col], 0.0, c.tolerance * kSigma) << c.what << " point " << id << " column " << col;
        }
        const auto tip = run.point(1);
        EXPECT_NEAR(tip[Y_EVAL], c.length, 1e-8 * c.length) << c.what;
        EXPECT_NEAR(tip[U_Y], kAlpha * c.mean * c.length, 1e-8 * kAlpha * 100.0 * c.length) << c.what;
        const double bend = -kAlpha * c.gradient * c.length * c.length / 2.0;
        EXPECT_NEAR(tip[U_Z], bend, 100.0 * c.tolerance * (std::abs(bend) + kAlpha * 100.0 * c.length)) << c.what;
    }
}

} // namespace
} // namespace zuno::test
