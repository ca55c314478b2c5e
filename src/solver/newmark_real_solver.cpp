// Average-acceleration Newmark integration of the linear time response: the
// effective matrix is formed and factorised once, every step is one solve.
#include <cmath>
#include <string>

#include "matrices/crs_matrix_operations.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_newmark.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "support/format.hpp"

namespace zuno {

namespace {

constexpr std::string_view kRoutine = "NEWMARK_REAL_SOLVER";

void require_matrix(const MOD_MATRICES::CRS_MATRIX& m, int32_t n_dof) {
    if (!m.built())
        solver::solver_stop(" ERROR IN NEWMARK_REAL_SOLVER: THE MATRIX " + m.NAME + " HAS NOT BEEN BUILT");
    solver::check_crs(kRoutine, m.NAME, n_dof, m.NZ, m.ROW_P.storage(), m.COL.storage(), m.VAL.storage().size());
}

void scale_slot(int32_t slot, double factor) {
    for (double& v : MOD_MATRICES::O_MTR(slot).VO.storage()) v = v * factor;
}

} // namespace

void NEWMARK_REAL_SOLVER() {
    using namespace MOD_DATA;
    using namespace MOD_NEWMARK;
    using MOD_MATRICES::D_TOT;
    using MOD_MATRICES::K_TOT;
    using MOD_MATRICES::M_TOT;
    const std::string routine(kRoutine);

    // The integration needs at least one step of positive, finite length.
    if (nstep < 1)
        solver::solver_stop(" ERROR IN " + routine + ": THE NUMBER OF TIME STEPS IS " + std::to_string(nstep) +
                            " (AT LEAST 1 NEEDED)");
    if (!(DT > 0.0) || !std::isfinite(DT))
        solver::solver_stop(" ERROR IN " + routine + ": THE TIME STEP " + fmt::list({DT}) +
                            " IS NOT POSITIVE (THE END TIME MUST FOLLOW THE START TIME)");
    const double c0 = 4.0 / (DT * DT);
    const double c1 = 4.0 / DT;
    const double c2 = 2.0 / DT;
    if (!std::isfinite(c0))
        solver::solver_stop(" ERROR IN " + routine + ": THE TIME STEP " + fmt::list({DT}) + " IS TOO SMALL");
    const int32_t n = N_DOF;
    require_matrix(K_TOT, n);
    require_matrix(M_TOT, n);
    require_matrix(D_TOT, n);
    const std::size_t nn = static_cast<std::size_t>(n);
    solver::check_length(routine, "F_AMP", F_AMP.size(), static_cast<std::size_t>(nstep) + 1);
    solver::check_length(routine, "FORCES", FORCES.size(), nn);
    solver::check_length(routine, "UNKNOWNS", UNKNOWNS.size(), nn);
    solver::check_length(routine, "UNKNOWNS_IMP", UNKNOWNS_IMP.size(), nn);

    // 1. Allocation.
    for (auto* v : {&UNKNOWNS_D, &UNKNOWNS_DD, &UNKNOWNS_OLD, &UNKNOWNS_D_OLD, &FORCES0, &MV_RESULT}) v->allocate(n);
    F_UNKNOWNS.allocate(n, nstep + 1);
    F_UNKNOWNS_D.allocate(n, nstep + 1);
    F_UNKNOWNS_DD.allocate(n, nstep + 1);

    // 2. Effective matrix K + c0 M + c2 D on the union of the three patterns.
    // The scaled copies live in the work slots: M_TOT and D_TOT keep their values.
    ALLOCATE_O_MTR(5);
    TRANSFER_MTR("K_TOT", 1);
    TRANSFER_MTR("M_TOT", 2);
    TRANSFER_MTR("D_TOT", 3);
    scale_slot(2, c0);
    scale_slot(3, c2);
    SUM_MAT_CRS(1, 2, 4);
    SUM_MAT_CRS(4, 3, 5);
    TRANSFER_MTR_INV("K_TOT", 5);
    DEALLOCATE_O_MTR();

    // One factorisation serves every step.
    // K, M and D are symmetric, so is the effective matrix (else the general way).
    solver::DirectSolve ds(2, 2);
    int phase = 11;
    int error = ds.analyse(n, K_TOT.ROW_P.data(), K_TOT.COL.data(), K_TOT.VAL.data());
    if (error == 0) {
        phase = 22;
        error = ds.factor(K_TOT.ROW_P.data(), K_TOT.COL.data(), K_TOT.VAL.data());
    }
    if (error != 0)
        solver::solver_stop(solver::sparse_failure_text(routine, phase, error,
                                                        "THE EFFECTIVE MATRIX K + 4/DT^2 M + 2/DT D"));

    // 3. Start from rest with zero acceleration.
    for (std::size_t i = 0; i < nn; ++i) {
        FORCES0.storage()[i] = FORCES.storage()[i];
        UNKNOWNS.storage()[i] = 0.0;
        UNKNOWNS_D.storage()[i] = 0.0;
        UNKNOWNS_DD.storage()[i] = 0.0;
    }
    TIME_CUR = TIME_I;

    std::vector<double>& f = FORCES.storage();
    std::vector<double>& u = UNKNOWNS.storage();
    std::vector<double>& v = UNKNOWNS_D.storage();
    std::vector<double>& a = UNKNOWNS_DD.storage();
    std::vector<double>& u_old = UNKNOWNS_OLD.storage();
    std::vector<double>& v_old = UNKNOWNS_D_OLD.storage();
    std::vector<double>& mv = MV_RESULT.storage();
    const std::vector<double>& f0 = FORCES0.storage();
    const std::vector<double>& imp = UNKNOWNS_IMP.storage();
    auto add_product = [&](const MOD_MATRICES::CRS_MATRIX& m, const std::vector<double>& x, double factor,
                           bool scaled) {
        std::fill(mv.begin(), mv.end(), 0.0);
        MV(n, m.NZ, m.COL.storage(), m.ROW_P.storage(), m.VAL.storage(), x.data(), mv.data());
        if (scaled)
            for (std::size_t i = 0; i < nn; ++i) f[i] = f[i] + factor * mv[i];
        else
            for (std::size_t i = 0; i < nn; ++i) f[i] = f[i] + mv[i];
    };

    // 4. The steps.
    for (int32_t step = 1; step <= nstep; ++step) {
        TIME_CUR = TIME_CUR + DT;
        const double amp = F_AMP(step + 1);
        for (std::size_t i = 0; i < nn; ++i) f[i] = amp * f0[i];
        add_product(M_TOT, u, c0, true);
        add_product(M_TOT, v, c1, true);
        add_product(M_TOT, a, 1.0, false);
        add_product(D_TOT, u, c2, true);
        add_product(D_TOT, v, 1.0, false);
        u_old = u;
        v_old = v;
        std::fill(u.begin(), u.end(), 0.0);
        error = ds.solve(f.data(), u.data());
        if (error != 0)
            solver::solver_stop(solver::sparse_failure_text(
                routine, 33, error, "THE EFFECTIVE MATRIX",
                " AT TIME STEP " + std::to_string(step) + " (TIME" + fmt::list({TIME_CUR}) + ")"));
        for (std::size_t i = 0; i < nn; ++i) u[i] = u[i] + imp[i];
        for (std::size_t i = 0; i < nn; ++i) v[i] = c2 * (u[i] - u_old[i]) - v[i];
        for (std::size_t i = 0; i < nn; ++i) a[i] = c0 * (u[i] - u_old[i]) - c1 * v_old[i] - a[i];
        for (int32_t i = 1; i <= n; ++i) {
            F_UNKNOWNS(i, step + 1) = u[i - 1];
            F_UNKNOWNS_D(i, step + 1) = v[i - 1];
            F_UNKNOWNS_DD(i, step + 1) = a[i - 1];
        }
    }
}

} // namespace zuno
