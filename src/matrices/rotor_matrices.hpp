#pragma once
// Rotordynamic and prestress matrices: the builders of the Coriolis,
// spin-softening, rotation-operator, second rotating-operator and geometric
// stiffness matrices, and the conversions of their row stores (and of the
// bearing and tangent row stores) into the named matrices.
//
// Every builder adds into the open row store and holds no spin speed or load
// factor; the caller brackets it as ALL_MAT(ratio, "ALL"), builder,
// conversion, ALL_MAT(ratio, "DAL"). Every conversion prints the two
// statistics lines "    --> DOF :" and its label.
#include <cstdint>
#include <vector>

#include "integ/prestress_integration.hpp"
#include "matrices/builder_loop.hpp"
#include "mod/mod_math.hpp"

namespace zuno {

// ---------------------------------------------------------------------------
// Prestress integrals from the current solution
// ---------------------------------------------------------------------------

/// Solid prestress integrals INT_3D_SIGMA of the current solid element IE
/// from the stresses of UNKNOWNS (lamina of the element's own first section
/// element; the points of solid_prestress_points under LOCK_3D).
void FEM_INTEGRATION_3D_STIFF();
/// Beam prestress integrals INT_3D_BEAM_SIGMA of the current beam element
/// IE, node pair (I, J) and section element ISE from the stresses of
/// UNKNOWNS, with the material SELECT_MATERIAL left in C_SEL and MF_SEL.
/// Writes its trace line once per matrix build.
void ORV_INTEGRATION_3D_BEAM();
/// The current beam element, node pair and section element as the beam
/// prestress integrator takes them.
BeamPrestressPair beam_prestress_pair();

/// Stops the run with a message naming the first plate element when the
/// model has plates: the geometric stiffness has no terms for them, so an
/// analysis that needs it (ANALYSIS_TYPE names it) calls this at its start
/// rather than run without the plates' prestress.
void CHECK_GEOMETRIC_STIFFNESS_MODEL();

namespace prestress {
/// Temperature of the thermal load at the global point (x, z) under
/// analyses 167 and 199 (the profile of the load vector: beams all three,
/// solids the constant and linear ones), 0 in any other analysis.
double load_temperature(builder::Family fam, double x, double z);
/// Stresses of UNKNOWNS at the natural points of the current solid element IE.
void solid_stresses(const std::vector<NaturalPoint>& points, std::vector<MOD_MATH::Voigt6>& sigma);
/// Stresses of UNKNOWNS at the beam prestress points (beam_prestress_points)
/// of the current beam element IE on section element ISE, with the material
/// in C_SEL and MF_SEL; sets ISEC_P to ISE.
void beam_stresses(int ns, int ny, std::vector<MOD_MATH::Voigt6>& sigma);
} // namespace prestress

// ---------------------------------------------------------------------------
// Builders
// ---------------------------------------------------------------------------

/// Coriolis (gyroscopic) matrix of an axial rotor spinning about the element
/// y axis, per unit spin speed: 2 rho times the mass integrals of every pair
/// on the cross-product operator of the axis, in global axes.
void G_COR_MATRIX();
/// Coriolis matrix of a blade or rotary wing spinning about the element z axis.
void G_COR_MATRIX_B();
/// Spin-softening matrix of an axial rotor in the co-rotating frame, per unit
/// spin speed squared: minus the mass on the element directions x and z.
void K_SOFT_MATRIX();
/// Spin-softening matrix of a blade: minus the mass on the element x and y directions.
void K_SOFT_MATRIX_B();
/// Spin-softening matrix of an axial rotor in the inertial frame (beams):
/// the section derivatives along the rotation about the beam axis.
void K_SOFT_MATRIX_I();
/// Coriolis matrix of an axial rotor in the inertial frame, first formulation (beams).
void G_COR_MATRIX_I();
/// Coriolis matrix of an axial rotor in the inertial frame, second formulation (beams).
void G_COR_MATRIX_GER();
/// Rotation operator of an axial rotor, u -> e_y x u in global axes, entered
/// once in every unknown block: a block shared by elements or section
/// elements holds the operator (of the first element that reaches it), not
/// a multiple of it; different blocks are not coupled.
void D_ROT_MATRIX();
/// Second rotating operator: the elastic stiffness of beams (locking options
/// NONE, REDI, SELI, no classical-model penalty); any other element stops.
void C_ROT_MATRIX();
/// Geometric (prestress) stiffness of beams and solids from the stresses of
/// the solution in UNKNOWNS (plates add nothing): the prestress integral of
/// every pair on the three displacement directions alike.
void K_GEOM_MATRIX();
/// The same for the second prestress state (its own console label).
void K_GEOM_MATRIX_2();

// ---------------------------------------------------------------------------
// Conversions of the row store into the named matrices
// ---------------------------------------------------------------------------

/// Coriolis matrix G_COR of an axial rotor (co-rotating frame); label G_NZ.
void G_COR_MAT_ASSEMBLY();
/// Coriolis matrix G_COR of a blade; label G_NZ.
void G_COR_MAT_ASSEMBLY_B();
/// Coriolis matrix G_COR of an axial rotor in the inertial frame, first formulation; label G_NZ.
void G_COR_MAT_ASSEMBLY_I();
/// The same, second formulation; label G_NZ.
void G_COR_MAT_ASSEMBLY_GER();
/// Spin-softening matrix K_SOF of an axial rotor (co-rotating frame); label G_NZ.
void K_SOFT_MAT_ASSEMBLY();
/// Spin-softening matrix K_SOF of an axial rotor in the inertial frame; label G_NZ.
void K_SOFT_MAT_ASSEMBLY_I();
/// Spin-softening matrix K_SOF of a blade; label G_NZ.
void K_SOFT_MAT_ASSEMBLY_B();
/// Rotation operator D_ROT; label D_NZ.
void D_ROT_MAT_ASSEMBLY();
/// Second rotating operator C_ROT (the rotor procedures fill its row store
/// with a second elastic-stiffness build); label C_NZ.
void C_ROT_MAT_ASSEMBLY();
/// Geometric stiffness K_STI of the first prestress state; label G_NZ.
void K_GEOM_MAT_ASSEMBLY();
/// Geometric stiffness K_ST2 of the second prestress state; label G_NZ.
void K_GEOM_MAT_ASSEMBLY_2();
/// Bearing stiffness K_BEA; label G_NZ.
void K_BEAR_ASSEMBLY();
/// Bearing damping D_BEA; label G_NZ.
void D_BEAR_ASSEMBLY();
/// Bearing stiffness K_BE2, rebuilt at every excitation frequency: the
/// previous matrix is released first; label G_NZ.
void K_BEAR2_ASSEMBLY();
/// Bearing damping D_BE2, rebuilt likewise; label G_NZ.
void D_BEAR2_ASSEMBLY();
/// Tangent stiffness K_TAN (row and column counts N_DOF); label KT_NZ.
void K_TAN_ASSEMBLY();

} // namespace zuno
