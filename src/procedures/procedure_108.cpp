// Analysis 108: geometrically nonlinear static analysis of beam models by one
// of four methods (secant, Newton, arc length, rotating blade).
#include <algorithm>
#include <cmath>
#include <string>

#include "iofile/read_nl_info.hpp"
#include "iofile/report_files.hpp"
#include "matrices/nonlinear_stiffness.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_nonlinear.hpp"
#include "procedures/nonlinear_methods.hpp"
#include "procedures/procedure_frame.hpp"
#include "procedures/procedures.hpp"
#include "support/memory.hpp"

namespace zuno {

namespace {

/// " (LINE n)" of the line of NL_INFO.dat that setting `name` was read from;
/// "" when it was not read from the file.
std::string at_line(const char* name) {
    const long line = nl_info_line(name);
    return line > 0 ? " (LINE " + std::to_string(line) + ")" : "";
}

/// Stops the run at input: `problem` names the setting of NL_INFO.dat and
/// what is wrong with it.
void reject(const std::string& problem) {
    MOD_MANAGEMENT::IOS = 1;
    CHECK("procedure_108", "PROCEDURE_108", "READING", "NL_INFO.dat: " + problem);
}

/// "name = value (LINE n)": a setting of NL_INFO.dat and the line it was read
/// from (no line for a setting that was not read from the file).
std::string setting(const char* name, long long value) {
    return std::string(name) + " = " + std::to_string(value) + at_line(name);
}

} // namespace

void CHECK_NL_INFO() {
    using namespace MOD_NONLINEAR;
    const int32_t method = SOLVTEC;
    if (method != 1 && method != 3 && method != 4 && method != 5)
        reject(setting("SOLVTEC", method) +
               " IS NOT A SOLUTION METHOD: 1 SECANT, 3 NEWTON, 4 ARC LENGTH, 5 ROTATING BLADE");
    // A negative NLSTEP and an ITMAX below 1 stop where they are read.
    if (method == 4 && NLSTEP < 1) reject(setting("NLSTEP", NLSTEP) + ": THE ARC-LENGTH METHOD NEEDS A LOAD STEP");
    // The NLSTEP + 1 states are counted in 32 bits, and each keeps its
    // unknowns (the rotating blade also its modes and frequencies).
    if (NLSTEP > 2147483646) reject(setting("NLSTEP", NLSTEP) + " ABOVE 2147483646");
    const double n_dof = std::max(MOD_DATA::N_DOF, 1);
    const double n_modes = method == 5 ? std::max(MOD_MANAGEMENT::N_MODES, 0) : 0.0;
    const double path_bytes = 8.0 * (NLSTEP + 1.0) * (n_dof + 2.0 + n_modes * (n_dof + 1.0));
    if (exceeds_memory(path_bytes))
        reject(setting("NLSTEP", NLSTEP) + ": THE " + std::to_string(NLSTEP + 1LL) + " STATES OF " +
               std::to_string(MOD_DATA::N_DOF) + " UNKNOWNS" +
               (method == 5 ? " AND " + std::to_string(MOD_MANAGEMENT::N_MODES) + " MODES" : std::string()) + " NEED " +
               bytes_text(path_bytes) + ", " + available_memory_text());
    if (method == 4 && ITMAX < 2)
        reject(setting("ITMAX", ITMAX) +
               ": THE PREDICTOR OF AN ARC-LENGTH STEP COUNTS AS ITS FIRST ITERATION, SO ITMAX MUST BE AT LEAST 2");
    // TOLL and the range of arc_opt are checked where they are read.
    if (method == 4) {
        if (!(DL0 != 0.0) || !std::isfinite(DL0))
            reject("DL0" + at_line("DL0") +
                   " MUST BE A NON-ZERO NUMBER: IT SCALES THE FIRST PREDICTOR AND THE FIRST ARC LENGTH");
        if (arc_opt > ITMAX)
            reject(setting("arc_opt", arc_opt) + " ABOVE " + setting("ITMAX", ITMAX) +
                   ": A STEP CANNOT BE MEANT TO TAKE MORE ITERATIONS THAN IT IS ALLOWED");
    }
    if (method == 3 || method == 4) {
        const int32_t n = MOD_DATA::N_DOF;
        if (DOF_u < 1 || DOF_u > n)
            reject(setting("DOF_u", DOF_u) + " OUTSIDE 1 TO " + std::to_string(n) + " (THE UNKNOWNS OF THE MODEL)");
        if (DOF_f < 1 || DOF_f > n)
            reject(setting("DOF_f", DOF_f) + " OUTSIDE 1 TO " + std::to_string(n) + " (THE UNKNOWNS OF THE MODEL)");
    }
    if ((method == 1 || method == 5) && MOD_MANAGEMENT::N_MODES < 1)
        reject(setting("SOLVTEC", method) + " COMPUTES MODES ABOUT EVERY STATE: ANALYSIS.dat MUST ASK FOR AT LEAST "
                                            "ONE MODE");
    // The secant method solves K x = omega^2 M x about every state, the
    // rotating blade also the quadratic problem of the spinning operators.
    if (method == 1) frame::check_mode_request(frame::ModeProblems::Linear, 2);
    if (method == 5) frame::check_mode_request(frame::ModeProblems::Both, 6);
    // NL_POST_STEP is checked where it is read.
}

void PROCEDURE_108() {
    // What the tangent and secant stiffness cannot integrate stops the run
    // before anything is computed.
    CHECK_NONLINEAR_MODEL();
    nlpath::Work w(MOD_DATA::N_DOF);
    READ_INPUT_GNL();
    CHECK_NL_INFO();
    // Only the secant method takes bearing records: the damping of DSUPCED
    // into the mass of its vibration about each state.
    const int32_t method = MOD_NONLINEAR::SOLVTEC; // 1, 3, 4 or 5: checked above
    const char* name = method == 1 ? "SECANT" : method == 3 ? "NEWTON" : method == 4 ? "ARC-LENGTH" : "ROTATING-BLADE";
    frame::check_bearing_records("ANALYSIS 108 BY THE " + std::string(name) + " METHOD (SOLVTEC " +
                                     std::to_string(method) + ")",
                                 method == 1 ? frame::BearingRecords::DampingOnly : frame::BearingRecords::None);
    switch (MOD_NONLINEAR::SOLVTEC) {
    case 1: NL_SECANT_METHOD(w); break;
    case 3: NL_NEWTON_METHOD(w); break;
    case 4: NL_ARC_LENGTH_METHOD(w); break;
    case 5: NL_BLADE_METHOD(w); break;
    default: break; // CHECK_NL_INFO has stopped the run
    }
}

} // namespace zuno
