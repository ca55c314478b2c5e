// Matrix products of one column sent to the matrix-vector kernel: the same
// products as the BLAS computes, only inside a scope and on its thread, and
// reached by the out-of-core solver's substitutions.
#include "platform/single_column_products.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "platform/factor_folder.hpp"
#include "platform/pardiso.hpp"

extern "C" void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                       const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
                       const double* beta, double* c, const int* ldc, std::size_t transa_len, std::size_t transb_len);

using zuno::platform::SingleColumnProducts;

namespace {

struct Product {
    char ta, tb; // as handed to the BLAS: either case
    bool a_plain() const { return ta == 'N' || ta == 'n'; }
    bool b_plain() const { return tb == 'N' || tb == 'n'; }
    int m, n, k, pad_a, pad_b;
    double alpha, beta;
};

/// Column-major operand of `rows` x `cols` in a leading dimension of rows + pad.
std::vector<double> operand(int rows, int cols, int pad, double seed) {
    const int ld = rows + pad;
    std::vector<double> v(static_cast<std::size_t>(ld) * static_cast<std::size_t>(cols > 0 ? cols : 1));
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = std::sin(seed + 0.37 * static_cast<double>(i));
    return v;
}

/// C = alpha op(A) op(B) + beta C by its definition, in long double; beta 0
/// never reads C.
std::vector<double> by_definition(const Product& p, const std::vector<double>& A, int lda,
                                  const std::vector<double>& B, int ldb, const std::vector<double>& C, int ldc) {
    std::vector<double> out = C;
    for (int j = 0; j < p.n; ++j)
        for (int i = 0; i < p.m; ++i) {
            long double s = 0.0L;
            for (int l = 0; l < p.k; ++l) {
                const double a = p.a_plain() ? A[static_cast<std::size_t>(i + l * lda)]
                                             : A[static_cast<std::size_t>(l + i * lda)];
                const double b = p.b_plain() ? B[static_cast<std::size_t>(l + j * ldb)]
                                             : B[static_cast<std::size_t>(j + l * ldb)];
                s += static_cast<long double>(a) * b;
            }
            const double c0 = C[static_cast<std::size_t>(i + j * ldc)];
            out[static_cast<std::size_t>(i + j * ldc)] =
                static_cast<double>(p.alpha * s + (p.beta == 0.0 ? 0.0L : static_cast<long double>(p.beta) * c0));
        }
    return out;
}

/// Runs the product through dgemm_, inside a scope or not; returns C and the
/// number of products forwarded on this thread meanwhile.
std::pair<std::vector<double>, std::int64_t> run(const Product& p, bool scoped) {
    const int rows_a = p.a_plain() ? p.m : p.k, cols_a = p.a_plain() ? p.k : p.m;
    const int rows_b = p.b_plain() ? p.k : p.n, cols_b = p.b_plain() ? p.n : p.k;
    const int lda = std::max(1, rows_a + p.pad_a), ldb = std::max(1, rows_b + p.pad_b), ldc = std::max(1, p.m);
    const std::vector<double> A = operand(rows_a, cols_a, p.pad_a, 1.0), B = operand(rows_b, cols_b, p.pad_b, 2.0);
    std::vector<double> C = operand(p.m, p.n, 0, 3.0);
    // With beta 0, whatever C held must not reach the result.
    if (p.beta == 0.0)
        for (double& v : C) v = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> expected = by_definition(p, A, lda, B, ldb, C, ldc);
    const std::int64_t before = SingleColumnProducts::forwarded();
    {
        std::optional<SingleColumnProducts> scope;
        if (scoped) scope.emplace();
        dgemm_(&p.ta, &p.tb, &p.m, &p.n, &p.k, &p.alpha, A.data(), &lda, B.data(), &ldb, &p.beta, C.data(), &ldc, 1,
               1);
    }
    for (std::size_t i = 0; i < C.size(); ++i) {
        const double tol = 1e-14 * (1.0 + std::abs(expected[i])) * (1.0 + p.k);
        EXPECT_NEAR(C[i], expected[i], tol) << p.ta << p.tb << " m " << p.m << " n " << p.n << " k " << p.k
                                            << " beta " << p.beta << " entry " << i;
    }
    return {C, SingleColumnProducts::forwarded() - before};
}

} // namespace

TEST(SingleColumnProducts, GiveTheLibraryProductInEveryLayoutAndForwardOnlyOneColumnInScope) {
    // Every transpose pair with padded leading dimensions (a transposed B of
    // one column is read along a row, with the stride of its leading
    // dimension), beta 0 over a C of NaN, beta 1 and a general beta, and the
    // products the library keeps: several columns, no inner dimension (C only
    // scaled), no rows.
    const std::vector<Product> cases = {
        {'N', 'N', 37, 1, 23, 5, 3, 1.5, 0.0},  {'T', 'N', 37, 1, 23, 0, 4, -0.5, 1.0},
        {'N', 'T', 29, 1, 41, 2, 6, 1.0, 0.25}, {'T', 'T', 29, 1, 41, 7, 1, 2.0, 0.0},
        {'n', 't', 8, 1, 3, 0, 2, 1.0, -1.0},   {'N', 'N', 1, 1, 64, 0, 0, 1.0, 0.0},
        {'N', 'N', 37, 3, 23, 5, 3, 1.5, 0.5},  {'N', 'N', 12, 1, 0, 0, 0, 1.0, 0.5},
        {'T', 'N', 12, 1, 0, 0, 0, 1.0, 0.0},   {'N', 'N', 0, 1, 9, 0, 0, 1.0, 0.5},
    };
    for (const Product& p : cases) {
        const bool forwardable = p.n == 1 && p.m > 0 && p.k > 0;
        const auto [c_in, forwarded_in] = run(p, true);
        EXPECT_EQ(forwarded_in, forwardable ? 1 : 0) << p.ta << p.tb << " m " << p.m << " n " << p.n << " k " << p.k;
        const auto [c_out, forwarded_out] = run(p, false);
        EXPECT_EQ(forwarded_out, 0);
    }
}

TEST(SingleColumnProducts, ScopesNestAndHoldForTheirOwnThreadOnly) {
    const Product p{'N', 'N', 16, 1, 16, 0, 0, 1.0, 0.0};
    {
        SingleColumnProducts outer;
        {
            SingleColumnProducts inner;
            EXPECT_EQ(run(p, false).second, 1);
        }
        // The outer scope still holds after the inner one ends.
        EXPECT_EQ(run(p, false).second, 1);
        // Another thread's products go to the library while this one's scope lives.
        std::int64_t other = -1;
        std::thread t([&] { other = run(p, false).second; });
        t.join();
        EXPECT_EQ(other, 0);
    }
    EXPECT_EQ(run(p, false).second, 0);
}

TEST(SingleColumnProducts, ReachTheSubstitutionsOfTheOutOfCoreSolver) {
    // A grid of 14^3 unknowns (7-point Laplacian plus the identity): its
    // separators give fronts big enough for the library's panel products. The
    // out-of-core solve of one right-hand side forwards them and still solves
    // to rounding; the product the test forms of the solution gives b back.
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
    const std::int64_t before = SingleColumnProducts::forwarded();
    ASSERT_EQ(ooc.solve(b.data(), x.data()), 0);
    EXPECT_GT(SingleColumnProducts::forwarded(), before) << "the library's products did not reach the program's entry";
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
