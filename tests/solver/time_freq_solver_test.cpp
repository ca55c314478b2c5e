// The Newmark time integration, the Rayleigh damping of the time-response
// phase and the real frequency sweep, on one- and two-unknown models.
#include <algorithm>
#include <cmath>

#include "platform/order_ahead.hpp"
#include "solver/linear_analysis.hpp"
#include "solver/solvers.hpp"
#include "solver_fixture.hpp"

namespace zuno::test {
namespace {

using TimeIntegration = SolverState;
using FrequencySweep = SolverState;

/// K_TOT, M_TOT, D_TOT of one unknown; unit load; nstep steps of dt with the
/// amplitude `amp` at every time point.
void one_dof(double k, double m, double d, double dt, int nstep, double amp) {
    Crs::diag({k}).store(MOD_MATRICES::K_TOT);
    Crs::diag({m}).store(MOD_MATRICES::M_TOT);
    Crs::diag({d}).store(MOD_MATRICES::D_TOT);
    SolverState::run_vectors(1);
    MOD_DATA::FORCES(1) = 1.0;
    MOD_NEWMARK::TIME_I = 0.0;
    MOD_NEWMARK::DT = dt;
    MOD_NEWMARK::nstep = nstep;
    MOD_NEWMARK::F_AMP.allocate(nstep + 1);
    MOD_NEWMARK::F_AMP.fill(amp);
}

TEST_F(TimeIntegration, FirstStepOfTheUnitOscillator) {
    one_dof(1.0, 1.0, 0.0, 0.1, 1, 1.0);
    NEWMARK_REAL_SOLVER();
    const double u = 1.0 / 401.0; // (K + 4/dt^2 M) u = F from rest
    EXPECT_NEAR(MOD_DATA::F_UNKNOWNS(1, 2), u, 1e-18);
    EXPECT_NEAR(MOD_DATA::F_UNKNOWNS_D(1, 2), 20.0 * u, 1e-15);
    EXPECT_NEAR(MOD_DATA::F_UNKNOWNS_DD(1, 2), 400.0 * u, 1e-13);
    EXPECT_NEAR(MOD_DATA::F_UNKNOWNS(1, 2), 0.0024938, 1e-7);
    for (auto* h : {&MOD_DATA::F_UNKNOWNS, &MOD_DATA::F_UNKNOWNS_D, &MOD_DATA::F_UNKNOWNS_DD})
        EXPECT_EQ((*h)(1, 1), 0.0); // the start at rest
    EXPECT_DOUBLE_EQ(MOD_NEWMARK::TIME_CUR, 0.1);
    // The effective matrix replaced K_TOT; the mass kept its exact value.
    EXPECT_NEAR(MOD_MATRICES::K_TOT.VAL(1), 401.0, 1e-12);
    EXPECT_EQ(MOD_MATRICES::M_TOT.VAL(1), 1.0);
}

TEST_F(TimeIntegration, StepLoadTracksTheStaticOscillationWithoutDecay) {
    // k = 4, m = 1: u(t) = F/k (1 - cos 2t), oscillating between 0 and 2F/k.
    // The integration starts at rest with zero acceleration although the load
    // is already on at the start time: the first step sees half the impulse,
    // an error of at most F dt / (2 m w) in amplitude, first order in dt.
    const double k = 4.0, w = 2.0;
    double previous = 0.0;
    for (const double dt : {0.01, 0.001}) {
        clear();
        const int nstep = static_cast<int>(std::lround(20.0 / dt));
        one_dof(k, 1.0, 0.0, dt, nstep, 1.0);
        NEWMARK_REAL_SOLVER();
        double worst = 0.0, first_max = -1.0, first_min = 1.0, last_max = -1.0, last_min = 1.0;
        const int period_steps = static_cast<int>(std::ceil(kPiSingle / w / dt * 2.0));
        for (int s = 0; s <= nstep; ++s) {
            const double u = MOD_DATA::F_UNKNOWNS(1, s + 1);
            worst = std::max(worst, std::abs(u - (1.0 - std::cos(w * s * dt)) / k));
            if (s < period_steps) first_max = std::max(first_max, u), first_min = std::min(first_min, u);
            if (s > nstep - period_steps) last_max = std::max(last_max, u), last_min = std::min(last_min, u);
        }
        EXPECT_LT(worst, dt / (2.0 * w) + 0.2 * dt) << dt;
        // No numerical damping: the swing of the last period is that of the first.
        EXPECT_NEAR(last_max - last_min, first_max - first_min, 1e-3 * (first_max - first_min)) << dt;
        EXPECT_NEAR(last_max - last_min, 2.0 / k, dt) << dt;
        if (previous > 0.0) {
            EXPECT_LT(worst, 0.2 * previous); // the error shrinks with the step
        }
        previous = worst;
    }
}

TEST_F(TimeIntegration, InvalidStepsAndSingularMatricesStopTheRun) {
    one_dof(1.0, 1.0, 0.0, 0.1, 0, 1.0);
    std::string out = expect_stop([] { NEWMARK_REAL_SOLVER(); });
    EXPECT_NE(out.find("THE NUMBER OF TIME STEPS IS 0"), std::string::npos) << out;
    clear();
    one_dof(1.0, 1.0, 0.0, -0.1, 3, 1.0);
    out = expect_stop([] { NEWMARK_REAL_SOLVER(); });
    EXPECT_NE(out.find("IS NOT POSITIVE"), std::string::npos) << out;
    clear();
    one_dof(0.0, 0.0, 0.0, 0.1, 3, 1.0);
    out = expect_stop([] { NEWMARK_REAL_SOLVER(); });
    EXPECT_NE(out.find("ERROR IN NEWMARK_REAL_SOLVER: THE SPARSE SOLVER FAILED IN THE FACTORISATION OF THE "
                       "EFFECTIVE MATRIX"),
              std::string::npos)
        << out;
}

TEST_F(TimeIntegration, PhaseFormsTheRayleighDampingFromSinglePrecisionConstants) {
    const Crs K = Crs::dense({{2.0, -1.0}, {-1.0, 2.0}});
    K.store(MOD_MATRICES::K_MAT);
    Crs::dense({{2.0, 0.5}, {0.5, 1.0}}).store(MOD_MATRICES::M_MAT);
    run_vectors(2);
    MOD_DATA::FORCES(2) = 1.0;
    MOD_NEWMARK::DT = 0.5;
    MOD_NEWMARK::nstep = 2;
    MOD_NEWMARK::F_AMP.allocate(3);
    MOD_NEWMARK::F_AMP.fill(1.0);
    ConsoleCapture cap;
    time_response_phase();
    // Each step says where the integration is; "OK" then ends the solution on a line of its own.
    EXPECT_EQ(zuno::test::without_elapsed(cap.text()),
              "\n  --> SOLUTION COMPUTATION:        \n"
              "     --> STEP 1 OF 2:  TIME (s)  5.00000E-01  ELAPSED (s)*\n"
              "     --> STEP 2 OF 2:  TIME (s)  1.00000E+00  ELAPSED (s)*\n"
              "OK\n");
    EXPECT_EQ(MOD_NEWMARK::RAYLEIGH_A, 0.004999999888241291);
    EXPECT_EQ(MOD_NEWMARK::RAYLEIGH_B, 0.009999999776482582);
    const double m[4] = {2.0, 0.5, 0.5, 1.0};
    for (int p = 1; p <= 4; ++p) {
        const double d = MOD_NEWMARK::RAYLEIGH_A * K.val[p - 1] + MOD_NEWMARK::RAYLEIGH_B * m[p - 1];
        EXPECT_EQ(MOD_MATRICES::D_TOT.VAL(p), d) << p;
        EXPECT_EQ(MOD_MATRICES::M_TOT.VAL(p), m[p - 1]) << p;
        EXPECT_EQ(MOD_MATRICES::K_TOT.VAL(p), K.val[p - 1] + 16.0 * m[p - 1] + 4.0 * d) << p;
    }
    EXPECT_EQ(MOD_DATA::F_UNKNOWNS.size(2), 3);
}

TEST_F(TimeIntegration, PhaseFreesTheOrderingMadeAheadThatItsLuSolveDidNotTake) {
    // An unsymmetric stiffness: the effective matrix goes to the LU, and
    // the ordering made ahead for the stiffness's pattern has no analysis left.
    Crs::dense({{2.0, -1.0}, {-0.5, 2.0}}).store(MOD_MATRICES::K_MAT);
    Crs::dense({{2.0, 0.5}, {0.5, 1.0}}).store(MOD_MATRICES::M_MAT);
    run_vectors(2);
    MOD_DATA::FORCES(2) = 1.0;
    MOD_NEWMARK::DT = 0.5;
    MOD_NEWMARK::nstep = 1;
    MOD_NEWMARK::F_AMP.allocate(2);
    MOD_NEWMARK::F_AMP.fill(1.0);
    platform::order_ahead(2, MOD_MATRICES::K_MAT.ROW_P.data(), MOD_MATRICES::K_MAT.COL.data(), 1);
    ASSERT_TRUE(platform::ordering_ahead_held());
    ConsoleCapture cap;
    time_response_phase();
    EXPECT_FALSE(platform::ordering_ahead_held());
}

TEST_F(FrequencySweep, OneUnknownFollowsTheUndampedResponse) {
    const double k = 4.0, m = 1.0;
    Crs::diag({k}).store(MOD_MATRICES::K_MAT);
    Crs::diag({m}).store(MOD_MATRICES::M_MAT);
    run_vectors(1);
    MOD_DATA::FORCES(1) = 1.0;
    MOD_DATA::UNKNOWNS_IMP(1) = 0.0;
    const double omega[] = {0.0, 1.0, 3.0, 0.5};
    MOD_FREQ_RESP::fstep = 3;
    MOD_FREQ_RESP::OMEGA.allocate(4);
    for (int i = 1; i <= 4; ++i) MOD_FREQ_RESP::OMEGA(i) = omega[i - 1];
    ConsoleCapture cap;
    freq_response_phase();
    // Each step gives its frequency in hertz, omega / (2 pi).
    EXPECT_EQ(zuno::test::without_elapsed(cap.text()),
              "\n--> SOLUTION COMPUTATION:          \n"
              "     --> STEP 1 OF 4:  FREQUENCY (Hz)  0.00000E+00  ELAPSED (s)*\n"
              "     --> STEP 2 OF 4:  FREQUENCY (Hz)  1.59155E-01  ELAPSED (s)*\n"
              "     --> STEP 3 OF 4:  FREQUENCY (Hz)  4.77465E-01  ELAPSED (s)*\n"
              "     --> STEP 4 OF 4:  FREQUENCY (Hz)  7.95775E-02  ELAPSED (s)*\n"
              "OK\n");
    ASSERT_EQ(MOD_DATA::W_UNKNOWNS.size(2), 4);
    for (int i = 1; i <= 4; ++i)
        EXPECT_NEAR(MOD_DATA::W_UNKNOWNS(1, i), 1.0 / (k - omega[i - 1] * omega[i - 1] * m), 1e-15) << i;
    EXPECT_EQ(MOD_MATRICES::K_TOT.VAL(1), k - 0.25 * m); // the last frequency's dynamic stiffness
}

TEST_F(FrequencySweep, ImposedValuesAreAddedAndNoStepIsEverReused) {
    // Two unknowns: unknown 1 penalised with imposed value 0.5.
    Crs::dense({{1e11 * 3.0, 0.0}, {0.0, 3.0}}).store(MOD_MATRICES::K_MAT);
    Crs::dense({{1.0, 0.2}, {0.2, 1.0}}).store(MOD_MATRICES::M_MAT);
    run_vectors(2);
    MOD_DATA::FORCES(2) = 1.0;
    MOD_DATA::UNKNOWNS_IMP(1) = 0.5;
    MOD_DATA::UNKNOWNS(2) = 123.0; // a stale value
    MOD_FREQ_RESP::fstep = 1;
    MOD_FREQ_RESP::OMEGA.allocate(2);
    MOD_FREQ_RESP::OMEGA(1) = 1.0;
    MOD_FREQ_RESP::OMEGA(2) = std::sqrt(3.0);
    // The second frequency is the exact resonance of unknown 2 up to the
    // coupling: the matrix stays regular; its column follows from its own solve.
    FREQ_RESP_REAL_SOLVER();
    for (int c = 1; c <= 2; ++c) {
        const double w2 = MOD_FREQ_RESP::OMEGA(c) * MOD_FREQ_RESP::OMEGA(c);
        const double a = 3e11 - w2, b = -0.2 * w2, d = 3.0 - w2;
        const double det = a * d - b * b;
        EXPECT_NEAR(MOD_DATA::W_UNKNOWNS(2, c), a / det, 1e-9 * std::abs(a / det)) << c;
        EXPECT_NEAR(MOD_DATA::W_UNKNOWNS(1, c), 0.5 + (-b / det), 1e-12) << c;
    }
}

TEST_F(FrequencySweep, NoPassForNegativeStepCountAndAStopAtASingularFrequency) {
    Crs::diag({4.0}).store(MOD_MATRICES::K_MAT);
    Crs::diag({1.0}).store(MOD_MATRICES::M_MAT);
    run_vectors(1);
    MOD_DATA::FORCES(1) = 1.0;
    MOD_FREQ_RESP::fstep = -1;
    FREQ_RESP_REAL_SOLVER();
    EXPECT_TRUE(MOD_DATA::W_UNKNOWNS.allocated());
    EXPECT_EQ(MOD_DATA::W_UNKNOWNS.size(2), 0);

    MOD_DATA::W_UNKNOWNS.deallocate();
    MOD_FREQ_RESP::fstep = 2;
    MOD_FREQ_RESP::OMEGA.allocate(3);
    MOD_FREQ_RESP::OMEGA(1) = 1.0;
    MOD_FREQ_RESP::OMEGA(2) = 2.0; // K - omega^2 M = 0
    MOD_FREQ_RESP::OMEGA(3) = 3.0;
    const std::string out = expect_stop([] { freq_response_phase(); });
    EXPECT_NE(out.find("ERROR IN FREQ_RESP_REAL_SOLVER"), std::string::npos) << out;
    EXPECT_NE(out.find("AT FREQUENCY 2 OF THE SWEEP"), std::string::npos) << out;
    EXPECT_EQ(out.find("OK"), std::string::npos) << out;
    EXPECT_NEAR(MOD_DATA::W_UNKNOWNS(1, 1), 1.0 / 3.0, 1e-15);
    EXPECT_EQ(MOD_DATA::W_UNKNOWNS(1, 2), 0.0); // nothing stored for the failed frequency
}

} // namespace
} // namespace zuno::test
