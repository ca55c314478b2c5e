#pragma once
// One-dimensional Gauss-Legendre rules of 1 to 20 points on [-1, 1], each rule
// stored in its own fixed point order (callers address points by number).
#include <cstdint>

namespace MOD_GAUSS {

/// GAUSS_POINT[N-1][I-1]: abscissa of point I of the N-point rule (0 for I > N).
extern const double GAUSS_POINT[20][20];
/// GAUSS_WEIGHT[N-1][I-1]: weight of the same point (0 for I > N).
extern const double GAUSS_WEIGHT[20][20];

/// Largest number of points of a stored rule.
inline constexpr int MAX_GAUSS = 20;

/// Stops the run: a rule or point outside the stored tables was asked for.
[[noreturn]] void gauss_range_fail(int32_t N, int32_t I);

/// Abscissa of point I of the N-point rule; N and I in 1..20, 0 for I > N.
inline double P_GAUSS_Q(int32_t N, int32_t I) {
    if (N < 1 || N > MAX_GAUSS || I < 1 || I > MAX_GAUSS) [[unlikely]]
        gauss_range_fail(N, I);
    return GAUSS_POINT[N - 1][I - 1];
}
/// Weight of point I of the N-point rule; N and I in 1..20, 0 for I > N.
inline double W_GAUSS_Q(int32_t N, int32_t I) {
    if (N < 1 || N > MAX_GAUSS || I < 1 || I > MAX_GAUSS) [[unlikely]]
        gauss_range_fail(N, I);
    return GAUSS_WEIGHT[N - 1][I - 1];
}

} // namespace MOD_GAUSS
