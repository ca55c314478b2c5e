#pragma once
// Closed-form large deflection of a cantilever: the inextensible elastica
// under a tip load, the reference of the nonlinear beam analyses.
#include <cmath>
#include <numbers>

namespace zuno::test {

/// Tip of the inextensible elastica under a tip load of fixed direction
/// across the undeformed axis, alpha = P L^2 / EI: the deflection along the
/// load and the shortening along the axis, over L. With the tip slope t0 and
/// k = sqrt((1 + sin t0) / 2), sin phi1 = 1 / (k sqrt 2):
/// sqrt(alpha) = K(k) - F(phi1, k), deflection 1 - 2 (E(k) - E(phi1, k)) /
/// sqrt(alpha), shortening 1 - sqrt(2 sin t0 / alpha).
struct Tip {
    double deflection, shortening;
};
inline Tip elastica(double alpha) {
    auto parts = [](double t0, double& k, double& phi1) {
        k = std::sqrt((1.0 + std::sin(t0)) / 2.0);
        phi1 = std::asin(1.0 / (k * std::sqrt(2.0)));
    };
    double lo = 0.0, hi = std::numbers::pi / 2.0;
    for (int i = 0; i < 200; ++i) {
        const double t0 = 0.5 * (lo + hi);
        double k, phi1;
        parts(t0, k, phi1);
        const double g = std::comp_ellint_1(k) - std::ellint_1(k, phi1);
        (g * g < alpha ? lo : hi) = t0;
    }
    const double t0 = 0.5 * (lo + hi);
    double k, phi1;
    parts(t0, k, phi1);
    const double s = std::sqrt(alpha);
    return {1.0 - 2.0 * (std::comp_ellint_2(k) - std::ellint_2(k, phi1)) / s,
            1.0 - std::sqrt(2.0 * std::sin(t0) / alpha)};
}

} // namespace zuno::test
