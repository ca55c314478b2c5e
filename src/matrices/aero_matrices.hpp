#pragma once
// Aerodynamic stiffness and damping of the aeroelastic analysis: the builders
// that add them into the open row store, their 3x3 nuclei and the conversions
// of the row store into K_AST and D_AST.
//
// The pressure on a loaded edge of a beam's cross-section is taken as first-
// order piston theory: proportional to the surface slope along the flow
// direction x (stiffness) and to the normal displacement (damping). Both act
// on the displacement along the element's third axis only, so each nucleus
// has a single entry before it is turned to global axes. A loaded solid
// takes, in both matrices, the volume integral of its shape-function products
// on that entry (its frame is the identity: the global z displacement);
// plates carry no aerodynamic load. The loaded section elements and solids
// are those of the aerodynamic records (MOD_AERO, from AERO.dat).
#include "matrices/builder_loop.hpp"
#include "mod/mod_math.hpp"

namespace zuno {

/// Adds the aerodynamic stiffness of every loaded beam section element and
/// solid into the open row store, with its trace and progress lines.
void K_AST_MATRIX();
/// Adds the aerodynamic damping of every loaded beam section element and
/// solid into the open row store, with its trace and progress lines.
void D_AST_MATRIX();

/// Aerodynamic nucleus in global axes of an element with frame `R` (element
/// axes to global): x on the element's third axis, R (x e3 e3^T) R^T, where x
/// is a beam's aerodynamic section integral times its element integral
/// N00(I, J), and a solid's element integral N00(I, J) alone (the same in
/// stiffness and damping). Plates and other types get the zero nucleus.
MOD_MATH::Mat3 aero_nucleus(builder::Family fam, double section_integral, double n00, const MOD_MATH::Mat3& R);

/// Aerodynamic stiffness nucleus of visit v (element, node pair, term pair)
/// into K_AD: a beam's FX0(TAU, S) of the aerodynamic section set times
/// N00(I, J), a solid's N00(I, J).
void K_AST_NUC(const builder::Visit& v);
/// Aerodynamic damping nucleus of visit v into D_AD: a beam's F00(TAU, S) of
/// the aerodynamic section set times N00(I, J), a solid's N00(I, J).
void D_AST_NUC(const builder::Visit& v);

/// Converts the row store into K_AST and prints its two statistics lines.
void K_AST_MAT_ASSEMBLY();
/// Converts the row store into D_AST and prints its two statistics lines.
void D_AST_MAT_ASSEMBLY();

} // namespace zuno
