#pragma once
// Pieces shared between the plain and the MITC integrators of one family.
#include "integ/integration.hpp"

namespace zuno {

/// Clears the sixteen plain arrays of the 3-D element set over the previous
/// and the new extent and records the new one.
void solid_plain_clear(MOD_FEM_INTEGRALS::SET_3D& s, int nn);
/// Adds one point's products into the sixteen plain arrays.
void solid_plain_add(MOD_FEM_INTEGRALS::SET_3D& s, int nn, const V27& n0, const V27& nx, const V27& ny,
                     const V27& nz, double f);
/// Completes the plain arrays after the last point (the transposed six).
void solid_plain_finish(MOD_FEM_INTEGRALS::SET_3D& s, int nn);

} // namespace zuno

namespace zuno {
/// Gauss points per direction for a node pair over a section or thickness
/// element of base count `base`: the base count for two Lagrange nodes,
/// max(order) + 1 with a Taylor node, never fewer than the base count when the
/// other node is of Lagrange kind.
int expansion_point_count(int base, const ExpansionNode& nI, const ExpansionNode& nJ);
/// Stops the run: a pair needs np > 20 Gauss points.
[[noreturn]] void expansion_order_fail(int32_t element, int np, const char* where);
} // namespace zuno

namespace zuno {
/// r[j] += (a * b[j]) * f for j < n: one row of a product array at one point.
/// The row and the factor vector never overlap (separate storage).
inline void add_row(double* __restrict r, double a, const double* __restrict b, double f, int n) {
    for (int j = 0; j < n; ++j) r[j] += (a * b[j]) * f;
}
} // namespace zuno
