// Secant method of the nonlinear analysis: equilibria under the load of
// BC.dat turned from its x-y components to its z components, found by
// fixed-point iteration on the secant stiffness, and the free vibration about
// each equilibrium.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "matrices/k_uu_matrix.hpp"
#include "matrices/m_matrix.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_nonlinear.hpp"
#include "post/postprocessing.hpp"
#include "procedures/nonlinear_methods.hpp"
#include "procedures/procedure_frame.hpp"
#include "solver/linear_analysis.hpp"
#include "solver/solvers.hpp"
#include "struct/constraints_subroutine.hpp"
#include "struct/input_processing.hpp"
#include "support/format.hpp"
#include "support/stop.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

using namespace nlpath;

bool constrained(int32_t i) { return MOD_DATA::CONSTRAINT(i) != 0; }

/// Sine and cosine of an angle in degrees, exact at 0 and 90 degrees.
double sin_deg(double a) { return a == 0.0 ? 0.0 : a == 90.0 ? 1.0 : std::sin(a * (std::numbers::pi / 180.0)); }
double cos_deg(double a) { return a == 0.0 ? 1.0 : a == 90.0 ? 0.0 : std::cos(a * (std::numbers::pi / 180.0)); }

/// Bearing damping of BC_CED.dat into the open row store (the frequency
/// argument is not read).
void bearing_damping() {
    double frequency = 0.0;
    BC_EVAL_CED_D(frequency);
}

/// K_BEA := the springs of BC.dat (and the penalty on K_SEC), then
/// K_SEC := K_SEC + K_BEA.
void supports_into_secant() {
    MOD_MATRICES::K_BEA.release();
    ALL_MAT(0.1, "ALL", "K_BEA");
    BC_EVAL_SEC();
    K_BEAR_ASSEMBLY();
    ALL_MAT(0.1, "DAL");
    frame::slot_sum("K_SEC", "K_BEA", "K_SEC");
}

/// Outcome of the secant iterations of one step.
struct SecantStep {
    int32_t count = 0;
    double measure = 0.0;
    bool converged = false;
};

/// Fixed-point iterations u := (K_SEC(u) + K_BEA)^-1 load on the free
/// unknowns, the imposed values on the constrained ones, while the relative
/// change of u exceeds TOLL and fewer than ITMAX solves have run.
SecantStep secant_iteration(Work& w, int32_t step) {
    using namespace MOD_DATA;
    using MOD_NONLINEAR::ITMAX;
    using MOD_NONLINEAR::TOLL;
    SecantStep s;
    s.measure = TOLL + 1.0;
    StallWatch stall;
    while (s.measure > TOLL && s.count < ITMAX) {
        secant_update();
        // The imposed values enter through the secant stiffness as built.
        if (w.imposed)
            MV(N_DOF, MOD_MATRICES::K_SEC.NZ, MOD_MATRICES::K_SEC.COL.storage(), MOD_MATRICES::K_SEC.ROW_P.storage(),
               MOD_MATRICES::K_SEC.VAL.storage(), UNKNOWNS_IMP.data(), w.KT_IMP.data());
        supports_into_secant();
        w.PREV.storage() = UNKNOWNS.storage();
        for (int32_t i = 1; i <= N_DOF; ++i)
            w.FORCES_REF(i) = constrained(i) ? 0.0 : w.FORCES_1(i) - (w.imposed ? w.KT_IMP(i) : 0.0);
        const MOD_MATRICES::CRS_MATRIX& K = MOD_MATRICES::K_SEC;
        LIN_SOL_REAL_PARDISO_NL1("NS", N_DOF, K.NZ, K.ROW_P.storage(), K.COL.storage(), K.VAL.storage(),
                                 w.FORCES_REF.storage(), UNKNOWNS.storage());
        for (int32_t i = 1; i <= N_DOF; ++i)
            if (constrained(i)) UNKNOWNS(i) = UNKNOWNS_IMP(i);
        ++s.count;
        for (int32_t i = 1; i <= N_DOF; ++i) w.DS(i) = UNKNOWNS(i) - w.PREV(i);
        const double change = norm(w.DS);
        // No change at all (an unloaded step) has converged.
        s.measure = change == 0.0 ? 0.0 : change / norm(UNKNOWNS);
        if (std::isnan(s.measure))
            stop_with_message(" ERROR IN THE SECANT METHOD OF ANALYSIS 108: LOAD STEP " + std::to_string(step) +
                              " GIVES A DISPLACEMENT THAT IS NOT FINITE IN ITERATION " + std::to_string(s.count));
        if (s.measure > TOLL && stall.stalled(s.measure))
            stop_stalled("LOAD STEP " + std::to_string(step) + " OF THE SECANT METHOD", s.count, stall.best());
    }
    s.converged = s.measure <= TOLL;
    return s;
}

} // namespace

std::vector<int8_t> DISPLACEMENT_DIRECTIONS() {
    using namespace MOD_DATA;
    std::vector<int8_t> code(static_cast<std::size_t>(N_DOF > 0 ? N_DOF : 0) + 1, 0);
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        const ELEM_INFO_TYPE& el = ELEM_INFO(e);
        for (int32_t n = 1; n <= el.N_NODES_ELE; ++n) {
            const NODE_TYPE& nd = el.NODE(n);
            const auto& blocks = ELEMENT_ASB(e).I_INDEX(n).TAU_INDEX;
            for (int32_t t = 1; t <= static_cast<int32_t>(blocks.size()); ++t) {
                const TAU_INDEX_TYPE& b = blocks(t);
                // A Taylor node's terms share the layout of its first section node.
                const int32_t layout = nd.KIND == 2 || nd.KIND == 12 ? t : 1;
                if (layout > static_cast<int32_t>(nd.S_NODE.size())) continue;
                for (int32_t d = 1; d <= b.N_DOF_BLOCK && d <= 10; ++d) {
                    const int32_t k = b.DOF_FIRST + d - 1;
                    if (k >= 1 && k <= N_DOF)
                        code[static_cast<std::size_t>(k)] = static_cast<int8_t>(nd.S_NODE(layout).DOF_CODE(d));
                }
            }
        }
    }
    return code;
}

void NL_SECANT_METHOD(Work& w) {
    using namespace MOD_DATA;
    using namespace MOD_NONLINEAR;
    using MOD_MANAGEMENT::N_MODES;
    MOD_MANAGEMENT::set_mark(2);
    allocate_path(false);
    MATRIX_ALLOCATION();
    frame::build_bracket(0.03, "K_MAT", K_UU_MATRIX, K_MAT_ASSEMBLY);
    MOD_MANAGEMENT::set_mark(3);

    BC_EVAL();
    note_imposed_values(w);
    warn_unapplied_loads("SECANT METHOD", true, false);
    // The load of BC.dat as placed (the imposed values enter on their own).
    const Array1<double> base = FORCES_BASE;
    const std::vector<int8_t> direction = DISPLACEMENT_DIRECTIONS();
    console_running();
    UNKNOWNS.fill(0.0);
    MOD_MANAGEMENT::set_mark(4);

    const LoopProgress steps("LOAD STEP", NLSTEP);
    for (int32_t n = 1; n <= NLSTEP; ++n) {
        console_load_step(n);
        // Angle of step n + 1, 90 (n) / (NLSTEP - 1) degrees in single precision.
        if (NLSTEP > 1) {
            const float step = 90.0f / static_cast<float>(NLSTEP - 1);
            LAM(n + 1) = static_cast<double>(step * static_cast<float>(n));
        }
        const double theta = LAM(n);
        const double c = cos_deg(theta), s = sin_deg(theta);
        // The z components (DOF code 3) grow with sin, the others fade with cos.
        for (int32_t i = 1; i <= N_DOF; ++i)
            w.FORCES_1(i) = base(i) * (direction[static_cast<std::size_t>(i)] == 3 ? s : c);

        const SecantStep it = secant_iteration(w, n);
        console_step_result(steps, n, "LOAD ANGLE (deg)" + fmt::F(theta, 10, 4), it.count, it.measure);
        if (!it.converged)
            warn_not_converged("LOAD STEP " + std::to_string(n) + " OF THE SECANT METHOD (LOAD ANGLE " +
                                   fmt::F(theta, 0, 4) + " DEGREES)",
                               it.count, it.measure);
        FORCES.storage() = w.FORCES_1.storage();

        // Free vibration about the equilibrium: the secant stiffness with the
        // springs against the mass with the bearing damping of BC_CED.dat.
        MOD_MATRICES::M_MAT.release();
        frame::build_bracket(0.1, "M_MAT", M_MATRIX, M_MAT_ASSEMBLY);
        frame::build_bracket(0.1, "D_BE2", bearing_damping, D_BEAR2_ASSEMBLY);
        frame::slot_sum("M_MTR", "D_BE2", "M_TOT");
        secant_update();
        supports_into_secant();
        const MOD_MATRICES::CRS_MATRIX& K = MOD_MATRICES::K_SEC;
        const MOD_MATRICES::CRS_MATRIX& M = MOD_MATRICES::M_TOT;
        FREQ.fill(0.0);
        EIG_SOL_REAL_ARP("NS", N_DOF, N_MODES, K.NZ, K.COL.storage(), K.ROW_P.storage(), K.VAL.storage(), M.NZ,
                         M.COL.storage(), M.ROW_P.storage(), M.VAL.storage(), FREQ.storage(), DAMP.storage(),
                         EIGENVECTORS.storage(), EIG_AUX.storage());
        // A mode the solver did not converge keeps 0 (it has warned).
        for (int32_t k = 1; k <= N_MODES; ++k) FREQ_OK(k) = FREQ(k) == 0.0 ? 0.0 : frequency_in_hertz(FREQ(k));

        units::write_line(kUnitAngles, fmt::list({LAM(n)}));
        std::vector<fmt::Item> items{LAM(n)};
        for (int32_t k = 1; k <= N_MODES; ++k) items.emplace_back(FREQ_OK(k));
        std::string rec;
        fmt::put_list(rec, std::span<const fmt::Item>(items.data(), items.size()));
        units::write_line(kUnitFrequencies, rec);

        store_state(n);
        LAMVEC(n) = LAM(n);
    }
    units::flush(kUnitAngles);
    units::flush(kUnitFrequencies);
    MOD_MANAGEMENT::set_mark(5);
    POST();
}

} // namespace zuno
