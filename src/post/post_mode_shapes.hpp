#pragma once
// Pieces of the mode-shape output: the displacement of one mode on the
// current cell of the mode-shape mesh and the writers of that mesh.
#include <cstdint>
#include <string>

namespace zuno {

/// Fields 3K+4..3K+6 of the 27 nodes of post sub-element I_SUB_P of section
/// ISEC_P of element IE_P: the displacement of the vector in UNKNOWNS.
void DISP1D_DIN(int32_t TYPE_S, int32_t TYPE_E, int32_t K);
void DISP2D_DIN(int32_t TYPE_S, int32_t TYPE_E, int32_t K);
void DISP3D_DIN(int32_t TYPE_S, int32_t TYPE_E, int32_t K);
void DISP1D_BUCK(int32_t TYPE_S, int32_t TYPE_E, int32_t K);
void DISP2D_BUCK(int32_t TYPE_S, int32_t TYPE_E, int32_t K);
void DISP3D_BUCK(int32_t TYPE_S, int32_t TYPE_E, int32_t K);

/// VTK file of the natural modes: DYNAMIC/RESULTS_DYN_PARA.vtk, or per
/// request and load step in analysis 108.
void PARA_WRITE_DIN();
/// VTK file of the buckling modes: STATIC/RESULTS_BUKLING_PARA.vtk.
void PARA_WRITE_BUCK();
/// Gmsh files of the natural and of the buckling modes.
void GMSH_WRITE_DIN();
void GMSH_WRITE_BUCK();

/// File name of the natural-mode VTK file for the current analysis.
std::string MODE_SHAPE_VTK_NAME();

} // namespace zuno
