// Result mesh files read by an independent client (meshio): every point,
// cell and data block is found and every cell has a positive volume.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "post/post_fixture.hpp"
#include "post/post_write.hpp"

namespace zuno {
namespace {

using test::build_post_mesh;
using test::ScratchDir;
using test::set_request;

using test::meshio_python;

/// Runs the reader script on `file`; true when it accepts the file.
bool read_with_meshio(const std::string& file, int points, int cells, const char* cell_type, std::string& output) {
    const std::string log = "meshio.log";
    const std::string cmd = meshio_python() + " " + std::string(ZUNO_TEST_DIR) + "/post/read_meshes.py " + file + " " +
                            std::to_string(points) + " " + std::to_string(cells) + " " + cell_type +
                            " 21 Displacements >" + log + " 2>&1";
    const int rc = std::system(cmd.c_str());
    output = test::read_file(log);
    return rc == 0;
}

struct ClientCase {
    const char* label;
    void (*writer)();
    int nodes;
    const char* file;
    const char* cell_type;
};

class PostMeshio : public ::testing::TestWithParam<ClientCase> {
protected:
    void SetUp() override {
        if (meshio_python().empty()) GTEST_SKIP() << "python3 with meshio is not available";
    }
};

TEST_P(PostMeshio, ClientFindsPointsCellsBlocksAndPositiveVolumes) {
    const ClientCase& c = GetParam();
    ScratchDir dir;
    dir.make_output_folders();
    build_post_mesh(c.nodes, 2);
    set_request();
    c.writer();
    std::string out;
    EXPECT_TRUE(read_with_meshio(c.file, 2 * c.nodes, 2, c.cell_type, out)) << out;
}

TEST_P(PostMeshio, CoordinatesBeyondTheFixedFieldStayReadable) {
    // Moved far from the origin every coordinate takes the exponent form; a
    // reader that ran two numbers together would see the wrong point count
    // or a collapsed cell.
    const ClientCase& c = GetParam();
    ScratchDir dir;
    dir.make_output_folders();
    build_post_mesh(c.nodes, 2);
    for (int s = 1; s <= 2; ++s) {
        auto& sub = MOD_POSTPROCESSING::ELEM_P(2).SEC(s).SUB_NODES;
        for (int k = 1; k <= c.nodes; ++k) {
            sub(1, k, 4) += 20000.0;
            sub(1, k, 5) -= 5000.0;
            sub(1, k, 6) *= 1.0e4;
        }
    }
    set_request();
    c.writer();
    std::string out;
    EXPECT_TRUE(read_with_meshio(c.file, 2 * c.nodes, 2, c.cell_type, out)) << out;
}

TEST_P(PostMeshio, BuilderGridWrittenAndRead) {
    // The builder's own grid (positions from a stand-in recovery step):
    // elements of 2 and 1 sections cut into 3 x 1 x 2 and 2 x 2 x 1 boxes.
    const ClientCase& c = GetParam();
    ScratchDir dir;
    dir.make_output_folders();
    ASSERT_EQ(units::open_write(kUnitReport, "REPORT/REPORT_file.dat"), 0);
    MOD_POSTPROCESSING::reset();
    set_request();
    test::set_post_model({{304, 2}, {201, 1}});
    const bool gmsh = std::string(c.file).find("GMSH") != std::string::npos;
    test::set_post_row(1, gmsh ? 2 : 1, 1, {0, 0, 0, 2, 2, 1, 3, 1, 2}, c.nodes);
    const test::RecoveryStepScope recovery(test::positions_from_natural);
    POST_3D_STATIC();
    const int cells = 2 * 6 + 1 * 4;
    std::string out;
    EXPECT_TRUE(read_with_meshio(c.file, cells * c.nodes, cells, c.cell_type, out)) << out;
    MOD_POSTPROCESSING::reset();
    MOD_DATA::reset_model_tables();
    MOD_DATA::reset_elements();
}

INSTANTIATE_TEST_SUITE_P(
    Post, PostMeshio,
    ::testing::Values(ClientCase{"Gmsh27", GMSH_WRITE_27, 27, "STATIC/RESULTS_GMSH_01.msh", "hexahedron27"},
                      ClientCase{"Gmsh8", GMSH_WRITE_8, 8, "STATIC/RESULTS_GMSH_01.msh", "hexahedron"},
                      ClientCase{"Para20", PARA_WRITE_20, 27, "STATIC/RESULTS_PARA_01.vtk", "hexahedron20"},
                      ClientCase{"Para8", PARA_WRITE_8, 8, "STATIC/RESULTS_PARA_01.vtk", "hexahedron"}),
    [](const ::testing::TestParamInfo<ClientCase>& i) { return std::string(i.param.label); });

} // namespace
} // namespace zuno
