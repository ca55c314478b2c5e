// The shared steps of the axial-rotor procedures.
#include "procedures/rotor_steps.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "matrices/body_force_vector.hpp"
#include "matrices/crs_matrix_operations.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "matrices/m_matrix.hpp"
#include "matrices/matrices_shared.hpp"
#include "matrices/rotor_matrices.hpp"
#include "matrices/rotor_nuclei.hpp"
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

/// The spin axis of the rotor at the node that a support at (px, py, pz)
/// acts on: the element y axis, in global components, of the element that
/// made the node (the axis its co-rotating spin terms take). False for a
/// support that finds no node (it is not placed, and warned of as such).
bool support_spin_axis(double px, double py, double pz, MOD_MATH::Vec3& axis) {
    const int32_t l = support_node(px, py, pz);
    if (l == 0) return false;
    for (int i = 0; i < 3; ++i) axis.v[i] = MOD_DATA::CONN_GLB_SOR(l, 3 + i + 1);
    return true;
}

/// True when the 3x3 support matrix `k` acts alike in every direction
/// normal to the unit axis r, so that it is the same seen from the ground
/// and from the rotor: k commutes with the quarter turn Q = r r^T + [r]x
/// about r, and with it with every turn about r (k = a (1 - r r^T) + b r r^T
/// + c [r]x). Rounding of the axis is allowed for.
bool isotropic_about(const MOD_MATH::Mat3& k, const MOD_MATH::Vec3& r) {
    const MOD_MATH::Mat3 c = cross_matrix(r);
    double q[3][3], largest = 0.0, off = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            q[i][j] = r.v[i] * r.v[j] + c.a[i][j];
            largest = std::max(largest, std::abs(k.a[i][j]));
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double d = 0.0;
            for (int m = 0; m < 3; ++m) d += k.a[i][m] * q[m][j] - q[i][m] * k.a[m][j];
            off = std::max(off, std::abs(d));
        }
    return off <= 1.0e-9 * largest;
}

/// The rows of a support table (BC, code 5, or BCC, codes 1 and 2) of code
/// `code` that find a node and, for a stiffness, are not isotropic about
/// the spin axis there; for a damping, that hold a non-zero entry.
std::vector<int32_t> co_rotating_misfits(const Array2<double>& table, int32_t rows, int32_t code, bool damping) {
    std::vector<int32_t> found;
    for (int32_t r = 1; r <= rows; ++r) {
        if (static_cast<int32_t>(table(r, 1)) != code) continue;
        MOD_MATH::Vec3 axis;
        if (!support_spin_axis(table(r, 2), table(r, 3), table(r, 4), axis)) continue;
        MOD_MATH::Mat3 k; // row by row in columns 5 to 13
        bool any = false;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                k.a[i][j] = table(r, 5 + 3 * i + j);
                any = any || k.a[i][j] != 0.0;
            }
        if (damping ? any : !isotropic_about(k, axis)) found.push_back(r);
    }
    return found;
}

void warn_co_rotating_supports() {
    using namespace MOD_DATA;
    const std::vector<int32_t> damped = co_rotating_misfits(BCC, N_BCC, 2, true);
    const std::vector<int32_t> bearings = co_rotating_misfits(BCC, N_BCC, 1, false);
    const std::vector<int32_t> springs = co_rotating_misfits(BC, N_BC, 5, false);
    std::string what;
    auto add = [&what](const std::string& item) { what += (what.empty() ? "" : "; ") + item; };
    if (!damped.empty()) add("THE DAMPING OF DSUPCED" + frame::records_text(damped) + " OF BC_CED.dat");
    const std::string anisotropic = ", NOT ISOTROPIC ABOUT THE SPIN AXIS";
    if (!bearings.empty())
        add("THE STIFFNESS OF KSUPCED" + frame::records_text(bearings) + " OF BC_CED.dat" + anisotropic);
    if (!springs.empty()) add("THE STIFFNESS OF SUP-CED" + frame::records_text(springs) + " OF BC.dat" + anisotropic);
    if (what.empty()) return;
    WARNING("WARNING: THE CO-ROTATING FRAME (ANSWER 1) TAKES THESE SUPPORTS AS TURNING WITH THE ROTOR: " + what +
            ". ONLY UNDAMPED SUPPORTS ISOTROPIC ABOUT THE SPIN AXIS ARE THE SAME IN BOTH FRAMES: FOR SUPPORTS FIXED "
            "TO THE GROUND GIVE ANSWER 2 (INERTIAL FRAME)");
}

void warn_inertial_elements() {
    int32_t n_plates = 0, n_solids = 0;
    std::string tags = MOD_DATA::element_tag_counts(ElementFamily::PLATE, n_plates);
    const std::string solids = MOD_DATA::element_tag_counts(ElementFamily::SOLID, n_solids);
    if (n_plates + n_solids == 0) return;
    tags += (tags.empty() || solids.empty() ? "" : ", ") + solids;
    WARNING("WARNING: THE INERTIAL FRAME (ANSWER 2) BUILDS ITS SPIN TERMS FOR BEAM ELEMENTS ONLY: " +
            std::to_string(n_plates + n_solids) + " OF THE " + std::to_string(MOD_DATA::N_ELEM) + " ELEMENTS (" + tags +
            ") GET NONE AND DO NOT SPIN; FOR ROTORS OF SOLIDS GIVE ANSWER 1 (CO-ROTATING FRAME)");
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

void warn_frame_limits(Formulation f) {
    if (f == Formulation::CoRotating) warn_co_rotating_supports();
    else warn_inertial_elements();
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

void unit_spin_prestress(double sti_ratio, bool prestress_used) {
    frame::slot_sum("K_MAT", "K_BEA", "K_TOT");
    F_BF_VECTOR(prestress_used);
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
