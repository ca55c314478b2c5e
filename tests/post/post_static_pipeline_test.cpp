// Result meshes of solved models, end to end: input files, preprocessing,
// stiffness, constraints and the static solution, then the result-mesh
// builder with its field recovery and a writer. The written files are read
// back (by a small VTK reader here and by meshio) and checked against the
// solution and against beam theory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "iofile/read_input.hpp"
#include "iofile/report_files.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/post_static.hpp"
#include "procedures/node_layouts.hpp"
#include "solver/linear_analysis.hpp"
#include "struct/constraints_subroutine.hpp"
#include "struct/input_processing.hpp"
#include "struct/material.hpp"
#include "support/text.hpp"
#include "test_util.hpp"

namespace zuno {
namespace {

namespace fs = std::filesystem;

void reset_modules() {
    MOD_DATA::reset_model_tables();
    MOD_DATA::reset_elements();
    MOD_DATA::reset_materials();
    MOD_DATA::reset_run_vectors();
    MOD_DATA::reset_bc_application();
    MOD_DATA::reset_builders();
    MOD_DATA::reset_field_nuclei();
    MOD_DATA::reset_responses();
    MOD_MATRICES::reset();
    MOD_POSTPROCESSING::reset();
    MOD_MANAGEMENT::reset();
    MOD_FEM_INTEGRALS::reset();
}

/// A legacy VTK file as a reader sees it: the points and every point-data
/// block (vectors flattened, three values per point).
struct VtkFile {
    long points = 0;
    long cells = 0;
    std::vector<double> xyz;
    std::map<std::string, std::vector<double>> data;
};

VtkFile read_vtk(const fs::path& path) {
    std::ifstream in(path);
    VtkFile f;
    std::string word;
    long point_data = 0;
    auto numbers = [&](long n) {
        std::vector<double> v(static_cast<size_t>(n));
        for (auto& x : v) in >> x;
        return v;
    };
    while (in >> word) {
        if (word == "POINTS") {
            std::string type;
            in >> f.points >> type;
            f.xyz = numbers(3 * f.points);
        } else if (word == "CELLS") {
            long size = 0;
            in >> f.cells >> size;
            numbers(size);
        } else if (word == "CELL_TYPES") {
            long n = 0;
            in >> n;
            numbers(n);
        } else if (word == "POINT_DATA") {
            in >> point_data;
        } else if (word == "VECTORS") {
            std::string name, type;
            in >> name >> type;
            f.data[name] = numbers(3 * point_data);
        } else if (word == "SCALARS") {
            std::string name, type, table, table_name;
            int comps = 0;
            in >> name >> type >> comps >> table >> table_name;
            f.data[name] = numbers(point_data);
        }
    }
    return f;
}

using test::meshio_python;

/// meshio reads `file` with the given counts, 21 point-data blocks and a
/// positive volume in every cell.
bool meshio_accepts(const std::string& file, long points, long cells, const char* cell_type, std::string& output) {
    const std::string cmd = meshio_python() + " " + std::string(ZUNO_TEST_DIR) + "/post/read_meshes.py " + file + " " +
                            std::to_string(points) + " " + std::to_string(cells) + " " + cell_type +
                            " 21 Displacements >meshio.log 2>&1";
    const int rc = std::system(cmd.c_str());
    output = test::read_file("meshio.log");
    return rc == 0;
}

/// Reads a test case (with the given replacements of its input files) and
/// solves it statically: the whole chain up to UNKNOWNS. When `tip_force` is
/// not zero, the load vector is the single force tip_force along z on the
/// first term of the last node of the last element (independent of the
/// point-load placement).
void solve_case(const test::ScratchDir& dir, const std::string& name, const std::map<std::string, std::string>& files,
                double tip_force) {
    reset_modules();
    dir.make_output_folders();
    fs::copy(fs::path(ZUNO_TEST_DIR) / "cases" / name, dir.path() / "input");
    for (const auto& [file, text] : files) test::write_file(dir.path() / "input" / file, text);
    OPEN_REPORT_FILES();
    MOD_MANAGEMENT::INPUT_DIR = fixed("input", 200);
    MOD_MANAGEMENT::SEP = '/';
    READ_INPUT();
    INPUT_PROCESSING(zuno::node_layout_rule());
    MATERIAL();
    // The phases of the static analysis.
    build_stiffness(0.03);
    constraints_and_loads_phase(101);
    if (tip_force != 0.0) {
        using namespace MOD_DATA;
        const int32_t e = N_ELEM;
        const int32_t b = ELEMENT_ASB(e).I_INDEX(ELEM_INFO(e).N_NODES_ELE).TAU_INDEX(1).DOF_FIRST;
        FORCES.fill(0.0);
        FORCES(b + 2) = tip_force;
    }
    static_solution_phase(MOD_DATA::FORCES);
}

/// Closes the run state of solve_case whatever the test's outcome.
struct RunScope {
    RunScope() = default;
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
    ~RunScope() {
        CLOSE_REPORT_FILES();
        reset_modules();
    }
};

/// The beam case refined to NE cubic Taylor elements of order 2 (length
/// 0.9, section 0.1 x 0.1, E = 7.5e10), its axis along (ax, ay, 0).
std::map<std::string, std::string> taylor_cantilever(int NE, const std::string& request, double ax = 0.0,
                                                     double ay = 1.0) {
    std::string nodes = std::to_string(3 * NE + 1) + "\nID X Y Z KIN ORDER\n";
    for (int k = 0; k <= 3 * NE; ++k)
        nodes += std::to_string(k + 1) + " " + std::to_string(ax * 0.9 * k / (3 * NE)) + " " +
                 std::to_string(ay * 0.9 * k / (3 * NE)) + " 0.0 TE 2\n";
    std::string conn = std::to_string(NE) + "\nTYPE LABEL NODES VERSOR EXPANSION\n";
    for (int e = 0; e < NE; ++e)
        conn += "B4 " + std::to_string(e + 1) + " " + std::to_string(3 * e + 1) + " " + std::to_string(3 * e + 2) +
                " " + std::to_string(3 * e + 3) + " " + std::to_string(3 * e + 4) + " 1 1\n";
    return {{"NODES.dat", nodes},
            {"CONNECTIVITY.dat", conn},
            {"POSTPROCESSING.dat", "1\nKEYWORD VALUES\n" + request + "\n"}};
}

constexpr double kLength = 0.9;
constexpr double kE = 7.5e10;
constexpr double kI = 0.1 * 0.1 * 0.1 * 0.1 / 12.0;
constexpr double kForce = -100.0;

TEST(PostStaticPipeline, CantileverResultMeshCarriesTheSolution) {
    // 8-node cells, global frame; the section cut 2 x 2 puts post nodes on
    // the section centre, the axis cut 6 per element.
    test::ScratchDir dir;
    const RunScope run;
    const int NE = 12;
    solve_case(dir, "beam_taylor", taylor_cantilever(NE, "PARA 8 GLB 2 6 2 1 1 1 1 1 1"), kForce);
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    MOD_POSTPROCESSING::I_POST_3D = 1;
    POST_3D_STATIC();

    // (a) the file, with the counts of the subdivision: 2 x 6 x 2 cells of
    // 8 nodes per element.
    ASSERT_TRUE(fs::exists("STATIC/RESULTS_PARA_01.vtk"));
    EXPECT_FALSE(MOD_POSTPROCESSING::ELEM_P.allocated());
    const VtkFile f = read_vtk("STATIC/RESULTS_PARA_01.vtk");
    const long cells = 24L * NE;
    ASSERT_EQ(f.points, 8 * cells);
    ASSERT_EQ(f.cells, cells);
    ASSERT_EQ(f.data.count("Displacements"), 1u);
    ASSERT_EQ(f.data.count("Sigma_YY"), 1u);
    const auto& u = f.data.at("Displacements");
    const auto& syy = f.data.at("Sigma_YY");

    // Positions fill the beam's box: x, z over the section, y over the length.
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (long p = 0; p < f.points; ++p)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], f.xyz[3 * p + c]);
            hi[c] = std::max(hi[c], f.xyz[3 * p + c]);
        }
    EXPECT_NEAR(lo[0], -0.05, 1e-9);
    EXPECT_NEAR(hi[0], 0.05, 1e-9);
    EXPECT_NEAR(lo[1], 0.0, 1e-9);
    EXPECT_NEAR(hi[1], kLength, 1e-6);
    EXPECT_NEAR(lo[2], -0.05, 1e-9);
    EXPECT_NEAR(hi[2], 0.05, 1e-9);

    // (b) the tip: the centre's deflection is the solution's constant-term
    // unknown, and beam theory's P L^3 / 3 E I within the discretisation;
    // the clamped end does not move.
    const int32_t tip = MOD_DATA::ELEMENT_ASB(NE).I_INDEX(4).TAU_INDEX(1).DOF_FIRST;
    const double w_tip = MOD_DATA::UNKNOWNS(tip + 2);
    const double w_theory = kForce * kLength * kLength * kLength / (3.0 * kE * kI);
    EXPECT_NEAR(w_tip, w_theory, 0.03 * std::abs(w_theory));
    int centre = 0, tip_nodes = 0, clamped = 0;
    for (long p = 0; p < f.points; ++p) {
        const double x = f.xyz[3 * p], y = f.xyz[3 * p + 1], z = f.xyz[3 * p + 2];
        if (std::abs(y - kLength) < 1e-6) {
            ++tip_nodes;
            EXPECT_NEAR(u[3 * p + 2], w_theory, 0.03 * std::abs(w_theory)) << "tip point " << p;
            if (std::abs(x) < 1e-12 && std::abs(z) < 1e-12) {
                ++centre;
                EXPECT_NEAR(u[3 * p + 2], w_tip, 1e-8 * std::abs(w_tip)) << "tip centre " << p;
                EXPECT_NEAR(u[3 * p], MOD_DATA::UNKNOWNS(tip), 1e-8 * std::abs(w_tip));
                EXPECT_NEAR(u[3 * p + 1], MOD_DATA::UNKNOWNS(tip + 1), 1e-8 * std::abs(w_tip));
            }
        }
        if (std::abs(y) < 1e-12) {
            ++clamped;
            for (int c = 0; c < 3; ++c) EXPECT_EQ(u[3 * p + c], 0.0) << "clamped point " << p;
        }
    }
    EXPECT_EQ(tip_nodes, 4 * 4); // the last cells' far faces: 2 x 2 cells of 4 nodes
    EXPECT_EQ(centre, 4);        // one per cell meeting at the centre
    EXPECT_EQ(clamped, 4 * 4);

    // Bending stress along the axis at mid-length, top and bottom fibres,
    // against M z / I (global frame: yy is the axial component).
    int fibres = 0;
    for (long p = 0; p < f.points; ++p) {
        const double y = f.xyz[3 * p + 1], z = f.xyz[3 * p + 2];
        if (std::abs(y - 0.45) > 1e-6 || std::abs(std::abs(z) - 0.05) > 1e-9) continue;
        ++fibres;
        const double M = -kForce * (kLength - y);
        EXPECT_NEAR(syy[p], M * z / kI, 0.03 * M * 0.05 / kI) << "point " << p << " z " << z;
    }
    EXPECT_GT(fibres, 0);

    // (c) an independent reader.
    if (!meshio_python().empty()) {
        std::string out;
        EXPECT_TRUE(meshio_accepts("STATIC/RESULTS_PARA_01.vtk", f.points, cells, "hexahedron", out)) << out;
    }
}

TEST(PostStaticPipeline, FrameChangesComponentsNotInvariants) {
    // A cantilever whose axis is turned in the x-y plane, written in the
    // element frame and in global axes: positions, displacements and the
    // von Mises value are the same, the stress components are not, and
    // their traces agree.
    test::ScratchDir dir;
    const RunScope run;
    solve_case(dir, "beam_taylor", taylor_cantilever(3, "PARA 8 LOC 1 2 1 1 1 1 1 1 1", 0.6, 0.8), kForce);
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    MOD_POSTPROCESSING::I_POST_3D = 1;
    POST_3D_STATIC();
    fs::rename("STATIC/RESULTS_PARA_01.vtk", "loc.vtk");
    MOD_DATA::POST_3D(1, 2) = 2;
    POST_3D_STATIC();
    const VtkFile loc = read_vtk("loc.vtk");
    const VtkFile glb = read_vtk("STATIC/RESULTS_PARA_01.vtk");
    ASSERT_EQ(loc.points, glb.points);
    ASSERT_GT(loc.points, 0);
    EXPECT_EQ(loc.xyz, glb.xyz);
    // Global positions of the turned beam: along the axis (0.6, 0.8, 0)
    // from 0 to 0.9, across it and along z within the half section 0.05.
    double reach = 0.0;
    for (long p = 0; p < glb.points; ++p) {
        const double x = glb.xyz[3 * p], y = glb.xyz[3 * p + 1], z = glb.xyz[3 * p + 2];
        const double along = 0.6 * x + 0.8 * y, across = -0.8 * x + 0.6 * y;
        EXPECT_GE(along, -1e-6) << p;
        EXPECT_LE(along, kLength + 1e-6) << p;
        EXPECT_LE(std::abs(across), 0.05 + 1e-6) << p;
        EXPECT_LE(std::abs(z), 0.05 + 1e-9) << p;
        reach = std::max(reach, along);
    }
    EXPECT_NEAR(reach, kLength, 1e-6);
    EXPECT_EQ(loc.data.at("Displacements"), glb.data.at("Displacements"));
    const auto& vm_l = loc.data.at("VonMises");
    const auto& vm_g = glb.data.at("VonMises");
    double largest = 0.0, moved = 0.0;
    for (long p = 0; p < loc.points; ++p) {
        largest = std::max(largest, vm_g[p]);
        EXPECT_NEAR(vm_l[p], vm_g[p], 1e-7 * std::max(1.0, vm_g[p])) << p;
        const double tr_l = loc.data.at("Sigma_XX")[p] + loc.data.at("Sigma_YY")[p] + loc.data.at("Sigma_ZZ")[p];
        const double tr_g = glb.data.at("Sigma_XX")[p] + glb.data.at("Sigma_YY")[p] + glb.data.at("Sigma_ZZ")[p];
        EXPECT_NEAR(tr_l, tr_g, 1e-7 * std::max(1.0, vm_g[p])) << p;
        moved = std::max(moved, std::abs(loc.data.at("Sigma_YY")[p] - glb.data.at("Sigma_YY")[p]));
    }
    EXPECT_GT(largest, 0.0);
    EXPECT_GT(moved, 1e-3 * largest); // the frames really differ here
}

struct CaseRun {
    const char* name;
    int clamp_axis; // 0 x, 1 y: the axis normal to the clamped plane
    const char* file;
    const char* cell_type;
};

void PrintTo(const CaseRun& c, std::ostream* os) { *os << c.name; }

class PostStaticCases : public ::testing::TestWithParam<CaseRun> {};

TEST_P(PostStaticCases, CaseRequestWrittenClampedAndReadable) {
    // Each test case with its own constraints, loads and result-mesh
    // request: the file holds the subdivision's counts, the clamped plane
    // does not move, the loaded model deflects, and meshio reads it.
    const CaseRun& c = GetParam();
    test::ScratchDir dir;
    const RunScope run;
    solve_case(dir, c.name, {}, -100.0);
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    ASSERT_GE(MOD_DATA::N_POST_3D, 1);
    MOD_POSTPROCESSING::I_POST_3D = 1;
    POST_3D_STATIC();
    ASSERT_TRUE(fs::exists(c.file)) << c.file;
    const long points = MOD_POSTPROCESSING::N_NODES_P;
    const long cells = MOD_POSTPROCESSING::N_ELEM_P;
    ASSERT_GT(cells, 0);
    if (std::string(c.file).find(".vtk") != std::string::npos) {
        const VtkFile f = read_vtk(c.file);
        EXPECT_EQ(f.points, points);
        EXPECT_EQ(f.cells, cells);
        const auto& u = f.data.at("Displacements");
        double lowest = 0.0;
        int on_clamp = 0;
        for (long p = 0; p < f.points; ++p) {
            lowest = std::min(lowest, u[3 * p + 2]);
            if (std::abs(f.xyz[3 * p + c.clamp_axis]) < 1e-12) {
                ++on_clamp;
                for (int k = 0; k < 3; ++k) EXPECT_EQ(u[3 * p + k], 0.0) << "clamped point " << p;
            }
        }
        EXPECT_GT(on_clamp, 0);
        EXPECT_LT(lowest, 0.0);
    }
    if (!meshio_python().empty()) {
        std::string out;
        EXPECT_TRUE(meshio_accepts(c.file, points, cells, c.cell_type, out)) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PostStaticCases,
                         ::testing::Values(CaseRun{"beam_taylor", 1, "STATIC/RESULTS_PARA_01.vtk", "hexahedron"},
                                           CaseRun{"beam_lagrange_q9", 1, "STATIC/RESULTS_GMSH_01.msh", "hexahedron"},
                                           CaseRun{"plate_q9", 0, "STATIC/RESULTS_PARA_01.vtk", "hexahedron"},
                                           CaseRun{"solid_h8", 0, "STATIC/RESULTS_PARA_01.vtk", "hexahedron"}),
                         [](const ::testing::TestParamInfo<CaseRun>& i) { return std::string(i.param.name); });

} // namespace
} // namespace zuno
