// Thickness expansion integrals: the thickness set of the current node pair
// (I, J) of plate element IE on thickness element ISE.
#include <algorithm>

#include "integ/integ_internal.hpp"
#include "mod/mod_1d_le.hpp"
#include "mod/mod_1d_te.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"

namespace zuno {

namespace {

// Values at one Gauss point: n with its derivative dn along XI, and nz, the same derivative along
// z. t0 and tz are filled only when Taylor terms are asked for, so otherwise they keep whatever
// they held before.
struct ThicknessPoint {
    double detj = 0.0;
    V4 n, dn, nz;
    V20 t0, tz;
};

void eval_thickness_point(int32_t type, const XyzTable& xyzs, double XI, int taylor_terms, ThicknessPoint& p) {
    MOD_1D_LE::one_lag_all(type, XI, p.n, p.dn);
    const int m = MOD_1D_LE::line_nodes(type);
    p.detj = 0.0;
    // dz/dXI from the third coordinate of each node: for two nodes at z = 0 and 2 with dn = -0.5
    // and 0.5, detj is 1. It must not be zero, since nz divides by it.
    for (int k = 1; k <= m; ++k) p.detj += xyzs.row(k)[2] * p.dn.v[k - 1];
    p.nz = V4{};
    const double inv = 1.0 / p.detj;
    for (int k = 0; k < m; ++k) p.nz.v[k] = p.dn.v[k] * inv;
    if (taylor_terms > 0) {
        double z = 0.0;
        for (int k = 1; k <= 4; ++k) z += p.n.v[k - 1] * xyzs.row(k)[2];
        MOD_1D_TE::one_te_terms(taylor_terms, z, p.t0, p.tz);
    }
}

// The pointers lead into p, so they are valid only while p lives and follow its next evaluation.
void node_functions(const ThicknessPoint& p, int kind, const double*& f0, const double*& fz) {
    if (kind == 1) {
        f0 = p.t0.v;
        fz = p.tz.v;
    } else {
        f0 = p.n.v;
        fz = p.nz.v;
    }
}

int function_count(const ExpansionNode& e) {
    // The clamp keeps loops over the count inside the fixed-size tables.
    if (e.kind == 1) return std::clamp(e.count, 0, MOD_1D_TE::MAX_TERMS);
    if (e.kind == 2) return std::clamp(e.count, 0, 4); // only the element's own functions are non-zero
    return 0;
}

} // namespace

void orv_integration_1d(int32_t sub_type, const ExpansionNode& nI, const ExpansionNode& nJ, const XyzTable& xyzs,
                        MOD_ORV_INTEGRALS::THICKNESS_SET& out, int32_t element) {
    const int base = MOD_1D_LE::line_nodes(sub_type);
    const int tI = function_count(nI), tJ = function_count(nJ);
    // Clears the larger of the old and new extents: after a 9 x 4 pair, a 3 x 4 pair still clears
    // 9 rows. This must precede the update of used_rows and used_cols, or stale sums would
    // survive.
    const int cr = std::max(out.used_rows, tI), cc = std::max(out.used_cols, tJ);
    for (auto* a : {&out.F00, &out.F0Z, &out.FZ0, &out.FZZ}) a->clear_block(cr, cc);
    out.used_rows = tI;
    out.used_cols = tJ;
    if (base == 0 || tI == 0 || tJ == 0) return;
    const int n = expansion_point_count(base, nI, nJ);
    if (n > MOD_GAUSS::MAX_GAUSS) expansion_order_fail(element, n, "a plate thickness");
    // One Taylor evaluation serves both nodes, so it takes the larger count; a Lagrange node asks
    // for none.
    const int taylor_terms = std::max(nI.kind == 1 ? tI : 0, nJ.kind == 1 ? tJ : 0);

    ThicknessPoint p;
    for (int k = 1; k <= n; ++k) {
        const double xi = MOD_GAUSS::P_GAUSS_Q(n, k);
        const double W = MOD_GAUSS::W_GAUSS_Q(n, k);
        eval_thickness_point(sub_type, xyzs, xi, taylor_terms, p);
        const double w = W * p.detj;
        const double *t0, *tz, *s0, *sz;
        node_functions(p, nI.kind, t0, tz);
        node_functions(p, nJ.kind, s0, sz);
        for (int tau = 1; tau <= tI; ++tau) {
            const double a0 = t0[tau - 1], az = tz[tau - 1];
            double* r00 = out.F00.row(tau);
            double* r0z = out.F0Z.row(tau);
            double* rz0 = out.FZ0.row(tau);
            double* rzz = out.FZZ.row(tau);
            for (int s = 0; s < tJ; ++s) {
                r00[s] += (a0 * s0[s]) * w;
                r0z[s] += (a0 * sz[s]) * w;
                rz0[s] += (az * s0[s]) * w;
                rzz[s] += (az * sz[s]) * w;
            }
        }
    }
}

// Takes its input from the shared current indices and XYZ_ELE_S, which must be set for this
// element pair beforehand.
void ORV_INTEGRATION_1D() {
    using namespace MOD_DATA;
    const int32_t sub_type = ELEM_INFO(IE).NODE(1).S_ELEM(ISE).SEC_TYPE;
    orv_integration_1d(sub_type, expansion_node(I), expansion_node(J), XYZ_ELE_S, MOD_ORV_INTEGRALS::THICKNESS(), IE);
}

// Evaluates both nodes' functions at a single XI, without weights or summing.
void N_EVAL_1D_ORV(int32_t type, double XI, double& DETJ, V20& FT0, V20& FTZ, V20& FS0, V20& FSZ) {
    using namespace MOD_DATA;
    const ExpansionNode nI = expansion_node(I), nJ = expansion_node(J);
    const int tI = function_count(nI), tJ = function_count(nJ);
    ThicknessPoint p;
    eval_thickness_point(type, XYZ_ELE_S, XI, std::max(nI.kind == 1 ? tI : 0, nJ.kind == 1 ? tJ : 0), p);
    auto fill = [&p](const ExpansionNode& e, int m, V20& f0, V20& fz) {
        // Entries past the function count stay zero.
        f0 = V20{};
        fz = V20{};
        if (e.kind != 1 && e.kind != 2) return;
        const double *a, *b;
        node_functions(p, e.kind, a, b);
        for (int k = 0; k < m; ++k) {
            f0.v[k] = a[k];
            fz.v[k] = b[k];
        }
    };
    fill(nI, tI, FT0, FTZ);
    fill(nJ, tJ, FS0, FSZ);
    DETJ = (nJ.kind == 1 || nJ.kind == 2) ? p.detj : 0.0;
}

} // namespace zuno
