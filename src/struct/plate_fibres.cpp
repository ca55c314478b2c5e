// The fibres of the points of a plate mesh where plates whose normals differ
// meet: the mean of the normals that the plates' own shape functions give the
// surface there. The plates' thickness nodes at such a point are placed along
// its fibre, where they coincide and share their unknowns; a fold, where
// neighbouring normals differ by more than the formulation can join, stops.
// On the edge of the mesh that a "D-PLANE" holds (a symmetry plane or a
// support) the fibre is the one the mesh and its mirror image in the plane
// give: in the plane. A plane that holds an element edge whose thickness runs
// nearly in it but misses some of the edge's thickness nodes stops.
#include "struct/input_processing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"
#include "mod/plate_fibre.hpp"
#include "struct/constraints_subroutine.hpp"
#include "struct/merge_rules.hpp"
#include "support/box_tree.hpp"
#include "support/format.hpp"

namespace zuno {

namespace {

using MOD_MATH::Vec3;

/// One node of one plate element: the element and the node's place in it.
struct Member {
    int32_t element = 0;
    int32_t node = 0;
};

/// Plate element nodes that carry thickness terms (Taylor or Lagrange).
bool has_thickness_terms(const MOD_DATA::NODE_TYPE& node) {
    return node.KIND == 1 || node.KIND == 2 || node.KIND == 11 || node.KIND == 12;
}

/// The plate element nodes with thickness terms, grouped by the point where
/// they lie: nodes of one row of NODES.dat, and rows whose points lie within
/// the merge distance of each other, as the global numbering merges them
/// (a row joins the group of the earliest row it coincides with). Groups
/// and members come in element and node order.
std::vector<std::vector<Member>> points_of_plates() {
    using namespace MOD_DATA;
    // The rows in the order the elements first name them.
    std::vector<int32_t> rows, place(static_cast<std::size_t>(std::max(N_NODES, 0)) + 1, -1);
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        if (!is_plate_type(CONNECTIVITY(e, 1))) continue;
        const ELEM_INFO_TYPE& el = ELEM_INFO(e);
        for (int32_t j = 1; j <= el.N_NODES_ELE; ++j) {
            const int32_t row = CONNECTIVITY(e, j + 2);
            if (!has_thickness_terms(el.NODE(j)) || place[static_cast<std::size_t>(row)] >= 0) continue;
            place[static_cast<std::size_t>(row)] = static_cast<int32_t>(rows.size());
            rows.push_back(row);
        }
    }
    const double reach = std::sqrt(kMergeDistance2);
    std::vector<AxisBox> boxes;
    boxes.reserve(rows.size());
    for (const int32_t row : rows) {
        AxisBox b{};
        for (int c = 0; c < 3; ++c) {
            b.lo[c] = STRUCT_NODES(row, c + 2) - reach;
            b.hi[c] = STRUCT_NODES(row, c + 2) + reach;
        }
        boxes.push_back(b);
    }
    BoxTree tree;
    tree.build(boxes);
    std::vector<int32_t> group_of(rows.size(), -1), near;
    int32_t groups = 0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double p[3] = {STRUCT_NODES(rows[k], 2), STRUCT_NODES(rows[k], 3), STRUCT_NODES(rows[k], 4)};
        tree.find(p, near);
        for (const int32_t m : near) {
            if (static_cast<std::size_t>(m) >= k) break; // ascending: the earlier rows come first
            double d2 = 0.0;
            for (int c = 0; c < 3; ++c) {
                const double d = STRUCT_NODES(rows[static_cast<std::size_t>(m)], c + 2) - p[c];
                d2 += d * d;
            }
            if (d2 < kMergeDistance2) {
                group_of[k] = group_of[static_cast<std::size_t>(m)];
                break;
            }
        }
        if (group_of[k] < 0) group_of[k] = groups++;
    }
    std::vector<std::vector<Member>> out(static_cast<std::size_t>(groups));
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        if (!is_plate_type(CONNECTIVITY(e, 1))) continue;
        const ELEM_INFO_TYPE& el = ELEM_INFO(e);
        for (int32_t j = 1; j <= el.N_NODES_ELE; ++j) {
            if (!has_thickness_terms(el.NODE(j))) continue;
            const int32_t k = place[static_cast<std::size_t>(CONNECTIVITY(e, j + 2))];
            out[static_cast<std::size_t>(group_of[static_cast<std::size_t>(k)])].push_back({e, j});
        }
    }
    return out;
}

/// The unit normal of element e's facet: the third row of its frame.
Vec3 facet_normal(int32_t e) {
    Vec3 n;
    for (int c = 1; c <= 3; ++c) n(c) = MOD_DATA::ELEM_INFO(e).ROT_LOC(3, c);
    return n;
}

/// The normal at node j of the surface element e's nodes describe.
Vec3 node_surface_normal(int32_t e, int32_t j) {
    const MOD_DATA::ELEM_INFO_TYPE& el = MOD_DATA::ELEM_INFO(e);
    Vec3 xyz[16];
    const int32_t nodes = std::min(el.N_NODES_ELE, 16);
    for (int32_t k = 1; k <= nodes; ++k) xyz[k - 1] = el.NODE(k).XYZ_GLB;
    return fibre::surface_normal(MOD_DATA::CONNECTIVITY(e, 1), xyz, j);
}

/// True when a and b agree as frames do: the absolute differences of their
/// components sum to less than the frame tolerance.
bool agree(const Vec3& a, const Vec3& b) {
    return std::fabs(a(1) - b(1)) + std::fabs(a(2) - b(2)) + std::fabs(a(3) - b(3)) < kFrameTolerance;
}

/// Rows of NODES.dat of the corners of element a that element b has too, in
/// the order of a's boundary.
std::vector<int32_t> shared_corners(int32_t a, int32_t b) {
    using namespace MOD_DATA;
    std::vector<int32_t> out;
    const PlateCorners corners = plate_corners(CONNECTIVITY(a, 1));
    const int32_t nb = ELEM_INFO(b).N_NODES_ELE;
    for (int c = 0; c < corners.count; ++c) {
        const int32_t row = CONNECTIVITY(a, corners.node[static_cast<std::size_t>(c)] + 2);
        for (int32_t k = 1; k <= nb; ++k)
            if (CONNECTIVITY(b, k + 2) == row) {
                out.push_back(row);
                break;
            }
    }
    return out;
}

std::string degrees_text(double a) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", a);
    return buf;
}

/// Stops on two plates whose normals differ so much that the fibre of their
/// point, the mean of the normals there, cannot be taken onto the normal of
/// element b.
[[noreturn]] void fold_stop(int32_t a, int32_t b, int32_t at_node, double angle, double tilt) {
    const std::vector<int32_t> shared = shared_corners(a, b);
    std::string where;
    if (shared.size() >= 2)
        where = "ALONG THEIR SHARED EDGE FROM NODE " + std::to_string(shared.front()) + " TO NODE " +
                std::to_string(shared.back());
    else
        where = "AT NODE " + std::to_string(at_node);
    element_error("ELEMENT_PREPROCESSING", b,
                  "ITS NORMAL AND THAT OF ITS NEIGHBOUR ELEMENT " + std::to_string(a) + " DIFFER BY " +
                      degrees_text(angle) + " DEGREES " + where +
                      " (ROWS OF NODES.dat): THE PLATES AT A NODE SHARE THEIR THICKNESS TERMS ALONG THE NODE'S "
                      "FIBRE, THE MEAN OF THEIR NORMALS, WHICH HERE MAKES " +
                      degrees_text(tilt) + " DEGREES WITH THE NORMAL OF THIS ELEMENT (A PLATE TAKES A FIBRE UP TO " +
                      degrees_text(kFibreTiltLimit) +
                      " DEGREES FROM ITS NORMAL); MODEL SUCH A FOLD WITH SOLID ELEMENTS, THE PLATES ENDING ON "
                      "THEIR FACES IN LAGRANGE (LE) NODES");
}

/// The nodes of edge k (0 to 3) of a quadrilateral plate of type `type`, from
/// corner k to corner k + 1 along the boundary; none for another shape.
std::vector<int32_t> edge_nodes(int32_t type, int k) {
    std::vector<int32_t> out;
    if (element_shape(type) != ElementShape::QUADRILATERAL) return out;
    const int p = tensor_degree(type);
    for (int i = 0; i <= p; ++i) out.push_back(1 + (k * p + i) % (4 * p));
    return out;
}

/// The rows of BC.dat that hold plate edges whole: "D-PLANE" records with
/// a normal and some component prescribed.
std::vector<int32_t> holding_planes() {
    using namespace MOD_DATA;
    std::vector<int32_t> rows;
    if (!BC.allocated()) return rows;
    for (int32_t r = 1; r <= N_BC; ++r) {
        if (static_cast<int32_t>(BC(r, 1)) != 3) continue;
        if (!(BC(r, 12) > 0.0 || BC(r, 13) > 0.0 || BC(r, 14) > 0.0)) continue;
        if (bc_plane_distance(r, Vec3{}) < 0.0) continue; // no normal
        rows.push_back(r);
    }
    return rows;
}

/// The unit normal of the plane of row r of BC.
Vec3 plane_normal(int32_t r) {
    Vec3 n{{MOD_DATA::BC(r, 2), MOD_DATA::BC(r, 3), MOD_DATA::BC(r, 4)}};
    const double l = MOD_MATH::NORM(n);
    for (int c = 1; c <= 3; ++c) n(c) /= l;
    return n;
}

/// True when the plane of row r of BC holds every node of edge k of element e
/// at its point.
bool edge_in_plane(int32_t r, int32_t e, int k) {
    const MOD_DATA::ELEM_INFO_TYPE& el = MOD_DATA::ELEM_INFO(e);
    const std::vector<int32_t> nodes = edge_nodes(MOD_DATA::CONNECTIVITY(e, 1), k);
    if (nodes.empty()) return false;
    for (const int32_t j : nodes)
        if (j > el.N_NODES_ELE || !bc_plane_holds(r, el.NODE(j).XYZ_GLB)) return false;
    return true;
}

/// For each point of `groups`, the holding planes (rows of BC) that hold an
/// edge of the mesh's boundary through it: an element edge whose two corner
/// points no other plate element has as the ends of an edge.
std::vector<std::vector<int32_t>> boundary_planes(const std::vector<std::vector<Member>>& groups) {
    using namespace MOD_DATA;
    std::vector<std::vector<int32_t>> out(groups.size());
    const std::vector<int32_t> planes = holding_planes();
    if (planes.empty()) return out;
    // The point of every plate element node with thickness terms.
    std::vector<std::vector<int32_t>> point(static_cast<std::size_t>(std::max(N_ELEM, 0)) + 1);
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const Member& m : groups[g]) {
            std::vector<int32_t>& p = point[static_cast<std::size_t>(m.element)];
            if (p.empty()) p.assign(static_cast<std::size_t>(ELEM_INFO(m.element).N_NODES_ELE) + 1, -1);
            p[static_cast<std::size_t>(m.node)] = static_cast<int32_t>(g);
        }
    const auto ends = [&](int32_t e, int k, int32_t& a, int32_t& b) {
        const std::vector<int32_t> nodes = edge_nodes(CONNECTIVITY(e, 1), k);
        const std::vector<int32_t>& p = point[static_cast<std::size_t>(e)];
        if (nodes.empty() || p.empty()) return false;
        a = p[static_cast<std::size_t>(nodes.front())];
        b = p[static_cast<std::size_t>(nodes.back())];
        if (a > b) std::swap(a, b);
        return a >= 0;
    };
    std::map<std::pair<int32_t, int32_t>, int32_t> edges; // element edges at each pair of points
    for (int32_t e = 1; e <= N_ELEM; ++e)
        for (int k = 0; k < 4; ++k) {
            int32_t a = 0, b = 0;
            if (ends(e, k, a, b)) ++edges[{a, b}];
        }
    for (int32_t e = 1; e <= N_ELEM; ++e)
        for (int k = 0; k < 4; ++k) {
            int32_t a = 0, b = 0;
            if (!ends(e, k, a, b) || edges[{a, b}] != 1) continue;
            for (const int32_t r : planes) {
                if (!edge_in_plane(r, e, k)) continue;
                for (const int32_t j : edge_nodes(CONNECTIVITY(e, 1), k)) {
                    const int32_t g = point[static_cast<std::size_t>(e)][static_cast<std::size_t>(j)];
                    if (g < 0) continue;
                    std::vector<int32_t>& rows = out[static_cast<std::size_t>(g)];
                    if (std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
                }
            }
        }
    for (std::vector<int32_t>& rows : out) std::sort(rows.begin(), rows.end());
    return out;
}

/// The fibre d of a point on the mesh's boundary taken into the planes that
/// hold the boundary there (rows of BC), each plane whose normal makes with d
/// no more than kPlaneThicknessSine: with the mesh's mirror image in the
/// plane joined to it, the point's fibre would be the mean of the two sides'
/// normals, which is d less its component along the plane's normal.
void into_planes(Vec3& d, const std::vector<int32_t>& rows) {
    std::vector<Vec3> basis; // orthonormal, spanning the normals taken
    for (const int32_t r : rows) {
        Vec3 n = plane_normal(r);
        if (std::fabs(MOD_MATH::DOT_PROD(d, n)) > kPlaneThicknessSine) continue;
        for (const Vec3& q : basis) {
            const double t = MOD_MATH::DOT_PROD(n, q);
            for (int c = 1; c <= 3; ++c) n(c) -= t * q(c);
        }
        const double l = MOD_MATH::NORM(n);
        if (!(l > 1e-6)) continue; // a plane parallel to one taken
        for (int c = 1; c <= 3; ++c) n(c) /= l;
        basis.push_back(n);
    }
    if (basis.empty()) return;
    Vec3 p = d;
    for (const Vec3& q : basis) {
        const double t = MOD_MATH::DOT_PROD(p, q);
        for (int c = 1; c <= 3; ++c) p(c) -= t * q(c);
    }
    const double l = MOD_MATH::NORM(p);
    if (!(l > 0.5)) return; // planes that leave the fibre no direction near it
    for (int c = 1; c <= 3; ++c) d(c) = p(c) / l;
}

/// The thickness direction of node j of element e: its fibre, or the
/// element's normal.
Vec3 thickness_direction(int32_t e, int32_t j) {
    const MOD_DATA::NODE_TYPE& node = MOD_DATA::ELEM_INFO(e).NODE(j);
    return node.FIBRE != 0 ? MOD_DATA::PLATE_FIBRES(node.FIBRE) : facet_normal(e);
}

std::string list_text(const std::vector<int32_t>& v) {
    std::string s;
    for (std::size_t k = 0; k < v.size(); ++k)
        s += (k == 0 ? "" : (k + 1 == v.size() ? " AND " : ", ")) + std::to_string(v[k]);
    return s;
}

/// What a holding plane misses of an element edge that lies in it: the
/// thickness nodes of the edge's Lagrange nodes whose thickness runs
/// nearly in the plane; empty when it misses none.
std::string missed_text(int32_t r, int32_t e, int k, double& far) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& el = ELEM_INFO(e);
    const Vec3 n = plane_normal(r);
    std::string text;
    far = 0.0;
    for (const int32_t j : edge_nodes(CONNECTIVITY(e, 1), k)) {
        const NODE_TYPE& node = el.NODE(j);
        if (node.KIND != 2 && node.KIND != 12) continue;
        if (std::fabs(MOD_MATH::DOT_PROD(thickness_direction(e, j), n)) > kPlaneThicknessSine) continue;
        std::vector<int32_t> missed;
        for (int32_t s = 1; s <= static_cast<int32_t>(node.S_NODE.size()); ++s) {
            if (bc_plane_holds(r, node.S_NODE(s).XYZ_GLB)) continue;
            missed.push_back(s);
            far = std::max(far, bc_plane_distance(r, node.S_NODE(s).XYZ_GLB));
        }
        if (missed.empty()) continue;
        const Vec3& p = node.XYZ_GLB;
        text += std::string(text.empty() ? "" : "; ") + "THICKNESS NODE" + (missed.size() > 1 ? "S " : " ") +
                list_text(missed) + " OF ITS NODE " + std::to_string(j) + " (ROW " +
                std::to_string(CONNECTIVITY(e, j + 2)) + " OF NODES.dat, AT X, Y, Z =" + fmt::ES(p(1), 11, 4) + "," +
                fmt::ES(p(2), 11, 4) + "," + fmt::ES(p(3), 11, 4) + ")";
    }
    return text;
}

/// Stops on the first element edge that a holding plane holds at its nodes'
/// points while it misses thickness nodes of the edge whose thickness runs
/// nearly in the plane (a plane across the thickness, or holding single
/// nodes, is left to the constraint's own warning).
void check_held_edges() {
    using namespace MOD_DATA;
    for (const int32_t r : holding_planes()) {
        int32_t first = 0, edges = 0, first_k = 0;
        std::string text;
        double far = 0.0;
        for (int32_t e = 1; e <= N_ELEM; ++e) {
            if (!is_plate_type(CONNECTIVITY(e, 1))) continue;
            for (int k = 0; k < 4; ++k) {
                if (!edge_in_plane(r, e, k)) continue;
                double d = 0.0;
                const std::string t = missed_text(r, e, k, d);
                if (t.empty()) continue;
                ++edges;
                if (first != 0) continue;
                first = e;
                first_k = k;
                text = t;
                far = d;
            }
        }
        if (first == 0) continue;
        const std::vector<int32_t> nodes = edge_nodes(CONNECTIVITY(first, 1), first_k);
        element_error("ELEMENT_PREPROCESSING", first,
                      "ITS EDGE FROM NODE " + std::to_string(nodes.front()) + " TO NODE " +
                          std::to_string(nodes.back()) + " (ROWS " +
                          std::to_string(CONNECTIVITY(first, nodes.front() + 2)) + " TO " +
                          std::to_string(CONNECTIVITY(first, nodes.back() + 2)) +
                          " OF NODES.dat) LIES IN THE PLANE OF RECORD " + std::to_string(r) +
                          " OF BC.dat (D-PLANE), WHICH MISSES " + text + ", BY UP TO" + fmt::ES(far, 10, 3) +
                          (edges > 1 ? " (AND THICKNESS NODES OF " + std::to_string(edges - 1) + " MORE EDGES)" : "") +
                          ": THE THICKNESS OF THOSE NODES RUNS NEARLY IN THE PLANE, WHICH WOULD HOLD PART OF IT; PUT "
                          "THE EDGE'S THICKNESS IN THE PLANE (ON THE MESH'S EDGE A CURVED MESH TAKES ITS FIBRES INTO "
                          "THE PLANE), OR HOLD THOSE NODES WITH TAYLOR TERMS, WHICH THE PLANE HOLDS WHOLE AT THEIR "
                          "POINT");
    }
}

} // namespace

void plate_fibres(bool check) {
    using namespace MOD_DATA;
    const std::vector<std::vector<Member>> groups = points_of_plates();
    const std::vector<std::vector<int32_t>> planes = boundary_planes(groups);
    std::vector<Vec3> fibres;
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        const std::vector<Member>& g = groups[gi];
        // The normals of the plates at the point: their facets' and those of
        // the surfaces their nodes describe.
        const Vec3 first = facet_normal(g.front().element);
        bool flat = true;
        Vec3 sum;
        for (const Member& m : g) {
            const Vec3 s = node_surface_normal(m.element, m.node);
            flat = flat && agree(facet_normal(m.element), first) && agree(s, first);
            for (int c = 1; c <= 3; ++c) sum(c) += s(c);
        }
        if (flat) continue;
        const double l = MOD_MATH::NORM(sum);
        Vec3 d;
        if (l > 0.0) {
            for (int c = 1; c <= 3; ++c) d(c) = sum(c) / l;
            into_planes(d, planes[gi]);
        }
        // Every plate at the point takes the fibre onto its own normal.
        if (check)
            for (const Member& m : g) {
                const double tilt = l > 0.0 ? fibre::angle_degrees(d, facet_normal(m.element)) : 90.0;
                if (!(tilt > kFibreTiltLimit)) continue;
                const Member* other = &g.front();
                double widest = -1.0;
                for (const Member& o : g) {
                    const double a = fibre::angle_degrees(facet_normal(o.element), facet_normal(m.element));
                    if (a > widest) {
                        widest = a;
                        other = &o;
                    }
                }
                fold_stop(other->element, m.element, CONNECTIVITY(m.element, m.node + 2), widest, tilt);
            }
        fibres.push_back(d);
        const auto row = static_cast<int32_t>(fibres.size());
        for (const Member& m : g) ELEM_INFO(m.element).NODE(m.node).FIBRE = row;
    }
    PLATE_FIBRES.allocate(static_cast<long>(fibres.size()));
    for (std::size_t k = 0; k < fibres.size(); ++k) PLATE_FIBRES(static_cast<int32_t>(k + 1)) = fibres[k];

    // The thickness nodes of a node with a fibre lie along the fibre: the
    // element's offset of each in its own plane, and its thickness
    // coordinate along the fibre.
    for (const std::vector<Member>& g : groups)
        for (const Member& m : g) {
            ELEM_INFO_TYPE& el = ELEM_INFO(m.element);
            NODE_TYPE& node = el.NODE(m.node);
            if (node.FIBRE == 0) continue;
            const Vec3& d = PLATE_FIBRES(node.FIBRE);
            const EXPANSION_RECORD& X = EXPANSION(el.EXP_ID);
            for (int32_t s = 1; s <= static_cast<int32_t>(node.S_NODE.size()); ++s) {
                const Vec3 in_plane = MOD_MATH::VEC_ROT(Vec3{{X.EXP_NODES(s, 2), X.EXP_NODES(s, 3), 0.0}}, el.ROT_GLB);
                const double z = X.EXP_NODES(s, 4);
                for (int c = 1; c <= 3; ++c) node.S_NODE(s).XYZ_GLB(c) = node.XYZ_GLB(c) + in_plane(c) + z * d(c);
            }
        }
    if (check) check_held_edges();
}

} // namespace zuno
