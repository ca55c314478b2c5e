// The sparse direct solver layer: SparseLU and the 16-argument calling sequence.
#include "platform/sparse_calling_sequence.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/factor_folder.hpp"
#include "platform/factor_placement.hpp"
#include "platform/factor_threads.hpp"
#include "platform/out_of_core_cholesky.hpp"
#include "platform/solver_handle.hpp"
#include "platform/sparse_cholesky.hpp"
#include "platform/sparse_pattern.hpp"
#include "scoped_env.hpp"
#include "test_util.hpp"

using zuno::platform::sparse_solver_phase;
using zuno::platform::SparseLU;
using zuno::platform::SparseOp;
using zuno::platform::SparseOrdering;
namespace err = zuno::platform::sparse_error;
using cplx = std::complex<double>;

namespace {

// A matrix in compressed rows, indices from 1, both triangles, diagonal present.
template <class T>
struct Csr {
    int n = 0;
    std::vector<int> ia, ja;
    std::vector<T> a;
};

// Row-major dense n x n -> compressed rows of its non-zeros plus the diagonal.
template <class T>
Csr<T> to_csr(int n, const std::vector<T>& dense) {
    Csr<T> m;
    m.n = n;
    m.ia.push_back(1);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const T v = dense[static_cast<std::size_t>(r * n + c)];
            if (v != T(0) || r == c) {
                m.ja.push_back(c + 1);
                m.a.push_back(v);
            }
        }
        m.ia.push_back(static_cast<int>(m.ja.size()) + 1);
    }
    return m;
}

// Dense solve by Gaussian elimination with partial pivoting (row-major A).
template <class T>
std::vector<T> dense_solve(int n, std::vector<T> A, std::vector<T> b) {
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int r = k + 1; r < n; ++r)
            if (std::abs(A[r * n + k]) > std::abs(A[p * n + k])) p = r;
        if (p != k) {
            for (int c = 0; c < n; ++c) std::swap(A[k * n + c], A[p * n + c]);
            std::swap(b[k], b[p]);
        }
        for (int r = k + 1; r < n; ++r) {
            const T f = A[r * n + k] / A[k * n + k];
            for (int c = k; c < n; ++c) A[r * n + c] -= f * A[k * n + c];
            b[r] -= f * b[k];
        }
    }
    std::vector<T> x(n);
    for (int r = n - 1; r >= 0; --r) {
        T s = b[r];
        for (int c = r + 1; c < n; ++c) s -= A[r * n + c] * x[c];
        x[r] = s / A[r * n + r];
    }
    return x;
}

template <class T>
std::vector<T> transpose(int n, const std::vector<T>& A) {
    std::vector<T> t(A.size());
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) t[c * n + r] = A[r * n + c];
    return t;
}

// Random sparse, strictly diagonally dominant, unsymmetric (pattern and values).
template <class T>
std::vector<T> random_sparse(int n, unsigned seed, double fill) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0), pick(0.0, 1.0);
    std::vector<T> A(static_cast<std::size_t>(n * n), T(0));
    for (int r = 0; r < n; ++r) {
        double off = 0.0;
        for (int c = 0; c < n; ++c) {
            if (c == r || pick(gen) > fill) continue;
            T v;
            if constexpr (std::is_same_v<T, cplx>) v = T(u(gen), u(gen));
            else v = u(gen);
            A[r * n + c] = v;
            off += std::abs(v);
        }
        if constexpr (std::is_same_v<T, cplx>) A[r * n + r] = T(off + 1.0 + pick(gen), u(gen));
        else A[r * n + r] = off + 1.0 + pick(gen);
    }
    return A;
}

template <class T>
double max_rel_diff(const std::vector<T>& x, const std::vector<T>& y) {
    double num = 0.0, den = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        num = std::max(num, std::abs(x[i] - y[i]));
        den = std::max(den, std::abs(y[i]));
    }
    return num / den;
}

// The calling sequence with the settings the program's solvers use.
struct Solver {
    void* pt[64] = {};
    int iparm[64] = {};
    int maxfct = 1, mnum = 1, mtype = 11, msglvl = 0, perm = 0;

    explicit Solver(int type = 11) : mtype(type) {
        iparm[0] = 1;
        iparm[1] = 2;
        iparm[7] = 2;
        iparm[9] = 13;
        iparm[10] = 1;
        iparm[12] = 1;
        iparm[17] = -1;
        iparm[18] = -1;
    }
    ~Solver() { call(-1, 0, nullptr, nullptr, nullptr, 1, nullptr, nullptr); }
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    int call(int phase, int n, const void* a, const int* ia, const int* ja, int nrhs, void* b, void* x) {
        int error = 12345;
        sparse_solver_phase(pt, &maxfct, &mnum, &mtype, &phase, &n, a, ia, ja, &perm, &nrhs, iparm, &msglvl, b, x,
                            &error);
        return error;
    }
    template <class T>
    int run(int phase, Csr<T>& m, int nrhs, T* b, T* x) {
        return call(phase, m.n, m.a.data(), m.ia.data(), m.ja.data(), nrhs, b, x);
    }
    bool handle_is_zero() const {
        for (void* p : pt)
            if (p != nullptr) return false;
        return true;
    }
};

// The discrete 1-D Laplacian tridiag(-1, 2, -1) of order n in compressed rows.
Csr<double> laplacian_1d(int n) {
    Csr<double> m;
    m.n = n;
    m.ia.push_back(1);
    for (int r = 1; r <= n; ++r) {
        if (r > 1) {
            m.ja.push_back(r - 1);
            m.a.push_back(-1.0);
        }
        m.ja.push_back(r);
        m.a.push_back(2.0);
        if (r < n) {
            m.ja.push_back(r + 1);
            m.a.push_back(-1.0);
        }
        m.ia.push_back(static_cast<int>(m.ja.size()) + 1);
    }
    return m;
}

} // namespace

// ---------------------------------------------------------------------------
// Real unsymmetric systems
// ---------------------------------------------------------------------------

TEST(SparseSolver, RandomRealSystemsMatchDenseSolution) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const int n = 50;
        const auto A = random_sparse<double>(n, seed, 0.1);
        auto m = to_csr(n, A);
        std::vector<double> b(n);
        for (int i = 0; i < n; ++i) b[i] = std::sin(1.0 + i) + 0.1 * seed;
        const auto expected = dense_solve(n, A, b);
        const auto m_copy = m;
        const auto b_copy = b;

        Solver s;
        std::vector<double> x(n, 0.0);
        ASSERT_EQ(s.run(11, m, 1, b.data(), x.data()), err::ok);
        ASSERT_EQ(s.run(22, m, 1, b.data(), x.data()), err::ok);
        ASSERT_EQ(s.run(33, m, 1, b.data(), x.data()), err::ok);
        EXPECT_LT(max_rel_diff(x, expected), 1e-13) << "seed " << seed;
        // b and the matrix arrays are unchanged.
        EXPECT_EQ(b, b_copy);
        EXPECT_EQ(m.ia, m_copy.ia);
        EXPECT_EQ(m.ja, m_copy.ja);
        EXPECT_EQ(m.a, m_copy.a);
        // Requested statistics are reported.
        EXPECT_GE(s.iparm[17], static_cast<int>(m.a.size()) - n);
        EXPECT_GE(s.iparm[6], 0);
    }
}

TEST(SparseSolver, LargeLaplacianWithKnownSolution) {
    const int n = 10000;
    auto m = laplacian_1d(n);
    // x_i = i (n + 1 - i) gives b = 2 everywhere (exact in floating point).
    std::vector<double> b(n, 2.0), x(n, 0.0), exact(n);
    for (int i = 1; i <= n; ++i) exact[i - 1] = static_cast<double>(i) * (n + 1 - i);
    Solver s;
    ASSERT_EQ(s.run(13, m, 1, b.data(), x.data()), err::ok);
    EXPECT_LT(max_rel_diff(x, exact), 1e-10);
    // Tridiagonal: no fill beyond the pattern is needed.
    EXPECT_LE(s.iparm[17], 3 * n);
}

TEST(SparseSolver, SolvesTheStoredMatrixNotItsTranspose) {
    // A = [1 2 0; 0 1 3; 4 0 1], x = (1, 2, 3): A x = (5, 11, 7), A^T x = (13, 4, 9).
    Csr<double> m{3, {1, 3, 5, 7}, {1, 2, 2, 3, 1, 3}, {1, 2, 1, 3, 4, 1}};
    const std::vector<double> expect{1, 2, 3};
    {
        Solver s;
        std::vector<double> b{5, 11, 7}, x(3);
        ASSERT_EQ(s.run(13, m, 1, b.data(), x.data()), err::ok);
        EXPECT_LT(max_rel_diff(x, expect), 1e-15);
        // The transposed solve of the parameter array (entry 12 = 2) on the same factors.
        s.iparm[11] = 2;
        std::vector<double> bt{13, 4, 9}, xt(3);
        ASSERT_EQ(s.run(33, m, 1, bt.data(), xt.data()), err::ok);
        EXPECT_LT(max_rel_diff(xt, expect), 1e-15);
    }
    SparseLU lu;
    ASSERT_EQ(lu.factorize(3, m.ia.data(), m.ja.data(), m.a.data()), err::ok);
    std::vector<double> b{5, 11, 7}, x;
    ASSERT_EQ(lu.solve(b, x), err::ok);
    EXPECT_LT(max_rel_diff(x, expect), 1e-15);
    std::vector<double> bt{13, 4, 9}, xt;
    ASSERT_EQ(lu.solve(bt, xt, SparseOp::transpose), err::ok);
    EXPECT_LT(max_rel_diff(xt, expect), 1e-15);
}

TEST(SparseSolver, SeveralRightHandSidesMatchSingleSolves) {
    const int n = 40;
    const auto A = random_sparse<double>(n, 7, 0.15);
    auto m = to_csr(n, A);
    const int nrhs = 3;
    std::vector<double> b(static_cast<std::size_t>(n * nrhs)), x(b.size(), 0.0);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::cos(0.3 * static_cast<double>(i));
    Solver s;
    ASSERT_EQ(s.run(13, m, nrhs, b.data(), x.data()), err::ok);
    for (int k = 0; k < nrhs; ++k) {
        std::vector<double> bk(b.begin() + k * n, b.begin() + (k + 1) * n);
        std::vector<double> xk(x.begin() + k * n, x.begin() + (k + 1) * n);
        EXPECT_LT(max_rel_diff(xk, dense_solve(n, A, bk)), 1e-13) << "column " << k;
    }
}

TEST(SparseSolver, FactorOnceSolveMany) {
    const int n = 60;
    const auto A = random_sparse<double>(n, 11, 0.08);
    auto m = to_csr(n, A);
    Solver s;
    std::vector<double> dummy(n);
    ASSERT_EQ(s.run(12, m, 1, dummy.data(), dummy.data()), err::ok);
    for (int step = 0; step < 100; ++step) {
        std::vector<double> b(n), x(n, 0.0);
        for (int i = 0; i < n; ++i) b[i] = std::sin(0.1 * step + i);
        ASSERT_EQ(s.run(33, m, 1, b.data(), x.data()), err::ok);
        ASSERT_LT(max_rel_diff(x, dense_solve(n, A, b)), 1e-13) << "step " << step;
    }
    // The solution may overwrite b (entry 6 = 1).
    s.iparm[5] = 1;
    std::vector<double> b(n, 1.0);
    const auto expected = dense_solve(n, A, b);
    ASSERT_EQ(s.run<double>(33, m, 1, b.data(), nullptr), err::ok);
    EXPECT_LT(max_rel_diff(b, expected), 1e-13);
}

TEST(SparseSolver, RefactorWithNewValuesOnTheSamePattern) {
    const int n = 30;
    auto A = random_sparse<double>(n, 5, 0.2);
    auto m = to_csr(n, A);
    Solver s;
    std::vector<double> b(n, 1.0), x(n);
    ASSERT_EQ(s.run(13, m, 1, b.data(), x.data()), err::ok);
    // Change the values only (scale the diagonal), refactor with phase 23.
    for (int r = 0; r < n; ++r) A[r * n + r] *= 3.0;
    auto m2 = to_csr(n, A);
    ASSERT_EQ(m2.ja, m.ja);
    ASSERT_EQ(s.run(23, m2, 1, b.data(), x.data()), err::ok);
    EXPECT_LT(max_rel_diff(x, dense_solve(n, A, b)), 1e-13);
    // A phase 22 whose pattern differs from the analysed one is refused.
    auto lap = laplacian_1d(5);
    ASSERT_EQ(s.run(11, lap, 1, b.data(), x.data()), err::ok);
    auto moved = lap;
    moved.ja[1] = 3; // row 1: (1, 2) becomes (1, 3), same number of entries
    EXPECT_EQ(s.run(22, moved, 1, b.data(), x.data()), err::inconsistent);
    EXPECT_EQ(s.run(22, lap, 1, b.data(), x.data()), err::ok);
}

// ---------------------------------------------------------------------------
// Complex systems
// ---------------------------------------------------------------------------

TEST(SparseSolver, ComplexSystemsInterleavedAndSplit) {
    const int n = 35;
    const auto A = random_sparse<cplx>(n, 21, 0.12);
    auto m = to_csr(n, A);
    std::vector<cplx> b(n);
    for (int i = 0; i < n; ++i) b[i] = cplx(std::sin(1.0 + i), std::cos(2.0 * i));
    const auto expected = dense_solve(n, A, b);

    // Calling sequence, values interleaved (real, imaginary) as the Fortran complex type.
    Solver s(13);
    std::vector<cplx> x(n);
    ASSERT_EQ(s.run(13, m, 1, b.data(), x.data()), err::ok);
    EXPECT_LT(max_rel_diff(x, expected), 1e-13);

    // A^T x = b (entry 12 = 2) and A^H x = b (entry 12 = 1) on the same factors.
    const auto At = transpose(n, A);
    auto Ah = At;
    for (auto& v : Ah) v = std::conj(v);
    s.iparm[11] = 2;
    ASSERT_EQ(s.run(33, m, 1, b.data(), x.data()), err::ok);
    EXPECT_LT(max_rel_diff(x, dense_solve(n, At, b)), 1e-13);
    s.iparm[11] = 1;
    ASSERT_EQ(s.run(33, m, 1, b.data(), x.data()), err::ok);
    EXPECT_LT(max_rel_diff(x, dense_solve(n, Ah, b)), 1e-13);

    // SparseLU with split real and imaginary arrays.
    std::vector<double> are(m.a.size()), aim(m.a.size()), bre(n), bim(n), xre(n), xim(n);
    for (std::size_t k = 0; k < m.a.size(); ++k) {
        are[k] = m.a[k].real();
        aim[k] = m.a[k].imag();
    }
    for (int i = 0; i < n; ++i) {
        bre[i] = b[i].real();
        bim[i] = b[i].imag();
    }
    SparseLU lu;
    ASSERT_EQ(lu.analyse(n, m.ia.data(), m.ja.data(), true), err::ok);
    ASSERT_EQ(lu.factor(are.data(), aim.data()), err::ok);
    ASSERT_EQ(lu.solve(bre.data(), bim.data(), xre.data(), xim.data()), err::ok);
    std::vector<cplx> xs(n);
    for (int i = 0; i < n; ++i) xs[i] = cplx(xre[i], xim[i]);
    EXPECT_LT(max_rel_diff(xs, expected), 1e-13);
    // A real solve on complex factors is refused.
    EXPECT_EQ(lu.solve(bre.data(), xre.data()), err::inconsistent);
}

TEST(SparseSolver, ComplexWithZeroImaginaryPartIsTheRealSolution) {
    const int n = 25;
    const auto Ar = random_sparse<double>(n, 31, 0.2);
    std::vector<cplx> A(Ar.begin(), Ar.end());
    auto m = to_csr(n, A);
    // b = c * r with a complex factor c: the solution is c times the real one.
    const cplx c(1.54e11, 8.9e11);
    std::vector<double> r(n);
    std::vector<cplx> b(n), x(n);
    for (int i = 0; i < n; ++i) {
        r[i] = 1.0 + 0.1 * i;
        b[i] = c * r[i];
    }
    Solver s(13);
    ASSERT_EQ(s.run(13, m, 1, b.data(), x.data()), err::ok);
    const auto y = dense_solve(n, Ar, r);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(x[i].real(), 1.54e11 * y[i], 1e-12 * 1e12 * std::abs(y[i]) + 1e-3);
        EXPECT_NEAR(x[i].imag() / x[i].real(), 8.9 / 1.54, 1e-12);
    }
}

TEST(SparseSolver, ComplexSeveralRightHandSides) {
    const int n = 20, nrhs = 2;
    const auto A = random_sparse<cplx>(n, 41, 0.2);
    auto m = to_csr(n, A);
    std::vector<cplx> b(n * nrhs), x(n * nrhs);
    for (int i = 0; i < n * nrhs; ++i) b[i] = cplx(i % 7, -i % 5);
    Solver s(13);
    ASSERT_EQ(s.run(13, m, nrhs, b.data(), x.data()), err::ok);
    for (int k = 0; k < nrhs; ++k) {
        std::vector<cplx> bk(b.begin() + k * n, b.begin() + (k + 1) * n);
        std::vector<cplx> xk(x.begin() + k * n, x.begin() + (k + 1) * n);
        EXPECT_LT(max_rel_diff(xk, dense_solve(n, A, bk)), 1e-13);
    }
}

// ---------------------------------------------------------------------------
// Failures and handle life
// ---------------------------------------------------------------------------

TEST(SparseSolver, SingularMatrixGivesZeroPivotError) {
    struct Case {
        const char* what;
        Csr<double> m;
    };
    const std::vector<Case> cases{
        {"zero row and column", {3, {1, 2, 3, 4}, {1, 2, 3}, {1.0, 0.0, 2.0}}},
        {"two equal rows", {3, {1, 3, 5, 7}, {1, 2, 1, 2, 2, 3}, {1.0, 2.0, 1.0, 2.0, 0.0, 1.0}}},
        {"free-floating spring", {2, {1, 3, 5}, {1, 2, 1, 2}, {1.0, -1.0, -1.0, 1.0}}},
    };
    for (auto c : cases) {
        Solver s;
        std::vector<double> b(c.m.n, 1.0), x(c.m.n, 7.0);
        ASSERT_EQ(s.run(11, c.m, 1, b.data(), x.data()), err::ok) << c.what;
        EXPECT_EQ(s.run(22, c.m, 1, b.data(), x.data()), err::zero_pivot) << c.what;
        // No solve after a failed factorisation, and no success either.
        EXPECT_EQ(s.run(33, c.m, 1, b.data(), x.data()), err::zero_pivot) << c.what;
        EXPECT_EQ(x, std::vector<double>(c.m.n, 7.0)) << c.what;
        EXPECT_EQ(s.run(-1, c.m, 1, b.data(), x.data()), err::ok);
        EXPECT_TRUE(s.handle_is_zero());
        SparseLU lu;
        EXPECT_EQ(lu.factorize(c.m.n, c.m.ia.data(), c.m.ja.data(), c.m.a.data()), err::zero_pivot) << c.what;
        EXPECT_FALSE(lu.factored());
    }
    // A complex singular matrix too.
    Csr<cplx> mc{2, {1, 3, 5}, {1, 2, 1, 2}, {cplx(1, 1), cplx(2, 2), cplx(1, 1), cplx(2, 2)}};
    Solver s(13);
    std::vector<cplx> b(2, 1.0), x(2);
    EXPECT_EQ(s.run(13, mc, 1, b.data(), x.data()), err::zero_pivot);
}

TEST(SparseSolver, NonFiniteValuesAreRefused) {
    auto m = laplacian_1d(5);
    m.a[4] = std::nan("");
    SparseLU lu;
    EXPECT_EQ(lu.factorize(5, m.ia.data(), m.ja.data(), m.a.data()), err::zero_pivot);
    m.a[4] = INFINITY;
    Solver s;
    std::vector<double> b(5, 1.0), x(5);
    EXPECT_EQ(s.run(13, m, 1, b.data(), x.data()), err::zero_pivot);
}

TEST(SparseSolver, InconsistentInputIsRefused) {
    const auto good = laplacian_1d(4); // ia {1,3,6,9,11}
    struct Case {
        const char* what;
        Csr<double> m;
    };
    auto with = [&](auto change) {
        auto m = good;
        change(m);
        return m;
    };
    const std::vector<Case> cases{
        {"row starts do not begin at 1", with([](Csr<double>& m) {
             for (auto& v : m.ia) --v;
         })},
        {"decreasing row starts", with([](Csr<double>& m) { m.ia[2] = 2; })},
        {"column out of range", with([](Csr<double>& m) { m.ja.back() = 5; })},
        {"column zero", with([](Csr<double>& m) { m.ja[0] = 0; })},
        {"columns not ascending", with([](Csr<double>& m) { std::swap(m.ja[2], m.ja[3]); })},
        {"repeated column", with([](Csr<double>& m) { m.ja[3] = m.ja[2]; })},
        {"order zero", with([](Csr<double>& m) {
             m.n = 0;
             m.ia = {1};
         })},
    };
    for (auto c : cases) {
        Solver s;
        std::vector<double> b(4, 1.0), x(4, 0.0);
        EXPECT_EQ(s.run(11, c.m, 1, b.data(), x.data()), err::inconsistent) << c.what;
        SparseLU lu;
        EXPECT_EQ(lu.analyse(c.m.n, c.m.ia.data(), c.m.ja.data()), err::inconsistent) << c.what;
    }

    auto m = good;
    std::vector<double> b(4, 1.0), x(4, 0.0);
    {
        Solver s; // phases out of order
        EXPECT_EQ(s.run(22, m, 1, b.data(), x.data()), err::inconsistent);
        EXPECT_EQ(s.run(33, m, 1, b.data(), x.data()), err::inconsistent);
        ASSERT_EQ(s.run(11, m, 1, b.data(), x.data()), err::ok);
        EXPECT_EQ(s.run(33, m, 1, b.data(), x.data()), err::inconsistent);
        ASSERT_EQ(s.run(22, m, 1, b.data(), x.data()), err::ok);
        EXPECT_EQ(s.run(33, m, 0, b.data(), x.data()), err::inconsistent) << "no right-hand side";
        EXPECT_EQ(s.call(33, 4, m.a.data(), m.ia.data(), m.ja.data(), 1, b.data(), nullptr), err::inconsistent);
        EXPECT_EQ(s.run(33, m, 1, b.data(), x.data()), err::ok);
        EXPECT_EQ(s.call(33, 5, m.a.data(), m.ia.data(), m.ja.data(), 1, b.data(), x.data()), err::inconsistent)
            << "order differs from the analysed one";
    }
    struct Setting {
        const char* what;
        int mtype, maxfct, mnum, phase, iparm_index, iparm_value;
    };
    const std::vector<Setting> settings{
        {"symmetric type", 2, 1, 1, 11, 0, 1},      {"symmetric indefinite type", -2, 1, 1, 11, 0, 1},
        {"two factorisations", 11, 2, 1, 11, 0, 1}, {"matrix number 2", 11, 1, 2, 11, 0, 1},
        {"unknown phase", 11, 1, 1, 44, 0, 1},      {"partial solve", 11, 1, 1, 331, 0, 1},
        {"user permutation", 11, 1, 1, 11, 4, 1},   {"unknown transposition", 11, 1, 1, 13, 11, 5},
    };
    for (const auto& c : settings) {
        Solver s(c.mtype);
        s.maxfct = c.maxfct;
        s.mnum = c.mnum;
        s.iparm[c.iparm_index] = c.iparm_value;
        EXPECT_EQ(s.run(c.phase, m, 1, b.data(), x.data()), err::inconsistent) << c.what;
    }
    // A handle that this layer did not fill is not touched.
    Solver s;
    s.pt[0] = &m;
    EXPECT_EQ(s.run(11, m, 1, b.data(), x.data()), err::inconsistent);
    EXPECT_EQ(s.run(-1, m, 1, b.data(), x.data()), err::inconsistent);
    s.pt[0] = nullptr;
    // Null arguments never crash.
    int error = 0, phase = 13;
    sparse_solver_phase(static_cast<void**>(nullptr), nullptr, nullptr, nullptr, &phase, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &error);
    EXPECT_EQ(error, err::inconsistent);
    EXPECT_EQ(s.call(13, 4, nullptr, m.ia.data(), m.ja.data(), 1, b.data(), x.data()), err::inconsistent);
}

TEST(SparseSolver, ReleaseThenReuseTheHandle) {
    Solver s;
    auto m = laplacian_1d(8);
    std::vector<double> b(8, 2.0), x(8);
    ASSERT_EQ(s.run(13, m, 1, b.data(), x.data()), err::ok);
    EXPECT_FALSE(s.handle_is_zero());
    ASSERT_EQ(s.run(-1, m, 1, b.data(), x.data()), err::ok);
    EXPECT_TRUE(s.handle_is_zero());
    // A solve after the release is refused, not answered from freed memory.
    EXPECT_EQ(s.run(33, m, 1, b.data(), x.data()), err::inconsistent);
    // The same handle serves a new matrix of another order and type.
    const int n = 12;
    const auto A = random_sparse<cplx>(n, 3, 0.3);
    auto mc = to_csr(n, A);
    std::vector<cplx> bc(n, cplx(1, -1)), xc(n);
    s.mtype = 13;
    ASSERT_EQ(s.run(13, mc, 1, bc.data(), xc.data()), err::ok);
    EXPECT_LT(max_rel_diff(xc, dense_solve(n, A, bc)), 1e-13);
    // Phase 0 frees the factors and keeps the analysis: a new factorisation follows.
    ASSERT_EQ(s.run(0, mc, 1, bc.data(), xc.data()), err::ok);
    EXPECT_EQ(s.run(33, mc, 1, bc.data(), xc.data()), err::inconsistent);
    ASSERT_EQ(s.run(23, mc, 1, bc.data(), xc.data()), err::ok);
    EXPECT_LT(max_rel_diff(xc, dense_solve(n, A, bc)), 1e-13);
    // Phase 11 on a live handle starts over without leaking (the sanitizer build checks).
    s.mtype = 11;
    ASSERT_EQ(s.run(13, m, 1, b.data(), x.data()), err::ok);
    // Releasing twice is harmless.
    EXPECT_EQ(s.run(-1, m, 1, b.data(), x.data()), err::ok);
    EXPECT_EQ(s.run(-1, m, 1, b.data(), x.data()), err::ok);
}

TEST(SparseSolver, SixtyFourBitHandleZeroBasedIndicesAndDefaults) {
    // x = (1, 2, 3) for A = [1 2 0; 0 1 3; 4 0 1] with indices from 0 (entry 35 = 1).
    std::vector<int> ia{0, 2, 4, 6}, ja{0, 1, 1, 2, 0, 2};
    std::vector<double> a{1, 2, 1, 3, 4, 1}, b{5, 11, 7}, x(3);
    std::int64_t pt[64] = {};
    int iparm[64] = {};
    iparm[0] = 1;
    iparm[34] = 1;
    int maxfct = 1, mnum = 1, mtype = 11, phase = 13, n = 3, nrhs = 1, msglvl = 0, error = -99, perm = 0;
    sparse_solver_phase(pt, &maxfct, &mnum, &mtype, &phase, &n, a.data(), ia.data(), ja.data(), &perm, &nrhs, iparm,
                        &msglvl, b.data(), x.data(), &error);
    ASSERT_EQ(error, err::ok);
    EXPECT_LT(max_rel_diff(x, std::vector<double>{1, 2, 3}), 1e-15);
    phase = -1;
    sparse_solver_phase(pt, &maxfct, &mnum, &mtype, &phase, &n, a.data(), ia.data(), ja.data(), &perm, &nrhs, iparm,
                        &msglvl, b.data(), x.data(), &error);
    EXPECT_EQ(error, err::ok);
    for (auto v : pt) EXPECT_EQ(v, 0);
    // iparm(1) = 0: every other entry is ignored and the defaults (indices from 1) apply.
    std::vector<int> ia1{1, 3, 5, 7}, ja1{1, 2, 2, 3, 1, 3};
    int defaults[64] = {};
    defaults[34] = 1; // ignored
    phase = 13;
    sparse_solver_phase(pt, &maxfct, &mnum, &mtype, &phase, &n, a.data(), ia1.data(), ja1.data(), &perm, &nrhs,
                        defaults, &msglvl, b.data(), x.data(), &error);
    ASSERT_EQ(error, err::ok);
    EXPECT_LT(max_rel_diff(x, std::vector<double>{1, 2, 3}), 1e-15);
    phase = -1;
    sparse_solver_phase(pt, &maxfct, &mnum, &mtype, &phase, &n, a.data(), ia1.data(), ja1.data(), &perm, &nrhs,
                        defaults, &msglvl, b.data(), x.data(), &error);
}

TEST(SparseSolver, SilentAtMessageLevelZero) {
    auto m = laplacian_1d(20);
    std::vector<double> b(20, 1.0), x(20);
    testing::internal::CaptureStdout();
    {
        Solver s;
        s.run(13, m, 1, b.data(), x.data());
        s.run(33, m, 1, b.data(), x.data());
    }
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(SparseSolver, OrderingsGiveTheSameSolution) {
    // A 2-D five-point Laplacian (40 x 40 grid) with a skew term: unsymmetric values.
    const int g = 40, n = g * g;
    Csr<double> m;
    m.n = n;
    m.ia.push_back(1);
    for (int r = 0; r < n; ++r) {
        const int i = r % g, j = r / g;
        auto put = [&](int c, double v) {
            m.ja.push_back(c + 1);
            m.a.push_back(v);
        };
        if (j > 0) put(r - g, -1.0);
        if (i > 0) put(r - 1, -1.2);
        put(r, 4.0);
        if (i < g - 1) put(r + 1, -0.8);
        if (j < g - 1) put(r + g, -1.0);
        m.ia.push_back(static_cast<int>(m.ja.size()) + 1);
    }
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i) b[i] = std::sin(0.01 * i);
    std::vector<std::vector<double>> solutions;
    for (auto ordering : {SparseOrdering::amd, SparseOrdering::metis, SparseOrdering::automatic}) {
        SparseLU lu;
        lu.set_ordering(ordering);
        ASSERT_EQ(lu.analyse(n, m.ia.data(), m.ja.data()), err::ok);
        ASSERT_EQ(lu.factor(m.a.data()), err::ok);
        std::vector<double> x;
        ASSERT_EQ(lu.solve(b, x), err::ok);
        // Residual of the stored matrix.
        double res = 0.0;
        for (int r = 0; r < n; ++r) {
            double s = -b[r];
            for (int k = m.ia[r] - 1; k < m.ia[r + 1] - 1; ++k) s += m.a[k] * x[m.ja[k] - 1];
            res = std::max(res, std::abs(s));
        }
        EXPECT_LT(res, 1e-12);
        solutions.push_back(x);
    }
    EXPECT_LT(max_rel_diff(solutions[0], solutions[1]), 1e-12);
    EXPECT_LT(max_rel_diff(solutions[0], solutions[2]), 1e-12);
}

TEST(SparseSolver, SparseLUMovesOwnership) {
    auto m = laplacian_1d(6);
    SparseLU a;
    ASSERT_EQ(a.factorize(6, m.ia.data(), m.ja.data(), m.a.data()), err::ok);
    SparseLU b(std::move(a));
    EXPECT_FALSE(a.factored());
    EXPECT_TRUE(b.factored());
    std::vector<double> rhs(6, 2.0), x;
    EXPECT_EQ(a.solve(rhs, x), err::inconsistent);
    ASSERT_EQ(b.solve(rhs, x), err::ok);
    EXPECT_NEAR(x[0], 6.0, 1e-13); // x_i = i (7 - i)
    SparseLU c;
    c = std::move(b);
    ASSERT_EQ(c.solve(rhs, x), err::ok);
    EXPECT_NEAR(x[2], 12.0, 1e-13);
    ASSERT_FALSE(c.pivots().empty());
    c.release();
    EXPECT_FALSE(c.analysed());
    EXPECT_EQ(c.solve(rhs, x), err::inconsistent);
    // Released means given back, not only emptied.
    EXPECT_EQ(c.pivots().capacity(), 0u);
    EXPECT_EQ(c.diagonal().capacity(), 0u);
}

TEST(SparseSolver, ValuesAtTheAnalysisGiveTheSymmetricStrategyAndASmallerFactor) {
    // A 3-D seven-point Laplacian (10^3 grid): symmetric in value. From the
    // pattern alone the library takes its unsymmetric strategy; with the
    // values it sees the symmetry and orders for a Cholesky-like factor.
    const int g = 10, n = g * g * g;
    Csr<double> m;
    m.n = n;
    m.ia.push_back(1);
    for (int r = 0; r < n; ++r) {
        const int i = r % g, j = (r / g) % g, k = r / (g * g);
        auto put = [&](int c, double v) {
            m.ja.push_back(c + 1);
            m.a.push_back(v);
        };
        if (k > 0) put(r - g * g, -1.0);
        if (j > 0) put(r - g, -1.0);
        if (i > 0) put(r - 1, -1.0);
        put(r, 6.5);
        if (i < g - 1) put(r + 1, -1.0);
        if (j < g - 1) put(r + g, -1.0);
        if (k < g - 1) put(r + g * g, -1.0);
        m.ia.push_back(static_cast<int>(m.ja.size()) + 1);
    }
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i) b[i] = std::cos(0.003 * i);
    SparseLU pattern_only, with_values;
    ASSERT_EQ(pattern_only.analyse(n, m.ia.data(), m.ja.data()), err::ok);
    ASSERT_EQ(with_values.analyse(n, m.ia.data(), m.ja.data(), false, 1, m.a.data()), err::ok);
    ASSERT_EQ(pattern_only.factor(m.a.data()), err::ok);
    ASSERT_EQ(with_values.factor(m.a.data()), err::ok);
    EXPECT_LT(with_values.factor_nonzeros(), pattern_only.factor_nonzeros());
    std::vector<double> x1, x2;
    ASSERT_EQ(pattern_only.solve(b, x1), err::ok);
    ASSERT_EQ(with_values.solve(b, x2), err::ok);
    EXPECT_LT(max_rel_diff(x2, x1), 1e-12);
}

// ---------------------------------------------------------------------------
// Symmetric positive-definite systems (type 2, upper triangle) and pivots
// ---------------------------------------------------------------------------

namespace {

// Random sparse symmetric positive-definite matrix (row-major dense).
std::vector<double> random_spd(int n, unsigned seed, double fill) {
    std::vector<double> A = random_sparse<double>(n, seed, fill);
    std::vector<double> S(A.size());
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) S[r * n + c] = 0.5 * (A[r * n + c] + A[c * n + r]);
    for (int r = 0; r < n; ++r) {
        double off = 0.0;
        for (int c = 0; c < n; ++c)
            if (c != r) off += std::abs(S[r * n + c]);
        S[r * n + r] = off + 1.0 + 0.01 * r; // strictly dominant: positive definite
    }
    return S;
}

// The upper triangle (diagonal included) of a dense matrix in compressed rows.
Csr<double> upper_triangle(int n, const std::vector<double>& dense) {
    Csr<double> m;
    m.n = n;
    m.ia.push_back(1);
    for (int r = 0; r < n; ++r) {
        for (int c = r; c < n; ++c)
            if (dense[r * n + c] != 0.0 || r == c) {
                m.ja.push_back(c + 1);
                m.a.push_back(dense[r * n + c]);
            }
        m.ia.push_back(static_cast<int>(m.ja.size()) + 1);
    }
    return m;
}

// log|det| of a dense matrix by elimination with partial pivoting.
double log_abs_det(int n, std::vector<double> A) {
    double s = 0.0;
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int r = k + 1; r < n; ++r)
            if (std::abs(A[r * n + k]) > std::abs(A[p * n + k])) p = r;
        for (int c = 0; c < n; ++c) std::swap(A[k * n + c], A[p * n + c]);
        s += std::log(std::abs(A[k * n + k]));
        for (int r = k + 1; r < n; ++r) {
            const double f = A[r * n + k] / A[k * n + k];
            for (int c = k; c < n; ++c) A[r * n + c] -= f * A[k * n + c];
        }
    }
    return s;
}

} // namespace

namespace {

/// A chain of springs of stiffnesses 2^-11 to 2^11, each unknown also coupled
/// to the one five further on, as its upper triangle from 1 (both triangles
/// for the LU): ill-conditioned enough that a solve takes refinement steps.
Csr<double> spring_chain(int n, bool upper_only) {
    std::vector<double> dense(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) {
        const double k = std::ldexp(1.0, (i * 7) % 23 - 11);
        dense[static_cast<std::size_t>(i) * n + i] += 1.0;
        for (const int d : {1, 5})
            if (i + d < n) {
                const std::size_t ij = static_cast<std::size_t>(i) * n + i + d,
                                  ji = static_cast<std::size_t>(i + d) * n + i;
                dense[ij] = dense[ji] = -k / d;
                dense[static_cast<std::size_t>(i) * n + i] += k / d;
                dense[static_cast<std::size_t>(i + d) * n + i + d] += k / d;
            }
    }
    return upper_only ? upper_triangle(n, dense) : to_csr(n, dense);
}

/// Analyses and factorises `m` with factorisation `f` (its factor files, for
/// the out-of-core one, in `folder`); its error code.
int analyse_and_factor(SparseLU& f, const Csr<double>& m, const std::string&) {
    return f.factorize(m.n, m.ia.data(), m.ja.data(), m.a.data());
}
int analyse_and_factor(zuno::platform::SparseCholesky& f, const Csr<double>& m, const std::string&) {
    const int code = f.analyse(m.n, m.ia.data(), m.ja.data(), 1);
    return code != err::ok ? code : f.factor(m.a.data());
}
int analyse_and_factor(zuno::platform::OutOfCoreCholesky& f, const Csr<double>& m, const std::string& folder) {
    std::vector<int> order(static_cast<std::size_t>(m.n));
    for (int i = 0; i < m.n; ++i) order[static_cast<std::size_t>(i)] = i;
    const int code = f.analyse(m.n, m.ia.data(), m.ja.data(), 1, order, folder);
    return code != err::ok ? code : f.factor(m.a.data());
}

/// The solution of f for b, and the refinement steps it took.
template <class F>
std::pair<std::vector<double>, int> solved(F& f, const std::vector<double>& b) {
    std::vector<double> x(b.size(), 0.0);
    EXPECT_EQ(f.solve(b.data(), x.data(), 1), err::ok);
    return {x, f.refinement_steps_taken()};
}

template <class F>
struct FactorisationMoves : testing::Test {};
using Factorisations = testing::Types<SparseLU, zuno::platform::SparseCholesky, zuno::platform::OutOfCoreCholesky>;
TYPED_TEST_SUITE(FactorisationMoves, Factorisations);

} // namespace

// A factorisation moved, by construction or by assignment, solves as it did
// before the move, with the refinement it was told before it; the source is
// left as new, and the destination's own factorisation is freed.
TYPED_TEST(FactorisationMoves, TheDestinationSolvesWithTheSourcesSettingsAndTheSourceIsAsNew) {
    using F = TypeParam;
    constexpr bool upper = !std::is_same_v<F, SparseLU>;
    const Csr<double> m = spring_chain(240, upper);
    std::vector<double> b(240);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(0.37 * static_cast<double>(i)) * (1.0 + i % 7);
    zuno::platform::FactorFolder folder;
    std::string cause;
    if (!std::is_same_v<F, zuno::platform::OutOfCoreCholesky>) folder.library_path = "unused";
    else ASSERT_TRUE(zuno::platform::run_factor_folder(folder, cause)) << cause;
    // By default a solve of the chain refines in core: a setting that did
    // not move would show. The out-of-core factorisation scales the chain to
    // a unit diagonal first and solves it without a step.
    F plain;
    ASSERT_EQ(analyse_and_factor(plain, m, folder.library_path), err::ok);
    if (!std::is_same_v<F, zuno::platform::OutOfCoreCholesky>) {
        ASSERT_GT(solved(plain, b).second, 0) << "the chain takes no refinement step: it shows nothing";
    }
    for (const int steps : {0, 1}) {
        SCOPED_TRACE(testing::Message() << steps << " refinement steps");
        F kept;
        kept.set_refinement_steps(steps);
        ASSERT_EQ(analyse_and_factor(kept, m, folder.library_path), err::ok);
        const auto [x, taken] = solved(kept, b);
        EXPECT_LE(taken, steps);
        F built(std::move(kept));
        F assigned;
        ASSERT_EQ(analyse_and_factor(assigned, spring_chain(30, upper), folder.library_path), err::ok);
        assigned = std::move(built);
        for (F* source : {&kept, &built}) {
            EXPECT_FALSE(source->analysed());
            EXPECT_FALSE(source->factored());
            EXPECT_EQ(source->n(), 0);
            EXPECT_TRUE(source->pivots().empty());
            std::vector<double> y(b.size(), 0.0);
            EXPECT_EQ(source->solve(b.data(), y.data(), 1), err::inconsistent);
        }
        ASSERT_TRUE(assigned.factored());
        const auto [moved_x, moved_taken] = solved(assigned, b);
        EXPECT_EQ(moved_taken, taken);
        EXPECT_TRUE(moved_x == x) << "the same factor and refinement give the same bits";
    }
}

TEST(SparseSolver, SymmetricPositiveDefiniteFromTheUpperTriangleMatchesDenseSolution) {
    for (unsigned seed : {3u, 17u, 99u}) {
        const int n = 60;
        const std::vector<double> A = random_spd(n, seed, 0.08);
        Csr<double> tri = upper_triangle(n, A);
        // More right-hand sides than the solve takes through the factor at once.
        const int nrhs = 11;
        std::vector<double> b(nrhs * n);
        for (int i = 0; i < nrhs * n; ++i) b[i] = std::sin(1.0 + i);
        std::vector<double> x(nrhs * n, 0.0);
        Solver s(2);
        ASSERT_EQ(s.run(13, tri, nrhs, b.data(), x.data()), err::ok) << seed;
        for (int k = 0; k < nrhs; ++k) {
            const std::vector<double> bk(b.begin() + k * n, b.begin() + (k + 1) * n);
            const std::vector<double> xk(x.begin() + k * n, x.begin() + (k + 1) * n);
            EXPECT_LT(max_rel_diff(xk, dense_solve(n, A, bk)), 1e-12) << seed;
        }
    }
}

TEST(SparseSolver, AnAnalysisForOneFactorisationSolvesWithTheSameBitsAndServesALaterOneToo) {
    // The columns of the pattern go for the factorisation and come back from
    // the plan's triangle, which then goes: the pivots, the matrix diagonal,
    // the solution and its refinement (which reads the columns) are the
    // bits of an analysis that holds both throughout, also for a second
    // factorisation with other values, which makes the triangle again.
    const int n = 300;
    std::vector<double> A = random_spd(n, 21, 0.05);
    std::vector<double> b(2 * n);
    for (int i = 0; i < 2 * n; ++i) b[static_cast<std::size_t>(i)] = std::cos(0.3 + i);
    Csr<double> tri = upper_triangle(n, A);
    zuno::platform::SparseCholesky plain, once;
    ASSERT_EQ(plain.analyse(n, tri.ia.data(), tri.ja.data()), err::ok);
    ASSERT_EQ(once.analyse(n, tri.ia.data(), tri.ja.data()), err::ok);
    once.set_one_factorisation(true);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) { // off the diagonal (each row's first entry): still dominant
            for (int r = 0; r < n; ++r)
                for (int k = tri.ia[r]; k + 1 < tri.ia[r + 1]; ++k) tri.a[static_cast<std::size_t>(k)] *= 0.75;
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c)
                    if (c != r) A[static_cast<std::size_t>(r * n + c)] *= 0.75;
        }
        ASSERT_EQ(plain.factor(tri.a.data()), err::ok);
        ASSERT_EQ(once.factor(tri.a.data()), err::ok);
        EXPECT_TRUE(once.same_pattern(n, tri.ia.data(), tri.ja.data()));
        EXPECT_EQ(once.nnz(), plain.nnz());
        EXPECT_EQ(once.diagonal(), plain.diagonal());
        EXPECT_EQ(once.pivots(), plain.pivots());
        std::vector<double> xp(2 * n), xo(2 * n);
        ASSERT_EQ(plain.solve(b.data(), xp.data(), 2), err::ok);
        ASSERT_EQ(once.solve(b.data(), xo.data(), 2), err::ok);
        EXPECT_EQ(xo, xp);
        EXPECT_EQ(once.refinement_steps_taken(), plain.refinement_steps_taken());
    }
    // Through the calling sequence: said after the analysis, kept to the end.
    Solver s(2), t(2);
    std::vector<double> xs(n), xt(n);
    ASSERT_EQ(s.run(11, tri, 1, b.data(), xs.data()), err::ok);
    zuno::platform::handle_one_factorisation(s.pt);
    const zuno::platform::SolverState* state = zuno::platform::held_state(s.pt);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->chol.one_factorisation());
    ASSERT_EQ(s.run(22, tri, 1, b.data(), xs.data()), err::ok);
    ASSERT_EQ(s.run(33, tri, 1, b.data(), xs.data()), err::ok);
    EXPECT_TRUE(state->chol.one_factorisation());
    ASSERT_EQ(t.run(13, tri, 1, b.data(), xt.data()), err::ok);
    EXPECT_EQ(xs, xt);
    EXPECT_LT(max_rel_diff(xs, dense_solve(n, A, b)), 1e-12);
}

TEST(SparseSolver, SymmetricTypeRefusesALowerTriangleAndStopsOnANonPositivePivot) {
    const int n = 3;
    // Both triangles given where only the upper one is read: refused.
    Csr<double> full = to_csr<double>(n, {4, 1, 0, 1, 4, 1, 0, 1, 4});
    std::vector<double> b(n, 1.0), x(n, 0.0);
    Solver bad(2);
    EXPECT_EQ(bad.run(11, full, 1, b.data(), x.data()), err::inconsistent);
    // Indefinite: diag(1, -1, 1) is not positive definite.
    Csr<double> indefinite = upper_triangle(n, {1, 0, 0, 0, -1, 0, 0, 0, 1});
    Solver s(2);
    ASSERT_EQ(s.run(11, indefinite, 1, b.data(), x.data()), err::ok);
    EXPECT_EQ(s.run(22, indefinite, 1, b.data(), x.data()), err::zero_pivot);
    EXPECT_EQ(s.run(33, indefinite, 1, b.data(), x.data()), err::zero_pivot);
}

TEST(SparseSolver, PivotsMultiplyToTheDeterminantOnEveryPath) {
    // Whatever the ordering, the product of the pivots is det A, and the
    // diagonal handed back is the matrix diagonal.
    const int n = 40;
    const std::vector<double> S = random_spd(n, 5, 0.1);
    const std::vector<double> U = random_sparse<double>(n, 8, 0.1);
    struct Case {
        int mtype;
        Csr<double> m;
        const std::vector<double>* dense;
    };
    Case cases[] = {{2, upper_triangle(n, S), &S}, {11, to_csr(n, S), &S}, {11, to_csr(n, U), &U}};
    for (Case& c : cases) {
        Solver s(c.mtype);
        s.iparm[55] = 1;
        std::vector<double> b(n, 1.0), x(n, 0.0);
        ASSERT_EQ(s.run(12, c.m, 1, b.data(), x.data()), err::ok) << c.mtype;
        std::vector<double> df(n), da(n);
        int error = 1, one = 1;
        zuno::platform::handle_diagonals(s.pt, df.data(), da.data(), &one, &error);
        ASSERT_EQ(error, err::ok);
        double log_det = 0.0;
        for (int j = 0; j < n; ++j) {
            log_det += std::log(std::abs(df[j]));
            EXPECT_EQ(da[j], (*c.dense)[j * n + j]);
        }
        EXPECT_NEAR(log_det, log_abs_det(n, *c.dense), 1e-10 * std::abs(log_det) + 1e-10) << c.mtype;
    }
    // Complex: the moduli multiply to |det A| as well.
    const std::vector<cplx> Z = random_sparse<cplx>(n, 11, 0.1);
    Csr<cplx> z = to_csr(n, Z);
    Solver s(13);
    s.iparm[55] = 1;
    std::vector<cplx> b(n, 1.0), x(n, 0.0);
    ASSERT_EQ(s.run(12, z, 1, b.data(), x.data()), err::ok);
    std::vector<cplx> df(n), da(n);
    int error = 1, one = 1;
    zuno::platform::handle_diagonals(s.pt, df.data(), da.data(), &one, &error);
    ASSERT_EQ(error, err::ok);
    // Dense |det| of the complex matrix through its real 2n x 2n form: |det Z|^2.
    std::vector<double> R(4 * n * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const cplx v = Z[r * n + c];
            R[r * 2 * n + c] = v.real();
            R[r * 2 * n + n + c] = -v.imag();
            R[(n + r) * 2 * n + c] = v.imag();
            R[(n + r) * 2 * n + n + c] = v.real();
        }
    double log_det = 0.0;
    for (int j = 0; j < n; ++j) {
        log_det += std::log(df[j].real());
        EXPECT_DOUBLE_EQ(da[j].real(), std::abs(Z[j * n + j]));
    }
    EXPECT_NEAR(2.0 * log_det, log_abs_det(2 * n, R), 1e-9 * std::abs(log_det) + 1e-9);
}

TEST(SparseSolver, PivotsAreKeptWhenTheFactorisationFindsTheMatrixSingular) {
    // A free two-spring chain: singular. The general path keeps a zero pivot,
    // the Cholesky path stops at a pivot that is not positive.
    const std::vector<double> K = {1, -1, 0, -1, 2, -1, 0, -1, 1};
    for (int mtype : {11, 2}) {
        Csr<double> m = mtype == 2 ? upper_triangle(3, K) : to_csr(3, K);
        Solver s(mtype);
        s.iparm[55] = 1;
        std::vector<double> b(3, 1.0), x(3, 0.0);
        ASSERT_EQ(s.run(11, m, 1, b.data(), x.data()), err::ok);
        EXPECT_EQ(s.run(22, m, 1, b.data(), x.data()), err::zero_pivot) << mtype;
        std::vector<double> df(3), da(3);
        int error = 1, one = 1;
        zuno::platform::handle_diagonals(s.pt, df.data(), da.data(), &one, &error);
        ASSERT_EQ(error, err::ok);
        double smallest = 1.0;
        for (int j = 0; j < 3; ++j)
            if (!std::isnan(df[j])) smallest = std::min(smallest, std::abs(df[j]) / std::abs(da[j]));
        EXPECT_LT(smallest, 1e-12) << mtype;
    }
}

namespace {

// Upper triangle of a symmetric positive-definite matrix with the pattern of
// `couple(node a, unknown p, node b, unknown q)` over `nodes` nodes of `per`
// unknowns, and the profile of its natural order: the entries of the factor
// without reordering, the envelope of the rows.
struct PatternCase {
    Csr<double> tri;
    long long envelope = 0;
};

template <class Couple>
PatternCase block_pattern(int nodes, int per, Couple couple) {
    PatternCase pc;
    const int n = nodes * per;
    Csr<double>& m = pc.tri;
    m.n = n;
    m.ia.push_back(1);
    std::vector<int> lowest(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) lowest[static_cast<std::size_t>(r)] = r;
    std::vector<double> off_sum(static_cast<std::size_t>(n), 0.0);
    std::vector<std::pair<int, int>> entries;
    for (int r = 0; r < n; ++r)
        for (int c = r + 1; c < n; ++c)
            if (couple(r / per, r % per, c / per, c % per)) {
                entries.emplace_back(r, c);
                lowest[static_cast<std::size_t>(c)] = std::min(lowest[static_cast<std::size_t>(c)], r);
            }
    std::size_t e = 0;
    for (int r = 0; r < n; ++r) {
        m.ja.push_back(r + 1);
        m.a.push_back(0.0);
        for (; e < entries.size() && entries[e].first == r; ++e) {
            const int c = entries[e].second;
            const double v = -1.0 / (1.0 + (r + 2 * c) % 7);
            m.ja.push_back(c + 1);
            m.a.push_back(v);
            off_sum[static_cast<std::size_t>(r)] += std::abs(v);
            off_sum[static_cast<std::size_t>(c)] += std::abs(v);
        }
        m.ia.push_back(static_cast<int>(m.ja.size()) + 1);
    }
    for (int r = 0; r < n; ++r) {
        m.a[static_cast<std::size_t>(m.ia[static_cast<std::size_t>(r)] - 1)] =
            off_sum[static_cast<std::size_t>(r)] + 1.0; // strictly dominant
        pc.envelope += r - lowest[static_cast<std::size_t>(r)] + 1;
    }
    return pc;
}

// y = A x for the symmetric matrix given by its upper triangle.
std::vector<double> upper_product(const Csr<double>& m, const std::vector<double>& x) {
    std::vector<double> y(x.size(), 0.0);
    for (int r = 0; r < m.n; ++r)
        for (int k = m.ia[static_cast<std::size_t>(r)] - 1; k < m.ia[static_cast<std::size_t>(r) + 1] - 1; ++k) {
            const auto c = static_cast<std::size_t>(m.ja[static_cast<std::size_t>(k)] - 1);
            const double a = m.a[static_cast<std::size_t>(k)];
            y[static_cast<std::size_t>(r)] += a * x[c];
            if (c != static_cast<std::size_t>(r)) y[c] += a * x[static_cast<std::size_t>(r)];
        }
    return y;
}

} // namespace

TEST(SparseSolver, CholeskyOrderingFillsLessThanTheNaturalOrderOnSolidAndBeamPatterns) {
    // A block of 12^3 nodes with three unknowns each, every node coupled to
    // its 26 neighbours (trilinear solids): nested dissection must beat the
    // banded natural order clearly. A chain of 60 nodes with 30 unknowns,
    // neighbouring nodes coupled as along a beam of cubic elements, and
    // within a node pair only unknowns of equal parity (two families that
    // never meet, as the bending families of a symmetric section): the
    // ordering must stay well inside the band.
    const int g = 12;
    auto solid = [g](int a, int, int b, int) {
        const int ax = a % g, ay = (a / g) % g, az = a / (g * g);
        const int bx = b % g, by = (b / g) % g, bz = b / (g * g);
        return std::abs(ax - bx) <= 1 && std::abs(ay - by) <= 1 && std::abs(az - bz) <= 1;
    };
    auto beam = [](int a, int p, int b, int q) {
        return a / 3 == b / 3 || (a % 3 == 0 && std::abs(a - b) <= 3) ? (p + q) % 2 == 0 : false;
    };
    struct Case {
        const char* name;
        PatternCase pc;
        double bound; // factor entries / natural envelope
    };
    std::vector<Case> cases;
    cases.push_back({"solid", block_pattern(g * g * g, 3, solid), 0.65});
    cases.push_back({"beam", block_pattern(60, 30, beam), 0.6});
    for (Case& c : cases) {
        const int n = c.pc.tri.n;
        std::vector<double> exact(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) exact[static_cast<std::size_t>(i)] = std::cos(0.1 * i);
        std::vector<double> b = upper_product(c.pc.tri, exact), x(static_cast<std::size_t>(n), 0.0);
        Solver s(2);
        ASSERT_EQ(s.run(13, c.pc.tri, 1, b.data(), x.data()), err::ok) << c.name;
        EXPECT_LT(max_rel_diff(x, exact), 1e-12) << c.name;
        const double ratio = static_cast<double>(s.iparm[17]) / static_cast<double>(c.pc.envelope);
        EXPECT_LT(ratio, c.bound) << c.name << ": " << s.iparm[17] << " factor entries, envelope " << c.pc.envelope;
    }
}

using zuno::test::AllOutOfCore;

TEST(SparseSolver, OutOfCoreFactorMatchesDenseSolutionAndInCorePath) {
    // Random positive-definite matrices, and one whose constrained unknowns
    // carry a penalty diagonal 1e11 times the others with their couplings
    // zeroed, as the stiffness of a supported structure does.
    const int n = 60;
    std::vector<std::vector<double>> mats = {random_spd(n, 3, 0.08), random_spd(n, 17, 0.15)};
    std::vector<double> P = random_spd(n, 99, 0.1);
    for (int r = 0; r < n; r += 7)
        for (int c = 0; c < n; ++c)
            if (c != r) P[r * n + c] = P[c * n + r] = 0.0;
            else P[r * n + r] *= 1e11;
    mats.push_back(P);
    for (std::size_t m = 0; m < mats.size(); ++m) {
        const std::vector<double>& A = mats[m];
        Csr<double> tri = upper_triangle(n, A);
        std::vector<double> b(2 * n);
        for (int i = 0; i < 2 * n; ++i) b[i] = std::sin(1.0 + i);
        std::vector<double> x_in(2 * n, 0.0), x_out(2 * n, 0.0);
        Solver in_core(2);
        ASSERT_EQ(in_core.run(13, tri, 2, b.data(), x_in.data()), err::ok);
        AllOutOfCore guard;
        Solver s(2);
        ASSERT_EQ(s.run(12, tri, 2, b.data(), x_out.data()), err::ok) << m;
        EXPECT_GT(s.iparm[17], n - 1) << "factor entries reported";
        // One factorisation serves several solves.
        for (int solve = 0; solve < 2; ++solve) {
            ASSERT_EQ(s.run(33, tri, 2, b.data(), x_out.data()), err::ok) << m;
            for (int k = 0; k < 2; ++k) {
                const std::vector<double> bk(b.begin() + k * n, b.begin() + (k + 1) * n);
                const std::vector<double> xk(x_out.begin() + k * n, x_out.begin() + (k + 1) * n);
                EXPECT_LT(max_rel_diff(xk, dense_solve(n, A, bk)), 1e-12) << m;
            }
            EXPECT_LT(max_rel_diff(x_out, x_in), 1e-12) << m;
        }
        // New values on the same pattern: the second matrix is 2 A.
        for (double& v : tri.a) v *= 2.0;
        ASSERT_EQ(s.run(23, tri, 2, b.data(), x_out.data()), err::ok) << m;
        for (int i = 0; i < 2 * n; ++i) EXPECT_NEAR(2.0 * x_out[i], x_in[i], 1e-12 * std::abs(x_in[i]) + 1e-300);
    }
}

TEST(SparseSolver, OutOfCoreFactorShowsMechanismsAndRefusesIndefiniteMatrices) {
    AllOutOfCore guard;
    // A free two-spring chain: singular; its null pivot is named by unknown,
    // every other unknown shows its diagonal entry.
    {
        const std::vector<double> K = {1, -1, 0, -1, 2, -1, 0, -1, 1};
        Csr<double> m = upper_triangle(3, K);
        Solver s(2);
        s.iparm[55] = 1;
        std::vector<double> b(3, 1.0), x(3, 0.0);
        ASSERT_EQ(s.run(11, m, 1, b.data(), x.data()), err::ok);
        EXPECT_EQ(s.run(22, m, 1, b.data(), x.data()), err::zero_pivot);
        EXPECT_EQ(s.run(33, m, 1, b.data(), x.data()), err::zero_pivot);
        std::vector<double> df(3), da(3);
        int error = 1, one = 1;
        zuno::platform::handle_diagonals(s.pt, df.data(), da.data(), &one, &error);
        ASSERT_EQ(error, err::ok);
        int nulls = 0;
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(da[j], K[j * 3 + j]);
            if (df[j] == 0.0) ++nulls;
            else EXPECT_EQ(df[j], da[j]);
        }
        EXPECT_EQ(nulls, 1);
    }
    // Indefinite with a negative diagonal entry, and with a positive diagonal.
    const std::vector<std::vector<double>> indefinite = {{1, 0, 0, 0, -1, 0, 0, 0, 1}, {1, 2, 0, 2, 1, 0, 0, 0, 1}};
    for (const std::vector<double>& A : indefinite) {
        Csr<double> m = upper_triangle(3, A);
        Solver s(2);
        std::vector<double> b(3, 1.0), x(3, 0.0);
        ASSERT_EQ(s.run(11, m, 1, b.data(), x.data()), err::ok);
        EXPECT_EQ(s.run(22, m, 1, b.data(), x.data()), err::zero_pivot);
    }
}

TEST(SparseSolver, OutOfCoreSolveWithLargeFrontsSolvesToRounding) {
    // A grid of 14^3 unknowns (7-point Laplacian plus the identity): its
    // separators give fronts big enough for the library's dense panel
    // products. The out-of-core solve of one right-hand side solves it to
    // rounding: the product the test forms of the solution gives b back.
    const int g = 14, n = g * g * g;
    auto id = [g](int i, int j, int k) { return i + g * (j + g * k); };
    std::vector<int> ia{1}, ja;
    std::vector<double> a;
    for (int k = 0; k < g; ++k)
        for (int j = 0; j < g; ++j)
            for (int i = 0; i < g; ++i) {
                ja.push_back(id(i, j, k) + 1);
                a.push_back(7.0);
                if (i + 1 < g) ja.push_back(id(i + 1, j, k) + 1), a.push_back(-1.0);
                if (j + 1 < g) ja.push_back(id(i, j + 1, k) + 1), a.push_back(-1.0);
                if (k + 1 < g) ja.push_back(id(i, j, k + 1) + 1), a.push_back(-1.0);
                ia.push_back(static_cast<int>(ja.size()) + 1);
            }
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
    zuno::platform::FactorFolder folder;
    std::string cause;
    ASSERT_TRUE(zuno::platform::run_factor_folder(folder, cause)) << cause;
    zuno::platform::OutOfCoreCholesky ooc;
    ASSERT_EQ(ooc.analyse(n, ia.data(), ja.data(), 1, order, folder.library_path), 0);
    ASSERT_EQ(ooc.factor(a.data()), 0);
    std::vector<double> b(static_cast<std::size_t>(n)), x(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = std::cos(0.05 * i);
    ASSERT_EQ(ooc.solve(b.data(), x.data()), 0);
    // Residual of the symmetric matrix from its upper triangle.
    std::vector<double> r = b;
    for (int row = 0; row < n; ++row)
        for (int q = ia[static_cast<std::size_t>(row)] - 1; q < ia[static_cast<std::size_t>(row) + 1] - 1; ++q) {
            const int col = ja[static_cast<std::size_t>(q)] - 1;
            const double v = a[static_cast<std::size_t>(q)];
            r[static_cast<std::size_t>(row)] -= v * x[static_cast<std::size_t>(col)];
            if (col != row) r[static_cast<std::size_t>(col)] -= v * x[static_cast<std::size_t>(row)];
        }
    double worst = 0.0;
    for (double v : r) worst = std::max(worst, std::abs(v));
    EXPECT_LT(worst, 1e-13);
}

namespace {

/// Analyses, factorises and solves the symmetric positive-definite `A` with
/// two right-hand sides through the calling sequence; returns the code of
/// the analysis (and checks the solution against a dense solve when it is 0)
/// and the factorisation path the analysis chose.
std::pair<int, zuno::platform::FactorPath> placed_solve(const std::vector<double>& A, int n) {
    Csr<double> tri = upper_triangle(n, A);
    std::vector<double> b(n), x(n, 0.0);
    for (int i = 0; i < n; ++i) b[i] = std::cos(0.3 * i);
    Solver s(2);
    const int code = s.run(11, tri, 1, b.data(), x.data());
    const zuno::platform::FactorPath path = zuno::platform::handle_factor_path(s.pt);
    if (code == err::ok) {
        EXPECT_EQ(s.run(23, tri, 1, b.data(), x.data()), err::ok);
        EXPECT_LT(max_rel_diff(x, dense_solve(n, A, b)), 1e-12);
    }
    return {code, path};
}

/// The machine's available memory replaced for a scope.
struct AvailableMemory {
    explicit AvailableMemory(double bytes) { zuno::set_available_memory(bytes); }
    ~AvailableMemory() { zuno::set_available_memory(-1.0); }
    AvailableMemory(const AvailableMemory&) = delete;
    AvailableMemory& operator=(const AvailableMemory&) = delete;
};

} // namespace

TEST(SparseSolver, FactorisationGoesInOrOutOfCoreByTheMemoryRuleAndSaysWhy) {
    using zuno::platform::PlacementCause;
    using zuno::test::ScopedEnv;
    const int n = 60;
    const std::vector<double> A = random_spd(n, 5, 0.1);
    zuno::test::ScratchDir scratch(false);
    ScopedEnv tmp("TMPDIR", scratch.path().string());
    const std::string missing = (scratch.path() / "missing").string();
    const double held = zuno::platform::resident_memory_bytes();
    struct Case {
        const char* name;
        const char* budget;  // nullptr: none
        double available;    // < 0: the machine's
        bool usable_folder;  // TMPDIR exists
        int code;
        PlacementCause cause;
        const char* says;
    };
    // Without a budget the limit is 0.8 (held + available): an available
    // memory of a tenth of what the process holds puts a small matrix over
    // it while memory can still hold its factor; none at all cannot.
    const Case cases[] = {
        {"FitsTheMachine", nullptr, -1.0, true, err::ok, PlacementCause::fits, "SPARSE FACTORISATION IN CORE:"},
        {"FitsTheBudget", "64G", -1.0, true, err::ok, PlacementCause::fits, "WITHIN ITS LIMIT OF 65536 MiB (ZUNO_MEMORY_BUDGET)"},
        {"OverTheBudget", "1", -1.0, true, err::ok, PlacementCause::over_limit,
         "SPARSE FACTORISATION OUT OF CORE, FACTOR FILES IN "},
        {"OverTheMachine", nullptr, 0.1 * held, true, err::ok, PlacementCause::over_limit,
         "MORE THAN ITS LIMIT OF"},
        {"FolderFailsMemoryHolds", nullptr, 0.1 * held, false, err::ok, PlacementCause::folder_fallback,
         "CANNOT TAKE THE FACTOR FILES: IT DOES NOT EXIST; THE RUN CAN HAVE"},
        {"FolderFailsOverTheMachine", nullptr, 0.0, false, zuno::platform::sparse_error::factor_files,
         PlacementCause::folder_failed, "CANNOT TAKE THE OUT-OF-CORE FACTOR FILES: IT DOES NOT EXIST; IN CORE THE RUN NEEDS"},
        {"FolderFailsOverTheBudget", "1", -1.0, false, zuno::platform::sparse_error::factor_files,
         PlacementCause::folder_failed, "MORE THAN ITS LIMIT OF 1 MiB (ZUNO_MEMORY_BUDGET)"},
    };
    for (const Case& c : cases) {
        ScopedEnv budget("ZUNO_MEMORY_BUDGET", c.budget ? std::optional<std::string>(c.budget) : std::nullopt);
        ScopedEnv folder("TMPDIR", c.usable_folder ? scratch.path().string() : missing);
        AvailableMemory available(c.available);
        const auto [code, path] = placed_solve(A, n);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_TRUE(path.decided) << c.name;
        EXPECT_EQ(path.cause, static_cast<int>(c.cause)) << c.name;
        EXPECT_EQ(path.out_of_core, c.cause == PlacementCause::over_limit) << c.name;
        // A small factor on a free machine goes unnamed on the console.
        EXPECT_EQ(path.named, c.cause != PlacementCause::fits || c.budget != nullptr) << c.name;
        EXPECT_NE(path.text.find(c.says), std::string::npos) << c.name << ": " << path.text;
        if (code == zuno::platform::sparse_error::factor_files) {
            EXPECT_EQ(zuno::platform::factor_file_diagnosis(), path.text) << c.name;
            EXPECT_EQ(std::string(zuno::platform::sparse_error_text(code)),
                      "the out-of-core factor files cannot be written");
        }
    }
    zuno::platform::remove_run_factor_folder();
    // The LU path decides nothing.
    Csr<double> full = to_csr(n, A);
    std::vector<double> b(n, 1.0), x(n);
    Solver lu(11);
    ASSERT_EQ(lu.run(11, full, 1, b.data(), x.data()), err::ok);
    EXPECT_FALSE(zuno::platform::handle_factor_path(lu.pt).decided);
}

TEST(SparseSolver, AFactorisationOutOfCoreGoesOnWhenTheMemoryHoldsItsNeedAndStopsJustShortOfIt) {
    // The memory the factorisation out of core needs beside the run, learnt
    // on the machine as it is, then given a thousandth above and below it:
    // the factorisation goes on with the first and stops, naming its need,
    // with the second.
    using zuno::test::ScopedEnv;
    const int n = 60;
    const Csr<double> tri = upper_triangle(n, random_spd(n, 5, 0.1));
    zuno::test::ScratchDir scratch(false);
    const ScopedEnv tmp("TMPDIR", scratch.path().string());
    const ScopedEnv budget("ZUNO_MEMORY_BUDGET", "1");
    auto place = [&](double available, double& need) {
        const AvailableMemory given(available);
        zuno::platform::SparseCholesky chol;
        zuno::platform::OutOfCoreCholesky ooc;
        zuno::platform::FactorPath path;
        EXPECT_EQ(chol.analyse(n, tri.ia.data(), tri.ja.data()), err::ok);
        const int code = zuno::platform::place_factorisation(chol, ooc, path, n, tri.ia.data(), tri.ja.data(), 1);
        EXPECT_EQ(path.out_of_core, code == err::ok) << available;
        if (code == err::ok) need = ooc.peak_memory_bytes();
        return code;
    };
    double need = 0.0;
    ASSERT_EQ(place(-1.0, need), err::ok);
    ASSERT_GT(need, 0.0);
    struct Case {
        double share; ///< of the need, the memory given
        int code;
    };
    for (const Case& c : {Case{1.001, err::ok}, Case{0.999, err::no_memory}}) {
        SCOPED_TRACE(c.share);
        double again = 0.0;
        EXPECT_EQ(place(c.share * need, again), c.code);
        const std::string said = zuno::platform::memory_diagnosis();
        if (c.code == err::ok) {
            EXPECT_EQ(again, need);
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(said.rfind("THE OUT-OF-CORE FACTORISATION NEEDS " + zuno::platform::size_text(need) + " BESIDE ", 0),
                      0u)
                << said;
            EXPECT_NE(said.find("MORE THAN THE " + zuno::platform::size_text(c.share * need) + " THE MACHINE HAS AVAILABLE"),
                      std::string::npos)
                << said;
        }
    }
    zuno::platform::remove_run_factor_folder();
}

// ---------------------------------------------------------------------------
// Refinement when needed
// ---------------------------------------------------------------------------

namespace {

// Order 5, symmetric in pattern with a full diagonal, so that the library
// takes its symmetric strategy: unknown 1, the least connected, is eliminated
// first on its diagonal d, which the strategy accepts down to a thousandth of
// its column. With d = 1/512 the fill between unknowns 2 and 3 reaches -1/d.
// The couplings e of unknowns 2, 3 with 4, 5 differ across the diagonal, so
// A x and A^T x differ. Every entry is dyadic.
std::vector<double> growth_matrix(double d) {
    const double e = 0.125, f = 0.25;
    return {d, 1, 1, 0, 0, 1, 1, 0, e, e, 1, 0, 1, e, e, 0, f, f, 1, e, 0, f, f, e, 1};
}

// The solution (s, -s, 1, s, -s), s = 2^-12: rows 2 and 3 of |A| |x| are of
// order s while the rounding of the fill is of order eps / d, a backward error
// near 1e-11 when d = 1/512.
template <class T>
std::vector<T> growth_solution(T scale) {
    const double s = 1.0 / 4096.0;
    return {scale * s, -scale * s, scale, scale * s, -scale * s};
}

// op(A) x for the row-major A: op 0 A, 1 A^H, 2 A^T (the calling sequence's entry 12).
template <class T>
std::vector<T> op_times(int n, const std::vector<T>& A, int op, const std::vector<T>& x) {
    std::vector<T> y(static_cast<std::size_t>(n), T(0));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            T a = op == 0 ? A[r * n + c] : A[c * n + r];
            if constexpr (std::is_same_v<T, cplx>)
                if (op == 1) a = std::conj(a);
            y[r] += a * x[c];
        }
    return y;
}

// The componentwise backward error max_i |b - op(A) x|_i / (|op(A)| |x| + |b|)_i,
// formed in extended precision from the dense matrix.
template <class T>
long double backward_error(int n, const std::vector<T>& A, int op, const std::vector<T>& x, const std::vector<T>& b) {
    long double omega = 0.0L;
    for (int r = 0; r < n; ++r) {
        std::complex<long double> res(std::real(b[r]), std::imag(b[r]));
        long double den = std::abs(std::complex<long double>(std::real(b[r]), std::imag(b[r])));
        for (int c = 0; c < n; ++c) {
            T a = op == 0 ? A[r * n + c] : A[c * n + r];
            if constexpr (std::is_same_v<T, cplx>)
                if (op == 1) a = std::conj(a);
            const std::complex<long double> al(std::real(a), std::imag(a)), xl(std::real(x[c]), std::imag(x[c]));
            res -= al * xl;
            den += std::abs(al) * std::abs(xl);
        }
        omega = std::max(omega, std::abs(res) / den);
    }
    return omega;
}

struct RefineCase {
    const char* name;
    bool complex_values;
    int op; // entry 12 of the calling sequence
};

// One solve with the calling sequence: analysis, factorisation and solve of
// op(A) x = op(A) x_exact, refinement when needed (entry 9 = 12) or none.
template <class T>
struct RefineRun {
    std::vector<T> x;
    zuno::platform::SolveAccuracy accuracy;
    int steps_taken;
    std::vector<T> second; // a second right-hand side, 2 x_exact, on the same factors
    zuno::platform::SolveAccuracy accuracy_after_second;
};

template <class T>
RefineRun<T> refine_run(const std::vector<T>& A, int op, bool when_needed, const std::vector<T>& exact) {
    const int n = 5;
    Csr<T> m = to_csr(n, A);
    Solver s(std::is_same_v<T, cplx> ? 13 : 11);
    s.iparm[7] = when_needed ? 2 : 0;
    s.iparm[8] = when_needed ? 12 : 0;
    s.iparm[11] = op;
    std::vector<T> b = op_times(n, A, op, exact), x(n);
    RefineRun<T> run;
    EXPECT_EQ(s.run(13, m, 1, b.data(), x.data()), err::ok);
    run.x = x;
    run.accuracy = zuno::platform::handle_solve_accuracy(s.pt);
    run.steps_taken = s.iparm[6];
    std::vector<T> twice(exact.size());
    for (std::size_t i = 0; i < exact.size(); ++i) twice[i] = T(2) * exact[i];
    b = op_times(n, A, op, twice);
    EXPECT_EQ(s.run(33, m, 1, b.data(), x.data()), err::ok);
    run.second = x;
    run.accuracy_after_second = zuno::platform::handle_solve_accuracy(s.pt);
    return run;
}

template <class T>
void check_refinement_case(const RefineCase& c, T scale) {
    const int n = 5;
    std::vector<T> A;
    for (double v : growth_matrix(1.0 / 512.0)) A.push_back(scale * v);
    const std::vector<T> exact = growth_solution(T(1));
    const std::vector<T> b = op_times(n, A, c.op, exact);
    std::vector<T> twice(exact.size());
    for (std::size_t i = 0; i < exact.size(); ++i) twice[i] = T(2) * exact[i];
    const std::vector<T> b2 = op_times(n, A, c.op, twice);

    // Without refinement the small pivot shows in the backward error.
    const RefineRun<T> plain = refine_run(A, c.op, false, exact);
    const long double before = backward_error(n, A, c.op, plain.x, b);
    EXPECT_GT(before, 1e-12L) << c.name;
    EXPECT_FALSE(plain.accuracy.measured) << c.name;

    // Refinement when needed: the first solve measures it, refines below the
    // tolerance, and the later solve of the factorisation refines as well.
    const RefineRun<T> refined = refine_run(A, c.op, true, exact);
    const long double after = backward_error(n, A, c.op, refined.x, b);
    EXPECT_LE(after, 1e-12L) << c.name;
    EXPECT_LE(backward_error(n, A, c.op, refined.second, b2), 1e-12L) << c.name;
    EXPECT_TRUE(refined.accuracy.measured) << c.name;
    EXPECT_TRUE(refined.accuracy.refining) << c.name;
    EXPECT_NEAR(static_cast<double>(refined.accuracy.first), static_cast<double>(before), 0.01 * before) << c.name;
    EXPECT_LE(refined.accuracy.worst, 1e-12) << c.name;
    EXPECT_EQ(refined.accuracy.solves, 1) << c.name;
    EXPECT_GE(refined.steps_taken, 1) << c.name;
    EXPECT_EQ(refined.accuracy_after_second.solves, 2) << c.name;
    EXPECT_GT(refined.accuracy_after_second.steps, refined.accuracy.steps) << c.name;
    // And the solution itself improves: the closed form to 1e-12 of each entry.
    for (int i = 0; i < n; ++i) {
        EXPECT_LE(std::abs(refined.x[i] - exact[i]), 1e-12 * std::abs(exact[i])) << c.name << " entry " << i;
        EXPECT_LE(std::abs(refined.second[i] - twice[i]), 1e-12 * std::abs(twice[i])) << c.name << " entry " << i;
    }
    EXPECT_GT(max_rel_diff(plain.x, exact), 10.0 * max_rel_diff(refined.x, exact)) << c.name;

    // A sound matrix of the same pattern (d = 4): measured once, never refined.
    std::vector<T> S;
    for (double v : growth_matrix(4.0)) S.push_back(scale * v);
    const RefineRun<T> sound = refine_run(S, c.op, true, exact);
    EXPECT_TRUE(sound.accuracy.measured) << c.name;
    EXPECT_FALSE(sound.accuracy.refining) << c.name;
    EXPECT_LE(sound.accuracy.first, 1e-12) << c.name;
    EXPECT_EQ(sound.accuracy.steps, 0) << c.name;
    EXPECT_EQ(sound.accuracy_after_second.solves, 2) << c.name;
    EXPECT_EQ(sound.accuracy_after_second.steps, 0) << c.name;
    EXPECT_EQ(sound.steps_taken, 0) << c.name;
    EXPECT_LE(max_rel_diff(sound.x, exact), 1e-14) << c.name;
}

} // namespace

TEST(SparseSolver, RefinementWhenNeededRepairsASmallPivotAndLeavesASoundMatrixAlone) {
    const RefineCase cases[] = {
        {"RealNormal", false, 0},
        {"RealTransposed", false, 2},
        {"ComplexNormal", true, 0},
        {"ComplexConjugateTransposed", true, 1},
    };
    for (const RefineCase& c : cases) {
        if (c.complex_values) check_refinement_case<cplx>(c, cplx(1.0, 1.0));
        else check_refinement_case<double>(c, 1.0);
    }
}

TEST(SparseSolver, RefinementWhenNeededStartsAfreshWithEveryFactorisationAndSpdIsNotMeasured) {
    const int n = 5;
    const std::vector<double> bad = growth_matrix(1.0 / 512.0), good = growth_matrix(4.0);
    Csr<double> m = to_csr(n, bad);
    const std::vector<double> exact = growth_solution(1.0);
    Solver s(11);
    s.iparm[8] = 12;
    std::vector<double> b = op_times(n, bad, 0, exact), x(n);
    ASSERT_EQ(s.run(13, m, 1, b.data(), x.data()), err::ok);
    EXPECT_TRUE(zuno::platform::handle_solve_accuracy(s.pt).refining);
    // New values on the same pattern: the record starts again.
    Csr<double> g = to_csr(n, good);
    ASSERT_EQ(s.run(22, g, 1, b.data(), x.data()), err::ok);
    EXPECT_FALSE(zuno::platform::handle_solve_accuracy(s.pt).measured);
    b = op_times(n, good, 0, exact);
    ASSERT_EQ(s.run(33, g, 1, b.data(), x.data()), err::ok);
    const zuno::platform::SolveAccuracy a = zuno::platform::handle_solve_accuracy(s.pt);
    EXPECT_TRUE(a.measured);
    EXPECT_FALSE(a.refining);
    // A tolerance beyond 30 digits is not offered.
    s.iparm[8] = 31;
    EXPECT_EQ(s.run(33, g, 1, b.data(), x.data()), err::inconsistent);
    // The Cholesky path is not measured.
    auto lap = laplacian_1d(6);
    Solver spd(2);
    spd.iparm[8] = 12;
    Csr<double> upper;
    upper.n = 6;
    upper.ia.push_back(1);
    for (int r = 0; r < 6; ++r) {
        for (int k = lap.ia[r] - 1; k < lap.ia[r + 1] - 1; ++k)
            if (lap.ja[k] >= r + 1) {
                upper.ja.push_back(lap.ja[k]);
                upper.a.push_back(lap.a[k]);
            }
        upper.ia.push_back(static_cast<int>(upper.ja.size()) + 1);
    }
    std::vector<double> rhs(6, 2.0), y(6);
    ASSERT_EQ(spd.run(13, upper, 1, rhs.data(), y.data()), err::ok);
    EXPECT_NEAR(y[0], 6.0, 1e-13);
    EXPECT_FALSE(zuno::platform::handle_solve_accuracy(spd.pt).measured);
    EXPECT_EQ(spd.iparm[6], 0); // and takes no refinement step
}

TEST(SparseSolver, RefinementWhenNeededTakesNoStepFromASolveWhoseBackwardErrorOverflows) {
    // tridiag(-1, 4, -1) of order 5 with a right-hand side near the largest
    // double in its second row: the solution is finite, but |A| |x| + |b| of
    // that row is not, and the solve has no measure. The rows after it still
    // get their residual; no refinement step is taken from it.
    const int n = 5;
    std::vector<double> A(n * n, 0.0);
    for (int i = 0; i < n; ++i) {
        A[i * n + i] = 4.0;
        if (i > 0) A[i * n + i - 1] = -1.0;
        if (i + 1 < n) A[i * n + i + 1] = -1.0;
    }
    Csr<double> m = to_csr(n, A);
    const std::vector<double> b = {1.0, 9e307, 1.0, 2.0, 3.0};
    std::vector<double> plain(n), x(n);
    {
        Solver s(11);
        s.iparm[7] = 0;
        std::vector<double> rhs = b;
        ASSERT_EQ(s.run(13, m, 1, rhs.data(), plain.data()), err::ok);
    }
    for (double v : plain) ASSERT_TRUE(std::isfinite(v));
    Solver s(11);
    s.iparm[8] = 12;
    std::vector<double> rhs = b;
    ASSERT_EQ(s.run(13, m, 1, rhs.data(), x.data()), err::ok);
    // Said as before: a first solve of infinite backward error, refining.
    const zuno::platform::SolveAccuracy a = zuno::platform::handle_solve_accuracy(s.pt);
    EXPECT_TRUE(a.measured);
    EXPECT_TRUE(std::isinf(a.first));
    EXPECT_TRUE(a.refining);
    EXPECT_TRUE(std::isinf(a.worst));
    EXPECT_EQ(a.steps, 0);
    EXPECT_EQ(s.iparm[6], 0);
    for (int i = 0; i < n; ++i) EXPECT_EQ(x[i], plain[i]) << "entry " << i;
}
