// Analysis 106: undamped frequency response.
#include "iofile/read_freq_resp.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "post/postprocessing.hpp"
#include "procedures/procedure_frame.hpp"
#include "procedures/procedures.hpp"
#include "solver/linear_analysis.hpp"
#include "support/units.hpp"

namespace zuno {

void PROCEDURE_106() {
    TRACE("PROCEDURE_106", "procedure_106");
    procedure_banner("--> PROCEDURE 106 - FREQ RESP ANALYSIS:     ");
    frame::check_bearing_records("ANALYSIS 106", frame::BearingRecords::None);
    console::line();
    READ_INPUT_FREQ_RESP();
    MOD_MANAGEMENT::set_mark(2);

    build_stiffness(0.03);
    build_mass(0.01);
    MOD_MANAGEMENT::set_mark(3);

    // The loads are those of the boundary-condition rows only: no body forces, no damping.
    constraints_and_loads_phase(106);
    MOD_MANAGEMENT::set_mark(4);

    freq_response_phase();
    MOD_MANAGEMENT::set_mark(5);

    POST();
}

} // namespace zuno
