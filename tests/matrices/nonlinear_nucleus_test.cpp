// Point matrices and nuclei of the tangent and secant stiffness: the elastic
// limit, the secant as the gradient of the strain energy, the tangent as the
// derivative of the secant internal force, closed-form single-gradient
// cases, and the pair integration against a plain sum over the points.
#include <gtest/gtest.h>

#include <cmath>

#include "integ/nonlinear_strain.hpp"
#include "matrices/nonlinear_stiffness.hpp"
#include "point_eval/fun_post_fixture.hpp"

using namespace fun_post_test;
using zuno::Mat6;
using zuno::nonlinear::Mat9;

namespace {

/// Reproducible values in [-1, 1].
struct Lcg {
    unsigned s;
    double next() {
        s = s * 1103515245u + 12345u;
        return static_cast<double>((s >> 8) % 20001) / 10000.0 - 1.0;
    }
};

/// A full symmetric positive definite 6x6 (every coupling present, as in an
/// angle-ply lamina), M^T M + 2 I, entries of order 1.
Mat6 full_c(unsigned seed) {
    Lcg r{seed};
    double M[6][6];
    for (auto& row : M)
        for (double& v : row) v = r.next();
    Mat6 C;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            double s = i == j ? 2.0 : 0.0;
            for (int k = 0; k < 6; ++k) s += M[k][i] * M[k][j];
            C.a[i][j] = s;
        }
    return C;
}

Mat3 random_h(unsigned seed, double size) {
    Lcg r{seed};
    Mat3 H;
    for (auto& row : H.a)
        for (double& v : row) v = size * r.next();
    return H;
}

double vec(const Mat3& H, int i) { return H.a[i / 3][i % 3]; }

/// Strain energy density W = E^T C E / 2 of the gradient H.
double energy(const Mat3& H, const Mat6& C) {
    const Voigt6 e = MOD_NONLINEAR::green_lagrange(H);
    double w = 0.0;
    for (int p = 0; p < 6; ++p)
        for (int q = 0; q < 6; ++q) w += 0.5 * e.v[p] * C.a[p][q] * e.v[q];
    return w;
}

/// dW/dH by central differences.
Mat3 energy_gradient(const Mat3& H, const Mat6& C, double h = 1e-6) {
    Mat3 g;
    for (int i = 0; i < 9; ++i) {
        Mat3 a = H, b = H;
        a.a[i / 3][i % 3] += h;
        b.a[i / 3][i % 3] -= h;
        g.a[i / 3][i % 3] = (energy(a, C) - energy(b, C)) / (2 * h);
    }
    return g;
}

/// A vec(H).
Mat3 apply(const Mat9& A, const Mat3& H) {
    Mat3 r;
    for (int i = 0; i < 9; ++i) {
        double s = 0.0;
        for (int j = 0; j < 9; ++j) s += A.a[i][j] * vec(H, j);
        r.a[i / 3][i % 3] = s;
    }
    return r;
}

} // namespace

TEST(NonlinearNucleus, ZeroGradientGivesTheElasticPointMatrixWithTheFullConstitutiveMatrix) {
    // psi^T A phi over two displacement fields with gradients H1, H2 is the
    // bilinear form of linear strains: eps(H1)^T C eps(H2), all 36 entries of C.
    const Mat6 C = full_c(3);
    const Mat9 T = zuno::nonlinear::tangent_point_matrix(Mat3{}, C);
    const Mat9 S = zuno::nonlinear::secant_point_matrix(Mat3{}, C);
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const Mat3 H1 = random_h(seed, 1.0), H2 = random_h(seed + 100, 1.0);
        const Voigt6 e1 = eng_strain(H1), e2 = eng_strain(H2);
        double expect = 0.0;
        for (int p = 0; p < 6; ++p)
            for (int q = 0; q < 6; ++q) expect += e1.v[p] * C.a[p][q] * e2.v[q];
        double t = 0.0, s = 0.0;
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j) {
                t += vec(H1, i) * T.a[i][j] * vec(H2, j);
                s += vec(H1, i) * S.a[i][j] * vec(H2, j);
            }
        EXPECT_NEAR(t, expect, 1e-12 * std::abs(expect) + 1e-13);
        EXPECT_NEAR(s, expect, 1e-12 * std::abs(expect) + 1e-13);
    }
}

TEST(NonlinearNucleus, SecantTimesTheGradientIsTheEnergyGradientAndTheTangentItsDerivative) {
    // W(H) = E^T C E / 2 is the strain energy density: the internal force is
    // dW/dH = A_S(H) vec(H), the tangent d/dH of that, a symmetric matrix.
    const Mat6 C = full_c(11);
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const Mat3 H = random_h(seed, 0.4);
        const Mat9 S = zuno::nonlinear::secant_point_matrix(H, C);
        const Mat9 T = zuno::nonlinear::tangent_point_matrix(H, C);
        const Mat3 f = apply(S, H);
        const Mat3 g = energy_gradient(H, C);
        const Mat3 fi = zuno::nonlinear::point_internal_force(H, C);
        for (int i = 0; i < 9; ++i) {
            EXPECT_NEAR(vec(f, i), vec(g, i), 1e-8 * (1.0 + std::abs(vec(g, i)))) << seed << " " << i;
            EXPECT_NEAR(vec(fi, i), vec(f, i), 1e-13 * (1.0 + std::abs(vec(f, i)))) << seed << " " << i;
        }
        // tangent: central difference of A_S(H) vec(H) along every direction
        const double h = 1e-6;
        for (int j = 0; j < 9; ++j) {
            Mat3 a = H, b = H;
            a.a[j / 3][j % 3] += h;
            b.a[j / 3][j % 3] -= h;
            const Mat3 fa = apply(zuno::nonlinear::secant_point_matrix(a, C), a);
            const Mat3 fb = apply(zuno::nonlinear::secant_point_matrix(b, C), b);
            for (int i = 0; i < 9; ++i) {
                const double d = (vec(fa, i) - vec(fb, i)) / (2 * h);
                EXPECT_NEAR(T.a[i][j], d, 1e-7 * (1.0 + std::abs(d))) << seed << " " << i << " " << j;
                EXPECT_NEAR(T.a[i][j], T.a[j][i], 1e-12 * (1.0 + std::abs(d)));
            }
        }
    }
}

TEST(NonlinearNucleus, SingleGradientComponentClosedForms) {
    // Only du/dx = e, only C11 = c: with psi = phi = e_x, K(1,1) of the secant
    // is c (1 + e)(1 + e/2), of the tangent c (1 + e)^2 + c (e + e^2/2);
    // K(2,2) of the tangent holds only the initial stress c (e + e^2/2).
    for (double e : {0.3, -0.2, 1.5}) {
        Mat3 H;
        H(1, 1) = e;
        Mat6 C;
        C(1, 1) = 2.5;
        const Mat9 S = zuno::nonlinear::secant_point_matrix(H, C);
        const Mat9 T = zuno::nonlinear::tangent_point_matrix(H, C);
        const double sig = 2.5 * (e + 0.5 * e * e);
        EXPECT_NEAR(S.a[0][0], 2.5 * (1 + 1.5 * e + 0.5 * e * e), 1e-14);
        EXPECT_NEAR(T.a[0][0], 2.5 * (1 + 3 * e + 1.5 * e * e), 1e-14);
        EXPECT_NEAR(T.a[3][3], sig, 1e-14); // v along x against v along x: stress only
        EXPECT_NEAR(T.a[6][6], sig, 1e-14);
        // the initial stress adds the same to the three directions, nothing across them
        EXPECT_NEAR(T.a[3][0], 0.0, 1e-15);
        EXPECT_NEAR(S.a[3][0], 0.0, 1e-15);
        EXPECT_NEAR(S.a[6][0], 0.0, 1e-15);
    }
}

TEST(NonlinearNucleus, PairIntegrationEqualsThePlainSumOverThePoints) {
    // The pair tables integrate along the axis first and contract the column
    // side's functions; a nucleus must equal the sum over all points of
    // w psi_d A[(a,d),(b,e)] phi_e with psi, phi the nodes' function gradients.
    struct Case {
        int type, kind, nterms;
    };
    for (const Case c : {Case{101, 1, 6}, Case{103, 2, 0}, Case{102, 1, 10}}) {
        reset_all();
        Model m;
        m.type = c.type;
        m.nodes = beam_nodes(c.type, 2.0);
        m.sec_type = 201;
        m.sec_nodes = {v3(-0.2, 0, -0.3), v3(0.25, 0, -0.28), v3(0.22, 0, 0.31), v3(-0.18, 0, 0.27)};
        m.kinds.assign(m.nodes.size(), c.kind);
        m.nterms.assign(m.nodes.size(), c.nterms);
        m.R = rotation(0.4, 1, 1, 0);
        m.build();
        m.set_random(5);
        for (int i = 1; i <= MOD_DATA::N_DOF; ++i) MOD_DATA::UNKNOWNS(i) *= 0.1;
        zuno::nonlinear::BeamPoints pts;
        zuno::nonlinear::tabulate_points(1, 1, zuno::nonlinear::axial_points(c.type), 4, MOD_DATA::XYZ_ELE,
                                         MOD_DATA::XYZ_ELE_S, pts);
        const Mat6 C = full_c(2);
        for (auto kind : {zuno::nonlinear::Kind::TANGENT, zuno::nonlinear::Kind::SECANT}) {
            zuno::nonlinear::PointMatrices A;
            A.build(kind, pts, C);
            const int nn = m.n();
            const int M = c.kind == 1 ? c.nterms : 4;
            for (int I : {1, nn})
                for (int J : {1, nn}) {
                    zuno::nonlinear::PairTables t;
                    t.build(pts, A, I, J, c.kind, M, c.kind, M);
                    for (int tau : {1, M})
                        for (int s : {1, 2, M}) {
                            const Mat3 K = zuno::nonlinear::pair_nucleus(t, tau, s);
                            Mat3 E;
                            for (int sp = 0; sp < pts.nsp; ++sp) {
                                const double *f0, *fx, *fz;
                                pts.functions(c.kind, sp, f0, fx, fz);
                                for (int k = 0; k < pts.npt; ++k) {
                                    const double n0i = pts.n0[4 * k + I - 1], nyi = pts.ny[4 * k + I - 1];
                                    const double n0j = pts.n0[4 * k + J - 1], nyj = pts.ny[4 * k + J - 1];
                                    const double phi[3] = {fx[tau - 1] * n0i, f0[tau - 1] * nyi, fz[tau - 1] * n0i};
                                    const double psi[3] = {fx[s - 1] * n0j, f0[s - 1] * nyj, fz[s - 1] * n0j};
                                    const double w = pts.wsec[sp] * pts.wax[k];
                                    const Mat9& P = A.A[static_cast<std::size_t>(sp) * pts.npt + k];
                                    for (int a = 0; a < 3; ++a)
                                        for (int b = 0; b < 3; ++b)
                                            for (int d = 0; d < 3; ++d)
                                                for (int e = 0; e < 3; ++e)
                                                    E.a[a][b] += w * psi[d] * P.a[3 * a + d][3 * b + e] * phi[e];
                                }
                            }
                            for (int a = 0; a < 3; ++a)
                                for (int b = 0; b < 3; ++b)
                                    EXPECT_NEAR(K.a[a][b], E.a[a][b], 1e-12 * (1.0 + std::abs(E.a[a][b])))
                                        << c.type << " " << I << J << " " << tau << s;
                        }
                }
        }
    }
}
