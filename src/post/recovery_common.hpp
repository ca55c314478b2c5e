#pragma once
// Shared frame of the recovery routines: the node storage of the current post
// sub-element and the node loop over its post nodes.
#include <cstdint>

#include "mod/mod_data.hpp"
#include "mod/mod_postprocessing.hpp"
#include "support/array.hpp"

namespace zuno::recovery {

/// Node storage of section ISEC_P of element IE_P.
inline Array3<double>& sub_nodes() {
    using namespace MOD_POSTPROCESSING;
    return ELEM_P(IE_P).SEC(ISEC_P).SUB_NODES;
}

/// Runs body(k, f1, f2, f3) for the post nodes k = 1..N_SUB_NODES of post
/// sub-element I_SUB_P, with copies of their natural coordinates (slots 1-3).
template <class Body>
void for_each_node(Body&& body) {
    using namespace MOD_POSTPROCESSING;
    const int32_t n = N_SUB_NODES;
    if (n < 1) return;
    Array3<double>& S = sub_nodes();
    for (int32_t k = 1; k <= n; ++k) {
        const double f1 = S(I_SUB_P, k, 1);
        const double f2 = S(I_SUB_P, k, 2);
        const double f3 = S(I_SUB_P, k, 3);
        body(k, f1, f2, f3);
    }
}

/// Slot `f` of post node k of the current post sub-element.
inline double& node_slot(int32_t k, int f) { return sub_nodes()(MOD_POSTPROCESSING::I_SUB_P, k, f); }

/// Runs the material selection `select` for the first element node (I = 1)
/// and gives I its value back.
template <class Select>
void select_for_first_node(Select&& select) {
    const int32_t saved = MOD_DATA::I;
    MOD_DATA::I = 1;
    try {
        select();
    } catch (...) {
        MOD_DATA::I = saved;
        throw;
    }
    MOD_DATA::I = saved;
}

} // namespace zuno::recovery
