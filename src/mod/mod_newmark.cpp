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

} // namespace MOD_NEWMARK
