#pragma once
// Fibres of plate nodes on curved meshes. A plate element is flat: its
// thickness coordinate runs along its own normal n. Where plates whose
// normals differ meet at a node, the node's thickness terms are written
// along one direction of the node, its fibre d, and the plates share them:
// each plate takes the fibre's terms onto its own normal by the map that
// carries every rigid motion of the fibre onto the same rigid motion of the
// plate's own fibre. A rigid motion of the fibre is its stretch along d and
// its turn square to d, which the node's terms hold, and its turn about d,
// which they do not: that one is the plate's own turn about its normal, the
// curl of its mid-surface displacement at the node. With
//     c = d.n,  a = d x n,  P = c I - d n^T + n d^T + a a^T / c,
// the plate's term of a Taylor node (from the second on; the first is the
// displacement itself) is P V + (a / c) psi z, psi the plate's turn about its
// normal at the node and z = 1 for the second term, 0 beyond; a Lagrange
// thickness node at thickness coordinate z is u0 + P (V - u0) + (a / c) psi z,
// u0 the node's displacement at its own point (thickness coordinate 0).
#include <array>
#include <cstdint>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_math.hpp"

namespace zuno::fibre {

/// Unit normal at node k of the surface that the shape functions of plate
/// type `type` draw through the node positions xyz[0 .. nodes - 1], in the
/// sense of the node numbering; zero where the surface has none.
MOD_MATH::Vec3 surface_normal(int32_t type, const MOD_MATH::Vec3* xyz, int k);

/// Angle in degrees between two unit vectors.
double angle_degrees(const MOD_MATH::Vec3& a, const MOD_MATH::Vec3& b);

/// The map P of the header's comment from the unit fibre d onto the unit
/// normal n (the identity when they are equal), and the turn vector a / c.
void fibre_map(const MOD_MATH::Vec3& d, const MOD_MATH::Vec3& n, MOD_MATH::Mat3& P, MOD_MATH::Vec3& turn);

/// One term of a node of the element and the factor by which its values
/// enter the element's value of a term: element value = sum of factor times
/// value(node, term) over the sources.
struct Source {
    int32_t node = 0;
    int32_t term = 0;
    MOD_MATH::Mat3 factor;
};

/// How an element sees the thickness terms of its nodes.
class ElementView {
public:
    /// The view of element e (a plate); `turned()` is false when no node of
    /// it has a fibre, and every term is then its node's own value.
    explicit ElementView(int32_t e);
    /// True when some node of the element has a fibre.
    bool turned() const { return turned_; }
    /// The sources of the element's value of term t (a Taylor term, or the
    /// thickness node t of a Lagrange node) of node i, appended to `out`
    /// after it is cleared.
    void sources(int32_t i, int32_t t, std::vector<Source>& out) const;
    /// What the element's values of its nodes' terms need of one set of the
    /// nodes' values besides each term's own: each node's displacement at
    /// its own point and the element's turn about its normal there.
    struct Taken {
        std::vector<MOD_MATH::Vec3> u0;
        std::vector<double> psi;
    };
    /// Takes them from the nodes' values value(j, s), global components.
    template <class Value>
    Taken take(Value&& value) const {
        Taken k;
        if (!turned_) return k;
        k.u0.resize(static_cast<std::size_t>(nodes_));
        k.psi.assign(static_cast<std::size_t>(nodes_), 0.0);
        for (int32_t j = 1; j <= nodes_; ++j) {
            const Node& v = node_[static_cast<std::size_t>(j - 1)];
            MOD_MATH::Vec3& u = k.u0[static_cast<std::size_t>(j - 1)];
            if (v.kind == 1) u = value(j, 1);
            for (int32_t p = 0; v.kind == 2 && p < v.pivots; ++p) {
                const MOD_MATH::Vec3 w = value(j, v.pivot[static_cast<std::size_t>(p)]);
                for (int c = 1; c <= 3; ++c) u(c) += v.weight[static_cast<std::size_t>(p)] * w(c);
            }
        }
        for (int32_t i = 1; i <= nodes_; ++i) {
            if (!node_[static_cast<std::size_t>(i - 1)].fibre) continue;
            double s = 0.0;
            for (int32_t j = 1; j <= nodes_; ++j)
                s += MOD_MATH::DOT_PROD(g_[static_cast<std::size_t>((i - 1) * nodes_ + (j - 1))],
                                        k.u0[static_cast<std::size_t>(j - 1)]);
            k.psi[static_cast<std::size_t>(i - 1)] = s;
        }
        return k;
    }
    /// The element's value of term t of node i, the sum of its sources (see
    /// sources), from the nodes' values value(j, s) and what `take` took of
    /// the same values.
    template <class Value>
    MOD_MATH::Vec3 value(const Taken& k, int32_t i, int32_t t, Value&& value) const {
        const MOD_MATH::Vec3 own = value(i, t);
        if (!turned_) return own;
        const Node& v = node_[static_cast<std::size_t>(i - 1)];
        if (!v.fibre || (v.kind == 1 && t == 1)) return own;
        MOD_MATH::Vec3 u = MOD_MATH::VEC_ROT(own, v.P);
        const MOD_MATH::Vec3& u0 = k.u0[static_cast<std::size_t>(i - 1)];
        if (v.kind == 2) {
            const MOD_MATH::Vec3 pu0 = MOD_MATH::VEC_ROT(u0, v.P);
            for (int c = 1; c <= 3; ++c) u(c) += u0(c) - pu0(c);
        }
        const double z = thickness_coordinate(i, t) * k.psi[static_cast<std::size_t>(i - 1)];
        for (int c = 1; c <= 3; ++c) u(c) += z * v.turn(c);
        return u;
    }

private:
    struct Node {
        int kind = 0;           ///< 0 no thickness terms, 1 Taylor, 2 Lagrange
        bool fibre = false;     ///< the node has a fibre
        MOD_MATH::Mat3 P;       ///< fibre onto the element's normal
        MOD_MATH::Vec3 turn;    ///< a / c
        int32_t pivots = 0;     ///< Lagrange: thickness nodes and weights of u0
        std::array<int32_t, 4> pivot{};
        std::array<double, 4> weight{};
    };
    /// The element's reference displacement of node j (Taylor term 1, or the
    /// weighted thickness nodes of u0) times `factor`, appended to out.
    void reference(int32_t j, const MOD_MATH::Mat3& factor, std::vector<Source>& out) const;
    /// The thickness coordinate that scales the turn about the fibre in term
    /// t of node i: 1 for the second Taylor term, 0 for the others; the
    /// coordinate of a Lagrange thickness node.
    double thickness_coordinate(int32_t i, int32_t t) const;

    int32_t e_ = 0;
    int32_t nodes_ = 0;
    bool turned_ = false;
    std::vector<Node> node_; ///< per node, where the element is turned
    /// psi at node i = sum over j of g(i, j) . (reference displacement of j),
    /// row-major by (i, j), where the element is turned.
    std::vector<MOD_MATH::Vec3> g_;
};

} // namespace zuno::fibre
