#pragma once
// Body-force integrals: the beam axis set (N0, NY, N0_Y), the solid volume set
// (N0, NX, NY, NZ and their (z - z0) and coordinate-weighted twins) and the
// cross-section set of one node's expansion functions (F0 ... FZ_XZ). They
// are vectors over one node or one node's terms, not products of two
// functions; the load builder F_BF_VECTOR reads them.
//
// The sets belong to the modules of the other integral sets; a name equal to
// one of another set (N0, NY, F0 ...) is separate storage, always read
// through its set: BF_1D().N0, BF_3D().N0, BF_SECTION().F0.
#include <cstdint>
#include <string>

#include "integ/integration.hpp"

namespace MOD_FEM_INTEGRALS {

/// Beam body-force set, entry k = element node k (1..4).
struct BF_SET_1D {
    zuno::FixedVec<4> N0;   ///< integral of N_k along the axis
    zuno::FixedVec<4> NY;   ///< integral of dN_k/dy
    zuno::FixedVec<4> N0_Y; ///< integral of N_k y, y global (the radius of a spin about x or z)
};

/// Solid body-force set, entry k = element node k (1..27), in storage order.
struct BF_SET_3D {
    zuno::FixedVec<27> N0, NX, NY, NZ;         ///< N_k and its global derivatives
    zuno::FixedVec<27> NX_LIN, NY_LIN, NZ_LIN; ///< derivatives times (z - z0)
    zuno::FixedVec<27> N0_X, N0_Y, N0_Z;       ///< N_k times the global x, y, z
};

BF_SET_1D& BF_1D();
BF_SET_3D& BF_3D();

/// Zeroes the two body-force sets (tests).
void reset_body_force();

} // namespace MOD_FEM_INTEGRALS

namespace MOD_ORV_INTEGRALS {

/// Cross-section body-force set of one node J: entry k = its k-th expansion
/// function on the section element (1..231), in storage order. x, z are the
/// global coordinates of the point, r = sqrt(x^2 + z^2), except in the four
/// integrals of the spin about the beam's own axis (FX_Z ... FZ_XZ), where
/// they are the point's coordinates in the element frame.
struct BF_SECTION_SET {
    zuno::FixedVec<231> F0, F0_X, F0_Z;         ///< F_k, x F_k, z F_k
    zuno::FixedVec<231> FX, FZ;                 ///< dF_k/dx, dF_k/dz
    zuno::FixedVec<231> FX_RAD, FZ_RAD, F0_RAD; ///< times (r - r0)^2
    zuno::FixedVec<231> FX_LIN, FZ_LIN, F0_LIN; ///< times (z - z0)
    zuno::FixedVec<231> FX_Z, FZ_X;             ///< dF_k/dx z^2, dF_k/dz x^2 (element frame)
    zuno::FixedVec<231> FX_XZ, FZ_XZ;           ///< dF_k/dx x z, dF_k/dz x z (element frame)
};

BF_SECTION_SET& BF_SECTION();

/// Zeroes the body-force section set (tests).
void reset_body_force();

} // namespace MOD_ORV_INTEGRALS

namespace zuno {

/// Global coordinates of the nodes of the current element IE, row k = node k
/// (its first 27 nodes): the positions the body-force weights are taken at.
XyzTable current_element_global_xyz();

/// Beam body-force set of an element of `type` with nn nodes: axial Jacobian
/// from the element-frame coordinates `xyz`, y from the global node
/// coordinates `xyz_g`; a rule of nn + 1 points whatever the locking option.
void fem_integration_1d_bf(int32_t type, int nn, const XyzTable& xyz, const XyzTable& xyz_g,
                           MOD_FEM_INTEGRALS::BF_SET_1D& out);
/// The same for the current beam element IE.
void FEM_INTEGRATION_1D_BF();

/// Solid body-force set: 2 points per direction for type 301, 3 for 302 and
/// 303 (one fewer under "REDI"), none for 304 to 306; z0 the reference height.
void fem_integration_3d_bf(int32_t type, int nn, const std::string& lock, const XyzTable& xyz, const XyzTable& xyz_g,
                           double z0, MOD_FEM_INTEGRALS::BF_SET_3D& out);
/// The same for the current solid element IE (z0 = T_LOAD_PAR(7)).
void FEM_INTEGRATION_3D_BF();

/// Points per direction of the body-force section set over a section element
/// of `sec_type` for the pair (nI, nJ): one and a half times the pair's
/// section count, at most 20 (the longest stored rule, which already
/// integrates every polynomial integrand of an order-19 pair exactly); 0 for
/// section types without points (triangles and other codes).
int bf_section_point_count(int32_t sec_type, const ExpansionNode& nI, const ExpansionNode& nJ);

/// Body-force section set of node J of the current beam element IE on its
/// section element ISE (node I, normally 1, enters only the point count).
/// Functions and det J come from XYZ_ELE_S, the weights from the global
/// coordinates of the section nodes; r0 = T_LOAD_PAR(3), z0 = T_LOAD_PAR(7).
void ORV_INTEGRATION_2D_BF();

} // namespace zuno
