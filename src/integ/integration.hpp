#pragma once
// Element, MITC and expansion integrators and their point evaluators.
//
// Every integrator exists twice: a core routine that takes the element (type
// code, node count, locking text, coordinate table) and the target set
// explicitly, and the program-wide routine of the same upper-case name that
// reads the current element IE (or the pair I, J and section element ISE),
// XYZ_ELE / XYZ_ELE_S and the locking options, and writes the program-wide
// sets of MOD_FEM_INTEGRALS and MOD_ORV_INTEGRALS.
#include <cstdint>
#include <string>
#include <vector>

#include "mod/element_types.hpp"
#include "mod/mod_aero.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_orv_integrals.hpp"
#include "support/fixed_array.hpp"

namespace zuno {

using XyzTable = FixedMat<27, 3>;
using V4 = FixedVec<4>;
using V16 = FixedVec<16>;
using V20 = FixedVec<20>;
using V27 = FixedVec<27>;
using V231 = FixedVec<231>;

// ---------------------------------------------------------------------------
// Common services
// ---------------------------------------------------------------------------

/// Locking option of a four-character text: each of NONE, REDI, SELI, MITC is
/// accepted in upper case, capitalised or lower case; anything else is OTHER.
enum class LockOption { NONE, REDI, SELI, MITC, OTHER };
LockOption lock_option(const std::string& text);

/// Voigt strains first .. last (1 xx, 2 yy, 3 zz, 4 xz, 5 yz, 6 xy).
struct StrainRange {
    int first = 1, last = 0;
    constexpr bool holds(int p) const { return p >= first && p <= last; }
};

/// The strains that SELI takes with the reduced rule, where the column side
/// of the elastic nucleus has them: the transverse shears yz and xy of a
/// beam, xz and yz of a plate, the three shears of a solid; none elsewhere.
constexpr StrainRange seli_reduced_strains(ElementFamily f) {
    switch (f) {
    case ElementFamily::BEAM: return {5, 6};
    case ElementFamily::PLATE: return {4, 5};
    case ElementFamily::SOLID: return {4, 6};
    case ElementFamily::OTHER: break;
    }
    return {};
}

/// Zero-energy modes of one solid element of type `type` under locking
/// option `opt`, besides its six rigid-body motions: deformations its
/// integration does not see (H8 and H27 under SELI and MITC: 3; under REDI
/// H8 12, H20 6, H27 27; none otherwise). Zero for every other family, whose
/// count depends on its expansions.
int solid_zero_energy_modes(int32_t type, LockOption opt);

/// Writes the trace line of an integrator once per matrix build: after the
/// first line the routine stays quiet until reset_integration_traces().
/// Nothing is written while the report file is not open. The two names are
/// held in fields of `width` characters (20 for most routines).
void trace_integration(const char* routine, const char* file, int width = 20);
/// Starts a new matrix build for trace_integration.
void reset_integration_traces();

/// One trace_integration request: the routine, its file and field width.
struct HeldTrace {
    const char* routine = "";
    const char* file = "";
    int width = 20;
};
/// While `held` is set on the calling thread, its trace_integration requests
/// go into it (each once, in the order asked) instead of the report file;
/// nullptr writes them again. A helper thread's part of a build holds its
/// trace lines so that they can be written in the build's order.
void hold_integration_traces(std::vector<HeldTrace>* held);
/// Makes the held requests, in order, as trace_integration calls.
void write_held_traces(const std::vector<HeldTrace>& held);

/// Fills XYZ_ELE from the element-frame node coordinates of element IE.
void LOAD_XYZ_ELE();
/// Fills XYZ_ELE_S from the section nodes of section element ISE of node 1 of IE.
void LOAD_XYZ_ELE_S();

/// Largest Taylor order of a node that the cross-section and thickness sets
/// integrate: a pair needs order + 1 Gauss points and the rules end at 20.
inline constexpr int MAX_EXPANSION_ORDER = 19;

/// Checks the geometry of element ie and of its section elements: the
/// Jacobian determinant must be positive at the element's Gauss points and
/// nodes. A zero or negative determinant (a mirrored or degenerate element,
/// or nodes out of order) stops the run with a message naming the element
/// and asking the user to check its node order.
void CHECK_ELEMENT_JACOBIAN(int32_t ie);

/// The same check of elements 1..n_elem on the run's threads: the stop, if
/// any, is that of the lowest element that fails it.
void CHECK_ELEMENT_JACOBIANS(int32_t n_elem);

// ---------------------------------------------------------------------------
// Beams: 1-D element set (trace name "1d_fem_integration") and MITC
// ---------------------------------------------------------------------------

/// Shape functions, axial derivatives and DETJ = dy/dXI at XI.
void n_eval_1d(int32_t type, int nn, const XyzTable& xyz, double XI, double& DETJ, V4& N0, V4& NY);
void N_EVAL_1D(int32_t TYPE, double XI, double& DETJ, V4& NI0, V4& NIY, V4& NJ0, V4& NJY);
void fem_integration_1d(int32_t type, int nn, const std::string& lock, const XyzTable& xyz,
                        MOD_FEM_INTEGRALS::SET_1D& out);
void FEM_INTEGRATION_1D();

void NM_EVAL_1D_MITC(int32_t TYPE, double XI, double& DETJ, V4& NI0, V4& NIY, V4& NJ0, V4& NJY, V4& MK, V4& ML);
void fem_integration_1d_mitc(int32_t type, int nn, const XyzTable& xyz, MOD_FEM_INTEGRALS::SET_1D& plain,
                             MOD_FEM_INTEGRALS::MITC_SET_1D& out, int32_t& n_tying);
void FEM_INTEGRATION_1D_MITC();

// ---------------------------------------------------------------------------
// Plates: 2-D element set and MITC
// ---------------------------------------------------------------------------

void n_eval_2d(int32_t type, int nn, const XyzTable& xyz, double XI, double ETA, double& DETJ, V16& N0, V16& NX,
               V16& NY);
void N_EVAL_2D(int32_t type, double XI, double ETA, double& DETJ, V16& NI0, V16& NIY, V16& NIX, V16& NJ0, V16& NJY,
               V16& NJX);
void fem_integration_2d(int32_t type, int nn, const std::string& lock, const XyzTable& xyz,
                        MOD_FEM_INTEGRALS::SET_2D& out);
void FEM_INTEGRATION_2D();

using MP2 = FixedMat<16, 3>;
void N_EVAL_2D_MITC(int32_t type, double XI, double ETA, double& DETJ, V16& NI0, V16& NIY, V16& NIX, V16& NJ0, V16& NJY,
                    V16& NJX, MP2& MP, MP2& MQ);
void fem_integration_2d_mitc(int32_t type, int nn, const XyzTable& xyz, MOD_FEM_INTEGRALS::SET_2D& plain,
                             MOD_FEM_INTEGRALS::MITC_SET_2D& out, int32_t& n_tying);
void FEM_INTEGRATION_2D_MITC();

// ---------------------------------------------------------------------------
// Solids: 3-D element set and MITC
// ---------------------------------------------------------------------------

void n_eval_3d(int32_t type, int nn, const XyzTable& xyz, double XI, double ETA, double NU, double& DETJ, V27& N0,
               V27& NX, V27& NY, V27& NZ);
void N_EVAL_3D(int32_t type, double XI, double ETA, double NU, double& DETJ, V27& NI0, V27& NIY, V27& NIX, V27& NIZ,
               V27& NJ0, V27& NJY, V27& NJX, V27& NJZ);
void fem_integration_3d(int32_t type, int nn, const std::string& lock, const XyzTable& xyz,
                        MOD_FEM_INTEGRALS::SET_3D& out);
void FEM_INTEGRATION_3D();

using MP3 = FixedMat<27, 3>;
void N_EVAL_3D_MITC(int32_t type, double XI, double ETA, double NU, double& DETJ, V27& NI0, V27& NIY, V27& NIX,
                    V27& NIZ, V27& NJ0, V27& NJY, V27& NJX, V27& NJZ, MP3& MP, MP3& MQ);
void fem_integration_3d_mitc(int32_t type, int nn, const XyzTable& xyz, MOD_FEM_INTEGRALS::SET_3D& plain,
                             MOD_FEM_INTEGRALS::MITC_SET_3D& out, int32_t& n_tying);
void FEM_INTEGRATION_3D_MITC();

// ---------------------------------------------------------------------------
// Expansion sets: cross-section (beams) and thickness (plates)
// ---------------------------------------------------------------------------

/// What an expansion integrator needs of one node of the pair.
struct ExpansionNode {
    int32_t kind = 0;  ///< 1 Taylor, 2 Lagrange; any other kind has no functions
    int32_t order = 1; ///< order field
    int32_t count = 0; ///< functions on the section element: Taylor terms, or its node count
};
/// The pair's node I or J of element IE on section element ISE.
ExpansionNode expansion_node(int32_t node);

void N_EVAL_2D_ORV(int32_t type, double XI, double ETA, double& DETJ, V231& FT0, V231& FTX, V231& FTZ, V231& FS0,
                   V231& FSX, V231& FSZ);
/// Section set of a node pair on a section element of `sec_type` whose node
/// coordinates are `xyzs`; `element` only names the element in messages.
void orv_integration_2d(int32_t sec_type, const ExpansionNode& nI, const ExpansionNode& nJ, const XyzTable& xyzs,
                        MOD_ORV_INTEGRALS::SECTION_SET& out, int32_t element = 0);
void ORV_INTEGRATION_2D();

/// Coordinate-weighted section set of a node pair: the functions and det J
/// come from the section coordinates `xyzs`, the weights x, z from the global
/// coordinates `xyzs_g` of the same section nodes. Triangular section
/// elements leave the set zero.
void orv_integration_2d_i(int32_t sec_type, const ExpansionNode& nI, const ExpansionNode& nJ, const XyzTable& xyzs,
                          const XyzTable& xyzs_g, MOD_ORV_INTEGRALS::WEIGHTED_SET& out, int32_t element = 0);
void ORV_INTEGRATION_2D_I();

/// Aerodynamic section set of a node pair (I, J) on a section element of
/// `sec_type`: integrals along the element's edges, each edge weighted by its
/// pressure coefficient in `record` and measured with its own line Jacobian,
///   F00(TAU, S) = sum_k c_k int_edge_k F_TAU F_S ds,
///   FX0(TAU, S) = sum_k c_k int_edge_k dF_TAU/dx F_S ds.
/// A missing or unloaded record, or an edge of coefficient 0, adds nothing; a
/// loaded record whose four coefficients are 0 leaves the set zero. The
/// coefficient holds uniformly along its edge (the point factor is 1): the
/// piston-theory pressure at a point follows the motion of that point alone,
/// and its moment arms enter through the expansion functions; a pressure that
/// varies along the chord is given by section elements of their own. The
/// edges of the 16-node element are measured like those of 4 and 9 nodes.
void orv_integration_2d_aero(int32_t sec_type, const ExpansionNode& nI, const ExpansionNode& nJ, const XyzTable& xyzs,
                             const MOD_AERO::S_ELE_TYPE* record, MOD_ORV_INTEGRALS::AERO_SET& out, int32_t element = 0);
/// The aerodynamic section set of the current pair (I, J) on section element
/// ISE of element IE, from the element's aerodynamic record; I is not changed.
void ORV_INTEGRATION_2D_AERO();

void N_EVAL_1D_ORV(int32_t type, double XI, double& DETJ, V20& FT0, V20& FTZ, V20& FS0, V20& FSZ);
void orv_integration_1d(int32_t sub_type, const ExpansionNode& nI, const ExpansionNode& nJ, const XyzTable& xyzs,
                        MOD_ORV_INTEGRALS::THICKNESS_SET& out, int32_t element = 0);
void ORV_INTEGRATION_1D();

} // namespace zuno
