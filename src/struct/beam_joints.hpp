#pragma once
// Joints of beam members. Where beam members whose element frames differ meet
// at a point (a corner of a frame, a member that turns at a node, two elements
// of one line written in opposite directions), or where a Taylor member and a
// Lagrange (LE) member meet, the members share only what the numbering gives
// them in common (the Taylor members their term 1, the Lagrange members the
// section nodes that happen to coincide). The joint carries the rest of what
// a rigid joint of a frame carries: the same displacement of the joint point
// and the same rotation of the section, for every member there, while each
// member keeps the deformation of its own section (its warping included).
//
// Each member at the joint is one side. A side's rigid motion at the joint
// point is
//   - for a Taylor node: the displacement of term 1 and the rotation of its
//     linear terms u2 (x') and u3 (z'), z' (y'.u2) - x' (y'.u3) + y' (x'.u3 -
//     z'.u2) / 2 (the twist, the last part, only where the section twists:
//     a classical section, orders -1 and 0, holds it at zero); its terms of
//     degree two and up are held to no rigid motion of their own;
//   - for an LE node: the rigid motion nearest to the displacement of its
//     section nodes over the section (their mean and their rotation about
//     the centroid, from the moments of the section's shape functions),
//     carried to the joint point.
// The first side (in element order) is the joint's reference; every other
// side's rigid motion is tied to it by penalties on their unknowns, 1e4
// times the stiffness of the softer side against the motion held (1e7 for
// a joint of classical members alone): their flexibility is about 1e-5 of
// the members', and what they add to a diagonal stays far below the ratio
// of diagonal to pivot (1e11) at which the factorisations' pivot test sees
// a mechanism.
//
// The joints are found once the global nodes stand (find_beam_joints); the
// stiffness build hands each side's section integrals to JointTies over the
// visits of the side's own block and adds the ties after its element loop.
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

/// The ties of the beam joints of one stiffness build. The builder asks
/// side_at() for the element nodes it visits, hands over every visit of a
/// side's own block (its node with itself) through gather(), and calls
/// add_ties() after its element loop: the ties then go into the open row
/// store on the calling thread, joint after joint, the same for every
/// number of threads the loop ran on. gather() writes only the side it
/// names, so that threads visiting different elements may call it at once.
class JointTies {
public:
    /// The ties of the joints of BEAM_JOINTS.
    JointTies();

    /// The side whose gathered element node is node `node` of element `e`
    /// (-1 for none).
    int32_t side_at(int32_t e, int32_t node) const;
    /// Clears what was gathered for side `side` (the element's visits start).
    void begin_side(int32_t side);
    /// One visit of the side's own block: f00 the section integral of the
    /// product of the expansion functions of its terms `tau` and `s` over a
    /// section element, G0 the coefficient matrix of that integral in the
    /// nucleus (element axes; its diagonal scales the ties), `dof` the global
    /// unknowns of the components x, y, z of term `tau`.
    void gather(int32_t side, int32_t tau, int32_t s, double f00, const MOD_MATH::Mat3& G0, const int32_t (&dof)[3]);
    /// Adds every joint's ties into the open row store.
    void add_ties();

    /// What the visits of one side gave.
    struct Gathered {
        bool seen = false;
        std::vector<std::array<int32_t, 3>> dof;   ///< per term: its unknowns
        std::vector<std::array<double, 3>> moment; ///< per term t: the integrals of F_t, x' F_t, z' F_t
        double stretch[3] = {0.0, 0.0, 0.0}; ///< the rigid translation's stiffness on the block, per element axis
        double bend_x = 0.0, bend_z = 0.0;   ///< the rigid rotations' bending stiffness on the block
    };

private:
    /// The weights of the section's rigid functions 1, x', z' on each term
    /// of each side: Sum_t w_t F_t = (1, x', z').
    std::vector<std::vector<std::array<double, 3>>> weights_;
    std::vector<Gathered> gathered_;
    std::vector<std::array<int32_t, 3>> lookup_; ///< (element, node, side), sorted
};

} // namespace zuno
