// Stresses of a previous solution at the integration points of the prestress
// integrals, and the program-wide prestress integrators of the current solid
// element and of the current beam node pair and section element.
//
// The stress of a point is the one the static solution carries: the
// constitutive matrix that the stiffness build selected (C_SEL), times the
// strains of UNKNOWNS, less the thermal stress of the temperature that the
// thermal load was built from (analyses 167 and 199 only), with the thermal
// coefficients of the same lamina (MF_SEL).
#include <algorithm>

#include "integ/prestress_integration.hpp"
#include "matrices/builder_loop.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_postprocessing.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "struct/material.hpp"

namespace zuno::prestress {

using MOD_MATH::Voigt6;

namespace {

bool thermal_analysis() {
    const int32_t a = MOD_MANAGEMENT::ANALYSIS_TYPE;
    return a == 167 || a == 199;
}

/// C_SEL eps less the thermal stress of temperature T under the same law.
Voigt6 point_stress(const Voigt6& eps, const LoadThermalStress& thermal, double T) {
    using namespace MOD_DATA;
    const Voigt6 t = thermal.at(T);
    Voigt6 s;
    for (int i = 1; i <= 6; ++i) {
        double v = 0.0;
        for (int j = 1; j <= 6; ++j) v += C_SEL(i, j) * eps(j);
        s(i) = v - t(i);
    }
    return s;
}

/// Material of element node `node`, section element `ise` of the current
/// element, as the stiffness build selected it; I and ISE keep their values.
void select_material_of(int32_t node, int32_t ise) {
    using namespace MOD_DATA;
    const int32_t saved_i = I, saved_ise = ISE;
    I = node;
    ISE = ise;
    SELECT_MATERIAL();
    I = saved_i;
    ISE = saved_ise;
}

} // namespace

double load_temperature(builder::Family fam, double x, double z) {
    if (!thermal_analysis()) return 0.0;
    if (fam == builder::Family::BEAM) return MOD_FUN_POST::LOAD_TEMPERATURE(1, x, z);
    if (fam == builder::Family::SOLID) return MOD_FUN_POST::LOAD_TEMPERATURE(3, x, z);
    return 0.0;
}

void solid_stresses(const std::vector<NaturalPoint>& points, std::vector<Voigt6>& sigma) {
    using namespace MOD_DATA;
    const int32_t type = CONNECTIVITY(IE, 1);
    const ELEM_INFO_TYPE& el = ELEM_INFO(IE);
    // The element's own lamina: every node carries the same section list.
    select_material_of(1, 1);
    MOD_POSTPROCESSING::ISEC_P = 1;
    MOD_FUN_POST::XYZ_TABLE glb;
    const int nn = std::min(el.N_NODES_ELE, 27);
    for (int k = 1; k <= nn; ++k)
        for (int c = 1; c <= 3; ++c) glb(k, c) = el.NODE(k).XYZ_GLB(c);
    const LoadThermalStress thermal = thermal_analysis() ? load_thermal_stress() : LoadThermalStress{};
    sigma.resize(points.size());
    for (std::size_t p = 0; p < points.size(); ++p) {
        const NaturalPoint& q = points[p];
        const Voigt6 eps = MOD_FUN_POST::EPS_3D(0, type, q[0], q[1], q[2]);
        double T = 0.0;
        if (thermal_analysis()) {
            const MOD_MATH::Vec3 g = MOD_FUN_POST::XYZ_3D(type, q[0], q[1], q[2], glb);
            T = load_temperature(builder::Family::SOLID, g(1), g(3));
        }
        sigma[p] = point_stress(eps, thermal, T);
    }
}

void beam_stresses(int ns, int ny, std::vector<Voigt6>& sigma) {
    using namespace MOD_DATA;
    const int32_t type = CONNECTIVITY(IE, 1);
    const NODE_TYPE& n1 = ELEM_INFO(IE).NODE(1);
    const S_ELEM_TYPE& se = n1.S_ELEM(ISE);
    // Strains on the section element being integrated.
    MOD_POSTPROCESSING::ISEC_P = ISE;
    // Global coordinates of the section nodes, where the temperature profile
    // is taken (as for the thermal load).
    MOD_FUN_POST::XYZ_TABLE glb;
    const int m = std::min(se.SEC_NODES, 27);
    for (int k = 1; k <= m; ++k) {
        const S_NODE_TYPE& sn = n1.S_NODE(se.CONNECTIVITY(k));
        for (int c = 1; c <= 3; ++c) glb(k, c) = sn.XYZ_GLB(c);
    }
    std::vector<NaturalPoint> points;
    beam_prestress_points(ns, ny, points);
    const LoadThermalStress thermal = thermal_analysis() ? load_thermal_stress() : LoadThermalStress{};
    sigma.resize(points.size());
    for (std::size_t p = 0; p < points.size(); ++p) {
        const NaturalPoint& q = points[p]; // (XI, ETA) over the section, Y along the axis
        const Voigt6 eps = MOD_FUN_POST::EPS_1D(se.SEC_TYPE, type, q[0], q[2], q[1]);
        double T = 0.0;
        if (thermal_analysis()) {
            const MOD_MATH::Vec3 g = MOD_FUN_POST::XYZ_2D(se.SEC_TYPE, q[0], q[1], glb);
            T = load_temperature(builder::Family::BEAM, g(1), g(3));
        }
        sigma[p] = point_stress(eps, thermal, T);
    }
}

} // namespace zuno::prestress

namespace zuno {

void FEM_INTEGRATION_3D_STIFF() {
    using namespace MOD_DATA;
    const int32_t type = CONNECTIVITY(IE, 1);
    const int n = solid_prestress_point_count(type, lock_option(MOD_MANAGEMENT::LOCK_3D));
    std::vector<NaturalPoint> points;
    solid_prestress_points(n, points);
    std::vector<MOD_MATH::Voigt6> sigma;
    if (n > 0) prestress::solid_stresses(points, sigma);
    fem_integration_3d_stiff(type, ELEM_INFO(IE).N_NODES_ELE, XYZ_ELE, n, sigma.data(),
                             MOD_FEM_INTEGRALS::SOLID_STRESS());
}

BeamPrestressPair beam_prestress_pair() {
    using namespace MOD_DATA;
    BeamPrestressPair pair;
    pair.type = CONNECTIVITY(IE, 1);
    pair.nn = ELEM_INFO(IE).N_NODES_ELE;
    pair.xyz = &XYZ_ELE;
    pair.sec_type = ELEM_INFO(IE).NODE(1).S_ELEM(ISE).SEC_TYPE;
    pair.xyzs = &XYZ_ELE_S;
    pair.nI = expansion_node(I);
    pair.nJ = expansion_node(J);
    pair.I = I;
    pair.J = J;
    pair.element = IE;
    return pair;
}

void ORV_INTEGRATION_3D_BEAM() {
    trace_integration("ORV_INTEGRATION_3D_BEAM", "3D_ORV_INTEGRATIONX_BEAM_", 25);
    const BeamPrestressPair pair = beam_prestress_pair();
    const int ns = beam_prestress_section_count(pair.sec_type, pair.nI, pair.nJ);
    const int ny = beam_prestress_axial_count(pair.type);
    std::vector<MOD_MATH::Voigt6> sigma;
    if (ns > 0 && ns <= 20 && ny > 0) prestress::beam_stresses(ns, ny, sigma);
    orv_integration_3d_beam(pair, ns, ny, sigma.data(), MOD_ORV_INTEGRALS::BEAM_STRESS());
}

} // namespace zuno
