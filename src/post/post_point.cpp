// Probe points: the evaluation of a located point's values into its row of
// PP_VALUES (the search is in post_point_search.cpp).
#include "mod/element_types.hpp"
#include "post/post_point.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_math.hpp"
#include "mod/mod_postprocessing.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "post/post_point_search.hpp"
#include "post/postprocessing.hpp"
#include "struct/material.hpp"
#include "support/format.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

namespace PP = MOD_POSTPROCESSING;
using MOD_MATH::Vec3;
using MOD_MATH::Voigt6;

/// Temperature of the prescribed thermal load at the point, at its global
/// position as the thermal load takes it (beams: on the section of element
/// node 1, at the section point of natural coordinates xi, zeta).
double load_temperature_at(int family, double xi, double zeta, const Vec3& global) {
    if (family == 1) return MOD_FUN_POST::BEAM_LOAD_TEMPERATURE(MOD_DATA::ISE, xi, zeta);
    if (family == 3) return MOD_FUN_POST::LOAD_TEMPERATURE(3, global(1), global(3));
    return 0.0;
}

/// Displacement at natural point x (global axes). Beams and plates read the
/// section or thickness nodes in the element frame, as the result meshes do
/// (a Taylor plate's thickness terms take the coordinate along its normal);
/// solids keep the search set.
Vec3 point_displacement(int family, int32_t ts, int32_t te, const double (&x)[3]) {
    switch (family) {
    case 1: LOAD_POINT_SECTION(false); return MOD_FUN_POST::DISP_1D(ts, te, x[0], x[1], x[2]);
    case 2: LOAD_POINT_SECTION(false); return MOD_FUN_POST::DISP_2D(ts, te, x[0], x[1], x[2]);
    case 3: return MOD_FUN_POST::DISP_3D(ts, te, x[0], x[1], x[2]);
    default: return Vec3{};
    }
}

/// C_SEL and MF_SEL of the point's lamina (the stress-recovery choice for
/// solids), selected with I = 1, which is restored on every way out.
void select_point_material(int family) {
    struct Restore {
        int32_t saved = MOD_DATA::I;
        ~Restore() { MOD_DATA::I = saved; }
    } const restore;
    MOD_DATA::I = 1;
    if (family == 3) SELECT_MATERIAL_POST();
    else SELECT_MATERIAL();
}

/// The coupled fields of a beam point that the analysis number carries
/// (temperature, electric potential, moisture) and their share of the
/// element-frame stress: the piezoelectric term of the electric field, the
/// thermal and hygral expansion terms.
void beam_coupled_fields(int32_t ts, int32_t te, const double (&x)[3], PointValues& v) {
    const auto& mf = MOD_DATA::MF_SEL;
    switch (MOD_MANAGEMENT::ANALYSIS_TYPE) {
    case 111: v.T = MOD_FUN_POST::TEMP_1D(ts, te, x[0], x[1], x[2]); break;
    case 121:
    case 124:
    case 126:
    case 127:
        if (MOD_FUN_POST::SECTION_ELECTRIC_FLAG(MOD_DATA::IE, MOD_DATA::ISE)) {
            v.V = MOD_FUN_POST::VOLT_1D(ts, te, x[0], x[1], x[2]);
            const Vec3 E = MOD_FUN_POST::ELECTRIC_1D(ts, te, x[0], x[1], x[2]);
            for (int c = 1; c <= 6; ++c)
                for (int k = 1; k <= 3; ++k) v.sig(c) += mf.Z_EXP(k, c) * E(k);
        }
        break;
    case 131:
        v.T = MOD_FUN_POST::TEMP_1D(ts, te, x[0], x[1], x[2]);
        v.V = MOD_FUN_POST::VOLT_1D(ts, te, x[0], x[1], x[2]);
        break;
    case 161: v.H = MOD_FUN_POST::HYGRO_1D(ts, te, x[0], x[1], x[2]); break;
    case 171:
        v.T = MOD_FUN_POST::TEMP_1D(ts, te, x[0], x[1], x[2]);
        v.H = MOD_FUN_POST::HYGRO_1D(ts, te, x[0], x[1], x[2]);
        break;
    default: break;
    }
    for (int c = 1; c <= 6; ++c) v.sig(c) = v.sig(c) - mf.C_T_EXP(c) * v.T - mf.C_H_EXP(c) * v.H;
}

} // namespace

POINT_LOCATION begin_point_row(long& p) {
    using MOD_DATA::IE;
    using MOD_DATA::ISE;
    const int32_t i = PP::I_POST_3D;
    const double number = MOD_DATA::POST_POINTS(i, 1);
    p = static_cast<long>(number);
    if (p < 1 || p > MOD_DATA::N_POST_POINTS)
        stop_with_message("POSTPROCESSING.dat: PROBE POINT " + std::to_string(i) + " HAS THE NUMBER " +
                          std::to_string(p) + ", OUTSIDE 1 TO " + std::to_string(MOD_DATA::N_POST_POINTS));
    Vec3 Q;
    for (int c = 1; c <= 3; ++c) Q(c) = MOD_DATA::POST_POINTS(i, c + 1);

    auto& row = PP::PP_VALUES;
    for (int c = 1; c <= 45; ++c) row(p, c) = 0.0;
    row(p, 1) = number;
    for (int c = 1; c <= 3; ++c) row(p, 4 + c) = Q(c);

    const POINT_LOCATION loc = LOCATE_POINT(Q);
    if (!loc.found) {
        const std::string text = pad_right("PROBLEM WITH POSTPROCESSING POINT", 37) + fmt::I(i, 3);
        WRITEFILE(kUnitWarning, text, 1, 1);
        if (console::pending()) console::end_pending_or_blank();
        console::line();
        console::line(fmt::list({"        --> ERROR POST POINT: ", i}));
        row(p, 9) = IE;
        row(p, 10) = ISE;
    }
    return loc;
}

void store_point_row(long p, const PointValues& v) {
    auto& row = PP::PP_VALUES;
    for (int c = 1; c <= 3; ++c) {
        row(p, 1 + c) = v.global(c);
        row(p, 10 + c) = v.u(c);
    }
    row(p, 8) = MOD_DATA::ILAM;
    row(p, 9) = MOD_DATA::IE;
    row(p, 10) = MOD_DATA::ISE;
    for (int c = 1; c <= 6; ++c) {
        row(p, 13 + c) = v.eps(c);
        row(p, 19 + c) = v.eps_g(c);
        row(p, 25 + c) = v.sig(c);
        row(p, 31 + c) = v.sig_g(c);
    }
    row(p, 38) = v.T;
    row(p, 39) = v.V;
    row(p, 40) = v.H;
}

void POST_POINT() {
    TRACE("POST_STATIC", "postprocessing", false);
    long p = 0;
    const POINT_LOCATION loc = begin_point_row(p);
    if (loc.found) evaluate_point(loc, p);
}

void evaluate_point(const POINT_LOCATION& loc, long p) {
    using MOD_DATA::IE;
    using MOD_DATA::ISE;
    const int32_t ts = loc.section_type, te = loc.element_type;
    const int family = element_family_number(te);
    const double(&x)[3] = loc.centre[0];
    PointValues v;
    for (int c = 1; c <= 3; ++c) v.global(c) = loc.centre[1][c - 1];

    v.u = point_displacement(family, ts, te, x);
    LOAD_POINT_ELEMENT(false);
    LOAD_POINT_SECTION(false);
    MOD_DATA::ILAM = MOD_DATA::ELEM_INFO(IE).NODE(1).S_ELEM(ISE).SEC_LAM;
    if (family != 0) {
        select_point_material(family);
        v.eps = family == 1   ? MOD_FUN_POST::EPS_1D(ts, te, x[0], x[1], x[2])
                : family == 2 ? MOD_FUN_POST::EPS_2D(ts, te, x[0], x[1], x[2])
                              : MOD_FUN_POST::EPS_3D(ts, te, x[0], x[1], x[2]);
        v.eps_g = MOD_FUN_POST::STRAIN_TO_GLB(v.eps);
        for (int r = 1; r <= 6; ++r) {
            double s = 0.0;
            for (int c = 1; c <= 6; ++c) s += MOD_DATA::C_SEL(r, c) * v.eps(c);
            v.sig(r) = s;
        }
        if (family == 1) beam_coupled_fields(ts, te, x, v);
        if (MOD_MANAGEMENT::ANALYSIS_TYPE == 199 && family != 2) {
            // The prescribed temperature at the point carries no stress.
            const MOD_MATH::Voigt6 t = load_thermal_stress().at(load_temperature_at(family, x[0], x[2], v.global));
            for (int c = 1; c <= 6; ++c) v.sig(c) -= t(c);
        }
        v.sig_g = MOD_FUN_POST::STRESS_TO_GLB(v.sig);
    }
    store_point_row(p, v);
}

} // namespace zuno
