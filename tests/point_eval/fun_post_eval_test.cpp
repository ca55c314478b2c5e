// Point evaluators: positions, displacements, strains, temperature,
// potential, electric field and moisture on hand-built elements.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "mod/mod_1d_le.hpp"
#include "mod/mod_2d_le.hpp"
#include "mod/mod_3d_le.hpp"
#include "point_eval/fun_post_fixture.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "support/stop.hpp"

using namespace fun_post_test;
using namespace MOD_FUN_POST;

namespace {

// kA and kB are the abscissae of the two and three point Gauss rules on [-1, 1]; the MITC tests
// use them as tying points.
constexpr double kA = 0.5773502691896257; // 1/sqrt(3)
// Not constexpr like kA, because std::sqrt is not a portable constant expression.
const double kB = std::sqrt(0.6);

// Components are counted from 1. A tolerance of 0.0 demands equal values, which the tests use
// where zeros must be exact.
void expect_vec_near(const Vec3& a, const Vec3& b, double tol, const char* what = "") {
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(a(c), b(c), tol) << what << " component " << c;
}
// Voigt order throughout is xx, yy, zz, xz, yz, xy, so component 4 is the xz shear and 6 the xy
// shear. This is not the common yz, xz, xy order.
void expect_voigt_near(const Voigt6& a, const Voigt6& b, double tol, const char* what = "") {
    for (int c = 1; c <= 6; ++c) EXPECT_NEAR(a(c), b(c), tol) << what << " component " << c;
}

/// Natural coordinates of node k of a quadrilateral type (found where its
/// function is 1).
std::array<double, 2> quad_node(int type, int k) {
    // The grid joins the node positions of 2, 3 and 4 node lines, so one search over 25 points
    // serves types 201, 202 and 203.
    const double g[] = {-1.0, -1.0 / 3.0, 0.0, 1.0 / 3.0, 1.0};
    for (double x : g)
        for (double y : g) {
            const auto N = MOD_2D_LE::TWO_LAG_0(type, x, y);
            if (std::abs(N(k) - 1.0) < 1e-12) return {x, y};
        }
    // Lies far outside the natural square, so a node number whose function never reaches 1 shows
    // up as a gross mismatch in the caller.
    return {99, 99};
}

/// A smooth (non-affine) map of the natural square / cube used to distort elements.
Vec3 distort2(double x, double y) {
    // The xy and x*x terms make the Jacobian vary over the element. At the four corners x*x is 1,
    // so for type 201 that term is a mere shift and only xy distorts.
    return v3(2.0 + 1.5 * x + 0.3 * y + 0.1 * x * y, -1.0 + 0.2 * x + 1.2 * y - 0.08 * x * x, 0.0);
}
Vec3 distort3(double x, double y, double z) {
    // The products xy, yz and xz make the Jacobian change from point to point, while the map stays
    // linear in each coordinate alone.
    return v3(1.0 + 1.1 * x + 0.2 * y - 0.1 * z + 0.07 * x * y, 0.5 + 0.15 * x + 0.9 * y + 0.1 * y * z,
              -0.3 + 0.1 * x - 0.05 * y + 1.3 * z + 0.06 * x * z);
}
/// An affine map (parallelepiped).
Vec3 affine3(double x, double y, double z) {
    // Without product terms the Jacobian is constant, which is what the MITC solids need here to
    // give exact constant strains.
    return v3(1.0 + 1.1 * x + 0.3 * y - 0.2 * z, 0.5 + 0.2 * x + 0.9 * y + 0.25 * z,
              -0.3 + 0.1 * x - 0.15 * y + 1.3 * z);
}

// Kind 1 gives Taylor and kind 2 Lagrange thickness functions. The undistorted shape is a
// parallelogram, not a rectangle: natural corner (1, 1) lands on (3.5, 3) and (-1, 1) on (-0.5,
// 3).
Model plate_model(int type, bool distorted, int kind = 1) {
    Model m;
    m.type = type;
    const int n = MOD_2D_LE::quad_nodes(type);
    for (int k = 1; k <= n; ++k) {
        const auto q = quad_node(type, k);
        m.nodes.push_back(distorted ? distort2(q[0], q[1]) : v3(1.0 + 2.0 * q[0] + 0.5 * q[1], 3.0 * q[1], 0.0));
    }
    m.sec_type = 101;
    // The thickness runs from -0.1 to 0.15, so its middle is at z = 0.025. A mix-up between the
    // natural coordinate and the real z cannot cancel by symmetry.
    m.sec_nodes = {v3(0, 0, -0.1), v3(0, 0, 0.15)};
    m.kinds.assign(n, kind);
    m.nterms.assign(n, 2);
    return m;
}

// Takes the map as a plain function pointer, so a case can choose distort3 or affine3. No section
// data is set, since solids interpolate in all three directions themselves.
Model solid_model(int type, Vec3 (*map)(double, double, double)) {
    Model m;
    m.type = type;
    const int n = MOD_3D_LE::hex_nodes(type);
    for (int k = 0; k < n; ++k) {
        // HEX_NODE rows count from 0, while nodes in the evaluators and in quad_node count from 1.
        const double* c = MOD_3D_LE::HEX_NODE[k];
        m.nodes.push_back(map(c[0], c[1], c[2]));
    }
    return m;
}

// The beam axis is y, from 0 to L, and the section lies in the x-z plane. Three terms per node are
// enough for a field that is linear over the section.
Model taylor_beam(int type, double L = 2.0) {
    Model m;
    m.type = type;
    m.nodes = beam_nodes(type, L);
    m.sec_type = 201;
    m.sec_nodes = q4_section(0.4, 0.6);
    m.kinds.assign(m.nodes.size(), 1);
    m.nterms.assign(m.nodes.size(), 3);
    return m;
}

// Starts from the Taylor beam and replaces only the kinds and the section; each node then carries
// one block per section corner.
Model lagrange_beam(int type, double L = 2.0) {
    Model m = taylor_beam(type, L);
    m.kinds.assign(m.nodes.size(), 2);
    // a non-rectangular Q4 section
    m.sec_nodes = {v3(-0.2, 0, -0.3), v3(0.25, 0, -0.28), v3(0.22, 0, 0.31), v3(-0.18, 0, 0.27)};
    return m;
}

/// Gradient of a general linear field and of a small rigid rotation.
Mat3 general_gradient() {
    // Filled by rows: i = 5 gives row 2, column 3, value 0.005. The matrix is not symmetric, so a
    // swapped index or a missing transpose changes the expected results.
    Mat3 A;
    const double v[9] = {0.011, -0.004, 0.007, 0.003, -0.009, 0.005, -0.006, 0.002, 0.013};
    for (int i = 0; i < 9; ++i) A(i / 3 + 1, i % 3 + 1) = v[i];
    return A;
}
Mat3 skew(double a, double b, double c) {
    // W times x equals the cross product of (a, b, c) with x. The diagonal keeps its zero start
    // value and the symmetric part vanishes, so the linear strain of this motion is zero.
    Mat3 W;
    W(1, 2) = -c;
    W(2, 1) = c;
    W(1, 3) = b;
    W(3, 1) = -b;
    W(2, 3) = -a;
    W(3, 2) = a;
    return W;
}

// The evaluators take only types and natural coordinates and read the model from module-wide data,
// so state left by one test would reach the next. Clearing on both sides keeps the tests
// independent of their order.
class FunPost : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }
};

} // namespace

// ---------------------------------------------------------------------------
// Position
// ---------------------------------------------------------------------------

TEST_F(FunPost, PositionIsExactAtTheNodesAndIgnoresForeignRows) {
    // Each entry names its own row and column, for example t(27, 3) = 273, so a wrong row or
    // component cannot pass by chance.
    XYZ_TABLE t;
    for (int k = 1; k <= 27; ++k)
        for (int c = 1; c <= 3; ++c) t(k, c) = 10.0 * k + c;
    // line types: node k at its natural coordinate gives row k
    const struct {
        int type;
        // Shorter lists are filled up with zeros; the loop stops at line_nodes, so the filler is
        // not used as a node.
        double s[4];
    } lines[] = {{101, {-1, 1}}, {102, {-1, 0, 1}}, {103, {-1, -1.0 / 3.0, 1.0 / 3.0, 1}}};
    for (const auto& L : lines)
        for (int k = 1; k <= MOD_1D_LE::line_nodes(L.type); ++k)
            expect_vec_near(XYZ_1D(L.type, L.s[k - 1], t), v3(t(k, 1), t(k, 2), t(k, 3)), 1e-12, "line");
    // type 101 at s = 0: midpoint of rows 1 and 2 whatever rows 3, 4 hold
    expect_vec_near(XYZ_1D(101, 0.0, t), v3(16.0, 17.0, 18.0), 1e-12);
    for (int type : {201, 202, 203})
        for (int k = 1; k <= MOD_2D_LE::quad_nodes(type); ++k) {
            const auto q = quad_node(type, k);
            expect_vec_near(XYZ_2D(type, q[0], q[1], t), v3(t(k, 1), t(k, 2), t(k, 3)), 1e-11, "quad");
        }
    for (int type : {301, 302, 303})
        for (int k = 1; k <= MOD_3D_LE::hex_nodes(type); ++k) {
            const double* c = MOD_3D_LE::HEX_NODE[k - 1];
            expect_vec_near(XYZ_3D(type, c[0], c[1], c[2], t), v3(t(k, 1), t(k, 2), t(k, 3)), 1e-11, "hex");
        }
    // Node 27 of the 27 node solid sits at the centre, where the other 26 functions vanish.
    expect_vec_near(XYZ_3D(303, 0, 0, 0, t), v3(t(27, 1), t(27, 2), t(27, 3)), 1e-12);
    // types without shape functions give the origin
    for (int type : {204, 205}) expect_vec_near(XYZ_2D(type, 0.1, 0.2, t), v3(0, 0, 0), 0.0);
    // 101 is a line type handed to the solid evaluator; it must give exact zeros like the solid
    // types that have no functions.
    for (int type : {304, 305, 306, 101}) expect_vec_near(XYZ_3D(type, 0.1, 0.2, 0.3, t), v3(0, 0, 0), 0.0);
}

// ---------------------------------------------------------------------------
// Displacement
// ---------------------------------------------------------------------------

TEST_F(FunPost, DisplacementIsExactAtTheNodes) {
    // Lagrange beam: at element node v and section node s the block itself.
    {
        Model m = lagrange_beam(103);
        // The expected values below are the raw unknowns although the frame is turned, so the
        // displacement unknowns are global components and the evaluator must not rotate them.
        m.R = rotation(0.8, 1, 2, 3);
        m.build();
        m.set_random(11);
        const double eta[4] = {-1, -1.0 / 3.0, 1.0 / 3.0, 1};
        // Section corners run (-1, -1), (1, -1), (1, 1), (-1, 1) in XI and NU; this order must
        // agree with that of the section nodes.
        const double sx[4] = {-1, 1, 1, -1}, sz[4] = {-1, -1, 1, 1};
        for (int v = 1; v <= 4; ++v)
            for (int s = 1; s <= 4; ++s) {
                // first is indexed from 0 by node and by term, but the value it holds is a 1-based
                // position in UNKNOWNS, where the three displacements follow one another.
                const int b = m.first[v - 1][s - 1];
                expect_vec_near(DISP_1D(201, 103, sx[s - 1], eta[v - 1], sz[s - 1]),
                                v3(MOD_DATA::UNKNOWNS(b), MOD_DATA::UNKNOWNS(b + 1), MOD_DATA::UNKNOWNS(b + 2)), 1e-13,
                                "lagrange beam");
            }
    }
    // Taylor beam, order 0 (one term): the axial interpolation of the first blocks.
    {
        Model m = taylor_beam(102);
        // With one term per node the field is constant over the section, so the arbitrary section
        // point (0.37, -0.81) below must not influence the result.
        m.nterms.assign(3, 1);
        m.build();
        m.set_random(5);
        for (int v = 1; v <= 3; ++v) {
            const int b = m.first[v - 1][0];
            // Nodes 1, 2, 3 sit at eta = -1, 0, 1.
            const double eta = v - 2.0;
            expect_vec_near(DISP_1D(201, 102, 0.37, eta, -0.81),
                            v3(MOD_DATA::UNKNOWNS(b), MOD_DATA::UNKNOWNS(b + 1), MOD_DATA::UNKNOWNS(b + 2)), 1e-14);
        }
    }
    // Plate, Lagrange thickness: at node v and thickness node s the block.
    {
        Model m = plate_model(202, true, 2);
        m.build();
        m.set_random(3);
        for (int v = 1; v <= 9; ++v) {
            const auto q = quad_node(202, v);
            for (int s = 1; s <= 2; ++s) {
                const int b = m.first[v - 1][s - 1];
                // Thickness node 1 is the lower end and node 2 the upper one, so at these ends a
                // single block remains.
                expect_vec_near(DISP_2D(101, 202, q[0], q[1], s == 1 ? -1.0 : 1.0),
                                v3(MOD_DATA::UNKNOWNS(b), MOD_DATA::UNKNOWNS(b + 1), MOD_DATA::UNKNOWNS(b + 2)), 1e-13,
                                "plate");
            }
        }
    }
    // Solid: at node v its block.
    for (int type : {301, 302, 303}) {
        Model m = solid_model(type, distort3);
        m.build();
        m.set_random(type);
        for (int v = 1; v <= m.n(); ++v) {
            const double* c = MOD_3D_LE::HEX_NODE[v - 1];
            const int b = m.first[v - 1][0];
            expect_vec_near(DISP_3D(0, type, c[0], c[1], c[2]),
                            v3(MOD_DATA::UNKNOWNS(b), MOD_DATA::UNKNOWNS(b + 1), MOD_DATA::UNKNOWNS(b + 2)), 1e-12,
                            "solid");
        }
    }
}

TEST_F(FunPost, DisplacementReproducesALinearFieldInGlobalAxes) {
    const Mat3 A = general_gradient();
    const Vec3 c = v3(0.3, -0.2, 0.1);
    // The last point is a corner of the natural domain, where mistakes in sign or range are most
    // visible.
    const double pts[][3] = {{0.3, -0.7, 0.5}, {-0.9, 0.2, -0.4}, {1, 1, -1}};
    {
        Model m = taylor_beam(102);
        m.R = rotation(1.1, 0.3, -1, 0.5);
        m.build();
        // u takes a point in element axes and returns a displacement in global axes, which is the
        // convention DISP_1D is compared with.
        const Field u = linear_global_field(A, m.R, c);
        m.set_linear_field(u);
        for (const auto& p : pts) {
            // point: axis position at ETA plus the section point at (XI, NU)
            const Vec3 ax = XYZ_1D(102, p[1], MOD_DATA::XYZ_ELE);
            // The section adds its x and z to the axis point, while y comes from the axis alone.
            const Vec3 sp = XYZ_2D(201, p[0], p[2], MOD_DATA::XYZ_ELE_S);
            expect_vec_near(DISP_1D(201, 102, p[0], p[1], p[2]), u(v3(ax(1) + sp(1), ax(2), ax(3) + sp(3))), 1e-13);
        }
    }
    {
        Model m = plate_model(201, true, 1);
        m.R = rotation(0.4, 1, 1, 0);
        m.build();
        const Field u = linear_global_field(A, m.R, c);
        m.set_linear_field(u);
        for (const auto& p : pts) {
            const Vec3 q = XYZ_2D(201, p[0], p[1], MOD_DATA::XYZ_ELE);
            // The section line supplies the real z: for p[2] = 0.5 it is 0.25 * (-0.1) + 0.75 *
            // 0.15 = 0.0875.
            const double z = XYZ_1D(101, p[2], MOD_DATA::XYZ_ELE_S)(3);
            expect_vec_near(DISP_2D(101, 201, p[0], p[1], p[2]), u(v3(q(1), q(2), z)), 1e-13);
        }
    }
}

TEST_F(FunPost, MixedTaylorAndLagrangeNodesUseTheirOwnSectionFunctions) {
    Model m = lagrange_beam(102);
    // Kinds and term counts are set per node before build, which lays out the unknown blocks from
    // them.
    m.kinds = {1, 2, 1};
    m.nterms = {3, 3, 1};
    m.build();
    const Mat3 A = general_gradient();
    // node 3 has one term: a field constant over the section there
    const Field u = [&](const Vec3& x) { return mul(A, v3(0.0, x(2), 0.0)); };
    m.set_linear_field(u);
    // At eta = 1 the functions of nodes 1 and 2 vanish and node 3 sits at y = 2. The result is
    // twice the second column of A, (-0.008, -0.018, 0.004), whatever the section point.
    const Vec3 d = DISP_1D(201, 102, 0.4, 1.0, -0.6);
    expect_vec_near(d, u(v3(0, 2.0, 0)), 1e-14);
}

// ---------------------------------------------------------------------------
// Strains: rigid motions, linear fields, MITC
// ---------------------------------------------------------------------------

namespace {

// Holds a recipe for the model rather than a built one, because each motion clears the module data
// and must build again.
struct StrainCase {
    const char* name;
    std::function<Model()> make;
    std::function<Voigt6(double, double, double)> eps;
    const char* lock;
};

// Sets the option of all three families at once, so a test need not know which one its evaluator
// reads.
void set_lock(const char* lock) {
    MOD_MANAGEMENT::LOCK_1D = lock;
    MOD_MANAGEMENT::LOCK_2D = lock;
    MOD_MANAGEMENT::LOCK_3D = lock;
}

std::vector<StrainCase> rigid_cases() {
    // Each helper fixes the types and returns a function of the three natural coordinates. The
    // types are captured by value because the returned function outlives the call.
    auto e1 = [](int ts, int te) { return [ts, te](double a, double b, double c) { return EPS_1D(ts, te, a, b, c); }; };
    auto e2 = [](int ts, int te) { return [ts, te](double a, double b, double c) { return EPS_2D(ts, te, a, b, c); }; };
    auto e3 = [](int te) { return [te](double a, double b, double c) { return EPS_3D(0, te, a, b, c); }; };
    std::vector<StrainCase> v;
    // Each option yields six beams, four plates and three solids, 26 cases in all.
    for (const char* lock : {"NONE", "MITC"}) {
        for (int t : {101, 102, 103}) {
            v.push_back({"taylor beam", [t] { return taylor_beam(t); }, e1(201, t), lock});
            v.push_back({"lagrange beam", [t] { return lagrange_beam(t); }, e1(201, t), lock});
        }
        // MITC tying uses the Jacobian of the evaluation point: rigid rotations
        // are strain-free on parallelograms and parallelepipeds
        const bool plain = std::string(lock) == "NONE";
        // Type 203 is left out because it has no MITC scheme and would give zeros for a reason
        // that has nothing to do with rigid motion.
        for (int t : {201, 202}) {
            v.push_back({"taylor plate", [t, plain] { return plate_model(t, plain, 1); }, e2(101, t), lock});
            v.push_back({"lagrange plate", [t, plain] { return plate_model(t, plain, 2); }, e2(101, t), lock});
        }
        for (int t : {301, 302, 303})
            v.push_back({"solid", [t, plain] { return solid_model(t, plain ? distort3 : affine3); }, e3(t), lock});
    }
    return v;
}

} // namespace

TEST_F(FunPost, RigidTranslationsAndSmallRotationsGiveZeroStrain) {
    const double pts[][3] = {{0.1, -0.3, 0.7}, {-0.8, 0.6, -0.2}, {kA, -kA, kA}};
    for (const StrainCase& sc : rigid_cases()) {
        for (int motion = 0; motion < 2; ++motion) {
            // The order matters: clear the state, choose the option, set the frame, build, and
            // only then write the field into the unknowns that build has laid out.
            reset_all();
            set_lock(sc.lock);
            Model m = sc.make();
            // Beams and plates get a turned frame, so the rotation between global unknowns and
            // element strains is exercised too; solids stay in global axes.
            m.R = m.family() == 3 ? Mat3::identity() : rotation(0.7, 1, -2, 0.5);
            m.build();
            // a translation, or a small rotation about an axis through a point
            const Mat3 W = motion == 0 ? Mat3{} : skew(2e-3, -1e-3, 3e-3);
            // Both motions carry the same translation; the second adds the skew gradient W, whose
            // symmetric part is zero.
            m.set_linear_field(linear_global_field(W, m.R, v3(0.4, -0.3, 0.2)));
            for (const auto& p : pts) {
                const Voigt6 e = sc.eps(p[0], p[1], p[2]);
                for (int c = 1; c <= 6; ++c)
                    EXPECT_NEAR(e(c), 0.0, 1e-14)
                        << sc.name << " " << m.type << " " << sc.lock << " motion " << motion << " component " << c;
            }
        }
    }
}

TEST_F(FunPost, LinearFieldGivesExactConstantStrain) {
    // Element-frame strains of a global linear field u = A x: those of R^T A R.
    const Mat3 A = general_gradient();
    const double pts[][3] = {{0.1, -0.3, 0.7}, {-0.8, 0.6, -0.2}, {0.9, 0.95, -0.99}};
    // Pairs each option with a shape on which exactness is expected, since the two options do not
    // share the same limits.
    struct Case {
        const char* lock;
        int type;
        bool distorted;
    };
    // solids: "NONE" on distorted hexahedra, "MITC" on parallelepipeds
    for (const Case& c : {Case{"NONE", 301, true}, Case{"NONE", 302, true}, Case{"NONE", 303, true},
                          Case{"MITC", 301, false}, Case{"MITC", 302, false}, Case{"MITC", 303, false}}) {
        reset_all();
        set_lock(c.lock);
        Model m = solid_model(c.type, c.distorted ? distort3 : affine3);
        m.build();
        m.set_linear_field(linear_global_field(A, m.R, v3(0.1, 0.2, 0.3)));
        // Solids use the identity frame, so the strains of A apply directly. For instance the xz
        // shear is 0.007 - 0.006 = 0.001, the sum of both off-diagonal entries.
        for (const auto& p : pts) expect_voigt_near(EPS_3D(0, c.type, p[0], p[1], p[2]), eng_strain(A), 1e-14, c.lock);
    }
    // beams and plates in a rotated frame, both options
    for (const char* lock : {"NONE", "REDI", "SELI", "MITC"}) {
        // Beams have a straight axis, so one shape serves the four options; the plates below must
        // switch shape for MITC.
        for (int t : {101, 102, 103}) {
            for (bool lag : {false, true}) {
                reset_all();
                set_lock(lock);
                Model m = lag ? lagrange_beam(t) : taylor_beam(t);
                m.R = rotation(1.2, 0.2, 1, -0.4);
                m.build();
                m.set_linear_field(linear_global_field(A, m.R, v3(0.1, 0.2, 0.3)));
                // The gradient is global but the strains are in element axes, so it is turned with
                // R transposed on the left and R on the right.
                const Voigt6 expect = eng_strain(mul(transpose(m.R), mul(A, m.R)));
                for (const auto& p : pts) expect_voigt_near(EPS_1D(201, t, p[0], p[1], p[2]), expect, 1e-14, lock);
            }
        }
        for (int t : {201, 202}) {
            for (int kind : {1, 2}) {
                reset_all();
                set_lock(lock);
                // MITC plates: exact on parallelograms
                Model m = plate_model(t, std::string(lock) != "MITC", kind);
                m.R = rotation(-0.6, 1, 0.3, 0.2);
                m.build();
                m.set_linear_field(linear_global_field(A, m.R, v3(0.1, 0.2, 0.3)));
                const Voigt6 expect = eng_strain(mul(transpose(m.R), mul(A, m.R)));
                for (const auto& p : pts) expect_voigt_near(EPS_2D(101, t, p[0], p[1], p[2]), expect, 1e-14, lock);
            }
        }
    }
}

// Tied strains are interpolated from plain values at the tying points, so both options must agree
// there for any field. Random unknowns are used because a linear field would agree everywhere and
// prove nothing.
TEST_F(FunPost, MitcEqualsPlainAtTheTyingPoints) {
    // Beams: the two axial shear strains at the tying points of the 3- and 4-node beams.
    for (int t : {102, 103}) {
        reset_all();
        Model m = lagrange_beam(t);
        m.R = rotation(0.5, 1, 1, 1);
        m.build();
        m.set_random(t);
        // The 3 node beam ties at two Gauss points and the 4 node beam at three, one point fewer
        // than nodes in each case.
        const std::vector<double> tp = t == 102 ? std::vector<double>{-kA, kA} : std::vector<double>{-kB, 0.0, kB};
        for (double eta : tp) {
            set_lock("NONE");
            const Voigt6 plain = EPS_1D(201, t, 0.3, eta, -0.4);
            set_lock("MITC");
            const Voigt6 mitc = EPS_1D(201, t, 0.3, eta, -0.4);
            // All six components are compared, so the strains that are not tied must also stay as
            // they were.
            expect_voigt_near(mitc, plain, 1e-12, "beam");
        }
        // between tying points the shear strains differ (the test is not trivial)
        set_lock("NONE");
        // Component 5 is the yz shear, one of the two that involve the beam axis y. At eta = 0.9,
        // away from the tying points, the interpolation must show.
        const double g = EPS_1D(201, t, 0.3, 0.9, -0.4)(5);
        set_lock("MITC");
        EXPECT_GT(std::abs(EPS_1D(201, t, 0.3, 0.9, -0.4)(5) - g), 1e-6);
    }
    // 9-node plate: group 2 points carry exx and gxz, group 3 eyy and gyz, (+-a, +-a) gxy.
    {
        Model m = plate_model(202, true, 2);
        m.build();
        m.set_random(9);
        // Returns the plain strains first and the MITC strains second at the same point, and
        // leaves the option on MITC.
        auto both = [](double x, double y) {
            set_lock("NONE");
            const Voigt6 p = EPS_2D(101, 202, x, y, 0.3);
            set_lock("MITC");
            return std::make_pair(p, EPS_2D(101, 202, x, y, 0.3));
        };
        // Two positions in x by three in y. The thickness strain, component 3, is checked along
        // with the two tied ones.
        for (double x : {-kA, kA})
            for (double y : {-kB, 0.0, kB}) {
                auto [p, q] = both(x, y);
                EXPECT_NEAR(q(1), p(1), 1e-12);
                EXPECT_NEAR(q(4), p(4), 1e-12);
                EXPECT_NEAR(q(3), p(3), 1e-12);
            }
        // The mirrored set, three positions in x by two in y, for the strains that belong to the
        // other direction.
        for (double x : {-kB, 0.0, kB})
            for (double y : {-kA, kA}) {
                auto [p, q] = both(x, y);
                EXPECT_NEAR(q(2), p(2), 1e-12);
                EXPECT_NEAR(q(5), p(5), 1e-12);
            }
        // The in-plane shear has its own two by two set, as it is reduced in both directions.
        for (double x : {-kA, kA})
            for (double y : {-kA, kA}) {
                auto [p, q] = both(x, y);
                EXPECT_NEAR(q(6), p(6), 1e-12);
            }
    }
    // 20- and 27-node solids, distorted: the shear strains at the eight tying points.
    for (int t : {302, 303}) {
        reset_all();
        Model m = solid_model(t, distort3);
        m.build();
        m.set_random(t + 1);
        for (double x : {-kA, kA})
            for (double y : {-kA, kA})
                for (double z : {-kA, kA}) {
                    set_lock("NONE");
                    const Voigt6 p = EPS_3D(0, t, x, y, z);
                    set_lock("MITC");
                    expect_voigt_near(EPS_3D(0, t, x, y, z), p, 1e-11, "solid");
                }
        // Read after the last MITC evaluation, which leaves its number of tying points in the
        // module: two per direction, 2 * 2 * 2.
        EXPECT_EQ(MOD_FEM_INTEGRALS::N_TYING, 8);
    }
}

TEST_F(FunPost, MitcOnAFourNodeShapeInterpolatesTheShear) {
    // 2-node beam: the shear strains are constant along the axis, equal to the plain values at the centre.
    Model m = taylor_beam(101);
    m.build();
    m.set_random(1);
    set_lock("NONE");
    // Taken with the plain option at eta = 0, the single tying point of the 2 node beam; the tied
    // shears must repeat these values along the whole axis.
    const Voigt6 centre = EPS_1D(201, 101, 0.2, 0.0, 0.1);
    set_lock("MITC");
    for (double eta : {-1.0, -0.3, 0.8}) {
        const Voigt6 e = EPS_1D(201, 101, 0.2, eta, 0.1);
        EXPECT_NEAR(e(5), centre(5), 1e-13);
        EXPECT_NEAR(e(6), centre(6), 1e-13);
    }
    EXPECT_EQ(MOD_FEM_INTEGRALS::N_TYING, 1);
    // 4-node plate on a parallelogram: gxz linear in eta between its plain values at (0, -1), (0, +1).
    reset_all();
    Model p = plate_model(201, false, 1);
    p.build();
    p.set_random(4);
    set_lock("NONE");
    // Component 4 is the xz shear, sampled at the middle of the two edges y = -1 and y = 1.
    const double lo = EPS_2D(101, 201, 0.0, -1.0, 0.2)(4), hi = EPS_2D(101, 201, 0.0, 1.0, 0.2)(4);
    set_lock("MITC");
    // At y = 0.5 the linear weights are (1 - 0.5) / 2 = 0.25 and (1 + 0.5) / 2 = 0.75. The tied
    // shear does not depend on x, so x = 0.7 may differ from the sampling points.
    EXPECT_NEAR(EPS_2D(101, 201, 0.7, 0.5, 0.2)(4), 0.25 * lo + 0.75 * hi, 1e-13);
    EXPECT_EQ(MOD_FEM_INTEGRALS::N_TYING, 2);
}

TEST_F(FunPost, UnknownLockingOptionsGiveZeroStrains) {
    Model m = solid_model(301, distort3);
    m.build();
    m.set_random(2);
    // Option names are matched with their case; a near miss falls back neither to the plain
    // strains nor to MITC. The random unknowns make sure that zeros do not come from an empty
    // field.
    for (const char* lock : {"mItc", "    ", "nONE", "MiTC"}) {
        set_lock(lock);
        const Voigt6 e = EPS_3D(0, 301, 0.1, 0.2, 0.3);
        for (int c = 1; c <= 6; ++c) EXPECT_EQ(e(c), 0.0) << lock;
    }
    // a 16-node plate has no MITC scheme: zeros under "MITC", plain strains under "NONE"
    reset_all();
    Model p = plate_model(203, false, 1);
    p.build();
    p.set_random(6);
    set_lock("MITC");
    const Voigt6 z = EPS_2D(101, 203, 0.1, 0.2, 0.3);
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(z(c), 0.0);
    set_lock("NONE");
    // Shows that the same unknowns do strain the plate, so the zeros above come from the option.
    EXPECT_NE(EPS_2D(101, 203, 0.1, 0.2, 0.3)(1), 0.0);
}

// ---------------------------------------------------------------------------
// Temperature, potential, field, moisture
// ---------------------------------------------------------------------------

TEST_F(FunPost, TemperatureIsTheFourthUnknownOfEveryBlock) {
    Model m = solid_model(301, distort3);
    // Three displacements and one scalar per block. The size must be set before build, which
    // spaces the blocks by it.
    m.block_size = 4;
    m.build();
    m.set_random(8);
    // The third argument is an offset counted from 0, so 3 is the fourth unknown. With 25 at each
    // node the result is 25 anywhere, because the shape functions add up to 1.
    for (int v = 1; v <= 8; ++v) m.set_block_scalar(v, 1, 3, 25.0);
    // The section argument is an arbitrary number here and must have no effect on a solid.
    EXPECT_NEAR(TEMP_3D(999, 301, 0.3, -0.2, 0.9), 25.0, 1e-13);
    // a plate with Lagrange thickness nodes: linear through the thickness
    reset_all();
    Model p = plate_model(201, true, 2);
    p.block_size = 4;
    p.build();
    for (int v = 1; v <= 4; ++v) {
        p.set_block_scalar(v, 1, 3, 10.0);
        p.set_block_scalar(v, 2, 3, 30.0);
    }
    // At 0.5 the thickness weights are 0.25 and 0.75, so 2.5 + 22.5 = 25.
    EXPECT_NEAR(TEMP_2D(101, 201, 0.3, 0.1, 0.5), 25.0, 1e-13);
    // a Taylor beam with constant-term temperatures only: the axial interpolation
    reset_all();
    Model b = taylor_beam(101);
    b.block_size = 4;
    b.build();
    b.set_block_scalar(1, 1, 3, 4.0);
    b.set_block_scalar(2, 1, 3, 8.0);
    // Axial weights at eta = 0.5 are 0.25 and 0.75, so 1 + 6 = 7; the section point plays no part.
    EXPECT_NEAR(TEMP_1D(201, 101, 0.9, 0.5, -0.7), 7.0, 1e-13);
}

TEST_F(FunPost, PotentialGYGivesTheFieldZeroGZero) {
    const double g = 3.5;
    for (int t : {101, 102, 103}) {
        reset_all();
        // In analysis 121 the potential is the fourth unknown, offset 3. The evaluators choose the
        // slot from this number, so it has to be set after reset_all.
        MOD_MANAGEMENT::ANALYSIS_TYPE = 121;
        Model m = taylor_beam(t, 3.0);
        m.block_size = 4;
        m.build();
        m.set_random(t);
        for (int v = 1; v <= m.n(); ++v) {
            m.set_block_scalar(v, 1, 3, g * m.nodes[v - 1](2));
            // set_random has also filled the section terms of the potential; left in place they
            // would add x and z components to the field.
            for (int k = 2; k <= 3; ++k) m.set_block_scalar(v, k, 3, 0.0);
        }
        for (double eta : {-1.0, -0.2, 0.6}) {
            // The expected field is the plain gradient of the potential, without a change of sign.
            expect_vec_near(ELECTRIC_1D(201, t, 0.3, eta, -0.5), v3(0, g, 0), 1e-13);
            // With L = 3 the axis position is y = 1.5 * (eta + 1). At eta = 0.6 this gives y = 2.4
            // and a potential of 8.4.
            EXPECT_NEAR(VOLT_1D(201, t, 0.3, eta, -0.5), g * 1.5 * (eta + 1.0), 1e-13);
        }
        // other analyses carry no potential
        MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
        EXPECT_EQ(VOLT_1D(201, t, 0.3, 0.1, -0.5), 0.0);
        expect_vec_near(ELECTRIC_1D(201, t, 0.3, 0.1, -0.5), v3(0, 0, 0), 0.0);
    }
    // A potential growing with x over a Lagrange section: positive first component.
    reset_all();
    // Here the block holds a temperature and then the potential, which moves to offset 4. Reading
    // offset 3 would find the uniform 100 and give a zero field.
    MOD_MANAGEMENT::ANALYSIS_TYPE = 131;
    Model m = lagrange_beam(101);
    m.block_size = 5;
    m.build();
    for (int v = 1; v <= 2; ++v)
        for (int s = 1; s <= 4; ++s) {
            m.set_block_scalar(v, s, 3, 100.0); // temperature: not the potential in 131
            // The nodal value is twice the real x of the section corner. The four node section
            // reproduces a linear function even on this skewed shape, so the gradient is 2 at any
            // point.
            m.set_block_scalar(v, s, 4, 2.0 * m.sec_nodes[s - 1](1));
        }
    expect_vec_near(ELECTRIC_1D(201, 101, 0.1, 0.2, 0.3), v3(2.0, 0, 0), 1e-13);
}

TEST_F(FunPost, MoistureIsReadByAnalysisNumber) {
    Model m = lagrange_beam(101);
    m.block_size = 5;
    m.build();
    for (int v = 1; v <= 2; ++v)
        for (int s = 1; s <= 4; ++s) {
            // Two different uniform values mark the two slots, so the result tells directly which
            // offset was read: 3 for analysis 161, 4 for 171 and none for 131.
            m.set_block_scalar(v, s, 3, 0.25);
            m.set_block_scalar(v, s, 4, 0.75);
        }
    MOD_MANAGEMENT::ANALYSIS_TYPE = 161;
    EXPECT_NEAR(HYGRO_1D(201, 101, 0.4, -0.1, 0.9), 0.25, 1e-14);
    MOD_MANAGEMENT::ANALYSIS_TYPE = 171;
    EXPECT_NEAR(HYGRO_1D(201, 101, 0.4, -0.1, 0.9), 0.75, 1e-14);
    MOD_MANAGEMENT::ANALYSIS_TYPE = 131;
    EXPECT_EQ(HYGRO_1D(201, 101, 0.4, -0.1, 0.9), 0.0);
}

// ---------------------------------------------------------------------------
// Boxes
// ---------------------------------------------------------------------------

TEST_F(FunPost, SplitDomainCutsTheCube) {
    BOX cube;
    for (int c = 1; c <= 8; ++c) {
        // Splits the corner number into three bits with NU changing fastest: corner 1 is all low,
        // corner 6 is (1, -1, 1) and corner 8 is all high.
        const int p = (c - 1) / 4, q = ((c - 1) / 2) % 2, r = (c - 1) % 2;
        cube(c, 1) = p ? 1 : -1;
        cube(c, 2) = q ? 1 : -1;
        cube(c, 3) = r ? 1 : -1;
    }
    // Corner 1 holds the three low ends and corner 8 the three high ones, so two entries per
    // direction describe a box. The comparison is exact.
    auto bounds = [](const zuno::Array3<double>& a, int b, int dir, double lo, double hi) {
        EXPECT_EQ(a(1, dir, b), lo) << "box " << b << " dir " << dir;
        EXPECT_EQ(a(8, dir, b), hi) << "box " << b << " dir " << dir;
    };
    // n = 1: the cube itself
    const auto one = SPLIT_DOMAIN(cube, 1);
    // The third extent is the number of boxes, n cubed. ASSERT stops the test before a wrong size
    // could lead to reads outside the array.
    ASSERT_EQ(one.size(3), 1);
    for (int c = 1; c <= 8; ++c)
        for (int d = 1; d <= 3; ++d) EXPECT_EQ(one(c, d, 1), cube(c, d));
    // n = 2: NU fastest, then ETA, then XI
    const auto two = SPLIT_DOMAIN(cube, 2);
    ASSERT_EQ(two.size(3), 8);
    const struct {
        int b;
        double xi, eta, nu; // low ends
    } t2[] = {{1, -1, -1, -1}, {2, -1, -1, 0}, {3, -1, 0, -1}, {5, 0, -1, -1}, {8, 0, 0, 0}};
    // Each sub-box has edge 1. Box 5 is the first one in the upper half of XI, after the four
    // combinations of ETA and NU.
    for (const auto& t : t2) {
        bounds(two, t.b, 1, t.xi, t.xi + 1);
        bounds(two, t.b, 2, t.eta, t.eta + 1);
        bounds(two, t.b, 3, t.nu, t.nu + 1);
    }
    // corner numbering of a sub-box follows the input's: corner 3 is (low, high, low)
    EXPECT_EQ(two(3, 1, 1), -1.0);
    EXPECT_EQ(two(3, 2, 1), 0.0);
    EXPECT_EQ(two(3, 3, 1), -1.0);
    // n = 3: 27 boxes of edge 2/3, the centre box 14 spans -1/3 .. 1/3
    const auto three = SPLIT_DOMAIN(cube, 3);
    ASSERT_EQ(three.size(3), 27);
    // Written as index times edge plus origin instead of -1/3 and 1/3, because bounds compares
    // exactly and another order of operations may round differently.
    const double lo = 1.0 * (2.0 / 3.0) + (-1.0), hi = 2.0 * (2.0 / 3.0) + (-1.0);
    for (int d = 1; d <= 3; ++d) bounds(three, 14, d, lo, hi);
    // the sub-boxes tile the cube: their volumes add up to 8
    double vol = 0.0;
    for (int b = 1; b <= 27; ++b)
        vol +=
            (three(5, 1, b) - three(1, 1, b)) * (three(3, 2, b) - three(1, 2, b)) * (three(2, 3, b) - three(1, 3, b));
    // Each box has volume (2/3) cubed, and 27 of them make 8. Corners 5, 3 and 2 differ from
    // corner 1 in one direction each, which gives the three edges.
    EXPECT_NEAR(vol, 8.0, 1e-14);
    // only row 1, XI of corner 5, ETA of corner 3 and NU of corner 2 are read
    BOX odd = cube;
    // Spoils two entries that the split must not read; the boxes then have to equal those of the
    // clean cube exactly.
    odd(8, 1) = 42;
    odd(4, 2) = -7;
    const auto same = SPLIT_DOMAIN(odd, 2);
    for (int b = 1; b <= 8; ++b)
        for (int c = 1; c <= 8; ++c)
            for (int d = 1; d <= 3; ++d) EXPECT_EQ(same(c, d, b), two(c, d, b));
    // Zero divisions give an empty result, not an error.
    EXPECT_EQ(SPLIT_DOMAIN(cube, 0).size(3), 0);
}

TEST_F(FunPost, SplitMultipliesTheFamilyCounts) {
    MOD_DATA::POST_3D.allocate(15, 12);
    // Selects row 2 of the table, the only one filled below, so the row number must be honoured.
    MOD_POSTPROCESSING::I_POST_3D = 2;
    // The products match three columns per family: 2 * 1 * 4 = 8 in columns 3 to 5, 3 * 3 * 1 = 9
    // in 6 to 8, and 2 * 2 * 5 = 20 in 9 to 11. The 27 in the last column must not enter.
    const int row[12] = {1, 1, 2, 1, 4, 3, 3, 1, 2, 2, 5, 27};
    for (int c = 1; c <= 12; ++c) MOD_DATA::POST_3D(2, c) = row[c - 1];
    MOD_DATA::CONNECTIVITY.allocate(4, 30);
    MOD_DATA::CONNECTIVITY(1, 1) = 102;
    MOD_DATA::CONNECTIVITY(2, 1) = 202;
    MOD_DATA::CONNECTIVITY(3, 1) = 303;
    // A type outside the three families, for which the count is 0.
    MOD_DATA::CONNECTIVITY(4, 1) = 401;
    EXPECT_EQ(SPLIT(1), 8);
    EXPECT_EQ(SPLIT(2), 9);
    EXPECT_EQ(SPLIT(3), 20);
    EXPECT_EQ(SPLIT(4), 0);
    // The connectivity has four rows, so element 5 does not exist and the call must stop the run.
    EXPECT_THROW(SPLIT(5), zuno::RunStop);
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

TEST_F(FunPost, StrainRotationTreatsEngineeringShears) {
    // 45 degrees about z: pure engineering shear gxy = 1 has principal strains +-1/2.
    const Mat3 R = rotation(std::numbers::pi / 4, 0, 0, 1);
    // The tensor shear is half of the engineering one, so 0.5 enters the rotation; treating the 1
    // as a tensor entry would double both normal strains.
    const Voigt6 e = STRAIN_TO_GLB(Voigt6{{0, 0, 0, 0, 0, 1}}, R);
    expect_voigt_near(e, Voigt6{{-0.5, 0.5, 0, 0, 0, 0}}, 1e-15);
    // a normal strain becomes a shear of the same engineering size
    const Voigt6 f = STRAIN_TO_GLB(Voigt6{{1, 0, 0, 0, 0, 0}}, R);
    // The rotated tensor shear is 0.5 and is doubled again on the way out, giving 1.0.
    expect_voigt_near(f, Voigt6{{0.5, 0.5, 0, 0, 0, 1.0}}, 1e-15);
    // a general rotation: the local strains of a global gradient come back to it
    const Mat3 A = general_gradient();
    const Mat3 R2 = rotation(0.9, 1, 2, 3);
    const Voigt6 loc = eng_strain(mul(transpose(R2), mul(A, R2)));
    expect_voigt_near(STRAIN_TO_GLB(loc, R2), eng_strain(A), 1e-16);
    expect_voigt_near(STRAIN_TO_LOC(STRAIN_TO_GLB(loc, R2), R2), loc, 1e-16);
    // stresses rotate as tensors: sigma_G = R sigma_L R^T
    const Voigt6 s{{1, 2, 3, 0.5, -0.25, 0.75}};
    const Voigt6 sg = STRESS_TO_GLB(s, R2);
    // Builds the full symmetric tensor by hand and rotates it, as a reference independent of the
    // Voigt routine. Unlike strains, the shears enter without a factor of one half.
    const Mat3 S = [&] {
        Mat3 M;
        M(1, 1) = 1, M(2, 2) = 2, M(3, 3) = 3, M(1, 3) = M(3, 1) = 0.5, M(2, 3) = M(3, 2) = -0.25,
             M(1, 2) = M(2, 1) = 0.75;
        return mul(R2, mul(M, transpose(R2)));
    }();
    expect_voigt_near(sg, Voigt6{{S(1, 1), S(2, 2), S(3, 3), S(1, 3), S(2, 3), S(1, 2)}}, 1e-15);
    expect_voigt_near(STRESS_TO_LOC(sg, R2), s, 1e-15);
    EXPECT_TRUE(FRAME_IS_GLB("GLB"));
    // Only the exact text counts: lower case, blanks and even one trailing space mean that the
    // frame is not global.
    for (const char* f : {"glb", "Glb", "LOC", "   ", "GLB "}) EXPECT_FALSE(FRAME_IS_GLB(f)) << f;
}

TEST_F(FunPost, LoadTemperatureFollowsTheProfileOfTheThermalLoad) {
    using MOD_DATA::T_LOAD_PAR;
    // no profile: 0
    EXPECT_EQ(LOAD_TEMPERATURE(1, 0.3, 0.4), 0.0);
    // constant
    MOD_DATA::T_COST_FLAG = true;
    T_LOAD_PAR(1) = 50.0;
    EXPECT_EQ(LOAD_TEMPERATURE(1, 0.3, 0.4), 50.0);
    EXPECT_EQ(LOAD_TEMPERATURE(3, 0.3, 0.4), 50.0);
    EXPECT_EQ(LOAD_TEMPERATURE(2, 0.3, 0.4), 0.0); // plates carry no thermal load
    // linear in z replaces the constant: T5 at z0 = T7, T6 at T8
    MOD_DATA::T_LINR_FLAG = true;
    T_LOAD_PAR(5) = 10.0;
    T_LOAD_PAR(6) = 30.0;
    T_LOAD_PAR(7) = -0.5;
    T_LOAD_PAR(8) = 0.5;
    // The first argument is the family and the last one z; the 9.0 for x must have no effect. The
    // slope is 20 per unit of z, so z = 0 gives 20.
    EXPECT_NEAR(LOAD_TEMPERATURE(1, 9.0, -0.5), 10.0, 1e-14);
    EXPECT_NEAR(LOAD_TEMPERATURE(1, 9.0, 0.5), 30.0, 1e-14);
    EXPECT_NEAR(LOAD_TEMPERATURE(3, 9.0, 0.0), 20.0, 1e-14);
    // the disk profile replaces both: 0 at r = T3, the amplitude at r = T4
    // (with a linear profile given too the disk keeps its own amplitude T1)
    MOD_DATA::T_LINR_FLAG = false;
    MOD_DATA::T_DISK_FLAG = true;
    T_LOAD_PAR(1) = 40.0;
    T_LOAD_PAR(3) = 0.1;
    T_LOAD_PAR(4) = 0.5;
    // The radius comes from x and z: sqrt(0.06^2 + 0.08^2) = 0.1, the inner radius. The point
    // (0.3, 0.4) below lies at 0.5, the outer one.
    EXPECT_NEAR(LOAD_TEMPERATURE(1, 0.06, 0.08), 0.0, 1e-13);
    EXPECT_NEAR(LOAD_TEMPERATURE(1, 0.3, 0.4), 40.0, 1e-13);
    // The profile is quadratic in r: at r = 0.3 the ratio (0.3 - 0.1) / (0.5 - 0.1) is 0.5, and
    // its square is 0.25. A linear profile would give 20 instead of 10.
    EXPECT_NEAR(LOAD_TEMPERATURE(1, 0.0, 0.3), 40.0 * 0.25, 1e-13);
    // The constant flag is still set, yet the solid gets 0: the disk flag does not fall back to
    // the constant profile.
    EXPECT_EQ(LOAD_TEMPERATURE(3, 0.3, 0.4), 0.0); // solids have no disk profile
    MOD_DATA::T_LINR_FLAG = true;
    // The linear profile alone would give 28 at z = 0.4, so 40 shows that the disk still wins.
    EXPECT_NEAR(LOAD_TEMPERATURE(1, 0.3, 0.4), 40.0, 1e-13);
}

TEST_F(FunPost, TypesWithoutShapeFunctionsGiveZerosNotNaN) {
    Model m = plate_model(201, false, 1);
    m.build();
    // Non-zero unknowns make sure that the zeros below come from the unsupported types.
    m.set_random(1);
    MOD_MANAGEMENT::LOCK_1D = MOD_MANAGEMENT::LOCK_2D = MOD_MANAGEMENT::LOCK_3D = "NONE";
    // Analysis 121 carries a potential; under another number ELECTRIC_1D could return zero without
    // ever reaching the type.
    MOD_MANAGEMENT::ANALYSIS_TYPE = 121;
    for (int c = 1; c <= 6; ++c) {
        // EXPECT_EQ also catches NaN, because NaN compares unequal to everything, so a division by
        // a zero Jacobian would fail here.
        EXPECT_EQ(EPS_2D(101, 204, 0.1, 0.2, 0.3)(c), 0.0);
        EXPECT_EQ(EPS_3D(0, 304, 0.1, 0.2, 0.3)(c), 0.0);
        EXPECT_EQ(EPS_1D(201, 104, 0.1, 0.2, 0.3)(c), 0.0);
    }
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(DISP_2D(101, 205, 0.1, 0.2, 0.3)(c), 0.0);
        EXPECT_EQ(ELECTRIC_1D(201, 104, 0.1, 0.2, 0.3)(c), 0.0);
    }
}
