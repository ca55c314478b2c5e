#pragma once
// Reader of the nonlinear-solution parameter file.

namespace zuno {

/// Reads the ten settings of NL_INFO.dat (analysis 108); the file stays
/// connected to unit 50.
void READ_INPUT_GNL();

} // namespace zuno
