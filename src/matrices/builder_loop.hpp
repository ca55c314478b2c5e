#pragma once
// Pieces of the loop that every matrix and load builder runs: the element
// family of a type code, the element integrator chosen by family and locking
// option, and the table of unknown blocks of an element (the first global
// unknown of every node, section element and local term, with the positions
// of the wanted DOF codes in the block).
#include <cstdint>
#include <span>
#include <vector>

#include "integ/integration.hpp"

namespace zuno::builder {

enum class Family { OTHER, BEAM, PLATE, SOLID };

/// Beams 101-103, plates 201-205, solids 301-306; any other code is OTHER.
Family family_of(int32_t type);

/// The locking option of the family (LOCK_1D, LOCK_2D, LOCK_3D).
LockOption family_option(Family fam);

/// Runs the element integrator of the current element IE: the plain one of
/// the family under NONE, REDI, SELI, the MITC one under MITC, none otherwise.
void element_integrator(Family fam, LockOption opt);

/// Section elements the loop visits: a solid has no expansion, so only its
/// first (point) section element; the others all of them.
int32_t loop_sections(Family fam, int32_t n_elem_sec);

/// Unknown block of one local term of one node on one section element: the
/// first global unknown and the positions (1..10) of the wanted DOF codes.
struct Block {
    int32_t base = 0;
    int32_t pos[4] = {0, 0, 0, 0};
    /// Global unknown of wanted code number k (0-based in the code list).
    int32_t dof(int k) const { return base + pos[k] - 1; }
};

/// Blocks of every (section element, node, local term) of one element.
struct BlockTable {
    std::vector<int32_t> count;  ///< [(ise-1) nn + (n-1)]: local terms
    std::vector<int32_t> offset; ///< start of the node's blocks in `blocks`
    std::vector<Block> blocks;

    /// Fills the table of element ie (nn nodes, nse section elements) with
    /// the positions of up to four wanted DOF codes (default: ux, uy, uz).
    /// A wanted code missing from a block's layout stops the run.
    void build(int32_t ie, int32_t nn, int32_t nse, std::span<const int32_t> codes = kDisplacements);
    /// The blocks of node n on section element ise; m receives their count.
    const Block* node_blocks(int32_t ise, int32_t nn, int32_t n, int32_t& m) const;

    static constexpr int32_t kDisplacementCodes[3] = {1, 2, 3};
    static constexpr std::span<const int32_t> kDisplacements{kDisplacementCodes, 3};
};

} // namespace zuno::builder
