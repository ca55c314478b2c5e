// A solve with the sparse Cholesky factor into its own right-hand side gives
// the bits of a solve into another array, with and without refinement, for
// one and for several right-hand sides; the right-hand side of a solve into
// another array stays as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sparse_cholesky.hpp"

namespace {

using zuno::platform::SparseCholesky;

/// A chain of springs of stiffnesses far apart in size, each unknown also
/// coupled to the one five further on: upper triangle from 1, diagonally
/// dominant (each diagonal 1 plus the sizes of its row's other entries).
struct Chain {
    static constexpr int n = 240;
    std::vector<int> ia{1}, ja;
    std::vector<double> a;
    Chain() {
        std::vector<double> row_size(n, 0.0);
        std::vector<std::size_t> diagonal;
        for (int i = 0; i < n; ++i) {
            const double k = std::ldexp(1.0, (i * 7) % 23 - 11);
            diagonal.push_back(a.size());
            ja.push_back(i + 1);
            a.push_back(1.0);
            for (const int d : {1, 5})
                if (i + d < n) {
                    ja.push_back(i + d + 1);
                    a.push_back(-k / d);
                    row_size[i] += k / d;
                    row_size[i + d] += k / d;
                }
            ia.push_back(static_cast<int>(ja.size()) + 1);
        }
        for (int i = 0; i < n; ++i) a[diagonal[i]] += row_size[i];
    }
};

TEST(SparseCholeskySolve, AFactorisationWithoutRefinementKeepsNoCopyAndItsSolvesNeverRefine) {
    // Made while no refinement step is set, the factorisation predicts and
    // keeps no copy of the values, has the diagonal all the same, and its
    // solves take no step even when steps are asked for later: the bits of
    // the unrefined solve of a factorisation that kept the copy.
    const Chain m;
    const int n = Chain::n;
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = std::cos(0.91 * i) * (1.0 + i % 5);
    std::vector<double> refined(n), plain(n), lean(n);
    double kept_bytes = 0.0, lean_bytes = 0.0;
    std::vector<double> kept_diagonal;
    {
        SparseCholesky chol;
        chol.set_refinement_steps(2);
        ASSERT_EQ(chol.analyse(n, m.ia.data(), m.ja.data(), 1), 0);
        kept_bytes = chol.predicted_peak_bytes();
        ASSERT_EQ(chol.factor(m.a.data()), 0);
        ASSERT_EQ(chol.solve(b.data(), refined.data()), 0);
        ASSERT_GE(chol.refinement_steps_taken(), 1); // the chain does refine
        chol.set_refinement_steps(0);
        ASSERT_EQ(chol.solve(b.data(), plain.data()), 0);
        kept_diagonal = chol.diagonal();
    }
    SparseCholesky chol;
    chol.set_refinement_steps(0);
    ASSERT_EQ(chol.analyse(n, m.ia.data(), m.ja.data(), 1), 0);
    lean_bytes = chol.predicted_peak_bytes();
    EXPECT_EQ(kept_bytes - lean_bytes, 8.0 * static_cast<double>(m.a.size()));
    ASSERT_EQ(chol.factor(m.a.data()), 0);
    EXPECT_EQ(chol.diagonal(), kept_diagonal);
    for (int i = 0; i < n; ++i) EXPECT_EQ(kept_diagonal[static_cast<std::size_t>(i)], m.a[static_cast<std::size_t>(m.ia[i] - 1)]);
    chol.set_refinement_steps(2);
    ASSERT_EQ(chol.solve(b.data(), lean.data()), 0);
    EXPECT_EQ(chol.refinement_steps_taken(), 0);
    EXPECT_EQ(std::memcmp(lean.data(), plain.data(), lean.size() * sizeof(double)), 0);
    EXPECT_NE(std::memcmp(lean.data(), refined.data(), lean.size() * sizeof(double)), 0);
}

TEST(SparseCholeskySolve, AFactorisationOverAnEarlierFactorGivesTheBitsOfAFreshOne) {
    // The second factorisation of one analysis writes its factor where the
    // first stands: the solve has the bits of a factorisation made afresh.
    const Chain m;
    const int n = Chain::n;
    std::vector<double> other(m.a.size());
    for (std::size_t k = 0; k < other.size(); ++k) other[k] = 3.0 * m.a[k];
    std::vector<double> b(n), again(n), fresh(n);
    for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = std::sin(0.37 * i) + 0.5;
    SparseCholesky chol;
    chol.set_refinement_steps(0);
    ASSERT_EQ(chol.analyse(n, m.ia.data(), m.ja.data(), 1), 0);
    ASSERT_EQ(chol.factor(m.a.data()), 0);
    ASSERT_EQ(chol.factor(other.data()), 0);
    ASSERT_EQ(chol.solve(b.data(), again.data()), 0);
    SparseCholesky alone;
    alone.set_refinement_steps(0);
    ASSERT_EQ(alone.analyse(n, m.ia.data(), m.ja.data(), 1), 0);
    ASSERT_EQ(alone.factor(other.data()), 0);
    ASSERT_EQ(alone.solve(b.data(), fresh.data()), 0);
    EXPECT_EQ(std::memcmp(again.data(), fresh.data(), fresh.size() * sizeof(double)), 0);
}

TEST(SparseCholeskySolve, InPlaceGivesTheBitsOfASolveIntoAnotherArray) {
    const Chain m;
    const int n = Chain::n;
    const std::vector<int>& ia = m.ia;
    const std::vector<int>& ja = m.ja;
    const std::vector<double>& a = m.a;
    for (const int steps : {0, 2})
        for (const int nrhs : {1, 3}) {
            SCOPED_TRACE(testing::Message() << steps << " refinement steps, " << nrhs << " right-hand sides");
            SparseCholesky chol;
            ASSERT_EQ(chol.analyse(n, ia.data(), ja.data(), 1), 0);
            ASSERT_EQ(chol.factor(a.data()), 0);
            chol.set_refinement_steps(steps);
            std::vector<double> b(static_cast<std::size_t>(n) * nrhs);
            for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(0.37 * static_cast<double>(i)) * (1.0 + i % 7);
            const std::vector<double> kept = b;
            std::vector<double> x(b.size(), std::nan(""));
            ASSERT_EQ(chol.solve(b.data(), x.data(), nrhs), 0);
            EXPECT_EQ(std::memcmp(b.data(), kept.data(), b.size() * sizeof(double)), 0);
            std::vector<double> y = b;
            ASSERT_EQ(chol.solve(y.data(), y.data(), nrhs), 0);
            EXPECT_EQ(std::memcmp(x.data(), y.data(), x.size() * sizeof(double)), 0);
            // And it is the solution: A x = b row by row (both triangles).
            for (int c = 0; c < nrhs; ++c) {
                const double* xc = x.data() + static_cast<std::size_t>(c) * n;
                std::vector<double> r(kept.begin() + static_cast<long>(c) * n, kept.begin() + static_cast<long>(c + 1) * n);
                for (int i = 0; i < n; ++i)
                    for (int k = ia[i] - 1; k < ia[i + 1] - 1; ++k) {
                        const int j = ja[k] - 1;
                        r[i] -= a[k] * xc[j];
                        if (j != i) r[j] -= a[k] * xc[i];
                    }
                for (int i = 0; i < n; ++i) EXPECT_NEAR(r[i], 0.0, 1e-12 * (1.0 + std::abs(kept[static_cast<std::size_t>(c) * n + i]))) << i;
            }
        }
}

} // namespace
