// The product of a symmetric matrix stored as its upper triangle: against the
// product of the same matrix stored with both triangles; the reduction of a
// matrix of both triangles to its upper one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "machine_threads.hpp"
#include "matrices/crs_matrix_operations.hpp"
#include "mod/mod_matrices.hpp"

namespace zuno::test {
namespace {

/// 1-based compressed rows of the entries of `a` that `keep` selects.
struct Rows {
    std::vector<int32_t> row_p{1}, col;
    std::vector<double> val;
};

template <class Keep>
Rows compress(const std::vector<std::vector<double>>& a, const std::vector<std::vector<bool>>& stored, Keep keep) {
    Rows m;
    const auto n = static_cast<int32_t>(a.size());
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j)
            if (stored[i][j] && keep(i, j)) {
                m.col.push_back(j + 1);
                m.val.push_back(a[i][j]);
            }
        m.row_p.push_back(static_cast<int32_t>(m.col.size()) + 1);
    }
    return m;
}

TEST(UpperTriangleProduct, EqualsTheFullProductOfARandomSymmetricPatternBitForBit) {
    // A random symmetric pattern of about 8 % fill with values of mixed sign
    // and magnitude; some rows have no off-diagonal entry, some no stored
    // diagonal, and a stored zero stays in the pattern.
    const int32_t n = 157;
    std::mt19937 gen(20261217u);
    std::uniform_real_distribution<double> value(-1.0, 1.0), fill(0.0, 1.0);
    std::uniform_int_distribution<int> scale(-8, 8);
    std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
    std::vector<std::vector<bool>> stored(n, std::vector<bool>(n, false));
    for (int32_t i = 0; i < n; ++i) {
        if (i % 11 != 3) {
            stored[i][i] = true;
            a[i][i] = 4.0 + fill(gen);
        }
        if (i % 13 == 5) continue; // a row coupled to nothing else
        for (int32_t j = i + 1; j < n; ++j)
            if (j % 13 != 5 && fill(gen) < 0.08) {
                stored[i][j] = stored[j][i] = true;
                a[i][j] = a[j][i] = std::ldexp(value(gen), scale(gen));
            }
    }
    stored[0][n - 1] = stored[n - 1][0] = true; // a stored zero
    a[0][n - 1] = a[n - 1][0] = 0.0;

    const Rows full = compress(a, stored, [](int32_t, int32_t) { return true; });
    const Rows upper = compress(a, stored, [](int32_t i, int32_t j) { return j >= i; });
    ASSERT_LT(upper.col.size(), full.col.size());

    for (int trial = 0; trial < 3; ++trial) {
        std::vector<double> x(n);
        for (double& v : x) v = std::ldexp(value(gen), scale(gen));
        std::vector<double> want(n), got(n, -7.0), dense(n, 0.0), size(n, 0.0);
        for (int32_t i = 0; i < n; ++i) {
            double s = 0.0;
            for (int32_t k = full.row_p[i] - 1; k < full.row_p[i + 1] - 1; ++k) s += full.val[k] * x[full.col[k] - 1];
            want[i] = s;
            for (int32_t j = 0; j < n; ++j) {
                dense[i] += a[i][j] * x[j];
                size[i] += std::abs(a[i][j] * x[j]);
            }
        }
        upper_triangle_product(n, upper.row_p, upper.col, upper.val, x.data(), got.data());
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(got[i], want[i]) << "row " << i + 1; // the same sums in the same order
            EXPECT_NEAR(got[i], dense[i], 1e-14 * size[i]) << "row " << i + 1;
        }
    }
}

TEST(UpperTriangleProduct, RepeatedProductOnThreadsGivesTheRowByRowBitsForEveryThreadCount) {
    // Three pieces of rows and a bit: a banded pattern with random couplings
    // far off the band, so that rows of one piece reach into the others.
    const int32_t n = 3 * 4096 + 77;
    std::mt19937 gen(20261219u);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int32_t> far(0, n - 1);
    std::uniform_int_distribution<int> scale(-6, 6);
    std::vector<std::vector<std::pair<int32_t, double>>> upper_rows(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        std::vector<int32_t> cols{i};
        for (int32_t d = 1; d <= 4 && i + d < n; ++d) cols.push_back(i + d);
        for (int t = 0; t < 3; ++t) {
            const int32_t j = far(gen);
            if (j > i) cols.push_back(j);
        }
        std::sort(cols.begin(), cols.end());
        cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
        for (int32_t j : cols) upper_rows[static_cast<std::size_t>(i)].push_back({j, std::ldexp(value(gen), scale(gen))});
    }
    // Upper triangle, and both triangles (rows ascending in column).
    Rows upper, full;
    std::vector<std::vector<std::pair<int32_t, double>>> full_rows(upper_rows);
    for (int32_t i = 0; i < n; ++i)
        for (const auto& [j, v] : upper_rows[static_cast<std::size_t>(i)])
            if (j != i) full_rows[static_cast<std::size_t>(j)].push_back({i, v});
    for (int32_t i = 0; i < n; ++i) {
        for (const auto& [j, v] : upper_rows[static_cast<std::size_t>(i)]) {
            upper.col.push_back(j + 1);
            upper.val.push_back(v);
        }
        upper.row_p.push_back(static_cast<int32_t>(upper.col.size()) + 1);
        auto& r = full_rows[static_cast<std::size_t>(i)];
        std::sort(r.begin(), r.end());
        for (const auto& [j, v] : r) {
            full.col.push_back(j + 1);
            full.val.push_back(v);
        }
        full.row_p.push_back(static_cast<int32_t>(full.col.size()) + 1);
    }
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& v : x) v = std::ldexp(value(gen), scale(gen));
    std::vector<double> want(static_cast<std::size_t>(n));
    upper_triangle_product(n, upper.row_p, upper.col, upper.val, x.data(), want.data());
    for (int threads : {1, 2, 3, 8}) {
        std::vector<double> got_upper(static_cast<std::size_t>(n), -7.0), got_full(got_upper);
        const RepeatedProduct pu(n, upper.row_p, upper.col, upper.val, true, threads);
        const RepeatedProduct pf(n, full.row_p, full.col, full.val, false, threads);
        pu(x.data(), got_upper.data());
        pf(x.data(), got_full.data());
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_EQ(got_upper[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)]) << threads << " row " << i + 1;
            ASSERT_EQ(got_full[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)]) << threads << " row " << i + 1;
        }
    }
}

/// A symmetric matrix of order n given by its upper entries (row <= column,
/// 0-based, each position once), stored both ways.
struct Symmetric {
    int32_t n = 0;
    Rows upper, full;
};

Symmetric symmetric(int32_t n, std::vector<std::tuple<int32_t, int32_t, double>> entries) {
    std::sort(entries.begin(), entries.end());
    std::vector<std::vector<std::pair<int32_t, double>>> up(static_cast<std::size_t>(n)), all(up);
    for (const auto& [i, j, v] : entries) {
        up[static_cast<std::size_t>(i)].push_back({j, v});
        all[static_cast<std::size_t>(i)].push_back({j, v});
        if (j != i) all[static_cast<std::size_t>(j)].push_back({i, v});
    }
    Symmetric m;
    m.n = n;
    auto store = [](const std::vector<std::vector<std::pair<int32_t, double>>>& rows, Rows& out) {
        for (auto r : rows) {
            std::sort(r.begin(), r.end());
            for (const auto& [j, v] : r) {
                out.col.push_back(j + 1);
                out.val.push_back(v);
            }
            out.row_p.push_back(static_cast<int32_t>(out.col.size()) + 1);
        }
    };
    store(up, m.upper);
    store(all, m.full);
    return m;
}

TEST(UpperTriangleProduct, RepeatedProductGivesTheFullRowSumsBitForBitOnEveryShape) {
    // Values of mixed sign and far apart in size, so that a sum taken in any
    // other order than the full row's ascending columns changes bits.
    std::mt19937 gen(20261220u);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::uniform_int_distribution<int> scale(-20, 20);
    auto v = [&] { return std::ldexp(value(gen), scale(gen)); };
    using Entries = std::vector<std::tuple<int32_t, int32_t, double>>;
    struct Case {
        const char* name;
        Symmetric m;
    };
    std::vector<Case> cases;
    {
        // Three unknowns per node of a 7 x 6 x 5 grid, each node coupled to
        // its 26 neighbours: the band spans several pieces of rows.
        const int nx = 7, ny = 6, nz = 5;
        const auto node = [&](int i, int j, int k) { return (k * ny + j) * nx + i; };
        Entries e;
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i)
                    for (int c = -1; c <= 1; ++c)
                        for (int b = -1; b <= 1; ++b)
                            for (int a = -1; a <= 1; ++a) {
                                if (i + a < 0 || i + a >= nx || j + b < 0 || j + b >= ny || k + c < 0 || k + c >= nz)
                                    continue;
                                for (int d = 0; d < 3; ++d)
                                    for (int f = 0; f < 3; ++f) {
                                        const int32_t r = 3 * node(i, j, k) + d, q = 3 * node(i + a, j + b, k + c) + f;
                                        if (q >= r) e.push_back({r, q, v()});
                                    }
                            }
        cases.push_back({"brick of nodes", symmetric(3 * nx * ny * nz, e)});
    }
    {
        // Rows with nothing stored (no diagonal either), in runs and alone,
        // between rows that reach over them.
        const int32_t n = 401;
        Entries e;
        for (int32_t i = 0; i < n; ++i) {
            if (i % 9 == 4 || (i >= 100 && i < 140)) continue;
            e.push_back({i, i, 4.0 + value(gen)});
            for (int32_t d : {1, 3, 37, 150})
                if (i + d < n && (i + d) % 9 != 4 && !(i + d >= 100 && i + d < 140)) e.push_back({i, i + d, v()});
        }
        cases.push_back({"empty rows", symmetric(n, e)});
    }
    {
        // The first row coupled to every unknown and every row to the last:
        // one row passes into every piece, every piece into the last one.
        const int32_t n = 300;
        Entries e;
        for (int32_t i = 0; i < n; ++i) {
            e.push_back({i, i, 2.0 + value(gen)});
            if (i > 0) e.push_back({0, i, v()});
            if (i > 0 && i + 1 < n) e.push_back({i, n - 1, v()});
        }
        cases.push_back({"a full first row and last column", symmetric(n, e)});
    }
    {
        // Random couplings anywhere: rows that skip whole pieces.
        const int32_t n = 997;
        std::uniform_int_distribution<int32_t> column(0, n - 1);
        Entries e;
        for (int32_t i = 0; i < n; ++i) {
            std::vector<int32_t> cols{i};
            for (int t = 0; t < 4; ++t) {
                const int32_t j = column(gen);
                if (j > i) cols.push_back(j);
            }
            std::sort(cols.begin(), cols.end());
            cols.erase(std::unique(cols.begin(), cols.end()), cols.end());
            for (const int32_t j : cols) e.push_back({i, j, v()});
        }
        cases.push_back({"random couplings", symmetric(n, e)});
    }
    cases.push_back({"a diagonal", symmetric(50, [&] {
                         Entries e;
                         for (int32_t i = 0; i < 50; ++i) e.push_back({i, i, v()});
                         return e;
                     }())});
    cases.push_back({"fewer rows than threads", symmetric(5, {{0, 0, v()}, {0, 4, v()}, {1, 3, v()}, {2, 2, v()}, {3, 4, v()}, {4, 4, v()}})});
    cases.push_back({"no entry", symmetric(6, {})});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = c.m.n;
        const auto un = static_cast<std::size_t>(n);
        for (int trial = 0; trial < 2; ++trial) {
            std::vector<double> x(un);
            for (double& xi : x) xi = v();
            // The full row's sum in ascending columns, from 0.0.
            std::vector<double> want(un);
            for (int32_t i = 0; i < n; ++i) {
                double s = 0.0;
                for (int32_t k = c.m.full.row_p[i] - 1; k < c.m.full.row_p[i + 1] - 1; ++k)
                    s += c.m.full.val[k] * x[static_cast<std::size_t>(c.m.full.col[k] - 1)];
                want[static_cast<std::size_t>(i)] = s;
            }
            for (const int threads : {1, 2, 3, 8}) {
                const RepeatedProduct pu(n, c.m.upper.row_p, c.m.upper.col, c.m.upper.val, true, threads);
                const RepeatedProduct pf(n, c.m.full.row_p, c.m.full.col, c.m.full.val, false, threads);
                // Whatever y held before is overwritten, product after product.
                for (int again = 0; again < 2; ++again) {
                    std::vector<double> got_upper(un, std::nan("")), got_full(got_upper);
                    pu(x.data(), got_upper.data());
                    pf(x.data(), got_full.data());
                    for (int32_t i = 0; i < n; ++i) {
                        const auto ui = static_cast<std::size_t>(i);
                        ASSERT_EQ(got_upper[ui], want[ui]) << threads << " threads, row " << i + 1;
                        ASSERT_EQ(got_full[ui], want[ui]) << threads << " threads, row " << i + 1;
                    }
                }
                // Each piece alone writes its own rows and no other, whatever
                // order the team takes them in: into a y of another value
                // (0.75, which any term added to it changes), each piece
                // changes a run of rows no other piece changes, to their
                // wanted bits, and together they change every row. Then all
                // of them from the last to the first, as a schedule may run
                // them, into one y.
                for (const RepeatedProduct* p : {&pu, &pf}) {
                    SCOPED_TRACE(std::to_string(threads) + (p == &pu ? " threads, upper triangle" : " threads, both"));
                    ASSERT_EQ(p->pieces() == 0, threads == 1);
                    std::vector<int> owner(un, -1);
                    for (std::size_t t = 0; t < p->pieces(); ++t) {
                        std::vector<double> y(un, 0.75);
                        p->piece(t, x.data(), y.data());
                        int32_t last = -1;
                        for (int32_t i = 0; i < n; ++i) {
                            const auto ui = static_cast<std::size_t>(i);
                            if (y[ui] == 0.75) continue;
                            ASSERT_EQ(owner[ui], -1) << "row " << i + 1 << " written by pieces " << owner[ui] << " and " << t;
                            owner[ui] = static_cast<int>(t);
                            ASSERT_EQ(y[ui], want[ui]) << "row " << i + 1 << " of piece " << t;
                            ASSERT_TRUE(last < 0 || last == i - 1) << "piece " << t << " skips rows " << last + 2 << " to " << i;
                            last = i;
                        }
                    }
                    if (p->pieces() == 0) continue;
                    for (int32_t i = 0; i < n; ++i)
                        EXPECT_GE(owner[static_cast<std::size_t>(i)], 0) << "row " << i + 1 << " of no piece";
                    std::vector<double> y(un, std::nan(""));
                    for (std::size_t t = p->pieces(); t-- > 0;) p->piece(t, x.data(), y.data());
                    for (int32_t i = 0; i < n; ++i)
                        ASSERT_EQ(y[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)]) << "row " << i + 1;
                }
            }
        }
    }
}

TEST(UpperTriangleProduct, RepeatedProductRunsOnTheThreadsItIsGiven) {
    // A band of 60,000 rows and eight entries above each diagonal, its
    // product repeated as an eigen iteration repeats it: the threads of the
    // test's process that ran a share of the work are those of the product.
    const int threads = zuno::test::machine_threads(4);
    if (threads < 2) ZUNO_SKIP_GUARD("the machine gives the test one core: the product runs on one thread");
    const int32_t n = 60000;
    std::vector<std::tuple<int32_t, int32_t, double>> entries;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t d = 0; d <= 8 && i + d < n; ++d) entries.emplace_back(i, i + d, d == 0 ? 20.0 : -1.0 / d);
    const Symmetric m = symmetric(n, std::move(entries));
    std::vector<double> x(static_cast<std::size_t>(n)), y(x.size());
    for (int32_t i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = std::cos(0.001 * i);
    for (const bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper triangle" : "both triangles");
        const Rows& r = upper ? m.upper : m.full;
        const RepeatedProduct product(n, r.row_p, r.col, r.val, upper, threads);
        product(x.data(), y.data()); // the team's threads are started
        zuno::test::wait_for_other_threads_to_rest();
        const int ran = zuno::test::threads_that_ran_in_one_of(
            [&] {
                for (int k = 0; k < 20; ++k) product(x.data(), y.data());
            },
            2, 10);
        EXPECT_GE(ran, 2) << "of " << threads << " threads";
    }
}

TEST(UpperTriangleProduct, ReductionKeepsEveryRowFromItsDiagonalOnForEveryThreadCount) {
    // Rows of a few random couplings on either side, some without a stored
    // diagonal and some with nothing left of it, in more rows than pieces.
    const int32_t n = 4099;
    std::mt19937 gen(20261220u);
    std::uniform_int_distribution<int32_t> column(1, n);
    std::vector<std::vector<int32_t>> cols(static_cast<std::size_t>(n) + 1);
    for (int32_t i = 1; i <= n; ++i) {
        if (i % 7 != 2) cols[static_cast<std::size_t>(i)].push_back(i);
        for (int t = 0; t < 3; ++t) {
            const int32_t j = column(gen);
            if (j == i) continue;
            cols[static_cast<std::size_t>(i)].push_back(j);
            cols[static_cast<std::size_t>(j)].push_back(i);
        }
    }
    Rows full, upper;
    for (int32_t i = 1; i <= n; ++i) {
        auto& c = cols[static_cast<std::size_t>(i)];
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        for (const int32_t j : c) {
            const double v = i + 1e-5 * j; // tells every entry apart
            full.col.push_back(j);
            full.val.push_back(v);
            if (j >= i) {
                upper.col.push_back(j);
                upper.val.push_back(v);
            }
        }
        full.row_p.push_back(static_cast<int32_t>(full.col.size()) + 1);
        upper.row_p.push_back(static_cast<int32_t>(upper.col.size()) + 1);
    }
    for (const int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        MOD_MATRICES::CRS_MATRIX m("K_TEST");
        m.ROW_P.allocate(n + 1);
        m.COL.allocate(static_cast<int32_t>(full.col.size()));
        m.VAL.allocate(static_cast<int32_t>(full.val.size()));
        std::copy(full.row_p.begin(), full.row_p.end(), m.ROW_P.data());
        std::copy(full.col.begin(), full.col.end(), m.COL.data());
        std::copy(full.val.begin(), full.val.end(), m.VAL.data());
        m.NZ = static_cast<int32_t>(full.col.size());
        m.NR = m.NC = n;
        reduce_to_upper_triangle(m, threads);
        EXPECT_EQ(m.NZ, static_cast<int32_t>(upper.col.size()));
        EXPECT_TRUE(std::equal(upper.row_p.begin(), upper.row_p.end(), m.ROW_P.data(), m.ROW_P.data() + n + 1));
        ASSERT_EQ(m.COL.size(), static_cast<long>(upper.col.size()));
        EXPECT_TRUE(std::equal(upper.col.begin(), upper.col.end(), m.COL.data()));
        EXPECT_TRUE(std::equal(upper.val.begin(), upper.val.end(), m.VAL.data()));
    }
}

} // namespace
} // namespace zuno::test
