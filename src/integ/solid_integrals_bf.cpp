// Solid body-force integrals over the volume of the current solid element.
#include <algorithm>

#include "integ/body_force_integration.hpp"
#include "integ/integ_internal.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"
#include "mod/mod_management.hpp"

namespace zuno {

// Integrates the shape functions of a solid element and their derivatives over its volume, both
// plain and weighted by position, giving one value per node. Each Gauss point takes its functions
// and Jacobian from n_eval_3d on xyz, while the position for the weights is interpolated from
// xyz_g. The set is reset as a whole first, so an element without a rule or without nodes leaves
// zeros.
void fem_integration_3d_bf(int32_t type, int nn, const std::string& lock, const XyzTable& xyz, const XyzTable& xyz_g,
                           double z0, MOD_FEM_INTEGRALS::BF_SET_3D& out) {
    out = MOD_FEM_INTEGRALS::BF_SET_3D{};
    nn = std::clamp(nn, 0, 27);
    int n = base_rule_points(type, ElementShape::HEXAHEDRON);
    // The reduced option drops one point per direction, from 3 to 2 for example; a one-point rule
    // drops to 0 and the set stays zero.
    if (lock_option(lock) == LockOption::REDI) n -= 1;
    if (n <= 0 || nn == 0) return;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            for (int k = 1; k <= n; ++k) {
                const double xi = MOD_GAUSS::P_GAUSS_Q(n, i), eta = MOD_GAUSS::P_GAUSS_Q(n, j),
                             nu = MOD_GAUSS::P_GAUSS_Q(n, k);
                const double w = MOD_GAUSS::W_GAUSS_Q(n, i) * MOD_GAUSS::W_GAUSS_Q(n, j) * MOD_GAUSS::W_GAUSS_Q(n, k);
                double detj;
                V27 n0, nx, ny, nz;
                n_eval_3d(type, nn, xyz, xi, eta, nu, detj, n0, nx, ny, nz);
                double x = 0.0, y = 0.0, z = 0.0; // global position of the point
                for (int m = 1; m <= nn; ++m) {
                    const double* r = xyz_g.row(m);
                    x += n0.v[m - 1] * r[0];
                    y += n0.v[m - 1] * r[1];
                    z += n0.v[m - 1] * r[2];
                }
                const double W = w * detj;
                // Linear weight measured from the level z0: zero at z = z0 and negative below it.
                const double lin = z - z0;
                for (int m = 0; m < nn; ++m) {
                    // For an 8-node cube of side 2, detj is 1 and each N0 entry becomes 1,
                    // together the volume 8.
                    out.N0.v[m] += W * n0.v[m];
                    out.NX.v[m] += W * nx.v[m];
                    out.NY.v[m] += W * ny.v[m];
                    out.NZ.v[m] += W * nz.v[m];
                    out.NX_LIN.v[m] += W * lin * nx.v[m];
                    out.NY_LIN.v[m] += W * lin * ny.v[m];
                    out.NZ_LIN.v[m] += W * lin * nz.v[m];
                    out.N0_X.v[m] += W * x * n0.v[m];
                    out.N0_Y.v[m] += W * y * n0.v[m];
                    out.N0_Z.v[m] += W * z * n0.v[m];
                }
            }
}

void FEM_INTEGRATION_3D_BF() {
    using namespace MOD_DATA;
    // IE must be set and XYZ_ELE loaded for that element before the call.
    fem_integration_3d_bf(CONNECTIVITY(IE, 1), std::min(ELEM_INFO(IE).N_NODES_ELE, 27), MOD_MANAGEMENT::LOCK_3D,
                          XYZ_ELE, current_element_global_xyz(), T_LOAD_PAR(7), MOD_FEM_INTEGRALS::BF_3D());
}

} // namespace zuno
