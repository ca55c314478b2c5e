#pragma once
// Reader of the nonlinear-solution parameter file.

#include <cfloat>
#include <string_view>

namespace zuno {

/// Smallest TOLL of NL_INFO.dat: the relative precision of double precision.
inline constexpr double kMinTolerance = DBL_EPSILON;
/// Largest arc_opt of NL_INFO.dat (arc-length method): with at least two
/// iterations per step the arc length then grows less than tenfold a step.
inline constexpr int kMaxArcOpt = 20;

/// Reads the ten settings of NL_INFO.dat (analysis 108); the file stays
/// connected to unit 50. Stops at a TOLL outside kMinTolerance to below 1,
/// an arc_opt of the arc-length method outside 1 to kMaxArcOpt, a post-step
/// stride below 1.
void READ_INPUT_GNL();
/// The line of NL_INFO.dat that the last READ_INPUT_GNL read `setting` from
/// (a name of the file's table: "SOLVTEC", "NLSTEP", ..., "post_step"); 0
/// for a setting it did not read.
long nl_info_line(std::string_view setting);

} // namespace zuno
