// Element frames: the origin, the two rotations and the six frame matrices of
// every beam and plate element; solids keep the global axes.
#include <algorithm>
#include <cmath>
#include <string>

#include "iofile/report_files.hpp"
#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_math.hpp"
#include "struct/input_processing.hpp"

namespace zuno {
namespace {

using MOD_DATA::ELEM_INFO_TYPE;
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

/// Which element nodes fix the frame of a type code: the last node of a beam's
/// axis, or the two corners next to node 1 of a plate (counter-clockwise).
struct FrameNodes {
    bool beam = false;
    int second = 0;
    int third = 0;
};

FrameNodes frame_nodes(int32_t code) {
    if (is_beam_type(code)) return {true, element_nodes(code), 0};
    const PlateCorners c = plate_corners(code);
    if (c.count == 0) return {};
    return {false, c.node[1], c.node[static_cast<std::size_t>(c.count - 1)]};
}

/// The element direction d, a unit vector: a beam's axis from its first to its
/// last node, a plate's normal from its first three corners.
Vec3 element_direction(const std::string& routine, int32_t IE, const FrameNodes& f) {
    using MOD_MATH::CROSS_PROD;
    using MOD_MATH::NORM;
    const Vec3 p1 = node_point(IE, 1);
    if (f.beam) {
        Vec3 t;
        const Vec3 pe = node_point(IE, f.second);
        for (int c = 1; c <= 3; ++c) t(c) = pe(c) - p1(c);
        const double len = NORM(t);
        if (!(len > 0.0) || !std::isfinite(len))
            element_error(routine, IE, "THE BEAM AXIS HAS NO LENGTH (FIRST AND LAST NODE COINCIDE)");
        return scaled(t, len);
    }
    Vec3 a;
    Vec3 b;
    const Vec3 p2 = node_point(IE, f.second);
    const Vec3 p3 = node_point(IE, f.third);
    for (int c = 1; c <= 3; ++c) {
        a(c) = p2(c) - p1(c);
        b(c) = p3(c) - p1(c);
    }
    const Vec3 n = CROSS_PROD(a, b);
    const double nn = NORM(n);
    if (!(nn > 1.0e-10 * NORM(a) * NORM(b)) || !std::isfinite(nn))
        element_error(routine, IE,
                      "NODES 1, " + std::to_string(f.second) + " AND " + std::to_string(f.third) +
                          " ARE ALIGNED: THE PLATE HAS NO NORMAL");
    return scaled(n, nn);
}

/// First rotation: the angle and axis that carry d onto the reference axis r1
/// (an element pointing against r1 turns by a half turn about r2).
void first_rotation(ELEM_INFO_TYPE& el, const Vec3& d, const Vec3& r1, const Vec3& r2) {
    using MOD_MATH::ROTATION_MAT;
    if (d == r1) {
        el.ANGLE_1 = 0.0;
        el.AXIS_1 = r1;
    } else {
        el.ANGLE_1 = arc_cos(MOD_MATH::DOT_PROD(r1, d));
        Vec3 axis = MOD_MATH::CROSS_PROD(d, r1);
        const double na = MOD_MATH::NORM(axis);
        // An element pointing against the reference axis (a beam toward -y, a
        // clockwise plate in the x-y plane) has no axis from the vector
        // product: any unit axis normal to r1 turns d onto r1 by a half turn.
        el.AXIS_1 = na < 1.0e-13 ? r2 : scaled(axis, na);
    }
    el.ROT_1 = ROTATION_MAT(el.ANGLE_1, el.AXIS_1);
    el.ROT_1_INV = ROTATION_MAT(-el.ANGLE_1, el.AXIS_1);
}

/// The element's versor with its component along d removed, turned by the
/// first rotation into the plane normal to r1 and made a unit vector.
Vec3 projected_versor(const std::string& routine, int32_t IE, const ELEM_INFO_TYPE& el, const Vec3& d, bool beam) {
    using namespace MOD_DATA;
    using MOD_MATH::NORM;
    const int32_t k = CONNECTIVITY(IE, 29);
    Vec3 v;
    for (int c = 1; c <= 3; ++c) v(c) = VERSOR(k, c + 1);
    const double nv = NORM(v);
    if (!(nv > 0.0) || !std::isfinite(nv))
        element_error(routine, IE, "ITS VERSOR (ROW " + std::to_string(k) + " OF VERSORS.dat) IS ZERO");
    v = scaled(v, nv);
    const double vd = MOD_MATH::DOT_PROD(v, d);
    Vec3 w;
    for (int c = 1; c <= 3; ++c) w(c) = v(c) - vd * d(c);
    if (!(NORM(w) > 1.0e-8))
        element_error(routine, IE,
                      std::string("ITS VERSOR (ROW ") + std::to_string(k) + " OF VERSORS.dat) IS " +
                          (beam ? "PARALLEL TO THE BEAM AXIS" : "NORMAL TO THE PLATE"));
    Vec3 u = MOD_MATH::VEC_ROT(w, el.ROT_1);
    // u lies in the plane normal to r1: drop the rounding noise along r1 so
    // that the second rotation turns about r1 exactly.
    u(beam ? 2 : 3) = 0.0;
    return scaled(u, NORM(u));
}

/// Second rotation, about r1: the angle and axis that carry the projected
/// versor u onto r2 (turned the other way for plates).
void second_rotation(ELEM_INFO_TYPE& el, const Vec3& u, const Vec3& r1, const Vec3& r2, bool beam) {
    using MOD_MATH::NORM;
    using MOD_MATH::ROTATION_MAT;
    if (u == r2) {
        el.ANGLE_2 = 0.0;
        el.AXIS_2 = r2;
    } else {
        el.ANGLE_2 = arc_cos(MOD_MATH::DOT_PROD(r2, u));
        Vec3 a = MOD_MATH::CROSS_PROD(r2, u);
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
}

} // namespace

void ROT_MATRIX_EVALUATION(int32_t IE, bool trace) {
    using namespace MOD_DATA;
    static const std::string kRoutine = "ROT_MATRIX_EVALUATION";
    if (trace) TRACE_WHOLE(kRoutine, "input_processing");

    ELEM_INFO_TYPE& el = ELEM_INFO(IE);
    el.ORIGIN = Vec3{};
    el.ROT_1 = el.ROT_1_INV = el.ROT_LOC = el.ROT_GLB = el.ROT_2 = el.ROT_2_INV = Mat3{};

    const int32_t code = CONNECTIVITY(IE, 1);
    if (is_solid_type(code)) {
        // Solids keep the global axes.
        el.ORIGIN = node_point(IE, 1);
        el.ROT_1 = el.ROT_1_INV = el.ROT_LOC = el.ROT_GLB = el.ROT_2 = el.ROT_2_INV = Mat3::identity();
        return;
    }
    const FrameNodes f = frame_nodes(code);
    if (f.second == 0) return; // no frame

    el.ORIGIN = node_point(IE, 1);
    // Reference axes of the family: y along a beam (then z), z normal to a plate (then x).
    const Vec3 r1 = f.beam ? unit(2) : unit(3);
    const Vec3 r2 = f.beam ? unit(3) : unit(1);
    const Vec3 d = element_direction(kRoutine, IE, f);
    first_rotation(el, d, r1, r2);
    second_rotation(el, projected_versor(kRoutine, IE, el, d, f.beam), r1, r2, f.beam);

    el.ROT_LOC = MOD_MATH::product(el.ROT_2, el.ROT_1);
    el.ROT_GLB = MOD_MATH::product(el.ROT_1_INV, el.ROT_2_INV);
    if (!f.beam) {
        el.ROT_1 = el.ROT_LOC;
        el.ROT_1_INV = el.ROT_GLB;
    }
    if (!is_rotation(el.ROT_LOC))
        element_error(kRoutine, IE, "ITS FRAME CANNOT BE BUILT FROM ITS NODE COORDINATES AND VERSOR");
}

} // namespace zuno
