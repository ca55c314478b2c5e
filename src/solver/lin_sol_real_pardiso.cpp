// The real sparse direct solve of LIN_SOL_REAL_PARDISO and its entries: one
// system (or two right-hand sides) per call, handed to the program's sparse
// direct solver (DirectSolve, over the calling sequence of the platform
// layer), analysed, factorised, solved and released within the call; a
// stiffness given as its upper triangle goes to the Cholesky factorisation.
#include <functional>
#include <vector>

#include "platform/sparse_calling_sequence.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"

namespace zuno {

namespace {

void solve_real(std::string_view routine, std::string_view M_TYPE, int32_t N, int32_t NZ,
                std::span<const int32_t> ROW_P, std::span<const int32_t> COL, std::span<const double> VAL,
                std::span<const double> RHS, std::span<double> X, int32_t nrhs, bool upper = false,
                const std::function<void()>& pattern_taken = {}, const std::function<void()>& values_taken = {},
                const MOD_MATRICES::TIE_PART* ties = nullptr) {
    using namespace solver;
    const int mtype = real_matrix_type(routine, M_TYPE);
    check_crs(routine, "A", N, NZ, ROW_P, COL, VAL.size());
    const std::size_t len = static_cast<std::size_t>(N) * static_cast<std::size_t>(nrhs);
    check_length(routine, "THE RIGHT-HAND SIDE", RHS.size(), len);
    check_length(routine, "THE SOLUTION VECTOR", X.size(), len);

    std::vector<double> work(len, 0.0);
    DirectSolve ds(mtype, 2);
    ds.take_ties(ties);
    if (upper) ds.upper_triangle_given();
    ds.factor_once();
    // The upper triangle is the static solution's stiffness, solved once:
    // what follows the solve (the post-processing) allocates little.
    if (upper) ds.release_beside();
    // Every caller solves a stiffness: its pivots are checked for mechanisms.
    ds.keep_pivots();
    int error = ds.analyse(N, ROW_P.data(), COL.data(), VAL.data());
    int phase = 11;
    // The solver holds the pattern it analysed: the factorisation need not
    // see the caller's columns again, which may go.
    const bool columns_go = error == 0 && upper && pattern_taken;
    if (columns_go) pattern_taken();
    if (error == 0) {
        phase = 22;
        error = ds.factor(ROW_P.data(), columns_go ? nullptr : COL.data(), VAL.data());
        // The solver holds the values it factorised (its refinement reads
        // them): the caller's may go before the solve.
        if (error == 0 && upper && values_taken) values_taken();
        if (error == 0 || error == platform::sparse_error::zero_pivot) {
            if (error != 0) write_error_line(error);
            stop_on_mechanism(routine, "THE STIFFNESS MATRIX", ds);
        }
    }
    if (error == 0) {
        phase = 33;
        error = ds.solve(RHS.data(), work.data(), nrhs);
    }
    ds.release();
    if (error != 0) {
        // The solver's error line continues the caller's open label; the run
        // then stops: a system that was not solved has no solution to go on with.
        if (phase != 22 || error != platform::sparse_error::zero_pivot) write_error_line(error);
        if (phase == 33 && error == platform::sparse_error::zero_pivot)
            check_finite_solution(routine, "THE SOLUTION", work.data(), len);
        solver_stop(sparse_failure_text(routine, phase, error, "THE SYSTEM MATRIX"));
    }
    for (std::size_t i = 0; i < len; ++i) X[i] = work[i];
}

} // namespace

void LIN_SOL_REAL_PARDISO(std::string_view M_TYPE, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
                          std::span<const int32_t> COL, std::span<const double> VAL, std::span<const double> RHS,
                          std::span<double> X, const MOD_MATRICES::TIE_PART* ties) {
    solve_real("LIN_SOL_REAL_PARDISO", M_TYPE, N, NZ, ROW_P, COL, VAL, RHS, X, 1, false, {}, {}, ties);
}

void solve_stiffness_upper(std::string_view routine, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
                           std::span<const int32_t> COL, std::span<const double> VAL, std::span<const double> RHS,
                           std::span<double> X, const std::function<void()>& pattern_taken,
                           const std::function<void()>& values_taken, const MOD_MATRICES::TIE_PART* ties) {
    solve_real(routine, "SP", N, NZ, ROW_P, COL, VAL, RHS, X, 1, true, pattern_taken, values_taken, ties);
}

void LIN_SOL_REAL_PARDISO_NL(std::string_view M_TYPE, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
                             std::span<const int32_t> COL, std::span<const double> VAL, std::span<const double> RHS,
                             std::span<double> X) {
    solve_real("LIN_SOL_REAL_PARDISO_NL", M_TYPE, N, NZ, ROW_P, COL, VAL, RHS, X, 2);
}

void LIN_SOL_REAL_PARDISO_NL1(std::string_view M_TYPE, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
                              std::span<const int32_t> COL, std::span<const double> VAL, std::span<const double> RHS,
                              std::span<double> X) {
    solve_real("LIN_SOL_REAL_PARDISO_NL1", M_TYPE, N, NZ, ROW_P, COL, VAL, RHS, X, 1);
}

void LIN_SOL_REAL_PARDISO_NL2(std::string_view M_TYPE, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
                              std::span<const int32_t> COL, std::span<const double> VAL, std::span<const double> RHS,
                              std::span<double> X) {
    solve_real("LIN_SOL_REAL_PARDISO_NL2", M_TYPE, N, NZ, ROW_P, COL, VAL, RHS, X, 1);
}

} // namespace zuno
