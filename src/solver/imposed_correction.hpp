#pragma once
// The share of FORCES that the imposed values put there. The boundary-condition
// pass subtracts the unconstrained stiffness times the imposed values from the
// assembled loads. The dynamic solvers scale the applied loads (by a speed
// squared, a frequency squared, an amplitude history) but add the imposed
// values in full to every solution, so this share must enter unscaled: scaled
// with the loads, a support held at a fixed offset would pull the structure
// with a force that follows the load instead of the offset.
#include <vector>

namespace zuno::solver {

/// -K u_imp as the last boundary-condition pass subtracted it from FORCES
/// (N_DOF values): the load vector that pass left minus the one it started
/// from. Zeros when no pass of N_DOF unknowns is on record, and exactly zero
/// wherever no imposed value reaches a row.
std::vector<double> imposed_value_correction();

} // namespace zuno::solver
