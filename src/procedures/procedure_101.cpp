// Analysis 101: linear static analysis.
#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "post/postprocessing.hpp"
#include "procedures/procedure_frame.hpp"
#include "procedures/procedures.hpp"
#include "solver/linear_analysis.hpp"
#include "support/units.hpp"

namespace zuno {

void PROCEDURE_101() {
    TRACE("PROCEDURE_101", "procedure_101");
    procedure_banner("--> PROCEDURE 101 - MECHANICAL STATIC ANALYSIS:             ");
    frame::check_bearing_records("ANALYSIS 101", frame::BearingRecords::None);
    console::line();
    MOD_MANAGEMENT::set_mark(2);

    // The joints of LE members tie through multipliers, but for a stiffness
    // that is dumped, whose file holds the ties in its entries.
    const JointTieForm ties = MOD_DATA::KMAT_FLAG ? JointTieForm::PENALTY : JointTieForm::MULTIPLIERS;
    order_structure_ahead(ties);
    build_stiffness(0.03, false, ties);
    order_stiffness_ahead();
    MOD_MANAGEMENT::set_mark(3);

    constraints_and_loads_phase(101);
    MOD_MANAGEMENT::set_mark(4);

    // The right-hand side is FORCES alone.
    static_solution_phase(MOD_DATA::FORCES);
    MOD_MANAGEMENT::set_mark(5);

    POST();
}

} // namespace zuno
