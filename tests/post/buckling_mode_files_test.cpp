// The buckling-mode files (Gmsh and VTK) of beams, plates and solids: two
// prescribed mode vectors, each a displacement field linear in the position
// (which every one of these kinematics holds exactly), are written through
// the buckling writers of each family and read back by an independent mesh
// reader at the element's corners.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/mod_3d_le.hpp"
#include "point_eval/fun_post_fixture.hpp"
#include "post/mode_shape_reader.hpp"
#include "post/post_dynamic.hpp"
#include "test_util.hpp"

namespace {

using namespace fun_post_test;
using Point = std::array<double, 3>;

/// A model of one element and the global points of its mode-shape mesh to check.
struct BucklingCase {
    const char* name;
    std::function<Model()> model;
    std::function<std::vector<Point>(const Model&)> points;
};

void PrintTo(const BucklingCase& c, std::ostream* os) { *os << c.name; }

Model taylor_beam() {
    Model m;
    m.type = 101;
    m.nodes = beam_nodes(101, 2.0);
    m.sec_type = 201;
    m.sec_nodes = q4_section(0.4, 0.6);
    m.kinds.assign(2, 1);
    m.nterms.assign(2, 3); // 1, x, z
    return m;
}

Model taylor_plate() {
    Model m;
    m.type = 201;
    m.nodes = {v3(0.0, 0.0, 0.0), v3(2.0, 0.2, 0.0), v3(2.3, 1.5, 0.0), v3(-0.2, 1.1, 0.0)};
    m.sec_type = 101;
    m.sec_nodes = {v3(0, 0, -0.1), v3(0, 0, 0.15)};
    m.kinds.assign(4, 1);
    m.nterms.assign(4, 2); // 1, z
    return m;
}

Model solid() {
    Model m;
    m.type = 301;
    for (int k = 0; k < 8; ++k) {
        const double* c = MOD_3D_LE::HEX_NODE[k];
        m.nodes.push_back(v3(1.0 + 1.1 * c[0] + 0.2 * c[1], 0.5 + 0.9 * c[1], -0.3 + 0.1 * c[0] + 1.3 * c[2]));
    }
    return m;
}

/// Every element node moved by every section or thickness node.
std::vector<Point> node_and_section_points(const Model& m) {
    std::vector<Point> p;
    for (const auto& n : m.nodes)
        for (const auto& s : m.sec_nodes) p.push_back({n(1) + s(1), n(2) + s(2), n(3) + s(3)});
    return p;
}

std::vector<Point> node_points(const Model& m) {
    std::vector<Point> p;
    for (const auto& n : m.nodes) p.push_back({n(1), n(2), n(3)});
    return p;
}

/// The two mode fields (global components of the global position).
Vec3 mode_field(int mode, const Vec3& x) {
    if (mode == 1) return v3(0.1 + 0.3 * x(1) - 0.2 * x(3), -0.05 + 0.4 * x(3), 0.25 + 0.15 * x(1) + 0.35 * x(2));
    return v3(-0.4 * x(2), 0.6 + 0.1 * x(1) + 0.2 * x(2), -0.3 * x(3) + 0.05 * x(2));
}

class BucklingFiles : public WithReportFiles<::testing::TestWithParam<BucklingCase>> {
protected:
    zuno::test::ConsoleCapture console_;
};

TEST_P(BucklingFiles, ModeVectorsComeBackAtTheElementCorners) {
    const BucklingCase& c = GetParam();
    Model m = c.model();
    m.build();
    // The section nodes relative to the element node in global axes (the frame is the identity).
    auto& el = MOD_DATA::ELEM_INFO(1);
    for (int v = 1; v <= m.n(); ++v)
        if (el.NODE(v).S_NODE.allocated())
            for (int s = 1; s <= static_cast<int>(m.sec_nodes.size()); ++s)
                el.NODE(v).S_NODE(s).XYZ_REL = m.sec_nodes[s - 1];
    MOD_MANAGEMENT::N_MODES = 2;
    MOD_DATA::FREQ_OK.allocate(2);
    MOD_DATA::FREQ_OK(1) = 12.5;
    MOD_DATA::FREQ_OK(2) = -3.25;
    MOD_DATA::EIGENVECTORS.allocate(MOD_DATA::N_DOF, 2);
    for (int k = 1; k <= 2; ++k) {
        m.set_linear_field([k](const Vec3& x) { return mode_field(k, x); });
        for (int i = 1; i <= MOD_DATA::N_DOF; ++i) MOD_DATA::EIGENVECTORS(i, k) = MOD_DATA::UNKNOWNS(i);
    }
    zuno::POST_3D_BUCKLING();
    const auto table = zuno::test::read_lines("STATIC/CRITICAL_BUCKLING_LOADS.dat");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1], "       Load  2:          -0.325000000E+01");

    if (zuno::test::meshio_python().empty()) GTEST_SKIP() << "python3 with meshio is not available";
    const std::vector<Point> points = c.points(m);
    const std::filesystem::path here = std::filesystem::current_path();
    const std::vector<zuno::test::BlockRequest> requests = {
        {here / "STATIC/RESULTS_BUCKLING_GMSH.msh", "[  1]_L  12.50"},
        {here / "STATIC/RESULTS_BUCKLING_GMSH.msh", "[  2]_L  -3.25"},
        {here / "STATIC/RESULTS_BUKLING_PARA.vtk", "Mode:001-Load:"},
        {here / "STATIC/RESULTS_BUKLING_PARA.vtk", "Mode:002-Load:"}};
    const auto read = zuno::test::read_mode_shapes(points, requests);
    ASSERT_TRUE(read.ok) << read.log;
    for (std::size_t q = 0; q < requests.size(); ++q) {
        const int k = static_cast<int>(q % 2) + 1;
        SCOPED_TRACE(read.blocks[q].name);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto& s = read.blocks[q].samples[i];
            EXPECT_LT(s.dist, 1e-7) << "no mesh node at point " << i + 1;
            const Vec3 want = mode_field(k, v3(points[i][0], points[i][1], points[i][2]));
            for (int d = 0; d < 3; ++d)
                EXPECT_NEAR(s.u[d], want(d + 1), 1e-8) << "point " << i + 1 << " component " << d + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, BucklingFiles,
                         ::testing::Values(BucklingCase{"TaylorBeam", taylor_beam, node_and_section_points},
                                           BucklingCase{"TaylorPlate", taylor_plate, node_and_section_points},
                                           BucklingCase{"Solid", solid, node_points}),
                         [](const ::testing::TestParamInfo<BucklingCase>& info) { return info.param.name; });

} // namespace
