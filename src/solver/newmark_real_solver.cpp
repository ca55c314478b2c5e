// Average-acceleration Newmark integrations on fixed matrices: the linear
// time response and the rotor under its spin-synchronous loads. The
// effective matrix is formed and factorised once, every step is one solve.
#include <string>
#include <vector>

#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_newmark.hpp"
#include "solver/imposed_correction.hpp"
#include "solver/newmark_steps.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "support/format.hpp"
#include "support/progress.hpp"

namespace zuno {

namespace {

/// Checks the three matrices and the run vectors, allocates the histories,
/// forms and factorises the effective matrix (after the mechanism check of
/// `stiffness`, when given, on the same analysis); returns the coefficients.
newmark::Coefficients prepare(const std::string& routine, solver::DirectSolve& ds,
                              const MOD_MATRICES::CRS_MATRIX* stiffness = nullptr) {
    using MOD_DATA::N_DOF;
    const newmark::Coefficients k = newmark::step_coefficients(routine);
    newmark::require_matrix(routine, MOD_MATRICES::K_TOT, N_DOF);
    newmark::require_matrix(routine, MOD_MATRICES::M_TOT, N_DOF);
    newmark::require_matrix(routine, MOD_MATRICES::D_TOT, N_DOF);
    newmark::check_run_vectors(routine);
    newmark::allocate_histories(N_DOF);
    newmark::form_effective_matrix(k);
    newmark::factorise_effective(ds, routine, stiffness);
    return k;
}

/// Per global unknown: 1 where it is the z displacement (DOF code 3) of its
/// block, found in the unknown layout of every element node and term.
std::vector<char> z_displacements(const std::string& routine) {
    using namespace MOD_DATA;
    std::vector<char> z(static_cast<std::size_t>(N_DOF), 0);
    if (!ELEMENT_ASB.allocated() || static_cast<int32_t>(ELEMENT_ASB.size()) < N_ELEM)
        solver::solver_stop(" ERROR IN " + routine +
                            ": THE ELEMENT RECORDS ARE NEEDED TO TELL THE DIRECTION OF EVERY UNKNOWN");
    const int32_t code = 3;
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        const ELEMENT_ASB_TYPE& asb = ELEMENT_ASB(e);
        for (int32_t node = 1; node <= static_cast<int32_t>(asb.I_INDEX.size()); ++node) {
            const auto& blocks = asb.I_INDEX(node).TAU_INDEX;
            for (int32_t t = 1; t <= static_cast<int32_t>(blocks.size()); ++t) {
                const int32_t first = blocks(t).DOF_FIRST;
                if (first < 1) continue;
                int32_t term = t;
                int32_t pos = 0;
                NUC_POSITION(e, node, term, 1, std::span<const int32_t>(&code, 1), std::span<int32_t>(&pos, 1));
                const int32_t k = first + pos - 1;
                if (k >= 1 && k <= N_DOF) z[static_cast<std::size_t>(k - 1)] = 1;
            }
        }
    }
    return z;
}

} // namespace

void NEWMARK_REAL_SOLVER(const MOD_MATRICES::CRS_MATRIX* stiffness) {
    using namespace MOD_DATA;
    using namespace MOD_NEWMARK;
    const std::string routine = "NEWMARK_REAL_SOLVER";
    // One factorisation serves every step. K, M and D are symmetric, so is
    // the effective matrix (else the general way). Its solves take no
    // iterative refinement (two steps tripled the cost of a step and left
    // the error of the solution where it was) unless the general way's first
    // solve shows that its LU needs it.
    solver::DirectSolve ds(2, 0);
    ds.refine_when_needed();
    const newmark::Coefficients k = prepare(routine, ds, stiffness);
    newmark::StateProducts products(false);

    FORCES0.storage() = FORCES.storage();
    newmark::start_at_rest();
    const std::size_t nn = static_cast<std::size_t>(N_DOF);
    const LoopProgress progress("STEP", nstep);
    for (int32_t step = 1; step <= nstep; ++step) {
        TIME_CUR = TIME_CUR + DT;
        const double amplitude = F_AMP(step + 1);
        std::vector<double>& f = FORCES.storage();
        const std::vector<double>& f0 = FORCES0.storage();
        for (std::size_t i = 0; i < nn; ++i) f[i] = amplitude * f0[i];
        products.add_state_terms(k);
        newmark::solve_step(ds, routine, step);
        newmark::update_state(step + 1, k);
        progress.at(step, "TIME (s)" + fmt::ES(TIME_CUR, 13, 5));
    }
}

void NEWMARK_REAL_SOLVER_ROT() {
    using namespace MOD_DATA;
    using namespace MOD_NEWMARK;
    const std::string routine = "NEWMARK_REAL_SOLVER_ROT";
    // The gyroscopic terms make the effective matrix unsymmetric: then the
    // general way. Refinement when needed, as in NEWMARK_REAL_SOLVER.
    solver::DirectSolve ds(2, 0);
    ds.refine_when_needed();
    const newmark::Coefficients k = prepare(routine, ds);
    newmark::StateProducts products(false);
    solver::check_length(routine, "F_AMP_COS", F_AMP_COS.size(), static_cast<std::size_t>(nstep) + 1);
    const std::vector<char> z = z_displacements(routine);

    // The applied loads scale with the spin speed squared; the share of the
    // imposed values enters every step unscaled, as the imposed values do.
    const std::vector<double> correction = solver::imposed_value_correction();
    const std::size_t nn = static_cast<std::size_t>(N_DOF);
    std::vector<double>& f0 = FORCES0.storage();
    for (std::size_t i = 0; i < nn; ++i) f0[i] = rot_speed * rot_speed * (FORCES.storage()[i] - correction[i]);

    newmark::start_at_rest();
    const LoopProgress progress("STEP", nstep);
    for (int32_t step = 1; step <= nstep; ++step) {
        TIME_CUR = TIME_CUR + DT;
        const double c = F_AMP_COS(step + 1);
        const double s = -F_AMP(step + 1);
        std::vector<double>& f = FORCES.storage();
        // z components follow the cosine history, the others the sine history reversed.
        for (std::size_t i = 0; i < nn; ++i) f[i] = (z[i] != 0 ? c : s) * f0[i] + correction[i];
        products.add_state_terms(k);
        newmark::solve_step(ds, routine, step);
        newmark::update_state(step + 1, k);
        progress.at(step, "TIME (s)" + fmt::ES(TIME_CUR, 13, 5));
    }
}

} // namespace zuno
