// Where the joints of beam members are and what meets there (see
// beam_joints.hpp).
#include "struct/beam_joints.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"
#include "struct/assembly_row.hpp"
#include "struct/merge_rules.hpp"
#include "support/format.hpp"

namespace BEAM_JOINTS {

void reset() {
    JOINTS.clear();
    SIDES.clear();
}

} // namespace BEAM_JOINTS

namespace zuno {

using BEAM_JOINTS::SideKind;

namespace {

/// An element node of a beam and what tells its side apart: the global node
/// of its term 2 (Taylor; the linear terms are shared only by members of one
/// frame) or its sorted global nodes (LE).
struct Candidate {
    int32_t element, node;
    MOD_MATH::Vec3 at;
    SideKind kind;
    std::vector<int32_t> global_nodes; ///< per term
    std::vector<int8_t> signs;         ///< per term: the element's term against its global node's
    std::vector<int32_t> key;
};

Candidate candidate(int32_t e, int32_t n) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& el = ELEM_INFO(e);
    Candidate c{e, n, el.NODE(n).XYZ_GLB, SideKind::LAGRANGE, {}, {}, {}};
    for (int32_t k = 1; k <= el.N_ASB_NODES; ++k) {
        const AssemblyRow row(el.ASSEMBLY_INFO, k);
        if (row.element_node() != n) continue;
        c.global_nodes.push_back(el.GLB_NODE(k));
        c.signs.push_back(el.GLB_SIGN(k));
        // The linear terms of a Taylor beam node are marked by its model.
        if (row.term() == 2 && row.taylor())
            c.kind = row.beam_linear() == BeamLinear::CLASSICAL ? SideKind::CLASSICAL : SideKind::TAYLOR;
    }
    if (c.kind == SideKind::LAGRANGE) {
        c.key = c.global_nodes;
        std::sort(c.key.begin(), c.key.end());
    } else if (c.global_nodes.size() >= 2) {
        c.key = {c.global_nodes[1]};
    }
    return c;
}

/// Whether side m must be tied to the reference r: Taylor members of
/// different frames (their linear terms differ), a Taylor and an LE member,
/// LE members of different frames. LE members of one frame (to the angle of
/// one member, kMemberAngle) and of different section meshes share what
/// their coincident section nodes share, and nothing more (a change of
/// section mesh along a member); of one section mesh whose nodes do not all
/// coincide (a section so large that the turn between the frames carries its
/// outer nodes beyond the merge distance), they are tied as at a joint.
bool needs_tie(const Candidate& m, const Candidate& r) {
    using MOD_DATA::ELEM_INFO;
    const bool lm = m.kind == SideKind::LAGRANGE, lr = r.kind == SideKind::LAGRANGE;
    if (lm != lr) return true;
    if (!lm) return true;
    if (!one_member_frames(ELEM_INFO(m.element).ROT_LOC, ELEM_INFO(r.element).ROT_LOC)) return true;
    return ELEM_INFO(m.element).EXP_ID == ELEM_INFO(r.element).EXP_ID;
}

/// The weights of the section's rigid functions 1, x', z' on each term of
/// the side: a Taylor side's terms 1, x', z' themselves (with the sign of
/// the element's term against the global node's); the functions of an LE
/// side's section mesh sum to 1 and interpolate x', z'.
std::vector<std::array<double, 3>> rigid_weights(const Candidate& c) {
    std::vector<std::array<double, 3>> w(c.global_nodes.size(), {0.0, 0.0, 0.0});
    if (c.kind != SideKind::LAGRANGE) {
        for (std::size_t t = 0; t < 3 && t < w.size(); ++t) w[t][t] = c.signs[t];
        return w;
    }
    const MOD_DATA::EXPANSION_RECORD& X = MOD_DATA::EXPANSION(MOD_DATA::ELEM_INFO(c.element).EXP_ID);
    for (std::size_t t = 0; t < w.size(); ++t) {
        const auto n = static_cast<int32_t>(t) + 1;
        w[t] = {1.0, X.EXP_NODES(n, 2), X.EXP_NODES(n, 4)};
    }
    return w;
}

/// The cell of a coordinate on a grid of the merge distance's order: points
/// that coincide lie in the same or a neighbouring cell.
constexpr double kJointCell = 1.0e-4;

int64_t cell_index(double x) {
    double q = std::floor(x / kJointCell);
    if (!(q > -1.0e18)) q = -1.0e18; // NaN too: such a point meets nothing
    if (!(q < 1.0e18)) q = 1.0e18;
    return static_cast<int64_t>(q);
}

using Cell = std::array<int64_t, 3>;

double distance2(const MOD_MATH::Vec3& a, const MOD_MATH::Vec3& b) {
    const double dx = a(1) - b(1), dy = a(2) - b(2), dz = a(3) - b(3);
    return dx * dx + dy * dy + dz * dz;
}

/// An element node of a beam.
struct At {
    int32_t element, node;
};

/// The joint of the element nodes `at` of one point, if their members need
/// one: its sides in element order, element nodes with the same unknowns
/// one side, its first element node the gathered one.
void add_joint(const std::vector<At>& at) {
    std::vector<Candidate> g;
    for (const At& a : at) g.push_back(candidate(a.element, a.node));
    std::vector<const Candidate*> sides;
    for (const Candidate& c : g) {
        bool known = false;
        for (const Candidate* s : sides)
            known = known || ((s->kind == SideKind::LAGRANGE) == (c.kind == SideKind::LAGRANGE) && s->key == c.key);
        if (!known) sides.push_back(&c);
    }
    std::vector<const Candidate*> tied{sides.front()};
    for (std::size_t k = 1; k < sides.size(); ++k)
        if (needs_tie(*sides[k], *sides.front())) tied.push_back(sides[k]);
    if (tied.size() < 2) return;
    BEAM_JOINTS::Joint j;
    j.point = g.front().at;
    j.first = static_cast<int32_t>(BEAM_JOINTS::SIDES.size());
    j.count = static_cast<int32_t>(tied.size());
    for (const Candidate* c : tied)
        BEAM_JOINTS::SIDES.push_back(
            {c->element, c->node, c->kind, c->global_nodes, MOD_DATA::ELEM_INFO(c->element).ROT_LOC, rigid_weights(*c)});
    BEAM_JOINTS::JOINTS.push_back(j);
}

} // namespace

std::vector<int32_t> coincident_groups(const std::vector<MOD_MATH::Vec3>& points) {
    std::vector<int32_t> group(points.size(), -1);
    std::vector<std::size_t> first; // per group: its first point
    std::map<Cell, std::vector<int32_t>> cells;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const MOD_MATH::Vec3& p = points[i];
        const Cell home{cell_index(p(1)), cell_index(p(2)), cell_index(p(3))};
        int32_t found = -1;
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const auto it = cells.find(Cell{home[0] + dx, home[1] + dy, home[2] + dz});
                    if (it == cells.end()) continue;
                    for (int32_t g : it->second)
                        if ((found < 0 || g < found) &&
                            distance2(points[first[static_cast<std::size_t>(g)]], p) < kMergeDistance2)
                            found = g;
                }
        if (found < 0) {
            found = static_cast<int32_t>(first.size());
            first.push_back(i);
            cells[home].push_back(found);
        }
        group[i] = found;
    }
    return group;
}

void find_beam_joints() {
    using namespace MOD_DATA;
    BEAM_JOINTS::reset();
    // The element nodes of beams, grouped by point.
    std::vector<At> nodes;
    std::vector<MOD_MATH::Vec3> points;
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        if (!is_beam_type(CONNECTIVITY(e, 1))) continue;
        const ELEM_INFO_TYPE& el = ELEM_INFO(e);
        for (int32_t n = 1; n <= el.N_NODES_ELE; ++n) {
            const int32_t kind = el.NODE(n).KIND;
            if (!taylor_kind(kind) && !lagrange_kind(kind)) continue;
            nodes.push_back({e, n});
            points.push_back(el.NODE(n).XYZ_GLB);
        }
    }
    const std::vector<int32_t> group = coincident_groups(points);
    std::vector<std::vector<At>> groups;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto g = static_cast<std::size_t>(group[i]);
        if (g >= groups.size()) groups.resize(g + 1);
        groups[g].push_back(nodes[i]);
    }
    for (const std::vector<At>& at : groups)
        if (at.size() >= 2) add_joint(at);
}

std::string beam_joint_note(int32_t g) {
    using namespace BEAM_JOINTS;
    for (const Joint& j : JOINTS)
        for (int32_t s = j.first; s < j.first + j.count; ++s) {
            const Side& side = SIDES[static_cast<std::size_t>(s)];
            if (std::find(side.global_nodes.begin(), side.global_nodes.end(), g) == side.global_nodes.end()) continue;
            return std::string(side.kind == SideKind::LAGRANGE ? ", A SECTION NODE" : ", A TAYLOR TERM") +
                   " OF ELEMENT " + std::to_string(side.element) + " AT THE BEAM JOINT AT X, Y, Z =" +
                   fmt::ES(j.point(1), 12, 4) + "," + fmt::ES(j.point(2), 12, 4) + "," + fmt::ES(j.point(3), 12, 4);
        }
    return {};
}

} // namespace zuno
