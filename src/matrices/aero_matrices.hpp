#pragma once
// Aerodynamic stiffness and damping of the aeroelastic analysis: the builders
// that add them into the open row store, their 3x3 nuclei and the conversions
// of the row store into K_AST and D_AST.
//
// The pressure on a loaded edge of a beam's cross-section is taken as first-
// order piston theory: proportional to the surface slope along the flow
// direction x (stiffness) and to the normal displacement (damping). Both act
// on the displacement along the element's third axis only, so each nucleus
// has a single entry before it is turned to global axes. Plates and solids
// carry no aerodynamic load.
#include "matrices/builder_loop.hpp"
#include "mod/mod_math.hpp"

namespace zuno {

/// Adds the aerodynamic stiffness of every beam element into the open row
/// store, with its trace and progress lines.
void K_AST_MATRIX();
/// Adds the aerodynamic damping of every beam element into the open row
/// store, with its trace and progress lines.
void D_AST_MATRIX();

/// Aerodynamic nucleus in global axes of an element with frame `R` (element
/// axes to global): x on the element's third axis, R (x e3 e3^T) R^T, where x
/// is a beam's aerodynamic section integral times its element integral
/// N00(I, J). Any other family gets the zero nucleus.
MOD_MATH::Mat3 aero_nucleus(builder::Family fam, double section_integral, double n00, const MOD_MATH::Mat3& R);

/// Aerodynamic stiffness nucleus of visit v (beam element, node pair, term
/// pair) into K_AD: FX0(TAU, S) of the aerodynamic section set times N00(I, J).
void K_AST_NUC(const builder::Visit& v);
/// Aerodynamic damping nucleus of visit v into D_AD: F00(TAU, S) of the
/// aerodynamic section set times N00(I, J).
void D_AST_NUC(const builder::Visit& v);

/// Converts the row store into K_AST and prints its two statistics lines.
void K_AST_MAT_ASSEMBLY();
/// Converts the row store into D_AST and prints its two statistics lines.
void D_AST_MAT_ASSEMBLY();

} // namespace zuno
