#pragma once
// Geometrically nonlinear analysis: the solution settings read from
// NL_INFO.dat and the load multipliers of the stored states of the path.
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

/// Load multiplier of every stored state of the equilibrium path, states
/// 1 to NLSTEP + 1.
inline zuno::Array1<double> LAMVEC{"LAMVEC"};

/// Restores every setting to its start-of-run value and releases LAMVEC (tests).
void reset_settings();

} // namespace MOD_NONLINEAR
