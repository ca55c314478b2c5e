#pragma once
// Small dense helpers: 3x3 inverse and determinants, vector norm, scalar and
// vector products, the axis-angle rotation matrix and the rotations by the
// frame of the current element.
#include <cmath>
#include <cstddef>

namespace MOD_MATH {

/// A 3x3 double matrix addressed (row, column) from 1.
struct Mat3 {
    double a[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    double& operator()(int i, int j) { return a[i - 1][j - 1]; }
    double operator()(int i, int j) const { return a[i - 1][j - 1]; }
    static Mat3 identity() {
        Mat3 m;
        m.a[0][0] = m.a[1][1] = m.a[2][2] = 1.0;
        return m;
    }
    bool operator==(const Mat3&) const = default;
};

/// A 3-vector addressed from 1.
struct Vec3 {
    double v[3] = {0.0, 0.0, 0.0};
    double& operator()(int i) { return v[i - 1]; }
    double operator()(int i) const { return v[i - 1]; }
    bool operator==(const Vec3&) const = default;
};

/// Six Voigt components of a symmetric tensor: xx, yy, zz, xz, yz, xy
/// (shear components are the tensor entries themselves, no factor two).
struct Voigt6 {
    double v[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    double& operator()(int i) { return v[i - 1]; }
    double operator()(int i) const { return v[i - 1]; }
    bool operator==(const Voigt6&) const = default;
};

/// Inverse of A: adjugate divided by the determinant (no singularity check).
Mat3 INVERSE3X3(const Mat3& A);
/// Determinant of A.
double DET3X3(const Mat3& A);
/// a*d - b*c.
double DET2X2(double a, double b, double c, double d);
/// Euclidean norm of V(1..N); 0 when N < 1.
double NORM(const double* V, int N);
inline double NORM(const Vec3& V, int N = 3) { return NORM(V.v, N < 3 ? N : 3); }
/// Sum of V1(i)*V2(i), i = 1..N; 0 when N < 1.
double DOT_PROD(const double* V1, const double* V2, int N);
inline double DOT_PROD(const Vec3& V1, const Vec3& V2, int N = 3) { return DOT_PROD(V1.v, V2.v, N < 3 ? N : 3); }
/// A x B.
Vec3 CROSS_PROD(const Vec3& A, const Vec3& B);
/// Right-handed rotation by THETA (radians) about the axis U (used as given).
Mat3 ROTATION_MAT(double THETA, const Vec3& U);

/// The matrix product A B.
Mat3 product(const Mat3& A, const Mat3& B);

/// R K R^T.
Mat3 NUC_ROT(const Mat3& K, const Mat3& R);
/// R W.
Vec3 VEC_ROT(const Vec3& W, const Mat3& R);
/// R^T T R in Voigt components.
Voigt6 TENSOR_ROT(const Voigt6& T, const Mat3& R);
/// Inverse of TENSOR_ROT: R T R^T in Voigt components, so that
/// TENSOR_ROT_INV(TENSOR_ROT(T, R), R) == T for every rotation R.
Voigt6 TENSOR_ROT_INV(const Voigt6& T, const Mat3& R);

/// The same four rotations by the frame R of the current element IE (the
/// fourth frame matrix of its ELEM_INFO record, ROT_GLB).
Mat3 NUC_ROT(const Mat3& K);
Vec3 VEC_ROT(const Vec3& W);
Voigt6 TENSOR_ROT(const Voigt6& T);
Voigt6 TENSOR_ROT_INV(const Voigt6& T);

/// Symmetric 3x3 tensor of a Voigt vector (xx, yy, zz, xz, yz, xy), no scaling.
Mat3 tensor_of(const Voigt6& T);
/// Voigt vector (xx, yy, zz, xz, yz, xy) of a symmetric 3x3 tensor, no scaling.
Voigt6 voigt_of(const Mat3& M);
/// Transpose of a 3x3 matrix.
Mat3 transpose(const Mat3& A);

} // namespace MOD_MATH
