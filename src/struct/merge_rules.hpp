#pragma once
// When neighbouring elements share what they carry at a point: the merge
// distance of assembly nodes and the frame test that decides whether the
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
/// to less than this.
inline constexpr double kFrameTolerance = 1.0e-6;
/// The same for the terms of two Taylor beam nodes: frames that differ by
/// the rounding of coordinates written to seven significant digits or more
/// (angles up to about 3e-5) agree, their terms shared as those of one
/// member, which leaves a misfit of that order.
inline constexpr double kBeamFrameTolerance = 1.0e-4;

/// True when the frames a and b (rows the local axes) agree to `tolerance`,
/// the sum of the absolute differences of their entries.
bool frames_agree(const MOD_MATH::Mat3& a, const MOD_MATH::Mat3& b, double tolerance = kFrameTolerance);

/// True when the frames of elements ec and e agree (kFrameTolerance).
bool element_frames_agree(int32_t ec, int32_t e);

} // namespace zuno
