// The consistent mass matrix: for every element, ordered node pair (I, J),
// section or thickness element ISE and expansion-term pair (TAU, S) the 3x3
// mass nucleus is added at the rows of the unknowns of (J, S) and the columns
// of those of (I, TAU).
#include "matrices/m_matrix.hpp"

#include <algorithm>
#include <cmath>

#include "integ/integration.hpp"
#include "iofile/report_files.hpp"
#include "matrices/builder_loop.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_orv_integrals.hpp"
#include "struct/material.hpp"
#include "support/format.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

/// R R^T of the element frame. For a rotation this is the identity; the
/// rounding noise of the product is removed so that the mass of a turned
/// element stays diagonal in every 3x3 block, as it is in element axes.
MOD_MATH::Mat3 frame_gram(const MOD_MATH::Mat3& R) {
    MOD_MATH::Mat3 G = MOD_MATH::NUC_ROT(MOD_MATH::Mat3::identity(), R);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            const double target = a == b ? 1.0 : 0.0;
            if (std::fabs(G.a[a][b] - target) <= 1.0e-12) G.a[a][b] = target;
        }
    return G;
}

/// rho F00 N00 of the current pass (0 for a type of no family).
double mass_factor() {
    using namespace MOD_DATA;
    double h = 0.0;
    switch (builder::family_of(CONNECTIVITY(IE, 1))) {
    case builder::Family::BEAM: h = MOD_ORV_INTEGRALS::SECTION().F00(TAU, S) * MOD_FEM_INTEGRALS::ELEM_1D().N00(I, J); break;
    case builder::Family::PLATE:
        h = MOD_ORV_INTEGRALS::THICKNESS().F00(TAU, S) * MOD_FEM_INTEGRALS::ELEM_2D().N00(I, J);
        break;
    case builder::Family::SOLID: h = MOD_FEM_INTEGRALS::ELEM_3D().N00(I, J); break;
    case builder::Family::OTHER: break;
    }
    return h * RHO(ILAM);
}

} // namespace

void M_NUC() {
    using namespace MOD_DATA;
    const double h = mass_factor();
    const MOD_MATH::Mat3 G = frame_gram(ELEM_INFO(IE).ROT_GLB);
    MOD_MATH::Mat3 M;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) M.a[a][b] = h * G.a[a][b];
    M_UU = M;
}

void M_MATRIX() {
    using namespace MOD_DATA;
    using builder::Family;
    TRACE("M_MATRIX", "M_matrix");
    reset_integration_traces();
    console::line();
    console::put(fixed("--> M MATRIX EVALUATION:", 35));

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
        if (fam == Family::OTHER) continue; // no integrator and a zero nucleus: nothing to add
        builder::element_integrator(fam, builder::family_option(fam));
        const MOD_MATH::Mat3 G = frame_gram(el.ROT_GLB);

        const int32_t nse = builder::loop_sections(fam, el.N_ELEM_SEC);
        table.build(ie, nn, nse);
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
                        const builder::Block& col = bi[tau - 1];
                        for (int32_t s = 1; s <= mj; ++s) {
                            S = s;
                            const builder::Block& row = bj[s - 1];
                            const double h = mass_factor();
                            if (!(h * h > 0.0) && std::isfinite(h)) continue; // a zero nucleus adds nothing
                            MOD_MATH::Mat3 M;
                            for (int a = 0; a < 3; ++a)
                                for (int b = 0; b < 3; ++b) M.a[a][b] = h * G.a[a][b];
                            M_UU = M;
                            for (int a = 0; a < 3; ++a)
                                for (int b = 0; b < 3; ++b) ASSEMBLY_NUC_ENTRY(row.dof(a), col.dof(b), M.a[a][b]);
                        }
                    }
                }
            }
        }
    }
    console::line(fmt::A("OK", 2));
}

void M_MAT_ASSEMBLY() { ROW_STORE_TO_CRS(MOD_MATRICES::M_MAT, "    --> M_NZ:"); }

} // namespace zuno
