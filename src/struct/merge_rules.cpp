// The frame test of neighbouring elements (see merge_rules.hpp).
#include "struct/merge_rules.hpp"

#include <cmath>

#include "mod/mod_data.hpp"

namespace zuno {

bool frames_agree(const MOD_MATH::Mat3& a, const MOD_MATH::Mat3& b, double tolerance) {
    double sum = 0.0;
    for (int r = 1; r <= 3; ++r)
        for (int s = 1; s <= 3; ++s) sum += std::fabs(a(r, s) - b(r, s));
    return sum < tolerance;
}

bool element_frames_agree(int32_t ec, int32_t e) {
    return frames_agree(MOD_DATA::ELEM_INFO(ec).ROT_LOC, MOD_DATA::ELEM_INFO(e).ROT_LOC);
}

} // namespace zuno
