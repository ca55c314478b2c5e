#pragma once
// Geometrically nonlinear analysis: the solution settings read from
// NL_INFO.dat and the stored states of the equilibrium path (displacements,
// path parameters and, for the rotating blade, the modes about each state).
#include <cstdint>

#include "support/array.hpp"

namespace MOD_NONLINEAR {

/// Solution method: 1 secant, 3 Newton, 4 arc length, 5 rotating blade.
inline int32_t SOLVTEC = 0;
/// Number of load steps.
inline int32_t NLSTEP = 0;
/// Largest number of iterations in one load step.
inline int32_t ITMAX = 0;
/// Convergence tolerance.
inline double TOLL = 0.0;
/// Initial load increment of the arc-length method.
inline double DL0 = 0.0;
/// Desired number of iterations per load step of the arc-length method.
inline int32_t arc_opt = 0;
/// Arc-length load parameter (stored only).
inline double arc_loadparam = 0.0;
/// Monitored unknown and load-vector entry of the equilibrium path.
inline int32_t DOF_u = 0;
inline int32_t DOF_f = 0;
/// Output stride over the load steps.
inline int32_t NL_POST_STEP = 0;

/// Path parameter of every stored state of the equilibrium path, states
/// 1 to NLSTEP + 1: the load factor (Newton, arc length), the load angle in
/// degrees (secant) or the spin speed in rad/s (rotating blade).
inline zuno::Array1<double> LAMVEC{"LAMVEC"};
/// Load angle of every load step of the secant method, degrees (zero in the
/// other methods).
inline zuno::Array1<double> LAM{"LAM"};
/// Displacements of the stored states: N_DOF x (NLSTEP + 1), column k state k.
inline zuno::Array2<double> WNL_UNKNOWNS{"WNL_UNKNOWNS"};
/// Modes about the stored states of the rotating blade: N_DOF x N_MODES x
/// (NLSTEP + 1), slice k the modes of state k.
inline zuno::Array3<double> WNL_EIGENVECTORS{"WNL_EIGENVECTORS"};
/// Frequencies of those modes in hertz: N_MODES x (NLSTEP + 1).
inline zuno::Array2<double> WNL_FREQ{"WNL_FREQ"};

/// Restores every setting to its start-of-run value and releases the path
/// arrays (tests, a new run).
void reset_settings();

} // namespace MOD_NONLINEAR
