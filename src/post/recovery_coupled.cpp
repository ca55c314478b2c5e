// Recovery of the thermal, electric and hygral stress parts of the post nodes.
#include "mod/mod_postprocessing.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "post/post_recovery.hpp"
#include "post/recovery_common.hpp"
#include "struct/material.hpp"

namespace zuno {

namespace {
/// Selects the material of the section, then for every post node forms the
/// part with `part(k)` (element axes), turns it into global axes under "GLB"
/// and stores it in slots first..first+5.
template <class Part>
void stress_part(int first, Part&& part) {
    recovery::select_for_first_node([] { SELECT_MATERIAL(); });
    const bool glb = MOD_FUN_POST::FRAME_IS_GLB(MOD_POSTPROCESSING::POST_FRAME);
    recovery::for_each_node([&](int32_t k, double, double, double) {
        MOD_MATH::Voigt6 s = part(k, glb);
        if (glb) s = MOD_FUN_POST::STRESS_TO_GLB(s);
        for (int c = 1; c <= 6; ++c) recovery::node_slot(k, first + c - 1) = s(c);
    });
}
} // namespace

void SIGMA_TEMP() {
    stress_part(34, [](int32_t k, bool) {
        const double T = recovery::node_slot(k, 31);
        MOD_MATH::Voigt6 s;
        for (int j = 1; j <= 6; ++j) s(j) = MOD_DATA::MF_SEL.C_T_EXP(j) * T;
        return s;
    });
}

void SIGMA_HYGRO() {
    stress_part(52, [](int32_t k, bool) {
        const double H = recovery::node_slot(k, 51);
        MOD_MATH::Voigt6 s;
        for (int j = 1; j <= 6; ++j) s(j) = MOD_DATA::MF_SEL.C_H_EXP(j) * H;
        return s;
    });
}

void SIGMA_VOLT() {
    stress_part(45, [](int32_t k, bool glb) {
        MOD_MATH::Vec3 E;
        for (int i = 1; i <= 3; ++i) E(i) = recovery::node_slot(k, 41 + i);
        // Under "GLB" the stored field is in global axes: back to element axes.
        if (glb) E = MOD_MATH::VEC_ROT(E, MOD_DATA::ELEM_INFO(MOD_DATA::IE).ROT_LOC);
        MOD_MATH::Voigt6 s;
        for (int j = 1; j <= 6; ++j) {
            double v = 0.0;
            for (int i = 1; i <= 3; ++i) v += E(i) * MOD_DATA::MF_SEL.Z_EXP(i, j);
            s(j) = v;
        }
        return s;
    });
}

} // namespace zuno
