// Dispatch of the node unknown layouts by analysis number.
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "procedures/node_layouts.hpp"
#include "struct/assembly_row.hpp"

namespace zuno {

// Bundles the node layout functions below with the trace reset into one rule. S_PROCEDURE_NODE
// settles the unknowns of one section node, S_PROCEDURE_NODE_DOF adds them up into the node's
// total, and S_PROCEDURE_DOFSET writes the count and set code into an assembly row. The total
// reads the DOF_COUNT of the section nodes for kinds 2 and 12, so those must be filled first.
NodeLayoutRule node_layout_rule() {
    return {S_PROCEDURE_NODE, S_PROCEDURE_NODE_DOF, S_PROCEDURE_DOFSET, reset_node_layout_traces};
}

void S_PROCEDURE_NODE(int32_t e, int32_t n, int32_t s) {
    using namespace MOD_DATA;
    switch (MOD_MANAGEMENT::ANALYSIS_TYPE) {
    case 101: PROCEDURE_101_NODES(e, n, s); return;
    case 103: PROCEDURE_103_NODES(e, n, s); return;
    case 106: PROCEDURE_106_NODES(e, n, s); return;
    case 165: PROCEDURE_165_NODES(e, n, s); return;
    case 166: PROCEDURE_166_NODES(e, n, s); return;
    case 167: PROCEDURE_167_NODES(e, n, s); return;
    default: {
        // Three displacements whatever the node kinematics (analysis 107
        // included: its Taylor sets below agree, see S_PROCEDURE_DOFSET).
        S_NODE_TYPE& sn = ELEM_INFO(e).NODE(n).S_NODE(s);
        sn.DOF_COUNT = 3;
        for (int k = 1; k <= 3; ++k) sn.DOF_CODE(k) = k;
        sn.DOF_KIND = 1;
        return;
    }
    }
}

// For node kinds up to 10 these values equal the counts S_PROCEDURE_DOFSET writes; a new analysis
// number with extra unknowns has to go into both switches.
int32_t taylor_dof_multiplier(int32_t analysis) {
    switch (analysis) {
    case 111:
    case 113:
    case 121:
    case 123:
    case 151:
    case 161: return 4;
    case 131:
    case 133:
    case 171: return 5;
    default: return 3; // 101, 103, 106, 127, 165..167 and every other number
    }
}

void S_PROCEDURE_NODE_DOF(int32_t e, int32_t n, int32_t r) {
    using namespace MOD_DATA;
    NODE_TYPE& node = ELEM_INFO(e).NODE(n);
    // Clearing first leaves kinds without unknowns at zero and drops the total of an earlier call.
    node.N_DOF_NODE = 0;
    switch (node.KIND) {
    case 1:
    case 11: {
        const int64_t order = node.ORDER;
        // Number of terms of a complete two-variable polynomial: order 2 gives 6, order -1 gives
        // 0. With r = 1 and analysis 101, order 2 yields 3 * (6 + 1) = 21 unknowns.
        const int64_t terms = (order + 1) * (order + 2) / 2;
        const int64_t count = taylor_dof_multiplier(MOD_MANAGEMENT::ANALYSIS_TYPE) * (terms + r);
        node.N_DOF_NODE = static_cast<int32_t>(count);
        break;
    }
    case 2:
    case 12: {
        int32_t count = 0;
        // r is added once per section node, not once per node: four section nodes of 3 unknowns
        // with r = 1 give 16.
        for (long s = node.S_NODE.lbound(); s <= node.S_NODE.ubound(); ++s) count += r + node.S_NODE(s).DOF_COUNT;
        node.N_DOF_NODE = count;
        break;
    }
    default: break; // codes 3, 4, 13, 14: no unknowns
    }
}

void S_PROCEDURE_DOFSET(int32_t e, int32_t n, int32_t row) {
    using namespace MOD_DATA;
    ELEM_INFO_TYPE& el = ELEM_INFO(e);
    // In the listed analyses, a kind above 10 adds 3 to the count and 10 to the set code.
    const bool six = el.NODE(n).KIND > 10;
    // Unlisted analyses keep these values even for kinds above 10.
    int32_t count = 3;
    int32_t set = 1;
    switch (MOD_MANAGEMENT::ANALYSIS_TYPE) {
    case 101:
    case 103:
    case 106:
    case 165:
    case 166:
    case 167:
        count = six ? 6 : 3;
        set = six ? 11 : 1;
        break;
    case 111:
    case 113:
        count = six ? 7 : 4;
        set = six ? 12 : 2;
        break;
    case 121:
    case 123:
        count = six ? 7 : 4;
        set = six ? 13 : 3;
        break;
    case 131:
    case 133:
        count = six ? 8 : 5;
        set = six ? 14 : 4;
        break;
    case 151:
        count = six ? 7 : 4;
        set = six ? 17 : 7;
        break;
    case 161:
        count = six ? 7 : 4;
        set = six ? 15 : 5;
        break;
    case 171:
        count = six ? 8 : 5;
        set = six ? 16 : 6;
        break;
    default: break; // three displacements (107 included, matching its section nodes)
    }
    el.ASSEMBLY_INFO(row, assembly_column::kUnknowns) = count;
    el.ASSEMBLY_INFO(row, assembly_column::kDofSet) = set;
}

} // namespace zuno
