// The shift-invert eigen solver: Arnoldi iteration on OP = A^-1 B with the
// factors of A computed once, the eigenpairs turned into the two results of
// the callers, the modes scaled, and the solver summary file.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "platform/arpack.hpp"
#include "solver/solver_info.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "support/format.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

constexpr std::string_view kRoutine = "EIG_SOL_REAL_ARP";
constexpr int kInfoUnit = 51;

void product(int32_t N, std::span<const int32_t> COL, std::span<const int32_t> ROW_P, std::span<const double> VAL,
             const double* V, double* W) {
    for (int32_t i = 0; i < N; ++i) {
        double s = 0.0;
        for (int32_t k = ROW_P[i] - 1; k < ROW_P[i + 1] - 1; ++k) s += VAL[k] * V[COL[k] - 1];
        W[i] = s;
    }
}

/// Closes the information file on every way out.
struct InfoFile {
    InfoFile() {
        const std::string path = std::string("WORK") + MOD_MANAGEMENT::SEP + "ARPACK_SOLVER_INFO.dat";
        MOD_MANAGEMENT::IOS = units::open_write(kInfoUnit, path, units::Status::Replace);
    }
    ~InfoFile() { units::close(kInfoUnit); }
    void line(const std::string& s) const { units::write_line(kInfoUnit, s); }
};

void console_list(std::initializer_list<fmt::Item> items) { console::line(fmt::list(items)); }

} // namespace

void MV(int32_t N, int32_t /*NZ*/, std::span<const int32_t> MCOL, std::span<const int32_t> MROW_P,
        std::span<const double> MA, const double* V, double* W) {
    product(N, MCOL, MROW_P, MA, V, W);
}

void AV(int32_t N, int32_t /*NZ*/, std::span<const int32_t> KCOL, std::span<const int32_t> KROW_P,
        std::span<const double> KA, const double* V, double* W) {
    product(N, KCOL, KROW_P, KA, V, W);
}

int32_t EIG_SOL_REAL_ARP(std::string_view M_TYPE, int32_t N, int32_t NEV, int32_t A_NZ,
                         std::span<const int32_t> A_COL, std::span<const int32_t> A_ROW_P,
                         std::span<const double> A_VAL, int32_t B_NZ, std::span<const int32_t> B_COL,
                         std::span<const int32_t> B_ROW_P, std::span<const double> B_VAL, std::span<double> FIRST,
                         std::span<double> SECOND, std::span<double> EIGV_R, std::span<double> AUX) {
    using namespace solver;
    namespace ar = platform::arpack;
    const std::string routine(kRoutine);

    const int mtype = real_matrix_type(routine, M_TYPE);
    check_crs(routine, "A (THE FACTORISED MATRIX)", N, A_NZ, A_ROW_P, A_COL, A_VAL.size());
    check_crs(routine, "B (THE APPLIED MATRIX)", N, B_NZ, B_ROW_P, B_COL, B_VAL.size());
    if (NEV < 1)
        solver_stop(" ERROR IN " + routine + ": " + std::to_string(NEV) +
                    " EIGENPAIRS ASKED FOR: THE NUMBER OF MODES MUST BE AT LEAST 1");
    const std::size_t n = static_cast<std::size_t>(N);
    const std::size_t nev = static_cast<std::size_t>(NEV);
    check_length(routine, "THE FIRST RESULT ARRAY", FIRST.size(), nev);
    check_length(routine, "THE SECOND RESULT ARRAY", SECOND.size(), nev);
    check_length(routine, "THE EIGENVECTOR ARRAY", EIGV_R.size(), n * nev);
    check_length(routine, "THE AUXILIARY ARRAY", AUX.size(), n * nev);

    // A is analysed and factorised once; its factors serve every application of OP.
    DirectSolve ds(mtype, 2);
    // A stiffness (mode "SP") has its pivots checked for mechanisms.
    if (mtype == 2) ds.keep_pivots();
    int error = ds.analyse(N, A_ROW_P.data(), A_COL.data(), A_VAL.data());
    int phase = 11;
    if (error == 0) {
        phase = 22;
        error = ds.factor(A_ROW_P.data(), A_COL.data(), A_VAL.data());
        stop_on_mechanism(routine, "THE STIFFNESS MATRIX A", ds);
    }
    if (error != 0)
        // The hint on rigid-body motion fits a singular factorisation only.
        solver_stop(sparse_failure_text(routine, phase, error, "THE MATRIX A",
                                        error == -4 ? ": A SINGULAR STIFFNESS USUALLY MEANS THAT THE MODEL IS NOT "
                                                      "CONSTRAINED AGAINST RIGID-BODY MOTION"
                                                    : ""));

    InfoFile info_file;

    const int32_t NCV = std::min(static_cast<int32_t>(4.0f * static_cast<float>(NEV) + 5.0f), N);
    const int32_t LWORKL = NCV * (3 * NCV + 6);
    if (NEV > N) {
        console_list({" ERROR with _SDRV4: NEV is greater than MAXNEV "});
        solver_stop(" ERROR IN " + routine + ": " + std::to_string(NEV) + " EIGENPAIRS ASKED OF A PROBLEM OF ORDER " +
                    std::to_string(N) + " (AT MOST " + std::to_string(std::max(N - 2, 0)) + " CAN BE COMPUTED)");
    }

    std::vector<double> V(n * static_cast<std::size_t>(NCV), 0.0);
    std::vector<double> WORKL(static_cast<std::size_t>(LWORKL), 0.0);
    std::vector<double> WORKEV(3 * static_cast<std::size_t>(NCV), 0.0);
    std::vector<double> WORKD(3 * n, 0.0);
    std::vector<double> RESID(n, 0.0);
    std::vector<double> D(3 * n, 0.0); // columns: real part, imaginary part, relative residual
    std::vector<platform::fortran_logical> SELECT(std::max(n, static_cast<std::size_t>(NCV)), 0);
    std::vector<double> AX(n), MX(n), RHS(n), SOL(n, 0.0);
    double* DR = D.data();
    double* DI = D.data() + n;
    double* DRES = D.data() + 2 * n;

    int IPARAM[11] = {};
    int IPNTR[14] = {};
    IPARAM[0] = 1;   // exact shifts
    IPARAM[2] = 300; // restarts
    IPARAM[6] = 3;   // shift-invert mode
    double TOL = 0.0;
    int IDO = 0;
    int INFO = 0;

    auto apply_inverse = [&](double* y) {
        std::copy(y, y + n, RHS.begin());
        const int err = ds.solve(RHS.data(), SOL.data());
        if (err != 0)
            solver_stop(sparse_failure_text(routine, 33, err, "THE MATRIX A", " DURING THE ARNOLDI ITERATION"));
        std::copy(SOL.begin(), SOL.end(), y);
    };

    for (;;) {
        ar::dnaupd(IDO, "G", N, "LM", NEV, TOL, RESID.data(), NCV, V.data(), N, IPARAM, IPNTR, WORKD.data(),
                   WORKL.data(), LWORKL, INFO);
        double* x = WORKD.data() + IPNTR[0] - 1;
        double* y = WORKD.data() + IPNTR[1] - 1;
        double* bx = WORKD.data() + IPNTR[2] - 1;
        if (IDO == -1) {
            MV(N, B_NZ, B_COL, B_ROW_P, B_VAL, x, y);
            apply_inverse(y);
        } else if (IDO == 1) {
            ar::dcopy(N, bx, y);
            apply_inverse(y);
        } else if (IDO == 2) {
            MV(N, B_NZ, B_COL, B_ROW_P, B_VAL, x, y);
        } else {
            break;
        }
    }

    if (INFO < 0) {
        console_list({" "});
        console_list({" Error with _naupd, info = ", INFO});
        console_list({" Check the documentation in _naupd."});
        console_list({" "});
        solver_stop(" ERROR IN " + routine + ": THE ARNOLDI ITERATION FAILED (dnaupd info = " + std::to_string(INFO) +
                    ": " + naupd_info_text(INFO) + ")");
    }
    const int naupd_status = INFO;

    int IERR = 0;
    ar::dneupd(true, "A", SELECT.data(), DR, DI, V.data(), N, 0.0, 0.0, WORKEV.data(), "G", N, "LM", NEV, TOL,
               RESID.data(), NCV, V.data(), N, IPARAM, IPNTR, WORKD.data(), WORKL.data(), LWORKL, IERR);

    auto write_tail = [&] {
        write_completion_lines(kInfoUnit, naupd_status);
        write_summary(kInfoUnit, N, NEV, NCV, IPARAM[4], IPARAM[2], IPARAM[8], TOL);
    };

    if (IERR != 0) {
        console_list({" "});
        console_list({" Error with _neupd, info = ", IERR});
        console_list({" Check the documentation of _neupd. "});
        console_list({" "});
        write_tail();
        solver_stop(" ERROR IN " + routine + ": THE EXTRACTION OF THE EIGENPAIRS FAILED (dneupd info = " +
                    std::to_string(IERR) + ": " + neupd_info_text(IERR) + ")");
    }

    const int32_t nconv = std::clamp(IPARAM[4], 0, NCV);
    auto col = [&](int32_t j) { return V.data() + static_cast<std::size_t>(j) * n; };

    // In shift-invert mode the library hands a complex pair over with the
    // member of negative imaginary part first; the program keeps the positive
    // member first: the conjugate eigenvector has the negated imaginary column.
    for (int32_t j = 0; j < nconv; ++j) {
        if (DI[j] == 0.0) continue;
        if (j + 1 < NCV && DI[j] < 0.0) {
            DI[j] = -DI[j];
            if (j + 1 < static_cast<int32_t>(n)) DI[j + 1] = -DI[j + 1];
            double* vi = col(j + 1);
            for (std::size_t i = 0; i < n; ++i) vi[i] = -vi[i];
        }
        ++j; // the second member of the pair
    }

    // Relative residuals of the converged pairs (for the summary table).
    {
        bool first = true;
        std::vector<double> AX2(n), MX2(n);
        for (int32_t j = 0; j < nconv; ++j) {
            if (DI[j] == 0.0) {
                AV(N, A_NZ, A_COL, A_ROW_P, A_VAL, col(j), AX.data());
                MV(N, B_NZ, B_COL, B_ROW_P, B_VAL, col(j), MX.data());
                ar::daxpy(N, -DR[j], MX.data(), AX.data());
                DRES[j] = ar::dnrm2(N, AX.data()) / std::abs(DR[j]);
            } else if (first && j + 1 < NCV) {
                AV(N, A_NZ, A_COL, A_ROW_P, A_VAL, col(j), AX.data());
                MV(N, B_NZ, B_COL, B_ROW_P, B_VAL, col(j), MX.data());
                ar::daxpy(N, -DR[j], MX.data(), AX.data());
                MV(N, B_NZ, B_COL, B_ROW_P, B_VAL, col(j + 1), MX2.data());
                ar::daxpy(N, DI[j], MX2.data(), AX.data());
                const double r1 = ar::dnrm2(N, AX.data());
                AV(N, A_NZ, A_COL, A_ROW_P, A_VAL, col(j + 1), AX2.data());
                ar::daxpy(N, -DR[j], MX2.data(), AX2.data());
                ar::daxpy(N, -DI[j], MX.data(), AX2.data());
                const double r2 = ar::dnrm2(N, AX2.data());
                DRES[j] = ar::dlapy2(r1, r2) / ar::dlapy2(DR[j], DI[j]);
                if (j + 1 < static_cast<int32_t>(n)) DRES[j + 1] = DRES[j];
                first = false;
            } else {
                first = true;
            }
        }
    }

    // Only converged eigenpairs are stored.
    const int32_t nstore = std::min(nconv, NEV);
    if (nstore == 0) {
        write_tail();
        solver_stop(" ERROR IN " + routine + ": NONE OF THE " + std::to_string(NEV) +
                    " EIGENPAIRS ASKED FOR HAS CONVERGED (dnaupd info = " + std::to_string(naupd_status) + ")");
    }
    if (nstore < NEV)
        WARNING("WARNING IN EIG_SOL_REAL_ARP: ONLY " + std::to_string(nstore) + " OF THE " + std::to_string(NEV) +
                " EIGENPAIRS ASKED FOR HAVE CONVERGED; THE CONVERGED ONES ARE KEPT");

    const int32_t atype = MOD_MANAGEMENT::ANALYSIS_TYPE;
    const bool rotor_branch = atype == 165 || atype == 166;

    // Scaling: a real mode by its largest absolute entry (signs kept), a
    // complex pair by one common factor, its largest complex amplitude.
    if (!rotor_branch) {
        for (int32_t j = 0; j < nstore; ++j) {
            if (DI[j] == 0.0 || j + 1 >= NCV) {
                double big = 0.0;
                const double* v = col(j);
                for (std::size_t i = 0; i < n; ++i) big = std::max(big, std::abs(v[i]));
                if (big > 0.0) {
                    double* w = col(j);
                    for (std::size_t i = 0; i < n; ++i) w[i] = w[i] / big;
                }
            } else {
                double* vr = col(j);
                double* vi = col(j + 1);
                double big = 0.0;
                for (std::size_t i = 0; i < n; ++i) big = std::max(big, ar::dlapy2(vr[i], vi[i]));
                if (big > 0.0)
                    for (std::size_t i = 0; i < n; ++i) {
                        vr[i] = vr[i] / big;
                        vi[i] = vi[i] / big;
                    }
                ++j;
            }
        }
    }

    for (int32_t i = 0; i < NEV; ++i) {
        if (i < nstore) {
            if (rotor_branch) {
                FIRST[i] = DI[i];
                SECOND[i] = -DR[i] / std::sqrt(DR[i] * DR[i] + DI[i] * DI[i]);
            } else {
                FIRST[i] = 1.0 / DR[i];
                SECOND[i] = DI[i];
            }
        } else {
            FIRST[i] = 0.0;
            SECOND[i] = 0.0;
        }
    }
    for (int32_t j = 0; j < NEV; ++j) {
        double* out = EIGV_R.data() + static_cast<std::size_t>(j) * n;
        if (j < nstore) {
            std::copy(col(j), col(j) + n, out);
        } else {
            std::fill(out, out + n, 0.0);
        }
    }
    std::fill(AUX.begin(), AUX.begin() + static_cast<std::ptrdiff_t>(n * nev), 0.0);

    write_dmout_table(kInfoUnit, nconv, 3, D.data(), N, -6, "Ritz values (Real,Imag) and relative residuals");
    write_tail();
    write_factor_summary(kInfoUnit, ds.mtype(), ds.factor_nonzeros(), ds.peak_memory_bytes());
    return nstore;
}

} // namespace zuno
