// The complex frequency sweeps: the steady harmonic response of a structure
// on compliant supports, with or without the rotor terms, from one complex
// dynamic matrix Z(omega) per excitation frequency.
//
// The bearing matrices and the common pattern of Z do not change over the
// sweep: they are built once, the pattern is analysed once, and every
// frequency refills the values of both parts and factorises once.
#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "matrices/matrices_shared.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_freq_resp.hpp"
#include "mod/mod_matrices.hpp"
#include "platform/sparse_calling_sequence.hpp"
#include "solver/imposed_correction.hpp"
#include "solver/linear_analysis.hpp"
#include "solver/matrix_combination.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "struct/constraints_subroutine.hpp"
#include "support/format.hpp"
#include "support/memory.hpp"
#include "support/progress.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

using MOD_MATRICES::CRS_MATRIX;

/// What distinguishes the two sweeps.
struct SweepKind {
    const char* routine;
    /// Row-store ratio of the bearing builds, and whether damping is built first.
    double bearing_ratio;
    bool damping_first;
    /// Terms of Z in order of addition, and the matrices that only widen its pattern.
    std::vector<const CRS_MATRIX*> terms;
    std::vector<const CRS_MATRIX*> pattern_only;
    /// Factors of the terms in the real and the imaginary part at omega.
    void (*factors)(double omega, std::vector<double>& re, std::vector<double>& im);
    /// True: the applied loads are scaled by omega^2 (synchronous unbalance).
    bool synchronous_load;
    /// True: K_TOT keeps the real part of the last frequency, else the imaginary part.
    bool keep_real;
};

void bearing_build(double ratio, bool damping, double f) {
    ALL_MAT(ratio, "ALL", damping ? "D_BE2" : "K_BE2");
    if (damping) {
        BC_EVAL_CED_D(f);
        D_BEAR2_ASSEMBLY();
    } else {
        BC_EVAL_CED_K(f);
        K_BEAR2_ASSEMBLY();
    }
    ALL_MAT(ratio, "DAL");
}

void require_built(const std::string& routine, const CRS_MATRIX& m) {
    if (!m.built()) solver::solver_stop(" ERROR IN " + routine + ": THE MATRIX " + m.NAME + " HAS NOT BEEN BUILT");
}

void complex_sweep(const SweepKind& kind) {
    using namespace MOD_DATA;
    using MOD_FREQ_RESP::fstep;
    using MOD_FREQ_RESP::OMEGA;
    using MOD_MATRICES::K_TOT;
    const std::string routine = kind.routine;

    const int32_t n = N_DOF;
    const std::size_t nn = static_cast<std::size_t>(n > 0 ? n : 0);
    const int32_t count = fstep + 1 > 0 ? fstep + 1 : 0;
    require_built(routine, MOD_MATRICES::K_MAT);
    require_built(routine, MOD_MATRICES::M_MAT);
    if (MOD_MATRICES::MTR_R_OPEN)
        solver::solver_stop(" ERROR IN " + routine + ": THE ROW STORE IS STILL OPEN WHEN THE SWEEP STARTS");
    solver::check_length(routine, "OMEGA", OMEGA.size(), static_cast<std::size_t>(count));
    solver::check_length(routine, "FORCES", FORCES.size(), nn);
    solver::check_length(routine, "UNKNOWNS", UNKNOWNS.size(), nn);
    solver::check_length(routine, "UNKNOWNS_IMP", UNKNOWNS_IMP.size(), nn);

    // The real and imaginary responses are checked together: neither is
    // allocated when both do not fit.
    check_arrays_fit({{"W_UNKNOWNS", {n, count}}, {"W_UNKNOWNS2", {n, count}}});
    if (kind.synchronous_load) W_FORCES.allocate(n);
    W_UNKNOWNS.allocate(n, count);
    W_UNKNOWNS2.allocate(n, count);
    console::line(fmt::list({fstep}));
    if (count == 0) return;

    // The bearing values do not depend on the frequency: one build each.
    double f = 0.5 * OMEGA(1) / kPiSingle;
    bearing_build(kind.bearing_ratio, kind.damping_first, f);
    bearing_build(kind.bearing_ratio, !kind.damping_first, f);

    const solver::MatrixCombination z(routine, K_TOT, kind.terms, kind.pattern_only);
    const std::size_t nz = static_cast<std::size_t>(z.nz());
    std::vector<double> re(nz), im(nz), f_re, f_im;
    std::vector<std::complex<double>> values(nz), rhs(nn), x(nn);

    // Right-hand side: the applied loads, scaled by omega^2 in the synchronous
    // sweep; the share of the imposed values always enters unscaled.
    const std::vector<double> correction =
        kind.synchronous_load ? solver::imposed_value_correction() : std::vector<double>(nn, 0.0);
    std::vector<double> applied(nn);
    for (std::size_t i = 0; i < nn; ++i) applied[i] = FORCES.storage()[i] - correction[i];

    // Iterative refinement only where a frequency's factorisation needs it
    // (Z(omega) is indefinite above the first resonance).
    solver::DirectSolve ds(13, 0);
    ds.refine_when_needed();
    const LoopProgress progress("STEP", count);
    for (int32_t k = 1; k <= count; ++k) {
        const double omega = OMEGA(k);
        const double hz = omega / (2.0 * kPiSingle);
        console::line(fmt::list({k, omega}));
        kind.factors(omega, f_re, f_im);
        z.combine(f_re, re);
        z.combine(f_im, im);
        for (std::size_t p = 0; p < nz; ++p) values[p] = {re[p], im[p]};

        if (kind.synchronous_load) {
            const double s = omega * omega;
            std::vector<double>& w = W_FORCES.storage();
            for (std::size_t i = 0; i < nn; ++i) w[i] = s * applied[i] + correction[i];
            for (std::size_t i = 0; i < nn; ++i) rhs[i] = {w[i], 0.0};
        } else {
            for (std::size_t i = 0; i < nn; ++i) rhs[i] = {FORCES.storage()[i], 0.0};
        }

        const std::string where = " AT FREQUENCY " + std::to_string(k) + " OF THE SWEEP (" + fmt::list({hz}) + " HZ)";
        int phase = 11;
        int error = 0;
        if (!ds.analysed()) error = ds.analyse(n, K_TOT.ROW_P.data(), K_TOT.COL.data(), values.data());
        if (error == 0) {
            phase = 22;
            error = ds.factor(K_TOT.ROW_P.data(), K_TOT.COL.data(), values.data());
        }
        std::fill(x.begin(), x.end(), std::complex<double>(0.0, 0.0));
        if (error == 0) {
            phase = 33;
            error = ds.solve(rhs.data(), x.data());
            if (error == 0) ds.report_refinement(routine, "THE DYNAMIC MATRIX Z(OMEGA)" + where);
        }
        // A response that overflowed after a factorisation that held is the loads' fault.
        if (phase == 33 && error == platform::sparse_error::zero_pivot)
            for (std::size_t i = 0; i < nn; ++i)
                if (!std::isfinite(x[i].real()) || !std::isfinite(x[i].imag()))
                    solver::solver_stop(" ERROR IN " + routine + ": THE RESPONSE" + where +
                                        " IS NOT FINITE AT UNKNOWN " + std::to_string(i + 1) +
                                        " (THE LOADS OR THE MODEL ARE TOO LARGE FOR DOUBLE PRECISION)");
        if (error != 0) {
            solver::check_matrix_in_range(
                routine, "THE DYNAMIC MATRIX Z(OMEGA)" + where, reinterpret_cast<const double*>(values.data()), 2 * nz,
                "THE FREQUENCY OR THE MASS, STIFFNESS OR BEARINGS OF THE MODEL ARE TOO LARGE FOR DOUBLE PRECISION");
            solver::solver_stop(solver::sparse_failure_text(
                routine, phase, error, "THE DYNAMIC MATRIX Z(OMEGA)",
                where + ": THE EXCITATION MAY COINCIDE WITH A NATURAL FREQUENCY OF THE UNDAMPED STRUCTURE"));
        }

        std::vector<double>& u = UNKNOWNS.storage();
        for (std::size_t i = 0; i < nn; ++i) {
            if (!std::isfinite(x[i].real()) || !std::isfinite(x[i].imag()))
                solver::solver_stop(" ERROR IN " + routine + ": THE RESPONSE IS NOT FINITE AT UNKNOWN " +
                                    std::to_string(i + 1) + where +
                                    ": THE DYNAMIC MATRIX IS SINGULAR OR NEARLY SO AT THIS FREQUENCY");
            // The imposed values are displacements in phase with the load: real part only.
            u[i] = x[i].real() + UNKNOWNS_IMP.storage()[i];
        }
        for (int32_t i = 1; i <= n; ++i) {
            W_UNKNOWNS(i, k) = u[static_cast<std::size_t>(i - 1)];
            W_UNKNOWNS2(i, k) = x[static_cast<std::size_t>(i - 1)].imag();
        }
        progress.at(k, "FREQUENCY (Hz)" + fmt::ES(hz, 13, 5));
    }
    K_TOT.VAL.storage() = kind.keep_real ? re : im;
}

} // namespace

void FREQ_RESP_COMPLEX_SOLVER() {
    using namespace MOD_MATRICES;
    const SweepKind kind{"FREQ_RESP_COMPLEX_SOLVER",
                         0.01,
                         true,
                         {&K_MAT, &K_SOF, &M_MAT, &K_STI, &G_COR, &D_BE2, &K_BE2},
                         {&D_ROT, &C_ROT},
                         [](double omega, std::vector<double>& re, std::vector<double>& im) {
                             const double s = omega * omega;
                             re = {1.0, s, -s, s, 0.0, 0.0, 1.0};
                             im = {0.0, 0.0, 0.0, 0.0, s, omega, 0.0};
                         },
                         true,
                         true};
    complex_sweep(kind);
}

void FREQ_RESP_COMPLEX_SOLVER_2() {
    using namespace MOD_MATRICES;
    const SweepKind kind{"FREQ_RESP_COMPLEX_SOLVER_2",
                         0.001,
                         false,
                         {&K_MAT, &K_BE2, &M_MAT, &D_BE2},
                         {},
                         [](double omega, std::vector<double>& re, std::vector<double>& im) {
                             const double s = omega * omega;
                             re = {1.0, 1.0, -s, 0.0};
                             // The bearing damping is a loss stiffness: factor 1 at every frequency.
                             im = {0.0, 0.0, 0.0, 1.0};
                         },
                         false,
                         false};
    complex_sweep(kind);
}

} // namespace zuno
