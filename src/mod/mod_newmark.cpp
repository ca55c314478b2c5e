/*
 * Returns the time-response inputs and the integration state to their start values in two
 * independent halves, so clearing one leaves the other untouched.
 */
#include "mod/mod_newmark.hpp"

namespace MOD_NEWMARK {

void reset() {
    TIME_I = TIME_F = DT = 0.0;
    nstep = time_post_step = n_timeload = 0;
    rot_speed = 0.0;
    TIMES.deallocate();
    F_AMP.deallocate();
    F_AMP_COS.deallocate();
    TIME_LOADS.deallocate();
}

void reset_integration() {
    for (auto* v : {&FORCES0, &UNKNOWNS_D, &UNKNOWNS_DD, &UNKNOWNS_OLD, &UNKNOWNS_D_OLD, &MV_RESULT}) v->deallocate();
    TIME_CUR = 0.0;
    RAYLEIGH_A = RAYLEIGH_B = 0.0;
}

} // namespace MOD_NEWMARK
