#pragma once
// Field recovery per element family: each routine fills its own field slots
// of the post nodes 1..N_SUB_NODES of post sub-element I_SUB_P of section
// ISEC_P of element IE_P (ELEM_P(IE_P)%SEC(ISEC_P)%SUB_NODES), reading the
// natural coordinates in slots 1-3 or fields stored before it. The caller
// sets IE = IE_P, ISE = ISEC_P and loads XYZ_ELE / XYZ_ELE_S: the global set
// for the positions, the element-frame set for every other field.
//
// Slots: 4-6 position, 7-9 displacement, 10-15 strains, 16-21 stresses,
// 31 temperature, 34-39 thermal stress part, 41 potential, 42-44 electric
// field, 45-50 electric stress part, 51 moisture, 52-57 hygral stress part.
// Strains, stresses, the electric field and the stress parts are in element
// axes, or in global axes when POST_FRAME is exactly "GLB".
#include <cstdint>

namespace zuno {

// Positions (global set loaded) and displacements (global axes).
void XYZ1D(int32_t TYPE_S, int32_t TYPE_E);
void XYZ2D(int32_t TYPE_S, int32_t TYPE_E);
void XYZ3D(int32_t TYPE_E);
void DISP1D(int32_t TYPE_S, int32_t TYPE_E);
void DISP2D(int32_t TYPE_S, int32_t TYPE_E);
void DISP3D(int32_t TYPE_S, int32_t TYPE_E);

// Strains (engineering shears).
void EPS1D(int32_t TYPE_S, int32_t TYPE_E);
/// Green-Lagrange strains of beams in the nonlinear analysis: not available
/// yet; stops the run with a message.
void EPS1D_GNL(int32_t TYPE_S, int32_t TYPE_E);
void EPS2D(int32_t TYPE_S, int32_t TYPE_E);
void EPS3D(int32_t TYPE_S, int32_t TYPE_E);

// Stresses: C_SEL times the strains of slots 10-15; in analysis 199 the
// thermal stress of the prescribed temperature is taken off (beams, solids).
void SIGMA1D();
void SIGMA2D();
void SIGMA3D();

// Coupled fields.
void TEMP1D(int32_t TYPE_S, int32_t TYPE_E);
void TEMP2D(int32_t TYPE_S, int32_t TYPE_E);
void TEMP3D(int32_t TYPE_S, int32_t TYPE_E);
/// Potential, or 0 when the section's material has no electric flag; sets ILAM.
void VOLT1D(int32_t TYPE_S, int32_t TYPE_E);
void ELE_VOLT1D(int32_t TYPE_S, int32_t TYPE_E);
void HYGRO1D(int32_t TYPE_S, int32_t TYPE_E);

// Coupled stress parts (thermal, electric, hygral).
void SIGMA_TEMP();
void SIGMA_VOLT();
void SIGMA_HYGRO();

} // namespace zuno
