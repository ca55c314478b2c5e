// The fibres of the points of a plate mesh where plates whose normals differ
// meet: the mean of the normals that the plates' own shape functions give the
// surface there. The plates' thickness nodes at such a point are placed along
// its fibre, where they coincide and share their unknowns; a fold, where
// neighbouring normals differ by more than the formulation can join, stops.
#include "struct/input_processing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"
#include "mod/plate_fibre.hpp"
#include "support/box_tree.hpp"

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

} // namespace

void plate_fibres(bool check) {
    using namespace MOD_DATA;
    const std::vector<std::vector<Member>> groups = points_of_plates();
    std::vector<Vec3> fibres;
    for (const std::vector<Member>& g : groups) {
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
        if (l > 0.0)
            for (int c = 1; c <= 3; ++c) d(c) = sum(c) / l;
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
}

} // namespace zuno
