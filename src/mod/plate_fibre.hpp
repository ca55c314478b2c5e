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
    /// The element's value of term t of node i from the values value(j, s)
    /// of the nodes' terms, global components.
    template <class Value>
    MOD_MATH::Vec3 value(int32_t i, int32_t t, Value&& value) const {
        if (!turned_) return value(i, t);
        sources(i, t, scratch_);
        MOD_MATH::Vec3 u;
        for (const Source& s : scratch_) {
            const MOD_MATH::Vec3 v = value(s.node, s.term);
            for (int r = 1; r <= 3; ++r)
                u(r) += s.factor(r, 1) * v(1) + s.factor(r, 2) * v(2) + s.factor(r, 3) * v(3);
        }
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

    int32_t e_ = 0;
    int32_t nodes_ = 0;
    bool turned_ = false;
    std::vector<Node> node_; ///< per node, where the element is turned
    /// psi at node i = sum over j of g(i, j) . (reference displacement of j),
    /// row-major by (i, j), where the element is turned.
    std::vector<MOD_MATH::Vec3> g_;
    mutable std::vector<Source> scratch_;
};

} // namespace zuno::fibre
