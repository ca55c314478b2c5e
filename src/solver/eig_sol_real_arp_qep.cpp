// The quadratic eigenproblem (s^2 M + s D + K) x = 0 through its first-order
// pencil, solved by the shift-invert eigen iteration. The pencil
//   A = [-D -K; I 0],  B = [M 0; 0 I],  A z = s B z,  z = (s x, x),
// is never formed: A^-1 w = (w2, -K^-1 (w1 + D w2)) needs the factors of K
// alone, half the order of the pencil.
#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "matrices/crs_matrix_operations.hpp"
#include "platform/sparse_calling_sequence.hpp"
#include "solver/matrix_combination.hpp"
#include "solver/shift_invert.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"

namespace zuno {

namespace {

/// The non-zero entries of a compressed-row matrix, in their stored order.
/// A sweep's damping carries the pattern of every term it may take (a
/// stiffness pattern with zero values in 165): the products skip the zeros.
struct NonZeros {
    std::vector<int32_t> row_p, col;
    std::vector<double> val;
    NonZeros(int32_t n, std::span<const int32_t> ROW_P, std::span<const int32_t> COL, std::span<const double> VAL)
        : row_p(static_cast<std::size_t>(n) + 1, 1) {
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t k = ROW_P[i] - 1; k < ROW_P[i + 1] - 1; ++k)
                if (VAL[k] != 0.0) {
                    col.push_back(COL[k]);
                    val.push_back(VAL[k]);
                }
            row_p[static_cast<std::size_t>(i) + 1] = static_cast<int32_t>(col.size()) + 1;
        }
    }
};

} // namespace

bool solver::polish_quadratic_pair(int32_t n, const CrsTerm& K, const CrsTerm& D, const CrsTerm& M,
                                   std::complex<double> s, double* xr, double* xi) {
    using C = std::complex<double>;
    const CrsTerm* const terms[3] = {&K, &D, &M};
    const UnionPattern q("POLISH_QUADRATIC_PAIR", "Q(S)", n, {{K.row_p, K.col}, {D.row_p, D.col}, {M.row_p, M.col}}, 3);
    const C factor[3] = {C(1.0, 0.0), s, s * s};
    std::vector<C> values(q.col.size(), C(0.0, 0.0));
    for (int m = 0; m < 3; ++m)
        for (std::size_t k = 0; k < q.place[static_cast<std::size_t>(m)].size(); ++k)
            values[static_cast<std::size_t>(q.place[static_cast<std::size_t>(m)][k])] += factor[m] * terms[m]->val[k];
    DirectSolve qs(13, 0);
    qs.refine_when_needed();
    if (qs.analyse(n, q.row_p.data(), q.col.data(), values.data()) != 0 ||
        qs.factor(q.row_p.data(), q.col.data(), values.data()) != 0)
        return false;
    // Q'(s) x = D x + 2 s M x, each product on the real and imaginary parts.
    const std::size_t nn = static_cast<std::size_t>(n);
    std::vector<double> dx(2 * nn), mx(2 * nn);
    for (const CrsTerm* t : {&D, &M}) {
        double* out = t == &D ? dx.data() : mx.data();
        const auto nz = static_cast<int32_t>(t->val.size());
        MV(n, nz, t->col, t->row_p, t->val, xr, out);
        MV(n, nz, t->col, t->row_p, t->val, xi, out + nn);
    }
    std::vector<C> w(nn), y(nn);
    for (std::size_t i = 0; i < nn; ++i) w[i] = C(dx[i], dx[nn + i]) + 2.0 * s * C(mx[i], mx[nn + i]);
    if (qs.solve(w.data(), y.data()) != 0) return false;
    // The multiple c y nearest x: c = (y^H x) / (y^H y).
    C yx(0.0, 0.0);
    double yy = 0.0;
    for (std::size_t i = 0; i < nn; ++i) {
        yx += std::conj(y[i]) * C(xr[i], xi[i]);
        yy += std::norm(y[i]);
    }
    if (!(yy > 0.0) || !std::isfinite(yy) || !std::isfinite(std::abs(yx)) || yx == C(0.0, 0.0)) return false;
    const C c = yx / yy;
    for (std::size_t i = 0; i < nn; ++i)
        if (!std::isfinite((c * y[i]).real()) || !std::isfinite((c * y[i]).imag())) return false;
    for (std::size_t i = 0; i < nn; ++i) {
        const C x = c * y[i];
        xr[i] = x.real();
        xi[i] = x.imag();
    }
    return true;
}

int32_t EIG_SOL_REAL_ARP_QEP(std::string_view /*M_TYPE*/, int32_t N, int32_t NEV, int32_t K_NZ,
                             std::span<const int32_t> KCOL, std::span<const int32_t> KROW_P, std::span<const double> KA,
                             int32_t D_NZ, std::span<const int32_t> DCOL, std::span<const int32_t> DROW_P,
                             std::span<const double> DA, int32_t M_NZ, std::span<const int32_t> MCOL,
                             std::span<const int32_t> MROW_P, std::span<const double> MA, std::span<double> FIRST,
                             std::span<double> SECOND, std::span<double> EIGV, std::span<double> AUX,
                             solver::RepeatedFactorisation* stiffness) {
    using namespace solver;
    static constexpr std::string_view routine = "EIG_SOL_REAL_ARP_QEP";
    // The eigen iteration's own stops name it.
    const std::string eigen_routine = "EIG_SOL_REAL_ARP";
    check_crs(routine, "K", N, K_NZ, KROW_P, KCOL, KA.size());
    check_crs(routine, "D", N, D_NZ, DROW_P, DCOL, DA.size());
    check_crs(routine, "M", N, M_NZ, MROW_P, MCOL, MA.size());
    if (std::none_of(MA.begin(), MA.begin() + std::max(M_NZ, 0), [](double v) { return v != 0.0; }))
        solver_stop(" ERROR IN " + std::string(routine) +
                    ": THE MASS MATRIX M HAS NO NON-ZERO ENTRY: THERE ARE NO VIBRATION MODES TO COMPUTE (EVERY "
                    "DENSITY OF MATERIAL.dat IS ZERO)");
    const std::size_t n = static_cast<std::size_t>(N);
    const std::size_t nev = NEV > 0 ? static_cast<std::size_t>(NEV) : 0;
    check_length(routine, "THE FIRST RESULT ARRAY", FIRST.size(), nev);
    check_length(routine, "THE SECOND RESULT ARRAY", SECOND.size(), nev);
    check_length(routine, "THE EIGENVECTOR ARRAY", EIGV.size(), n * nev);
    check_length(routine, "THE AUXILIARY ARRAY", AUX.size(), n * nev);

    std::fill(FIRST.begin(), FIRST.begin() + static_cast<std::ptrdiff_t>(nev), 0.0);
    std::fill(SECOND.begin(), SECOND.begin() + static_cast<std::ptrdiff_t>(nev), 0.0);
    std::fill(EIGV.begin(), EIGV.begin() + static_cast<std::ptrdiff_t>(n * nev), 0.0);
    std::fill(AUX.begin(), AUX.begin() + static_cast<std::ptrdiff_t>(n * nev), 0.0);
    if (NEV < 1)
        solver_stop(" ERROR IN " + eigen_routine + ": " + std::to_string(NEV) +
                    " EIGENPAIRS ASKED FOR: THE NUMBER OF MODES MUST BE AT LEAST 1");

    // The pencil is singular exactly when K is. A sweep keeps the analyses of
    // K's pattern from one call to the next.
    RepeatedFactorisation own;
    RepeatedFactorisation& kf = stiffness != nullptr ? *stiffness : own;
    int phase = 11;
    const int error = kf.factor(N, KROW_P.data(), KCOL.data(), KA.data(), phase);
    // A mechanism of K (aerodynamic or spin terms included, as factorised)
    // would come out as eigenvalues at rounding level around s = 0.
    if (error == 0 || error == platform::sparse_error::zero_pivot)
        stop_on_mechanism(routine, "THE STIFFNESS MATRIX K", kf.factors());
    if (error != 0)
        // The hint on rigid-body motion fits a singular factorisation only.
        solver_stop(sparse_failure_text(eigen_routine, phase, error, "THE MATRIX A",
                                        error == -4 ? ": A SINGULAR STIFFNESS USUALLY MEANS THAT THE MODEL IS NOT "
                                                      "CONSTRAINED AGAINST RIGID-BODY MOTION"
                                                    : ""));

    const NonZeros D(N, DROW_P, DCOL, DA);
    // A mass symmetric bit for bit is read from its upper triangle.
    const UpperTriangle Mt = symmetric_upper_triangle(N, MROW_P.data(), MCOL.data(), MA.data());
    // The products of the three matrices, each row summed in stored order,
    // on the run's threads.
    const int32_t D_NZ_KEPT = static_cast<int32_t>(D.val.size());
    const RepeatedProduct product_k(N, KROW_P, KCOL, KA, false);
    const RepeatedProduct product_d(N, D.row_p, D.col, D.val, false);
    const RepeatedProduct product_m =
        Mt.held() ? RepeatedProduct(N, Mt.row_p, Mt.col, Mt.val, true) : RepeatedProduct(N, MROW_P, MCOL, MA, false);
    auto times_k = [&](const double* x, double* y) { product_k(x, y); };
    auto times_d = [&](const double* x, double* y) { product_d(x, y); };
    auto times_m = [&](const double* x, double* y) { product_m(x, y); };
    std::vector<double> w(n);
    ShiftInvertPencil p;
    p.N = 2 * N;
    // A z = (-D z1 - K z2, z1).
    p.times_a = [&](const double* x, double* y) {
        times_d(x, y);
        times_k(x + n, w.data());
        for (std::size_t i = 0; i < n; ++i) y[i] = -y[i] - w[i];
        std::copy(x, x + n, y + n);
    };
    // B z = (M z1, z2).
    p.times_b = [&](const double* x, double* y) {
        times_m(x, y);
        std::copy(x + n, x + 2 * n, y + n);
    };
    // A^-1 (y1, y2) = (y2, -K^-1 (y1 + D y2)).
    p.invert_a = [&](double* y) {
        times_d(y + n, w.data());
        for (std::size_t i = 0; i < n; ++i) w[i] = -(y[i] + w[i]);
        std::copy(y + n, y + 2 * n, y);
        const int err = kf.solve(w.data(), y + n);
        if (err != 0)
            solver_stop(sparse_failure_text(eigen_routine, 33, err, "THE MATRIX A", " DURING THE ARNOLDI ITERATION"));
    };
    // The relative residual of a pair is that of the quadratic problem, on
    // the lower half x of z: |K x + s D x + s^2 M x| / (|K x| + |s| |D x| +
    // |s|^2 |M x|) over the unknowns no penalty holds, free of the units of
    // the matrices and of the time scale.
    const std::vector<char> held = penalty_rows(N);
    // K x, D x and M x of the lower half x of z (real parts, then imaginary parts).
    using Terms = std::vector<double>;
    auto pair_terms = [&](const double* zr, const double* zi, Terms& kx, Terms& dx, Terms& mx) {
        kx.assign(2 * n, 0.0);
        dx.assign(2 * n, 0.0);
        mx.assign(2 * n, 0.0);
        const double* half[2] = {zr + n, zi == nullptr ? nullptr : zi + n};
        for (std::size_t c = 0; c < 2; ++c) {
            if (half[c] == nullptr) continue;
            times_k(half[c], kx.data() + c * n);
            times_d(half[c], dx.data() + c * n);
            times_m(half[c], mx.data() + c * n);
        }
    };
    p.pair_residual = [&](double re, double im, const double* zr, const double* zi) {
        Terms kx, dx, mx;
        pair_terms(zr, zi, kx, dx, mx);
        // s^2 = (re^2 - im^2) + i 2 re im; the products of complex s with the
        // real and imaginary columns.
        const double s2r = re * re - im * im, s2i = 2.0 * re * im;
        std::vector<double> r(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            const double kr = kx[i], ki = kx[n + i], dr = dx[i], di = dx[n + i], mr = mx[i], mi = mx[n + i];
            r[i] = kr + (re * dr - im * di) + (s2r * mr - s2i * mi);
            r[n + i] = ki + (re * di + im * dr) + (s2r * mi + s2i * mr);
        }
        return relative_pair_residual(held, std::hypot(re, im), r, {kx, dx, mx});
    };
    // The residual that rounding alone leaves in a pair: the same terms with
    // the absolute values of K, D and M applied to the moduli of x, the
    // absolute values copied when a pair first needs them.
    std::vector<double> abs_k, abs_d, abs_m;
    p.rounding_residual = [&](double re, double im, const double* zr, const double* zi) {
        if (abs_k.empty()) {
            abs_k = absolute_values(KA.first(static_cast<std::size_t>(std::max(K_NZ, 0))));
            abs_d = absolute_values(D.val);
            abs_m = absolute_values(Mt.held() ? std::span<const double>(Mt.val)
                                              : MA.first(static_cast<std::size_t>(std::max(M_NZ, 0))));
        }
        Terms kx, dx, mx, x(n);
        pair_terms(zr, zi, kx, dx, mx);
        Terms abs_kx(2 * n, 0.0), abs_dx(2 * n, 0.0), abs_mx(2 * n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            x[i] = zi == nullptr ? std::abs(zr[n + i]) : std::hypot(zr[n + i], zi[n + i]);
        AV(N, K_NZ, KCOL, KROW_P, abs_k, x.data(), abs_kx.data());
        AV(N, D_NZ_KEPT, D.col, D.row_p, abs_d, x.data(), abs_dx.data());
        if (Mt.held()) upper_triangle_product(N, Mt.row_p, Mt.col, abs_m, x.data(), abs_mx.data());
        else MV(N, M_NZ, MCOL, MROW_P, abs_m, x.data(), abs_mx.data());
        return rounding_pair_residual(held, std::hypot(re, im), {abs_kx, abs_dx, abs_mx}, {kx, dx, mx});
    };
    // A pair that the extraction left inaccurate: one step of inverse
    // iteration with the quadratic matrix at its own eigenvalue, Q(s) y =
    // Q'(s) x (Q(s) = K + s D + s^2 M, Q'(s) = D + 2 s M), its vector
    // replaced by y scaled to match x best. Near a critical speed, where an
    // eigenvalue comes close to the shift 0, the torsion vectors that the
    // extraction forms lose accuracy as the inverse of that eigenvalue grows.
    const CrsTerm k_term{KROW_P, KCOL, KA}, d_term{D.row_p, D.col, D.val}, m_term{MROW_P, MCOL, MA};
    p.polish_pair = [&](double re, double im, double* zr, double* zi) {
        const std::complex<double> s(re, im);
        if (!polish_quadratic_pair(N, k_term, d_term, m_term, s, zr + n, zi + n)) return false;
        // z = (s x, x).
        for (std::size_t i = 0; i < n; ++i) {
            const std::complex<double> sx = s * std::complex<double>(zr[n + i], zi[n + i]);
            zr[i] = sx.real();
            zi[i] = sx.imag();
        }
        return true;
    };
    p.matrices = "THE STIFFNESS, THE DAMPING AND THE MASS";
    const DirectSolve& f = kf.factors();
    p.factor_mtype = f.mtype();
    p.factor_nonzeros = f.factor_nonzeros();
    p.factor_peak_bytes = f.peak_memory_bytes();
    p.factor_path = f.factor_path();
    p.factor_accuracy = [&kf] { return kf.factors().accuracy(); };

    std::vector<double> EIGV_R(2 * n * nev, 0.0), AUX2(2 * n * nev, 0.0);
    const int32_t nstore = shift_invert_pairs(p, NEV, FIRST, SECOND, EIGV_R, AUX2);
    kf.report_refinement(routine, "THE STIFFNESS MATRIX K");

    // z = (s x, x): the lower half is the mode, the upper half s times it.
    for (std::size_t j = 0; j < nev; ++j)
        for (std::size_t m = 0; m < n; ++m) {
            EIGV[m + j * n] = EIGV_R[n + m + j * 2 * n];
            AUX[m + j * n] = EIGV_R[m + j * 2 * n];
        }
    return nstore;
}

} // namespace zuno
