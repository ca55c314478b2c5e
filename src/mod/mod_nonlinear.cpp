/*
 * Sets the nonlinear solution settings back to zero and releases the arrays holding the stored
 * equilibrium states.
 */
#include "mod/mod_nonlinear.hpp"

namespace MOD_NONLINEAR {

void reset_settings() {
    SOLVTEC = NLSTEP = ITMAX = 0;
    TOLL = DL0 = 0.0;
    arc_opt = 0;
    arc_loadparam = 0.0;
    DOF_u = DOF_f = NL_POST_STEP = 0;
    LAMVEC.deallocate();
    LAM.deallocate();
    WNL_UNKNOWNS.deallocate();
    WNL_EIGENVECTORS.deallocate();
    WNL_FREQ.deallocate();
}

} // namespace MOD_NONLINEAR
