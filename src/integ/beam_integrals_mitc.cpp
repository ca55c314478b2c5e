// Beam MITC integrals: the plain 1-D element set and the 1-D MITC set.
#include <algorithm>

#include "integ/integration.hpp"
#include "mod/mod_1d_le.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"
#include "mod/mod_mitc.hpp"

namespace zuno {

// Integrates a beam element's plain products together with those that pair its shape functions
// with the MITC functions of the tying points. fem_integration_1d_mitc clears both sets, tabulates
// N and dN/dy at the tying points, then sums all the products in one Gauss loop.
// FEM_INTEGRATION_1D_MITC runs it on element IE, with XYZ_ELE loaded beforehand, and shares
// ELEM_1D with the plain integrator.
void NM_EVAL_1D_MITC(int32_t TYPE, double XI, double& DETJ, V4& NI0, V4& NIY, V4& NJ0, V4& NJY, V4& MK, V4& ML) {
    N_EVAL_1D(TYPE, XI, DETJ, NI0, NIY, NJ0, NJY);
    MK = MOD_MITC::ONE_MITC_0(TYPE, XI);
    ML = MK;
}

void fem_integration_1d_mitc(int32_t type, int nn, const XyzTable& xyz, MOD_FEM_INTEGRALS::SET_1D& plain,
                             MOD_FEM_INTEGRALS::MITC_SET_1D& out, int32_t& n_tying) {
    const int n = MOD_1D_LE::line_nodes(type);
    nn = std::clamp(nn, 0, 4);
    for (auto* a : {&out.N_TP, &out.NY_TP, &out.MM00, &out.MN00, &out.NM00, &out.MN0Y, &out.NMY0}) a->fill(0.0);
    // The block of the previous element may be larger than nn, so the larger size is cleared.
    for (auto* a : {&plain.N00, &plain.N0Y, &plain.NY0, &plain.NYY})
        a->clear_block(std::max(plain.used, nn), std::max(plain.used, nn));
    // The reduced arrays are not touched here, so used_red keeps its value.
    plain.used = nn;
    if (n == 0) return;
    // One tying point fewer than nodes: a 3-node element ties at the 2 Gauss points and integrates
    // with 3.
    const int nt = n - 1;
    n_tying = nt;

    // These are point values, not integrals, so no weight or detj enters.
    for (int k = 1; k <= nt; ++k) {
        double detj;
        V4 n0, ny;
        n_eval_1d(type, nn, xyz, MOD_GAUSS::P_GAUSS_Q(nt, k), detj, n0, ny);
        for (int i = 1; i <= nn; ++i) {
            out.N_TP(k, i) = n0(i);
            out.NY_TP(k, i) = ny(i);
        }
    }
    for (int g = 1; g <= n; ++g) {
        const double xi = MOD_GAUSS::P_GAUSS_Q(n, g);
        const double w = MOD_GAUSS::W_GAUSS_Q(n, g);
        double detj;
        V4 n0, ny;
        n_eval_1d(type, nn, xyz, xi, detj, n0, ny);
        const V4 m = MOD_MITC::ONE_MITC_0(type, xi);
        const double f = w * detj;
        for (int i = 1; i <= nn; ++i)
            for (int j = 1; j <= nn; ++j) {
                plain.N00(i, j) += (n0(i) * n0(j)) * f;
                plain.N0Y(i, j) += (n0(i) * ny(j)) * f;
                plain.NY0(i, j) += (ny(i) * n0(j)) * f;
                plain.NYY(i, j) += (ny(i) * ny(j)) * f;
            }
        for (int k = 1; k <= nt; ++k)
            for (int l = 1; l <= nt; ++l) out.MM00(k, l) += (m(k) * m(l)) * f;
        for (int k = 1; k <= nt; ++k)
            for (int j = 1; j <= nn; ++j) {
                out.MN00(k, j) += (m(k) * n0(j)) * f;
                out.MN0Y(k, j) += (m(k) * ny(j)) * f;
            }
        // NM00 and NMY0 are the transposes of MN00 and MN0Y, with nn rows and nt columns.
        for (int i = 1; i <= nn; ++i)
            for (int l = 1; l <= nt; ++l) {
                out.NM00(i, l) += (n0(i) * m(l)) * f;
                out.NMY0(i, l) += (ny(i) * m(l)) * f;
            }
    }
}

void FEM_INTEGRATION_1D_MITC() {
    using namespace MOD_DATA;
    fem_integration_1d_mitc(CONNECTIVITY(IE, 1), ELEM_INFO(IE).N_NODES_ELE, XYZ_ELE, MOD_FEM_INTEGRALS::ELEM_1D(),
                            MOD_FEM_INTEGRALS::MITC_1D(), MOD_FEM_INTEGRALS::N_TYING);
}

} // namespace zuno
