#pragma once
// The steps that the axial-rotor procedures (frequency sweep 165, frequency
// response 107, time response 117) share: the console choice of the
// reference frame, the spin-dependent matrices of that choice, the rotating
// damping operator and the bearing matrices with the centrifugal prestress
// of a unit spin speed; the matrices the blade procedures (rotary-wing sweep
// 166, blade time response 118) share; and the eigen solution of one speed
// of the two speed sweeps (165, 166).
#include <cstdint>

namespace zuno::solver {
class RepeatedFactorisation;
} // namespace zuno::solver

namespace zuno::rotor {

/// The formulation of the spin terms the user chose on the console.
enum class Formulation {
    CoRotating,     ///< co-rotating reference frame
    Inertial,       ///< inertial frame, first formulation
    InertialSecond, ///< inertial frame, second formulation (beam Coriolis terms only)
};

/// Asks for the reference frame on the console ("REFERENCE SYSTEM: ", the
/// two options) and, with `with_formulation` and the inertial frame, for the
/// formulation ("INERTIAL FORMULATION (DEFAULT 1): ", the first and the
/// second inertial formulation); one empty line closes the dialogue.
Formulation ask_reference_frame(bool with_formulation);

/// What the frame `f` leaves out of the model, in one warning each: in the
/// co-rotating frame, the supports it takes as turning with the rotor (the
/// bearing damping of DSUPCED records, and KSUPCED and SUP-CED stiffness that
/// is not isotropic about the spin axis), which only undamped isotropic
/// supports do; in the inertial frames, the plate and solid elements, which
/// get no spin terms there.
void warn_frame_limits(Formulation f);

/// Builds the Coriolis matrix G_COR and the spin softening K_SOF of
/// formulation `f` (row-store ratio `spin_ratio`) and, with
/// `rotating_operators`, the rotation operator D_ROT and the second copy
/// C_ROT of the unconstrained elastic stiffness (ratio `rot_ratio`), then
/// turns D_ROT into the symmetrised rotating damping 1/2 (K_MAT S + S K_MAT),
/// S the sign pattern of the rotation operator. K_MAT must not be
/// constrained yet.
void build_spin_matrices(Formulation f, double spin_ratio, bool rotating_operators, double rot_ratio);

/// The bearing stiffness K_BEA (the springs of BC.dat, while BC_EVAL
/// constrains K_MAT and fills FORCES) and the bearing damping D_BEA of
/// BC_CED.dat, each in a row store opened with `ratio`; the run vectors must
/// be allocated.
void build_bearings(double ratio);

/// The bearing stiffness K_BE2 and damping D_BE2 of the compliant supports
/// of BC_CED.dat at the spin frequency `hz` (hertz), each in a row store
/// opened with `ratio`.
void build_speed_bearings(double ratio, double hz);

/// The centrifugal prestress of a unit spin speed about the rotor axis:
/// K_TOT := K_MAT + K_BEA, UNKNOWNS := K_TOT^-1 FORCES_OM_Y plus the imposed
/// values, post-processed as a linear static result, then the geometric
/// stiffness K_STI of its stresses (row-store ratio `sti_ratio`).
/// `prestress_used` false: the analysis leaves the prestress out of its
/// equations, and the elements the spin load does not reach are not warned of.
void unit_spin_prestress(double sti_ratio, bool prestress_used = true);

/// The stiffness K_MAT, mass M_MAT, blade Coriolis matrix G_COR and blade
/// spin softening K_SOF of a blade spinning about the global z axis, each in
/// a row store opened with the blade's small capacity ratio.
void build_blade_matrices();

/// The matrix phase of the blade procedures (166, 118): phase mark 2, the
/// blade matrices, phase mark 3; then the run vectors, the constraints and
/// loads of BC.dat and the body-force vectors (FORCES_OM_Z, FORCES_OM_X ...).
void blade_matrices_and_loads();

/// One speed-sweep side-file line on `unit`: `lead` (the speed as the file
/// states it), the first n frequencies, the speed W in rad/s, the first n
/// damping ratios.
void write_speed_line(int unit, double lead, double W, int32_t n);

/// The eigen solution of one speed of a sweep (165, 166): the solution
/// label's first part, the eigen results cleared, then the N_MODES
/// eigenvalues s of smallest magnitude of (s^2 M_MAT + s D_TOT + K_TOT) x = 0,
/// K_TOT refactorised in `stiffness`: Im s in FREQ, -Re s / |s| in DAMP, the
/// modes in EIGENVECTORS, their halves s x in EIG_AUX. Returns the count of
/// eigenpairs stored; the label's line is left open.
int32_t speed_eigen_solution(solver::RepeatedFactorisation& stiffness);

} // namespace zuno::rotor
