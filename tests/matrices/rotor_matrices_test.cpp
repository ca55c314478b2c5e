// Rotating-frame matrices built on models of every family and node kind,
// turned frames included: skew-symmetric Coriolis and symmetric softening
// matrices whose rigid translations carry the mass of the model about the
// element spin axis, softening equal to minus the mass on the directions
// normal to the spin axis, the rotation operator exactly once per unknown
// block, the second rotating operator equal to the elastic stiffness, the
// inertial-frame matrices of beams, and the console and report lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mass_fixture.hpp"
#include "matrices/rotor_matrices.hpp"
#include "matrices/rotor_nuclei.hpp"
#include "sparse_fixtures.hpp"

namespace {

using MOD_MATH::Mat3;
using stiff::P3;

/// Builds a named matrix with a builder and its conversion; returns the console text.
std::string build(void (*builder)(), void (*convert)(), MOD_MATRICES::CRS_MATRIX& target) {
    zuno::test::ConsoleCapture cap;
    target.release();
    zuno::ALL_MAT(0.1, "ALL", target.NAME);
    builder();
    convert();
    zuno::ALL_MAT(0.1, "DAL");
    return cap.text();
}

/// Displacement component (1 x, 2 y, 3 z) of every unknown (index 0 unused).
std::vector<int> components() {
    using namespace MOD_DATA;
    std::vector<int> c(static_cast<std::size_t>(N_DOF) + 1, 0);
    for (int e = 1; e <= N_ELEM; ++e)
        for (int n = 1; n <= ELEM_INFO(e).N_NODES_ELE; ++n) {
            const auto& ti = ELEMENT_ASB(e).I_INDEX(n).TAU_INDEX;
            for (long t = 1; t <= ti.size(1); ++t)
                for (int k = 0; k < 3; ++k) c[static_cast<std::size_t>(ti(t).DOF_FIRST + k)] = k + 1;
        }
    return c;
}

/// First unknown of every distinct block of the model.
std::vector<int> block_starts() {
    using namespace MOD_DATA;
    std::vector<int> b;
    for (int e = 1; e <= N_ELEM; ++e)
        for (int n = 1; n <= ELEM_INFO(e).N_NODES_ELE; ++n) {
            const auto& ti = ELEMENT_ASB(e).I_INDEX(n).TAU_INDEX;
            for (long t = 1; t <= ti.size(1); ++t) b.push_back(ti(t).DOF_FIRST);
        }
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    return b;
}

P3 turn_x(const P3& p, double a) {
    return {p[0], p[1] * std::cos(a) - p[2] * std::sin(a), p[1] * std::sin(a) + p[2] * std::cos(a)};
}

struct ModelCase {
    const char* name;
    std::function<void(stiff::Model&)> mesh;
    double volume;
    const char* lock = "NONE";
    bool beam = false; ///< beam elements only
};

std::vector<ModelCase> model_cases() {
    const P3 skew{1.0 / 3, 2.0 / 3, 2.0 / 3};
    return {
        {"Taylor beam B4 along a skew axis, order 2",
         [=](stiff::Model& m) {
             stiff::beam_line(m, 103, 3, {1, -1, 2}, skew, 3.0, {0, 0, 1}, m.square_q4(0.25), 1, 2);
         },
         3.0 * 0.25, "NONE", true},
        {"Taylor beam B2 along x over a 2 x 2 section mesh",
         [](stiff::Model& m) {
             stiff::beam_line(m, 101, 2, {0, 0, 0}, {1, 0, 0}, 2.0, {0, 1, 1},
                              m.expansion(stiff::square_section(201, 2, 0.2)), 1, 1);
         },
         2.0 * 0.16, "NONE", true},
        {"Lagrange beam B2 with a 2 x 2 Q9 section mesh",
         [](stiff::Model& m) {
             stiff::beam_line(m, 101, 3, {0, 0, 0}, {0, 1, 0}, 2.0, {0, 0, 1},
                              m.expansion(stiff::square_section(202, 2, 0.3)), 2, 1);
         },
         2.0 * 0.36, "SELI", true},
        {"Lagrange beam B3 along x under MITC",
         [](stiff::Model& m) {
             stiff::beam_line(m, 102, 2, {0, 0, 0}, {1, 0, 0}, 2.0, {0, 0, 1},
                              m.expansion(stiff::square_section(201, 2, 0.3)), 2, 1);
         },
         2.0 * 0.36, "MITC", true},
        {"Taylor plate Q9 turned about x",
         [](stiff::Model& m) {
             stiff::plate_grid(m, 202, 2, 1, 2.0, 1.0, m.expansion(stiff::thickness_layers(101, 1, 0.1)), 1, 2,
                               [](const P3& p) { return turn_x(p, 0.5); });
         },
         2.0 * 0.1},
        {"Lagrange plate Q4 with two B3 layers",
         [](stiff::Model& m) {
             stiff::plate_grid(m, 201, 2, 2, 1.0, 1.5, m.expansion(stiff::thickness_layers(102, 2, 0.2)), 2, 1);
         },
         1.5 * 0.2},
        {"sheared H8 block",
         [](stiff::Model& m) {
             stiff::hex_block(m, 301, 2, 2, 2, [](const P3& p) {
                 return P3{p[0] + 0.3 * p[1], p[1], p[2] + 0.2 * p[0]};
             });
         },
         1.0},
        {"H27 block under REDI", [](stiff::Model& m) { stiff::hex_block(m, 303, 1, 2, 1); }, 1.0, "REDI"},
    };
}

/// Prepares the case's model with density rho.
void prepare(const ModelCase& c, double rho) {
    mass::prepare_model(c.mesh, c.lock, rho);
}

/// Largest |A + s A^T| and largest |A|.
std::pair<double, double> symmetry_defect(const MOD_MATRICES::CRS_MATRIX& A, double s) {
    const int n = A.NR;
    const std::vector<double> d = stiff::dense(A);
    double worst = 0.0, big = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            worst = std::max(worst, std::fabs(d[i * n + j] + s * d[j * n + i]));
            big = std::max(big, std::fabs(d[i * n + j]));
        }
    return {worst, big};
}

} // namespace

TEST(RotorMatrices, CoriolisIsSkewAndSofteningSymmetricWithTheModelsMassAboutTheSpinAxis) {
    const double rho = 2.5;
    for (const ModelCase& c : model_cases()) {
        SCOPED_TRACE(c.name);
        mass::Run run;
        prepare(c, rho);
        const double m = rho * c.volume;
        const Mat3& R = MOD_DATA::ELEM_INFO(1).ROT_GLB;
        struct Spin {
            const char* name;
            void (*coriolis)();
            void (*convert_g)();
            void (*softening)();
            void (*convert_k)();
            int axis;
        };
        const Spin spins[] = {
            {"axial rotor", zuno::G_COR_MATRIX, zuno::G_COR_MAT_ASSEMBLY, zuno::K_SOFT_MATRIX,
             zuno::K_SOFT_MAT_ASSEMBLY, 2},
            {"blade", zuno::G_COR_MATRIX_B, zuno::G_COR_MAT_ASSEMBLY_B, zuno::K_SOFT_MATRIX_B,
             zuno::K_SOFT_MAT_ASSEMBLY_B, 3},
        };
        for (const Spin& sp : spins) {
            SCOPED_TRACE(sp.name);
            build(sp.coriolis, sp.convert_g, MOD_MATRICES::G_COR);
            build(sp.softening, sp.convert_k, MOD_MATRICES::K_SOF);
            const auto [gskew, gbig] = symmetry_defect(MOD_MATRICES::G_COR, 1.0);
            EXPECT_GT(gbig, 0.0);
            EXPECT_LE(gskew, 1e-13 * gbig);
            const auto [ksym, kbig] = symmetry_defect(MOD_MATRICES::K_SOF, -1.0);
            EXPECT_GT(kbig, 0.0);
            EXPECT_LE(ksym, 1e-13 * kbig);
            // Rigid translations: t_a G t_b = 2 m [r]x(a, b), t_a K t_b = -m (d_ab - r_a r_b),
            // r the spin axis of the element frame in global axes.
            const MOD_MATH::Vec3 r = zuno::frame_axis(R, sp.axis);
            const Mat3 rx = zuno::cross_matrix(r);
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) {
                    const std::vector<double> ta = mass::translation(a), tb = mass::translation(b);
                    EXPECT_NEAR(mass::form(MOD_MATRICES::G_COR, ta, tb), 2 * m * rx(a, b), 1e-12 * m) << a << b;
                    EXPECT_NEAR(mass::form(MOD_MATRICES::K_SOF, ta, tb), -m * ((a == b ? 1.0 : 0.0) - r(a) * r(b)),
                                1e-12 * m)
                        << a << b;
                }
        }
    }
}

TEST(RotorMatrices, SofteningIsMinusTheMassOnTheDirectionsNormalToTheSpinAxis) {
    // Element frames along the global axes: every entry of K_SOF is minus the
    // mass entry between x or between z components, zero elsewhere.
    for (const ModelCase& c : model_cases()) {
        SCOPED_TRACE(c.name);
        mass::Run run;
        prepare(c, 3.0);
        if (!(MOD_DATA::ELEM_INFO(1).ROT_GLB == Mat3::identity())) continue; // turned models: previous test
        mass::build_m();
        build(zuno::K_SOFT_MATRIX, zuno::K_SOFT_MAT_ASSEMBLY, MOD_MATRICES::K_SOF);
        const std::vector<int> comp = components();
        const int n = MOD_DATA::N_DOF;
        const std::vector<double> M = stiff::dense(MOD_MATRICES::M_MAT), K = stiff::dense(MOD_MATRICES::K_SOF);
        double big = 0.0;
        for (double v : M) big = std::max(big, std::fabs(v));
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                const bool normal = comp[i] == comp[j] && comp[i] != 2;
                const double want = normal ? -M[(i - 1) * n + (j - 1)] : 0.0;
                EXPECT_NEAR(K[(i - 1) * n + (j - 1)], want, 1e-13 * big) << i << ' ' << j;
            }
    }
}

TEST(RotorMatrices, RotationOperatorHoldsTheOperatorOnceInEveryUnknownBlock) {
    // Shared nodes, section meshes of several elements (visited once per
    // section element) and turned frames: every block holds exactly [r]x, r
    // the element y axis in global axes, and nothing couples two blocks.
    for (const ModelCase& c : model_cases()) {
        SCOPED_TRACE(c.name);
        mass::Run run;
        prepare(c, 1.0);
        const std::string text = build(zuno::D_ROT_MATRIX, zuno::D_ROT_MAT_ASSEMBLY, MOD_MATRICES::D_ROT);
        EXPECT_NE(text.find("--> D_ROTATING MATRIX EVALUATION:  OK\n     --> DOF :"), std::string::npos) << text;
        EXPECT_NE(text.find("    --> D_NZ:"), std::string::npos) << text;
        const Mat3 rx = zuno::cross_matrix(zuno::frame_axis(MOD_DATA::ELEM_INFO(1).ROT_GLB, 2));
        const int n = MOD_DATA::N_DOF;
        std::vector<double> want(static_cast<std::size_t>(n) * n, 0.0);
        for (int b : block_starts())
            for (int a = 0; a < 3; ++a)
                for (int q = 0; q < 3; ++q) want[(b - 1 + a) * n + (b - 1 + q)] = rx.a[a][q];
        const std::vector<double> D = stiff::dense(MOD_MATRICES::D_ROT);
        for (std::size_t k = 0; k < D.size(); ++k) ASSERT_NEAR(D[k], want[k], 1e-15) << k / n + 1 << ' ' << k % n + 1;
    }
}

TEST(RotorMatrices, SecondRotatingOperatorIsTheElasticStiffnessOfBeams) {
    for (const ModelCase& c : model_cases()) {
        if (!c.beam || std::string(c.lock) == "MITC") continue;
        SCOPED_TRACE(c.name);
        mass::Run run;
        prepare(c, 1.0);
        stiff::build_k();
        const std::string text = build(zuno::C_ROT_MATRIX, zuno::C_ROT_MAT_ASSEMBLY, MOD_MATRICES::C_ROT);
        EXPECT_NE(text.find("--> C_ROTATING MATRIX EVALUATION:  OK"), std::string::npos) << text;
        const std::vector<double> K = stiff::dense(MOD_MATRICES::K_MAT), C = stiff::dense(MOD_MATRICES::C_ROT);
        double big = 0.0;
        for (double v : K) big = std::max(big, std::fabs(v));
        for (std::size_t k = 0; k < K.size(); ++k) ASSERT_NEAR(C[k], K[k], 1e-14 * big) << k;
        EXPECT_EQ(MOD_MATRICES::C_ROT.NZ, MOD_MATRICES::K_MAT.NZ);
    }
}

TEST(RotorMatrices, SecondRotatingOperatorStopsForTheFamiliesItDoesNotDefine) {
    for (const ModelCase& c : model_cases()) {
        if (c.beam && std::string(c.lock) != "MITC") continue;
        SCOPED_TRACE(c.name);
        mass::Run run;
        prepare(c, 1.0);
        const std::string text = zuno::test::stop_text([] {
            zuno::ALL_MAT(0.1, "ALL");
            zuno::C_ROT_MATRIX();
        });
        MOD_MATRICES::reset();
        EXPECT_NE(text.find("C_ROT_MATRIX"), std::string::npos) << text;
        EXPECT_NE(text.find("ELEMENT 1 "), std::string::npos) << text;
        EXPECT_NE(text.find(c.beam ? "MITC" : (MOD_DATA::CONNECTIVITY(1, 1) > 300 ? "SOLID" : "PLATE")),
                  std::string::npos)
            << text;
        // The element named by its tag in CONNECTIVITY.dat, not by its type code.
        const std::string tag = MOD_DATA::element_type_tag(MOD_DATA::CONNECTIVITY(1, 1));
        EXPECT_NE(text.find(" (" + tag + "): THE SECOND ROTATING OPERATOR"), std::string::npos) << text;
    }
}

TEST(RotorMatrices, InertialFrameMatricesTakeBeamsOnly) {
    for (const ModelCase& c : model_cases()) {
        SCOPED_TRACE(c.name);
        mass::Run run;
        prepare(c, 2.0);
        const int n = MOD_DATA::N_DOF;
        build(zuno::G_COR_MATRIX_I, zuno::G_COR_MAT_ASSEMBLY_I, MOD_MATRICES::G_COR);
        const int nz_i = MOD_MATRICES::G_COR.NZ;
        const auto [skew_i, big_i] = symmetry_defect(MOD_MATRICES::G_COR, 1.0);
        build(zuno::G_COR_MATRIX_GER, zuno::G_COR_MAT_ASSEMBLY_GER, MOD_MATRICES::G_COR);
        const int nz_ger = MOD_MATRICES::G_COR.NZ;
        const auto [skew_g, big_g] = symmetry_defect(MOD_MATRICES::G_COR, 1.0);
        build(zuno::K_SOFT_MATRIX_I, zuno::K_SOFT_MAT_ASSEMBLY_I, MOD_MATRICES::K_SOF);
        const int nz_k = MOD_MATRICES::K_SOF.NZ;
        const auto [sym_k, big_k] = symmetry_defect(MOD_MATRICES::K_SOF, -1.0);
        if (!c.beam) {
            // Plates and solids add nothing: the zero diagonal of the row store only.
            EXPECT_EQ(nz_i, n);
            EXPECT_EQ(nz_ger, n);
            EXPECT_EQ(nz_k, n);
            continue;
        }
        EXPECT_GT(big_i, 0.0);
        EXPECT_LE(skew_i, 1e-13 * big_i);
        EXPECT_GT(big_g, 0.0);
        EXPECT_LE(skew_g, 1e-13 * big_g);
        EXPECT_GT(big_k, 0.0);
        EXPECT_LE(sym_k, 1e-13 * big_k);
    }
}

TEST(RotorMatrices, InertialSofteningOfAFirstOrderTaylorBeamIsMinusTheSectionMoments) {
    // One B2 element along y through the origin, square section 2a x 2a,
    // order 1: the x term of the section couples with itself through
    // -int z^2 dA and the z term through -int x^2 dA, times rho N00.
    mass::Run run;
    const double a = 0.1, L = 2.0, rho = 3.0;
    stiff::Model m;
    stiff::beam_line(m, 101, 1, {0, 0, 0}, {0, 1, 0}, L, {0, 0, 1}, m.square_q4(a), 1, 1);
    m.commit();
    stiff::one_material(1000.0, 0.0);
    mass::density(rho);
    stiff::prepare();
    build(zuno::K_SOFT_MATRIX_I, zuno::K_SOFT_MAT_ASSEMBLY_I, MOD_MATRICES::K_SOF);
    const std::vector<double> K = stiff::dense(MOD_MATRICES::K_SOF);
    const int n = MOD_DATA::N_DOF;
    const double moment = (2 * a) * std::pow(2 * a, 3) / 12.0; // int z^2 dA = int x^2 dA
    auto at = [&](int node, int term, int comp, int node2, int term2, int comp2) {
        const int r = stiff::block_first(1, node2, term2) + comp2 - 1, c = stiff::block_first(1, node, term) + comp - 1;
        return K[(r - 1) * n + (c - 1)];
    };
    for (int comp = 1; comp <= 3; ++comp) {
        EXPECT_NEAR(at(1, 2, comp, 1, 2, comp), -rho * (L / 3) * moment, 1e-15);
        EXPECT_NEAR(at(1, 3, comp, 2, 3, comp), -rho * (L / 6) * moment, 1e-15);
        EXPECT_EQ(at(1, 1, comp, 1, 1, comp), 0.0); // constant term: no derivative
    }
}

TEST(RotorMatrices, BuildersWriteTheirLabelsAndTraceLinesOncePerBuild) {
    mass::Run run;
    prepare(model_cases()[2], 1.0); // Lagrange beam with four section elements
    struct Case {
        void (*builder)();
        void (*convert)();
        MOD_MATRICES::CRS_MATRIX* target;
        const char* label;
    };
    const Case cases[] = {
        {zuno::G_COR_MATRIX, zuno::G_COR_MAT_ASSEMBLY, &MOD_MATRICES::G_COR, "--> G_CORIOLIS MATRIX EVALUATION:  OK"},
        {zuno::G_COR_MATRIX_B, zuno::G_COR_MAT_ASSEMBLY_B, &MOD_MATRICES::G_COR,
         "--> G_CORIOLIS MATRIX EVALUATION:  OK"},
        {zuno::K_SOFT_MATRIX, zuno::K_SOFT_MAT_ASSEMBLY, &MOD_MATRICES::K_SOF, "--> K_SOFT MATRIX EVALUATION:      OK"},
        {zuno::K_SOFT_MATRIX_I, zuno::K_SOFT_MAT_ASSEMBLY_I, &MOD_MATRICES::K_SOF,
         "--> K_SOFT MATRIX EVALUATION:      OK"},
        {zuno::K_SOFT_MATRIX_B, zuno::K_SOFT_MAT_ASSEMBLY_B, &MOD_MATRICES::K_SOF,
         "--> K_SOFT MATRIX EVALUATION:      OK"},
        {zuno::D_ROT_MATRIX, zuno::D_ROT_MAT_ASSEMBLY, &MOD_MATRICES::D_ROT, "--> D_ROTATING MATRIX EVALUATION:  OK"},
        {zuno::C_ROT_MATRIX, zuno::C_ROT_MAT_ASSEMBLY, &MOD_MATRICES::C_ROT, "--> C_ROTATING MATRIX EVALUATION:  OK"},
        {zuno::G_COR_MATRIX_I, zuno::G_COR_MAT_ASSEMBLY_I, &MOD_MATRICES::G_COR,
         "--> G_CORIOLIS MATRIX EVALUATION:  OK"},
        {zuno::G_COR_MATRIX_GER, zuno::G_COR_MAT_ASSEMBLY_GER, &MOD_MATRICES::G_COR,
         "--> G_CORIOLIS MATRIX EVALUATION:  OK"},
    };
    for (const Case& c : cases) {
        const std::string text = build(c.builder, c.convert, *c.target);
        EXPECT_EQ(text.rfind(std::string("\n") + c.label + "\n     --> DOF :", 0), 0u) << text;
    }
    // Per build: the builder's line, and the nuclei and integrators that
    // trace themselves once (not once per call).
    const std::vector<std::string> lines = run.report_lines();
    auto count = [&](const std::string& s) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(s) != std::string::npos; });
    };
    EXPECT_EQ(count("-->routine:G_CORIOLIS  in file:G_CORIOLIS  is running."), 4);
    EXPECT_EQ(count("-->routine:K_SOFT  in file:K_SOFT  is running."), 3);
    EXPECT_EQ(count("-->routine:D_ROTATING  in file:D_ROTATING  is running."), 1);
    EXPECT_EQ(count("-->routine:D_ROT  in file:nucleus  is running."), 1);
    EXPECT_EQ(count("-->routine:C_ROT  in file:nucleus  is running."), 1);
    EXPECT_EQ(count("-->routine:G_CRL  in file:nucleus  is running."), 2);
    EXPECT_EQ(count("-->routine:ORV_INTEGRATION_2D_I  in file:2d_ORV_integration_I  is running."), 3);
}
