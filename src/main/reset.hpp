#pragma once
// Start-of-run state of every program-wide module.

namespace zuno {

/// Returns every module, unit and integral set to its start-of-run state, so
/// that a run in the same process (the tests run many) starts afresh.
void RESET_ALL();

} // namespace zuno
