// Analysis 166: damped natural frequencies and damping ratios of a rotary
// wing (a blade spinning about the global z axis) over 21 spin speeds from 0
// to 100 revolutions per minute: at every speed W the quadratic eigenproblem
//   (s^2 M_MAT + s W G_COR + K_MAT + W^2 (K_SOF + K_STI)) x = 0,
// K_STI the geometric stiffness of the centrifugal prestress of 1 rad/s,
// solved with the spin softening: (K_MAT + K_SOF) u = FORCES_OM_Z.
#include <algorithm>
#include <vector>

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
#include "support/units.hpp"

namespace zuno {

namespace {

/// Side file of the Campbell table ("fort.45335").
constexpr int kFreqUnit = 45335;
/// Frequencies and damping ratios on every side-file line (fewer when the
/// analysis asks for fewer modes).
constexpr int32_t kSideFileModes = 20;
/// The speed grid: 21 speeds from 0, each 5 rpm (this literal of pi / 6
/// rad/s) above the one before, accumulated.
constexpr int kSpeeds = 21;
constexpr double kSpeedStep = 0.523598775;

} // namespace

void PROCEDURE_166() {
    using namespace MOD_DATA;
    using namespace MOD_MATRICES;
    using MOD_MANAGEMENT::N_MODES;
    console::line();
    console::put(fmt::A("--> PROCEDURE 166 - FREE VIBRATION ANALYSIS (ROTARY-WING):", 70));
    console::line();
    // Two result columns per mode and the pencil's vectors of twice the order.
    frame::check_mode_request(frame::ModeProblems::Quadratic, 8);
    frame::check_bearing_records("ANALYSIS 166", frame::BearingRecords::None);
    CHECK_GEOMETRIC_STIFFNESS_MODEL(); // plates would carry no prestress
    rotor::blade_matrices_and_loads();
    // The centrifugal prestress of 1 rad/s, softening included.
    frame::slot_sum("K_MAT", "K_SOF", "K_TOT");
    frame::prestress_solution("NS", K_TOT, FORCES_OM_Z, 101);
    frame::build_bracket(0.0005, "K_STI", K_GEOM_MATRIX, K_GEOM_MAT_ASSEMBLY);

    frame::slot_sum_chain({"K_MAT", "K_SOF", "K_STI"}, "K_TOT");
    frame::value_image("K_TOT", "K_MAT", K_U);
    frame::value_image("K_TOT", "K_SOF", K_O);
    frame::value_image("K_TOT", "K_STI", K_S);
    // D_TOT takes G_COR's pattern: its values are W times G_COR's.
    frame::single_image("D_TOT", "G_COR", D_S);

    const int32_t n_side = std::min(N_MODES, kSideFileModes);
    int32_t nconv = N_MODES;
    // K_TOT keeps its pattern over the speeds: analysed once, refactorised per speed.
    solver::RepeatedFactorisation stiffness;
    double W = 0.0;
    const LoopProgress speeds("SPEED", kSpeeds);
    for (int s = 1; s <= kSpeeds; ++s) {
        const double W2 = W * W;
        auto& kv = K_TOT.VAL.storage();
        for (std::size_t k = 0; k < kv.size(); ++k)
            kv[k] = (K_O.storage()[k] + K_S.storage()[k]) * W2 + K_U.storage()[k];
        auto& dv = D_TOT.VAL.storage();
        for (std::size_t k = 0; k < dv.size(); ++k) dv[k] = W * D_S.storage()[k];
        MOD_MANAGEMENT::set_mark(4);

        nconv = rotor::speed_eigen_solution(stiffness);
        for (int32_t i = 1; i <= N_MODES; ++i) {
            FREQ(i) = FREQ(i) * 0.5 / kPiSingle;
            FREQ_OK(i) = FREQ(i);
        }
        frame::solution_done();
        speeds.line(s, "SPIN SPEED (rad/s)" + fmt::F(W, 10, 3) + "  (rpm)" + fmt::F(30.0 * W / kPiSingle, 10, 3));
        rotor::write_speed_line(kFreqUnit, 30.0 * W / kPiSingle, W, n_side);
        W = W + kSpeedStep;
    }
    MOD_MANAGEMENT::set_mark(5);

    if (nconv < N_MODES) N_MODES = nconv; // the solver has warned about the shortfall
    frame::scale_modes();
    POST();
}

} // namespace zuno
