// Newton load stepping of the nonlinear analysis: the weight of the
// structure applied in equal load increments.
#include <algorithm>
#include <string>

#include "matrices/body_force_vector.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_nonlinear.hpp"
#include "post/postprocessing.hpp"
#include "procedures/nonlinear_methods.hpp"
#include "procedures/procedure_frame.hpp"
#include "struct/constraints_subroutine.hpp"
#include "struct/input_processing.hpp"
#include "support/format.hpp"

namespace zuno {

void NL_NEWTON_METHOD(nlpath::Work& w) {
    using namespace MOD_DATA;
    using namespace MOD_NONLINEAR;
    using namespace nlpath;
    MOD_MANAGEMENT::set_mark(2);
    open_equilibrium_file();
    allocate_path(false);
    MATRIX_ALLOCATION();
    // K_MAT serves the constraint pass only; the iteration works on K_TAN.
    frame::build_bracket(0.03, "K_MAT", K_UU_MATRIX, K_MAT_ASSEMBLY);
    MOD_MANAGEMENT::set_mark(3);

    BC_EVAL();
    F_BF_VECTOR();
    // The load of this method is the weight: an acceleration of 9.81 along z.
    for (int32_t i = 1; i <= N_DOF; ++i) w.FORCES_1(i) = kGravity * FORCES_G_Z(i);
    start_newton_path(w, "NEWTON METHOD (ITS LOAD IS THE WEIGHT, 9.81 ALONG Z)");
    MOD_MANAGEMENT::set_mark(4);

    const LoopProgress steps("LOAD STEP", NLSTEP);
    for (int32_t n = 1; n <= NLSTEP; ++n) {
        console_load_step(n);
        // Load factor n / NLSTEP: the load and the imposed values grow in
        // equal increments to their full values at the last step.
        const double lambda = static_cast<double>(n) / static_cast<double>(NLSTEP);
        for (int32_t i = 1; i <= N_DOF; ++i) w.LOAD(i) = lambda * w.FORCES_1(i);
        const std::string what = "LOAD STEP " + std::to_string(n) + " OF THE NEWTON METHOD";
        const NewtonStep s = NEWTON_EQUILIBRIUM_ITERATION(w, w.LOAD, lambda, what);
        FORCES.storage() = w.LOAD.storage();
        equilibrium_row(FORCES(DOF_f), UNKNOWNS(DOF_u), s.r_u, s.r_f, s.count, 15, 5);
        store_state(n);
        LAMVEC(n) = lambda;
        console_step_result(steps, n, "LOAD FACTOR" + fmt::ES(lambda, 13, 5), s.count, std::max(s.r_u, s.r_f));
        if (!s.converged) warn_not_converged(what, s.count, std::max(s.r_u, s.r_f));
    }
    close_equilibrium_file();
    MOD_MANAGEMENT::set_mark(5);
    POST();
}

} // namespace zuno
