// Analysis 503: complex eigenvalues of the structure with aerodynamic
// stiffness and damping, (s^2 M + s D_TOT + K_TOT) x = 0 with
// K_TOT = K_MAT + q K_AST and D_TOT = q D_AST, q the aerodynamic scale factor.
#include <cmath>
#include <limits>
#include <string>

#include "iofile/read_input.hpp"
#include "iofile/report_files.hpp"
#include "matrices/aero_matrices.hpp"
#include "matrices/body_force_vector.hpp"
#include "mod/mod_aero.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "post/postprocessing.hpp"
#include "procedures/procedure_frame.hpp"
#include "procedures/procedures.hpp"
#include "solver/linear_analysis.hpp"
#include "solver/solvers.hpp"
#include "struct/constraints_subroutine.hpp"
#include "struct/input_processing.hpp"
#include "support/format.hpp"
#include "support/stop.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

/// Scale factor of the aerodynamic matrices: 2 / sqrt(M^2 - 1) of first-order
/// piston theory at the flight Mach number M the analysis is set for.
constexpr double kAeroScale = 1.9602571053652305;
/// Row-store ratio of all four builds.
constexpr double kRatio = 0.3;
/// Side file of the eigenvalues ("fort.5505").
constexpr int kEigenUnit = 5505;

/// Eigenvalue table of the modes, in DYNAMIC.
constexpr const char* kTableName = "AERO_EIGENVALUES.dat";
constexpr int kTableUnit = 67;
/// A mode is unstable when its damping ratio -Re s / |s| lies below minus
/// this: smaller growth rates are rounding of the eigen solution (an undamped
/// model gives real parts of about 1e-13 |s|).
constexpr double kUnstableRatio = 1.0e-8;

/// The pause before the end of the matrix phase: it waits for a line of
/// console input and says when it has read one, so that a log fed from a pipe
/// shows the pause was passed; without console input (end of input) the run
/// goes on and says so.
void pause_for_console() {
    console::line(" AERODYNAMIC MATRICES BUILT: PRESS ENTER TO CONTINUE");
    std::string reply;
    if (!console::read_line(reply)) console::line(" NO CONSOLE INPUT: THE RUN CONTINUES WITHOUT WAITING");
    else console::line(" CONSOLE LINE READ: THE RUN CONTINUES");
}

/// Eigenvalue s of mode k: the solver leaves 1 / Re s in DAMP and Im s in FREQ.
struct Eigenvalue {
    double re, im;
    double modulus() const { return std::hypot(re, im); }
    /// -Re s / |s| (0 for s = 0).
    double damping_ratio() const {
        const double m = modulus();
        return m > 0.0 ? -re / m : 0.0;
    }
};

Eigenvalue eigenvalue(int32_t k) { return {1.0 / MOD_DATA::DAMP(k), MOD_DATA::FREQ(k)}; }

/// DYNAMIC/AERO_EIGENVALUES.dat: a header line, then per mode its number
/// (I6) and Re s (1/s), Im s (rad/s), the frequency Im s / 2 pi (hertz, as
/// fort.5505 gives it) and the damping ratio -Re s / |s|, each ES25.16.
void write_eigenvalue_table() {
    const std::string path = std::string("DYNAMIC") + MOD_MANAGEMENT::SEP + kTableName;
    MOD_MANAGEMENT::IOS = units::open_write(kTableUnit, path, units::Status::Replace);
    CHECK("procedure_503", "PROCEDURE_503", "OPEN", path);
    std::string buf;
    fmt::put_A(buf, "MODE", 6);
    for (const char* label : {"RE_S(1/S)", "IM_S(RAD/S)", "FREQUENCY(HZ)", "DAMPING_RATIO"}) fmt::put_A(buf, label, 25);
    buf += '\n';
    for (int32_t k = 1; k <= MOD_MANAGEMENT::N_MODES; ++k) {
        const Eigenvalue s = eigenvalue(k);
        fmt::put_I(buf, k, 6);
        for (double v : {s.re, s.im, MOD_DATA::FREQ_OK(k), s.damping_ratio()}) fmt::put_ES_table(buf, v, 25, 16);
        buf += '\n';
    }
    units::write(kTableUnit, buf);
    units::close(kTableUnit);
}

/// Names every mode whose eigenvalue has a positive real part (its motion
/// grows): a real one is a divergence, a complex one a flutter.
void report_unstable_modes() {
    for (int32_t k = 1; k <= MOD_MANAGEMENT::N_MODES; ++k) {
        const Eigenvalue s = eigenvalue(k);
        if (!(s.damping_ratio() < -kUnstableRatio)) continue;
        WARNING("WARNING: MODE " + fmt::I(k, 3) +
                " IS UNSTABLE: POSITIVE REAL PART OF THE EIGENVALUE, RE S =" + fmt::E(s.re, 13, 5) +
                " 1/S, IM S =" + fmt::E(s.im, 13, 5) + " RAD/S (" + (s.im == 0.0 ? "DIVERGENCE" : "FLUTTER") + ")");
    }
}

/// The probe points and result meshes that POSTPROCESSING.dat asks for: this
/// analysis writes its modes as eigenvalues alone, so one warning names them.
void warn_unwritten_requests() {
    const int32_t points = MOD_DATA::N_POST_POINTS, meshes = MOD_DATA::N_POST_3D;
    if (points <= 0 && meshes <= 0) return;
    std::string what;
    if (points > 0) what = "THE " + std::to_string(points) + (points > 1 ? " PNT REQUESTS" : " PNT REQUEST");
    if (meshes > 0)
        what += (what.empty() ? "THE " : " AND THE ") + std::to_string(meshes) +
                (meshes > 1 ? " RESULT-MESH REQUESTS (PARA, GMSH)" : " RESULT-MESH REQUEST (PARA, GMSH)");
    WARNING("WARNING: " + what + " OF POSTPROCESSING.dat " + (points + meshes > 1 ? "ARE" : "IS") +
            " NOT WRITTEN: ANALYSIS 503 WRITES ITS MODES AS EIGENVALUES ONLY (DYNAMIC/" + kTableName +
            "), WITH NO PROBE-POINT TABLE OR RESULT MESH");
}

void scale_values(MOD_MATRICES::CRS_MATRIX& A, double factor) {
    for (double& v : A.VAL.storage()) v = v * factor;
}

/// Entry (i, i) of A, 0 when its row stores none.
double diagonal(const MOD_MATRICES::CRS_MATRIX& A, int32_t i) {
    for (int32_t p = A.ROW_P(i); p < A.ROW_P(i + 1); ++p)
        if (A.COL(p) == i) return A.VAL(p);
    return 0.0;
}

/// The largest |entry| of row i of A; infinity when an entry is not finite.
double row_largest(const MOD_MATRICES::CRS_MATRIX& A, int32_t i) {
    double m = 0.0;
    for (int32_t p = A.ROW_P(i); p < A.ROW_P(i + 1); ++p) {
        const double v = std::fabs(A.VAL(p));
        if (!(v <= m)) m = std::isnan(v) ? HUGE_VAL : v;
    }
    return m;
}

/// ", THE LARGEST COEFFICIENT OF AERO.dat IS C2 = 1E+150 (RECORD 3)": the
/// loaded beam record whose terms are the likeliest to be out of scale.
std::string largest_coefficient_text() {
    double largest = -1.0;
    int32_t record = 0, edge = 0;
    const auto& elements = MOD_AERO::ELE;
    for (int32_t e = 1; elements.allocated() && e <= elements.size(1); ++e) {
        const auto& subs = elements(e).S_ELE;
        for (int32_t s = 1; subs.allocated() && s <= subs.size(1); ++s)
            for (int32_t k = 0; k < 4; ++k) {
                const double c = std::fabs(subs(s).EDGE_COEF[static_cast<std::size_t>(k)]);
                if (subs(s).LOADED && c > largest) {
                    largest = c;
                    record = subs(s).RECORD;
                    edge = k + 1;
                }
            }
    }
    if (record == 0) return "";
    return ", THE LARGEST COEFFICIENT OF AERO.dat IS C" + std::to_string(edge) + " = " + number_text(largest, true) +
           " (RECORD " + std::to_string(record) + ")";
}

/// Stops when the aerodynamic terms (times q) swamp the structure of some
/// unknown beyond what double precision resolves, or are not finite: the
/// eigenvalues would be rounding (0 Hz modes, residuals of 1) or the
/// factorisation would fail on the loss of K. Unknown i is swamped when
///  - its largest aerodynamic stiffness entry exceeds K(i,i) / eps: K_MAT
///    then no longer shows in K + q K_AST, not even in its last bit;
///  - its largest aerodynamic damping entry exceeds 2 sqrt(K(i,i) M(i,i)) /
///    eps, 1/eps times its critical damping: its slow and fast roots, about
///    -K/D and -D/M, are then more than 1/eps^2 apart, which the linearised
///    pencil cannot hold in one factorisation.
/// Rows with no stiffness or mass on their diagonal are left to the
/// mechanism and eigen solver checks.
void check_aerodynamic_scale() {
    using namespace MOD_MATRICES;
    constexpr double kEps = std::numeric_limits<double>::epsilon();
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) {
        const double a = row_largest(K_AST, i), d = row_largest(D_AST, i);
        if (a == 0.0 && d == 0.0) continue;
        const double k = diagonal(K_MAT, i), m = diagonal(M_MAT, i);
        std::string problem;
        if (!std::isfinite(a) || !std::isfinite(d))
            problem = "AN ENTRY OF THE AERODYNAMIC MATRICES TIMES q AT UNKNOWN " + std::to_string(i) +
                      " IS NOT FINITE (IT OVERFLOWS DOUBLE PRECISION)";
        else if (k > 0.0 && a * kEps > k)
            problem = "AT UNKNOWN " + std::to_string(i) + " THE AERODYNAMIC STIFFNESS TIMES q, " +
                      number_text(a, true) +
                      ", EXCEEDS 1/EPS TIMES THE STRUCTURAL STIFFNESS K(i,i) = " + number_text(k, true) +
                      ", WHICH THE SUM K + q K_AST THEN LOSES";
        else if (k > 0.0 && m > 0.0 && d * kEps > 2.0 * std::sqrt(k * m))
            problem = "AT UNKNOWN " + std::to_string(i) + " THE AERODYNAMIC DAMPING TIMES q, " + number_text(d, true) +
                      ", EXCEEDS 1/EPS TIMES THE CRITICAL DAMPING 2 SQRT(K(i,i) M(i,i)) = " +
                      number_text(2.0 * std::sqrt(k * m), true) +
                      ", SO THAT ITS ROOTS LIE FURTHER APART THAN DOUBLE PRECISION RESOLVES";
        if (problem.empty()) continue;
        stop_with_message(" ERROR IN PROCEDURE_503: THE AERODYNAMIC TERMS SWAMP THE STRUCTURE BEYOND WHAT DOUBLE "
                          "PRECISION RESOLVES: " +
                          problem + largest_coefficient_text() + ": SCALE THE COEFFICIENTS OF AERO.dat DOWN");
    }
}

} // namespace

void PROCEDURE_503() {
    using namespace MOD_DATA;
    using namespace MOD_MATRICES;
    using MOD_MANAGEMENT::N_MODES;
    frame::banner("PROCEDURE_503", "procedure_503", "--> PROCEDURE 503 - AERODYNAMIC ANALYSIS :", 70);
    frame::check_bearing_records("ANALYSIS 503", frame::BearingRecords::None);
    frame::check_mode_request(frame::ModeProblems::Quadratic, 6);
    MOD_MANAGEMENT::set_mark(2);

    build_stiffness(kRatio, true); // the springs of BC.dat enter with the elastic stiffness
    build_mass(kRatio);
    MATRIX_ALLOCATION();
    BC_EVAL();
    frame::build_bracket(kRatio, "D_AST", D_AST_MATRIX, D_AST_MAT_ASSEMBLY);
    frame::build_bracket(kRatio, "K_AST", K_AST_MATRIX, K_AST_MAT_ASSEMBLY);
    pause_for_console();
    MOD_MANAGEMENT::set_mark(3);

    F_BF_VECTOR(true, false); // the body forces are not used by this analysis: nothing reads them
    console::line(fmt::list({kAeroScale}));
    scale_values(K_AST, kAeroScale);
    scale_values(D_AST, kAeroScale);
    check_aerodynamic_scale();

    // K_TOT = K_MAT + K_AST through the images of both on the union pattern;
    // D_TOT = D_AST alone.
    frame::slot_sum("K_MAT", "K_AST", "K_TOT");
    frame::value_image("K_TOT", "K_MAT", K_U);
    frame::value_image("K_TOT", "K_AST", K_A);
    frame::single_image("D_TOT", "D_AST", D_A);
    for (std::size_t k = 0; k < K_A.size(); ++k) K_TOT.VAL.storage()[k] = K_U.storage()[k] + K_A.storage()[k];
    MOD_MANAGEMENT::set_mark(4);

    frame::solution_label();
    frame::clear_eigen_results();
    // The first result slot receives 1 / Re s (into DAMP), the second Im s (into FREQ).
    const int32_t nconv = EIG_SOL_REAL_ARP_QEP(
        "NS", N_DOF, N_MODES, K_TOT.NZ, K_TOT.COL.storage(), K_TOT.ROW_P.storage(), K_TOT.VAL.storage(), D_TOT.NZ,
        D_TOT.COL.storage(), D_TOT.ROW_P.storage(), D_TOT.VAL.storage(), M_MAT.NZ, M_MAT.COL.storage(),
        M_MAT.ROW_P.storage(), M_MAT.VAL.storage(), DAMP.storage(), FREQ.storage(), EIGENVECTORS.storage(),
        EIG_AUX.storage());
    if (nconv < N_MODES) N_MODES = nconv; // the solver has warned about the shortfall
    std::string rec;
    for (int32_t k = 1; k <= N_MODES; ++k) {
        FREQ_OK(k) = 0.5 * FREQ(k) / kPiSingle;
        rec.clear();
        fmt::put_list(rec, {1.0, FREQ_OK(k), FREQ(k)});
        frame::write_line_checked(kEigenUnit, rec);
    }
    write_eigenvalue_table();
    frame::solution_done();
    report_unstable_modes();
    MOD_MANAGEMENT::set_mark(5);

    POST(); // the matrix dumps of POSTPROCESSING.dat; no result meshes
    warn_unwritten_requests();
}

} // namespace zuno
