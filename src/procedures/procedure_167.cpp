// Analysis 167: natural frequencies and modes of a structure stiffened or
// softened by the stresses of a thermal load: the static response to the
// temperature field, the geometric stiffness of its stresses, and the
// eigenproblem (K_MAT + K_STI) x = omega^2 M_MAT x.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "iofile/report_files.hpp"
#include "matrices/body_force_vector.hpp"
#include "matrices/rotor_matrices.hpp"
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

namespace zuno {

namespace {

/// Frequencies in the side-file record.
constexpr int32_t kSideFileModes = 10;
/// Side file of the frequencies ("fort.45335").
constexpr int kFreqUnit = 45335;

/// The frequency in hertz of FREQ = 1 / omega^2, signed as omega^2: a
/// negative value marks a mode the prestress has made unstable, its
/// magnitude sqrt(-omega^2) / 2 pi the rate at which it diverges.
double signed_frequency(double freq) {
    const double f = frequency_in_hertz(freq);
    return freq < 0.0 ? -f : f;
}

/// Says that mode k is unstable: its eigenvalue omega^2 is negative.
void report_unstable(int32_t k, double omega2) {
    WARNING("WARNING: MODE " + fmt::I(k, 3) + " IS UNSTABLE: NEGATIVE EIGENVALUE OMEGA^2 =" + fmt::E(omega2, 13, 5) +
            " (RAD/S)^2; THE THERMAL PRESTRESS EXCEEDS A BUCKLING LOAD OF THE STRUCTURE");
}

} // namespace

void PROCEDURE_167() {
    using namespace MOD_DATA;
    using namespace MOD_MATRICES;
    using MOD_MANAGEMENT::N_MODES;
    frame::banner("PROCEDURE_167", "procedure_167", "--> PROCEDURE 167 - FREE VIBRATION - THERMAL ANALYSIS:", 70);
    frame::check_bearing_records("ANALYSIS 167", frame::BearingRecords::None);
    frame::check_mode_request(frame::ModeProblems::Linear, 2);
    CHECK_GEOMETRIC_STIFFNESS_MODEL(); // plates would carry no prestress
    MOD_MANAGEMENT::set_mark(2);

    build_stiffness(0.0009, true); // the springs of BC.dat enter with the elastic stiffness
    build_mass(0.0004);
    MOD_MANAGEMENT::set_mark(3);

    MATRIX_ALLOCATION();
    BC_EVAL();
    F_BF_VECTOR();
    warn_unused_loads(167);
    // The thermal prestress, post-processed as a thermal static analysis, and
    // the geometric stiffness of its stresses.
    frame::prestress_solution("SP", K_MAT, FORCES_T, 199);
    frame::build_bracket(0.1, "K_STI", K_GEOM_MATRIX, K_GEOM_MAT_ASSEMBLY);
    frame::slot_sum("K_MAT", "K_STI", "K_TOT");
    MOD_MANAGEMENT::set_mark(4);

    frame::solution_label();
    frame::clear_eigen_results();
    // K_TOT may be indefinite (a prestress beyond a buckling load): the
    // general factorisation.
    const int32_t nconv =
        EIG_SOL_REAL_ARP("NS", N_DOF, N_MODES, K_TOT.NZ, K_TOT.COL.storage(), K_TOT.ROW_P.storage(),
                         K_TOT.VAL.storage(), M_MAT.NZ, M_MAT.COL.storage(), M_MAT.ROW_P.storage(), M_MAT.VAL.storage(),
                         FREQ.storage(), DAMP.storage(), EIGENVECTORS.storage(), EIG_AUX.storage());
    if (nconv < N_MODES) N_MODES = nconv;             // the solver has warned about the shortfall
    std::vector<std::pair<int32_t, double>> unstable; // mode, omega^2
    for (int32_t k = 1; k <= N_MODES; ++k) {
        if (FREQ(k) < 0.0) unstable.emplace_back(k, 1.0 / FREQ(k));
        FREQ(k) = signed_frequency(FREQ(k));
        FREQ_OK(k) = FREQ(k);
    }
    frame::solution_done();
    for (const auto& [k, omega2] : unstable) report_unstable(k, omega2);
    const auto n_side = static_cast<std::size_t>(std::min(N_MODES, kSideFileModes));
    frame::write_line_checked(kFreqUnit, frame::e15_record(std::span<const double>(FREQ.data(), n_side)));
    MOD_MANAGEMENT::set_mark(5);

    frame::scale_modes();
    POST();
}

} // namespace zuno
