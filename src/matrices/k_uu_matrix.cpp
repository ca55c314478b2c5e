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

/// The tie of a joint of beam members is this many times the bending
/// stiffness of the section's rotation on the node's own block: its
/// flexibility and the rounding it leaves on the rotations are both about
/// 1e-7 of the members' bending (element length / member length and
/// 1e7 x 1e-16 x member length / element length).
constexpr double kJointTie = 1.0e7;
/// The same for a joint of refined members (and a refined member joined to
/// a classical one), and for the ties of their higher terms: a refined
/// node's terms of high degree carry little stiffness of their own, and a
/// tie much stiffer than the bending leaves rounding of that order on them.
constexpr double kRefinedJointTie = 1.0e4;

/// One member's side of a joint: the unknowns of its linear terms (u2 along
/// x', u3 along z'), its frame and whether its section twists.
struct JointSide {
    int32_t u2[3], u3[3];
    MOD_MATH::Mat3 F; ///< global to local: row i is local axis i
    bool twists;
};

/// Adds p C^T C into the row store: C (3 x 12) takes the rotation of the
/// section of one member at the joint, less that of the member it is joined
/// to. The rotation, in global axes, of a section whose linear terms are u2
/// and u3: bending z' (y'.u2) - x' (y'.u3), from the axial components, and,
/// where the section twists, the twist y' (x'.u3 - z'.u2) / 2, the
/// antisymmetric part of its in-plane components (a classical section holds
/// them at zero, so they stay out of its tie).
void add_joint_tie(double p, const JointSide& own, const JointSide& other) {
    double C[3][12] = {};
    const JointSide* side[2] = {&own, &other};
    for (int s = 0; s < 2; ++s) {
        const auto& F = side[s]->F.a;
        const double sign = s == 0 ? 1.0 : -1.0;
        const int at = 6 * s;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                C[a][at + b] = sign * (F[2][a] * F[1][b]);
                C[a][at + 3 + b] = -sign * (F[0][a] * F[1][b]);
            }
        if (!side[s]->twists) continue;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                C[a][at + b] -= sign * 0.5 * (F[1][a] * F[2][b]);
                C[a][at + 3 + b] += sign * 0.5 * (F[1][a] * F[0][b]);
            }
    }
    int32_t dof[12];
    for (int c = 0; c < 3; ++c) {
        dof[c] = own.u2[c];
        dof[3 + c] = own.u3[c];
        dof[6 + c] = other.u2[c];
        dof[9 + c] = other.u3[c];
    }
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) {
            const double v = p * (C[0][i] * C[0][j] + C[1][i] * C[1][j] + C[2][i] * C[2][j]);
            ASSEMBLY_NUC_ENTRY(dof[i], dof[j], v);
            if (i == j) builder::add_load(MOD_DATA::JOINT_TIE_DIAGONAL, dof[i], v);
        }
}

/// One refined member's node at a joint: the section moments of its terms,
/// their unknowns and the bending stiffness that scales its ties.
struct JointNode {
    /// Per term tau: the integrals over the section of F_tau, x' F_tau and
    /// z' F_tau (the expansion integrals F00 of the pairs (tau, 1), (tau, 2)
    /// and (tau, 3)), summed over the section elements.
    std::vector<std::array<double, 3>> moment;
    std::vector<std::array<int32_t, 3>> dof; ///< per term: its global unknowns
    double bending = 0.0; ///< of the linear terms on the node's own block
    double stretch = 0.0; ///< of term 1 on the node's own block
};

/// Adds the ties of one refined member's node at a joint on the node's terms
/// of degree two and up: the rigid motion nearest to their displacement over
/// the section (its mean, and its rotation about the centroid, J^-1 of the
/// integral of r x u) is held at zero, by p_t and p_r times its square, so
/// that the section moves at the joint only as its term 1 and its linear
/// terms do: the displacement the members share and the rotation the joint
/// ties across them. Each member keeps the rest of its section's
/// deformation. (Held to term 1 alone, a section would be joined at one
/// point, softer the higher its order.) A term whose integral and first
/// moments vanish (x'^3 z' of a symmetric section moves nothing on average)
/// is not tied. F is the member's frame, global to local.
void add_higher_terms_tie(double p_t, double p_r, const JointNode& n, const MOD_MATH::Mat3& F) {
    const std::size_t terms = n.moment.size();
    if (terms <= 4) return;
    const double A = n.moment[1][0];
    if (!(A > 0.0)) return;
    const double cx = n.moment[1][1] / A, cz = n.moment[1][2] / A;
    const double sxx = n.moment[2][1] - A * cx * cx, szz = n.moment[3][2] - A * cz * cz;
    const double sxz = n.moment[2][2] - A * cx * cz;
    const double det = sxx * szz - sxz * sxz;
    if (!(det > 0.0) || !(sxx + szz > 0.0)) return;
    // J^-1 in the member's axes: [[szz, 0, -sxz], [0, sxx + szz, 0], [-sxz, 0, sxx]]^-1.
    const double Ji[3][3] = {{sxx / det, 0.0, sxz / det}, {0.0, 1.0 / (sxx + szz), 0.0}, {sxz / det, 0.0, szz / det}};
    std::vector<int32_t> dof;
    std::vector<std::array<double, 3>> C; // column per unknown: its rotation, global axes
    std::vector<double> T;                // per unknown: its share of the mean displacement
    for (std::size_t t = 4; t < terms; ++t) {
        const double a = n.moment[t][1] - cx * n.moment[t][0];
        const double b = n.moment[t][2] - cz * n.moment[t][0];
        const double m = n.moment[t][0] / A;
        if (a == 0.0 && b == 0.0 && m == 0.0) continue;
        // r x u of a term with first moments (a, 0, b), in the member's axes.
        const double B[3][3] = {{0.0, -b, 0.0}, {b, 0.0, -a}, {0.0, a, 0.0}};
        double L[3][3]; // J^-1 B
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) L[i][j] = Ji[i][0] * B[0][j] + Ji[i][1] * B[1][j] + Ji[i][2] * B[2][j];
        for (int g = 0; g < 3; ++g) { // global component g of the term's displacement
            std::array<double, 3> col{};
            for (int i = 0; i < 3; ++i) {
                double li = 0.0; // local rotation i per unit of u_g
                for (int j = 0; j < 3; ++j) li += L[i][j] * F.a[j][g];
                for (int r = 0; r < 3; ++r) col[static_cast<std::size_t>(r)] += F.a[i][r] * li;
            }
            dof.push_back(n.dof[t][static_cast<std::size_t>(g)]);
            C.push_back(col);
            T.push_back(m);
        }
    }
    // Unknown i is component i % 3 of its term: the mean couples only equal components.
    for (std::size_t i = 0; i < dof.size(); ++i)
        for (std::size_t j = 0; j < dof.size(); ++j) {
            double v = p_r * (C[i][0] * C[j][0] + C[i][1] * C[j][1] + C[i][2] * C[j][2]);
            if (i % 3 == j % 3) v += p_t * (T[i] * T[j]);
            ASSEMBLY_NUC_ENTRY(dof[i], dof[j], v);
            if (i == j) builder::add_load(MOD_DATA::JOINT_TIE_DIAGONAL, dof[i], v);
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
    std::vector<std::array<int32_t, 2>> joints; ///< per element node: BEAM_JOINT of its terms 2 and 3
    std::vector<char> twists;                   ///< per element node: BEAM_SECTION_TWISTS of its term 2
    bool elements_joints = false; ///< a node of the element is joined to another member
    std::vector<JointNode> at_joint; ///< per element node: its data where it is a refined node at a joint
    bool elements_at_joint = false;  ///< a refined node of the element lies at a joint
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
        twists.assign(joints.size(), 0);
        elements_joints = false;
        elements_at_joint = false;
        if (at_joint.size() < joints.size()) at_joint.resize(joints.size());
        for (JointNode& n : at_joint) n.moment.clear();
        if (v.family == Family::BEAM && MOD_DATA::BEAM_JOINT.allocated()) {
            const MOD_DATA::ELEM_INFO_TYPE& el = *v.element;
            for (int32_t k = 1; k <= el.N_ASB_NODES; ++k) {
                const auto t = static_cast<int32_t>(el.ASSEMBLY_INFO(k, 3));
                if (t != 2 && t != 3) continue;
                const auto n = static_cast<std::size_t>(el.ASSEMBLY_INFO(k, 2));
                const int32_t partner = MOD_DATA::BEAM_JOINT(el.GLB_NODE(k));
                joints[n][static_cast<std::size_t>(t - 2)] = partner;
                if (t == 2) twists[n] = MOD_DATA::BEAM_SECTION_TWISTS(el.GLB_NODE(k));
                if (t == 2 && twists[n] != 0 && MOD_DATA::BEAM_AT_JOINT(el.GLB_NODE(k)) != 0 &&
                    v.element->NODE(static_cast<int32_t>(n)).N_TERMS > 3) {
                    JointNode& j = at_joint[n];
                    const auto terms = static_cast<std::size_t>(v.element->NODE(static_cast<int32_t>(n)).N_TERMS) + 1;
                    j.moment.assign(terms, {0.0, 0.0, 0.0});
                    j.dof.assign(terms, {0, 0, 0});
                    j.bending = j.stretch = 0.0;
                    elements_at_joint = true;
                }
                elements_joints = elements_joints || partner != 0;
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
        if (diagonal && v.family == Family::BEAM && (row != SectionTie::NONE || (elements_joints && v.TAU <= 3)))
            joint_tie(v, f);
        if (elements_at_joint && v.I == v.J && v.S <= 3) gather_joint_node(v, f);
    }

    /// The section moments, unknowns and bending stiffness of a refined node
    /// at a joint, gathered from the visits of its own block.
    void gather_joint_node(const builder::Visit& v, const double (&f)[9]) {
        JointNode& n = at_joint[static_cast<std::size_t>(v.I)];
        if (n.moment.empty() || v.TAU >= static_cast<int32_t>(n.moment.size())) return;
        n.moment[static_cast<std::size_t>(v.TAU)][static_cast<std::size_t>(v.S - 1)] += f[0];
        if (v.S == 1)
            for (int c = 0; c < 3; ++c) n.dof[static_cast<std::size_t>(v.TAU)][static_cast<std::size_t>(c)] = v.col->dof(c);
        if (v.TAU == v.S && v.S >= 2) n.bending = std::max(n.bending, std::fabs(f[0] * pn.G[0].a[1][1]));
        if (v.TAU == 1 && v.S == 1)
            for (int a = 0; a < 3; ++a) n.stretch = std::max(n.stretch, std::fabs(f[0] * pn.G[0].a[a][a]));
    }

    /// At the end of an element: the ties of the higher terms of its refined
    /// nodes at a joint.
    void element_end(const builder::Visit& v) {
        if (!elements_at_joint) return;
        MOD_MATH::Mat3 F;
        const MOD_MATH::Mat3& R = v.frame();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) F.a[i][j] = R.a[j][i];
        for (const JointNode& n : at_joint)
            if (!n.moment.empty()) add_higher_terms_tie(kRefinedJointTie * n.stretch, kRefinedJointTie * n.bending, n, F);
    }

    /// At a joint of beam members: the tie of the node's section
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
        JointSide own, partner;
        for (int c = 0; c < 3; ++c) {
            own.u2[c] = b2.dof(c);
            own.u3[c] = b3.dof(c);
            partner.u2[c] = static_cast<int32_t>(MOD_DATA::CONN_GLB(other[0], 10)) + c;
            partner.u3[c] = static_cast<int32_t>(MOD_DATA::CONN_GLB(other[1], 10)) + c;
        }
        const MOD_MATH::Mat3& R = v.frame();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                own.F.a[i][j] = R.a[j][i];
                partner.F.a[i][j] = MOD_DATA::CONN_GLB_SOR(other[0], 3 * i + j + 1);
            }
        own.twists = twists[static_cast<std::size_t>(v.I)] != 0;
        partner.twists = MOD_DATA::BEAM_SECTION_TWISTS(other[0]) != 0;
        const double factor = own.twists || partner.twists ? kRefinedJointTie : kJointTie;
        add_joint_tie(factor * std::max(bending, bending2), own, partner);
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
    MOD_DATA::JOINT_TIE_DIAGONAL.deallocate();
    bool joints = false;
    for (int32_t g = 1; g <= MOD_DATA::N_NODE_GLB && !joints && MOD_DATA::BEAM_JOINT.allocated(); ++g)
        joints = MOD_DATA::BEAM_JOINT(g) != 0;
    if (joints) MOD_DATA::JOINT_TIE_DIAGONAL.allocate(MOD_DATA::N_DOF);
    StiffnessBuilder b;
    builder::run(plan, b);
}

} // namespace zuno
