// The real and complex sparse direct solvers: exact small systems, the
// unchanged inputs, the two-right-hand-side entry and the failure stops.
#include <complex>

#include "solver/linear_analysis.hpp"
#include "solver/solvers.hpp"
#include "solver_fixture.hpp"

namespace zuno::test {
namespace {

using DirectSolver = SolverState;

// Unsymmetric 3x3 with a zero off the diagonal: A x = b for x = (1, -2, 3).
const std::vector<std::vector<double>> kA = {{4.0, 1.0, 0.0}, {-2.0, 5.0, 1.0}, {0.5, 0.0, 3.0}};
const std::vector<double> kX = {1.0, -2.0, 3.0};

std::vector<double> times(const std::vector<std::vector<double>>& a, const std::vector<double>& x) {
    std::vector<double> b(a.size(), 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < x.size(); ++j) b[i] += a[i][j] * x[j];
    return b;
}

TEST_F(DirectSolver, SolvesTheStoredMatrixSilentlyAndLeavesItsInputsUnchanged) {
    const Crs A = Crs::dense(kA);
    const Crs before = A;
    const std::vector<double> b = times(kA, kX);
    const std::vector<double> b_before = b;
    std::vector<double> x(3, 99.0);
    ConsoleCapture cap;
    LIN_SOL_REAL_PARDISO("NS", 3, A.nz(), A.row_p, A.col, A.val, b, x);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], kX[i], 1e-14);
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(b, b_before);
    EXPECT_EQ(A.val, before.val);
    EXPECT_EQ(A.col, before.col);
    EXPECT_EQ(A.row_p, before.row_p);
    // The symmetric modes read the full stored matrix as well.
    std::vector<double> y(3, 0.0);
    LIN_SOL_REAL_PARDISO("SP", 3, A.nz(), A.row_p, A.col, A.val, b, y);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(y[i], kX[i], 1e-14);
}

TEST_F(DirectSolver, TwoRightHandSidesGiveTheSingleSolutionsColumnByColumn) {
    const Crs A = Crs::dense(kA);
    const std::vector<double> x2 = {-0.5, 0.25, 7.0};
    std::vector<double> b = times(kA, kX);
    const std::vector<double> b2 = times(kA, x2);
    b.insert(b.end(), b2.begin(), b2.end());
    std::vector<double> x(6, 0.0), s1(3), s2(3);
    LIN_SOL_REAL_PARDISO_NL("NS", 3, A.nz(), A.row_p, A.col, A.val, b, x);
    LIN_SOL_REAL_PARDISO_NL1("NS", 3, A.nz(), A.row_p, A.col, A.val, std::span(b).first(3), s1);
    LIN_SOL_REAL_PARDISO_NL2("NS", 3, A.nz(), A.row_p, A.col, A.val, std::span(b).subspan(3), s2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(x[i], s1[i]);
        EXPECT_EQ(x[3 + i], s2[i]);
        EXPECT_NEAR(x[3 + i], x2[i], 1e-14);
    }
}

TEST_F(DirectSolver, FailuresStopTheRunWithAClearMessage) {
    struct Case {
        const char* what;
        Crs A;
        std::string mode;
        const char* expect;
    };
    Crs bad_starts = Crs::dense(kA);
    bad_starts.row_p[3] = 5; // claims fewer entries than NZ
    Crs bad_column = Crs::dense(kA);
    bad_column.col[1] = 7;
    const Case cases[] = {
        {"singular", Crs::dense({{1.0, 2.0, 0.0}, {2.0, 4.0, 0.0}, {0.0, 0.0, 1.0}}), "NS",
         "IS SINGULAR: THE MODEL IS NOT CONSTRAINED AGAINST RIGID-BODY MOTION"},
        {"row starts", bad_starts, "NS", "CANNOT BE SOLVED: ITS ROW STARTS"},
        {"column out of range", bad_column, "NS", "FAILED IN THE ANALYSIS"},
        {"mode", Crs::dense(kA), "XX", "UNKNOWN MATRIX MODE"},
    };
    for (const Case& c : cases) {
        std::vector<double> b(3, 1.0), x(3, 5.0);
        const std::string out = expect_stop([&] {
            console::put("--> SOLUTION COMPUTATION:          ");
            LIN_SOL_REAL_PARDISO(c.mode, 3, c.A.nz(), c.A.row_p, c.A.col, c.A.val, b, x);
        });
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.what << ":\n" << out;
        EXPECT_NE(out.find("ERROR IN LIN_SOL_REAL_PARDISO"), std::string::npos) << c.what;
        EXPECT_EQ(x, std::vector<double>(3, 5.0)) << c.what;
    }
    // A solver failure follows the open label on its line; no "OK" follows.
    Crs singular = Crs::dense({{1.0, 2.0}, {2.0, 4.0}});
    std::vector<double> b(2, 1.0), x(2, 0.0);
    const std::string out = expect_stop([&] {
        console::put("--> SOLUTION COMPUTATION:          ");
        LIN_SOL_REAL_PARDISO("NS", 2, singular.nz(), singular.row_p, singular.col, singular.val, b, x);
    });
    EXPECT_EQ(out.rfind("--> SOLUTION COMPUTATION:           The following ERROR was detected:", 0), 0u) << out;
    EXPECT_EQ(out.find("OK"), std::string::npos);
}

TEST_F(DirectSolver, StaticPhaseStopsOnASingularStiffnessWithoutOK) {
    // An unconstrained two-spring chain: K is singular.
    Crs::dense({{1.0, -1.0, 0.0}, {-1.0, 2.0, -1.0}, {0.0, -1.0, 1.0}}).store(MOD_MATRICES::K_MAT);
    run_vectors(3);
    MOD_DATA::FORCES(3) = 1.0;
    const std::string out = expect_stop([] { static_solution_phase(MOD_DATA::FORCES); });
    EXPECT_NE(out.find("ERROR IN LIN_SOL_REAL_PARDISO"), std::string::npos) << out;
    EXPECT_EQ(out.find("OK"), std::string::npos) << out;
}

TEST_F(DirectSolver, StaticPhaseAddsTheImposedValuesToTheSolution) {
    // Springs k = 2 between ground, unknown 1 and unknown 2; unknown 1 pulled by 1.
    Crs::dense({{4.0, -2.0}, {-2.0, 2.0}}).store(MOD_MATRICES::K_MAT);
    run_vectors(2);
    MOD_DATA::FORCES(2) = 1.0;
    MOD_DATA::UNKNOWNS_IMP(1) = 0.125;
    ConsoleCapture cap;
    static_solution_phase(MOD_DATA::FORCES);
    EXPECT_NEAR(MOD_DATA::UNKNOWNS(1), 0.5 + 0.125, 1e-15);
    EXPECT_NEAR(MOD_DATA::UNKNOWNS(2), 1.0, 1e-15);
    EXPECT_EQ(cap.text(), "\n--> SOLUTION COMPUTATION:          OK\n");
}

TEST_F(DirectSolver, ComplexSolverTakesTheRightHandSideAsGiven) {
    // A = [2+i, 1; 0, 3-2i] (both parts on one pattern), b real.
    const Crs P = Crs::dense({{1.0, 1.0}, {0.0, 1.0}});
    const std::vector<double> re = {2.0, 1.0, 3.0}, im = {1.0, 0.0, -2.0};
    const std::vector<double> b = {1.0, 2.0};
    std::vector<double> xr(2), xi(2);
    ScratchDir dir;
    LIN_SOL_COMP_PARDISO("NS", 2, 3, P.row_p, P.col, re, im, b, xr, xi);
    const std::complex<double> x2 = 2.0 / std::complex<double>(3.0, -2.0);
    const std::complex<double> x1 = (1.0 - x2) / std::complex<double>(2.0, 1.0);
    EXPECT_NEAR(xr[0], x1.real(), 1e-15);
    EXPECT_NEAR(xi[0], x1.imag(), 1e-15);
    EXPECT_NEAR(xr[1], x2.real(), 1e-15);
    EXPECT_NEAR(xi[1], x2.imag(), 1e-15);
    // A real matrix gives a real solution: no built-in complex load factor.
    const std::vector<double> zero(3, 0.0);
    LIN_SOL_COMP_PARDISO("NS", 2, 3, P.row_p, P.col, re, zero, b, xr, xi);
    EXPECT_NEAR(xr[1], 2.0 / 3.0, 1e-15);
    EXPECT_NEAR(xr[0], (1.0 - 2.0 / 3.0) / 2.0, 1e-15);
    EXPECT_EQ(xi[0], 0.0);
    EXPECT_EQ(xi[1], 0.0);
    // Singular: stop, no output written.
    const std::vector<double> sre = {1.0, 1.0, 0.0}, sim = {0.0, 0.0, 0.0};
    const std::string out =
        expect_stop([&] { LIN_SOL_COMP_PARDISO("NS", 2, 3, P.row_p, P.col, sre, sim, b, xr, xi); });
    EXPECT_NE(out.find("ERROR IN LIN_SOL_COMP_PARDISO"), std::string::npos) << out;
}

} // namespace
} // namespace zuno::test
