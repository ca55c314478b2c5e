#pragma once
// Lagrange shape functions of the 4-, 9- and 16-node quadrilaterals (types
// 201, 202, 203): full tensor products of the line functions, boundary nodes
// counter-clockwise from (-1,-1), interior nodes last.
#include <cstdint>

#include "support/fixed_array.hpp"

namespace MOD_2D_LE {

using V16 = zuno::FixedVec<16>;

/// Node count of a quadrilateral type (4, 9, 16), 0 for a type without functions.
int quad_nodes(int32_t type);

V16 TWO_LAG_0(int32_t type, double XI, double ETA);
V16 TWO_LAG_XI(int32_t type, double XI, double ETA);
V16 TWO_LAG_ETA(int32_t type, double XI, double ETA);
/// Values and both natural derivatives in one evaluation (zeros for other types).
void two_lag_all(int32_t type, double XI, double ETA, V16& N, V16& DXI, V16& DETA);
/// Values only.
void two_lag_values(int32_t type, double XI, double ETA, V16& N);
/// Natural coordinates of node k (1-based) of a quadrilateral type; false
/// for another type or a node it does not have.
bool node_natural(int32_t type, int k, double& XI, double& ETA);

} // namespace MOD_2D_LE
