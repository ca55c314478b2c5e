#pragma once
// Mass matrix: the builder that adds the consistent mass of every element into
// the open row store, its 3x3 nucleus, and the conversion of the row store
// into M_MAT.
namespace zuno::builder {
struct Visit;
} // namespace zuno::builder

namespace zuno {

/// Adds the consistent mass of every element into the open row store, with
/// its trace and progress lines.
void M_MATRIX();

/// Mass nucleus of one visit (IE, I, J, TAU, S, ILAM) into M_UU:
/// rho F00(TAU, S) N00(I, J) on the diagonal (beams: section set times axis
/// set; plates: thickness set times mid-surface set; solids: N00 alone),
/// turned by the element frame (R h I R^T = h I for a rotation).
void M_NUC(const builder::Visit& v);

/// Converts the row store into M_MAT and prints its two statistics lines.
void M_MAT_ASSEMBLY();

} // namespace zuno
