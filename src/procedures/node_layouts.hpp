#pragma once
// Node unknown layouts per analysis: the unknowns of a section node, the
// unknown count of an element node and the unknown set of a Taylor assembly
// node, chosen by the analysis number and the node kinematics code.
#include <cstdint>

#include "struct/input_processing.hpp"

namespace zuno {

/// Gives section node `s` of element node `n` of element `e` its unknowns
/// (DOF_COUNT, DOF_KIND, DOF_CODE) under the current analysis.
void S_PROCEDURE_NODE(int32_t e, int32_t n, int32_t s);
/// Sets the unknown count of element node `n` of element `e`; `r` is the
/// extra count per Taylor term or section node (3 for codes above 10).
void S_PROCEDURE_NODE_DOF(int32_t e, int32_t n, int32_t r);
/// Writes columns 9 (unknowns) and 10 (DOF-set code) of row `row` of the
/// ASSEMBLY_INFO of element `e`, a Taylor term of element node `n`.
void S_PROCEDURE_DOFSET(int32_t e, int32_t n, int32_t row);

/// Node-kind rule of each analysis: three unknowns (codes 1..3, kind 1), or
/// six (codes 1..6, kind 11) when the element node's code is above 10.
void PROCEDURE_101_NODES(int32_t e, int32_t n, int32_t s);
void PROCEDURE_103_NODES(int32_t e, int32_t n, int32_t s);
void PROCEDURE_104_NODES(int32_t e, int32_t n, int32_t s);
void PROCEDURE_106_NODES(int32_t e, int32_t n, int32_t s);
void PROCEDURE_107_NODES(int32_t e, int32_t n, int32_t s);
void PROCEDURE_108_NODES(int32_t e, int32_t n, int32_t s);
void PROCEDURE_109_NODES(int32_t e, int32_t n, int32_t s);
void PROCEDURE_117_NODES(int32_t e, int32_t n, int32_t s);
void PROCEDURE_118_NODES(int32_t e, int32_t n, int32_t s);
void PROCEDURE_165_NODES(int32_t e, int32_t n, int32_t s);
void PROCEDURE_166_NODES(int32_t e, int32_t n, int32_t s);
void PROCEDURE_167_NODES(int32_t e, int32_t n, int32_t s);
void PROCEDURE_199_NODES(int32_t e, int32_t n, int32_t s);
void PROCEDURE_503_NODES(int32_t e, int32_t n, int32_t s);

/// The per-analysis layout routines write their trace line once per
/// preprocessing pass, not once per section node; this starts a new pass.
void reset_node_layout_traces();

/// The node-layout rule of the current analysis, as preprocessing takes it:
/// S_PROCEDURE_NODE, S_PROCEDURE_NODE_DOF, S_PROCEDURE_DOFSET and the start of
/// a pass of their trace lines.
NodeLayoutRule node_layout_rule();

/// Multiplier of a Taylor node's unknown count under `analysis`: the number of
/// unknowns of a code-1 Taylor assembly node.
int32_t taylor_dof_multiplier(int32_t analysis);

} // namespace zuno
