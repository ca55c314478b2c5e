// Analysis 199: static response to a prescribed temperature field.
#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "post/postprocessing.hpp"
#include "procedures/procedure_frame.hpp"
#include "procedures/procedures.hpp"
#include "solver/linear_analysis.hpp"
#include "support/format.hpp"
#include "support/units.hpp"

namespace zuno {

void PROCEDURE_199() {
    using namespace MOD_DATA;
    TRACE("PROCEDURE_199", "procedure_199");
    procedure_banner("--> PROCEDURE 199 - THERMAL STATIC ANALYSIS:             ");
    frame::check_bearing_records("ANALYSIS 199", frame::BearingRecords::None);
    // The temperature profiles given in BC.dat follow the banner.
    if (T_COST_FLAG) console::line(fmt::A("CONSTANT TEMPERATURE DISTRIBUTION", 40));
    if (T_LINR_FLAG) console::put(fmt::A("LINEAR TEMPERATURE DISTRIBUTION", 40));
    if (T_DISK_FLAG) console::put("PARABOLIC TEMPERATURE DISTRIBUTION FOR A DISK");
    console::line();
    MOD_MANAGEMENT::set_mark(2);

    order_structure_ahead();
    build_stiffness(0.03);
    order_stiffness_ahead();
    MOD_MANAGEMENT::set_mark(3);

    constraints_and_loads_phase(199);
    MOD_MANAGEMENT::set_mark(4);

    // The thermal load vector is the whole right-hand side.
    static_solution_phase(FORCES_T);
    MOD_MANAGEMENT::set_mark(5);

    POST();
}

} // namespace zuno
