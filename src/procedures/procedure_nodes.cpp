// The node-kind rule of every analysis number: the unknowns a section node
// carries follow the kinematics code of the element node that owns it.
#include <atomic>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "procedures/node_layouts.hpp"

namespace zuno {
namespace {

// Members that write a trace line do so once per preprocessing pass (a line
// per section node would flood the report file of a large model). The pass
// runs on threads, which may read and set a flag at the same time.
std::atomic<bool> g_traced[14] = {};

void node_kind_rule(int slot, const char* routine, const char* file, int32_t e, int32_t n, int32_t s) {
    using namespace MOD_DATA;
    if (routine != nullptr && !g_traced[slot].load(std::memory_order_relaxed)) {
        TRACE(routine, file);
        g_traced[slot].store(true, std::memory_order_relaxed);
    }
    const int32_t kind = ELEM_INFO(e).NODE(n).KIND;
    S_NODE_TYPE& sn = ELEM_INFO(e).NODE(n).S_NODE(s);
    if (kind > 10) {
        sn.DOF_COUNT = 6;
        for (int k = 1; k <= 6; ++k) sn.DOF_CODE(k) = k;
        sn.DOF_KIND = 11;
    } else {
        sn.DOF_COUNT = 3;
        for (int k = 1; k <= 3; ++k) sn.DOF_CODE(k) = k;
        sn.DOF_KIND = 1;
    }
}

} // namespace

void reset_node_layout_traces() {
    for (std::atomic<bool>& t : g_traced) t.store(false, std::memory_order_relaxed);
}

void PROCEDURE_101_NODES(int32_t e, int32_t n, int32_t s) {
    node_kind_rule(0, "PROCEDURE_101_nodes", "procedure_101", e, n, s);
}
void PROCEDURE_103_NODES(int32_t e, int32_t n, int32_t s) { node_kind_rule(1, nullptr, nullptr, e, n, s); }
void PROCEDURE_104_NODES(int32_t e, int32_t n, int32_t s) {
    node_kind_rule(2, "PROCEDURE_104_nodes", "procedure_104", e, n, s);
}
void PROCEDURE_106_NODES(int32_t e, int32_t n, int32_t s) {
    node_kind_rule(3, "PROCEDURE_106_nodes", "procedure_106", e, n, s);
}
void PROCEDURE_107_NODES(int32_t e, int32_t n, int32_t s) {
    node_kind_rule(4, "PROCEDURE_107_nodes", "procedure_107", e, n, s);
}
void PROCEDURE_108_NODES(int32_t e, int32_t n, int32_t s) { node_kind_rule(5, nullptr, nullptr, e, n, s); }
void PROCEDURE_109_NODES(int32_t e, int32_t n, int32_t s) {
    node_kind_rule(6, "PROCEDURE_109_nodes", "procedure_109", e, n, s);
}
void PROCEDURE_117_NODES(int32_t e, int32_t n, int32_t s) {
    node_kind_rule(7, "PROCEDURE_117_nodes", "procedure_117", e, n, s);
}
void PROCEDURE_118_NODES(int32_t e, int32_t n, int32_t s) {
    node_kind_rule(8, "PROCEDURE_118_nodes", "procedure_118", e, n, s);
}
void PROCEDURE_165_NODES(int32_t e, int32_t n, int32_t s) {
    node_kind_rule(9, "PROCEDURE_165_nodes", "procedure_165", e, n, s);
}
void PROCEDURE_166_NODES(int32_t e, int32_t n, int32_t s) { node_kind_rule(10, nullptr, nullptr, e, n, s); }
void PROCEDURE_167_NODES(int32_t e, int32_t n, int32_t s) { node_kind_rule(11, nullptr, nullptr, e, n, s); }
void PROCEDURE_199_NODES(int32_t e, int32_t n, int32_t s) {
    node_kind_rule(12, "PROCEDURE_199_nodes", "procedure_199", e, n, s);
}
void PROCEDURE_503_NODES(int32_t e, int32_t n, int32_t s) {
    node_kind_rule(13, "PROCEDURE_503_nodes", "procedure_503", e, n, s);
}

} // namespace zuno
