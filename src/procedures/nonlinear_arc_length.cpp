// Arc-length method of the nonlinear analysis: the equilibrium path of the
// loads of BC.dat through limit points, the load factor an unknown of every
// step fixed by a cylindrical constraint on the step's displacement increment.
#include <algorithm>
#include <cmath>
#include <string>

#include "iofile/report_files.hpp"
#include "matrices/body_force_vector.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "matrices/matrices_shared.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_nonlinear.hpp"
#include "post/postprocessing.hpp"
#include "procedures/nonlinear_methods.hpp"
#include "procedures/procedure_frame.hpp"
#include "solver/solvers.hpp"
#include "struct/constraints_subroutine.hpp"
#include "struct/input_processing.hpp"
#include "support/format.hpp"
#include "support/stop.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

using namespace nlpath;

/// Largest number of times the arc length of one step is cut by half
/// before the method gives up.
constexpr int kMaxCuts = 10;

/// The path between and within steps.
struct Arc {
    double len_sq = 0.0;    ///< square of the arc length
    double lambda = 0.0;    ///< load factor of the reference load after the last accepted step
    double dlam = 0.0;      ///< load-factor increment of the current step
    double prev_dlam = 0.0; ///< that of the last accepted step
};

/// Outcome of the corrector of one attempt at a step.
struct Attempt {
    bool ok = false;
    int32_t count = 1;
    double r_u = 0.0, r_f = 0.0;
    std::string why;
};

bool constrained(int32_t i) { return MOD_DATA::CONSTRAINT(i) != 0; }

/// The tangent and secant stiffness about UNKNOWNS and the out-of-balance
/// force against the external load `external`.
void rebuild(Work& w, const Array1<double>& external) {
    internal_force(w);
    residual(w, external);
    tangent_update(w);
}

/// One factorisation of K_TAN, two solutions: S1 for the load pattern (the
/// imposed values moving with the load factor) and DS2 for -RES.
void two_load_solve(Work& w, const Array1<double>& pattern) {
    const int32_t n = MOD_DATA::N_DOF;
    w.FORCES_DUM.fill(0.0);
    w.UNKN_DUM.fill(0.0);
    for (int32_t i = 1; i <= n; ++i) {
        if (constrained(i)) continue;
        w.FORCES_DUM(i) = pattern(i) - (w.imposed ? w.KT_IMP(i) : 0.0);
        w.FORCES_DUM(n + i) = -w.RES(i);
    }
    tangent_solve(w, w.FORCES_DUM.data(), w.UNKN_DUM.data(), 2, "LIN_SOL_REAL_PARDISO_NL");
    for (int32_t i = 1; i <= n; ++i) {
        w.S1(i) = constrained(i) ? MOD_DATA::UNKNOWNS_IMP(i) : w.UNKN_DUM(i);
        w.DS2(i) = constrained(i) ? 0.0 : w.UNKN_DUM(n + i);
    }
}

/// DS := dlam S1 + DS2 applied to UNKNOWNS.
void apply_increment(Work& w, double dlam) {
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) {
        w.DS(i) = dlam * w.S1(i) + w.DS2(i);
        MOD_DATA::UNKNOWNS(i) += w.DS(i);
    }
}

/// w.LOAD := the converged external load FORCES plus the step's FORCES_INC.
void external_load(Work& w) {
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) w.LOAD(i) = MOD_DATA::FORCES(i) + w.FORCES_INC(i);
}

/// Predictor along the tangent: the increment of arc length sqrt(len_sq),
/// its sign following the last accepted increment (the path turns back at
/// a limit point), in step 1 the sign of DL0.
void predictor(Work& w, Arc& a, const Array1<double>& q, int32_t step) {
    tangent_new_step(w);
    w.LOAD.storage() = MOD_DATA::FORCES.storage();
    rebuild(w, w.LOAD);
    two_load_solve(w, q);
    double sign = a.prev_dlam < 0.0 ? -1.0 : 1.0;
    if (step == 1) {
        sign = MOD_NONLINEAR::DL0 < 0.0 ? -1.0 : 1.0;
    } else {
        const double d = dot(w.DU_PREV, w.S1);
        if (d != 0.0) sign = d > 0.0 ? 1.0 : -1.0;
    }
    a.dlam = sign * std::sqrt(a.len_sq) / norm(w.S1);
    apply_increment(w, a.dlam);
    w.DS0.storage() = w.DS.storage();
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) w.FORCES_INC(i) = a.dlam * q(i);
}

/// Corrector iterations on the arc of step `step` (the predictor counts as
/// the first iteration). A measure that stalls at round-off above TOLL stops
/// the run: a shorter arc would not take it lower.
Attempt corrector(Work& w, Arc& a, const Array1<double>& q, int32_t step) {
    using MOD_NONLINEAR::ITMAX;
    using MOD_NONLINEAR::TOLL;
    const int32_t n = MOD_DATA::N_DOF;
    Attempt at;
    at.r_u = at.r_f = TOLL + 1.0;
    double measure = TOLL + 1.0;
    StallWatch stall;
    while (measure > TOLL && at.count < ITMAX) {
        ++at.count;
        external_load(w);
        rebuild(w, w.LOAD);
        two_load_solve(w, q);
        // |DS0 + ddlam S1 + DS2|^2 = len_sq: a ddlam^2 + 2 h ddlam + c = 0.
        const double s1s1 = dot(w.S1, w.S1), s1ds0 = dot(w.S1, w.DS0), s1ds2 = dot(w.S1, w.DS2);
        const double ds0ds0 = dot(w.DS0, w.DS0), ds0ds2 = dot(w.DS0, w.DS2), ds2ds2 = dot(w.DS2, w.DS2);
        const double h = s1ds0 + s1ds2;
        const double c = ds0ds0 - a.len_sq + ds2ds2 + 2.0 * ds0ds2;
        const double disc = 4.0 * (h * h - s1s1 * c);
        if (!(s1s1 > 0.0) || !(disc >= 0.0) || !std::isfinite(disc)) {
            at.why = "THE ARC-LENGTH CONSTRAINT HAS NO REAL ROOT IN ITERATION " + std::to_string(at.count);
            return at;
        }
        const double root = std::sqrt(disc);
        const double r1 = (-2.0 * h - root) / (2.0 * s1s1);
        const double r2 = (-2.0 * h + root) / (2.0 * s1s1);
        // The root nearer the linearised estimate; without an estimate the
        // one that keeps the increment going forward.
        const double e = -(ds0ds0 + 2.0 * ds0ds2 - a.len_sq) / (2.0 * s1ds0);
        double ddlam = r1;
        if (std::isfinite(e)) {
            if (std::fabs(e - r2) < std::fabs(e - r1)) ddlam = r2;
        } else if (r2 * s1ds0 > r1 * s1ds0) {
            ddlam = r2;
        }
        apply_increment(w, ddlam);
        a.dlam += ddlam;
        for (int32_t i = 1; i <= n; ++i) {
            w.DS0(i) += w.DS(i);
            w.FORCES_INC(i) = a.dlam * q(i);
        }
        at.r_u = norm(w.DS) / norm(w.DS0);
        at.r_f = std::fabs(ddlam / a.dlam);
        measure = std::max(at.r_u, at.r_f);
        if (!std::isfinite(measure)) {
            at.why = "THE CONVERGENCE MEASURE IS NOT FINITE IN ITERATION " + std::to_string(at.count);
            return at;
        }
        if (measure > TOLL && stall.stalled(measure))
            stop_stalled("ARC-LENGTH LOAD STEP " + std::to_string(step), at.count, stall.best());
    }
    if (measure > TOLL) {
        at.why = "ITMAX = " + std::to_string(ITMAX) + " ITERATIONS HAVE RUN WITH THE CONVERGENCE MEASURE " +
                 fmt::ES(measure, 12, 4) + " ABOVE TOLL";
        return at;
    }
    at.ok = true;
    return at;
}

} // namespace

void NL_ARC_LENGTH_METHOD(Work& w) {
    using namespace MOD_DATA;
    using namespace MOD_NONLINEAR;
    allocate_path(false);
    open_equilibrium_file();
    console::line();
    console::put(fmt::A("--> PROCEDURE 108 - NONLINEAR GEOM. ANALYSIS:             ", 60));
    console::line();
    MOD_MANAGEMENT::set_mark(2);
    console_load_step(1);
    frame::build_bracket(0.03, "K_MAT", K_UU_MATRIX, K_MAT_ASSEMBLY);
    MOD_MANAGEMENT::set_mark(3);

    MATRIX_ALLOCATION();
    // The origin of the path.
    equilibrium_row(0.0, 0.0, 0.0, 0.0, 0, 17, 7);
    store_state(1);
    LAMVEC(1) = 0.0;
    F_BF_VECTOR(true, false); // the body forces are not part of this method's load: nothing reads them
    ALL_MAT(0.1, "ALL", "K_BEA");
    BC_EVAL();
    K_BEAR_ASSEMBLY();
    ALL_MAT(0.1, "DAL");
    frame::slot_sum("K_MAT", "K_BEA", "K_MAT");
    warn_unapplied_loads("ARC-LENGTH METHOD", true, true);
    note_imposed_values(w);

    // Reference load: the loads of BC.dat as placed, before their correction
    // by the imposed values (which move with the load factor themselves). The
    // defect loads join the pattern of step 1 and keep the factor it reaches.
    w.FORCES_REF.storage() = FORCES_BASE.storage();
    for (int32_t i = 1; i <= N_DOF; ++i) w.FORCES_1(i) = w.FORCES_REF(i) + FORCES_D(i);
    if (free_norm(w.FORCES_1) == 0.0 && !w.imposed)
        stop_with_message(" ERROR IN THE ARC-LENGTH METHOD OF ANALYSIS 108: BC.dat APPLIES NO LOAD (F-POINT, M-POINT, "
                          "D-EFECT) AND NO NON-ZERO IMPOSED DISPLACEMENT ON THE FREE UNKNOWNS: THERE IS NO PATH TO "
                          "FOLLOW");

    // Predictor of step 1: the linear solution, scaled by DL0.
    Array1<double> rhs("RHS");
    rhs.allocate(N_DOF);
    for (int32_t i = 1; i <= N_DOF; ++i) rhs(i) = constrained(i) ? 0.0 : FORCES(i) + FORCES_D(i);
    FORCES.fill(0.0);
    MOD_MANAGEMENT::set_mark(4);
    {
        const MOD_MATRICES::CRS_MATRIX& K = MOD_MATRICES::K_MAT;
        LIN_SOL_REAL_PARDISO("NS", N_DOF, K.NZ, K.ROW_P.storage(), K.COL.storage(), K.VAL.storage(), rhs.storage(),
                             w.S1.storage());
    }
    for (int32_t i = 1; i <= N_DOF; ++i)
        if (constrained(i)) w.S1(i) = UNKNOWNS_IMP(i);
    Arc a;
    // The first arc is as long as the first predictor.
    a.len_sq = DL0 * DL0 * dot(w.S1, w.S1);
    if (!std::isfinite(a.len_sq))
        stop_with_message(" ERROR IN THE ARC-LENGTH METHOD OF ANALYSIS 108: THE FIRST ARC LENGTH (DL0 TIMES THE "
                          "LINEAR SOLUTION) OVERFLOWS DOUBLE PRECISION; TRY A SMALLER DL0 IN NL_INFO.dat");
    a.dlam = DL0;
    w.DS2.fill(0.0);
    apply_increment(w, a.dlam);
    w.DS0.storage() = w.DS.storage();
    for (int32_t i = 1; i <= N_DOF; ++i) w.FORCES_INC(i) = a.dlam * w.FORCES_1(i);

    const LoopProgress steps("LOAD STEP", NLSTEP);
    for (int32_t k = 1; k <= NLSTEP; ++k) {
        if (k > 1) {
            console_load_step(k);
            w.FORCES_1.storage() = w.FORCES_REF.storage();
        }
        // The state the step starts from, for a repeat with a shorter arc.
        w.PREV.storage() = UNKNOWNS.storage();
        bool predicted = k == 1;
        Attempt at;
        for (int cuts = 0;; ++cuts) {
            if (!predicted) predictor(w, a, w.FORCES_1, k);
            predicted = false;
            at = corrector(w, a, w.FORCES_1, k);
            if (at.ok) break;
            if (cuts == kMaxCuts)
                stop_with_message(" ERROR IN THE ARC-LENGTH METHOD OF ANALYSIS 108: LOAD STEP " + std::to_string(k) +
                                  " DOES NOT CONVERGE (" + at.why + ") ALTHOUGH ITS ARC LENGTH HAS BEEN CUT BY HALF " +
                                  std::to_string(kMaxCuts) +
                                  " TIMES; TRY A SMALLER DL0, A LARGER ITMAX OR A LARGER TOLL IN NL_INFO.dat");
            WARNING("WARNING: ARC-LENGTH LOAD STEP " + std::to_string(k) + ": " + at.why +
                    "; THE STEP IS REPEATED WITH HALF THE ARC LENGTH");
            UNKNOWNS.storage() = w.PREV.storage();
            a.len_sq *= 0.25;
        }

        // The next arc follows the iteration count: scaled by arc_opt / count,
        // the ratio and its square formed in single precision.
        const float ratio = static_cast<float>(arc_opt) / static_cast<float>(at.count);
        const float q = ratio * ratio;
        a.len_sq = a.len_sq * static_cast<double>(q);

        for (int32_t i = 1; i <= N_DOF; ++i) FORCES(i) += w.FORCES_INC(i);
        a.lambda += a.dlam;
        a.prev_dlam = a.dlam;
        w.DU_PREV.storage() = w.DS0.storage();
        equilibrium_row(FORCES(DOF_f), UNKNOWNS(DOF_u), at.r_u, at.r_f, at.count, 17, 7);
        store_state(k + 1);
        LAMVEC(k + 1) = a.lambda;
        console_step_result(steps, k, "LOAD FACTOR" + fmt::ES(a.lambda, 13, 5), at.count, std::max(at.r_u, at.r_f));
    }
    close_equilibrium_file();
    MOD_MANAGEMENT::set_mark(5);
    POST();
}

} // namespace zuno
