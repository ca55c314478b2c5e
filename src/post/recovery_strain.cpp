// Recovery of the strains of the post nodes.
#include "integ/nonlinear_strain.hpp"
#include "mod/mod_postprocessing.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "post/post_recovery.hpp"
#include "post/recovery_common.hpp"

namespace zuno {

namespace {
/// Stores the strains of `eval` in slots 10-15, in global axes under "GLB".
template <class Eval>
void store_strains(Eval&& eval) {
    // Slots 10 to 15 are the input of the stress loop behind SIGMA1D, SIGMA2D and SIGMA3D, so the
    // strains must be stored before those run.
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        MOD_MATH::Voigt6 e = eval(f1, f2, f3);
        // The stress loop undoes this rotation with STRAIN_TO_LOC before applying the material
        // law, which holds only while POST_FRAME stays the same.
        if (MOD_FUN_POST::FRAME_IS_GLB(MOD_POSTPROCESSING::POST_FRAME)) e = MOD_FUN_POST::STRAIN_TO_GLB(e);
        for (int c = 1; c <= 6; ++c) recovery::node_slot(k, 9 + c) = e(c);
    });
}
} // namespace

void EPS1D(int32_t TYPE_S, int32_t TYPE_E) {
    store_strains([&](double a, double b, double c) { return MOD_FUN_POST::EPS_1D(TYPE_S, TYPE_E, a, b, c); });
}

// Writes the same slots as EPS1D, so whichever runs last supplies the strains that SIGMA1D turns
// into stresses.
void EPS1D_GNL(int32_t TYPE_S, int32_t TYPE_E) {
    store_strains([&](double a, double b, double c) { return MOD_NONLINEAR::EPS_1D_GNL(TYPE_S, TYPE_E, a, b, c); });
}

void EPS2D(int32_t TYPE_S, int32_t TYPE_E) {
    store_strains([&](double a, double b, double c) { return MOD_FUN_POST::EPS_2D(TYPE_S, TYPE_E, a, b, c); });
}

void EPS3D(int32_t TYPE_S, int32_t TYPE_E) {
    store_strains([&](double a, double b, double c) { return MOD_FUN_POST::EPS_3D(TYPE_S, TYPE_E, a, b, c); });
}

} // namespace zuno
