#include "struct/beam_joints.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"
#include "mod/row_store.hpp"
#include "struct/input_processing.hpp"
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

/// A tie is this many times the stiffness, on their own blocks, of the
/// softer of its sides against the motion it holds (its own, for the tie of
/// a side's terms of degree two and up): its flexibility and the rounding
/// it leaves are both about 1e-5 of the members' (a refined node's terms of
/// high degree carry little stiffness of their own, and a tie much stiffer
/// than the bending leaves rounding of that order on them).
constexpr double kTie = 1.0e4;
/// The same for a joint of classical members alone, whose sections do not
/// twist and whose rotations carry the whole bending of their members: its
/// flexibility and its rounding both stay near 1e-7 of the members'
/// bending (element length / member length and 1e7 x 1e-16 x member length
/// / element length).
constexpr double kClassicalTie = 1.0e7;

bool taylor_kind(int32_t kind) { return kind == 1 || kind == 11; }
bool lagrange_kind(int32_t kind) { return kind == 2 || kind == 12; }

/// An element node of a beam and what tells its side apart: the global node
/// of its term 2 (Taylor; the linear terms are shared only by members of one
/// frame) or its sorted global nodes (LE).
struct Candidate {
    int32_t element, node;
    MOD_MATH::Vec3 at;
    SideKind kind;
    std::vector<int32_t> global_nodes; ///< per term
    std::vector<int32_t> key;
};

Candidate candidate(int32_t e, int32_t n) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& el = ELEM_INFO(e);
    Candidate c{e, n, el.NODE(n).XYZ_GLB, SideKind::LAGRANGE, {}, {}};
    const Array2<double>& a = el.ASSEMBLY_INFO;
    for (int32_t k = 1; k <= el.N_ASB_NODES; ++k) {
        if (static_cast<int32_t>(a(k, 2)) != n) continue;
        c.global_nodes.push_back(el.GLB_NODE(k));
        // Column 12 marks the linear terms of a Taylor beam node: 1 classical, 2 refined.
        if (static_cast<int32_t>(a(k, 3)) == 2 && a(k, 7) == 1.0)
            c.kind = a(k, 12) == 1.0 ? SideKind::CLASSICAL : SideKind::TAYLOR;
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
/// LE members of different frames. LE members of one frame share what their
/// coincident section nodes share, and nothing more.
bool needs_tie(const Candidate& m, const Candidate& r) {
    const bool lm = m.kind == SideKind::LAGRANGE, lr = r.kind == SideKind::LAGRANGE;
    if (lm != lr) return true;
    if (!lm) return true;
    return !element_frames_agree(m.element, r.element);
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

} // namespace

void find_beam_joints() {
    using namespace MOD_DATA;
    BEAM_JOINTS::reset();
    // The element nodes of beams, grouped by point: each joins the first
    // group whose first node lies within the merge distance.
    struct At {
        int32_t element, node;
    };
    std::vector<std::vector<At>> groups;
    std::map<Cell, std::vector<int32_t>> cells;
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        if (!is_beam_type(CONNECTIVITY(e, 1))) continue;
        const ELEM_INFO_TYPE& el = ELEM_INFO(e);
        for (int32_t n = 1; n <= el.N_NODES_ELE; ++n) {
            const int32_t kind = el.NODE(n).KIND;
            if (!taylor_kind(kind) && !lagrange_kind(kind)) continue;
            const MOD_MATH::Vec3& p = el.NODE(n).XYZ_GLB;
            const Cell home{cell_index(p(1)), cell_index(p(2)), cell_index(p(3))};
            int32_t found = -1;
            for (int64_t dx = -1; dx <= 1; ++dx)
                for (int64_t dy = -1; dy <= 1; ++dy)
                    for (int64_t dz = -1; dz <= 1; ++dz) {
                        const auto it = cells.find(Cell{home[0] + dx, home[1] + dy, home[2] + dz});
                        if (it == cells.end()) continue;
                        for (int32_t g : it->second) {
                            const At& first = groups[static_cast<std::size_t>(g)].front();
                            if ((found < 0 || g < found) &&
                                distance2(ELEM_INFO(first.element).NODE(first.node).XYZ_GLB, p) < kMergeDistance2)
                                found = g;
                        }
                    }
            if (found < 0) {
                found = static_cast<int32_t>(groups.size());
                groups.emplace_back();
                cells[home].push_back(found);
            }
            groups[static_cast<std::size_t>(found)].push_back({e, n});
        }
    }
    // The sides of each point, in element order: element nodes with the same
    // unknowns are one side, its first element node the gathered one.
    for (const std::vector<At>& at : groups) {
        if (at.size() < 2) continue;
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
        if (tied.size() < 2) continue;
        BEAM_JOINTS::Joint j;
        j.point = g.front().at;
        j.first = static_cast<int32_t>(BEAM_JOINTS::SIDES.size());
        j.count = static_cast<int32_t>(tied.size());
        for (const Candidate* c : tied)
            BEAM_JOINTS::SIDES.push_back({c->element, c->node, c->kind, c->global_nodes});
        BEAM_JOINTS::JOINTS.push_back(j);
    }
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

// ---------------------------------------------------------------------------
// The ties
// ---------------------------------------------------------------------------

JointTies::JointTies() {
    using namespace MOD_DATA;
    const std::vector<BEAM_JOINTS::Side>& sides = BEAM_JOINTS::SIDES;
    if (sides.empty()) return;
    weights_.resize(sides.size());
    gathered_.resize(sides.size());
    for (std::size_t s = 0; s < sides.size(); ++s) {
        const BEAM_JOINTS::Side& side = sides[s];
        std::vector<std::array<double, 3>>& w = weights_[s];
        w.assign(side.global_nodes.size(), {0.0, 0.0, 0.0});
        if (side.kind != SideKind::LAGRANGE) {
            // The terms 1, x', z' themselves.
            for (std::size_t t = 0; t < 3 && t < w.size(); ++t) w[t][t] = 1.0;
        } else {
            // The section mesh's functions sum to 1 and interpolate x', z'.
            const EXPANSION_RECORD& X = EXPANSION(ELEM_INFO(side.element).EXP_ID);
            for (std::size_t t = 0; t < w.size(); ++t) {
                const auto n = static_cast<int32_t>(t) + 1;
                w[t] = {1.0, X.EXP_NODES(n, 2), X.EXP_NODES(n, 4)};
            }
        }
        lookup_.push_back({side.element, side.node, static_cast<int32_t>(s)});
    }
    std::sort(lookup_.begin(), lookup_.end());
}

int32_t JointTies::side_at(int32_t e, int32_t node) const {
    const std::array<int32_t, 3> key{e, node, -1};
    const auto it = std::lower_bound(lookup_.begin(), lookup_.end(), key);
    return it != lookup_.end() && (*it)[0] == e && (*it)[1] == node ? (*it)[2] : -1;
}

void JointTies::begin_side(int32_t side) {
    Gathered& g = gathered_[static_cast<std::size_t>(side)];
    g = Gathered{};
    const std::size_t terms = weights_[static_cast<std::size_t>(side)].size();
    g.dof.assign(terms, {0, 0, 0});
    g.moment.assign(terms, {0.0, 0.0, 0.0});
}

void JointTies::gather(int32_t side, int32_t tau, int32_t s, double f00, const MOD_MATH::Mat3& G0,
                       const int32_t (&dof)[3]) {
    Gathered& g = gathered_[static_cast<std::size_t>(side)];
    const std::vector<std::array<double, 3>>& w = weights_[static_cast<std::size_t>(side)];
    const auto t = static_cast<std::size_t>(tau - 1), u = static_cast<std::size_t>(s - 1);
    if (t >= w.size() || u >= w.size()) return;
    g.seen = true;
    for (int c = 0; c < 3; ++c) g.dof[t][static_cast<std::size_t>(c)] = dof[c];
    const std::array<double, 3>& ws = w[u];
    if (ws[0] == 0.0 && ws[1] == 0.0 && ws[2] == 0.0) return;
    for (std::size_t c = 0; c < 3; ++c) g.moment[t][c] += f00 * ws[c];
    const std::array<double, 3>& wt = w[t];
    for (int a = 0; a < 3; ++a) g.stretch[a] += wt[0] * ws[0] * f00 * G0.a[a][a];
    g.bend_x += wt[1] * ws[1] * f00 * G0.a[1][1];
    g.bend_z += wt[2] * ws[2] * f00 * G0.a[1][1];
}

namespace {

/// One unknown of a tie and its coefficients in the tied motion: the
/// rotation of the section (0..2) and the displacement of the joint point
/// (3..5), global components.
struct Coefficient {
    int32_t dof = 0;
    double c[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

/// A side's section as its tie needs it: its frame (global to local, rows
/// the local axes), its area and centroid (section axes) and the inverse of
/// its polar tensor about the centroid (section axes x', y', z').
struct SectionShape {
    MOD_MATH::Mat3 F;
    double A = 0.0, cx = 0.0, cz = 0.0;
    double Ji[3][3] = {};
    bool regular = false;
};

SectionShape section_shape(const BEAM_JOINTS::Side& side, const JointTies::Gathered& g,
                           const std::vector<std::array<double, 3>>& w) {
    SectionShape s;
    const MOD_MATH::Mat3& R = MOD_DATA::ELEM_INFO(side.element).ROT_LOC;
    s.F = R;
    // The moments of the rigid functions 1, x', z' against each other.
    double M[3][3] = {};
    for (std::size_t t = 0; t < g.moment.size(); ++t)
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q) M[p][q] += w[t][static_cast<std::size_t>(p)] * g.moment[t][static_cast<std::size_t>(q)];
    s.A = M[0][0];
    if (!(s.A > 0.0)) return s;
    s.cx = M[0][1] / s.A;
    s.cz = M[0][2] / s.A;
    const double sxx = M[1][1] - s.A * s.cx * s.cx, szz = M[2][2] - s.A * s.cz * s.cz;
    const double sxz = M[1][2] - s.A * s.cx * s.cz;
    const double det = sxx * szz - sxz * sxz;
    if (!(det > 0.0) || !(sxx + szz > 0.0)) return s;
    // J^-1 in the section axes: [[szz, 0, -sxz], [0, sxx + szz, 0], [-sxz, 0, sxx]]^-1.
    s.Ji[0][0] = sxx / det;
    s.Ji[0][2] = s.Ji[2][0] = sxz / det;
    s.Ji[1][1] = 1.0 / (sxx + szz);
    s.Ji[2][2] = szz / det;
    s.regular = true;
    return s;
}

/// The rigid motion nearest to the displacement of terms `first` .. of a
/// side over its section: per unknown, its rotation about the centroid,
/// J^-1 of the integral of r x u (rows 0..2), and its share of the mean
/// displacement (row 3, the same for the three components of a term), the
/// unknowns three a term, x, y, z; a term whose integral and first moments
/// vanish moves nothing on average and is left out.
std::vector<Coefficient> nearest_rigid_motion(const SectionShape& s, const JointTies::Gathered& g, std::size_t first) {
    std::vector<Coefficient> out;
    const auto& F = s.F.a;
    for (std::size_t t = first; t < g.moment.size(); ++t) {
        const double a = g.moment[t][1] - s.cx * g.moment[t][0];
        const double b = g.moment[t][2] - s.cz * g.moment[t][0];
        const double m = g.moment[t][0] / s.A;
        if (a == 0.0 && b == 0.0 && m == 0.0) continue;
        // r x u of a term with first moments (a, 0, b), in the member's axes.
        const double B[3][3] = {{0.0, -b, 0.0}, {b, 0.0, -a}, {0.0, a, 0.0}};
        double L[3][3]; // J^-1 B
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) L[i][j] = s.Ji[i][0] * B[0][j] + s.Ji[i][1] * B[1][j] + s.Ji[i][2] * B[2][j];
        for (int c = 0; c < 3; ++c) { // global component c of the term's displacement
            Coefficient k;
            k.dof = g.dof[t][static_cast<std::size_t>(c)];
            for (int i = 0; i < 3; ++i) {
                double li = 0.0; // local rotation i per unit of u_c
                for (int j = 0; j < 3; ++j) li += L[i][j] * F[j][c];
                for (int r = 0; r < 3; ++r) k.c[r] += F[i][r] * li;
            }
            k.c[3] = m;
            out.push_back(k);
        }
    }
    return out;
}

/// The rigid motion of a side at the joint point (rotation rows 0..2,
/// displacement rows 3..5, global axes). A Taylor side: the rotation of its
/// linear terms, from their axial components z' (y'.u2) - x' (y'.u3) and,
/// where the section twists, the twist y' (x'.u3 - z'.u2) / 2, the
/// antisymmetric part of their in-plane components; the displacement of
/// term 1. An LE side: the rigid motion nearest to its section nodes'
/// displacement, carried from the centroid c to the joint point: d = t - theta x c.
std::vector<Coefficient> rigid_motion(const BEAM_JOINTS::Side& side, const JointTies::Gathered& g, const SectionShape& s) {
    std::vector<Coefficient> out;
    const auto& F = s.F.a;
    if (side.kind != SideKind::LAGRANGE) {
        if (g.dof.size() < 3) return out;
        const bool twists = side.kind == SideKind::TAYLOR;
        for (int term = 1; term <= 2; ++term) { // terms 2 (x') and 3 (z')
            for (int b = 0; b < 3; ++b) {
                Coefficient k;
                k.dof = g.dof[static_cast<std::size_t>(term)][static_cast<std::size_t>(b)];
                for (int a = 0; a < 3; ++a) {
                    k.c[a] = term == 1 ? F[2][a] * F[1][b] : -(F[0][a] * F[1][b]);
                    if (twists) k.c[a] += term == 1 ? -(0.5 * (F[1][a] * F[2][b])) : 0.5 * (F[1][a] * F[0][b]);
                }
                out.push_back(k);
            }
        }
        for (int b = 0; b < 3; ++b) {
            Coefficient k;
            k.dof = g.dof[0][static_cast<std::size_t>(b)];
            k.c[3 + b] = 1.0;
            out.push_back(k);
        }
        return out;
    }
    if (!s.regular) return out;
    // The centroid's offset from the joint point, global axes.
    double c[3];
    for (int r = 0; r < 3; ++r) c[r] = F[0][r] * s.cx + F[2][r] * s.cz;
    const std::vector<Coefficient> nearest = nearest_rigid_motion(s, g, 0);
    for (std::size_t i = 0; i < nearest.size(); ++i) {
        const Coefficient& n = nearest[i];
        Coefficient k;
        k.dof = n.dof;
        // The unknowns come three a term: component i % 3.
        const std::size_t comp = i % 3;
        for (int r = 0; r < 3; ++r) k.c[r] = n.c[r];
        k.c[3 + comp] = n.c[3];
        // d = t - theta x c.
        k.c[3] -= n.c[1] * c[2] - n.c[2] * c[1];
        k.c[4] -= n.c[2] * c[0] - n.c[0] * c[2];
        k.c[5] -= n.c[0] * c[1] - n.c[1] * c[0];
        out.push_back(k);
    }
    return out;
}

/// Adds the penalty p_rotation |sum_i k_i,rot u_i|^2 + p_displacement
/// |sum_i k_i,disp u_i|^2 into the open row store.
void add_penalty(const std::vector<Coefficient>& k, double p_rotation, double p_displacement) {
    for (std::size_t i = 0; i < k.size(); ++i)
        for (std::size_t j = 0; j < k.size(); ++j) {
            const double* a = k[i].c;
            const double* b = k[j].c;
            double v = p_rotation * (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
            if (p_displacement != 0.0) v += p_displacement * (a[3] * b[3] + a[4] * b[4] + a[5] * b[5]);
            ASSEMBLY_NUC_ENTRY(k[i].dof, k[j].dof, v);
        }
}

/// The coefficients of side m's motion less side r's, an unknown that both
/// hold (a section node the two share) once.
std::vector<Coefficient> difference(const std::vector<Coefficient>& m, const std::vector<Coefficient>& r) {
    std::vector<Coefficient> out = m;
    std::unordered_map<int32_t, std::size_t> at;
    for (std::size_t i = 0; i < out.size(); ++i) at.emplace(out[i].dof, i);
    for (const Coefficient& k : r) {
        auto [it, fresh] = at.emplace(k.dof, out.size());
        if (fresh) {
            Coefficient n;
            n.dof = k.dof;
            out.push_back(n);
        }
        Coefficient& o = out[it->second];
        for (int q = 0; q < 6; ++q) o.c[q] -= k.c[q];
    }
    return out;
}

/// The stiffness of a side's own block against a rigid rotation of its
/// section (the larger bending) and against a rigid translation.
double bending_of(const JointTies::Gathered& g) { return std::max(std::fabs(g.bend_x), std::fabs(g.bend_z)); }
double stretch_of(const JointTies::Gathered& g) {
    return std::max({std::fabs(g.stretch[0]), std::fabs(g.stretch[1]), std::fabs(g.stretch[2])});
}

} // namespace

void JointTies::add_ties() {
    using namespace BEAM_JOINTS;
    for (const Joint& j : JOINTS) {
        const auto ref = static_cast<std::size_t>(j.first);
        std::vector<SectionShape> shapes;
        std::vector<std::vector<Coefficient>> motion;
        for (int32_t s = j.first; s < j.first + j.count && gathered_[static_cast<std::size_t>(s)].seen; ++s) {
            const auto k = static_cast<std::size_t>(s);
            shapes.push_back(section_shape(SIDES[k], gathered_[k], weights_[k]));
            motion.push_back(rigid_motion(SIDES[k], gathered_[k], shapes.back()));
        }
        // A member without stiffness of its own is tied to nothing.
        if (motion.size() != static_cast<std::size_t>(j.count)) continue;
        // The points whose displacement the ties already hold equal to the
        // reference's: Taylor members share their term 1.
        auto carrier = [&](std::size_t k) -> int64_t {
            const Side& s = SIDES[k];
            return s.kind == SideKind::LAGRANGE ? -static_cast<int64_t>(k) - 1 : s.global_nodes.front();
        };
        std::vector<int64_t> held{carrier(ref)};
        for (int32_t s = j.first + 1; s < j.first + j.count; ++s) {
            const auto k = static_cast<std::size_t>(s);
            const Side& m = SIDES[k];
            const Side& r = SIDES[ref];
            const bool taylor_pair = m.kind != SideKind::LAGRANGE && r.kind != SideKind::LAGRANGE;
            const double bending = std::min(bending_of(gathered_[k]), bending_of(gathered_[ref]));
            const double stretch = std::min(stretch_of(gathered_[k]), stretch_of(gathered_[ref]));
            const double factor = m.kind == SideKind::CLASSICAL && r.kind == SideKind::CLASSICAL ? kClassicalTie : kTie;
            double p_displacement = 0.0;
            if (!taylor_pair && std::find(held.begin(), held.end(), carrier(k)) == held.end()) {
                held.push_back(carrier(k));
                p_displacement = kTie * stretch;
            }
            // A pair of Taylor sides holds the rotations alone: their
            // displacement rows stay out of the difference.
            std::vector<Coefficient> own = motion[k - ref], other = motion[0];
            if (taylor_pair) {
                own.resize(own.size() - 3);
                other.resize(other.size() - 3);
            }
            std::vector<Coefficient> tie = difference(own, other);
            // Without a displacement tie, the rows of the displacement stay out.
            if (p_displacement == 0.0)
                for (Coefficient& c : tie) c.c[3] = c.c[4] = c.c[5] = 0.0;
            add_penalty(tie, factor * bending, p_displacement);
        }
        // A refined Taylor side's terms of degree two and up move the section
        // by no rigid motion of their own.
        for (int32_t s = j.first; s < j.first + j.count; ++s) {
            const auto k = static_cast<std::size_t>(s);
            if (SIDES[k].kind != SideKind::TAYLOR || gathered_[k].moment.size() <= 3 || !shapes[k - ref].regular) continue;
            const Gathered& g = gathered_[k];
            const double bending = bending_of(g), stretch = stretch_of(g);
            std::vector<Coefficient> higher = nearest_rigid_motion(shapes[k - ref], g, 3);
            // The mean couples equal components only: one row per component.
            std::vector<Coefficient> k3;
            for (std::size_t i = 0; i < higher.size(); ++i) {
                Coefficient c = higher[i];
                const double mean = c.c[3];
                c.c[3] = c.c[4] = c.c[5] = 0.0;
                c.c[3 + i % 3] = mean;
                k3.push_back(c);
            }
            add_penalty(k3, kTie * bending, kTie * stretch);
        }
    }
}

} // namespace zuno
