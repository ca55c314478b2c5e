// The factorisation L S L' of a stiffness tied by multipliers, [K C'; C -D]:
// a member that only the ties hold (K alone leaves it free) between two
// members held at one end, each tie the mean motion of a whole end of one
// member against that of the other. Its solution is that of the penalty
// K + C' D^-1 C, formed and solved densely here; an order that eliminates the
// free member before the ties' multipliers, on which a factorisation breaks
// down, is put right by the ties' groups; the factor is the same bits on
// every team.
#include <gtest/gtest.h>

#include <cholmod.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/cholesky_analysis.hpp"
#include "platform/cholesky_ordering.hpp"
#include "platform/factor_folder.hpp"
#include "platform/out_of_core_cholesky.hpp"
#include "platform/sparse_cholesky.hpp"

namespace {

using zuno::platform::Multipliers;
using zuno::platform::SparseCholesky;

/// Three grids of g x g unknowns (a Laplacian of edge weights 1 to 5 each):
/// members 0 and 1 held along their first row, member 2 free; tie t (0, 1)
/// holds the mean of the last row of member t equal to the mean of the
/// first (t = 0) or last (t = 1) row of member 2, with the weight w_t; the
/// multipliers are the last two unknowns.
struct TiedGrids {
    int g = 0, n = 0, primal = 0;
    std::vector<std::vector<double>> K; // the stiffness, dense (primal x primal)
    std::vector<std::vector<double>> C; // the ties' rows over the primal unknowns
    std::vector<double> w;              // the ties' weights
    std::vector<int> anchor;            // per tie: one unknown of each side (a row's first)

    int at(int member, int i, int j) const { return member * g * g + i * g + j; }

    explicit TiedGrids(int grid) : g(grid) {
        primal = 3 * g * g;
        n = primal + 2;
        K.assign(static_cast<std::size_t>(primal), std::vector<double>(static_cast<std::size_t>(primal), 0.0));
        auto spring = [&](int a, int b, double k) {
            K[a][a] += k;
            K[b][b] += k;
            K[a][b] -= k;
            K[b][a] -= k;
        };
        for (int m = 0; m < 3; ++m)
            for (int i = 0; i < g; ++i)
                for (int j = 0; j < g; ++j) {
                    const double k = 1.0 + (7 * i + 3 * j + m) % 5;
                    if (i + 1 < g) spring(at(m, i, j), at(m, i + 1, j), k);
                    if (j + 1 < g) spring(at(m, i, j), at(m, i, j + 1), 0.5 * k);
                    if (m < 2 && i == 0) K[at(m, i, j)][at(m, i, j)] += 10.0;
                }
        w = {3.0e4, 7.0e4};
        for (int t = 0; t < 2; ++t) {
            std::vector<double> row(static_cast<std::size_t>(primal), 0.0);
            const int free_row = t == 0 ? 0 : g - 1;
            for (int j = 0; j < g; ++j) {
                row[at(2, free_row, j)] += 1.0 / g;
                row[at(t, g - 1, j)] -= 1.0 / g;
            }
            C.push_back(row);
            anchor.push_back(at(t, g - 1, 0));
            anchor.push_back(at(2, free_row, 0));
        }
    }

    /// The upper triangle of [K C'; C -D], D = diag(1 / w), from 0.
    void augmented(std::vector<int>& cp, std::vector<int>& ci, std::vector<double>& a) const {
        cp.assign(1, 0);
        ci.clear();
        a.clear();
        for (int r = 0; r < n; ++r) {
            if (r < primal) {
                for (int c = r; c < primal; ++c)
                    if (K[r][c] != 0.0 || c == r) {
                        ci.push_back(c);
                        a.push_back(K[r][c]);
                    }
                for (int t = 0; t < 2; ++t)
                    if (C[t][r] != 0.0) {
                        ci.push_back(primal + t);
                        a.push_back(C[t][r]);
                    }
            } else {
                ci.push_back(r);
                a.push_back(-1.0 / w[r - primal]);
            }
            cp.push_back(static_cast<int>(ci.size()));
        }
    }

    /// The ties' groups: each multiplier, then an unknown of each side.
    Multipliers groups() const {
        Multipliers m;
        m.primal = primal;
        m.start = {0};
        for (int t = 0; t < 2; ++t) {
            m.members.insert(m.members.end(), {primal + t, anchor[2 * t], anchor[2 * t + 1]});
            m.start.push_back(static_cast<int>(m.members.size()));
        }
        return m;
    }

    /// (K + C' W C)^-1 b by a dense Cholesky factorisation.
    std::vector<double> penalty_solution(const std::vector<double>& b) const {
        const auto p = static_cast<std::size_t>(primal);
        std::vector<std::vector<double>> A = K;
        for (int t = 0; t < 2; ++t)
            for (std::size_t i = 0; i < p; ++i)
                if (C[t][i] != 0.0)
                    for (std::size_t j = 0; j < p; ++j) A[i][j] += w[t] * C[t][i] * C[t][j];
        for (std::size_t j = 0; j < p; ++j) {
            for (std::size_t k = 0; k < j; ++k) A[j][j] -= A[j][k] * A[j][k];
            A[j][j] = std::sqrt(A[j][j]);
            for (std::size_t i = j + 1; i < p; ++i) {
                for (std::size_t k = 0; k < j; ++k) A[i][j] -= A[i][k] * A[j][k];
                A[i][j] /= A[j][j];
            }
        }
        std::vector<double> x(b.begin(), b.begin() + primal);
        for (std::size_t i = 0; i < p; ++i) {
            for (std::size_t k = 0; k < i; ++k) x[i] -= A[i][k] * x[k];
            x[i] /= A[i][i];
        }
        for (std::size_t i = p; i-- > 0;) {
            for (std::size_t k = i + 1; k < p; ++k) x[i] -= A[k][i] * x[k];
            x[i] /= A[i][i];
        }
        return x;
    }
};

/// A load on every unknown of the stiffness, none on the multipliers.
std::vector<double> load(const TiedGrids& m) {
    std::vector<double> b(static_cast<std::size_t>(m.n), 0.0);
    for (int i = 0; i < m.primal; ++i) b[static_cast<std::size_t>(i)] = std::sin(0.37 * i) + 0.2 * (i % 3);
    return b;
}

double relative_difference(const std::vector<double>& x, const std::vector<double>& ref) {
    double d = 0.0, s = 0.0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        d = std::max(d, std::abs(x[i] - ref[i]));
        s = std::max(s, std::abs(ref[i]));
    }
    return d / s;
}

TEST(MultiplierFactor, SolvesAsThePenaltyAndHasTheMultipliersNegativePivots) {
    for (const int g : {3, 8}) {
        SCOPED_TRACE(g);
        const TiedGrids m(g);
        std::vector<int> cp, ci;
        std::vector<double> a;
        m.augmented(cp, ci, a);
        const Multipliers groups = m.groups();
        SparseCholesky chol;
        ASSERT_EQ(chol.analyse(m.n, cp.data(), ci.data(), 0, &groups), 0);
        ASSERT_EQ(chol.factor(a.data()), 0);
        const std::vector<double> b = load(m);
        std::vector<double> x(b.size());
        ASSERT_EQ(chol.solve(b.data(), x.data()), 0);
        // The penalty of weight 1e4 leaves a condition of about 1e6: the two
        // agree to round-off of that order.
        EXPECT_LT(relative_difference(x, m.penalty_solution(b)), 1e-11);
        for (int i = 0; i < m.n; ++i) {
            const double p = chol.pivots()[static_cast<std::size_t>(i)];
            if (i < m.primal) EXPECT_GT(p, 0.0) << i;
            else EXPECT_LT(p, 0.0) << i;
        }
        // As a stiffness alone the matrix is not positive definite.
        SparseCholesky plain;
        ASSERT_EQ(plain.analyse(m.n, cp.data(), ci.data(), 0), 0);
        EXPECT_NE(plain.factor(a.data()), 0);
    }
}

TEST(MultiplierFactor, AnOrderThatFreesAMemberBeforeItsTiesIsPutRightByTheGroups) {
    // The free member first, then the held ones, then the multipliers: its
    // leading block is the free member's singular Laplacian. The groups move
    // each tie's unknowns of the sides behind its multiplier; the analysis
    // under that order factorises and solves as the penalty.
    const TiedGrids m(6);
    std::vector<int> cp, ci;
    std::vector<double> a;
    m.augmented(cp, ci, a);
    const Multipliers groups = m.groups();
    std::vector<int> order;
    for (int member : {2, 0, 1})
        for (int i = 0; i < m.g * m.g; ++i) order.push_back(member * m.g * m.g + i);
    order.push_back(m.primal);
    order.push_back(m.primal + 1);
    EXPECT_FALSE(groups.kept_by(order));
    std::vector<int> kept = order;
    groups.keep_groups(kept);
    EXPECT_TRUE(groups.kept_by(kept));
    std::vector<int> sorted = kept;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < m.n; ++k) ASSERT_EQ(sorted[static_cast<std::size_t>(k)], k);
    // A group already in place stays as it is.
    std::vector<int> again = kept;
    groups.keep_groups(again);
    EXPECT_EQ(again, kept);

    cholmod_common common;
    zuno::platform::cholesky::configure(&common);
    zuno::platform::cholesky::Symbolic sym;
    ASSERT_EQ(zuno::platform::cholesky::symbolic_analysis(m.n, cp, ci, &order, 1, &common, sym, &groups), 0);
    cholmod_l_finish(&common);
    EXPECT_TRUE(groups.kept_by(sym.perm));
    // Every supernode holds columns of one sign.
    for (std::size_t s = 0; s + 1 < sym.super.size(); ++s)
        for (int k = sym.super[s]; k < sym.super[s + 1]; ++k)
            EXPECT_EQ(sym.perm[static_cast<std::size_t>(k)] >= m.primal, sym.plan.negative(static_cast<int>(s)));
    const zuno::platform::SupernodeLayout L = sym.layout(m.n);
    // The values in the order of the triangle's entries, and the right-hand
    // side in pivot order.
    const std::vector<double> b = load(m);
    std::vector<double> first;
    for (const int threads : {1, 3}) {
        std::vector<double> x(L.xsize);
        ASSERT_EQ(sym.plan.factor(L, a.data(), x.data(), threads), m.n);
        if (first.empty()) first = x;
        else EXPECT_EQ(std::memcmp(first.data(), x.data(), 8 * x.size()), 0) << threads << " threads";
        std::vector<double> y(static_cast<std::size_t>(m.n)), rhs = b;
        zuno::platform::SupernodalSolveWork work;
        sym.plan.solve(L, x.data(), y.data(), 1, threads, work, sym.perm.data(), rhs.data());
        EXPECT_LT(relative_difference(rhs, m.penalty_solution(b)), 1e-11) << threads << " threads";
    }
}

TEST(MultiplierFactor, OutOfCoreSolvesAsThePenaltyUnderTheOrderKeptInCore) {
    // The factorisation in files takes the in-core analysis's order (as the
    // placement hands it over) and must find as many negative pivots as
    // there are multipliers.
    const TiedGrids m(6);
    std::vector<int> cp, ci;
    std::vector<double> a;
    m.augmented(cp, ci, a);
    const Multipliers groups = m.groups();
    SparseCholesky chol;
    ASSERT_EQ(chol.analyse(m.n, cp.data(), ci.data(), 0, &groups), 0);
    zuno::platform::FactorFolder folder;
    std::string cause;
    ASSERT_TRUE(zuno::platform::run_factor_folder(folder, cause)) << cause;
    zuno::platform::OutOfCoreCholesky ooc;
    ASSERT_EQ(ooc.analyse(m.n, cp.data(), ci.data(), 0, chol.pivot_order(), folder.library_path, m.primal), 0);
    ASSERT_EQ(ooc.factor(a.data()), 0);
    const std::vector<double> b = load(m);
    std::vector<double> x(b.size());
    ASSERT_EQ(ooc.solve(b.data(), x.data(), 1), 0);
    EXPECT_LT(relative_difference(x, m.penalty_solution(b)), 1e-11);
    // Told of no multipliers, the same matrix is not positive definite.
    zuno::platform::OutOfCoreCholesky plain;
    ASSERT_EQ(plain.analyse(m.n, cp.data(), ci.data(), 0, chol.pivot_order(), folder.library_path), 0);
    EXPECT_NE(plain.factor(a.data()), 0);
    zuno::platform::remove_run_factor_folder();
}

} // namespace
