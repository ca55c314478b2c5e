// Fibres of plate nodes on curved meshes: the normal of a plate's surface at
// its nodes, the map from a node's fibre onto an element's normal, and the
// element's view of its nodes' thickness terms.
#include "mod/plate_fibre.hpp"

#include <algorithm>
#include <cmath>

#include "mod/mod_1d_le.hpp"
#include "mod/mod_2d_le.hpp"

namespace zuno::fibre {

using MOD_MATH::Mat3;
using MOD_MATH::Vec3;

Vec3 surface_normal(int32_t type, const Vec3* xyz, int k) {
    Vec3 n;
    double xi = 0.0, eta = 0.0;
    if (!MOD_2D_LE::node_natural(type, k, xi, eta)) return n;
    MOD_2D_LE::V16 N, DXI, DETA;
    MOD_2D_LE::two_lag_all(type, xi, eta, N, DXI, DETA);
    Vec3 gxi, geta;
    const int nodes = MOD_2D_LE::quad_nodes(type);
    for (int m = 1; m <= nodes; ++m)
        for (int c = 1; c <= 3; ++c) {
            gxi(c) += DXI(m) * xyz[m - 1](c);
            geta(c) += DETA(m) * xyz[m - 1](c);
        }
    n = MOD_MATH::CROSS_PROD(gxi, geta);
    const double l = MOD_MATH::NORM(n);
    if (!(l > 0.0)) return Vec3{};
    for (int c = 1; c <= 3; ++c) n(c) /= l;
    return n;
}

double angle_degrees(const Vec3& a, const Vec3& b) {
    const double s = MOD_MATH::NORM(MOD_MATH::CROSS_PROD(a, b));
    return std::atan2(s, MOD_MATH::DOT_PROD(a, b)) * 57.29577951308232;
}

void fibre_map(const Vec3& d, const Vec3& n, Mat3& P, Vec3& turn) {
    const double c = MOD_MATH::DOT_PROD(d, n);
    const Vec3 a = MOD_MATH::CROSS_PROD(d, n);
    for (int i = 1; i <= 3; ++i) {
        turn(i) = a(i) / c;
        for (int j = 1; j <= 3; ++j) P(i, j) = (i == j ? c : 0.0) - d(i) * n(j) + n(i) * d(j) + a(i) * a(j) / c;
    }
}

namespace {

/// The thickness element of an expansion mesh that holds thickness
/// coordinate 0 (the one nearest to it when none does), and the weights of
/// its nodes there: its line functions at the natural point whose
/// coordinate is 0, found by Newton steps on the element's map.
void reference_point(const MOD_DATA::NODE_TYPE& node, const MOD_DATA::EXPANSION_RECORD& X, int32_t& count,
                     std::array<int32_t, 4>& pivot, std::array<double, 4>& weight) {
    const auto z_of = [&](int32_t s) { return X.EXP_NODES(s, 4); };
    int32_t best = 0;
    double gap = 0.0;
    for (int32_t k = 1; k <= static_cast<int32_t>(node.S_ELEM.size()); ++k) {
        const MOD_DATA::S_ELEM_TYPE& se = node.S_ELEM(k);
        double lo = 0.0, hi = 0.0;
        for (int32_t a = 1; a <= se.SEC_NODES; ++a) {
            const double z = z_of(se.CONNECTIVITY(a));
            lo = a == 1 ? z : std::min(lo, z);
            hi = a == 1 ? z : std::max(hi, z);
        }
        const double g = lo > 0.0 ? lo : (hi < 0.0 ? -hi : 0.0);
        if (best == 0 || g < gap) {
            best = k;
            gap = g;
        }
    }
    count = 0;
    if (best == 0) return;
    const MOD_DATA::S_ELEM_TYPE& se = node.S_ELEM(best);
    const int32_t m = std::min(se.SEC_NODES, 4);
    const double z1 = z_of(se.CONNECTIVITY(1)), zm = z_of(se.CONNECTIVITY(m));
    double nu = zm != z1 ? -1.0 - 2.0 * z1 / (zm - z1) : 0.0;
    MOD_1D_LE::V4 N, DN;
    for (int step = 0; step < 50; ++step) {
        MOD_1D_LE::one_lag_all(se.SEC_TYPE, nu, N, DN);
        double z = 0.0, dz = 0.0;
        for (int32_t a = 1; a <= m; ++a) {
            z += N(a) * z_of(se.CONNECTIVITY(a));
            dz += DN(a) * z_of(se.CONNECTIVITY(a));
        }
        if (!(dz != 0.0)) break;
        const double next = nu - z / dz;
        if (next == nu) break;
        nu = next;
    }
    MOD_1D_LE::one_lag_all(se.SEC_TYPE, nu, N, DN);
    count = m;
    for (int32_t a = 1; a <= m; ++a) {
        pivot[static_cast<std::size_t>(a - 1)] = se.CONNECTIVITY(a);
        weight[static_cast<std::size_t>(a - 1)] = N(a);
    }
}

/// The natural derivatives of a quadrilateral type's shape functions at
/// each of its nodes (node k: dxi[k - 1], deta[k - 1]).
struct NodeDerivatives {
    std::array<MOD_2D_LE::V16, 16> dxi, deta;
};

NodeDerivatives derivatives_at_nodes(int32_t type) {
    NodeDerivatives d;
    for (int k = 1; k <= MOD_2D_LE::quad_nodes(type); ++k) {
        double xi = 0.0, eta = 0.0;
        MOD_2D_LE::node_natural(type, k, xi, eta);
        MOD_2D_LE::V16 N;
        MOD_2D_LE::two_lag_all(type, xi, eta, N, d.dxi[static_cast<std::size_t>(k - 1)],
                               d.deta[static_cast<std::size_t>(k - 1)]);
    }
    return d;
}

/// The table of each plate type, formed once.
const NodeDerivatives& node_derivatives(int32_t type) {
    static const NodeDerivatives q4 = derivatives_at_nodes(201), q9 = derivatives_at_nodes(202),
                                 q16 = derivatives_at_nodes(203), none{};
    switch (type) {
    case 201: return q4;
    case 202: return q9;
    case 203: return q16;
    default: return none;
    }
}

} // namespace

ElementView::ElementView(int32_t e) : e_(e) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& el = ELEM_INFO(e);
    nodes_ = std::min(el.N_NODES_ELE, 16);
    for (int32_t j = 1; j <= nodes_; ++j) turned_ = turned_ || el.NODE(j).FIBRE != 0;
    if (!turned_) return;
    node_.resize(static_cast<std::size_t>(nodes_));
    g_.resize(static_cast<std::size_t>(nodes_) * static_cast<std::size_t>(nodes_));
    Vec3 n, r1, r2;
    for (int c = 1; c <= 3; ++c) {
        r1(c) = el.ROT_LOC(1, c);
        r2(c) = el.ROT_LOC(2, c);
        n(c) = el.ROT_LOC(3, c);
    }
    const int32_t type = CONNECTIVITY(e, 1);
    for (int32_t j = 1; j <= nodes_; ++j) {
        const NODE_TYPE& nd = el.NODE(j);
        Node& v = node_[static_cast<std::size_t>(j - 1)];
        v.kind = (nd.KIND == 1 || nd.KIND == 11) ? 1 : ((nd.KIND == 2 || nd.KIND == 12) ? 2 : 0);
        v.P = Mat3::identity();
        if (v.kind != 0 && nd.FIBRE != 0) {
            v.fibre = true;
            fibre_map(PLATE_FIBRES(nd.FIBRE), n, v.P, v.turn);
        }
        // The nodes of one element share its thickness mesh: one reference
        // point serves them all.
        if (v.kind == 2) {
            const Node* first = nullptr;
            for (int32_t k = 0; k + 1 < j && first == nullptr; ++k)
                if (node_[static_cast<std::size_t>(k)].kind == 2) first = &node_[static_cast<std::size_t>(k)];
            if (first != nullptr) {
                v.pivots = first->pivots;
                v.pivot = first->pivot;
                v.weight = first->weight;
            } else {
                reference_point(nd, EXPANSION(el.EXP_ID), v.pivots, v.pivot, v.weight);
            }
        }
    }
    const NodeDerivatives& at_nodes = node_derivatives(type);
    // The element's turn about its normal at node i, the curl of its
    // mid-surface displacement there: (dv'/dx' - du'/dy') / 2, u' and v'
    // the components along the element's x' and y' axes.
    for (int32_t i = 1; i <= nodes_; ++i) {
        if (!node_[static_cast<std::size_t>(i - 1)].fibre) continue;
        const MOD_2D_LE::V16& DXI = at_nodes.dxi[static_cast<std::size_t>(i - 1)];
        const MOD_2D_LE::V16& DETA = at_nodes.deta[static_cast<std::size_t>(i - 1)];
        double x_xi = 0.0, x_eta = 0.0, y_xi = 0.0, y_eta = 0.0;
        for (int32_t k = 1; k <= nodes_; ++k) {
            x_xi += DXI(k) * el.NODE(k).XYZ_LOC(1);
            x_eta += DETA(k) * el.NODE(k).XYZ_LOC(1);
            y_xi += DXI(k) * el.NODE(k).XYZ_LOC(2);
            y_eta += DETA(k) * el.NODE(k).XYZ_LOC(2);
        }
        const double det = x_xi * y_eta - x_eta * y_xi;
        for (int32_t j = 1; j <= nodes_; ++j) {
            const double dx = (y_eta * DXI(j) - y_xi * DETA(j)) / det;
            const double dy = (x_xi * DETA(j) - x_eta * DXI(j)) / det;
            Vec3& g = g_[static_cast<std::size_t>((i - 1) * nodes_ + (j - 1))];
            for (int c = 1; c <= 3; ++c) g(c) = 0.5 * (dx * r2(c) - dy * r1(c));
        }
    }
}

void ElementView::reference(int32_t j, const Mat3& factor, std::vector<Source>& out) const {
    const Node& v = node_[static_cast<std::size_t>(j - 1)];
    if (v.kind == 1) {
        out.push_back({j, 1, factor});
        return;
    }
    for (int32_t p = 0; p < v.pivots; ++p) {
        Source s{j, v.pivot[static_cast<std::size_t>(p)], factor};
        const double w = v.weight[static_cast<std::size_t>(p)];
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) s.factor(r, c) *= w;
        out.push_back(s);
    }
}

double ElementView::thickness_coordinate(int32_t i, int32_t t) const {
    // The second Taylor term is the slope along the thickness, a thickness
    // node lies at its coordinate.
    if (node_[static_cast<std::size_t>(i - 1)].kind == 1) return t == 2 ? 1.0 : 0.0;
    return MOD_DATA::EXPANSION(MOD_DATA::ELEM_INFO(e_).EXP_ID).EXP_NODES(t, 4);
}

void ElementView::sources(int32_t i, int32_t t, std::vector<Source>& out) const {
    out.clear();
    const Node& v = node_[static_cast<std::size_t>(i - 1)];
    if (!v.fibre || (v.kind == 1 && t == 1)) {
        out.push_back({i, t, Mat3::identity()});
        return;
    }
    out.push_back({i, t, v.P});
    const double z = thickness_coordinate(i, t);
    if (v.kind == 2) {
        Mat3 rest; // I - P
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) rest(r, c) = (r == c ? 1.0 : 0.0) - v.P(r, c);
        reference(i, rest, out);
    }
    if (z == 0.0) return;
    for (int32_t j = 1; j <= nodes_; ++j) {
        if (node_[static_cast<std::size_t>(j - 1)].kind == 0) continue;
        const Vec3& g = g_[static_cast<std::size_t>((i - 1) * nodes_ + (j - 1))];
        Mat3 f;
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) f(r, c) = z * v.turn(r) * g(c);
        reference(j, f, out);
    }
}

} // namespace zuno::fibre
