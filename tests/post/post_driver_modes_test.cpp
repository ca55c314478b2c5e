// Mode-shape output: the mode-shape mesh (one 27-node cell per section,
// 3 N_MODES + 7 fields), the mode displacements, the VTK file and the Gmsh
// writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "iofile/report_files.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "post/post_dynamic.hpp"
#include "post/post_mode_shapes.hpp"
#include "post/recovery_fixture.hpp"
#include "test_util.hpp"

using namespace recovery_test;

namespace {

namespace PP = MOD_POSTPROCESSING;

class ModeShapes : public WithReportFiles<> {};

// Builds a one-element beam, stores three random mode vectors, runs the driver, then compares the
// mesh fields with a direct evaluation of the displacements and checks the layout of the files
// written.
TEST_F(ModeShapes, BeamMeshHoldsEveryModeInItsOwnFieldsAndWritesTheVtkFile) {
    Model m;
    m.type = 102;
    m.nodes = beam_nodes(102, 2.0);
    m.sec_type = 201;
    m.sec_nodes = q4_section(0.4, 0.6);
    m.kinds.assign(m.nodes.size(), 1);
    m.nterms.assign(m.nodes.size(), 3);
    m.R = rotation(0.4, 1.0, 0.5, -0.3);
    m.build();
    for (int v = 1; v <= m.n(); ++v)
        for (int s = 1; s <= 4; ++s) {
            auto& sn = MOD_DATA::ELEM_INFO(1).NODE(v).S_NODE(s);
            // The section nodes get their rotated positions from the local ones, so the driver
            // works on a beam whose section is not aligned with the global axes.
            sn.XYZ_REL = mul(m.R, sn.XYZ_LOC);
        }
    MOD_MANAGEMENT::LOCK_1D = "NONE";
    const int n_modes = 3;
    MOD_MANAGEMENT::N_MODES = n_modes;
    MOD_DATA::FREQ_OK.allocate(n_modes);
    MOD_DATA::EIGENVECTORS.allocate(MOD_DATA::N_DOF, n_modes);
    for (int k = 1; k <= n_modes; ++k) {
        MOD_DATA::FREQ_OK(k) = 10.0 * k + 0.5;
        // set_random leaves its values in UNKNOWNS, from where they are copied to column k. The
        // seeds 11, 22 and 33 differ, so that a mix-up of modes shows.
        m.set_random(11u * k);
        for (int i = 1; i <= MOD_DATA::N_DOF; ++i) MOD_DATA::EIGENVECTORS(i, k) = MOD_DATA::UNKNOWNS(i);
    }
    zuno::POST_3D_DYNAMIC();

    EXPECT_EQ(PP::N_ELEM_P, 1);
    EXPECT_EQ(PP::N_NODES_P, 27);
    const auto& S = PP::ELEM_P(1).SEC(1).SUB_NODES;
    // Three modes give 16 fields: 1 to 3 are the natural coordinates, mode k takes 3k+4 to 3k+6 (7
    // to 9 for the first, 13 to 15 for the last), and field 16 is the node number.
    ASSERT_EQ(S.size(3), 3 * n_modes + 7);
    // Expected displacements: the evaluator on the element-frame section set.
    m.load_local();
    MOD_DATA::IE = 1;
    PP::ISEC_P = 1;
    for (int j = 1; j <= 27; ++j) {
        EXPECT_EQ(S(1, j, 3 * n_modes + 7), j);
        // Splits the node number into three base-3 digits, the third direction running fastest.
        // Node 1 gives 0, 0, 0, the corner at -1, -1, -1; node 14 gives 1, 1, 1, the centre.
        const int p = (j - 1) / 9, q = ((j - 1) / 3) % 3, r = (j - 1) % 3;
        EXPECT_EQ(S(1, j, 1), p - 1.0);
        EXPECT_EQ(S(1, j, 2), q - 1.0);
        EXPECT_EQ(S(1, j, 3), r - 1.0);
        for (int k = 1; k <= n_modes; ++k) {
            // The mode has to be back in UNKNOWNS before the evaluator is called, since DISP_1D is
            // not handed a solution vector.
            for (int i = 1; i <= MOD_DATA::N_DOF; ++i) MOD_DATA::UNKNOWNS(i) = MOD_DATA::EIGENVECTORS(i, k);
            const Vec3 u = MOD_FUN_POST::DISP_1D(201, 102, S(1, j, 1), S(1, j, 2), S(1, j, 3));
            for (int c = 1; c <= 3; ++c) EXPECT_NEAR(S(1, j, 3 * k + 3 + c), u(c), 1e-14) << j << " " << k;
        }
    }
    const auto vtk = zuno::test::read_lines("DYNAMIC/RESULTS_DYN_PARA.vtk");
    // 5 header lines, 27 points, blank, CELLS, 1 cell, blank, CELL_TYPES, 1,
    // POINT_DATA, then per mode a header and 27 rows.
    ASSERT_EQ(vtk.size(), 5u + 27 + 2 + 1 + 2 + 1 + 1 + n_modes * 28u);
    EXPECT_EQ(vtk[4], "POINTS       27 double");
    // The 21 integers are a node count and 20 node numbers, so the 27-node cell goes out with 20
    // of its nodes; at 9 characters each they make the 189 of the next check.
    EXPECT_EQ(vtk[33], " CELLS       1      21");
    EXPECT_EQ(vtk[34].size(), 189u);
    EXPECT_EQ(vtk[39], "VECTORS Mode:001-Freq:0.1050E+02Hz double");
    EXPECT_EQ(vtk[40].size(), 72u);
    // The mode-shape output is the VTK file; the Gmsh writer serves on request.
    EXPECT_FALSE(std::filesystem::exists("DYNAMIC/RESULTS_DYN_GMSH.msh"));
    zuno::GMSH_WRITE_DIN();
    const auto msh = zuno::test::read_lines("DYNAMIC/RESULTS_DYN_GMSH.msh");
    ASSERT_GE(msh.size(), 40u);
    EXPECT_EQ(msh[0], "$MeshFormat");
    EXPECT_EQ(msh[5].size(), 54u);
    bool view = false;
    // Mode 2 has the frequency 10 * 2 + 0.5 = 20.5, which its view title must show.
    for (const auto& l : msh) view = view || l == "\"[  2]_F  20.50\"";
    EXPECT_TRUE(view);
}

TEST_F(ModeShapes, VtkNameOfTheNonlinearAnalysisCarriesRequestAndStep) {
    MOD_MANAGEMENT::ANALYSIS_TYPE = 108;
    PP::I_POST_3D = 3;
    PP::NL_STEP_CUR = 10;
    EXPECT_EQ(zuno::MODE_SHAPE_VTK_NAME(), "DYNAMIC/RESULTS_DYN_PARA_03_0010.vtk");
    // Request and step keep their values here, so the plain name results from the analysis number
    // alone.
    MOD_MANAGEMENT::ANALYSIS_TYPE = 103;
    EXPECT_EQ(zuno::MODE_SHAPE_VTK_NAME(), "DYNAMIC/RESULTS_DYN_PARA.vtk");
}

} // namespace
