// Displacement-temperature coupling and conduction blocks, and the element
// loop and integral products that the three coupled-field builders share.
#include <algorithm>

#include "integ/integration.hpp"
#include "iofile/report_files.hpp"
#include "matrices/coupled_loop.hpp"
#include "matrices/coupled_matrices.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_math.hpp"
#include "mod/mod_orv_integrals.hpp"
#include "struct/material.hpp"
#include "support/format.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno {

namespace coupled {

int voigt(int a, int d) {
    static const int V[3][3] = {{1, 6, 4}, {6, 2, 5}, {4, 5, 3}};
    return V[a - 1][d - 1];
}

void field_products(int32_t type, double (&P)[3][3], double (&Q)[3]) {
    using namespace MOD_DATA;
    for (auto& r : P) r[0] = r[1] = r[2] = 0.0;
    Q[0] = Q[1] = Q[2] = 0.0;
    switch (builder::family_of(type)) {
    case builder::Family::BEAM: {
        const auto& f = MOD_ORV_INTEGRALS::SECTION();
        const auto& n = MOD_FEM_INTEGRALS::ELEM_1D();
        const double n00 = n.N00(I, J), n0y = n.N0Y(I, J), ny0 = n.NY0(I, J), nyy = n.NYY(I, J);
        P[2][2] = f.FZZ(TAU, S) * n00;
        P[2][1] = f.F0Z(TAU, S) * ny0;
        P[2][0] = f.FXZ(TAU, S) * n00;
        P[1][2] = f.FZ0(TAU, S) * n0y;
        P[1][1] = f.F00(TAU, S) * nyy;
        P[1][0] = f.FX0(TAU, S) * n0y;
        P[0][2] = f.FZX(TAU, S) * n00;
        P[0][1] = f.F0X(TAU, S) * ny0;
        P[0][0] = f.FXX(TAU, S) * n00;
        Q[0] = f.F0X(TAU, S) * n00;
        Q[1] = f.F00(TAU, S) * n0y;
        Q[2] = f.F0Z(TAU, S) * n00;
        break;
    }
    case builder::Family::PLATE: {
        const auto& f = MOD_ORV_INTEGRALS::THICKNESS();
        const auto& n = MOD_FEM_INTEGRALS::ELEM_2D();
        const double f00 = f.F00(TAU, S), f0z = f.F0Z(TAU, S), fz0 = f.FZ0(TAU, S);
        P[2][2] = f.FZZ(TAU, S) * n.N00(I, J);
        P[2][1] = f0z * n.NY0(I, J);
        P[2][0] = f0z * n.NX0(I, J);
        P[1][2] = fz0 * n.N0Y(I, J);
        P[1][1] = f00 * n.NYY(I, J);
        P[1][0] = f00 * n.NXY(I, J);
        P[0][2] = fz0 * n.N0X(I, J);
        P[0][1] = f00 * n.NYX(I, J);
        P[0][0] = f00 * n.NXX(I, J);
        Q[0] = f00 * n.N0X(I, J);
        Q[1] = f00 * n.N0Y(I, J);
        Q[2] = f0z * n.N00(I, J);
        break;
    }
    case builder::Family::SOLID: {
        const auto& n = MOD_FEM_INTEGRALS::ELEM_3D();
        P[2][2] = n.NZZ(I, J);
        P[2][1] = n.NYZ(I, J);
        P[2][0] = n.NXZ(I, J);
        P[1][2] = n.NZY(I, J);
        P[1][1] = n.NYY(I, J);
        P[1][0] = n.NXY(I, J);
        P[0][2] = n.NZX(I, J);
        P[0][1] = n.NYX(I, J);
        P[0][0] = n.NXX(I, J);
        Q[0] = n.N0X(I, J);
        Q[1] = n.N0Y(I, J);
        Q[2] = n.N0Z(I, J);
        break;
    }
    case builder::Family::OTHER: break;
    }
}

void run_builder(const char* routine, const char* file, const char* label, int32_t field_code,
                 void (*nucleus)(), Placement place) {
    using namespace MOD_DATA;
    using builder::Family;
    TRACE(routine, file);
    reset_integration_traces();
    console::line();
    console::put(fixed(label, 35));

    const int32_t codes[4] = {1, 2, 3, field_code};
    builder::BlockTable table;
    const int32_t n_elem = N_ELEM;
    for (int32_t ie = 1; ie <= n_elem; ++ie) {
        IE = ie;
        ELEM_INFO_TYPE& el = ELEM_INFO(ie);
        const int32_t nn = el.N_NODES_ELE;
        N_NODE_EL_I = nn;
        N_NODE_EL_J = nn;
        LOAD_XYZ_ELE();
        const Family fam = builder::family_of(CONNECTIVITY(ie, 1));
        if (fam == Family::OTHER) continue; // all products zero: nothing to add
        builder::element_integrator(fam, builder::family_option(fam));
        const int32_t nse = builder::loop_sections(fam, el.N_ELEM_SEC);
        table.build(ie, nn, nse, std::span<const int32_t>(codes, 4));
        for (int32_t i = 1; i <= N_NODE_EL_I; ++i) {
            I = i;
            for (int32_t j = 1; j <= N_NODE_EL_J; ++j) {
                J = j;
                for (int32_t ise = 1; ise <= nse; ++ise) {
                    ISE = ise;
                    LOAD_XYZ_ELE_S();
                    if (fam == Family::BEAM) ORV_INTEGRATION_2D();
                    else if (fam == Family::PLATE) ORV_INTEGRATION_1D();
                    SELECT_MATERIAL();
                    int32_t mi = 0, mj = 0;
                    const builder::Block* bi = table.node_blocks(ise, nn, i, mi);
                    const builder::Block* bj = table.node_blocks(ise, nn, j, mj);
                    M_I = mi;
                    M_J = mj;
                    if (fam == Family::SOLID) { // one point section: one term
                        mi = std::min(mi, 1);
                        mj = std::min(mj, 1);
                    }
                    for (int32_t tau = 1; tau <= mi; ++tau) {
                        TAU = tau;
                        for (int32_t s = 1; s <= mj; ++s) {
                            S = s;
                            nucleus();
                            place(bj[s - 1], bi[tau - 1]);
                        }
                    }
                }
            }
        }
    }
    console::line(fmt::A("OK", 2));
}

/// The thermal or hygral nucleus: s the six stress coefficients, k the 3x3
/// field matrix (k(d, k)); writes the coupling vector and the field term.
void stress_field_nucleus(const double (&s)[6], const double (&k)[3][3], MOD_MATH::Vec3& coupling, double& field) {
    using namespace MOD_DATA;
    double P[3][3], Q[3];
    field_products(CONNECTIVITY(IE, 1), P, Q);
    double tt = 0.0;
    for (int d = 0; d < 3; ++d)
        for (int c = 0; c < 3; ++c) tt += k[d][c] * P[d][c];
    field = -tt;
    MOD_MATH::Vec3 u;
    for (int a = 1; a <= 3; ++a) {
        double v = 0.0;
        for (int d = 1; d <= 3; ++d) v += s[voigt(a, d) - 1] * Q[d - 1];
        u(a) = -v;
    }
    coupling = MOD_MATH::VEC_ROT(u);
}

} // namespace coupled

void K_NUC_T() {
    using namespace MOD_DATA;
    trace_integration("K_NUC_T", "nucleus");
    double s[6], k[3][3];
    for (int j = 1; j <= 6; ++j) s[j - 1] = MF_SEL.C_T_EXP(j);
    for (int d = 1; d <= 3; ++d)
        for (int c = 1; c <= 3; ++c) k[d - 1][c - 1] = MF_SEL.T_CON(d, c);
    coupled::stress_field_nucleus(s, k, K_UT, K_TT);
}

void K_UT_MATRIX() {
    coupled::run_builder("K_UT_MATRIX", "K_ut_matrix", "--> K UT MATRIX EVALUATION:", 7, K_NUC_T,
                         [](const builder::Block& row, const builder::Block& col) {
                             using namespace MOD_DATA;
                             for (int a = 0; a < 3; ++a) ASSEMBLY_NUC_ENTRY(row.dof(a), col.dof(3), K_UT.v[a]);
                             ASSEMBLY_NUC_ENTRY(row.dof(3), col.dof(3), K_TT);
                         });
}

} // namespace zuno
