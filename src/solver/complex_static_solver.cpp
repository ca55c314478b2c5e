// The complex sparse direct solver: one complex system per call, the matrix
// given as its real and imaginary part on one pattern.
#include <algorithm>
#include <complex>
#include <vector>

#include "iofile/report_files.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"

namespace zuno {

void LIN_SOL_COMP_PARDISO(std::string_view M_TYPE, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
                          std::span<const int32_t> COL, std::span<const double> VAL_RE, std::span<const double> VAL_IM,
                          std::span<const double> RHS, std::span<double> X_RE, std::span<double> X_IM) {
    using namespace solver;
    static constexpr std::string_view routine = "LIN_SOL_COMP_PARDISO";
    TRACE("COMPLEX_STATIC_SOLVER", "complex_static_solver");
    // Every mode is solved as complex unsymmetric: both stored triangles are read.
    real_matrix_type(routine, M_TYPE);
    const int mtype = 13;
    check_crs(routine, "A", N, NZ, ROW_P, COL, std::min(VAL_RE.size(), VAL_IM.size()));
    const std::size_t n = static_cast<std::size_t>(N);
    check_length(routine, "THE RIGHT-HAND SIDE", RHS.size(), n);
    check_length(routine, "THE REAL PART OF THE SOLUTION", X_RE.size(), n);
    check_length(routine, "THE IMAGINARY PART OF THE SOLUTION", X_IM.size(), n);

    // The load is the right-hand side as given: real, no built-in factor.
    std::vector<std::complex<double>> f(n), x(n, {0.0, 0.0});
    for (std::size_t j = 0; j < n; ++j) f[j] = {RHS[j], 0.0};
    std::vector<std::complex<double>> val(static_cast<std::size_t>(NZ));
    for (std::size_t k = 0; k < val.size(); ++k) val[k] = {VAL_RE[k], VAL_IM[k]};
    for (std::size_t j = 0; j < n; ++j) X_RE[j] = X_IM[j] = 0.0;

    DirectSolve ds(mtype, 1);
    int error = ds.analyse(N, ROW_P.data(), COL.data(), val.data());
    int phase = 11;
    if (error == 0) {
        phase = 22;
        error = ds.factor(ROW_P.data(), COL.data(), val.data());
    }
    if (error == 0) {
        phase = 33;
        error = ds.solve(f.data(), x.data());
    }
    ds.release();
    if (error != 0) {
        write_error_line(error);
        solver_stop(sparse_failure_text(routine, phase, error, "THE COMPLEX SYSTEM MATRIX"));
    }
    for (std::size_t j = 0; j < n; ++j) {
        X_RE[j] = x[j].real();
        X_IM[j] = x[j].imag();
    }
}

} // namespace zuno
