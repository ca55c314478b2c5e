#include "procedures/procedures.hpp"

namespace zuno {

// Only the arc-length method of this analysis sets phase marks; the analysis
// itself is not built yet, so no mark is set.
void PROCEDURE_108() {}

} // namespace zuno
