#pragma once
// Reader of the frequency-response parameter file.

namespace zuno {

/// Reads FREQ_RESP.dat (analyses 106, 107, 109) and builds the circular
/// frequencies OMEGA of the sweep; the file stays connected to unit 50.
void READ_INPUT_FREQ_RESP();

} // namespace zuno
