#pragma once
// Fixed-size 1-based vectors and matrices for the shape functions and the
// element integral sets. Storage is a plain array (no allocation); subscripts
// are checked, and hot loops read the raw rows through data() / row().
#include <algorithm>
#include <cstddef>

namespace zuno {

namespace detail {
[[noreturn]] void fixed_bounds_fail(const char* what, long i, long lo, long hi);
} // namespace detail

/// N doubles addressed 1..N.
template <int N>
struct FixedVec {
    double v[N] = {};
    double& operator()(int i) {
        if (i < 1 || i > N) [[unlikely]]
            detail::fixed_bounds_fail("vector subscript", i, 1, N);
        return v[i - 1];
    }
    double operator()(int i) const {
        if (i < 1 || i > N) [[unlikely]]
            detail::fixed_bounds_fail("vector subscript", i, 1, N);
        return v[i - 1];
    }
    double* data() { return v; }
    const double* data() const { return v; }
    static constexpr int size() { return N; }
    void fill(double x) { std::fill(v, v + N, x); }
    bool operator==(const FixedVec&) const = default;
};

/// R x C doubles addressed (1..R, 1..C), stored row by row so that the
/// second subscript runs fastest.
template <int R, int C>
struct FixedMat {
    double v[R * C] = {};
    double& operator()(int i, int j) {
        check(i, j);
        return v[(i - 1) * C + (j - 1)];
    }
    double operator()(int i, int j) const {
        check(i, j);
        return v[(i - 1) * C + (j - 1)];
    }
    /// Raw pointer to row i (1-based); entry j of the row is row(i)[j - 1].
    double* row(int i) { return v + (i - 1) * C; }
    const double* row(int i) const { return v + (i - 1) * C; }
    double* data() { return v; }
    const double* data() const { return v; }
    static constexpr int rows() { return R; }
    static constexpr int cols() { return C; }
    void fill(double x) { std::fill(v, v + R * C, x); }
    /// Sets rows 1..nr, columns 1..nc to zero.
    void clear_block(int nr, int nc) {
        nr = std::min(nr, R);
        nc = std::min(nc, C);
        for (int i = 0; i < nr; ++i) std::fill(v + i * C, v + i * C + nc, 0.0);
    }
    bool operator==(const FixedMat&) const = default;

private:
    static void check(int i, int j) {
        if (i < 1 || i > R) [[unlikely]]
            detail::fixed_bounds_fail("first subscript", i, 1, R);
        if (j < 1 || j > C) [[unlikely]]
            detail::fixed_bounds_fail("second subscript", j, 1, C);
    }
};

/// A x B x C doubles addressed (1..A, 1..B, 1..C), the last subscript fastest.
template <int A, int B, int C>
struct FixedArr3 {
    double v[A * B * C] = {};
    double& operator()(int i, int j, int k) {
        check(i, j, k);
        return v[((i - 1) * B + (j - 1)) * C + (k - 1)];
    }
    double operator()(int i, int j, int k) const {
        check(i, j, k);
        return v[((i - 1) * B + (j - 1)) * C + (k - 1)];
    }
    void fill(double x) { std::fill(v, v + A * B * C, x); }
    bool operator==(const FixedArr3&) const = default;

private:
    static void check(int i, int j, int k) {
        if (i < 1 || i > A) [[unlikely]]
            detail::fixed_bounds_fail("first subscript", i, 1, A);
        if (j < 1 || j > B) [[unlikely]]
            detail::fixed_bounds_fail("second subscript", j, 1, B);
        if (k < 1 || k > C) [[unlikely]]
            detail::fixed_bounds_fail("third subscript", k, 1, C);
    }
};

} // namespace zuno
