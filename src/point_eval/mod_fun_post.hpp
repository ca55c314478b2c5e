#pragma once
// Point evaluators: position, displacement, strains, temperature and, for
// beams, electric potential, electric field and moisture at one point of the
// current element IE given by its natural coordinates (XI, ETA, NU); the
// subdivision of result boxes; and the frame changes of the recovered
// tensors. The post-processing reads its results through them, and the
// integrals whose integrand needs the position or the strain of a point call
// them too.
//
// Natural coordinates: beams XI and NU over the cross-section element ISEC_P
// (x and z), ETA along the axis (y); plates XI and ETA in the plane, NU
// through the thickness element ISEC_P; solids the element's three.
//
// The evaluators read IE, ISEC_P, the element records, UNKNOWNS and the
// coordinate tables XYZ_ELE / XYZ_ELE_S as the caller loaded them; they write
// nothing but N_TYING (the strain evaluators).
#include <cstdint>
#include <string>

#include "mod/mod_3d_le.hpp"
#include "mod/mod_math.hpp"
#include "support/array.hpp"
#include "support/fixed_array.hpp"

namespace MOD_FUN_POST {

using MOD_MATH::Mat3;
using MOD_MATH::Vec3;
using MOD_MATH::Voigt6;
using XYZ_TABLE = zuno::FixedMat<27, 3>;
/// A box of natural coordinates: corner c (1..8) = 1 + 4p + 2q + r, columns XI, ETA, NU.
using BOX = zuno::FixedMat<8, 3>;

/// Module initialisation: nothing to do.
void INIT();

// ---------------------------------------------------------------------------
// Position and displacement
// ---------------------------------------------------------------------------

/// Sum over the nodes of line type 101..103 of N_k(S) * row k of XYZ.
Vec3 XYZ_1D(int32_t type, double S, const XYZ_TABLE& XYZ);
/// Sum over the nodes of quadrilateral type 201..203 of N_k(XI, ETA) * row k.
Vec3 XYZ_2D(int32_t type, double XI, double ETA, const XYZ_TABLE& XYZ);
/// Sum over the nodes of hexahedron type 301..303 of N_k(XI, ETA, NU) * row k.
Vec3 XYZ_3D(int32_t type, double XI, double ETA, double NU, const XYZ_TABLE& XYZ);

/// Displacement of the current beam (global axes).
Vec3 DISP_1D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);
/// Displacement of the current plate (global axes).
Vec3 DISP_2D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);
/// Displacement of the current solid (global axes); TYPE_S is not used.
Vec3 DISP_3D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);
/// First unknown of each node's block of the current solid under section
/// ISEC_P: what DISP_3D reads of the element, for the points of one cell.
struct SolidBlocks {
    int n = 0;
    int32_t first[27] = {};
};
SolidBlocks SOLID_BLOCKS();
/// DISP_3D with the element's blocks read before.
Vec3 DISP_3D(const SolidBlocks& blocks, int32_t TYPE_E, double XI, double ETA, double NU);
/// DISP_3D with the element's functions at the point evaluated before
/// (THREE_LAG_0) and the unknowns taken from column k of `modes` in place of
/// UNKNOWNS: the same sums, for every mode of a point at one evaluation.
Vec3 DISP_3D(const SolidBlocks& blocks, const MOD_3D_LE::V27& NI, const zuno::Array2<double>& modes, int32_t k);

// ---------------------------------------------------------------------------
// Result boxes
// ---------------------------------------------------------------------------

/// Result sub-elements per section of element E under request I_POST_3D:
/// the product of the request's three counts of the element's family (0 for
/// a type code of no family).
int32_t SPLIT(int32_t E);
/// Cuts BOX into N x N x N equal boxes (8 x 3 x N^3; third subscript the
/// sub-box, NU running fastest, then ETA, then XI). Empty for N < 1.
zuno::Array3<double> SPLIT_DOMAIN(const BOX& box, int32_t N);

// ---------------------------------------------------------------------------
// Strains (element axes, Voigt xx, yy, zz, xz, yz, xy, engineering shears)
// ---------------------------------------------------------------------------

/// Beam strains; LOCK_1D chooses plain or MITC (tying along the axis).
Voigt6 EPS_1D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);
/// Plate strains; LOCK_2D chooses plain or MITC4 / MITC9 tying.
Voigt6 EPS_2D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);
/// Solid strains; LOCK_3D chooses plain or MITC tying of the shear strains.
Voigt6 EPS_3D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);

// ---------------------------------------------------------------------------
// Coupled fields
// ---------------------------------------------------------------------------

/// Temperature: the unknown after the three displacements of every block.
double TEMP_1D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);
double TEMP_2D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);
double TEMP_3D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);
/// Electric potential of a beam (fourth unknown in 121, fifth in 131, else 0).
double VOLT_1D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);
/// Moisture of a beam (fourth unknown in 161, fifth in 171, else 0).
double HYGRO_1D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);
/// Gradient (dV/dx, dV/dy, dV/dz) of the potential, element axes.
Vec3 ELECTRIC_1D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU);

// ---------------------------------------------------------------------------
// Frames of the recovered tensors and vectors
// ---------------------------------------------------------------------------
// R is the forward rotation of the element (ROT_GLB: element components to
// global ones). A tensor T of element components has the global components
// R T R^T. Strains carry engineering shears: they are halved before the
// rotation and doubled after it.

/// Stress-like tensor (plain tensor components) from element to global axes.
Voigt6 STRESS_TO_GLB(const Voigt6& S, const Mat3& R);
/// Its inverse: global to element axes.
Voigt6 STRESS_TO_LOC(const Voigt6& S, const Mat3& R);
/// Engineering strains from element to global axes.
Voigt6 STRAIN_TO_GLB(const Voigt6& E, const Mat3& R);
/// Its inverse.
Voigt6 STRAIN_TO_LOC(const Voigt6& E, const Mat3& R);
/// The same four with the forward rotation of the current element IE.
Voigt6 STRESS_TO_GLB(const Voigt6& S);
Voigt6 STRESS_TO_LOC(const Voigt6& S);
Voigt6 STRAIN_TO_GLB(const Voigt6& E);
Voigt6 STRAIN_TO_LOC(const Voigt6& E);

/// True when a result frame text asks for global axes: exactly "GLB".
bool FRAME_IS_GLB(const std::string& frame);

/// Electric flag of the material of section element ISEC of the first node
/// of element E: the second MAT_FLAG flag of material row
/// trunc(LAMINATIONS(lamina, 3)). Also returns that lamina in LAM (if given).
bool SECTION_ELECTRIC_FLAG(int32_t E, int32_t ISEC, int32_t* LAM = nullptr);

/// Temperature that the prescribed thermal load ("T-COST", "T-LINR",
/// "T-DISK") gives at a point of an element of family FAMILY (1 beam, 2
/// plate, 3 solid); X, Z: the global coordinates of the point, for beams and
/// solids alike. Mirrors the profile choice of the thermal load vector: the
/// disk profile replaces the linear one, the linear one the constant one;
/// plates carry no thermal load (0), solids no disk profile (0).
double LOAD_TEMPERATURE(int FAMILY, double X, double Z);

/// LOAD_TEMPERATURE at natural point (XI, ETA) of section element ISEC of
/// the current beam element IE, taken where the thermal load takes it: at
/// the global x and z of that point of the section of element node 1 (not at
/// its section coordinates x', z', which differ from them for a beam off the
/// global y axis or a section turned by its versor).
double BEAM_LOAD_TEMPERATURE(int32_t ISEC, double XI, double ETA);

} // namespace MOD_FUN_POST
