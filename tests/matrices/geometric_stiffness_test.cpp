// Geometric (prestress) stiffness from a static solution: the bar under an
// axial force (P/L [1 -1; -1 1] on every direction), the frequency of a
// pinned-pinned beam under compression and tension (f^2 = f0^2 (1 - P/Pcr)),
// solids under a uniaxial stress (each element with its own lamina), the
// thermal stress of analysis 167 taken from the profile and the law of the
// thermal load (a free thermal expansion carries no prestress), the second
// prestress state, and the stop for plates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mass_fixture.hpp"
#include "matrices/rotor_matrices.hpp"
#include "matrices/rotor_nuclei.hpp"
#include "sparse_fixtures.hpp"

extern "C" void dsygv_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* b, const int* ldb, double* w, double* work, const int* lwork, int* info);

namespace {

using stiff::P3;

/// Builds K_STI from UNKNOWNS; returns the console text.
std::string build_geometric() {
    zuno::test::ConsoleCapture cap;
    MOD_MATRICES::K_STI.release();
    zuno::ALL_MAT(0.1, "ALL", "K_STI");
    zuno::K_GEOM_MATRIX();
    zuno::K_GEOM_MAT_ASSEMBLY();
    zuno::ALL_MAT(0.1, "DAL");
    return cap.text();
}

/// UNKNOWNS := u (allocated with N_DOF entries).
void set_unknowns(const std::vector<double>& u) {
    MOD_DATA::UNKNOWNS.allocate(MOD_DATA::N_DOF);
    for (std::size_t i = 0; i < u.size(); ++i) MOD_DATA::UNKNOWNS(static_cast<long>(i) + 1) = u[i];
}

/// Global unknown of component c of term t of structural node `node`.
int dof_of(int32_t node, int term, int c) {
    using namespace MOD_DATA;
    for (int e = 1; e <= N_ELEM; ++e)
        for (int k = 1; k <= ELEM_INFO(e).N_NODES_ELE; ++k)
            if (CONNECTIVITY(e, k + 2) == node) return stiff::block_first(e, k, term) + c - 1;
    ADD_FAILURE() << "node " << node;
    return 1;
}

double entry(const MOD_MATRICES::CRS_MATRIX& A, int r, int c) {
    for (int k = A.ROW_P(r); k < A.ROW_P(r + 1); ++k)
        if (A.COL(k) == c) return A.VAL(k);
    return 0.0;
}

double largest(const MOD_MATRICES::CRS_MATRIX& A) {
    double big = 0.0;
    for (int k = 1; k <= A.NZ; ++k) big = std::max(big, std::fabs(A.VAL(k)));
    return big;
}

/// Lowest eigenvalue of (K + G) x = lambda M x over the unknowns not fixed.
double lowest_eigenvalue(const MOD_MATRICES::CRS_MATRIX& K, const MOD_MATRICES::CRS_MATRIX* G,
                         const MOD_MATRICES::CRS_MATRIX& M, const std::vector<int>& fixed) {
    const int n = K.NR;
    std::vector<char> is_fixed(static_cast<std::size_t>(n) + 1, 0);
    for (int d : fixed) is_fixed[static_cast<std::size_t>(d)] = 1;
    std::vector<int> keep;
    for (int i = 1; i <= n; ++i)
        if (!is_fixed[static_cast<std::size_t>(i)]) keep.push_back(i);
    const int m = static_cast<int>(keep.size());
    const std::vector<double> k = stiff::dense(K), mm = stiff::dense(M);
    const std::vector<double> g = G ? stiff::dense(*G) : std::vector<double>(k.size(), 0.0);
    std::vector<double> a(static_cast<std::size_t>(m) * m), b(static_cast<std::size_t>(m) * m);
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j) {
            const std::size_t ij = static_cast<std::size_t>(keep[i] - 1) * n + (keep[j] - 1);
            const std::size_t ji = static_cast<std::size_t>(keep[j] - 1) * n + (keep[i] - 1);
            a[static_cast<std::size_t>(i) * m + j] = 0.5 * (k[ij] + k[ji] + g[ij] + g[ji]);
            b[static_cast<std::size_t>(i) * m + j] = 0.5 * (mm[ij] + mm[ji]);
        }
    std::vector<double> w(static_cast<std::size_t>(m));
    const int itype = 1;
    int lwork = -1, info = 0;
    double q = 0.0;
    dsygv_(&itype, "N", "U", &m, a.data(), &m, b.data(), &m, w.data(), &q, &lwork, &info);
    lwork = static_cast<int>(q);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dsygv_(&itype, "N", "U", &m, a.data(), &m, b.data(), &m, w.data(), work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    return w[0];
}

/// The thermal-expansion coefficients of material 1 (Voigt normal components).
void expansion_coefficients(double al) {
    for (int k = 0; k < 3; ++k) MOD_DATA::MATERIALS(1, 13 + k) = al;
}

/// A first-order Taylor bar of n elements of `type` along y (E = 2e11,
/// nu = 0.3, square section of side 0.04, length L) clamped at its root,
/// its tip loaded by P along the axis and Q along z; the static solution in
/// UNKNOWNS (analysis 107). Returns the axis nodes.
std::vector<int32_t> loaded_bar(int type, int n, double L, double P, double Q) {
    MOD_MANAGEMENT::ANALYSIS_TYPE = 107;
    stiff::Model m;
    const auto axis = stiff::beam_line(m, type, n, {0, 0, 0}, {0, 1, 0}, L, {0, 0, 1}, m.square_q4(0.02), 1, 1);
    m.commit();
    stiff::one_material(2.0e11, 0.3);
    stiff::prepare();
    stiff::build_k();
    std::vector<double> f(static_cast<std::size_t>(MOD_DATA::N_DOF), 0.0);
    f[dof_of(axis.back(), 1, 2) - 1] = P;
    f[dof_of(axis.back(), 1, 3) - 1] = Q;
    set_unknowns(stiff::solve_clamped(stiff::node_dofs(1, 1), f));
    return axis;
}

} // namespace

TEST(GeometricStiffness, BarUnderAxialForceGivesPOverLOnEveryDirection) {
    // Two-node element, first-order Taylor kinematics, Poisson's ratio 0.3:
    // the static solution carries sigma_yy = P / A with the law the stiffness
    // selected, and the constant terms get P/L [1 -1; -1 1] on x, y and z.
    mass::Run run;
    const double L = 2.0, P = 1500.0;
    const auto axis = loaded_bar(101, 1, L, P, 0.0);
    const std::string text = build_geometric();
    EXPECT_NE(text.find("\n--> K_STIFF MATRIX EVALUATION:     OK\n     --> DOF :"), std::string::npos) << text;
    EXPECT_NE(text.find("     --> G_NZ:"), std::string::npos) << text;
    const auto& K = MOD_MATRICES::K_STI;
    const int n1 = axis.front(), n2 = axis.back();
    for (int c = 1; c <= 3; ++c)
        for (int d = 1; d <= 3; ++d) {
            const double s = c == d ? P / L : 0.0;
            EXPECT_NEAR(entry(K, dof_of(n1, 1, c), dof_of(n1, 1, d)), s, 1e-9 * P / L) << c << d;
            EXPECT_NEAR(entry(K, dof_of(n1, 1, c), dof_of(n2, 1, d)), -s, 1e-9 * P / L) << c << d;
            EXPECT_NEAR(entry(K, dof_of(n2, 1, c), dof_of(n1, 1, d)), -s, 1e-9 * P / L) << c << d;
            EXPECT_NEAR(entry(K, dof_of(n2, 1, c), dof_of(n2, 1, d)), s, 1e-9 * P / L) << c << d;
        }
    const auto [asym, big] = stiff::asymmetry(K);
    EXPECT_LE(asym, 1e-12 * big);
}

namespace {

/// The geometric stiffness with the beam prestress integrals of every pair
/// formed by ORV_INTEGRATION_3D_BEAM (the builder keeps the stresses of a
/// section element for all its pairs instead).
struct GeometricFromPairIntegrals {
    void element_integrals(zuno::builder::Visit& v) {
        if (v.family == zuno::builder::Family::SOLID) zuno::FEM_INTEGRATION_3D_STIFF();
    }
    void section_integrals(zuno::builder::Visit& v) {
        if (v.family == zuno::builder::Family::BEAM) zuno::ORV_INTEGRATION_3D_BEAM();
    }
    void term(const zuno::builder::Visit& v) {
        const double s = v.family == zuno::builder::Family::BEAM
                             ? MOD_ORV_INTEGRALS::BEAM_STRESS().at(v.I, v.J, v.TAU, v.S)
                             : MOD_FEM_INTEGRALS::SOLID_STRESS().INT_3D_SIGMA(v.I, v.J);
        zuno::builder::add_nucleus(v, zuno::K_STIFF_NUC(s));
    }
};

} // namespace

TEST(GeometricStiffness, PairPrestressIntegralsGiveTheSameMatrix) {
    // A first-order Taylor bar of two B3 elements under an axial force P and
    // a transverse tip force: the bending stresses vary along the axis and
    // over the section. ORV_INTEGRATION_3D_BEAM pair by pair gives the
    // builder's matrix; on the constant terms the B3 bar matrix
    // P/l [7 -8 1; -8 16 -8; 1 -8 7]/3 on every direction (l = L/2).
    const double L = 2.0, P = 1500.0, l = L / 2;
    mass::Run run;
    const auto axis = loaded_bar(102, 2, L, P, 0.01 * P);
    build_geometric();
    MOD_MATRICES::CRS_MATRIX beside;
    zuno::builder::Plan plan("ORV_INTEGRATION_3D_BEAM", "--> K_STIFF PAIRS:");
    plan.element = zuno::builder::ElementIntegrals::OWN;
    plan.section = zuno::builder::SectionIntegrals::OWN;
    plan.material = zuno::builder::Material::BEFORE_SECTION;
    plan.plates = false;
    GeometricFromPairIntegrals b;
    mass::assemble_on_loop(plan, b, beside);
    mass::expect_same_matrix(beside, MOD_MATRICES::K_STI, 1e-9 * P / l);
    const int root = axis[0], mid = axis[1], end = axis[2];
    for (int c = 1; c <= 3; ++c) {
        EXPECT_NEAR(entry(beside, dof_of(root, 1, c), dof_of(root, 1, c)), 7.0 / 3.0 * P / l, 1e-6 * P / l) << c;
        EXPECT_NEAR(entry(beside, dof_of(root, 1, c), dof_of(mid, 1, c)), -8.0 / 3.0 * P / l, 1e-6 * P / l) << c;
        EXPECT_NEAR(entry(beside, dof_of(root, 1, c), dof_of(end, 1, c)), 1.0 / 3.0 * P / l, 1e-6 * P / l) << c;
    }
}

TEST(GeometricStiffness, PinnedPinnedBeamFrequencyDropsWithTheAxialLoad) {
    // f^2 = f0^2 (1 - P / Pcr), Pcr = pi^2 E I / L^2, for a slender square
    // beam (L / h = 40) of eight B4 elements with first-order Taylor
    // kinematics; the shear flexibility of the kinematics shifts the ratio
    // by about Pcr / (G A) = 1.3e-3.
    const double E = 2.0e11, nu = 0.3, a = 0.025, L = 2.0, rho = 7800.0;
    const double I = std::pow(2 * a, 4) / 12.0, Pcr = M_PI * M_PI * E * I / (L * L);
    for (double load : {-0.5, 0.5, -0.8}) {
        SCOPED_TRACE(load);
        mass::Run run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 165;
        stiff::Model m;
        const auto axis = stiff::beam_line(m, 103, 8, {0, 0, 0}, {0, 1, 0}, L, {0, 0, 1}, m.square_q4(a), 1, 1);
        m.commit();
        stiff::one_material(E, nu);
        mass::density(rho);
        stiff::prepare();
        stiff::build_k();
        mass::build_m();
        // Pinned ends: the axis held in x and z at both ends and in y at the
        // root; the section's rigid twist held at the root.
        const std::vector<int> fixed = {dof_of(axis.front(), 1, 1), dof_of(axis.front(), 1, 2),
                                        dof_of(axis.front(), 1, 3), dof_of(axis.front(), 3, 1),
                                        dof_of(axis.back(), 1, 1),  dof_of(axis.back(), 1, 3)};
        std::vector<double> f(static_cast<std::size_t>(MOD_DATA::N_DOF), 0.0);
        f[dof_of(axis.back(), 1, 2) - 1] = load * Pcr; // negative: compression
        set_unknowns(stiff::solve_clamped(fixed, f));
        build_geometric();
        const double w0 = lowest_eigenvalue(MOD_MATRICES::K_MAT, nullptr, MOD_MATRICES::M_MAT, fixed);
        const double w = lowest_eigenvalue(MOD_MATRICES::K_MAT, &MOD_MATRICES::K_STI, MOD_MATRICES::M_MAT, fixed);
        // The unloaded frequency is the Euler-Bernoulli one to discretisation accuracy.
        const double f0_eb = M_PI * M_PI / (L * L) * std::sqrt(E * I / (rho * 4 * a * a));
        EXPECT_NEAR(std::sqrt(w0) / f0_eb, 1.0, 3e-3);
        EXPECT_NEAR(w / w0, 1.0 + load, 3e-3);
    }
}

TEST(GeometricStiffness, SolidsUnderUniaxialStressUseTheirOwnLamina) {
    // Two separate H8 cubes of different materials under the uniaxial
    // strain field u = eps (-nu x, y, -nu z): sigma_yy = E eps, so the field
    // v = y on any one component gives v K v = E eps V for each cube.
    mass::Run run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 118;
    const double E[2] = {3.0e9, 7.0e10}, nu = 0.25, eps = 1e-4;
    stiff::Model m;
    const int32_t x2 = m.expansion({{{0.0, 0.0, 0.0}}, {{401, {1}, 2}}});
    stiff::hex_block(m, 301, 1, 1, 1, {}, m.point_section());
    stiff::hex_block(
        m, 301, 1, 1, 1,
        [](const P3& p) {
            return P3{p[0] + 3.0, p[1] * 2.0, p[2]};
        },
        x2);
    m.commit();
    using namespace MOD_DATA;
    N_MAT = 2;
    MATERIALS.allocate(2, 101);
    for (int k = 1; k <= 2; ++k) {
        MATERIALS(k, 1) = MATERIALS(k, 2) = k;
        for (int c = 3; c <= 5; ++c) MATERIALS(k, c) = E[k - 1];
        for (int c = 6; c <= 8; ++c) MATERIALS(k, c) = nu;
        for (int c = 9; c <= 11; ++c) MATERIALS(k, c) = E[k - 1] / (2 * (1 + nu));
        MATERIALS(k, 12) = 1.0;
    }
    N_LAM = 2;
    LAMINATIONS.allocate(2, 6);
    for (int l = 1; l <= 2; ++l) LAMINATIONS(l, 1) = LAMINATIONS(l, 3) = l;
    stiff::prepare();
    std::vector<double> u(static_cast<std::size_t>(N_DOF), 0.0);
    for (int e = 1; e <= N_ELEM; ++e)
        for (int k = 1; k <= 8; ++k) {
            const int b = stiff::block_first(e, k, 1);
            const auto& X = ELEM_INFO(e).NODE(k).XYZ_GLB;
            u[b - 1] = -nu * eps * X(1);
            u[b] = eps * X(2);
            u[b + 1] = -nu * eps * X(3);
        }
    set_unknowns(u);
    build_geometric();
    const auto& K = MOD_MATRICES::K_STI;
    const double volume[2] = {1.0, 2.0};
    for (int e = 1; e <= 2; ++e)
        for (int c = 1; c <= 3; ++c) {
            std::vector<double> v(static_cast<std::size_t>(N_DOF), 0.0);
            for (int k = 1; k <= 8; ++k) v[stiff::block_first(e, k, 1) + c - 2] = ELEM_INFO(e).NODE(k).XYZ_GLB(2);
            const double want = E[e - 1] * eps * volume[e - 1];
            EXPECT_NEAR(mass::form(K, v, v), want, 1e-9 * want) << e << ' ' << c;
        }
    // Rigid translations feel no prestress.
    for (int c = 1; c <= 3; ++c) {
        const std::vector<double> t = mass::translation(c), kt = mass::apply(K, t);
        for (double x : kt) EXPECT_NEAR(x, 0.0, 1e-9 * largest(K));
    }
}

TEST(GeometricStiffness, ThermalPrestressFollowsTheProfileOfTheThermalLoad) {
    // Clamped first-order Taylor bar (UNKNOWNS zero) under a temperature of
    // 20 at the section's centroid: sigma = -E alpha T, so the constant terms
    // get -E alpha int T dA / L [1 -1; -1 1]. The constant and the linear
    // profile (base value 10, 10 per unit height, reference height -1) give
    // the same; outside analyses 167 and 199 the temperature adds nothing.
    const double E = 1.0e9, a = 0.05, L = 2.0, al = 1e-5;
    struct Case {
        const char* name;
        int32_t analysis;
        bool linear;
        double want; ///< the (1, 1) constant-term entry
    };
    const double s = -E * al * 20.0 * 4 * a * a / L;
    for (const Case& c : {Case{"T-COST, 167", 167, false, s}, Case{"T-LINR, 167", 167, true, s},
                          Case{"T-COST, 199", 199, false, s}, Case{"T-COST, 165", 165, false, 0.0}}) {
        SCOPED_TRACE(c.name);
        mass::Run run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = c.analysis;
        if (c.linear) {
            MOD_DATA::T_LINR_FLAG = true;
            MOD_DATA::T_LOAD_PAR(5) = 10.0;
            MOD_DATA::T_LOAD_PAR(6) = 30.0;
            MOD_DATA::T_LOAD_PAR(7) = -1.0;
            MOD_DATA::T_LOAD_PAR(8) = 1.0;
        } else {
            MOD_DATA::T_COST_FLAG = true;
            MOD_DATA::T_LOAD_PAR(1) = 20.0;
        }
        stiff::Model m;
        const auto axis = stiff::beam_line(m, 101, 1, {0, 0, 0}, {0, 1, 0}, L, {0, 0, 1}, m.square_q4(a), 1, 1);
        m.commit();
        stiff::one_material(E, 0.0);
        expansion_coefficients(al);
        stiff::prepare();
        set_unknowns(std::vector<double>(static_cast<std::size_t>(MOD_DATA::N_DOF), 0.0));
        build_geometric();
        const auto& K = MOD_MATRICES::K_STI;
        if (c.want == 0.0) {
            EXPECT_EQ(K.NZ, MOD_DATA::N_DOF);
            continue;
        }
        for (int d = 1; d <= 3; ++d) {
            EXPECT_NEAR(entry(K, dof_of(axis.front(), 1, d), dof_of(axis.front(), 1, d)), c.want, 1e-12 * std::fabs(s));
            EXPECT_NEAR(entry(K, dof_of(axis.back(), 1, d), dof_of(axis.front(), 1, d)), -c.want, 1e-12 * std::fabs(s));
        }
    }
}

TEST(GeometricStiffness, FreeThermalExpansionCarriesNoPrestress) {
    // The stress-free expansion u = eps_T X (eps_T the thermal strain tensor
    // of the lamina in global axes) of a turned Taylor bar, of a solid block
    // and of a solid block of a turned orthotropic lamina (whose thermal
    // strain has shear components): the prestress vanishes when the stress
    // is formed with the law, the thermal coefficients and the temperature
    // of the thermal load.
    struct Case {
        const char* name;
        std::function<void(stiff::Model&)> mesh;
        std::function<void()> material;
    };
    const double T = 40.0, al = 2e-5, E = 1.0e9;
    const Case cases[] = {
        {"Taylor bar along a skew axis",
         [](stiff::Model& m) {
             stiff::beam_line(m, 102, 3, {1, 2, 0}, {2.0 / 7, 3.0 / 7, 6.0 / 7}, 2.0, {1, 0, 0}, m.square_q4(0.1), 1,
                              1);
         },
         [=] {
             stiff::one_material(E, 0.0);
             expansion_coefficients(al);
         }},
        {"Taylor bar of Poisson's ratio 0.3 (the condensed law of first-order beams)",
         [](stiff::Model& m) {
             stiff::beam_line(m, 103, 2, {0, 0, 0}, {0, 0, 1}, 1.5, {1, 0, 0}, m.square_q4(0.05), 1, 1);
         },
         [=] {
             stiff::one_material(E, 0.3);
             expansion_coefficients(al);
         }},
        {"H20 block", [](stiff::Model& m) { stiff::hex_block(m, 302, 2, 1, 1); },
         [=] {
             stiff::one_material(E, 0.3);
             expansion_coefficients(al);
         }},
        {"H8 block of a turned orthotropic lamina", [](stiff::Model& m) { stiff::hex_block(m, 301, 2, 2, 1); },
         [=] {
             stiff::orthotropic({E, 2 * E, 0.5 * E, 0.2, 0.25, 0.3, 0.4 * E, 0.3 * E, 0.35 * E}, 30.0, 20.0);
             const double a[3] = {1e-5, 3e-5, 2e-5};
             for (int k = 0; k < 3; ++k) MOD_DATA::MATERIALS(1, 13 + k) = a[k];
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mass::Run run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 167;
        MOD_DATA::T_COST_FLAG = true;
        MOD_DATA::T_LOAD_PAR(1) = T;
        stiff::Model m;
        c.mesh(m);
        m.commit();
        c.material();
        stiff::prepare();
        // Thermal strain tensor of the lamina in global axes (engineering shears halved).
        using namespace MOD_DATA;
        const MF_RECORD& mf = LAM_MF(1);
        MOD_MATH::Voigt6 ev;
        for (int k = 1; k <= 6; ++k) ev(k) = mf.T_EXP(k) * T * (k > 3 ? 0.5 : 1.0);
        const MOD_MATH::Mat3 eps = MOD_MATH::tensor_of(ev);
        // u = eps X; a Taylor node's x and z terms carry eps times the global
        // components of the element's section axes.
        std::vector<double> u(static_cast<std::size_t>(N_DOF), 0.0);
        for (int e = 1; e <= N_ELEM; ++e)
            for (int k = 1; k <= ELEM_INFO(e).N_NODES_ELE; ++k) {
                const auto& nd = ELEM_INFO(e).NODE(k);
                const auto& R = ELEM_INFO(e).ROT_GLB;
                for (int d = 1; d <= 3; ++d) {
                    double u0 = 0.0, ux = 0.0, uz = 0.0;
                    for (int q = 1; q <= 3; ++q) {
                        u0 += eps(d, q) * nd.XYZ_GLB(q);
                        ux += eps(d, q) * R(q, 1);
                        uz += eps(d, q) * R(q, 3);
                    }
                    u[stiff::block_first(e, k, 1) + d - 2] = u0;
                    if (nd.KIND == 1) {
                        u[stiff::block_first(e, k, 2) + d - 2] = ux;
                        u[stiff::block_first(e, k, 3) + d - 2] = uz;
                    }
                }
            }
        set_unknowns(u);
        build_geometric();
        const double scale = E * al * T; // the order of the thermal stress the expansion relieves
        EXPECT_LE(largest(MOD_MATRICES::K_STI), 1e-9 * scale);
        // Held at zero instead, the same temperature stresses the structure.
        set_unknowns(std::vector<double>(u.size(), 0.0));
        build_geometric();
        EXPECT_GT(largest(MOD_MATRICES::K_STI), 1e-3 * scale);
    }
}

TEST(GeometricStiffness, SecondStateGivesTheSameMatrixUnderItsOwnLabel) {
    mass::Run run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 118;
    stiff::Model m;
    stiff::beam_line(m, 102, 2, {0, 0, 0}, {0, 1, 0}, 1.0, {0, 0, 1}, m.expansion(stiff::square_section(202, 2, 0.1)),
                     2, 1);
    m.commit();
    stiff::one_material(1.0e9, 0.3);
    stiff::prepare();
    std::vector<double> u(static_cast<std::size_t>(MOD_DATA::N_DOF));
    for (std::size_t i = 0; i < u.size(); ++i) u[i] = 1e-4 * std::sin(0.7 * static_cast<double>(i));
    set_unknowns(u);
    build_geometric();
    zuno::test::ConsoleCapture cap;
    MOD_MATRICES::K_ST2.release();
    zuno::ALL_MAT(0.1, "ALL");
    zuno::K_GEOM_MATRIX_2();
    zuno::K_GEOM_MAT_ASSEMBLY_2();
    zuno::ALL_MAT(0.1, "DAL");
    EXPECT_EQ(cap.text().rfind("\n--> K_STIFF_2 MATRIX EVALUATION:   OK\n     --> DOF :", 0), 0u) << cap.text();
    const int n = MOD_DATA::N_DOF;
    EXPECT_TRUE(zuno::test::same_matrix(zuno::test::get_named(MOD_MATRICES::K_STI, n),
                                        zuno::test::get_named(MOD_MATRICES::K_ST2, n)));
    const auto [asym, big] = stiff::asymmetry(MOD_MATRICES::K_ST2);
    EXPECT_GT(big, 0.0);
    EXPECT_LE(asym, 1e-12 * big);
}

TEST(GeometricStiffness, AnalysesNeedingItStopOnPlateModels) {
    for (bool plate : {true, false}) {
        mass::Run run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 167;
        stiff::Model m;
        stiff::beam_line(m, 101, 1, {0, 0, 0}, {0, 1, 0}, 1.0, {0, 0, 1}, m.square_q4(0.1), 1, 1);
        if (plate) stiff::plate_grid(m, 201, 1, 1, 1.0, 1.0, m.thickness_b2(0.05), 1, 1);
        m.commit();
        stiff::one_material(1.0e9, 0.3);
        stiff::prepare();
        if (!plate) {
            zuno::test::ConsoleCapture cap;
            EXPECT_NO_THROW(zuno::CHECK_GEOMETRIC_STIFFNESS_MODEL());
            continue;
        }
        const std::string text = zuno::test::stop_text([] { zuno::CHECK_GEOMETRIC_STIFFNESS_MODEL(); });
        EXPECT_NE(text.find("ELEMENT 2 (ROW 2 OF CONNECTIVITY.dat)"), std::string::npos) << text;
        EXPECT_NE(text.find("PLATE"), std::string::npos) << text;
        EXPECT_NE(text.find("167"), std::string::npos) << text;
        const auto lines = zuno::test::read_lines(run.dir().path() / "REPORT" / "ERROR_file.dat");
        bool named = false;
        for (const auto& l : lines) named = named || l.find("PLATE") != std::string::npos;
        EXPECT_TRUE(named);
    }
}
