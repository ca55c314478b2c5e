// The elastic stiffness builder: for every element, ordered node pair (I, J),
// section or thickness element ISE and expansion-term pair (TAU, S) the 3x3
// nucleus is added into the row store at the rows of the unknowns of (J, S)
// and the columns of the unknowns of (I, TAU). Also the classical-model
// penalty, which ties down the section terms that a classical beam or plate
// node does not use, and the ties of the joints of beam members, added once
// the elements' entries are in.
#include "matrices/k_uu_matrix.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "matrices/builder_loop.hpp"
#include "matrices/joint_ties.hpp"
#include "matrices/matrices_shared.hpp"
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
    /// The ties of the beam joints (shared by the copies of the builder on
    /// threads: each writes only the sides of the elements it visits).
    JointTies* joint_ties = nullptr;
    std::vector<int32_t> joint_side; ///< per element node: its side of a joint, -1 for none
    bool elements_joint_sides = false; ///< a node of the element is a gathered side of a joint

    /// The visits of element ie may be split over pieces on threads
    /// (builder::ElementWeights), unless a node of it is a side of a joint,
    /// which gathers the element's visits from its start.
    bool divisible(int32_t ie) const {
        if (joint_ties == nullptr) return true;
        for (int32_t n = 1; n <= MOD_DATA::ELEM_INFO(ie).N_NODES_ELE; ++n)
            if (joint_ties->side_at(ie, n) >= 0) return false;
        return true;
    }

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
        joint_side.assign(static_cast<std::size_t>(std::max(v.n_nodes, 0)) + 1, -1);
        elements_joint_sides = false;
        if (v.family == Family::BEAM && joint_ties != nullptr)
            for (int32_t n = 1; n <= v.n_nodes; ++n) {
                const int32_t side = joint_ties->side_at(v.IE, n);
                if (side < 0) continue;
                joint_ties->begin_side(side);
                joint_side[static_cast<std::size_t>(n)] = side;
                elements_joint_sides = true;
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
        if (elements_joint_sides && v.I == v.J) gather_joint_side(v, f);
    }

    /// A visit of the own block of a node that is a side of a beam joint:
    /// its section integral and unknowns, for the joint's ties.
    void gather_joint_side(const builder::Visit& v, const double (&f)[9]) {
        const int32_t side = joint_side[static_cast<std::size_t>(v.I)];
        if (side < 0 || slots == 0) return;
        int32_t tau = v.TAU, s = v.S;
        TS_INDEX(v.IE, v.I, v.ISE, v.TAU, tau);
        TS_INDEX(v.IE, v.J, v.ISE, v.S, s);
        const int32_t dof[3] = {v.col->dof(0), v.col->dof(1), v.col->dof(2)};
        joint_ties->gather(side, tau, s, f[0], pn.G[0], dof);
    }

};

} // namespace

void K_UU_MATRIX(MOD_MATRICES::TIE_PART* ties_apart) {
    builder::Plan plan("K_UU_MATRIX", "--> K UU MATRIX EVALUATION:           ", "K_UU_MATRIX", "K_uu_matrix");
    plan.threaded = true;
    // Under MITC the tying, and under SELI a lamina that couples a reduced
    // shear of the column side with another strain, leave the nucleus
    // unsymmetric: those elements keep both triangles as their nuclei give them.
    plan.mirror = builder::Mirror::ELASTIC;
    JointTies joints(BEAM_JOINTS::JOINTS, BEAM_JOINTS::SIDES);
    StiffnessBuilder b;
    if (!BEAM_JOINTS::JOINTS.empty()) b.joint_ties = &joints;
    builder::run(plan, b);
    // The ties of the joints, once each, after every element's entries.
    joints.add_ties(ties_apart);
}

void K_UU_MATRIX() { K_UU_MATRIX(nullptr); }

} // namespace zuno
