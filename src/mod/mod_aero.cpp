// Aerodynamic records of the beam cross-sections.
#include "mod/mod_aero.hpp"

namespace MOD_AERO {

// Both numbers are 1-based and checked before use. The pointer refers into ELE itself, so it must
// not be kept across reset().
const S_ELE_TYPE* record(int32_t ie, int32_t ise) {
    if (!ELE.allocated() || ie < 1 || ie > ELE.size(1)) return nullptr;
    const auto& s = ELE(ie).S_ELE;
    if (!s.allocated() || ise < 1 || ise > s.size(1)) return nullptr;
    return &s(ise);
}

bool element_loaded(int32_t ie) {
    if (!ELE.allocated() || ie < 1 || ie > ELE.size(1)) return false;
    const auto& s = ELE(ie).S_ELE;
    if (!s.allocated()) return false;
    // An allocated but empty list runs no pass and counts as not loaded.
    for (long k = 1; k <= s.size(1); ++k)
        if (s(k).LOADED) return true;
    return false;
}

void reset() { ELE.deallocate(); }

} // namespace MOD_AERO
