// The undamped real frequency sweep: K - omega^2 M solved at every excitation
// frequency against the unchanged load vector.
#include <cmath>
#include <string>

#include "matrices/crs_matrix_operations.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_freq_resp.hpp"
#include "mod/mod_matrices.hpp"
#include "platform/sparse_calling_sequence.hpp"
#include "solver/linear_analysis.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "support/format.hpp"
#include "support/progress.hpp"

namespace zuno {

// For each excitation frequency, rebuilds K_TOT as K_MAT minus omega squared times M_MAT,
// factorises it and solves it against FORCES. One DirectSolve lives through the whole loop, so the
// analysis made at the first frequency serves the later ones. Each response, with the imposed
// values added, becomes column k of W_UNKNOWNS; UNKNOWNS is the working vector and ends up holding
// the last frequency's response. K_MAT and M_MAT must be built, and OMEGA, FORCES and UNKNOWNS_IMP
// filled, before the call.
void FREQ_RESP_REAL_SOLVER() {
    using namespace MOD_DATA;
    using MOD_FREQ_RESP::fstep;
    using MOD_FREQ_RESP::OMEGA;
    using MOD_MATRICES::K_MAT;
    using MOD_MATRICES::K_TOT;
    using MOD_MATRICES::M_MAT;
    const std::string routine = "FREQ_RESP_REAL_SOLVER";

    const int32_t n = N_DOF;
    const std::size_t nn = static_cast<std::size_t>(n > 0 ? n : 0);
    // There is one more frequency than fstep: 4 gives 5 solutions, while -1 or less gives none and
    // the loop is skipped.
    const int32_t count = fstep + 1 > 0 ? fstep + 1 : 0;
    for (const auto* m : {&K_MAT, &M_MAT})
        if (!m->built())
            solver::solver_stop(" ERROR IN " + routine + ": THE MATRIX " + m->NAME + " HAS NOT BEEN BUILT");
    solver::check_length(routine, "OMEGA", OMEGA.size(), static_cast<std::size_t>(count));
    solver::check_length(routine, "FORCES", FORCES.size(), nn);
    solver::check_length(routine, "UNKNOWNS", UNKNOWNS.size(), nn);
    solver::check_length(routine, "UNKNOWNS_IMP", UNKNOWNS_IMP.size(), nn);

    W_UNKNOWNS.allocate(n, count);

    // The pattern of K_TOT (the union of K_MAT's and M_MAT's) is the same at
    // every frequency: it is analysed once and factorised per frequency.
    solver::DirectSolve ds(11, 2);
    const LoopProgress progress("STEP", count);
    for (int32_t k = 1; k <= count; ++k) {
        const double omega = OMEGA(k);
        const double hz = omega / (2.0 * kPiSingle);
        ALLOCATE_O_MTR(3);
        TRANSFER_MTR("K_MTR", 1);
        TRANSFER_MTR("M_MTR", 2);
        // With omega = 10 the factor is -100, so a mass entry of 2 lowers a stiffness entry of 500
        // to 300. Slot 2 is loaded again from M_MTR at every frequency, so the factors of
        // successive frequencies don't multiply up.
        const double s = -(omega * omega);
        for (double& v : MOD_MATRICES::O_MTR(2).VO.storage()) v = s * v;
        SUM_MAT_CRS(1, 2, 3);
        TRANSFER_MTR_INV("K_TOT", 3);
        DEALLOCATE_O_MTR();
        // The solver calls below take bare pointers without lengths, so the sizes and indices are
        // checked here first.
        solver::check_crs(routine, "K_TOT", n, K_TOT.NZ, K_TOT.ROW_P.storage(), K_TOT.COL.storage(),
                          K_TOT.VAL.storage().size());

        // phase holds the last step tried (11 analysis, 22 factorisation, 33 solve), so that the
        // failure text can name it.
        int phase = 11;
        int error = 0;
        if (!ds.analysed()) error = ds.analyse(n, K_TOT.ROW_P.data(), K_TOT.COL.data(), K_TOT.VAL.data());
        if (error == 0) {
            phase = 22;
            error = ds.factor(K_TOT.ROW_P.data(), K_TOT.COL.data(), K_TOT.VAL.data());
            if (error == platform::sparse_error::inconsistent) { // the pattern changed: analyse it anew
                phase = 11;
                error = ds.analyse(n, K_TOT.ROW_P.data(), K_TOT.COL.data(), K_TOT.VAL.data());
                if (error == 0) {
                    phase = 22;
                    error = ds.factor(K_TOT.ROW_P.data(), K_TOT.COL.data(), K_TOT.VAL.data());
                }
            }
        }
        // No value of an earlier frequency is ever carried into this one.
        std::vector<double>& u = UNKNOWNS.storage();
        std::fill(u.begin(), u.end(), 0.0);
        if (error == 0) {
            phase = 33;
            error = ds.solve(FORCES.data(), u.data());
        }
        if (error != 0) {
            // This check comes before the resonance message, otherwise a matrix whose values
            // overflowed would be blamed on a natural frequency.
            solver::check_matrix_in_range(
                routine,
                "K - OMEGA^2 M AT FREQUENCY " + std::to_string(k) + " OF THE SWEEP (" + fmt::list({hz}) + " HZ)",
                K_TOT.VAL.data(), K_TOT.VAL.storage().size(),
                "THE FREQUENCY OR THE MASS OR STIFFNESS OF THE MODEL ARE TOO LARGE FOR DOUBLE PRECISION");
            // A response that overflowed after a factorisation that held is the loads' fault.
            if (phase == 33 && error == platform::sparse_error::zero_pivot)
                solver::check_finite_solution(routine,
                                              "THE RESPONSE AT FREQUENCY " + std::to_string(k) + " OF THE SWEEP (" +
                                                  fmt::list({hz}) + " HZ)",
                                              u.data(), nn);
            solver::solver_stop(
                solver::sparse_failure_text(routine, phase, error, "K - OMEGA^2 M",
                                            " AT FREQUENCY " + std::to_string(k) + " OF THE SWEEP (" + fmt::list({hz}) +
                                                " HZ): THE EXCITATION MAY COINCIDE WITH A NATURAL FREQUENCY"));
        }
        // The imposed values enter after the solve at full size, whatever the frequency, and
        // before the copy, so W_UNKNOWNS holds total displacements.
        for (std::size_t i = 0; i < nn; ++i) u[i] = u[i] + UNKNOWNS_IMP.storage()[i];
        for (int32_t i = 1; i <= n; ++i) W_UNKNOWNS(i, k) = u[static_cast<std::size_t>(i - 1)];
        progress.at(k, "FREQUENCY (Hz)" + fmt::ES(hz, 13, 5));
    }
}

} // namespace zuno
