/*
 * Changes, reads and restores the calling thread's SSE control register, MXCSR; builds for other
 * processors change nothing.
 */
#include "platform/fpu.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

namespace zuno::platform {

void enable_flush_to_zero() {
#if defined(__x86_64__) || defined(__i386__)
    _MM_SET_FLUSH_ZERO_MODE(_MM_FLUSH_ZERO_ON);
    _MM_SET_DENORMALS_ZERO_MODE(_MM_DENORMALS_ZERO_ON);
#endif
}

unsigned fp_mode() {
#if defined(__x86_64__) || defined(__i386__)
    return _mm_getcsr();
#else
    return 0;
#endif
}

void set_fp_mode(unsigned mode) {
#if defined(__x86_64__) || defined(__i386__)
    // Overwrites the whole register, so rounding mode and exception masks return too, not just the
    // flush bits.
    _mm_setcsr(mode);
#else
    (void)mode;
#endif
}

} // namespace zuno::platform
