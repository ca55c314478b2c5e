/*
 * Gathers the reset functions that the modules supply for their own variables into one call; it
 * holds no state itself, so state that must not outlive a run needs its reset reached from here.
 */
#include "main/reset.hpp"

#include "integ/body_force_integration.hpp"
#include "integ/integration.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_freq_resp.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_newmark.hpp"
#include "mod/mod_nonlinear.hpp"
#include "mod/mod_orv_integrals.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/post_point_search.hpp"
#include "struct/beam_joints.hpp"
#include "support/list_reader.hpp"
#include "support/units.hpp"

namespace zuno {

void RESET_ALL() {
    MOD_MANAGEMENT::reset();
    // MOD_DATA is cleared group by group through separate calls, so a new group of its variables
    // needs its own line.
    MOD_DATA::reset_model_tables();
    MOD_DATA::reset_elements();
    BEAM_JOINTS::reset();
    MOD_DATA::reset_builders();
    MOD_DATA::reset_field_nuclei();
    MOD_DATA::reset_materials();
    MOD_DATA::reset_run_vectors();
    MOD_DATA::reset_bc_application();
    MOD_DATA::reset_responses();
    MOD_MATRICES::reset();
    MOD_FEM_INTEGRALS::reset();
    MOD_FEM_INTEGRALS::reset_body_force();
    MOD_ORV_INTEGRALS::reset();
    MOD_ORV_INTEGRALS::reset_body_force();
    MOD_NEWMARK::reset();
    MOD_NEWMARK::reset_integration();
    MOD_FREQ_RESP::reset();
    MOD_NONLINEAR::reset_settings();
    MOD_POSTPROCESSING::reset();
    // Takes a setting instead of a plain reset: false ends any keeping of the point index that an
    // earlier run switched on.
    KEEP_POINT_INDEX(false);
    reset_integration_traces();
    units::reset();
    units::reset_inputs();
}

} // namespace zuno
