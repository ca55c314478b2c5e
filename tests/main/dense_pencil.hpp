#pragma once
// The matrices a run dumps into WORK (row, column, value per line) read back
// as dense arrays, and the roots of a quadratic eigenproblem built from them
// by LAPACK: an independent check of the program's sparse eigen solutions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/factor_threads.hpp"
#include "test_util.hpp"

extern "C" void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b, const int* ldb,
                       int* info);
extern "C" void dgeev_(const char* jobvl, const char* jobvr, const int* n, double* a, const int* lda, double* wr,
                       double* wi, double* vl, const int* ldvl, double* vr, const int* ldvr, double* work,
                       const int* lwork, int* info);

namespace zuno::test {

/// A dumped matrix file as a dense column-major n x n array (an entry written
/// twice would add up; the callers check that none is).
inline std::vector<double> dumped_dense(const std::filesystem::path& file, int n) {
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
    std::istringstream in(read_file(file));
    int i = 0, j = 0;
    double v = 0.0;
    int entries = 0;
    while (in >> i >> j >> v) {
        EXPECT_TRUE(i >= 1 && i <= n && j >= 1 && j <= n) << file << ": " << i << " " << j;
        if (i < 1 || i > n || j < 1 || j > n) continue;
        a[static_cast<std::size_t>(j - 1) * n + (i - 1)] += v;
        ++entries;
    }
    EXPECT_GT(entries, 0) << file;
    return a;
}

/// Eigenvalues s of (s^2 M + s D + K) x = 0, dense: mu = 1 / s are the
/// eigenvalues of the companion matrix [-K^-1 D, -K^-1 M; I, 0], which keeps
/// a penalty on constrained unknowns in K out of the way of the smallest
/// roots (mu about zero is left out).
inline std::vector<std::complex<double>> dense_quadratic_eigenvalues(std::vector<double> K,
                                                                     const std::vector<double>& D,
                                                                     const std::vector<double>& M, int n) {
    zuno::platform::sparse_solver_threads(); // the dense kernels on the program's thread count
    const int n2 = 2 * n;
    std::vector<double> X(static_cast<std::size_t>(n) * n2);
    std::copy(D.begin(), D.end(), X.begin());
    std::copy(M.begin(), M.end(), X.begin() + static_cast<std::ptrdiff_t>(D.size()));
    std::vector<int> ipiv(static_cast<std::size_t>(n));
    int info = 0;
    dgesv_(&n, &n2, K.data(), &n, ipiv.data(), X.data(), &n, &info);
    EXPECT_EQ(info, 0);
    std::vector<double> C(static_cast<std::size_t>(n2) * n2, 0.0);
    for (int j = 0; j < n2; ++j)
        for (int i = 0; i < n; ++i) C[static_cast<std::size_t>(j) * n2 + i] = -X[static_cast<std::size_t>(j) * n + i];
    for (int i = 0; i < n; ++i) C[static_cast<std::size_t>(i) * n2 + (n + i)] = 1.0;
    std::vector<double> wr(static_cast<std::size_t>(n2)), wi(static_cast<std::size_t>(n2));
    int lwork = -1, one = 1;
    double query = 0.0;
    dgeev_("N", "N", &n2, C.data(), &n2, wr.data(), wi.data(), nullptr, &one, nullptr, &one, &query, &lwork, &info);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dgeev_("N", "N", &n2, C.data(), &n2, wr.data(), wi.data(), nullptr, &one, nullptr, &one, work.data(), &lwork,
           &info);
    EXPECT_EQ(info, 0);
    double largest = 0.0;
    for (int k = 0; k < n2; ++k) largest = std::max(largest, std::abs(std::complex<double>(wr[k], wi[k])));
    std::vector<std::complex<double>> s;
    for (int k = 0; k < n2; ++k) {
        const std::complex<double> mu(wr[k], wi[k]);
        if (std::abs(mu) > 1e-12 * largest) s.push_back(1.0 / mu);
    }
    return s;
}

} // namespace zuno::test
