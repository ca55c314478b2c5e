// The shift-invert eigen solver: Arnoldi iteration on OP = A^-1 B with the
// factors of A computed once, the eigenpairs put in ascending order of
// magnitude, the modes scaled, the two results of the callers, and the solver
// summary file.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "matrices/crs_matrix_operations.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/tie_part.hpp"
#include "platform/arpack.hpp"
#include "solver/shift_invert.hpp"
#include "solver/solver_info.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "struct/constraints_subroutine.hpp"
#include "struct/material.hpp"
#include "support/format.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

namespace ar = platform::arpack;
using Span32 = std::span<const int32_t>;
using SpanD = std::span<const double>;
using solver::diagnosis_figure;

constexpr std::string_view kRoutine = "EIG_SOL_REAL_ARP";
constexpr int kInfoUnit = 51;

/// A complex pair whose imaginary part is below this fraction of its modulus
/// is a double real eigenvalue that the nonsymmetric iteration split by
/// rounding (a symmetric pencil with two equal frequencies gives 1e-19 to
/// 1e-13): its two columns are two real modes. A splitting by rounding grows
/// at most as the square root of the rounding error (a 2 x 2 block near a
/// Jordan block), hence the square root of the machine precision.
constexpr double kNearRealPair = 1.4901161193847656e-8;

void product(int32_t N, Span32 COL, Span32 ROW_P, SpanD VAL, const double* V, double* W) {
    for (int32_t i = 0; i < N; ++i) {
        double s = 0.0;
        for (int32_t k = ROW_P[i] - 1; k < ROW_P[i + 1] - 1; ++k) s += VAL[k] * V[COL[k] - 1];
        W[i] = s;
    }
}

/// The information file: its open is checked like every result file's (a
/// missing WORK folder stops the run); `close` checks the written file, and a
/// stop on the way leaves it closed unchecked.
struct InfoFile {
    InfoFile() {
        const std::string path = std::string("WORK") + MOD_MANAGEMENT::SEP + "ARPACK_SOLVER_INFO.dat";
        MOD_MANAGEMENT::IOS = units::open_write(kInfoUnit, path, units::Status::Replace);
        CHECK("eig_sol_real_arp", kRoutine, "OPEN", path);
    }
    ~InfoFile() { units::close_unchecked(kInfoUnit); }
    void close() const { units::close(kInfoUnit); }
};

void console_list(std::initializer_list<fmt::Item> items) { console::line(fmt::list(items)); }

/// A compressed-row matrix handed over in pieces: both triangles, or the
/// upper triangle of a symmetric matrix.
struct CrsView {
    int32_t NZ;
    Span32 COL, ROW_P;
    SpanD VAL;
    bool upper;
};

/// W := the matrix times V; `mass` tells B (MV) from A (AV) on the full path.
void apply(int32_t N, const CrsView& m, bool mass, const double* V, double* W) {
    if (m.upper) upper_triangle_product(N, m.ROW_P, m.COL, m.VAL, V, W);
    else if (mass) MV(N, m.NZ, m.COL, m.ROW_P, m.VAL, V, W);
    else AV(N, m.NZ, m.COL, m.ROW_P, m.VAL, V, W);
}

/// Settings and work storage of one Arnoldi run (alive during one call).
struct Arnoldi {
    int32_t N, NEV, NCV, LWORKL;
    std::size_t n;
    std::vector<double> V, WORKL, WORKEV, WORKD, RESID;
    std::vector<double> D; // columns: real part, imaginary part, relative residual
    std::vector<platform::fortran_logical> SELECT;
    int IPARAM[11] = {};
    int IPNTR[14] = {};
    double TOL = 0.0; // the library's default, the machine precision
    int status = 0;   // of dnaupd

    Arnoldi(int32_t n_order, int32_t nev)
        : N(n_order), NEV(nev), NCV(static_cast<int32_t>(arnoldi_basis_vectors(n_order, nev))),
          LWORKL(static_cast<int32_t>(arnoldi_workspace_entries(NCV))), n(static_cast<std::size_t>(n_order)) {
        V.assign(n * static_cast<std::size_t>(NCV), 0.0);
        WORKL.assign(static_cast<std::size_t>(LWORKL), 0.0);
        WORKEV.assign(3 * static_cast<std::size_t>(NCV), 0.0);
        WORKD.assign(3 * n, 0.0);
        RESID.assign(n, 0.0);
        D.assign(3 * n, 0.0);
        SELECT.assign(std::max(n, static_cast<std::size_t>(NCV)), 0);
        IPARAM[0] = 1;   // exact shifts
        IPARAM[2] = 300; // restarts
        IPARAM[6] = 3;   // shift-invert mode
    }
    double* DR() { return D.data(); }
    double* DI() { return D.data() + n; }
    double* DRES() { return D.data() + 2 * n; }
    double* col(int32_t j) { return V.data() + static_cast<std::size_t>(j) * n; }
    /// Number of converged eigenvalues, as far as the basis holds them.
    int32_t converged() const { return std::clamp(IPARAM[4], 0, NCV); }
    void write_tail() const {
        solver::write_completion_lines(kInfoUnit, status);
        solver::write_summary(kInfoUnit, N, NEV, NCV, IPARAM[4], IPARAM[2], IPARAM[8], TOL);
    }
};

/// The start vector of every solve: the uniform (-1, 1) numbers the eigen
/// library draws on its first call in a process (LAPACK's generator from the
/// seed 1, 3, 5, 7), drawn afresh here, so that a solve depends on its input
/// only and never on the solves before it.
void fixed_start_vector(Arnoldi& a) {
    int seed[4] = {1, 3, 5, 7};
    ar::dlarnv(2, seed, a.N, a.RESID.data());
}

/// Reverse communication of dnaupd with OP = A^-1 B: one product with B and
/// one solve with the factors of A per application. Stops on a negative status.
void iterate(Arnoldi& a, const solver::ShiftInvertPencil& p) {
    const std::string routine(kRoutine);
    fixed_start_vector(a);
    int IDO = 0;
    int INFO = 1; // the start vector is given in RESID
    for (;;) {
        ar::dnaupd(IDO, "G", a.N, "LM", a.NEV, a.TOL, a.RESID.data(), a.NCV, a.V.data(), a.N, a.IPARAM, a.IPNTR,
                   a.WORKD.data(), a.WORKL.data(), a.LWORKL, INFO);
        double* x = a.WORKD.data() + a.IPNTR[0] - 1;
        double* y = a.WORKD.data() + a.IPNTR[1] - 1;
        double* bx = a.WORKD.data() + a.IPNTR[2] - 1;
        if (IDO == -1) {
            p.times_b(x, y);
            p.invert_a(y);
        } else if (IDO == 1) {
            ar::dcopy(a.N, bx, y);
            p.invert_a(y);
        } else if (IDO == 2) {
            p.times_b(x, y);
        } else {
            break;
        }
    }
    a.status = INFO;
    if (INFO < 0) {
        console_list({" "});
        console_list({" Error with _naupd, info = ", INFO});
        console_list({" Check the documentation in _naupd."});
        console_list({" "});
        solver::solver_stop(" ERROR IN " + routine + ": THE ARNOLDI ITERATION FAILED (dnaupd info = " +
                            std::to_string(INFO) + ": " + solver::naupd_info_text(INFO) + ")");
    }
}

/// dneupd: the eigenvalues of the pencil into D, their vectors into V. Stops
/// on a non-zero code.
void extract(Arnoldi& a) {
    int IERR = 0;
    ar::dneupd(true, "A", a.SELECT.data(), a.DR(), a.DI(), a.V.data(), a.N, 0.0, 0.0, a.WORKEV.data(), "G", a.N, "LM",
               a.NEV, a.TOL, a.RESID.data(), a.NCV, a.V.data(), a.N, a.IPARAM, a.IPNTR, a.WORKD.data(), a.WORKL.data(),
               a.LWORKL, IERR);
    if (IERR != 0) {
        console_list({" "});
        console_list({" Error with _neupd, info = ", IERR});
        console_list({" Check the documentation of _neupd. "});
        console_list({" "});
        a.write_tail();
        solver::solver_stop(" ERROR IN " + std::string(kRoutine) +
                            ": THE EXTRACTION OF THE EIGENPAIRS FAILED (dneupd info = " + std::to_string(IERR) + ": " +
                            solver::neupd_info_text(IERR) + ")");
    }
}

/// One eigenvalue of the pencil or one complex-conjugate pair: its first
/// column of V and its width (1 or 2).
struct ModeUnit {
    int32_t col;
    int32_t width;
};

/// Groups the converged eigenvalues into real ones and complex pairs, the
/// member of positive imaginary part first (in shift-invert mode the library
/// hands some pairs over the other way round: the conjugate eigenvector has
/// the negated imaginary column). A pair whose last member lies beyond the
/// converged count is completed by its conjugate.
std::vector<ModeUnit> group_pairs(Arnoldi& a) {
    double* DR = a.DR();
    double* DI = a.DI();
    std::vector<ModeUnit> units;
    const int32_t nconv = a.converged();
    for (int32_t j = 0; j < nconv; ++j) {
        if (DI[j] == 0.0 || j + 1 >= a.NCV) {
            units.push_back({j, 1});
            continue;
        }
        if (DI[j] < 0.0) {
            double* vi = a.col(j + 1);
            for (std::size_t i = 0; i < a.n; ++i) vi[i] = -vi[i];
        }
        DI[j] = std::abs(DI[j]);
        DR[j + 1] = DR[j];
        DI[j + 1] = -DI[j];
        units.push_back({j, 2});
        ++j; // the second member of the pair
    }
    return units;
}

/// Relative residuals of the converged eigenpairs (for the summary table):
/// |A v - lambda B v| / |lambda|, of a pair over both columns.
void relative_residuals(Arnoldi& a, const std::vector<ModeUnit>& units, const solver::ShiftInvertPencil& p) {
    const double* DR = a.DR();
    const double* DI = a.DI();
    double* DRES = a.DRES();
    std::vector<double> AX(a.n), MX(a.n), AX2(a.n), MX2(a.n);
    for (const ModeUnit& u : units) {
        const int32_t j = u.col;
        p.times_a(a.col(j), AX.data());
        p.times_b(a.col(j), MX.data());
        ar::daxpy(a.N, -DR[j], MX.data(), AX.data());
        if (u.width == 1) {
            DRES[j] = ar::dnrm2(a.N, AX.data()) / std::abs(DR[j]);
            continue;
        }
        p.times_b(a.col(j + 1), MX2.data());
        ar::daxpy(a.N, DI[j], MX2.data(), AX.data());
        const double r1 = ar::dnrm2(a.N, AX.data());
        p.times_a(a.col(j + 1), AX2.data());
        ar::daxpy(a.N, -DR[j], MX2.data(), AX2.data());
        ar::daxpy(a.N, -DI[j], MX.data(), AX2.data());
        const double r2 = ar::dnrm2(a.N, AX2.data());
        DRES[j] = ar::dlapy2(r1, r2) / ar::dlapy2(DR[j], DI[j]);
        DRES[j + 1] = DRES[j];
    }
}

/// The pencil's own relative residual of an eigenpair (lambda = re + i im,
/// z = zr + i zi, zi null for a real one): |A z - lambda B z| / (|A z| +
/// |lambda| |B z|), the norms of the complex vectors over both columns.
double pencil_residual(const solver::ShiftInvertPencil& p, double re, double im, const double* zr, const double* zi) {
    const std::size_t n = static_cast<std::size_t>(p.N);
    // Real part A zr - re B zr + im B zi, imaginary part A zi - re B zi - im B zr.
    std::vector<double> az(2 * n, 0.0), bz(2 * n, 0.0), r(2 * n, 0.0);
    p.times_a(zr, az.data());
    p.times_b(zr, bz.data());
    if (zi != nullptr) {
        p.times_a(zi, az.data() + n);
        p.times_b(zi, bz.data() + n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        r[i] = az[i] - re * bz[i] + im * bz[n + i];
        r[n + i] = az[n + i] - re * bz[n + i] - im * bz[i];
    }
    return solver::relative_pair_residual(p.held, ar::dlapy2(re, im), r, {az, bz});
}

/// What the accuracy check of the stored eigenpairs found: the largest
/// relative residual and its position (0 when none was measured), and the
/// diagnosis of the first pair that is not finite (empty when none).
struct PairCheck {
    double largest = 0.0;
    int32_t mode = 0;
    std::string stop;
    /// The modes of the pairs above kInaccuratePairResidual, in order.
    std::vector<int32_t> inaccurate;
    /// Every pair above kInaccuratePairResidual lies within
    /// kRoundingResidualFactor of the residual that rounding alone leaves in
    /// it (measured where the pencil can tell).
    bool rounding_limited = false;
    /// Every pair above kInaccuratePairResidual is a real mode of the
    /// stiffness and mass pencil that keeps most of its strain energy in the
    /// spring supports of BC.dat: the model moving on soft springs.
    bool on_springs = false;
    /// Those springs: their records and the stiffest entry among them.
    std::vector<int32_t> spring_records;
    double stiffest_spring = 0.0;
    /// One pair given the polishing step: its first mode, its relative
    /// residual before and after the step, and whether the polished vector
    /// was kept (only when it lowered the residual).
    struct Polished {
        int32_t mode;
        bool pair_of_modes;
        double before, after;
        bool kept;
    };
    std::vector<Polished> polished;
};

/// The share of the strain energy of the real mode (lambda, x) of a
/// stiffness and mass pencil (order N_DOF) that the spring supports hold:
/// sum x_s^T k_s x_s over lambda x^T M x; 0 for any other pencil or mode.
double spring_energy_share(const std::vector<SpringSupport>& springs, const solver::ShiftInvertPencil& p, double lambda,
                           const double* x) {
    if (springs.empty() || p.N != MOD_DATA::N_DOF || !(lambda > 0.0) || !p.times_b) return 0.0;
    double held = 0.0;
    for (const SpringSupport& sp : springs) {
        const double* u = x + (sp.first - 1);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) held += u[a] * sp.k[a][b] * u[b];
    }
    std::vector<double> mx(static_cast<std::size_t>(p.N));
    p.times_b(x, mx.data());
    double kinetic = 0.0;
    for (int32_t i = 0; i < p.N; ++i) kinetic += x[i] * mx[static_cast<std::size_t>(i)];
    return kinetic > 0.0 ? held / (lambda * kinetic) : 0.0;
}

/// The stored eigenpairs, the first `nstore` positions in the order of the
/// units, checked for accuracy: the first eigenvalue or relative residual
/// that is not finite gives the diagnosis of a stop; the modes whose relative
/// residual is above kInaccuratePairResidual are collected.
PairCheck check_pairs(Arnoldi& a, const std::vector<ModeUnit>& units, const solver::ShiftInvertPencil& p,
                      int32_t nstore) {
    const double* DR = a.DR();
    const double* DI = a.DI();
    const std::string routine(kRoutine);
    PairCheck found;
    std::vector<SpringSupport> springs;
    int32_t pos = 1;
    for (const ModeUnit& u : units) {
        if (pos > nstore || !found.stop.empty()) break;
        const double re = DR[u.col], im = DI[u.col];
        const std::string mode = u.width == 2 && pos < nstore
                                     ? "MODES " + std::to_string(pos) + " AND " + std::to_string(pos + 1)
                                     : "MODE " + std::to_string(pos);
        const std::string eigenvalue = "EIGENVALUE " + diagnosis_figure(re) +
                                       (u.width == 2 ? " +- I " + diagnosis_figure(std::abs(im)) : std::string());
        if (!std::isfinite(re) || !std::isfinite(im)) {
            found.stop = " ERROR IN " + routine + ": THE " + eigenvalue + " OF " + mode + " IS NOT FINITE: " +
                         p.matrices + " OF THE MODEL ARE TOO LARGE OR TOO SMALL FOR DOUBLE PRECISION";
            break;
        }
        double* zi = u.width == 2 ? a.col(u.col + 1) : nullptr;
        auto residual = [&] {
            return p.pair_residual ? p.pair_residual(re, im, a.col(u.col), zi)
                                   : pencil_residual(p, re, im, a.col(u.col), zi);
        };
        double eta = residual();
        // A vector the extraction left inaccurate gets its one chance to
        // improve, and keeps the step only when it lowers the residual.
        if (eta > solver::kInaccuratePairResidual && zi != nullptr && p.polish_pair) {
            double* zr = a.col(u.col);
            const std::vector<double> kept_r(zr, zr + a.n), kept_i(zi, zi + a.n);
            if (p.polish_pair(re, im, zr, zi)) {
                const double after = residual();
                const bool better = after < eta;
                found.polished.push_back({pos, pos < nstore, eta, after, better});
                if (better) {
                    eta = after;
                } else {
                    std::copy(kept_r.begin(), kept_r.end(), zr);
                    std::copy(kept_i.begin(), kept_i.end(), zi);
                }
            }
        }
        if (!std::isfinite(eta)) {
            found.stop = " ERROR IN " + routine + ": THE RELATIVE RESIDUAL OF " + mode + " (" + eigenvalue +
                         ") IS NOT FINITE: THE EIGENPAIR IS MEANINGLESS (" + p.matrices +
                         " OF THE MODEL ARE TOO LARGE OR TOO SMALL FOR DOUBLE PRECISION)";
            break;
        }
        if (eta > found.largest) found.largest = eta, found.mode = pos;
        if (eta > solver::kInaccuratePairResidual) {
            const bool first = found.inaccurate.empty();
            for (int32_t k = pos; k < pos + u.width && k <= nstore; ++k) found.inaccurate.push_back(k);
            bool at_rounding = false;
            if (p.rounding_residual)
                at_rounding = eta <= solver::kRoundingResidualFactor * p.rounding_residual(re, im, a.col(u.col), zi);
            found.rounding_limited = (first || found.rounding_limited) && at_rounding;
            if (first) springs = spring_supports();
            const bool on = zi == nullptr && spring_energy_share(springs, p, re, a.col(u.col)) >= 0.5;
            found.on_springs = (first || found.on_springs) && on;
        }
        pos += u.width;
    }
    if (found.on_springs)
        for (const SpringSupport& sp : springs) {
            found.spring_records.push_back(sp.record);
            for (const auto& row : sp.k)
                for (double k : row) found.stiffest_spring = std::max(found.stiffest_spring, std::abs(k));
        }
    return found;
}

/// One warning for the solve that names the inaccurate modes (the first
/// kNamed of them) and the largest residual, so that a speed sweep warns
/// once per speed at most.
void warn_inaccurate(const PairCheck& c, int32_t nstore, const std::string& matrices) {
    if (c.inaccurate.empty()) return;
    constexpr std::size_t kNamed = 10;
    const std::size_t count = c.inaccurate.size();
    std::string modes;
    for (std::size_t i = 0; i < count && i < kNamed; ++i)
        modes += (i == 0 ? "" : ", ") + std::to_string(c.inaccurate[i]);
    if (count > kNamed) modes += " AND " + std::to_string(count - kNamed) + " MORE";
    // Residuals that the rounding of the products alone leaves, in a model
    // whose order -1 shear stiffening is the stiffness that cancels in them:
    // that is what limits them, and no solve lowers them.
    std::string cause;
    const std::string stiffened = c.rounding_limited ? shear_stiffened_elements() : std::string();
    if (c.on_springs) {
        std::string records;
        for (std::size_t i = 0; i < c.spring_records.size() && i < kNamed; ++i)
            records += (i == 0 ? "" : ", ") + std::to_string(c.spring_records[i]);
        if (c.spring_records.size() > kNamed) records += " AND " + std::to_string(c.spring_records.size() - kNamed) + " MORE";
        cause = std::string(" ") + (count > 1 ? "THESE MODES MOVE" : "THIS MODE MOVES") +
                " THE MODEL ON ITS SUP-CED SPRINGS (BC NUMBER" + (c.spring_records.size() > 1 ? "S " : " ") + records +
                " OF BC.dat, THE STIFFEST ENTRY " + diagnosis_figure(c.stiffest_spring) +
                "), WHICH HOLD MOST OF THEIR STRAIN ENERGY: THE SPRINGS ARE SO SOFT NEXT TO THE MODEL THAT " +
                (c.rounding_limited ? "THE ROUNDING OF ITS OWN STIFFNESS LEAVES THESE RESIDUALS, WHICH NO SOLVE LOWERS"
                                    : "ITS OWN STIFFNESS SWAMPS THEIRS") +
                "; STIFFER SPRINGS, OR CONSTRAINTS IN THEIR PLACE, GIVE ACCURATE MODES; OTHERWISE";
    } else if (!stiffened.empty())
        cause = " THE ROUNDING OF THE ORDER -1 SHEAR STIFFENING (" + stiffened +
                " ELEMENTS OF TAYLOR ORDER -1, THEIR TRANSVERSE SHEAR STIFFNESS TIMES 1E4) LEAVES " +
                (count > 1 ? "THESE RESIDUALS" : "THIS RESIDUAL") +
                ", WHICH NO SOLVE LOWERS: ORDER 0 IS THE SAME BEAM WITH ITS SHEAR DEFORMATION; OTHERWISE";
    WARNING("WARNING IN " + std::string(kRoutine) + ": " + std::to_string(count) + " OF THE " + std::to_string(nstore) +
            " STORED EIGENPAIRS " + (count > 1 ? "HAVE" : "HAS") + " A RELATIVE RESIDUAL ABOVE " +
            diagnosis_figure(solver::kInaccuratePairResidual) + " (MODE" + (count > 1 ? "S " : " ") + modes +
            "; THE LARGEST " + diagnosis_figure(c.largest) + ", MODE " + std::to_string(c.mode) +
            "): " + (count > 1 ? "THEY ARE" : "IT IS") + " INACCURATE;" + cause + " CHECK THE UNITS OF MATERIAL.dat: " +
            matrices + " OF THE MODEL MAY SPAN TOO MANY ORDERS OF MAGNITUDE FOR DOUBLE PRECISION");
}

/// The information file's line on the accuracy check, then one line per pair
/// given the polishing step (the table above holds the residuals of the
/// vectors the extraction gave).
void write_pair_check(const PairCheck& c) {
    units::write_line(kInfoUnit, "  Largest scale-free relative residual of the stored eigenpairs: " +
                                     diagnosis_figure(c.largest) + " (mode " + std::to_string(c.mode) +
                                     "; warning above " + diagnosis_figure(solver::kInaccuratePairResidual) + ")");
    for (const PairCheck::Polished& q : c.polished)
        units::write_line(kInfoUnit, "  Inverse-iteration step on " +
                                         (q.pair_of_modes
                                              ? "modes " + std::to_string(q.mode) + " and " + std::to_string(q.mode + 1)
                                              : "mode " + std::to_string(q.mode)) +
                                         ": scale-free relative residual " + diagnosis_figure(q.before) + " before, " +
                                         diagnosis_figure(q.after) + " after; " +
                                         (q.kept ? "the improved vector is kept" : "the extracted vector is kept"));
}

/// Splits every pair that is a double real eigenvalue in disguise (imaginary
/// part below kNearRealPair of the modulus) into two real eigenvalues: the
/// real and the imaginary column are each a real mode of that eigenvalue.
void split_near_real_pairs(Arnoldi& a, std::vector<ModeUnit>& units) {
    double* DI = a.DI();
    std::vector<ModeUnit> out;
    out.reserve(units.size() + 2);
    for (const ModeUnit& u : units) {
        if (u.width == 2 && std::abs(DI[u.col]) <= kNearRealPair * ar::dlapy2(a.DR()[u.col], DI[u.col])) {
            DI[u.col] = 0.0;
            DI[u.col + 1] = 0.0;
            out.push_back({u.col, 1});
            out.push_back({u.col + 1, 1});
        } else {
            out.push_back(u);
        }
    }
    units = std::move(out);
}

/// Ascending order of the eigenvalue's modulus, the order of frequency (for
/// K x = omega^2 M x the modulus is omega^2; for the quadratic problem it is
/// the undamped natural frequency |s|); equal moduli by ascending real part,
/// then in the library's order. A complex pair stays together.
void order_by_magnitude(Arnoldi& a, std::vector<ModeUnit>& units) {
    const double* DR = a.DR();
    const double* DI = a.DI();
    auto modulus = [&](const ModeUnit& u) { return ar::dlapy2(DR[u.col], DI[u.col]); };
    std::stable_sort(units.begin(), units.end(), [&](const ModeUnit& p, const ModeUnit& q) {
        const double mp = modulus(p), mq = modulus(q);
        if (mp != mq) return mp < mq;
        return DR[p.col] < DR[q.col];
    });
}

/// Scales a real mode by its largest absolute entry (signs kept), a complex
/// pair by one common factor, its largest complex amplitude.
void scale_modes(Arnoldi& a, const std::vector<ModeUnit>& units) {
    for (const ModeUnit& u : units) {
        double* vr = a.col(u.col);
        double big = 0.0;
        if (u.width == 1) {
            for (std::size_t i = 0; i < a.n; ++i) big = std::max(big, std::abs(vr[i]));
            if (big > 0.0)
                for (std::size_t i = 0; i < a.n; ++i) vr[i] = vr[i] / big;
            continue;
        }
        double* vi = a.col(u.col + 1);
        for (std::size_t i = 0; i < a.n; ++i) big = std::max(big, ar::dlapy2(vr[i], vi[i]));
        if (big > 0.0)
            for (std::size_t i = 0; i < a.n; ++i) {
                vr[i] = vr[i] / big;
                vi[i] = vi[i] / big;
            }
    }
}

/// The columns of V in the order of the units.
std::vector<int32_t> column_order(const std::vector<ModeUnit>& units) {
    std::vector<int32_t> order;
    for (const ModeUnit& u : units)
        for (int32_t w = 0; w < u.width; ++w) order.push_back(u.col + w);
    return order;
}

/// The two results, the eigenvectors and the auxiliary array of the first
/// NEV columns in `order`; positions beyond it hold zeros.
void store_results(Arnoldi& a, const std::vector<int32_t>& order, bool rotor_branch, std::span<double> FIRST,
                   std::span<double> SECOND, std::span<double> EIGV_R, std::span<double> AUX) {
    const double* DR = a.DR();
    const double* DI = a.DI();
    const int32_t nstore = std::min(static_cast<int32_t>(order.size()), a.NEV);
    for (int32_t i = 0; i < a.NEV; ++i) {
        double* out = EIGV_R.data() + static_cast<std::size_t>(i) * a.n;
        if (i >= nstore) {
            FIRST[i] = 0.0;
            SECOND[i] = 0.0;
            std::fill(out, out + a.n, 0.0);
            continue;
        }
        const int32_t c = order[static_cast<std::size_t>(i)];
        if (rotor_branch) {
            FIRST[i] = DI[c];
            // Where the squares leave double precision (|s| below 1e-154 or
            // above 1e154) the modulus is formed without them.
            double modulus = std::sqrt(DR[c] * DR[c] + DI[c] * DI[c]);
            if (!(modulus > 0.0) || !std::isfinite(modulus)) modulus = ar::dlapy2(DR[c], DI[c]);
            SECOND[i] = -DR[c] / modulus;
        } else {
            FIRST[i] = 1.0 / DR[c];
            SECOND[i] = DI[c];
        }
        std::copy(a.col(c), a.col(c) + a.n, out);
    }
    std::fill(AUX.begin(), AUX.begin() + static_cast<std::ptrdiff_t>(a.n * static_cast<std::size_t>(a.NEV)), 0.0);
}

/// The table of the information file: eigenvalues and residuals in the order
/// the results are stored.
void write_ritz_table(Arnoldi& a, const std::vector<int32_t>& order) {
    std::vector<double> T(3 * a.n, 0.0);
    for (std::size_t k = 0; k < order.size(); ++k)
        for (std::size_t c = 0; c < 3; ++c) T[k + c * a.n] = a.D[static_cast<std::size_t>(order[k]) + c * a.n];
    solver::write_dmout_table(kInfoUnit, static_cast<int32_t>(order.size()), 3, T.data(), a.N, -6,
                              "Ritz values (Real,Imag) and relative residuals");
}

int32_t eigen_pairs(std::string_view M_TYPE, int32_t N, int32_t NEV, const CrsView& A, const CrsView& B,
                    std::span<double> FIRST, std::span<double> SECOND, std::span<double> EIGV_R, std::span<double> AUX,
                    const MOD_MATRICES::TIE_PART* ties);

} // namespace

void MV(int32_t N, int32_t /*NZ*/, std::span<const int32_t> MCOL, std::span<const int32_t> MROW_P,
        std::span<const double> MA, const double* V, double* W) {
    product(N, MCOL, MROW_P, MA, V, W);
}

void AV(int32_t N, int32_t /*NZ*/, std::span<const int32_t> KCOL, std::span<const int32_t> KROW_P,
        std::span<const double> KA, const double* V, double* W) {
    product(N, KCOL, KROW_P, KA, V, W);
}

int64_t arnoldi_basis_vectors(int64_t n, int64_t nev) {
    // 4 nev + 5 in single precision, as the solver has always formed it
    // (exact for every count below 2^22).
    return std::min(static_cast<int64_t>(4.0f * static_cast<float>(nev) + 5.0f), n);
}

int64_t arnoldi_workspace_entries(int64_t ncv) { return ncv * (3 * ncv + 6); }

int32_t EIG_SOL_REAL_ARP(std::string_view M_TYPE, int32_t N, int32_t NEV, int32_t A_NZ, std::span<const int32_t> A_COL,
                         std::span<const int32_t> A_ROW_P, std::span<const double> A_VAL, int32_t B_NZ,
                         std::span<const int32_t> B_COL, std::span<const int32_t> B_ROW_P,
                         std::span<const double> B_VAL, std::span<double> FIRST, std::span<double> SECOND,
                         std::span<double> EIGV_R, std::span<double> AUX, const MOD_MATRICES::TIE_PART* ties) {
    return eigen_pairs(M_TYPE, N, NEV, CrsView{A_NZ, A_COL, A_ROW_P, A_VAL, false},
                       CrsView{B_NZ, B_COL, B_ROW_P, B_VAL, false}, FIRST, SECOND, EIGV_R, AUX, ties);
}

int32_t solve_modes_upper(int32_t N, int32_t NEV, int32_t K_NZ, std::span<const int32_t> K_COL,
                          std::span<const int32_t> K_ROW_P, std::span<const double> K_VAL, int32_t M_NZ,
                          std::span<const int32_t> M_COL, std::span<const int32_t> M_ROW_P,
                          std::span<const double> M_VAL, std::span<double> FIRST, std::span<double> SECOND,
                          std::span<double> EIGV_R, std::span<double> AUX, const MOD_MATRICES::TIE_PART* ties) {
    return eigen_pairs("SP", N, NEV, CrsView{K_NZ, K_COL, K_ROW_P, K_VAL, true},
                       CrsView{M_NZ, M_COL, M_ROW_P, M_VAL, true}, FIRST, SECOND, EIGV_R, AUX, ties);
}

namespace {

int32_t eigen_pairs(std::string_view M_TYPE, int32_t N, int32_t NEV, const CrsView& A, const CrsView& B,
                    std::span<double> FIRST, std::span<double> SECOND, std::span<double> EIGV_R,
                    std::span<double> AUX, const MOD_MATRICES::TIE_PART* ties) {
    using namespace solver;
    const std::string routine(kRoutine);
    if (ties != nullptr && ties->empty()) ties = nullptr;

    const int mtype = real_matrix_type(routine, M_TYPE);
    check_crs(routine, "A (THE FACTORISED MATRIX)", N, A.NZ, A.ROW_P, A.COL, A.VAL.size());
    check_crs(routine, "B (THE APPLIED MATRIX)", N, B.NZ, B.ROW_P, B.COL, B.VAL.size());
    // B = 0 leaves the iteration nothing to start from.
    if (std::none_of(B.VAL.begin(), B.VAL.begin() + std::max(B.NZ, 0), [](double v) { return v != 0.0; }))
        solver_stop(" ERROR IN " + routine +
                    ": THE MATRIX B (THE APPLIED MATRIX) HAS NO NON-ZERO ENTRY: THERE ARE NO EIGENPAIRS TO COMPUTE "
                    "(A MASS MATRIX WITHOUT MASS: EVERY DENSITY OF MATERIAL.dat IS ZERO)");
    if (NEV < 1)
        solver_stop(" ERROR IN " + routine + ": " + std::to_string(NEV) +
                    " EIGENPAIRS ASKED FOR: THE NUMBER OF MODES MUST BE AT LEAST 1");
    const std::size_t n = static_cast<std::size_t>(N);
    const std::size_t nev = static_cast<std::size_t>(NEV);
    check_length(routine, "THE FIRST RESULT ARRAY", FIRST.size(), nev);
    check_length(routine, "THE SECOND RESULT ARRAY", SECOND.size(), nev);
    check_length(routine, "THE EIGENVECTOR ARRAY", EIGV_R.size(), n * nev);
    check_length(routine, "THE AUXILIARY ARRAY", AUX.size(), n * nev);

    // A is analysed and factorised once; its factors serve every application
    // of OP. The Cholesky factor (backward stable) takes no iterative
    // refinement: a step doubled the cost of each application of OP and moved
    // the eigenvalues by about 1e-14 relative. The LU factors refine when
    // their first solve shows a backward error above 1e-12 (an indefinite
    // prestressed stiffness may take small pivots), and only then.
    DirectSolve ds(mtype, 0);
    ds.refine_when_needed();
    // One factorisation serves the whole iteration: the solver's copies of
    // the pattern beside the factor are held only while read.
    ds.factor_once();
    // A triangle is factorised as it stands, without a copy. The triangles
    // are the free vibration's matrices, whose modes go to the
    // post-processing next: the factor goes beside it.
    if (A.upper) {
        ds.upper_triangle_given();
        ds.release_beside();
    }
    // A is the stiffness of every analysis: its pivots are checked for
    // mechanisms, under "NS" too (a prestressed stiffness may be indefinite,
    // never singular: the shift at 0 needs its inverse).
    ds.keep_pivots();
    // The ties held apart go through multipliers (a symmetric A only: the
    // factorisation of any other refuses them).
    ds.take_ties(ties);
    int error = ds.analyse(N, A.ROW_P.data(), A.COL.data(), A.VAL.data());
    int phase = 11;
    if (error == 0) {
        phase = 22;
        error = ds.factor(A.ROW_P.data(), A.COL.data(), A.VAL.data());
        stop_on_mechanism(routine, "THE STIFFNESS MATRIX A", ds);
    }
    if (error != 0)
        // The hint on rigid-body motion fits a singular factorisation only.
        solver_stop(sparse_failure_text(routine, phase, error, "THE MATRIX A",
                                        error == -4 ? ": A SINGULAR STIFFNESS USUALLY MEANS THAT THE MODEL IS NOT "
                                                      "CONSTRAINED AGAINST RIGID-BODY MOTION"
                                                    : ""));

    solver::ShiftInvertPencil p;
    p.N = N;
    // B is applied once per application of OP, A and B once or twice per
    // eigenpair for its residuals: on the run's threads.
    const RepeatedProduct times_a(N, A.ROW_P, A.COL, A.VAL, A.upper);
    const RepeatedProduct times_b(N, B.ROW_P, B.COL, B.VAL, B.upper);
    p.times_a = [&](const double* x, double* y) {
        times_a(x, y);
        if (ties != nullptr) add_tie_product(*ties, 1.0, x, y);
    };
    p.times_b = [&](const double* x, double* y) { times_b(x, y); };
    // Every solver takes its right-hand side in place of the solution.
    p.invert_a = [&](double* y) {
        const int err = ds.solve(y, y);
        if (err != 0)
            solver_stop(sparse_failure_text(routine, 33, err, "THE MATRIX A", " DURING THE ARNOLDI ITERATION"));
    };
    p.held = solver::penalty_rows(N);
    // The absolute values of A and B, copied when a pair first needs them.
    std::vector<double> abs_a, abs_b;
    p.rounding_residual = [&](double re, double im, const double* zr, const double* zi) {
        if (abs_a.empty()) {
            abs_a = solver::absolute_values(A.VAL.first(static_cast<std::size_t>(std::max(A.NZ, 0))));
            abs_b = solver::absolute_values(B.VAL.first(static_cast<std::size_t>(std::max(B.NZ, 0))));
        }
        const CrsView abs_A{A.NZ, A.COL, A.ROW_P, abs_a, A.upper}, abs_B{B.NZ, B.COL, B.ROW_P, abs_b, B.upper};
        std::vector<double> z(n), az(2 * n, 0.0), bz(2 * n, 0.0), abs_az(2 * n, 0.0), abs_bz(2 * n, 0.0);
        for (std::size_t i = 0; i < n; ++i) z[i] = zi != nullptr ? std::hypot(zr[i], zi[i]) : std::abs(zr[i]);
        apply(N, A, false, zr, az.data());
        apply(N, B, true, zr, bz.data());
        if (zi != nullptr) {
            apply(N, A, false, zi, az.data() + n);
            apply(N, B, true, zi, bz.data() + n);
        }
        apply(N, abs_A, false, z.data(), abs_az.data());
        apply(N, abs_B, true, z.data(), abs_bz.data());
        if (ties != nullptr) {
            add_tie_product(*ties, 1.0, zr, az.data());
            if (zi != nullptr) add_tie_product(*ties, 1.0, zi, az.data() + n);
            add_tie_bound_product(*ties, 1.0, z.data(), abs_az.data());
        }
        return solver::rounding_pair_residual(p.held, ar::dlapy2(re, im), {abs_az, abs_bz}, {az, bz});
    };
    p.factor_mtype = ds.mtype();
    p.factor_nonzeros = ds.factor_nonzeros();
    p.factor_peak_bytes = ds.peak_memory_bytes();
    p.factor_path = ds.factor_path();
    p.factor_accuracy = [&ds] { return ds.accuracy(); };
    const int32_t nstore = solver::shift_invert_pairs(p, NEV, FIRST, SECOND, EIGV_R, AUX);
    ds.report_refinement(routine, "THE MATRIX A");
    return nstore;
}

} // namespace

namespace solver {

std::vector<char> penalty_rows(int32_t n) {
    const auto& constraint = MOD_DATA::CONSTRAINT;
    if (n < 1 || constraint.size() != static_cast<std::size_t>(n)) return {};
    std::vector<char> held(static_cast<std::size_t>(n), 0);
    // The test of the penalty pass: the lowest bit marks a constrained unknown.
    for (int32_t i = 1; i <= n; ++i) held[static_cast<std::size_t>(i - 1)] = (constraint(i) & 1) != 0;
    return held;
}

double relative_pair_residual(const std::vector<char>& held, double modulus, std::span<double> r,
                              std::initializer_list<std::span<double>> terms) {
    const std::size_t n = r.size() / 2;
    if (held.size() == n)
        for (std::size_t i = 0; i < n; ++i)
            if (held[i] != 0) {
                r[i] = r[n + i] = 0.0;
                for (const std::span<double>& t : terms) t[i] = t[n + i] = 0.0;
            }
    const int m = static_cast<int>(r.size());
    // |lambda|^k |T_k z| formed as |lambda| (... (|lambda| |T_k z|)).
    double scale = 0.0;
    int power = 0;
    for (const std::span<double>& t : terms) {
        double weighted = ar::dnrm2(m, t.data());
        for (int k = 0; k < power; ++k) weighted = modulus * weighted;
        scale += weighted;
        ++power;
    }
    return ar::dnrm2(m, r.data()) / scale;
}

double rounding_pair_residual(const std::vector<char>& held, double modulus,
                              std::initializer_list<std::span<double>> bounds,
                              std::initializer_list<std::span<double>> terms) {
    // |lambda|^k |T_k z| formed as |lambda| (... (|lambda| |T_k z|)), as in relative_pair_residual.
    auto weighted_sum = [&](std::initializer_list<std::span<double>> products) {
        double sum = 0.0;
        int power = 0;
        for (const std::span<double>& t : products) {
            const std::size_t n = t.size() / 2;
            if (held.size() == n)
                for (std::size_t i = 0; i < n; ++i)
                    if (held[i] != 0) t[i] = t[n + i] = 0.0;
            double w = ar::dnrm2(static_cast<int>(t.size()), t.data());
            for (int k = 0; k < power; ++k) w = modulus * w;
            sum += w;
            ++power;
        }
        return sum;
    };
    const double bound = weighted_sum(bounds);
    return std::numeric_limits<double>::epsilon() * bound / weighted_sum(terms);
}

std::vector<double> absolute_values(std::span<const double> val) {
    std::vector<double> out(val.size());
    for (std::size_t k = 0; k < val.size(); ++k) out[k] = std::abs(val[k]);
    return out;
}

int32_t shift_invert_pairs(const ShiftInvertPencil& p, int32_t NEV, std::span<double> FIRST, std::span<double> SECOND,
                           std::span<double> EIGV_R, std::span<double> AUX) {
    const std::string routine(kRoutine);
    const int32_t N = p.N;
    InfoFile info_file;
    if (NEV > N) {
        console_list({" ERROR with _SDRV4: NEV is greater than MAXNEV "});
        solver_stop(" ERROR IN " + routine + ": " + std::to_string(NEV) + " EIGENPAIRS ASKED OF A PROBLEM OF ORDER " +
                    std::to_string(N) + " (AT MOST " + std::to_string(std::max(N - 2, 0)) + " CAN BE COMPUTED)");
    }

    // The eigen library takes the workspace length in 32 bits.
    if (arnoldi_workspace_entries(arnoldi_basis_vectors(N, NEV)) > std::numeric_limits<int32_t>::max())
        solver_stop(" ERROR IN " + routine + ": " + std::to_string(NEV) +
                    " EIGENPAIRS NEED AN ARNOLDI WORKSPACE BEYOND THE 2147483647 ENTRIES OF A 32-BIT LENGTH");
    Arnoldi a(N, NEV);
    iterate(a, p);
    extract(a);

    std::vector<ModeUnit> units = group_pairs(a);
    relative_residuals(a, units, p);
    split_near_real_pairs(a, units);
    order_by_magnitude(a, units);
    const std::vector<int32_t> order = column_order(units);

    // Only converged eigenpairs are stored.
    const int32_t nstore = std::min(static_cast<int32_t>(order.size()), NEV);
    if (nstore == 0) {
        a.write_tail();
        solver_stop(" ERROR IN " + routine + ": NONE OF THE " + std::to_string(NEV) +
                    " EIGENPAIRS ASKED FOR HAS CONVERGED (dnaupd info = " + std::to_string(a.status) + ")");
    }
    if (nstore < NEV)
        WARNING("WARNING IN EIG_SOL_REAL_ARP: ONLY " + std::to_string(nstore) + " OF THE " + std::to_string(NEV) +
                " EIGENPAIRS ASKED FOR HAVE CONVERGED; THE CONVERGED ONES ARE KEPT");

    // The pairs that will be stored are checked before anything is stored;
    // the information file is complete when a pair that is not finite stops
    // the run.
    const PairCheck check = check_pairs(a, units, p, nstore);
    write_ritz_table(a, order);
    a.write_tail();
    write_factor_summary(kInfoUnit, p.factor_mtype, p.factor_nonzeros, p.factor_peak_bytes, p.factor_path);
    if (p.factor_accuracy) write_factor_refinement(kInfoUnit, p.factor_accuracy());
    if (!check.stop.empty()) solver_stop(check.stop);
    write_pair_check(check);
    warn_inaccurate(check, nstore, p.matrices);

    // The rotor analyses take the damped frequency and the damping ratio, of unscaled modes.
    const int32_t atype = MOD_MANAGEMENT::ANALYSIS_TYPE;
    const bool rotor_branch = atype == 165 || atype == 166;
    if (!rotor_branch) scale_modes(a, units);
    store_results(a, order, rotor_branch, FIRST, SECOND, EIGV_R, AUX);
    info_file.close();
    return nstore;
}

} // namespace solver

} // namespace zuno
