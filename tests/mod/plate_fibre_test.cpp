// The map of a node's fibre onto a plate's normal: every rigid motion of the
// fibre (a stretch along it, a turn about any axis) becomes the same motion
// of the plate's own fibre, once the plate adds its turn about its normal;
// and a plate whose normal is the fibre sees the node's terms unchanged.
#include <gtest/gtest.h>

#include <cmath>

#include "mod/plate_fibre.hpp"

namespace {

using MOD_MATH::Mat3;
using MOD_MATH::Vec3;

Vec3 unit(double x, double y, double z) {
    const double l = std::sqrt(x * x + y * y + z * z);
    return Vec3{{x / l, y / l, z / l}};
}

Vec3 times(const Mat3& A, const Vec3& v) { return MOD_MATH::VEC_ROT(v, A); }

} // namespace

TEST(PlateFibre, TheMapCarriesEveryRigidMotionOfTheFibreOntoThePlatesOwn) {
    // Fibre and normal from 0.5 to 75 degrees apart, in planes of any direction.
    const std::pair<Vec3, Vec3> pairs[] = {{unit(0, 0, 1), unit(std::sin(0.0087), 0, std::cos(0.0087))},
                                           {unit(0.2, -0.3, 0.9), unit(-0.1, 0.5, 0.8)},
                                           {unit(1, 1, 0), unit(0, 1, 0)},
                                           {unit(0, 0, 1), unit(std::sin(1.3), 0.0, std::cos(1.3))}};
    const Vec3 turns[] = {unit(1, 0, 0), unit(0, 1, 0), unit(0, 0, 1), unit(0.3, -0.7, 0.2)};
    for (const auto& [d, n] : pairs) {
        Mat3 P;
        Vec3 a;
        zuno::fibre::fibre_map(d, n, P, a);
        // A stretch along the fibre: along the normal.
        const Vec3 s = times(P, d);
        for (int c = 1; c <= 3; ++c) EXPECT_NEAR(s(c), n(c), 1e-15);
        // A turn r: the fibre's slope r x d, with the plate's turn r . n
        // about its normal, becomes the plate's slope r x n.
        for (const Vec3& r : turns) {
            const Vec3 slope = times(P, MOD_MATH::CROSS_PROD(r, d));
            const Vec3 want = MOD_MATH::CROSS_PROD(r, n);
            const double psi = MOD_MATH::DOT_PROD(r, n);
            for (int c = 1; c <= 3; ++c) EXPECT_NEAR(slope(c) + a(c) * psi, want(c), 1e-15);
        }
    }
    Mat3 P;
    Vec3 a;
    zuno::fibre::fibre_map(unit(0.3, 0.4, 0.5), unit(0.3, 0.4, 0.5), P, a);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(a(i), 0.0, 1e-16);
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(P(i, j), i == j ? 1.0 : 0.0, 1e-15);
    }
}
