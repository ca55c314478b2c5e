// Body-force section integrals: the expansion functions of node J of the
// current beam element over its section element ISE, plain and weighted by
// the global position of the point.
#include <algorithm>
#include <cmath>

#include "integ/body_force_integration.hpp"
#include "integ/integ_internal.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"
#include "point_eval/mod_fun_post.hpp"

namespace zuno {

int bf_section_point_count(int32_t sec_type, const ExpansionNode& nI, const ExpansionNode& nJ) {
    const int base = base_count_2d(sec_type);
    if (base == 0) return 0;
    const int b = expansion_point_count(base, nI, nJ);
    return std::min((3 * b) / 2, MOD_GAUSS::MAX_GAUSS);
}

void ORV_INTEGRATION_2D_BF() {
    using namespace MOD_DATA;
    auto& out = MOD_ORV_INTEGRALS::BF_SECTION();
    out = MOD_ORV_INTEGRALS::BF_SECTION_SET{};
    const NODE_TYPE& n1 = ELEM_INFO(IE).NODE(1);
    const S_ELEM_TYPE& se = n1.S_ELEM(ISE);
    const ExpansionNode nI = expansion_node(I), nJ = expansion_node(J);
    const int ng = bf_section_point_count(se.SEC_TYPE, nI, nJ);
    // Functions of node J: its Taylor terms or its section element's nodes
    // (none for the other node kinds).
    const int m = (nJ.kind == 1 || nJ.kind == 2) ? std::clamp(nJ.count, 0, 231) : 0;
    if (ng == 0 || m == 0) return;

    XyzTable glb; // global coordinates of the section element's nodes
    XyzTable loc; // their coordinates in the element frame (about the beam axis)
    const int ns = std::min(se.SEC_NODES, 27);
    for (int k = 1; k <= ns; ++k) {
        const S_NODE_TYPE& sn = n1.S_NODE(se.CONNECTIVITY(k));
        for (int c = 1; c <= 3; ++c) {
            glb(k, c) = sn.XYZ_GLB(c);
            loc(k, c) = sn.XYZ_LOC(c);
        }
    }
    const double r0 = T_LOAD_PAR(3), z0 = T_LOAD_PAR(7);
    V231 ft0, ftx, ftz, fs0, fsx, fsz;
    for (int j = 1; j <= ng; ++j)
        for (int i = 1; i <= ng; ++i) {
            const double xi = MOD_GAUSS::P_GAUSS_Q(ng, i), eta = MOD_GAUSS::P_GAUSS_Q(ng, j);
            const double wi = MOD_GAUSS::W_GAUSS_Q(ng, i), wj = MOD_GAUSS::W_GAUSS_Q(ng, j);
            double detj;
            N_EVAL_2D_ORV(se.SEC_TYPE, xi, eta, detj, ft0, ftx, ftz, fs0, fsx, fsz);
            const MOD_MATH::Vec3 p = MOD_FUN_POST::XYZ_2D(se.SEC_TYPE, xi, eta, glb);
            const double x = p(1), z = p(3);
            const MOD_MATH::Vec3 q = MOD_FUN_POST::XYZ_2D(se.SEC_TYPE, xi, eta, loc);
            const double xl = q(1), zl = q(3);
            const double W = (wi * wj) * detj;
            const double dr = std::sqrt(x * x + z * z) - r0;
            const double rad = dr * dr, lin = z - z0;
            for (int s = 0; s < m; ++s) {
                const double f = fs0.v[s], fx = fsx.v[s], fz = fsz.v[s];
                out.F0.v[s] += W * f;
                out.F0_X.v[s] += W * x * f;
                out.F0_Z.v[s] += W * z * f;
                out.FX.v[s] += W * fx;
                out.FZ.v[s] += W * fz;
                out.FX_RAD.v[s] += W * rad * fx;
                out.FZ_RAD.v[s] += W * rad * fz;
                out.F0_RAD.v[s] += W * rad * f;
                out.FX_LIN.v[s] += W * lin * fx;
                out.FZ_LIN.v[s] += W * lin * fz;
                out.F0_LIN.v[s] += W * lin * f;
                out.FX_Z.v[s] += W * (zl * zl) * fx;
                out.FZ_X.v[s] += W * (xl * xl) * fz;
                out.FX_XZ.v[s] += W * (xl * zl) * fx;
                out.FZ_XZ.v[s] += W * (xl * zl) * fz;
            }
        }
}

} // namespace zuno
