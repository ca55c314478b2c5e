// The frame tests of neighbouring elements (see merge_rules.hpp).
#include "struct/merge_rules.hpp"

#include <algorithm>
#include <cmath>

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

} // namespace zuno
