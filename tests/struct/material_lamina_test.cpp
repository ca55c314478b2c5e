// Laminas: the ply rotation, the stiffness in global axes, the beam and plate
// variants, and the multi-field record turned into the same axes.
#include "material_fixture.hpp"

#include <vector>

using namespace mattest;
using namespace MOD_DATA;
using zuno::MATERIAL_ROT;
namespace mat = zuno::material;

namespace {

using LaminaPass = MaterialTest;

constexpr double kDeg = 6.283185307179586 / 360.0;

// A fully anisotropic-looking orthotropic material (all constants distinct).
const std::array<double, 9> kOrtho = {140.0, 10.0, 12.0, 0.02, 0.35, 0.3, 5.0, 6.0, 3.5};

const std::vector<std::pair<double, double>> kAngles = {{0, 0},    {30, 0},  {0, 30},  {30, 30},
                                                        {17, -63}, {90, 90}, {200, 33}};

Mat3 independent_cosines(double t1_deg, double t2_deg) {
    // Turn by t1 about y carrying x toward z, then by t2 about the new third
    // axis carrying x toward y; row i holds lamina axis i.
    return transpose(mul(turn(2, -t1_deg * kDeg), turn(3, t2_deg * kDeg)));
}

} // namespace

TEST(MaterialRot, ZeroAnglesGiveTheIdentity) {
    double a = 0.0, b = 0.0;
    Mat6 T;
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) T(i, j) = 99.0;
    MATERIAL_ROT(a, b, T);
    EXPECT_EQ(T, Mat6::identity());
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
}

TEST(MaterialRot, AnglesComeBackInRadians) {
    double a = 90.0, b = 30.0;
    Mat6 T;
    MATERIAL_ROT(a, b, T);
    EXPECT_EQ(a, 1.5707963267948966);
    EXPECT_EQ(b, 30.0 * 6.283185307179586 / 360.0);
}

TEST(MaterialRot, TableIsTheEngineeringStrainTransformation) {
    for (const auto& [t1, t2] : kAngles) {
        SCOPED_TRACE(std::to_string(t1) + " " + std::to_string(t2));
        const Mat3 R = independent_cosines(t1, t2);
        const Mat3 Rp = mat::ply_direction_cosines(t1 * kDeg, t2 * kDeg);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_NEAR(Rp(i, j), R(i, j), 1e-15);
        double a = t1, b = t2;
        Mat6 T;
        MATERIAL_ROT(a, b, T);
        const Mat6 G = mat::strain_transform(R);
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) EXPECT_NEAR(T(i, j), G(i, j), 1e-15) << i << "," << j;
        // Against the tensor rule: eps(lamina) = R eps(global) R^T.
        const std::array<double, 6> eg = {0.3, -0.7, 0.2, 0.9, -0.4, 0.6};
        const auto em = voigt_of(mul(mul(R, tensor_of(eg, true)), transpose(R)), true);
        for (int i = 1; i <= 6; ++i) {
            double s = 0.0;
            for (int j = 1; j <= 6; ++j) s += T(i, j) * eg[j - 1];
            EXPECT_NEAR(s, em[i - 1], 1e-14) << i;
        }
    }
}

TEST_F(LaminaPass, ZeroAnglesKeepTheMaterialStiffnessExactly) {
    tables(1, 1);
    ort(1, kOrtho, 1500.0);
    lamina(1, 1, 1);
    run_pass();
    EXPECT_EQ(slice(C_GLB, 1), slice(C_MAT, 1));
    EXPECT_EQ(RHO(1), 1500.0);
    EXPECT_EQ(LAMINATIONS(1, 4), 0.0);
    EXPECT_EQ(LAMINATIONS(1, 5), 0.0);
}

TEST_F(LaminaPass, IsotropicMaterialUnchangedByAnyAngle) {
    tables(1, static_cast<int>(kAngles.size()));
    iso(1, 210.0, 0.3);
    for (std::size_t l = 0; l < kAngles.size(); ++l)
        lamina(static_cast<int>(l + 1), static_cast<double>(l + 1), 1, kAngles[l].first, kAngles[l].second);
    run_pass();
    for (int l = 1; l <= N_LAM; ++l)
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) EXPECT_NEAR(C_GLB(l, i, j), C_MAT(1, i, j), 1e-12) << l << ":" << i << j;
}

TEST_F(LaminaPass, QuarterTurnAboutZSwapsXAndY) {
    tables(1, 1);
    ort(1, kOrtho);
    lamina(1, 1, 1, 0.0, 90.0);
    run_pass();
    auto g = [](int i, int j) { return C_GLB(1, i, j); };
    auto m = [](int i, int j) { return C_MAT(1, i, j); };
    const double tol = 1e-12 * m(1, 1);
    EXPECT_NEAR(g(1, 1), m(2, 2), tol);
    EXPECT_NEAR(g(2, 2), m(1, 1), tol);
    EXPECT_NEAR(g(3, 3), m(3, 3), tol);
    EXPECT_NEAR(g(1, 2), m(1, 2), tol);
    EXPECT_NEAR(g(1, 3), m(2, 3), tol);
    EXPECT_NEAR(g(2, 3), m(1, 3), tol);
    EXPECT_NEAR(g(4, 4), m(5, 5), tol);
    EXPECT_NEAR(g(5, 5), m(4, 4), tol);
    EXPECT_NEAR(g(6, 6), m(6, 6), tol);
    EXPECT_NEAR(LAMINATIONS(1, 5), 1.5707963267948966, 0.0);
}

TEST_F(LaminaPass, QuarterTurnAboutYSwapsXAndZ) {
    tables(1, 1);
    ort(1, kOrtho);
    lamina(1, 1, 1, 90.0, 0.0);
    run_pass();
    auto g = [](int i, int j) { return C_GLB(1, i, j); };
    auto m = [](int i, int j) { return C_MAT(1, i, j); };
    const double tol = 1e-12 * m(1, 1);
    EXPECT_NEAR(g(1, 1), m(3, 3), tol);
    EXPECT_NEAR(g(3, 3), m(1, 1), tol);
    EXPECT_NEAR(g(2, 2), m(2, 2), tol);
    EXPECT_NEAR(g(1, 2), m(2, 3), tol);
    EXPECT_NEAR(g(2, 3), m(1, 2), tol);
    EXPECT_NEAR(g(1, 3), m(1, 3), tol);
    EXPECT_NEAR(g(4, 4), m(4, 4), tol);
    EXPECT_NEAR(g(5, 5), m(6, 6), tol);
    EXPECT_NEAR(g(6, 6), m(5, 5), tol);
}

TEST_F(LaminaPass, GlobalStiffnessSymmetricPositiveAndCouplingPattern) {
    tables(1, 3);
    ort(1, kOrtho);
    lamina(1, 1, 1, 17.0, -63.0);
    lamina(2, 2, 1, 30.0, 0.0); // theta 1 alone
    lamina(3, 3, 1, 0.0, 30.0); // theta 2 alone
    run_pass();
    for (int l = 1; l <= 3; ++l) {
        const Mat6 C = slice(C_GLB, l);
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) EXPECT_NEAR(C(i, j), C(j, i), 1e-13 * max_abs(C));
        // Positive definite: the inverse has a positive diagonal and C * C^-1 = I.
        const Mat6 inv = inverse6(C);
        for (int i = 1; i <= 6; ++i) EXPECT_GT(inv(i, i), 0.0);
    }
    // theta 1 alone couples xz with the normal strains and yz with xy; theta 2
    // alone couples xy with the normal strains and xz with yz.
    auto nonzero_pattern = [](int l, std::vector<std::pair<int, int>> on) {
        for (int i = 1; i <= 6; ++i)
            for (int j = i + 1; j <= 6; ++j) {
                const bool normal_pair = i <= 3 && j <= 3;
                bool expected = normal_pair;
                for (auto [a, b] : on) expected = expected || (a == i && b == j);
                if (expected) {
                    EXPECT_NE(C_GLB(l, i, j), 0.0) << l << ":" << i << j;
                } else {
                    EXPECT_EQ(C_GLB(l, i, j), 0.0) << l << ":" << i << j;
                    EXPECT_EQ(C_GLB(l, j, i), 0.0) << l << ":" << j << i;
                }
            }
    };
    nonzero_pattern(2, {{1, 4}, {2, 4}, {3, 4}, {5, 6}});
    nonzero_pattern(3, {{1, 6}, {2, 6}, {3, 6}, {4, 5}});
}

TEST_F(LaminaPass, LaminasStoredByIdWithTruncatedIds) {
    // Records out of id order, and ids held as reals with fractions.
    tables(2, 3);
    iso(1, 1.0, 0.25, 10.0);
    ort(2, kOrtho, 20.0);
    lamina(1, 3.9, 2.7, 0.0, 45.0);
    lamina(2, 1.0, 1.0);
    lamina(3, 2.2, 2.0, 10.0, 0.0);
    run_pass();
    const Mat6 c3 = slice(C_GLB, 3), c2 = slice(C_GLB, 2);
    EXPECT_EQ(RHO(1), 10.0);
    EXPECT_EQ(RHO(2), 20.0);
    EXPECT_EQ(RHO(3), 20.0);
    EXPECT_EQ(slice(C_GLB, 1), slice(C_MAT, 1));
    EXPECT_NE(c2, c3); // one material at two angles

    // The same laminas in id order give the same arrays.
    reset_all();
    tables(2, 3);
    iso(1, 1.0, 0.25, 10.0);
    ort(2, kOrtho, 20.0);
    lamina(1, 1.0, 1.0);
    lamina(2, 2.0, 2.0, 10.0, 0.0);
    lamina(3, 3.0, 2.0, 0.0, 45.0);
    run_pass();
    EXPECT_EQ(slice(C_GLB, 3), c3);
    EXPECT_EQ(slice(C_GLB, 2), c2);
}

TEST_F(LaminaPass, PlateVariants) {
    tables(1, 2);
    ort(1, kOrtho);
    lamina(1, 1, 1, 17.0, -63.0);
    lamina(2, 2, 1, 0.0, 30.0);
    run_pass();
    for (int l = 1; l <= 2; ++l) {
        const Mat6 C = slice(C_GLB, l);
        EXPECT_EQ(slice(C_GLB_P_2D, l), C);
        Mat6 S = C;
        S(4, 4) *= 10000.0;
        S(5, 5) *= 10000.0;
        EXPECT_EQ(slice(C_GLB_S_2D, l), S);

        // The classical-plate variant: plane stress (sigma_zz = 0) with stiff
        // transverse shear. Unscaled, its block of xx, yy, xz, yz, xy inverts
        // the matching block of the compliance.
        Mat6 PS = slice(C_GLB_PS_2D, l);
        PS(4, 4) /= 10000.0;
        PS(5, 5) /= 10000.0;
        const std::array<int, 5> kept = {1, 2, 4, 5, 6};
        const Mat6 compliance = inverse6(C);
        const auto inv = inverse_block<5>(PS, kept);
        for (int a = 0; a < 5; ++a)
            for (int b = 0; b < 5; ++b)
                EXPECT_NEAR(inv[a][b], compliance(kept[a], kept[b]), 1e-12 * std::fabs(compliance(1, 1)))
                    << l << ":" << kept[a] << kept[b];
        // zz keeps its own diagonal only.
        EXPECT_EQ(PS(3, 3), C(3, 3));
        for (int k : kept) {
            EXPECT_EQ(PS(3, k), 0.0);
            EXPECT_EQ(PS(k, 3), 0.0);
        }
    }
}

TEST_F(LaminaPass, ClassicalPlateBendsWithThePlaneStressModulus) {
    const double E = 70.0, nu = 0.3, h = 0.1;
    tables(1, 1);
    iso(1, E, nu);
    lamina(1, 1, 1, 0.0, 25.0);
    run_pass();
    const double q11 = E / (1.0 - nu * nu);
    EXPECT_NEAR(C_GLB_PS_2D(1, 1, 1), q11, 1e-12 * q11);
    EXPECT_NEAR(C_GLB_PS_2D(1, 2, 2), q11, 1e-12 * q11);
    EXPECT_NEAR(C_GLB_PS_2D(1, 1, 2), nu * q11, 1e-12 * q11);
    EXPECT_NEAR(C_GLB_PS_2D(1, 6, 6), E / (2.0 * (1.0 + nu)), 1e-12 * q11);
    EXPECT_NEAR(C_GLB_PS_2D(1, 4, 4), 1e4 * E / (2.0 * (1.0 + nu)), 1e-8 * q11);
    // Bending stiffness of a homogeneous plate: D = Q11 h^3 / 12.
    EXPECT_NEAR(C_GLB_PS_2D(1, 1, 1) * h * h * h / 12.0, E * h * h * h / (12.0 * (1.0 - nu * nu)), 1e-14);
}

TEST_F(LaminaPass, BeamVariants) {
    tables(1, 2);
    ort(1, kOrtho);
    lamina(1, 1, 1, 17.0, -63.0);
    lamina(2, 2, 1, 40.0, 10.0);
    run_pass();
    for (int l = 1; l <= 2; ++l) {
        const Mat6 C = slice(C_GLB, l);
        const Mat6 P = slice(C_GLB_P, l);
        // Kept block (yy, xz, yz, xy) inverts the matching compliance block.
        const std::array<int, 4> kept = {2, 4, 5, 6};
        const Mat6 compliance = inverse6(C);
        const auto inv = inverse_block<4>(P, kept);
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) {
                EXPECT_NEAR(inv[a][b], compliance(kept[a], kept[b]), 1e-12 * std::fabs(compliance(2, 2)))
                    << l << ":" << kept[a] << kept[b];
                EXPECT_EQ(P(kept[a], kept[b]), P(kept[b], kept[a]));
            }
        // xx and zz keep their own 2x2 block and no coupling with the kept strains.
        for (int i : {1, 3}) {
            for (int j : {1, 3}) EXPECT_EQ(P(i, j), C(i, j));
            for (int k : kept) {
                EXPECT_EQ(P(i, k), 0.0);
                EXPECT_EQ(P(k, i), 0.0);
            }
        }
        // The stiffened copy differs in yz and xy diagonals only.
        Mat6 PS = P;
        PS(5, 5) *= 10000.0;
        PS(6, 6) *= 10000.0;
        EXPECT_EQ(slice(C_GLB_PS, l), PS);
    }
}

TEST_F(LaminaPass, LinearTaylorBarKeepsTheAxialModulus) {
    // An isotropic bar whose kinematics leave eps_xx and eps_zz free (the
    // linear Taylor beam) takes the condensed law; its axial stiffness is the
    // condensed yy entry minimised over eps_xx and eps_zz, and must be E.
    const double E = 210.0, nu = 0.3, G = E / (2.0 * (1.0 + nu));
    tables(1, 1);
    iso(1, E, nu);
    lamina(1, 1, 1, 0.0, 0.0);
    run_pass();
    const Mat6 P = slice(C_GLB_P, 1);
    EXPECT_NEAR(P(2, 2), E, 1e-12 * E);
    const double det = P(1, 1) * P(3, 3) - P(1, 3) * P(3, 1);
    const double free_axial =
        P(2, 2) -
        (P(2, 1) * (P(3, 3) * P(1, 2) - P(1, 3) * P(3, 2)) + P(2, 3) * (P(1, 1) * P(3, 2) - P(3, 1) * P(1, 2))) / det;
    EXPECT_NEAR(free_axial, E, 1e-12 * E);
    for (int k : {4, 5, 6}) EXPECT_NEAR(P(k, k), G, 1e-12 * E);
    for (auto [i, j] : {std::pair{2, 4}, {2, 5}, {2, 6}, {4, 5}, {4, 6}, {5, 6}}) EXPECT_NEAR(P(i, j), 0.0, 1e-12 * E);
}

TEST(Condensation, SingularBlocksAreRefused) {
    Mat6 zero, out;
    EXPECT_FALSE(mat::condense_beam(zero, out));
    EXPECT_FALSE(mat::condense_plate(zero, out));
    Mat6 C = Mat6::identity();
    C(1, 3) = 1.0; // xx-zz block [[1,1],[1,1]] is singular
    EXPECT_FALSE(mat::condense_beam(C, out));
    EXPECT_TRUE(mat::condense_plate(C, out));
}

TEST(Condensation, ReadsTheUpperTriangleOnly) {
    Mat6 C = Mat6::identity();
    for (int i = 1; i <= 6; ++i)
        for (int j = i + 1; j <= 6; ++j) C(i, j) = 0.05 * (i + j);
    Mat6 noisy = C;
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j < i; ++j) noisy(i, j) = 7.0 * i - j;
    Mat6 a, b;
    ASSERT_TRUE(mat::condense_beam(noisy, a));
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j < i; ++j) C(i, j) = C(j, i);
    ASSERT_TRUE(mat::condense_beam(C, b));
    for (int i : {2, 4, 5, 6})
        for (int j : {2, 4, 5, 6}) EXPECT_EQ(a(i, j), b(i, j));
}

// --- multi-field record of a turned lamina -------------------------------

namespace {

void fill_multifield(int m) {
    // T-EXP with a shear term, H-EXP, T-CON, Z-PRM, H-DIF, Z-EXP, M-EXP.
    const double texp[6] = {2e-5, 8e-6, 5e-6, 0.0, 0.0, 3e-6};
    const double hexp[6] = {1e-3, 4e-3, 2e-3, 5e-4, 0.0, 0.0};
    for (int k = 1; k <= 6; ++k) {
        MATERIALS(m, 12 + k) = texp[k - 1];
        MATERIALS(m, 81 + k) = hexp[k - 1];
    }
    for (int k = 1; k <= 9; ++k) {
        MATERIALS(m, 18 + k) = (k == 1 || k == 5 || k == 9) ? 10.0 * k : 0.5 * k;
        MATERIALS(m, 45 + k) = 1.0 + 0.1 * k;
        MATERIALS(m, 87 + k) = 2.0 + 0.3 * k;
        MATERIALS(m, 72 + k) = 3.0 + 0.2 * k;
    }
    for (int k = 1; k <= 18; ++k) {
        MATERIALS(m, 27 + k) = 0.1 * k - 0.7;
        MATERIALS(m, 54 + k) = 0.05 * k;
    }
    MATERIALS(m, 101) = 900.0;
}

std::array<double, 6> turned_strain(const Mat3& R, const std::array<double, 6>& lamina_strain) {
    // eps(global) = R^T eps(lamina) R.
    return voigt_of(mul(mul(transpose(R), tensor_of(lamina_strain, true)), R), true);
}

} // namespace

TEST_F(LaminaPass, UnturnedLaminaCarriesItsMaterialRecordExactly) {
    tables(1, 1);
    ort(1, kOrtho);
    fill_multifield(1);
    lamina(1, 1, 1);
    run_pass();
    EXPECT_EQ(LAM_MF(1), MAT_MF(1));
}

TEST_F(LaminaPass, TurnedPlyFreeToExpandCarriesNoStress) {
    tables(1, 3);
    ort(1, kOrtho);
    fill_multifield(1);
    lamina(1, 1, 1, 0.0, 30.0);
    lamina(2, 2, 1, 30.0, 0.0);
    lamina(3, 3, 1, 30.0, -50.0);
    run_pass();
    const MF_RECORD& m = MAT_MF(1);
    std::array<double, 6> alpha_m{}, beta_m{};
    for (int k = 1; k <= 6; ++k) {
        alpha_m[k - 1] = m.T_EXP(k);
        beta_m[k - 1] = m.H_EXP(k);
    }
    const std::pair<double, double> angles[] = {{0.0, 30.0}, {30.0, 0.0}, {30.0, -50.0}};
    for (int l = 1; l <= 3; ++l) {
        SCOPED_TRACE(l);
        const Mat3 R = independent_cosines(angles[l - 1].first, angles[l - 1].second);
        const MF_RECORD& g = LAM_MF(l);
        // Free expansion of a unit temperature (moisture) rise, in global axes.
        const auto eps_t = turned_strain(R, alpha_m);
        const auto eps_h = turned_strain(R, beta_m);
        double scale_t = 0.0, scale_h = 0.0;
        for (int k = 1; k <= 6; ++k) {
            scale_t = std::max(scale_t, std::fabs(g.C_T_EXP(k)));
            scale_h = std::max(scale_h, std::fabs(g.C_H_EXP(k)));
            EXPECT_NEAR(g.T_EXP(k), eps_t[k - 1], 1e-18);
            EXPECT_NEAR(g.H_EXP(k), eps_h[k - 1], 1e-16);
        }
        for (int i = 1; i <= 6; ++i) {
            double st = -g.C_T_EXP(i), sh = -g.C_H_EXP(i);
            for (int j = 1; j <= 6; ++j) {
                st += C_GLB(l, i, j) * eps_t[j - 1];
                sh += C_GLB(l, i, j) * eps_h[j - 1];
            }
            EXPECT_NEAR(st, 0.0, 1e-13 * scale_t) << "thermal " << i;
            EXPECT_NEAR(sh, 0.0, 1e-13 * scale_h) << "hygral " << i;
        }
        // Turned back to lamina axes the thermal stress coefficients are the material's.
        std::array<double, 6> ct{};
        for (int k = 1; k <= 6; ++k) ct[k - 1] = g.C_T_EXP(k);
        const auto back = voigt_of(mul(mul(R, tensor_of(ct, false)), transpose(R)), false);
        for (int k = 1; k <= 6; ++k) EXPECT_NEAR(back[k - 1], m.C_T_EXP(k), 1e-13 * scale_t) << k;
    }
}

TEST_F(LaminaPass, TurnedPlyTensorsAndCouplingsInGlobalAxes) {
    tables(1, 2);
    ort(1, kOrtho);
    fill_multifield(1);
    lamina(1, 1, 1, 0.0, 90.0);
    lamina(2, 2, 1, 30.0, -50.0);
    run_pass();
    const MF_RECORD& m = MAT_MF(1);
    // A quarter turn about z exchanges x and y.
    const MF_RECORD& q = LAM_MF(1);
    EXPECT_NEAR(q.T_CON(1, 1), m.T_CON(2, 2), 1e-13);
    EXPECT_NEAR(q.T_CON(2, 2), m.T_CON(1, 1), 1e-13);
    EXPECT_NEAR(q.T_CON(3, 3), m.T_CON(3, 3), 1e-13);
    EXPECT_NEAR(q.H_DIF(1, 1), m.H_DIF(2, 2), 1e-13);
    EXPECT_NEAR(q.Z_PRM(2, 2), m.Z_PRM(1, 1), 1e-13);
    EXPECT_NEAR(q.T_EXP(1), m.T_EXP(2), 1e-20);
    EXPECT_NEAR(q.T_EXP(2), m.T_EXP(1), 1e-20);

    // General turn: fluxes and piezoelectric stresses agree with the lamina
    // law applied in lamina axes and turned back.
    const Mat3 R = independent_cosines(30.0, -50.0);
    const MF_RECORD& g = LAM_MF(2);
    const double field[3] = {0.3, -1.1, 0.7};
    double field_m[3] = {0, 0, 0};
    for (int p = 1; p <= 3; ++p)
        for (int q2 = 1; q2 <= 3; ++q2) field_m[p - 1] += R(p, q2) * field[q2 - 1];
    using Getter = double (MF_RECORD::*)(int, int) const;
    const std::pair<Getter, const char*> tensors[] = {{&MF_RECORD::T_CON, "T_CON"},
                                                      {&MF_RECORD::Z_PRM, "Z_PRM"},
                                                      {&MF_RECORD::H_DIF, "H_DIF"},
                                                      {&MF_RECORD::M_PRM, "M_PRM"}};
    for (auto [get, name] : tensors) {
        double flux_m[3] = {0, 0, 0};
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) flux_m[i - 1] += (m.*get)(i, j) * field_m[j - 1];
        for (int i = 1; i <= 3; ++i) {
            double flux_g = 0.0, expected = 0.0;
            for (int j = 1; j <= 3; ++j) flux_g += (g.*get)(i, j) * field[j - 1];
            for (int p = 1; p <= 3; ++p) expected += R(p, i) * flux_m[p - 1];
            EXPECT_NEAR(flux_g, expected, 1e-12) << name << i;
        }
    }
    std::array<double, 6> sig_m{};
    for (int j = 1; j <= 6; ++j)
        for (int p = 1; p <= 3; ++p) sig_m[j - 1] += m.Z_EXP(p, j) * field_m[p - 1];
    const auto sig_expected = voigt_of(mul(mul(transpose(R), tensor_of(sig_m, false)), R), false);
    for (int j = 1; j <= 6; ++j) {
        double sig_g = 0.0;
        for (int p = 1; p <= 3; ++p) sig_g += g.Z_EXP(p, j) * field[p - 1];
        EXPECT_NEAR(sig_g, sig_expected[j - 1], 1e-12) << j;
    }
    // Single values are copied, spare components stay zero.
    EXPECT_EQ(g.T_SPC(), 900.0);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(g.SPARE_3X6(i, j), 0.0);
}
