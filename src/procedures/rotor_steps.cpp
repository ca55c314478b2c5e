// The shared steps of the axial-rotor procedures.
#include "procedures/rotor_steps.hpp"

#include <vector>

#include "matrices/body_force_vector.hpp"
#include "matrices/crs_matrix_operations.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "matrices/m_matrix.hpp"
#include "matrices/matrices_shared.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "procedures/procedure_frame.hpp"
#include "solver/solvers.hpp"
#include "struct/constraints_subroutine.hpp"
#include "struct/input_processing.hpp"
#include "support/format.hpp"
#include "support/units.hpp"

namespace zuno::rotor {

namespace {

void prompt(std::string_view text) { console::line(fmt::list({text})); }

/// The sign pattern S of the assembled rotation operator, then
/// D_ROT := 1/2 (K_MAT S + S K_MAT).
void rotating_damping_combination() {
    using MOD_MATRICES::D_ROT;
    for (double& v : D_ROT.VAL.storage())
        if (v != 0.0) v = v / std::abs(v);
    ALLOCATE_O_MTR(5);
    TRANSFER_MTR("K_MAT", 1);
    TRANSFER_MTR("D_ROT", 2);
    MATMUL_CRS(1, 2, 3);
    MATMUL_CRS(2, 1, 4);
    SUM_MAT_CRS(3, 4, 5);
    TRANSFER_MTR_INV("D_ROT", 5);
    DEALLOCATE_O_MTR();
    for (double& v : D_ROT.VAL.storage()) v = v * 0.5;
}

/// Spin frequency (hertz) at which the bearing passes evaluate the supports.
double g_bearing_hz = 0.0;
void bearing_stiffness_pass() { BC_EVAL_CED_K(g_bearing_hz); }
void bearing_damping_pass() { BC_EVAL_CED_D(g_bearing_hz); }

} // namespace

Formulation ask_reference_frame(bool with_formulation) {
    console::line();
    prompt("REFERENCE SYSTEM: ");
    console::line();
    prompt("1 --> CO-ROTATING REF. SYST: ");
    prompt("2 --> INERTIAL REF. SYST: ");
    Formulation f = frame::console_choice({1, 2}) == 1 ? Formulation::CoRotating : Formulation::Inertial;
    if (f == Formulation::Inertial && with_formulation) {
        // The inertial frame's two formulations, by what they are, the default shown.
        console::line();
        prompt("INERTIAL FORMULATION (DEFAULT 1): ");
        console::line();
        prompt("1 --> FIRST INERTIAL FORMULATION: ");
        prompt("2 --> SECOND INERTIAL FORMULATION: ");
        if (frame::console_choice({1, 2}) == 2) f = Formulation::InertialSecond;
    }
    console::line();
    return f;
}

void build_spin_matrices(Formulation f, double spin_ratio, bool rotating_operators, double rot_ratio) {
    switch (f) {
    case Formulation::CoRotating:
        frame::build_bracket(spin_ratio, "G_COR", G_COR_MATRIX, G_COR_MAT_ASSEMBLY);
        frame::build_bracket(spin_ratio, "K_SOF", K_SOFT_MATRIX, K_SOFT_MAT_ASSEMBLY);
        break;
    case Formulation::Inertial:
        frame::build_bracket(spin_ratio, "G_COR", G_COR_MATRIX_I, G_COR_MAT_ASSEMBLY_I);
        frame::build_bracket(spin_ratio, "K_SOF", K_SOFT_MATRIX_I, K_SOFT_MAT_ASSEMBLY_I);
        break;
    case Formulation::InertialSecond:
        frame::build_bracket(spin_ratio, "G_COR", G_COR_MATRIX_GER, G_COR_MAT_ASSEMBLY_GER);
        frame::build_bracket(spin_ratio, "K_SOF", K_SOFT_MATRIX_I, K_SOFT_MAT_ASSEMBLY_I);
        break;
    }
    if (!rotating_operators) return;
    frame::build_bracket(rot_ratio, "D_ROT", D_ROT_MATRIX, D_ROT_MAT_ASSEMBLY);
    frame::build_bracket(rot_ratio, "C_ROT", K_UU_MATRIX, C_ROT_MAT_ASSEMBLY);
    rotating_damping_combination();
}

void build_bearings(double ratio) {
    frame::build_bracket(ratio, "K_BEA", BC_EVAL, K_BEAR_ASSEMBLY);
    frame::build_bracket(ratio, "D_BEA", BC_EVAL_CED, D_BEAR_ASSEMBLY);
}

void build_speed_bearings(double ratio, double hz) {
    g_bearing_hz = hz;
    frame::build_bracket(ratio, "K_BE2", bearing_stiffness_pass, K_BEAR2_ASSEMBLY);
    frame::build_bracket(ratio, "D_BE2", bearing_damping_pass, D_BEAR2_ASSEMBLY);
}

void unit_spin_prestress(double sti_ratio) {
    frame::slot_sum("K_MAT", "K_BEA", "K_TOT");
    F_BF_VECTOR();
    frame::prestress_solution("NS", MOD_MATRICES::K_TOT, MOD_DATA::FORCES_OM_Y, 101);
    frame::build_bracket(sti_ratio, "K_STI", K_GEOM_MATRIX, K_GEOM_MAT_ASSEMBLY);
}

void build_blade_matrices() {
    frame::build_bracket(0.0009, "K_MAT", K_UU_MATRIX, K_MAT_ASSEMBLY);
    frame::build_bracket(0.0004, "M_MAT", M_MATRIX, M_MAT_ASSEMBLY);
    frame::build_bracket(0.0003, "G_COR", G_COR_MATRIX_B, G_COR_MAT_ASSEMBLY_B);
    frame::build_bracket(0.0003, "K_SOF", K_SOFT_MATRIX_B, K_SOFT_MAT_ASSEMBLY_B);
}

void blade_matrices_and_loads() {
    MOD_MANAGEMENT::set_mark(2);
    build_blade_matrices();
    MOD_MANAGEMENT::set_mark(3);
    MATRIX_ALLOCATION();
    BC_EVAL();
    F_BF_VECTOR();
}

void write_speed_line(int unit, double lead, double W, int32_t n) {
    std::vector<double> v;
    v.reserve(static_cast<std::size_t>(2 * n + 2));
    v.push_back(lead);
    for (int32_t i = 1; i <= n; ++i) v.push_back(MOD_DATA::FREQ(i));
    v.push_back(W);
    for (int32_t i = 1; i <= n; ++i) v.push_back(MOD_DATA::DAMP(i));
    frame::write_line_checked(unit, frame::e15_record(v));
}

int32_t speed_eigen_solution(solver::RepeatedFactorisation& stiffness) {
    using namespace MOD_DATA;
    using namespace MOD_MATRICES;
    frame::solution_label();
    frame::clear_eigen_results();
    return EIG_SOL_REAL_ARP_QEP("NS", N_DOF, MOD_MANAGEMENT::N_MODES, K_TOT.NZ, K_TOT.COL.storage(),
                                K_TOT.ROW_P.storage(), K_TOT.VAL.storage(), D_TOT.NZ, D_TOT.COL.storage(),
                                D_TOT.ROW_P.storage(), D_TOT.VAL.storage(), M_MAT.NZ, M_MAT.COL.storage(),
                                M_MAT.ROW_P.storage(), M_MAT.VAL.storage(), FREQ.storage(), DAMP.storage(),
                                EIGENVECTORS.storage(), EIG_AUX.storage(), &stiffness);
}

} // namespace zuno::rotor
