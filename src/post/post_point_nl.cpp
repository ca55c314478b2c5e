// Probe points of the geometrically nonlinear analysis: the evaluation of one
// point on a state of the equilibrium path (Green-Lagrange strains and second
// Piola-Kirchhoff stresses) and the per-point histories over the path.
#include <string>

#include "integ/integration.hpp"
#include "integ/nonlinear_strain.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_nonlinear.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/post_point.hpp"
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

constexpr int kUnitHistoryBase = 9000;

const char* family_name(int32_t type) {
    if (type >= 201 && type <= 205) return "A PLATE";
    if (type >= 301 && type <= 306) return "A SOLID";
    return "NOT A BEAM";
}

/// SELECT_MATERIAL for the point's element and section with I = 1; I is
/// restored on every way out.
void select_point_material() {
    struct Restore {
        int32_t saved = MOD_DATA::I;
        ~Restore() { MOD_DATA::I = saved; }
    } restore;
    MOD_DATA::I = 1;
    SELECT_MATERIAL();
}

} // namespace

int32_t NL_PASS_LAST_STATE() {
    const int32_t m = MOD_NONLINEAR::SOLVTEC;
    return (m == 1 || m == 5) ? MOD_NONLINEAR::NLSTEP : MOD_NONLINEAR::NLSTEP + 1;
}

void POST_POINT_NL() {
    using MOD_DATA::IE;
    using MOD_DATA::ISE;
    // One trace line per pass over the path: at its first state's first point.
    if (PP::NL_STEP_CUR == 1 && PP::I_POST_3D == 1) TRACE("POST_STATIC", "postprocessing", false);
    const int32_t i = PP::I_POST_3D;
    const double number = MOD_DATA::POST_POINTS(i, 1);
    const long p = static_cast<long>(number);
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
        return;
    }
    const int32_t ts = loc.section_type, te = loc.element_type;
    // Green-Lagrange strains are defined on beams; the nonlinear analysis
    // admits no other element (its model check), so this is a stop, never
    // a strain of another kind.
    if (te < 101 || te > 103)
        stop_with_message("PROBE POINT " + std::to_string(i) + " LIES IN ELEMENT " + std::to_string(IE) + ", " +
                          family_name(te) + " ELEMENT: THE NONLINEAR PROBE POINTS EVALUATE BEAM ELEMENTS ONLY");
    const double xi = loc.centre[0][0], eta = loc.centre[0][1], zeta = loc.centre[0][2];

    // Displacement, strains and stresses from the element-frame coordinates
    // of the element and section the point lies in.
    LOAD_XYZ_ELE();
    LOAD_XYZ_ELE_S();
    const Vec3 u = MOD_FUN_POST::DISP_1D(ts, te, xi, eta, zeta);
    MOD_DATA::ILAM = MOD_DATA::ELEM_INFO(IE).NODE(1).S_ELEM(ISE).SEC_LAM;
    select_point_material();
    const Voigt6 eps = MOD_NONLINEAR::EPS_1D_GNL(ts, te, xi, eta, zeta);
    Voigt6 sig;
    for (int r = 1; r <= 6; ++r) {
        double s = 0.0;
        for (int c = 1; c <= 6; ++c) s += MOD_DATA::C_SEL(r, c) * eps(c);
        sig(r) = s;
    }
    const Voigt6 eps_g = MOD_FUN_POST::STRAIN_TO_GLB(eps);
    const Voigt6 sig_g = MOD_FUN_POST::STRESS_TO_GLB(sig);

    for (int c = 1; c <= 3; ++c) {
        row(p, 1 + c) = loc.centre[1][c - 1];
        row(p, 10 + c) = u(c);
    }
    row(p, 8) = MOD_DATA::ILAM;
    row(p, 9) = IE;
    row(p, 10) = ISE;
    for (int c = 1; c <= 6; ++c) {
        row(p, 13 + c) = eps(c);
        row(p, 19 + c) = eps_g(c);
        row(p, 25 + c) = sig(c);
        row(p, 31 + c) = sig_g(c);
    }
}

void WRITE_POINT_NL() {
    TRACE("WRITE_POINT_NL", "postprocessing", false);
    const int32_t n = MOD_DATA::N_POST_POINTS;
    const int32_t k = PP::NL_STEP_CUR;
    for (int32_t i = 1; i <= n; ++i) {
        const int unit = kUnitHistoryBase + i;
        std::string line;
        if (k == 1) {
            const std::string path =
                std::string("STATIC") + MOD_MANAGEMENT::SEP + "POST_POINT_GNL" + history_number_text(i) + ".dat";
            MOD_MANAGEMENT::IOS = units::open_write(unit, path, units::Status::Replace);
            CHECK("postprocessing", "WRITE_POINT_NL", "OPEN", path);
            fmt::put_A(line, "L-STEP", 8);
            fmt::put_A(line, "LAMBDA", 12);
            put_point_header(line);
            line += '\n';
        }
        fmt::put_I(line, k, 8);
        fmt::put_F(line, MOD_NONLINEAR::LAMVEC(k), 18, 6);
        put_point_row(line, i);
        line += '\n';
        units::write(unit, line);
    }
    // The files are complete at the pass's last state, whatever the method.
    if (k == NL_PASS_LAST_STATE())
        for (int32_t i = 1; i <= n; ++i) units::close(kUnitHistoryBase + i);
}

} // namespace zuno
