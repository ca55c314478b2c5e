#pragma once
// Pieces shared between the integrators: the plain rule counts of every
// family and what the plain and the MITC integrators of one family share.
#include "integ/integration.hpp"
#include "mod/element_types.hpp"

namespace zuno {

/// Gauss points per direction of the base rule of a type whose reference
/// cell is `shape` (a line, quadrilateral or hexahedron): one more than the
/// type's degree; 0 for a type of another cell.
int base_rule_points(int32_t type, ElementShape shape);

/// Gauss points per direction of the plain element set of a type and of its
/// reduced twin: the base rule of the family's reference cell `shape`; REDI
/// takes one point fewer in both, SELI one fewer in the twin only. A count of
/// 0 or less means no pass.
struct PlainRules {
    int base = 0;    ///< points of the base rule
    int full = 0;    ///< points of the plain set
    int reduced = 0; ///< points of the reduced twin
};
PlainRules plain_rules(int32_t type, ElementShape shape, const std::string& lock);

/// Clears the sixteen plain arrays of the 3-D element set over the previous
/// and the new extent and records the new one.
void solid_plain_clear(MOD_FEM_INTEGRALS::SET_3D& s, int nn);
/// Adds one point's products into the sixteen plain arrays.
void solid_plain_add(MOD_FEM_INTEGRALS::SET_3D& s, int nn, const V27& n0, const V27& nx, const V27& ny, const V27& nz,
                     double f);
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

namespace zuno {
/// The cross-section functions at one natural point (XI, ETA) of a section
/// element: the Lagrange values and natural derivatives, the section
/// Jacobian, the Taylor terms at the mapped point (x, z) with their x and z
/// derivatives and, when asked, the Lagrange x and z derivatives.
struct SectionPoint {
    double detj = 0.0;
    V16 n, dxi, deta; // Lagrange values and natural derivatives
    double A = 0, B = 0, C = 0, D = 0;
    int taylor_terms = 0; // terms evaluated in t0, tx, tz
    V231 t0, tx, tz;
    V16 lx, lz; // Lagrange physical derivatives
    bool lagrange_derivs = false;
};
/// Fills `p` at (XI, ETA) of a section element of `type` with nodes 1..nsec
/// of `xyzs` (columns x and z): Taylor terms 1..taylor_terms, Lagrange
/// physical derivatives when `lagrange` (divided by the Jacobian unchecked).
void eval_section_point(int32_t type, const XyzTable& xyzs, int nsec, double XI, double ETA, int taylor_terms,
                        bool lagrange, SectionPoint& p);
/// The value, x- and z-derivative arrays of a node of kind 1 (Taylor terms)
/// or 2 (Lagrange functions) at the point.
void node_functions(const SectionPoint& p, int kind, const double*& f0, const double*& fx, const double*& fz);
/// Gauss points per direction of the plain section rule: 2, 3, 4 for the
/// 4-, 9- and 16-node quadrilaterals, 0 for any other type.
int base_count_2d(int32_t sec_type);
} // namespace zuno
