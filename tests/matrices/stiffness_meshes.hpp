#pragma once
// Meshes of the stiffness tests: hexahedra with any node map, beams of B2, B3
// or B4 elements along a direction, plates of Q4, Q9 or Q16 elements.
#include <array>
#include <functional>
#include <map>
#include <vector>

#include "mod/mod_3d_le.hpp"
#include "struct/preprocessing_fixture.hpp"

namespace stiff {

using P3 = std::array<double, 3>;
using NodeMap = std::function<P3(const P3&)>;

/// Natural positions of the nodes of a quadrilateral of 4, 9 or 16 nodes.
inline std::vector<std::array<double, 2>> quad_natural(int type) {
    if (type == 201) return {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    if (type == 202) return {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {0, 0}};
    const double t = 1.0 / 3.0;
    return {{-1, -1}, {-t, -1}, {t, -1}, {1, -1},  {1, -t},  {1, t},  {1, 1}, {t, 1},
            {-t, 1},  {-1, 1},  {-1, t}, {-1, -t}, {-t, -t}, {t, -t}, {t, t}, {-t, t}};
}

/// Natural positions of the nodes of a line element of 2, 3 or 4 nodes.
inline std::vector<double> line_natural(int type) {
    if (type == 101) return {-1, 1};
    if (type == 102) return {-1, 0, 1};
    return {-1, -1.0 / 3.0, 1.0 / 3.0, 1};
}

/// Node registry that merges coincident positions.
class Nodes {
public:
    explicit Nodes(zuno::test::Model& m, double kind, double order) : m_(m), kind_(kind), order_(order) {}
    int32_t at(const P3& p) {
        const std::array<long long, 3> key{std::llround(p[0] * 1e9), std::llround(p[1] * 1e9),
                                           std::llround(p[2] * 1e9)};
        auto it = ids_.find(key);
        if (it != ids_.end()) return it->second;
        const int32_t id = m_.node(p[0], p[1], p[2], kind_, order_);
        ids_[key] = id;
        return id;
    }

private:
    zuno::test::Model& m_;
    double kind_, order_;
    std::map<std::array<long long, 3>, int32_t> ids_;
};

/// nx x ny x nz hexahedra of `type` over the unit cube, every node moved by
/// `map` (identity when empty); returns the element rows.
inline std::vector<int32_t> hex_block(zuno::test::Model& m, int type, int nx, int ny, int nz, const NodeMap& map = {},
                                      int32_t exp = 0) {
    if (exp == 0) exp = m.point_section();
    Nodes nodes(m, 2, 1);
    std::vector<int32_t> els;
    const int nn = MOD_3D_LE::hex_nodes(type);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                std::vector<int32_t> ids;
                for (int q = 0; q < nn; ++q) {
                    const double* h = MOD_3D_LE::HEX_NODE[q];
                    P3 p{(i + (h[0] + 1) / 2) / nx, (j + (h[1] + 1) / 2) / ny, (k + (h[2] + 1) / 2) / nz};
                    ids.push_back(nodes.at(map ? map(p) : p));
                }
                els.push_back(m.element(type, ids, 0, exp));
            }
    return els;
}

/// n beam elements of `type` from `origin` along the unit vector `dir`, total
/// length L, versor `v`; node kind and order value as given; returns the
/// structural node rows in axis order.
inline std::vector<int32_t> beam_line(zuno::test::Model& m, int type, int n, const P3& origin, const P3& dir, double L,
                                      const P3& v, int32_t exp, double kind, double order) {
    const int32_t vers = m.versor(v[0], v[1], v[2]);
    Nodes nodes(m, kind, order);
    const std::vector<double> nat = line_natural(type);
    std::vector<int32_t> axis;
    for (int e = 0; e < n; ++e) {
        std::vector<int32_t> ids;
        for (double x : nat) {
            const double s = L * (e + (x + 1) / 2) / n;
            const int32_t id = nodes.at({origin[0] + s * dir[0], origin[1] + s * dir[1], origin[2] + s * dir[2]});
            ids.push_back(id);
            if (axis.empty() || axis.back() != id) axis.push_back(id);
        }
        m.element(type, ids, vers, exp);
    }
    return axis;
}

/// nx x ny plate elements of `type` over [0, Lx] x [0, Ly] in the x-y plane,
/// versor along x; returns the element rows.
inline std::vector<int32_t> plate_grid(zuno::test::Model& m, int type, int nx, int ny, double Lx, double Ly,
                                       int32_t exp, double kind, double order, const NodeMap& map = {}) {
    const int32_t vers = m.versor(1, 0, 0);
    Nodes nodes(m, kind, order);
    std::vector<int32_t> els;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            std::vector<int32_t> ids;
            for (const auto& q : quad_natural(type)) {
                P3 p{Lx * (i + (q[0] + 1) / 2) / nx, Ly * (j + (q[1] + 1) / 2) / ny, 0.0};
                ids.push_back(nodes.at(map ? map(p) : p));
            }
            els.push_back(m.element(type, ids, vers, exp));
        }
    return els;
}

/// A square cross-section of side 2a in nx x nx elements of `type` (Lagrange
/// section mesh in the x-z plane).
inline zuno::test::Expansion square_section(int type, int nx, double a) {
    zuno::test::Expansion x;
    std::map<std::array<long long, 2>, int32_t> ids;
    auto at = [&](double px, double pz) {
        const std::array<long long, 2> key{std::llround(px * 1e9), std::llround(pz * 1e9)};
        auto it = ids.find(key);
        if (it != ids.end()) return it->second;
        x.nodes.push_back({px, 0.0, pz});
        const auto id = static_cast<int32_t>(x.nodes.size());
        ids[key] = id;
        return id;
    };
    for (int j = 0; j < nx; ++j)
        for (int i = 0; i < nx; ++i) {
            std::vector<int32_t> el;
            for (const auto& q : quad_natural(type))
                el.push_back(at(-a + 2 * a * (i + (q[0] + 1) / 2) / nx, -a + 2 * a * (j + (q[1] + 1) / 2) / nx));
            x.elements.push_back({type, el, 1});
        }
    return x;
}

/// A thickness [-h/2, h/2] in n layers of line elements of `type`.
inline zuno::test::Expansion thickness_layers(int type, int n, double h) {
    zuno::test::Expansion x;
    const std::vector<double> nat = line_natural(type);
    const int per = static_cast<int>(nat.size()) - 1;
    for (int k = 0; k <= n * per; ++k) x.nodes.push_back({0.0, 0.0, -h / 2 + h * k / (n * per)});
    for (int e = 0; e < n; ++e) {
        std::vector<int32_t> el;
        for (int q = 0; q <= per; ++q) el.push_back(e * per + q + 1);
        x.elements.push_back({type, el, 1});
    }
    return x;
}

} // namespace stiff
