// Thickness Taylor terms.
#include "mod/mod_1d_te.hpp"

#include <algorithm>

#include "mod/mod_1d_le.hpp"
#include "mod/mod_data.hpp"

namespace MOD_1D_TE {

// Interpolates z from the node coordinates, then forms the powers of z and their derivatives in
// one pass. The ONE_TE functions take geometry and term count from the shared MOD_DATA state, so
// IE and XYZ_ELE_S must describe the same element before a call.
double thickness_point(int32_t type, const zuno::FixedMat<27, 3>& xyz, double XI) {
    MOD_1D_LE::V4 n, d;
    MOD_1D_LE::one_lag_all(type, XI, n, d);
    double z = 0.0;
    for (int m = 1; m <= 4; ++m) z += n.v[m - 1] * xyz.row(m)[2];
    return z;
}

void one_te_terms(int M, double z, V20& F, V20& FZ) {
    F = V20{};
    FZ = V20{};
    M = std::clamp(M, 0, MAX_TERMS);
    double zp = 1.0; // z^(k-1)
    double zq = 1.0; // z^(k-2), never below exponent 0
    for (int k = 1; k <= M; ++k) {
        F.v[k - 1] = zp;
        FZ.v[k - 1] = (k - 1) * zq;
        // Holding zq back for one step keeps it one power behind zp: z = 3 gives values 1, 3, 9
        // and derivatives 0, 1, 6.
        if (k >= 2) zq *= z;
        zp *= z;
    }
}

V20 ONE_TE_0(int32_t type, int32_t node, double XI) {
    V20 f, fz;
    one_te_terms(MOD_DATA::ELEM_INFO(MOD_DATA::IE).NODE(node).N_TERMS, thickness_point(type, MOD_DATA::XYZ_ELE_S, XI),
                 f, fz);
    return f;
}
V20 ONE_TE_XI(int32_t type, int32_t node, double XI) {
    V20 f, fz;
    one_te_terms(MOD_DATA::ELEM_INFO(MOD_DATA::IE).NODE(node).N_TERMS, thickness_point(type, MOD_DATA::XYZ_ELE_S, XI),
                 f, fz);
    return fz;
}

} // namespace MOD_1D_TE
