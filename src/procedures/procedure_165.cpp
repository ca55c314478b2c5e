// Analysis 165: damped natural frequencies and damping ratios of an axial
// rotor (spin about its beam axis) over the spin speeds W = 0, 10, ..., 550
// rad/s: at every speed the quadratic eigenproblem
//   (s^2 M_MAT + s D(W) + K(W)) x = 0,
//   K(W) = K_MAT + K_BEA + W^2 (K_SOF + K_STI)   (K_MAT + K_BEA in the second
//          inertial formulation),
//   D(W) = W G_COR + D_BEA,
// from matrices built once for a unit spin speed, K_STI the geometric
// stiffness of the centrifugal prestress of a unit spin speed.
#include <algorithm>
#include <span>
#include <vector>

#include "matrices/k_uu_matrix.hpp"
#include "matrices/m_matrix.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "post/postprocessing.hpp"
#include "procedures/procedure_frame.hpp"
#include "procedures/procedures.hpp"
#include "procedures/rotor_steps.hpp"
#include "solver/linear_analysis.hpp"
#include "solver/sparse_direct.hpp"
#include "struct/input_processing.hpp"
#include "support/format.hpp"
#include "support/progress.hpp"

namespace zuno {

namespace {

/// Side file of the Campbell table ("fort.45335").
constexpr int kFreqUnit = 45335;
/// Frequencies and damping ratios on every side-file line (fewer when the
/// analysis asks for fewer modes).
constexpr int32_t kSideFileModes = 40;
/// The speed grid: 56 speeds from 0 in steps of 10 rad/s.
constexpr int kSpeeds = 56;
constexpr double kSpeedStep = 10.0;

} // namespace

void PROCEDURE_165() {
    using namespace MOD_DATA;
    using namespace MOD_MATRICES;
    using MOD_MANAGEMENT::N_MODES;
    frame::banner("PROCEDURE_165", "procedure_165", "--> PROCEDURE 165 - FREE VIBRATION ANALYSIS (AXIAL ROTORS): ", 70);
    // Two result columns per mode and the pencil's vectors of twice the order.
    frame::check_mode_request(frame::ModeProblems::Quadratic, 8);
    // The bearings: stiffness from the SUP-CED records of BC.dat (K_BEA),
    // damping from the DSUPCED records of BC_CED.dat (D_BEA).
    frame::check_bearing_records("ANALYSIS 165", frame::BearingRecords::DampingOnly);
    MOD_MANAGEMENT::set_mark(2);

    frame::build_bracket(1.0, "K_MAT", K_UU_MATRIX, K_MAT_ASSEMBLY);
    frame::build_bracket(1.0, "M_MAT", M_MATRIX, M_MAT_ASSEMBLY);
    const rotor::Formulation form = rotor::ask_reference_frame(true);
    rotor::warn_frame_limits(form);
    // The prestress enters K(W) except in the second inertial formulation:
    // plates, which carry none, would be silently too soft there.
    const bool softening = form != rotor::Formulation::InertialSecond;
    if (softening) CHECK_GEOMETRIC_STIFFNESS_MODEL();
    rotor::build_spin_matrices(form, 0.3, true, 0.3);
    MOD_MANAGEMENT::set_mark(3);

    MATRIX_ALLOCATION();
    rotor::build_bearings(0.1);
    rotor::unit_spin_prestress(0.5, softening);

    // Patterns of the totals fixed once; every speed then recombines the
    // value images entry by entry.
    frame::slot_sum_chain({"K_MAT", "K_SOF", "K_STI", "D_ROT", "K_BEA"}, "K_TOT");
    frame::value_image("K_TOT", "K_MAT", K_U);
    frame::value_image("K_TOT", "K_SOF", K_O);
    frame::value_image("K_TOT", "K_STI", K_S);
    frame::value_image("K_TOT", "K_BEA", K_B);
    frame::slot_sum_chain({"G_COR", "D_BEA", "C_ROT"}, "D_TOT");
    frame::value_image("D_TOT", "G_COR", D_S);
    frame::value_image("D_TOT", "D_BEA", D_B);

    const int32_t n_side = std::min(N_MODES, kSideFileModes);
    int32_t nconv = N_MODES;
    // K_TOT keeps its pattern over the speeds: analysed once, refactorised per speed.
    solver::RepeatedFactorisation stiffness;
    double W = 0.0;
    const LoopProgress speeds("SPEED", kSpeeds);
    for (int s = 1; s <= kSpeeds; ++s) {
        auto& kv = K_TOT.VAL.storage();
        for (std::size_t k = 0; k < kv.size(); ++k)
            kv[k] = softening ? (K_S.storage()[k] + K_O.storage()[k]) * W * W + K_B.storage()[k] + K_U.storage()[k]
                              : K_B.storage()[k] + K_U.storage()[k];
        auto& dv = D_TOT.VAL.storage();
        for (std::size_t k = 0; k < dv.size(); ++k) dv[k] = W * D_S.storage()[k] + D_B.storage()[k];
        MOD_MANAGEMENT::set_mark(4);

        nconv = rotor::speed_eigen_solution(stiffness);
        rotor::write_speed_line(kFreqUnit, W, W, n_side);
        frame::solution_done();
        speeds.line(s, "SPIN SPEED (rad/s)" + fmt::F(W, 10, 3));
        W = W + kSpeedStep;
    }
    MOD_MANAGEMENT::set_mark(5);

    // The last speed's frequencies in hertz for the free-vibration output.
    for (int32_t i = 1; i <= N_MODES; ++i) {
        FREQ(i) = FREQ(i) * 0.5 / kPiSingle;
        FREQ_OK(i) = FREQ(i);
    }
    if (nconv < N_MODES) N_MODES = nconv; // the solver has warned about the shortfall
    MOD_MANAGEMENT::ANALYSIS_TYPE = 103;
    POST();
}

} // namespace zuno
