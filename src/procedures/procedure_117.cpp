// Analysis 117: time response of an axial rotor (spin about its beam axis)
// turning at the constant speed W = rot_speed of TIME_RESP_ROT.dat, from
// rest, under the loads of BC.dat scaled by W^2 along the two load histories
// (Newmark, average acceleration):
//   M_MAT u'' + D u' + K u = W^2 f(t),
//   K = K_MAT + W^2 (K_SOF + K_STI) + K_BE2 + K_BEA,
//   D = W G_COR + D_BE2,
// K_STI the geometric stiffness of the centrifugal prestress of 1 rad/s,
// K_BE2 and D_BE2 the supports of BC_CED.dat at the spin frequency, K_BEA
// the springs of BC.dat.
#include <string>

#include "iofile/read_time_resp.hpp"
#include "matrices/crs_matrix_operations.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "matrices/m_matrix.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_newmark.hpp"
#include "post/postprocessing.hpp"
#include "procedures/procedure_frame.hpp"
#include "procedures/procedures.hpp"
#include "procedures/rotor_steps.hpp"
#include "solver/linear_analysis.hpp"
#include "solver/solvers.hpp"
#include "struct/input_processing.hpp"
#include "support/format.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

/// The stiffness, mass and damping of the rotor at the speed W for the
/// integration. Matrices the chosen frame does not use (D_ROT, C_ROT, and
/// all four spin matrices of no frame) count as matrices without entries;
/// D_ROT and C_ROT, zeroed, only widen the patterns.
void rotor_totals(double W) {
    // The supports of BC_CED.dat at the spin frequency in hertz.
    rotor::build_speed_bearings(0.01, 0.5 * W / kPiSingle);

    // K_TOT = K_MAT + W^2 K_SOF + W^2 K_STI + K_BE2 + K_BEA (the springs of
    // BC.dat carry the rotor as they carried the prestress).
    ALLOCATE_O_MTR(11);
    TRANSFER_MTR("K_MAT", 1);
    TRANSFER_MTR("K_SOF", 2);
    SCALE_SLOT(2, W * W);
    SUM_MAT_CRS(1, 2, 3);
    TRANSFER_MTR("K_STI", 4);
    SCALE_SLOT(4, W * W);
    SUM_MAT_CRS(3, 4, 5);
    TRANSFER_MTR("D_ROT", 6);
    SCALE_SLOT(6, 0.0);
    SUM_MAT_CRS(5, 6, 7);
    TRANSFER_MTR("K_BE2", 8);
    SUM_MAT_CRS(7, 8, 9);
    TRANSFER_MTR("K_BEA", 10);
    SUM_MAT_CRS(9, 10, 11);
    TRANSFER_MTR_INV("K_TOT", 11);
    DEALLOCATE_O_MTR();

    // M_TOT = M_MAT.
    ALLOCATE_O_MTR(1);
    TRANSFER_MTR("M_MTR", 1);
    TRANSFER_MTR_INV("M_TOT", 1);
    DEALLOCATE_O_MTR();

    // D_TOT = W G_COR + D_BE2 on a pattern that also holds K_MAT, M_MAT and C_ROT.
    ALLOCATE_O_MTR(9);
    TRANSFER_MTR("K_MTR", 1);
    SCALE_SLOT(1, 0.0);
    TRANSFER_MTR("M_TOT", 2);
    SCALE_SLOT(2, 0.0);
    SUM_MAT_CRS(1, 2, 3);
    TRANSFER_MTR("G_COR", 4);
    SCALE_SLOT(4, W);
    TRANSFER_MTR("D_BE2", 5);
    SUM_MAT_CRS(3, 4, 6);
    SUM_MAT_CRS(5, 6, 7);
    TRANSFER_MTR("C_ROT", 8);
    SCALE_SLOT(8, 0.0);
    SUM_MAT_CRS(7, 8, 9);
    TRANSFER_MTR_INV("D_TOT", 9);
    DEALLOCATE_O_MTR();
}

} // namespace

void PROCEDURE_117() {
    using namespace MOD_DATA;
    using MOD_NEWMARK::rot_speed;
    frame::banner("PROCEDURE_117", "procedure_117", "--> PROCEDURE 117 -  TIME RESP ANALYSIS - AXIAL ROTOR:     ", 60);
    CHECK_GEOMETRIC_STIFFNESS_MODEL(); // plates would carry no prestress
    READ_INPUT_TIME_RESP_ROTOR();
    MOD_MANAGEMENT::set_mark(2);

    frame::build_bracket(0.03, "K_MAT", K_UU_MATRIX, K_MAT_ASSEMBLY);
    frame::build_bracket(0.01, "M_MAT", M_MATRIX, M_MAT_ASSEMBLY);
    const rotor::Formulation form = rotor::ask_reference_frame(false);
    rotor::warn_frame_limits(form);
    rotor::build_spin_matrices(form, 1.0, form == rotor::Formulation::Inertial, 0.3);
    MOD_MANAGEMENT::set_mark(3);

    MATRIX_ALLOCATION();
    rotor::build_bearings(0.01);
    rotor::unit_spin_prestress(0.3);
    // The integration starts from rest, not from the prestress state.
    UNKNOWNS.fill(0.0);
    MOD_MANAGEMENT::set_mark(4);

    console::line(fmt::list({rot_speed}));
    console::put(fmt::A(pad_right("--> SOLUTION COMPUTATION:", 33), 35));
    rotor_totals(rot_speed);
    NEWMARK_REAL_SOLVER_ROT();
    frame::solution_done();
    MOD_MANAGEMENT::set_mark(5);

    POST();
}

} // namespace zuno
