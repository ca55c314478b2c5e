// Analyses 106 and 109: the frequency response of a structure to harmonic
// loads of fixed amplitude, undamped (106) or on compliant supports with the
// bearing damping as the imaginary part of the dynamic matrix (109). Both
// read the frequency range, build the stiffness and the mass, apply the
// constraints and loads of the boundary-condition rows (no body forces),
// sweep all frequencies in one solver call and post-process the responses.
#include <string>
#include <string_view>

#include "iofile/read_freq_resp.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "post/postprocessing.hpp"
#include "procedures/procedure_frame.hpp"
#include "procedures/procedures.hpp"
#include "solver/linear_analysis.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

/// What sets one frequency-response analysis apart from the other.
struct FreqRespAnalysis {
    int32_t number;           ///< analysis number
    std::string_view routine; ///< trace-line routine text
    std::string_view file;    ///< trace-line file text
    std::string_view banner;  ///< banner text (the field keeps its first 60 characters)
    bool bearings;            ///< the sweep builds the bearings of BC_CED.dat
    void (&sweep)();          ///< the frequency sweep
};

void frequency_response(const FreqRespAnalysis& a) {
    TRACE(a.routine, a.file);
    procedure_banner(a.banner);
    // Without bearings no BC_CED.dat record has a place in the analysis.
    if (!a.bearings) frame::check_bearing_records("ANALYSIS " + std::to_string(a.number), frame::BearingRecords::None);
    console::line();
    READ_INPUT_FREQ_RESP();
    MOD_MANAGEMENT::set_mark(2);

    build_stiffness(0.03, true);
    build_mass(0.01);
    MOD_MANAGEMENT::set_mark(3);

    constraints_and_loads_phase(a.number);
    MOD_MANAGEMENT::set_mark(4);

    a.sweep();
    MOD_MANAGEMENT::set_mark(5);

    POST();
}

} // namespace

void PROCEDURE_106() {
    // The real sweep: no damping, no bearings.
    frequency_response({106, "PROCEDURE_106", "procedure_106", "--> PROCEDURE 106 - FREQ RESP ANALYSIS:     ", false,
                        freq_response_phase});
}

void PROCEDURE_109() {
    // The complex sweep builds the bearing stiffness and damping at every
    // frequency; the 63-character banner keeps its first 60 characters.
    frequency_response({109, "PROCEDURE_109", "procedure_109",
                        "--> PROCEDURE 109 - FREQ RESP ANALYSIS - COMPLEX MATRICES:     ", true,
                        complex_freq_response_phase});
}

} // namespace zuno
