// MITC tying points and interpolation functions.
#include "mod/mod_mitc.hpp"

#include <cmath>

namespace MOD_MITC {

namespace {
// The 2-point Gauss abscissa; b below is the outer abscissa of the 3-point rule, whose middle
// point is 0.
constexpr double a = A_TP;
constexpr double b = B_TP;
// Signs of the eight solid tying points, in the corner order of the hexahedron.
constexpr double CORNER_SIGN[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                      {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
} // namespace

// Entry p belongs to tying point p. For types 101 to 103 the entries sum to 1 at any XI, so a
// constant strain is reproduced.
V4 ONE_MITC_0(int32_t type, double XI) {
    V4 m;
    switch (type) {
    case 101: m(1) = 1.0; break;
    case 102: {
        // Equals 1 / (2a), so at XI = -a the first function gives 2a * sqrt(3) / 2 = 1 and the
        // second gives 0.
        const double r3h = std::sqrt(3.0) / 2.0;
        m(1) = (a - XI) * r3h;
        m(2) = (a + XI) * r3h;
        break;
    }
    case 103:
        // The points run centre, -b, +b, not in ascending order. With b^2 = 3/5 the first function
        // is 1 - (5/3)(3/5) = 0 at both outer points, and the second is (5/6)(2)(3/5) = 1 at -b.
        m(1) = 1.0 - (5.0 / 3.0) * XI * XI;
        m(2) = (5.0 / 6.0) * XI * (XI - b);
        m(3) = (5.0 / 6.0) * XI * (XI + b);
        break;
    default: break;
    }
    return m;
}

// The point order within each group must match the rows of TWO_MITC_0, where function p is 1 at
// point p. Type 201 sets two points in groups 1 and 2 only.
TPM2 TWO_MITC_TPM(int32_t type) {
    TPM2 t;
    auto set = [&t](int p, int g, double x, double e) {
        t(p, g, 1) = x;
        t(p, g, 2) = e;
    };
    if (type == 201) {
        set(1, 1, 0.0, 1.0);
        set(2, 1, 0.0, -1.0);
        set(1, 2, 1.0, 0.0);
        set(2, 2, -1.0, 0.0);
    } else if (type == 202) {
        set(1, 1, -a, -a);
        set(2, 1, a, -a);
        set(3, 1, -a, a);
        set(4, 1, a, a);
        set(1, 2, -a, -b);
        set(2, 2, a, -b);
        set(3, 2, -a, 0.0);
        set(4, 2, a, 0.0);
        set(5, 2, -a, b);
        set(6, 2, a, b);
        set(1, 3, -b, -a);
        set(2, 3, -b, a);
        set(3, 3, 0.0, -a);
        set(4, 3, 0.0, a);
        set(5, 3, b, -a);
        set(6, 3, b, a);
    }
    return t;
}

M2 TWO_MITC_0(int32_t type, double XI, double ETA) {
    M2 m;
    const double x = XI;
    const double e = ETA;
    if (type == 201) {
        m(1, 1) = (1.0 + e) / 2.0;
        m(2, 1) = (1.0 - e) / 2.0;
        m(1, 2) = (1.0 + x) / 2.0;
        m(2, 2) = (1.0 - x) / 2.0;
    } else if (type == 202) {
        constexpr double c = 0.7216878364870322; // 1 / (4 a b^2)
        constexpr double d = 1.4433756729740643; // 1 / (2 a b^2)
        m(1, 1) = 0.75 * (a - x) * (a - e);
        m(2, 1) = 0.75 * (a + x) * (a - e);
        m(3, 1) = 0.75 * (a - x) * (a + e);
        m(4, 1) = 0.75 * (a + x) * (a + e);
        // Linear in XI, quadratic in ETA: at (-a, -b) this is c * 2a * b * 2b = 1. The middle pair
        // needs the minus sign because (e + b)(e - b) is -b^2 at ETA = 0.
        m(1, 2) = c * (a - x) * e * (e - b);
        m(2, 2) = c * (a + x) * e * (e - b);
        m(3, 2) = -d * (a - x) * (e + b) * (e - b);
        m(4, 2) = -d * (a + x) * (e + b) * (e - b);
        m(5, 2) = c * (a - x) * e * (e + b);
        m(6, 2) = c * (a + x) * e * (e + b);
        // Group 3 swaps the two directions, with ETA alternating fastest as in the tying-point
        // table.
        m(1, 3) = c * x * (x - b) * (a - e);
        m(2, 3) = c * x * (x - b) * (a + e);
        m(3, 3) = -d * (x + b) * (x - b) * (a - e);
        m(4, 3) = -d * (x + b) * (x - b) * (a + e);
        m(5, 3) = c * x * (x + b) * (a - e);
        m(6, 3) = c * x * (x + b) * (a + e);
    }
    return m;
}

TPM3 THREE_MITC_TPM(int32_t type) {
    TPM3 t; // 301: the single tying point is the centre, all zeros
    if (type == 302 || type == 303) {
        // Only rows 1 to 8 of the 12 are set.
        for (int p = 1; p <= 8; ++p)
            for (int g = 1; g <= 3; ++g)
                for (int c = 1; c <= 3; ++c) t(p, g, c) = CORNER_SIGN[p - 1][c - 1] * a;
    }
    return t;
}

M3 THREE_MITC_0(int32_t type, double XI, double ETA, double NU) {
    M3 m;
    if (type == 301) {
        for (int g = 1; g <= 3; ++g) m(1, g) = 1.0;
    } else if (type == 302 || type == 303) {
        // Trilinear through (+-a, +-a, +-a): 1 at its own tying point, 0 at the others.
        for (int p = 1; p <= 8; ++p) {
            const double* s = CORNER_SIGN[p - 1];
            const double v = 0.125 * (1.0 + s[0] * XI / a) * (1.0 + s[1] * ETA / a) * (1.0 + s[2] * NU / a);
            for (int g = 1; g <= 3; ++g) m(p, g) = v;
        }
    }
    return m;
}

} // namespace MOD_MITC
