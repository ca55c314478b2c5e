/*
 * Zeroes the shared sweep settings and frees the frequency array.
 */
#include "mod/mod_freq_resp.hpp"

namespace MOD_FREQ_RESP {

void reset() {
    FREQ_I = FREQ_F = 0.0;
    fstep = freq_post_step = 0;
    OMEGA_I = OMEGA_F = D_OMEGA = 0.0;
    OMEGA.deallocate();
}

} // namespace MOD_FREQ_RESP
