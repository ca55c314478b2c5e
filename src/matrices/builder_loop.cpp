// Shared pieces of the matrix and load builders' element loop.
#include "matrices/builder_loop.hpp"

#include <algorithm>

#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "support/array.hpp"

namespace zuno::builder {

Family family_of(int32_t type) {
    if (type >= 101 && type <= 103) return Family::BEAM;
    if (type >= 201 && type <= 205) return Family::PLATE;
    if (type >= 301 && type <= 306) return Family::SOLID;
    return Family::OTHER;
}

LockOption family_option(Family fam) {
    switch (fam) {
    case Family::BEAM: return lock_option(MOD_MANAGEMENT::LOCK_1D);
    case Family::PLATE: return lock_option(MOD_MANAGEMENT::LOCK_2D);
    case Family::SOLID: return lock_option(MOD_MANAGEMENT::LOCK_3D);
    case Family::OTHER: break;
    }
    return LockOption::OTHER;
}

void element_integrator(Family fam, LockOption opt) {
    const bool plain = opt == LockOption::NONE || opt == LockOption::REDI || opt == LockOption::SELI;
    switch (fam) {
    case Family::BEAM:
        if (plain) FEM_INTEGRATION_1D();
        else if (opt == LockOption::MITC) FEM_INTEGRATION_1D_MITC();
        break;
    case Family::PLATE:
        if (plain) FEM_INTEGRATION_2D();
        else if (opt == LockOption::MITC) FEM_INTEGRATION_2D_MITC();
        break;
    case Family::SOLID:
        if (plain) FEM_INTEGRATION_3D();
        else if (opt == LockOption::MITC) FEM_INTEGRATION_3D_MITC();
        break;
    case Family::OTHER: break;
    }
}

int32_t loop_sections(Family fam, int32_t n_elem_sec) {
    return fam == Family::SOLID ? std::min(n_elem_sec, 1) : n_elem_sec;
}

void BlockTable::build(int32_t ie, int32_t nn, int32_t nse, std::span<const int32_t> codes) {
    using namespace MOD_DATA;
    const int32_t nc = static_cast<int32_t>(std::min<std::size_t>(codes.size(), 4));
    const std::size_t slots = static_cast<std::size_t>(std::max(nn, 0)) * static_cast<std::size_t>(std::max(nse, 0));
    count.assign(slots, 0);
    offset.assign(slots, 0);
    blocks.clear();
    const ELEMENT_ASB_TYPE& asb = ELEMENT_ASB(ie);
    for (int32_t ise = 1; ise <= nse; ++ise)
        for (int32_t n = 1; n <= nn; ++n) {
            const std::size_t k =
                static_cast<std::size_t>(ise - 1) * static_cast<std::size_t>(nn) + static_cast<std::size_t>(n - 1);
            int32_t m = 0;
            MAX_EXP_INDEX(ie, n, ise, m);
            count[k] = m;
            offset[k] = static_cast<int32_t>(blocks.size());
            const I_INDEX_TYPE& node_blocks = asb.I_INDEX(n);
            for (int32_t t = 1; t <= m; ++t) {
                int32_t own = 0;
                TS_INDEX(ie, n, ise, t, own);
                Block b;
                // The first unknown is taken before the position lookup, which
                // turns the term of a Taylor node into 1.
                b.base = node_blocks.TAU_INDEX(own).DOF_FIRST;
                NUC_POSITION(ie, n, own, nc, codes.first(static_cast<std::size_t>(nc)),
                             std::span<int32_t>(b.pos, static_cast<std::size_t>(nc)));
                blocks.push_back(b);
            }
        }
}

const Block* BlockTable::node_blocks(int32_t ise, int32_t nn, int32_t n, int32_t& m) const {
    const std::size_t k =
        static_cast<std::size_t>(ise - 1) * static_cast<std::size_t>(nn) + static_cast<std::size_t>(n - 1);
    m = count[k];
    return blocks.data() + offset[k];
}

} // namespace zuno::builder
