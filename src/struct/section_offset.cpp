// How far a beam element's section lies from its axis (see section_offset.hpp).
#include "struct/section_offset.hpp"

#include <algorithm>
#include <cmath>

#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"

namespace zuno {

bool section_offset(int32_t e, double& distance, double& ratio) {
    using namespace MOD_DATA;
    if (e < 1 || e > N_ELEM || !is_beam_type(CONNECTIVITY(e, 1))) return false;
    const int32_t x = ELEM_INFO(e).EXP_ID;
    // Together with the node count test below, this keeps distance and ratio untouched whenever
    // the function returns false, so the caller must check the result before reading either.
    if (x < 1 || x > N_EXP) return false;
    const EXPANSION_RECORD& X = EXPANSION(x);
    const int32_t n = X.N_NODES_SEC;
    if (n < 2) return false;
    double cx = 0.0, cz = 0.0;
    double x0 = X.EXP_NODES(1, 2), x1 = x0, z0 = X.EXP_NODES(1, 4), z1 = z0;
    for (int32_t k = 1; k <= n; ++k) {
        const double px = X.EXP_NODES(k, 2), pz = X.EXP_NODES(k, 4);
        cx += px;
        cz += pz;
        x0 = std::min(x0, px);
        x1 = std::max(x1, px);
        z0 = std::min(z0, pz);
        z1 = std::max(z1, pz);
    }
    const double size = std::max(x1 - x0, z1 - z0);
    if (!(size > 0.0)) return false;
    // The centre is the plain mean of the nodes, so nodes crowded on one side pull it that way.
    // With a mean at (30, 40) and extents 2 by 1, distance is 50, size is 2 and ratio is 25,
    // beyond kFarSection.
    distance = std::hypot(cx / n, cz / n);
    ratio = distance / size;
    return true;
}

} // namespace zuno
