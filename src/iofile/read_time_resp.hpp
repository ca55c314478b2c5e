#pragma once
// Readers of the time-response parameter files: the time grid, the load
// records and the summed load-amplitude histories.

namespace zuno {

/// Reads TIME_RESP.dat (analysis 104); the file stays connected to unit 50.
void READ_INPUT_TIME_RESP();
/// Reads TIME_RESP_ROT.dat (analyses 117, 118): the spin speed, then the same
/// content as TIME_RESP.dat; also builds the cosine amplitudes F_AMP_COS.
void READ_INPUT_TIME_RESP_ROTOR();

} // namespace zuno
