#pragma once
// The ties of the joints of beam members in the stiffness (the joints and
// their sides as struct/beam_joints.hpp finds them). A side's rigid motion
// at the joint point is
//   - for a Taylor node: the displacement of term 1 and the rotation of its
//     linear terms u2 (x') and u3 (z'), z' (y'.u2) - x' (y'.u3) + y' (x'.u3 -
//     z'.u2) / 2 (the twist, the last part, only where the section twists:
//     a classical section, orders -1 and 0, holds it at zero); its terms of
//     degree two and up are held to no rigid motion of their own;
//   - for an LE node: the rigid motion nearest to the displacement of its
//     section nodes over the section (their mean and their rotation about
//     the centroid, from the moments of the section's shape functions),
//     carried to the joint point.
// Every side's rigid motion but the reference's is tied to the reference's
// by penalties on their unknowns, 1e4 times the stiffness of the softer
// side against the motion held (1e7 for a joint of classical members
// alone): their flexibility is about 1e-5 of the members', and what they
// add to a diagonal stays far below the ratio of diagonal to pivot (1e11)
// at which the factorisations' pivot test sees a mechanism.
//
// A tie is the penalty C' W C of the rows C of the tied motions (side
// against reference) and their weights W. Where a side is an LE section,
// every row of C holds all its section nodes and C' W C couples each of
// them with every other and with the reference's: a dense block that grows
// as the square of the section's nodes. An analysis whose solver takes the
// ties apart (MOD_MATRICES::TIE_PART beside the stiffness, solved through
// multipliers) gets the ties of such joints that way; every other tie, and
// every analysis that takes them in the entries, gets the penalty itself.
//
// The stiffness build hands each side's section integrals to JointTies over
// the visits of the side's own block and adds the ties after its element
// loop.
#include <array>
#include <cstdint>
#include <vector>

#include "mod/mod_math.hpp"
#include "mod/mod_matrices.hpp"
#include "struct/beam_joints.hpp"

namespace zuno {

/// The ties of the beam joints of one stiffness build. The builder asks
/// side_at() for the element nodes it visits, hands over every visit of a
/// side's own block (its node with itself) through gather(), and calls
/// add_ties() after its element loop: the ties then go into the open row
/// store on the calling thread, joint after joint, the same for every
/// number of threads the loop ran on. gather() writes only the side it
/// names, so that threads visiting different elements may call it at once.
class JointTies {
public:
    /// The ties of `joints`, whose sides are `sides` (Not owned: both outlive
    /// the ties).
    JointTies(const std::vector<BEAM_JOINTS::Joint>& joints, const std::vector<BEAM_JOINTS::Side>& sides);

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
    /// Adds every joint's ties into the open row store; with `apart`, the
    /// ties that hold a joint's sides to its reference go there instead for
    /// every joint with an LE side, as rows of C and their weights (one group
    /// a joint, or joints that share a fixing unknown, with the unknowns
    /// that fix its sides' rigid motions: three section nodes of an LE side
    /// far apart, the terms 1 to 3 of a Taylor side); what a refined Taylor
    /// side holds of its own terms stays in the store.
    void add_ties(MOD_MATRICES::TIE_PART* apart = nullptr);

    /// What the visits of one side gave.
    struct Gathered {
        bool seen = false;
        std::vector<std::array<int32_t, 3>> dof;   ///< per term: its unknowns
        std::vector<std::array<double, 3>> moment; ///< per term t: the integrals of F_t, x' F_t, z' F_t
        double stretch[3] = {0.0, 0.0, 0.0}; ///< the rigid translation's stiffness on the block, per element axis
        double bend_x = 0.0, bend_z = 0.0;   ///< the rigid rotations' bending stiffness on the block
    };

private:
    const std::vector<BEAM_JOINTS::Joint>& joints_; // Not owned
    const std::vector<BEAM_JOINTS::Side>& sides_;   // Not owned
    std::vector<Gathered> gathered_;
    std::vector<std::array<int32_t, 3>> lookup_; ///< (element, node, side), sorted
};

} // namespace zuno
