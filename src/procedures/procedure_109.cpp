// Analysis 109: complex frequency response of a structure on compliant
// supports, the bearing damping as the imaginary part of the dynamic matrix.
#include "iofile/read_freq_resp.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "post/postprocessing.hpp"
#include "procedures/procedures.hpp"
#include "solver/linear_analysis.hpp"
#include "solver/solvers.hpp"
#include "support/units.hpp"

namespace zuno {

void PROCEDURE_109() {
    TRACE("PROCEDURE_109", "procedure_109");
    // The 63-character banner keeps its first 60 characters in the field.
    procedure_banner("--> PROCEDURE 109 - FREQ RESP ANALYSIS - COMPLEX MATRICES:     ");
    console::line();
    READ_INPUT_FREQ_RESP();
    MOD_MANAGEMENT::set_mark(2);

    build_stiffness(0.03);
    build_mass(0.01);
    MOD_MANAGEMENT::set_mark(3);

    // The loads are those of the boundary-condition rows; the bearings of
    // BC_CED.dat are built by the sweep.
    constraints_and_loads_phase(109);
    MOD_MANAGEMENT::set_mark(4);

    complex_freq_response_phase();
    MOD_MANAGEMENT::set_mark(5);

    POST();
}

} // namespace zuno
