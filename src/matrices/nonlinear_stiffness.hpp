#pragma once
// Tangent and secant stiffness of refined beams about the displacement in
// UNKNOWNS (total Lagrangian, Green-Lagrange strain E, second Piola-Kirchhoff
// stress S = C E), their 3x3 nuclei, the conversion into K_SEC (K_TAN goes
// through K_TAN_ASSEMBLY with the other named-matrix conversions), and the
// check of a model before a nonlinear analysis.
//
// Both matrices integrate point by point; no pre-integrated N or F arrays
// are used. At a point with displacement gradient H (H(a, d) = du_a/dx_d)
// the strain variation of a displacement in direction c with function
// gradient g is B(c, g) = (F(c,1) g1, F(c,2) g2, F(c,3) g3,
// F(c,1) g3 + F(c,3) g1, F(c,2) g3 + F(c,3) g2, F(c,1) g2 + F(c,2) g1) with
// F = I + H. Then, with psi the gradient of the row side's function (node J,
// term S) and phi that of the column side's (node I, term TAU):
//   tangent  K_T(a, b) = sum w [ B(a, psi)^T C B(b, phi) + delta_ab psi^T S phi ],
//   secant   K_S(a, b) = sum w   B(a, psi)^T C Bs(b, phi),
// Bs the same operator with F = I + H/2, so that K_S(u) u is the internal
// force of the full Green-Lagrange strain of u and K_T(u) its derivative.
// Each is bilinear in (psi, phi): at every point it is a 9x9 point matrix
// A[(a,d),(b,e)] with K(a, b) = sum w psi_d A[(a,d),(b,e)] phi_e.
//
// Nuclei are indexed (a, b): a the direction of the row side, b that of the
// column side; element axes until the rotation R K R^T into global axes.
#include <cstdint>
#include <utility>
#include <vector>

#include "integ/nonlinear_strain.hpp"
#include "mod/mod_math.hpp"
#include "mod/mod_matrices.hpp"
#include "support/array.hpp"
#include "struct/material.hpp"

namespace zuno {

// ---------------------------------------------------------------------------
// Builders, conversion and the model check
// ---------------------------------------------------------------------------

/// Tangent stiffness of every beam element about UNKNOWNS into the open row
/// store (non-zero entries only), with its progress line.
void K_TN_MATRIX();
/// The entries the tangent stiffness of the beam elements can hold, whatever
/// the displacement, into the open row store as stored zeros: the full 3x3
/// blocks of every term pair of every node pair the tangent integrates, each
/// entry with its transposed one. The console label as K_TN_MATRIX.
void K_TN_PATTERN();
/// Secant stiffness of every beam element about UNKNOWNS into the open row
/// store (non-zero entries only), with its progress line.
void K_SC_MATRIX();
/// Converts the open row store into K_SEC (every stored entry, zeros
/// included) and prints " K_SECANT OK".
void K_SEC_ASSEMBLY();

/// Tangent stiffness of every beam element about UNKNOWNS into the values of
/// K, whose pattern is kept: the entries on and above the diagonal are
/// integrated, each one below takes the value of its mirror entry (`mirror`,
/// from MIRROR_POSITIONS), so that K is symmetric bit for bit when its
/// pattern is. Returns the (row, column) of the non-zero entries above the
/// diagonal that the pattern lacks (their values are then missing from K).
/// The console label as K_TN_MATRIX.
std::vector<std::pair<int32_t, int32_t>> K_TN_MATRIX_SYMMETRIC(MOD_MATRICES::CRS_MATRIX& K,
                                                               const std::vector<int32_t>& mirror);
/// For every stored position of K (0-based) the position of its transposed
/// entry, -1 where the pattern lacks it.
std::vector<int32_t> MIRROR_POSITIONS(const MOD_MATRICES::CRS_MATRIX& K);
/// Internal force K_SEC(u) u of the beam elements about u = UNKNOWNS, in
/// global axes, into f (N_DOF entries), without forming K_SEC: the force of
/// the full Green-Lagrange strain of u integrated with the secant stiffness's
/// rules, pair by pair.
void K_SEC_FORCE(Array1<double>& f);

/// The check a geometrically nonlinear analysis runs at its start: every
/// element a beam (types 101 to 103) on four-, nine- or sixteen-node section
/// elements, every node of Taylor or Lagrange kinematics, every Taylor node
/// of order 1 to 17. Stops the run with a message naming the first element
/// and what the nonlinear stiffness cannot handle.
void CHECK_NONLINEAR_MODEL();

namespace nonlinear {

// ---------------------------------------------------------------------------
// Point matrices
// ---------------------------------------------------------------------------

/// A 9x9 point matrix, row (a, d) = 3a + d and column (b, e) = 3b + e
/// (0-based: a, b displacement directions, d, e gradient directions).
struct Mat9 {
    double a[9][9] = {};
};

/// Constitutive matrix of a point as the nonlinear stiffness uses it: all 36
/// entries, C(p, q) = C(q, p) = c(min(p,q), max(p,q)) from the upper triangle.
Mat6 symmetric_upper(const Mat6& c);

/// Consistent tangent at a point: material part with B on both sides and
/// the initial-stress part of the stress C E(H).
Mat9 tangent_point_matrix(const MOD_MATH::Mat3& H, const Mat6& C);
/// Secant at a point: B on the row side, Bs on the column side.
Mat9 secant_point_matrix(const MOD_MATH::Mat3& H, const Mat6& C);
/// Internal-force density of a point: f(a, d) = sum_p B(a, e_d)_p S_p, the
/// work conjugate of the gradient (row-major 3x3).
MOD_MATH::Mat3 point_internal_force(const MOD_MATH::Mat3& H, const Mat6& C);

// ---------------------------------------------------------------------------
// Integration of a node pair and its term pairs
// ---------------------------------------------------------------------------

/// Which point matrix a build integrates.
enum class Kind { TANGENT, SECANT };

/// The point matrices of one element and section element at every point of
/// their tables, for the constitutive matrix C.
struct PointMatrices {
    Kind kind = Kind::TANGENT;
    int nsp = 0, npt = 0;
    Mat6 C;
    std::vector<Mat9> A; ///< [npt s + k]
    /// Tangent or secant point matrices of constitutive matrix c at every
    /// point of `pts` (from the gradients tabulated there).
    void build(Kind k, const BeamPoints& pts, const Mat6& c);
};

/// One node pair (I, J) of one element and section element: the point
/// matrices integrated along the axis with the two nodes' shape functions
/// and contracted with the column side's section functions, so that a term
/// pair's nucleus is one sum over the section points.
struct PairTables {
    int nsp = 0;
    int mi = 0, mj = 0; ///< term counts of node I and node J
    int kind_j = 0;     ///< expansion kind of node J (1 Taylor, 2 Lagrange)
    const BeamPoints* pts = nullptr;
    /// [((s mi + t) 9 + (3a + d)) 3 + b]: w_s sum over e of Q_s[(a,d),(b,e)] phi_e(s, t),
    /// with Q_s the point matrices of section point s summed over the axial
    /// points with weight, node J's factor of direction d and node I's of e
    /// (the shape function for x and z, its y derivative for y), and phi_e
    /// node I's section factor (x derivative, value, z derivative) of term t.
    std::vector<double> Z;
    std::vector<double> axial; ///< [9k + 3d + e]: axial weight times the two nodes' axial factors
    /// Tables of node pair (I, J) from the points and point matrices of one
    /// section element; kinds and term counts of the two nodes on it.
    void build(const BeamPoints& p, const PointMatrices& A, int32_t I, int32_t J, int kind_i, int mi_, int kind_j_,
               int mj_);
};

/// Nucleus of term pair (TAU, S) of the pair, element axes.
MOD_MATH::Mat3 pair_nucleus(const PairTables& t, int TAU, int S);

} // namespace nonlinear

/// Tangent nucleus of column term TAU of node I and row term S of node J
/// from the pair's tables of tangent point matrices, in global axes (R the
/// element's nucleus rotation).
MOD_MATH::Mat3 K_TAN_NUC(const nonlinear::PairTables& t, int TAU, int S, const MOD_MATH::Mat3& R);
/// Secant nucleus of the same term pair from tables of secant point matrices.
MOD_MATH::Mat3 K_SEC_NUC(const nonlinear::PairTables& t, int TAU, int S, const MOD_MATH::Mat3& R);

} // namespace zuno
