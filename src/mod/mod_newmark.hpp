#pragma once
// Time-response data: the time grid, the load records and the summed load
// amplitudes read from TIME_RESP.dat or TIME_RESP_ROT.dat.
#include <cstdint>

#include "support/array.hpp"

namespace MOD_NEWMARK {

/// Time of the first time point.
inline double TIME_I = 0.0;
/// End of the time interval.
inline double TIME_F = 0.0;
/// Time step, (TIME_F - TIME_I) / nstep.
inline double DT = 0.0;
/// Number of time steps; the grid has nstep + 1 time points.
inline int32_t nstep = 0;
/// Output stride over the time points.
inline int32_t time_post_step = 0;
/// Number of load records of the parameter file.
inline int32_t n_timeload = 0;
/// Spin speed of the rotor and blade time responses.
inline double rot_speed = 0.0;

/// Time of each point, nstep + 1 entries.
inline zuno::Array1<double> TIMES{"TIMES"};
/// Summed load amplitude at each time point.
inline zuno::Array1<double> F_AMP{"F_AMP"};
/// Summed cosine amplitude at each time point (rotor file only).
inline zuno::Array1<double> F_AMP_COS{"F_AMP_COS"};
/// n_timeload x 10: column 2 kind code (1 step, 2 ramp, 3 impulse, 4 sine),
/// columns 3 and 4 the record's times or phase and frequency, column 10 the amplitude.
inline zuno::Array2<double> TIME_LOADS{"TIME_LOADS"};

/// Restores every item to its start-of-run value (tests).
void reset();

// ---------------------------------------------------------------------------
// Time-integration state (written by the Newmark integrations)
// ---------------------------------------------------------------------------

/// Load vector at unit amplitude, copied from FORCES when the integration starts.
inline zuno::Array1<double> FORCES0{"FORCES0"};
/// Velocity and acceleration at the current time.
inline zuno::Array1<double> UNKNOWNS_D{"UNKNOWNS_D"};
inline zuno::Array1<double> UNKNOWNS_DD{"UNKNOWNS_DD"};
/// Displacement and velocity at the previous time.
inline zuno::Array1<double> UNKNOWNS_OLD{"UNKNOWNS_OLD"};
inline zuno::Array1<double> UNKNOWNS_D_OLD{"UNKNOWNS_D_OLD"};
/// Result of one matrix-vector product.
inline zuno::Array1<double> MV_RESULT{"MV_RESULT"};
/// Current time of the integration.
inline double TIME_CUR = 0.0;
/// Rayleigh damping coefficients of the stiffness and of the mass (set by the
/// time-response procedure from the single-precision constants 0.005 and 0.01).
inline double RAYLEIGH_A = 0.0;
inline double RAYLEIGH_B = 0.0;

/// Releases the time-integration state (tests).
void reset_integration();

} // namespace MOD_NEWMARK
