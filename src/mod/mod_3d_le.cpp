// Hexahedron Lagrange and serendipity functions.
#include "mod/mod_3d_le.hpp"

#include "mod/element_types.hpp"
#include "mod/mod_1d_le.hpp"

namespace MOD_3D_LE {

// Row k belongs to node k + 1, and the three element types share the table by reading its first 8,
// 20 or 27 rows. The code below relies on its pattern: rows 0 to 7 hold only -1 and 1, and rows 8
// to 19 hold exactly one zero each.
const double HEX_NODE[27][3] = {
    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1},  {-1, 1, 1}, {0, -1, -1},
    {-1, 0, -1},  {-1, -1, 0}, {1, 0, -1}, {1, -1, 0},  {0, 1, -1},  {1, 1, 0},  {-1, 1, 0}, {0, -1, 1}, {-1, 0, 1},
    {1, 0, 1},    {0, 1, 1},   {0, 0, -1}, {0, -1, 0},  {-1, 0, 0},  {1, 0, 0},  {0, 1, 0},  {0, 0, 1},  {0, 0, 0}};

// The shape is tested first so that a type of another shape yields 0 instead of its own node
// count.
int hex_nodes(int32_t type) {
    return zuno::element_shape(type) == zuno::ElementShape::HEXAHEDRON ? zuno::element_nodes(type) : 0;
}

namespace {

/// The functions N of the element type at (XI, ETA, NU) and, with `kDerivs`,
/// their natural derivatives; the values are formed the same way either way.
template <bool kDerivs>
void three_lag(int32_t type, double XI, double ETA, double NU, V27& N, V27& DXI, V27& DETA, V27& DNU) {
    // Clearing first leaves the entries past the node count at zero, and makes a type without a
    // case below return all zeros. Without kDerivs the three derivative vectors are never touched.
    N = V27{};
    if constexpr (kDerivs) {
        DXI = V27{};
        DETA = V27{};
        DNU = V27{};
    }
    const double p[3] = {XI, ETA, NU};
    switch (type) {
    case 301: {
        for (int k = 0; k < 8; ++k) {
            double f[3], d[3];
            for (int c = 0; c < 3; ++c) {
                f[c] = 1.0 + p[c] * HEX_NODE[k][c];
                d[c] = HEX_NODE[k][c];
            }
            // At the node itself each factor is 1 + 1 = 2, so the value is 8 / 8 = 1; at any other
            // corner at least one factor is 0.
            N.v[k] = f[0] * f[1] * f[2] / 8.0;
            if constexpr (kDerivs) {
                DXI.v[k] = d[0] * f[1] * f[2] / 8.0;
                DETA.v[k] = f[0] * d[1] * f[2] / 8.0;
                DNU.v[k] = f[0] * f[1] * d[2] / 8.0;
            }
        }
        break;
    }
    case 302: {
        for (int k = 0; k < 8; ++k) {
            const double* q = HEX_NODE[k];
            const double f0 = 1.0 + XI * q[0];
            const double f1 = 1.0 + ETA * q[1];
            const double f2 = 1.0 + NU * q[2];
            // The -2 makes the corner function vanish at the edge midpoints: at its own corner s =
            // 3 - 2 = 1, while at the midpoint of an adjoining edge one product is 0 and s = 2 - 2
            // = 0.
            const double s = XI * q[0] + ETA * q[1] + NU * q[2] - 2.0;
            N.v[k] = f0 * f1 * f2 * s / 8.0;
            if constexpr (kDerivs) {
                // Product rule: f0 and s both depend on XI with slope q[0], so the derivative of
                // f0 * s is q[0] * (s + f0).
                DXI.v[k] = q[0] * f1 * f2 * (s + f0) / 8.0;
                DETA.v[k] = f0 * q[1] * f2 * (s + f1) / 8.0;
                DNU.v[k] = f0 * f1 * q[2] * (s + f2) / 8.0;
            }
        }
        for (int k = 8; k < 20; ++k) {
            const double* q = HEX_NODE[k];
            // the natural direction along which the edge runs has q = 0
            int c0 = 0;
            while (q[c0] != 0.0) ++c0;
            // The other two directions follow cyclically. Node 11 at (-1, -1, 0) has c0 = 2, hence
            // c1 = 0 and c2 = 1.
            const int c1 = (c0 + 1) % 3;
            const int c2 = (c0 + 2) % 3;
            // Zero at both ends of the edge and 1 at its middle, where the function becomes 1 * 2
            // * 2 / 4 = 1.
            const double g = 1.0 - p[c0] * p[c0];
            const double f1 = 1.0 + p[c1] * q[c1];
            const double f2 = 1.0 + p[c2] * q[c2];
            N.v[k] = g * f1 * f2 / 4.0;
            if constexpr (kDerivs) {
                const double dg = -2.0 * p[c0];
                double d[3];
                // Filled by direction index rather than by role, so d[0], d[1], d[2] are the XI,
                // ETA and NU derivatives whichever way the edge runs.
                d[c0] = dg * f1 * f2 / 4.0;
                d[c1] = g * q[c1] * f2 / 4.0;
                d[c2] = g * f1 * q[c2] / 4.0;
                DXI.v[k] = d[0];
                DETA.v[k] = d[1];
                DNU.v[k] = d[2];
            }
        }
        break;
    }
    case 303: {
        MOD_1D_LE::V4 f[3], df[3];
        // The 27 functions are products of three one-dimensional quadratic ones, so each direction
        // is evaluated once and the node loop only multiplies.
        for (int c = 0; c < 3; ++c) MOD_1D_LE::one_lag_all(102, p[c], f[c], df[c]);
        for (int k = 0; k < 27; ++k) {
            // Turns a coordinate -1, 0, 1 into slot 0, 1, 2 of the line functions, which must
            // therefore be ordered by coordinate. Node 9 at (0, -1, -1) takes slots 1, 0, 0.
            const int a = static_cast<int>(HEX_NODE[k][0]) + 1;
            const int b = static_cast<int>(HEX_NODE[k][1]) + 1;
            const int c = static_cast<int>(HEX_NODE[k][2]) + 1;
            N.v[k] = f[0].v[a] * f[1].v[b] * f[2].v[c];
            if constexpr (kDerivs) {
                DXI.v[k] = df[0].v[a] * f[1].v[b] * f[2].v[c];
                DETA.v[k] = f[0].v[a] * df[1].v[b] * f[2].v[c];
                DNU.v[k] = f[0].v[a] * f[1].v[b] * df[2].v[c];
            }
        }
        break;
    }
    default: break;
    }
}

} // namespace

void three_lag_all(int32_t type, double XI, double ETA, double NU, V27& N, V27& DXI, V27& DETA, V27& DNU) {
    three_lag<true>(type, XI, ETA, NU, N, DXI, DETA, DNU);
}

V27 THREE_LAG_0(int32_t type, double XI, double ETA, double NU) {
    V27 n, unused;
    // One vector can stand in for all three derivatives because this instantiation does not write
    // them.
    three_lag<false>(type, XI, ETA, NU, n, unused, unused, unused);
    return n;
}
V27 THREE_LAG_XI(int32_t type, double XI, double ETA, double NU) {
    V27 n, a, b, c;
    // Evaluates everything and keeps one part; a caller needing several derivatives at one point
    // saves work with three_lag_all.
    three_lag_all(type, XI, ETA, NU, n, a, b, c);
    return a;
}
V27 THREE_LAG_ETA(int32_t type, double XI, double ETA, double NU) {
    V27 n, a, b, c;
    three_lag_all(type, XI, ETA, NU, n, a, b, c);
    return b;
}
V27 THREE_LAG_NU(int32_t type, double XI, double ETA, double NU) {
    V27 n, a, b, c;
    three_lag_all(type, XI, ETA, NU, n, a, b, c);
    return c;
}

} // namespace MOD_3D_LE
