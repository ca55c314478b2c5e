// End-to-end checks of the stiffness through static solutions: cantilevers
// of refined Taylor and Lagrange beams against the Timoshenko closed form,
// classical beams laid along different global axes, a classical Taylor plate
// strip in bending, and thin beams and plates where MITC reaches the thin
// limit while full integration locks. Clamping and loads are applied here by
// hand (rows and columns of the clamped unknowns replaced by the identity).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <set>

#include "stiffness_fixture.hpp"
#include "stiffness_meshes.hpp"

using namespace stiff;
using zuno::test::Model;

namespace {

/// Global unknown of component c (1..3) of term `term` of structural node
/// `node` (the first element that holds it).
int dof_of(int32_t node, int term, int c) {
    using namespace MOD_DATA;
    for (int e = 1; e <= N_ELEM; ++e)
        for (int k = 1; k <= ELEM_INFO(e).N_NODES_ELE; ++k)
            if (CONNECTIVITY(e, k + 2) == node) return block_first(e, k, term) + c - 1;
    ADD_FAILURE() << "node " << node << " not in the mesh";
    return 1;
}

/// All unknowns of every element node that lies on structural node `node`.
std::vector<int> all_dofs_of(int32_t node) {
    using namespace MOD_DATA;
    std::vector<int> d;
    for (int e = 1; e <= N_ELEM; ++e)
        for (int k = 1; k <= ELEM_INFO(e).N_NODES_ELE; ++k)
            if (CONNECTIVITY(e, k + 2) == node) {
                const auto v = node_dofs(e, k);
                d.insert(d.end(), v.begin(), v.end());
            }
    return d;
}

/// Term count of structural node `node` in the first element holding it.
int terms_of(int32_t node) {
    using namespace MOD_DATA;
    for (int e = 1; e <= N_ELEM; ++e)
        for (int k = 1; k <= ELEM_INFO(e).N_NODES_ELE; ++k)
            if (CONNECTIVITY(e, k + 2) == node) return ELEM_INFO(e).NODE(k).N_TERMS;
    return 0;
}

/// Tip deflection of a cantilever of nodes `axis` (root first) under a tip
/// force of components `force` on the constant term of the tip node.
std::vector<double> taylor_cantilever(const std::vector<int32_t>& axis, const P3& force) {
    const int n = MOD_DATA::N_DOF;
    std::vector<double> f(static_cast<std::size_t>(n), 0.0);
    for (int c = 1; c <= 3; ++c) f[dof_of(axis.back(), 1, c) - 1] = force[c - 1];
    const auto x = solve_clamped(all_dofs_of(axis.front()), f);
    return {x[dof_of(axis.back(), 1, 1) - 1], x[dof_of(axis.back(), 1, 2) - 1], x[dof_of(axis.back(), 1, 3) - 1]};
}

} // namespace

TEST(StiffnessSolve, RefinedTaylorCantileverGivesBendingPlusShear) {
    // Square section 0.1 x 0.1, length 1, nu = 0: PL^3/3EI + PL/(k G A).
    const double E = 2.0e11, a = 0.05, L = 1.0, P = 1000.0;
    const double A = 4 * a * a, Iz = (2 * a) * std::pow(2 * a, 3) / 12.0, G = E / 2.0;
    const double bending = P * L * L * L / (3 * E * Iz);
    for (int order : {2, 3, 4}) {
        SCOPED_TRACE(order);
        StiffRun run;
        Model m;
        const auto axis = beam_line(m, 103, 8, {0, 0, 0}, {0, 1, 0}, L, {0, 0, 1}, m.square_q4(a), 1, order);
        m.commit();
        one_material(E, 0.0);
        prepare();
        build_k();
        const auto tip = taylor_cantilever(axis, {0, 0, P});
        // The shear factor of a square section lies between 5/6 and 1; the
        // clamped section warping adds a little stiffness at the root.
        const double lo = bending + P * L / (G * A), hi = bending + P * L / (5.0 / 6.0 * G * A);
        EXPECT_GT(tip[2], 0.995 * lo);
        EXPECT_LT(tip[2], 1.005 * hi);
        EXPECT_NEAR(tip[0], 0.0, 1e-9 * tip[2]);
        // Bending about the other axis gives the same (square section).
        const auto side = taylor_cantilever(axis, {P, 0, 0});
        EXPECT_NEAR(side[0], tip[2], 1e-9 * tip[2]);
    }
}

TEST(StiffnessSolve, LagrangeSectionCantileverGivesBendingPlusShear) {
    // One nine-node section element, and 2 x 2 of them (four section
    // elements per node pair: the passes of every section element add up).
    const double E = 7.0e10, a = 0.05, L = 1.0, P = 500.0;
    const double A = 4 * a * a, Iz = std::pow(2 * a, 4) / 12.0, G = E / 2.0;
    for (int divisions : {1, 2}) {
        SCOPED_TRACE(divisions);
        StiffRun run;
        Model m;
        const auto axis = beam_line(m, 103, 8, {0, 0, 0}, {0, 1, 0}, L, {0, 0, 1},
                                    m.expansion(square_section(202, divisions, a)), 2, 0);
        m.commit();
        one_material(E, 0.0);
        prepare();
        build_k();
        // Consistent load over the section: nine-node weights 1, 4, 16 over 36
        // on every section element, scaled by its share of the area.
        const double w9[9] = {1, 4, 1, 4, 1, 4, 1, 4, 16};
        const auto& x = MOD_DATA::EXPANSION(1);
        std::vector<double> w(static_cast<std::size_t>(x.N_NODES_SEC) + 1, 0.0);
        for (int e = 1; e <= x.N_ELEM_SEC; ++e)
            for (int q = 1; q <= 9; ++q) w[x.EXP_CONN(e, 3 + q)] += w9[q - 1] / 36.0 / x.N_ELEM_SEC;
        ASSERT_EQ(terms_of(axis.back()), x.N_NODES_SEC);
        const int n = MOD_DATA::N_DOF;
        std::vector<double> f(static_cast<std::size_t>(n), 0.0);
        for (int t = 1; t <= x.N_NODES_SEC; ++t) f[dof_of(axis.back(), t, 3) - 1] = P * w[t];
        const auto u = solve_clamped(all_dofs_of(axis.front()), f);
        double tip = 0.0;
        for (int t = 1; t <= x.N_NODES_SEC; ++t) tip += w[t] * u[dof_of(axis.back(), t, 3) - 1];
        const double bending = P * L * L * L / (3 * E * Iz);
        EXPECT_GT(tip, 0.995 * (bending + P * L / (G * A)));
        EXPECT_LT(tip, 1.005 * (bending + P * L / (5.0 / 6.0 * G * A)));
    }
}

TEST(StiffnessSolve, ClassicalBeamBendsAlikeAlongEveryGlobalAxis) {
    // Order value -1 (shear-stiffened) and 0: the same beam laid along global
    // y, x and z gives the same tip deflections in both transverse directions.
    const double E = 1.0e9, a = 0.05, L = 2.0, P = 10.0;
    const double Iz = std::pow(2 * a, 4) / 12.0;
    for (double order : {-1.0, 0.0}) {
        std::vector<double> first;
        struct Layout {
            P3 dir, versor, t1, t2;
        };
        const Layout layouts[] = {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}},
                                  {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}},
                                  {{0, 0, 1}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
        for (const Layout& lay : layouts) {
            SCOPED_TRACE("order " + std::to_string(order) + " along " + std::to_string(lay.dir[0]) +
                         std::to_string(lay.dir[1]) + std::to_string(lay.dir[2]));
            StiffRun run;
            StiffRun::locks("MITC", "NONE", "NONE");
            Model m;
            const auto axis = beam_line(m, 103, 10, {0.5, -0.3, 0.2}, lay.dir, L, lay.versor, m.square_q4(a), 1, order);
            m.commit();
            one_material(E, 0.3);
            prepare();
            build_k();
            const auto d1 = taylor_cantilever(axis, {P * lay.t1[0], P * lay.t1[1], P * lay.t1[2]});
            const auto d2 = taylor_cantilever(axis, {P * lay.t2[0], P * lay.t2[1], P * lay.t2[2]});
            const double w1 = d1[0] * lay.t1[0] + d1[1] * lay.t1[1] + d1[2] * lay.t1[2];
            const double w2 = d2[0] * lay.t2[0] + d2[1] * lay.t2[1] + d2[2] * lay.t2[2];
            // The 1e21 penalty leaves rounding of relative size 1e-7.
            EXPECT_NEAR(w1, w2, 5e-6 * w1);
            if (first.empty()) {
                first = {w1, w2};
                if (order == -1.0) {
                    EXPECT_NEAR(w1, P * L * L * L / (3 * E * Iz), 1e-5 * w1); // Euler-Bernoulli
                } else {
                    const double G = E / 2.6, A = 4 * a * a;
                    EXPECT_NEAR(w1, P * L * L * L / (3 * E * Iz) + P * L / (G * A), 1e-5 * w1); // shear factor 1
                }
            } else {
                EXPECT_NEAR(w1, first[0], 5e-6 * w1);
                EXPECT_NEAR(w2, first[1], 5e-6 * w2);
            }
        }
    }
}

TEST(StiffnessSolve, ClassicalTaylorPlateStripBends) {
    // A plate strip of order-value -1 Taylor nodes clamped along x = 0 and
    // loaded along x = L: the Kirchhoff strip deflection PL^3 / (3 D b).
    const double E = 1.0e9, h = 0.01, L = 1.0, b = 0.2, P = 1.0;
    for (double nu : {0.0, 0.3}) {
        SCOPED_TRACE(nu);
        StiffRun run;
        StiffRun::locks("NONE", "MITC", "NONE");
        Model m;
        const auto els = plate_grid(m, 202, 10, 1, L, b, m.thickness_b2(h / 2), 1, -1);
        m.commit();
        one_material(E, nu);
        prepare();
        ASSERT_EQ(terms_of(MOD_DATA::CONNECTIVITY(1, 3)), 2);
        build_k();
        const int n = MOD_DATA::N_DOF;
        std::vector<double> f(static_cast<std::size_t>(n), 0.0);
        std::vector<int> fixed;
        std::vector<int32_t> tip_nodes;
        for (int32_t node = 1; node <= MOD_DATA::N_NODES; ++node) {
            const double x = MOD_DATA::STRUCT_NODES(node, 2);
            if (std::fabs(x) < 1e-12) {
                const auto d = all_dofs_of(node);
                fixed.insert(fixed.end(), d.begin(), d.end());
            }
            if (std::fabs(x - L) < 1e-12) tip_nodes.push_back(node);
        }
        ASSERT_EQ(tip_nodes.size(), 3u);
        // Consistent line load of a quadratic edge: 1/6, 4/6, 1/6.
        const double w[3] = {1.0 / 6, 4.0 / 6, 1.0 / 6};
        std::sort(tip_nodes.begin(), tip_nodes.end(),
                  [](int32_t p, int32_t q) { return MOD_DATA::STRUCT_NODES(p, 3) < MOD_DATA::STRUCT_NODES(q, 3); });
        for (int k = 0; k < 3; ++k) f[dof_of(tip_nodes[k], 1, 3) - 1] = P * w[k];
        const auto x = solve_clamped(fixed, f);
        const double D = E * h * h * h / (12 * (1 - nu * nu));
        const double strip = P * L * L * L / (3 * D * b);
        const double tip = x[dof_of(tip_nodes[1], 1, 3) - 1];
        // nu = 0 is the beam; with nu > 0 the strip lies between the beam
        // (E) and the cylindrical bending (E / (1 - nu^2)).
        EXPECT_GT(tip, 0.99 * strip);
        EXPECT_LT(tip, 1.01 * strip / (1 - nu * nu));
        (void)els;
    }
}

TEST(StiffnessSolve, ThinBeamAndPlateReachTheThinLimitUnderMitcAndLockUnderFullIntegration) {
    const double E = 1.0e9, L = 1.0, P = 1.0;
    // Beam: ten two-node elements, Taylor order 1, L/h = 200.
    {
        const double a = 0.0025, Iz = std::pow(2 * a, 4) / 12.0, G = E / 2, A = 4 * a * a;
        const double thin = P * L * L * L / (3 * E * Iz) + P * L / (5.0 / 6.0 * G * A);
        double tip[2];
        int k = 0;
        for (const char* lock : {"MITC", "NONE"}) {
            StiffRun run;
            StiffRun::locks(lock, "NONE", "NONE");
            Model m;
            const auto axis = beam_line(m, 101, 10, {0, 0, 0}, {0, 1, 0}, L, {0, 0, 1}, m.square_q4(a), 1, 1);
            m.commit();
            one_material(E, 0.0);
            prepare();
            build_k();
            tip[k++] = taylor_cantilever(axis, {0, 0, P})[2];
        }
        EXPECT_NEAR(tip[0], thin, 0.02 * thin); // MITC
        EXPECT_LT(tip[1], 0.05 * thin);         // full integration locks
    }
    // Plate strip: ten by one four-node elements, two Taylor thickness terms.
    {
        const double h = 0.002, b = 0.1;
        const double thin = P * L * L * L / (3 * E * h * h * h / 12.0 * b);
        double tip[2];
        int k = 0;
        for (const char* lock : {"MITC", "NONE"}) {
            StiffRun run;
            StiffRun::locks("NONE", lock, "NONE");
            Model m;
            plate_grid(m, 201, 10, 1, L, b, m.thickness_b2(h / 2), 1, 2);
            m.commit();
            one_material(E, 0.0);
            prepare();
            build_k();
            const int n = MOD_DATA::N_DOF;
            std::vector<double> f(static_cast<std::size_t>(n), 0.0);
            std::vector<int> fixed;
            int32_t tip_node = 0;
            for (int32_t node = 1; node <= MOD_DATA::N_NODES; ++node) {
                const double x = MOD_DATA::STRUCT_NODES(node, 2);
                if (std::fabs(x) < 1e-12) {
                    const auto d = all_dofs_of(node);
                    fixed.insert(fixed.end(), d.begin(), d.end());
                }
                if (std::fabs(x - L) < 1e-12) {
                    f[dof_of(node, 1, 3) - 1] = P / 2;
                    tip_node = node;
                }
            }
            tip[k++] = solve_clamped(fixed, f)[dof_of(tip_node, 1, 3) - 1];
        }
        EXPECT_NEAR(tip[0], thin, 0.03 * thin); // MITC
        EXPECT_LT(tip[1], 0.05 * thin);         // full integration locks
    }
}

TEST(StiffnessSolve, FirstOrderTaylorBarCarriesAxialLoadWithModulusE) {
    // A first-order Taylor bar (terms 1, x, z) clamped at the root under an
    // axial end load: the condensed beam law leaves the lateral strains free
    // of stress, so the end moves PL/EA exactly whatever Poisson's ratio (a
    // law that kept the lateral rows coupled to the axial strain while
    // condensing them gives about 0.65 E at nu = 0.3).
    const double E = 2.0e11, L = 2.0, a = 0.05, P = 1000.0;
    for (double nu : {0.0, 0.3, 0.45}) {
        SCOPED_TRACE(nu);
        StiffRun run;
        Model m;
        const int32_t exp = m.expansion(square_section(201, 1, a));
        const auto axis = beam_line(m, 103, 4, {0, 0, 0}, {0, 1, 0}, L, {0, 0, 1}, exp, 1, 1);
        m.commit();
        one_material(E, nu);
        prepare();
        build_k();
        std::vector<double> f(static_cast<std::size_t>(MOD_DATA::N_DOF), 0.0);
        f[dof_of(axis.back(), 1, 2) - 1] = P;
        const auto x = solve_clamped(all_dofs_of(axis.front()), f);
        const double exact = P * L / (E * 4 * a * a);
        EXPECT_NEAR(x[dof_of(axis.back(), 1, 2) - 1], exact, 1e-9 * exact);
    }
}

TEST(StiffnessSolve, UniaxialPatchTestOnDistortedSolidsIsExact) {
    // A 2 x 2 x 2 block of solids; the nodes on its outer surface carry the
    // displacement of uniaxial stress (eps along x, -nu eps across); the
    // interior nodes, free, must take the same linear field to round-off.
    // H8: the centre node moved off the centre (non-affine elements); H20 and
    // H27: a skewed block (straight edges, constant Jacobian per element).
    const double E = 1.0e3, nu = 0.3, eps = 1.0e-3;
    auto skew = [](const P3& p) {
        return P3{p[0] + 0.3 * p[1] + 0.1 * p[2], 0.9 * p[1] + 0.2 * p[2], p[2] + 0.15 * p[0]};
    };
    auto centre_moved = [](const P3& p) {
        const bool centre = std::fabs(p[0] - 0.5) + std::fabs(p[1] - 0.5) + std::fabs(p[2] - 0.5) < 1e-9;
        return centre ? P3{0.58, 0.44, 0.53} : p;
    };
    const std::pair<int, std::function<P3(const P3&)>> cases[] = {{301, centre_moved}, {302, skew}, {303, skew}};
    for (const auto& [type, shape] : cases) {
        SCOPED_TRACE(type);
        StiffRun run;
        Model m;
        // Positions (after the map) of nodes strictly inside the unit cube.
        std::set<std::array<long long, 3>> interior;
        auto key = [](const P3& q) {
            return std::array<long long, 3>{std::llround(q[0] * 1e9), std::llround(q[1] * 1e9),
                                            std::llround(q[2] * 1e9)};
        };
        hex_block(m, type, 2, 2, 2, [&](const P3& p) {
            const P3 q = shape(p);
            bool inside = true;
            for (double v : p) inside = inside && v > 1e-9 && v < 1 - 1e-9;
            if (inside) interior.insert(key(q));
            return q;
        });
        m.commit();
        one_material(E, nu);
        prepare();
        build_k();
        const int n = MOD_DATA::N_DOF;
        std::vector<double> ub(static_cast<std::size_t>(n), 0.0);
        std::vector<int> fixed;
        std::vector<int32_t> inner;
        for (int32_t node = 1; node <= MOD_DATA::N_NODES; ++node) {
            const P3 q{MOD_DATA::STRUCT_NODES(node, 2), MOD_DATA::STRUCT_NODES(node, 3),
                       MOD_DATA::STRUCT_NODES(node, 4)};
            if (interior.count(key(q))) {
                inner.push_back(node);
                continue;
            }
            for (int c = 1; c <= 3; ++c) {
                const int d = dof_of(node, 1, c);
                ub[d - 1] = c == 1 ? eps * q[0] : -nu * eps * q[c - 1];
                fixed.push_back(d);
            }
        }
        ASSERT_FALSE(inner.empty());
        // Load of the imposed boundary values on the free unknowns: -K u_b.
        const auto& K = MOD_MATRICES::K_MAT;
        std::vector<double> f(static_cast<std::size_t>(n), 0.0);
        for (int r = 1; r <= n; ++r)
            for (int k = K.ROW_P(r); k < K.ROW_P(r + 1); ++k) f[r - 1] -= K.VAL(k) * ub[K.COL(k) - 1];
        const auto x = solve_clamped(fixed, f);
        for (int32_t node : inner)
            for (int c = 1; c <= 3; ++c) {
                const double want =
                    c == 1 ? eps * MOD_DATA::STRUCT_NODES(node, 2) : -nu * eps * MOD_DATA::STRUCT_NODES(node, c + 1);
                EXPECT_NEAR(x[dof_of(node, 1, c) - 1], want, 1e-12) << "node " << node << " component " << c;
            }
    }
}
