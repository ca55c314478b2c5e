// Prestress integrals of the geometric stiffness: point counts, uniform
// stress states against the element and section sets (every integrand is a
// polynomial that both rules integrate exactly), partition of unity,
// exchange symmetry, the single stored block and the order limit.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "integ/prestress_integration.hpp"
#include "integ_fixture.hpp"
#include "support/stop.hpp"
#include "test_util.hpp"

using namespace zuno;
using namespace zuno::test;
using MOD_MATH::Voigt6;

namespace {

// The leading 2 marks a Lagrange node. The caller gives the number of functions, which must match
// the section element: 4 on a 201 section, 9 on a 202.
ExpansionNode lagrange(int count, int order = 1) { return {2, order, count}; }
// The leading 1 marks a Taylor node. The count is the number of monomials in two variables up to
// the order, so order 1 gives 3, order 2 gives 6 and order 3 gives 10. The tests use this count as
// the side of the block they check.
ExpansionNode taylor(int order) { return {1, order, (order + 1) * (order + 2) / 2}; }

// Shear components come in the order xz, yz, xy, so slot 4 is xz and slot 6 is xy. Swapping two of
// them still compiles and only shows up as wrong expected values.
Voigt6 voigt(double xx, double yy, double zz, double xz, double yz, double xy) {
    Voigt6 s;
    s(1) = xx;
    s(2) = yy;
    s(3) = zz;
    s(4) = xz;
    s(5) = yz;
    s(6) = xy;
    return s;
}

// Holds one object per type for the whole test program. Each call with the same T returns that
// same object with whatever the last integration left in it, so two results of one type cannot be
// kept side by side through it.
template <class T>
T& heap() {
    static const std::unique_ptr<T> p = std::make_unique<T>();
    return *p;
}

} // namespace

TEST(PrestressIntegration, PointCounts) {
    // Counts are per direction: 3 here means 27 points in the solid. A count of 0 is the mark of a
    // type without prestress points, as for 304 and 306.
    EXPECT_EQ(solid_prestress_point_count(301, LockOption::NONE), 3);
    EXPECT_EQ(solid_prestress_point_count(301, LockOption::REDI), 1);
    EXPECT_EQ(solid_prestress_point_count(301, LockOption::SELI), 3);
    EXPECT_EQ(solid_prestress_point_count(301, LockOption::MITC), 3);
    EXPECT_EQ(solid_prestress_point_count(302, LockOption::NONE), 4);
    EXPECT_EQ(solid_prestress_point_count(303, LockOption::REDI), 3);
    EXPECT_EQ(solid_prestress_point_count(304, LockOption::NONE), 0);
    EXPECT_EQ(solid_prestress_point_count(306, LockOption::REDI), 0);
    EXPECT_EQ(beam_prestress_axial_count(101), 3);
    EXPECT_EQ(beam_prestress_axial_count(102), 4);
    EXPECT_EQ(beam_prestress_axial_count(103), 5);
    EXPECT_EQ(beam_prestress_axial_count(201), 0);
    // These are also per direction, so the section takes the square of the count. Both nodes of
    // the pair enter it.
    EXPECT_EQ(beam_prestress_section_count(201, lagrange(4), lagrange(4)), 3);
    EXPECT_EQ(beam_prestress_section_count(202, lagrange(9), lagrange(9)), 4);
    EXPECT_EQ(beam_prestress_section_count(203, lagrange(16), lagrange(16)), 6);
    EXPECT_EQ(beam_prestress_section_count(204, lagrange(3), lagrange(3)), 0);
    EXPECT_EQ(beam_prestress_section_count(201, taylor(2), taylor(1)), 4);
    EXPECT_EQ(beam_prestress_section_count(201, taylor(12), taylor(12)), 19);
    // The orders here add up to 14, fewer than the 24 of the line above, yet the count is higher:
    // 21 against 19. The order-limit test at the end relies on this count being above 20.
    EXPECT_EQ(beam_prestress_section_count(201, taylor(13), taylor(1)), 21);
    std::vector<NaturalPoint> pts;
    beam_prestress_points(3, 4, pts);
    ASSERT_EQ(pts.size(), 36u);
    // ETA outermost, then XI, the axial coordinate innermost.
    EXPECT_EQ(pts[1][0], pts[0][0]);
    // With 4 axial points and 3 section points per direction, the axial coordinate [2] changes at
    // every step, XI [0] after 4 entries and ETA [1] after 12.
    EXPECT_NE(pts[1][2], pts[0][2]);
    EXPECT_NE(pts[4][0], pts[0][0]);
    EXPECT_EQ(pts[12][0], pts[0][0]);
    EXPECT_NE(pts[12][1], pts[0][1]);
    EXPECT_TRUE(builds_geometric_stiffness(167));
    EXPECT_FALSE(builds_geometric_stiffness(103));
}

TEST(PrestressIntegration, SolidUniformStressIsTheWeightedElementSet) {
    // Parallelepipeds (an affine map of the cube): the products of shape
    // derivatives are polynomials both rules integrate exactly.
    const Voigt6 s0 = voigt(3.0, -2.0, 1.5, 0.7, -0.4, 1.1);
    for (int type : {301, 302, 303}) {
        SCOPED_TRACE(type);
        const int nn = MOD_3D_LE::hex_nodes(type);
        XyzTable xyz;
        for (int k = 1; k <= nn; ++k) {
            // HEX_NODE is indexed from 0, while the coordinate table and the node loop count from
            // 1.
            const double* h = MOD_3D_LE::HEX_NODE[k - 1];
            // The cross terms 0.2, 0.1 and -0.15 skew the box, so mixed derivatives in x, y and z
            // contribute. The Jacobian determinant is the constant 0.8 * 0.6 * 0.5 - 0.2 * 0.1 *
            // 0.15 = 0.237, positive, so the element is not inverted.
            xyz(k, 1) = 0.8 * h[0] + 0.2 * h[1] + 1.0;
            xyz(k, 2) = 0.6 * h[1] + 0.1 * h[2];
            xyz(k, 3) = 0.5 * h[2] - 0.15 * h[0] + 2.0;
        }
        auto& set = heap<MOD_FEM_INTEGRALS::SET_3D>();
        fem_integration_3d(type, nn, "NONE", xyz, set);
        const int n = solid_prestress_point_count(type, LockOption::NONE);
        // One stress per point of the full rule, for example 4 * 4 * 4 = 64 for type 302.
        std::vector<Voigt6> sigma(static_cast<std::size_t>(n * n * n), s0);
        auto& out = heap<MOD_FEM_INTEGRALS::STRESS_SET_3D>();
        fem_integration_3d_stiff(type, nn, xyz, n, sigma.data(), out);
        // The tolerance is scaled by the largest entry, because single entries can nearly cancel
        // and would make a bound relative to themselves too tight.
        double big = 0.0;
        for (int l = 1; l <= nn; ++l)
            for (int m = 1; m <= nn; ++m) big = std::max(big, std::fabs(out.INT_3D_SIGMA(l, m)));
        for (int l = 1; l <= nn; ++l)
            for (int m = 1; m <= nn; ++m) {
                // Each normal stress weights one product of equal derivatives. Each shear stress
                // weights both mixed products, since the stress tensor is symmetric: 1.1
                // multiplies NXY + NYX, for instance.
                const double want = s0(1) * set.NXX(l, m) + s0(2) * set.NYY(l, m) + s0(3) * set.NZZ(l, m) +
                                    s0(6) * (set.NXY(l, m) + set.NYX(l, m)) + s0(4) * (set.NXZ(l, m) + set.NZX(l, m)) +
                                    s0(5) * (set.NYZ(l, m) + set.NZY(l, m));
                EXPECT_NEAR(out.INT_3D_SIGMA(l, m), want, 1e-13 * big) << l << ' ' << m;
            }
        EXPECT_TRUE(zero_outside(out.INT_3D_SIGMA, nn, nn));
    }
}

TEST(PrestressIntegration, SolidRowsSumToZeroUnderAnyStressAndTypesWithoutPointsGiveZero) {
    // Distorted H20 with a stress that differs at every point: the shape
    // functions sum to one, so their derivatives sum to zero at each point.
    XyzTable xyz = hex_box(302);
    // The product term makes the map non-affine, so the Jacobian varies within the element. Only x
    // is changed, and from y and z, so the order of the nodes does not matter.
    for (int k = 1; k <= 20; ++k) xyz(k, 1) += 0.1 * xyz(k, 2) * xyz(k, 3);
    const int n = solid_prestress_point_count(302, LockOption::NONE);
    std::vector<Voigt6> sigma;
    // The zero sums hold point by point whatever the weights and stresses, so this test needs no
    // exact integration and the stress may vary freely over the 64 points.
    for (int p = 0; p < n * n * n; ++p)
        sigma.push_back(voigt(std::sin(p), std::cos(2.0 * p), 0.3 * p, 1.0, -0.5 * p, 0.25));
    auto& out = heap<MOD_FEM_INTEGRALS::STRESS_SET_3D>();
    fem_integration_3d_stiff(302, 20, xyz, n, sigma.data(), out);
    for (int l = 1; l <= 20; ++l) {
        // The magnitude is summed along the row only, yet it bounds the column sum too, because
        // the matrix is symmetric, as the next loop checks.
        double row = 0.0, col = 0.0, mag = 0.0;
        for (int m = 1; m <= 20; ++m) {
            row += out.INT_3D_SIGMA(l, m);
            col += out.INT_3D_SIGMA(m, l);
            mag += std::fabs(out.INT_3D_SIGMA(l, m));
        }
        EXPECT_NEAR(row, 0.0, 1e-13 * mag);
        EXPECT_NEAR(col, 0.0, 1e-13 * mag);
    }
    // Symmetric up to rounding.
    for (int l = 1; l <= 20; ++l)
        for (int m = 1; m <= 20; ++m)
            EXPECT_NEAR(out.INT_3D_SIGMA(l, m), out.INT_3D_SIGMA(m, l),
                        1e-13 * (1 + std::fabs(out.INT_3D_SIGMA(l, m))));
    // A tetrahedron has no points: the array is cleared, also the old block.
    fem_integration_3d_stiff(304, 4, xyz, solid_prestress_point_count(304, LockOption::NONE), nullptr, out);
    // An allowed block of 0 by 0 means that the whole array must be zero, including the 20 by 20
    // entries left by the H20 call. With a count of 0 there are no stresses to pass, hence the
    // null pointer.
    EXPECT_TRUE(zero_outside(out.INT_3D_SIGMA, 0, 0));
}

namespace {

struct BeamCase {
    const char* name;
    // The node count must belong to the axis type: 2 for 101, 3 for 102 and 4 for 103.
    int type, nn;
    int sec_type;
    ExpansionNode nI, nJ;
};

/// Beam prestress integrals of pair (I, J) under the uniform stress s0.
void beam_uniform(const BeamCase& c, const XyzTable& xyz, const XyzTable& xyzs, int I, int J, const Voigt6& s0,
                  MOD_ORV_INTEGRALS::BEAM_STRESS_SET& out) {
    // The pair stores pointers to both coordinate tables, so the tables must outlive the
    // integration call.
    BeamPrestressPair pair;
    pair.type = c.type;
    pair.nn = c.nn;
    pair.xyz = &xyz;
    pair.sec_type = c.sec_type;
    pair.xyzs = &xyzs;
    pair.nI = c.nI;
    pair.nJ = c.nJ;
    pair.I = I;
    pair.J = J;
    const int ns = beam_prestress_section_count(c.sec_type, c.nI, c.nJ);
    const int ny = beam_prestress_axial_count(c.type);
    // Section count squared times axial count: the B4 case with the Q9 section needs 4 * 4 * 5 =
    // 80 entries.
    std::vector<Voigt6> sigma(static_cast<std::size_t>(ns * ns * ny), s0);
    orv_integration_3d_beam(pair, ns, ny, sigma.data(), out);
}

} // namespace

TEST(PrestressIntegration, BeamUniformStressIsTheProductOfAxisAndSectionSets) {
    // Under a uniform stress each of the nine terms is an axis integral times
    // a section integral of the existing sets: sigma_xx N00 FXX, sigma_yy NYY
    // F00, sigma_zz N00 FZZ, sigma_xy (N0Y FX0 + NY0 F0X), sigma_xz N00 (FXZ +
    // FZX), sigma_yz (N0Y FZ0 + NY0 F0Z).
    const Voigt6 s0 = voigt(2.0, -3.0, 0.5, 0.8, -1.2, 0.6);
    const XyzTable sq4 = quad_box(201, -0.3, 0.5, -0.2, 0.4, 3);
    const XyzTable sq9 = quad_box(202, -0.3, 0.5, -0.2, 0.4, 3);
    const std::vector<BeamCase> cases = {
        {"B2, Taylor orders 2 and 2", 101, 2, 201, taylor(2), taylor(2)},
        {"B3, Taylor orders 1 and 3", 102, 3, 201, taylor(1), taylor(3)},
        {"B4, Lagrange Q9 section", 103, 4, 202, lagrange(9), lagrange(9)},
        {"B2, Taylor order 2 with a Lagrange Q9 node", 101, 2, 202, taylor(2), lagrange(9)},
    };
    for (const BeamCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The nodes are equally spaced over a length of 1.5, and their number must equal nn.
        const XyzTable xyz = c.nn == 2   ? beam_of({0.0, 1.5})
                             : c.nn == 3 ? beam_of({0.0, 0.75, 1.5})
                                         : beam_of({0.0, 0.5, 1.0, 1.5});
        const XyzTable& xyzs = c.sec_type == 201 ? sq4 : sq9;
        auto& e = heap<MOD_FEM_INTEGRALS::SET_1D>();
        fem_integration_1d(c.type, c.nn, "NONE", xyz, e);
        auto& f = heap<MOD_ORV_INTEGRALS::SECTION_SET>();
        orv_integration_2d(c.sec_type, c.nI, c.nJ, xyzs, f);
        auto& out = heap<MOD_ORV_INTEGRALS::BEAM_STRESS_SET>();
        for (int I = 1; I <= c.nn; ++I)
            for (int J = 1; J <= c.nn; ++J) {
                beam_uniform(c, xyz, xyzs, I, J, s0, out);
                double big = 0.0;
                for (int t = 1; t <= c.nI.count; ++t)
                    for (int s = 1; s <= c.nJ.count; ++s) big = std::max(big, std::fabs(out.at(I, J, t, s)));
                for (int t = 1; t <= c.nI.count; ++t)
                    for (int s = 1; s <= c.nJ.count; ++s) {
                        const double want = s0(1) * e.N00(I, J) * f.FXX(t, s) + s0(2) * e.NYY(I, J) * f.F00(t, s) +
                                            s0(3) * e.N00(I, J) * f.FZZ(t, s) +
                                            s0(6) * (e.N0Y(I, J) * f.FX0(t, s) + e.NY0(I, J) * f.F0X(t, s)) +
                                            s0(4) * e.N00(I, J) * (f.FXZ(t, s) + f.FZX(t, s)) +
                                            s0(5) * (e.N0Y(I, J) * f.FZ0(t, s) + e.NY0(I, J) * f.F0Z(t, s));
                        EXPECT_NEAR(out.at(I, J, t, s), want, 2e-13 * big) << I << J << ' ' << t << ' ' << s;
                    }
                EXPECT_TRUE(zero_outside(out.INT_3D_BEAM_SIGMA, c.nI.count, c.nJ.count));
            }
    }
}

TEST(PrestressIntegration, BeamPairExchangeIsTheTransposeAndOnlyThePairsBlockIsHeld) {
    // A stress that differs at every point: the swapped pair sees the same
    // points, so its block is the transpose.
    const BeamCase c{"B3 Taylor 3", 102, 3, 201, taylor(3), taylor(3)};
    // The middle node sits at 0.4 instead of 0.5, so the axial Jacobian is not constant. The
    // transpose must still hold, because both pairs use the same points.
    const XyzTable xyz = beam_of({0.0, 0.4, 1.0});
    const XyzTable xyzs = quad_box(201, -0.1, 0.2, -0.3, 0.1, 3);
    const int ns = beam_prestress_section_count(201, c.nI, c.nJ), ny = beam_prestress_axial_count(102);
    std::vector<Voigt6> sigma;
    for (int p = 0; p < ns * ns * ny; ++p)
        sigma.push_back(voigt(std::cos(p), 0.1 * p, std::sin(3.0 * p), 0.2, -0.01 * p * p, 1.0 / (1 + p)));
    // Both runs read the same stress array with the same counts. The last member of the pair is
    // the element number that a stop reports.
    auto run = [&](int I, int J, MOD_ORV_INTEGRALS::BEAM_STRESS_SET& out) {
        BeamPrestressPair pair{102, 3, &xyz, 201, &xyzs, c.nI, c.nJ, I, J, 1};
        orv_integration_3d_beam(pair, ns, ny, sigma.data(), out);
    };
    auto& a = heap<MOD_ORV_INTEGRALS::BEAM_STRESS_SET>();
    // A second object is needed because heap() would return the one behind a, and the second run
    // would then overwrite the block of pair (1, 3).
    static MOD_ORV_INTEGRALS::BEAM_STRESS_SET* b = new MOD_ORV_INTEGRALS::BEAM_STRESS_SET;
    run(1, 3, a);
    run(3, 1, *b);
    // Taylor order 3 has 4 * 5 / 2 = 10 terms, so the whole block is compared.
    for (int t = 1; t <= 10; ++t)
        for (int s = 1; s <= 10; ++s)
            EXPECT_NEAR(a.at(1, 3, t, s), b->at(3, 1, s, t), 1e-14 * (1 + std::fabs(a.at(1, 3, t, s))));
    // Asking for another pair's block is a subscript stop.
    test::ConsoleCapture cap;
    // At this point a holds pair (1, 3), so even valid term numbers must be refused for pair (1,
    // 2).
    EXPECT_THROW(a.at(1, 2, 1, 1), RunStop);
    // A smaller pair afterwards leaves nothing of the larger block behind.
    const BeamCase small{"B3 Taylor 1", 102, 3, 201, taylor(1), taylor(1)};
    std::vector<Voigt6> s1(static_cast<std::size_t>(3 * 3 * 4), voigt(1, 1, 1, 0, 0, 0));
    BeamPrestressPair pair{102, 3, &xyz, 201, &xyzs, small.nI, small.nJ, 2, 2, 1};
    orv_integration_3d_beam(pair, 3, 4, s1.data(), a);
    // The earlier block was 10 by 10 and the new one is 3 by 3, so rows and columns 4 to 10 must
    // have been cleared.
    EXPECT_TRUE(zero_outside(a.INT_3D_BEAM_SIGMA, 3, 3));
}

TEST(PrestressIntegration, BeamPairBeyondTheRulesStopsNamingTheElement) {
    const XyzTable xyz = beam_of({0.0, 1.0});
    const XyzTable xyzs = quad_box(201, -0.1, 0.1, -0.1, 0.1, 3);
    BeamPrestressPair pair{101, 2, &xyz, 201, &xyzs, taylor(13), taylor(1), 1, 1, 42};
    const int ns = beam_prestress_section_count(201, pair.nI, pair.nJ);
    // This must abort the test rather than just record a failure: the call below passes no
    // stresses and relies on the stop coming before any are read.
    ASSERT_GT(ns, 20);
    auto& out = heap<MOD_ORV_INTEGRALS::BEAM_STRESS_SET>();
    test::ConsoleCapture cap;
    EXPECT_THROW(orv_integration_3d_beam(pair, ns, 3, nullptr, out), RunStop);
    EXPECT_NE(cap.text().find("Element 42"), std::string::npos) << cap.text();
    EXPECT_NE(cap.text().find("12 at most"), std::string::npos) << cap.text();
}
