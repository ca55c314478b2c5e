// The frame tests of neighbouring elements (see merge_rules.hpp).
#include "struct/merge_rules.hpp"

#include <algorithm>
#include <cmath>

#include "mod/mod_2d_te.hpp"

namespace zuno {

namespace {

/// The squared distance of the entries of frames a and b: 8 sin^2(angle / 2)
/// for the angle of the turn between them.
double frame_distance2(const MOD_MATH::Mat3& a, const MOD_MATH::Mat3& b) {
    double sum = 0.0;
    for (int r = 1; r <= 3; ++r)
        for (int s = 1; s <= 3; ++s) {
            const double d = a(r, s) - b(r, s);
            sum += d * d;
        }
    return sum;
}

/// The squared distance of two frames kMemberAngle apart: 8 sin^2(a / 2) =
/// 2 a^2 (1 - a^2 / 12 + ...), to 1e-9 of itself at that angle.
constexpr double kMemberDistance2 = 2.0 * kMemberAngle * kMemberAngle;

} // namespace

bool frames_agree(const MOD_MATH::Mat3& a, const MOD_MATH::Mat3& b, double tolerance) {
    double sum = 0.0;
    for (int r = 1; r <= 3; ++r)
        for (int s = 1; s <= 3; ++s) sum += std::fabs(a(r, s) - b(r, s));
    return sum < tolerance;
}

bool one_member_frames(const MOD_MATH::Mat3& a, const MOD_MATH::Mat3& b) {
    return frame_distance2(a, b) < kMemberDistance2;
}

bool member_axis_signs(const MOD_MATH::Mat3& a, const MOD_MATH::Mat3& b, AxisSigns& s) {
    static constexpr AxisSigns kTurns[4] = {{1, 1, 1}, {-1, -1, 1}, {-1, 1, -1}, {1, -1, -1}};
    for (const AxisSigns& t : kTurns) {
        MOD_MATH::Mat3 c = b;
        const int8_t sign[3] = {t.x, t.y, t.z};
        for (int r = 1; r <= 3; ++r)
            for (int q = 1; q <= 3; ++q) c(r, q) *= sign[r - 1];
        if (one_member_frames(a, c)) {
            s = t;
            return true;
        }
    }
    return false;
}

int term_sign(const AxisSigns& s, int32_t term) {
    const int32_t i = MOD_2D_TE::TE_EXP(term, 1), j = MOD_2D_TE::TE_EXP(term, 2);
    return ((s.x < 0 && i % 2 != 0) != (s.z < 0 && j % 2 != 0)) ? -1 : 1;
}

} // namespace zuno
