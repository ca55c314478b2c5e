#pragma once
// The 3x3 fundamental nuclei of the rotating-frame and prestress matrices,
// as functions of what they read: the pair's integrals, the lamina density
// and the element rotation R (element components -> global ones). Entry
// (a, b) couples component a of the row side (node J, term S) with component
// b of the column side (node I, term TAU), in global axes. No nucleus holds a
// spin speed: the analyses scale the matrices.
//
// With e the unit spin axis in element axes (y for axial rotors, z for
// blades) and r = R e the axis in global axes, R [e]x R^T = [r]x for the
// element rotation, so the Coriolis and rotation operators are formed from r
// directly: exactly skew-symmetric, with zero diagonal, in every frame.
#include <cstdint>

#include "matrices/builder_loop.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "mod/mod_math.hpp"
#include "mod/mod_orv_integrals.hpp"

namespace zuno {

/// Spin axes of the rotating-frame matrices, as element-axis numbers.
inline constexpr int kAxialSpinAxis = 2; ///< axial rotors spin about the element y axis
inline constexpr int kBladeSpinAxis = 3; ///< blades and rotary wings about the element z axis

/// Cross-product matrix [r]x of a vector: [r]x u = r x u.
MOD_MATH::Mat3 cross_matrix(const MOD_MATH::Vec3& r);
/// Element axis `axis` (1 x, 2 y, 3 z) in global components: column `axis` of R.
MOD_MATH::Vec3 frame_axis(const MOD_MATH::Mat3& R, int axis);

/// Density-free mass integral h of the visit's pair (I, J, TAU, S):
/// F00(TAU, S) N00(I, J) of a beam (section set) or a plate (thickness set),
/// N00(I, J) of a solid, 0 for other types or sets not formed.
double pair_mass_integral(const builder::Visit& v);

/// Coriolis nucleus of an axial rotor per unit spin speed: 2 rho h [r]x, r
/// the element y axis in global axes (before the rotation G(1,3) = 2 rho h,
/// G(3,1) = -2 rho h).
MOD_MATH::Mat3 G_CRL_NUC(double h, double rho, const MOD_MATH::Mat3& R);
/// Coriolis nucleus of a blade per unit spin speed: 2 rho h [r]x, r the
/// element z axis (before the rotation G(2,1) = 2 rho h, G(1,2) = -2 rho h).
MOD_MATH::Mat3 G_CRL_NUC_B(double h, double rho, const MOD_MATH::Mat3& R);

/// Spin-softening nucleus of an axial rotor in the co-rotating frame:
/// -rho h on the two element directions normal to the spin axis y and 0
/// along it, i.e. rho h [r]x^2 = -rho h (1 - r r^T).
MOD_MATH::Mat3 K_SOFT_NUC(double h, double rho, const MOD_MATH::Mat3& R);
/// Spin-softening nucleus of a blade: -rho h on the element x and y
/// directions, 0 along the spin axis z.
MOD_MATH::Mat3 K_SOFT_NUC_B(double h, double rho, const MOD_MATH::Mat3& R);
/// Spin-softening nucleus of an axial rotor in the inertial frame (beams):
/// rho N00(I, J) c times the identity, c = FXZ_XZ + FZX_XZ - FZZ_X2 - FXX_Z2
/// at (TAU, S), summed in this order.
MOD_MATH::Mat3 K_SOFT_NUC_I(double c, double n00, double rho);
/// The inertial softening bracket c of the weighted section set at (TAU, S).
double softening_bracket(const MOD_ORV_INTEGRALS::WEIGHTED_SET& w, int TAU, int S);

/// Rotation operator of an axial rotor: e_y x u turned to global axes,
/// [r]x with r the element y axis, for a coincident node and term (the row
/// and column blocks are one block); zero otherwise.
MOD_MATH::Mat3 D_RTN_NUC(bool coincident, const MOD_MATH::Mat3& R);

/// Second rotating operator: the beam elastic-stiffness nucleus (locking
/// options NONE, REDI, SELI, no classical-model penalty) of a pair whose
/// per-slot coefficient matrices are `pn` (branch BEAM_PLAIN, global axes),
/// at the section integrals f of the term pair (expansion_values order).
MOD_MATH::Mat3 C_RTN_NUC(const stiffness::PairNucleus& pn, const double (&f)[9]);

/// Geometric-stiffness nucleus: the prestress integral s on the three
/// displacement directions alike, R (s 1) R^T = s 1 for the element rotation.
MOD_MATH::Mat3 K_STIFF_NUC(double s);

/// The inertial Coriolis bracket B of the weighted section set at (TAU, S):
/// ((FX0_Z - F0X_Z) + F0Z_X) - FZ0_X.
double coriolis_bracket(const MOD_ORV_INTEGRALS::WEIGHTED_SET& w, int TAU, int S);
/// Coriolis nucleus of an axial rotor in the inertial frame, first
/// formulation (beams): (rho N00) B times the identity, in element axes.
MOD_MATH::Mat3 G_CRL_NUC_I(double rho, double n00, double B);
/// What the second inertial Coriolis formulation reads of one pair.
struct CoriolisGerInput {
    double rho = 0.0;                       ///< lamina density
    double n00 = 0.0, n0y = 0.0, ny0 = 0.0; ///< N00, N0Y, NY0 at (I, J)
    double B = 0.0;                         ///< coriolis_bracket at (TAU, S)
    double f00_z = 0.0, f00_x = 0.0;        ///< F00_Z, F00_X at (TAU, S)
};
/// Coriolis nucleus of an axial rotor in the inertial frame, second
/// formulation (beams), in element axes: the axial component couples with
/// itself through -rho N00 B and with x and z through the first moments.
MOD_MATH::Mat3 G_CRL_NUC_GER(const CoriolisGerInput& in);

} // namespace zuno
