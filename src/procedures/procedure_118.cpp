// Analysis 118: time response of a blade spun up about the global z axis
// from rest to rot_speed of TIME_RESP_ROT.dat. Two static cases prepare the
// integration: the centrifugal load of 1 rad/s, K_MAT u1 = FORCES_OM_Z
// (geometric stiffness K_STI), and the load of a unit spin rate,
// (K_MAT + G_COR / 2) u2 = FORCES_OM_X (geometric stiffness K_ST2). The
// integration then scales the first with W^2 and the second with the rate W'.
//
// The static results of the three post-processing passes are kept apart:
// u1 under the usual names, u2 with the tag "_RATE" and u1 + u2 with the tag
// "_SUM" before the extension of every file.
#include <vector>

#include "iofile/read_time_resp.hpp"
#include "matrices/crs_matrix_operations.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_newmark.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/postprocessing.hpp"
#include "procedures/procedure_frame.hpp"
#include "procedures/procedures.hpp"
#include "procedures/rotor_steps.hpp"
#include "solver/solvers.hpp"
#include "struct/input_processing.hpp"
#include "support/format.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

/// Post-processes UNKNOWNS as a static result whose files carry `tag`.
void tagged_static_post(const char* tag) {
    MOD_POSTPROCESSING::STATIC_FILE_TAG = tag;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    POST();
    MOD_MANAGEMENT::ANALYSIS_TYPE = 118;
    MOD_POSTPROCESSING::STATIC_FILE_TAG.clear();
}

} // namespace

void PROCEDURE_118() {
    using namespace MOD_DATA;
    using namespace MOD_MATRICES;
    using MOD_NEWMARK::rot_speed;
    frame::banner("PROCEDURE_118", "procedure_118", "--> PROCEDURE 118 -  TIME RESP ANALYSIS - BLADE:     ", 60);
    frame::check_bearing_records("ANALYSIS 118", frame::BearingRecords::None);
    CHECK_GEOMETRIC_STIFFNESS_MODEL(); // plates would carry no prestress
    READ_INPUT_TIME_RESP_ROTOR();
    rotor::blade_matrices_and_loads();

    // The centrifugal prestress of 1 rad/s, imposed values included.
    frame::prestress_solution("NS", K_MAT, FORCES_OM_Z, 101);
    // Kept in a vector of its own: UNKNOWNS_IMP must reach the integration.
    const std::vector<double> first = UNKNOWNS.storage();
    frame::build_bracket(0.0005, "K_STI", K_GEOM_MATRIX, K_GEOM_MAT_ASSEMBLY);
    UNKNOWNS.fill(0.0);

    // The prestress of a unit spin rate, on K_MAT + G_COR / 2, without the
    // imposed values (the sum below carries them once).
    ALLOCATE_O_MTR(3);
    TRANSFER_MTR("K_MAT", 1);
    TRANSFER_MTR("G_COR", 2);
    SCALE_SLOT(2, 0.5);
    SUM_MAT_CRS(1, 2, 3);
    TRANSFER_MTR_INV("K_TOT", 3);
    DEALLOCATE_O_MTR();
    MOD_POSTPROCESSING::STATIC_FILE_TAG = "_RATE";
    frame::prestress_solution("NS", K_TOT, FORCES_OM_X, 101, false);
    MOD_POSTPROCESSING::STATIC_FILE_TAG.clear();
    frame::build_bracket(0.0005, "K_ST2", K_GEOM_MATRIX_2, K_GEOM_MAT_ASSEMBLY_2);

    // Both prestress displacements together.
    for (std::size_t i = 0; i < first.size(); ++i) UNKNOWNS.storage()[i] = UNKNOWNS.storage()[i] + first[i];
    tagged_static_post("_SUM");
    UNKNOWNS.fill(0.0);
    MOD_MANAGEMENT::set_mark(4);

    // The speed read from the file; the ramp overwrites rot_speed.
    console::line(fmt::list({rot_speed}));
    console::put(fmt::A(pad_right("--> SOLUTION COMPUTATION:", 33), 35));
    NEWMARK_REAL_SOLVER_BLADE();
    frame::solution_done();
    MOD_MANAGEMENT::set_mark(5);

    POST();
}

} // namespace zuno
