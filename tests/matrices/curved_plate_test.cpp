// Plate strips whose elements meet at angles: a faceted quarter ring, an arc
// of curved nine-node plates, folds. Their thickness terms join through the
// fibres of the nodes: the unknowns of one mesh, every rigid motion strain
// free (the stiffness, symmetric to the bit, has exactly the six rigid
// modes), the ring's tip
// deflection converging on the thin-ring closed form, the element's view of
// a rigid motion exact at every point of the thickness, and a fold too sharp
// for a fibre stopped at preprocessing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mod/mod_1d_te.hpp"
#include "mod/mod_2d_le.hpp"
#include "mod/mod_postprocessing.hpp"
#include "mod/plate_fibre.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "solver/sparse_direct.hpp"
#include "stiffness_fixture.hpp"

namespace {

using namespace stiff;
using MOD_MATH::Vec3;
using zuno::test::Model;

constexpr double kR = 1.0, kB = 0.1, kH = 0.01, kE = 2.0e11;

/// Kinematics of the strip's nodes: Taylor terms or a Lagrange thickness mesh.
/// CLASSICAL0 and CLASSICAL_M1: Taylor nodes of the classical orders 0 and
/// -1, whose thickness does not stretch.
enum class Kin { TAYLOR2, TAYLOR3, TAYLOR5, CLASSICAL0, CLASSICAL_M1, LAGRANGE_B3, LAGRANGE_B4, LAGRANGE_OFFSET,
                 LAGRANGE_TWO_B2 };

const char* name(Kin k) {
    switch (k) {
    case Kin::TAYLOR2: return "TE 2";
    case Kin::TAYLOR3: return "TE 3";
    case Kin::TAYLOR5: return "TE 5";
    case Kin::CLASSICAL0: return "TE 0";
    case Kin::CLASSICAL_M1: return "TE -1";
    case Kin::LAGRANGE_B3: return "LE B3";
    case Kin::LAGRANGE_B4: return "LE B4";
    case Kin::LAGRANGE_OFFSET: return "LE B2 from z = 0.2h to 1.2h";
    case Kin::LAGRANGE_TWO_B2: return "LE 2 x B2";
    }
    return "";
}

/// The thickness mesh of the kinematics, in the model; its id.
int32_t thickness(Model& m, Kin k) {
    const double h = kH;
    switch (k) {
    case Kin::TAYLOR2:
    case Kin::TAYLOR3:
    case Kin::TAYLOR5:
    case Kin::CLASSICAL0:
    case Kin::CLASSICAL_M1: return m.expansion({{{0, 0, -h / 2}, {0, 0, h / 2}}, {{101, {1, 2}}}});
    case Kin::LAGRANGE_B3: return m.expansion({{{0, 0, -h / 2}, {0, 0, 0}, {0, 0, h / 2}}, {{102, {1, 2, 3}}}});
    case Kin::LAGRANGE_B4:
        // No node at thickness coordinate 0: the node's own point is a
        // combination of all four.
        return m.expansion({{{0, 0, -h / 2}, {0, 0, -h / 6}, {0, 0, h / 6}, {0, 0, h / 2}}, {{103, {1, 2, 3, 4}}}});
    case Kin::LAGRANGE_OFFSET: return m.expansion({{{0, 0, 0.2 * h}, {0, 0, 1.2 * h}}, {{101, {1, 2}}}});
    case Kin::LAGRANGE_TWO_B2:
        return m.expansion({{{0, 0, -h / 2}, {0, 0, 0}, {0, 0, h / 2}}, {{101, {1, 2}}, {101, {2, 3}}}});
    }
    return 0;
}

double node_kind(Kin k) {
    return k == Kin::TAYLOR2 || k == Kin::TAYLOR3 || k == Kin::TAYLOR5 || k == Kin::CLASSICAL0 || k == Kin::CLASSICAL_M1
               ? 1
               : 2;
}
double node_order(Kin k) {
    switch (k) {
    case Kin::TAYLOR2: return 2;
    case Kin::TAYLOR5: return 5;
    case Kin::CLASSICAL0: return 0;
    case Kin::CLASSICAL_M1: return -1;
    default: return 3;
    }
}

/// A strip of nine-node plates along the polyline of stations (x, z) in the
/// x-z plane, 2n + 1 stations for n elements (element a on stations 2a to
/// 2a + 2), width kB along y, one element across. `seam` repeats the node
/// rows of the element boundaries (nodes of their own at nearly the same
/// points).
void strip(Model& m, const std::vector<std::array<double, 2>>& st, Kin k, bool seam = false) {
    const int32_t v = m.versor(0, 1, 0);
    const int32_t x = thickness(m, k);
    const int n = static_cast<int>(st.size() - 1) / 2;
    std::vector<std::array<int32_t, 3>> first(st.size()), second(st.size());
    for (std::size_t i = 0; i < st.size(); ++i)
        for (int j = 0; j < 3; ++j) {
            first[i][j] = m.node(st[i][0], kB * j / 2, st[i][1], node_kind(k), node_order(k));
            const bool boundary = i % 2 == 0 && i > 0 && i + 1 < st.size();
            // The repeated rows lie 1e-7 off, within the merge distance.
            second[i][j] = seam && boundary
                               ? m.node(st[i][0] + 1e-7, kB * j / 2, st[i][1], node_kind(k), node_order(k))
                               : first[i][j];
        }
    const int o9[9][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {1, 1}};
    for (int a = 0; a < n; ++a) {
        std::vector<int32_t> ids;
        // An element starts on the second copy of its first station's nodes.
        for (const auto& q : o9) ids.push_back(q[0] == 0 ? second[2 * a][q[1]] : first[2 * a + q[0]][q[1]]);
        m.element(202, ids, v, x);
    }
}

/// Stations of a quarter ring of radius kR from (kR, 0) to (0, kR): on the
/// arc (curved elements) or with the mid stations on the chords (facets).
std::vector<std::array<double, 2>> quarter_ring(int n, bool facets) {
    std::vector<std::array<double, 2>> st;
    const double da = (M_PI / 2) / n;
    for (int i = 0; i <= 2 * n; ++i) {
        const double t = da * i / 2;
        if (facets && i % 2 == 1) {
            const double t0 = da * (i - 1) / 2, t1 = da * (i + 1) / 2;
            st.push_back({kR * 0.5 * (std::cos(t0) + std::cos(t1)), kR * 0.5 * (std::sin(t0) + std::sin(t1))});
        } else {
            st.push_back({kR * std::cos(t), kR * std::sin(t)});
        }
    }
    return st;
}

/// Two flat elements of length 1 meeting at a fold: the second turned by
/// `deg` degrees about the shared edge (the angle between the normals).
std::vector<std::array<double, 2>> fold(double deg) {
    const double a = deg * M_PI / 180.0;
    return {{0, 0}, {0.5, 0}, {1, 0}, {1 + 0.5 * std::cos(a), 0.5 * std::sin(a)}, {1 + std::cos(a), std::sin(a)}};
}

/// The thickness direction of node j of element e: its fibre, or the normal.
Vec3 thickness_direction(int32_t e, int32_t j) {
    const auto& el = MOD_DATA::ELEM_INFO(e);
    if (el.NODE(j).FIBRE != 0) return MOD_DATA::PLATE_FIBRES(el.NODE(j).FIBRE);
    Vec3 n;
    for (int c = 1; c <= 3; ++c) n(c) = el.ROT_LOC(3, c);
    return n;
}

/// The unknowns of the rigid motion u(p) = c + r x p of the whole mesh, as
/// the nodes hold it: a Lagrange thickness node at its place, a Taylor
/// node's displacement at its point and the slope r x d along its
/// thickness d (the higher terms 0).
std::vector<double> rigid_motion(const Vec3& c, const Vec3& r) {
    using namespace MOD_DATA;
    std::vector<double> u(static_cast<std::size_t>(N_DOF), 0.0);
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        const auto& el = ELEM_INFO(e);
        for (int32_t j = 1; j <= el.N_NODES_ELE; ++j) {
            const auto& node = el.NODE(j);
            for (int32_t t = 1; t <= node.N_TERMS; ++t) {
                Vec3 w;
                if (node.KIND == 2) {
                    w = MOD_MATH::CROSS_PROD(r, node.S_NODE(t).XYZ_GLB);
                    for (int k = 1; k <= 3; ++k) w(k) += c(k);
                } else if (t == 1) {
                    w = MOD_MATH::CROSS_PROD(r, node.XYZ_GLB);
                    for (int k = 1; k <= 3; ++k) w(k) += c(k);
                } else if (t == 2) {
                    w = MOD_MATH::CROSS_PROD(r, thickness_direction(e, j));
                }
                const int b = block_first(e, j, t);
                for (int k = 0; k < 3; ++k) u[static_cast<std::size_t>(b - 1 + k)] = w.v[k];
            }
        }
    }
    return u;
}

/// The stiffness on the unknowns that the classical tie's penalty does not
/// hold (a diagonal entry of 1e21 or more: such an unknown stays at zero,
/// and its entry would hide every other in a test relative to the largest).
struct FreeStiffness {
    std::vector<int> keep; ///< the unknowns kept, 0-based
    std::vector<double> K; ///< dense, keep.size() square
};

FreeStiffness free_stiffness() {
    const std::vector<double> full = dense(MOD_MATRICES::K_MAT);
    const auto n = static_cast<std::size_t>(MOD_DATA::N_DOF);
    FreeStiffness f;
    for (std::size_t i = 0; i < n; ++i)
        if (full[i * n + i] < zuno::CLASSICAL_PENALTY) f.keep.push_back(static_cast<int>(i));
    const std::size_t m = f.keep.size();
    f.K.resize(m * m);
    for (std::size_t r = 0; r < m; ++r)
        for (std::size_t c = 0; c < m; ++c)
            f.K[r * m + c] = full[static_cast<std::size_t>(f.keep[r]) * n + static_cast<std::size_t>(f.keep[c])];
    return f;
}

/// |K u| over (largest |K entry| times |u|) on the free unknowns: 0 for a
/// motion without strain (the penalty-held components of a rigid motion are 0).
double residual(const FreeStiffness& f, const std::vector<double>& u) {
    const std::size_t m = f.keep.size();
    double big = 0.0, ku2 = 0.0, u2 = 0.0;
    for (double k : f.K) big = std::max(big, std::fabs(k));
    for (std::size_t r = 0; r < m; ++r) {
        double s = 0.0;
        for (std::size_t c = 0; c < m; ++c) s += f.K[r * m + c] * u[static_cast<std::size_t>(f.keep[c])];
        ku2 += s * s;
        u2 += u[static_cast<std::size_t>(f.keep[r])] * u[static_cast<std::size_t>(f.keep[r])];
    }
    return std::sqrt(ku2 / u2) / big;
}

void prepare_strip(const std::vector<std::array<double, 2>>& st, Kin k, const char* lock = "NONE", bool seam = false) {
    StiffRun::locks("NONE", lock, "NONE");
    Model m;
    strip(m, st, k, seam);
    m.commit();
    one_material(kE, 0.0);
    prepare();
}

/// A plane a x + b y + c z + d = 0 of BC.dat.
using Plane = std::array<double, 4>;

/// The rows of BC.dat: one "D-PLANE" per plane, every displacement held at 0.
void d_planes(const std::vector<Plane>& planes) {
    using namespace MOD_DATA;
    N_BC = static_cast<int32_t>(planes.size());
    BC.allocate(N_BC, 14);
    for (int32_t r = 1; r <= N_BC; ++r) {
        BC(r, 1) = 3.0;
        for (int c = 0; c < 4; ++c) BC(r, 2 + c) = planes[static_cast<std::size_t>(r - 1)][c];
        for (int c = 12; c <= 14; ++c) BC(r, c) = 1.0;
    }
}

/// The plane through the line along y at angle t of the arc (the point
/// (kR cos t, kR sin t) of the x-z plane), turned by `tilt` radians from
/// the radial plane about that line.
Plane radial_plane(double t, double tilt) {
    const double nx = -std::sin(t) * std::cos(tilt) + std::cos(t) * std::sin(tilt);
    const double nz = std::cos(t) * std::cos(tilt) + std::sin(t) * std::sin(tilt);
    return {nx, 0.0, nz, -(nx * kR * std::cos(t) + nz * kR * std::sin(t))};
}

} // namespace

// A joined mesh has the unknowns of its points: 3 x 9 = 27 nodes of a strip
// of four elements, each with its terms or thickness nodes of three
// unknowns, whether the element boundaries share node rows or repeat them at
// the same points. Taylor terms of degree two and up join through the fibre
// too. (Before the fibres the Lagrange strip counted its boundary thickness
// nodes twice and stopped as a mechanism at the clamp.)
TEST(CurvedPlate, AStripOnAnArcJoinsItsThicknessTermsAtEveryPoint) {
    struct Case {
        Kin kin;
        int terms;
    };
    for (const Case c : {Case{Kin::TAYLOR3, 3}, Case{Kin::TAYLOR5, 5}, Case{Kin::LAGRANGE_B3, 3},
                         Case{Kin::LAGRANGE_B4, 4}, Case{Kin::LAGRANGE_TWO_B2, 3}})
        for (const bool seam : {false, true}) {
            SCOPED_TRACE(std::string(name(c.kin)) + (seam ? ", repeated node rows" : ""));
            StiffRun run;
            prepare_strip(quarter_ring(4, false), c.kin, "NONE", seam);
            EXPECT_EQ(MOD_DATA::N_DOF, 27 * c.terms * 3);
        }
}

// On an arc the fibre is the radius wherever the mesh is symmetric about it:
// at an element's middle stations (a parabola through three points of a
// circle has the chord's direction at the middle one) and where two
// elements meet (the mean of two mirrored normals). At the ends of the arc
// the element's own surface gives it, within (angle / 2)^3 of the radius.
TEST(CurvedPlate, TheFibreOfAPointOnAnArcIsItsRadiusAndTheThicknessNodesLieAlongIt) {
    StiffRun run;
    const int n = 4;
    prepare_strip(quarter_ring(n, false), Kin::LAGRANGE_B3);
    using namespace MOD_DATA;
    for (int32_t e = 1; e <= N_ELEM; ++e)
        for (int32_t j = 1; j <= 9; ++j) {
            // A middle station of an element lies square to its chord: the
            // element's own normal is the radius there, and it has no fibre.
            const auto& node = ELEM_INFO(e).NODE(j);
            EXPECT_EQ(node.FIBRE == 0, j == 2 || j == 9 || j == 6) << e << " " << j;
            const Vec3 d = thickness_direction(e, j);
            const double rho = std::hypot(node.XYZ_GLB(1), node.XYZ_GLB(3));
            const Vec3 inward{{-node.XYZ_GLB(1) / rho, 0.0, -node.XYZ_GLB(3) / rho}};
            const bool end = std::fabs(node.XYZ_GLB(3)) < 1e-12 || std::fabs(node.XYZ_GLB(1)) < 1e-12;
            const double half = (M_PI / 2) / n / 2;
            EXPECT_LT(zuno::fibre::angle_degrees(d, inward) * M_PI / 180, end ? half * half * half : 1e-12)
                << e << " " << j;
            for (int32_t s = 1; s <= 3; ++s) {
                const double z = EXPANSION(1).EXP_NODES(s, 4);
                for (int c = 1; c <= 3; ++c)
                    EXPECT_NEAR(node.S_NODE(s).XYZ_GLB(c), node.XYZ_GLB(c) + z * d(c), 1e-15) << e << " " << j;
            }
        }
}

// Every rigid motion of a mesh whose plates meet at angles, folds included,
// leaves every plate without strain: the stiffness has the six rigid modes
// and no other zero-energy mode, and K u vanishes to rounding for the three
// translations and the three turns. (Joined by the Taylor terms alone, or
// by the fibre's turn without the plate's own turn about its normal, a turn
// square to the line of a kink strains the plates.) The classical orders
// hold the node's term z along the fibre, which no rigid motion stretches;
// a plate in a coordinate plane next to a fold leaves its tie out there
// too (its penalty of 1e21, taken onto the fibre, buried the stiffness in
// rounding: more zero eigenvalues than six). The unknowns the penalty holds
// where the tied component is a global one are left out of the test.
TEST(CurvedPlate, RigidMotionsOfKinkedAndFoldedStripsAreStrainFree) {
    struct Shape {
        const char* what;
        std::vector<std::array<double, 2>> stations;
    };
    const std::vector<Shape> shapes = {{"quarter ring of 2 facets, 45 degrees apart", quarter_ring(2, true)},
                                       {"quarter ring of 6 facets, 15 degrees apart", quarter_ring(6, true)},
                                       {"fold of 90 degrees", fold(90)},
                                       {"fold of 140 degrees", fold(140)}};
    for (const Shape& s : shapes)
        for (const Kin k : {Kin::TAYLOR2, Kin::TAYLOR3, Kin::TAYLOR5, Kin::CLASSICAL0, Kin::CLASSICAL_M1,
                            Kin::LAGRANGE_B3, Kin::LAGRANGE_B4, Kin::LAGRANGE_OFFSET}) {
            SCOPED_TRACE(std::string(s.what) + ", " + name(k));
            StiffRun run;
            prepare_strip(s.stations, k);
            build_k();
            // The element matrices taken onto the fibres go in mirrored.
            const auto& K = MOD_MATRICES::K_MAT;
            EXPECT_TRUE(zuno::solver::is_symmetric(K.NR, K.ROW_P.data(), K.COL.data(), K.VAL.data()));
            const FreeStiffness f = free_stiffness();
            // The terms of degree four and up of a thin plate have
            // stiffnesses near h^4 of the others: counted among the zeros.
            if (k != Kin::TAYLOR5) {
                const auto w = eigenvalues(f.K, static_cast<int>(f.keep.size()));
                EXPECT_EQ(zero_eigenvalues(w, 1e-13), 6);
            }
            for (int axis = 1; axis <= 3; ++axis) {
                Vec3 e;
                e(axis) = 1.0;
                EXPECT_LT(residual(f, rigid_motion(e, Vec3{})), 1e-14) << "translation " << axis;
                EXPECT_LT(residual(f, rigid_motion(Vec3{}, e)), 1e-14) << "turn " << axis;
            }
        }
}

// A thin quarter ring (R = 1, h = 0.01, b = 0.1, nu = 0) clamped at one end
// and loaded at the other along the radius or the tangent: the thin-ring
// deflections P R^3 pi / (4 EI) and P R^3 (3 pi / 4 - 2) / EI (bending alone;
// extension and shear add 1e-5). The flat elements cut the arc: the error
// falls with the square of the angle between neighbours (n = 8: 1.1 %, n =
// 16: 0.27 % along the radius), at the classical orders as at the others.
// (Joined without the fibres the ring was 50 to 100 times too stiff.)
TEST(CurvedPlate, AQuarterRingConvergesOnTheThinRingDeflection) {
    const double EI = kE * kB * kH * kH * kH / 12.0;
    struct Load {
        const char* what;
        Vec3 P;
        double closed;
    };
    const Load loads[] = {{"radial", Vec3{{0, 0, -1}}, M_PI / 4 / EI}, {"tangential", Vec3{{-1, 0, 0}}, (0.75 * M_PI - 2) / EI}};
    for (const Kin k : {Kin::TAYLOR3, Kin::CLASSICAL0, Kin::CLASSICAL_M1, Kin::LAGRANGE_B3})
        for (const char* lock : {"NONE", "MITC"})
            for (const Load& l : loads) {
                SCOPED_TRACE(std::string(name(k)) + " " + lock + ", " + l.what);
                double error[2] = {0, 0};
                for (const int n : {8, 16}) {
                    StiffRun run;
                    prepare_strip(quarter_ring(n, false), k, lock);
                    build_k();
                    using namespace MOD_DATA;
                    // Clamp: every unknown of the nodes at z = 0; load: the
                    // tip's three nodes, 1/6, 4/6, 1/6, at their point (the
                    // Taylor term 1, the Lagrange mid node).
                    std::vector<int> fixed;
                    std::vector<double> f(static_cast<std::size_t>(N_DOF), 0.0);
                    int probe = 0;
                    for (int32_t e = 1; e <= N_ELEM; ++e)
                        for (int32_t j = 1; j <= 9; ++j) {
                            const auto& node = ELEM_INFO(e).NODE(j);
                            if (std::fabs(node.XYZ_GLB(3)) < 1e-12)
                                for (int d : node_dofs(e, j)) fixed.push_back(d);
                            if (e != N_ELEM || j < 3 || j > 5) continue; // the tip: nodes 3, 4, 5
                            const int b = block_first(e, j, node.KIND == 1 ? 1 : 2);
                            const double wgt = j == 4 ? 4.0 / 6.0 : 1.0 / 6.0;
                            for (int c = 0; c < 3; ++c) f[static_cast<std::size_t>(b - 1 + c)] = wgt * l.P.v[c];
                            if (j == 4) probe = b;
                        }
                    const std::vector<double> x = solve_clamped(fixed, f);
                    double along = 0.0;
                    for (int c = 0; c < 3; ++c) along += x[static_cast<std::size_t>(probe - 1 + c)] * l.P.v[c];
                    error[n == 16] = std::fabs(along / l.closed - 1.0);
                }
                EXPECT_LT(error[1], 0.004);
                EXPECT_GT(error[0], 3.0 * error[1]); // second order in the angle
            }
}

// The element's view of its nodes' terms, as the result files evaluate it:
// under a rigid motion every point of every facet, through the whole
// thickness, moves by c + r x p, and every strain is 0.
TEST(CurvedPlate, ThePointEvaluatorsSeeARigidMotionOfAFacetedStripExactly) {
    const Vec3 c{{0.3, -0.2, 0.5}}, r{{0.7, -0.4, 0.9}};
    for (const Kin k : {Kin::TAYLOR3, Kin::LAGRANGE_B4, Kin::LAGRANGE_TWO_B2})
        for (const char* lock : {"NONE", "MITC"}) {
            SCOPED_TRACE(std::string(name(k)) + " " + lock);
            StiffRun run;
            prepare_strip(quarter_ring(3, true), k, lock);
            using namespace MOD_DATA;
            const std::vector<double> u = rigid_motion(c, r);
            UNKNOWNS.allocate(N_DOF);
            for (int32_t i = 1; i <= N_DOF; ++i) UNKNOWNS(i) = u[static_cast<std::size_t>(i - 1)];
            for (int32_t e = 1; e <= N_ELEM; ++e) {
                IE = e;
                const auto& el = ELEM_INFO(e);
                for (int32_t s = 1; s <= el.N_ELEM_SEC; ++s) {
                    MOD_POSTPROCESSING::ISEC_P = ISE = s;
                    I = 1;
                    zuno::LOAD_XYZ_ELE();
                    zuno::LOAD_XYZ_ELE_S();
                    const int32_t ts = el.NODE(1).S_ELEM(s).SEC_TYPE;
                    for (const double xi : {-1.0, -0.3, 0.8})
                        for (const double eta : {-1.0, 0.4})
                            for (const double nu : {-1.0, 0.2, 1.0}) {
                                // The point: the facet's point plus the
                                // thickness coordinate along the normal.
                                const MOD_2D_LE::V16 N = MOD_2D_LE::TWO_LAG_0(202, xi, eta);
                                const double z = MOD_1D_TE::thickness_point(ts, XYZ_ELE_S, nu);
                                Vec3 p;
                                for (int32_t a = 1; a <= 9; ++a)
                                    for (int q = 1; q <= 3; ++q) p(q) += N(a) * el.NODE(a).XYZ_GLB(q);
                                for (int q = 1; q <= 3; ++q) p(q) += z * el.ROT_LOC(3, q);
                                const Vec3 want = MOD_MATH::CROSS_PROD(r, p);
                                const Vec3 got = MOD_FUN_POST::DISP_2D(ts, 202, xi, eta, nu);
                                for (int q = 1; q <= 3; ++q) EXPECT_NEAR(got(q), want(q) + c(q), 1e-13);
                                const MOD_MATH::Voigt6 eps = MOD_FUN_POST::EPS_2D(ts, 202, xi, eta, nu);
                                for (int q = 1; q <= 6; ++q) EXPECT_NEAR(eps(q), 0.0, 1e-12);
                            }
                }
            }
        }
}

// Plates whose normals differ by 160 degrees at a fold: the fibre of their
// edge, the mean of the normals, makes 80 degrees with each, beyond what a
// plate takes it at. The preprocessing stops naming both elements, the edge
// and the angles.
TEST(CurvedPlate, AFoldTooSharpForAFibreStopsNamingTheElementsTheEdgeAndTheAngle) {
    StiffRun run;
    StiffRun::locks("NONE", "NONE", "NONE");
    Model m;
    strip(m, fold(160), Kin::TAYLOR3);
    m.commit();
    one_material(kE, 0.0);
    const std::string out = zuno::test::preprocess_stop_text();
    // The shared edge holds the third station's nodes, rows 7, 8, 9, whose
    // ends are corners 1 and 7 of element 2.
    EXPECT_NE(out.find("ELEMENT 1 (ROW 1 OF CONNECTIVITY.dat): ITS NORMAL AND THAT OF ITS NEIGHBOUR ELEMENT 2 DIFFER "
                       "BY 160.0 DEGREES ALONG THEIR SHARED EDGE FROM NODE 7 TO NODE 9 (ROWS OF NODES.dat)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("MAKES 80.0 DEGREES WITH THE NORMAL OF THIS ELEMENT (A PLATE TAKES A FIBRE UP TO 75.0 DEGREES"),
              std::string::npos)
        << out;
}

// Two flat plates whose versors differ (their frames turned about the common
// normal) share every Taylor term: a plate's terms are powers of the
// thickness coordinate alone, the same for both. (Joined by the frame, terms
// 4 and 5 of the shared edge's three nodes came apart: 243 unknowns.)
TEST(CurvedPlate, FlatPlatesWhoseFramesTurnAboutTheNormalShareEveryTerm) {
    StiffRun run;
    StiffRun::locks("NONE", "NONE", "NONE");
    Model m;
    const int32_t x = thickness(m, Kin::TAYLOR5);
    const int32_t vx = m.versor(1, 0, 0), vy = m.versor(0, 1, 0);
    int32_t id[5][3];
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j) id[i][j] = m.node(0.5 * i, 0.5 * j, 0.0, 1, 5);
    const int o9[9][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {1, 1}};
    for (int a = 0; a < 2; ++a) {
        std::vector<int32_t> ids;
        for (const auto& q : o9) ids.push_back(id[2 * a + q[0]][q[1]]);
        m.element(202, ids, a == 0 ? vx : vy, x);
    }
    m.commit();
    one_material(kE, 0.0);
    prepare();
    EXPECT_EQ(MOD_DATA::N_DOF, 15 * 5 * 3);
    EXPECT_EQ(MOD_DATA::PLATE_FIBRES.size(), 0u); // flat: no fibres
}

// Symmetry planes through the ends of an arc (z = 0 at the first, x = 0 at
// the last): the mesh's own surface gives the end's fibre within
// (angle / 2)^3 of the radius, a plane through the end takes it into the
// plane, as the arc and its mirror image in the plane would have it: the
// radius, to rounding, and every thickness node on the plane. A plane that
// holds the end but runs 10 degrees across the thickness leaves the fibre
// to the surface; the other points keep theirs, bit for bit.
TEST(CurvedPlate, APlaneThroughTheEndOfAnArcTakesTheEndsFibreIntoThePlane) {
    const int n = 4;
    struct Case {
        const char* what;
        std::vector<Plane> planes;
        bool into_plane;
    };
    const double s10 = std::sin(10.0 * M_PI / 180.0), c10 = std::cos(10.0 * M_PI / 180.0);
    const Case cases[] = {{"planes z = 0 and x = 0", {{0, 0, 1, 0}, {1, 0, 0, 0}}, true},
                          {"the planes scaled and written the other way", {{0, 0, -3, 0}, {0.5, 0, 0, 0}}, true},
                          {"a plane through the first end 10 degrees across the thickness", {{s10, 0, c10, -s10}}, false}};
    for (const Kin k : {Kin::LAGRANGE_B3, Kin::TAYLOR3, Kin::LAGRANGE_OFFSET})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name(k)) + ", " + c.what);
            std::vector<Vec3> free_fibres;
            {
                StiffRun run;
                prepare_strip(quarter_ring(n, false), k);
                for (const Vec3& d : MOD_DATA::PLATE_FIBRES.storage()) free_fibres.push_back(d);
            }
            StiffRun run;
            StiffRun::locks("NONE", "NONE", "NONE");
            Model m;
            strip(m, quarter_ring(n, false), k);
            m.commit();
            one_material(kE, 0.0);
            d_planes(c.planes);
            prepare();
            using namespace MOD_DATA;
            ASSERT_EQ(PLATE_FIBRES.size(), free_fibres.size());
            for (int32_t e = 1; e <= N_ELEM; ++e)
                for (int32_t j = 1; j <= 9; ++j) {
                    const auto& node = ELEM_INFO(e).NODE(j);
                    if (node.FIBRE == 0) continue;
                    const Vec3& d = PLATE_FIBRES(node.FIBRE);
                    const Vec3& before = free_fibres[static_cast<std::size_t>(node.FIBRE - 1)];
                    const bool first = std::fabs(node.XYZ_GLB(3)) < 1e-12, last = std::fabs(node.XYZ_GLB(1)) < 1e-12;
                    const bool taken = c.into_plane ? first || last : false;
                    if (!taken) {
                        for (int q = 1; q <= 3; ++q) EXPECT_EQ(d(q), before(q)) << e << " " << j;
                        continue;
                    }
                    const double rho = std::hypot(node.XYZ_GLB(1), node.XYZ_GLB(3));
                    const Vec3 inward{{-node.XYZ_GLB(1) / rho, 0.0, -node.XYZ_GLB(3) / rho}};
                    EXPECT_GT(zuno::fibre::angle_degrees(before, inward) * M_PI / 180, 1e-4) << e << " " << j;
                    EXPECT_LT(zuno::fibre::angle_degrees(d, inward) * M_PI / 180, 1e-15) << e << " " << j;
                    for (int32_t t = 1; t <= static_cast<int32_t>(node.S_NODE.size()); ++t)
                        EXPECT_LT(std::fabs(node.S_NODE(t).XYZ_GLB(first ? 3 : 1)), 1e-15) << e << " " << j;
                }
        }
}

// A plane that holds an element edge at its nodes' points, while the edge's
// thickness runs nearly in it (within a sine of 0.1), holds the thickness
// whole or the preprocessing stops naming the element, the edge, the record
// and the thickness nodes it misses: a plane turned 2 degrees about the
// line where two elements of the arc meet (whose fibre is the radius, the
// mean of the two sides' normals), and a plane through the end of a flat
// strip that rises by 1 in 20. Planes that hold every thickness node, or
// that run across the thickness, do not stop: the radial plane through that
// line of the arc, and a plane square to the flat strip's surface.
TEST(CurvedPlate, APlaneThatHoldsAnEdgeButMissesItsThicknessNodesStopsNamingThem) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 2>> stations;
        Plane plane;
        Kin kin;
        std::vector<std::string> stop; // empty: the preprocessing goes on
    };
    const std::vector<std::array<double, 2>> rise = {{0, 0}, {0.5, 0.025}, {1, 0.05}};
    const Case cases[] = {
        {"arc, plane turned 2 degrees about the meeting line", quarter_ring(4, false),
         radial_plane(M_PI / 4, 2.0 * M_PI / 180.0), Kin::LAGRANGE_B3,
         {"ELEMENT 2 (ROW 2 OF CONNECTIVITY.dat): ITS EDGE FROM NODE 3 TO NODE 5 (ROWS 13 TO 15 OF NODES.dat) LIES IN "
          "THE PLANE OF RECORD 1 OF BC.dat (D-PLANE), WHICH MISSES THICKNESS NODES 1 AND 3 OF ITS NODE 3 (ROW 13 OF "
          "NODES.dat, AT X, Y, Z = 7.0711E-01, 0.0000E+00, 7.0711E-01); THICKNESS NODES 1 AND 3 OF ITS NODE 4",
          "BY UP TO 1.745E-04 (AND THICKNESS NODES OF 1 MORE EDGES): THE THICKNESS OF THOSE NODES RUNS NEARLY IN "
          "THE PLANE"}},
        {"arc, two thickness nodes off the mid-surface", quarter_ring(4, false),
         radial_plane(M_PI / 4, 2.0 * M_PI / 180.0), Kin::LAGRANGE_OFFSET,
         {"WHICH MISSES THICKNESS NODES 1 AND 2 OF ITS NODE 3 (ROW 13"}},
        {"flat strip rising 1 in 20, plane x = 0 through its end", rise, {1, 0, 0, 0}, Kin::LAGRANGE_B3,
         {"ELEMENT 1 (ROW 1 OF CONNECTIVITY.dat): ITS EDGE FROM NODE 7 TO NODE 1 (ROWS 3 TO 1 OF NODES.dat) LIES IN "
          "THE PLANE OF RECORD 1 OF BC.dat (D-PLANE), WHICH MISSES THICKNESS NODES 1 AND 3 OF ITS NODE 7"}},
        {"arc, the radial plane through the meeting line", quarter_ring(4, false), radial_plane(M_PI / 4, 0.0),
         Kin::LAGRANGE_B3, {}},
        {"flat strip, a plane square to it through its end", rise, {1, 0, 0.05, 0}, Kin::LAGRANGE_B3, {}},
        {"flat strip, its mid-surface as the plane", rise, {-0.05, 0, 1, 0}, Kin::LAGRANGE_B3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StiffRun run;
        Model m;
        strip(m, c.stations, c.kin);
        m.commit();
        one_material(kE, 0.0);
        d_planes({c.plane});
        const std::string out = zuno::test::preprocess_stop_text();
        if (c.stop.empty()) {
            EXPECT_EQ(out, "");
        }
        for (const std::string& text : c.stop) EXPECT_NE(out.find(text), std::string::npos) << out;
    }
}
