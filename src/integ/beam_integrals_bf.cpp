// Beam body-force integrals along the axis of the current beam element, and
// the storage of the body-force sets.
#include <algorithm>

#include "integ/body_force_integration.hpp"
#include "mod/mod_1d_le.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"

namespace MOD_FEM_INTEGRALS {

// Holds the body-force sets, one per thread, and integrates N, dN/dy and N times global y along a
// beam element. The axial Jacobian comes from element-frame coordinates, while the y weight comes
// from the nodes' global ones. FEM_INTEGRATION_1D_BF needs IE and XYZ_ELE set first and fills the
// calling thread's BF_1D.
BF_SET_1D& BF_1D() {
    static thread_local BF_SET_1D s;
    return s;
}

BF_SET_3D& BF_3D() {
    static thread_local BF_SET_3D s;
    return s;
}

// Resets the calling thread's sets only; other threads keep theirs.
void reset_body_force() {
    BF_1D() = BF_SET_1D{};
    BF_3D() = BF_SET_3D{};
}

} // namespace MOD_FEM_INTEGRALS

namespace MOD_ORV_INTEGRALS {

BF_SECTION_SET& BF_SECTION() {
    static thread_local BF_SECTION_SET s;
    return s;
}

void reset_body_force() { BF_SECTION() = BF_SECTION_SET{}; }

} // namespace MOD_ORV_INTEGRALS

namespace zuno {

XyzTable current_element_global_xyz() {
    const MOD_DATA::ELEM_INFO_TYPE& el = MOD_DATA::ELEM_INFO(MOD_DATA::IE);
    XyzTable glb;
    for (int k = 1; k <= std::min(el.N_NODES_ELE, 27); ++k)
        for (int c = 1; c <= 3; ++c) glb(k, c) = el.NODE(k).XYZ_GLB(c);
    return glb;
}

void fem_integration_1d_bf(int32_t type, int nn, const XyzTable& xyz, const XyzTable& xyz_g,
                           MOD_FEM_INTEGRALS::BF_SET_1D& out) {
    out = MOD_FEM_INTEGRALS::BF_SET_1D{};
    nn = std::clamp(nn, 0, 4);
    const int nodes = MOD_1D_LE::line_nodes(type);
    if (nodes == 0 || nn == 0) return;
    // With 4 nodes, N_k times y times detj can reach degree 3 + 3 + 2 = 8: five points are exact
    // up to degree 9, four only up to 7.
    const int ng = nodes + 1; // one point more than the element has nodes
    for (int g = 1; g <= ng; ++g) {
        const double xi = MOD_GAUSS::P_GAUSS_Q(ng, g);
        const double w = MOD_GAUSS::W_GAUSS_Q(ng, g);
        double detj;
        V4 n0, ny;
        n_eval_1d(type, nn, xyz, xi, detj, n0, ny);
        double y = 0.0; // global y of the point
        for (int k = 1; k <= nn; ++k) y += n0.v[k - 1] * xyz_g.row(k)[1];
        const double d = w * detj;
        for (int k = 0; k < nn; ++k) {
            out.N0.v[k] += d * n0.v[k];
            // detj cancels against the inverse inside ny, so a 2-node element gets -1 and 1
            // whatever its length.
            out.NY.v[k] += d * ny.v[k];
            out.N0_Y.v[k] += d * y * n0.v[k];
        }
    }
}

void FEM_INTEGRATION_1D_BF() {
    using namespace MOD_DATA;
    fem_integration_1d_bf(CONNECTIVITY(IE, 1), std::min(ELEM_INFO(IE).N_NODES_ELE, 27), XYZ_ELE,
                          current_element_global_xyz(), MOD_FEM_INTEGRALS::BF_1D());
}

} // namespace zuno
