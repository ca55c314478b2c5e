#pragma once
// Elastic stiffness: the builder that walks elements, node pairs, section or
// thickness elements and expansion-term pairs, the 3x3 fundamental nucleus of
// every element family and locking treatment, the classical-model penalty and
// the conversion of the assembled row store into K_MAT.
//
// Nucleus K_UU(a, b): component a of the row side (node J, term S) against
// component b of the column side (node I, term TAU). Every branch is the sum,
// over the strains p that component a enters on the row side and the strains
// q that component b enters on the column side, of C(min(p,q), max(p,q))
// times an expansion integral at (TAU, S) times an element factor at (I, J).
// The element factor and the material do not depend on the term pair, so the
// builder forms, once per node pair and section element, one 3x3 coefficient
// matrix per expansion integral and only sums them per term pair.
#include <array>
#include <cstdint>
#include <vector>

#include "mod/element_types.hpp"
#include "mod/mod_math.hpp"
#include "mod/mod_matrices.hpp"
#include "struct/classical_model.hpp"

namespace zuno::builder {
struct Integrals;
struct Visit;
} // namespace zuno::builder

namespace zuno {

/// Builds the elastic stiffness of every element into the open row store
/// (non-zero entries only, both triangles), with its trace and progress
/// lines, and the ties of the beam joints: with `ties_apart`, those of the
/// joints of Lagrange sections go there as rows and weights
/// (JointTies::add_ties), the others into the store.
void K_UU_MATRIX(MOD_MATRICES::TIE_PART* ties_apart);
/// K_UU_MATRIX with every tie in the store.
void K_UU_MATRIX();

/// Elastic stiffness nucleus of one visit (IE, I, J, TAU, S) from its integral
/// sets and constitutive matrix, left in K_UU in global axes (classical-model
/// tie applied in element axes, then rotated).
void K_NUC_U(const builder::Visit& v);

/// The classical-model tie on a nucleus K in element axes (see
/// classical_model.hpp), `row` and `col` the ties of the row term (J, S) and
/// the column term (I, TAU), `diagonal` for I = J and TAU = S. PENALTY: the
/// tied diagonal entries of the node's own block are set to 1e21 (x' and z'
/// of beam terms 2 and 3, z' of plate term 2). ELIMINATED: the tied rows
/// and columns are cleared, and on the node's own block the tied diagonal
/// entries take the largest diagonal entry the block had. Assigns, never adds.
void CLASSICAL_TIE(ElementFamily fam, SectionTie row, SectionTie col, bool diagonal, MOD_MATH::Mat3& K);

/// The classical-model tie (CLASSICAL_TIE) on K_UU in element axes for one
/// visit: beams: terms 2 and 3 of a Taylor node of order value below 1,
/// plates: term 2 (the thickness-linear term) of such a node.
void CLASSICAL_MODEL_PENALTY(const builder::Visit& v);

/// Converts the row store into K_MAT and prints its two statistics lines.
void K_MAT_ASSEMBLY();

/// Value that the classical-model penalty assigns.
inline constexpr double CLASSICAL_PENALTY = 1.0e21;

namespace stiffness {

/// Branch of the nucleus by element family and locking option.
enum class Branch : int8_t {
    ZERO,        ///< no branch: the nucleus is zero apart from the penalty
    BEAM_PLAIN,  ///< beam under NONE, REDI, SELI
    BEAM_MITC,   ///< beam under MITC
    PLATE_PLAIN, ///< plate under NONE, REDI, SELI
    PLATE_MITC4, ///< four-node plate under MITC
    PLATE_MITC9, ///< nine-node plate under MITC
    SOLID_PLAIN, ///< solid under NONE, REDI, SELI
    SOLID_MITC   ///< solid under MITC
};

/// The branch of an element type code under the current locking options.
Branch branch_of(int32_t type);

/// Number of expansion-integral slots of a branch: 9 for beams ({0,X,Z} on
/// each side), 4 for plates ({0,Z} on each side), 1 for solids (no expansion).
int expansion_slots(Branch b);

/// Per-slot coefficient matrices of one node pair and section element:
/// K_UU = sum over slots f of F_f(TAU, S) * G[f].
struct PairNucleus {
    Branch branch = Branch::ZERO;
    int slots = 0;
    std::array<MOD_MATH::Mat3, 9> G{};  ///< element axes
    std::array<MOD_MATH::Mat3, 9> GR{}; ///< rotated to global axes
};

/// Number of products (strain pairs) of a branch: 81, or 0 for ZERO.
int product_count(Branch b);

/// Element factors of the node pair (I, J) of an element for the product
/// list of branch b (one value per product), from its element integral sets.
void pair_element_factors(Branch b, const builder::Integrals& sets, int32_t I, int32_t J, std::vector<double>& ef);

/// The element factors of every node pair of an element of nn nodes: the
/// block of pair (I, J) starts at ((I-1) nn + (J-1)) product_count(b).
void element_factors(Branch b, const builder::Integrals& sets, int32_t nn, std::vector<double>& ef);

/// Where the element factor of every product of a branch stands for the
/// node pairs of one element: product k's at (I, J) is p[(I-1) si + (J-1) sj]
/// (an absent array reads as zeros), with p counted from the element's own
/// table of the interpolated products for those.
struct ElementSources {
    struct Source {
        const double* p = nullptr; ///< null: an offset into `interpolated`
        std::ptrdiff_t at = 0, si = 0, sj = 0;
    };
    Branch branch = Branch::ZERO;
    int products = 0;
    int nodes = 0;
    std::array<Source, 81> source{};
    std::vector<double> interpolated; ///< factors of the interpolated products, [(I-1) nn + (J-1)] products + k
};

/// Resolves the element factors of every product of branch b over an
/// element of nn nodes from its integral sets: the plain ones read where
/// they stand, the interpolated ones formed once for every pair.
void element_sources(Branch b, const builder::Integrals& sets, int32_t nn, ElementSources& out);

/// The coefficient matrices in element axes (as pair_nucleus forms them, to
/// the bit) of the pairs (I, J), J = 1 .. nn, of node I: G[(J-1) slots + f].
void node_nuclei(const ElementSources& src, int32_t I, const double (&c)[6][6], MOD_MATH::Mat3* G);

/// Coefficient matrices of branch b from the element factors of one pair
/// (product_count(b) values) and the upper triangle of the 6x6 constitutive
/// matrix c (c[p-1][q-1], p <= q read), and their rotation R G R^T.
void pair_nucleus(Branch b, const double* ef, const double (&c)[6][6], const MOD_MATH::Mat3& R, PairNucleus& out);

/// The expansion integrals of slot order at (TAU, S) for the branch, from
/// the section (beams) or thickness (plates) set.
void expansion_values(Branch b, const builder::Integrals& sets, int32_t TAU, int32_t S, double (&f)[9]);

} // namespace stiffness

} // namespace zuno
