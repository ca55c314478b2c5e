// Rounding of the E, ES and F fields at the places where a short cut would go
// wrong: exact ties, the doubles next to a decimal tie, powers of ten and their
// neighbours (a carry into the next exponent), three-digit exponents, the
// smallest normal and subnormal values, negative zero. The digits are checked
// against the C library's correctly rounded conversions (%.*e, %.*f).
#include "support/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace fmt = zuno::fmt;

namespace {

/// Digits and exponent of a field: the digits of the mantissa in the order
/// written (point dropped) and the exponent after the letter or the sign.
struct Parsed {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Parsed parse_exponent_field(const std::string& f) {
    Parsed p;
    std::size_t i = f.find_first_not_of(' ');
    if (f[i] == '-') {
        p.negative = true;
        ++i;
    }
    for (; i < f.size() && f[i] != 'E' && f[i] != '+' && f[i] != '-'; ++i)
        if (f[i] != '.') p.digits += f[i];
    if (f[i] == 'E') ++i;
    p.exponent = std::stoi(f.substr(i));
    return p;
}

/// The ndig significant digits of |v| and the exponent x of d.ddd * 10^x,
/// from printf.
void reference_digits(double v, int ndig, std::string& digits, int& x) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*e", ndig - 1, std::fabs(v));
    digits.clear();
    const char* p = buf;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    x = std::atoi(p + 1);
}

/// Checks E(v, w, d, 3) and ES(v, w, d - 1, 3) against printf.
void check_exponent_forms(double v, int d) {
    std::string want;
    int x = 0;
    reference_digits(v, d, want, x);
    const bool zero = v == 0.0;
    const Parsed e = parse_exponent_field(fmt::E(v, d + 12, d, 3));
    EXPECT_EQ(e.negative, std::signbit(v)) << v;
    EXPECT_EQ(e.digits, "0" + want) << "E" << d + 12 << "." << d << " of " << v;
    EXPECT_EQ(e.exponent, zero ? 0 : x + 1) << "E" << d + 12 << "." << d << " of " << v;
    const Parsed s = parse_exponent_field(fmt::ES(v, d + 12, d - 1, 3));
    EXPECT_EQ(s.digits, want) << "ES" << d + 12 << "." << d - 1 << " of " << v;
    EXPECT_EQ(s.exponent, x) << "ES" << d + 12 << "." << d - 1 << " of " << v;
}

/// Checks F(v, w, d) against printf's %.*f where the field holds it.
void check_fixed_form(double v, int d) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
    std::string want = buf;
    if (want.size() > 60) return;
    if (d == 0) want += '.';
    const std::string f = fmt::F(v, 64, d);
    EXPECT_EQ(f.substr(f.find_first_not_of(' ')), want) << "F64." << d << " of " << v;
}

/// Doubles at and next to the decimal ties of ndig significant digits
/// around `v`: the midpoints between the two ndig-digit neighbours of v.
std::vector<double> around_ties(double v, int ndig) {
    std::vector<double> out;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*e", ndig - 1, v);
    // The decimal v rounds to, with a 5 appended: a midpoint of that grid.
    std::string s = buf;
    const std::size_t e = s.find('e');
    const double mid = std::strtod((s.substr(0, e) + "5" + s.substr(e)).c_str(), nullptr);
    if (!std::isfinite(mid) || mid == 0.0) return out;
    double lo = mid, hi = mid;
    out.push_back(mid);
    for (int i = 0; i < 3; ++i) {
        lo = std::nextafter(lo, 0.0);
        hi = std::nextafter(hi, std::numeric_limits<double>::infinity());
        out.push_back(lo);
        out.push_back(hi);
    }
    return out;
}

/// E_table(v, w, d) (es: ES_table) as the C library's %.*e digits laid out
/// by the rules of the field, built here independently of the writer: sign,
/// "0." (the 0 dropped when the field lacks room) or d.ddd, the letter, the
/// exponent's sign and two digits, three from 100 on; stars when it does not
/// fit; NaN and the infinities as the writer documents them.
std::string reference_table_field(double v, int w, int d, bool es) {
    std::string body;
    if (std::isnan(v)) {
        body = "NaN";
    } else if (std::isinf(v)) {
        body = std::signbit(v) ? (w >= 9 ? "-Infinity" : "-Inf") : (w >= 8 ? "Infinity" : "Inf");
    } else {
        char buf[512];
        std::snprintf(buf, sizeof buf, "%.*e", es ? d : d - 1, std::fabs(v));
        std::string digits;
        const char* p = buf;
        for (; *p != 'e'; ++p)
            if (*p != '.') digits += *p;
        int x = std::atoi(p + 1);
        if (!es && v != 0.0) ++x;
        const int ax = x < 0 ? -x : x;
        std::string exponent = std::string("E") + (x < 0 ? '-' : '+') + (ax < 10 ? "0" : "") + std::to_string(ax);
        const std::string sign = std::signbit(v) ? "-" : "";
        body = es ? sign + digits.substr(0, 1) + "." + digits.substr(1) + exponent
                  : sign + "0." + digits + exponent;
        if (!es && static_cast<int>(body.size()) == w + 1) body = sign + "." + digits + exponent;
    }
    if (static_cast<int>(body.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - body.size(), ' ') + body;
}

/// F(v, w, d) as the C library's %.*f laid out by the rules of the field.
std::string reference_fixed_field(double v, int w, int d) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", d, std::fabs(v));
    std::string body = buf;
    if (d == 0) body += '.';
    if (std::signbit(v)) body = "-" + body;
    const std::size_t zero = body.find("0.");
    if (static_cast<int>(body.size()) > w && zero == (std::signbit(v) ? 1U : 0U) && d > 0) body.erase(zero, 1);
    if (static_cast<int>(body.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - body.size(), ' ') + body;
}

/// The fields the large result files are made of, compared character for
/// character with the reference layouts.
void check_table_fields(double v) {
    struct Edit {
        int w, d;
    };
    static constexpr Edit kE[] = {{24, 9}, {10, 4}, {15, 7}, {12, 5}};
    for (const Edit& e : kE) {
        ASSERT_EQ(fmt::E_table(v, e.w, e.d), reference_table_field(v, e.w, e.d, false))
            << "E" << e.w << "." << e.d << " of " << v;
        ASSERT_EQ(fmt::ES_table(v, e.w, e.d - 1), reference_table_field(v, e.w, e.d - 1, true))
            << "ES" << e.w << "." << e.d - 1 << " of " << v;
    }
    if (std::isfinite(v) && std::fabs(v) < 1e5) {
        ASSERT_EQ(fmt::F(v, 15, 9), reference_fixed_field(v, 15, 9)) << "F15.9 of " << v;
        ASSERT_EQ(fmt::F(v, 10, 3), reference_fixed_field(v, 10, 3)) << "F10.3 of " << v;
    }
}

TEST(FormatRounding, TableFieldsMatchTheCLibraryOverMillionsOfValues) {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  inf,
                                  -inf,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::nextafter(std::numeric_limits<double>::min(), 0.0),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  9.9999999995e-3,
                                  9.99999999949999e-3,
                                  -9.9999999995e-100,
                                  9.9999999995e99,
                                  0.99995,
                                  9.9995e-5};
    // Powers of ten, their neighbours, and the values just below a decade
    // that round up into it at each of the fields' digit counts.
    for (int k = -323; k <= 308; ++k) {
        const double p = std::pow(10.0, k);
        double lo = p, hi = p;
        values.push_back(p);
        for (int i = 0; i < 2; ++i) {
            lo = std::nextafter(lo, 0.0);
            hi = std::nextafter(hi, inf);
            values.push_back(lo);
            values.push_back(-hi);
        }
        for (int d : {4, 5, 7, 9}) {
            const double below = p * (1.0 - 0.5 * std::pow(10.0, -d));
            values.push_back(below);
            values.push_back(std::nextafter(below, 0.0));
            values.push_back(-std::nextafter(below, inf));
        }
    }
    // Subnormals across their range.
    for (int k = 1; k <= 52; ++k) values.push_back(std::ldexp(1.0 + 1.0 / k, -1022 - k));
    for (double v : values) check_table_fields(v);

    // Bit patterns from a fixed seed: half of them anywhere, half with the
    // exponents of displacements, coordinates and stresses.
    std::mt19937_64 gen(20261224);
    for (int i = 0; i < 2000000; ++i) {
        std::uint64_t b = gen();
        if (i % 2 == 1) b = (b & 0x800fffffffffffffULL) | (static_cast<std::uint64_t>(1023 - 60 + (b >> 52) % 100) << 52);
        double v;
        std::memcpy(&v, &b, sizeof v);
        if (i % 8 == 0) {
            check_table_fields(v);
        } else {
            ASSERT_EQ(fmt::E_table(v, 24, 9), reference_table_field(v, 24, 9, false)) << v;
        }
    }
}

TEST(FormatRounding, ExactTiesGoToTheEvenDigit) {
    // n / 2^m for odd n has m decimals after the point: rounded one digit
    // short it is an exact tie.
    for (int m = 1; m <= 12; ++m) {
        for (int n = 1; n < 4096; n += 2) {
            const double v = std::ldexp(static_cast<double>(n), -m);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*e", 40, v);
            std::string sig = buf;
            sig = sig.substr(0, sig.find('e'));
            sig.erase(sig.find_last_not_of('0') + 1);
            const int digits = static_cast<int>(sig.size()) - 1; // point dropped
            if (digits >= 2 && digits <= 17) {
                check_exponent_forms(v, digits - 1);
                check_exponent_forms(-v * 1e-5, digits - 1);
            }
            for (int d = 0; d <= m; ++d) check_fixed_form(v, d);
        }
    }
    EXPECT_EQ(fmt::E(0.125, 10, 2), "  0.12E+00");
    EXPECT_EQ(fmt::E(0.375, 10, 2), "  0.38E+00");
    EXPECT_EQ(fmt::ES(2.5, 10, 0), "    2.E+00");
    EXPECT_EQ(fmt::F(0.3125, 8, 3), "   0.312");
    EXPECT_EQ(fmt::F(1.0625, 8, 3), "   1.062");
}

TEST(FormatRounding, DoublesNextToADecimalTie) {
    std::mt19937_64 gen(2027);
    std::uniform_real_distribution<double> unit(1.0, 10.0);
    std::uniform_int_distribution<int> scale(-300, 300);
    for (int d : {4, 6, 7, 8, 9, 10, 12, 13, 15, 16}) {
        for (int i = 0; i < 300; ++i) {
            const double base = unit(gen) * std::pow(10.0, scale(gen));
            for (double v : around_ties(base, d)) check_exponent_forms(v, d);
        }
    }
    for (int d : {2, 6, 9, 15}) {
        std::uniform_real_distribution<double> mag(0.0, 1e4);
        for (int i = 0; i < 300; ++i) {
            // Midpoints of the grid of d decimals.
            const double v = mag(gen);
            char buf[128];
            std::snprintf(buf, sizeof buf, "%.*f5", d, v);
            double lo = std::strtod(buf, nullptr), hi = lo;
            check_fixed_form(lo, d);
            for (int k = 0; k < 3; ++k) {
                lo = std::nextafter(lo, 0.0);
                hi = std::nextafter(hi, 1e300);
                check_fixed_form(lo, d);
                check_fixed_form(hi, d);
                check_fixed_form(-hi, d);
            }
        }
    }
}

TEST(FormatRounding, PowersOfTenAndTheirNeighbours) {
    for (int k = -307; k <= 308; ++k) {
        const double p = std::pow(10.0, k);
        const double near[] = {p, std::nextafter(p, 0.0), std::nextafter(p, 1e308 * 10), p * (1 - 1e-10),
                               p * (1 - 4e-10), p * (1 - 6e-10)};
        for (double v : near) {
            if (!std::isfinite(v)) continue;
            for (int d : {1, 4, 7, 9, 15}) check_exponent_forms(v, d);
            if (k <= 15) check_fixed_form(v, 9);
        }
    }
    // A carry into the next exponent, and three exponent digits.
    EXPECT_EQ(fmt::E(9.9999999996e99, 16, 9, 3), "0.100000000E+101");
    EXPECT_EQ(fmt::E_table(9.9999999996e99, 24, 9), "        0.100000000E+101");
    EXPECT_EQ(fmt::E_table(9.999999994e99, 24, 9), "        0.999999999E+100");
    EXPECT_EQ(fmt::E_table(-1.5e-123, 24, 9), "       -0.150000000E-122");
    EXPECT_EQ(fmt::E(999.99995, 12, 4), "  0.1000E+04");
    EXPECT_EQ(fmt::ES(9.5, 8, 0), "  1.E+01");
}

TEST(FormatRounding, ExtremesZeroAndValuesAcrossTheRange) {
    const double min_normal = std::numeric_limits<double>::min();
    const double values[] = {min_normal,
                             std::nextafter(min_normal, 0.0),
                             std::nextafter(min_normal, 1.0),
                             std::numeric_limits<double>::denorm_min(),
                             4.9406564584124654e-324 * 3,
                             std::numeric_limits<double>::max(),
                             std::nextafter(std::numeric_limits<double>::max(), 0.0),
                             1e-5,
                             -1e-5,
                             0.1,
                             1.0 / 3.0};
    for (double v : values)
        for (int d = 1; d <= 17; ++d) check_exponent_forms(v, d);
    std::mt19937_64 gen(77);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t b = bits(gen);
        double v;
        std::memcpy(&v, &b, sizeof v);
        if (!std::isfinite(v)) continue;
        check_exponent_forms(v, 1 + i % 15);
        int exponent = 0;
        const double small = std::ldexp(std::fabs(std::frexp(v, &exponent)), i % 60 - 20);
        check_fixed_form(small, i % 16);
    }
    EXPECT_EQ(fmt::E(-0.0, 24, 9), "        -0.000000000E+00");
    EXPECT_EQ(fmt::E_table(0.0, 24, 9), "         0.000000000E+00");
    EXPECT_EQ(fmt::F(-0.0, 15, 9), "   -0.000000000");
    EXPECT_EQ(fmt::F(-1e-12, 15, 9), "   -0.000000000");
    EXPECT_EQ(fmt::ES(-0.0, 12, 3), "  -0.000E+00");
    EXPECT_EQ(fmt::E(std::numeric_limits<double>::quiet_NaN(), 24, 9), "                     NaN");
    EXPECT_EQ(fmt::E_table(-std::numeric_limits<double>::infinity(), 24, 9), "               -Infinity");
    EXPECT_EQ(fmt::F(std::numeric_limits<double>::infinity(), 15, 9), "       Infinity");
}

} // namespace
