// Aerodynamic stiffness and damping: the nucleus of one node and term pair.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "matrices/aero_matrices.hpp"
#include "matrices/m_matrix.hpp"
#include "matrices/stiffness_fixture.hpp"
#include "matrices/stiffness_meshes.hpp"
#include "mod/mod_aero.hpp"

namespace zuno::test {
namespace {

using builder::Family;

MOD_MATH::Mat3 frame_about_y(double angle) {
    // Element axes to global: a turn about the beam axis y.
    MOD_MATH::Mat3 R;
    R(1, 1) = std::cos(angle);
    R(1, 3) = std::sin(angle);
    R(2, 2) = 1.0;
    R(3, 1) = -std::sin(angle);
    R(3, 3) = std::cos(angle);
    return R;
}

TEST(AeroNucleus, BeamsAndSolidsCarryTheLoadOnTheirThirdAxis) {
    // Identity frame: the single entry (3, 3) = section integral x N00 of a
    // beam, N00 alone of a solid.
    const MOD_MATH::Mat3 I3 = MOD_MATH::Mat3::identity();
    struct Case {
        Family family;
        double expected;
    };
    for (const Case c : {Case{Family::BEAM, 3.0}, Case{Family::SOLID, 4.0}}) {
        const MOD_MATH::Mat3 K = aero_nucleus(c.family, 0.75, 4.0, I3);
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) EXPECT_EQ(K(a, b), a == 3 && b == 3 ? c.expected : 0.0) << a << b;
    }

    // A turned frame: x r3 r3^T with r3 the element's third axis in global
    // components, symmetric and of rank one.
    const double ang = 0.3;
    const MOD_MATH::Mat3 R = frame_about_y(ang);
    const MOD_MATH::Mat3 T = aero_nucleus(Family::BEAM, 2.0, 1.5, R);
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) EXPECT_NEAR(T(a, b), 3.0 * R(a, 3) * R(b, 3), 1e-15) << a << b;
    EXPECT_NEAR(T(1, 1) * T(3, 3) - T(1, 3) * T(3, 1), 0.0, 1e-15);
    EXPECT_EQ(T(2, 2), 0.0);

    // Plates and other types: nothing.
    for (Family f : {Family::PLATE, Family::OTHER}) {
        const MOD_MATH::Mat3 Z = aero_nucleus(f, 5.0, 7.0, I3);
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) EXPECT_EQ(Z(a, b), 0.0);
    }
}

/// Builds K_AST and D_AST of the prepared model; returns the console text.
std::string build_aero() {
    ConsoleCapture cap;
    for (auto [builder, assembly] :
         {std::pair{&K_AST_MATRIX, &K_AST_MAT_ASSEMBLY}, std::pair{&D_AST_MATRIX, &D_AST_MAT_ASSEMBLY}}) {
        ALL_MAT(0.3, "ALL");
        builder();
        assembly();
        ALL_MAT(0.3, "DAL");
    }
    return cap.text();
}

TEST(AeroMatrices, OneBeamOnALoadedEdgeByHand) {
    // One B2 beam of length 1 along y, Taylor nodes of order 1 (terms 1, x,
    // z), section 0 <= x <= 2, 0 <= z <= 1, edge 1 (z = 0) loaded with c = 1:
    //   D_AST(w of (J, S), w of (I, TAU)) = F00(TAU, S) N00(I, J),
    //   K_AST(w of (J, S), w of (I, TAU)) = FX0(TAU, S) N00(I, J),
    // F00 = int_0^2 (1, x, 0)(1, x, 0)^T dx = [2 2 0; 2 8/3 0; 0 0 0], FX0 has
    // only its x row, (2, 2, 0), and N00 = [1/3 1/6; 1/6 1/3].
    stiff::StiffRun run;
    Model m;
    const int32_t rect = m.expansion({{{0, 0, 0}, {2, 0, 0}, {2, 0, 1}, {0, 0, 1}}, {{201, {1, 2, 3, 4}}}});
    stiff::beam_line(m, 101, 1, {0, 0, 0}, {0, 1, 0}, 1.0, {0, 0, 1}, rect, 1, 1);
    m.commit();
    stiff::one_material(1.0, 0.0);
    stiff::prepare();
    ASSERT_EQ(MOD_DATA::N_DOF, 18);
    const MOD_MATH::Mat3& R = MOD_DATA::ELEM_INFO(1).ROT_GLB;
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) ASSERT_EQ(R(a, b), a == b ? 1.0 : 0.0) << "the test takes the identity frame";
    MOD_AERO::ELE.allocate(1);
    MOD_AERO::ELE(1).S_ELE.allocate(1);
    MOD_AERO::ELE(1).S_ELE(1).LOADED = true;
    MOD_AERO::ELE(1).S_ELE(1).EDGE_COEF = {1.0, 0.0, 0.0, 0.0};
    const std::string text = build_aero();
    EXPECT_NE(text.find("--> K AST MATRIX EVALUATION:       OK\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    --> C_NZ:"), std::string::npos) << text;
    EXPECT_NE(text.find("    --> D_NZ:"), std::string::npos) << text;

    const double F00[3][3] = {{2, 2, 0}, {2, 8.0 / 3, 0}, {0, 0, 0}};
    const double FX0[3][3] = {{0, 0, 0}, {2, 2, 0}, {0, 0, 0}};
    const double N00[2][2] = {{1.0 / 3, 1.0 / 6}, {1.0 / 6, 1.0 / 3}};
    std::vector<double> k_exp(18 * 18, 0.0), d_exp(18 * 18, 0.0);
    for (int I = 1; I <= 2; ++I)
        for (int J = 1; J <= 2; ++J)
            for (int tau = 1; tau <= 3; ++tau)
                for (int s = 1; s <= 3; ++s) {
                    const int row = stiff::block_first(1, J, s) + 2, col = stiff::block_first(1, I, tau) + 2;
                    k_exp[(row - 1) * 18 + (col - 1)] += FX0[tau - 1][s - 1] * N00[I - 1][J - 1];
                    d_exp[(row - 1) * 18 + (col - 1)] += F00[tau - 1][s - 1] * N00[I - 1][J - 1];
                }
    const std::vector<double> k = stiff::dense(MOD_MATRICES::K_AST), d = stiff::dense(MOD_MATRICES::D_AST);
    for (int i = 0; i < 18 * 18; ++i) {
        EXPECT_NEAR(k[i], k_exp[i], 1e-14) << "K_AST " << i / 18 + 1 << "," << i % 18 + 1;
        EXPECT_NEAR(d[i], d_exp[i], 1e-14) << "D_AST " << i / 18 + 1 << "," << i % 18 + 1;
    }
    // One trace line per build for the builder, its integrator and its nucleus
    // (names held in 20 characters).
    int traces[3] = {0, 0, 0};
    for (const std::string& l : run.report_lines()) {
        traces[0] += l.find(":K_AST_MATRIX ") != std::string::npos || l.find(":D_AST_MATRIX ") != std::string::npos;
        traces[1] += l.find(":ORV_INTEGRATION_2D_A  in file:ORV_INTEGRATION_2D_A  is running.") != std::string::npos;
        traces[2] += l.find(":K_AST_NUC ") != std::string::npos || l.find(":D_AST_NUC ") != std::string::npos;
    }
    for (int t : traces) EXPECT_EQ(t, 2);
    MOD_AERO::reset();
}

TEST(AeroMatrices, SolidsPlatesAndUnloadedBeamsAddNothing) {
    // Every unknown keeps only its zero diagonal: the empty aerodynamic
    // matrices of a model without loaded edges.
    struct Case {
        const char* name;
        int family;
    };
    for (const Case c : {Case{"H8 solids", 3}, Case{"Q4 plates", 2}, Case{"beam without records", 1}}) {
        SCOPED_TRACE(c.name);
        stiff::StiffRun run;
        Model m;
        if (c.family == 3) stiff::hex_block(m, 301, 2, 1, 1);
        if (c.family == 2) stiff::plate_grid(m, 201, 2, 1, 1.0, 1.0, m.thickness_b2(0.05), 1, 1);
        if (c.family == 1) stiff::beam_line(m, 102, 2, {0, 0, 0}, {0, 1, 0}, 1.0, {0, 0, 1}, m.square_q4(0.1), 1, 2);
        m.commit();
        stiff::one_material(1.0, 0.0);
        stiff::prepare();
        build_aero();
        for (const auto* A : {&MOD_MATRICES::K_AST, &MOD_MATRICES::D_AST}) {
            EXPECT_EQ(A->NZ, MOD_DATA::N_DOF);
            for (int32_t r = 1; r <= MOD_DATA::N_DOF; ++r) {
                EXPECT_EQ(A->ROW_P(r), r);
                EXPECT_EQ(A->COL(r), r);
                EXPECT_EQ(A->VAL(r), 0.0);
            }
        }
    }
}

TEST(AeroMatrices, ALoadedSolidTakesItsVolumeIntegralOnTheGlobalZ) {
    // Two H8 cells of the unit cube, x in [0, 1/2] and [1/2, 1]; only the
    // first has a record. Both matrices hold int N_a N_b dV of that cell in
    // their (z, z) entries: the z block of a mass of unit density, with
    // every entry summing to the cell's volume and the corner's diagonal
    // (1/2 / 3)(1 / 3)(1 / 3).
    stiff::StiffRun run;
    Model m;
    stiff::hex_block(m, 301, 2, 1, 1);
    m.commit();
    stiff::one_material(1.0, 0.0); // density 1
    stiff::prepare();
    MOD_AERO::ELE.allocate(2);
    MOD_AERO::ELE(1).S_ELE.allocate(1);
    MOD_AERO::ELE(1).S_ELE(1).LOADED = true;
    build_aero();
    zuno::ALL_MAT(0.3, "ALL", "M_MAT");
    zuno::M_MATRIX();
    zuno::M_MAT_ASSEMBLY();
    zuno::ALL_MAT(0.3, "DAL");
    MOD_AERO::reset();

    const int n = MOD_DATA::N_DOF;
    const std::vector<double> k = stiff::dense(MOD_MATRICES::K_AST), d = stiff::dense(MOD_MATRICES::D_AST),
                              mass = stiff::dense(MOD_MATRICES::M_MAT);
    EXPECT_EQ(k, d);
    // The unknowns along z of the nodes of cell 1, and of those on its face x = 0 alone.
    std::vector<char> z_of_cell(static_cast<std::size_t>(n) + 1, 0), z_on_face(static_cast<std::size_t>(n) + 1, 0);
    for (int a = 1; a <= 8; ++a) {
        const int dof = stiff::block_first(1, a, 1) + 2;
        z_of_cell[static_cast<std::size_t>(dof)] = 1;
        if (MOD_DATA::ELEM_INFO(1).NODE(a).XYZ_GLB(1) == 0.0) z_on_face[static_cast<std::size_t>(dof)] = 1;
    }
    double sum = 0.0;
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c) {
            const double v = k[static_cast<std::size_t>(r - 1) * n + (c - 1)];
            sum += v;
            if (!z_of_cell[static_cast<std::size_t>(r)] || !z_of_cell[static_cast<std::size_t>(c)]) {
                EXPECT_EQ(v, 0.0) << r << "," << c;
                continue;
            }
            EXPECT_GT(v, 0.0) << r << "," << c;
            // Nodes of the face x = 0 belong to cell 1 alone: the mass there is the same integral.
            if (z_on_face[static_cast<std::size_t>(r)] && z_on_face[static_cast<std::size_t>(c)]) {
                EXPECT_NEAR(v, mass[static_cast<std::size_t>(r - 1) * n + (c - 1)], 1e-15) << r << "," << c;
            }
            if (r == c && z_on_face[static_cast<std::size_t>(r)]) {
                EXPECT_NEAR(v, 0.5 / 27.0, 1e-15) << r;
            }
        }
    EXPECT_NEAR(sum, 0.5, 1e-14);
}

} // namespace
} // namespace zuno::test
