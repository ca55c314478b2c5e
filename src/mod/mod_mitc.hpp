#pragma once
// MITC tying points and assumed-strain interpolation functions of beams
// (types 101-103), plates (201, 202) and solids (301-303).
#include <cstdint>

#include "support/fixed_array.hpp"

namespace MOD_MITC {

using V4 = zuno::FixedVec<4>;
/// Plate tying coordinates (point 1..6, group 1..3, coordinate 1 = XI, 2 = ETA).
using TPM2 = zuno::FixedArr3<6, 3, 2>;
/// Plate interpolation functions (point 1..6, group 1..3).
using M2 = zuno::FixedMat<6, 3>;
/// Solid tying coordinates (point 1..12, group 1..3, coordinate XI, ETA, NU).
using TPM3 = zuno::FixedArr3<12, 3, 3>;
/// Solid interpolation functions (point 1..12, group 1..3).
using M3 = zuno::FixedMat<12, 3>;

/// 1/sqrt(3) and sqrt(3/5).
inline constexpr double A_TP = 0.5773502691896258;
inline constexpr double B_TP = 0.7745966692414834;

/// Beam assumed-strain functions through the points of the (n-1)-point Gauss rule.
V4 ONE_MITC_0(int32_t type, double XI);
/// Plate tying points; zeros for types other than 201 and 202.
TPM2 TWO_MITC_TPM(int32_t type);
/// Plate interpolation functions; zeros for types other than 201 and 202.
M2 TWO_MITC_0(int32_t type, double XI, double ETA);
/// Solid tying points (the eight points (+-a, +-a, +-a) for 302, 303; the centre for 301).
TPM3 THREE_MITC_TPM(int32_t type);
/// Solid interpolation functions: 1 at their own tying point, 0 at the others.
M3 THREE_MITC_0(int32_t type, double XI, double ETA, double NU);

} // namespace MOD_MITC
