// Rotating blade under nonlinear prestress: the equilibrium of a blade
// spinning about z under its centrifugal load at increasing speeds, and the
// quadratic eigenproblem of the spinning blade about each state.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "matrices/body_force_vector.hpp"
#include "matrices/crs_matrix_operations.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "matrices/m_matrix.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_nonlinear.hpp"
#include "post/postprocessing.hpp"
#include "procedures/nonlinear_methods.hpp"
#include "procedures/procedure_frame.hpp"
#include "solver/linear_analysis.hpp"
#include "solver/solvers.hpp"
#include "struct/constraints_subroutine.hpp"
#include "struct/input_processing.hpp"
#include "support/format.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

using namespace nlpath;

/// Every stored value of work slot `slot` times `factor`.
void scale_slot(int32_t slot, double factor) {
    for (double& v : MOD_MATRICES::O_MTR(slot).VO.storage()) v = v * factor;
}

/// The operators of the quadratic eigenproblem at spin speed W, formed from
/// the unit-speed matrices, which stay as built: K_TOT := K_TAN + W^2 K_SOF,
/// D_TOT := W G_COR.
void spinning_operators(double W) {
    ALLOCATE_O_MTR(3);
    TRANSFER_MTR("K_TAN", 1);
    TRANSFER_MTR("K_SOF", 2);
    for (double& v : MOD_MATRICES::O_MTR(2).VO.storage()) v = (v * W) * W;
    SUM_MAT_CRS(1, 2, 3);
    TRANSFER_MTR_INV("K_TOT", 3);
    DEALLOCATE_O_MTR();
    ALLOCATE_O_MTR(1);
    TRANSFER_MTR("G_COR", 1);
    scale_slot(1, W);
    TRANSFER_MTR_INV("D_TOT", 1);
    DEALLOCATE_O_MTR();
}

/// Slice k of WNL_EIGENVECTORS := EIGENVECTORS; column k of WNL_FREQ := the
/// circular frequencies `omega` (rad/s) in hertz.
void store_modes(int32_t k) {
    using namespace MOD_DATA;
    using MOD_MANAGEMENT::N_MODES;
    for (int32_t m = 1; m <= N_MODES; ++m) {
        for (int32_t i = 1; i <= N_DOF; ++i) MOD_NONLINEAR::WNL_EIGENVECTORS(i, m, k) = EIGENVECTORS(i, m);
        MOD_NONLINEAR::WNL_FREQ(m, k) = (FREQ_OK(m) * 0.5) / kPiSingle;
    }
}

} // namespace

void NL_BLADE_METHOD(Work& w) {
    using namespace MOD_DATA;
    using namespace MOD_NONLINEAR;
    using namespace MOD_MATRICES;
    using MOD_MANAGEMENT::N_MODES;
    console::line(fmt::list({1.0, 1.0}));
    open_equilibrium_file(); // the header alone: this method has no load factor to report
    allocate_path(true);
    MOD_MANAGEMENT::set_mark(2);
    MATRIX_ALLOCATION();
    frame::build_bracket(0.03, "K_MAT", K_UU_MATRIX, K_MAT_ASSEMBLY);
    frame::build_bracket(0.1, "M_MAT", M_MATRIX, M_MAT_ASSEMBLY);
    frame::build_bracket(0.3, "G_COR", G_COR_MATRIX_B, G_COR_MAT_ASSEMBLY_B);
    frame::build_bracket(0.3, "K_SOF", K_SOFT_MATRIX_B, K_SOFT_MAT_ASSEMBLY_B);
    MOD_MANAGEMENT::set_mark(3);

    BC_EVAL();
    F_BF_VECTOR();
    // The load pattern: the centrifugal force of a unit spin about z.
    w.FORCES_1.storage() = FORCES_OM_Z.storage();
    start_newton_path(w, "ROTATING-BLADE METHOD (ITS LOAD IS THE SPIN ABOUT Z)");
    FORCES.fill(0.0);
    MOD_MANAGEMENT::set_mark(4);

    // The blade at rest: no load, the imposed values in place.
    const LoopProgress steps("LOAD STEP", NLSTEP);
    console_load_step(0);
    w.LOAD.fill(0.0);
    NewtonStep s = NEWTON_EQUILIBRIUM_ITERATION(w, w.LOAD, 1.0, "THE STATE AT REST OF THE ROTATING-BLADE METHOD");
    console_step_result(steps, 0, "SPIN SPEED (rad/s)" + fmt::F(0.0, 10, 3), s.count, std::max(s.r_u, s.r_f));
    if (!s.converged)
        warn_not_converged("THE STATE AT REST OF THE ROTATING-BLADE METHOD", s.count, std::max(s.r_u, s.r_f));
    FREQ.fill(0.0);
    EIG_SOL_REAL_ARP("NS", N_DOF, N_MODES, K_TAN.NZ, K_TAN.COL.storage(), K_TAN.ROW_P.storage(), K_TAN.VAL.storage(),
                     M_MAT.NZ, M_MAT.COL.storage(), M_MAT.ROW_P.storage(), M_MAT.VAL.storage(), FREQ.storage(),
                     DAMP.storage(), EIGENVECTORS.storage(), EIG_AUX.storage());
    for (int32_t i = 1; i <= N_MODES; ++i) {
        // Circular frequency in rad/s; a mode the solver did not converge keeps 0.
        FREQ_OK(i) = FREQ(i) == 0.0 ? 0.0 : std::sqrt(1.0 / std::fabs(FREQ(i)));
        units::write_line(kUnitFrequencies, fmt::list({0, i, FREQ_OK(i)}));
    }
    store_modes(1);
    store_state(1);
    LAMVEC(1) = 0.0;

    for (int32_t n = 1; n <= NLSTEP; ++n) {
        // Speed n from the step number: 0.5 NL_POST_STEP n rad/s.
        const double W = 0.5 * static_cast<double>(static_cast<int64_t>(NL_POST_STEP) * n);
        for (int32_t i = 1; i <= N_DOF; ++i) w.LOAD(i) = (W * W) * w.FORCES_1(i);
        console_load_step(n);
        const std::string what = "SPIN SPEED " + std::to_string(n) + " OF THE ROTATING-BLADE METHOD";
        s = NEWTON_EQUILIBRIUM_ITERATION(w, w.LOAD, 1.0, what);
        console_step_result(steps, n, "SPIN SPEED (rad/s)" + fmt::F(W, 10, 3), s.count, std::max(s.r_u, s.r_f));
        if (!s.converged) warn_not_converged(what, s.count, std::max(s.r_u, s.r_f));
        FORCES.storage() = w.LOAD.storage();

        spinning_operators(W);
        FREQ.fill(0.0);
        // DAMP takes the first value slot (1 / Re s), FREQ the second (Im s, rad/s).
        EIG_SOL_REAL_ARP_QEP("NS", N_DOF, N_MODES, K_TOT.NZ, K_TOT.COL.storage(), K_TOT.ROW_P.storage(),
                             K_TOT.VAL.storage(), D_TOT.NZ, D_TOT.COL.storage(), D_TOT.ROW_P.storage(),
                             D_TOT.VAL.storage(), M_MAT.NZ, M_MAT.COL.storage(), M_MAT.ROW_P.storage(),
                             M_MAT.VAL.storage(), DAMP.storage(), FREQ.storage(), EIGENVECTORS.storage(),
                             EIG_AUX.storage());
        for (int32_t i = 1; i <= N_MODES; ++i) {
            FREQ_OK(i) = FREQ(i);
            units::write_line(kUnitFrequencies, fmt::list({W, i, FREQ_OK(i)}));
        }
        store_modes(n + 1);
        store_state(n + 1);
        LAMVEC(n + 1) = W;
    }
    units::flush(kUnitFrequencies);
    close_equilibrium_file();
    MOD_MANAGEMENT::set_mark(5);
    POST();
}

} // namespace zuno
