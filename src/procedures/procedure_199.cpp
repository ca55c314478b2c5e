#include "mod/mod_management.hpp"
#include "procedures/procedures.hpp"

namespace zuno {

// Phase marks only: the analysis itself is not built yet.
void PROCEDURE_199() {
    for (int k = 2; k <= 5; ++k) MOD_MANAGEMENT::set_mark(k);
}

} // namespace zuno
