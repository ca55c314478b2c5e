// The shared steps of the Newmark integrations.
#include "solver/newmark_steps.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "matrices/crs_matrix_operations.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_newmark.hpp"
#include "platform/pardiso.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "support/format.hpp"

namespace zuno::newmark {

Coefficients step_coefficients(const std::string& routine) {
    using namespace MOD_NEWMARK;
    if (nstep < 1)
        solver::solver_stop(" ERROR IN " + routine + ": THE NUMBER OF TIME STEPS IS " + std::to_string(nstep) +
                            " (AT LEAST 1 NEEDED)");
    if (!(DT > 0.0) || !std::isfinite(DT))
        solver::solver_stop(" ERROR IN " + routine + ": THE TIME STEP " + fmt::list({DT}) +
                            " IS NOT POSITIVE (THE END TIME MUST FOLLOW THE START TIME)");
    const Coefficients k{4.0 / (DT * DT), 4.0 / DT, 2.0 / DT};
    if (!std::isfinite(k.c0))
        solver::solver_stop(" ERROR IN " + routine + ": THE TIME STEP " + fmt::list({DT}) + " IS TOO SMALL");
    return k;
}

void require_matrix(const std::string& routine, const MOD_MATRICES::CRS_MATRIX& m, int32_t n) {
    if (!m.built()) solver::solver_stop(" ERROR IN " + routine + ": THE MATRIX " + m.NAME + " HAS NOT BEEN BUILT");
    solver::check_crs(routine, m.NAME, n, m.NZ, m.ROW_P.storage(), m.COL.storage(), m.VAL.storage().size());
}

void check_run_vectors(const std::string& routine) {
    using namespace MOD_DATA;
    using namespace MOD_NEWMARK;
    const std::size_t nn = static_cast<std::size_t>(N_DOF > 0 ? N_DOF : 0);
    solver::check_length(routine, "F_AMP", F_AMP.size(), static_cast<std::size_t>(nstep) + 1);
    solver::check_length(routine, "FORCES", FORCES.size(), nn);
    solver::check_length(routine, "UNKNOWNS", UNKNOWNS.size(), nn);
    solver::check_length(routine, "UNKNOWNS_IMP", UNKNOWNS_IMP.size(), nn);
}

void allocate_histories(int32_t n) {
    using namespace MOD_NEWMARK;
    using namespace MOD_DATA;
    for (auto* v : {&UNKNOWNS_D, &UNKNOWNS_DD, &UNKNOWNS_OLD, &UNKNOWNS_D_OLD, &FORCES0, &MV_RESULT}) v->allocate(n);
    F_UNKNOWNS.allocate(n, nstep + 1);
    F_UNKNOWNS_D.allocate(n, nstep + 1);
    F_UNKNOWNS_DD.allocate(n, nstep + 1);
}

void form_effective_matrix(const Coefficients& k) {
    ALLOCATE_O_MTR(5);
    TRANSFER_MTR("K_TOT", 1);
    TRANSFER_MTR("M_TOT", 2);
    TRANSFER_MTR("D_TOT", 3);
    SCALE_SLOT(2, k.c0);
    SCALE_SLOT(3, k.c2);
    SUM_MAT_CRS(1, 2, 4);
    SUM_MAT_CRS(4, 3, 5);
    TRANSFER_MTR_INV("K_TOT", 5);
    DEALLOCATE_O_MTR();
}

void factorise_effective(solver::DirectSolve& ds, const std::string& routine) {
    using MOD_MATRICES::K_TOT;
    int phase = 11;
    int error = ds.analysed() ? 0 : ds.analyse(MOD_DATA::N_DOF, K_TOT.ROW_P.data(), K_TOT.COL.data(), K_TOT.VAL.data());
    if (error == 0) {
        phase = 22;
        error = ds.factor(K_TOT.ROW_P.data(), K_TOT.COL.data(), K_TOT.VAL.data());
    }
    if (error != 0) {
        solver::check_matrix_in_range(routine, "THE EFFECTIVE MATRIX K + 4/DT^2 M + 2/DT D", K_TOT.VAL.data(),
                                      K_TOT.VAL.storage().size(),
                                      "A TERM OVERFLOWS DOUBLE PRECISION: THE SPIN SPEED IS TOO LARGE OR THE TIME STEP "
                                      "TOO SMALL");
        solver::solver_stop(
            solver::sparse_failure_text(routine, phase, error, "THE EFFECTIVE MATRIX K + 4/DT^2 M + 2/DT D"));
    }
}

void start_at_rest() {
    using namespace MOD_DATA;
    using namespace MOD_NEWMARK;
    for (auto* v : {&UNKNOWNS, &UNKNOWNS_D, &UNKNOWNS_DD}) std::fill(v->storage().begin(), v->storage().end(), 0.0);
    TIME_CUR = TIME_I;
}

void add_state_terms(const Coefficients& k) {
    using namespace MOD_DATA;
    using namespace MOD_NEWMARK;
    const int32_t n = N_DOF;
    const std::size_t nn = static_cast<std::size_t>(n);
    std::vector<double>& f = FORCES.storage();
    std::vector<double>& mv = MV_RESULT.storage();
    auto add_product = [&](const MOD_MATRICES::CRS_MATRIX& m, const std::vector<double>& x, double factor,
                           bool scaled) {
        std::fill(mv.begin(), mv.end(), 0.0);
        MV(n, m.NZ, m.COL.storage(), m.ROW_P.storage(), m.VAL.storage(), x.data(), mv.data());
        if (scaled)
            for (std::size_t i = 0; i < nn; ++i) f[i] = f[i] + factor * mv[i];
        else
            for (std::size_t i = 0; i < nn; ++i) f[i] = f[i] + mv[i];
    };
    add_product(MOD_MATRICES::M_TOT, UNKNOWNS.storage(), k.c0, true);
    add_product(MOD_MATRICES::M_TOT, UNKNOWNS_D.storage(), k.c1, true);
    add_product(MOD_MATRICES::M_TOT, UNKNOWNS_DD.storage(), 1.0, false);
    add_product(MOD_MATRICES::D_TOT, UNKNOWNS.storage(), k.c2, true);
    add_product(MOD_MATRICES::D_TOT, UNKNOWNS_D.storage(), 1.0, false);
}

void solve_step(solver::DirectSolve& ds, const std::string& routine, int32_t step) {
    using namespace MOD_DATA;
    using namespace MOD_NEWMARK;
    UNKNOWNS_OLD.storage() = UNKNOWNS.storage();
    UNKNOWNS_D_OLD.storage() = UNKNOWNS_D.storage();
    std::vector<double>& u = UNKNOWNS.storage();
    std::fill(u.begin(), u.end(), 0.0);
    const int error = ds.solve(FORCES.data(), u.data());
    const std::string when = " AT TIME STEP " + std::to_string(step) + " (TIME" + fmt::list({TIME_CUR}) + ")";
    // A solution that overflowed after a factorisation that held is the loads' fault.
    if (error == platform::sparse_error::zero_pivot)
        solver::check_finite_solution(routine, "THE SOLUTION" + when, u.data(), u.size());
    if (error != 0) solver::solver_stop(solver::sparse_failure_text(routine, 33, error, "THE EFFECTIVE MATRIX", when));
}

void update_state(int32_t column, const Coefficients& k) {
    using namespace MOD_DATA;
    using namespace MOD_NEWMARK;
    const std::size_t nn = static_cast<std::size_t>(N_DOF);
    std::vector<double>& u = UNKNOWNS.storage();
    std::vector<double>& v = UNKNOWNS_D.storage();
    std::vector<double>& a = UNKNOWNS_DD.storage();
    const std::vector<double>& u_old = UNKNOWNS_OLD.storage();
    const std::vector<double>& v_old = UNKNOWNS_D_OLD.storage();
    const std::vector<double>& imp = UNKNOWNS_IMP.storage();
    for (std::size_t i = 0; i < nn; ++i) u[i] = u[i] + imp[i];
    for (std::size_t i = 0; i < nn; ++i) v[i] = k.c2 * (u[i] - u_old[i]) - v[i];
    for (std::size_t i = 0; i < nn; ++i) a[i] = k.c0 * (u[i] - u_old[i]) - k.c1 * v_old[i] - a[i];
    for (int32_t i = 1; i <= N_DOF; ++i) {
        F_UNKNOWNS(i, column) = u[static_cast<std::size_t>(i - 1)];
        F_UNKNOWNS_D(i, column) = v[static_cast<std::size_t>(i - 1)];
        F_UNKNOWNS_DD(i, column) = a[static_cast<std::size_t>(i - 1)];
    }
}

} // namespace zuno::newmark
