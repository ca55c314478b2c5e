#pragma once
// Joints of beam members: where they are and what meets there. Where beam
// members whose element frames differ meet at a point (a corner of a frame,
// a member that turns at a node, two elements of one line written in
// opposite directions), or where a Taylor member and a Lagrange (LE) member
// meet, the members share only what the numbering gives them in common (the
// Taylor members their term 1, the Lagrange members the section nodes that
// happen to coincide). The joint carries the rest of what a rigid joint of
// a frame carries: the same displacement of the joint point and the same
// rotation of the section, for every member there, while each member keeps
// the deformation of its own section (its warping included).
//
// Each member at the joint is one side: the element nodes of one member
// there that share their unknowns, the first of them (in element order)
// the one whose blocks the stiffness build gathers. The first side (in
// element order) is the joint's reference. The joints are found once the
// global nodes stand (find_beam_joints); the ties that hold every other
// side's rigid motion to the reference's (matrices/joint_ties.hpp) are
// handed the joints and their sides as they are found here.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mod/mod_math.hpp"

namespace BEAM_JOINTS {

/// What the nodes of a side carry across the section.
enum class SideKind : int8_t {
    CLASSICAL, ///< Taylor terms of a classical node (orders -1 and 0): the section does not twist
    TAYLOR,    ///< Taylor terms of a refined node (order 1 and up)
    LAGRANGE   ///< the nodes of a section mesh (LE)
};

/// One member's side of a joint: the first element (in element order) whose
/// node at the joint carries the side's unknowns, that element node, and the
/// global node of each of its terms (Taylor terms or section nodes).
struct Side {
    int32_t element = 0;
    int32_t node = 0;
    SideKind kind = SideKind::TAYLOR;
    std::vector<int32_t> global_nodes;
    /// The element's frame: global components to local ones, rows the local axes.
    MOD_MATH::Mat3 frame;
    /// Per term: the weights w_t of the section's rigid functions 1, x', z'
    /// on it, Sum_t w_t F_t = (1, x', z') (a Taylor side: its terms 1, x', z'
    /// themselves; an LE side: 1 and the coordinates of each section node).
    std::vector<std::array<double, 3>> rigid_weights;
};

/// One joint: its point and its sides (SIDES[first .. first + count - 1]),
/// the reference first.
struct Joint {
    MOD_MATH::Vec3 point;
    int32_t first = 0;
    int32_t count = 0;
};

/// The joints of the model and their sides, in the order of their reference
/// sides' elements.
inline std::vector<Joint> JOINTS;
inline std::vector<Side> SIDES;

/// Clears the joints (a new model).
void reset();

} // namespace BEAM_JOINTS

namespace zuno {

/// The points that coincide, grouped: each point joins the earliest group
/// whose first point lies within the merge distance of it, or else starts a
/// group of its own; per point, its group (0, 1, ... in the order of their
/// first points). A point whose coordinates are not finite meets nothing.
std::vector<int32_t> coincident_groups(const std::vector<MOD_MATH::Vec3>& points);

/// Finds the joints of the model's beam members from the element records
/// and their global nodes (ELEM_INFO, GLB_NODE): the points where element
/// nodes of beams lie within the merge distance of each other and belong to
/// members whose unknowns differ there, joined where the members' frames
/// differ or a Taylor and an LE node meet (members of one frame and LE
/// sections share what their coincident section nodes share, and nothing
/// more).
void find_beam_joints();

/// Where global node g is a term or section node of a side of a joint: the
/// words that say so in a diagnosis (", A SECTION NODE OF ELEMENT 12 AT THE
/// BEAM JOINT AT X, Y, Z = ..."); empty elsewhere.
std::string beam_joint_note(int32_t g);

} // namespace zuno
