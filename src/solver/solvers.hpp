#pragma once
// The solvers: the real and the complex sparse direct solver, the shift-invert
// eigen solver and its quadratic companion, the Newmark time integrations
// (fixed matrices, rotor, spinning-up blade) and the real and complex
// frequency sweeps.
//
// Matrices are handed over in 1-based compressed rows (row starts, column
// numbers ascending within a row, values), the arrays as spans of the
// program's storage (Array1::storage()). Every solver failure stops the run
// with a message naming the routine and the failure, and a non-zero exit
// status: no caller ever continues on a result that was not computed.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "mod/mod_matrices.hpp"

namespace MOD_MATRICES {
struct CRS_MATRIX;
}

namespace zuno {

namespace solver {
class RepeatedFactorisation;
}

/// Solves A x = b for one real right-hand side: analysis, factorisation,
/// solution and release in one call. RHS and the matrix are not changed.
/// With `ties` (a stiffness's ties held apart, not owned), the system is
/// that of A plus the ties' part, solved through their multipliers
/// (DirectSolve::take_ties).
void LIN_SOL_REAL_PARDISO(std::string_view M_TYPE, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
                          std::span<const int32_t> COL, std::span<const double> VAL, std::span<const double> RHS,
                          std::span<double> X, const MOD_MATRICES::TIE_PART* ties = nullptr);
/// LIN_SOL_REAL_PARDISO under "SP" for a symmetric positive-definite
/// stiffness given as its upper triangle (each row from its diagonal on): no
/// copy of the matrix is made; the mechanism check and every failure stop are
/// those of LIN_SOL_REAL_PARDISO, naming `routine`. `pattern_taken`, when
/// given, is called once the solver holds its own copy of the pattern (after
/// the analysis): COL is not read after it, and the caller may free it there;
/// `values_taken` once the solver holds the values it factorised (after the
/// factorisation): VAL is not read after it.
void solve_stiffness_upper(std::string_view routine, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
                           std::span<const int32_t> COL, std::span<const double> VAL, std::span<const double> RHS,
                           std::span<double> X, const std::function<void()>& pattern_taken = {},
                           const std::function<void()>& values_taken = {},
                           const MOD_MATRICES::TIE_PART* ties = nullptr);
/// The same for two right-hand sides solved together: RHS and X hold 2 N
/// values, the first system in entries 1..N, the second in N+1..2N.
void LIN_SOL_REAL_PARDISO_NL(std::string_view M_TYPE, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
                             std::span<const int32_t> COL, std::span<const double> VAL, std::span<const double> RHS,
                             std::span<double> X);
/// LIN_SOL_REAL_PARDISO under the names the nonlinear analysis calls.
void LIN_SOL_REAL_PARDISO_NL1(std::string_view M_TYPE, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
                              std::span<const int32_t> COL, std::span<const double> VAL, std::span<const double> RHS,
                              std::span<double> X);
void LIN_SOL_REAL_PARDISO_NL2(std::string_view M_TYPE, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
                              std::span<const int32_t> COL, std::span<const double> VAL, std::span<const double> RHS,
                              std::span<double> X);

/// Solves (VAL_RE + i VAL_IM) x = RHS, both parts on one pattern, the real
/// right-hand side taken as it is; the solution comes back split.
void LIN_SOL_COMP_PARDISO(std::string_view M_TYPE, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
                          std::span<const int32_t> COL, std::span<const double> VAL_RE, std::span<const double> VAL_IM,
                          std::span<const double> RHS, std::span<double> X_RE, std::span<double> X_IM);

/// W := B V for the compressed-row matrix (MCOL, MROW_P, MA) of order N,
/// each row accumulated in stored order.
void MV(int32_t N, int32_t NZ, std::span<const int32_t> MCOL, std::span<const int32_t> MROW_P,
        std::span<const double> MA, const double* V, double* W);
/// The same product with the factorised matrix (used for the residuals).
void AV(int32_t N, int32_t NZ, std::span<const int32_t> KCOL, std::span<const int32_t> KROW_P,
        std::span<const double> KA, const double* V, double* W);

/// Number of Arnoldi basis vectors the eigen solver keeps for `nev`
/// eigenpairs of a problem of order `n`: 4 nev + 5, at most n.
int64_t arnoldi_basis_vectors(int64_t n, int64_t nev);
/// Entries of the eigen solver's dense workspace for a basis of `ncv`
/// vectors, ncv (3 ncv + 6): a length the eigen library takes in 32 bits.
int64_t arnoldi_workspace_entries(int64_t ncv);

/// NEV eigenpairs of A z = lambda B z nearest zero (shift-invert Arnoldi,
/// shift 0, A factorised once, every solve from the same start vector, so that
/// the same input gives the same eigenpairs), summary in
/// WORK/ARPACK_SOLVER_INFO.dat. The eigenpairs come in ascending order of
/// |lambda| (of frequency: omega^2 for a stiffness and a mass, |s| for the
/// quadratic problem). For every stored pair i: FIRST(i) = 1 / Re lambda and
/// SECOND(i) = Im lambda, or, in analyses 165 and 166, Im lambda and
/// -Re lambda / |lambda|. A complex pair occupies two positions, positive
/// imaginary part first, its vector's real and imaginary part in the two
/// columns of EIGV_R (N x NEV, column-major); a pair whose imaginary part is
/// at rounding level is a double real eigenvalue and gives two real modes.
/// Outside analyses 165 and 166 each real mode is scaled so that its largest
/// entry is +1 or -1 (signs kept), a complex pair by one common factor that
/// makes its largest complex amplitude 1. AUX (N x NEV) is set to zero.
/// Returns the number of eigenpairs stored, the converged ones only (the
/// positions beyond it hold zeros); a shortfall writes a warning, none
/// converged stops the run.
int32_t EIG_SOL_REAL_ARP(std::string_view M_TYPE, int32_t N, int32_t NEV, int32_t A_NZ, std::span<const int32_t> A_COL,
                         std::span<const int32_t> A_ROW_P, std::span<const double> A_VAL, int32_t B_NZ,
                         std::span<const int32_t> B_COL, std::span<const int32_t> B_ROW_P,
                         std::span<const double> B_VAL, std::span<double> FIRST, std::span<double> SECOND,
                         std::span<double> EIGV_R, std::span<double> AUX,
                         const MOD_MATRICES::TIE_PART* ties = nullptr);

/// Free vibration of K x = omega^2 M x as EIG_SOL_REAL_ARP in mode "SP", with
/// the symmetric K (positive definite) and M each given as its upper triangle
/// (reduce_to_upper_triangle): K is factorised without a copy, and every
/// product with K or M is the full matrix's product bit for bit, so the
/// results equal those of the matrices with both triangles. With `ties`
/// (either routine; a stiffness's ties held apart, not owned) A is the
/// matrix given plus the ties' part: factorised through their multipliers
/// (DirectSolve::take_ties), its products and residuals taking the part.
int32_t solve_modes_upper(int32_t N, int32_t NEV, int32_t K_NZ, std::span<const int32_t> K_COL,
                          std::span<const int32_t> K_ROW_P, std::span<const double> K_VAL, int32_t M_NZ,
                          std::span<const int32_t> M_COL, std::span<const int32_t> M_ROW_P,
                          std::span<const double> M_VAL, std::span<double> FIRST, std::span<double> SECOND,
                          std::span<double> EIGV_R, std::span<double> AUX,
                          const MOD_MATRICES::TIE_PART* ties = nullptr);

/// NEV eigenvalues s of smallest magnitude of (s^2 M + s D + K) x = 0 through
/// the first-order pencil [-D -K; I 0] z = s [M 0; 0 I] z, z = (s x, x),
/// solved through the factors of K. Results as EIG_SOL_REAL_ARP; EIGV gets the
/// modes x, AUX the halves s x. Returns the number of eigenpairs stored. A
/// sweep over speeds passes one `stiffness` to all its calls: K's pattern is
/// then analysed once for the sweep and refactorised at every call.
int32_t EIG_SOL_REAL_ARP_QEP(std::string_view M_TYPE, int32_t N, int32_t NEV, int32_t K_NZ,
                             std::span<const int32_t> KCOL, std::span<const int32_t> KROW_P, std::span<const double> KA,
                             int32_t D_NZ, std::span<const int32_t> DCOL, std::span<const int32_t> DROW_P,
                             std::span<const double> DA, int32_t M_NZ, std::span<const int32_t> MCOL,
                             std::span<const int32_t> MROW_P, std::span<const double> MA, std::span<double> FIRST,
                             std::span<double> SECOND, std::span<double> EIGV, std::span<double> AUX,
                             solver::RepeatedFactorisation* stiffness = nullptr);

/// Average-acceleration Newmark integration of K_TOT, M_TOT, D_TOT under
/// F_AMP(t) FORCES from rest: fills F_UNKNOWNS, F_UNKNOWNS_D, F_UNKNOWNS_DD
/// (column k the time TIME_I + (k - 1) DT). The effective matrix replaces
/// K_TOT and is analysed and factorised once. With `stiffness` (K_MAT), that
/// matrix is factorised first on the same analysis and the run stops as
/// stop_on_mechanism does when its pivots show a mechanism.
void NEWMARK_REAL_SOLVER(const MOD_MATRICES::CRS_MATRIX* stiffness = nullptr);

/// Inputs: K_TOT, M_TOT, D_TOT, FORCES, UNKNOWNS_IMP, rot_speed, time grid, F_AMP, F_AMP_COS, the element records.
/// Newmark integration of a spinning rotor from rest: the load rot_speed^2 FORCES, on the z unknowns (DOF code 3)
/// times F_AMP_COS(t), on the others times -F_AMP(t); the imposed-value share of FORCES enters unscaled.
void NEWMARK_REAL_SOLVER_ROT();

/// Inputs: K_MAT, M_MAT, K_SOF, G_COR, K_STI, K_ST2, FORCES_OM_Z, FORCES_OM_X, UNKNOWNS_IMP, rot_speed, DT, F_AMP.
/// Newmark integration of a blade spinning up from rest along BLADE_SPEED_RAMP to rot_speed (matrices not built
/// count as zero): K = K_MAT + W^2 (K_SOF + K_STI) + W'/2 G_COR + W' K_ST2, D = W G_COR, load
/// F_AMP(t) (W^2 FORCES_OM_Z + W' FORCES_OM_X); imposed values kept; t, W, W' of every step to fort.8891.
void NEWMARK_REAL_SOLVER_BLADE();

/// Spin speed W and its rate W_DOT at the absolute time t of the blade spin-up: the quintic ramp from rest to
/// final_speed at t = 1 (rate and acceleration zero at both ends), final_speed after.
void BLADE_SPEED_RAMP(double t, double final_speed, double& W, double& W_DOT);

/// Undamped frequency sweep: for every OMEGA(k), K_TOT := K_MAT - OMEGA(k)^2
/// M_MAT, solved against FORCES; the solution plus UNKNOWNS_IMP goes to
/// column k of W_UNKNOWNS. The pattern is analysed once.
void FREQ_RESP_REAL_SOLVER();

/// Inputs: K_MAT, M_MAT, K_SOF, K_STI, G_COR, D_ROT, C_ROT, the bearings of BC_CED.dat, FORCES, UNKNOWNS_IMP, OMEGA.
/// Synchronous rotor sweep (spin = excitation w; matrices not built count as zero):
/// Z = K_MAT + w^2 (K_SOF + K_STI - M_MAT) + K_BE2 + i (w^2 G_COR + w D_BE2) against w^2 FORCES (the
/// imposed-value share unscaled); Re x + UNKNOWNS_IMP into W_UNKNOWNS, Im x into W_UNKNOWNS2, the load into W_FORCES.
void FREQ_RESP_COMPLEX_SOLVER();

/// Inputs: K_MAT, M_MAT, BC_CED.dat, FORCES, UNKNOWNS_IMP, OMEGA.
/// Sweep of a structure on compliant supports: Z = K_MAT + K_BE2 - w^2 M_MAT + i D_BE2 (the bearing damping a
/// loss stiffness, the same at every frequency) against FORCES; Re x + UNKNOWNS_IMP into W_UNKNOWNS, Im x into
/// W_UNKNOWNS2.
void FREQ_RESP_COMPLEX_SOLVER_2();

} // namespace zuno
