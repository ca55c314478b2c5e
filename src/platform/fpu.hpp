#pragma once
// Floating-point control of the run.

namespace zuno::platform {

/// Switches on flush-to-zero and denormals-are-zero for this thread's arithmetic.
void enable_flush_to_zero();
/// The current floating-point control word (to restore it later).
unsigned fp_mode();
/// Restores a control word read by fp_mode().
void set_fp_mode(unsigned mode);

} // namespace zuno::platform
