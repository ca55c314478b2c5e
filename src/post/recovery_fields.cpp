// Recovery of the temperature, electric potential, electric field and
// moisture of the post nodes.
#include "mod/mod_postprocessing.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "post/post_recovery.hpp"
#include "post/recovery_common.hpp"

namespace zuno {

// The temperature lands in slot 31, where SIGMA_TEMP reads it back to form the thermal stress
// part, so this has to run first for the same post sub-element.
void TEMP1D(int32_t TYPE_S, int32_t TYPE_E) {
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        recovery::node_slot(k, 31) = MOD_FUN_POST::TEMP_1D(TYPE_S, TYPE_E, f1, f2, f3);
    });
}

void TEMP2D(int32_t TYPE_S, int32_t TYPE_E) {
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        recovery::node_slot(k, 31) = MOD_FUN_POST::TEMP_2D(TYPE_S, TYPE_E, f1, f2, f3);
    });
}

void TEMP3D(int32_t TYPE_S, int32_t TYPE_E) {
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        recovery::node_slot(k, 31) = MOD_FUN_POST::TEMP_3D(TYPE_S, TYPE_E, f1, f2, f3);
    });
}

void VOLT1D(int32_t TYPE_S, int32_t TYPE_E) {
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        // Reset for every node, so ILAM below becomes 0 rather than an earlier node's value if the
        // call leaves lam untouched.
        int32_t lam = 0;
        const bool electric =
            MOD_FUN_POST::SECTION_ELECTRIC_FLAG(MOD_POSTPROCESSING::IE_P, MOD_POSTPROCESSING::ISEC_P, &lam);
        // ILAM is set before VOLT_1D is evaluated; a section that is not electric skips that
        // evaluation and stores a potential of zero.
        MOD_DATA::ILAM = lam;
        recovery::node_slot(k, 41) = electric ? MOD_FUN_POST::VOLT_1D(TYPE_S, TYPE_E, f1, f2, f3) : 0.0;
    });
}

void ELE_VOLT1D(int32_t TYPE_S, int32_t TYPE_E) {
    const bool glb = MOD_FUN_POST::FRAME_IS_GLB(MOD_POSTPROCESSING::POST_FRAME);
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        MOD_MATH::Vec3 g = MOD_FUN_POST::ELECTRIC_1D(TYPE_S, TYPE_E, f1, f2, f3);
        // SIGMA_VOLT turns the stored field back with ROT_LOC under the same flag, so POST_FRAME
        // must not change between the two.
        if (glb) g = MOD_MATH::VEC_ROT(g, MOD_DATA::ELEM_INFO(MOD_DATA::IE).ROT_GLB);
        // Slots 42 to 44 take the field, just after the potential in slot 41.
        for (int c = 1; c <= 3; ++c) recovery::node_slot(k, 41 + c) = g(c);
    });
}

// Slot 51 feeds SIGMA_HYGRO, which fills slots 52 to 57 from it.
void HYGRO1D(int32_t TYPE_S, int32_t TYPE_E) {
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        recovery::node_slot(k, 51) = MOD_FUN_POST::HYGRO_1D(TYPE_S, TYPE_E, f1, f2, f3);
    });
}

} // namespace zuno
