// Quadrilateral Lagrange functions as products of line functions.
#include "mod/mod_2d_le.hpp"

#include "mod/element_types.hpp"
#include "mod/mod_1d_le.hpp"

namespace MOD_2D_LE {

namespace {
// Position of each node along XI and ETA among the line nodes (1-based).
constexpr int Q4_IX[4] = {1, 2, 2, 1};
constexpr int Q4_IY[4] = {1, 1, 2, 2};
constexpr int Q9_IX[9] = {1, 2, 3, 3, 3, 2, 1, 1, 2};
constexpr int Q9_IY[9] = {1, 1, 1, 2, 3, 3, 3, 2, 2};
constexpr int Q16_IX[16] = {1, 2, 3, 4, 4, 4, 4, 3, 2, 1, 1, 1, 2, 3, 3, 2};
constexpr int Q16_IY[16] = {1, 1, 1, 1, 2, 3, 4, 4, 4, 4, 3, 2, 2, 2, 3, 3};

struct Layout {
    int line_type;
    int n;
    const int* ix;
    const int* iy;
};

/// The line whose functions run along XI and ETA of a quadrilateral type:
/// the line of the cell's degree, looked up once.
template <int32_t type>
int32_t line_of() {
    static const int32_t line = zuno::line_type_of_degree(zuno::tensor_degree(type));
    return line;
}

bool layout_of(int32_t type, Layout& L) {
    switch (type) {
    case 201: L = {line_of<201>(), 4, Q4_IX, Q4_IY}; return true;
    case 202: L = {line_of<202>(), 9, Q9_IX, Q9_IY}; return true;
    case 203: L = {line_of<203>(), 16, Q16_IX, Q16_IY}; return true;
    default: return false;
    }
}
} // namespace

int quad_nodes(int32_t type) {
    Layout L{};
    return layout_of(type, L) ? L.n : 0;
}

void two_lag_all(int32_t type, double XI, double ETA, V16& N, V16& DXI, V16& DETA) {
    N = V16{};
    DXI = V16{};
    DETA = V16{};
    Layout L{};
    if (!layout_of(type, L)) return;
    MOD_1D_LE::V4 fx, dfx, fy, dfy;
    MOD_1D_LE::one_lag_all(L.line_type, XI, fx, dfx);
    MOD_1D_LE::one_lag_all(L.line_type, ETA, fy, dfy);
    for (int k = 0; k < L.n; ++k) {
        const int a = L.ix[k] - 1;
        const int b = L.iy[k] - 1;
        N.v[k] = fx.v[a] * fy.v[b];
        DXI.v[k] = dfx.v[a] * fy.v[b];
        DETA.v[k] = fx.v[a] * dfy.v[b];
    }
}

void two_lag_values(int32_t type, double XI, double ETA, V16& N) {
    N = V16{};
    Layout L{};
    if (!layout_of(type, L)) return;
    MOD_1D_LE::V4 fx, dfx, fy, dfy;
    MOD_1D_LE::one_lag_all(L.line_type, XI, fx, dfx);
    MOD_1D_LE::one_lag_all(L.line_type, ETA, fy, dfy);
    for (int k = 0; k < L.n; ++k) N.v[k] = fx.v[L.ix[k] - 1] * fy.v[L.iy[k] - 1];
}

bool node_natural(int32_t type, int k, double& XI, double& ETA) {
    Layout L{};
    if (!layout_of(type, L) || k < 1 || k > L.n) return false;
    // The line nodes lie evenly from -1 to +1 in the order of the layout.
    const double last = static_cast<double>(MOD_1D_LE::line_nodes(L.line_type) - 1);
    XI = -1.0 + 2.0 * static_cast<double>(L.ix[k - 1] - 1) / last;
    ETA = -1.0 + 2.0 * static_cast<double>(L.iy[k - 1] - 1) / last;
    return true;
}

V16 TWO_LAG_0(int32_t type, double XI, double ETA) {
    V16 n;
    two_lag_values(type, XI, ETA, n);
    return n;
}

V16 TWO_LAG_XI(int32_t type, double XI, double ETA) {
    V16 n, dx, de;
    two_lag_all(type, XI, ETA, n, dx, de);
    return dx;
}

V16 TWO_LAG_ETA(int32_t type, double XI, double ETA) {
    V16 n, dx, de;
    two_lag_all(type, XI, ETA, n, dx, de);
    return de;
}

} // namespace MOD_2D_LE
