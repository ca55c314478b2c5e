// Newmark integration of a blade that spins up from rest: the spin speed
// follows a smooth ramp to the speed of the parameter file, and the stiffness,
// the Coriolis damping and the effective matrix follow the speed at every
// step. Their common pattern is built and analysed once; a step refills the
// values and factorises only when the speed or its rate has changed.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_newmark.hpp"
#include "solver/imposed_correction.hpp"
#include "solver/matrix_combination.hpp"
#include "solver/newmark_steps.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "support/format.hpp"
#include "support/progress.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

/// Side file of the speed history ("fort.8891").
constexpr int kSpeedUnit = 8891;
/// Absolute time at which the ramp reaches its final speed.
constexpr double kRampEnd = 1.0;

} // namespace

void BLADE_SPEED_RAMP(double t, double final_speed, double& W, double& W_DOT) {
    if (t <= kRampEnd) {
        const double t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
        W = final_speed * (10.0 * t3 - 15.0 * t4 + 6.0 * t5);
        W_DOT = final_speed * (30.0 * t2 - 60.0 * t3 + 30.0 * t4);
    } else {
        W = final_speed;
        W_DOT = 0.0;
    }
}

void NEWMARK_REAL_SOLVER_BLADE() {
    using namespace MOD_DATA;
    using namespace MOD_MATRICES;
    using namespace MOD_NEWMARK;
    const std::string routine = "NEWMARK_REAL_SOLVER_BLADE";
    const newmark::Coefficients k = newmark::step_coefficients(routine);
    const int32_t n = N_DOF;
    newmark::require_matrix(routine, K_MAT, n);
    newmark::require_matrix(routine, M_MAT, n);
    newmark::check_run_vectors(routine);
    const std::size_t nn = static_cast<std::size_t>(n);
    solver::check_length(routine, "FORCES_OM_Z", FORCES_OM_Z.size(), nn);
    solver::check_length(routine, "FORCES_OM_X", FORCES_OM_X.size(), nn);
    // The ramp ends at the speed that the parameter file gives.
    const double final_speed = rot_speed;

    newmark::allocate_histories(n);
    // M_TOT = M_MAT, D_TOT = W G_COR, and the effective matrix
    // K_MAT + W^2 K_SOF + W^2 K_STI + W'/2 G_COR + W' K_ST2 + c0 M_MAT + c2 W G_COR
    // (a matrix not built adds nothing).
    const solver::MatrixCombination mass(routine, M_TOT, {&M_MAT});
    const solver::MatrixCombination coriolis(routine, D_TOT, {&G_COR});
    const solver::MatrixCombination effective(routine, K_TOT, {&K_MAT, &K_SOF, &K_STI, &G_COR, &K_ST2, &M_MAT, &G_COR});
    const double one = 1.0;
    mass.combine(std::span<const double>(&one, 1), M_TOT.VAL.storage());

    // Loads of the body forces of the current speed; the share of the imposed
    // values enters every step unscaled, as the imposed values do.
    const std::vector<double> correction = solver::imposed_value_correction();
    // The Coriolis and speed-rate terms make the effective matrix unsymmetric.
    // Iterative refinement only when a factorisation's first solve needs it
    // (two steps on every solve cost three times a solve).
    solver::DirectSolve ds(11, 0);
    ds.refine_when_needed();
    // D_TOT follows the speed: read row by row.
    newmark::StateProducts products(true);
    double factored_w = std::numeric_limits<double>::quiet_NaN();
    double factored_w_dot = factored_w;

    newmark::start_at_rest();
    const LoopProgress progress("STEP", nstep);
    for (int32_t step = 1; step <= nstep; ++step) {
        const double t = TIME_CUR + DT;
        TIME_CUR = t;
        double W = 0.0, W_DOT = 0.0;
        BLADE_SPEED_RAMP(t, final_speed, W, W_DOT);
        rot_speed = W;
        units::write_line(kSpeedUnit, fmt::list({t, W, W_DOT}));

        const double w2 = rot_speed * rot_speed;
        coriolis.combine(std::span<const double>(&W, 1), D_TOT.VAL.storage());
        if (!(W == factored_w && W_DOT == factored_w_dot)) {
            const double factors[] = {1.0, w2, w2, 0.5 * W_DOT, W_DOT, k.c0, k.c2 * W};
            effective.combine(factors, K_TOT.VAL.storage());
            newmark::factorise_effective(ds, routine);
            factored_w = W;
            factored_w_dot = W_DOT;
        }

        const double amplitude = F_AMP(step + 1);
        const double a_z = amplitude * w2;
        const double a_x = W_DOT * amplitude;
        std::vector<double>& f = FORCES.storage();
        const std::vector<double>& om_z = FORCES_OM_Z.storage();
        const std::vector<double>& om_x = FORCES_OM_X.storage();
        for (std::size_t i = 0; i < nn; ++i) f[i] = a_z * om_z[i] + a_x * om_x[i] + correction[i];
        products.add_state_terms(k);
        newmark::solve_step(ds, routine, step);
        newmark::update_state(step + 1, k);
        progress.at(step, "TIME (s)" + fmt::ES(t, 13, 5));
    }
    units::flush(kSpeedUnit);
}

} // namespace zuno
