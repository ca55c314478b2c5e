// The elastic stiffness builder: for every element, ordered node pair (I, J),
// section or thickness element ISE and expansion-term pair (TAU, S) the 3x3
// nucleus is added into the row store at the rows of the unknowns of (J, S)
// and the columns of the unknowns of (I, TAU). Also the classical-model
// penalty, which ties down the section terms that a classical beam or plate
// node does not use.
#include "matrices/k_uu_matrix.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "matrices/builder_loop.hpp"
#include "mod/mod_data.hpp"

namespace zuno {

namespace {

using builder::Family;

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

void CLASSICAL_MODEL_PENALTY(const builder::Visit& v) {
    if (!penalty_family(v.family) || v.I != v.J || v.TAU != v.S) return;
    if (!classical_node(v.IE, v.I)) return;
    apply_penalty(v.family, v.TAU, MOD_DATA::K_UU);
}

namespace {

/// The elastic stiffness on the element loop. Per element: the branch of the
/// nucleus, where the element factors of its products stand and the
/// classical nodes; per node I and section element, at its first pair: the
/// coefficient matrices of the expansion-integral slots of all its pairs;
/// per node pair: their rotation; per term pair: their sum with the
/// expansion integrals, assembled.
struct StiffnessBuilder {
    // Scratch reused over the whole build: nothing is allocated per term pair.
    stiffness::ElementSources sources;
    std::vector<char> classical;
    stiffness::PairNucleus pn;
    stiffness::Branch branch = stiffness::Branch::ZERO;
    int slots = 0;
    // The coefficient matrices of every pair (I, J) of node I on section
    // element ISE, formed at its first pair: the material depends on the
    // element, I and ISE alone.
    std::vector<MOD_MATH::Mat3> node_G;
    std::array<int32_t, 3> node_key{0, 0, 0};
    bool penalty_pair = false;

    void element(const builder::Visit& v) {
        branch = stiffness::branch_of(v.type);
        slots = stiffness::expansion_slots(branch);
        stiffness::element_sources(branch, v.sets, v.n_nodes, sources);
        node_key = {0, 0, 0};
        classical.assign(static_cast<std::size_t>(std::max(v.n_nodes, 0)) + 1, 0);
        if (penalty_family(v.family))
            for (int32_t n = 1; n <= v.n_nodes; ++n)
                classical[static_cast<std::size_t>(n)] = classical_node(v.IE, n) ? 1 : 0;
    }

    bool pair(const builder::Visit& v) {
        penalty_pair = v.I == v.J && classical[static_cast<std::size_t>(v.I)] != 0;
        if (branch == stiffness::Branch::ZERO && !penalty_pair) return false;
        pn.branch = branch;
        pn.slots = slots;
        if (slots == 0) return true;
        const std::array<int32_t, 3> key{v.IE, v.I, v.ISE};
        if (key != node_key) {
            double c[6][6];
            const Array2<double>& C = *v.C_SEL;
            for (int p = 1; p <= 6; ++p)
                for (int q = p; q <= 6; ++q) c[p - 1][q - 1] = C(p, q);
            node_G.resize(static_cast<std::size_t>(std::max(v.n_nodes, 0) * slots));
            stiffness::node_nuclei(sources, v.I, c, node_G.data());
            node_key = key;
        }
        const MOD_MATH::Mat3* G = node_G.data() + static_cast<std::size_t>((v.J - 1) * slots);
        for (int f = 0; f < slots; ++f) {
            pn.G[static_cast<std::size_t>(f)] = G[f];
            pn.GR[static_cast<std::size_t>(f)] = MOD_MATH::NUC_ROT(G[f], v.frame());
        }
        return true;
    }

    void term(const builder::Visit& v) {
        double f[9];
        stiffness::expansion_values(branch, v.sets, v.TAU, v.S, f);
        MOD_MATH::Mat3 K;
        if (penalty_pair && v.TAU == v.S && penalty_term(v.family, v.TAU)) {
            // The penalty acts in element axes, before the rotation.
            for (int slot = 0; slot < pn.slots; ++slot)
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) K.a[a][b] += f[slot] * pn.G[slot].a[a][b];
            apply_penalty(v.family, v.TAU, K);
            K = MOD_MATH::NUC_ROT(K, v.frame());
        } else {
            for (int slot = 0; slot < pn.slots; ++slot) {
                const double fs = f[slot];
                const auto& g = pn.GR[slot].a;
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) K.a[a][b] += fs * g[a][b];
            }
        }
        MOD_DATA::K_UU = K;
        builder::add_nucleus(v, K);
    }
};

} // namespace

void K_UU_MATRIX() {
    builder::Plan plan("K_UU_MATRIX", "--> K UU MATRIX EVALUATION:           ", "K_UU_MATRIX", "K_uu_matrix");
    plan.threaded = true;
    StiffnessBuilder b;
    builder::run(plan, b);
}

} // namespace zuno
