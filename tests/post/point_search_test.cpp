// Probe points: the search of the element, section and natural coordinates
// that hold a point (also on the outer surface), the nearest point of an
// element to a point just outside it, the values stored in PP_VALUES, and a
// point outside the model.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/mod_3d_le.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "post/post_point.hpp"
#include "post/post_point_search.hpp"
#include "post/postprocessing.hpp"
#include "post/recovery_fixture.hpp"
#include "support/stop.hpp"
#include "test_util.hpp"

using namespace recovery_test;

namespace {

namespace PP = MOD_POSTPROCESSING;

class ProbePoint : public WithReportFiles<> {
protected:
    void TearDown() override {
        WithReportFiles::TearDown();
        PP::PP_VALUES.deallocate();
    }
    zuno::test::ConsoleCapture console_;
};

/// A curved 27-node solid turned by R, with an isotropic lamina and the
/// linear displacement field of gradient A (global axes).
Model solid(const Mat3& R, const Mat3& A) {
    Model m;
    m.type = 303;
    for (int k = 0; k < 27; ++k) {
        const double* c = MOD_3D_LE::HEX_NODE[k];
        m.nodes.push_back(v3(1.0 + 1.1 * c[0] + 0.1 * c[1] * c[2], 0.5 + 0.9 * c[1] + 0.05 * c[0] * c[0], 1.3 * c[2]));
    }
    m.R = R;
    m.build();
    MOD_MANAGEMENT::LOCK_3D = "NONE";
    m.set_linear_field(linear_global_field(A, R, v3(0.01, -0.02, 0.03)));
    double C[6][6];
    isotropic(200.0, 0.3, C);
    one_lamina(C, MOD_DATA::MF_RECORD{});
    return m;
}

Mat3 gradient() {
    Mat3 A;
    const double v[9] = {1e-3, 2e-4, -3e-4, 5e-4, -2e-3, 1e-4, 0.0, 4e-4, 7e-4};
    for (int i = 0; i < 9; ++i) A(i / 3 + 1, i % 3 + 1) = v[i];
    return A;
}

/// Global position of natural point (a, b, c) of the model.
Vec3 global_at(const Model& m, double a, double b, double c) {
    const auto N = MOD_3D_LE::THREE_LAG_0(303, a, b, c);
    Vec3 x;
    for (int k = 1; k <= 27; ++k)
        for (int i = 1; i <= 3; ++i) x(i) += N(k) * mul(m.R, m.nodes[k - 1])(i);
    return x;
}

void set_points(std::initializer_list<Vec3> pts) {
    const int n = static_cast<int>(pts.size());
    MOD_DATA::N_POST_POINTS = n;
    MOD_DATA::POST_POINTS.allocate(n, 4);
    int i = 1;
    for (const auto& p : pts) {
        MOD_DATA::POST_POINTS(i, 1) = i;
        for (int c = 1; c <= 3; ++c) MOD_DATA::POST_POINTS(i, c + 1) = p(c);
        ++i;
    }
    zuno::RESET_PP_VALUES();
}

TEST_F(ProbePoint, InteriorSurfaceAndCornerPointsAreFoundWithExactLinearFields) {
    const Mat3 R = rotation(0.7, 1.0, -2.0, 0.5);
    const Mat3 A = gradient();
    Model m = solid(R, A);
    const auto field = linear_global_field(A, R, v3(0.01, -0.02, 0.03));
    // Interior point, a point on the face xi = +1, and the corner node 27.
    const Vec3 pts[] = {global_at(m, 0.3, -0.2, 0.5), global_at(m, 1.0, 0.15, -0.35), global_at(m, 1.0, 1.0, 1.0)};
    set_points({pts[0], pts[1], pts[2]});
    for (int i = 1; i <= 3; ++i) {
        PP::I_POST_3D = i;
        zuno::POST_POINT();
    }
    const Voigt6 eps_g = eng_strain(A);
    const Voigt6 eps_l = eng_strain(mul(transpose(R), mul(A, R)));
    for (int i = 1; i <= 3; ++i) {
        const Vec3& q = pts[i - 1];
        auto row = [&](int c) { return PP::PP_VALUES(i, c); };
        EXPECT_EQ(row(1), i);
        EXPECT_EQ(row(9), 1);
        EXPECT_EQ(row(10), 1);
        double d2 = 0.0;
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(row(4 + c), q(c));
            d2 += (row(1 + c) - q(c)) * (row(1 + c) - q(c));
        }
        EXPECT_LE(std::sqrt(d2), 1e-8) << "point " << i;
        const Vec3 u = field(mul(transpose(R), q));
        for (int c = 1; c <= 3; ++c) EXPECT_NEAR(row(10 + c), u(c), 1e-10) << "point " << i;
        for (int c = 1; c <= 6; ++c) {
            EXPECT_NEAR(row(13 + c), eps_l(c), 1e-9) << "point " << i << " LOC strain " << c;
            EXPECT_NEAR(row(19 + c), eps_g(c), 1e-9) << "point " << i << " GLB strain " << c;
        }
        // sigma = C eps in the element frame (isotropic: E 200, nu 0.3).
        const double lam = 200.0 * 0.3 / (1.3 * 0.4), mu = 200.0 / 2.6;
        const double tr = eps_l(1) + eps_l(2) + eps_l(3);
        EXPECT_NEAR(row(26), lam * tr + 2 * mu * eps_l(1), 1e-7);
        EXPECT_NEAR(row(29), mu * eps_l(4), 1e-7);
        for (int c = 38; c <= 45; ++c) EXPECT_EQ(row(c), 0.0);
    }
}

TEST_F(ProbePoint, APointOutsideTheModelGivesTheWarningAndAZeroRow) {
    Model m = solid(Mat3::identity(), gradient());
    (void)m;
    set_points({v3(50.0, 0.0, 0.0)});
    PP::I_POST_3D = 1;
    zuno::POST_POINT();
    for (int c = 11; c <= 40; ++c) EXPECT_EQ(PP::PP_VALUES(1, c), 0.0);
    EXPECT_EQ(PP::PP_VALUES(1, 5), 50.0);
    EXPECT_EQ(PP::PP_VALUES(1, 9), 1.0);
    EXPECT_NE(console_.text().find("\n         --> ERROR POST POINT:            1\n"), std::string::npos)
        << console_.text();
    zuno::CLOSE_REPORT_FILES();
    EXPECT_NE(zuno::test::read_file("REPORT/WARNING_file.dat").find("PROBLEM WITH POSTPROCESSING POINT      1"),
              std::string::npos);
    zuno::OPEN_REPORT_FILES();
}

/// Outward unit normal of the face of the model that holds natural point
/// (a, b, c), on the faces of every natural coordinate at +1 or -1 there
/// (the sum of those faces' normals, made a unit vector: a direction in
/// which the point is the nearest of the element).
Vec3 outward(const Model& m, double a, double b, double c) {
    const double x[3] = {a, b, c}, h = 1e-6;
    Vec3 d[3];
    for (int j = 0; j < 3; ++j) {
        double p[3] = {a, b, c}, q[3] = {a, b, c};
        p[j] += h;
        q[j] -= h;
        const Vec3 xp = global_at(m, p[0], p[1], p[2]), xq = global_at(m, q[0], q[1], q[2]);
        for (int i = 1; i <= 3; ++i) d[j](i) = (xp(i) - xq(i)) / (2 * h);
    }
    Vec3 n;
    for (int j = 0; j < 3; ++j) {
        if (std::fabs(x[j]) != 1.0) continue;
        const Vec3 f = MOD_MATH::CROSS_PROD(d[(j + 1) % 3], d[(j + 2) % 3]);
        const double along = f(1) * d[j](1) + f(2) * d[j](2) + f(3) * d[j](3);
        const double sign = (along > 0.0) == (x[j] > 0.0) ? 1.0 : -1.0;
        const double len = MOD_MATH::NORM(f);
        for (int i = 1; i <= 3; ++i) n(i) += sign * f(i) / len;
    }
    const double len = MOD_MATH::NORM(n);
    for (int i = 1; i <= 3; ++i) n(i) /= len;
    return n;
}

TEST_F(ProbePoint, PointsOutsideTheElementWithinTheNodeToleranceTakeItsNearestPoint) {
    // The curved solid's linear field is exact: a point placed at the
    // nearest point of the surface reads the field there. A point 6e-6 off
    // a face along its normal (off an edge or a corner in the cone of their
    // faces' normals) has that face point, edge point or corner as its
    // nearest; one 2e-5 off lies beyond the node tolerance of 1e-5.
    const Mat3 R = rotation(0.7, 1.0, -2.0, 0.5);
    const Mat3 A = gradient();
    Model m = solid(R, A);
    const auto field = linear_global_field(A, R, v3(0.01, -0.02, 0.03));
    struct Case {
        double a, b, c; ///< natural point of the surface
        double off;     ///< distance outside along the outward normal
        bool placed;
    };
    const Case cases[] = {
        {1.0, 0.15, -0.35, 6e-6, true}, {-0.4, -1.0, 0.25, 9e-6, true}, {0.3, 0.6, 1.0, 6e-6, true},
        {1.0, 1.0, 0.2, 6e-6, true},    {-1.0, -1.0, -1.0, 6e-6, true}, {1.0, 0.15, -0.35, 2e-5, false},
        {-1.0, -1.0, -1.0, 2e-5, false},
    };
    const int n = static_cast<int>(std::size(cases));
    MOD_DATA::N_POST_POINTS = n;
    MOD_DATA::POST_POINTS.allocate(n, 4);
    std::vector<Vec3> foot;
    for (int i = 1; i <= n; ++i) {
        const Case& c = cases[i - 1];
        foot.push_back(global_at(m, c.a, c.b, c.c));
        const Vec3 nrm = outward(m, c.a, c.b, c.c);
        MOD_DATA::POST_POINTS(i, 1) = i;
        for (int k = 1; k <= 3; ++k) MOD_DATA::POST_POINTS(i, k + 1) = foot.back()(k) + c.off * nrm(k);
    }
    zuno::RESET_PP_VALUES();
    for (int i = 1; i <= n; ++i) {
        PP::I_POST_3D = i;
        zuno::POST_POINT();
    }
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        const Case& c = cases[i - 1];
        auto row = [&](int col) { return PP::PP_VALUES(i, col); };
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(row(4 + k), MOD_DATA::POST_POINTS(i, k + 1));
        if (!c.placed) {
            for (int col = 11; col <= 40; ++col) EXPECT_EQ(row(col), 0.0);
            continue;
        }
        EXPECT_EQ(row(9), 1);
        // Evaluated at the nearest point: the surface point, and the field there.
        const Vec3 u = field(mul(transpose(R), foot[static_cast<std::size_t>(i - 1)]));
        for (int k = 1; k <= 3; ++k) {
            EXPECT_NEAR(row(1 + k), foot[static_cast<std::size_t>(i - 1)](k), 1e-10) << "coordinate " << k;
            EXPECT_NEAR(row(10 + k), u(k), 1e-12) << "displacement " << k;
        }
        const Voigt6 eps_g = eng_strain(A);
        for (int k = 1; k <= 6; ++k) EXPECT_NEAR(row(19 + k), eps_g(k), 1e-9) << "GLB strain " << k;
    }
    zuno::CLOSE_REPORT_FILES();
    const std::string warnings = zuno::test::read_file("REPORT/WARNING_file.dat");
    EXPECT_EQ(warnings.find("PROBLEM WITH POSTPROCESSING POINT      5"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("PROBLEM WITH POSTPROCESSING POINT      6"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("PROBLEM WITH POSTPROCESSING POINT      7"), std::string::npos) << warnings;
    zuno::OPEN_REPORT_FILES();
}

TEST_F(ProbePoint, RowsFollowThePointNumbers) {
    Model m = solid(Mat3::identity(), gradient());
    const Vec3 a = global_at(m, 0.0, 0.0, 0.0), b = global_at(m, -0.5, 0.5, 0.0);
    set_points({a, b, a});
    MOD_DATA::POST_POINTS(1, 1) = 3.0;
    MOD_DATA::POST_POINTS(2, 1) = 1.9;
    MOD_DATA::POST_POINTS(3, 1) = 2.0;
    for (int i = 1; i <= 3; ++i) {
        PP::I_POST_3D = i;
        zuno::POST_POINT();
    }
    EXPECT_EQ(PP::PP_VALUES(3, 5), a(1));
    EXPECT_EQ(PP::PP_VALUES(1, 1), 1.9);
    EXPECT_EQ(PP::PP_VALUES(1, 5), b(1));
    EXPECT_EQ(PP::PP_VALUES(2, 5), a(1));
    // A number outside the table stops the run with a message.
    MOD_DATA::POST_POINTS(2, 1) = 4.0;
    PP::I_POST_3D = 2;
    EXPECT_THROW(zuno::POST_POINT(), zuno::RunStop);
    zuno::OPEN_REPORT_FILES();
}

TEST_F(ProbePoint, NodeCheckAcceptsFacePointsAndRejectsOutsidePoints) {
    Model m = solid(rotation(0.3, 0.0, 0.0, 1.0), gradient());
    m.load_global();
    MOD_FUN_POST::BOX cube;
    for (int k = 1; k <= 8; ++k) {
        cube(k, 1) = (k - 1) / 4 ? 1.0 : -1.0;
        cube(k, 2) = ((k - 1) / 2) % 2 ? 1.0 : -1.0;
        cube(k, 3) = (k - 1) % 2 ? 1.0 : -1.0;
    }
    // The fixture's global set has node 1 at the origin shift of its own; use
    // the positions the search computes.
    auto at = [&](double a, double b, double c) { return zuno::POINT_POSITION(401, 303, a, b, c); };
    double centre[2][3] = {};
    double dist = 0.0;
    for (const Vec3& q : {at(1.0, 1.0, 1.0), at(-1.0, 0.2, 0.1), at(0.0, 0.0, 0.0)}) {
        bool inside = false;
        zuno::NODE_CHECK(401, 303, cube, q, inside, dist, centre);
        EXPECT_TRUE(inside);
    }
    bool inside = false;
    zuno::NODE_CHECK(401, 303, cube, v3(50.0, 0.0, 0.0), inside, dist, centre);
    EXPECT_FALSE(inside);
}

} // namespace
