#pragma once
// Hand-built elements for the integrator tests: coordinate tables and a
// one-element model in the program-wide element records.
#include <array>
#include <initializer_list>
#include <vector>

#include "integ/integration.hpp"
#include "mod/mod_3d_le.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_orv_integrals.hpp"

namespace zuno::test {

using Pts = std::vector<std::array<double, 3>>;

/// A coordinate table with the given rows, the rest zero.
inline XyzTable xyz_of(const Pts& p) {
    XyzTable t;
    for (size_t k = 0; k < p.size(); ++k)
        for (int c = 0; c < 3; ++c) t(static_cast<int>(k) + 1, c + 1) = p[k][c];
    return t;
}

/// Nodes of a beam along y.
inline XyzTable beam_of(std::initializer_list<double> ys) {
    Pts p;
    for (double y : ys) p.push_back({0.0, y, 0.0});
    return xyz_of(p);
}

/// Quadrilateral nodes (x, second coordinate) in the plane given by `second`
/// (2 for a plate's x-y plane, 3 for a cross-section's x-z plane).
inline XyzTable quad_of(std::initializer_list<std::array<double, 2>> pts, int second = 2) {
    Pts p;
    for (const auto& q : pts) {
        std::array<double, 3> r{q[0], 0.0, 0.0};
        r[second - 1] = q[1];
        p.push_back(r);
    }
    return xyz_of(p);
}

/// Natural node positions of a quadrilateral type mapped affinely onto
/// [x0, x1] x [y0, y1] in the plane of `second`.
inline XyzTable quad_box(int type, double x0, double x1, double y0, double y1, int second = 2) {
    static const double L4[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    static const double L9[9][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {0, 0}};
    const double t = 1.0 / 3.0;
    const double L16[16][2] = {{-1, -1}, {-t, -1}, {t, -1}, {1, -1},  {1, -t},  {1, t},  {1, 1}, {t, 1},
                               {-t, 1},  {-1, 1},  {-1, t}, {-1, -t}, {-t, -t}, {t, -t}, {t, t}, {-t, t}};
    const int n = type == 201 ? 4 : type == 202 ? 9 : 16;
    XyzTable x;
    for (int k = 0; k < n; ++k) {
        const double* q = type == 201 ? L4[k] : type == 202 ? L9[k] : L16[k];
        x(k + 1, 1) = x0 + (q[0] + 1) / 2 * (x1 - x0);
        x(k + 1, second) = y0 + (q[1] + 1) / 2 * (y1 - y0);
    }
    return x;
}

/// Hexahedron nodes at the natural positions scaled by s and shifted by o.
inline XyzTable hex_box(int type, double s = 1.0, double o = 0.0) {
    XyzTable x;
    for (int k = 0; k < MOD_3D_LE::hex_nodes(type); ++k)
        for (int c = 0; c < 3; ++c) x(k + 1, c + 1) = o + s * MOD_3D_LE::HEX_NODE[k][c];
    return x;
}

/// Builds a one-element model (element 1, label 7) with the given node
/// coordinates in the element frame, sets IE = 1 and fills XYZ_ELE.
inline void one_element_model(int type, const XyzTable& xyz, int nn) {
    MOD_DATA::reset_model_tables();
    MOD_DATA::reset_elements();
    MOD_DATA::CONNECTIVITY.allocate(1, 30);
    MOD_DATA::CONNECTIVITY(1, 1) = type;
    MOD_DATA::CONNECTIVITY(1, 2) = 7;
    MOD_DATA::N_ELEM = 1;
    MOD_DATA::ELEM_INFO.allocate(1);
    auto& e = MOD_DATA::ELEM_INFO(1);
    e.N_NODES_ELE = nn;
    e.NODE.allocate(nn);
    for (int k = 1; k <= nn; ++k)
        for (int c = 1; c <= 3; ++c) e.NODE(k).XYZ_LOC(c) = xyz(k, c);
    MOD_DATA::IE = 1;
    LOAD_XYZ_ELE();
}

/// Gives every node of element 1 one section element of `sec_type` with the
/// given section-node coordinates, and sets ISE = 1.
inline void give_section(int sec_type, const XyzTable& xs, int m) {
    auto& e = MOD_DATA::ELEM_INFO(1);
    for (int k = 1; k <= e.N_NODES_ELE; ++k) {
        auto& nd = e.NODE(k);
        nd.S_ELEM.allocate(1);
        nd.S_ELEM(1).SEC_TYPE = sec_type;
        nd.S_ELEM(1).SEC_NODES = m;
        nd.S_ELEM(1).CONNECTIVITY.allocate(m);
        for (int q = 1; q <= m; ++q) nd.S_ELEM(1).CONNECTIVITY(q) = q;
        nd.S_NODE.allocate(m);
        for (int q = 1; q <= m; ++q)
            for (int c = 1; c <= 3; ++c) nd.S_NODE(q).XYZ_LOC(c) = xs(q, c);
    }
    MOD_DATA::ISE = 1;
    LOAD_XYZ_ELE_S();
}

/// Sum of the first n x n entries.
template <class M>
double block_sum(const M& a, int n, int m = -1) {
    if (m < 0) m = n;
    double s = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= m; ++j) s += a(i, j);
    return s;
}

/// True when every entry outside rows 1..r and columns 1..c is exactly zero.
template <class M>
bool zero_outside(const M& a, int r, int c) {
    for (int i = 1; i <= M::rows(); ++i)
        for (int j = 1; j <= M::cols(); ++j)
            if ((i > r || j > c) && a(i, j) != 0.0) return false;
    return true;
}

} // namespace zuno::test
