#pragma once
// When neighbouring elements share what they carry at a point: the merge
// distance of assembly nodes and the frame tests that decide whether the
// Taylor terms of two elements mean the same (and so whether beam members
// that meet are one member or a joint). The preprocessing's global node
// table and the joints of beam members both ask here.
#include <cstdint>

#include "mod/mod_math.hpp"

namespace zuno {

/// Coincidence of assembly nodes: squared distance strictly below this.
inline constexpr double kMergeDistance2 = 1.0e-9;
/// Taylor terms from this one on merge only between agreeing element frames.
inline constexpr int32_t kFrameTestTerm = 4;
/// Two frames agree when the absolute differences of their nine entries sum
/// to less than this (plates, and beams with plates).
inline constexpr double kFrameTolerance = 1.0e-6;
/// Beam elements whose frames differ by a turn of less than this angle
/// (radians, about 6 seconds of arc) are one member's, whatever their
/// kinematics (Taylor, classical or LE) and however the whole frame is
/// turned in space: frames that differ by the rounding of coordinates
/// written to seven significant digits or more. Their terms are shared as
/// those of one member, which leaves a misfit of that order; a kink larger
/// than this is a joint.
inline constexpr double kMemberAngle = 3.0e-5;

/// True when the frames a and b (rows the local axes) agree to `tolerance`,
/// the sum of the absolute differences of their entries.
bool frames_agree(const MOD_MATH::Mat3& a, const MOD_MATH::Mat3& b, double tolerance = kFrameTolerance);

/// True when beam elements of frames a and b are one member's: the angle
/// between their frames below kMemberAngle.
bool one_member_frames(const MOD_MATH::Mat3& a, const MOD_MATH::Mat3& b);

/// The signs of the local axes x', y', z' of one frame against another's.
struct AxisSigns {
    int8_t x = 1, y = 1, z = 1;
};

/// The signs s for which beam elements of frames a and b are one member's
/// once b's local axes are taken with those signs (one_member_frames of a
/// and s b): (1, 1, 1), or a turn by half a turn that maps the section's
/// Taylor terms onto themselves up to sign, the member written the other
/// way (-1, -1, 1), its section turned about its axis (-1, 1, -1), or both
/// (1, -1, -1). False where the frames really differ.
bool member_axis_signs(const MOD_MATH::Mat3& a, const MOD_MATH::Mat3& b, AxisSigns& s);

/// The sign of Taylor term `term` of a beam section, x'^i z'^j, between
/// frames whose axes have the signs s: s.x^i s.z^j.
int term_sign(const AxisSigns& s, int32_t term);

} // namespace zuno
