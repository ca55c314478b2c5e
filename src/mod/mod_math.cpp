// Small dense helpers and frame rotations.
#include "mod/mod_math.hpp"

#include "mod/mod_data.hpp"

namespace MOD_MATH {

// Expands along the first row. For a diagonal matrix of 2, 3, 4 only the first term remains: 2 *
// (3 * 4 - 0) = 24.
double DET3X3(const Mat3& A) {
    return A(1, 1) * (A(2, 2) * A(3, 3) - A(2, 3) * A(3, 2)) - A(1, 2) * (A(2, 1) * A(3, 3) - A(2, 3) * A(3, 1)) +
           A(1, 3) * (A(2, 1) * A(3, 2) - A(2, 2) * A(3, 1));
}

Mat3 INVERSE3X3(const Mat3& A) {
    // A zero determinant does not stop the run: the divisions below then give infinities or NaN,
    // so the caller must pass an invertible A.
    const double det = DET3X3(A);
    Mat3 B;
    B(1, 1) = (A(2, 2) * A(3, 3) - A(2, 3) * A(3, 2)) / det;
    // B(i, j) takes the cofactor of A(j, i), which is why the subscripts are swapped off the
    // diagonal.
    B(1, 2) = -(A(1, 2) * A(3, 3) - A(1, 3) * A(3, 2)) / det;
    B(1, 3) = (A(1, 2) * A(2, 3) - A(1, 3) * A(2, 2)) / det;
    B(2, 1) = -(A(2, 1) * A(3, 3) - A(2, 3) * A(3, 1)) / det;
    B(2, 2) = (A(1, 1) * A(3, 3) - A(1, 3) * A(3, 1)) / det;
    B(2, 3) = -(A(1, 1) * A(2, 3) - A(1, 3) * A(2, 1)) / det;
    B(3, 1) = (A(2, 1) * A(3, 2) - A(2, 2) * A(3, 1)) / det;
    B(3, 2) = -(A(1, 1) * A(3, 2) - A(1, 2) * A(3, 1)) / det;
    B(3, 3) = (A(1, 1) * A(2, 2) - A(1, 2) * A(2, 1)) / det;
    return B;
}

double DET2X2(double a, double b, double c, double d) { return a * d - b * c; }

double NORM(const double* V, int N) {
    double s = 0.0;
    for (int i = 0; i < N; ++i) s += V[i] * V[i];
    return std::sqrt(s);
}

double DOT_PROD(const double* V1, const double* V2, int N) {
    double s = 0.0;
    for (int i = 0; i < N; ++i) s += V1[i] * V2[i];
    return s;
}

Vec3 CROSS_PROD(const Vec3& A, const Vec3& B) {
    Vec3 C;
    C(1) = A(2) * B(3) - A(3) * B(2);
    C(2) = A(3) * B(1) - A(1) * B(3);
    C(3) = A(1) * B(2) - A(2) * B(1);
    return C;
}

// Sums cos * I + sin * X + (1 - cos) * U U^T. The result is a rotation only if U has unit length.
// For THETA = pi/2 and U = (0, 0, 1), R(2, 1) = 1 and R(1, 2) = -1, so axis 1 turns into axis 2.
Mat3 ROTATION_MAT(double THETA, const Vec3& U) {
    const double c = std::cos(THETA);
    const double s = std::sin(THETA);
    // The diagonal is never assigned and stays at the zeros Mat3 starts with.
    Mat3 X; // cross-product matrix of U
    X(1, 2) = -U(3);
    X(1, 3) = U(2);
    X(2, 1) = U(3);
    X(2, 3) = -U(1);
    X(3, 1) = -U(2);
    X(3, 2) = U(1);
    Mat3 R;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) R(i, j) = (i == j ? c : 0.0) + s * X(i, j) + (1.0 - c) * U(i) * U(j);
    return R;
}

Mat3 product(const Mat3& A, const Mat3& B) {
    Mat3 C;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) C(i, j) = A(i, 1) * B(1, j) + A(i, 2) * B(2, j) + A(i, 3) * B(3, j);
    return C;
}

Mat3 NUC_ROT(const Mat3& K, const Mat3& R) { return product(R, product(K, transpose(R))); }

Vec3 VEC_ROT(const Vec3& W, const Mat3& R) {
    Vec3 out;
    for (int i = 1; i <= 3; ++i) out(i) = R(i, 1) * W(1) + R(i, 2) * W(2) + R(i, 3) * W(3);
    return out;
}

Mat3 tensor_of(const Voigt6& T) {
    Mat3 M;
    M(1, 1) = T(1);
    M(2, 2) = T(2);
    M(3, 3) = T(3);
    M(1, 3) = M(3, 1) = T(4);
    M(2, 3) = M(3, 2) = T(5);
    M(1, 2) = M(2, 1) = T(6);
    return M;
}
// Reads the upper triangle only, so a difference between mirrored entries is dropped. The slot
// order must match tensor_of.
Voigt6 voigt_of(const Mat3& M) {
    Voigt6 T;
    T(1) = M(1, 1);
    T(2) = M(2, 2);
    T(3) = M(3, 3);
    T(4) = M(1, 3);
    T(5) = M(2, 3);
    T(6) = M(1, 2);
    return T;
}
Mat3 transpose(const Mat3& A) {
    Mat3 B;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) B(i, j) = A(j, i);
    return B;
}

// With R a 90-degree turn about axis 3, the components xx = 5, xy = 1 become yy = 5, xy = -1.
Voigt6 TENSOR_ROT(const Voigt6& T, const Mat3& R) {
    // R^T T R = NUC_ROT(T, R^T)
    return voigt_of(NUC_ROT(tensor_of(T), transpose(R)));
}

Voigt6 TENSOR_ROT_INV(const Voigt6& T, const Mat3& R) { return voigt_of(NUC_ROT(tensor_of(T), R)); }

namespace {
// IE is looked up at each call, so it must already name the element being worked on before an
// overload without R is used.
const Mat3& current_frame() { return MOD_DATA::ELEM_INFO(MOD_DATA::IE).ROT_GLB; }
} // namespace

Mat3 NUC_ROT(const Mat3& K) { return NUC_ROT(K, current_frame()); }
Vec3 VEC_ROT(const Vec3& W) { return VEC_ROT(W, current_frame()); }
Voigt6 TENSOR_ROT(const Voigt6& T) { return TENSOR_ROT(T, current_frame()); }
Voigt6 TENSOR_ROT_INV(const Voigt6& T) { return TENSOR_ROT_INV(T, current_frame()); }

} // namespace MOD_MATH
