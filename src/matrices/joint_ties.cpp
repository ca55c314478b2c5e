// The ties of the joints of beam members in the stiffness (see joint_ties.hpp).
#include "matrices/joint_ties.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "mod/row_store.hpp"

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

} // namespace

JointTies::JointTies(const std::vector<BEAM_JOINTS::Joint>& joints, const std::vector<BEAM_JOINTS::Side>& sides)
    : joints_(joints), sides_(sides) {
    if (sides.empty()) return;
    gathered_.resize(sides.size());
    for (std::size_t s = 0; s < sides.size(); ++s)
        lookup_.push_back({sides[s].element, sides[s].node, static_cast<int32_t>(s)});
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
    const std::size_t terms = sides_[static_cast<std::size_t>(side)].rigid_weights.size();
    g.dof.assign(terms, {0, 0, 0});
    g.moment.assign(terms, {0.0, 0.0, 0.0});
}

void JointTies::gather(int32_t side, int32_t tau, int32_t s, double f00, const MOD_MATH::Mat3& G0,
                       const int32_t (&dof)[3]) {
    Gathered& g = gathered_[static_cast<std::size_t>(side)];
    const std::vector<std::array<double, 3>>& w = sides_[static_cast<std::size_t>(side)].rigid_weights;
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

SectionShape section_shape(const BEAM_JOINTS::Side& side, const JointTies::Gathered& g) {
    SectionShape s;
    s.F = side.frame;
    const std::vector<std::array<double, 3>>& w = side.rigid_weights;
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

/// The sides of one joint as its ties see them, the reference first: what
/// their visits gave, their sections and their rigid motions.
struct JointSides {
    std::vector<const BEAM_JOINTS::Side*> side;
    std::vector<const JointTies::Gathered*> gathered;
    std::vector<SectionShape> shape;
    std::vector<std::vector<Coefficient>> motion;
};

/// One joint's ties held apart: the rows of C (their entries by unknown)
/// with their weights, and the unknowns that fix its sides' rigid motions.
struct ApartJoint {
    std::vector<std::vector<std::pair<int32_t, double>>> rows;
    std::vector<double> weights;
    std::vector<int32_t> fixing; // ascending, each once
};

/// The rows q (0..5) of `tie` with a weight above zero, into `out`.
void add_rows(const std::vector<Coefficient>& tie, double p_rotation, double p_displacement, ApartJoint& out) {
    for (int q = 0; q < 6; ++q) {
        const double weight = q < 3 ? p_rotation : p_displacement;
        if (!(weight > 0.0) || !std::isfinite(weight)) continue;
        std::vector<std::pair<int32_t, double>> row;
        for (const Coefficient& k : tie)
            if (k.dof > 0) row.emplace_back(k.dof, k.c[q]);
        out.rows.push_back(std::move(row));
        out.weights.push_back(weight);
    }
}

/// Ties the rigid motion of every side but the reference to the
/// reference's: their rotations, and the displacement of the joint point
/// where the two do not share it already (Taylor members share their term
/// 1; a side's displacement is tied once). With `apart`, the ties' rows go
/// there instead of their penalty into the store.
void tie_to_reference(const JointSides& js, ApartJoint* apart) {
    // The points whose displacement the ties already hold equal to the
    // reference's: Taylor members share their term 1.
    auto carrier = [&](std::size_t k) -> int64_t {
        const BEAM_JOINTS::Side& s = *js.side[k];
        return s.kind == SideKind::LAGRANGE ? -static_cast<int64_t>(k) - 1 : s.global_nodes.front();
    };
    std::vector<int64_t> held{carrier(0)};
    const BEAM_JOINTS::Side& r = *js.side[0];
    const JointTies::Gathered& gr = *js.gathered[0];
    for (std::size_t k = 1; k < js.side.size(); ++k) {
        const BEAM_JOINTS::Side& m = *js.side[k];
        const JointTies::Gathered& gm = *js.gathered[k];
        const bool taylor_pair = m.kind != SideKind::LAGRANGE && r.kind != SideKind::LAGRANGE;
        const double bending = std::min(bending_of(gm), bending_of(gr));
        const double stretch = std::min(stretch_of(gm), stretch_of(gr));
        const double factor = m.kind == SideKind::CLASSICAL && r.kind == SideKind::CLASSICAL ? kClassicalTie : kTie;
        double p_displacement = 0.0;
        if (!taylor_pair && std::find(held.begin(), held.end(), carrier(k)) == held.end()) {
            held.push_back(carrier(k));
            p_displacement = kTie * stretch;
        }
        // A pair of Taylor sides holds the rotations alone: their
        // displacement rows stay out of the difference.
        std::vector<Coefficient> own = js.motion[k], other = js.motion[0];
        if (taylor_pair) {
            own.resize(own.size() - 3);
            other.resize(other.size() - 3);
        }
        std::vector<Coefficient> tie = difference(own, other);
        // Without a displacement tie, the rows of the displacement stay out.
        if (p_displacement == 0.0)
            for (Coefficient& c : tie) c.c[3] = c.c[4] = c.c[5] = 0.0;
        if (apart != nullptr) add_rows(tie, factor * bending, p_displacement, *apart);
        else add_penalty(tie, factor * bending, p_displacement);
    }
}

/// Holds a refined Taylor side's terms of degree two and up to no rigid
/// motion of the section of their own, on every side of the joint.
void hold_higher_terms(const JointSides& js) {
    for (std::size_t k = 0; k < js.side.size(); ++k) {
        const JointTies::Gathered& g = *js.gathered[k];
        if (js.side[k]->kind != SideKind::TAYLOR || g.moment.size() <= 3 || !js.shape[k].regular) continue;
        const double bending = bending_of(g), stretch = stretch_of(g);
        std::vector<Coefficient> higher = nearest_rigid_motion(js.shape[k], g, 3);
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

/// The unknowns that fix a side's rigid motion: the components of its
/// terms 1 to 3 (Taylor), or of three section nodes far apart among those
/// its tie holds (LE: the node farthest from the centroid, the node
/// farthest from that one, and the node farthest from the line of the two).
std::vector<int32_t> fixing_unknowns(const BEAM_JOINTS::Side& side, const JointTies::Gathered& g,
                                     const SectionShape& s) {
    std::vector<std::size_t> terms;
    if (side.kind != SideKind::LAGRANGE) {
        for (std::size_t t = 0; t < 3 && t < g.dof.size(); ++t) terms.push_back(t);
    } else {
        const std::vector<std::array<double, 3>>& w = side.rigid_weights;
        const std::size_t none = w.size();
        auto held = [&](std::size_t t) { return t < g.dof.size() && g.moment[t][0] != 0.0 && g.dof[t][0] > 0; };
        auto d2 = [&](std::size_t t, double x, double z) {
            const double dx = w[t][1] - x, dz = w[t][2] - z;
            return dx * dx + dz * dz;
        };
        std::size_t a = none, b = none, c = none;
        for (std::size_t t = 0; t < none; ++t)
            if (held(t) && (a == none || d2(t, s.cx, s.cz) > d2(a, s.cx, s.cz))) a = t;
        if (a == none) return {};
        for (std::size_t t = 0; t < none; ++t)
            if (held(t) && (b == none || d2(t, w[a][1], w[a][2]) > d2(b, w[a][1], w[a][2]))) b = t;
        const double ux = w[b][1] - w[a][1], uz = w[b][2] - w[a][2];
        double best = -1.0;
        for (std::size_t t = 0; t < none; ++t) {
            const double off = std::fabs(ux * (w[t][2] - w[a][2]) - uz * (w[t][1] - w[a][1]));
            if (held(t) && off > best) {
                best = off;
                c = t;
            }
        }
        terms = {a, b, c};
    }
    std::vector<int32_t> out;
    for (const std::size_t t : terms)
        for (const int32_t d : g.dof[t])
            if (d > 0) out.push_back(d);
    return out;
}

/// The joints' rows into `apart`: joints that share a fixing unknown make
/// one group; every row of a group holds the group's fixing unknowns, with
/// the coefficient 0 where they are not its own.
void gather_apart(const std::vector<ApartJoint>& joints, MOD_MATRICES::TIE_PART& apart) {
    const std::size_t nj = joints.size();
    std::vector<std::size_t> root(nj);
    for (std::size_t j = 0; j < nj; ++j) root[j] = j;
    auto find = [&root](std::size_t j) {
        while (root[j] != j) j = root[j] = root[root[j]];
        return j;
    };
    std::map<int32_t, std::size_t> owner;
    for (std::size_t j = 0; j < nj; ++j)
        for (const int32_t u : joints[j].fixing) {
            const auto [it, fresh] = owner.emplace(u, j);
            if (!fresh) {
                const std::size_t a = find(it->second), b = find(j);
                if (a != b) root[std::max(a, b)] = std::min(a, b);
            }
        }
    for (std::size_t g = 0; g < nj; ++g) {
        if (find(g) != g) continue;
        std::vector<int32_t> fixing;
        for (std::size_t j = g; j < nj; ++j)
            if (find(j) == g) fixing.insert(fixing.end(), joints[j].fixing.begin(), joints[j].fixing.end());
        std::sort(fixing.begin(), fixing.end());
        fixing.erase(std::unique(fixing.begin(), fixing.end()), fixing.end());
        for (std::size_t j = g; j < nj; ++j) {
            if (find(j) != g) continue;
            for (std::size_t r = 0; r < joints[j].rows.size(); ++r) {
                std::vector<std::pair<int32_t, double>> row = joints[j].rows[r];
                for (const int32_t u : fixing) row.emplace_back(u, 0.0);
                std::stable_sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
                for (std::size_t k = 0; k < row.size();) {
                    double v = 0.0;
                    std::size_t e = k;
                    for (; e < row.size() && row[e].first == row[k].first; ++e) v += row[e].second;
                    apart.COL.push_back(row[k].first);
                    apart.VAL.push_back(v);
                    k = e;
                }
                apart.START.push_back(static_cast<int32_t>(apart.COL.size()));
                apart.W.push_back(joints[j].weights[r]);
            }
        }
        apart.GROUP.push_back(apart.rows());
        apart.FIXING.insert(apart.FIXING.end(), fixing.begin(), fixing.end());
        apart.FIXING_START.push_back(static_cast<int32_t>(apart.FIXING.size()));
    }
}

} // namespace

void JointTies::add_ties(MOD_MATRICES::TIE_PART* apart) {
    std::vector<ApartJoint> held_apart;
    for (const BEAM_JOINTS::Joint& j : joints_) {
        JointSides js;
        for (int32_t s = j.first; s < j.first + j.count && gathered_[static_cast<std::size_t>(s)].seen; ++s) {
            const auto k = static_cast<std::size_t>(s);
            js.side.push_back(&sides_[k]);
            js.gathered.push_back(&gathered_[k]);
            js.shape.push_back(section_shape(sides_[k], gathered_[k]));
            js.motion.push_back(rigid_motion(sides_[k], gathered_[k], js.shape.back()));
        }
        // A member without stiffness of its own is tied to nothing.
        if (js.motion.size() != static_cast<std::size_t>(j.count)) continue;
        // The ties of a joint with an LE side go apart where the caller
        // takes them so: each of their rows holds every node of the section.
        bool lagrange = false;
        for (const BEAM_JOINTS::Side* s : js.side) lagrange = lagrange || s->kind == SideKind::LAGRANGE;
        ApartJoint here;
        const bool apart_here = apart != nullptr && lagrange;
        if (apart_here)
            for (std::size_t k = 0; k < js.side.size(); ++k) {
                const std::vector<int32_t> f = fixing_unknowns(*js.side[k], *js.gathered[k], js.shape[k]);
                here.fixing.insert(here.fixing.end(), f.begin(), f.end());
            }
        tie_to_reference(js, apart_here ? &here : nullptr);
        if (apart_here && !here.rows.empty()) {
            std::sort(here.fixing.begin(), here.fixing.end());
            here.fixing.erase(std::unique(here.fixing.begin(), here.fixing.end()), here.fixing.end());
            held_apart.push_back(std::move(here));
        }
        hold_higher_terms(js);
    }
    if (apart != nullptr) gather_apart(held_apart, *apart);
}

} // namespace zuno
