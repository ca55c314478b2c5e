#pragma once
// How far a beam element's section lies from its axis. A Taylor expansion's
// terms are powers of the section coordinates measured from the axis: over a
// section far from the axis, against its own size, the terms of degree two
// and up are nearly proportional to one another and lose their pivots in the
// factorisation, which then reads as a mechanism.
#include <cstdint>

namespace zuno {

/// A section whose centre lies this many times its size off the axis is far
/// from it: the terms x'^i z'^j of degree n over it differ from a multiple of
/// one another by about (size / distance)^n.
inline constexpr double kFarSection = 10.0;

/// The offset of the section of beam element e from its axis: the distance
/// of the centre of its section nodes from x' = z' = 0 and that distance
/// over the section's size (its larger extent along x' or z'). False for an
/// element that is not a beam or has no section of two nodes or more.
bool section_offset(int32_t e, double& distance, double& ratio);

} // namespace zuno
