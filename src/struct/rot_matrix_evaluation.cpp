// Element frames: the origin, the two rotations and the six frame matrices of
// every beam and plate element; solids keep the global axes.
#include <algorithm>
#include <cmath>
#include <string>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_math.hpp"
#include "struct/input_processing.hpp"

namespace zuno {
namespace {

using MOD_MATH::Mat3;
using MOD_MATH::Vec3;

Vec3 node_point(int32_t IE, int k) {
    using namespace MOD_DATA;
    const int32_t n = CONNECTIVITY(IE, k + 2);
    Vec3 p;
    for (int c = 1; c <= 3; ++c) p(c) = STRUCT_NODES(n, c + 1);
    return p;
}

Vec3 scaled(const Vec3& v, double f) {
    Vec3 r;
    for (int c = 1; c <= 3; ++c) r(c) = v(c) / f;
    return r;
}

Mat3 product(const Mat3& A, const Mat3& B) {
    Mat3 C;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) C(i, j) = A(i, 1) * B(1, j) + A(i, 2) * B(2, j) + A(i, 3) * B(3, j);
    return C;
}

Vec3 apply(const Mat3& A, const Vec3& v) {
    Vec3 r;
    for (int i = 1; i <= 3; ++i) r(i) = A(i, 1) * v(1) + A(i, 2) * v(2) + A(i, 3) * v(3);
    return r;
}

Vec3 unit(int k) {
    Vec3 e;
    e(k) = 1.0;
    return e;
}

// Arc cosine of a cosine that rounding may have pushed just outside [-1, 1].
double arc_cos(double c) { return std::acos(std::clamp(c, -1.0, 1.0)); }

// True when R is a proper rotation to rounding (finite, orthonormal, det +1).
bool is_rotation(const Mat3& R) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            if (!std::isfinite(R(i, j))) return false;
            const double g = R(i, 1) * R(j, 1) + R(i, 2) * R(j, 2) + R(i, 3) * R(j, 3);
            if (std::fabs(g - (i == j ? 1.0 : 0.0)) > 1.0e-9) return false;
        }
    return std::fabs(MOD_MATH::DET3X3(R) - 1.0) < 1.0e-9;
}

} // namespace

void ROT_MATRIX_EVALUATION(int32_t IE) {
    using namespace MOD_DATA;
    using MOD_MATH::CROSS_PROD;
    using MOD_MATH::DOT_PROD;
    using MOD_MATH::NORM;
    using MOD_MATH::ROTATION_MAT;
    static const std::string kRoutine = "ROT_MATRIX_EVALUATION";
    TRACE_WHOLE(kRoutine, "input_processing");

    ELEM_INFO_TYPE& el = ELEM_INFO(IE);
    el.ORIGIN = Vec3{};
    el.ROT_1 = el.ROT_1_INV = el.ROT_LOC = el.ROT_GLB = el.ROT_2 = el.ROT_2_INV = Mat3{};

    const int32_t code = CONNECTIVITY(IE, 1);
    bool beam = false;
    int second = 0;
    int third = 0;
    switch (code) {
    case 101: beam = true; second = 2; break;
    case 102: beam = true; second = 3; break;
    case 103: beam = true; second = 4; break;
    case 201: second = 2; third = 4; break;
    case 202: second = 3; third = 7; break;
    case 203: second = 4; third = 10; break;
    // Triangles: the corners next to node 1, counter-clockwise (corners are
    // numbered first in both triangle types).
    case 204: second = 2; third = 3; break;
    case 205: second = 2; third = 3; break;
    case 301: case 302: case 303: case 304: case 305: case 306:
        el.ORIGIN = node_point(IE, 1);
        el.ROT_1 = el.ROT_1_INV = el.ROT_LOC = el.ROT_GLB = el.ROT_2 = el.ROT_2_INV = Mat3::identity();
        return;
    default: return; // no frame
    }

    const Vec3 p1 = node_point(IE, 1);
    el.ORIGIN = p1;

    // Element direction d and the reference axes of the family.
    Vec3 d;
    Vec3 r1;
    Vec3 r2;
    if (beam) {
        Vec3 t;
        const Vec3 pe = node_point(IE, second);
        for (int c = 1; c <= 3; ++c) t(c) = pe(c) - p1(c);
        const double len = NORM(t);
        if (!(len > 0.0) || !std::isfinite(len))
            element_error(kRoutine, IE, "THE BEAM AXIS HAS NO LENGTH (FIRST AND LAST NODE COINCIDE)");
        d = scaled(t, len);
        r1 = unit(2);
        r2 = unit(3);
    } else {
        Vec3 a;
        Vec3 b;
        const Vec3 p2 = node_point(IE, second);
        const Vec3 p3 = node_point(IE, third);
        for (int c = 1; c <= 3; ++c) {
            a(c) = p2(c) - p1(c);
            b(c) = p3(c) - p1(c);
        }
        const Vec3 n = CROSS_PROD(a, b);
        const double nn = NORM(n);
        if (!(nn > 1.0e-10 * NORM(a) * NORM(b)) || !std::isfinite(nn))
            element_error(kRoutine, IE,
                          "NODES 1, " + std::to_string(second) + " AND " + std::to_string(third) +
                              " ARE ALIGNED: THE PLATE HAS NO NORMAL");
        d = scaled(n, nn);
        r1 = unit(3);
        r2 = unit(1);
    }

    // First rotation: carries d onto r1.
    if (d == r1) {
        el.ANGLE_1 = 0.0;
        el.AXIS_1 = r1;
    } else {
        el.ANGLE_1 = arc_cos(DOT_PROD(r1, d));
        Vec3 axis = CROSS_PROD(d, r1);
        const double na = NORM(axis);
        // An element pointing against the reference axis (a beam toward -y, a
        // clockwise plate in the x-y plane) has no axis from the vector
        // product: any unit axis normal to r1 turns d onto r1 by a half turn.
        el.AXIS_1 = na < 1.0e-13 ? r2 : scaled(axis, na);
    }
    el.ROT_1 = ROTATION_MAT(el.ANGLE_1, el.AXIS_1);
    el.ROT_1_INV = ROTATION_MAT(-el.ANGLE_1, el.AXIS_1);

    // Projected versor.
    const int32_t k = CONNECTIVITY(IE, 29);
    Vec3 v;
    for (int c = 1; c <= 3; ++c) v(c) = VERSOR(k, c + 1);
    const double nv = NORM(v);
    if (!(nv > 0.0) || !std::isfinite(nv))
        element_error(kRoutine, IE, "ITS VERSOR (ROW " + std::to_string(k) + " OF VERSORS.dat) IS ZERO");
    v = scaled(v, nv);
    const double vd = DOT_PROD(v, d);
    Vec3 w;
    for (int c = 1; c <= 3; ++c) w(c) = v(c) - vd * d(c);
    if (!(NORM(w) > 1.0e-8))
        element_error(kRoutine, IE,
                      std::string("ITS VERSOR (ROW ") + std::to_string(k) + " OF VERSORS.dat) IS " +
                          (beam ? "PARALLEL TO THE BEAM AXIS" : "NORMAL TO THE PLATE"));
    Vec3 u = apply(el.ROT_1, w);
    // u lies in the plane normal to r1: drop the rounding noise along r1 so
    // that the second rotation turns about r1 exactly.
    u(beam ? 2 : 3) = 0.0;
    u = scaled(u, NORM(u));

    // Second rotation, about r1.
    if (u == r2) {
        el.ANGLE_2 = 0.0;
        el.AXIS_2 = r2;
    } else {
        el.ANGLE_2 = arc_cos(DOT_PROD(r2, u));
        Vec3 a = CROSS_PROD(r2, u);
        if (NORM(a) < static_cast<double>(1.0e-13f)) a = r1;
        el.AXIS_2 = scaled(a, NORM(a));
    }
    if (beam) {
        el.ROT_2 = ROTATION_MAT(el.ANGLE_2, el.AXIS_2);
        el.ROT_2_INV = ROTATION_MAT(-el.ANGLE_2, el.AXIS_2);
    } else {
        el.ROT_2 = ROTATION_MAT(-el.ANGLE_2, el.AXIS_2);
        el.ROT_2_INV = ROTATION_MAT(el.ANGLE_2, el.AXIS_2);
    }

    el.ROT_LOC = product(el.ROT_2, el.ROT_1);
    el.ROT_GLB = product(el.ROT_1_INV, el.ROT_2_INV);
    if (!beam) {
        el.ROT_1 = el.ROT_LOC;
        el.ROT_1_INV = el.ROT_GLB;
    }
    if (!is_rotation(el.ROT_LOC))
        element_error(kRoutine, IE, "ITS FRAME CANNOT BE BUILT FROM ITS NODE COORDINATES AND VERSOR");
}

} // namespace zuno
