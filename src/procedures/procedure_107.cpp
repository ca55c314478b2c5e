// Analysis 107: steady unbalance response of an axial rotor (spin about its
// beam axis) over a sweep of circular frequencies omega, each at the same
// time the spin speed and the excitation frequency, the load growing with
// omega^2:
//   [K_MAT + K_BEA + K_BE2 + omega^2 (K_SOF + K_STI - M_MAT)
//    + i (omega^2 G_COR + omega D_BE2)] x = omega^2 FORCES,
// K_STI the geometric stiffness of the centrifugal prestress of a unit spin
// speed, K_BEA the springs of BC.dat, K_BE2 and D_BE2 the bearings of
// BC_CED.dat.
#include "iofile/read_freq_resp.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "matrices/m_matrix.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_management.hpp"
#include "post/postprocessing.hpp"
#include "procedures/procedure_frame.hpp"
#include "procedures/procedures.hpp"
#include "procedures/rotor_steps.hpp"
#include "solver/solvers.hpp"
#include "struct/input_processing.hpp"

namespace zuno {

void PROCEDURE_107() {
    // The 63-character banner keeps its first 60 characters in the field.
    frame::banner("PROCEDURE_107", "procedure_107",
                  "--> PROCEDURE 107 - FREQ RESP ANALYSIS - COMPLEX MATRICES:     ", 60);
    READ_INPUT_FREQ_RESP();
    MOD_MANAGEMENT::set_mark(2);

    frame::build_bracket(0.03, "K_MAT", K_UU_MATRIX, K_MAT_ASSEMBLY);
    frame::build_bracket(0.01, "M_MAT", M_MATRIX, M_MAT_ASSEMBLY);
    CHECK_GEOMETRIC_STIFFNESS_MODEL(); // plates would carry no prestress
    // The inertial frame adds the rotating damping operators; in the
    // co-rotating frame D_ROT and C_ROT stay unbuilt and the sweep takes them
    // as zero matrices of order N_DOF.
    const rotor::Formulation form = rotor::ask_reference_frame(false);
    rotor::warn_frame_limits(form);
    rotor::build_spin_matrices(form, 1.0, form == rotor::Formulation::Inertial, 0.3);
    MOD_MANAGEMENT::set_mark(3);

    MATRIX_ALLOCATION();
    rotor::build_bearings(0.01);
    rotor::unit_spin_prestress(1.0);
    // The springs of BC.dat hold the rotor at every frequency as they do in
    // the prestress: the sweep's stiffness is the constrained K_MAT plus K_BEA.
    frame::slot_sum("K_MAT", "K_BEA", "K_MAT");
    MOD_MANAGEMENT::set_mark(4);

    frame::solution_label();
    FREQ_RESP_COMPLEX_SOLVER();
    frame::solution_done();
    MOD_MANAGEMENT::set_mark(5);

    POST();
}

} // namespace zuno
