// Element sets of beams, plates and solids.
#include <gtest/gtest.h>

#include "integ_fixture.hpp"

using namespace zuno;
using namespace zuno::test;
using MOD_FEM_INTEGRALS::SET_1D;
using MOD_FEM_INTEGRALS::SET_2D;
using MOD_FEM_INTEGRALS::SET_3D;

namespace {
// An absolute bound about 45 times the double rounding unit near 1, so the integrals must match
// their closed forms to rounding; some larger sums below, such as an area of 6 or a volume of 8,
// use looser bounds.
constexpr double TOL = 1e-14;
// Compares row i with the list from column 1 on, with indices starting at 1 as in the integral
// sets. Columns beyond the end of the list are not looked at, so leftovers there need a separate
// zero_outside check.
template <class M>
void expect_rows(const M& a, int i, std::initializer_list<double> v, double tol = TOL) {
    int j = 1;
    for (double x : v) {
        EXPECT_NEAR(a(i, j), x, tol) << "row " << i << " col " << j;
        ++j;
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Beams
// ---------------------------------------------------------------------------

TEST(FemIntegration1D, TwoNodeBeamClosedForms) {
    // Two lengths keep the powers of L apart: N00 grows with L, NYY with 1/L, and N0Y does not
    // depend on L. A single element of length 1 could not tell them apart.
    for (double L : {2.0, 0.7}) {
        SET_1D s;
        fem_integration_1d(101, 2, "NONE", beam_of({0.0, L}), s);
        expect_rows(s.N00, 1, {L / 3, L / 6});
        expect_rows(s.N00, 2, {L / 6, L / 3});
        expect_rows(s.NYY, 1, {1 / L, -1 / L});
        expect_rows(s.NYY, 2, {-1 / L, 1 / L});
        expect_rows(s.N0Y, 1, {-0.5, 0.5});
        expect_rows(s.N0Y, 2, {-0.5, 0.5});
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) {
                // The equalities are exact, not within TOL: NY0 must be the transpose of N0Y bit
                // for bit, and without a locking option the R sets must carry the same values as
                // the full ones.
                EXPECT_EQ(s.NY0(i, j), s.N0Y(j, i));
                EXPECT_EQ(s.N00R(i, j), s.N00(i, j));
                EXPECT_EQ(s.NYYR(i, j), s.NYY(i, j));
            }
        // The shape functions sum to 1, so all entries of N00 together give the length: L/3 + L/6
        // + L/6 + L/3 = L.
        EXPECT_NEAR(block_sum(s.N00, 2), L, TOL);
    }
}

TEST(FemIntegration1D, LockingOptionsChooseThePointCounts) {
    const XyzTable x = beam_of({0.0, 2.0});
    // Under reduced integration both the full and the R set use one point. There both functions
    // are 1/2 and the weight times the Jacobian is 2, so each entry is 1/2 * 1/2 * 2 = 0.5 instead
    // of 2/3 or 1/3.
    for (const char* lock : {"REDI", "Redi", "redi"}) {
        SET_1D s;
        fem_integration_1d(101, 2, lock, x, s);
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j) {
                EXPECT_NEAR(s.N00(i, j), 0.5, TOL);
                EXPECT_NEAR(s.N00R(i, j), 0.5, TOL);
            }
    }
    // Selective integration splits the two sets: N00 keeps the two-point value L/3 = 2/3, while
    // N00R takes the one-point value 0.5.
    for (const char* lock : {"SELI", "Seli", "seli"}) {
        SET_1D s;
        fem_integration_1d(101, 2, lock, x, s);
        EXPECT_NEAR(s.N00(1, 1), 2.0 / 3, TOL);
        EXPECT_NEAR(s.N00R(1, 1), 0.5, TOL);
    }
    // Any of these options falls back to full integration in both sets. The mixed spelling "reDI"
    // is among them, so matching is not simply case-blind.
    for (const char* lock : {"MITC", "xyz ", "reDI"}) {
        SET_1D s;
        fem_integration_1d(101, 2, lock, x, s);
        EXPECT_NEAR(s.N00(1, 1), 2.0 / 3, TOL);
        EXPECT_NEAR(s.N00R(1, 1), 2.0 / 3, TOL);
    }
    // 4-node beam under SELI: 4 points exact for the cubic products, 3 not
    SET_1D s;
    fem_integration_1d(103, 4, "SELI", beam_of({0, 1, 2, 3}), s);
    // The sums cannot tell the two rules apart: the functions sum to 1 at each point, so both
    // rules return the length 3. Only single entries such as (1,1), a polynomial of degree 6, show
    // the difference.
    EXPECT_NEAR(block_sum(s.N00, 4), 3.0, TOL);
    EXPECT_NEAR(block_sum(s.N00R, 4), 3.0, TOL);
    EXPECT_GT(std::abs(s.N00(1, 1) - s.N00R(1, 1)), 1e-4);
    EXPECT_NEAR(s.N00(1, 1), 3.0 * 8.0 / 105.0, 1e-14); // exact cubic-element mass entry: 8L/105
}

TEST(FemIntegration1D, ThreeNodeBeamClosedForms) {
    const double L = 3.0;
    SET_1D s;
    fem_integration_1d(102, 3, "NONE", beam_of({0, L / 2, L}), s);
    expect_rows(s.N00, 1, {4 * L / 30, 2 * L / 30, -L / 30});
    expect_rows(s.N00, 2, {2 * L / 30, 16 * L / 30, 2 * L / 30});
    expect_rows(s.N00, 3, {-L / 30, 2 * L / 30, 4 * L / 30});
    // Each row of NYY sums to zero because a constant field has no slope: for L = 3 the first row
    // is 7/9 - 8/9 + 1/9.
    expect_rows(s.NYY, 1, {7 / (3 * L), -8 / (3 * L), 1 / (3 * L)});
    expect_rows(s.NYY, 2, {-8 / (3 * L), 16 / (3 * L), -8 / (3 * L)});
    // an off-centre middle node: DETJ varies and 2 points differ from 3
    SET_1D a, b;
    // With the middle node at 1.2 the Jacobian is 1.5 + 0.6 xi, positive over the whole element.
    // Its integral is exact with two or three points, so both sums stay 3, but NYY divides by it
    // and is no longer polynomial, which makes the two rules differ there too.
    fem_integration_1d(102, 3, "NONE", beam_of({0, 1.2, 3}), a);
    fem_integration_1d(102, 3, "REDI", beam_of({0, 1.2, 3}), b);
    EXPECT_NEAR(block_sum(a.N00, 3), 3.0, TOL);
    EXPECT_NEAR(block_sum(b.N00, 3), 3.0, TOL);
    EXPECT_GT(std::abs(a.N00(1, 1) - b.N00(1, 1)), 1e-3);
    EXPECT_GT(std::abs(a.NYY(1, 1) - b.NYY(1, 1)), 1e-3);
}

TEST(FemIntegration1D, SmallerElementLeavesNothingOfTheLarger) {
    SET_1D s;
    // The order matters: the four-node call fills rows and columns 3 and 4 of the same set, and
    // the two-node call must clear them in all eight matrices.
    fem_integration_1d(103, 4, "NONE", beam_of({0, 1, 2, 3}), s);
    fem_integration_1d(101, 2, "NONE", beam_of({0, 2}), s);
    for (auto* a : {&s.N00, &s.N0Y, &s.NY0, &s.NYY, &s.N00R, &s.N0YR, &s.NY0R, &s.NYYR})
        EXPECT_TRUE(zero_outside(*a, 2, 2));
    EXPECT_NEAR(s.N00(1, 1), 2.0 / 3, TOL);
}

TEST(FemIntegration1D, PointEvaluatorAndProgramWideCall) {
    // N_EVAL_1D and FEM_INTEGRATION_1D receive no coordinates, so the element has to be put into
    // the program-wide tables first.
    one_element_model(102, beam_of({0, 1, 2}), 3);
    double detj;
    V4 ni0, niy, nj0, njy;
    N_EVAL_1D(102, 0.0, detj, ni0, niy, nj0, njy);
    EXPECT_DOUBLE_EQ(detj, 1.0);
    // At xi = 0 only the middle function is nonzero. The Jacobian is 1, so the slopes are -0.5, 0
    // and 0.5, all exact in binary, which allows plain equality. The unused fourth slot must be
    // zero.
    EXPECT_EQ(ni0, (V4{{0, 1, 0, 0}}));
    EXPECT_EQ(niy, (V4{{-0.5, 0, 0.5, 0}}));
    EXPECT_EQ(nj0, ni0);
    EXPECT_EQ(njy, niy);
    // The argument-free call takes its locking option from here and leaves its result in
    // ELEM_1D().
    MOD_MANAGEMENT::LOCK_1D = "NONE";
    FEM_INTEGRATION_1D();
    EXPECT_NEAR(block_sum(MOD_FEM_INTEGRALS::ELEM_1D().N00, 3), 2.0, TOL);
    // The result set and the element tables are shared by the whole program, so they are reset to
    // keep this model out of later tests.
    MOD_FEM_INTEGRALS::reset();
    MOD_DATA::reset_elements();
}

// ---------------------------------------------------------------------------
// Plates
// ---------------------------------------------------------------------------

TEST(FemIntegration2D, UnitSquareQ4) {
    const XyzTable sq = quad_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    SET_2D s;
    fem_integration_2d(201, 4, "NONE", sq, s);
    // The entries are products of the one-dimensional values 1/3 (same node) and 1/6 (neighbour):
    // 1/3 * 1/3 = 1/9, 1/3 * 1/6 = 1/18, and 1/6 * 1/6 = 1/36 for the opposite corner 3.
    expect_rows(s.N00, 1, {1.0 / 9, 1.0 / 18, 1.0 / 36, 1.0 / 18});
    EXPECT_NEAR(block_sum(s.N00, 4), 1.0, TOL);
    expect_rows(s.NXX, 1, {1.0 / 3, -1.0 / 3, -1.0 / 6, 1.0 / 6});
    expect_rows(s.NYY, 1, {1.0 / 3, 1.0 / 6, -1.0 / 6, -1.0 / 3});
    // The first letter of a set's name belongs to the row function and the second to the column
    // function. N0X(1,1) is thus the x integral of N dN/dx, -1/2, times the y integral 1/3, giving
    // -1/6.
    expect_rows(s.N0X, 1, {-1.0 / 6, 1.0 / 6, 1.0 / 12, -1.0 / 12});
    expect_rows(s.NX0, 1, {-1.0 / 6, -1.0 / 6, -1.0 / 12, -1.0 / 12});
    expect_rows(s.NXY, 1, {0.25, 0.25, -0.25, -0.25});
    expect_rows(s.NYX, 1, {0.25, -0.25, -0.25, 0.25});
    // Both lists must keep the same order, since entry k of one is compared with entry k of the
    // other.
    const MOD_FEM_INTEGRALS::M16* full[9] = {&s.N00, &s.N0X, &s.N0Y, &s.NX0, &s.NY0, &s.NXX, &s.NXY, &s.NYX, &s.NYY};
    const MOD_FEM_INTEGRALS::M16* twin[9] = {&s.N00R, &s.N0XR, &s.N0YR, &s.NX0R, &s.NY0R,
                                             &s.NXXR, &s.NXYR, &s.NYXR, &s.NYYR};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(*full[k], *twin[k]);
        EXPECT_TRUE(zero_outside(*full[k], 4, 4));
    }
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            EXPECT_EQ(s.NX0(i, j), s.N0X(j, i));
            EXPECT_EQ(s.NY0(i, j), s.N0Y(j, i));
            EXPECT_EQ(s.NXY(i, j), s.NYX(j, i));
        }
}

TEST(FemIntegration2D, LockingOptionsAndOrientation) {
    const XyzTable sq = quad_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    SET_2D r, z, o;
    fem_integration_2d(201, 4, "REDI", sq, r);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            // At the single centre point each function is 1/4 and the area is 1, hence 1/16 for
            // every pair of nodes.
            EXPECT_NEAR(r.N00(i, j), 1.0 / 16, TOL);
            EXPECT_NEAR(r.N00R(i, j), 1.0 / 16, TOL);
        }
    expect_rows(r.NXX, 1, {0.25, -0.25, -0.25, 0.25});
    fem_integration_2d(201, 4, "seli", sq, z);
    EXPECT_NEAR(z.N00(1, 1), 1.0 / 9, TOL);
    EXPECT_NEAR(z.N00R(1, 1), 1.0 / 16, TOL);
    fem_integration_2d(201, 4, "MITC", sq, o);
    EXPECT_NEAR(o.N00R(1, 1), 1.0 / 9, TOL);
    SET_2D cw, rect;
    // Clockwise numbering makes the Jacobian negative, and the sign is carried into the integrals
    // rather than removed: 1/9 becomes -1/9.
    fem_integration_2d(201, 4, "NONE", quad_of({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), cw);
    EXPECT_NEAR(cw.N00(1, 1), -1.0 / 9, TOL);
    EXPECT_NEAR(cw.NXX(1, 1), -1.0 / 3, TOL);
    // Unequal sides expose a swap of x and y: NXX(1,1) is 1/2 * 1/3 = 1/6, whereas NYY(1,1) is 2/3
    // * 1 = 2/3.
    fem_integration_2d(201, 4, "NONE", quad_of({{0, 0}, {2, 0}, {2, 1}, {0, 1}}), rect);
    EXPECT_NEAR(rect.N00(1, 1), 2.0 / 9, TOL);
    EXPECT_NEAR(rect.NXX(1, 1), 1.0 / 6, TOL);
    EXPECT_NEAR(rect.NYY(1, 1), 2.0 / 3, TOL);
}

TEST(FemIntegration2D, NineNodeSquareAndCleanUp) {
    SET_2D s;
    fem_integration_2d(202, 9, "NONE", quad_box(202, 0, 1, 0, 1), s);
    EXPECT_NEAR(block_sum(s.N00, 9), 1.0, TOL);
    // Squares of the three-node beam values at L = 1: (16/30)^2 = 64/225 for the centre node and
    // (4/30)^2 = 4/225 for a corner.
    EXPECT_NEAR(s.N00(9, 9), 64.0 / 225, TOL);
    EXPECT_NEAR(s.N00(1, 1), 4.0 / 225, TOL);
    for (int i = 1; i <= 9; ++i) {
        double row = 0;
        for (int j = 1; j <= 9; ++j) row += s.N0X(i, j);
        EXPECT_NEAR(row, 0.0, TOL);
    }
    SET_2D r;
    fem_integration_2d(202, 9, "REDI", quad_box(202, 0, 1, 0, 1), r);
    // With two points per direction the one-dimensional centre value drops from 8/15 to 4/9 and
    // the end value from 2/15 to 1/9; their squares are 16/81 and 1/81.
    EXPECT_NEAR(r.N00(9, 9), 16.0 / 81, TOL);
    EXPECT_NEAR(r.N00(1, 1), 1.0 / 81, TOL);
    // 16-node element: area and exact mass of an affine element
    SET_2D q;
    fem_integration_2d(203, 16, "NONE", quad_box(203, 0, 2, 0, 3), q);
    EXPECT_NEAR(block_sum(q.N00, 16), 6.0, 1e-13);
    // a 4-node element after the 9-node one, then a triangle
    fem_integration_2d(201, 4, "NONE", quad_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), s);
    EXPECT_TRUE(zero_outside(s.N00, 4, 4));
    EXPECT_TRUE(zero_outside(s.NYYR, 4, 4));
    // For the triangle type the set is cleared and nothing is added, so even the block filled by
    // the four-node call just before must be zero.
    fem_integration_2d(204, 3, "NONE", quad_of({{0, 0}, {1, 0}, {0, 1}}), s);
    EXPECT_TRUE(zero_outside(s.N00, 0, 0));
    EXPECT_TRUE(zero_outside(s.NXXR, 0, 0));
}

// ---------------------------------------------------------------------------
// Solids
// ---------------------------------------------------------------------------

TEST(FemIntegration3D, CubeOfEdgeTwo) {
    SET_3D* s = new SET_3D;
    fem_integration_3d(301, 8, "NONE", hex_box(301), *s);
    // Each direction of length 2 contributes 2/3 for the same node and 1/3 for its neighbour:
    // (2/3)^3 = 8/27, and (1/3)^3 = 1/27 for the opposite corner 7. NXX(1,1) is 1/2 * (2/3)^2 =
    // 2/9.
    EXPECT_NEAR(s->N00(1, 1), 8.0 / 27, TOL);
    EXPECT_NEAR(s->N00(1, 7), 1.0 / 27, TOL);
    EXPECT_NEAR(s->NXX(1, 1), 2.0 / 9, TOL);
    EXPECT_NEAR(block_sum(s->N00, 8), 8.0, 1e-13);
    EXPECT_EQ(s->N00, s->N00R);
    EXPECT_EQ(s->NZZ, s->NZZR);
    fem_integration_3d(301, 8, "REDI", hex_box(301), *s);
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 8; ++j) {
            // One centre point with all functions at 1/8 and a volume of 8 gives 8/64 = 0.125. The
            // x slope there is also 1/8 in size, so NXX(1,1) has the same value.
            EXPECT_NEAR(s->N00(i, j), 0.125, TOL);
            EXPECT_NEAR(s->N00R(i, j), 0.125, TOL);
        }
    EXPECT_NEAR(s->NXX(1, 1), 0.125, TOL);
    fem_integration_3d(301, 8, "SELI", hex_box(301), *s);
    EXPECT_NEAR(s->N00(1, 1), 8.0 / 27, TOL);
    EXPECT_NEAR(s->N00R(1, 1), 0.125, TOL);
    delete s;
}

TEST(FemIntegration3D, IdentitiesOfEverySolidType) {
    // a distorted hexahedron: corners moved off the cube, volume by divergence checks
    for (int type : {301, 302, 303}) {
        XyzTable x = hex_box(type, 1.5, 0.0);
        x(7, 1) += 0.3;
        x(7, 2) += 0.2;
        x(3, 3) -= 0.25;
        SET_3D* s = new SET_3D;
        fem_integration_3d(type, MOD_3D_LE::hex_nodes(type), "NONE", x, *s);
        const int m = MOD_3D_LE::hex_nodes(type);
        // The pointers and the names below must stay in step: the name at k tells the checks which
        // derivative each side of matrix k carries.
        const MOD_FEM_INTEGRALS::M27* A[16] = {&s->N00, &s->N0Y, &s->N0X, &s->N0Z, &s->NX0, &s->NY0, &s->NZ0, &s->NXX,
                                               &s->NXY, &s->NXZ, &s->NYX, &s->NYY, &s->NYZ, &s->NZX, &s->NZY, &s->NZZ};
        const char* name[16] = {"00", "0Y", "0X", "0Z", "X0", "Y0", "Z0", "XX",
                                "XY", "XZ", "YX", "YY", "YZ", "ZX", "ZY", "ZZ"};
        // Finds a matrix by its two letters. The names are closed under swapping the letters, so
        // the transpose lookup below always finds its partner and never reaches the fallback.
        auto find = [&](char a, char b) {
            for (int k = 0; k < 16; ++k)
                if (name[k][0] == a && name[k][1] == b) return A[k];
            return A[0];
        };
        for (int k = 0; k < 16; ++k) {
            EXPECT_TRUE(zero_outside(*A[k], m, m));
            const auto* T = find(name[k][1], name[k][0]);
            for (int i = 1; i <= m; ++i)
                for (int j = 1; j <= m; ++j) ASSERT_EQ((*A[k])(i, j), (*T)(j, i)) << type << " N" << name[k];
            // derivative sides sum to zero over the nodes
            if (name[k][1] != '0')
                for (int i = 1; i <= m; ++i) {
                    double row = 0;
                    for (int j = 1; j <= m; ++j) row += (*A[k])(i, j);
                    EXPECT_NEAR(row, 0.0, 1e-12) << type << " N" << name[k];
                }
        }
        // N0X summed over everything is the integral of d(1)/dx = 0; the sum of
        // N00 is the volume, and sum_ij NXX(i,j) x_i x_j = volume too.
        double vol = block_sum(s->N00, m), q = 0;
        // At each quadrature point the sum of dN_i/dx times x_i is dx/dx = 1, so q adds up the
        // same weights as the volume. This holds on the distorted shape whether or not the rule
        // integrates single entries exactly.
        for (int i = 1; i <= m; ++i)
            for (int j = 1; j <= m; ++j) q += s->NXX(i, j) * x(i, 1) * x(j, 1);
        EXPECT_NEAR(q, vol, 1e-12) << type;
        EXPECT_GT(vol, 0.0);
        delete s;
    }
}

TEST(FemIntegration3D, MirroredScaledAndOtherTypes) {
    SET_3D* s = new SET_3D;
    XyzTable m = hex_box(301);
    // Exchanging nodes 1 to 4 with nodes 5 to 8 turns the element inside out. The Jacobian changes
    // sign, and N00(1,1) becomes -8/27.
    for (int k = 1; k <= 4; ++k)
        for (int c = 1; c <= 3; ++c) std::swap(m(k, c), m(k + 4, c));
    fem_integration_3d(301, 8, "NONE", m, *s);
    EXPECT_NEAR(s->N00(1, 1), -8.0 / 27, TOL);
    // Doubling the edges multiplies the volume by 8 and each derivative by 1/2, so N00 grows by 8
    // and NXX by 8/4 = 2.
    fem_integration_3d(301, 8, "NONE", hex_box(301, 2.0), *s);
    EXPECT_NEAR(s->N00(1, 1), 8 * 8.0 / 27, 1e-13);
    EXPECT_NEAR(s->NXX(1, 1), 2 * 2.0 / 9, 1e-13);
    // a 27-node element, then an 8-node one, then a tetrahedron
    fem_integration_3d(303, 27, "NONE", hex_box(303), *s);
    EXPECT_NEAR(block_sum(s->N00, 27), 8.0, 1e-12);
    fem_integration_3d(301, 8, "NONE", hex_box(301), *s);
    EXPECT_TRUE(zero_outside(s->NZX, 8, 8));
    EXPECT_TRUE(zero_outside(s->N00R, 8, 8));
    fem_integration_3d(304, 4, "NONE", hex_box(301), *s);
    EXPECT_TRUE(zero_outside(s->N00, 0, 0));
    EXPECT_TRUE(zero_outside(s->NZZR, 0, 0));
    delete s;
}
