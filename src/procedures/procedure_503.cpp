// Analysis 503: complex eigenvalues of the structure with aerodynamic
// stiffness and damping, (s^2 M + s D_TOT + K_TOT) x = 0 with
// K_TOT = K_MAT + q K_AST and D_TOT = q D_AST, q the aerodynamic scale factor.
#include <string>

#include "matrices/aero_matrices.hpp"
#include "matrices/body_force_vector.hpp"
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

/// The pause before the end of the matrix phase: it waits for a line of
/// console input; without console input (end of input) the run goes on and
/// says so.
void pause_for_console() {
    console::line(fmt::list({"BLAH"}));
    console::line(" PRESS ENTER TO CONTINUE");
    std::string reply;
    if (!console::read_line(reply)) console::line(" NO CONSOLE INPUT: THE RUN CONTINUES WITHOUT WAITING");
}

void scale_values(MOD_MATRICES::CRS_MATRIX& A, double factor) {
    for (double& v : A.VAL.storage()) v = v * factor;
}

} // namespace

void PROCEDURE_503() {
    using namespace MOD_DATA;
    using namespace MOD_MATRICES;
    using MOD_MANAGEMENT::N_MODES;
    frame::banner("PROCEDURE_503", "procedure_503", "--> PROCEDURE 503 - AERODYNAMIC ANALYSIS :", 70);
    frame::check_mode_request(frame::ModeProblems::Quadratic, 6);
    MOD_MANAGEMENT::set_mark(2);

    build_stiffness(kRatio); // the springs of BC.dat enter with the elastic stiffness
    build_mass(kRatio);
    MATRIX_ALLOCATION();
    BC_EVAL();
    frame::build_bracket(kRatio, "D_AST", D_AST_MATRIX, D_AST_MAT_ASSEMBLY);
    frame::build_bracket(kRatio, "K_AST", K_AST_MATRIX, K_AST_MAT_ASSEMBLY);
    pause_for_console();
    MOD_MANAGEMENT::set_mark(3);

    F_BF_VECTOR(); // the body forces are not used by this analysis
    console::line(fmt::list({kAeroScale}));
    scale_values(K_AST, kAeroScale);
    scale_values(D_AST, kAeroScale);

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
    frame::solution_done();
    MOD_MANAGEMENT::set_mark(5);

    POST(); // analysis 503 writes no post-processing output
}

} // namespace zuno
