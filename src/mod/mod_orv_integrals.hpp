#pragma once
// Program-wide expansion integral sets of one node pair and section element:
// the cross-section set (beams, 231 x 231) and the thickness set (plates,
// 20 x 20). Names equal to those of other sets are different storage:
// SECTION().F00 and THICKNESS().F00 are two arrays.
//
// First subscript: function TAU of node I; second: function S of node J.
// Each thread has its own sets. Only the block of the current pair is ever
// non-zero; each integrator clears the block of its previous call and its own
// block only.
#include "support/fixed_array.hpp"

namespace MOD_ORV_INTEGRALS {

using M231 = zuno::FixedMat<231, 231>;
using M20 = zuno::FixedMat<20, 20>;

/// Cross-section set.
struct SECTION_SET {
    M231 F00, F0X, F0Z, FX0, FZ0, FXZ, FZX, FZZ, FXX;
    int used_rows = 0; ///< rows filled by the last call
    int used_cols = 0; ///< columns filled by the last call
};

/// Thickness set.
struct THICKNESS_SET {
    M20 F00, F0Z, FZ0, FZZ;
    int used_rows = 0;
    int used_cols = 0;
};

/// Coordinate-weighted section set: products weighted by the global x, z of
/// the point (suffix _X, _Z), x z (_XZ), x^2 (_X2) or z^2 (_Z2).
struct WEIGHTED_SET {
    M231 FX0_Z, F0X_Z, FZ0_X, F0Z_X, FXZ_XZ, FZX_XZ, FXX_Z2, F00_Z, FZZ_X2, F00_X;
    int used_rows = 0;
    int used_cols = 0;
};

/// Aerodynamic section set: integrals along the loaded edges of the section
/// element, each edge weighted by its pressure coefficient. F00 holds
/// F_TAU F_S, FX0 dF_TAU/dx F_S (the surface slope along the flow, x).
struct AERO_SET {
    M231 F00, FX0;
    int used_rows = 0;
    int used_cols = 0;
};

SECTION_SET& SECTION();
WEIGHTED_SET& WEIGHTED();
AERO_SET& AERO();
THICKNESS_SET& THICKNESS();

/// Zeroes every set (tests).
void reset();

} // namespace MOD_ORV_INTEGRALS
