// Nuclei of the rotating-frame and prestress matrices: their entries in
// element axes, the same nucleus turned by R K R^T in any frame, skew
// symmetry and symmetry kept to the last bit, the inertial formulations from
// the weighted section set, and the second rotating operator against its
// product table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "integ/integration.hpp"
#include "matrices/builder_loop.hpp"
#include "matrices/rotor_nuclei.hpp"
#include "mod/mod_fem_integrals.hpp"

using namespace zuno;
using MOD_MATH::Mat3;

namespace {

/// A proper rotation: turns about z by a, then about x by b, then about y by c.
Mat3 rotation(double a, double b, double c) {
    MOD_MATH::Vec3 z, x, y;
    z(3) = 1;
    x(1) = 1;
    y(2) = 1;
    auto mul = [](const Mat3& p, const Mat3& q) {
        Mat3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) r.a[i][j] += p.a[i][k] * q.a[k][j];
        return r;
    };
    return mul(MOD_MATH::ROTATION_MAT(c, y), mul(MOD_MATH::ROTATION_MAT(b, x), MOD_MATH::ROTATION_MAT(a, z)));
}

void expect_near(const Mat3& got, const Mat3& want, double tol) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(got(i, j), want(i, j), tol) << i << ' ' << j;
}

/// The matrix with only the given entries set.
Mat3 entries(std::initializer_list<std::tuple<int, int, double>> e) {
    Mat3 m;
    for (const auto& [i, j, v] : e) m(i, j) = v;
    return m;
}

const Mat3 kTurns[] = {Mat3::identity(), rotation(0.3, 0, 0), rotation(0.7, -1.1, 0.4), rotation(2.5, 0.9, -2.0)};

} // namespace

TEST(RotorNuclei, CoriolisAndSofteningInElementAxesThenTurned) {
    const double h = 0.37, rho = 7800.0;
    const double g = 2 * rho * h, v = -rho * h;
    // The element-axis nuclei (Coriolis and spin softening, axial rotor and
    // blade): the nucleus turned to global axes must be R K R^T.
    const Mat3 g_axial = entries({{1, 3, g}, {3, 1, -g}});
    const Mat3 g_blade = entries({{2, 1, g}, {1, 2, -g}});
    const Mat3 k_axial = entries({{1, 1, v}, {3, 3, v}});
    const Mat3 k_blade = entries({{1, 1, v}, {2, 2, v}});
    for (const Mat3& R : kTurns) {
        const Mat3 G = G_CRL_NUC(h, rho, R), GB = G_CRL_NUC_B(h, rho, R);
        const Mat3 K = K_SOFT_NUC(h, rho, R), KB = K_SOFT_NUC_B(h, rho, R);
        expect_near(G, MOD_MATH::NUC_ROT(g_axial, R), 1e-12 * g);
        expect_near(GB, MOD_MATH::NUC_ROT(g_blade, R), 1e-12 * g);
        expect_near(K, MOD_MATH::NUC_ROT(k_axial, R), 1e-12 * rho * h);
        expect_near(KB, MOD_MATH::NUC_ROT(k_blade, R), 1e-12 * rho * h);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(G(i, i), 0.0);
            EXPECT_EQ(GB(i, i), 0.0);
            for (int j = 1; j <= 3; ++j) {
                EXPECT_EQ(G(i, j), -G(j, i)); // skew to the last bit
                EXPECT_EQ(GB(i, j), -GB(j, i));
                EXPECT_EQ(K(i, j), K(j, i)); // symmetric to the last bit
                EXPECT_EQ(KB(i, j), KB(j, i));
            }
        }
        EXPECT_NEAR(K(1, 1) + K(2, 2) + K(3, 3), 2 * v, 1e-12 * rho * h);
    }
    // In element axes the entries are exactly the element-axis nuclei.
    EXPECT_EQ(G_CRL_NUC(h, rho, Mat3::identity()), g_axial);
    EXPECT_EQ(G_CRL_NUC_B(h, rho, Mat3::identity()), g_blade);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(K_SOFT_NUC(h, rho, Mat3::identity())(i, j), k_axial(i, j));
            EXPECT_EQ(K_SOFT_NUC_B(h, rho, Mat3::identity())(i, j), k_blade(i, j));
        }
    // A lamina of density 0 gives nothing.
    EXPECT_EQ(G_CRL_NUC(h, 0.0, kTurns[2]), G_CRL_NUC(0.0, 1.0, kTurns[2]));
}

TEST(RotorNuclei, RotationOperatorIsTheCrossProductWithTheTurnedAxis) {
    // Element axes: e_y x u = (u_z, 0, -u_x).
    EXPECT_EQ(D_RTN_NUC(true, Mat3::identity()), entries({{1, 3, 1.0}, {3, 1, -1.0}}));
    for (const Mat3& R : kTurns) {
        EXPECT_EQ(D_RTN_NUC(false, R), Mat3{});
        const Mat3 D = D_RTN_NUC(true, R);
        expect_near(D, MOD_MATH::NUC_ROT(entries({{1, 3, 1.0}, {3, 1, -1.0}}), R), 1e-15);
        // D u = r x u with r the element y axis in global axes.
        const MOD_MATH::Vec3 r = frame_axis(R, 2);
        MOD_MATH::Vec3 u;
        u(1) = 0.3;
        u(2) = -1.2;
        u(3) = 2.0;
        const MOD_MATH::Vec3 want = MOD_MATH::CROSS_PROD(r, u);
        for (int i = 1; i <= 3; ++i) {
            double du = 0;
            for (int j = 1; j <= 3; ++j) du += D(i, j) * u(j);
            EXPECT_NEAR(du, want(i), 1e-15);
        }
    }
    // A beam turned by 30 degrees about z: its axis (-sin, cos, 0), entries
    // the direction cosines, not +-1.
    const double t = std::acos(-1.0) / 6;
    const Mat3 D = D_RTN_NUC(true, rotation(t, 0, 0));
    EXPECT_NEAR(D(1, 3), std::cos(t), 1e-15);
    EXPECT_NEAR(D(2, 3), std::sin(t), 1e-15);
    EXPECT_NEAR(D(3, 1), -std::cos(t), 1e-15);
    EXPECT_EQ(D(1, 2), 0.0);
}

TEST(RotorNuclei, GeometricStiffnessActsAlikeOnTheThreeDirections) {
    EXPECT_EQ(K_STIFF_NUC(2.5), entries({{1, 1, 2.5}, {2, 2, 2.5}, {3, 3, 2.5}}));
    for (const Mat3& R : kTurns) expect_near(MOD_MATH::NUC_ROT(K_STIFF_NUC(-4.0), R), K_STIFF_NUC(-4.0), 1e-14);
}

namespace {

MOD_ORV_INTEGRALS::WEIGHTED_SET& weighted(int k) {
    static const std::unique_ptr<MOD_ORV_INTEGRALS::WEIGHTED_SET[]> p(new MOD_ORV_INTEGRALS::WEIGHTED_SET[2]);
    return p[k];
}

} // namespace

TEST(RotorNuclei, InertialSofteningOfTaylorTermsIsMinusTheSectionMoments) {
    // Unit square section [0, 1]^2 (global and local coordinates alike),
    // Taylor order 1: terms 1, x, z.
    const XyzTable sq = [] {
        XyzTable q;
        const double c[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            q(k + 1, 1) = c[k][0];
            q(k + 1, 3) = c[k][1];
        }
        return q;
    }();
    const ExpansionNode t1{1, 1, 3};
    auto& w = weighted(0);
    orv_integration_2d_i(201, t1, t1, sq, sq, w);
    EXPECT_NEAR(softening_bracket(w, 2, 2), -1.0 / 3, 1e-15);                // x, x: -int z^2
    EXPECT_NEAR(softening_bracket(w, 3, 3), -1.0 / 3, 1e-15);                // z, z: -int x^2
    EXPECT_NEAR(softening_bracket(w, 2, 3), 0.25, 1e-15);                    // x, z: +int x z
    for (int s = 1; s <= 3; ++s) EXPECT_EQ(softening_bracket(w, 1, s), 0.0); // constant term
    const Mat3 K = K_SOFT_NUC_I(softening_bracket(w, 2, 2), 0.5, 2.0);
    EXPECT_EQ(K, entries({{1, 1, -1.0 / 3}, {2, 2, -1.0 / 3}, {3, 3, -1.0 / 3}}));
}

TEST(RotorNuclei, InertialCoriolisOfTheExchangedPairIsMinusTheTranspose) {
    // Two different Taylor orders on the two nodes of a B3 beam, a section
    // away from the axis: the exchanged pair (J, I, S, TAU) gives minus the
    // transpose in both formulations.
    XyzTable sec;
    const double c[4][2] = {{0.2, -0.1}, {0.7, 0.0}, {0.8, 0.5}, {0.1, 0.4}};
    for (int k = 0; k < 4; ++k) {
        sec(k + 1, 1) = c[k][0];
        sec(k + 1, 3) = c[k][1];
    }
    XyzTable axis;
    axis(2, 2) = 0.5;
    axis(3, 2) = 1.0;
    static MOD_FEM_INTEGRALS::SET_1D* e = new MOD_FEM_INTEGRALS::SET_1D;
    fem_integration_1d(102, 3, "NONE", axis, *e);
    const ExpansionNode a{1, 2, 6}, b{1, 3, 10};
    auto& wab = weighted(0);
    auto& wba = weighted(1);
    orv_integration_2d_i(201, a, b, sec, sec, wab);
    orv_integration_2d_i(201, b, a, sec, sec, wba);
    const double rho = 3.0;
    for (int I = 1; I <= 3; ++I)
        for (int J = 1; J <= 3; ++J)
            for (int tau = 1; tau <= 6; ++tau)
                for (int s = 1; s <= 10; ++s) {
                    const double B = coriolis_bracket(wab, tau, s), Bx = coriolis_bracket(wba, s, tau);
                    const Mat3 G = G_CRL_NUC_I(rho, e->N00(I, J), B);
                    const Mat3 Gx = G_CRL_NUC_I(rho, e->N00(J, I), Bx);
                    const CoriolisGerInput in{rho, e->N00(I, J),      e->N0Y(I, J),     e->NY0(I, J),
                                              B,   wab.F00_Z(tau, s), wab.F00_X(tau, s)};
                    const CoriolisGerInput inx{rho, e->N00(J, I),      e->N0Y(J, I),     e->NY0(J, I),
                                               Bx,  wba.F00_Z(s, tau), wba.F00_X(s, tau)};
                    const Mat3 H = G_CRL_NUC_GER(in), Hx = G_CRL_NUC_GER(inx);
                    for (int p = 1; p <= 3; ++p)
                        for (int q = 1; q <= 3; ++q) {
                            EXPECT_NEAR(G(p, q), -Gx(q, p), 1e-13);
                            EXPECT_NEAR(H(p, q), -Hx(q, p), 1e-13);
                        }
                }
}

TEST(RotorNuclei, SecondRotatingOperatorFollowsItsProductTable) {
    // Random integral values and a full random constitutive matrix: the
    // nucleus in element axes against the nine-product table of each entry.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto& e = MOD_FEM_INTEGRALS::ELEM_1D();
    auto& f = MOD_ORV_INTEGRALS::SECTION();
    const int I = 2, J = 1, tau = 3, s = 5;
    for (auto* m : {&e.N00, &e.N0Y, &e.NY0, &e.NYY, &e.N00R, &e.N0YR, &e.NY0R, &e.NYYR}) (*m)(I, J) = u(gen);
    for (auto* m : {&f.F00, &f.F0X, &f.F0Z, &f.FX0, &f.FZ0, &f.FXZ, &f.FZX, &f.FZZ, &f.FXX}) (*m)(tau, s) = u(gen);
    double c[6][6];
    for (auto& row : c)
        for (double& x : row) x = u(gen);
    auto C = [&](int p, int q) { return c[std::min(p, q) - 1][std::max(p, q) - 1]; };
    const double N00 = e.N00(I, J), N0Y = e.N0Y(I, J), NY0 = e.NY0(I, J), NYY = e.NYY(I, J);
    const double N00R = e.N00R(I, J), N0YR = e.N0YR(I, J), NY0R = e.NY0R(I, J), NYYR = e.NYYR(I, J);
    const double FXX = f.FXX(tau, s), F0X = f.F0X(tau, s), FZX = f.FZX(tau, s), FX0 = f.FX0(tau, s);
    const double F00 = f.F00(tau, s), FZ0 = f.FZ0(tau, s), FXZ = f.FXZ(tau, s), F0Z = f.F0Z(tau, s);
    const double FZZ = f.FZZ(tau, s);
    Mat3 want;
    want(1, 1) = C(1, 1) * FXX * N00 + C(1, 6) * F0X * NY0R + C(1, 4) * FZX * N00 + C(1, 6) * FX0 * N0Y +
                 C(6, 6) * F00 * NYYR + C(4, 6) * FZ0 * N0Y + C(1, 4) * FXZ * N00 + C(4, 6) * F0Z * NY0R +
                 C(4, 4) * FZZ * N00;
    want(1, 2) = C(1, 6) * FXX * N00R + C(1, 2) * F0X * NY0 + C(1, 5) * FZX * N00R + C(6, 6) * FX0 * N0YR +
                 C(2, 6) * F00 * NYY + C(5, 6) * FZ0 * N0YR + C(4, 6) * FXZ * N00R + C(2, 4) * F0Z * NY0 +
                 C(4, 5) * FZZ * N00R;
    want(1, 3) = C(1, 4) * FXX * N00 + C(1, 5) * F0X * NY0R + C(1, 3) * FZX * N00 + C(4, 6) * FX0 * N0Y +
                 C(5, 6) * F00 * NYYR + C(3, 6) * FZ0 * N0Y + C(4, 4) * FXZ * N00 + C(4, 5) * F0Z * NY0R +
                 C(3, 4) * FZZ * N00;
    want(2, 1) = C(1, 6) * FXX * N00 + C(6, 6) * F0X * NY0R + C(4, 6) * FZX * N00 + C(1, 2) * FX0 * N0Y +
                 C(2, 6) * F00 * NYYR + C(2, 4) * FZ0 * N0Y + C(1, 5) * FXZ * N00 + C(5, 6) * F0Z * NY0R +
                 C(4, 5) * FZZ * N00;
    want(2, 2) = C(6, 6) * FXX * N00R + C(2, 6) * F0X * NY0 + C(5, 6) * FZX * N00R + C(2, 6) * FX0 * N0YR +
                 C(2, 2) * F00 * NYY + C(2, 5) * FZ0 * N0YR + C(5, 6) * FXZ * N00R + C(2, 5) * F0Z * NY0 +
                 C(5, 5) * FZZ * N00R;
    want(2, 3) = C(4, 6) * FXX * N00 + C(5, 6) * F0X * NY0R + C(3, 6) * FZX * N00 + C(2, 4) * FX0 * N0Y +
                 C(2, 5) * F00 * NYYR + C(2, 3) * FZ0 * N0Y + C(4, 5) * FXZ * N00 + C(5, 5) * F0Z * NY0R +
                 C(3, 5) * FZZ * N00;
    want(3, 1) = C(1, 4) * FXX * N00 + C(4, 6) * F0X * NY0R + C(4, 4) * FZX * N00 + C(1, 5) * FX0 * N0Y +
                 C(5, 6) * F00 * NYYR + C(4, 5) * FZ0 * N0Y + C(1, 3) * FXZ * N00 + C(3, 6) * F0Z * NY0R +
                 C(3, 4) * FZZ * N00;
    want(3, 2) = C(4, 6) * FXX * N00R + C(2, 4) * F0X * NY0 + C(4, 5) * FZX * N00R + C(5, 6) * FX0 * N0YR +
                 C(2, 5) * F00 * NYY + C(5, 5) * FZ0 * N0YR + C(3, 6) * FXZ * N00R + C(2, 3) * F0Z * NY0 +
                 C(3, 5) * FZZ * N00R;
    want(3, 3) = C(4, 4) * FXX * N00 + C(4, 5) * F0X * NY0R + C(3, 4) * FZX * N00 + C(4, 5) * FX0 * N0Y +
                 C(5, 5) * F00 * NYYR + C(3, 5) * FZ0 * N0Y + C(3, 4) * FXZ * N00 + C(3, 5) * F0Z * NY0R +
                 C(3, 3) * FZZ * N00;
    builder::Integrals sets;
    sets.beam = &e;
    sets.section = &f;
    std::vector<double> ef;
    stiffness::pair_element_factors(stiffness::Branch::BEAM_PLAIN, sets, I, J, ef);
    double fv[9];
    stiffness::expansion_values(stiffness::Branch::BEAM_PLAIN, sets, tau, s, fv);
    for (const Mat3& R : kTurns) {
        stiffness::PairNucleus pn;
        stiffness::pair_nucleus(stiffness::Branch::BEAM_PLAIN, ef.data(), c, R, pn);
        expect_near(C_RTN_NUC(pn, fv), MOD_MATH::NUC_ROT(want, R), 1e-14);
    }
    MOD_FEM_INTEGRALS::reset();
    MOD_ORV_INTEGRALS::reset();
}
