// Body-force load vectors: for every beam and solid element, element node J,
// section element ISE and expansion term S the seven load 3-vectors of the
// term are added into the x, y, z unknowns of its block.
#include "matrices/body_force_vector.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "iofile/report_files.hpp"
#include "matrices/builder_loop.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_math.hpp"

namespace zuno {

namespace {

bool thermal_analysis() {
    const int32_t a = MOD_MANAGEMENT::ANALYSIS_TYPE;
    return a == 167 || a == 199;
}

/// Analyses whose procedures use the spin or acceleration load vectors.
bool body_force_analysis() {
    switch (MOD_MANAGEMENT::ANALYSIS_TYPE) {
    case 107:
    case 108:
    case 117:
    case 118:
    case 165:
    case 166: return true;
    default: return false;
    }
}

/// The thermal-stress coefficients of MF_SEL (Voigt xx, yy, zz, xz, yz, xy).
struct Beta {
    double xx, yy, zz, xz, yz, xy;
};
Beta thermal_stress(const MOD_DATA::MF_RECORD& m) {
    return {m.C_T_EXP(1), m.C_T_EXP(2), m.C_T_EXP(3), m.C_T_EXP(4), m.C_T_EXP(5), m.C_T_EXP(6)};
}

/// Thermal load of a beam term: ax, az, a0 the section integrals of dF/dx,
/// dF/dz and F weighted by the temperature, n0 and ny the axis integrals.
MOD_MATH::Vec3 beam_thermal(const Beta& c, double ax, double az, double a0, double n0, double ny) {
    MOD_MATH::Vec3 f;
    f(1) = (c.xx * ax + c.xz * az) * n0 + c.xy * a0 * ny;
    f(2) = c.yy * a0 * ny + (c.xy * ax + c.yz * az) * n0;
    f(3) = (c.zz * az + c.xz * ax) * n0 + c.yz * a0 * ny;
    return f;
}

/// Thermal load of a solid node: bx, by, bz the volume integrals of the
/// derivatives weighted by the temperature.
MOD_MATH::Vec3 solid_thermal(const Beta& c, double bx, double by, double bz) {
    MOD_MATH::Vec3 f;
    f(1) = c.xx * bx + c.xz * bz + c.xy * by;
    f(2) = c.yy * by + c.xy * bx + c.yz * bz;
    f(3) = c.zz * bz + c.xz * bx + c.yz * by;
    return f;
}

} // namespace

void F_BF_NUC(const builder::Visit& v) {
    using namespace MOD_DATA;
    const MOD_MATH::Vec3 zero;
    F_BF_OM_X = F_BF_OM_Y = F_BF_OM_Z = zero;
    F_BF_G_X = F_BF_G_Y = F_BF_G_Z = zero;
    F_BF_T = zero;
    if (v.family != builder::Family::BEAM && v.family != builder::Family::SOLID) return;
    const double rho = RHO(v.ILAM);
    const bool thermal = thermal_analysis();
    const TemperatureProfile tp = thermal ? thermal_load_profile() : TemperatureProfile{};
    const int32_t J = v.J, S = v.S;

    if (v.family == builder::Family::BEAM) {
        const auto& e = *v.sets.bf_beam;
        const auto& f = *v.sets.bf_section;
        const double n0 = e.N0(J), ny = e.NY(J), n0y = e.N0_Y(J);
        F_BF_OM_X(1) = rho * (f.F0(S) * n0y);
        F_BF_OM_X(2) = rho * (-f.F0_X(S) * n0);
        // The spin about the beam's own axis loads the section radially: its
        // integrals are taken in the element frame and the load is turned to
        // global axes, so that a shaft along any global axis carries the same
        // load (for a shaft on the global y axis it is the spin about y).
        F_BF_OM_Y(1) = rho * ((f.FX_Z(S) - f.FZ_XZ(S)) * n0);
        F_BF_OM_Y(3) = rho * ((f.FZ_X(S) - f.FX_XZ(S)) * n0);
        F_BF_OM_Y = MOD_MATH::VEC_ROT(F_BF_OM_Y, v.frame());
        F_BF_OM_Z(1) = rho * (f.F0_X(S) * n0);
        F_BF_OM_Z(2) = rho * (f.F0(S) * n0y);
        const double g = rho * f.F0(S) * n0;
        F_BF_G_X(1) = g;
        F_BF_G_Y(2) = g;
        F_BF_G_Z(3) = g;
        if (tp.kind != TemperatureProfile::NONE) {
            // Section integrals of F, dF/dx, dF/dz times the temperature.
            double ax = 0.0, az = 0.0, a0 = 0.0;
            switch (tp.kind) {
            case TemperatureProfile::CONSTANT:
                ax = tp.base * f.FX(S);
                az = tp.base * f.FZ(S);
                a0 = tp.base * f.F0(S);
                break;
            case TemperatureProfile::LINEAR:
                ax = tp.base * f.FX(S) + tp.slope * f.FX_LIN(S);
                az = tp.base * f.FZ(S) + tp.slope * f.FZ_LIN(S);
                a0 = tp.base * f.F0(S) + tp.slope * f.F0_LIN(S);
                break;
            case TemperatureProfile::DISK:
                ax = tp.slope * f.FX_RAD(S);
                az = tp.slope * f.FZ_RAD(S);
                a0 = tp.slope * f.F0_RAD(S);
                break;
            case TemperatureProfile::NONE: break;
            }
            // The section and axis integrals are in element axes: the load
            // is turned to the global axes of the unknowns.
            F_BF_T = MOD_MATH::VEC_ROT(beam_thermal(thermal_stress(*v.MF_SEL), ax, az, a0, n0, ny), v.frame());
        }
        return;
    }

    const auto& e = *v.sets.bf_solid;
    F_BF_OM_X(1) = rho * e.N0_Y(J);
    F_BF_OM_X(2) = rho * (-e.N0_X(J));
    F_BF_OM_Z(1) = rho * e.N0_X(J);
    F_BF_OM_Z(2) = rho * e.N0_Y(J);
    F_BF_G_X(1) = rho * e.N0(J);
    F_BF_G_Y(2) = rho * e.N0(J);
    F_BF_G_Z(3) = rho * e.N0(J);
    if (tp.kind == TemperatureProfile::CONSTANT)
        F_BF_T = solid_thermal(thermal_stress(*v.MF_SEL), tp.base * e.NX(J), tp.base * e.NY(J), tp.base * e.NZ(J));
    else if (tp.kind == TemperatureProfile::LINEAR)
        F_BF_T = solid_thermal(thermal_stress(*v.MF_SEL), tp.base * e.NX(J) + tp.slope * e.NX_LIN(J),
                               tp.base * e.NY(J) + tp.slope * e.NY_LIN(J), tp.base * e.NZ(J) + tp.slope * e.NZ_LIN(J));
    // The disk profile has no solid integrals: F_BF_VECTOR warns.
}

namespace {

/// The body-force loads on the element loop: the seven load 3-vectors of
/// every node J and term S, added into the x, y, z unknowns of its block.
struct BodyForceBuilder {
    Array1<double>* vectors[7] = {&MOD_DATA::FORCES_OM_X, &MOD_DATA::FORCES_OM_Y, &MOD_DATA::FORCES_OM_Z,
                                  &MOD_DATA::FORCES_G_X,  &MOD_DATA::FORCES_G_Y,  &MOD_DATA::FORCES_G_Z,
                                  &MOD_DATA::FORCES_T};

    void term(const builder::Visit& v) {
        F_BF_NUC(v);
        // The nuclei of the thread that visits.
        MOD_MATH::Vec3* nuclei[7] = {&MOD_DATA::F_BF_OM_X, &MOD_DATA::F_BF_OM_Y, &MOD_DATA::F_BF_OM_Z,
                                     &MOD_DATA::F_BF_G_X,  &MOD_DATA::F_BF_G_Y,  &MOD_DATA::F_BF_G_Z,
                                     &MOD_DATA::F_BF_T};
        // A classical node off the global axes takes no load on the
        // components its section tie leaves out of the element.
        if (v.row->eliminated)
            for (MOD_MATH::Vec3* f : nuclei) *f = builder::without_tied_components(v, *f);
        for (int a = 0; a < 3; ++a) {
            const int32_t r = v.row->dof(a);
            for (int k = 0; k < 7; ++k) builder::add_load(*vectors[k], r, v.row->sign * nuclei[k]->v[a]);
        }
    }
};

} // namespace

void F_BF_VECTOR(bool spin_loads_used, bool loads_read) {
    using namespace MOD_DATA;
    // No load reaches plates (and the types of no family).
    builder::Plan plan("F_BF_VECTOR", "--> F_BF_VECTOR EVALUATION:", "F_BF_VECTOR", "F_BF");
    plan.reset_traces = false;
    plan.element = builder::ElementIntegrals::BODY_FORCE;
    plan.section = builder::SectionIntegrals::BODY_FORCE;
    plan.visits = builder::Visits::ROW_NODES;
    plan.plates = false;
    plan.beams = plan.solids = loads_read;
    plan.threaded = true;
    BodyForceBuilder b;
    builder::run(plan, b);

    int32_t n_plates = 0, n_solids = 0;
    const std::string plates = element_tag_counts(ElementFamily::PLATE, n_plates);
    const std::string solids = element_tag_counts(ElementFamily::SOLID, n_solids);

    // Loads that these element families do not receive.
    if (n_plates > 0 && spin_loads_used && body_force_analysis())
        WARNING("WARNING: THE BODY FORCES (SPIN AND ACCELERATION LOADS) ARE NOT APPLIED TO PLATE ELEMENTS (" + plates +
                "): THEIR LOAD IS ZERO");
    if (thermal_analysis()) {
        std::string given;
        if (T_COST_FLAG) given += " T-COST";
        if (T_LINR_FLAG) given += " T-LINR";
        if (T_DISK_FLAG) given += " T-DISK";
        if (n_plates > 0 && !given.empty())
            WARNING("WARNING: THE TEMPERATURE LOAD (" + given.substr(1) + ") IS NOT APPLIED TO PLATE ELEMENTS (" +
                    plates + "): THEIR THERMAL LOAD IS ZERO");
        if (n_solids > 0 && thermal_load_profile().kind == TemperatureProfile::DISK)
            WARNING("WARNING: THE TEMPERATURE LOAD T-DISK IS NOT APPLIED TO SOLID ELEMENTS (" + solids +
                    "): THEIR THERMAL LOAD IS ZERO");
    }
}

} // namespace zuno
