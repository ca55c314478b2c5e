// Recovery of the stresses of the post nodes from their strains.
#include "mod/mod_1d_le.hpp"
#include "mod/mod_2d_le.hpp"
#include "mod/mod_3d_le.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_postprocessing.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "post/post_recovery.hpp"
#include "post/recovery_common.hpp"
#include "struct/material.hpp"

namespace zuno {

namespace {

/// Temperature of the prescribed thermal load at post node (f1, f2, f3) of
/// the current element: beams at the point's section coordinates (element
/// frame), solids at its global position.
double point_load_temperature(int family, double f1, double f2, double f3) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& el = ELEM_INFO(IE);
    if (family == 1) {
        const NODE_TYPE& n1 = el.NODE(1);
        const S_ELEM_TYPE& se = n1.S_ELEM(MOD_POSTPROCESSING::ISEC_P);
        const MOD_2D_LE::V16 N = MOD_2D_LE::TWO_LAG_0(se.SEC_TYPE, f1, f3);
        double x = 0.0, z = 0.0;
        for (int k = 1; k <= std::min(se.SEC_NODES, 16); ++k) {
            const S_NODE_TYPE& sn = n1.S_NODE(se.CONNECTIVITY(k));
            x += N(k) * sn.XYZ_LOC(1);
            z += N(k) * sn.XYZ_LOC(3);
        }
        return MOD_FUN_POST::LOAD_TEMPERATURE(1, x, z);
    }
    if (family == 3) {
        const MOD_3D_LE::V27 N = MOD_3D_LE::THREE_LAG_0(CONNECTIVITY(IE, 1), f1, f2, f3);
        double x = 0.0, z = 0.0;
        for (int k = 1; k <= std::min(el.N_NODES_ELE, 27); ++k) {
            x += N(k) * el.NODE(k).XYZ_GLB(1);
            z += N(k) * el.NODE(k).XYZ_GLB(3);
        }
        return MOD_FUN_POST::LOAD_TEMPERATURE(3, x, z);
    }
    return 0.0;
}

/// The stress loop shared by the three families (family 1 beam, 2 plate, 3 solid).
template <class Select>
void stresses(int family, Select&& select) {
    using namespace MOD_DATA;
    recovery::select_for_first_node(select);
    const bool glb = MOD_FUN_POST::FRAME_IS_GLB(MOD_POSTPROCESSING::POST_FRAME);
    const bool thermal = MOD_MANAGEMENT::ANALYSIS_TYPE == 199 && family != 2;
    const LoadThermalStress thermal_stress = thermal ? load_thermal_stress() : LoadThermalStress{};
    recovery::for_each_node([&](int32_t k, double f1, double f2, double f3) {
        MOD_MATH::Voigt6 e;
        for (int c = 1; c <= 6; ++c) e(c) = recovery::node_slot(k, 9 + c);
        if (glb) e = MOD_FUN_POST::STRAIN_TO_LOC(e);
        MOD_MATH::Voigt6 s;
        for (int i = 1; i <= 6; ++i) {
            double v = 0.0;
            for (int j = 1; j <= 6; ++j) v += C_SEL(i, j) * e(j);
            s(i) = v;
        }
        if (thermal) {
            // The thermal strain of the prescribed temperature carries no
            // stress: take off its stress under the law of C_SEL (same axes).
            const MOD_MATH::Voigt6 t = thermal_stress.at(point_load_temperature(family, f1, f2, f3));
            for (int i = 1; i <= 6; ++i) s(i) -= t(i);
        }
        if (glb) s = MOD_FUN_POST::STRESS_TO_GLB(s);
        for (int c = 1; c <= 6; ++c) recovery::node_slot(k, 15 + c) = s(c);
    });
}

} // namespace

void SIGMA1D() {
    stresses(1, [] { SELECT_MATERIAL(); });
}
void SIGMA2D() {
    stresses(2, [] { SELECT_MATERIAL(); });
}
void SIGMA3D() {
    stresses(3, [] { SELECT_MATERIAL_POST(); });
}

} // namespace zuno
