#pragma once
// Lagrange shape functions of the 8-, 20- and 27-node hexahedra (types 301,
// 302, 303): trilinear, quadratic serendipity and triquadratic. Corners 1-8,
// edge midpoints 9-20, face centres 21-26 and the centre 27 in the order of
// the Gmsh 20- and 27-node hexahedra.
#include <cstdint>

#include "support/fixed_array.hpp"

namespace MOD_3D_LE {

using V27 = zuno::FixedVec<27>;

/// Natural coordinates (XI, ETA, NU) of hexahedron node k (1..27).
extern const double HEX_NODE[27][3];

/// Node count of a hexahedron type (8, 20, 27), 0 for a type without functions.
int hex_nodes(int32_t type);

V27 THREE_LAG_0(int32_t type, double XI, double ETA, double NU);
V27 THREE_LAG_XI(int32_t type, double XI, double ETA, double NU);
V27 THREE_LAG_ETA(int32_t type, double XI, double ETA, double NU);
V27 THREE_LAG_NU(int32_t type, double XI, double ETA, double NU);
/// Values and the three natural derivatives in one evaluation.
void three_lag_all(int32_t type, double XI, double ETA, double NU, V27& N, V27& DXI, V27& DETA, V27& DNU);

} // namespace MOD_3D_LE
