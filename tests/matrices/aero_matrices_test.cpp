// Aerodynamic stiffness and damping: the nucleus of one node and term pair.
#include <gtest/gtest.h>

#include <cmath>

#include "matrices/aero_matrices.hpp"

namespace zuno::test {
namespace {

using builder::Family;

MOD_MATH::Mat3 frame_about_y(double angle) {
    // Element axes to global: a turn about the beam axis y.
    MOD_MATH::Mat3 R;
    R(1, 1) = std::cos(angle);
    R(1, 3) = std::sin(angle);
    R(2, 2) = 1.0;
    R(3, 1) = -std::sin(angle);
    R(3, 3) = std::cos(angle);
    return R;
}

TEST(AeroNucleus, OnlyBeamsCarryTheLoadOnTheirThirdAxis) {
    // Identity frame: the single entry (3, 3) = section integral x N00.
    const MOD_MATH::Mat3 I3 = MOD_MATH::Mat3::identity();
    const MOD_MATH::Mat3 K = aero_nucleus(Family::BEAM, 0.75, 4.0, I3);
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) EXPECT_EQ(K(a, b), a == 3 && b == 3 ? 3.0 : 0.0) << a << b;

    // A turned frame: x r3 r3^T with r3 the element's third axis in global
    // components, symmetric and of rank one.
    const double ang = 0.3;
    const MOD_MATH::Mat3 R = frame_about_y(ang);
    const MOD_MATH::Mat3 T = aero_nucleus(Family::BEAM, 2.0, 1.5, R);
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) EXPECT_NEAR(T(a, b), 3.0 * R(a, 3) * R(b, 3), 1e-15) << a << b;
    EXPECT_NEAR(T(1, 1) * T(3, 3) - T(1, 3) * T(3, 1), 0.0, 1e-15);
    EXPECT_EQ(T(2, 2), 0.0);

    // Plates, solids (whose frame is the identity) and other types: nothing.
    for (Family f : {Family::PLATE, Family::SOLID, Family::OTHER}) {
        const MOD_MATH::Mat3 Z = aero_nucleus(f, 5.0, 7.0, I3);
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) EXPECT_EQ(Z(a, b), 0.0);
    }
}

} // namespace
} // namespace zuno::test
