// The point evaluators of the current element that stand beside the
// integrators (the integrators call their geometry-explicit twins): element
// shape functions of beams and plates, the beam MITC functions, the Taylor
// terms through a plate's thickness and over a beam section, and the
// thickness functions of a node pair. Checked against exact values:
// partition of unity, reproduction of linear and quadratic fields, exact
// Gauss quadrature of monomials and the thickness set of the integrator.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "integ/integ_fixture.hpp"
#include "integ/integration.hpp"
#include "mod/mod_1d_te.hpp"
#include "mod/mod_2d_te.hpp"
#include "mod/mod_gauss.hpp"
#include "mod/mod_mitc.hpp"

namespace {

using namespace zuno;
using zuno::test::one_element_model;

/// Affine map of the natural square: x = 1 + 1.2 xi + 0.3 eta, y = 0.5 + 0.2 xi + 0.9 eta
/// (det J = 1.02 everywhere).
double map_x(double xi, double eta) { return 1.0 + 1.2 * xi + 0.3 * eta; }
double map_y(double xi, double eta) { return 0.5 + 0.2 * xi + 0.9 * eta; }

std::vector<std::array<double, 2>> quad_natural(int type) {
    if (type == 201) return {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    if (type == 202) return {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {0, 0}};
    const double t = 1.0 / 3.0;
    return {{-1, -1}, {-t, -1}, {t, -1}, {1, -1},  {1, -t},  {1, t},  {1, 1}, {t, 1},
            {-t, 1},  {-1, 1},  {-1, t}, {-1, -t}, {-t, -t}, {t, -t}, {t, t}, {-t, t}};
}

std::vector<double> line_natural(int type) {
    if (type == 101) return {-1, 1};
    if (type == 102) return {-1, 0, 1};
    return {-1, -1.0 / 3.0, 1.0 / 3.0, 1};
}

/// Sample points of the natural interval, ends and interior.
const double kSamples[] = {-1.0, -0.7, -0.1, 0.35, 0.9, 1.0};

/// Plate element of `type` on the parallelogram of map_x, map_y (element IE = 1).
std::vector<std::array<double, 2>> parallelogram_plate(int type) {
    std::vector<std::array<double, 2>> xy;
    zuno::test::Pts p;
    for (const auto& q : quad_natural(type)) {
        xy.push_back({map_x(q[0], q[1]), map_y(q[0], q[1])});
        p.push_back({xy.back()[0], xy.back()[1], 0.0});
    }
    one_element_model(type, zuno::test::xyz_of(p), static_cast<int>(p.size()));
    return xy;
}

void plate_shape_functions(int type) {
    const auto xy = parallelogram_plate(type);
    const int n = static_cast<int>(xy.size());
    const bool quadratic = type != 201; // a Q4 reproduces the linear fields only
    double area = 0.0;
    for (int g = 1; g <= 4; ++g)
        for (int h = 1; h <= 4; ++h) {
            double detj;
            V16 ni0, niy, nix, nj0, njy, njx;
            const double xi = MOD_GAUSS::P_GAUSS_Q(4, g), eta = MOD_GAUSS::P_GAUSS_Q(4, h);
            N_EVAL_2D(type, xi, eta, detj, ni0, niy, nix, nj0, njy, njx);
            area += MOD_GAUSS::W_GAUSS_Q(4, g) * MOD_GAUSS::W_GAUSS_Q(4, h) * detj;
            EXPECT_NEAR(detj, 1.02, 1e-13);
            const double x = map_x(xi, eta), y = map_y(xi, eta);
            double s = 0, sx = 0, sy = 0, xx = 0, xx_x = 0, xx_y = 0, xy_x = 0, x_x = 0, x_y = 0, y_x = 0, y_y = 0;
            for (int k = 1; k <= n; ++k) {
                const double X = xy[k - 1][0], Y = xy[k - 1][1];
                s += ni0(k);
                sx += nix(k);
                sy += niy(k);
                x_x += nix(k) * X;
                x_y += niy(k) * X;
                y_x += nix(k) * Y;
                y_y += niy(k) * Y;
                xx += ni0(k) * X * X;
                xx_x += nix(k) * X * X;
                xx_y += niy(k) * X * X;
                xy_x += nix(k) * X * Y;
                // the column side is the row side
                EXPECT_EQ(nj0(k), ni0(k));
                EXPECT_EQ(njx(k), nix(k));
                EXPECT_EQ(njy(k), niy(k));
            }
            for (int k = n + 1; k <= 16; ++k) EXPECT_EQ(ni0(k), 0.0) << "function " << k << " beyond the element";
            EXPECT_NEAR(s, 1.0, 1e-13);
            EXPECT_NEAR(sx, 0.0, 1e-12);
            EXPECT_NEAR(sy, 0.0, 1e-12);
            EXPECT_NEAR(x_x, 1.0, 1e-12);
            EXPECT_NEAR(x_y, 0.0, 1e-12);
            EXPECT_NEAR(y_x, 0.0, 1e-12);
            EXPECT_NEAR(y_y, 1.0, 1e-12);
            if (quadratic) {
                EXPECT_NEAR(xx, x * x, 1e-12);
                EXPECT_NEAR(xx_x, 2 * x, 1e-12);
                EXPECT_NEAR(xx_y, 0.0, 1e-12);
                EXPECT_NEAR(xy_x, y, 1e-12);
            }
        }
    EXPECT_NEAR(area, 4.0 * 1.02, 1e-12);
}

void beam_mitc_functions(int type) {
    // Straight beam along y from 0.4 to 2.9 (det J = 1.25), nodes at their natural positions.
    const auto nat = line_natural(type);
    zuno::test::Pts p;
    for (double xi : nat) p.push_back({0.0, 0.4 + 1.25 * (xi + 1.0), 0.0});
    const int n = static_cast<int>(p.size());
    one_element_model(type, zuno::test::xyz_of(p), n);
    const int nt = n - 1; // tying points: the (n-1)-point Gauss rule
    for (double xi : kSamples) {
        double detj, detj_plain;
        V4 ni0, niy, nj0, njy, mk, ml, p0, py, q0, qy;
        NM_EVAL_1D_MITC(type, xi, detj, ni0, niy, nj0, njy, mk, ml);
        N_EVAL_1D(type, xi, detj_plain, p0, py, q0, qy);
        EXPECT_NEAR(detj, 1.25, 1e-13);
        EXPECT_EQ(detj, detj_plain);
        double s = 0, sy = 0, y = 0, y_y = 0, m = 0, yy = 0, yy_y = 0;
        for (int k = 1; k <= n; ++k) {
            const double Y = p[k - 1][1];
            s += ni0(k);
            sy += niy(k);
            y += ni0(k) * Y;
            y_y += niy(k) * Y;
            yy += ni0(k) * Y * Y;
            yy_y += niy(k) * Y * Y;
            EXPECT_EQ(ni0(k), p0(k));
            EXPECT_EQ(niy(k), py(k));
            EXPECT_EQ(nj0(k), ni0(k));
            EXPECT_EQ(njy(k), niy(k));
        }
        const double yt = 0.4 + 1.25 * (xi + 1.0);
        EXPECT_NEAR(s, 1.0, 1e-13);
        EXPECT_NEAR(sy, 0.0, 1e-12);
        EXPECT_NEAR(y, yt, 1e-12);
        EXPECT_NEAR(y_y, 1.0, 1e-12);
        if (n >= 3) {
            EXPECT_NEAR(yy, yt * yt, 1e-12);
            EXPECT_NEAR(yy_y, 2 * yt, 1e-12);
        }
        for (int k = 1; k <= nt; ++k) {
            m += mk(k);
            EXPECT_EQ(ml(k), mk(k));
        }
        EXPECT_NEAR(m, 1.0, 1e-13) << "assumed-strain functions sum to one";
    }
    // Each assumed-strain function is one at its own tying point and zero at the others.
    for (int l = 1; l <= nt; ++l) {
        double detj;
        V4 a, b, c, d, mk, ml;
        NM_EVAL_1D_MITC(type, MOD_GAUSS::P_GAUSS_Q(nt, l), detj, a, b, c, d, mk, ml);
        for (int k = 1; k <= nt; ++k) EXPECT_NEAR(mk(k), k == l ? 1.0 : 0.0, 1e-13) << k << " at " << l;
    }
}

/// Plate whose every node has a Taylor thickness expansion of `terms` terms
/// (or `lagrange` Lagrange thickness nodes) on a thickness element of `type`
/// from z0 to z1; the thickness set is that of node pair (1, 2).
void thickness_model(int type, double z0, double z1, int terms_I, int kind_J, int terms_J) {
    parallelogram_plate(201);
    const auto nat = line_natural(type);
    zuno::test::Pts zs;
    for (double xi : nat) zs.push_back({0.0, 0.0, z0 + (z1 - z0) * (xi + 1.0) / 2.0});
    zuno::test::give_section(type, zuno::test::xyz_of(zs), static_cast<int>(zs.size()));
    auto& e = MOD_DATA::ELEM_INFO(1);
    // A Taylor node of order p has p + 1 terms; the integrator takes its rule from the order.
    for (int k = 1; k <= e.N_NODES_ELE; ++k) {
        e.NODE(k).KIND = 1;
        e.NODE(k).N_TERMS = terms_I;
        e.NODE(k).ORDER = terms_I - 1;
    }
    e.NODE(2).KIND = kind_J;
    e.NODE(2).N_TERMS = terms_J;
    e.NODE(2).ORDER = kind_J == 1 ? terms_J - 1 : 1;
    MOD_DATA::I = 1;
    MOD_DATA::J = 2;
}

void thickness_terms(int type) {
    const double z0 = -0.1, z1 = 0.15;
    thickness_model(type, z0, z1, 5, 1, 5);
    for (double xi : kSamples) {
        const double z = z0 + (z1 - z0) * (xi + 1.0) / 2.0;
        const MOD_1D_TE::V20 f = MOD_1D_TE::ONE_TE_0(type, 1, xi), fz = MOD_1D_TE::ONE_TE_XI(type, 1, xi);
        for (int k = 1; k <= 20; ++k) {
            const double want = k <= 5 ? std::pow(z, k - 1) : 0.0;
            const double want_z = k <= 5 && k >= 2 ? (k - 1) * std::pow(z, k - 2) : 0.0;
            EXPECT_NEAR(f(k), want, 1e-15) << "term " << k << " at " << xi;
            EXPECT_NEAR(fz(k), want_z, 1e-15) << "term " << k << " at " << xi;
        }
    }
    // The term count is that of the node asked for.
    MOD_DATA::ELEM_INFO(1).NODE(3).N_TERMS = 2;
    EXPECT_EQ(MOD_1D_TE::ONE_TE_0(type, 3, 0.5)(3), 0.0);
    EXPECT_NE(MOD_1D_TE::ONE_TE_0(type, 1, 0.5)(3), 0.0);
}

/// Gauss sum over the thickness of products of the pair's functions from
/// N_EVAL_1D_ORV, with `points` points.
MOD_ORV_INTEGRALS::THICKNESS_SET sum_pair_functions(int type, int points) {
    MOD_ORV_INTEGRALS::THICKNESS_SET s;
    for (int g = 1; g <= points; ++g) {
        double detj;
        V20 ft0, ftz, fs0, fsz;
        N_EVAL_1D_ORV(type, MOD_GAUSS::P_GAUSS_Q(points, g), detj, ft0, ftz, fs0, fsz);
        const double w = MOD_GAUSS::W_GAUSS_Q(points, g) * detj;
        for (int i = 1; i <= 20; ++i)
            for (int j = 1; j <= 20; ++j) {
                s.F00(i, j) += ft0(i) * fs0(j) * w;
                s.F0Z(i, j) += ft0(i) * fsz(j) * w;
                s.FZ0(i, j) += ftz(i) * fs0(j) * w;
                s.FZZ(i, j) += ftz(i) * fsz(j) * w;
            }
    }
    return s;
}

void thickness_pair_functions(int type) {
    const double z0 = -0.1, z1 = 0.15;
    // Taylor pair: the integrals of z^(i-1) z^(j-1) and their derivatives, exact.
    thickness_model(type, z0, z1, 4, 1, 3);
    auto mono = [&](int p) { return p < 0 ? 0.0 : (std::pow(z1, p + 1) - std::pow(z0, p + 1)) / (p + 1); };
    const auto s = sum_pair_functions(type, 6);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(s.F00(i, j), mono(i + j - 2), 1e-15) << i << " " << j;
            EXPECT_NEAR(s.F0Z(i, j), (j - 1) * mono(i + j - 3), 1e-15) << i << " " << j;
            EXPECT_NEAR(s.FZ0(i, j), (i - 1) * mono(i + j - 3), 1e-15) << i << " " << j;
            EXPECT_NEAR(s.FZZ(i, j), (i - 1) * (j - 1) * mono(i + j - 4), 1e-15) << i << " " << j;
        }
    EXPECT_EQ(s.F00(5, 1), 0.0);
    EXPECT_EQ(s.F00(1, 4), 0.0);
    // The same as the thickness set of the integrator, pair by pair.
    auto same_as_integrator = [&](const MOD_ORV_INTEGRALS::THICKNESS_SET& mine) {
        ORV_INTEGRATION_1D();
        const auto& t = MOD_ORV_INTEGRALS::THICKNESS();
        for (int i = 1; i <= 20; ++i)
            for (int j = 1; j <= 20; ++j) {
                EXPECT_NEAR(mine.F00(i, j), t.F00(i, j), 1e-15) << i << " " << j;
                EXPECT_NEAR(mine.FZZ(i, j), t.FZZ(i, j), 1e-13) << i << " " << j;
                EXPECT_NEAR(mine.F0Z(i, j), t.F0Z(i, j), 1e-14) << i << " " << j;
            }
    };
    same_as_integrator(s);
    // Taylor node I against Lagrange thickness node J: the column side holds
    // the element's own functions, which sum to one (so the row sums are the
    // moments of z alone) and their derivatives to zero.
    const int m = static_cast<int>(line_natural(type).size());
    thickness_model(type, z0, z1, 3, 2, m);
    const auto t = sum_pair_functions(type, 6);
    for (int i = 1; i <= 3; ++i) {
        double row = 0.0, row_z = 0.0;
        for (int j = 1; j <= m; ++j) {
            row += t.F00(i, j);
            row_z += t.F0Z(i, j);
        }
        EXPECT_NEAR(row, mono(i - 1), 1e-15) << i;
        EXPECT_NEAR(row_z, 0.0, 1e-13) << i;
    }
    same_as_integrator(t);
}

void section_term_derivatives(int sec_type) {
    // A parallelogram Q4 section in the x-z plane: x = 0.1 + 0.3 xi + 0.05 eta, z = -0.2 + 0.1 xi + 0.4 eta.
    auto sx = [](double xi, double eta) { return 0.1 + 0.3 * xi + 0.05 * eta; };
    auto sz = [](double xi, double eta) { return -0.2 + 0.1 * xi + 0.4 * eta; };
    zuno::test::Pts beam = {{0, 0, 0}, {0, 2, 0}};
    one_element_model(101, zuno::test::xyz_of(beam), 2);
    zuno::test::Pts sec;
    for (const auto& q : quad_natural(sec_type)) sec.push_back({sx(q[0], q[1]), 0.0, sz(q[0], q[1])});
    zuno::test::give_section(sec_type, zuno::test::xyz_of(sec), static_cast<int>(sec.size()));
    const int terms = 21; // complete to degree five
    for (int k = 1; k <= 2; ++k) MOD_DATA::ELEM_INFO(1).NODE(k).N_TERMS = terms;
    for (double xi : {-1.0, 0.3}) {
        for (double eta : {-0.6, 1.0}) {
            const double x = sx(xi, eta), z = sz(xi, eta);
            const auto fx = MOD_2D_TE::TWO_TE_XI(sec_type, 1, xi, eta);
            const auto fz = MOD_2D_TE::TWO_TE_ETA(sec_type, 1, xi, eta);
            for (int k = 1; k <= MOD_2D_TE::MAX_TERMS; ++k) {
                const int a = MOD_2D_TE::TE_EXP(k, 1), b = MOD_2D_TE::TE_EXP(k, 2);
                const double dx = k <= terms && a > 0 ? a * std::pow(x, a - 1) * std::pow(z, b) : 0.0;
                const double dz = k <= terms && b > 0 ? b * std::pow(x, a) * std::pow(z, b - 1) : 0.0;
                EXPECT_NEAR(fx(k), dx, 1e-14) << "term " << k << " x^" << a << " z^" << b;
                EXPECT_NEAR(fz(k), dz, 1e-14) << "term " << k << " x^" << a << " z^" << b;
            }
            // The derivatives are those of the values: a central difference in x and in z.
            const double h = 1e-6;
            auto value = [&](double dxi, double deta, int k) {
                return MOD_2D_TE::TWO_TE_0(sec_type, 1, xi + dxi, eta + deta)(k);
            };
            // Natural steps giving a pure physical step in x (and in z).
            const double det = 0.3 * 0.4 - 0.05 * 0.1;
            const double xi_x = 0.4 / det, eta_x = -0.1 / det, xi_z = -0.05 / det, eta_z = 0.3 / det;
            for (int k : {2, 5, 9, 14, 20}) {
                const double cdx = (value(h * xi_x, h * eta_x, k) - value(-h * xi_x, -h * eta_x, k)) / (2 * h);
                const double cdz = (value(h * xi_z, h * eta_z, k) - value(-h * xi_z, -h * eta_z, k)) / (2 * h);
                EXPECT_NEAR(fx(k), cdx, 1e-8) << "term " << k;
                EXPECT_NEAR(fz(k), cdz, 1e-8) << "term " << k;
            }
        }
    }
}

struct EvaluatorCase {
    std::string name;
    std::function<void()> check;
};

void PrintTo(const EvaluatorCase& c, std::ostream* os) { *os << c.name; }

class PointEvaluators : public ::testing::TestWithParam<EvaluatorCase> {
protected:
    void TearDown() override {
        MOD_DATA::reset_model_tables();
        MOD_DATA::reset_elements();
    }
};

TEST_P(PointEvaluators, MatchExactValues) { GetParam().check(); }

INSTANTIATE_TEST_SUITE_P(
    Table, PointEvaluators,
    ::testing::Values(EvaluatorCase{"N_EVAL_2D_Q4", [] { plate_shape_functions(201); }},
                      EvaluatorCase{"N_EVAL_2D_Q9", [] { plate_shape_functions(202); }},
                      EvaluatorCase{"N_EVAL_2D_Q16", [] { plate_shape_functions(203); }},
                      EvaluatorCase{"NM_EVAL_1D_MITC_B2", [] { beam_mitc_functions(101); }},
                      EvaluatorCase{"NM_EVAL_1D_MITC_B3", [] { beam_mitc_functions(102); }},
                      EvaluatorCase{"NM_EVAL_1D_MITC_B4", [] { beam_mitc_functions(103); }},
                      EvaluatorCase{"ONE_TE_two_node_thickness", [] { thickness_terms(101); }},
                      EvaluatorCase{"ONE_TE_three_node_thickness", [] { thickness_terms(102); }},
                      EvaluatorCase{"N_EVAL_1D_ORV_two_node_thickness", [] { thickness_pair_functions(101); }},
                      EvaluatorCase{"N_EVAL_1D_ORV_four_node_thickness", [] { thickness_pair_functions(103); }},
                      EvaluatorCase{"TWO_TE_Q4_section", [] { section_term_derivatives(201); }},
                      EvaluatorCase{"TWO_TE_Q9_section", [] { section_term_derivatives(202); }}),
    [](const ::testing::TestParamInfo<EvaluatorCase>& info) { return info.param.name; });

} // namespace
