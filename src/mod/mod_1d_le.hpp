#pragma once
// Lagrange shape functions of the 2-, 3- and 4-node line elements (types 101,
// 102, 103) and their derivatives with respect to the natural coordinate XI.
// Node order: 101 (-1, +1); 102 (-1, 0, +1); 103 (-1, -1/3, +1/3, +1).
#include <cstdint>

#include "support/fixed_array.hpp"

namespace MOD_1D_LE {

using V4 = zuno::FixedVec<4>;

/// Node count of a line type (2, 3, 4), 0 for a type without functions.
int line_nodes(int32_t type);

/// Values of the type's functions at XI; zeros for an unknown type.
V4 ONE_LAG_0(int32_t type, double XI);
/// Derivatives d/dXI; zeros for an unknown type.
V4 ONE_LAG_XI(int32_t type, double XI);
/// Values and derivatives in one evaluation.
void one_lag_all(int32_t type, double XI, V4& N, V4& DN);

} // namespace MOD_1D_LE
