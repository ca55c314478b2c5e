// The shared steps of the Newmark integrations.
#include "solver/newmark_steps.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "matrices/crs_matrix_operations.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_newmark.hpp"
#include "platform/sparse_calling_sequence.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "support/format.hpp"
#include "support/memory.hpp"

namespace zuno::newmark {

// Carries a linear second-order system through time with the average-acceleration rule, its
// matrices, vectors and histories held in the shared module data. The step length gives three
// coefficients, which turn K_TOT into the effective matrix, factorised before steps are solved. A
// step then goes in a fixed order: the caller puts the load in FORCES, add_state_terms adds what
// the old state contributes, solve_step saves that state and solves for the displacement, and
// update_state derives velocity and acceleration and stores the column. Swapping these calls mixes
// old and new state. Invalid input or a failed factorisation or solve ends in solver_stop.
Coefficients step_coefficients(const std::string& routine) {
    using namespace MOD_NEWMARK;
    if (nstep < 1)
        solver::solver_stop(" ERROR IN " + routine + ": THE NUMBER OF TIME STEPS IS " + std::to_string(nstep) +
                            " (AT LEAST 1 NEEDED)");
    // Written as a negated comparison so that a NaN step is refused too; isfinite then catches an
    // infinite one.
    if (!(DT > 0.0) || !std::isfinite(DT))
        solver::solver_stop(" ERROR IN " + routine + ": THE TIME STEP " + fmt::list({DT}) +
                            " IS NOT POSITIVE (THE END TIME MUST FOLLOW THE START TIME)");
    const Coefficients k{4.0 / (DT * DT), 4.0 / DT, 2.0 / DT};
    // A positive step can still be so short that its square leaves the double range: DT = 1e-160
    // squares to about 1e-320, and 4 over that is infinite. For short steps c0 is the largest of
    // the three, so c1 and c2 are finite whenever it is.
    if (!std::isfinite(k.c0))
        solver::solver_stop(" ERROR IN " + routine + ": THE TIME STEP " + fmt::list({DT}) + " IS TOO SMALL");
    return k;
}

void require_matrix(const std::string& routine, const MOD_MATRICES::CRS_MATRIX& m, int32_t n) {
    // Tested before the structure check, so that a matrix never built is reported as such and not
    // as one with wrong array lengths.
    if (!m.built()) solver::solver_stop(" ERROR IN " + routine + ": THE MATRIX " + m.NAME + " HAS NOT BEEN BUILT");
    solver::check_crs(routine, m.NAME, n, m.NZ, m.ROW_P.storage(), m.COL.storage(), m.VAL.storage().size());
}

void check_run_vectors(const std::string& routine) {
    using namespace MOD_DATA;
    using namespace MOD_NEWMARK;
    // A negative N_DOF becomes zero here; cast directly to an unsigned type it would turn into an
    // enormous expected length.
    const std::size_t nn = static_cast<std::size_t>(N_DOF > 0 ? N_DOF : 0);
    solver::check_length(routine, "F_AMP", F_AMP.size(), static_cast<std::size_t>(nstep) + 1);
    solver::check_length(routine, "FORCES", FORCES.size(), nn);
    solver::check_length(routine, "UNKNOWNS", UNKNOWNS.size(), nn);
    solver::check_length(routine, "UNKNOWNS_IMP", UNKNOWNS_IMP.size(), nn);
}

void allocate_histories(int32_t n) {
    using namespace MOD_NEWMARK;
    using namespace MOD_DATA;
    // The three histories are checked together: none is allocated when all
    // three do not fit.
    const long points = nstep + 1L;
    check_arrays_fit({{"F_UNKNOWNS", {n, points}}, {"F_UNKNOWNS_D", {n, points}}, {"F_UNKNOWNS_DD", {n, points}}});
    // UNKNOWNS, UNKNOWNS_IMP and FORCES are not in this list: they must already exist with N_DOF
    // values, which check_run_vectors tests.
    for (auto* v : {&UNKNOWNS_D, &UNKNOWNS_DD, &UNKNOWNS_OLD, &UNKNOWNS_D_OLD, &FORCES0, &MV_RESULT}) v->allocate(n);
    F_UNKNOWNS.allocate(n, nstep + 1);
    F_UNKNOWNS_D.allocate(n, nstep + 1);
    F_UNKNOWNS_DD.allocate(n, nstep + 1);
}

// Slots 1 to 3 receive copies of K, M and D, slot 4 the sum K + c0 M, and slot 5 that sum plus c2
// D, which goes back into K_TOT. The plain stiffness is gone from K_TOT afterwards, so a second
// call would add the mass and damping terms again, and a caller wanting the mechanism check needs
// the stiffness in another matrix.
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

namespace {

/// The values of `m` on the pattern of `total` (zero where m has no entry);
/// false when m has an entry outside that pattern.
bool values_on_pattern(const MOD_MATRICES::CRS_MATRIX& m, const MOD_MATRICES::CRS_MATRIX& total,
                       std::vector<double>& values) {
    values.assign(total.VAL.storage().size(), 0.0);
    const int32_t n = MOD_DATA::N_DOF;
    for (int32_t i = 0; i < n; ++i) {
        // Both patterns are walked in one pass, q never moving back within a row, which needs
        // ascending columns in both. With columns 1 3 5 in total and 1 5 in m, the row becomes
        // (first value, 0, second value); a column 4 in m would stop q at 5 and return false,
        // leaving values partly filled.
        int32_t q = total.ROW_P.data()[i] - 1;
        const int32_t q_end = total.ROW_P.data()[i + 1] - 1;
        for (int32_t k = m.ROW_P.data()[i] - 1; k < m.ROW_P.data()[i + 1] - 1; ++k) {
            while (q < q_end && total.COL.data()[q] < m.COL.data()[k]) ++q;
            if (q == q_end || total.COL.data()[q] != m.COL.data()[k]) return false;
            values[static_cast<std::size_t>(q)] = m.VAL.data()[k];
        }
    }
    return true;
}

/// The stiffness factorised on the analysis that `ds` holds for K_TOT, its
/// pivots checked for a mechanism.
void check_mechanisms_on_effective_analysis(solver::DirectSolve& ds, const std::string& routine,
                                            const MOD_MATRICES::CRS_MATRIX& stiffness) {
    using MOD_MATRICES::K_TOT;
    const int32_t n = MOD_DATA::N_DOF;
    // The structure is verified first because values_on_pattern indexes through these row pointers
    // without any check of its own.
    solver::check_crs(routine, "K_MAT", n, stiffness.NZ, stiffness.ROW_P.storage(), stiffness.COL.storage(),
                      stiffness.VAL.storage().size());
    std::vector<double> values;
    // A stiffness with an entry outside the pattern of K_TOT cannot use its analysis, so it goes
    // to the separate check instead and `ds` is left untouched.
    if (!values_on_pattern(stiffness, K_TOT, values)) {
        solver::check_stiffness_for_mechanisms(routine, n, stiffness.ROW_P.storage(), stiffness.COL.storage(),
                                               stiffness.VAL.storage());
        return;
    }
    ds.keep_pivots();
    // The row pointers and columns are those of K_TOT, which `ds` has analysed; only the values
    // are the stiffness's.
    const int error = ds.factor(K_TOT.ROW_P.data(), K_TOT.COL.data(), values.data());
    // A zero pivot is let through to the mechanism check, since a mechanism can produce exactly
    // that. If the check returns without stopping, the next line still reports the error.
    if (error == 0 || error == platform::sparse_error::zero_pivot)
        solver::stop_on_mechanism(routine, "THE STIFFNESS MATRIX", ds);
    if (error != 0) solver::solver_stop(solver::sparse_failure_text(routine, 22, error, "THE STIFFNESS MATRIX"));
}

/// The upper triangle of a matrix symmetric bit for bit; empty otherwise.
solver::UpperTriangle upper_triangle_of(const MOD_MATRICES::CRS_MATRIX& m) {
    return solver::symmetric_upper_triangle(MOD_DATA::N_DOF, m.ROW_P.data(), m.COL.data(), m.VAL.data());
}

void product(const MOD_MATRICES::CRS_MATRIX& m, const solver::UpperTriangle& t, const double* x, double* y) {
    if (t.held()) upper_triangle_product(MOD_DATA::N_DOF, t.row_p, t.col, t.val, x, y);
    else MV(MOD_DATA::N_DOF, m.NZ, m.COL.storage(), m.ROW_P.storage(), m.VAL.storage(), x, y);
}

} // namespace

// The stiffness check must sit between analysis and final factorisation: it needs the analysis,
// and it leaves the factors of the stiffness in `ds`, which the factorisation of K_TOT then
// replaces. A `ds` already analysed skips the analysis, so K_TOT may change its values between
// calls but not its pattern.
void factorise_effective(solver::DirectSolve& ds, const std::string& routine,
                         const MOD_MATRICES::CRS_MATRIX* stiffness) {
    using MOD_MATRICES::K_TOT;
    int phase = 11;
    int error = ds.analysed() ? 0 : ds.analyse(MOD_DATA::N_DOF, K_TOT.ROW_P.data(), K_TOT.COL.data(), K_TOT.VAL.data());
    if (error == 0 && stiffness != nullptr) check_mechanisms_on_effective_analysis(ds, routine, *stiffness);
    if (error == 0) {
        phase = 22;
        error = ds.factor(K_TOT.ROW_P.data(), K_TOT.COL.data(), K_TOT.VAL.data());
    }
    if (error != 0) {
        // Looks for an overflowed term first, because that message names the cause; the general
        // failure text follows only if this check returns.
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
    // The vectors are filled at their present length, so they must be allocated beforehand. The
    // saved old state needs no reset, as solve_step overwrites it before update_state reads it.
    for (auto* v : {&UNKNOWNS, &UNKNOWNS_D, &UNKNOWNS_DD}) std::fill(v->storage().begin(), v->storage().end(), 0.0);
    TIME_CUR = TIME_I;
}

// The triangles are copies taken at construction, so M_TOT, and D_TOT unless `damping_changes` is
// set, must hold their final values by then; later changes would not reach a held triangle. The
// empty triangle given for a changing damping makes each product read D_TOT itself.
StateProducts::StateProducts(bool damping_changes)
    : m_(upper_triangle_of(MOD_MATRICES::M_TOT)),
      d_(damping_changes ? solver::UpperTriangle() : upper_triangle_of(MOD_MATRICES::D_TOT)) {}

void StateProducts::mass(const double* x, double* y) const { product(MOD_MATRICES::M_TOT, m_, x, y); }

void StateProducts::damping(const double* x, double* y) const { product(MOD_MATRICES::D_TOT, d_, x, y); }

void StateProducts::add_state_terms(const Coefficients& k) {
    using namespace MOD_DATA;
    using namespace MOD_NEWMARK;
    const std::size_t nn = static_cast<std::size_t>(N_DOF);
    std::vector<double>& f = FORCES.storage();
    std::vector<double>& mv = MV_RESULT.storage();
    const std::vector<double>& u = UNKNOWNS.storage();
    const std::vector<double>& v = UNKNOWNS_D.storage();
    const std::vector<double>& a = UNKNOWNS_DD.storage();
    // The state vectors are combined first: one product with each matrix.
    std::vector<double>& w = w_;
    w.resize(nn);
    // With DT = 0.1 the coefficients are 400, 40 and 20; for u = 1, v = 2, a = 3 the mass then
    // multiplies 400 + 80 + 3 = 483 and, further down, the damping multiplies 20 + 2 = 22.
    for (std::size_t i = 0; i < nn; ++i) w[i] = k.c0 * u[i] + k.c1 * v[i] + a[i];
    mass(w.data(), mv.data());
    // MV_RESULT is scratch space for both products, so the mass term must be added before the
    // damping product overwrites it.
    for (std::size_t i = 0; i < nn; ++i) f[i] = f[i] + mv[i];
    for (std::size_t i = 0; i < nn; ++i) w[i] = k.c2 * u[i] + v[i];
    damping(w.data(), mv.data());
    for (std::size_t i = 0; i < nn; ++i) f[i] = f[i] + mv[i];
}

void solve_step(solver::DirectSolve& ds, const std::string& routine, int32_t step) {
    using namespace MOD_DATA;
    using namespace MOD_NEWMARK;
    // Saved before the solve overwrites UNKNOWNS. The velocity is saved as well because
    // update_state replaces it before computing the acceleration, which needs the old one.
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
    ds.report_refinement(routine, "THE EFFECTIVE MATRIX, FIRST SOLVED" + when);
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
    // The imposed values come first, so that velocity and acceleration follow from the complete
    // displacement.
    for (std::size_t i = 0; i < nn; ++i) u[i] = u[i] + imp[i];
    // On the right-hand side v[i] is still the velocity at the step's start.
    for (std::size_t i = 0; i < nn; ++i) v[i] = k.c2 * (u[i] - u_old[i]) - v[i];
    // Uses v_old, since v already holds the new velocity. From rest with DT = 0.1 and u = 0.01, v
    // becomes 20 * 0.01 = 0.2 and a becomes 400 * 0.01 = 4, whose average over the step, 2, gives
    // back both v and u.
    for (std::size_t i = 0; i < nn; ++i) a[i] = k.c0 * (u[i] - u_old[i]) - k.c1 * v_old[i] - a[i];
    // The histories are indexed from 1 and the vectors from 0, hence the shift.
    for (int32_t i = 1; i <= N_DOF; ++i) {
        F_UNKNOWNS(i, column) = u[static_cast<std::size_t>(i - 1)];
        F_UNKNOWNS_D(i, column) = v[static_cast<std::size_t>(i - 1)];
        F_UNKNOWNS_DD(i, column) = a[static_cast<std::size_t>(i - 1)];
    }
}

} // namespace zuno::newmark
