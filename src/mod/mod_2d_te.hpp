#pragma once
// Taylor expansion over a beam cross-section: monomials x^a z^b of the section
// coordinates (the beam axis is y), ordered by total degree, the x exponent
// decreasing within a degree; term 231 is z^20.
#include <cstdint>

#include "support/fixed_array.hpp"

namespace MOD_2D_TE {

inline constexpr int MAX_TERMS = 231;
using V231 = zuno::FixedVec<MAX_TERMS>;

/// EXPONENTS[k-1][d-1]: exponent of x (d = 1) or z (d = 2) of term k.
extern const int32_t EXPONENTS[MAX_TERMS][2];

/// Exponent of x (D = 1) or z (D = 2) in term K (1..231).
int32_t TE_EXP(int32_t K, int32_t D);

/// Section point (x, z) of natural point (XI, ETA) of a sub-element of `type`
/// whose node coordinates are the rows of `xyz` (27 x 3, columns x, y, z).
void section_point(int32_t type, const zuno::FixedMat<27, 3>& xyz, double XI, double ETA, double& x, double& z);

/// Values and physical derivatives of the first M terms at (x, z); entries
/// beyond M are zero. M is clipped to 0..231.
void two_te_terms(int M, double x, double z, V231& F, V231& FX, V231& FZ);
/// The same into raw arrays, writing entries 0..M-1 only (M in 0..231).
void two_te_terms_raw(int M, double x, double z, double* F, double* FX, double* FZ);

/// The three routines of the current element: the term count comes from
/// element node `node` of element IE and the geometry from XYZ_ELE_S.
V231 TWO_TE_0(int32_t type, int32_t node, double XI, double ETA);
V231 TWO_TE_XI(int32_t type, int32_t node, double XI, double ETA);
V231 TWO_TE_ETA(int32_t type, int32_t node, double XI, double ETA);

} // namespace MOD_2D_TE
