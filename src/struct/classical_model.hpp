#pragma once
// The kinematic tie of the classical beam and plate models (Taylor order
// values -1 and 0): which terms of which nodes it holds, how, and the
// components it leaves out of an element whose frame is turned off the
// global axes.
//
// A classical beam node keeps its section rigid in its own plane: of its two
// linear terms (x', z') only the axial component y' moves, so the x' and z'
// components of terms 2 and 3 are tied to zero. A classical plate node keeps
// its thickness: the normal component z' of its thickness-linear term 2 is
// tied to zero. Where the tied components are global components (a beam
// along a global axis, a plate in a coordinate plane, to rounding) a penalty of 1e21 on
// their diagonal holds them exactly. Elsewhere they are not global
// components and a penalty that large would drown the element's stiffness in
// rounding once turned to the global axes; there the tie is eliminated
// instead: the element's matrices and loads leave the tied components out, and
// those components keep a stiffness of the element's own size on their
// diagonal, so that the matrix stays regular and they stay at zero.
//
// On a curved or folded plate mesh a node where plates whose normals differ
// meet writes its term z along its fibre, and each plate takes that term
// onto its own normal by a map that carries the fibre onto the normal: the
// normal component each plate ties is the node's component along the fibre,
// one tie that all the plates there share. The plates' ties, eliminated in
// each element before its matrix is taken onto the node's terms, hold that
// component alone; only where the fibre is a global axis, and so the
// plate's normal, does the penalty hold it.
#include <cstdint>

#include "mod/element_types.hpp"
#include "mod/mod_math.hpp"

namespace zuno {

/// True when element node `node` of element `e` is a Taylor node whose order
/// value (column 6 of STRUCT_NODES) is below 1: a classical beam or plate node.
bool classical_node(int32_t e, int32_t node);

/// How the classical model holds one Taylor term of one element node.
enum class SectionTie : int8_t {
    NONE,      ///< not a tied term: no classical node, or a term the tie leaves free
    PENALTY,   ///< tied components along global axes: the 1e21 penalty on their diagonal
    ELIMINATED ///< tied components off the global axes: left out of the element
};

/// Whether the components that the classical model of family `fam` ties are
/// global components in the element frame `frame` (local components to
/// global ones, columns the local axes): a beam's axis y' or a plate's normal
/// z' along a global axis (to rounding: its two other components at most
/// 1e-12).
bool ties_along_axes(ElementFamily fam, const MOD_MATH::Mat3& frame);

/// The tie of term `term` of element node `node` of element `e` (beams and
/// plates; NONE for solids and other types). A plate node with a fibre off
/// the global axes is ELIMINATED whatever the element's normal.
SectionTie section_tie(int32_t e, int32_t node, int32_t term);

/// True when term `term` of a classical node of family `fam` has components
/// the model ties: beam terms 2 and 3, plate term 2.
bool tied_term(ElementFamily fam, int32_t term);

/// True when local axis `axis` (1 = x', 2 = y', 3 = z') of a tied term of
/// family `fam` is tied: x' and z' for beams, z' for plates.
bool tied_axis(ElementFamily fam, int axis);

/// The global vector u, a value of a tied term of element node `node` of
/// element `e`, without the components that the node ties: those of
/// free_components in the element's frame, or for a plate node with a fibre
/// the component along the fibre.
MOD_MATH::Vec3 free_node_components(int32_t e, int32_t node, const MOD_MATH::Vec3& u);

/// The global vector u with the components that the classical model of
/// family `fam` ties in the element frame `frame` removed: a beam keeps its
/// component along y', a plate loses its component along z'.
MOD_MATH::Vec3 free_components(ElementFamily fam, const MOD_MATH::Mat3& frame, const MOD_MATH::Vec3& u);

} // namespace zuno
