// Displacement gradient and Green-Lagrange strain of refined beams: exact
// gradients of linear fields, finite differences of the displacement with
// random unknowns, strain-free rigid rotations, closed-form stretches, and
// the stop on a non-positive Jacobian.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "integ/nonlinear_strain.hpp"
#include "point_eval/fun_post_fixture.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "support/stop.hpp"
#include "test_util.hpp"

using namespace fun_post_test;
using MOD_NONLINEAR::DIS_DER;
using MOD_NONLINEAR::EPS_1D_GNL;

namespace {

/// A straight beam of `type` along y (length L) with a b x h rectangular
/// section of `sec_type`, Taylor nodes of `nterms` terms (kind 1) or
/// Lagrange nodes (kind 2).
Model beam(int type, int kind, int sec_type = 201, int nterms = 3, double L = 2.0) {
    Model m;
    m.type = type;
    m.nodes = beam_nodes(type, L);
    m.sec_type = sec_type;
    const double b = 0.4, h = 0.6;
    if (sec_type == 201) {
        m.sec_nodes = q4_section(b, h);
    } else { // 202: corners, mid-sides counter-clockwise from (-1, -1), centre
        const double x[9] = {-1, 0, 1, 1, 1, 0, -1, -1, 0}, z[9] = {-1, -1, -1, 0, 1, 1, 1, 0, 0};
        for (int k = 0; k < 9; ++k) m.sec_nodes.push_back(v3(x[k] * b / 2, 0, z[k] * h / 2));
    }
    m.kinds.assign(m.nodes.size(), kind);
    m.nterms.assign(m.nodes.size(), nterms);
    return m;
}

/// A non-rectangular Q4 section (its Jacobian varies over the element).
Model skewed_lagrange_beam(int type) {
    Model m = beam(type, 2);
    m.sec_nodes = {v3(-0.2, 0, -0.3), v3(0.25, 0, -0.28), v3(0.22, 0, 0.31), v3(-0.18, 0, 0.27)};
    return m;
}

/// Every beam the strain tests run on: three beam types, Taylor order 1 and
/// 2, Lagrange on Q4 (skewed) and Q9 sections.
std::vector<std::pair<std::string, Model>> beams() {
    std::vector<std::pair<std::string, Model>> v;
    for (int t : {101, 102, 103}) {
        v.push_back({"taylor1 " + std::to_string(t), beam(t, 1, 201, 3)});
        v.push_back({"taylor2 " + std::to_string(t), beam(t, 1, 201, 6)});
        v.push_back({"lagrange q4 " + std::to_string(t), skewed_lagrange_beam(t)});
        v.push_back({"lagrange q9 " + std::to_string(t), beam(t, 2, 202)});
    }
    return v;
}

const double kPts[][3] = {{0.1, -0.3, 0.7}, {-0.8, 0.6, -0.2}, {0.9, 0.95, -0.99}, {-1.0, -1.0, 1.0}};

Mat3 sub_identity(const Mat3& Q) {
    Mat3 A = Q;
    for (int i = 1; i <= 3; ++i) A(i, i) -= 1.0;
    return A;
}

class NonlinearStrain : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }
};

} // namespace

TEST_F(NonlinearStrain, GradientOfALinearFieldIsExact) {
    // u_G(x_L) = A R x_L + c: the element-frame gradient is R^T A R.
    Mat3 A;
    const double v[9] = {0.31, -0.14, 0.27, 0.13, -0.29, 0.05, -0.46, 0.22, 0.18};
    for (int i = 0; i < 9; ++i) A(i / 3 + 1, i % 3 + 1) = v[i];
    for (auto& [name, m] : beams()) {
        reset_all();
        m.R = rotation(1.2, 0.2, 1, -0.4);
        m.build();
        m.set_linear_field(linear_global_field(A, m.R, v3(0.1, 0.2, 0.3)));
        const Mat3 expect = mul(transpose(m.R), mul(A, m.R));
        for (const auto& p : kPts) {
            const Mat3 H = DIS_DER(m.sec_type, m.type, p[0], p[1], p[2]);
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) EXPECT_NEAR(H(i, j), expect(i, j), 1e-14) << name << " " << i << j;
        }
    }
}

TEST_F(NonlinearStrain, GradientMatchesFiniteDifferencesOfTheDisplacement) {
    // Random unknowns on affine geometry (straight beam, rectangular section):
    // dU/dx_L = R^T dU_G/d(natural) / (dx/d natural), x/xi = b/2, y/eta = L/2, z/nu = h/2.
    struct Case {
        int type, kind, sec, nterms;
    };
    for (const Case c : {Case{101, 1, 201, 10}, Case{103, 1, 201, 15}, Case{102, 2, 202, 0}, Case{103, 2, 201, 0}}) {
        reset_all();
        Model m = beam(c.type, c.kind, c.sec, c.nterms);
        m.R = rotation(0.8, 1, 2, 3);
        m.build();
        m.set_random(17);
        const double scale[3] = {0.2, 1.0, 0.3};
        const double h = 1e-5;
        for (const auto& p : kPts) {
            if (std::abs(p[0]) > 0.99) continue; // central differences inside the element
            const Mat3 H = DIS_DER(m.sec_type, m.type, p[0], p[1], p[2]);
            for (int d = 0; d < 3; ++d) {
                double a[3] = {p[0], p[1], p[2]}, b[3] = {p[0], p[1], p[2]};
                a[d] += h;
                b[d] -= h;
                const Vec3 ua = MOD_FUN_POST::DISP_1D(m.sec_type, m.type, a[0], a[1], a[2]);
                const Vec3 ub = MOD_FUN_POST::DISP_1D(m.sec_type, m.type, b[0], b[1], b[2]);
                const Vec3 dg = v3((ua(1) - ub(1)) / (2 * h * scale[d]), (ua(2) - ub(2)) / (2 * h * scale[d]),
                                   (ua(3) - ub(3)) / (2 * h * scale[d]));
                const Vec3 dl = mul(transpose(m.R), dg);
                for (int i = 1; i <= 3; ++i)
                    EXPECT_NEAR(H(i, d + 1), dl(i), 1e-7 * (1.0 + std::abs(dl(i))))
                        << c.type << " kind " << c.kind << " component " << i << " direction " << d + 1;
            }
        }
    }
}

TEST_F(NonlinearStrain, RigidRotationsOfThirtyDegreesAreStrainFree) {
    // A rotation Q about a global axis through a point: u = (Q - I)(X - X0).
    // Its linear strain is not zero (about 0.13), its Green-Lagrange strain is.
    const double th = std::numbers::pi / 6.0;
    for (auto& [name, m] : beams())
        for (int axis = 1; axis <= 3; ++axis) {
            reset_all();
            MOD_MANAGEMENT::LOCK_1D = "NONE";
            m.R = rotation(0.7, 1, -2, 0.5);
            m.build();
            const Mat3 Q = rotation(th, axis == 1, axis == 2, axis == 3);
            m.set_linear_field(linear_global_field(sub_identity(Q), m.R, v3(0.4, -0.3, 0.2)));
            for (const auto& p : kPts) {
                const Voigt6 e = EPS_1D_GNL(m.sec_type, m.type, p[0], p[1], p[2]);
                // round-off of gradients of size 0.5 summed over up to 36 blocks
                for (int c = 1; c <= 6; ++c) EXPECT_NEAR(e(c), 0.0, 1e-14) << name << " axis " << axis << " " << c;
                // the linear strain of the same field is far from zero
                const Voigt6 lin = MOD_FUN_POST::EPS_1D(m.sec_type, m.type, p[0], p[1], p[2]);
                double big = 0.0;
                for (int c = 1; c <= 6; ++c) big = std::max(big, std::abs(lin(c)));
                EXPECT_GT(big, 0.1) << name;
            }
        }
}

TEST_F(NonlinearStrain, UniformStretchGivesTheClosedFormStrain) {
    // u = (lambda - 1)(X - X0) in every direction: E = (lambda^2 - 1)/2 on the
    // diagonal, no shear, in any element frame. And a stretch along the beam
    // axis alone: E_yy = (lambda^2 - 1)/2, all else zero.
    for (double lambda : {1.3, 0.7, 2.0})
        for (auto& [name, m] : beams()) {
            const double g = 0.5 * (lambda * lambda - 1.0);
            reset_all();
            m.R = rotation(-0.9, 0.3, 1, 0.6);
            m.build();
            Mat3 A = Mat3::identity();
            for (int i = 1; i <= 3; ++i) A(i, i) = lambda - 1.0;
            m.set_linear_field(linear_global_field(A, m.R, v3(0.0, 0.1, 0.0)));
            for (const auto& p : kPts) {
                const Voigt6 e = EPS_1D_GNL(m.sec_type, m.type, p[0], p[1], p[2]);
                for (int c = 1; c <= 6; ++c) EXPECT_NEAR(e(c), c <= 3 ? g : 0.0, 1e-13) << name << " " << c;
            }
            // axial stretch: the global gradient R e_y e_y^T R^T (lambda - 1)
            Mat3 Ay;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) Ay(i, j) = (lambda - 1.0) * m.R(i, 2) * m.R(j, 2);
            m.set_linear_field(linear_global_field(Ay, m.R, v3(0.0, 0.0, 0.0)));
            for (const auto& p : kPts) {
                const Voigt6 e = EPS_1D_GNL(m.sec_type, m.type, p[0], p[1], p[2]);
                for (int c = 1; c <= 6; ++c) EXPECT_NEAR(e(c), c == 2 ? g : 0.0, 1e-13) << name << " axial " << c;
            }
        }
}

TEST_F(NonlinearStrain, EndDisplacementOfATwoNodeBeam) {
    // Nodes at y = 0 and L, only the constant term of node 2 moves by c:
    // along the axis eps_yy = c/L + (c/L)^2/2; across it gamma_xy = c/L and
    // eps_yy = (c/L)^2/2 (the axis turns).
    const double L = 2.0, c = 0.3;
    for (int dir : {2, 1}) {
        reset_all();
        Model m = beam(101, 1);
        m.build();
        Vec3 u;
        u(dir) = c;
        m.set_block(2, 1, u);
        for (const auto& p : kPts) {
            const Mat3 H = DIS_DER(201, 101, p[0], p[1], p[2]);
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j)
                    EXPECT_NEAR(H(i, j), (i == dir && j == 2) ? c / L : 0.0, 1e-15) << dir << " " << i << j;
            const Voigt6 e = EPS_1D_GNL(201, 101, p[0], p[1], p[2]);
            Voigt6 expect;
            expect(2) = dir == 2 ? c / L + 0.5 * (c / L) * (c / L) : 0.5 * (c / L) * (c / L);
            expect(6) = dir == 1 ? c / L : 0.0;
            for (int k = 1; k <= 6; ++k) EXPECT_NEAR(e(k), expect(k), 1e-15) << dir << " " << k;
        }
        EXPECT_EQ(MOD_FEM_INTEGRALS::N_TYING, 1);
    }
}

TEST_F(NonlinearStrain, NonPositiveJacobianStopsNamingTheElement) {
    // A collapsed axis fails the element's own geometry check; a four-node
    // beam whose nodes lie in order at its check points but whose axis folds
    // back at its centre (y = 0.6 eta^3 - 0.1 eta + 0.5) stops at the gradient.
    struct Case {
        std::vector<double> y;
        const char* text;
    };
    auto fold = [](double eta) { return 0.6 * eta * eta * eta - 0.1 * eta + 0.5; };
    for (const Case& c : {Case{{0.0, 0.0}, "the Jacobian determinant of the element is zero"},
                          Case{{fold(-1.0), fold(-1.0 / 3.0), fold(1.0 / 3.0), fold(1.0)},
                               "the Jacobian determinant of the element axis is negative"}}) {
        reset_all();
        Model m = beam(c.y.size() == 2 ? 101 : 103, 1);
        for (std::size_t k = 0; k < c.y.size(); ++k) m.nodes[k] = v3(0.0, c.y[k], 0.0);
        m.build();
        zuno::test::ConsoleCapture cap;
        EXPECT_THROW(DIS_DER(201, m.type, 0.1, 0.0, 0.2), zuno::RunStop);
        EXPECT_NE(cap.text().find(c.text), std::string::npos) << cap.text();
        EXPECT_NE(cap.text().find("Element 1"), std::string::npos) << cap.text();
    }
}
