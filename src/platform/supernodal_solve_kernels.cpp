// The supernodal solves' kernels: every entry of a product takes its terms
// in one order fixed by the sizes alone, in a version for the wider SIMD
// units too that keeps the same operations in the same order.
#include "platform/supernodal_solve_kernels.hpp"

#include <algorithm>
#include <cstring>

namespace zuno::platform::solve_kernels {

namespace {

/// The kernels in a version for the wider SIMD units too, chosen when the
/// program loads (the same operations in the same order, so the same bits).
/// Not under the thread sanitizer, whose checks in the chooser would run
/// before the sanitizer has started.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ZUNO_SOLVE_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define ZUNO_SOLVE_KERNEL
#endif

/// Rows from which the solve kernels take eight columns at a time.
constexpr int wide_rows = 64;

/// Y = Y + alpha A X (A m x k, X k x nrhs, Y m x nrhs, column-major; alpha
/// 1 or -1): every entry of Y takes its terms in the order of A's columns.
ZUNO_SOLVE_KERNEL
void mul_add_n(int m, int k, double alpha, Columns a, const double* xv, int ldx, double* yv, int ldy, int nrhs) {
    for (int r = 0; r < nrhs; ++r) {
        const double* x = xv + static_cast<std::size_t>(r) * static_cast<std::size_t>(ldx);
        double* __restrict y = yv + static_cast<std::size_t>(r) * static_cast<std::size_t>(ldy);
        const double* c = a.p;
        std::ptrdiff_t step = a.ld;
        auto next = [&] {
            const double* at = c;
            c += step;
            step -= a.shrink;
            return at;
        };
        int j = 0;
        // Long columns eight at a time (fewer passes over y, the same terms
        // in the same order).
        for (; m >= wide_rows && j + 8 <= k; j += 8) {
            const double* __restrict a0 = next();
            const double* __restrict a1 = next();
            const double* __restrict a2 = next();
            const double* __restrict a3 = next();
            const double* __restrict a4 = next();
            const double* __restrict a5 = next();
            const double* __restrict a6 = next();
            const double* __restrict a7 = next();
            const double x0 = alpha * x[j], x1 = alpha * x[j + 1], x2 = alpha * x[j + 2], x3 = alpha * x[j + 3];
            const double x4 = alpha * x[j + 4], x5 = alpha * x[j + 5], x6 = alpha * x[j + 6], x7 = alpha * x[j + 7];
            for (int i = 0; i < m; ++i)
                y[i] = y[i] + a0[i] * x0 + a1[i] * x1 + a2[i] * x2 + a3[i] * x3 + a4[i] * x4 + a5[i] * x5 +
                       a6[i] * x6 + a7[i] * x7;
        }
        for (; j + 4 <= k; j += 4) {
            const double* __restrict a0 = next();
            const double* __restrict a1 = next();
            const double* __restrict a2 = next();
            const double* __restrict a3 = next();
            const double x0 = alpha * x[j], x1 = alpha * x[j + 1], x2 = alpha * x[j + 2], x3 = alpha * x[j + 3];
            for (int i = 0; i < m; ++i) y[i] = y[i] + a0[i] * x0 + a1[i] * x1 + a2[i] * x2 + a3[i] * x3;
        }
        for (; j < k; ++j) {
            const double* __restrict a0 = next();
            const double x0 = alpha * x[j];
            for (int i = 0; i < m; ++i) y[i] = y[i] + a0[i] * x0;
        }
    }
}

/// Four doubles side by side (the compiler's vector type: each lane its
/// own rounding, nothing reassociated, on any width of the SIMD unit).
typedef double Quad __attribute__((vector_size(32)));

/// v = rows i .. i+3 of a column whose rows from ms lie at q (q[0]: row
/// ms), the others at p.
inline void rows_of(Quad& v, const double* p, const double* q, int ms, int i) {
    if (i + 4 <= ms) std::memcpy(&v, p + i, sizeof v);
    else if (i >= ms) std::memcpy(&v, q + (i - ms), sizeof v);
    else
        for (int e = 0; e < 4; ++e) v[e] = i + e < ms ? p[i + e] : q[i + e - ms];
}

/// Y = Y + alpha A' X (A m x k, X m x nrhs, Y k x nrhs; alpha 1 or -1):
/// every entry of Y adds alpha times its column's sum over A's rows, taken
/// in four partial sums (the rows i = q mod 4, each in order) and added as
/// (s0 + s1) + (s2 + s3), whatever m, k and nrhs. Rows ms .. m-1 of A, when
/// ms < m, are those of `b` (its first row being row ms), the same sums.
ZUNO_SOLVE_KERNEL
void mul_add_t(int m, int k, double alpha, Columns a, const double* xv, int ldx, double* yv, int ldy, int nrhs, int ms,
               Columns b) {
    const int m4 = m / 4 * 4;
    if (ms > m) ms = m;
    for (int r = 0; r < nrhs; ++r) {
        const double* x = xv + static_cast<std::size_t>(r) * static_cast<std::size_t>(ldx);
        double* y = yv + static_cast<std::size_t>(r) * static_cast<std::size_t>(ldy);
        auto finish = [&](int j, const Quad& q, const double* c, const double* d) {
            double s[4] = {q[0], q[1], q[2], q[3]};
            for (int i = m4; i < m; ++i) s[i - m4] += (i < ms ? c[i] : d[i - ms]) * x[i];
            y[j] += alpha * ((s[0] + s[1]) + (s[2] + s[3]));
        };
        const double *c = a.p, *d = b.p;
        std::ptrdiff_t step = a.ld, dstep = b.ld;
        auto next = [&](const double*& other) {
            const double* at = c;
            other = d;
            c += step;
            step -= a.shrink;
            d += dstep;
            dstep -= b.shrink;
            return at;
        };
        int j = 0;
        // Eight or four columns at a time where none crosses `split` (more
        // reads in flight; each column keeps its own sums, so the same bits).
        for (; ms == m && m >= wide_rows && j + 8 <= k; j += 8) {
            const double* b[8];
            const double* c8[8];
            for (int g = 0; g < 8; ++g) c8[g] = next(b[g]);
            Quad s8[8];
            for (int g = 0; g < 8; ++g) s8[g] = Quad{0.0, 0.0, 0.0, 0.0};
            for (int i = 0; i < m4; i += 4) {
                Quad xi;
                std::memcpy(&xi, x + i, sizeof xi);
                for (int g = 0; g < 8; ++g) {
                    Quad cg;
                    std::memcpy(&cg, c8[g] + i, sizeof cg);
                    s8[g] += cg * xi;
                }
            }
            for (int g = 0; g < 8; ++g) finish(j + g, s8[g], c8[g], b[g]);
        }
        for (; ms == m && j + 4 <= k; j += 4) {
            const double *b0 = nullptr, *b1 = nullptr, *b2 = nullptr, *b3 = nullptr;
            const double* a0 = next(b0);
            const double* a1 = next(b1);
            const double* a2 = next(b2);
            const double* a3 = next(b3);
            Quad s0 = {0.0, 0.0, 0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0;
            for (int i = 0; i < m4; i += 4) {
                Quad xi, c0, c1, c2, c3;
                std::memcpy(&xi, x + i, sizeof xi);
                std::memcpy(&c0, a0 + i, sizeof c0);
                std::memcpy(&c1, a1 + i, sizeof c1);
                std::memcpy(&c2, a2 + i, sizeof c2);
                std::memcpy(&c3, a3 + i, sizeof c3);
                s0 += c0 * xi;
                s1 += c1 * xi;
                s2 += c2 * xi;
                s3 += c3 * xi;
            }
            finish(j, s0, a0, b0);
            finish(j + 1, s1, a1, b1);
            finish(j + 2, s2, a2, b2);
            finish(j + 3, s3, a3, b3);
        }
        for (; j + 2 <= k; j += 2) {
            const double *b0 = nullptr, *b1 = nullptr;
            const double* a0 = next(b0);
            const double* a1 = next(b1);
            Quad s = {0.0, 0.0, 0.0, 0.0}, t = s;
            if (ms == m) {
                for (int i = 0; i < m4; i += 4) {
                    Quad xi, ai, bi;
                    std::memcpy(&xi, x + i, sizeof xi);
                    std::memcpy(&ai, a0 + i, sizeof ai);
                    std::memcpy(&bi, a1 + i, sizeof bi);
                    s += ai * xi;
                    t += bi * xi;
                }
            } else {
                for (int i = 0; i < m4; i += 4) {
                    Quad xi, ai, bi;
                    std::memcpy(&xi, x + i, sizeof xi);
                    rows_of(ai, a0, b0, ms, i);
                    rows_of(bi, a1, b1, ms, i);
                    s += ai * xi;
                    t += bi * xi;
                }
            }
            finish(j, s, a0, b0);
            finish(j + 1, t, a1, b1);
        }
        if (j < k) {
            const double* b0 = nullptr;
            const double* a0 = next(b0);
            Quad s = {0.0, 0.0, 0.0, 0.0};
            for (int i = 0; i < m4; i += 4) {
                Quad xi, ai;
                std::memcpy(&xi, x + i, sizeof xi);
                rows_of(ai, a0, b0, ms, i);
                s += ai * xi;
            }
            finish(j, s, a0, b0);
        }
    }
}

} // namespace

void Panel::mul_t(int i0, int i1, int j0, int k, double alpha, const double* x, int ldx, double* y, int ldy,
                  int nrhs) const {
    if (i1 <= i0) return;
    const int ms = st.split > i0 && st.split < i1 ? st.split - i0 : i1 - i0;
    for (int b0 = j0; b0 < j0 + k;) {
        const int b1 = i0 < st.split && st.width > 1 ? std::min(j0 + k, (b0 / st.width + 1) * st.width) : j0 + k;
        mul_add_t(i1 - i0, b1 - b0, alpha, columns(i0, b0), x, ldx, y + (b0 - j0), ldy, nrhs, ms,
                  ms < i1 - i0 ? columns(st.split, b0) : Columns{});
        b0 = b1;
    }
}

void Panel::mul_n(int i0, int i1, int j0, int j1, double alpha, const double* x, int ldx, double* y, int ldy,
                  int nrhs) const {
    for (int a0 = i0; a0 < i1;) {
        const int a1 = a0 < st.split ? std::min(i1, st.split) : i1;
        for (int b0 = j0; b0 < j1;) {
            const int b1 = a0 < st.split && st.width > 1 ? std::min(j1, (b0 / st.width + 1) * st.width) : j1;
            mul_add_n(a1 - a0, b1 - b0, alpha, columns(a0, b0), x + (b0 - j0), ldx, y + (a0 - i0), ldy, nrhs);
            b0 = b1;
        }
        a0 = a1;
    }
}

void Panel::lower_solve(int c0, int n, double* yv, int ldy, int nrhs) const {
    for (int r = 0; r < nrhs; ++r) {
        double* y = yv + static_cast<std::size_t>(r) * static_cast<std::size_t>(ldy);
        for (int j0 = 0; j0 < n; j0 += 4) {
            const int j1 = std::min(n, j0 + 4);
            for (int j = j0; j < j1; ++j) {
                const double* c = sx + st.at(c0 + j, c0 + j) - j; // c[i]: row c0 + i
                y[j] /= c[j];
                for (int i = j + 1; i < j1; ++i) y[i] -= c[i] * y[j];
            }
            mul_n(c0 + j1, c0 + n, c0 + j0, c0 + j1, -1.0, y + j0, ldy, y + j1, ldy, 1);
        }
    }
}

void Panel::lower_t_solve(int c0, int n, double* yv, int ldy, int nrhs) const {
    for (int r = 0; r < nrhs; ++r) {
        double* y = yv + static_cast<std::size_t>(r) * static_cast<std::size_t>(ldy);
        for (int j1 = n; j1 > 0; j1 -= 4) {
            const int j0 = std::max(0, j1 - 4);
            double s[4] = {0.0, 0.0, 0.0, 0.0};
            mul_t(c0 + j1, c0 + n, c0 + j0, j1 - j0, 1.0, y + j1, ldy, s, 4, 1);
            for (int j = j1 - 1; j >= j0; --j) {
                double t = s[j - j0];
                for (int i = j + 1; i < j1; ++i) t += entry(c0 + i, c0 + j) * y[i];
                y[j] = (y[j] - t) / entry(c0 + j, c0 + j);
            }
        }
    }
}

} // namespace zuno::platform::solve_kernels
