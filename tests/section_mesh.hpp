#pragma once
// A cross-section mesh of nine-node elements built in the tests: nodes,
// elements in the program's node order, the shares of a uniform traction.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zuno::test {

/// A cross-section mesh of nine-node elements over rectangles of the x'-z'
/// plane (an I, T or L section as several rectangles), each cut into
/// elements of about `size` or into counts of its own; nodes on a shared
/// edge are one node.
struct SectionMesh {
    /// A rectangle x0..x1 along x', z0..z1 along z', cut into nx by nz
    /// elements (0: as many as make them about `size`).
    struct Rect {
        double x0, x1, z0, z1;
        int nx = 0, nz = 0;
    };
    std::vector<std::array<double, 2>> nodes; ///< x', z'
    std::vector<std::array<int, 9>> elements; ///< 1-based node numbers, in the program's Q9 order

    static SectionMesh of(const std::vector<Rect>& parts, double size) {
        SectionMesh m;
        auto node_at = [&](double x, double z) {
            for (std::size_t k = 0; k < m.nodes.size(); ++k)
                if (std::fabs(m.nodes[k][0] - x) < 1e-12 && std::fabs(m.nodes[k][1] - z) < 1e-12)
                    return static_cast<int>(k) + 1;
            m.nodes.push_back({x, z});
            return static_cast<int>(m.nodes.size());
        };
        for (const Rect& r : parts) {
            const int nx = r.nx > 0 ? r.nx : std::max(1, static_cast<int>(std::lround((r.x1 - r.x0) / size)));
            const int nz = r.nz > 0 ? r.nz : std::max(1, static_cast<int>(std::lround((r.z1 - r.z0) / size)));
            auto x = [&](int i) { return r.x0 + (r.x1 - r.x0) * i / (2.0 * nx); };
            auto z = [&](int j) { return r.z0 + (r.z1 - r.z0) * j / (2.0 * nz); };
            for (int ej = 0; ej < nz; ++ej)
                for (int ei = 0; ei < nx; ++ei) {
                    const int i = 2 * ei, j = 2 * ej;
                    // The boundary counter-clockwise from a corner, then the centre.
                    const int at[9][2] = {{i, j},         {i + 1, j},     {i + 2, j}, {i + 2, j + 1}, {i + 2, j + 2},
                                          {i + 1, j + 2}, {i, j + 2},     {i, j + 1}, {i + 1, j + 1}};
                    std::array<int, 9> e{};
                    for (int k = 0; k < 9; ++k) e[static_cast<std::size_t>(k)] = node_at(x(at[k][0]), z(at[k][1]));
                    m.elements.push_back(e);
                }
        }
        return m;
    }
    /// The integral of each node's shape function over the section: the
    /// share of a uniform traction's resultant that node carries.
    std::vector<double> weights() const {
        std::vector<double> w(nodes.size(), 0.0);
        static const double kShare[9] = {1, 4, 1, 4, 1, 4, 1, 4, 16};
        for (const auto& e : elements) {
            // The corners' polygon (the elements are parallelograms).
            double area = 0.0;
            for (int k = 0; k < 8; k += 2) {
                const auto& p = nodes[static_cast<std::size_t>(e[static_cast<std::size_t>(k)] - 1)];
                const auto& q = nodes[static_cast<std::size_t>(e[static_cast<std::size_t>((k + 2) % 8)] - 1)];
                area += 0.5 * (p[0] * q[1] - q[0] * p[1]);
            }
            for (int k = 0; k < 9; ++k) w[static_cast<std::size_t>(e[static_cast<std::size_t>(k)] - 1)] += area * kShare[k] / 36.0;
        }
        return w;
    }
    /// The mesh turned by `degrees` about the axis (counter-clockwise in the
    /// x'-z' plane, x' to the right and z' up).
    SectionMesh turned(double degrees) const {
        SectionMesh m = *this;
        const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
        for (auto& n : m.nodes) n = {c * n[0] - s * n[1], s * n[0] + c * n[1]};
        return m;
    }
};

} // namespace zuno::test
