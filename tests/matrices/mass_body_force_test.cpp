// Body-force load vectors: the weight of beams and solids, a self-weight
// cantilever, stress-free thermal expansion and the clamped bar's thermal
// force, the linear temperature profile with its base value, and the
// warnings for loads that a family does not receive.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mass_fixture.hpp"

namespace {

using stiff::P3;

struct WeightCase {
    const char* name;
    std::function<void(stiff::Model&)> mesh;
    double volume;
};

TEST(BodyForce, AccelerationVectorsCarryTheWholeWeightOnTheirOwnAxis) {
    const double rho = 1.7;
    const std::vector<WeightCase> cases = {
        {"Taylor beam B3 order 2",
         [](stiff::Model& m) {
             stiff::beam_line(m, 102, 3, {0, 0, 0}, {0, 1, 0}, 3.0, {0, 0, 1}, m.square_q4(0.25), 1, 2);
         },
         3.0 * 0.25},
        {"Lagrange beam B2 with a Q9 section mesh",
         [](stiff::Model& m) {
             stiff::beam_line(m, 101, 2, {0, 0, 0}, {0, 1, 0}, 2.0, {0, 0, 1},
                              m.expansion(stiff::square_section(202, 2, 0.3)), 2, 1);
         },
         2.0 * 0.36},
        {"sheared H8 block",
         [](stiff::Model& m) {
             stiff::hex_block(m, 301, 2, 1, 2, [](const P3& p) {
                 return P3{p[0] + 0.3 * p[1], p[1], p[2] + 0.2 * p[0]};
             });
         },
         1.0},
        {"H27 block", [](stiff::Model& m) { stiff::hex_block(m, 303, 1, 1, 2); }, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mass::Run run;
        stiff::Model m;
        c.mesh(m);
        m.commit();
        stiff::one_material(100.0, 0.25);
        mass::density(rho);
        stiff::prepare();
        const std::string text = mass::build_bf();
        EXPECT_NE(text.find("--> F_BF_VECTOR EVALUATION:        OK"), std::string::npos) << text;
        const zuno::Array1<double>* g[3] = {&MOD_DATA::FORCES_G_X, &MOD_DATA::FORCES_G_Y, &MOD_DATA::FORCES_G_Z};
        for (int a = 1; a <= 3; ++a) {
            const std::vector<double> f = mass::values(*g[a - 1]);
            EXPECT_NEAR(mass::dot(mass::translation(a), f), rho * c.volume, 1e-12 * rho * c.volume) << a;
            // Every block is ux, uy, uz here: the load sits on component a only.
            for (std::size_t i = 0; i < f.size(); ++i)
                if (static_cast<int>(i % 3) + 1 != a) {
                    EXPECT_EQ(f[i], 0.0) << a << ' ' << i;
                }
        }
        // No temperature load outside the thermal analyses.
        for (double v : mass::values(MOD_DATA::FORCES_T)) EXPECT_EQ(v, 0.0);
    }
}

TEST(BodyForce, SolidSpinLoadsFollowThePosition) {
    // Unit cube: FORCES_OM_Z is rho (x, y, 0), FORCES_OM_X rho (y, -x, 0),
    // FORCES_OM_Y zero; their translation sums are rho times first moments.
    mass::Run run;
    stiff::Model m;
    stiff::hex_block(m, 301, 2, 2, 1, [](const P3& p) { return P3{p[0] + 1.0, 2.0 * p[1], p[2]}; });
    m.commit();
    stiff::one_material(100.0, 0.25);
    mass::density(2.0);
    stiff::prepare();
    mass::build_bf();
    const double V = 2.0, xc = 1.5, yc = 1.0; // volume and centroid
    const auto ox = mass::values(MOD_DATA::FORCES_OM_X), oz = mass::values(MOD_DATA::FORCES_OM_Z);
    EXPECT_NEAR(mass::dot(mass::translation(1), oz), 2.0 * V * xc, 1e-12);
    EXPECT_NEAR(mass::dot(mass::translation(2), oz), 2.0 * V * yc, 1e-12);
    EXPECT_NEAR(mass::dot(mass::translation(1), ox), 2.0 * V * yc, 1e-12);
    EXPECT_NEAR(mass::dot(mass::translation(2), ox), -2.0 * V * xc, 1e-12);
    for (double v : mass::values(MOD_DATA::FORCES_OM_Y)) EXPECT_EQ(v, 0.0);
}

TEST(BodyForce, SelfWeightCantileverDeflection) {
    mass::Run run;
    stiff::Model m;
    const double L = 10.0, a = 0.1, E = 2.0e5, rho = 1.0;
    const std::vector<int32_t> axis =
        stiff::beam_line(m, 103, 10, {0, 0, 0}, {0, 1, 0}, L, {0, 0, 1}, m.square_q4(a), 1, 1);
    m.commit();
    stiff::one_material(E, 0.0);
    mass::density(rho);
    stiff::prepare();
    stiff::build_k();
    mass::build_bf();
    const std::vector<double> u = stiff::solve_clamped(stiff::node_dofs(1, 1), mass::values(MOD_DATA::FORCES_G_Z));
    const double A = 4 * a * a, I = std::pow(2 * a, 4) / 12.0;
    const double want = rho * A * std::pow(L, 4) / (8.0 * E * I);
    const int tip = stiff::block_first(MOD_DATA::N_ELEM, 4, 1) + 2;
    EXPECT_NEAR(u[tip - 1], want, 0.005 * want);
}

/// Free thermal expansion of the current model: (alpha_x x, alpha_y y,
/// alpha_z z) T at every block, for Taylor order-1 beams along y (terms 1,
/// x, z) and for solids.
std::vector<double> free_expansion(const double (&alpha)[3], double T) {
    using namespace MOD_DATA;
    std::vector<double> u(static_cast<std::size_t>(N_DOF), 0.0);
    for (int e = 1; e <= N_ELEM; ++e)
        for (int n = 1; n <= ELEM_INFO(e).N_NODES_ELE; ++n) {
            const auto& nd = ELEM_INFO(e).NODE(n);
            const auto& ti = ELEMENT_ASB(e).I_INDEX(n).TAU_INDEX;
            const auto at = [&](long t, int c) -> double& {
                return u[static_cast<std::size_t>(ti(t).DOF_FIRST + c - 2)];
            };
            for (int c = 1; c <= 3; ++c) at(1, c) = alpha[c - 1] * T * nd.XYZ_GLB(c);
            if (nd.KIND == 1) {
                at(2, 1) = alpha[0] * T; // u_x = alpha_x T x
                at(3, 3) = alpha[2] * T; // u_z = alpha_z T z
            }
        }
    return u;
}

/// Largest |K u - f| over the unknowns, and the largest |f|.
std::pair<double, double> residual(const std::vector<double>& u, const std::vector<double>& f) {
    const std::vector<double> ku = mass::apply(MOD_MATRICES::K_MAT, u);
    double worst = 0.0, big = 0.0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        worst = std::max(worst, std::fabs(ku[i] - f[i]));
        big = std::max(big, std::fabs(f[i]));
    }
    return {worst, big};
}

void thermal_material(double E, double nu, const double (&alpha)[3]) {
    stiff::one_material(E, nu);
    for (int k = 0; k < 3; ++k) MOD_DATA::MATERIALS(1, 13 + k) = alpha[k];
}

TEST(BodyForce, FreeBarExpandsWithoutStressAndClampedBarCarriesTheThermalForce) {
    const double E = 100.0, a = 0.1, L = 2.0, T = 50.0;
    const double alpha[3] = {2e-3, 1e-3, 3e-3};
    for (int clamped = 0; clamped <= 1; ++clamped) {
        SCOPED_TRACE(clamped ? "clamped" : "free");
        mass::Run run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 199;
        MOD_DATA::T_COST_FLAG = true;
        MOD_DATA::T_LOAD_PAR(1) = T;
        stiff::Model m;
        stiff::beam_line(m, 102, 4, {0, 0, 0}, {0, 1, 0}, L, {0, 0, 1}, m.square_q4(a), 1, 1);
        m.commit();
        thermal_material(E, 0.0, alpha);
        stiff::prepare();
        stiff::build_k();
        mass::build_bf();
        const std::vector<double> f = mass::values(MOD_DATA::FORCES_T);
        const int root_y = stiff::block_first(1, 1, 1) + 1;
        const int tip_y = stiff::block_first(MOD_DATA::N_ELEM, 3, 1) + 1;
        if (!clamped) {
            // The exact free expansion leaves no out-of-balance force.
            const std::vector<double> ue = free_expansion(alpha, T);
            const auto [worst, big] = residual(ue, f);
            EXPECT_GT(big, 0.0);
            EXPECT_LE(worst, 1e-10 * big);
            // Held only against rigid motion, the bar expands by alpha T L.
            const int t1 = stiff::block_first(1, 1, 1), t2 = stiff::block_first(1, 1, 2),
                      t3 = stiff::block_first(1, 1, 3);
            const std::vector<int> fixed = {t1, t1 + 1, t1 + 2, t2 + 1, t3, t3 + 1};
            const std::vector<double> u = stiff::solve_clamped(fixed, f);
            EXPECT_NEAR(u[tip_y - 1] - u[root_y - 1], alpha[1] * T * L, 1e-9);
            for (std::size_t i = 0; i < u.size(); ++i) EXPECT_NEAR(u[i], ue[i], 1e-9) << i;
        } else {
            std::vector<int> fixed = stiff::node_dofs(1, 1);
            const std::vector<int> tip = stiff::node_dofs(MOD_DATA::N_ELEM, 3);
            fixed.insert(fixed.end(), tip.begin(), tip.end());
            const std::vector<double> u = stiff::solve_clamped(fixed, f);
            const std::vector<double> ku = mass::apply(MOD_MATRICES::K_MAT, u);
            const double force = E * (4 * a * a) * alpha[1] * T;
            EXPECT_NEAR(ku[root_y - 1] - f[root_y - 1], force, 1e-9 * force);
            EXPECT_NEAR(ku[tip_y - 1] - f[tip_y - 1], -force, 1e-9 * force);
        }
    }
}

TEST(BodyForce, TurnedBeamExpandsWithoutStress) {
    // Isotropic expansion of a beam along a skew axis: u = alpha T (X, Y, Z)
    // in global axes, whose section terms x and z carry alpha T times the
    // global components of the element's local x and z axes. The thermal
    // load is formed in element axes and must be turned to the global ones.
    mass::Run run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 199;
    MOD_DATA::T_COST_FLAG = true;
    const double T = 20.0, al = 1e-3;
    MOD_DATA::T_LOAD_PAR(1) = T;
    stiff::Model m;
    stiff::beam_line(m, 102, 3, {1, 2, 0}, {2.0 / 7, 3.0 / 7, 6.0 / 7}, 2.0, {1, 0, 0}, m.square_q4(0.1), 1, 1);
    m.commit();
    thermal_material(100.0, 0.0, {al, al, al});
    stiff::prepare();
    stiff::build_k();
    mass::build_bf();
    using namespace MOD_DATA;
    std::vector<double> u(static_cast<std::size_t>(N_DOF), 0.0);
    for (int e = 1; e <= N_ELEM; ++e) {
        const auto& R = ELEM_INFO(e).ROT_GLB;
        for (int n = 1; n <= ELEM_INFO(e).N_NODES_ELE; ++n) {
            const auto& ti = ELEMENT_ASB(e).I_INDEX(n).TAU_INDEX;
            for (int c = 1; c <= 3; ++c) {
                u[static_cast<std::size_t>(ti(1).DOF_FIRST + c - 2)] = al * T * ELEM_INFO(e).NODE(n).XYZ_GLB(c);
                u[static_cast<std::size_t>(ti(2).DOF_FIRST + c - 2)] = al * T * R(c, 1);
                u[static_cast<std::size_t>(ti(3).DOF_FIRST + c - 2)] = al * T * R(c, 3);
            }
        }
    }
    const auto [worst, big] = residual(u, mass::values(FORCES_T));
    EXPECT_GT(big, 0.0);
    EXPECT_LE(worst, 1e-10 * big);
}

TEST(BodyForce, SolidFreeExpansionUnderConstantAndLinearTemperature) {
    // Orthotropic expansion under a constant temperature (H8), and the
    // linear profile T5 + q (z - z7) with its base value T5 (H27, whose
    // quadratic functions hold the exact free displacement).
    const double alpha[3] = {1e-3, 2e-3, 3e-3};
    {
        SCOPED_TRACE("T-COST, H8");
        mass::Run run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 199;
        MOD_DATA::T_COST_FLAG = true;
        MOD_DATA::T_LOAD_PAR(1) = 40.0;
        stiff::Model m;
        stiff::hex_block(m, 301, 2, 2, 2, [](const P3& p) { return P3{p[0] + 0.3 * p[1], p[1], p[2] + 0.2 * p[0]}; });
        m.commit();
        thermal_material(1000.0, 0.3, alpha);
        stiff::prepare();
        stiff::build_k();
        mass::build_bf();
        const auto [worst, big] = residual(free_expansion(alpha, 40.0), mass::values(MOD_DATA::FORCES_T));
        EXPECT_GT(big, 0.0);
        EXPECT_LE(worst, 1e-10 * big);
    }
    {
        SCOPED_TRACE("T-LINR, H27");
        mass::Run run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 167;
        MOD_DATA::T_LINR_FLAG = true;
        const double T5 = 30.0, T6 = 10.0, z7 = 0.25, z8 = 0.75;
        MOD_DATA::T_LOAD_PAR(5) = T5;
        MOD_DATA::T_LOAD_PAR(6) = T6;
        MOD_DATA::T_LOAD_PAR(7) = z7;
        MOD_DATA::T_LOAD_PAR(8) = z8;
        const std::vector<double> before = mass::values(MOD_DATA::T_LOAD_PAR);
        stiff::Model m;
        stiff::hex_block(m, 303, 1, 1, 2);
        m.commit();
        const double al = 2e-3;
        thermal_material(1000.0, 0.3, {al, al, al});
        stiff::prepare();
        stiff::build_k();
        mass::build_bf();
        EXPECT_EQ(mass::values(MOD_DATA::T_LOAD_PAR), before); // no input table is rewritten
        // Free displacement of eps = alpha T(z) I, T(z) = T5 + q (z - z7):
        // u = alpha (x T, y T, T5 z + q (z - z7)^2 / 2 - q (x^2 + y^2) / 2).
        const double q = (T6 - T5) / (z8 - z7);
        using namespace MOD_DATA;
        std::vector<double> u(static_cast<std::size_t>(N_DOF), 0.0);
        for (int e = 1; e <= N_ELEM; ++e)
            for (int n = 1; n <= ELEM_INFO(e).N_NODES_ELE; ++n) {
                const auto& p = ELEM_INFO(e).NODE(n).XYZ_GLB;
                const int b = ELEMENT_ASB(e).I_INDEX(n).TAU_INDEX(1).DOF_FIRST;
                const double x = p(1), y = p(2), z = p(3), t = T5 + q * (z - z7);
                u[b - 1] = al * x * t;
                u[b] = al * y * t;
                u[b + 1] = al * (T5 * z + q * (z - z7) * (z - z7) / 2 - q * (x * x + y * y) / 2);
            }
        const auto [worst, big] = residual(u, mass::values(FORCES_T));
        EXPECT_GT(big, 0.0);
        EXPECT_LE(worst, 1e-9 * big);
    }
}

TEST(BodyForce, LoadsAFamilyDoesNotReceiveAreWarnedAbout) {
    struct Case {
        const char* name;
        int analysis;
        bool plate;
        bool disk;
        const char* expect; ///< the warning; null: none
        bool spin_loads_used = true;
    };
    const std::vector<Case> cases = {
        {"plate, spin analysis", 166, true, false,
         "BODY FORCES (SPIN AND ACCELERATION LOADS) ARE NOT APPLIED TO PLATE ELEMENTS (1 Q4): THEIR LOAD IS ZERO"},
        {"plate, thermal analysis", 199, true, false,
         "TEMPERATURE LOAD (T-COST) IS NOT APPLIED TO PLATE ELEMENTS (1 Q4): THEIR THERMAL LOAD IS ZERO"},
        {"solid, disk profile", 199, false, true,
         "TEMPERATURE LOAD T-DISK IS NOT APPLIED TO SOLID ELEMENTS (1 H8): THEIR THERMAL LOAD IS ZERO"},
        // The second inertial formulation of 165 solves the spin prestress and leaves it out.
        {"plate, spin load left out", 165, true, false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mass::Run run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = c.analysis;
        stiff::Model m;
        if (c.plate) stiff::plate_grid(m, 201, 1, 1, 1.0, 1.0, m.expansion(stiff::thickness_layers(101, 1, 0.1)), 2, 1);
        else stiff::hex_block(m, 301, 1, 1, 1);
        m.commit();
        thermal_material(100.0, 0.0, {1e-3, 1e-3, 1e-3});
        MOD_DATA::T_COST_FLAG = !c.disk;
        MOD_DATA::T_DISK_FLAG = c.disk;
        MOD_DATA::T_LOAD_PAR(1) = 10.0;
        MOD_DATA::T_LOAD_PAR(3) = 0.5;
        MOD_DATA::T_LOAD_PAR(4) = 2.0;
        stiff::prepare();
        const std::string text = mass::build_bf(c.spin_loads_used);
        if (c.expect != nullptr) {
            EXPECT_NE(text.find(c.expect), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("WARNING"), std::string::npos) << text;
        }
        for (auto* v : {&MOD_DATA::FORCES_T, &MOD_DATA::FORCES_G_Z})
            if (c.plate) {
                for (double x : mass::values(*v)) EXPECT_EQ(x, 0.0);
            }
        for (double x : mass::values(MOD_DATA::FORCES_T)) EXPECT_EQ(x, 0.0);
    }
}

} // namespace
