#pragma once
// Floating-point control of the run.

namespace zuno::platform {

/// Switches on flush-to-zero and denormals-are-zero for this thread's arithmetic.
void enable_flush_to_zero();

} // namespace zuno::platform
