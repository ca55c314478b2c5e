/*
 * Builds and tears down the nested post mesh: elements, then their sections, then each section's
 * node storage. The three allocators must run in that order, since each inner one indexes the
 * level above without checking it. The sub-element count checks every level itself, so it can be
 * asked for at any stage. A full reset releases the mesh before clearing the shared counters and
 * step indices.
 */
#include "mod/mod_postprocessing.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>

#include "support/stop.hpp"

namespace MOD_POSTPROCESSING {

void ALLOCATE_ELEM_P(int32_t n_elem) {
    // Releasing first means no section of an earlier request survives into the new mesh.
    RELEASE_POST_MESH();
    ELEM_P.allocate(static_cast<long>(std::max<int32_t>(n_elem, 0)));
    for (long e = 1; e <= ELEM_P.size(1); ++e) ELEM_P(e).SEC.set_name("ELEM_P%SEC");
}

void ALLOCATE_SEC(int32_t e, int32_t n_sec) {
    auto& sec = ELEM_P(e).SEC;
    sec.allocate(static_cast<long>(std::max<int32_t>(n_sec, 0)));
    for (long s = 1; s <= sec.size(1); ++s) sec(s).SUB_NODES.set_name("SEC%SUB_NODES");
}

void ALLOCATE_SUB_NODES(int32_t e, int32_t s, int64_t n_sub, int n_nodes) {
    auto& sub = ELEM_P(e).SEC(s).SUB_NODES;
    const int64_t n = std::max<int64_t>(n_sub, 0);
    try {
        // Array::allocate sets every value to 0.0.
        sub.allocate(static_cast<long>(n), static_cast<long>(n_nodes), static_cast<long>(kPostFields));
    } catch (const std::bad_alloc&) {
        zuno::stop_with_message("  Post mesh: no memory for " + std::to_string(n) + " post sub-elements of " +
                                std::to_string(n_nodes) + " nodes (element " + std::to_string(e) + ", section " +
                                std::to_string(s) + ")");
    } catch (const std::length_error&) {
        zuno::stop_with_message("  Post mesh: no memory for " + std::to_string(n) + " post sub-elements of " +
                                std::to_string(n_nodes) + " nodes (element " + std::to_string(e) + ", section " +
                                std::to_string(s) + ")");
    }
}

void RELEASE_POST_MESH() {
    if (!ELEM_P.allocated()) return;
    for (long e = 1; e <= ELEM_P.size(1); ++e) {
        auto& sec = ELEM_P(e).SEC;
        if (!sec.allocated()) continue;
        // Storage goes innermost first, while the records that lead to it still exist.
        for (long s = 1; s <= sec.size(1); ++s) sec(s).SUB_NODES.deallocate();
        sec.deallocate();
    }
    ELEM_P.deallocate();
}

long sub_element_count(int32_t e, int32_t s) {
    // Numbers count from 1, so 0 or a number past the end gives a count of 0 instead of an
    // out-of-range access.
    if (!ELEM_P.allocated() || e < 1 || e > ELEM_P.size(1)) return 0;
    const auto& sec = ELEM_P(e).SEC;
    if (!sec.allocated() || s < 1 || s > sec.size(1)) return 0;
    const auto& sub = sec(s).SUB_NODES;
    return sub.allocated() ? sub.size(1) : 0;
}

void reset() {
    RELEASE_POST_MESH();
    N_SUB_NODES = 0;
    N_NODES_P = 0;
    N_ELEM_P = 0;
    // Filled, not released: both split arrays are allocated once at program start and must keep
    // their 9 and 3 entries.
    POST_SPLIT.fill(0);
    POST_SPLIT_CUR.fill(0);
    POST_FRAME = "   ";
    IE_P = 0;
    ISEC_P = 0;
    I_SUB_P = 0;
    I_NODE_P = 0;
    I_POST_3D = 0;
    TIME_STEP_CUR = 0;
    FREQ_STEP_CUR = 0;
    NL_STEP_CUR = 0;
    STATIC_FILE_TAG.clear();
    for (bool& d : DUMPS_SERVED) d = false;
}

} // namespace MOD_POSTPROCESSING
