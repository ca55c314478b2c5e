// The pinched cylinder run by the real program: an octant of the cylinder
// R = 300, L = 600, h = 3 (E = 3e6, nu = 0.3) on rigid diaphragms at its
// ends, pinched by two opposite loads P = 1 at its middle, in nine-node
// plates of Lagrange nodes (one B3 through the thickness). The symmetry
// planes x = 0, y = 0 and z = 0 run through the mesh's edges, where the
// elements' own surface gives the fibre only nearly in the plane; each plane
// takes the fibres of its edge into it and holds every thickness node there.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "main/run_case.hpp"
#include "test_util.hpp"

namespace {

using zuno::test::CaseRun;
using zuno::test::Edit;
using zuno::test::point_value;
using zuno::test::read_file;

constexpr double kR = 300.0, kHalfLength = 300.0, kH = 3.0;
/// The published deflection under the load (thin-shell theory).
constexpr double kPublished = 1.8248e-5;
/// The deflection of this model at 32 x 32 elements (38,025 unknowns), the
/// discretisation's own reference.
constexpr double kFine = 1.84699e-5;

/// The input files of an n x n octant: x from the middle (0) to the
/// diaphragm (300), the angle phi from the loaded line y = 0 to the plane
/// z = 0, points (x, R sin phi, R cos phi); a quarter of the load at
/// (0, 0, R). `extra` BC.dat records go after the others.
std::vector<Edit> octant(int n, const std::vector<std::string>& extra = {}) {
    const int nx = 2 * n + 1;
    auto id = [&](int i, int j) { return 1 + i + nx * j; };
    auto at = [&](int i, int j) {
        const double phi = M_PI / 2 * j / (nx - 1);
        std::ostringstream p;
        p.precision(17);
        p << kHalfLength * i / (nx - 1) << " " << kR * std::sin(phi) << " " << kR * std::cos(phi);
        return p.str();
    };
    std::ostringstream nodes, elements, bc;
    nodes << nx * nx << "\nID X Y Z KIN ORDER\n";
    for (int j = 0; j < nx; ++j)
        for (int i = 0; i < nx; ++i) nodes << id(i, j) << " " << at(i, j) << " LE 0\n";
    elements << n * n << "\nTYPE LABEL NODES VERSOR EXPANSION\n";
    const int o9[9][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {1, 1}};
    for (int b = 0; b < n; ++b)
        for (int a = 0; a < n; ++a) {
            elements << "Q9 " << 1 + a + n * b;
            for (const auto& q : o9) elements << " " << id(2 * a + q[0], 2 * b + q[1]);
            elements << " 1 1\n";
        }
    std::vector<std::string> records = {"D-PLANE 1 1 0 0 0 0 N N", "D-PLANE 2 0 1 0 0 N 0 N",
                                        "D-PLANE 3 0 0 1 0 N N 0", "D-PLANE 4 1 0 0 -300 N 0 0",
                                        "F-POINT 5 0 0 300 0 0 -0.25"};
    records.insert(records.end(), extra.begin(), extra.end());
    bc << records.size() << "\nKEYWORD LABEL VALUES\n";
    for (const std::string& r : records) bc << r << "\n";
    std::ostringstream exp_mesh;
    exp_mesh << "3\nTHICKNESS NODES: ID X Y Z\n1 0 0 " << -kH / 2 << "\n2 0 0 0\n3 0 0 " << kH / 2 << "\n";
    return {{"ANALYSIS.dat", "", "101\nSOLVER\n1\nMODES\n4\nLOCKING 1D 2D 3D\nNONE\nMITC\nNONE\n"},
            {"NODES.dat", "", nodes.str()},
            {"CONNECTIVITY.dat", "", elements.str()},
            {"EXP_MESH_01.dat", "", exp_mesh.str()},
            {"EXP_CONN_01.dat", "", "1\nTHICKNESS ELEMENTS: TAG ID LAMINATION NODES\nB3 1 1 1 2 3\n"},
            {"LAMINATION.dat", "", "1\nTYPE ID MATERIAL\nLAM0 1 1\n"},
            {"MATERIAL.dat", "", "1 1\nCARD ID E NU RHO\nISO-M 1 3e6 0.3 1.0\n"},
            {"VERSORS.dat", "", "1\nKEYWORD ID X Y Z\nVERSOR 1 1.0 0.0 0.0\n"},
            {"BC_CED.dat", "", "0\nKEYWORD LABEL X Y Z K11 ... K33\n"},
            {"BC.dat", "", bc.str()},
            {"POSTPROCESSING.dat", "", "1\nKEYWORD VALUES\nPNT 1 0 0 300\n"}};
}

/// A "D-PLANE" record through the octant's line of points at 45 degrees
/// (x, R / sqrt 2, R / sqrt 2), turned by `tilt` degrees from the plane
/// through the axis, holding displacement x.
std::string plane_at_45(int label, double tilt) {
    const double t = M_PI / 4, a = tilt * M_PI / 180.0;
    // Normal: the tangent of the arc there, turned by a towards the radius.
    const double ny = std::cos(t) * std::cos(a) + std::sin(t) * std::sin(a);
    const double nz = -std::sin(t) * std::cos(a) + std::cos(t) * std::sin(a);
    std::ostringstream r;
    r.precision(17);
    r << "D-PLANE " << label << " 0 " << ny << " " << nz << " " << -(ny * kR * std::sin(t) + nz * kR * std::cos(t))
      << " 0 N N";
    return r.str();
}

/// A "D-PLANE" record through the one point (0, R / sqrt 2, R / sqrt 2) of
/// the octant, holding displacement x: its normal the arc's tangent there
/// turned 10 degrees towards the axis and `lean` radians towards the radius,
/// the sine of the angle it makes with the point's fibre.
std::string plane_through_point(int label, double lean) {
    const double t = M_PI / 4, b = 10.0 * M_PI / 180.0;
    double n[3] = {std::sin(b), std::cos(b) * std::cos(t) + lean * std::sin(t),
                   -std::cos(b) * std::sin(t) + lean * std::cos(t)};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    std::ostringstream r;
    r.precision(17);
    r << "D-PLANE " << label << " " << n[0] / l << " " << n[1] / l << " " << n[2] / l << " "
      << -(n[1] * kR * std::sin(t) + n[2] * kR * std::cos(t)) / l << " 0 N N";
    return r.str();
}

} // namespace

// 8 x 8 and 16 x 16 elements: the planes y = 0 and z = 0 hold every
// thickness node of their edges (no warning), and the deflection under the
// load converges on the 32 x 32 mesh's, within 0.7 % at 16 x 16 and 0.6 %
// of the published value. (Before, the elements' own fibres at those edges
// put the faces' thickness nodes 3.5e-4 and 4.4e-5 off the planes, which
// held only the mid-surface: the cylinder deflected +112 % and +159 %.)
TEST(PinchedCylinder, ALagrangeOctantHoldsItsSymmetryEdgesAndConvergesOnTheFineMesh) {
    struct Case {
        int n;
        double tolerance;
    };
    double error[2] = {0.0, 0.0};
    for (const Case c : {Case{8, 0.07}, Case{16, 0.008}}) {
        SCOPED_TRACE(c.n);
        const CaseRun run("plate_q9", octant(c.n));
        ASSERT_EQ(run.missing(), "");
        const auto& r = run.result();
        ASSERT_EQ(r.status, 0) << r.console;
        EXPECT_NE(r.out.find(" NO WARNINGS"), std::string::npos) << r.out;
        const double w = -point_value(r.dir / "STATIC" / "POST_POINT.dat", "U_Z");
        error[c.n == 16] = std::fabs(w / kFine - 1.0);
        EXPECT_LT(error[c.n == 16], c.tolerance) << w;
        if (c.n == 16) {
            EXPECT_LT(std::fabs(w / kPublished - 1.0), 0.01) << w;
        }
    }
    EXPECT_LT(error[1], error[0] / 4.0); // second order or better in the element size
}

// A support plane through a line of points inside the mesh (the line at 45
// degrees, where two rows of elements meet and the fibre is the mean of
// their mirrored normals) holds that line's thickness whole and runs; the
// same plane turned 2 degrees about the line holds the mid-surface but
// misses the faces' thickness nodes by 5.2e-2: the run stops at
// preprocessing with exit status 1, naming the element, its edge, the
// record and the nodes, in ERROR_file.dat and on standard error.
TEST(PinchedCylinder, APlaneThatMissesThicknessNodesOfAnEdgeItHoldsStopsAtPreprocessing) {
    {
        const CaseRun run("plate_q9", octant(8, {plane_at_45(6, 0.0)}));
        ASSERT_EQ(run.missing(), "");
        const auto& r = run.result();
        EXPECT_EQ(r.status, 0) << r.console;
        EXPECT_NE(r.out.find(" NO WARNINGS"), std::string::npos) << r.out;
    }
    const CaseRun run("plate_q9", octant(8, {plane_at_45(6, 2.0)}));
    ASSERT_EQ(run.missing(), "");
    const auto& r = run.result();
    EXPECT_EQ(r.status, 1) << r.console;
    // The line at 45 degrees is the ninth row of points (rows 137 to 153 of
    // NODES.dat): the far edge of the fourth row of elements, the first of
    // which is element 25.
    const std::string text = "ELEMENT 25 (ROW 25 OF CONNECTIVITY.dat): ITS EDGE FROM NODE 5 TO NODE 7 (ROWS 139 TO 137 "
                             "OF NODES.dat) LIES IN THE PLANE OF RECORD 6 OF BC.dat (D-PLANE), WHICH MISSES THICKNESS "
                             "NODES 1 AND 3 OF ITS NODE 5 (ROW 139 OF NODES.dat,";
    EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    EXPECT_NE(r.error.find(text), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("BY UP TO 5.235E-02 (AND THICKNESS NODES OF 15 MORE EDGES)"), std::string::npos) << r.error;
    EXPECT_EQ(r.out.find("--> DOF :"), std::string::npos) << r.out; // before the unknowns are numbered
}

// A plane through a single point of the mesh, its thickness within a sine
// of 0.02 of the plane, holds the point's mid thickness node and misses the
// faces' by 0.03: the run goes on and warns once, naming the node.
TEST(PinchedCylinder, APlaneThroughASinglePointThatMissesItsFacesWarns) {
    const CaseRun run("plate_q9", octant(8, {plane_through_point(6, 0.02)}));
    ASSERT_EQ(run.missing(), "");
    const auto& r = run.result();
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string warnings = read_file(r.dir / "REPORT" / "WARNING_file.dat");
    EXPECT_NE(warnings.find("BC NUMBER:   6 D-PLANE HOLDS 1 OF THE 3 THICKNESS NODES OF THE LAGRANGE PLATE NODE AT X, "
                            "Y, Z =  0.0000E+00, 2.1213E+02, 2.1213E+02"),
              std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("MISSES THE OTHERS BY UP TO  2.999E-02; THEY ARE NOT HELD (THE PLANE HOLDS NO WHOLE "
                            "ELEMENT EDGE THERE)"),
              std::string::npos)
        << warnings;
    EXPECT_NE(r.out.find(" 1 WARNING IN REPORT/WARNING_file.dat"), std::string::npos) << r.out;
}
