// Analysis 106: undamped frequency response.
#include "iofile/read_freq_resp.hpp"
#include "iofile/report_files.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "matrices/m_matrix.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_management.hpp"
#include "post/postprocessing.hpp"
#include "procedures/procedures.hpp"
#include "solver/linear_analysis.hpp"
#include "struct/constraints_subroutine.hpp"
#include "struct/input_processing.hpp"
#include "support/units.hpp"

namespace zuno {

void PROCEDURE_106() {
    TRACE("PROCEDURE_106", "procedure_106");
    procedure_banner("--> PROCEDURE 106 - FREQ RESP ANALYSIS:     ");
    console::line();
    READ_INPUT_FREQ_RESP();
    MOD_MANAGEMENT::set_mark(2);

    build_stiffness(0.03);
    build_mass(0.01);
    MOD_MANAGEMENT::set_mark(3);

    // The loads are those of the boundary-condition rows only: no body forces, no damping.
    MATRIX_ALLOCATION();
    BC_EVAL();
    warn_unused_loads(106);
    MOD_MANAGEMENT::set_mark(4);

    freq_response_phase();
    MOD_MANAGEMENT::set_mark(5);

    POST();
}

} // namespace zuno
