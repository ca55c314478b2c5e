// The shift-invert eigen solver, its information file, the free-vibration
// solution phase and the quadratic eigenproblem.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "machine_threads.hpp"
#include "matrices/crs_matrix_operations.hpp"
#include "platform/arpack.hpp"
#include "platform/thread_setup.hpp"
#include "solver/linear_analysis.hpp"
#include "solver/shift_invert.hpp"
#include "solver/solver_info.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "scoped_env.hpp"
#include "solver_fixture.hpp"

extern "C" void dggev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* b,
                       const int* ldb, double* alphar, double* alphai, double* beta, double* vl, const int* ldvl,
                       double* vr, const int* ldvr, double* work, const int* lwork, int* info);

namespace zuno::test {
namespace {

using EigenSolver = SolverState;
constexpr double kPi = 3.14159265358979323846;

/// Fixed-fixed chain of n unit masses and unit springs: K = tridiag(-1, 2, -1),
/// M = I; lambda_j = 2 - 2 cos(j pi / (n + 1)), mode j: sin(i j pi / (n + 1)).
double chain_lambda(int n, int j) { return 2.0 - 2.0 * std::cos(j * kPi / (n + 1)); }

void store_chain(int n) {
    Crs::tridiag(n, 2.0, -1.0).store(MOD_MATRICES::K_MAT);
    Crs::diag(std::vector<double>(static_cast<std::size_t>(n), 1.0)).store(MOD_MATRICES::M_MAT);
}

int32_t solve_chain(int n, int nev, std::vector<double>& first, std::vector<double>& second, std::vector<double>& vec) {
    const Crs K = Crs::tridiag(n, 2.0, -1.0);
    const Crs M = Crs::diag(std::vector<double>(static_cast<std::size_t>(n), 1.0));
    first.assign(nev, -7.0);
    second.assign(nev, -7.0);
    vec.assign(static_cast<std::size_t>(n) * nev, -7.0);
    std::vector<double> aux(static_cast<std::size_t>(n) * nev, -7.0);
    const int32_t got = EIG_SOL_REAL_ARP("NS", n, nev, K.nz(), K.col, K.row_p, K.val, M.nz(), M.col, M.row_p, M.val,
                                         first, second, vec, aux);
    for (double a : aux) EXPECT_EQ(a, 0.0);
    return got;
}

TEST_F(EigenSolver, SpringChainGivesTheClosedFormFrequenciesAndUnitModes) {
    const int n = 30, modes = 5;
    ScratchDir dir;
    dir.make_output_folders();
    store_chain(n);
    run_vectors(n, modes);
    MOD_MANAGEMENT::ANALYSIS_TYPE = 103;
    ConsoleCapture cap;
    free_vibration_phase();
    EXPECT_EQ(cap.text(), "\n--> SOLUTION COMPUTATION:          OK\n");
    EXPECT_EQ(MOD_MANAGEMENT::N_MODES, modes);

    // Modes in ascending order of frequency: position j holds the j-th
    // closed-form eigenvalue.
    for (int j = 1; j <= modes; ++j) {
        EXPECT_EQ(MOD_DATA::DAMP(j), 0.0);
        // FREQ_OK = sqrt(1/|FREQ|) * 0.5 / pi with the single-precision pi.
        EXPECT_EQ(MOD_DATA::FREQ_OK(j), std::sqrt(1.0 / std::abs(MOD_DATA::FREQ(j))) * 0.5 / 3.1415927410125732);
        const double lambda = chain_lambda(n, j);
        EXPECT_NEAR(1.0 / MOD_DATA::FREQ(j), lambda, 1e-12 * lambda) << "mode " << j;
        // Largest entry exactly +1 or -1, the shape that of the closed form.
        double big = 0.0, exact_big = 0.0;
        for (int i = 1; i <= n; ++i) {
            big = std::max(big, std::abs(MOD_DATA::EIGENVECTORS(i, j)));
            exact_big = std::max(exact_big, std::abs(std::sin(i * j * kPi / (n + 1))));
        }
        EXPECT_EQ(big, 1.0) << "mode " << j;
        int sign = 0;
        for (int i = 1; i <= n; ++i) {
            const double e = std::sin(i * j * kPi / (n + 1)) / exact_big;
            const double v = MOD_DATA::EIGENVECTORS(i, j);
            if (sign == 0 && std::abs(e) > 0.5) sign = (v > 0) == (e > 0) ? 1 : -1;
            if (sign != 0) {
                EXPECT_NEAR(v, sign * e, 1e-8) << "mode " << j << " entry " << i;
            }
        }
    }
    // The side file holds the values 1/omega^2.
    std::istringstream side(read_file(dir.path() / "fort.663"));
    for (int i = 1; i <= modes; ++i) {
        double v = 0.0;
        ASSERT_TRUE(side >> v);
        EXPECT_DOUBLE_EQ(v, MOD_DATA::FREQ(i));
    }
}

/// Stiffness of a clamped-free chain of `n` masses m and springs k, stored
/// as the program stores a constrained stiffness: unknown 1 is the clamped
/// node, its row and column zeroed and its diagonal multiplied by 1e11.
Crs clamped_chain_stiffness(int n, double k) {
    std::vector<std::vector<double>> a(n + 1, std::vector<double>(n + 1, 0.0));
    for (int i = 1; i <= n; ++i) {
        a[i][i] = i < n ? 2.0 * k : k;
        if (i < n) a[i][i + 1] = a[i + 1][i] = -k;
    }
    a[0][0] = 2.0 * k * 1e11;
    return Crs::dense(a);
}

TEST_F(EigenSolver, PenaltyClampedChainOnTheCholeskyPathGivesTheClosedFormModes) {
    // lambda_j = (k/m) (2 - 2 cos((2j - 1) pi / (2n + 1))), mode j:
    // sin(i (2j - 1) pi / (2n + 1)) at mass i; the penalised unknown stays at rest.
    const int n = 400, nev = 6;
    const double k = 7.5e10, m = 2.7e-3;
    ScratchDir dir;
    dir.make_output_folders();
    const Crs K = clamped_chain_stiffness(n, k);
    const Crs M = Crs::diag(std::vector<double>(static_cast<std::size_t>(n) + 1, m));
    const int N = n + 1;
    std::vector<double> f(nev), s(nev), v(static_cast<std::size_t>(N) * nev), aux(v.size());
    MOD_MANAGEMENT::ANALYSIS_TYPE = 103;
    ASSERT_EQ(
        EIG_SOL_REAL_ARP("SP", N, nev, K.nz(), K.col, K.row_p, K.val, M.nz(), M.col, M.row_p, M.val, f, s, v, aux),
        nev);
    for (int j = 1; j <= nev; ++j) {
        const double theta = (2 * j - 1) * kPi / (2 * n + 1);
        const double lambda = k / m * (2.0 - 2.0 * std::cos(theta));
        EXPECT_NEAR(1.0 / f[j - 1], lambda, 1e-11 * lambda) << "mode " << j;
        const double* x = v.data() + static_cast<std::size_t>(j - 1) * N;
        EXPECT_LT(std::abs(x[0]), 1e-9) << "mode " << j;
        double exact_big = 0.0;
        for (int i = 1; i <= n; ++i) exact_big = std::max(exact_big, std::abs(std::sin(i * theta)));
        const double sign = (x[n] > 0.0) == (std::sin(n * theta) > 0.0) ? 1.0 : -1.0;
        double err = 0.0;
        for (int i = 1; i <= n; ++i) err = std::max(err, std::abs(x[i] - sign * std::sin(i * theta) / exact_big));
        EXPECT_LT(err, 1e-9) << "mode " << j;
    }
}

/// The entries of `m` on and above its diagonal.
Crs upper_of(const Crs& m) {
    Crs u;
    u.n = m.n;
    for (int32_t i = 1; i <= m.n; ++i) {
        for (int32_t k = m.row_p[i - 1] - 1; k < m.row_p[i] - 1; ++k)
            if (m.col[k] >= i) u.col.push_back(m.col[k]), u.val.push_back(m.val[k]);
        u.row_p.push_back(u.nz() + 1);
    }
    return u;
}

TEST_F(EigenSolver, TheModalSolvesProductsWithKAndMRunOnTheTeamOfTheRunsThreads) {
    // A run of two threads makes every product of its modal solve with K
    // and M (both triangles, or the upper ones) on a team of its threads;
    // the products count themselves, on a team or not. The run's threads
    // are decided once a process, at their first use: the test runs itself
    // in a process of its own with two threads asked for (told by
    // ZUNO_TEST_RUN_THREADS, which the test program's thread environment
    // leaves in place).
    const char* const asked = std::getenv("ZUNO_TEST_RUN_THREADS");
    if (asked == nullptr) {
        if (machine_threads(2) < 2) ZUNO_SKIP_GUARD("the machine gives a run one core: its products run on one thread");
        const ScopedEnv child("ZUNO_TEST_RUN_THREADS", "2");
        const ScratchDir dir(false);
        const std::filesystem::path out = dir.path() / "child.txt";
        const std::string command = "'" + std::filesystem::read_symlink("/proc/self/exe").string() +
                                    "' --gtest_filter=" + ::testing::UnitTest::GetInstance()->current_test_suite()->name() +
                                    "." + ::testing::UnitTest::GetInstance()->current_test_info()->name() + " >'" +
                                    out.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string text = read_file(out);
        EXPECT_EQ(status, 0) << text;
        EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << text;
        return;
    }
    const ScopedEnv threads("OMP_NUM_THREADS", asked);
    const ScopedEnv blas("OPENBLAS_NUM_THREADS", std::nullopt);
    const ScopedEnv dynamic("OMP_DYNAMIC", "false");
    const platform::ThreadChoice& run = platform::run_thread_choice();
    ASSERT_EQ(run.asked, std::atoi(asked)) << "the run's threads were decided before the test";
    ASSERT_GE(run.used, 2);
    const int n = 400, nev = 6;
    ScratchDir dir;
    dir.make_output_folders();
    MOD_MANAGEMENT::ANALYSIS_TYPE = 103;
    const Crs K = clamped_chain_stiffness(n, 7.5e10);
    const Crs M = Crs::diag(std::vector<double>(static_cast<std::size_t>(n) + 1, 2.7e-3));
    const Crs KU = upper_of(K), MU = upper_of(M);
    const int N = n + 1;
    for (const bool upper : {false, true}) {
        SCOPED_TRACE(upper ? "upper triangles" : "both triangles");
        std::vector<double> f(nev), s(nev), v(static_cast<std::size_t>(N) * nev), aux(v.size());
        const long long made = RepeatedProduct::products_made(), teams = RepeatedProduct::products_on_teams();
        const int32_t got =
            upper ? solve_modes_upper(N, nev, KU.nz(), KU.col, KU.row_p, KU.val, MU.nz(), MU.col, MU.row_p, MU.val,
                                      f, s, v, aux)
                  : EIG_SOL_REAL_ARP("SP", N, nev, K.nz(), K.col, K.row_p, K.val, M.nz(), M.col, M.row_p, M.val, f, s,
                                     v, aux);
        ASSERT_EQ(got, nev);
        const long long products = RepeatedProduct::products_made() - made;
        // One product with M per step of the iteration, at least one with K
        // for each pair's residual.
        EXPECT_GT(products, nev);
        EXPECT_EQ(RepeatedProduct::products_on_teams() - teams, products);
    }
}

/// A 2-D grid of `nx` x `ny` unknowns: stiffness (coefficients varying from
/// unknown to unknown, unknown 1 held by the penalty) and a mass with
/// the same coupling pattern, both symmetric and positive definite.
std::pair<std::vector<std::vector<double>>, std::vector<std::vector<double>>> grid_pencil(int nx, int ny) {
    const int n = nx * ny;
    std::vector<std::vector<double>> k(n, std::vector<double>(n, 0.0)), m = k;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            const int p = ny * i + j;
            for (int q : {j + 1 < ny ? p + 1 : -1, i + 1 < nx ? p + ny : -1}) {
                if (q < 0) continue;
                const double c = 1.0 + 0.37 * ((p * 7 + q * 3) % 11);
                k[p][q] = k[q][p] = -c;
                k[p][p] += c;
                k[q][q] += c;
                m[p][q] = m[q][p] = 0.05 + 0.01 * (p % 5);
            }
            k[p][p] += 0.1;
            m[p][p] += 1.0 + 0.125 * (p % 3);
        }
    k[0][0] *= 1e11;
    return {k, m};
}

TEST_F(EigenSolver, FreeVibrationFromTheTrianglesEqualsTheFullMatricesAndKeepsThemOnlyWhenNeeded) {
    const int n = 9 * 8, modes = 6;
    const auto [k, m_sym] = grid_pencil(9, 8);
    std::vector<std::vector<double>> m_unsym = m_sym;
    m_unsym[2][1] *= 1.0 + 1e-15; // rounding-level asymmetry: both triangles are kept
    struct Case {
        const char* what;
        const std::vector<std::vector<double>>* m;
        bool dump_k, dump_m, kept;
    };
    const Case cases[] = {{"symmetric", &m_sym, false, false, false},
                          {"stiffness dumped afterwards", &m_sym, true, false, true},
                          {"mass dumped afterwards", &m_sym, false, true, true},
                          {"mass not symmetric bit for bit", &m_unsym, false, false, true}};
    struct FlagGuard {
        ~FlagGuard() { MOD_DATA::KMAT_FLAG = MOD_DATA::MMAT_FLAG = false; }
    } guard;
    ScratchDir dir;
    dir.make_output_folders();
    MOD_MANAGEMENT::ANALYSIS_TYPE = 103;
    for (const Case& c : cases) {
        const Crs K = Crs::dense(k), M = Crs::dense(*c.m);
        // The same pencil through the both-triangle entry.
        std::vector<double> f(modes), s(modes), v(static_cast<std::size_t>(n) * modes), aux(v.size());
        ASSERT_EQ(EIG_SOL_REAL_ARP("SP", n, modes, K.nz(), K.col, K.row_p, K.val, M.nz(), M.col, M.row_p, M.val, f, s,
                                   v, aux),
                  modes);
        K.store(MOD_MATRICES::K_MAT);
        M.store(MOD_MATRICES::M_MAT);
        MOD_DATA::KMAT_FLAG = c.dump_k;
        MOD_DATA::MMAT_FLAG = c.dump_m;
        run_vectors(n, modes);
        ConsoleCapture cap;
        free_vibration_phase();
        EXPECT_EQ(cap.text(), "\n--> SOLUTION COMPUTATION:          OK\n") << c.what;
        ASSERT_EQ(MOD_MANAGEMENT::N_MODES, modes) << c.what;
        for (int j = 1; j <= modes; ++j) {
            EXPECT_EQ(MOD_DATA::FREQ(j), f[j - 1]) << c.what << ", mode " << j; // bit for bit
            const double lambda = 1.0 / MOD_DATA::FREQ(j);
            // Independent of both paths: K x = lambda M x with the dense matrices.
            double res = 0.0, size = 0.0;
            for (int r = 0; r < n; ++r) {
                double kx = 0.0, mx = 0.0;
                for (int q = 0; q < n; ++q) {
                    kx += k[r][q] * MOD_DATA::EIGENVECTORS(q + 1, j);
                    mx += (*c.m)[r][q] * MOD_DATA::EIGENVECTORS(q + 1, j);
                }
                res = std::max(res, std::abs(kx - lambda * mx));
                size = std::max(size, std::abs(lambda * mx));
            }
            EXPECT_LT(res, 1e-9 * size) << c.what << ", mode " << j;
            if (j > 1) {
                EXPECT_LT(MOD_DATA::FREQ(j), MOD_DATA::FREQ(j - 1)) << c.what; // ascending frequency
            }
            for (int i = 1; i <= n; ++i)
                EXPECT_EQ(MOD_DATA::EIGENVECTORS(i, j), v[static_cast<std::size_t>(j - 1) * n + i - 1])
                    << c.what << ", mode " << j << ", unknown " << i;
        }
        EXPECT_EQ(MOD_MATRICES::K_MAT.built(), c.kept) << c.what;
        EXPECT_EQ(MOD_MATRICES::M_MAT.built(), c.kept) << c.what;
        if (c.kept) {
            EXPECT_EQ(MOD_MATRICES::K_MAT.VAL.storage(), K.val) << c.what;
            EXPECT_EQ(MOD_MATRICES::M_MAT.VAL.storage(), M.val) << c.what;
            EXPECT_EQ(MOD_MATRICES::M_MAT.COL.storage(), M.col) << c.what;
        }
    }
}

TEST_F(EigenSolver, FrequencyInHertzUsesTheSinglePrecisionPi) {
    EXPECT_EQ(frequency_in_hertz(0.25), 1.0 / 3.1415927410125732);
    EXPECT_NEAR(frequency_in_hertz(0.25), 0.318309877, 5e-10);
    EXPECT_EQ(frequency_in_hertz(-0.25), frequency_in_hertz(0.25));
}

/// The results of one solve, compared bit for bit.
struct Eigenpairs {
    std::vector<double> first, second, vectors;
    bool operator==(const Eigenpairs&) const = default;
};

Eigenpairs chain_eigenpairs(int n, int nev) {
    Eigenpairs e;
    solve_chain(n, nev, e.first, e.second, e.vectors);
    return e;
}

TEST_F(EigenSolver, SameInputGivesTheSameEigenpairsWhateverWasSolvedBefore) {
    ScratchDir dir;
    dir.make_output_folders();
    const Eigenpairs first = chain_eigenpairs(40, 6);
    chain_eigenpairs(25, 3); // another solve in between
    EXPECT_TRUE(chain_eigenpairs(40, 6) == first);
    const Eigenpairs other = chain_eigenpairs(33, 4);
    for (int k = 0; k < 3; ++k) chain_eigenpairs(40, 6);
    EXPECT_TRUE(chain_eigenpairs(33, 4) == other);
}

/// Two identical, uncoupled spring chains of n masses, their unknowns
/// interleaved: every eigenvalue of the chain is a double eigenvalue.
struct TwinChains {
    int n;
    Crs K, M;
    explicit TwinChains(int masses) : n(2 * masses), M(Crs::diag(std::vector<double>(2 * masses, 1.0))) {
        std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
        for (int i = 0; i + 2 < n; ++i) a[i][i + 2] = a[i + 2][i] = -1.0;
        for (int i = 0; i < n; ++i) a[i][i] = 2.0;
        K = Crs::dense(a);
    }
};

TEST_F(EigenSolver, EqualFrequenciesGiveTwoRealModesEachScaledToOne) {
    ScratchDir dir;
    dir.make_output_folders();
    // Six masses per chain: the nonsymmetric iteration returns the lowest
    // double eigenvalue as a complex pair with an imaginary part of 1e-19.
    const int masses = 6, nev = 4;
    const TwinChains twins(masses);
    const int n = twins.n;
    std::vector<double> f(nev), s(nev), v(static_cast<std::size_t>(n) * nev), aux(v.size());
    ASSERT_EQ(EIG_SOL_REAL_ARP("NS", n, nev, twins.K.nz(), twins.K.col, twins.K.row_p, twins.K.val, twins.M.nz(),
                               twins.M.col, twins.M.row_p, twins.M.val, f, s, v, aux),
              nev);
    for (int j = 0; j < nev; ++j) {
        const double lambda = chain_lambda(masses, j / 2 + 1);
        EXPECT_NEAR(1.0 / f[j], lambda, 1e-12 * lambda) << "mode " << j + 1;
        EXPECT_EQ(s[j], 0.0) << "mode " << j + 1;
        const double* x = v.data() + static_cast<std::size_t>(j) * n;
        double big = 0.0, residual = 0.0;
        for (int i = 0; i < n; ++i) {
            big = std::max(big, std::abs(x[i]));
            double kx = 2.0 * x[i];
            if (i >= 2) kx -= x[i - 2];
            if (i + 2 < n) kx -= x[i + 2];
            residual = std::max(residual, std::abs(kx - lambda * x[i]));
        }
        EXPECT_EQ(big, 1.0) << "mode " << j + 1;
        EXPECT_LT(residual, 1e-12) << "mode " << j + 1;
    }
    // The two modes of each double eigenvalue span its plane: independent columns.
    for (int j = 0; j < nev; j += 2) {
        const double* a = v.data() + static_cast<std::size_t>(j) * n;
        const double* b = a + n;
        double aa = 0.0, bb = 0.0, ab = 0.0;
        for (int i = 0; i < n; ++i) {
            aa += a[i] * a[i];
            bb += b[i] * b[i];
            ab += a[i] * b[i];
        }
        EXPECT_LT(std::abs(ab) / std::sqrt(aa * bb), 0.999) << "modes " << j + 1 << " and " << j + 2;
    }
}

TEST_F(EigenSolver, InformationFileHoldsTableAndSummaryOfTheLastCall) {
    ScratchDir dir;
    dir.make_output_folders();
    std::vector<double> f, s, v;
    solve_chain(40, 3, f, s, v);
    const int32_t got = solve_chain(100, 10, f, s, v);
    EXPECT_EQ(got, 10);
    const std::string info = read_file(dir.path() / "WORK" / "ARPACK_SOLVER_INFO.dat");
    EXPECT_NE(info.find("\n Ritz values (Real,Imag) and relative residuals\n -----"), std::string::npos) << info;
    EXPECT_NE(info.find("Col   1       Col   2       Col   3\n"), std::string::npos) << info;
    EXPECT_NE(info.find("  Row   1:  "), std::string::npos);
    EXPECT_NE(info.find(" _NDRV4 "), std::string::npos);
    const auto has = [&](const std::string& text, const std::string& value) {
        const auto p = info.find(text);
        if (p == std::string::npos) return false;
        std::istringstream line(info.substr(p + text.size(), info.find('\n', p) - p - text.size()));
        std::string w;
        line >> w;
        return w == value;
    };
    EXPECT_TRUE(has(" Size of the matrix is ", "100")) << info;
    EXPECT_TRUE(has(" The number of Ritz values requested is ", "10"));
    EXPECT_TRUE(has(" (NCV) is ", "45")); // min(4 * 10 + 5, 100)
    EXPECT_TRUE(has(" What portion of the spectrum: ", "LM"));
    EXPECT_EQ(info.find("Size of the matrix is           40"), std::string::npos) << "the first call's summary stays";
    // Residuals of real eigenvalues are tiny: the third column of the first row.
    const auto row = info.find("  Row   1:");
    std::istringstream r(info.substr(row + 10, 60));
    std::string re, im, res;
    r >> re >> im >> res;
    std::replace(res.begin(), res.end(), 'D', 'E');
    EXPECT_LT(std::stod(res), 1e-10);
    EXPECT_EQ(im, "0.00000D+00");
}

TEST_F(EigenSolver, RotorAnalysesGetFrequencyAndDampingRatioWithoutScaling) {
    ScratchDir dir;
    dir.make_output_folders();
    MOD_MANAGEMENT::ANALYSIS_TYPE = 166;
    std::vector<double> f, s, v;
    const int n = 20, nev = 4;
    ASSERT_EQ(solve_chain(n, nev, f, s, v), nev);
    for (int i = 0; i < nev; ++i) {
        EXPECT_EQ(f[i], 0.0);  // Im lambda
        EXPECT_EQ(s[i], -1.0); // -Re lambda / |lambda| of a positive real eigenvalue
        double big = 0.0;
        for (int k = 0; k < n; ++k) big = std::max(big, std::abs(v[static_cast<std::size_t>(i) * n + k]));
        EXPECT_LT(big, 0.9); // unit 2-norm vectors, not scaled to a largest entry of 1
    }
}

TEST_F(EigenSolver, FailuresStopWithTheLibraryLinesAndNoResults) {
    ScratchDir dir;
    dir.make_output_folders();
    std::vector<double> f, s, v;
    std::string out = expect_stop([&] { solve_chain(5, 6, f, s, v); });
    EXPECT_NE(out.find(" ERROR with _SDRV4: NEV is greater than MAXNEV "), std::string::npos) << out;
    EXPECT_NE(out.find("ERROR IN EIG_SOL_REAL_ARP: 6 EIGENPAIRS ASKED OF A PROBLEM OF ORDER 5"), std::string::npos);
    out = expect_stop([&] { solve_chain(10, 9, f, s, v); });
    EXPECT_NE(out.find(" Error with _naupd, info = "), std::string::npos) << out;
    EXPECT_NE(out.find("dnaupd info = -3"), std::string::npos) << out;
    EXPECT_EQ(read_file(dir.path() / "WORK" / "ARPACK_SOLVER_INFO.dat"), "");
    out = expect_stop([&] { solve_chain(10, 0, f, s, v); });
    EXPECT_NE(out.find("THE NUMBER OF MODES MUST BE AT LEAST 1"), std::string::npos) << out;

    // An unconstrained chain: the stiffness is singular, the phase stops without OK.
    const int n = 12;
    Crs K = Crs::tridiag(n, 2.0, -1.0);
    K.val.front() = 1.0;
    K.val.back() = 1.0;
    K.store(MOD_MATRICES::K_MAT);
    Crs::diag(std::vector<double>(n, 1.0)).store(MOD_MATRICES::M_MAT);
    run_vectors(n, 3);
    out = expect_stop([] { free_vibration_phase(); });
    EXPECT_NE(out.find("RIGID-BODY MOTION"), std::string::npos) << out;
    EXPECT_EQ(out.find("OK"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "fort.663"));
}

/// A diagonal pencil A = diag(1, 2, ..., n), B = I whose products and solve
/// can be made to disagree, for the accuracy check of the stored pairs.
struct DiagonalPencil {
    int32_t n = 12;
    double product_scale = 1.0; ///< times_a multiplies by this too
    double solve_scale = 1.0;   ///< invert_a multiplies by this too
    int32_t rank = 12;          ///< invert_a zeroes the entries past this
    platform::SolveAccuracy accuracy{}; ///< what the factorisation's check reports
    solver::ShiftInvertPencil pencil() const {
        solver::ShiftInvertPencil p;
        p.N = n;
        p.factor_accuracy = [a = accuracy] { return a; };
        p.times_a = [*this](const double* x, double* y) {
            for (int32_t i = 0; i < n; ++i) y[i] = product_scale * (i + 1) * x[i];
        };
        p.times_b = [*this](const double* x, double* y) { std::copy(x, x + n, y); };
        p.invert_a = [*this](double* y) {
            for (int32_t i = 0; i < n; ++i) y[i] = i < rank ? solve_scale * y[i] / (i + 1) : 0.0;
        };
        return p;
    }
    /// Runs the iteration for nev pairs; returns the number stored.
    int32_t solve(int32_t nev) const {
        std::vector<double> first(nev), second(nev), vec(static_cast<std::size_t>(n) * nev),
            aux(static_cast<std::size_t>(n) * nev);
        return solver::shift_invert_pairs(pencil(), nev, first, second, vec, aux);
    }
};

/// The largest relative residual the information file reports.
double largest_reported_residual(const std::string& info) {
    const std::string key = "Largest scale-free relative residual of the stored eigenpairs: ";
    const auto p = info.find(key);
    EXPECT_NE(p, std::string::npos) << info;
    return p == std::string::npos ? -1.0 : std::stod(info.substr(p + key.size(), 12));
}

TEST_F(EigenSolver, StoredEigenpairsAreCheckedForAccuracy) {
    ScratchDir dir;
    dir.make_output_folders();
    const std::string inaccurate = "A RELATIVE RESIDUAL";
    {   // Products and solve agree: exact pairs, no warning.
        ConsoleCapture cap;
        EXPECT_EQ(DiagonalPencil{}.solve(3), 3);
        EXPECT_LT(largest_reported_residual(read_file(dir.path() / "WORK" / "ARPACK_SOLVER_INFO.dat")), 1e-13);
        EXPECT_EQ(cap.text().find(inaccurate), std::string::npos) << cap.text();
    }
    {   // The products see a stiffness 1 % above the factorised one: every
        // pair is off by |1.01 - 1| / (1.01 + 1) and is named.
        ConsoleCapture cap;
        EXPECT_EQ(DiagonalPencil{.product_scale = 1.01}.solve(3), 3);
        EXPECT_NEAR(largest_reported_residual(read_file(dir.path() / "WORK" / "ARPACK_SOLVER_INFO.dat")),
                    0.01 / 2.01, 1e-6);
        const std::string warned = cap.text();
        EXPECT_NE(warned.find("3 OF THE 3 STORED EIGENPAIRS HAVE " + inaccurate +
                              " ABOVE 1.000E-04 (MODES 1, 2, 3; THE LARGEST 4.975E-03, MODE "),
                  std::string::npos)
            << warned;
        EXPECT_EQ(warned.find(inaccurate), warned.rfind(inaccurate)) << "one warning for the solve\n" << warned;
    }
    {   // A solve that loses all but two directions: the third pair asked
        // for has nothing to do with the pencil.
        ConsoleCapture cap;
        EXPECT_EQ(DiagonalPencil{.rank = 2}.solve(3), 3);
        EXPECT_NE(cap.text().find("1 OF THE 3 STORED EIGENPAIRS HAS " + inaccurate +
                                  " ABOVE 1.000E-04 (MODE 3; THE LARGEST 1.000E+00, MODE 3): IT IS INACCURATE"),
                  std::string::npos)
            << cap.text();
    }
    // A residual that overflows stops the run.
    std::string out = expect_stop([] { DiagonalPencil{.product_scale = 1e308}.solve(3); });
    EXPECT_NE(out.find("THE RELATIVE RESIDUAL OF MODE 1 (EIGENVALUE 1.000E+00) IS NOT FINITE"), std::string::npos)
        << out;
}

/// A pencil of 2 x 2 rotation blocks k [0 -1; 1 0], k = 1, 2, 3 (B = I,
/// eigenvalues +- k i) whose products add `mix` k diag(1, -1) to each block:
/// the extracted vectors, exact for the factorised blocks, are off by about
/// `mix` for the products, while the products' eigenvalues move by mix^2 k / 2
/// only. The polishing step is one inverse iteration with the products'
/// block, Q y = z with Q = A - sigma I, at sigma = the eigenvalue given or
/// (`wrong_value`) its conjugate, y scaled to match z best.
struct RotationPencil {
    static constexpr int32_t n = 6;
    double mix = 0.0;
    bool polish = true;
    bool wrong_value = false;
    solver::ShiftInvertPencil pencil() const {
        solver::ShiftInvertPencil p;
        p.N = n;
        const double e = mix;
        p.times_a = [e](const double* x, double* y) {
            for (int32_t b = 0; b < n / 2; ++b) {
                const double k = b + 1.0;
                y[2 * b] = k * (e * x[2 * b] - x[2 * b + 1]);
                y[2 * b + 1] = k * (x[2 * b] - e * x[2 * b + 1]);
            }
        };
        p.times_b = [](const double* x, double* y) { std::copy(x, x + n, y); };
        p.invert_a = [](double* y) { // [0 -1; 1 0]^-1 = [0 1; -1 0]
            for (int32_t b = 0; b < n / 2; ++b) {
                const double k = b + 1.0, u = y[2 * b], v = y[2 * b + 1];
                y[2 * b] = v / k;
                y[2 * b + 1] = -u / k;
            }
        };
        if (!polish) return p;
        const bool wrong = wrong_value;
        p.polish_pair = [e, wrong](double re, double im, double* zr, double* zi) {
            using C = std::complex<double>;
            const C sigma(re, wrong ? -im : im);
            std::vector<C> z(n), y(n);
            for (int32_t i = 0; i < n; ++i) z[i] = C(zr[i], zi[i]);
            for (int32_t b = 0; b < n / 2; ++b) {
                const double k = b + 1.0;
                const C q11 = k * e - sigma, q12 = -k, q21 = k, q22 = -k * e - sigma;
                const C det = q11 * q22 - q12 * q21;
                y[2 * b] = (q22 * z[2 * b] - q12 * z[2 * b + 1]) / det;
                y[2 * b + 1] = (-q21 * z[2 * b] + q11 * z[2 * b + 1]) / det;
            }
            C yz(0.0, 0.0);
            double yy = 0.0;
            for (int32_t i = 0; i < n; ++i) {
                yz += std::conj(y[i]) * z[i];
                yy += std::norm(y[i]);
            }
            for (int32_t i = 0; i < n; ++i) {
                const C x = yz / yy * y[i];
                zr[i] = x.real();
                zi[i] = x.imag();
            }
            return true;
        };
        return p;
    }
    /// Runs the iteration for the pair of smallest modulus (modes 1 and 2);
    /// returns the two stored vector columns.
    std::vector<double> solve() const {
        std::vector<double> first(2), second(2), vec(2 * n), aux(2 * n);
        EXPECT_EQ(solver::shift_invert_pairs(pencil(), 2, first, second, vec, aux), 2);
        return vec;
    }
};

TEST_F(EigenSolver, PolishedPairKeepsItsStepOnlyWhenTheResidualFalls) {
    ScratchDir dir;
    dir.make_output_folders();
    const auto info = [&] { return read_file(dir.path() / "WORK" / "ARPACK_SOLVER_INFO.dat"); };
    const std::string step = "  Inverse-iteration step on modes 1 and 2: scale-free relative residual ";
    // The residual after a line's "before, ", and before it.
    const auto figures = [&](const std::string& text) {
        const auto p = text.find(step);
        EXPECT_NE(p, std::string::npos) << text;
        const std::string line = text.substr(p + step.size(), text.find('\n', p) - p - step.size());
        return std::make_pair(std::stod(line.substr(0, 9)), std::stod(line.substr(line.find("before, ") + 8, 9)));
    };
    const double mix = 1e-2;

    // Without a polishing step: the extracted vector, its residual about mix / 2.
    const std::vector<double> extracted = RotationPencil{.mix = mix, .polish = false}.solve();
    const std::string plain = info();
    EXPECT_EQ(plain.find("Inverse-iteration step"), std::string::npos) << plain;
    const double before = largest_reported_residual(plain);
    EXPECT_NEAR(before, mix / 2.0, 0.1 * mix);

    // A step at the conjugate value pulls the vector toward the other pair
    // and cannot improve it: the extracted vector is kept, bit for bit, and
    // the file only gains the line that says so.
    {
        ConsoleCapture cap;
        const std::vector<double> v = RotationPencil{.mix = mix, .wrong_value = true}.solve();
        EXPECT_EQ(v, extracted);
        const std::string text = info();
        const auto [was, after] = figures(text);
        EXPECT_EQ(was, std::stod(solver::diagnosis_figure(before)));
        EXPECT_GT(after, before);
        EXPECT_NE(text.find("; the extracted vector is kept\n"), std::string::npos) << text;
        EXPECT_EQ(largest_reported_residual(text), before);
        const auto at = text.find(step);
        std::string without = text;
        without.erase(at, text.find('\n', at) + 1 - at);
        EXPECT_EQ(without, plain);
        EXPECT_NE(cap.text().find("A RELATIVE RESIDUAL ABOVE"), std::string::npos) << cap.text();
    }
    // The step at the pair's own value removes the error of order mix and
    // leaves that of the eigenvalue, of order mix^2: kept.
    {
        ConsoleCapture cap;
        const std::vector<double> v = RotationPencil{.mix = mix}.solve();
        EXPECT_NE(v, extracted);
        const std::string text = info();
        const auto [was, after] = figures(text);
        EXPECT_EQ(was, std::stod(solver::diagnosis_figure(before)));
        EXPECT_LT(after, 0.5 * mix * mix); // about mix^2 / 4
        EXPECT_NE(text.find("; the improved vector is kept\n"), std::string::npos) << text;
        EXPECT_EQ(largest_reported_residual(text), std::stod(solver::diagnosis_figure(after)));
        EXPECT_EQ(cap.text().find("A RELATIVE RESIDUAL ABOVE"), std::string::npos) << cap.text();
    }
}

TEST_F(EigenSolver, InformationFileNamesAFactorisationThatNeededRefinementOnly) {
    ScratchDir dir;
    dir.make_output_folders();
    const std::string key = "  Sparse factorisation refined: ";
    const auto info = [&] { return read_file(dir.path() / "WORK" / "ARPACK_SOLVER_INFO.dat"); };
    // Measured and sound (or not measured at all): the file keeps its lines.
    DiagonalPencil sound;
    sound.accuracy = {.measured = true, .first = 3.0e-16, .refining = false, .worst = 3.0e-16, .solves = 40};
    EXPECT_EQ(sound.solve(3), 3);
    EXPECT_EQ(info().find(key), std::string::npos) << info();
    EXPECT_EQ(DiagonalPencil{}.solve(3), 3);
    EXPECT_EQ(info().find(key), std::string::npos) << info();
    // Refined: one line after the factorisation's lines, before the accuracy check.
    DiagonalPencil refined;
    refined.accuracy = {.measured = true, .first = 3.2e-9, .refining = true, .worst = 1.1e-16, .solves = 41, .steps = 43};
    EXPECT_EQ(refined.solve(3), 3);
    const std::string text = info();
    const auto at = text.find(key);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at, text.find('\n', at) - at),
              key + "backward error of its first solve 3.200E-09, at most 1.100E-16 after refinement (43 steps in 41 "
                    "solves)");
    EXPECT_LT(text.find(" Sparse solver peak memory (MB)"), at);
    EXPECT_GT(text.find("Largest scale-free relative residual"), at);
}

TEST_F(EigenSolver, InformationTableMatchesTheLibraryPrinter) {
    // The library's own printer writes to a Fortran unit, flushed at process
    // end: run it in a child process and compare its file with ours.
    ScratchDir dir;
    const int m = 4, n = 6, lda = 5;
    std::vector<double> a(static_cast<std::size_t>(lda) * n);
    for (std::size_t k = 0; k < a.size(); ++k)
        a[k] = (k % 3 == 0 ? -1.0 : 1.0) * std::pow(10.0, static_cast<double>(k % 7) * 17.0 - 50.0) * (1.0 + k / 7.0);
    a[2] = 0.0;
    a[7] = 1.0e100;
    const std::string title = "Ritz values (Real,Imag) and relative residuals";
    for (int idigit : {-4, -6, -10, -14}) {
        const int lout = 61;
        std::filesystem::remove(dir.path() / "fort.61");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dmout_(&lout, &m, &n, a.data(), &lda, &idigit, title.data(), title.size());
            std::exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        // The library drops the exponent letter of a three-digit exponent
        // ("1.000+100"); the program's table keeps it, one blank earlier.
        const std::string library = std::regex_replace(read_file(dir.path() / "fort.61"),
                                                       std::regex(" ([0-9]\\.[0-9]+)([+-][0-9]{3})"), "$1D$2");
        EXPECT_EQ(solver::dmout_table_text(m, n, a.data(), lda, idigit, title), library) << "digits " << idigit;
    }
}

// Uncoupled oscillators m = 1, c = 0.4, k = 4: s = -0.2 +- i sqrt(3.96).
struct Oscillators {
    int n;
    Crs K, D, M;
    explicit Oscillators(int count)
        : n(count), K(Crs::diag(std::vector<double>(count, 4.0))), D(Crs::diag(std::vector<double>(count, 0.4))),
          M(Crs::diag(std::vector<double>(count, 1.0))) {}
    int32_t solve(int nev, std::vector<double>& f, std::vector<double>& s, std::vector<double>& x,
                  std::vector<double>& sx) const {
        f.assign(nev, 9.0);
        s.assign(nev, 9.0);
        x.assign(static_cast<std::size_t>(n) * nev, 9.0);
        sx.assign(static_cast<std::size_t>(n) * nev, 9.0);
        return EIG_SOL_REAL_ARP_QEP("NS", n, nev, K.nz(), K.col, K.row_p, K.val, D.nz(), D.col, D.row_p, D.val, M.nz(),
                                    M.col, M.row_p, M.val, f, s, x, sx);
    }
};

TEST_F(EigenSolver, QuadraticEigenproblemOfDampedOscillators) {
    ScratchDir dir;
    dir.make_output_folders();
    const double wd = std::sqrt(4.0 - 0.04); // 1.98997...
    EXPECT_NEAR(wd, 1.98997, 5e-6);
    const Oscillators osc(4);
    std::vector<double> f, s, x, sx;

    MOD_MANAGEMENT::ANALYSIS_TYPE = 166;
    ASSERT_EQ(osc.solve(2, f, s, x, sx), 2);
    EXPECT_NEAR(f[0], wd, 1e-10); // the member of positive imaginary part first
    EXPECT_NEAR(f[1], -wd, 1e-10);
    EXPECT_NEAR(s[0], 0.1, 1e-10); // damping ratio 0.2 / 2
    EXPECT_NEAR(s[1], 0.1, 1e-10);

    MOD_MANAGEMENT::ANALYSIS_TYPE = 103;
    ASSERT_EQ(osc.solve(2, f, s, x, sx), 2);
    EXPECT_NEAR(f[0], -5.0, 1e-9); // 1 / Re s
    EXPECT_NEAR(f[1], -5.0, 1e-9);
    EXPECT_NEAR(s[0], wd, 1e-10);
    EXPECT_NEAR(s[1], -wd, 1e-10);
    // The pair's vector z = (s x, x) = columns 1 + i 2: s x and x agree, x
    // solves the quadratic problem, and one common factor scaled both columns
    // so that the largest complex amplitude over both halves is 1.
    const std::complex<double> sv(-0.2, wd);
    double big = 0.0;
    for (int m = 0; m < osc.n; ++m) {
        const std::complex<double> xm(x[m], x[osc.n + m]);
        const std::complex<double> um(sx[m], sx[osc.n + m]);
        EXPECT_LT(std::abs(um - sv * xm), 1e-10);
        EXPECT_LT(std::abs(sv * sv + 0.4 * sv + 4.0) * std::abs(xm), 1e-9);
        big = std::max({big, std::abs(xm), std::abs(um)});
    }
    EXPECT_NEAR(big, 1.0, 1e-15);
}

TEST_F(EigenSolver, QuadraticEigenpairsComeInAscendingOrderOfFrequency) {
    ScratchDir dir;
    dir.make_output_folders();
    // Uncoupled oscillators m = 1, c = 0.4 of stiffnesses 9, 1, 16, 4: each
    // gives s = -0.2 +- i sqrt(k - 0.04), of modulus sqrt(k).
    const std::vector<double> k = {9.0, 1.0, 16.0, 4.0};
    const int n = static_cast<int>(k.size()), nev = 6;
    const Crs K = Crs::diag(k), D = Crs::diag(std::vector<double>(n, 0.4)), M = Crs::diag(std::vector<double>(n, 1.0));
    std::vector<double> f(nev), s(nev), x(static_cast<std::size_t>(n) * nev), sx(x.size());
    MOD_MANAGEMENT::ANALYSIS_TYPE = 166;
    ASSERT_EQ(EIG_SOL_REAL_ARP_QEP("NS", n, nev, K.nz(), K.col, K.row_p, K.val, D.nz(), D.col, D.row_p, D.val, M.nz(),
                                   M.col, M.row_p, M.val, f, s, x, sx),
              nev);
    const double sorted_k[3] = {1.0, 4.0, 9.0};
    for (int p = 0; p < 3; ++p) {
        const double wd = std::sqrt(sorted_k[p] - 0.04);
        EXPECT_NEAR(f[2 * p], wd, 1e-10) << "pair " << p + 1; // positive member first
        EXPECT_NEAR(f[2 * p + 1], -wd, 1e-10) << "pair " << p + 1;
        EXPECT_NEAR(s[2 * p], 0.2 / std::sqrt(sorted_k[p]), 1e-10) << "pair " << p + 1;
        // The pair's mode moves the oscillator of that stiffness only.
        const std::size_t col = static_cast<std::size_t>(2 * p) * n;
        const auto it = std::find(k.begin(), k.end(), sorted_k[p]);
        const int dof = static_cast<int>(it - k.begin());
        for (int m = 0; m < n; ++m)
            if (m != dof) {
                EXPECT_LT(std::abs(x[col + m]) + std::abs(x[col + n + m]), 1e-10) << "pair " << p + 1;
            }
    }
}

/// Eigenvalues of (s^2 M + s D + K) x = 0 from LAPACK's dense generalised
/// solver on the pencil [-D -K; I 0] - s [M 0; 0 I], ascending in modulus.
std::vector<std::complex<double>> dense_quadratic_eigenvalues(const std::vector<std::vector<double>>& K,
                                                              const std::vector<std::vector<double>>& D,
                                                              const std::vector<std::vector<double>>& M) {
    const int n = static_cast<int>(K.size()), m = 2 * n;
    std::vector<double> A(static_cast<std::size_t>(m * m), 0.0), B(A.size(), 0.0);
    auto at = [m](std::vector<double>& X, int i, int j) -> double& { return X[static_cast<std::size_t>(j * m + i)]; };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            at(A, i, j) = -D[i][j];
            at(A, i, n + j) = -K[i][j];
            at(B, i, j) = M[i][j];
        }
        at(A, n + i, i) = 1.0;
        at(B, n + i, n + i) = 1.0;
    }
    std::vector<double> ar(static_cast<std::size_t>(m)), ai(ar.size()), beta(ar.size()), work(16 * m);
    const int lwork = static_cast<int>(work.size()), one = 1;
    int info = 0;
    double dummy = 0.0;
    dggev_("N", "N", &m, A.data(), &m, B.data(), &m, ar.data(), ai.data(), beta.data(), &dummy, &one, &dummy, &one,
           work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    std::vector<std::complex<double>> s;
    for (int k = 0; k < m; ++k) s.emplace_back(ar[k] / beta[k], ai[k] / beta[k]);
    std::sort(s.begin(), s.end(), [](auto a, auto b) { return std::abs(a) < std::abs(b); });
    return s;
}

TEST_F(EigenSolver, QuadraticEigenvaluesMatchTheDensePencilWhateverTheStiffness) {
    // A damped gyroscopic chain of 5 unknowns: M tridiagonal, D = 0.1 I plus a
    // skew coupling, K positive definite, indefinite (a speed beyond a
    // critical one) or unsymmetric (circulatory terms), all on one pattern.
    // Solved alone and as the speeds of one sweep sharing the factorisation.
    ScratchDir dir;
    dir.make_output_folders();
    const int n = 5, nev = 4;
    auto tridiag = [n](std::vector<double> d, double upper, double lower) {
        std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
        for (int i = 0; i < n; ++i) {
            a[i][i] = d[i];
            if (i + 1 < n) {
                a[i][i + 1] = upper;
                a[i + 1][i] = lower;
            }
        }
        return a;
    };
    const auto M = tridiag({2.0, 2.0, 2.0, 2.0, 2.0}, 0.5, 0.5);
    const auto D = tridiag({0.1, 0.1, 0.1, 0.1, 0.1}, 1.5, -1.5);
    struct Case {
        const char* what;
        std::vector<std::vector<double>> K;
        int face; // of the factorisation of K
    };
    const Case cases[] = {
        {"positive definite", tridiag({10.0, 10.0, 10.0, 10.0, 10.0}, -3.0, -3.0), 2},
        {"indefinite", tridiag({10.0, 10.0, -4.0, 10.0, 10.0}, -3.0, -3.0), 11},
        {"unsymmetric", tridiag({10.0, 10.0, 10.0, 10.0, 10.0}, -3.0, -2.0), 11},
    };
    MOD_MANAGEMENT::ANALYSIS_TYPE = 103; // first slot 1 / Re s, second Im s
    const Crs Mc = Crs::dense(M), Dc = Crs::dense(D);
    solver::RepeatedFactorisation sweep;
    for (const Case& c : cases) {
        const Crs Kc = Crs::dense(c.K);
        const auto reference = dense_quadratic_eigenvalues(c.K, D, M);
        std::vector<std::complex<double>> alone, swept;
        for (solver::RepeatedFactorisation* f : {static_cast<solver::RepeatedFactorisation*>(nullptr), &sweep}) {
            std::vector<double> first(nev), second(nev), x(static_cast<std::size_t>(n) * nev), sx(x.size());
            ASSERT_EQ(EIG_SOL_REAL_ARP_QEP("NS", n, nev, Kc.nz(), Kc.col, Kc.row_p, Kc.val, Dc.nz(), Dc.col,
                                           Dc.row_p, Dc.val, Mc.nz(), Mc.col, Mc.row_p, Mc.val, first, second, x, sx,
                                           f),
                      nev)
                << c.what;
            auto& out = f == nullptr ? alone : swept;
            for (int i = 0; i < nev; ++i) out.emplace_back(1.0 / first[i], second[i]);
        }
        EXPECT_EQ(sweep.factors().mtype(), c.face) << c.what;
        for (int i = 0; i < nev; ++i) {
            // The nev eigenvalues nearest zero, ascending in modulus.
            double nearest = 1e300;
            for (int k = 0; k < nev; ++k) nearest = std::min(nearest, std::abs(alone[i] - reference[k]));
            EXPECT_LT(nearest, 1e-10 * std::abs(alone[i])) << c.what << " " << alone[i];
            if (i > 0) {
                EXPECT_LE(std::abs(alone[i - 1]), std::abs(alone[i]) * (1.0 + 1e-12)) << c.what;
            }
            EXPECT_LT(std::abs(swept[i] - alone[i]), 1e-12 * std::abs(alone[i])) << c.what;
        }
    }
}

TEST_F(EigenSolver, QuadraticEigenproblemOfAFreeChainStopsOnTheMechanism) {
    // A chain of springs 1 / (i + 3), free at both ends: K 1 = 0 up to the
    // rounding of its diagonal sums, alone and with a circulatory term that
    // keeps the rigid motion (skew couplings, row sums zero). Shift-invert at
    // 0 has no inverse to work with: the solve stops naming the unknowns.
    ScratchDir dir;
    dir.make_output_folders();
    const int n = 6, nev = 2;
    std::vector<std::vector<double>> K(n, std::vector<double>(n, 0.0));
    for (int i = 0; i + 1 < n; ++i) {
        const double k = 1.0 / (i + 3);
        K[i][i] += k;
        K[i + 1][i + 1] += k;
        K[i][i + 1] -= k;
        K[i + 1][i] -= k;
    }
    auto circulatory = K;
    for (int i = 0; i + 1 < n; ++i) {
        circulatory[i][i + 1] += 0.05;
        circulatory[i + 1][i] -= 0.05;
        circulatory[i][i] -= 0.05;
        circulatory[i + 1][i + 1] += 0.05;
    }
    const Crs M = Crs::diag(std::vector<double>(n, 1.0)), D = Crs::diag(std::vector<double>(n, 0.1));
    MOD_MANAGEMENT::ANALYSIS_TYPE = 503;
    for (const auto& stiffness : {K, circulatory}) {
        const Crs Kc = Crs::dense(stiffness);
        solver::RepeatedFactorisation sweep;
        std::vector<double> f(nev), s(nev), x(static_cast<std::size_t>(n) * nev), sx(x.size());
        const std::string out = expect_stop([&] {
            EIG_SOL_REAL_ARP_QEP("NS", n, nev, Kc.nz(), Kc.col, Kc.row_p, Kc.val, D.nz(), D.col, D.row_p, D.val, M.nz(),
                                 M.col, M.row_p, M.val, f, s, x, sx, &sweep);
        });
        EXPECT_NE(out.find(" ERROR IN EIG_SOL_REAL_ARP_QEP: THE STIFFNESS MATRIX K IS SINGULAR: THE MODEL IS NOT "
                           "CONSTRAINED AGAINST RIGID-BODY MOTION OR HAS AN UNCONNECTED PART (A MECHANISM). 1 "
                           "UNKNOWN(S) WITHOUT STIFFNESS:\n UNKNOWN "),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("Ritz"), std::string::npos) << out; // stopped before the iteration
        for (double v : f) EXPECT_EQ(v, 0.0);
    }
}

TEST_F(EigenSolver, QuadraticEigenproblemRejectsTooManyModes) {
    ScratchDir dir;
    dir.make_output_folders();
    const Oscillators osc(2);
    std::vector<double> f, s, x, sx;
    const std::string out = expect_stop([&] { osc.solve(3, f, s, x, sx); });
    EXPECT_NE(out.find(" Error with _naupd, info = "), std::string::npos) << out;
    for (double v : f) EXPECT_EQ(v, 0.0); // cleared before the solve
}

} // namespace
} // namespace zuno::test

namespace zuno::test {
namespace {

TEST(QuadraticPair, OneInverseIterationStepRemovesTheOtherModesFromAVector) {
    // A gyroscopic pair of unknowns: M = I, D = [0 -g; g 0], K = diag(k1, k2).
    // det(s^2 I + s D + K) = (s^2 + k1)(s^2 + k2) + g^2 s^2, so s^2 solves
    // t^2 + (k1 + k2 + g^2) t + k1 k2 = 0, and x = (g s, s^2 + k1) is the
    // vector of s (first row: (s^2 + k1) g s - g s (s^2 + k1) = 0).
    const double k1 = 4.0, k2 = 9.0, g = 1.0;
    const double b = k1 + k2 + g * g;
    const double t1 = 0.5 * (-b + std::sqrt(b * b - 4.0 * k1 * k2));
    const double t2 = 0.5 * (-b - std::sqrt(b * b - 4.0 * k1 * k2));
    using C = std::complex<double>;
    const C s1(0.0, std::sqrt(-t1)), s2(0.0, std::sqrt(-t2));
    auto vector_of = [&](C s) { return std::vector<C>{g * s, s * s + k1}; };
    const std::vector<int32_t> row_p = {1, 3, 5}, col = {1, 2, 1, 2};
    const std::vector<double> kv = {k1, 0.0, 0.0, k2}, dv = {0.0, -g, g, 0.0}, mv = {1.0, 0.0, 0.0, 1.0};
    const solver::CrsTerm K{row_p, col, kv}, D{row_p, col, dv}, M{row_p, col, mv};
    // The exact vector of s1 with 1e-3 of the vector of s2 in it.
    const std::vector<C> x1 = vector_of(s1), x2 = vector_of(s2);
    std::vector<double> xr(2), xi(2);
    for (int i = 0; i < 2; ++i) {
        const C v = x1[i] + 1e-3 * x2[i];
        xr[i] = v.real();
        xi[i] = v.imag();
    }
    ASSERT_TRUE(solver::polish_quadratic_pair(2, K, D, M, s1, xr.data(), xi.data()));
    // Parallel to x1: the 2 x 2 determinant of (x, x1) vanishes.
    const C x0(xr[0], xi[0]), xb(xr[1], xi[1]);
    EXPECT_LT(std::abs(x0 * x1[1] - xb * x1[0]), 1e-13 * std::abs(x0) * std::abs(x1[1]));
    // And it is the multiple of x1 nearest the vector v it was given:
    // x1 (x1^H v) / (x1^H x1).
    C x1v(0.0, 0.0);
    double x1x1 = 0.0;
    for (int i = 0; i < 2; ++i) {
        x1v += std::conj(x1[i]) * (x1[i] + 1e-3 * x2[i]);
        x1x1 += std::norm(x1[i]);
    }
    const C c = x1v / x1x1;
    EXPECT_LT(std::abs(x0 - c * x1[0]), 1e-13 * std::abs(x1[0]));
    EXPECT_LT(std::abs(xb - c * x1[1]), 1e-13 * std::abs(x1[1]));
    // At a value that is not an eigenvalue the step still runs; a singular
    // quadratic matrix in every direction (all terms zero) refuses it.
    const std::vector<double> zero = {0.0, 0.0, 0.0, 0.0};
    const solver::CrsTerm Z{row_p, col, zero};
    std::vector<double> yr = {1.0, 2.0}, yi = {0.0, 0.0};
    EXPECT_FALSE(solver::polish_quadratic_pair(2, Z, Z, Z, s1, yr.data(), yi.data()));
    EXPECT_EQ(yr, (std::vector<double>{1.0, 2.0}));
}

} // namespace
} // namespace zuno::test
