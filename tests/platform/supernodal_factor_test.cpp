// The threaded supernodal factorisation against the sparse library's own on
// the same analysis: the same factor for every team size, bit for bit, and
// the library's first failing pivot on matrices that are not positive
// definite; the solves with it against the library's solves with its own
// factor, the same bits for every team size.
#include "platform/supernodal_factor.hpp"
#include "platform/blas_pool.hpp"

#include <gtest/gtest.h>

#include <cholmod.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <limits>
#include <vector>

#include "test_util.hpp"

extern "C" void zuno_width_rounding(int on);
extern "C" long zuno_width_rounded_columns(void);

using zuno::platform::SupernodalPlan;
using zuno::platform::SupernodalSolveWork;
using zuno::platform::SupernodeLayout;

namespace {

// An upper triangle in compressed rows, from 0.
struct Upper {
    int n = 0;
    std::vector<int> cp, ci;
    std::vector<double> a;
};

// Three unknowns per node of a g x g x g grid, every node coupled with its 26
// neighbours (the pattern of a mesh of eight-node solids); values from a fixed
// pseudo-random sequence, diagonally dominant.
Upper grid(int g) {
    const int nodes = g * g * g;
    Upper m;
    m.n = 3 * nodes;
    std::uint32_t seed = 12345u;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
    };
    std::vector<std::vector<std::pair<int, double>>> rows(static_cast<std::size_t>(m.n));
    std::vector<double> sum(static_cast<std::size_t>(m.n), 0.0);
    for (int k = 0; k < g; ++k)
        for (int j = 0; j < g; ++j)
            for (int i = 0; i < g; ++i) {
                const int p = i + g * (j + g * k);
                for (int dk = -1; dk <= 1; ++dk)
                    for (int dj = -1; dj <= 1; ++dj)
                        for (int di = -1; di <= 1; ++di) {
                            const int ii = i + di, jj = j + dj, kk = k + dk;
                            if (ii < 0 || jj < 0 || kk < 0 || ii >= g || jj >= g || kk >= g) continue;
                            const int q = ii + g * (jj + g * kk);
                            for (int a = 0; a < 3; ++a)
                                for (int b = 0; b < 3; ++b) {
                                    const int r = 3 * p + a, c = 3 * q + b;
                                    if (c <= r) continue;
                                    const double v = next();
                                    rows[static_cast<std::size_t>(r)].emplace_back(c, v);
                                    sum[static_cast<std::size_t>(r)] += std::abs(v);
                                    sum[static_cast<std::size_t>(c)] += std::abs(v);
                                }
                        }
            }
    m.cp.push_back(0);
    for (int r = 0; r < m.n; ++r) {
        m.ci.push_back(r);
        m.a.push_back(sum[static_cast<std::size_t>(r)] + 1.0);
        auto& row = rows[static_cast<std::size_t>(r)];
        std::sort(row.begin(), row.end());
        for (const auto& [c, v] : row) {
            m.ci.push_back(c);
            m.a.push_back(v);
        }
        m.cp.push_back(static_cast<int>(m.ci.size()));
    }
    return m;
}

// Groups of g unknowns, each coupled within itself and with a band of
// `band` of the last `tail` unknowns, which are coupled with each other: a
// root supernode of `tail` columns with every group a descendant.
Upper arrow(int groups, int tail, int g = 30, int band = 400) {
    const int n = groups * g + tail;
    Upper m;
    m.n = n;
    m.cp.push_back(0);
    for (int r = 0; r < n; ++r) {
        const int grp = r < groups * g ? r / g : -1;
        std::vector<int> cols;
        if (grp >= 0) {
            for (int c = r + 1; c < (grp + 1) * g; ++c) cols.push_back(c);
            const int b0 = band < tail ? (grp * 37) % (tail - band) : 0;
            for (int c = b0; c < b0 + band; ++c) cols.push_back(groups * g + c);
        } else {
            for (int c = r + 1; c < n; ++c) cols.push_back(c);
        }
        m.ci.push_back(r);
        m.a.push_back(2.0 * n);
        for (int c : cols) {
            m.ci.push_back(c);
            m.a.push_back(0.5 / (1.0 + (r + 3 * c) % 17));
        }
        m.cp.push_back(static_cast<int>(m.ci.size()));
    }
    return m;
}

// A dense matrix of order n: one supernode, cut into blocks of rows and
// columns.
Upper dense(int n) {
    Upper m;
    m.n = n;
    m.cp.push_back(0);
    for (int r = 0; r < n; ++r) {
        for (int c = r; c < n; ++c) {
            m.ci.push_back(c);
            m.a.push_back(c == r ? n + 1.0 : 1.0 / (1.0 + r + 2.0 * c));
        }
        m.cp.push_back(static_cast<int>(m.ci.size()));
    }
    return m;
}

// The library's supernodal analysis of a triangle, its own numerical factor
// and ours for any team size.
struct Analysed {
    cholmod_common c{};
    cholmod_factor* symbolic = nullptr;
    cholmod_factor* lib = nullptr; // the library's numerical factor, once solved with
    Upper m;
    SupernodalPlan plan;

    std::vector<std::int64_t> px; // where our factor's supernodes start

    explicit Analysed(Upper u) : m(std::move(u)) {
        // The library's own factorisation on one thread: its OpenMP team
        // would spin beside ours on a loaded machine.
        zuno::platform::set_blas_threads(1);
        if (auto* levels = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
            levels(0);
        cholmod_start(&c);
        c.print = 0;
        c.supernodal = CHOLMOD_SUPERNODAL;
        c.final_ll = 1;
        cholmod_sparse A = view(nullptr);
        symbolic = cholmod_analyze(&A, &c);
        if (symbolic == nullptr) return;
        const int* super = static_cast<const int*>(symbolic->super);
        const int* pi = static_cast<const int*>(symbolic->pi);
        px.assign(symbolic->nsuper + 1, 0);
        for (std::size_t k = 0; k < symbolic->nsuper; ++k)
            px[k + 1] = px[k] + zuno::platform::SupernodeStorage(super[k + 1] - super[k], pi[k + 1] - pi[k]).values();
    }
    ~Analysed() {
        if (lib != nullptr) cholmod_free_factor(&lib, &c);
        cholmod_free_factor(&symbolic, &c);
        cholmod_finish(&c);
    }
    Analysed(const Analysed&) = delete;
    Analysed& operator=(const Analysed&) = delete;

    cholmod_sparse view(double* x) {
        cholmod_sparse A{};
        A.nrow = A.ncol = static_cast<std::size_t>(m.n);
        A.nzmax = m.ci.size();
        A.p = m.cp.data();
        A.i = m.ci.data();
        A.x = x;
        A.stype = -1;
        A.itype = CHOLMOD_INT;
        A.xtype = x != nullptr ? CHOLMOD_REAL : CHOLMOD_PATTERN;
        A.dtype = CHOLMOD_DOUBLE;
        A.sorted = 1;
        A.packed = 1;
        return A;
    }
    SupernodeLayout layout() const {
        SupernodeLayout s;
        s.n = m.n;
        s.nsuper = static_cast<int>(symbolic->nsuper);
        s.super = static_cast<const int*>(symbolic->super);
        s.pi = static_cast<const int*>(symbolic->pi);
        s.px = px.data();
        s.s_rows = static_cast<const int*>(symbolic->s);
        s.xsize = static_cast<std::size_t>(px.back());
        return s;
    }
    bool plan_it() { return plan.build(layout(), m.cp, m.ci, static_cast<const int*>(symbolic->Perm)); }
    // Our factor on `threads` threads; the failing column into *minor.
    std::vector<double> ours(int threads, int* minor) {
        std::vector<double> x(static_cast<std::size_t>(px.back()), 0.0);
        *minor = plan.factor(layout(), m.a.data(), x.data(), threads);
        return x;
    }
    // Our factor into storage holding `before` throughout.
    std::vector<double> ours_over(double before, int threads, int* minor) {
        std::vector<double> x(static_cast<std::size_t>(px.back()), before);
        *minor = plan.factor(layout(), m.a.data(), x.data(), threads);
        return x;
    }
    // The library's factor on a copy of the analysis.
    std::vector<double> library(int* minor) {
        cholmod_factor* L = cholmod_copy_factor(symbolic, &c);
        cholmod_sparse A = view(m.a.data());
        cholmod_factorize(&A, L, &c);
        *minor = static_cast<int>(L->minor);
        std::vector<double> x(static_cast<const double*>(L->x), static_cast<const double*>(L->x) + L->xsize);
        cholmod_free_factor(&L, &c);
        return x;
    }
    // L L' z = y (y in pivot order, nrhs columns) with the library's own
    // factor and solve.
    std::vector<double> library_solve(const std::vector<double>& y, int nrhs) {
        if (lib == nullptr) {
            lib = cholmod_copy_factor(symbolic, &c);
            cholmod_sparse A = view(m.a.data());
            cholmod_factorize(&A, lib, &c);
        }
        cholmod_dense B{};
        B.nrow = B.d = static_cast<std::size_t>(m.n);
        B.ncol = static_cast<std::size_t>(nrhs);
        B.nzmax = y.size();
        B.x = const_cast<double*>(y.data());
        B.xtype = CHOLMOD_REAL;
        B.dtype = CHOLMOD_DOUBLE;
        cholmod_dense* X = cholmod_solve(CHOLMOD_LDLt, lib, &B, &c);
        std::vector<double> z(static_cast<const double*>(X->x), static_cast<const double*>(X->x) + y.size());
        cholmod_free_dense(&X, &c);
        return z;
    }
    // Largest difference on and below the diagonal of every supernode
    // between our factor x and our factor y, or the library's (`dense`:
    // column by column, a value per row, where its analysis says).
    double difference(const std::vector<double>& x, const std::vector<double>& y, bool dense = false) const {
        const SupernodeLayout s = layout();
        const int* lpx = static_cast<const int*>(symbolic->px);
        double worst = 0.0;
        for (int k = 0; k < s.nsuper; ++k) {
            const int ncol = s.super[k + 1] - s.super[k], nrow = s.pi[k + 1] - s.pi[k];
            const zuno::platform::SupernodeStorage st(ncol, nrow);
            for (int j = 0; j < ncol; ++j)
                for (int i = j; i < nrow; ++i) {
                    const auto at = static_cast<std::size_t>(s.px[k] + st.at(i, j));
                    const auto lat =
                        dense ? static_cast<std::size_t>(lpx[k]) + static_cast<std::size_t>(j) * nrow + i : at;
                    worst = std::max(worst, std::abs(x[at] - y[lat]));
                }
        }
        return worst;
    }
    int supernodes() const { return static_cast<int>(symbolic->nsuper); }
};

struct Case {
    const char* name;
    Upper (*make)();
};

// A layout of the given arrays (which must outlive it).
SupernodeLayout layout_of(int n, const std::vector<int>& super, const std::vector<int>& pi,
                          const std::vector<std::int64_t>& px, const std::vector<int>& rows) {
    SupernodeLayout s;
    s.n = n;
    s.nsuper = static_cast<int>(super.size()) - 1;
    s.super = super.data();
    s.pi = pi.data();
    s.px = px.data();
    s.s_rows = rows.data();
    s.xsize = static_cast<std::size_t>(px.back());
    return s;
}

// The pattern of a diagonal matrix of order n, in the pivot order 0 .. n-1.
struct Diagonal {
    std::vector<int> cp, ci, perm;
    explicit Diagonal(int n) : cp(static_cast<std::size_t>(n) + 1), ci(static_cast<std::size_t>(n)), perm(ci.size()) {
        for (int i = 0; i < n; ++i) {
            cp[static_cast<std::size_t>(i) + 1] = i + 1;
            ci[static_cast<std::size_t>(i)] = perm[static_cast<std::size_t>(i)] = i;
        }
    }
};

// Where each supernode's values start, for the first columns `super` and
// row offsets `pi` of a layout made in a test (the last: the factor's size).
std::vector<std::int64_t> storage_offsets(const std::vector<int>& super, const std::vector<int>& pi) {
    std::vector<std::int64_t> px{0};
    for (std::size_t s = 0; s + 1 < super.size(); ++s)
        px.push_back(px.back() + zuno::platform::SupernodeStorage(super[s + 1] - super[s], pi[s + 1] - pi[s]).values());
    return px;
}

// A layout of given supernodes (first columns `super`, row offsets `pi`,
// rows `rows`), planned over the pattern of a diagonal matrix in the order
// 0 .. n-1: a factor whose values the test sets itself.
struct GivenLayout {
    std::vector<int> super, pi, rows;
    std::vector<std::int64_t> px;
    SupernodeLayout L;
    Diagonal d;
    SupernodalPlan plan;
    GivenLayout(int n, std::vector<int> s, std::vector<int> p, std::vector<int> r)
        : super(std::move(s)), pi(std::move(p)), rows(std::move(r)), px(storage_offsets(super, pi)),
          L(layout_of(n, super, pi, px, rows)), d(n) {}
    bool planned() { return plan.build(L, d.cp, d.ci, d.perm.data()); }
};

// A fixed sequence of values in [0, 1) from `seed`.
struct Draws {
    std::uint64_t seed;
    double operator()() {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    }
};

const Case cases[] = {
    {"grid of 16^3 nodes", [] { return grid(16); }},
    {"dense of order 700", [] { return dense(700); }},
    {"grid of 5^3 nodes", [] { return grid(5); }},
    {"arrow of 60 groups to 2300 unknowns", [] { return arrow(60, 2300); }},
    // Large groups coupled with the whole tail: their updates of the rows
    // of the root's lower blocks are products of many columns, which the
    // team shares in pieces.
    {"arrow of 2 groups of 600 to 1800 unknowns", [] { return arrow(2, 1800, 600, 1800); }},
};

} // namespace

TEST(SupernodalFactor, SameBitsForEveryTeamAndTheLibrarysFactorToRoundOff) {
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Analysed an(k.make());
        ASSERT_NE(an.symbolic, nullptr);
        ASSERT_TRUE(an.plan_it());
        int minor = -1, lib_minor = -1;
        const std::vector<double> one = an.ours(1, &minor);
        EXPECT_EQ(minor, an.m.n);
        const std::vector<double> lib = an.library(&lib_minor);
        EXPECT_EQ(lib_minor, an.m.n);
        double scale = 0.0;
        for (double v : lib) scale = std::max(scale, std::abs(v));
        EXPECT_LE(an.difference(one, lib, true), 1e-12 * scale);
        for (int threads : {2, 3, 5, 8}) {
            const std::vector<double> x = an.ours(threads, &minor);
            EXPECT_EQ(minor, an.m.n) << threads << " threads";
            EXPECT_EQ(an.difference(x, one), 0.0) << threads << " threads";
        }
    }
}

TEST(SupernodalFactor, StorageOfOtherValuesGivesTheBitsOfTheFactorIntoZeroStorage) {
    // The factor of a supernode is gathered over what its storage holds:
    // anything left there (an earlier factor, not-a-number) is cleared
    // first. The supernodes factorised whole and those gathered in place in
    // blocks of rows alike.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Analysed an(k.make());
        ASSERT_NE(an.symbolic, nullptr);
        ASSERT_TRUE(an.plan_it());
        int minor = -1;
        const std::vector<double> one = an.ours(1, &minor);
        for (int threads : {1, 3})
            for (double before : {nan, 0.75}) {
                const std::vector<double> x = an.ours_over(before, threads, &minor);
                EXPECT_EQ(minor, an.m.n);
                EXPECT_EQ(an.difference(x, one), 0.0) << threads << " threads over " << before;
            }
    }
}

/// While it lives, the BLAS's products round the columns past their last
/// whole chunk by another order of the sums (shims/width_rounding_blas.c):
/// a column of a product then has other bits in a product of another width.
struct WidthRounding {
    WidthRounding() { zuno_width_rounding(1); }
    ~WidthRounding() { zuno_width_rounding(0); }
    WidthRounding(const WidthRounding&) = delete;
    WidthRounding& operator=(const WidthRounding&) = delete;
};

TEST(SupernodalFactor, SameBitsForEveryTeamWhereTheBlasRoundsAProductsColumnsByItsWidth) {
    // The arrow's large groups update the blocks of the root's rows with
    // products of many columns, which a team shares in pieces: a BLAS need
    // not give a column the same bits in the whole product and in a piece,
    // so one thread forms the same pieces.
    const WidthRounding rounding;
    Analysed an(arrow(2, 1800, 600, 1800));
    ASSERT_NE(an.symbolic, nullptr);
    ASSERT_TRUE(an.plan_it());
    int minor = -1;
    const long rounded = zuno_width_rounded_columns();
    const std::vector<double> one = an.ours(1, &minor);
    ASSERT_EQ(minor, an.m.n);
    ASSERT_GT(zuno_width_rounded_columns(), rounded) << "no product was rounded by its width";
    for (int threads : {2, 3}) {
        const std::vector<double> x = an.ours(threads, &minor);
        EXPECT_EQ(minor, an.m.n) << threads << " threads";
        EXPECT_EQ(an.difference(x, one), 0.0) << threads << " threads";
    }
}

TEST(SupernodalFactor, TheTriangleTellsTheColumnsAndMadeAgainGivesTheSameFactor) {
    // The permuted triangle, which the factorisation alone reads, tells the
    // columns of the pattern it was made from entry by entry; dropped and
    // made again from them it gives the same factor to the bit.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Analysed an(k.make());
        ASSERT_NE(an.symbolic, nullptr);
        ASSERT_TRUE(an.plan_it());
        ASSERT_TRUE(an.plan.has_triangle());
        int minor = -1;
        const std::vector<double> before = an.ours(1, &minor);
        const int* perm = static_cast<const int*>(an.symbolic->Perm);
        std::vector<int> columns(3, -1); // its old contents go
        an.plan.upper_columns(perm, columns);
        EXPECT_EQ(columns, an.m.ci);
        an.plan.drop_triangle();
        EXPECT_FALSE(an.plan.has_triangle());
        EXPECT_FALSE(an.plan.empty()); // the tree and the solves stay
        ASSERT_TRUE(an.plan.build_triangle(an.layout(), an.m.cp, columns, perm));
        for (int threads : {1, 3}) {
            const std::vector<double> again = an.ours(threads, &minor);
            EXPECT_EQ(minor, an.m.n);
            EXPECT_EQ(an.difference(again, before), 0.0) << threads << " threads";
        }
        // Made on a team, whole or the triangle alone, the plan tells the
        // same columns and gives the same factor.
        for (const auto& [team, whole] : {std::pair{3, true}, std::pair{8, false}}) {
            if (whole) {
                ASSERT_TRUE(an.plan.build(an.layout(), an.m.cp, an.m.ci, perm, team));
            } else {
                an.plan.drop_triangle();
                ASSERT_TRUE(an.plan.build_triangle(an.layout(), an.m.cp, an.m.ci, perm, team));
            }
            std::vector<int> told;
            an.plan.upper_columns(perm, told);
            EXPECT_EQ(told, an.m.ci) << team << " threads";
            const std::vector<double> again = an.ours(1, &minor);
            EXPECT_EQ(minor, an.m.n);
            EXPECT_EQ(an.difference(again, before), 0.0) << team << " threads";
        }
    }
}

TEST(SupernodalFactor, StopsAtTheLibrarysFirstPivotThatIsNotPositive) {
    // Diagonal entries made negative in one place and in two far apart (the
    // later one in pivot order must not hide the earlier).
    for (const std::vector<int>& spoil : std::vector<std::vector<int>>{{700}, {5, 4000}, {4000, 5}, {0}}) {
        Upper u = grid(12);
        for (int r : spoil) u.a[static_cast<std::size_t>(u.cp[static_cast<std::size_t>(r)])] = -1.0;
        Analysed an(std::move(u));
        ASSERT_TRUE(an.plan_it());
        int lib_minor = -1;
        an.library(&lib_minor);
        ASSERT_LT(lib_minor, an.m.n);
        for (int threads : {1, 3}) {
            int minor = -1;
            an.ours(threads, &minor);
            EXPECT_EQ(minor, lib_minor) << threads << " threads, first spoilt row " << spoil[0];
        }
    }
}

TEST(SupernodalFactor, RefusesALayoutThatDoesNotHoldThePattern) {
    // The analysis of a grid, planned for a pattern with a coupling it never
    // saw: the first unknown of a supernode with one after it outside the
    // supernode's rows. The first supernode of a small grid, and a late one
    // of a grid whose plan is made in pieces (the last piece's).
    const struct {
        int g;
        bool late;
    } kCases[] = {{5, false}, {16, true}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.g);
        Analysed an(grid(k.g));
        const SupernodeLayout s = an.layout();
        const int* perm = static_cast<const int*>(an.symbolic->Perm);
        int u = -1, v = -1;
        for (int t = k.late ? s.nsuper - 1 : 0; t >= 0 && u < 0; --t) {
            std::vector<char> in(static_cast<std::size_t>(an.m.n), 0);
            for (int p = s.pi[t]; p < s.pi[t + 1]; ++p) in[static_cast<std::size_t>(s.s_rows[p])] = 1;
            const auto outside = std::find(in.begin() + s.super[t], in.end(), 0);
            if (outside == in.end()) continue;
            u = perm[s.super[t]];
            v = perm[outside - in.begin()];
            if (k.late) {
                EXPECT_GT(t, s.nsuper * 7 / 8); // in the last of eight pieces of supernodes
            }
        }
        ASSERT_GE(u, 0);
        const int r = std::min(u, v), c = std::max(u, v);
        std::vector<int> cp{0}, ci;
        for (int row = 0; row < an.m.n; ++row) {
            for (int e = an.m.cp[static_cast<std::size_t>(row)]; e < an.m.cp[static_cast<std::size_t>(row) + 1]; ++e)
                ci.push_back(an.m.ci[static_cast<std::size_t>(e)]);
            if (row == r) {
                ci.push_back(c);
                std::sort(ci.begin() + cp.back(), ci.end());
            }
            cp.push_back(static_cast<int>(ci.size()));
        }
        for (int team : {1, 3, 8}) {
            SupernodalPlan plan;
            EXPECT_FALSE(plan.build(s, cp, ci, perm, team)) << team << " threads";
            EXPECT_TRUE(plan.empty());
        }
        EXPECT_TRUE(an.plan_it());
        EXPECT_FALSE(an.plan.empty());
    }
}

TEST(SupernodalFactor, SolvesAsTheLibraryWithTheSameBitsForEveryTeam) {
    // The grid and the arrow take the team from one right-hand side on, the
    // dense matrix from three; the dense one's supernode, the arrow's root
    // and the grid's top separators are cut into blocks. One workspace
    // serves every solve, grown as the right-hand sides and threads grow.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Analysed an(k.make());
        ASSERT_TRUE(an.plan_it());
        int minor = -1;
        const std::vector<double> x = an.ours(1, &minor);
        ASSERT_EQ(minor, an.m.n);
        SupernodalSolveWork work;
        for (int nrhs : {1, 3, 8}) {
            SCOPED_TRACE(nrhs);
            std::vector<double> y(static_cast<std::size_t>(an.m.n) * nrhs);
            for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::sin(0.37 * static_cast<double>(i) + 1.0);
            const std::vector<double> lib = an.library_solve(y, nrhs);
            double scale = 0.0;
            for (double v : lib) scale = std::max(scale, std::abs(v));
            std::vector<double> one = y;
            an.plan.solve(an.layout(), x.data(), one.data(), nrhs, 1, work);
            double worst = 0.0;
            for (std::size_t i = 0; i < y.size(); ++i) worst = std::max(worst, std::abs(one[i] - lib[i]));
            EXPECT_LE(worst, 1e-12 * scale);
            for (int threads : {2, 3, 8}) {
                // Another right-hand side solved first leaves other values in
                // the workspace: a supernode solved before one it depends on
                // reads them and not the ones of this solve.
                std::vector<double> other(y.rbegin(), y.rend());
                an.plan.solve(an.layout(), x.data(), other.data(), nrhs, threads, work);
                std::vector<double> z = y;
                an.plan.solve(an.layout(), x.data(), z.data(), nrhs, threads, work);
                EXPECT_TRUE(z == one) << threads << " threads";
            }
        }
    }
}

TEST(SupernodalFactor, SolvesRightHandSidesInTheUnknownsOrderWithTheSameBits) {
    // The right-hand sides given in another order than the pivots' (pivot k
    // is unknown perm[k], a scramble) are taken from b and solved into it,
    // entry for entry the bits of the solve in pivot order, on every team:
    // every supernode takes its own entries and gives back its own, the
    // blocked ones too, and none reads an entry another has given back.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Analysed an(k.make());
        ASSERT_TRUE(an.plan_it());
        int minor = -1;
        const std::vector<double> x = an.ours(1, &minor);
        ASSERT_EQ(minor, an.m.n);
        const auto n = static_cast<std::size_t>(an.m.n);
        std::vector<int> perm(n);
        for (std::size_t i = 0; i < n; ++i) perm[i] = static_cast<int>(i);
        std::uint64_t seed = 7;
        for (std::size_t i = n; i > 1; --i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            std::swap(perm[i - 1], perm[static_cast<std::size_t>((seed >> 33) % i)]);
        }
        SupernodalSolveWork work;
        for (int nrhs : {1, 3}) {
            SCOPED_TRACE(nrhs);
            std::vector<double> y(n * static_cast<std::size_t>(nrhs));
            for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::cos(0.53 * static_cast<double>(i) - 2.0);
            std::vector<double> want = y;
            an.plan.solve(an.layout(), x.data(), want.data(), nrhs, 1, work);
            for (int threads : {1, 2, 3, 8}) {
                std::vector<double> b(y.size()), scratch(y.size(), 0.0);
                for (std::size_t j = 0; j < y.size(); j += n)
                    for (std::size_t i = 0; i < n; ++i) b[j + static_cast<std::size_t>(perm[i])] = y[j + i];
                an.plan.solve(an.layout(), x.data(), scratch.data(), nrhs, threads, work, perm.data(), b.data());
                bool same = true;
                for (std::size_t j = 0; j < y.size(); j += n)
                    for (std::size_t i = 0; i < n; ++i)
                        same = same && std::memcmp(&b[j + static_cast<std::size_t>(perm[i])], &want[j + i],
                                                   sizeof(double)) == 0;
                EXPECT_TRUE(same) << threads << " threads";
            }
        }
    }
}

TEST(SupernodalFactor, ValuesPastTwoToTheThirtyOneAndThirtyTwoAreReachedInSixtyFourBits) {
    // The analysis of a grid with the values of its later supernodes moved
    // up by 2^32 + 2^31 values (the factor of a model of millions of
    // unknowns), into an address range reserved but never touched outside
    // the supernodes: the same factor and solutions, bit for bit, as the
    // compact layout, on one thread and on a team.
    Analysed an(grid(7));
    ASSERT_TRUE(an.plan_it());
    const SupernodeLayout compact = an.layout();
    const int ns = compact.nsuper;
    ASSERT_GE(ns, 4);
    const std::int64_t gap = (std::int64_t{1} << 32) + (std::int64_t{1} << 31);
    const int moved = ns / 2; // supernodes from this one on lie past the gap
    std::vector<std::int64_t> px(static_cast<std::size_t>(ns) + 1);
    for (int s = 0; s <= ns; ++s) px[static_cast<std::size_t>(s)] = compact.px[s] + (s >= moved ? gap : 0);
    SupernodeLayout far = compact;
    far.px = px.data();
    far.xsize = compact.xsize + static_cast<std::size_t>(gap);
    const std::size_t bytes = far.xsize * sizeof(double);
    const zuno::test::ReservedRange room(bytes);
    if (room.data() == nullptr) GTEST_SKIP() << "no address range of " << bytes << " bytes";
    auto* x = static_cast<double*>(room.data());

    SupernodalPlan plan;
    ASSERT_TRUE(plan.build(far, an.m.cp, an.m.ci, static_cast<const int*>(an.symbolic->Perm)));
    int minor = -1;
    const std::vector<double> one = an.ours(1, &minor);
    ASSERT_EQ(minor, an.m.n);
    const int nrhs = 3;
    std::vector<double> y(static_cast<std::size_t>(an.m.n) * nrhs);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::cos(0.61 * static_cast<double>(i));
    SupernodalSolveWork work;
    std::vector<double> want = y;
    an.plan.solve(compact, one.data(), want.data(), nrhs, 1, work);
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(plan.factor(far, an.m.a.data(), x, threads), an.m.n);
        bool same = true;
        for (int s = 0; s < ns; ++s)
            for (std::int64_t k = 0; k < compact.px[s + 1] - compact.px[s]; ++k)
                same = same && std::memcmp(&x[px[static_cast<std::size_t>(s)] + k],
                                           &one[static_cast<std::size_t>(compact.px[s] + k)], sizeof(double)) == 0;
        EXPECT_TRUE(same);
        std::vector<double> z = y;
        SupernodalSolveWork far_work;
        plan.solve(far, x, z.data(), nrhs, threads, far_work);
        EXPECT_TRUE(z == want);
    }
}

TEST(SupernodalFactor, TheRoomOfASupernodePast2To32ValuesIsCheckedInSixtyFourBits) {
    // A supernode of 65,536 columns and 100,000 rows (4.4e9 values, never
    // allocated) and one of the rest: its offsets are accepted with exactly
    // the room it needs and refused with one value less, which 32-bit
    // products of its rows and columns would not see.
    const int n = 100000, ncol = 65536;
    std::vector<int> super{0, ncol, n}, rows(static_cast<std::size_t>(n) + (n - ncol));
    for (int i = 0; i < n; ++i) rows[static_cast<std::size_t>(i)] = i;
    for (int i = ncol; i < n; ++i) rows[static_cast<std::size_t>(n + i - ncol)] = i;
    const std::vector<int> pi{0, n, n + (n - ncol)};
    const Diagonal d(n);
    const std::int64_t first = zuno::platform::SupernodeStorage(ncol, n).values();
    const std::int64_t second = zuno::platform::SupernodeStorage(n - ncol, n - ncol).values();
    EXPECT_GT(first, std::int64_t{1} << 32);
    for (const std::int64_t room : {first, first - 1}) {
        const std::vector<std::int64_t> px{0, room, room + second};
        SupernodalPlan plan;
        EXPECT_EQ(plan.build(layout_of(n, super, pi, px, rows), d.cp, d.ci, d.perm.data()), room == first) << room;
    }
}

TEST(SupernodalFactor, ThePositionsInASupernodeOfMoreThan2To33ValuesAreThoseOfItsClosedForm) {
    // 131,073 columns and 200,000 rows (never allocated): 1,024 panels of
    // 128 columns above the block of the rows from 131,072. Panel b holds
    // 128 columns of 131,072 - 128 c rows for each c < b before it: it
    // starts at 128^2 b (2 x 1024 - b + 1) / 2, the block below at
    // 128^2 x 1024 x 1025 / 2 = 8,598,323,200, and the supernode holds
    // that and 131,073 columns of 68,928 rows: 17,632,922,944 values.
    using zuno::platform::SupernodeStorage;
    const int ncol = 131073, nrow = 200000, w = SupernodalPlan::column_block;
    ASSERT_EQ(w, 128);
    const SupernodeStorage st(ncol, nrow);
    EXPECT_EQ(st.width, 128);
    EXPECT_EQ(st.split, 131072);
    EXPECT_EQ(st.below(), std::int64_t{8598323200});
    EXPECT_EQ(st.ld_below(), 68928);
    EXPECT_EQ(st.values(), std::int64_t{17632922944});
    const std::pair<int, std::int64_t> panels[] = {
        {0, 0}, {1, 16777216}, {2, 33538048}, {512, 6446645248}, {1023, 8598306816}, {1024, 8598323200}};
    for (const auto& [b, at] : panels) {
        SCOPED_TRACE(b);
        EXPECT_EQ(st.panel(b), at);
        if (b == 1024) continue;
        // A panel starts at its first diagonal entry and ends, column after
        // column of split - 128 b rows, where the next one starts.
        EXPECT_EQ(st.at(b * w, b * w), at);
        std::int64_t ld = 0;
        EXPECT_EQ(st.block(b * w + 5, b * w + 3, ld), at + 5 + 3 * std::int64_t{131072 - 128 * b});
        EXPECT_EQ(ld, 131072 - 128 * b);
        EXPECT_EQ(st.at(131071, b * w + w - 1), st.panel(b + 1) - 1);
    }
    // The block below, column by column of 68,928 rows: its last entry is
    // the supernode's last value.
    std::int64_t ld = 0;
    EXPECT_EQ(st.block(131072, 0, ld), std::int64_t{8598323200});
    EXPECT_EQ(ld, 68928);
    EXPECT_EQ(st.at(199999, 0), std::int64_t{8598323200} + 68927);
    EXPECT_EQ(st.at(150000, 131072), std::int64_t{8598323200} + (150000 - 131072) + std::int64_t{131072} * 68928);
    EXPECT_EQ(st.at(nrow - 1, ncol - 1), st.values() - 1);
}

TEST(SupernodalFactor, TheAnalysisOffsetsOfSupernodesPast2To34ValuesAreTheSumsOfTheirClosedForms) {
    // Four supernodes as an analysis gives them (first columns and row
    // offsets; no rows needed): 131,073 x 200,000 (17,632,922,944 values,
    // above), a column of 300 rows and a trapezoid of 511 x 511 (stored
    // whole: 300 and 511 x 511 - 511 x 510 / 2 = 130,816), and 65,536 x
    // 100,000: 511 panels of 128 columns above the rows from 65,408,
    // 128^2 x 511 x 512 / 2 = 2,143,289,344 values, and 65,536 columns of
    // 34,592 rows below them: 4,410,310,656.
    const std::vector<std::int64_t> super{0, 131073, 131074, 131585, 197121};
    const std::vector<std::int64_t> pi{0, 200000, 200300, 200811, 300811};
    const std::vector<std::int64_t> px = zuno::platform::supernode_offsets(4, super.data(), pi.data());
    const std::vector<std::int64_t> want{0, 17632922944, 17632923244, 17633054060, 22043364716};
    EXPECT_EQ(px, want);
}

TEST(SupernodalFactor, TheFactorStoresTheTrapezoidOfEachSupernodeOnceAndLittleMore) {
    // Every entry on or below the diagonal has a place of its own inside the
    // supernode's values; a supernode of few rows stores nothing else, one
    // the factorisation may cut into blocks at most the upper triangles of
    // its diagonal tiles (and of its last block of columns).
    using zuno::platform::SupernodeStorage;
    const int tile = SupernodalPlan::column_block;
    const std::pair<int, int> shapes[] = {{1, 1},     {3, 40},    {60, 60},   {200, 511}, {1, 512},   {100, 600},
                                          {128, 700}, {129, 700}, {300, 300}, {700, 700}, {640, 900}, {641, 2000}};
    for (const auto& [ncol, nrow] : shapes) {
        SCOPED_TRACE(std::to_string(ncol) + " x " + std::to_string(nrow));
        const SupernodeStorage st(ncol, nrow);
        const std::int64_t trapezoid =
            static_cast<std::int64_t>(ncol) * nrow - static_cast<std::int64_t>(ncol) * (ncol - 1) / 2;
        const std::int64_t tiles = (ncol + tile - 1) / tile;
        if (nrow < 2 * SupernodalPlan::row_block) EXPECT_EQ(st.values(), trapezoid);
        else EXPECT_LE(st.values(), trapezoid + tiles * tile * (tile - 1) / 2);
        std::vector<char> taken(static_cast<std::size_t>(st.values()), 0);
        bool inside = true, once = true;
        for (int j = 0; j < ncol; ++j)
            for (int i = j; i < nrow; ++i) {
                const std::int64_t at = st.at(i, j);
                if (at < 0 || at >= st.values()) {
                    inside = false;
                    continue;
                }
                once = once && !taken[static_cast<std::size_t>(at)];
                taken[static_cast<std::size_t>(at)] = 1;
            }
        EXPECT_TRUE(inside);
        EXPECT_TRUE(once);
    }
}

TEST(SupernodalFactor, SolvesKeepTheirBitsOnAFactorOfGivenValues) {
    // Two supernodes of 600 columns below a root of 1300, all three cut into
    // blocks by the solves (the first with 1300 rows below, the second with
    // every other row of the root), their values drawn from a fixed integer
    // sequence. The solves are the program's own loops alone, so that their
    // bits follow from the order of their sums: the hashes below are those
    // of that order, on one thread and on every team.
    const int n = 2500;
    std::vector<int> super{0, 600, 1200, n}, rows;
    for (int i = 0; i < 600; ++i) rows.push_back(i);
    for (int i = 1200; i < n; ++i) rows.push_back(i);
    for (int i = 600; i < 1200; ++i) rows.push_back(i);
    for (int i = 1200; i < n; i += 2) rows.push_back(i);
    for (int i = 1200; i < n; ++i) rows.push_back(i);
    const std::vector<int> pi{0, 1900, 1900 + 1250, 1900 + 1250 + 1300};
    GivenLayout given(n, super, pi, rows);
    ASSERT_TRUE(given.planned());
    // 1 to 2 on the diagonal, -0.005 to 0.005 off it.
    Draws draw{88172645463325252ull};
    std::vector<double> x(given.L.xsize, 0.0);
    for (int s = 0; s < 3; ++s) {
        const int ncol = super[s + 1] - super[s], nrow = pi[s + 1] - pi[s];
        const zuno::platform::SupernodeStorage st(ncol, nrow);
        for (int j = 0; j < ncol; ++j)
            for (int i = j; i < nrow; ++i)
                x[static_cast<std::size_t>(given.px[s] + st.at(i, j))] = i == j ? 1.0 + draw() : 0.01 * (draw() - 0.5);
    }
    auto bits = [](const std::vector<double>& v) {
        std::uint64_t h = 1469598103934665603ull;
        for (double e : v) {
            std::uint64_t u = 0;
            std::memcpy(&u, &e, sizeof u);
            h = (h ^ u) * 1099511628211ull;
        }
        return h;
    };
    const std::pair<int, std::uint64_t> wanted[] = {{1, 0xa47fe3e4785a7c33ull}, {3, 0x04238e331fb212e2ull}};
    SupernodalSolveWork work;
    for (const auto& [nrhs, hash] : wanted) {
        std::vector<double> y(static_cast<std::size_t>(n) * nrhs);
        for (double& v : y) v = draw() - 0.5;
        for (int threads : {1, 2, 3, 8}) {
            std::vector<double> z = y;
            given.plan.solve(given.L, x.data(), z.data(), nrhs, threads, work);
            double largest = 0.0;
            for (double v : z) largest = std::max(largest, std::abs(v));
            EXPECT_LT(largest, 10.0);
            EXPECT_EQ(bits(z), hash) << std::hex << nrhs << " right-hand sides, " << threads << " threads: 0x" << bits(z);
        }
    }
}

TEST(SupernodalFactor, ASplitSupernodeWithRowsBelowAndANarrowLastTileSolvesAsTheDenseFactor) {
    // A supernode that the solves cut into tiles of solve_block columns,
    // whose last tile is not a multiple of eight columns wide, with rows
    // below it in the root after it: alone, the backward solve takes a
    // tile's columns eight at a time, the last group fewer. Its values drawn
    // as above; the solutions of L L' z = y on one thread and on teams
    // against the forward and backward substitutions with the dense factor.
    struct Shape {
        int ncol;   ///< columns of the split supernode
        int root;   ///< columns of the root
        int stride; ///< every stride-th of the root's rows lies below the split supernode
    };
    const Shape shapes[] = {{517, 300, 1}, {301, 700, 1}, {700, 400, 2}};
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(std::to_string(sh.ncol) + " columns, " + std::to_string(sh.root) + " below");
        const int n = sh.ncol + sh.root;
        ASSERT_NE((sh.ncol % SupernodalPlan::solve_block) % 8, 0);
        std::vector<int> super{0, sh.ncol, n}, rows;
        for (int i = 0; i < sh.ncol; ++i) rows.push_back(i);
        for (int i = sh.ncol; i < n; i += sh.stride) rows.push_back(i);
        const int nrow = static_cast<int>(rows.size());
        for (int i = sh.ncol; i < n; ++i) rows.push_back(i);
        const std::vector<int> pi{0, nrow, nrow + sh.root};
        ASSERT_GE(nrow, 2 * SupernodalPlan::solve_block);
        ASSERT_GE(static_cast<double>(sh.ncol) * nrow, SupernodalPlan::solve_large);
        GivenLayout given(n, super, pi, rows);
        ASSERT_TRUE(given.planned());
        Draws draw{0x9e3779b97f4a7c15ull};
        // The factor, and the same values as a dense lower triangle.
        const auto un = static_cast<std::size_t>(n);
        std::vector<double> x(given.L.xsize, 0.0), dense(un * un, 0.0);
        for (int s = 0; s < 2; ++s) {
            const int ncol = super[s + 1] - super[s], nr = pi[s + 1] - pi[s];
            const zuno::platform::SupernodeStorage st(ncol, nr);
            for (int j = 0; j < ncol; ++j)
                for (int i = j; i < nr; ++i) {
                    const double v = i == j ? 1.0 + draw() : 0.01 * (draw() - 0.5);
                    x[static_cast<std::size_t>(given.px[s] + st.at(i, j))] = v;
                    const auto r = static_cast<std::size_t>(rows[static_cast<std::size_t>(pi[s] + i)]);
                    dense[r + un * static_cast<std::size_t>(super[s] + j)] = v;
                }
        }
        SupernodalSolveWork work;
        for (int nrhs : {1, 4}) {
            SCOPED_TRACE(std::to_string(nrhs) + " right-hand sides");
            std::vector<double> y(un * static_cast<std::size_t>(nrhs));
            for (double& v : y) v = draw() - 0.5;
            // L w = y column by column, then L' z = w.
            std::vector<double> want = y;
            double largest = 0.0;
            for (int r = 0; r < nrhs; ++r) {
                double* z = want.data() + un * static_cast<std::size_t>(r);
                for (std::size_t j = 0; j < un; ++j) {
                    z[j] /= dense[j + un * j];
                    for (std::size_t i = j + 1; i < un; ++i) z[i] -= dense[i + un * j] * z[j];
                }
                for (std::size_t j = un; j-- > 0;) {
                    for (std::size_t i = j + 1; i < un; ++i) z[j] -= dense[i + un * j] * z[i];
                    z[j] /= dense[j + un * j];
                    largest = std::max(largest, std::abs(z[j]));
                }
            }
            ASSERT_GT(largest, 0.0);
            std::vector<double> one;
            for (int threads : {1, 2, 3}) {
                std::vector<double> z = y;
                given.plan.solve(given.L, x.data(), z.data(), nrhs, threads, work);
                double worst = 0.0;
                for (std::size_t i = 0; i < z.size(); ++i) worst = std::max(worst, std::abs(z[i] - want[i]));
                EXPECT_LE(worst, 1e-13 * largest) << threads << " threads";
                if (threads == 1) one = z;
                else EXPECT_TRUE(z == one) << threads << " threads";
            }
        }
    }
}
