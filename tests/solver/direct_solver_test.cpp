// The real and complex sparse direct solvers: exact small systems, the
// unchanged inputs, the two-right-hand-side entry and the failure stops.
#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "iofile/report_files.hpp"
#include "matrices/crs_matrix_operations.hpp"
#include "platform/order_ahead.hpp"
#include "platform/sparse_calling_sequence.hpp"
#include "scoped_env.hpp"
#include "solver/dense_complex.hpp"
#include "solver/linear_analysis.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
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

TEST_F(DirectSolver, RepeatedFactorisationTakesTheFaceEachMatrixAllowsAndSolvesIt) {
    // One object over a sweep: the values change on one pattern (and once the
    // pattern itself); each matrix is solved exactly, by Cholesky only while
    // it is symmetric and positive definite.
    struct Case {
        const char* what;
        std::vector<std::vector<double>> a;
        int face;
    };
    const Case cases[] = {
        {"positive definite", {{4, -1, 0, 0}, {-1, 4, -1, 0}, {0, -1, 4, -1}, {0, 0, -1, 4}}, 2},
        {"symmetric indefinite", {{4, -1, 0, 0}, {-1, 4, -1, 0}, {0, -1, -3, -1}, {0, 0, -1, 4}}, 11},
        {"unsymmetric", {{4, 1, 0, 0}, {-2, 4, 1, 0}, {0, -2, 4, 1}, {0, 0, -2, 4}}, 11},
        {"positive definite again", {{9, -2, 0, 0}, {-2, 9, -2, 0}, {0, -2, 9, -2}, {0, 0, -2, 9}}, 2},
        {"another pattern, unsymmetric", kA, 11},
        {"another pattern, positive definite", {{2, -1, 0}, {-1, 2, -1}, {0, -1, 2}}, 2},
    };
    solver::RepeatedFactorisation f;
    for (const Case& c : cases) {
        const Crs A = Crs::dense(c.a);
        std::vector<double> x_true(c.a.size());
        for (std::size_t i = 0; i < x_true.size(); ++i) x_true[i] = 1.0 + 0.5 * static_cast<double>(i * i) - 2.0 * i;
        const std::vector<double> b = times(c.a, x_true);
        int phase = 0;
        ASSERT_EQ(f.factor(A.n, A.row_p.data(), A.col.data(), A.val.data(), phase), 0) << c.what;
        EXPECT_EQ(f.factors().mtype(), c.face) << c.what;
        // A tridiagonal Cholesky factor fills in nothing: n + (n - 1) entries.
        if (c.face == 2) {
            EXPECT_EQ(f.factors().factor_nonzeros(), 2 * A.n - 1) << c.what;
        }
        std::vector<double> x(b.size(), 0.0);
        ASSERT_EQ(f.solve(b.data(), x.data()), 0) << c.what;
        for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], x_true[i], 1e-13) << c.what << " " << i;
    }
    // A singular matrix fails in the factorisation, on either face.
    const Crs singular = Crs::dense({{1.0, -1.0}, {-1.0, 1.0}});
    int phase = 0;
    EXPECT_EQ(f.factor(2, singular.row_p.data(), singular.col.data(), singular.val.data(), phase),
              platform::sparse_error::zero_pivot);
    EXPECT_EQ(phase, 22);
}

TEST_F(DirectSolver, RepeatedFactorisationRefinesTheLuThatNeedsItAndReportsItOnce) {
    // The LU accepts the small first pivot 1/512 (eliminated first, its
    // unknown the least connected): the fill between unknowns 2 and 3 grows to
    // -512 and the solution (s, -s, 1, s, -s), s = 2^-12, shows it in the
    // backward error. The same pattern with 4 on that diagonal is sound.
    const auto growth = [](double d) {
        return std::vector<std::vector<double>>{{d, 1, 1, 0, 0},
                                                {1, 1, 0, 0.125, 0.125},
                                                {1, 0, 1, 0.125, 0.125},
                                                {0, 0.25, 0.25, 1, 0.125},
                                                {0, 0.25, 0.25, 0.125, 1}};
    };
    const double s = 1.0 / 4096.0;
    const std::vector<double> exact = {s, -s, 1.0, s, -s};
    ScratchDir dir;
    dir.make_output_folders();
    OPEN_REPORT_FILES();
    solver::RepeatedFactorisation f;
    const auto factor_and_solve = [&](const std::vector<std::vector<double>>& a, std::vector<double>& x) {
        const Crs A = Crs::dense(a);
        int phase = 0;
        ASSERT_EQ(f.factor(A.n, A.row_p.data(), A.col.data(), A.val.data(), phase), 0);
        const std::vector<double> b = times(a, exact);
        x.assign(b.size(), 0.0);
        ASSERT_EQ(f.solve(b.data(), x.data()), 0);
        f.report_refinement("SWEEP", "THE MATRIX AT SPEED 1");
    };
    std::vector<double> x;
    factor_and_solve(growth(1.0 / 512.0), x);
    const platform::SolveAccuracy refined = f.factors().accuracy();
    EXPECT_EQ(f.factors().mtype(), 11);
    EXPECT_TRUE(refined.refining);
    EXPECT_GT(refined.first, 1e-12);
    EXPECT_LE(refined.worst, 1e-12);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], exact[i], 1e-12 * std::abs(exact[i])) << i;
    // A later solve of the same factorisation refines too and is not reported again.
    std::vector<double> y(x.size());
    const std::vector<double> b = times(growth(1.0 / 512.0), exact);
    ASSERT_EQ(f.solve(b.data(), y.data()), 0);
    f.report_refinement("SWEEP", "THE MATRIX AT SPEED 1");
    EXPECT_EQ(f.factors().accuracy().solves, 2);
    EXPECT_GT(f.factors().accuracy().steps, refined.steps);
    // The next factorisation is sound: measured once, not refined, not reported.
    factor_and_solve(growth(4.0), x);
    EXPECT_TRUE(f.factors().accuracy().measured);
    EXPECT_FALSE(f.factors().accuracy().refining);
    EXPECT_EQ(f.factors().accuracy().steps, 0);
    // A positive-definite matrix takes the Cholesky face, which is not measured.
    factor_and_solve({{4, -1, 0, 0, 0}, {-1, 4, -1, 0, 0}, {0, -1, 4, -1, 0}, {0, 0, -1, 4, -1}, {0, 0, 0, -1, 4}}, x);
    EXPECT_EQ(f.factors().mtype(), 2);
    EXPECT_FALSE(f.factors().accuracy().measured);
    CLOSE_REPORT_FILES();
    const std::string report = read_file(dir.path() / "REPORT" / "REPORT_file.dat");
    const std::string line = " Sparse factorisation refined in SWEEP, THE MATRIX AT SPEED 1: backward error of its first "
                             "solve " +
                             solver::diagnosis_figure(refined.first) + ", at most " +
                             solver::diagnosis_figure(refined.worst) + " after refinement (" +
                             std::to_string(refined.steps) + (refined.steps == 1 ? " step" : " steps") +
                             " in 1 solve)\n";
    EXPECT_NE(report.find(line), std::string::npos) << report;
    EXPECT_EQ(report.find("refined"), report.rfind("refined")) << report;
}

TEST_F(DirectSolver, AMatrixWhoseTermsOverflowIsNamedAsSuch) {
    // The elimination multiplies two entries: beyond the square root of the
    // largest double (1.34e154) their products overflow, whatever the pivots.
    const double big = std::sqrt(std::numeric_limits<double>::max());
    struct Case {
        std::vector<double> values;
        const char* expect; ///< nullptr: no stop
    };
    const Case cases[] = {
        {{1.0, -big, 3.0}, nullptr},
        {{1.0, std::numeric_limits<double>::infinity(), 3.0},
         " ERROR IN R: THE MATRIX M IS NOT FINITE (THE FREQUENCY IS TOO LARGE)"},
        {{std::numeric_limits<double>::quiet_NaN()},
         " ERROR IN R: THE MATRIX M IS NOT FINITE (THE FREQUENCY IS TOO LARGE)"},
        {{1.0, -2.5e154},
         " ERROR IN R: THE MATRIX M HOLDS AN ENTRY OF 2.500E+154, WHOSE PRODUCTS IN THE FACTORISATION "
         "ARE NOT FINITE (THE FREQUENCY IS TOO LARGE)"},
    };
    for (const Case& c : cases) {
        auto check = [&] {
            solver::check_matrix_in_range("R", "THE MATRIX M", c.values.data(), c.values.size(),
                                          "THE FREQUENCY IS TOO LARGE");
        };
        if (c.expect == nullptr) {
            EXPECT_NO_THROW(check());
            continue;
        }
        const std::string out = expect_stop(check);
        EXPECT_NE(out.find(c.expect), std::string::npos) << out;
    }
}

TEST(SparseFailureText, ALibrarysOwnLimitIsNamedWithTheSizeNeverAsMemory) {
    // The stop of a library's limit carries its diagnosis; the memory text,
    // which names what the machine has, is not given to it.
    platform::note_limit("THE LIBRARY TAKES AT MOST 2147483647 EDGES, THE GRAPH HAS 2400000001");
    EXPECT_EQ(
        solver::sparse_failure_text("LIN_SOL_REAL_PARDISO", 11, platform::sparse_error::beyond_limit,
                                    "THE SYSTEM MATRIX"),
        " ERROR IN LIN_SOL_REAL_PARDISO: THE SPARSE SOLVER FAILED IN THE ANALYSIS OF THE SYSTEM MATRIX (ERROR -8: "
        "a size beyond the limit of a library of the solver): THE LIBRARY TAKES AT MOST 2147483647 EDGES, THE "
        "GRAPH HAS 2400000001");
    const std::string memory = solver::sparse_failure_text("R", 11, platform::sparse_error::no_memory, "M");
    EXPECT_EQ(memory.find("2147483647"), std::string::npos) << memory;
    EXPECT_NE(memory.find("(ERROR -2: not enough memory): THE "), std::string::npos) << memory;
    platform::note_limit("");
}

TEST(SymmetricUpperTriangle, CopiesTheTriangleOfABitSymmetricMatrixOnly) {
    const Crs sym = Crs::dense({{4.0, -1.0, 0.5}, {-1.0, 3.0, 0.0}, {0.5, 0.0, 2.0}});
    const solver::UpperTriangle t =
        solver::symmetric_upper_triangle(3, sym.row_p.data(), sym.col.data(), sym.val.data());
    ASSERT_TRUE(t.held());
    EXPECT_EQ(t.row_p, (std::vector<int32_t>{1, 4, 5, 6}));
    EXPECT_EQ(t.col, (std::vector<int32_t>{1, 2, 3, 2, 3}));
    EXPECT_EQ(t.val, (std::vector<double>{4.0, -1.0, 0.5, 3.0, 2.0}));
    // One value an ulp off its mirror: nothing is copied.
    Crs off = sym;
    off.val[1] = std::nextafter(-1.0, 0.0);
    EXPECT_FALSE(solver::symmetric_upper_triangle(3, off.row_p.data(), off.col.data(), off.val.data()).held());
}

TEST(DiagnosisFigure, WritesThreeDecimalsAndTheExponentOfAnySize) {
    // Rounded to nearest from the binary value; the exponent takes a third
    // digit beyond 99 and keeps the letter.
    const std::pair<double, const char*> cases[] = {
        {4.97512e-3, "4.975E-03"},
        {1.0e-4, "1.000E-04"},
        {-2.5e154, "-2.500E+154"},
        {0.0, "0.000E+00"},
        {9.9996, "1.000E+01"},
        {std::numeric_limits<double>::max(), "1.798E+308"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(solver::diagnosis_figure(v), text) << v;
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

TEST_F(DirectSolver, StaticPhaseOutOfCoreSolvesAndStopsOnAMechanismAsInCore) {
    // Every factor taken out of core: a supported chain (penalty on its first
    // unknown) solves exactly; the free chain stops naming the mechanism.
    const test::AllOutOfCore guard;
    Crs::dense({{1.0e11, -1.0, 0.0}, {-1.0, 2.0, -1.0}, {0.0, -1.0, 1.0}}).store(MOD_MATRICES::K_MAT);
    run_vectors(3);
    MOD_DATA::FORCES(3) = 1.0;
    static_solution_phase(MOD_DATA::FORCES);
    // Springs of unit stiffness from a (nearly) fixed end: u = (1e-11, 1, 2) + O(1e-11).
    EXPECT_NEAR(MOD_DATA::UNKNOWNS(2), 1.0, 1e-9);
    EXPECT_NEAR(MOD_DATA::UNKNOWNS(3), 2.0, 1e-9);
    Crs::dense({{1.0, -1.0, 0.0}, {-1.0, 2.0, -1.0}, {0.0, -1.0, 1.0}}).store(MOD_MATRICES::K_MAT);
    const std::string out = expect_stop([] { static_solution_phase(MOD_DATA::FORCES); });
    EXPECT_NE(out.find("IS SINGULAR: THE MODEL IS NOT CONSTRAINED AGAINST RIGID-BODY MOTION"), std::string::npos)
        << out;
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

TEST_F(DirectSolver, StaticPhaseFreesTheOrderingMadeAheadWhetherItsSolveTookItOrNot) {
    // A symmetric stiffness, whose Cholesky analysis takes the ordering made
    // for its pattern, and an unsymmetric one, solved by the LU: nothing
    // else would take it.
    for (const auto& k : {std::vector<std::vector<double>>{{4.0, -2.0}, {-2.0, 2.0}},
                          std::vector<std::vector<double>>{{4.0, -2.0}, {-1.0, 2.0}}}) {
        SCOPED_TRACE(k[1][0]);
        Crs::dense(k).store(MOD_MATRICES::K_MAT);
        run_vectors(2);
        MOD_DATA::FORCES(2) = 1.0;
        platform::order_ahead(2, MOD_MATRICES::K_MAT.ROW_P.data(), MOD_MATRICES::K_MAT.COL.data(), 1);
        ASSERT_TRUE(platform::ordering_ahead_held());
        ConsoleCapture cap;
        static_solution_phase(MOD_DATA::FORCES);
        EXPECT_FALSE(platform::ordering_ahead_held());
        EXPECT_NEAR(MOD_DATA::UNKNOWNS(2) * (k[0][0] * k[1][1] - k[0][1] * k[1][0]), k[0][0], 1e-14);
    }
}

// A symmetric positive-definite stiffness of 10 unknowns: the 3x3 grid
// Laplacian plus the diagonal, and a tenth unknown on a spring of its own.
std::vector<std::vector<double>> grid_stiffness() {
    std::vector<std::vector<double>> a(10, std::vector<double>(10, 0.0));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int p = 3 * i + j;
            a[p][p] = 5.0 + 0.25 * p;
            if (j < 2) a[p][p + 1] = a[p + 1][p] = -1.0 - 0.125 * p;
            if (i < 2) a[p][p + 3] = a[p + 3][p] = -1.5;
        }
    a[9][9] = 7.0;
    return a;
}

TEST_F(DirectSolver, TheUpperTriangleKeepsEveryRowFromItsDiagonalOnAndFreesTheRest) {
    const std::vector<std::vector<double>> a = grid_stiffness();
    Crs::dense(a).store(MOD_MATRICES::K_MAT);
    reduce_to_upper_triangle(MOD_MATRICES::K_MAT);
    const MOD_MATRICES::CRS_MATRIX& k = MOD_MATRICES::K_MAT;
    // Entry by entry against the dense upper triangle, in ascending columns.
    std::size_t expected = 0;
    for (int r = 0; r < 10; ++r) {
        std::vector<std::pair<int32_t, double>> row;
        for (int32_t q = k.ROW_P(r + 1); q < k.ROW_P(r + 2); ++q) row.emplace_back(k.COL(q), k.VAL(q));
        std::vector<std::pair<int32_t, double>> want;
        for (int c = r; c < 10; ++c)
            if (a[r][c] != 0.0 || c == r) want.emplace_back(c + 1, a[r][c]);
        EXPECT_EQ(row, want) << "row " << r + 1;
        expected += want.size();
    }
    EXPECT_EQ(k.NZ, static_cast<int32_t>(expected));
    EXPECT_EQ(k.VAL.size(), expected);
    EXPECT_EQ(k.COL.size(), expected);
    EXPECT_EQ(k.VAL.storage().capacity(), expected); // the lower half's memory is gone
}

TEST_F(DirectSolver, StaticPhaseSolvesASymmetricStiffnessFromItsTriangleAndKeepsItOnlyForADump) {
    const std::vector<std::vector<double>> sym = grid_stiffness();
    std::vector<std::vector<double>> unsym = sym;
    unsym[1][0] *= 1.0 + 1e-15; // rounding-level asymmetry: the general path
    const std::vector<double> x_exact = {1.0, -2.0, 0.5, 3.0, -1.0, 0.25, 2.0, -0.5, 1.5, -3.0};
    struct Case {
        const char* what;
        const std::vector<std::vector<double>>* a;
        bool dump;
        bool kept;
    };
    const Case cases[] = {{"symmetric", &sym, false, false},
                          {"symmetric, dumped afterwards", &sym, true, true},
                          {"not symmetric bit for bit", &unsym, false, true}};
    struct FlagGuard {
        ~FlagGuard() { MOD_DATA::KMAT_FLAG = false; }
    } guard;
    for (const Case& c : cases) {
        const Crs A = Crs::dense(*c.a);
        A.store(MOD_MATRICES::K_MAT);
        MOD_DATA::KMAT_FLAG = c.dump;
        run_vectors(10);
        const std::vector<double> b = times(*c.a, x_exact);
        for (int i = 0; i < 10; ++i) MOD_DATA::FORCES(i + 1) = b[i];
        // The same system through the solver's both-triangle entry.
        std::vector<double> reference(10, 0.0);
        LIN_SOL_REAL_PARDISO("SP", 10, A.nz(), A.row_p, A.col, A.val, b, reference);
        ConsoleCapture cap;
        static_solution_phase(MOD_DATA::FORCES);
        for (int i = 0; i < 10; ++i) {
            EXPECT_NEAR(MOD_DATA::UNKNOWNS(i + 1), x_exact[i], 1e-14) << c.what;
            EXPECT_EQ(MOD_DATA::UNKNOWNS(i + 1), reference[i]) << c.what; // bit for bit
        }
        EXPECT_EQ(cap.text(), "\n--> SOLUTION COMPUTATION:          OK\n") << c.what;
        // A static solution has no modes: their arrays are gone on every path.
        EXPECT_FALSE(MOD_DATA::EIGENVECTORS.allocated()) << c.what;
        EXPECT_FALSE(MOD_DATA::EIG_AUX.allocated()) << c.what;
        const MOD_MATRICES::CRS_MATRIX& k = MOD_MATRICES::K_MAT;
        EXPECT_EQ(k.built(), c.kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(k.VAL.storage(), A.val) << c.what;
            EXPECT_EQ(k.COL.storage(), A.col) << c.what;
            EXPECT_EQ(k.ROW_P.storage(), A.row_p) << c.what;
        }
    }
}

TEST_F(DirectSolver, TheTriangleSolveHandsTheColumnsAndThenTheValuesBackOnceTheSolverHoldsThem) {
    const std::vector<std::vector<double>> a = grid_stiffness();
    Crs::dense(a).store(MOD_MATRICES::K_MAT);
    reduce_to_upper_triangle(MOD_MATRICES::K_MAT);
    const MOD_MATRICES::CRS_MATRIX& k = MOD_MATRICES::K_MAT;
    const std::vector<double> b = times(a, {1.0, -2.0, 0.5, 3.0, -1.0, 0.25, 2.0, -0.5, 1.5, -3.0});
    std::vector<double> kept(10, 0.0), freed(10, 0.0);
    solve_stiffness_upper("TRIANGLE", 10, k.NZ, k.ROW_P.storage(), k.COL.storage(), k.VAL.storage(), b, kept);
    // The columns, then the values, freed (not merely emptied) when the
    // solver says so: a later read of them is a use after free (and the
    // refinement of the solve reads the matrix's values).
    std::vector<int32_t> col = k.COL.storage();
    std::vector<double> val = k.VAL.storage();
    std::vector<std::string> calls;
    solve_stiffness_upper(
        "TRIANGLE", 10, k.NZ, k.ROW_P.storage(), col, val, b, freed,
        [&] {
            calls.push_back(val.empty() ? "columns after values" : "columns");
            std::vector<int32_t>().swap(col);
        },
        [&] {
            calls.push_back("values");
            std::vector<double>().swap(val);
        });
    EXPECT_EQ(calls, (std::vector<std::string>{"columns", "values"}));
    EXPECT_TRUE(col.empty());
    EXPECT_TRUE(val.empty());
    EXPECT_EQ(freed, kept); // bit for bit
    EXPECT_NE(kept, std::vector<double>(10, 0.0));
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
    const std::string out = expect_stop([&] { LIN_SOL_COMP_PARDISO("NS", 2, 3, P.row_p, P.col, sre, sim, b, xr, xi); });
    EXPECT_NE(out.find("ERROR IN LIN_SOL_COMP_PARDISO"), std::string::npos) << out;
}

/// A complex unsymmetric sparse matrix of order n: a dominant diagonal, an
/// unsymmetric band and a few far entries, values from a fixed sequence.
struct ComplexSystem {
    Crs pattern;
    std::vector<double> re, im;
    DenseComplex dense;
    explicit ComplexSystem(int32_t n) : dense(static_cast<std::size_t>(n)) {
        unsigned state = 12345u;
        auto next = [&state] {
            state = state * 1103515245u + 12345u;
            return static_cast<double>((state >> 8) % 2001u) / 1000.0 - 1.0; // -1 .. 1
        };
        std::vector<std::vector<double>> mask(static_cast<std::size_t>(n), std::vector<double>(n, 0.0));
        for (int32_t i = 0; i < n; ++i) {
            mask[i][i] = 1.0;
            if (i + 1 < n) mask[i][i + 1] = 1.0;
            if (i >= 2) mask[i][i - 2] = 1.0;
            if (i % 3 == 0) mask[i][(i * 7 + 5) % n] = 1.0;
        }
        pattern = Crs::dense(mask);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t p = pattern.row_p[i] - 1; p < pattern.row_p[i + 1] - 1; ++p) {
                const int32_t j = pattern.col[p] - 1;
                const Complex a = i == j ? Complex(6.0 + next(), 3.0 * next()) : Complex(next(), next());
                re.push_back(a.real());
                im.push_back(a.imag());
                dense(i, j) = a;
            }
    }
};

TEST_F(DirectSolver, ComplexSolverMatchesADenseComplexSolve) {
    const int32_t n = 24;
    const ComplexSystem A(n);
    std::vector<double> b(n);
    for (int32_t i = 0; i < n; ++i) b[i] = std::cos(0.7 * i) - 0.25;
    const ComplexSystem before = A;
    const std::vector<double> b_before = b;
    std::vector<double> xr(n, 9.0), xi(n, 9.0);
    ScratchDir dir; // its trace line goes to a unit file of the folder
    ConsoleCapture cap;
    LIN_SOL_COMP_PARDISO("NS", n, A.pattern.nz(), A.pattern.row_p, A.pattern.col, A.re, A.im, b, xr, xi);
    EXPECT_EQ(cap.text(), "");
    std::vector<Complex> x(n), bc(n);
    for (int32_t i = 0; i < n; ++i) x[i] = {xr[i], xi[i]}, bc[i] = b[i];
    EXPECT_LT(max_relative_difference(x, dense_solve(A.dense, bc)), 1e-13);
    // Inputs unchanged.
    EXPECT_EQ(b, b_before);
    EXPECT_EQ(A.re, before.re);
    EXPECT_EQ(A.im, before.im);
    EXPECT_EQ(A.pattern.col, before.pattern.col);
    EXPECT_EQ(A.pattern.row_p, before.pattern.row_p);
}

TEST_F(DirectSolver, ComplexFactorisationServesSeveralRightHandSidesAtOnce) {
    // The mtype-13 sequence: one analysis and factorisation, then three
    // complex right-hand sides solved together, column by column as the
    // dense solve gives them; a new factorisation on the same pattern follows
    // new values.
    const int32_t n = 17;
    ComplexSystem A(n);
    std::vector<Complex> values(A.re.size());
    for (std::size_t p = 0; p < values.size(); ++p) values[p] = {A.re[p], A.im[p]};
    const int nrhs = 3;
    std::vector<Complex> b(static_cast<std::size_t>(n) * nrhs), x(b.size());
    for (int32_t c = 0; c < nrhs; ++c)
        for (int32_t i = 0; i < n; ++i) b[c * n + i] = Complex(std::sin(1.0 + i * (c + 1)), 0.5 * c - 0.1 * i);
    solver::DirectSolve ds(13, 1);
    ASSERT_EQ(ds.analyse(n, A.pattern.row_p.data(), A.pattern.col.data(), values.data()), 0);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(ds.factor(A.pattern.row_p.data(), A.pattern.col.data(), values.data()), 0) << round;
        ASSERT_EQ(ds.solve(b.data(), x.data(), nrhs), 0) << round;
        for (int32_t c = 0; c < nrhs; ++c) {
            const std::vector<Complex> bc(b.begin() + c * n, b.begin() + (c + 1) * n);
            const std::vector<Complex> xc(x.begin() + c * n, x.begin() + (c + 1) * n);
            EXPECT_LT(max_relative_difference(xc, dense_solve(A.dense, bc)), 1e-13) << round << " " << c;
        }
        // New values on the same pattern: the diagonal shifted by 2 - i.
        for (int32_t i = 0; i < n; ++i)
            for (int32_t p = A.pattern.row_p[i] - 1; p < A.pattern.row_p[i + 1] - 1; ++p)
                if (A.pattern.col[p] - 1 == i) {
                    values[p] += Complex(2.0, -1.0);
                    A.dense(i, i) += Complex(2.0, -1.0);
                }
    }
}

} // namespace
} // namespace zuno::test
