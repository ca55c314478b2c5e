#pragma once
// The solution phases of the linear analysis procedures (static, thermal,
// free vibration, time and frequency response): each runs from the open
// "--> SOLUTION COMPUTATION:" label to its "OK", on the matrices and run
// vectors that the procedure's builders and boundary conditions left.
#include <cstdint>
#include <string_view>

#include "support/array.hpp"

namespace zuno {

/// Width of every procedure banner field.
inline constexpr int kBannerWidth = 60;
/// The single-precision value of pi used by the frequency conversions.
inline constexpr double kPiSingle = 3.1415927410125732;

/// An empty console line, then `text` right-aligned in the 60-character
/// banner field, the line left open.
void procedure_banner(std::string_view text);

/// How a stiffness takes the ties of the beam joints of Lagrange sections.
enum class JointTieForm {
    PENALTY,    ///< in its entries (what every solver of the program takes)
    MULTIPLIERS ///< apart, as K_MAT.TIES: the analysis's solvers take them through multipliers
};

/// Builds the elastic stiffness K_MAT in a row store opened with `ratio`,
/// the spring supports of BC.dat included while the store is open. With
/// `mass_follows` the store's rows are kept for the build_mass that comes
/// next (release_keeping_rows). `ties` says how the joints' ties enter.
void build_stiffness(double ratio, bool mass_follows = false, JointTieForm ties = JointTieForm::PENALTY);
/// For a run on several threads and a stiffness of 20,000 unknowns and
/// more, before build_stiffness: the ordering of the factorisation starts
/// on a thread of its own from the pattern the element couplings give the
/// stiffness (STRUCTURAL_UPPER_PATTERN), while K_MAT is built.
/// order_stiffness_ahead keeps it where K_MAT's pattern is that one. None
/// where the stiffness takes the ties of joints of LE sections apart
/// (`ties`): their multipliers change the pattern the factorisation orders.
void order_structure_ahead(JointTieForm ties = JointTieForm::PENALTY);
/// For a run on several threads and a stiffness of 20,000 unknowns and
/// more: the ordering of the factorisation of K_MAT's pattern starts on a
/// thread of its own, while the constraints, the loads and any other
/// matrix are built (the ordering depends on the pattern alone; BC.dat
/// changes values on it, not the pattern); the one order_structure_ahead
/// started goes on where its pattern is K_MAT's, and is left to stop after
/// its ordering otherwise, without waiting for it. The solution phase that
/// follows (static, free vibration, time response) frees it after its
/// analyses, whether one took it or none. None for a stiffness that holds
/// ties apart.
void order_stiffness_ahead();
/// Builds the mass matrix M_MAT in a row store opened with `ratio`.
void build_mass(double ratio);

/// Constraints and loads of linear analysis `analysis`: the run vectors
/// allocated, BC.dat applied to K_MAT and FORCES, then, by analysis: the
/// body-force vectors (101, 199) and the warnings of warn_unused_loads
/// (101, 104, 106, 109, 199; free vibration, 103, applies no load).
void constraints_and_loads_phase(int32_t analysis);

/// Warns about the loads of BC.dat that analysis `analysis` does not apply:
/// temperature loads (T-COST, T-LINR, T-DISK) outside analyses 167 and 199,
/// defect loads (D-EFECT) in every linear analysis, point forces and moments
/// (F-POINT, M-POINT) in analyses 167 and 199.
void warn_unused_loads(int32_t analysis);

/// Static solution: K_MAT UNKNOWNS = rhs, then the imposed values added.
void static_solution_phase(const Array1<double>& rhs);

/// Free vibration: the N_MODES eigenpairs of K_MAT x = omega^2 M_MAT x into
/// FREQ (1/omega^2), DAMP and EIGENVECTORS, FREQ to the side file fort.663,
/// FREQ_OK in hertz. When fewer modes converge, N_MODES becomes their number.
void free_vibration_phase();

/// Time response: K_TOT, M_TOT and the Rayleigh damping D_TOT from K_MAT and
/// M_MAT, then the Newmark integration.
void time_response_phase();

/// Frequency response: the real sweep over OMEGA.
void freq_response_phase();

/// Complex frequency response on compliant supports: the sweep over OMEGA
/// with the bearings of BC_CED.dat, the label's line continued by the sweep.
void complex_freq_response_phase();

/// FREQ_OK(i) = sqrt(1 / |FREQ(i)|) * 0.5 / pi for one value, in this order.
double frequency_in_hertz(double freq);

} // namespace zuno
