// The elastic stiffness builder: for every element, ordered node pair (I, J),
// section or thickness element ISE and expansion-term pair (TAU, S) the 3x3
// nucleus is added into the row store at the rows of the unknowns of (J, S)
// and the columns of the unknowns of (I, TAU). Also the classical-model
// penalty, which ties down the section terms that a classical beam or plate
// node does not use.
#include "matrices/k_uu_matrix.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "matrices/builder_loop.hpp"
#include "mod/mod_data.hpp"
#include "mod/row_store.hpp"
#include "struct/classical_model.hpp"

namespace zuno {

namespace {

using builder::Family;

} // namespace

void CLASSICAL_TIE(Family fam, SectionTie row, SectionTie col, bool diagonal, MOD_MATH::Mat3& K) {
    if (row == SectionTie::PENALTY && diagonal) {
        for (int a = 1; a <= 3; ++a)
            if (tied_axis(fam, a)) K(a, a) = CLASSICAL_PENALTY;
        return;
    }
    if (row != SectionTie::ELIMINATED && col != SectionTie::ELIMINATED) return;
    // The scale of the element's own stiffness on this diagonal block, taken
    // before its tied rows and columns are cleared.
    double scale = 0.0;
    if (diagonal)
        for (int a = 1; a <= 3; ++a) scale = std::max(scale, std::fabs(K(a, a)));
    for (int a = 1; a <= 3; ++a) {
        if (!tied_axis(fam, a)) continue;
        for (int b = 1; b <= 3; ++b) {
            if (row == SectionTie::ELIMINATED) K(a, b) = 0.0;
            if (col == SectionTie::ELIMINATED) K(b, a) = 0.0;
        }
    }
    if (!diagonal) return;
    // A block with no stiffness of its own holds its tied components as the
    // penalty does.
    if (!(scale > 0.0) || !std::isfinite(scale)) scale = CLASSICAL_PENALTY;
    for (int a = 1; a <= 3; ++a)
        if (tied_axis(fam, a)) K(a, a) = scale;
}

void CLASSICAL_MODEL_PENALTY(const builder::Visit& v) {
    const SectionTie row = section_tie(v.IE, v.J, v.S);
    const SectionTie col = section_tie(v.IE, v.I, v.TAU);
    CLASSICAL_TIE(v.family, row, col, v.I == v.J && v.TAU == v.S, MOD_DATA::K_UU);
}

namespace {

/// The tie of a joint of classical members is this many times the bending
/// stiffness of the section's rotation on the node's own block: its
/// flexibility and the rounding it leaves on the rotations are both about
/// 1e-7 of the members' bending (element length / member length and
/// 1e7 x 1e-16 x member length / element length).
constexpr double kJointTie = 1.0e7;

/// Adds p C^T C into the row store: C (3 x 12) takes the section rotation of
/// the node of a classical member, from the axial components of its linear
/// terms (unknowns own2, own3) in its frame R (local to global), less that
/// of the node it is joined to (unknowns other2, other3; frame Q, global to
/// local): theta = z' (y'.u2) - x' (y'.u3).
void add_joint_tie(double p, const int32_t (&own2)[3], const int32_t (&own3)[3], const MOD_MATH::Mat3& R,
                   const int32_t (&other2)[3], const int32_t (&other3)[3], const MOD_MATH::Mat3& Q) {
    double C[3][12] = {};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            C[a][b] = R.a[a][2] * R.a[b][1];
            C[a][3 + b] = -R.a[a][0] * R.a[b][1];
            C[a][6 + b] = -Q.a[2][a] * Q.a[1][b];
            C[a][9 + b] = Q.a[0][a] * Q.a[1][b];
        }
    int32_t dof[12];
    for (int c = 0; c < 3; ++c) {
        dof[c] = own2[c];
        dof[3 + c] = own3[c];
        dof[6 + c] = other2[c];
        dof[9 + c] = other3[c];
    }
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            const double v = p * (C[0][i] * C[0][j] + C[1][i] * C[1][j] + C[2][i] * C[2][j]);
            ASSEMBLY_NUC_ENTRY(dof[i], dof[j], v);
        }
}

/// The elastic stiffness on the element loop. Per element: the branch of the
/// nucleus, where the element factors of its products stand and the
/// classical nodes; per node I and section element, at its first pair: the
/// coefficient matrices of the expansion-integral slots of all its pairs;
/// per node pair: their rotation; per term pair: their sum with the
/// expansion integrals, assembled.
struct StiffnessBuilder {
    // Scratch reused over the whole build: nothing is allocated per term pair.
    stiffness::ElementSources sources;
    std::vector<SectionTie> ties; ///< per element node and term 1..3: the tie of that term
    stiffness::PairNucleus pn;
    stiffness::Branch branch = stiffness::Branch::ZERO;
    int slots = 0;
    // The coefficient matrices of every pair (I, J) of node I on section
    // element ISE, formed at its first pair: the material depends on the
    // element, I and ISE alone.
    std::vector<MOD_MATH::Mat3> node_G;
    std::array<int32_t, 3> node_key{0, 0, 0};
    bool tied_pair = false; ///< a node of the pair is classical
    bool elements_ties = false; ///< the element has classical nodes
    std::vector<std::array<int32_t, 2>> joints; ///< per element node: CLASSICAL_JOINT of its terms 2 and 3
    double bending2 = 0.0; ///< bending stiffness of term 2 on the node's own block (last visit)

    SectionTie tie(int32_t node, int32_t term) const {
        if (term < 1 || term > 3) return SectionTie::NONE;
        return ties[static_cast<std::size_t>((node - 1) * 3 + (term - 1))];
    }

    void element(const builder::Visit& v) {
        branch = stiffness::branch_of(v.type);
        slots = stiffness::expansion_slots(branch);
        stiffness::element_sources(branch, v.sets, v.n_nodes, sources);
        node_key = {0, 0, 0};
        ties.assign(static_cast<std::size_t>(std::max(v.n_nodes, 0)) * 3, SectionTie::NONE);
        joints.assign(static_cast<std::size_t>(std::max(v.n_nodes, 0)) + 1, {0, 0});
        if (v.family == Family::BEAM && MOD_DATA::CLASSICAL_JOINT.allocated()) {
            const MOD_DATA::ELEM_INFO_TYPE& el = *v.element;
            for (int32_t k = 1; k <= el.N_ASB_NODES; ++k) {
                const auto t = static_cast<int32_t>(el.ASSEMBLY_INFO(k, 3));
                if (t != 2 && t != 3) continue;
                const auto n = static_cast<std::size_t>(el.ASSEMBLY_INFO(k, 2));
                joints[n][static_cast<std::size_t>(t - 2)] = MOD_DATA::CLASSICAL_JOINT(el.GLB_NODE(k));
            }
        }
        elements_ties = false;
        for (int32_t n = 1; n <= v.n_nodes; ++n)
            for (int32_t t = 1; t <= 3; ++t) {
                const SectionTie k = section_tie(v.IE, n, t);
                ties[static_cast<std::size_t>((n - 1) * 3 + (t - 1))] = k;
                elements_ties = elements_ties || k != SectionTie::NONE;
            }
    }

    bool pair(const builder::Visit& v) {
        tied_pair = false;
        if (elements_ties)
            for (int32_t t = 1; t <= 3 && !tied_pair; ++t)
                tied_pair = tie(v.I, t) != SectionTie::NONE || tie(v.J, t) != SectionTie::NONE;
        // A pair of one classical node: its penalty still applies.
        if (branch == stiffness::Branch::ZERO && !(tied_pair && v.I == v.J)) return false;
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
        const SectionTie row = tied_pair ? tie(v.J, v.S) : SectionTie::NONE;
        const SectionTie col = tied_pair ? tie(v.I, v.TAU) : SectionTie::NONE;
        const bool diagonal = v.I == v.J && v.TAU == v.S;
        if ((row == SectionTie::PENALTY && diagonal) || row == SectionTie::ELIMINATED ||
            col == SectionTie::ELIMINATED) {
            // The tie acts in element axes, before the rotation.
            for (int slot = 0; slot < pn.slots; ++slot)
                for (int a = 0; a < 3; ++a)
                    for (int b = 0; b < 3; ++b) K.a[a][b] += f[slot] * pn.G[slot].a[a][b];
            CLASSICAL_TIE(v.family, row, col, diagonal, K);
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
        // The tied components are already out of K (and their diagonal holds
        // them): the nucleus goes in as it is.
        builder::add_nucleus_entries(v, K);
        if (diagonal && row != SectionTie::NONE && v.family == Family::BEAM) joint_tie(v, f);
    }

    /// At a joint of classical members: the tie of the node's section
    /// rotation to that of the member it is joined to, scaled by the bending
    /// stiffness of the rotations on this block (the axial component of the
    /// linear terms against the axial derivatives, expansion slot F00).
    void joint_tie(const builder::Visit& v, const double (&f)[9]) {
        const double bending = std::fabs(f[0] * pn.G[0].a[1][1]);
        if (v.TAU == 2) {
            bending2 = bending;
            return;
        }
        const std::array<int32_t, 2>& other = joints[static_cast<std::size_t>(v.I)];
        if (v.TAU != 3 || other[0] == 0 || other[1] == 0 || v.M_I < 3) return;
        const builder::Block& b2 = v.blocks_I[1];
        const builder::Block& b3 = v.blocks_I[2];
        int32_t own2[3], own3[3], other2[3], other3[3];
        for (int c = 0; c < 3; ++c) {
            own2[c] = b2.dof(c);
            own3[c] = b3.dof(c);
            other2[c] = static_cast<int32_t>(MOD_DATA::CONN_GLB(other[0], 10)) + c;
            other3[c] = static_cast<int32_t>(MOD_DATA::CONN_GLB(other[1], 10)) + c;
        }
        MOD_MATH::Mat3 Q;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) Q.a[i][j] = MOD_DATA::CONN_GLB_SOR(other[0], 3 * i + j + 1);
        add_joint_tie(kJointTie * std::max(bending, bending2), own2, own3, v.frame(), other2, other3, Q);
    }
};

} // namespace

void K_UU_MATRIX() {
    builder::Plan plan("K_UU_MATRIX", "--> K UU MATRIX EVALUATION:           ", "K_UU_MATRIX", "K_uu_matrix");
    plan.threaded = true;
    // Under MITC the tying, and under SELI a lamina that couples a reduced
    // shear of the column side with another strain, leave the nucleus
    // unsymmetric: those elements keep both triangles as their nuclei give them.
    plan.mirror = builder::Mirror::ELASTIC;
    StiffnessBuilder b;
    builder::run(plan, b);
}

} // namespace zuno
