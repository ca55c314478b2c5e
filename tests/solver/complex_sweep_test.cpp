// The complex frequency sweeps: one-unknown oscillators against their closed
// form (amplitude and phase), the rotor terms and the bearings against a
// dense complex solve of the same Z(omega), the console lines, the imposed
// values and the stop at a singular frequency.
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_freq_resp.hpp"
#include "mod/mod_matrices.hpp"
#include "solver/dense_complex.hpp"
#include "solver/solvers.hpp"
#include "solver_fixture.hpp"
#include "struct/bc_fixture.hpp"
#include "struct/constraints_subroutine.hpp"

namespace zuno::test {
namespace {

/// A scratch run with the report files open and every table empty.
class ComplexSweep : public ::testing::Test {
protected:
    void SetUp() override {
        SolverState::clear();
        run_ = std::make_unique<BcRun>();
    }
    void TearDown() override {
        run_.reset();
        SolverState::clear();
    }
    static void frequencies(const std::vector<double>& omega) {
        MOD_FREQ_RESP::fstep = static_cast<int32_t>(omega.size()) - 1;
        MOD_FREQ_RESP::OMEGA.allocate(static_cast<int32_t>(omega.size()));
        for (std::size_t i = 0; i < omega.size(); ++i) MOD_FREQ_RESP::OMEGA(static_cast<int32_t>(i) + 1) = omega[i];
    }
    static Complex response(int32_t i, int32_t k) { return {MOD_DATA::W_UNKNOWNS(i, k), MOD_DATA::W_UNKNOWNS2(i, k)}; }
    std::unique_ptr<BcRun> run_;
};

/// Three independent oscillators on the x, y, z unknowns of one node: spring
/// k_mat in K_MAT plus a bearing spring k_b and damping c from BC_CED.dat.
struct Oscillators {
    double k_mat[3] = {4.0, 9.0, 2.5};
    double k_b[3] = {1.0, 0.0, 0.5};
    double m[3] = {1.0, 2.0, 0.5};
    double c[3] = {0.3, 0.05, 1.2};
    double f[3] = {1.0, -2.0, 0.5};

    void install() const {
        make_nodes({{0.0, 0.0, 0.0, 1, 1, 3, 1}});
        Crs::diag({k_mat[0], k_mat[1], k_mat[2]}).store(MOD_MATRICES::K_MAT);
        Crs::diag({m[0], m[1], m[2]}).store(MOD_MATRICES::M_MAT);
        add_bcc(1, {0.0, 0.0, 0.0}, {k_b[0], 0, 0, 0, k_b[1], 0, 0, 0, k_b[2]});
        add_bcc(2, {0.0, 0.0, 0.0}, {c[0], 0, 0, 0, c[1], 0, 0, 0, c[2]});
        for (int i = 1; i <= 3; ++i) MOD_DATA::FORCES(i) = f[i - 1];
    }
};

TEST_F(ComplexSweep, OneUnknownOscillatorsFollowTheClosedFormInAmplitudeAndPhase) {
    // The rotor sweep loads with w^2 F (synchronous unbalance) and damps with
    // w c (viscous): u = w^2 F / (k - m w^2 + i w c). The sweep without rotor
    // terms loads with F and takes c as a loss stiffness: u = F / (k - m w^2 + i c).
    const std::vector<double> omega = {0.0, 0.7, 2.2, 3.1, 5.0};
    for (const bool rotor : {true, false}) {
        SCOPED_TRACE(rotor ? "FREQ_RESP_COMPLEX_SOLVER" : "FREQ_RESP_COMPLEX_SOLVER_2");
        TearDown();
        SetUp();
        const Oscillators o;
        o.install();
        frequencies(omega);
        ConsoleCapture quiet;
        rotor ? FREQ_RESP_COMPLEX_SOLVER() : FREQ_RESP_COMPLEX_SOLVER_2();
        ASSERT_EQ(MOD_DATA::W_UNKNOWNS.size(2), 5);
        ASSERT_EQ(MOD_DATA::W_UNKNOWNS2.size(2), 5);
        for (int32_t k = 1; k <= 5; ++k) {
            const double w = omega[k - 1];
            for (int32_t i = 1; i <= 3; ++i) {
                const double kk = o.k_mat[i - 1] + o.k_b[i - 1];
                const double m = o.m[i - 1], c = o.c[i - 1], f = o.f[i - 1];
                const Complex u = rotor ? w * w * f / Complex(kk - m * w * w, w * c) : f / Complex(kk - m * w * w, c);
                const Complex x = response(i, k);
                if (u == Complex(0.0, 0.0)) {
                    EXPECT_EQ(x, Complex(0.0, 0.0)) << k << " " << i;
                    continue;
                }
                EXPECT_LT(std::abs(x - u), 1e-10 * std::abs(u)) << k << " " << i << ": " << x << " vs " << u;
                EXPECT_NEAR(std::arg(x), std::arg(u), 1e-10) << k << " " << i;
            }
        }
        // The dynamic matrix of the last frequency stays in K_TOT: its real
        // part after the rotor sweep, its imaginary part after the other.
        const double w = omega.back();
        for (int32_t i = 1; i <= 3; ++i)
            EXPECT_DOUBLE_EQ(entry(MOD_MATRICES::K_TOT, i, i),
                             rotor ? o.k_mat[i - 1] + o.k_b[i - 1] - o.m[i - 1] * w * w : o.c[i - 1]);
        if (rotor) {
            for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(MOD_DATA::W_FORCES(i), w * w * o.f[i - 1]);
        }
    }
}

TEST_F(ComplexSweep, BearingsAreBuiltOnceAndEveryFrequencyWritesItsLine) {
    Oscillators().install();
    frequencies({0.5, 1.0, 1.5});
    ConsoleCapture cap;
    console::put("--> SOLUTION COMPUTATION:          ");
    FREQ_RESP_COMPLEX_SOLVER_2();
    const std::string out = cap.text();
    // The step count continues the open label; the bearing builds follow, once.
    EXPECT_EQ(out.rfind("--> SOLUTION COMPUTATION:                     2\n", 0), 0u) << out;
    std::size_t labels = 0;
    for (std::size_t p = out.find("--> BC CED APPLICATION:"); p != std::string::npos;
         p = out.find("--> BC CED APPLICATION:", p + 1))
        ++labels;
    EXPECT_EQ(labels, 2u) << out;
    // Every frequency's line, each followed by where the sweep is (hertz).
    EXPECT_NE(zuno::test::without_elapsed(out).find(
                  "\n           1  0.50000000000000000     \n"
                  "     --> STEP 1 OF 3:  FREQUENCY (Hz)  7.95775E-02  ELAPSED (s)*\n"
                  "           2   1.0000000000000000     \n"
                  "     --> STEP 2 OF 3:  FREQUENCY (Hz)  1.59155E-01  ELAPSED (s)*\n"
                  "           3   1.5000000000000000     \n"
                  "     --> STEP 3 OF 3:  FREQUENCY (Hz)  2.38732E-01  ELAPSED (s)*\n"),
              std::string::npos)
        << out;
}

TEST_F(ComplexSweep, NegativeStepCountMakesNoPassAndBuildsNoBearing) {
    Oscillators().install();
    MOD_FREQ_RESP::fstep = -1;
    for (const bool rotor : {true, false}) {
        ConsoleCapture cap;
        rotor ? FREQ_RESP_COMPLEX_SOLVER() : FREQ_RESP_COMPLEX_SOLVER_2();
        EXPECT_EQ(cap.text(), "          -1\n");
        EXPECT_EQ(MOD_DATA::W_UNKNOWNS.size(2), 0);
        EXPECT_EQ(MOD_DATA::W_UNKNOWNS2.size(2), 0);
        EXPECT_FALSE(MOD_MATRICES::K_BE2.built());
        EXPECT_EQ(MOD_DATA::W_FORCES.allocated(), rotor);
        MOD_DATA::reset_responses();
    }
}

TEST_F(ComplexSweep, ASingularFrequencyStopsTheRunNamingIt) {
    for (const bool rotor : {true, false}) {
        TearDown();
        SetUp();
        // No damping: Z is singular where w^2 = k / m = 4 of the first oscillator.
        Oscillators o;
        o.k_mat[0] = 3.0;
        for (double& c : o.c) c = 0.0;
        o.install();
        frequencies({1.0, 2.0, 3.0});
        const std::string out = expect_stop([&] { rotor ? FREQ_RESP_COMPLEX_SOLVER() : FREQ_RESP_COMPLEX_SOLVER_2(); });
        EXPECT_NE(out.find(rotor ? "ERROR IN FREQ_RESP_COMPLEX_SOLVER:" : "ERROR IN FREQ_RESP_COMPLEX_SOLVER_2:"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("AT FREQUENCY 2 OF THE SWEEP"), std::string::npos) << out;
        EXPECT_EQ(MOD_DATA::W_UNKNOWNS(1, 2), 0.0); // nothing stored for the failed frequency
        EXPECT_NE(MOD_DATA::W_UNKNOWNS(1, 1), 0.0);
    }
}

TEST_F(ComplexSweep, RotorTermsAndCoupledBearingsMatchADenseSolveOfZ) {
    // Three unknowns of one node; every rotor matrix given by hand, the
    // bearings cross-coupled and unsymmetric. D_ROT and C_ROT only widen the
    // pattern: their entry (1, 3), stored nowhere else, stays at value 0.
    make_nodes({{0.0, 0.0, 0.0, 1, 1, 3, 1}});
    const std::vector<std::vector<double>> K = {{10.0, -2.0, 0.0}, {-2.0, 8.0, -1.0}, {0.0, -1.0, 6.0}};
    const std::vector<std::vector<double>> M = {{2.0, 0.3, 0.0}, {0.3, 1.5, 0.0}, {0.0, 0.0, 1.0}};
    const std::vector<std::vector<double>> Ks = {{-0.4, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, -0.3}};
    const std::vector<std::vector<double>> Kg = {{0.2, 0.05, 0.0}, {0.05, 0.1, 0.0}, {0.0, 0.0, 0.0}};
    const std::vector<std::vector<double>> G = {{0.0, 0.0, 0.8}, {0.0, 0.0, 0.0}, {-0.8, 0.0, 0.0}};
    const std::vector<double> kb = {3.0, 0.5, 0.0, -0.5, 2.0, 0.0, 0.0, 0.0, 1.0};
    const std::vector<double> db = {0.4, 0.1, 0.0, 0.0, 0.3, 0.0, 0.0, 0.0, 0.2};
    Crs::dense(K).store(MOD_MATRICES::K_MAT);
    Crs::dense(M).store(MOD_MATRICES::M_MAT);
    Crs::dense(Ks).store(MOD_MATRICES::K_SOF);
    Crs::dense(Kg).store(MOD_MATRICES::K_STI);
    Crs::dense(G).store(MOD_MATRICES::G_COR);
    Crs::dense({{0.0, 0.0, 1.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}}).store(MOD_MATRICES::D_ROT);
    Crs::diag({5.0, 5.0, 5.0}).store(MOD_MATRICES::C_ROT);
    add_bcc(2, {0.0, 0.0, 0.0}, {db[0], db[1], db[2], db[3], db[4], db[5], db[6], db[7], db[8]});
    add_bcc(1, {0.0, 0.0, 0.0}, {kb[0], kb[1], kb[2], kb[3], kb[4], kb[5], kb[6], kb[7], kb[8]});
    const double F[3] = {1.0, 0.5, -0.25};
    for (int i = 1; i <= 3; ++i) MOD_DATA::FORCES(i) = F[i - 1];
    const std::vector<double> omega = {0.3, 1.1, 2.6};
    frequencies(omega);
    {
        ConsoleCapture quiet;
        FREQ_RESP_COMPLEX_SOLVER();
    }
    for (int32_t k = 1; k <= 3; ++k) {
        const double w = omega[k - 1], s = w * w;
        DenseComplex Z(3);
        std::vector<Complex> b(3);
        for (std::size_t i = 0; i < 3; ++i) {
            b[i] = s * F[i];
            for (std::size_t j = 0; j < 3; ++j)
                Z(i, j) = Complex(K[i][j] + s * (Ks[i][j] + Kg[i][j] - M[i][j]) + kb[3 * i + j],
                                  s * G[i][j] + w * db[3 * i + j]);
        }
        const std::vector<Complex> expected = dense_solve(Z, b);
        std::vector<Complex> x(3);
        for (int32_t i = 1; i <= 3; ++i) x[i - 1] = response(i, k);
        EXPECT_LT(max_relative_difference(x, expected), 1e-13) << k;
    }
    // The common pattern holds (1, 3) with value 0 in the real part.
    EXPECT_EQ(entry(MOD_MATRICES::K_TOT, 1, 3), 0.0);
    EXPECT_EQ(entry(MOD_MATRICES::K_TOT, 3, 1), 0.0); // the Coriolis entry has no real part
}

TEST_F(ComplexSweep, ImposedValuesMoveTheStructureUnscaledAndEnterTheRealPartOnly) {
    // Two nodes on a line of springs along x, y, z: ground - k1 - node 1 - k2 -
    // node 2; node 1 is held at the offset u0 along x, node 2 carries F.
    make_nodes({{0.0, 0.0, 0.0, 1, 1, 3, 1}, {1.0, 0.0, 0.0, 1, 1, 3, 1}});
    const double k1 = 6.0, k2 = 4.0, m = 1.5, u0 = 0.01;
    std::vector<std::vector<double>> K(6, std::vector<double>(6, 0.0)), M = K;
    for (int d = 0; d < 3; ++d) {
        K[d][d] = k1 + k2;
        K[d + 3][d + 3] = k2;
        K[d][d + 3] = K[d + 3][d] = -k2;
        M[d][d] = M[d + 3][d + 3] = m;
    }
    Crs::dense(K).store(MOD_MATRICES::K_MAT);
    Crs::dense(M).store(MOD_MATRICES::M_MAT);
    add_bc({{1, 1}, {9, u0}, {12, 1}}); // D-POINT at the origin, x held at u0
    const double F[3] = {0.2, -0.1, 0.3};
    for (int i = 4; i <= 6; ++i) MOD_DATA::FORCES(i) = F[i - 4];
    const double c = 0.25; // a bearing damper on node 2
    add_bcc(2, {1.0, 0.0, 0.0}, {c, 0, 0, 0, c, 0, 0, 0, c});
    quietly([] { BC_EVAL(); });
    const std::vector<double> omega = {0.0, 0.9, 1.7};
    frequencies(omega);
    quietly([] { FREQ_RESP_COMPLEX_SOLVER(); });

    for (int32_t k = 1; k <= 3; ++k) {
        const double w = omega[k - 1], s = w * w;
        // The free unknowns 2..6 with unknown 1 at u0: the applied loads grow
        // with w^2, the pull of the offset through the spring does not.
        DenseComplex Z(5);
        std::vector<Complex> b(5);
        for (std::size_t i = 0; i < 5; ++i) {
            b[i] = (i >= 2 ? s * F[i - 2] : 0.0) - K[i + 1][0] * u0;
            for (std::size_t j = 0; j < 5; ++j)
                Z(i, j) = Complex(K[i + 1][j + 1] - s * M[i + 1][j + 1], i == j && i >= 2 ? w * c : 0.0);
        }
        const std::vector<Complex> expected = dense_solve(Z, b);
        std::vector<Complex> x(5);
        for (int32_t i = 2; i <= 6; ++i) x[i - 2] = response(i, k);
        EXPECT_LT(max_relative_difference(x, expected), 1e-9) << k;
        // At rest the structure follows the offset statically: node 2 moves by u0 along x.
        if (w == 0.0) {
            EXPECT_NEAR(MOD_DATA::W_UNKNOWNS(4, k), u0, 1e-12);
        }
        // The held unknown: the offset in the real part (up to the penalty), none in the imaginary part.
        EXPECT_NEAR(MOD_DATA::W_UNKNOWNS(1, k), u0, 1e-11);
        EXPECT_LT(std::abs(MOD_DATA::W_UNKNOWNS2(1, k)), 1e-12);
    }
}

} // namespace
} // namespace zuno::test
