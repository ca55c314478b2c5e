// Analysis 103: free vibration of the undamped structure.
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "post/postprocessing.hpp"
#include "procedures/procedure_frame.hpp"
#include "procedures/procedures.hpp"
#include "solver/linear_analysis.hpp"
#include "support/format.hpp"
#include "support/units.hpp"

namespace zuno {

void PROCEDURE_103() {
    procedure_banner("--> PROCEDURE 103 - FREE VIBRATION ANALYSIS:                ");
    frame::check_bearing_records("ANALYSIS 103", frame::BearingRecords::None);
    frame::check_mode_request(frame::ModeProblems::Linear, 2);
    console::line();
    MOD_MANAGEMENT::set_mark(2);
    console::line(fmt::list({MOD_DATA::N_DOF}));

    // The joints of LE members tie through multipliers, but for matrices
    // that are dumped, whose files hold the ties in the stiffness's entries.
    const JointTieForm ties =
        MOD_DATA::KMAT_FLAG || MOD_DATA::MMAT_FLAG ? JointTieForm::PENALTY : JointTieForm::MULTIPLIERS;
    order_structure_ahead(ties);
    build_stiffness(0.0009, true, ties);
    order_stiffness_ahead();
    build_mass(0.0004);
    MOD_MANAGEMENT::set_mark(3);

    // Constraints enter through the penalty on K_MAT only; M_MAT stays as built.
    constraints_and_loads_phase(103);
    MOD_MANAGEMENT::set_mark(4);

    free_vibration_phase();
    MOD_MANAGEMENT::set_mark(5);

    POST();
}

} // namespace zuno
