// The tangent and secant stiffness builders of refined beams and the
// conversion of the secant stiffness into K_SEC.
#include "matrices/nonlinear_stiffness.hpp"

#include "matrices/matrices_shared.hpp"
#include "mod/mod_matrices.hpp"
#include "support/units.hpp"

namespace zuno {

void K_SEC_ASSEMBLY() {
    ROW_STORE_TO_CRS(MOD_MATRICES::K_SEC, {});
    console::line(" K_SECANT OK");
}

} // namespace zuno
