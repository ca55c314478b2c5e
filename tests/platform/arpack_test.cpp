// The eigen library's entry points: shift-invert generalised problems solved
// through dnaupd/dneupd with the sparse LU layer doing the solves.
#include "platform/arpack.hpp"
#include "platform/eigen_products.hpp"
#include "platform/sparse_lu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "machine_threads.hpp"

namespace ar = zuno::platform::arpack;
using zuno::platform::fortran_logical;
using zuno::platform::SparseLU;

namespace {

struct Csr {
    int n = 0;
    std::vector<int> ia{1}, ja; // indices from 1
    std::vector<double> a;
    void put(int col, double v) {
        ja.push_back(col);
        a.push_back(v);
    }
    void end_row() {
        ia.push_back(static_cast<int>(ja.size()) + 1);
        ++n;
    }
    void multiply(const double* x, double* y) const {
        for (int r = 0; r < n; ++r) {
            double s = 0.0;
            for (int k = ia[r] - 1; k < ia[r + 1] - 1; ++k) s += a[k] * x[ja[k] - 1];
            y[r] = s;
        }
    }
};

struct EigenResult {
    int naupd_info = 0, neupd_info = 0, nconv = 0, ncv = 0;
    int iparam[11] = {};
    double tol = 0.0;
    std::vector<double> dr, di, v; // v: n x ncv, eigenvectors in its first columns
};

// A z = lambda B z, the nev eigenvalues nearest 0: Arnoldi on OP = A^-1 B
// (shift-invert mode, shift 0), A factorised once.
// The library's products with its basis run on `threads` threads (0: the
// run's). The start vector is the library's own draw, which goes on from
// one call to the next, or, with `fixed_start`, the same on every call.
EigenResult shift_invert(const Csr& A, const Csr& B, int nev, int threads = 0, bool fixed_start = false) {
    EigenResult res;
    const int n = A.n;
    const int ncv = std::min(static_cast<int>(4.0f * static_cast<float>(nev) + 5.0f), n);
    const int lworkl = ncv * (3 * ncv + 6);
    res.ncv = ncv;
    SparseLU lu;
    EXPECT_EQ(lu.factorize(n, A.ia.data(), A.ja.data(), A.a.data()), 0);
    std::vector<double> resid(n), workd(3 * static_cast<std::size_t>(n)), workl(lworkl), tmp(n);
    res.v.assign(static_cast<std::size_t>(n) * ncv, 0.0);
    int ipntr[14] = {};
    res.iparam[0] = 1;
    res.iparam[2] = 300;
    res.iparam[6] = 3;
    int ido = 0, info = 0;
    if (fixed_start) {
        int seed[4] = {1, 3, 5, 7};
        ar::dlarnv(2, seed, n, resid.data());
        info = 1;
    }
    for (int guard = 0; guard < 100000; ++guard) {
        ar::dnaupd(ido, "G", n, "LM", nev, res.tol, resid.data(), ncv, res.v.data(), n, res.iparam, ipntr, workd.data(),
                   workl.data(), lworkl, info, threads);
        double* x = workd.data() + ipntr[0] - 1;
        double* y = workd.data() + ipntr[1] - 1;
        double* bx = workd.data() + ipntr[2] - 1;
        if (ido == -1) {
            B.multiply(x, tmp.data());
            EXPECT_EQ(lu.solve(tmp.data(), y), 0);
        } else if (ido == 1) {
            ar::dcopy(n, bx, tmp.data());
            EXPECT_EQ(lu.solve(tmp.data(), y), 0);
        } else if (ido == 2) {
            B.multiply(x, y);
        } else {
            break;
        }
    }
    res.naupd_info = info;
    if (info < 0) return res;
    std::vector<fortran_logical> select(ncv);
    std::vector<double> workev(3 * static_cast<std::size_t>(ncv));
    res.dr.assign(nev + 1, 0.0);
    res.di.assign(nev + 1, 0.0);
    int ierr = 0;
    // The eigenvectors overwrite the Arnoldi basis itself.
    ar::dneupd(true, "A", select.data(), res.dr.data(), res.di.data(), res.v.data(), n, 0.0, 0.0, workev.data(), "G", n,
               "LM", nev, res.tol, resid.data(), ncv, res.v.data(), n, res.iparam, ipntr, workd.data(), workl.data(),
               lworkl, ierr, threads);
    res.neupd_info = ierr;
    res.nconv = res.iparam[4];
    return res;
}

// || A v - lambda B v || / (|lambda| ||B v||) for a real pair.
double real_residual(const Csr& A, const Csr& B, const double* v, double lambda) {
    const int n = A.n;
    std::vector<double> av(n), bv(n);
    A.multiply(v, av.data());
    B.multiply(v, bv.data());
    const double bnorm = ar::dnrm2(n, bv.data());
    ar::daxpy(n, -lambda, bv.data(), av.data());
    return ar::dnrm2(n, av.data()) / (std::abs(lambda) * bnorm);
}

// The fixed-fixed spring chain of n interior nodes: K and its consistent M.
void spring_chain(int n, Csr& K, Csr& M) {
    const double h = 1.0 / (n + 1);
    for (int r = 1; r <= n; ++r) {
        if (r > 1) {
            K.put(r - 1, -1.0 / h);
            M.put(r - 1, h / 6.0);
        }
        K.put(r, 2.0 / h);
        M.put(r, 4.0 * h / 6.0);
        if (r < n) {
            K.put(r + 1, -1.0 / h);
            M.put(r + 1, h / 6.0);
        }
        K.end_row();
        M.end_row();
    }
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace

extern "C" void dgemv_(const char*, const int*, const int*, const double*, const double*, const int*, const double*,
                       const int*, const double*, double*, const int*);

TEST(EigenLibrary, SpringChainEigenvaluesInShiftInvertMode) {
    // Fixed-fixed bar of n interior nodes, element length h, linear elements:
    // K = tridiag(-1, 2, -1) / h, consistent M = tridiag(1, 4, 1) h / 6.
    // Exact eigenvalues: (6 / h^2) (1 - cos t_j) / (2 + cos t_j), t_j = j pi / (n + 1).
    const int n = 100, nev = 6;
    const double h = 1.0 / (n + 1);
    Csr K, M;
    spring_chain(n, K, M);
    const auto res = shift_invert(K, M, nev);
    ASSERT_EQ(res.naupd_info, 0);
    ASSERT_EQ(res.neupd_info, 0);
    EXPECT_EQ(res.ncv, 29);
    ASSERT_GE(res.nconv, nev);
    EXPECT_GT(res.tol, 0.0); // the library's default tolerance is returned
    EXPECT_LT(res.tol, 1e-15);
    const double pi = std::acos(-1.0);
    std::vector<double> got(res.dr.begin(), res.dr.begin() + nev);
    for (int j = 0; j < nev; ++j) EXPECT_EQ(res.di[j], 0.0);
    std::sort(got.begin(), got.end());
    for (int j = 1; j <= nev; ++j) {
        const double t = j * pi / (n + 1);
        const double exact = 6.0 / (h * h) * (1.0 - std::cos(t)) / (2.0 + std::cos(t));
        EXPECT_NEAR(got[j - 1], exact, 1e-10 * exact) << "mode " << j;
    }
    for (int j = 0; j < nev; ++j)
        EXPECT_LT(real_residual(K, M, res.v.data() + static_cast<std::size_t>(j) * n, res.dr[j]), 1e-10);
}

TEST(EigenLibrary, ComplexPairsOfAFirstOrderPencil) {
    // Uncoupled oscillators m = 1, c = 0.4, k_i = i in first-order form:
    // A = [0 I; -K -C], B = I, A z = s B z with s = -0.2 +- i sqrt(k_i - 0.04).
    // A has zero diagonal entries in its upper half: the LU must pivot.
    const int p = 20, n = 2 * p, nev = 8;
    const double c = 0.4;
    Csr A, B;
    for (int i = 1; i <= p; ++i) {
        A.put(i, 0.0);
        A.put(p + i, 1.0);
        A.end_row();
    }
    for (int i = 1; i <= p; ++i) {
        A.put(i, -static_cast<double>(i));
        A.put(p + i, -c);
        A.end_row();
    }
    for (int i = 1; i <= n; ++i) {
        B.put(i, 1.0);
        B.end_row();
    }
    const auto res = shift_invert(A, B, nev);
    ASSERT_EQ(res.naupd_info, 0);
    ASSERT_EQ(res.neupd_info, 0);
    ASSERT_GE(res.nconv, nev);
    // The four slowest oscillators, each as a conjugate pair in two consecutive
    // positions. The library orders the pair by the Ritz values of OP = A^-1 B
    // (positive imaginary part first) and hands back s = 1/nu: so in this mode
    // the first member of a pair has the NEGATIVE imaginary part, and columns
    // j, j+1 hold the real and imaginary part of the eigenvector of that member.
    std::vector<bool> found(5, false);
    for (int j = 0; j < nev; j += 2) {
        ASSERT_LT(res.di[j], 0.0) << j;
        EXPECT_EQ(res.di[j + 1], -res.di[j]);
        EXPECT_EQ(res.dr[j + 1], res.dr[j]);
        EXPECT_NEAR(res.dr[j], -0.2, 1e-10);
        const int k = static_cast<int>(std::lround(res.di[j] * res.di[j] + 0.04));
        ASSERT_GE(k, 1);
        ASSERT_LE(k, 4);
        found[k] = true;
        EXPECT_NEAR(std::abs(res.di[j]), std::sqrt(k - 0.04), 1e-10) << "k = " << k;
        // Residual of the member (dr, di) with vector vr + i vi:
        // r1 = A vr - dr B vr + di B vi, r2 = A vi - dr B vi - di B vr.
        const double* vr = res.v.data() + static_cast<std::size_t>(j) * n;
        const double* vi = vr + n;
        std::vector<double> r1(n), r2(n), bvr(n), bvi(n);
        A.multiply(vr, r1.data());
        A.multiply(vi, r2.data());
        B.multiply(vr, bvr.data());
        B.multiply(vi, bvi.data());
        ar::daxpy(n, -res.dr[j], bvr.data(), r1.data());
        ar::daxpy(n, res.di[j], bvi.data(), r1.data());
        ar::daxpy(n, -res.dr[j], bvi.data(), r2.data());
        ar::daxpy(n, -res.di[j], bvr.data(), r2.data());
        const double rel = ar::dlapy2(ar::dnrm2(n, r1.data()), ar::dnrm2(n, r2.data())) /
                           ar::dlapy2(res.dr[j], res.di[j]) / ar::dlapy2(ar::dnrm2(n, vr), ar::dnrm2(n, vi));
        EXPECT_LT(rel, 1e-10);
    }
    for (int k = 1; k <= 4; ++k) EXPECT_TRUE(found[k]) << "k = " << k;
    // m = 1, c = 0.4, k = 4: s = -0.2 +- 1.98997i.
    EXPECT_NEAR(std::sqrt(4 - 0.04), 1.98997, 1e-5);
}

TEST(EigenLibrary, TooManyWantedEigenvaluesIsRejectedByTheLibrary) {
    // NEV = N - 1 leaves NCV - NEV < 2: dnaupd returns a negative status.
    const int n = 10;
    Csr K, M;
    for (int r = 1; r <= n; ++r) {
        K.put(r, 1.0 + r);
        M.put(r, 1.0);
        K.end_row();
        M.end_row();
    }
    const auto res = shift_invert(K, M, n - 1);
    EXPECT_LT(res.naupd_info, 0);
}

TEST(EigenLibrary, DenseKernelsAndTablePrinterAreLinked) {
    const double x[3] = {3.0, 4.0, 12.0};
    double y[3] = {1.0, 1.0, 1.0};
    EXPECT_DOUBLE_EQ(ar::dnrm2(3, x), 13.0);
    ar::daxpy(3, 2.0, x, y);
    EXPECT_EQ(y[2], 25.0);
    ar::dcopy(3, x, y);
    EXPECT_EQ(y[1], 4.0);
    EXPECT_DOUBLE_EQ(ar::dlapy2(3e300, 4e300), 5e300); // no overflow
    auto* printer = &dmout_;
    EXPECT_NE(printer, nullptr);
}

// Every entry of a product cut into pieces is the one the BLAS forms in one
// call: transposed products by groups of four columns, plain ones by blocks
// of rows, tails of both, both scalings the library uses.
TEST(EigenLibraryProducts, ASplitProductHasTheBitsOfOneCallOfTheBlas) {
    ASSERT_TRUE(ar::gemv_split_keeps_bits()) << "this BLAS forms a cut product otherwise: the products stay whole";
    std::uint64_t s = 12345;
    auto next = [&s] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(static_cast<std::int64_t>(s >> 11) - (std::int64_t{1} << 52)) * 0x1p-52;
    };
    struct Shape {
        int m, n;
    };
    // 20000 x 52 is just above the size worth cutting, 20000 x 50 below;
    // 4096 x 300 has too few rows to cut a plain product, 262144 x 4 too
    // few columns to cut a transposed one.
    const Shape shapes[] = {{3 * 4096 + 5, 90}, {20000, 50}, {20000, 53}, {9000, 120},
                            {4096, 300},        {4096 * 64, 4}, {8192, 130}, {1 << 20, 1}};
    for (const Shape& sh : shapes)
        for (const char trans : {'T', 'N'})
            for (const double beta : {0.0, 1.0})
                for (const int threads : {2, 3, 8}) {
                    const int lda = sh.m + 3;
                    std::vector<double> a(static_cast<std::size_t>(lda) * sh.n);
                    for (double& v : a) v = next();
                    const int nx = trans == 'T' ? sh.m : sh.n, ny = trans == 'T' ? sh.n : sh.m;
                    std::vector<double> x(nx), y(ny);
                    for (double& v : x) v = next();
                    for (double& v : y) v = next();
                    std::vector<double> whole = y, cut = y;
                    const double alpha = beta == 0.0 ? 1.0 : -1.0;
                    const int one = 1;
                    // Outside the library's calls the program's dgemv is the BLAS's.
                    dgemv_(&trans, &sh.m, &sh.n, &alpha, a.data(), &lda, x.data(), &one, &beta, whole.data(), &one);
                    const long long before = ar::split_gemv_count();
                    ar::split_gemv(threads, trans, sh.m, sh.n, alpha, a.data(), lda, x.data(), beta, cut.data());
                    const bool cuttable = (trans == 'T' ? sh.n >= 8 : sh.m >= 8192) && sh.m * sh.n >= (1 << 20);
                    EXPECT_EQ(ar::split_gemv_count() - before, cuttable ? 1 : 0)
                        << trans << " " << sh.m << "x" << sh.n << " on " << threads;
                    EXPECT_TRUE(same_bits(whole, cut)) << trans << " " << sh.m << "x" << sh.n << " beta " << beta
                                                       << " on " << threads << " threads";
                }
}

// The library's products with its basis run on the threads it is given:
// the threads of the test's process that ran a share of its iteration.
TEST(EigenLibraryProducts, TheLibrarysCutProductsRunOnTheThreadsItIsGiven) {
    const int threads = zuno::test::machine_threads(4);
    if (threads < 2) ZUNO_SKIP_GUARD("the machine gives the test one core: the products run on one thread");
    ASSERT_TRUE(ar::gemv_split_keeps_bits()) << "this BLAS forms a cut product otherwise: the products stay whole";
    const int n = 60000, nev = 6;
    Csr K, M;
    spring_chain(n, K, M);
    zuno::test::wait_for_other_threads_to_rest();
    const long long cut = ar::split_gemv_count();
    const int ran = zuno::test::threads_that_ran_in_one_of(
        [&] {
            const EigenResult res = shift_invert(K, M, nev, threads, true);
            ASSERT_EQ(res.naupd_info, 0);
        },
        2, 3);
    EXPECT_GT(ar::split_gemv_count(), cut);
    EXPECT_GE(ran, 2) << "of " << threads << " threads";
}

// The library's own products are cut while it runs on threads, and its
// eigenpairs are those of one thread to the bit.
TEST(EigenLibraryProducts, TheIterationOnThreadsGivesTheBitsOfOneThread) {
    const int n = 60000, nev = 6;
    Csr K, M;
    spring_chain(n, K, M);
    const EigenResult one = shift_invert(K, M, nev, 1, true);
    ASSERT_EQ(one.naupd_info, 0);
    ASSERT_EQ(one.neupd_info, 0);
    ASSERT_GE(one.nconv, nev);
    for (const int threads : {2, 4}) {
        const long long before = ar::split_gemv_count();
        const EigenResult many = shift_invert(K, M, nev, threads, true);
        EXPECT_GT(ar::split_gemv_count(), before) << threads;
        EXPECT_EQ(many.nconv, one.nconv);
        EXPECT_EQ(std::memcmp(many.iparam, one.iparam, sizeof one.iparam), 0);
        EXPECT_TRUE(same_bits(many.dr, one.dr)) << threads;
        EXPECT_TRUE(same_bits(many.di, one.di)) << threads;
        EXPECT_TRUE(same_bits(many.v, one.v)) << threads;
    }
}
