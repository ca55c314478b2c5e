#pragma once
// A frame stiffness solution written independently of the program: 12-unknown
// beam elements, Euler-Bernoulli or Timoshenko, the exact Timoshenko
// interpolation for their stiffness and consistent mass (rotary inertia
// included), members that twist with G J or hold their rotation about their
// own axis at zero; and the program's input for the same frame.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "main/turned_models.hpp"

extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
                       int* info);
extern "C" void dsygv_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* b, const int* ldb, double* w, double* work, const int* lwork, int* info);

namespace zuno::test::frames {

inline Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec scale(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline Vec unit(const Vec& a) { return scale(a, 1.0 / std::sqrt(dot(a, a))); }
/// A unit vector normal to d, from the hint h.
inline Vec normal_to(const Vec& d, const Vec& h) { return unit(sub(h, scale(d, dot(h, d)))); }

/// The versor that gives a beam along d the section axis z' = t: the frame
/// mirrors the versor across the plane of the axis and of global z carried
/// along by the shortest turn of global y onto the axis (docs/conventions.md).
inline Vec versor_for(const Vec& d, const Vec& t) {
    const Vec y{0, 1, 0};
    Vec axis = cross(y, d);
    const double s = std::sqrt(dot(axis, axis)), c = dot(y, d);
    if (s < 1e-13) axis = {0, 0, 1};
    else axis = scale(axis, 1.0 / s);
    // The turn Q carrying y onto d; the mirror plane holds d and Q z.
    auto turn_by = [&](const Vec& v, double sign) {
        const double cs = c, sn = sign * (s < 1e-13 ? 0.0 : s);
        return add(add(scale(v, cs), scale(cross(axis, v), sn)), scale(axis, dot(axis, v) * (1 - cs)));
    };
    Vec w = turn_by(t, -1.0); // Q^T t
    w[0] = -w[0];
    return turn_by(w, 1.0);
}

/// Saint-Venant's torsion constant of a b by h rectangle (its series).
inline double saint_venant_torsion(double b, double h) {
    const double a = std::max(b, h), t = std::min(b, h);
    double s = 0.0;
    for (int k = 1; k < 200; k += 2) s += std::tanh(k * M_PI * a / (2 * t)) / std::pow(k, 5);
    return a * t * t * t / 3 * (1 - 192 * t / (std::pow(M_PI, 5) * a) * s);
}

struct Member {
    int a, b;       ///< end points
    Vec t;          ///< its section axis z', normal to the member (a principal axis)
    double J = 0.0; ///< its torsion constant where it differs from the section's (0: the section's)
    double shear = 0.0; ///< its shear factor where it differs from the section's (0: the section's)
    bool holds_twist = false; ///< it holds its rotation about its own axis at zero (a classical member)
};

/// The members' section and material: a rectangle `width` along x' and
/// `height` along z' (or the figures of another section: area A, second
/// moments Ix about x' and Iz about z', where given); `J` the torsion
/// constant of a member that twists (0: the members hold their rotation
/// about their own axis at zero, as classical members do) and `shear` the
/// shear factor of Timoshenko members; the centroid's offset (ox, oz) from
/// the members' axis through their end points, along x' and z' (a rigid
/// link joins it to the axis); `Gamma` the warping constant of a
/// thin-walled member that resists nonuniform twist (0: none).
struct Section {
    double E = 2.0e11, nu = 0.3, rho = 7800.0, width = 0.02, height = 0.012;
    double J = 0.0, shear = 1.0;
    double ox = 0.0, oz = 0.0;
    double A = 0.0, Ix = 0.0, Iz = 0.0;
    double Gamma = 0.0;
    /// The rectangle turned by this many degrees in the section plane
    /// (counter-clockwise, x' to the right and z' up): its principal axes
    /// are the members' x', z' turned alike.
    double turn = 0.0;
    /// With warping: held at the joints (the members' warping zero there, a
    /// welded joint that holds it) or free there (each member's own).
    bool warping_held_at_joints = false;
};

/// A frame: its points, members, clamped points (each clamped on the plane
/// normal to the member that ends there) and point forces.
struct Frame {
    const char* name;
    std::vector<Vec> points;
    std::vector<Member> members;
    std::vector<std::array<int, 2>> clamps; ///< point, member
    std::vector<std::pair<int, Vec>> forces;
    int stress_member;        ///< the member of the stress probe
    double stress_at;         ///< its position along the member, 0 to 1
    double stress_x, stress_z; ///< its section coordinates
    Section section{};
};


inline Vec member_axis(const Frame& f, const Member& m) { return unit(sub(f.points[static_cast<std::size_t>(m.b)], f.points[static_cast<std::size_t>(m.a)])); }

/// The global position of the stress probe.
inline Vec stress_point(const Frame& f) {
    const Member& m = f.members[static_cast<std::size_t>(f.stress_member)];
    const Vec d = member_axis(f, m), x = cross(d, m.t);
    const Vec& a = f.points[static_cast<std::size_t>(m.a)];
    const Vec p = add(a, scale(sub(f.points[static_cast<std::size_t>(m.b)], a), f.stress_at));
    return add(p, add(scale(x, f.stress_x), scale(m.t, f.stress_z)));
}

/// The principal axis z' of member m's section: its t, turned with the section.
inline Vec principal_axis(const Frame& f, const Member& m) {
    if (f.section.turn == 0.0) return m.t;
    const double a = f.section.turn * M_PI / 180.0;
    return add(scale(cross(member_axis(f, m), m.t), -std::sin(a)), scale(m.t, std::cos(a)));
}

/// The program's input for frame f: Taylor nodes of `order`, or of
/// orders[k] on the nodes member k makes where given; the members in
/// `own_start` start on a node of their own (a joint of nodes of different
/// orders).
inline BeamModel program_model(const Frame& f, int order, const std::vector<int>& orders = {},
                               const std::vector<int>& own_start = {}) {
    BeamModel m;
    m.order = order;
    m.width = f.section.width;
    m.height = f.section.height;
    m.off_x = f.section.ox;
    m.off_z = f.section.oz;
    m.E = f.section.E;
    m.nu = f.section.nu;
    m.rho = f.section.rho;
    if (f.section.turn != 0.0)
        m.mesh = SectionMesh::of({{-m.width / 2, m.width / 2, -m.height / 2, m.height / 2}}, std::max(m.width, m.height))
                     .turned(f.section.turn);
    for (std::size_t k = 0; k < f.members.size(); ++k) {
        const Member& b = f.members[k];
        const Vec d = member_axis(f, b);
        const bool own = std::find(own_start.begin(), own_start.end(), static_cast<int>(k)) != own_start.end();
        m.member(f.points[static_cast<std::size_t>(b.a)], f.points[static_cast<std::size_t>(b.b)], 10,
                 versor_for(d, b.t), own);
    }
    if (!orders.empty()) {
        const std::vector<int> made = m.node_member;
        m.kinematics = [made, orders](int k) {
            return "TE " + std::to_string(orders[static_cast<std::size_t>(made[static_cast<std::size_t>(k - 1)])]);
        };
    }
    for (const auto& [p, mb] : f.clamps) {
        const Vec n = member_axis(f, f.members[static_cast<std::size_t>(mb)]);
        m.bc.push_back(clamp_plane(n, -dot(n, f.points[static_cast<std::size_t>(p)])));
    }
    for (const auto& [p, F] : f.forces) m.bc.push_back(force(f.points[static_cast<std::size_t>(p)], F));
    for (const auto& [p, F] : f.forces) m.probes.push_back(f.points[static_cast<std::size_t>(p)]);
    m.probes.push_back(stress_point(f));
    return m;
}

// ---------------------------------------------------------------------------
// The reference: a frame of 12-unknown beam elements
// ---------------------------------------------------------------------------

/// Exact Timoshenko interpolation of one bending plane on [0, L] at xi in
/// [0, 1] (phi = 12 EI / (G A L^2); 0: Euler-Bernoulli's Hermite
/// functions): deflection w, rotation r and their x derivatives, for the
/// nodal values (w1, r1, w2, r2), r = w' - shear strain.
struct Plane {
    double w[4], r[4], dw[4], dr[4];
    Plane(double xi, double L, double phi) {
        const double c = 1.0 / (1.0 + phi), x2 = xi * xi, x3 = x2 * xi;
        const double W[4] = {2 * x3 - 3 * x2 - phi * xi + 1 + phi, L * (x3 - (2 + phi / 2) * x2 + (1 + phi / 2) * xi),
                             -2 * x3 + 3 * x2 + phi * xi, L * (x3 - (1 - phi / 2) * x2 - (phi / 2) * xi)};
        const double DW[4] = {6 * x2 - 6 * xi - phi, L * (3 * x2 - 2 * (2 + phi / 2) * xi + 1 + phi / 2),
                              -6 * x2 + 6 * xi + phi, L * (3 * x2 - 2 * (1 - phi / 2) * xi - phi / 2)};
        const double Rr[4] = {6 / L * (x2 - xi), 3 * x2 - (4 + phi) * xi + 1 + phi, -6 / L * (x2 - xi),
                              3 * x2 - (2 - phi) * xi};
        const double DR[4] = {6 / L * (2 * xi - 1), 6 * xi - (4 + phi), -6 / L * (2 * xi - 1), 6 * xi - (2 - phi)};
        for (int k = 0; k < 4; ++k) {
            w[k] = c * W[k];
            dw[k] = c * DW[k] / L;
            r[k] = c * Rr[k];
            dr[k] = c * DR[k] / L;
        }
    }
};

/// Gauss points and weights on [0, 1], six of them (exact to degree 11).
inline const std::array<std::pair<double, double>, 6>& gauss6() {
    static const std::array<std::pair<double, double>, 6> g = [] {
        const double x[6] = {-0.9324695142031521, -0.6612093864662645, -0.2386191860831969,
                             0.2386191860831969,  0.6612093864662645,  0.9324695142031521};
        const double w[6] = {0.1713244923791704, 0.3607615730481386, 0.4679139345726910,
                             0.4679139345726910, 0.3607615730481386, 0.1713244923791704};
        std::array<std::pair<double, double>, 6> r;
        for (int k = 0; k < 6; ++k) r[static_cast<std::size_t>(k)] = {(x[k] + 1) / 2, w[k] / 2};
        return r;
    }();
    return g;
}

/// The reference solution: displacements and rotations of every node (6
/// per node, global axes), the first frequencies and their modes.
struct Reference {
    std::vector<Vec> points;
    struct Element {
        int i, j;
        Vec d, t;
        double J;     ///< torsion constant
        double shear; ///< shear factor
        int wi = -1, wj = -1; ///< the warping unknowns of its ends (-1: held)
    };
    std::vector<Element> elements;
    std::vector<double> u;     ///< static solution, 6 per node
    std::vector<double> freq;  ///< hertz
    std::vector<std::vector<double>> modes; ///< 6 per node
    Section sec;
    double G = 0, A = 0, Ix = 0, Iz = 0;
    bool timoshenko = false;

    /// Local axes of an element (e1 along it, e2 = -x', e3 = z') and the
    /// stiffness and mass in them, unknowns (u, r) at each end.
    void local(const Element& e, double K[12][12], double M[12][12]) const {
        const double L = std::sqrt(dot(sub(points[static_cast<std::size_t>(e.j)], points[static_cast<std::size_t>(e.i)]),
                                       sub(points[static_cast<std::size_t>(e.j)], points[static_cast<std::size_t>(e.i)])));
        for (int a = 0; a < 12; ++a)
            for (int b = 0; b < 12; ++b) K[a][b] = M[a][b] = 0.0;
        const double ka = sec.E * A / L, ma = sec.rho * A * L / 6;
        const double shear = e.shear;
        K[0][0] = K[6][6] = ka;
        K[0][6] = K[6][0] = -ka;
        M[0][0] = M[6][6] = 2 * ma;
        M[0][6] = M[6][0] = ma;
        // Twist about e1: G J / L, and the polar inertia of the section.
        // (Where the section warps, twist is the Vlasov element's, warping_torsion.)
        const double kt = sec.Gamma > 0.0 ? 0.0 : G * e.J / L, mt = sec.rho * (Ix + Iz) * L / 6;
        if (sec.J > 0.0) {
            K[3][3] = K[9][9] = kt;
            K[3][9] = K[9][3] = -kt;
            M[3][3] = M[9][9] = 2 * mt;
            M[3][9] = M[9][3] = mt;
        }
        // Plane 1-2 (deflection along e2, rotation about e3 = z': bending
        // stiffness E I about z'); plane 1-3 (deflection along e3, rotation
        // about e2, whose sense is opposite to the slope: its sign turned).
        struct P {
            double I;
            int dofs[4];
            double sign;
        };
        const P planes[2] = {{Iz, {1, 5, 7, 11}, 1.0}, {Ix, {2, 4, 8, 10}, -1.0}};
        for (const P& p : planes) {
            const double EI = sec.E * p.I, phi = timoshenko ? 12 * EI / (shear * G * A * L * L) : 0.0;
            const double s[4] = {1, p.sign, 1, p.sign};
            for (const auto& [xi, wq] : gauss6()) {
                const Plane f(xi, L, phi);
                for (int a = 0; a < 4; ++a)
                    for (int b = 0; b < 4; ++b) {
                        const double gab = (f.dw[a] - f.r[a]) * (f.dw[b] - f.r[b]);
                        const double k = EI * f.dr[a] * f.dr[b] + (timoshenko ? shear * G * A * gab : 0.0);
                        const double m = sec.rho * A * f.w[a] * f.w[b] + sec.rho * p.I * f.r[a] * f.r[b];
                        K[p.dofs[a]][p.dofs[b]] += wq * L * k * s[a] * s[b];
                        M[p.dofs[a]][p.dofs[b]] += wq * L * m * s[a] * s[b];
                    }
            }
        }
        // A centroid off the axis: its displacement u + theta x o, o the
        // offset (e2 = -x', e3 = z'), its rotation the axis point's.
        if (sec.ox != 0.0 || sec.oz != 0.0) {
            const double o2 = -sec.ox, o3 = sec.oz;
            double T[12][12] = {};
            for (int a = 0; a < 12; ++a) T[a][a] = 1.0;
            for (int n = 0; n < 12; n += 6) {
                T[n + 0][n + 4] = o3;
                T[n + 0][n + 5] = -o2;
                T[n + 1][n + 3] = -o3;
                T[n + 2][n + 3] = o2;
            }
            auto carry = [&](double (*X)[12]) {
                double Y[12][12] = {};
                for (int a = 0; a < 12; ++a)
                    for (int b = 0; b < 12; ++b)
                        for (int c = 0; c < 12; ++c)
                            for (int d = 0; d < 12; ++d) Y[a][b] += T[c][a] * X[c][d] * T[d][b];
                for (int a = 0; a < 12; ++a)
                    for (int b = 0; b < 12; ++b) X[a][b] = Y[a][b];
            };
            carry(K);
            carry(M);
        }
    }

    /// The Vlasov element of nonuniform twist on [0, L]: twist phi and its
    /// rate (the warping) at both ends, cubic Hermite interpolation,
    /// G J phi'^2 + E Gamma phi''^2 (exact to the cubic).
    void warping_torsion(double L, double J, double (&K)[4][4]) const {
        for (auto& r : K)
            for (double& x : r) x = 0.0;
        for (const auto& [xi, wq] : gauss6()) {
            const double d1[4] = {(-6 * xi + 6 * xi * xi) / L, 1 - 4 * xi + 3 * xi * xi, (6 * xi - 6 * xi * xi) / L,
                                  -2 * xi + 3 * xi * xi};
            const double d2[4] = {(-6 + 12 * xi) / (L * L), (-4 + 6 * xi) / L, (6 - 12 * xi) / (L * L), (-2 + 6 * xi) / L};
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b)
                    K[a][b] += wq * L * (G * J * d1[a] * d1[b] + sec.E * sec.Gamma * d2[a] * d2[b]);
        }
    }

    /// The axes e1, e2, e3 of an element as rows.
    static std::array<Vec, 3> axes(const Element& e) { return {e.d, cross(e.t, e.d), e.t}; }

    Reference(const Frame& f, bool tim, int divisions, int modes_wanted)
        : points(f.points), sec(f.section), timoshenko(tim) {
        G = sec.E / (2 * (1 + sec.nu));
        A = sec.A > 0.0 ? sec.A : sec.width * sec.height;
        Iz = sec.Iz > 0.0 ? sec.Iz : sec.height * sec.width * sec.width * sec.width / 12; // about z' (the width lies along x')
        Ix = sec.Ix > 0.0 ? sec.Ix : sec.width * sec.height * sec.height * sec.height / 12;
        std::vector<char> clamped(points.size(), 0);
        for (const auto& [p, mb] : f.clamps) clamped[static_cast<std::size_t>(p)] = 1;
        // The axes of the members through each point that hold their twist.
        std::vector<std::vector<Vec>> held_axes(points.size());
        // The warping unknowns, after the points' six: one per member and
        // point, shared by the member's elements there; none where it is held.
        int warping = 0;
        std::vector<int> joint_points(points.size(), 0);
        for (const Member& m : f.members) ++joint_points[static_cast<std::size_t>(m.a)], ++joint_points[static_cast<std::size_t>(m.b)];
        auto warping_unknown = [&](int point) {
            const bool held = point < static_cast<int>(clamped.size()) &&
                              (clamped[static_cast<std::size_t>(point)] ||
                               (sec.warping_held_at_joints && joint_points[static_cast<std::size_t>(point)] > 1));
            return sec.Gamma > 0.0 && !held ? warping++ : -1;
        };
        for (const Member& m : f.members) {
            const Vec d = member_axis(f, m);
            const Vec& a = f.points[static_cast<std::size_t>(m.a)];
            const Vec ab = sub(f.points[static_cast<std::size_t>(m.b)], a);
            std::vector<int> chain{m.a};
            for (int k = 1; k < divisions; ++k) {
                points.push_back(add(a, scale(ab, static_cast<double>(k) / divisions)));
                held_axes.emplace_back();
                chain.push_back(static_cast<int>(points.size()) - 1);
            }
            chain.push_back(m.b);
            std::vector<int> w;
            for (int n : chain) w.push_back(warping_unknown(n));
            const Vec t = principal_axis(f, m);
            for (std::size_t k = 0; k + 1 < chain.size(); ++k)
                elements.push_back({chain[k], chain[k + 1], d, t, m.J > 0.0 ? m.J : sec.J, m.shear > 0.0 ? m.shear : sec.shear,
                                    w[k], w[k + 1]});
            if (sec.J > 0.0 && !m.holds_twist) continue;
            for (int n : chain) held_axes[static_cast<std::size_t>(n)].push_back(d);
        }
        const int N = static_cast<int>(points.size()), nd = 6 * N + warping;
        std::vector<double> K(static_cast<std::size_t>(nd) * nd, 0.0), M(K.size(), 0.0);
        for (const Element& e : elements) {
            double k[12][12], m[12][12];
            local(e, k, m);
            const std::array<Vec, 3> T = axes(e);
            // Global = T^T local, block by block.
            auto glob = [&](double (&x)[12][12], std::vector<double>& out) {
                const int idx[2] = {6 * e.i, 6 * e.j};
                for (int ba = 0; ba < 4; ++ba)
                    for (int bb = 0; bb < 4; ++bb)
                        for (int p = 0; p < 3; ++p)
                            for (int q = 0; q < 3; ++q) {
                                double v = 0.0;
                                for (int r = 0; r < 3; ++r)
                                    for (int s = 0; s < 3; ++s)
                                        v += T[static_cast<std::size_t>(r)][static_cast<std::size_t>(p)] *
                                             x[3 * ba + r][3 * bb + s] * T[static_cast<std::size_t>(s)][static_cast<std::size_t>(q)];
                                const int row = idx[ba / 2] + 3 * (ba % 2) + p, col = idx[bb / 2] + 3 * (bb % 2) + q;
                                out[static_cast<std::size_t>(col) * nd + row] += v;
                            }
            };
            glob(k, K);
            glob(m, M);
            if (sec.Gamma <= 0.0) continue;
            // Twist and warping: phi = d . theta at each end, the warping
            // unknowns where they are not held.
            const double L = std::sqrt(dot(sub(points[static_cast<std::size_t>(e.j)], points[static_cast<std::size_t>(e.i)]),
                                           sub(points[static_cast<std::size_t>(e.j)], points[static_cast<std::size_t>(e.i)])));
            double kw[4][4];
            warping_torsion(L, e.J, kw);
            std::vector<std::pair<int, double>> at[4];
            for (int q = 0; q < 3; ++q) {
                at[0].push_back({6 * e.i + 3 + q, e.d[static_cast<std::size_t>(q)]});
                at[2].push_back({6 * e.j + 3 + q, e.d[static_cast<std::size_t>(q)]});
            }
            if (e.wi >= 0) at[1].push_back({6 * N + e.wi, 1.0});
            if (e.wj >= 0) at[3].push_back({6 * N + e.wj, 1.0});
            for (int a = 0; a < 4; ++a)
                for (int b = 0; b < 4; ++b)
                    for (const auto& [ra, ca] : at[a])
                        for (const auto& [rb, cb] : at[b]) K[static_cast<std::size_t>(rb) * nd + ra] += ca * kw[a][b] * cb;
        }
        // The unknowns kept: translations of every free point; rotations
        // normal to every member axis through the point (all three where
        // the members twist).
        std::vector<std::vector<double>>& basis = basis_;
        clamped.resize(points.size(), 0);
        for (int n = 0; n < N; ++n) {
            if (clamped[static_cast<std::size_t>(n)]) continue;
            auto column = [&](int at, const Vec& v) {
                std::vector<double> c(static_cast<std::size_t>(nd), 0.0);
                for (int q = 0; q < 3; ++q) c[static_cast<std::size_t>(at + q)] = v[static_cast<std::size_t>(q)];
                basis.push_back(c);
            };
            for (int q = 0; q < 3; ++q) column(6 * n, {q == 0 ? 1.0 : 0.0, q == 1 ? 1.0 : 0.0, q == 2 ? 1.0 : 0.0});
            // The rotations normal to the axes of the members that hold their
            // twist here: one axis leaves two, two the normal of their plane,
            // three in no plane none, no axis all three.
            std::vector<Vec> q;
            auto orthogonal = [&](Vec v) {
                for (const Vec& e : q) v = sub(v, scale(e, dot(v, e)));
                return v;
            };
            for (const Vec& d : held_axes[static_cast<std::size_t>(n)]) {
                const Vec v = orthogonal(d);
                if (dot(v, v) > 1e-12) q.push_back(unit(v));
            }
            const std::size_t held = q.size();
            for (const Vec& e : {Vec{1, 0, 0}, Vec{0, 1, 0}, Vec{0, 0, 1}}) {
                const Vec v = orthogonal(e);
                if (q.size() < 3 && dot(v, v) > 1e-6) q.push_back(unit(v));
            }
            for (std::size_t k = held; k < q.size(); ++k) column(6 * n + 3, q[k]);
        }
        for (int w = 0; w < warping; ++w) {
            std::vector<double> c(static_cast<std::size_t>(nd), 0.0);
            c[static_cast<std::size_t>(6 * N + w)] = 1.0;
            basis.push_back(c);
        }
        const int nr = static_cast<int>(basis.size());
        auto reduce = [&](const std::vector<double>& X) {
            std::vector<double> XB(static_cast<std::size_t>(nd) * nr, 0.0), R(static_cast<std::size_t>(nr) * nr, 0.0);
            for (int c = 0; c < nr; ++c)
                for (int r = 0; r < nd; ++r) {
                    double v = 0.0;
                    for (int k = 0; k < nd; ++k)
                        v += X[static_cast<std::size_t>(k) * nd + r] * basis[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
                    XB[static_cast<std::size_t>(c) * nd + r] = v;
                }
            for (int c = 0; c < nr; ++c)
                for (int r = 0; r < nr; ++r) {
                    double v = 0.0;
                    for (int k = 0; k < nd; ++k)
                        v += basis[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] * XB[static_cast<std::size_t>(c) * nd + k];
                    R[static_cast<std::size_t>(c) * nr + r] = v;
                }
            return R;
        };
        std::vector<double> Kr = reduce(K), Mr = reduce(M);
        // Static solution.
        std::vector<double> fr(static_cast<std::size_t>(nr), 0.0);
        for (const auto& [p, F] : f.forces)
            for (int c = 0; c < nr; ++c)
                for (int q = 0; q < 3; ++q)
                    fr[static_cast<std::size_t>(c)] += basis[static_cast<std::size_t>(c)][static_cast<std::size_t>(6 * p + q)] * F[static_cast<std::size_t>(q)];
        {
            std::vector<double> a = Kr;
            std::vector<int> ipiv(static_cast<std::size_t>(nr));
            const int one = 1;
            int info = 0;
            dgesv_(&nr, &one, a.data(), &nr, ipiv.data(), fr.data(), &nr, &info);
            EXPECT_EQ(info, 0);
        }
        u = expand(fr);
        // Frequencies and modes.
        if (modes_wanted > 0) {
            std::vector<double> w(static_cast<std::size_t>(nr));
            const int itype = 1;
            int lwork = -1, info = 0;
            double query = 0.0;
            dsygv_(&itype, "V", "U", &nr, Kr.data(), &nr, Mr.data(), &nr, w.data(), &query, &lwork, &info);
            lwork = static_cast<int>(query);
            std::vector<double> work(static_cast<std::size_t>(lwork));
            dsygv_(&itype, "V", "U", &nr, Kr.data(), &nr, Mr.data(), &nr, w.data(), work.data(), &lwork, &info);
            EXPECT_EQ(info, 0);
            for (int k = 0; k < modes_wanted; ++k) {
                freq.push_back(std::sqrt(w[static_cast<std::size_t>(k)]) / (2 * M_PI));
                modes.push_back(expand(std::vector<double>(Kr.begin() + static_cast<std::ptrdiff_t>(k) * nr,
                                                           Kr.begin() + static_cast<std::ptrdiff_t>(k + 1) * nr)));
            }
        }
    }

    std::vector<double> expand(const std::vector<double>& q) const {
        std::vector<double> x(basis_.empty() ? 0 : basis_.front().size(), 0.0);
        for (std::size_t c = 0; c < q.size(); ++c)
            for (std::size_t k = 0; k < x.size(); ++k) x[k] += basis_[c][k] * q[c];
        return x;
    }
    std::vector<std::vector<double>> basis_;

    /// The axial stress at the stress probe: E times the axial strain, the
    /// stretch of the axis plus the gradients of the section rotations.
    double stress(const Frame& f) const {
        // The element of the member that holds the probe.
        const Member& mb = f.members[static_cast<std::size_t>(f.stress_member)];
        const Vec d = member_axis(f, mb);
        const Vec p0 = f.points[static_cast<std::size_t>(mb.a)];
        const double Lm = std::sqrt(dot(sub(f.points[static_cast<std::size_t>(mb.b)], p0), sub(f.points[static_cast<std::size_t>(mb.b)], p0)));
        const double s = f.stress_at * Lm;
        for (const Element& e : elements) {
            if (std::fabs(dot(e.d, d) - 1.0) > 1e-12 || dot(e.t, mb.t) < 1.0 - 1e-12) continue;
            const double si = dot(sub(points[static_cast<std::size_t>(e.i)], p0), d),
                         sj = dot(sub(points[static_cast<std::size_t>(e.j)], p0), d);
            const Vec off = sub(sub(points[static_cast<std::size_t>(e.i)], p0), scale(d, si));
            if (dot(off, off) > 1e-18 || s < si - 1e-12 || s > sj + 1e-12) continue;
            const double L = sj - si, xi = (s - si) / L;
            const std::array<Vec, 3> T = axes(e);
            auto loc = [&](int n, int at) {
                Vec v{};
                for (int r = 0; r < 3; ++r)
                    for (int q = 0; q < 3; ++q)
                        v[static_cast<std::size_t>(r)] += T[static_cast<std::size_t>(r)][static_cast<std::size_t>(q)] * u[static_cast<std::size_t>(6 * n + at + q)];
                return v;
            };
            const Vec ua = loc(e.i, 0), ub = loc(e.j, 0), ra = loc(e.i, 3), rb = loc(e.j, 3);
            const double phi3 = timoshenko ? 12 * sec.E * Iz / (e.shear * G * A * L * L) : 0.0;
            const double phi2 = timoshenko ? 12 * sec.E * Ix / (e.shear * G * A * L * L) : 0.0;
            const Plane p3(xi, L, phi3), p2(xi, L, phi2);
            const double v3[4] = {ua[1], ra[2], ub[1], rb[2]}, v2[4] = {ua[2], -ra[1], ub[2], -rb[1]};
            double k3 = 0.0, k2 = 0.0;
            for (int a = 0; a < 4; ++a) {
                k3 += p3.dr[a] * v3[a];
                k2 -= p2.dr[a] * v2[a];
            }
            // Gradient of the rotation vector along the member, then its
            // components about x' = e3 x e1 ... (x' = d x t = -e2) and z' = e3.
            const Vec dth = add(scale(T[1], k2), scale(T[2], k3));
            const Vec x = cross(d, mb.t);
            const double eps = (ub[0] - ua[0]) / L + f.stress_x * dot(dth, mb.t) - f.stress_z * dot(dth, x);
            return sec.E * eps;
        }
        ADD_FAILURE() << "the stress probe lies in no element";
        return NAN;
    }
};

/// The displacements of the loaded points of frame f as the run's probe
/// points give them (probe k is the point of force k) and as the reference
/// does, component after component.
inline void loaded_displacements(const std::filesystem::path& dir, const Frame& f, const Reference& ref,
                                 std::vector<double>& u, std::vector<double>& u_ref) {
    for (std::size_t k = 0; k < f.forces.size(); ++k) {
        const Vec x = probe_displacement(dir, static_cast<int>(k) + 1, Rot{});
        const int p = f.forces[k].first;
        for (int q = 0; q < 3; ++q) {
            u.push_back(x[static_cast<std::size_t>(q)]);
            u_ref.push_back(ref.u[static_cast<std::size_t>(6 * p + q)]);
        }
    }
}

} // namespace zuno::test::frames
