// The elastic stiffness builder: for every element, ordered node pair (I, J),
// section or thickness element ISE and expansion-term pair (TAU, S) the 3x3
// nucleus is added into the row store at the rows of the unknowns of (J, S)
// and the columns of the unknowns of (I, TAU). Also the classical-model
// penalty, which ties down the section terms that a classical beam or plate
// node does not use.
#include "matrices/k_uu_matrix.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "integ/integration.hpp"
#include "iofile/report_files.hpp"
#include "matrices/builder_loop.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "struct/input_processing.hpp"
#include "struct/material.hpp"
#include "support/format.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

// Element families, integrator choice and block table: the builders' shared loop pieces.
using builder::Block;
using builder::BlockTable;
using builder::element_integrator;
using builder::Family;
using builder::family_of;
using builder::family_option;

/// True when element node `node` of element ie is a Taylor node whose order
/// value (STRUCT_NODES column 6) is below 1: a classical beam or plate node.
bool classical_node(int32_t ie, int32_t node) {
    using namespace MOD_DATA;
    if (ELEM_INFO(ie).NODE(node).KIND != 1) return false;
    return STRUCT_NODES(CONNECTIVITY(ie, node + 2), 6) < 1.0;
}

/// Applies the classical-model penalty to K (element axes) for the diagonal
/// block of term `term` of a classical node; returns true when it did.
/// Beams tie down the x and z components of the two first-degree section
/// terms (2 and 3); plates the z component of the thickness-linear term 2, so
/// that the through-thickness displacement stays constant and the in-plane
/// components keep their bending rotation.
bool apply_penalty(Family fam, int32_t term, MOD_MATH::Mat3& K) {
    if (fam == Family::BEAM && (term == 2 || term == 3)) {
        K(1, 1) = CLASSICAL_PENALTY;
        K(3, 3) = CLASSICAL_PENALTY;
        return true;
    }
    if (fam == Family::PLATE && term == 2) {
        K(3, 3) = CLASSICAL_PENALTY;
        return true;
    }
    return false;
}

/// True when apply_penalty acts on the diagonal block of `term`.
bool penalty_term(Family fam, int32_t term) {
    return (fam == Family::BEAM && (term == 2 || term == 3)) || (fam == Family::PLATE && term == 2);
}

/// Whether a penalty pass is possible at all for the family.
bool penalty_family(Family fam) { return fam == Family::BEAM || fam == Family::PLATE; }

} // namespace

void CLASSICAL_MODEL_PENALTY() {
    using namespace MOD_DATA;
    const Family fam = family_of(CONNECTIVITY(IE, 1));
    if (!penalty_family(fam) || I != J || TAU != S) return;
    if (!classical_node(IE, I)) return;
    apply_penalty(fam, TAU, K_UU);
}

void K_UU_MATRIX() {
    using namespace MOD_DATA;
    using stiffness::Branch;
    TRACE("K_UU_MATRIX", "K_uu_matrix");
    reset_integration_traces();
    console::line();
    console::put(fixed("--> K UU MATRIX EVALUATION:           ", 35));

    // Scratch reused over the whole build: nothing is allocated per term pair.
    std::vector<double> ef;
    BlockTable table;
    std::vector<char> classical;
    stiffness::PairNucleus pn;

    const int32_t n_elem = N_ELEM;
    for (int32_t ie = 1; ie <= n_elem; ++ie) {
        IE = ie;
        ELEM_INFO_TYPE& el = ELEM_INFO(ie);
        const int32_t nn = el.N_NODES_ELE;
        N_NODE_EL_I = nn;
        N_NODE_EL_J = nn;
        LOAD_XYZ_ELE();
        const int32_t type = CONNECTIVITY(ie, 1);
        const Family fam = family_of(type);
        if (fam == Family::OTHER) continue; // no integrator, no branch: nothing to add
        const LockOption opt = family_option(fam);
        if (type == 203 && opt == LockOption::MITC)
            element_error("K_UU_MATRIX", ie,
                          "MITC IS NOT AVAILABLE FOR THE 16-NODE PLATE (Q16): USE NONE, REDI OR SELI FOR 2D ELEMENTS");
        element_integrator(fam, opt);

        const Branch branch = stiffness::branch_of(type);
        const int np = stiffness::product_count(branch);
        stiffness::element_factors(branch, nn, ef);
        const MOD_MATH::Mat3 R = el.ROT_GLB;

        classical.assign(static_cast<std::size_t>(std::max(nn, 0)) + 1, 0);
        if (penalty_family(fam))
            for (int32_t n = 1; n <= nn; ++n) classical[static_cast<std::size_t>(n)] = classical_node(ie, n) ? 1 : 0;

        // A solid has no expansion: its stiffness is added once per node pair,
        // on the first section element and the first term of each node.
        const int32_t nse = fam == Family::SOLID ? std::min(el.N_ELEM_SEC, 1) : el.N_ELEM_SEC;
        table.build(ie, nn, nse);

        for (int32_t i = 1; i <= N_NODE_EL_I; ++i) {
            I = i;
            for (int32_t j = 1; j <= N_NODE_EL_J; ++j) {
                J = j;
                const double* pair_ef = np > 0 ? ef.data() + static_cast<std::size_t>((i - 1) * nn + (j - 1)) * np
                                               : nullptr;
                const bool penalty_pair = i == j && classical[static_cast<std::size_t>(i)] != 0;
                for (int32_t ise = 1; ise <= nse; ++ise) {
                    ISE = ise;
                    LOAD_XYZ_ELE_S();
                    if (fam == Family::BEAM) ORV_INTEGRATION_2D();
                    else if (fam == Family::PLATE) ORV_INTEGRATION_1D();
                    SELECT_MATERIAL();
                    int32_t mi = 0, mj = 0;
                    const Block* bi = table.node_blocks(ise, nn, i, mi);
                    const Block* bj = table.node_blocks(ise, nn, j, mj);
                    M_I = mi;
                    M_J = mj;
                    if (fam == Family::SOLID) {
                        mi = std::min(mi, 1);
                        mj = std::min(mj, 1);
                    }
                    if (branch == Branch::ZERO && !penalty_pair) continue;

                    double c[6][6];
                    for (int p = 1; p <= 6; ++p)
                        for (int q = p; q <= 6; ++q) c[p - 1][q - 1] = C_SEL(p, q);
                    stiffness::pair_nucleus(branch, pair_ef, c, R, pn);

                    for (int32_t tau = 1; tau <= mi; ++tau) {
                        TAU = tau;
                        const Block& col = bi[tau - 1];
                        for (int32_t s = 1; s <= mj; ++s) {
                            S = s;
                            const Block& row = bj[s - 1];
                            double f[9];
                            stiffness::expansion_values(branch, tau, s, f);
                            MOD_MATH::Mat3 K;
                            if (penalty_pair && tau == s && penalty_term(fam, tau)) {
                                // The penalty acts in element axes, before the rotation.
                                for (int slot = 0; slot < pn.slots; ++slot)
                                    for (int a = 0; a < 3; ++a)
                                        for (int b = 0; b < 3; ++b) K.a[a][b] += f[slot] * pn.G[slot].a[a][b];
                                apply_penalty(fam, tau, K);
                                K = MOD_MATH::NUC_ROT(K, R);
                            } else {
                                for (int slot = 0; slot < pn.slots; ++slot) {
                                    const double fs = f[slot];
                                    const auto& g = pn.GR[slot].a;
                                    for (int a = 0; a < 3; ++a)
                                        for (int b = 0; b < 3; ++b) K.a[a][b] += fs * g[a][b];
                                }
                            }
                            K_UU = K;
                            for (int a = 0; a < 3; ++a) {
                                const int32_t r = row.base + row.pos[a] - 1;
                                for (int b = 0; b < 3; ++b)
                                    ASSEMBLY_NUC_ENTRY(r, col.base + col.pos[b] - 1, K.a[a][b]);
                            }
                        }
                    }
                }
            }
        }
    }
    console::line(fmt::A("OK", 2));
}

} // namespace zuno
