// Analysis 104: linear time response with Rayleigh damping.
#include "iofile/read_time_resp.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "post/postprocessing.hpp"
#include "procedures/procedure_frame.hpp"
#include "procedures/procedures.hpp"
#include "solver/linear_analysis.hpp"
#include "support/units.hpp"

namespace zuno {

// Runs the time response as a fixed sequence of phases that pass no matrices or results between
// them here, so each relies on shared state left by the earlier ones and their order matters.
void PROCEDURE_104() {
    TRACE("PROCEDURE_104", "procedure_104");
    procedure_banner("--> PROCEDURE 104 - MECHANICAL TIME RESP ANALYSIS:          ");
    frame::check_bearing_records("ANALYSIS 104", frame::BearingRecords::None);
    console::line();
    READ_INPUT_TIME_RESP();
    MOD_MANAGEMENT::set_mark(2);

    // No joint tie form is passed here or to build_stiffness, so both use their defaults; a form
    // chosen explicitly must go to both, as in analyses 101 and 103.
    order_structure_ahead();
    build_stiffness(0.03, true);
    order_stiffness_ahead();
    build_mass(0.01);
    MOD_MANAGEMENT::set_mark(3);

    // No body-force vector enters this analysis.
    constraints_and_loads_phase(104);
    MOD_MANAGEMENT::set_mark(4);

    time_response_phase();
    MOD_MANAGEMENT::set_mark(5);

    POST();
}

} // namespace zuno
