// Coupled-field blocks (temperature, moisture, electric potential): the
// identities between their blocks, their agreement with the thermal load,
// the moisture builder as the thermal one with the hygral cards, and empty
// laminas adding nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mass_fixture.hpp"
#include "matrices/coupled_matrices.hpp"

namespace {

using stiff::P3;

/// Gives every block of the prepared model a fourth unknown of DOF code
/// `code` after ux, uy, uz: old unknown 3b + c becomes 4b + c, the field
/// unknown of block b is 4b + 4.
void add_field_unknown(int code) {
    using namespace MOD_DATA;
    for (int e = 1; e <= N_ELEM; ++e)
        for (int n = 1; n <= ELEM_INFO(e).N_NODES_ELE; ++n) {
            auto& nd = ELEM_INFO(e).NODE(n);
            for (long s = 1; s <= nd.S_NODE.size(1); ++s) {
                nd.S_NODE(s).DOF_COUNT = 4;
                nd.S_NODE(s).DOF_CODE(4) = code;
            }
            auto& ti = ELEMENT_ASB(e).I_INDEX(n).TAU_INDEX;
            for (long t = 1; t <= ti.size(1); ++t) {
                ti(t).DOF_FIRST = (ti(t).DOF_FIRST - 1) / 3 * 4 + 1;
                ti(t).N_DOF_BLOCK = 4;
                ti(t).DOF_LAST = ti(t).DOF_FIRST + 3;
            }
        }
    N_DOF = N_DOF / 3 * 4;
}

/// Changes the DOF code of the field unknown added by add_field_unknown.
void set_field_code(int code) {
    using namespace MOD_DATA;
    for (int e = 1; e <= N_ELEM; ++e)
        for (int n = 1; n <= ELEM_INFO(e).N_NODES_ELE; ++n) {
            auto& nd = ELEM_INFO(e).NODE(n);
            for (long s = 1; s <= nd.S_NODE.size(1); ++s) nd.S_NODE(s).DOF_CODE(4) = code;
        }
}

int new_index(int old) { return (old - 1) / 3 * 4 + (old - 1) % 3 + 1; }

/// Builds one coupled block matrix into `out` (dense, row-major, N_DOF^2).
std::vector<double> build(void (*builder)(), MOD_MATRICES::CRS_MATRIX& out) {
    zuno::test::ConsoleCapture cap;
    zuno::ALL_MAT(0.1, "ALL", "COUPLED");
    builder();
    zuno::ROW_STORE_TO_CRS(out, "    --> C_NZ:", true);
    zuno::ALL_MAT(0.1, "DAL");
    return stiff::dense(out);
}

/// Material 1 with every coupled card filled (global axes = material axes).
void coupled_material() {
    stiff::one_material(1000.0, 0.3);
    auto& M = MOD_DATA::MATERIALS;
    const double alpha[6] = {1e-3, 2e-3, 1.5e-3, 0.0, 0.0, 0.0};
    for (int k = 0; k < 6; ++k) M(1, 13 + k) = alpha[k];       // T-EXP
    for (int k = 0; k < 6; ++k) M(1, 82 + k) = 0.5 * alpha[k]; // H-EXP
    const double kap[9] = {2.0, 0.3, 0.1, 0.3, 1.5, 0.2, 0.1, 0.2, 1.0};
    for (int k = 0; k < 9; ++k) {
        M(1, 19 + k) = kap[k];        // T-CON
        M(1, 88 + k) = 0.7 * kap[k];  // H-DIF
        M(1, 46 + k) = 0.01 * kap[k]; // Z-PRM
    }
    for (int k = 0; k < 18; ++k) M(1, 28 + k) = 0.05 * std::sin(1.0 + k); // Z-EXP
}

struct MeshCase {
    const char* name;
    std::function<void(stiff::Model&)> mesh;
};

std::vector<MeshCase> meshes() {
    return {
        {"Taylor beam B2",
         [](stiff::Model& m) {
             stiff::beam_line(m, 101, 2, {0, 0, 0}, {0, 1, 0}, 2.0, {0, 0, 1}, m.square_q4(0.2), 1, 1);
         }},
        {"Lagrange plate Q4",
         [](stiff::Model& m) {
             stiff::plate_grid(m, 201, 1, 2, 1.0, 1.0, m.expansion(stiff::thickness_layers(102, 1, 0.2)), 2, 1);
         }},
        {"sheared H8",
         [](stiff::Model& m) {
             stiff::hex_block(m, 301, 2, 1, 1, [](const P3& p) { return P3{p[0] + 0.2 * p[2], p[1], p[2]}; });
         }},
    };
}

bool is_field(int i) { return i % 4 == 3; } // 0-based index of a field unknown

TEST(CoupledFields, BlockIdentities) {
    for (const auto& c : meshes()) {
        SCOPED_TRACE(c.name);
        mass::Run run;
        stiff::Model m;
        c.mesh(m);
        m.commit();
        coupled_material();
        stiff::prepare();
        add_field_unknown(7);
        const int n = MOD_DATA::N_DOF;
        MOD_MATRICES::CRS_MATRIX KT("KT"), KH("KH"), KZ("KZ");
        const std::vector<double> t = build(zuno::K_UT_MATRIX, KT);
        double big = 0.0;
        for (double v : t) big = std::max(big, std::fabs(v));
        ASSERT_GT(big, 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const double v = t[i * n + j];
                if (is_field(i) && is_field(j)) {
                    EXPECT_NEAR(v, t[j * n + i], 1e-13 * big) << i << ' ' << j; // conduction is symmetric
                } else if (is_field(j)) {
                    // displacement rows, temperature columns: the coupling
                } else {
                    EXPECT_EQ(v, 0.0) << i << ' ' << j; // nothing else, no temperature-displacement term
                }
            }
        // The conduction block is negative semi-definite.
        std::vector<double> tt;
        const int nf = n / 4;
        for (int i = 0; i < nf; ++i)
            for (int j = 0; j < nf; ++j) tt.push_back(t[(4 * i + 3) * n + 4 * j + 3]);
        const std::vector<double> w = stiff::eigenvalues(tt, nf);
        EXPECT_LE(w.back(), 1e-12 * std::fabs(w.front()));

        // The moisture builder is the thermal one with the hygral cards: the
        // same pattern, couplings scaled by 0.5 and diffusion by 0.7.
        set_field_code(9);
        const std::vector<double> h = build(zuno::K_UH_MATRIX, KH);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                const double f = is_field(i) ? 0.7 : 0.5;
                EXPECT_NEAR(h[i * n + j], f * t[i * n + j], 1e-13 * big) << i << ' ' << j;
            }

        // Electro-mechanical blocks: K_ZU is K_UZ transposed, K_ZZ symmetric.
        set_field_code(8);
        const std::vector<double> z = build(zuno::K_UZ_MATRIX, KZ);
        double zbig = 0.0;
        for (double v : z) zbig = std::max(zbig, std::fabs(v));
        ASSERT_GT(zbig, 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                if (!is_field(i) && !is_field(j)) {
                    EXPECT_EQ(z[i * n + j], 0.0);
                } else {
                    EXPECT_NEAR(z[i * n + j], z[j * n + i], 1e-13 * zbig) << i << ' ' << j;
                }
            }
    }
}

TEST(CoupledFields, ThermalCouplingTimesAUniformTemperatureIsMinusTheThermalLoad) {
    for (const auto& c : meshes()) {
        if (std::string(c.name).find("plate") != std::string::npos) continue; // plates get no thermal load
        SCOPED_TRACE(c.name);
        mass::Run run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 199;
        MOD_DATA::T_COST_FLAG = true;
        MOD_DATA::T_LOAD_PAR(1) = 1.0;
        stiff::Model m;
        c.mesh(m);
        m.commit();
        coupled_material();
        stiff::prepare();
        mass::build_bf();
        const std::vector<double> load = mass::values(MOD_DATA::FORCES_T);
        // A uniform temperature: the constant term of a Taylor node, every
        // section node of a Lagrange node (the blocks of a translation).
        const std::vector<double> tr = mass::translation(1);
        add_field_unknown(7);
        const int n = MOD_DATA::N_DOF;
        MOD_MATRICES::CRS_MATRIX KT("KT");
        build(zuno::K_UT_MATRIX, KT);
        std::vector<double> ones(static_cast<std::size_t>(n), 0.0);
        for (std::size_t d = 1; d <= tr.size(); ++d)
            if (tr[d - 1] != 0.0) ones[static_cast<std::size_t>(new_index(static_cast<int>(d)) + 2)] = 1.0;
        const std::vector<double> k1 = mass::apply(KT, ones);
        double big = 0.0;
        for (double v : load) big = std::max(big, std::fabs(v));
        ASSERT_GT(big, 0.0);
        for (std::size_t d = 1; d <= load.size(); ++d)
            EXPECT_NEAR(k1[static_cast<std::size_t>(new_index(static_cast<int>(d)) - 1)], -load[d - 1], 1e-12 * big)
                << d;
    }
}

TEST(CoupledFields, LaminaWithoutCoupledCardsAddsNothing) {
    mass::Run run;
    stiff::Model m;
    stiff::hex_block(m, 301, 1, 1, 1);
    m.commit();
    stiff::one_material(1000.0, 0.3);
    stiff::prepare();
    add_field_unknown(7);
    for (auto builder : {zuno::K_UT_MATRIX, zuno::K_UZ_MATRIX}) {
        MOD_MATRICES::CRS_MATRIX K("K");
        build(builder, K);
        EXPECT_EQ(K.NZ, MOD_DATA::N_DOF); // the diagonal entries of the opened store only
        set_field_code(8);
    }
}

TEST(CoupledFields, BlockWithoutTheFieldUnknownStopsTheRun) {
    mass::Run run;
    stiff::Model m;
    stiff::hex_block(m, 301, 1, 1, 1);
    m.commit();
    coupled_material();
    stiff::prepare();
    zuno::test::ConsoleCapture cap;
    zuno::ALL_MAT(0.1, "ALL", "COUPLED");
    EXPECT_THROW(zuno::K_UT_MATRIX(), zuno::RunStop);
    zuno::ALL_MAT(0.1, "DAL");
}

} // namespace
