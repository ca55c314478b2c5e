// Probe points of the geometrically nonlinear analysis: the evaluation of one
// point on a state of the equilibrium path (Green-Lagrange strains and second
// Piola-Kirchhoff stresses) and the per-point histories over the path.
#include <string>

#include "integ/integration.hpp"
#include "integ/nonlinear_strain.hpp"
#include "iofile/report_files.hpp"
#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_nonlinear.hpp"
#include "mod/mod_postprocessing.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "post/post_point.hpp"
#include "post/post_point_search.hpp"
#include "post/postprocessing.hpp"
#include "struct/material.hpp"
#include "support/format.hpp"
#include "support/stop.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

namespace PP = MOD_POSTPROCESSING;

constexpr int kUnitHistoryBase = 9000;

const char* family_name(int32_t type) {
    switch (element_family(type)) {
    case ElementFamily::PLATE: return "A PLATE";
    case ElementFamily::SOLID: return "A SOLID";
    default: return "NOT A BEAM";
    }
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
    // The secant method stores its steps in columns 1 to NLSTEP; the other
    // methods store NLSTEP + 1 states (the blade's last speed among them).
    return MOD_NONLINEAR::SOLVTEC == 1 ? MOD_NONLINEAR::NLSTEP : MOD_NONLINEAR::NLSTEP + 1;
}

void POST_POINT_NL() {
    using MOD_DATA::IE;
    using MOD_DATA::ISE;
    // One trace line per pass over the path: at its first state's first point.
    if (PP::NL_STEP_CUR == 1 && PP::I_POST_3D == 1) TRACE("POST_STATIC", "postprocessing", false);
    long p = 0;
    const POINT_LOCATION loc = begin_point_row(p);
    if (!loc.found) return;
    const int32_t ts = loc.section_type, te = loc.element_type;
    // Green-Lagrange strains are defined on beams; the nonlinear analysis
    // admits no other element (its model check), so this is a stop, never
    // a strain of another kind.
    if (!is_beam_type(te))
        stop_with_message("PROBE POINT " + std::to_string(PP::I_POST_3D) + " LIES IN ELEMENT " + std::to_string(IE) +
                          ", " + family_name(te) + " ELEMENT: THE NONLINEAR PROBE POINTS EVALUATE BEAM ELEMENTS ONLY");
    const double xi = loc.centre[0][0], eta = loc.centre[0][1], zeta = loc.centre[0][2];

    // Displacement, strains and stresses from the element-frame coordinates
    // of the element and section the point lies in.
    PointValues v;
    for (int c = 1; c <= 3; ++c) v.global(c) = loc.centre[1][c - 1];
    LOAD_XYZ_ELE();
    LOAD_XYZ_ELE_S();
    v.u = MOD_FUN_POST::DISP_1D(ts, te, xi, eta, zeta);
    MOD_DATA::ILAM = MOD_DATA::ELEM_INFO(IE).NODE(1).S_ELEM(ISE).SEC_LAM;
    select_point_material();
    v.eps = MOD_NONLINEAR::EPS_1D_GNL(ts, te, xi, eta, zeta);
    for (int r = 1; r <= 6; ++r) {
        double s = 0.0;
        for (int c = 1; c <= 6; ++c) s += MOD_DATA::C_SEL(r, c) * v.eps(c);
        v.sig(r) = s;
    }
    v.eps_g = MOD_FUN_POST::STRAIN_TO_GLB(v.eps);
    v.sig_g = MOD_FUN_POST::STRESS_TO_GLB(v.sig);
    store_point_row(p, v);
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
