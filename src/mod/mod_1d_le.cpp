// Line-element Lagrange functions.
#include "mod/mod_1d_le.hpp"

#include "mod/element_types.hpp"

namespace MOD_1D_LE {

// Evaluates the line shape functions and their slopes from closed polynomials, one set per type
// code. The single-result functions call one_lag_all and drop the half they do not need, so values
// and slopes share one set of formulas.
int line_nodes(int32_t type) {
    return zuno::element_shape(type) == zuno::ElementShape::LINE ? zuno::element_nodes(type) : 0;
}

void one_lag_all(int32_t type, double XI, V4& N, V4& DN) {
    // Clearing first leaves zeros past the last node, so callers may sum over all four entries for
    // any type.
    N = V4{};
    DN = V4{};
    double* n = N.data();
    double* d = DN.data();
    const double x = XI;
    switch (type) {
    case 101:
        n[0] = (1.0 - x) / 2.0;
        n[1] = (1.0 + x) / 2.0;
        d[0] = -0.5;
        d[1] = 0.5;
        break;
    case 102:
        n[0] = x * (x - 1.0) / 2.0;
        n[1] = 1.0 - x * x;
        n[2] = x * (x + 1.0) / 2.0;
        d[0] = x - 0.5;
        d[1] = -2.0 * x;
        d[2] = x + 0.5;
        break;
    case 103: {
        const double x2 = x * x;
        const double x3 = x2 * x;
        // Each cubic is 1 at its own node and 0 at the other three: at x = 1, n[3] = 0.5625 +
        // 0.5625 - 0.0625 - 0.0625 = 1 and n[0] = 0.
        n[0] = -0.5625 * x3 + 0.5625 * x2 + 0.0625 * x - 0.0625;
        n[1] = 1.6875 * x3 - 0.5625 * x2 - 1.6875 * x + 0.5625;
        n[2] = -1.6875 * x3 - 0.5625 * x2 + 1.6875 * x + 0.5625;
        n[3] = 0.5625 * x3 + 0.5625 * x2 - 0.0625 * x - 0.0625;
        d[0] = -1.6875 * x2 + 1.125 * x + 0.0625;
        d[1] = 5.0625 * x2 - 1.125 * x - 1.6875;
        d[2] = -5.0625 * x2 - 1.125 * x + 1.6875;
        d[3] = 1.6875 * x2 + 1.125 * x - 0.0625;
        break;
    }
    default: break;
    }
}

V4 ONE_LAG_0(int32_t type, double XI) {
    V4 n, d;
    one_lag_all(type, XI, n, d);
    return n;
}

V4 ONE_LAG_XI(int32_t type, double XI) {
    V4 n, d;
    one_lag_all(type, XI, n, d);
    return d;
}

} // namespace MOD_1D_LE
