// Recovery of the positions and displacements of the post nodes.
#include "point_eval/mod_fun_post.hpp"
#include "post/post_recovery.hpp"
#include "post/recovery_common.hpp"

namespace zuno {

namespace {
// Fills slots first to first + 2 of post node k: first = 4 gives the position in slots 4 to 6,
// first = 7 the displacement in slots 7 to 9, ending just below the strains at slot 10.
void store3(int32_t k, int first, const MOD_MATH::Vec3& v) {
    for (int c = 1; c <= 3; ++c) recovery::node_slot(k, first + c - 1) = v(c);
}
MOD_MATH::Vec3 sum(const MOD_MATH::Vec3& a, const MOD_MATH::Vec3& b) {
    MOD_MATH::Vec3 s;
    for (int c = 1; c <= 3; ++c) s(c) = a(c) + b(c);
    return s;
}
} // namespace

// The position is a point on the element axis, found from f2 alone, plus the section offset at
// (f1, f3). XYZ_ELE and XYZ_ELE_S must already hold the coordinates of the current element and
// section.
void XYZ1D(int32_t TYPE_S, int32_t TYPE_E) {
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        store3(k, 4,
               sum(MOD_FUN_POST::XYZ_1D(TYPE_E, f2, MOD_DATA::XYZ_ELE),
                   MOD_FUN_POST::XYZ_2D(TYPE_S, f1, f3, MOD_DATA::XYZ_ELE_S)));
    });
}

// Here f1 and f2 span the element surface and f3 alone gives the offset through the section, the
// reverse of the split in XYZ1D.
void XYZ2D(int32_t TYPE_S, int32_t TYPE_E) {
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        store3(k, 4,
               sum(MOD_FUN_POST::XYZ_2D(TYPE_E, f1, f2, MOD_DATA::XYZ_ELE),
                   MOD_FUN_POST::XYZ_1D(TYPE_S, f3, MOD_DATA::XYZ_ELE_S)));
    });
}

// All three coordinates are interpolated by the element itself, so there is no section offset to
// add and no TYPE_S.
void XYZ3D(int32_t TYPE_E) {
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        store3(k, 4, MOD_FUN_POST::XYZ_3D(TYPE_E, f1, f2, f3, MOD_DATA::XYZ_ELE));
    });
}

void DISP1D(int32_t TYPE_S, int32_t TYPE_E) {
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        store3(k, 7, MOD_FUN_POST::DISP_1D(TYPE_S, TYPE_E, f1, f2, f3));
    });
}

void DISP2D(int32_t TYPE_S, int32_t TYPE_E) {
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        store3(k, 7, MOD_FUN_POST::DISP_2D(TYPE_S, TYPE_E, f1, f2, f3));
    });
}

void DISP3D(int32_t TYPE_S, int32_t TYPE_E) {
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        store3(k, 7, MOD_FUN_POST::DISP_3D(TYPE_S, TYPE_E, f1, f2, f3));
    });
}

} // namespace zuno
