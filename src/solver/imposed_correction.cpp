// The share of FORCES that the imposed values put there.
#include "solver/imposed_correction.hpp"

#include <cstddef>

#include "mod/mod_data.hpp"

namespace zuno::solver {

// Subtracts FORCES_BASE from FORCES_LAST row by row: a load taken from 10 to 7 gives -3, which the
// caller removes from FORCES before scaling.
std::vector<double> imposed_value_correction() {
    using namespace MOD_DATA;
    const std::size_t n = static_cast<std::size_t>(N_DOF > 0 ? N_DOF : 0);
    std::vector<double> c(n, 0.0);
    // Unequal lengths must return here, as the loop indexes both up to n.
    if (!FORCES_BASE.allocated() || !FORCES_LAST.allocated() || FORCES_BASE.size() != n || FORCES_LAST.size() != n)
        return c;
    const std::vector<double>& base = FORCES_BASE.storage();
    const std::vector<double>& last = FORCES_LAST.storage();
    for (std::size_t i = 0; i < n; ++i) c[i] = last[i] - base[i];
    return c;
}

} // namespace zuno::solver
