#pragma once
// Taylor expansion through a plate's thickness: terms z^(k-1), k = 1..20.
#include <cstdint>

#include "support/fixed_array.hpp"

namespace MOD_1D_TE {

inline constexpr int MAX_TERMS = 20;
using V20 = zuno::FixedVec<MAX_TERMS>;

/// Thickness coordinate z of natural point XI of a line sub-element of `type`
/// whose node coordinates are the rows of `xyz` (column 3 is z).
double thickness_point(int32_t type, const zuno::FixedMat<27, 3>& xyz, double XI);

/// Values z^(k-1) and derivatives (k-1) z^(k-2) of the first M terms; zero
/// beyond M. M is clipped to 0..20.
void one_te_terms(int M, double z, V20& F, V20& FZ);

/// The routines of the current element: term count of element node `node` of
/// element IE, geometry from XYZ_ELE_S.
V20 ONE_TE_0(int32_t type, int32_t node, double XI);
V20 ONE_TE_XI(int32_t type, int32_t node, double XI);

} // namespace MOD_1D_TE
