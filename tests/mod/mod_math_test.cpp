// Small-matrix algebra and frame rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mod/mod_math.hpp"

using namespace MOD_MATH;

namespace {
// Products, norms, the inverse and rotations of 3-vectors, 3x3 matrices and six-component tensors
// are compared with hand results and with identities such as B A = I. Matrices are written row by
// row through make and read with indices from 1. ROTATION_MAT is matched to a known quarter turn,
// and that same matrix, written out exactly, then serves as the frame for NUC_ROT and TENSOR_ROT.
Mat3 make(std::initializer_list<double> rowwise) {
    Mat3 m;
    int k = 0;
    for (double v : rowwise) {
        // The running count k splits into row and column: k = 5, the sixth value, goes to (2, 3).
        m(k / 3 + 1, k % 3 + 1) = v;
        ++k;
    }
    return m;
}
// The columns are the images of the axes: x goes to y, y to -x, and z stays.
Mat3 rot90z() { return make({0, -1, 0, 1, 0, 0, 0, 0, 1}); }
void expect_mat_near(const Mat3& a, const Mat3& b, double tol = 1e-14) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << i << "," << j;
}
} // namespace

TEST(ModMath, VectorProductsAndNorms) {
    Vec3 a{{1, 2, 3}}, b{{4, 5, 6}};
    EXPECT_EQ(CROSS_PROD(a, b), (Vec3{{-3, 6, -3}}));
    EXPECT_EQ(CROSS_PROD(Vec3{{1, 0, 0}}, Vec3{{0, 1, 0}}), (Vec3{{0, 0, 1}}));
    EXPECT_DOUBLE_EQ(NORM(Vec3{{3, 4, 12}}, 3), 13.0);
    // A count of zero or less gives 0.
    EXPECT_EQ(NORM(a, 0), 0.0);
    EXPECT_EQ(NORM(a.v, -2), 0.0);
    EXPECT_DOUBLE_EQ(DOT_PROD(a, b, 3), 32.0);
    EXPECT_EQ(DOT_PROD(a.v, b.v, 0), 0.0);
    EXPECT_EQ(DET2X2(2, 3, 5, 7), -1.0);
}

TEST(ModMath, DeterminantAndInverse) {
    const Mat3 A = make({2, -1, 0.5, 1, 3, 2, -1, 0.25, 4});
    const Mat3 B = INVERSE3X3(A);
    Mat3 P;
    // The sums accumulate in P, which relies on a new Mat3 starting at zero.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k) P(i, j) += B(i, k) * A(k, j);
    expect_mat_near(P, Mat3::identity());
    // determinant by the rule of Sarrus
    const double sarrus = 2 * 3 * 4 + (-1) * 2 * (-1) + 0.5 * 1 * 0.25 - 0.5 * 3 * (-1) - (-1) * 1 * 4 - 2 * 2 * 0.25;
    // The terms are 24 + 2 + 0.125 + 1.5 + 4 - 1 = 30.625.
    EXPECT_NEAR(DET3X3(A), sarrus, 1e-14);
    EXPECT_DOUBLE_EQ(DET3X3(Mat3::identity()), 1.0);
}

TEST(ModMath, RotationMatrix) {
    const Mat3 R = ROTATION_MAT(std::numbers::pi / 2, Vec3{{0, 0, 1}});
    expect_mat_near(R, rot90z(), 1e-15);
    const Vec3 y = VEC_ROT(Vec3{{1, 0, 0}}, R);
    EXPECT_NEAR(y(1), 0.0, 1e-15);
    EXPECT_NEAR(y(2), 1.0, 1e-15);
    // a rotation about a general unit axis is orthogonal with determinant 1
    const double s = 1.0 / std::sqrt(3.0);
    const Mat3 G = ROTATION_MAT(0.7, Vec3{{s, s, s}});
    EXPECT_NEAR(DET3X3(G), 1.0, 1e-14);
    expect_mat_near(NUC_ROT(Mat3::identity(), G), Mat3::identity());
}

TEST(ModMath, IdentityFrameLeavesEverythingUnchanged) {
    const Mat3 I = Mat3::identity();
    // K is not symmetric, so a swap of rows and columns would show.
    const Mat3 K = make({1, 2, 3, 4, 5, 6, 7, 8, 9});
    EXPECT_EQ(NUC_ROT(K, I), K);
    EXPECT_EQ(VEC_ROT(Vec3{{1, -2, 3}}, I), (Vec3{{1, -2, 3}}));
    const Voigt6 T{{1, 2, 3, 4, 5, 6}};
    EXPECT_EQ(TENSOR_ROT(T, I), T);
    EXPECT_EQ(TENSOR_ROT_INV(T, I), T);
}

TEST(ModMath, QuarterTurnAboutZ) {
    const Mat3 R = rot90z();
    expect_mat_near(NUC_ROT(make({1, 0, 0, 0, 2, 0, 0, 0, 3}), R), make({2, 0, 0, 0, 1, 0, 0, 0, 3}));
    const Voigt6 a = TENSOR_ROT(Voigt6{{1, 2, 3, 0, 0, 0}}, R);
    EXPECT_EQ(a, (Voigt6{{2, 1, 3, 0, 0, 0}}));
    // Normal components swap alike for either sense of turn. A shear tells the two apart: it moves
    // from slot 4 to slot 5 with a minus sign that the opposite turn would not give.
    const Voigt6 b = TENSOR_ROT(Voigt6{{0, 0, 0, 1, 0, 0}}, R);
    EXPECT_EQ(b, (Voigt6{{0, 0, 0, 0, -1, 0}}));
}

TEST(ModMath, TensorRotInvUndoesTensorRot) {
    // A general rotation: the inverse must bring every tensor back, which the
    // plain product with the transposed frame would not.
    const double s = 1.0 / std::sqrt(14.0);
    const Mat3 R = ROTATION_MAT(0.9, Vec3{{1 * s, 2 * s, 3 * s}});
    const Voigt6 T{{1.5, -2, 3, 0.25, -0.75, 4}};
    const Voigt6 back = TENSOR_ROT_INV(TENSOR_ROT(T, R), R);
    const Voigt6 back2 = TENSOR_ROT(TENSOR_ROT_INV(T, R), R);
    for (int k = 1; k <= 6; ++k) {
        EXPECT_NEAR(back(k), T(k), 1e-14) << k;
        EXPECT_NEAR(back2(k), T(k), 1e-14) << k;
    }
    // Without this check the round trips would also pass if both functions returned their input.
    const Voigt6 once = TENSOR_ROT(T, R);
    EXPECT_GT(std::abs(once(1) - T(1)), 1e-3); // the rotation is not trivial
    // the trace is invariant
    EXPECT_NEAR(once(1) + once(2) + once(3), T(1) + T(2) + T(3), 1e-14);
}
