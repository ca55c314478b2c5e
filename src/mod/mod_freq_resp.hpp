#pragma once
// Frequency-response data: the sweep of excitation frequencies read from
// FREQ_RESP.dat.
#include <cstdint>

#include "support/array.hpp"

namespace MOD_FREQ_RESP {

/// First and last excitation frequency, in hertz.
inline double FREQ_I = 0.0;
inline double FREQ_F = 0.0;
/// Number of frequency intervals; the sweep has fstep + 1 frequencies.
inline int32_t fstep = 0;
/// Output stride of the result meshes along the sweep.
inline int32_t freq_post_step = 0;
/// First and last circular frequency and their spacing, in radians per second.
inline double OMEGA_I = 0.0;
inline double OMEGA_F = 0.0;
inline double D_OMEGA = 0.0;
/// Circular frequency of each step of the sweep, fstep + 1 entries.
inline zuno::Array1<double> OMEGA{"OMEGA"};

/// Restores every item to its start-of-run value (tests).
void reset();

} // namespace MOD_FREQ_RESP
