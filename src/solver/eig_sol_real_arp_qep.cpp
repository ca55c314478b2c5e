// The quadratic eigenproblem (s^2 M + s D + K) x = 0 through its first-order
// pencil, solved by the shift-invert eigen solver.
#include <algorithm>
#include <string>
#include <vector>

#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"

namespace zuno {

int32_t EIG_SOL_REAL_ARP_QEP(std::string_view /*M_TYPE*/, int32_t N, int32_t NEV, int32_t K_NZ,
                             std::span<const int32_t> KCOL, std::span<const int32_t> KROW_P, std::span<const double> KA,
                             int32_t D_NZ, std::span<const int32_t> DCOL, std::span<const int32_t> DROW_P,
                             std::span<const double> DA, int32_t M_NZ, std::span<const int32_t> MCOL,
                             std::span<const int32_t> MROW_P, std::span<const double> MA, std::span<double> FIRST,
                             std::span<double> SECOND, std::span<double> EIGV, std::span<double> AUX) {
    using namespace solver;
    static constexpr std::string_view routine = "EIG_SOL_REAL_ARP_QEP";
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

    // R = [M 0; 0 I], the matrix that is applied.
    const int32_t NZ_R = M_NZ + N;
    std::vector<int32_t> RROW_P(2 * n + 1), RCOL(static_cast<std::size_t>(NZ_R));
    std::vector<double> RA(static_cast<std::size_t>(NZ_R));
    RROW_P[0] = 1;
    for (int32_t i = 0; i < N; ++i) {
        RROW_P[i + 1] = RROW_P[i] + MROW_P[i + 1] - MROW_P[i];
        for (int32_t k = MROW_P[i] - 1; k < MROW_P[i + 1] - 1; ++k) {
            RCOL[k] = MCOL[k];
            RA[k] = MA[k];
        }
    }
    for (int32_t i = 1; i <= N; ++i) {
        RCOL[M_NZ + i - 1] = N + i;
        RA[M_NZ + i - 1] = 1.0;
        RROW_P[N + i - 1] = M_NZ + i;
    }
    RROW_P[2 * n] = M_NZ + N + 1;

    // T = [-D -K; I 0], the matrix that is factorised.
    const int32_t NZ_T = D_NZ + K_NZ + N;
    std::vector<int32_t> TROW_P(2 * n + 1), TCOL(static_cast<std::size_t>(NZ_T));
    std::vector<double> TA(static_cast<std::size_t>(NZ_T));
    TROW_P[0] = 1;
    std::size_t p = 0;
    for (int32_t i = 0; i < N; ++i) {
        TROW_P[i + 1] = TROW_P[i] + (DROW_P[i + 1] - DROW_P[i]) + (KROW_P[i + 1] - KROW_P[i]);
        for (int32_t k = DROW_P[i] - 1; k < DROW_P[i + 1] - 1; ++k, ++p) {
            TCOL[p] = DCOL[k];
            TA[p] = -DA[k];
        }
        for (int32_t k = KROW_P[i] - 1; k < KROW_P[i + 1] - 1; ++k, ++p) {
            TCOL[p] = KCOL[k] + N;
            TA[p] = -KA[k];
        }
    }
    for (int32_t i = 1; i <= N; ++i) {
        TCOL[D_NZ + K_NZ + i - 1] = i;
        TA[D_NZ + K_NZ + i - 1] = 1.0;
        TROW_P[N + i - 1] = D_NZ + K_NZ + i;
    }
    TROW_P[2 * n] = D_NZ + K_NZ + N + 1;

    std::vector<double> EIGV_R(2 * n * nev, 0.0), AUX2(2 * n * nev, 0.0);
    const int32_t nstore =
        EIG_SOL_REAL_ARP("NS", 2 * N, NEV, NZ_T, TCOL, TROW_P, TA, NZ_R, RCOL, RROW_P, RA, FIRST, SECOND, EIGV_R, AUX2);

    // z = (s x, x): the lower half is the mode, the upper half s times it.
    for (std::size_t j = 0; j < nev; ++j)
        for (std::size_t m = 0; m < n; ++m) {
            EIGV[m + j * n] = EIGV_R[n + m + j * 2 * n];
            AUX[m + j * n] = EIGV_R[m + j * 2 * n];
        }
    return nstore;
}

} // namespace zuno
