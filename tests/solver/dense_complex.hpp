#pragma once
// An independent dense reference for the complex solvers: Gaussian
// elimination with partial pivoting on a full complex matrix.
#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace zuno::test {

using Complex = std::complex<double>;

/// A dense complex matrix of order n, row-major, zero-initialised.
struct DenseComplex {
    std::size_t n = 0;
    std::vector<Complex> a;
    explicit DenseComplex(std::size_t order) : n(order), a(order * order) {}
    Complex& operator()(std::size_t i, std::size_t j) { return a[i * n + j]; }
    Complex operator()(std::size_t i, std::size_t j) const { return a[i * n + j]; }
};

/// Solves A x = b; A and b are taken by value.
inline std::vector<Complex> dense_solve(DenseComplex A, std::vector<Complex> b) {
    const std::size_t n = A.n;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < n; ++i)
            if (std::abs(A(i, k)) > std::abs(A(p, k))) p = i;
        if (p != k) {
            for (std::size_t j = 0; j < n; ++j) std::swap(A(k, j), A(p, j));
            std::swap(b[k], b[p]);
        }
        for (std::size_t i = k + 1; i < n; ++i) {
            const Complex l = A(i, k) / A(k, k);
            if (l == Complex(0.0, 0.0)) continue;
            for (std::size_t j = k; j < n; ++j) A(i, j) -= l * A(k, j);
            b[i] -= l * b[k];
        }
    }
    std::vector<Complex> x(n);
    for (std::size_t i = n; i-- > 0;) {
        Complex s = b[i];
        for (std::size_t j = i + 1; j < n; ++j) s -= A(i, j) * x[j];
        x[i] = s / A(i, i);
    }
    return x;
}

/// Largest |x - y| over the entries, relative to the largest |y|.
inline double max_relative_difference(const std::vector<Complex>& x, const std::vector<Complex>& y) {
    double d = 0.0, m = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        d = std::max(d, std::abs(x[i] - y[i]));
        m = std::max(m, std::abs(y[i]));
    }
    return m > 0.0 ? d / m : d;
}

} // namespace zuno::test
