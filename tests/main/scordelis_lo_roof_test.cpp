// The Scordelis-Lo roof run by the real program: a quarter of the cylindrical
// roof (R = 25, half length 25, 40 degrees from the crown, h = 0.25,
// E = 4.32e8, nu = 0, weight 90 per unit area) in nine-node plates on the
// cylinder, with Taylor terms and with Lagrange thickness nodes. Joined
// through the fibres of the nodes the mesh has the unknowns of its points,
// and the free edge's midpoint deflects by the published 0.3024 (a fine
// mesh of 20-node solids gives 0.3014, the value the plates converge on).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "main/run_case.hpp"
#include "test_util.hpp"

namespace {

using zuno::test::CaseRun;
using zuno::test::Edit;
using zuno::test::point_value;

constexpr double kR = 25.0, kHalfLength = 25.0, kSweep = 40.0, kH = 0.25;

/// The input files of an n x n mesh of the quarter roof: `kinematics` and
/// `order` for every node ("TE 2", "LE 0" with a B3 thickness mesh), `lock`
/// for the plates. Symmetry on x = 0 and y = 0, a rigid diaphragm at x = 25
/// (u_y = u_z = 0), the weight as the nodal forces of a uniform load.
std::vector<Edit> roof(int n, const std::string& kinematics, const std::string& lock) {
    const int nx = 2 * n + 1;
    auto id = [&](int i, int j) { return 1 + i + nx * j; };
    auto at = [&](int i, int j) {
        const double phi = kSweep * M_PI / 180.0 * j / (nx - 1);
        std::ostringstream p;
        p.precision(17);
        p << kHalfLength * i / (nx - 1) << " " << kR * std::sin(phi) << " " << kR * std::cos(phi);
        return p.str();
    };
    std::ostringstream nodes, elements, bc, exp_mesh, exp_conn;
    nodes << nx * nx << "\nID X Y Z KIN ORDER\n";
    for (int j = 0; j < nx; ++j)
        for (int i = 0; i < nx; ++i) nodes << id(i, j) << " " << at(i, j) << " " << kinematics << "\n";
    elements << n * n << "\nTYPE LABEL NODES VERSOR EXPANSION\n";
    const int o9[9][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {1, 1}};
    std::vector<double> load(static_cast<std::size_t>(nx * nx) + 1, 0.0);
    const double w[3] = {1.0 / 6.0, 4.0 / 6.0, 1.0 / 6.0};
    const double area = (kHalfLength / n) * (kR * kSweep * M_PI / 180.0 / n);
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            elements << "Q9 " << 1 + a + n * b;
            for (const auto& q : o9) elements << " " << id(2 * a + q[0], 2 * b + q[1]);
            elements << " 1 1\n";
            for (int u = 0; u < 3; ++u)
                for (int v = 0; v < 3; ++v) load[static_cast<std::size_t>(id(2 * a + u, 2 * b + v))] += 90.0 * area * w[u] * w[v];
        }
    bc << 3 + nx * nx << "\nKEYWORD LABEL VALUES\n"
       << "D-PLANE 1 1 0 0 0 0 N N\nD-PLANE 2 1 0 0 " << -kHalfLength << " N 0 0\nD-PLANE 3 0 1 0 0 N 0 N\n";
    bc.precision(17);
    for (int j = 0; j < nx; ++j)
        for (int i = 0; i < nx; ++i)
            bc << "F-POINT " << 4 + id(i, j) - 1 << " " << at(i, j) << " 0 0 " << -load[static_cast<std::size_t>(id(i, j))]
               << "\n";
    if (kinematics.rfind("LE", 0) == 0) {
        exp_mesh << "3\nTHICKNESS NODES: ID X Y Z\n1 0 0 " << -kH / 2 << "\n2 0 0 0\n3 0 0 " << kH / 2 << "\n";
        exp_conn << "1\nTHICKNESS ELEMENTS: TAG ID LAMINATION NODES\nB3 1 1 1 2 3\n";
    } else {
        exp_mesh << "2\nTHICKNESS NODES: ID X Y Z\n1 0 0 " << -kH / 2 << "\n2 0 0 " << kH / 2 << "\n";
        exp_conn << "1\nTHICKNESS ELEMENTS: TAG ID LAMINATION NODES\nB2 1 1 1 2\n";
    }
    return {{"ANALYSIS.dat", "", "101\nSOLVER\n1\nMODES\n4\nLOCKING 1D 2D 3D\nNONE\n" + lock + "\nNONE\n"},
            {"NODES.dat", "", nodes.str()},
            {"CONNECTIVITY.dat", "", elements.str()},
            {"EXP_MESH_01.dat", "", exp_mesh.str()},
            {"EXP_CONN_01.dat", "", exp_conn.str()},
            {"LAMINATION.dat", "", "1\nTYPE ID MATERIAL\nLAM0 1 1\n"},
            {"MATERIAL.dat", "", "1 1\nCARD ID E NU RHO\nISO-M 1 4.32e8 0.0 1.0\n"},
            {"VERSORS.dat", "", "1\nKEYWORD ID X Y Z\nVERSOR 1 1.0 0.0 0.0\n"},
            {"BC_CED.dat", "", "0\nKEYWORD LABEL X Y Z K11 ... K33\n"},
            {"BC.dat", "", bc.str()},
            {"POSTPROCESSING.dat", "", "1\nKEYWORD VALUES\nPNT 1 " + at(0, nx - 1) + "\n"}};
}

/// The unknown count the console prints ("--> DOF :"), or -1.
int unknown_count(const std::string& console) {
    const auto at = console.find("--> DOF :");
    return at == std::string::npos ? -1 : std::stoi(console.substr(at + 9));
}

} // namespace

// 8 x 8 elements: 17 x 17 points, each with two Taylor terms or three
// thickness nodes of three unknowns. The deflection lies 0.4 % below the
// published value, 0.05 % below the solids' (before the fibres: the Taylor
// roof 76 % too stiff, the Lagrange one apart along every edge). The
// classical orders join alike, their thickness tie along the fibres: order
// 0 deflects as order 2 (nu = 0), order -1, without shear strain, 1.2 %
// below the published value, closing on it from below (0.6 % at 64 x 64;
// a tie along each plate's own normal stopped the run or stiffened the
// roof many times over).
TEST(ScordelisLoRoof, NinePointPlatesOnTheCylinderJoinAndDeflectByThePublishedValue) {
    struct Case {
        const char* kinematics;
        const char* lock;
        int unknowns;
        double tolerance = 0.006;
    };
    for (const Case c : {Case{"TE 2", "MITC", 17 * 17 * 2 * 3}, Case{"TE 3", "NONE", 17 * 17 * 3 * 3},
                         Case{"LE 0", "MITC", 17 * 17 * 3 * 3}, Case{"TE 0", "MITC", 17 * 17 * 2 * 3},
                         Case{"TE -1", "MITC", 17 * 17 * 2 * 3, 0.013}}) {
        SCOPED_TRACE(std::string(c.kinematics) + " " + c.lock);
        const CaseRun run("plate_q9", roof(8, c.kinematics, c.lock));
        ASSERT_EQ(run.missing(), "");
        const auto& r = run.result();
        ASSERT_EQ(r.status, 0) << r.console;
        EXPECT_NE(r.out.find(" NO WARNINGS"), std::string::npos) << r.out;
        EXPECT_EQ(unknown_count(r.out), c.unknowns);
        const double uz = point_value(r.dir / "STATIC" / "POST_POINT.dat", "U_Z");
        EXPECT_LT(std::fabs(-uz / 0.3024 - 1.0), c.tolerance) << uz;
    }
}

// 4 x 4 elements of Lagrange nodes: the elements' own surface gives the
// crown's fibre 1.7e-4 rad off the vertical; the symmetry plane y = 0 takes
// it into the plane, as the roof and its mirror image in the plane would
// have it, so that the plane holds every thickness node of the crown. The
// run has no warning, and the roof deflects as the same mesh of Taylor nodes
// of order 3, whose terms 1, z, z^2 span what one B3 element through the
// thickness spans. (Before, the plane missed the crown's faces by 2.1e-5,
// warned, and the roof deflected 37 % too far.)
TEST(ScordelisLoRoof, ASymmetryPlaneHoldsTheWholeThicknessOfACoarseLagrangeMesh) {
    double uz[2] = {0.0, 0.0};
    const char* kinematics[2] = {"LE 0", "TE 3"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(kinematics[k]);
        const CaseRun run("plate_q9", roof(4, kinematics[k], "MITC"));
        ASSERT_EQ(run.missing(), "");
        const auto& r = run.result();
        ASSERT_EQ(r.status, 0) << r.console;
        EXPECT_NE(r.out.find(" NO WARNINGS"), std::string::npos) << r.out;
        uz[k] = point_value(r.dir / "STATIC" / "POST_POINT.dat", "U_Z");
    }
    EXPECT_LT(std::fabs(uz[0] / uz[1] - 1.0), 1e-7) << uz[0] << " " << uz[1];
    EXPECT_LT(std::fabs(-uz[0] / 0.3024 - 1.0), 0.01) << uz[0];
}
