// Analysis 109 end to end on the Taylor cantilever with a bearing at its tip:
// the console sequence, the undamped response against analysis 106 with the
// bearing as a support spring, and the damped response against a dense
// complex solve of the same Z(omega), through the first resonance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_freq_resp.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "procedures/procedure_fixture.hpp"
#include "solver/dense_complex.hpp"
#include "solver/solvers.hpp"

extern "C" void dsygv_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a, const int* lda,
                       double* b, const int* ldb, double* w, double* work, const int* lwork, int* info);

namespace zuno::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

/// The bearing of the tip (y = 0.9): stiffness and loss stiffness, row by row.
constexpr double kBearingK[9] = {3.0e6, 2.0e5, 0.0, 2.0e5, 5.0e5, 0.0, 0.0, 0.0, 1.0e6};
constexpr double kBearingD[9] = {3.0e4, 0.0, 0.0, 0.0, 1.0e4, 0.0, 0.0, 0.0, 2.0e4};

std::string matrix_text(const double (&m)[9], double scale = 1.0) {
    std::string s;
    for (double v : m) s += " " + std::to_string(v * scale);
    return s;
}

/// BC_CED.dat with the tip bearing; a damping row with `damping` times kBearingD.
std::string bearing_file(double damping) {
    return "2\nKEYWORD LABEL X Y Z K11 ... K33\nKSUPCED 1 0.0 0.9 0.0" + matrix_text(kBearingK) +
           "\nDSUPCED 2 0.0 0.9 0.0" + matrix_text(kBearingD, damping) + "\n";
}

/// The cantilever's BC.dat (clamp at y = 0, tip load -100 along z), with the
/// bearing as a spring support when asked.
std::string bc_file(bool spring) {
    std::string s = std::string(spring ? "3" : "2") + "\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n"
                                                      "F-POINT 2  0.0 0.9 0.0   0.0 0.0 -100.0\n";
    if (spring) s += "SUP-CED 3 0.0 0.9 0.0" + matrix_text(kBearingK) + "\n";
    return s;
}

/// Runs `analysis` on the cantilever; the sweep runs from 0 to 400 Hz in 16 steps.
struct BearingRun : InProcessRun {
    BearingRun(int analysis, const std::string& bc, const std::string& bcc)
        : InProcessRun("beam_taylor", analysis, bc, 4, [bcc] {
              write_file("input/BC_CED.dat", bcc);
              write_file("input/FREQ_RESP.dat",
                         "0.0 400.0    fi-ff\n16           fstep\n4            freq_post_step\n");
          }) {}
};

/// Column k of a response array.
std::vector<double> column(const Array2<double>& w, int32_t k) {
    std::vector<double> c(static_cast<std::size_t>(w.size(1)));
    for (int32_t i = 1; i <= w.size(1); ++i) c[static_cast<std::size_t>(i - 1)] = w(i, k);
    return c;
}

double max_abs(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) m = std::max(m, std::abs(x));
    return m;
}

/// First unknown of the tip node's constant Taylor term (the bearing's node).
int32_t tip_unknown() {
    using namespace MOD_DATA;
    for (int32_t l = 1; l <= N_NODE_GLB; ++l)
        if (std::abs(CONN_GLB(l, 3) - 0.9) < 1e-9 && std::abs(CONN_GLB(l, 2)) < 1e-9 &&
            std::abs(CONN_GLB(l, 4)) < 1e-9 && CONN_GLB(l, 6) < 2.0)
            return static_cast<int32_t>(CONN_GLB(l, 10));
    return 0;
}

/// Dense copy of a named matrix, added into `a` (order N_DOF, row-major) with `factor`.
void add_dense(const MOD_MATRICES::CRS_MATRIX& m, double factor, std::vector<double>& a) {
    const std::size_t n = static_cast<std::size_t>(MOD_DATA::N_DOF);
    for (int32_t r = 1; r <= m.NR; ++r)
        for (int32_t p = m.ROW_P(r); p < m.ROW_P(r + 1); ++p)
            a[static_cast<std::size_t>(r - 1) * n + static_cast<std::size_t>(m.COL(p) - 1)] += factor * m.VAL(p);
}

/// Z(omega) = K_p + K_b - omega^2 M + i D_b built from the program's stiffness
/// and mass with the bearing placed by hand at the tip unknowns.
DenseComplex dynamic_matrix(double omega, double damping) {
    const std::size_t n = static_cast<std::size_t>(MOD_DATA::N_DOF);
    std::vector<double> re(n * n, 0.0);
    add_dense(MOD_MATRICES::K_MAT, 1.0, re);
    add_dense(MOD_MATRICES::M_MAT, -(omega * omega), re);
    DenseComplex Z(n);
    for (std::size_t p = 0; p < n * n; ++p) Z.a[p] = re[p];
    const std::size_t d = static_cast<std::size_t>(tip_unknown() - 1);
    for (std::size_t a = 0; a < 3; ++a)
        for (std::size_t b = 0; b < 3; ++b)
            Z(d + a, d + b) += Complex(kBearingK[3 * a + b], damping * kBearingD[3 * a + b]);
    return Z;
}

std::vector<Complex> forces() {
    std::vector<Complex> b(static_cast<std::size_t>(MOD_DATA::N_DOF));
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) b[static_cast<std::size_t>(i - 1)] = MOD_DATA::FORCES(i);
    return b;
}

TEST(Procedure109, RunsFromItsBannerThroughTheSweepToPostProcessing) {
    BearingRun run(109, bc_file(false), bearing_file(1.0));
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string banner = "--> PROCEDURE 109 - FREQ RESP ANALYSIS - COMPLEX MATRICES:  ";
    ASSERT_EQ(banner.size(), 60u);
    EXPECT_TRUE(run.has("\n\n" + banner + "\n")) << run.console;
    // The step count continues the solution label; "OK" ends the sweep on a line of its own.
    EXPECT_TRUE(run.has("\n\n--> SOLUTION COMPUTATION:                    16\n\n--> BC CED APPLICATION:"))
        << run.console;
    EXPECT_NE(zuno::test::without_elapsed(run.console)
                  .find("\n          17   2513.2741928100586     \n"
                        "     --> STEP 17 OF 17:  FREQUENCY (Hz)  4.00000E+02  ELAPSED (s)*\nOK\n\n--> POSTPROCESSING:"),
              std::string::npos)
        << run.console;
    for (int k = 2; k <= 5; ++k) EXPECT_GT(MOD_MANAGEMENT::CPU_MARK[k], 0.0) << "mark " << k;
    ASSERT_EQ(MOD_DATA::W_UNKNOWNS.size(2), 17);
    ASSERT_EQ(MOD_DATA::W_UNKNOWNS2.size(2), 17);
    // Real and imaginary probe-point histories, one row per frequency each.
    for (const char* f : {"DYNAMIC/POST_POINT_FREQ_01.dat", "DYNAMIC/POST_POINT_FREQ_I_01.dat"})
        EXPECT_TRUE(std::filesystem::exists(run.dir.path() / f)) << f;
}

TEST(Procedure109, WithoutBearingDampingItIsAnalysis106WithTheBearingAsASpring) {
    std::vector<std::vector<double>> real109, imag109, real106;
    {
        // The damping row present with zero values.
        BearingRun run(109, bc_file(false), bearing_file(0.0));
        ASSERT_EQ(run.status, 0) << run.console;
        for (int32_t k = 1; k <= MOD_DATA::W_UNKNOWNS.size(2); ++k) {
            real109.push_back(column(MOD_DATA::W_UNKNOWNS, k));
            imag109.push_back(column(MOD_DATA::W_UNKNOWNS2, k));
        }
    }
    {
        // The same bearing as a spring of BC.dat, put into K_MAT once.
        BearingRun run(106, bc_file(true), "0\nKEYWORD LABEL X Y Z K11 ... K33\n");
        ASSERT_EQ(run.status, 0) << run.console;
        for (int32_t k = 1; k <= MOD_DATA::W_UNKNOWNS.size(2); ++k) real106.push_back(column(MOD_DATA::W_UNKNOWNS, k));
    }
    ASSERT_EQ(real109.size(), 17u);
    ASSERT_EQ(real106.size(), 17u);
    for (std::size_t k = 0; k < 17; ++k) {
        const double scale = max_abs(real106[k]);
        if (k == 0) {
            ASSERT_GT(scale, 1e-6); // the static response at 0 Hz
        }
        double worst = 0.0;
        for (std::size_t i = 0; i < real106[k].size(); ++i)
            worst = std::max(worst, std::abs(real109[k][i] - real106[k][i]));
        EXPECT_LT(worst, 1e-8 * scale) << "frequency " << k + 1;
        EXPECT_LT(max_abs(imag109[k]), 1e-12 * scale) << "frequency " << k + 1;
    }
}

TEST(Procedure109, DampedResponseIsTheDenseSolveOfZAndStaysBoundedAtResonance) {
    BearingRun run(109, bc_file(false), bearing_file(1.0));
    ASSERT_EQ(run.status, 0) << run.console;
    const std::size_t n = static_cast<std::size_t>(MOD_DATA::N_DOF);
    ASSERT_GT(tip_unknown(), 0);
    const std::vector<Complex> b = forces();
    for (int32_t k = 1; k <= 17; k += 4) {
        const double omega = MOD_FREQ_RESP::OMEGA(k);
        const std::vector<Complex> expected = dense_solve(dynamic_matrix(omega, 1.0), b);
        std::vector<Complex> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = {MOD_DATA::W_UNKNOWNS(i + 1, k), MOD_DATA::W_UNKNOWNS2(i + 1, k)};
        EXPECT_LT(max_relative_difference(x, expected), 1e-8) << "frequency " << k;
    }

    // The undamped modes of the supported cantilever on its free unknowns.
    std::vector<std::size_t> free;
    for (std::size_t i = 0; i < n; ++i)
        if (MOD_DATA::CONSTRAINT(static_cast<int32_t>(i) + 1) == 0) free.push_back(i);
    const int nf = static_cast<int>(free.size());
    const DenseComplex Z0 = dynamic_matrix(0.0, 0.0);
    std::vector<double> K(static_cast<std::size_t>(nf * nf)), M(K.size()), full_m(n * n, 0.0);
    add_dense(MOD_MATRICES::M_MAT, 1.0, full_m);
    for (int i = 0; i < nf; ++i)
        for (int j = 0; j < nf; ++j) {
            K[static_cast<std::size_t>(i * nf + j)] = Z0(free[i], free[j]).real();
            M[static_cast<std::size_t>(i * nf + j)] = full_m[free[i] * n + free[j]];
        }
    std::vector<double> lambda(static_cast<std::size_t>(nf)), work(static_cast<std::size_t>(64 * nf));
    const int itype = 1, lwork = static_cast<int>(work.size());
    int info = 0;
    dsygv_(&itype, "V", "U", &nf, K.data(), &nf, M.data(), &nf, lambda.data(), work.data(), &lwork, &info);
    ASSERT_EQ(info, 0);
    // The first mode the tip load excites (the z bending; the x bending is orthogonal to it).
    const std::size_t tip_z = static_cast<std::size_t>(tip_unknown() - 1 + 2);
    int mode = -1;
    double participation = 0.0;
    for (int m = 0; m < 4 && mode < 0; ++m) {
        participation = 0.0;
        for (int i = 0; i < nf; ++i) participation += K[static_cast<std::size_t>(m * nf + i)] * b[free[i]].real();
        if (std::abs(participation) > 1.0) mode = m;
    }
    ASSERT_GE(mode, 0);
    const double w1 = std::sqrt(lambda[static_cast<std::size_t>(mode)]);
    ASSERT_GT(w1 / (2.0 * kPi), 50.0);
    ASSERT_LT(w1 / (2.0 * kPi), 400.0);

    // Sweep again across the resonance itself: the loss stiffness of the
    // bearing bounds the peak to the single-mode value phi^T F / (phi^T D phi).
    double modal_damping = 0.0, phi_tip = 0.0;
    for (int i = 0; i < nf; ++i) {
        const double phi = K[static_cast<std::size_t>(mode * nf + i)];
        const std::size_t d = static_cast<std::size_t>(tip_unknown() - 1);
        if (free[i] >= d && free[i] < d + 3) {
            for (int j = 0; j < nf; ++j)
                if (free[j] >= d && free[j] < d + 3)
                    modal_damping +=
                        phi * kBearingD[3 * (free[i] - d) + (free[j] - d)] * K[static_cast<std::size_t>(mode * nf + j)];
        }
        if (free[i] == tip_z) phi_tip = phi;
    }
    const double peak_estimate = std::abs(participation * phi_tip) / modal_damping;
    MOD_FREQ_RESP::fstep = 2;
    MOD_FREQ_RESP::OMEGA.allocate(3);
    const double omegas[3] = {0.97 * w1, w1, 1.03 * w1};
    for (int32_t k = 1; k <= 3; ++k) MOD_FREQ_RESP::OMEGA(k) = omegas[k - 1];
    {
        ConsoleCapture quiet;
        FREQ_RESP_COMPLEX_SOLVER_2();
    }
    double amplitude[3];
    for (int32_t k = 1; k <= 3; ++k) {
        const Complex u = {MOD_DATA::W_UNKNOWNS(tip_z + 1, k), MOD_DATA::W_UNKNOWNS2(tip_z + 1, k)};
        ASSERT_TRUE(std::isfinite(std::abs(u)));
        amplitude[k - 1] = std::abs(u);
    }
    std::vector<Complex> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = {MOD_DATA::W_UNKNOWNS(i + 1, 2), MOD_DATA::W_UNKNOWNS2(i + 1, 2)};
    EXPECT_LT(max_relative_difference(x, dense_solve(dynamic_matrix(w1, 1.0), b)), 1e-8);
    EXPECT_GT(amplitude[1], amplitude[0]);
    EXPECT_GT(amplitude[1], amplitude[2]);
    EXPECT_GT(amplitude[1], 0.8 * peak_estimate) << amplitude[1] << " vs " << peak_estimate;
    EXPECT_LT(amplitude[1], 1.25 * peak_estimate) << amplitude[1] << " vs " << peak_estimate;
}

} // namespace
} // namespace zuno::test
