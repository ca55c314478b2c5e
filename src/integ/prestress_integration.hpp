#pragma once
// Prestress integrals of the geometric stiffness. For a solid element the
// volume integrals
//     INT_3D_SIGMA(l, m) = integral of sigma_ab dN_l/da dN_m/db,
// for a beam element, its node pair (I, J) and section element ISE the
// integrals over the beam segment of the section element
//     INT_3D_BEAM_SIGMA(TAU, S) = integral of sigma_ab d(N_I F_TAU)/da d(N_J F_S)/db,
// summed over a, b in {x, y, z} (each shear component enters twice), sigma
// the stress of a previous solution at the point. The integrators take the
// stresses at their integration points from the caller, which evaluates them
// from the solution (the points are listed by the *_prestress_points
// routines in the order the stresses are handed over).
#include <array>
#include <cstdint>
#include <vector>

#include "integ/integration.hpp"
#include "mod/mod_math.hpp"

namespace MOD_FEM_INTEGRALS {

/// Solid prestress array of the current solid element, 27 x 27: first
/// subscript the column-side element node, second the row-side one.
struct STRESS_SET_3D {
    M27 INT_3D_SIGMA;
    int used = 0; ///< extent filled by the last call
};
STRESS_SET_3D& SOLID_STRESS();

} // namespace MOD_FEM_INTEGRALS

namespace MOD_ORV_INTEGRALS {

/// Beam prestress integrals of one node pair (I, J) on one section element:
/// the block INT_3D_BEAM_SIGMA(I, J, TAU, S) of the pair, the only block a
/// geometric-stiffness nucleus reads (TAU a function of node I, S of node J).
struct BEAM_STRESS_SET {
    M231 INT_3D_BEAM_SIGMA;
    int32_t I = 0, J = 0; ///< node pair of the block (0: none yet)
    int used_rows = 0, used_cols = 0;
    /// Entry (l, m, TAU, S): only the pair (l, m) = (I, J) is held; asking
    /// for another pair stops the run as a subscript fault.
    double at(int32_t l, int32_t m, int TAU, int S) const;
};
BEAM_STRESS_SET& BEAM_STRESS();

} // namespace MOD_ORV_INTEGRALS

namespace zuno {

/// Natural coordinates of an integration point of a prestress rule.
using NaturalPoint = std::array<double, 3>;

/// Zeroes the two prestress sets (tests).
void reset_prestress_integrals();

// ---------------------------------------------------------------------------
// Solids
// ---------------------------------------------------------------------------

/// Points per direction of the solid prestress rule: one and a half times the
/// element's count (2 for H8, 3 for H20 and H27; one fewer under REDI),
/// truncated: 3 or 4, under REDI 1 or 3; 0 for the types without Gauss points.
int solid_prestress_point_count(int32_t type, LockOption opt);

/// The n^3 points (XI, ETA, NU) of the solid prestress rule, XI outermost.
void solid_prestress_points(int n, std::vector<NaturalPoint>& points);

/// Solid prestress integrals of an element of `type` with nn nodes at the
/// rows of `xyz` over the n^3 points of solid_prestress_points; sigma[p]
/// is the stress (Voigt xx, yy, zz, xz, yz, xy, same axes as xyz) at point p.
void fem_integration_3d_stiff(int32_t type, int nn, const XyzTable& xyz, int n, const MOD_MATH::Voigt6* sigma,
                              MOD_FEM_INTEGRALS::STRESS_SET_3D& out);

// ---------------------------------------------------------------------------
// Beams
// ---------------------------------------------------------------------------

/// Axial points of the beam prestress rule: one more than the element's
/// node count (3, 4, 5 for B2, B3, B4), whatever the locking option; 0 for
/// other types.
int beam_prestress_axial_count(int32_t type);

/// Section points per direction of the beam prestress rule for the pair
/// (nI, nJ) on a section element of `sec_type`: one and a half times the
/// pair's section count (expansion_point_count), truncated; 0 for section
/// types without Gauss points. May exceed the 20 points of the stored rules
/// (Taylor orders above MAX_PRESTRESS_ORDER): prestress_order_fits says so.
int beam_prestress_section_count(int32_t sec_type, const ExpansionNode& nI, const ExpansionNode& nJ);

/// Largest Taylor order (order field of a pair) whose beam prestress
/// integrals fit the 20-point rules: floor(1.5 (12 + 1)) = 19.
inline constexpr int MAX_PRESTRESS_ORDER = 12;

/// Analyses whose procedures build the geometric stiffness from a static
/// solution: 107, 117, 118, 165, 166 and 167.
bool builds_geometric_stiffness(int32_t analysis);

/// The ns x ns x ny points (XI, ETA, Y) of the beam prestress rule: the ETA
/// index outermost, then XI, the axial index innermost.
void beam_prestress_points(int ns, int ny, std::vector<NaturalPoint>& points);

/// What the beam prestress integrator needs of the element and the pair.
struct BeamPrestressPair {
    int32_t type = 0;               ///< beam type code
    int nn = 0;                     ///< element node count
    const XyzTable* xyz = nullptr;  ///< element-frame node coordinates
    int32_t sec_type = 0;           ///< section element type code
    const XyzTable* xyzs = nullptr; ///< element-frame section-node coordinates
    ExpansionNode nI, nJ;           ///< the nodes of the pair
    int32_t I = 0, J = 0;           ///< element nodes of the pair
    int32_t element = 0;            ///< element number (messages only)
};

/// Beam prestress integrals of the pair over the ns x ns x ny points of
/// beam_prestress_points; sigma[p] is the stress at point p in element axes
/// (x, z across the section, y along the axis). Clears the previous block and
/// fills the pair's block only. A pair needing more than 20 points per
/// direction stops the run naming the element.
void orv_integration_3d_beam(const BeamPrestressPair& pair, int ns, int ny, const MOD_MATH::Voigt6* sigma,
                             MOD_ORV_INTEGRALS::BEAM_STRESS_SET& out);

} // namespace zuno
