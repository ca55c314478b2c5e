// The fixed-format writer against the characters the Fortran run time writes
// (tables in format_cases.inc), plus independent checks of the rounding.
#include "support/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace fmt = zuno::fmt;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const float kNaNf = std::numeric_limits<float>::quiet_NaN();
const float kInff = std::numeric_limits<float>::infinity();

struct RealCase {
    const char* desc; // descriptor as in a format text
    char kind;        // 'F', 'E' or 'S' (ES)
    int w, d, e;
    double v;
    const char* out;
};
struct IntCase {
    const char* desc;
    int w, m;
    long long v;
    const char* out;
};
struct TextCase {
    const char* desc;
    int w;
    const char* v;
    const char* out;
};
struct ListDoubleCase {
    double v;
    const char* out; // the whole record, leading blank included
};
struct ListRealCase {
    float v;
    const char* out;
};
struct ListIntCase {
    long long v;
    const char* out;
};
struct ListTextCase {
    const char* v;
    const char* out;
};
struct RecordCase {
    const char* format; // "*": list-directed
    std::vector<fmt::Item> items;
    const char* out;
};

#include "support/format_cases.inc"

std::string real_field(const RealCase& c) {
    switch (c.kind) {
    case 'F': return fmt::F(c.v, c.w, c.d);
    case 'E': return fmt::E(c.v, c.w, c.d, c.e);
    default: return fmt::ES(c.v, c.w, c.d, c.e);
    }
}

void check_real_cases(const RealCase* cases, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const RealCase& c = cases[i];
        SCOPED_TRACE(std::string(c.desc) + " of " + std::to_string(c.v));
        EXPECT_EQ(real_field(c), c.out);
        EXPECT_EQ(fmt::format(std::string("(") + c.desc + ")", {c.v}), c.out);
        // The append form leaves what precedes untouched.
        std::string out = "ab";
        if (c.kind == 'F') fmt::put_F(out, c.v, c.w, c.d);
        if (c.kind == 'E') fmt::put_E(out, c.v, c.w, c.d, c.e);
        if (c.kind == 'S') fmt::put_ES(out, c.v, c.w, c.d, c.e);
        EXPECT_EQ(out, std::string("ab") + c.out);
    }
}

} // namespace

TEST(Format, RealDescriptorsMatchTheRunTime) { check_real_cases(kRealCases, std::size(kRealCases)); }

TEST(Format, SinglePrecisionValuesUseTheirExactValue) { check_real_cases(kSingleCases, std::size(kSingleCases)); }

TEST(Format, IntegerDescriptorsMatchTheRunTime) {
    for (const auto* table : {&kIntCases[0], &kLongCases[0]}) {
        const std::size_t n = table == &kIntCases[0] ? std::size(kIntCases) : std::size(kLongCases);
        for (std::size_t i = 0; i < n; ++i) {
            const IntCase& c = table[i];
            SCOPED_TRACE(std::string(c.desc) + " of " + std::to_string(c.v));
            EXPECT_EQ(fmt::I(c.v, c.w, c.m), c.out);
            EXPECT_EQ(fmt::format(std::string("(") + c.desc + ")", {c.v}), c.out);
        }
    }
}

TEST(Format, TextDescriptorMatchesTheRunTime) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(std::string(c.desc) + " of '" + c.v + "'");
        EXPECT_EQ(fmt::A(c.v, c.w), c.out);
        EXPECT_EQ(fmt::format(std::string("(") + c.desc + ")", {c.v}), c.out);
    }
    EXPECT_EQ(fmt::X(3), "   ");
    EXPECT_EQ(fmt::X(0), "");
}

TEST(Format, ListDirectedItemsMatchTheRunTime) {
    for (const ListDoubleCase& c : kListDoubleCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(" " + fmt::list_double(c.v), c.out);
        EXPECT_EQ(fmt::list({c.v}), c.out);
        EXPECT_EQ(fmt::list_double(c.v).size(), 25U);
    }
    for (const ListRealCase& c : kListRealCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(" " + fmt::list_real(c.v), c.out);
        EXPECT_EQ(fmt::list({c.v}), c.out);
        EXPECT_EQ(fmt::list_real(c.v).size(), 16U);
    }
    for (const ListIntCase& c : kListIntCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(" " + fmt::list_int(c.v), c.out);
        EXPECT_EQ(fmt::list({static_cast<int>(c.v)}), c.out);
    }
    for (const ListIntCase& c : kListLongCases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(" " + fmt::list_long(c.v), c.out);
        EXPECT_EQ(fmt::list({c.v}), c.out);
    }
    for (const ListTextCase& c : kListTextCases) {
        EXPECT_EQ(fmt::list({c.v}), c.out);
    }
    // A default-kind item outside the 32-bit range widens as a 64-bit one.
    EXPECT_EQ(fmt::list_int(4294967296LL), fmt::list_long(4294967296LL));
}

TEST(Format, RecordsMatchTheRunTime) {
    for (const RecordCase& c : kRecordCases) {
        SCOPED_TRACE(c.format);
        std::string out = "pre";
        if (std::strcmp(c.format, "*") == 0) fmt::put_list(out, c.items);
        else fmt::put_format(out, c.format, c.items);
        EXPECT_EQ(out, std::string("pre") + c.out);
        if (std::strcmp(c.format, "*") != 0) {
            const fmt::Format parsed(c.format);
            std::string again;
            parsed.put(again, c.items);
            EXPECT_EQ(again, c.out);
        }
    }
}

TEST(Format, TimeReportEdgeCases) {
    EXPECT_EQ(fmt::F(10000.0, 7, 2), "*******");
    EXPECT_EQ(fmt::F(100000.0, 8, 2), "********");
    EXPECT_EQ(fmt::F(99999.99, 8, 2), "99999.99");
    EXPECT_EQ(fmt::F(-0.5, 7, 2), "  -0.50");
    EXPECT_EQ(fmt::F(-0.001, 8, 2), "   -0.00");
    EXPECT_EQ(fmt::F(0.5, 4, 2), "0.50");
    EXPECT_EQ(fmt::F(0.004999, 7, 2), "   0.00");
}

TEST(Format, ExponentFormsDropTheLetterOfThreeDigitExponentsAndRoundHalfwayToEven) {
    EXPECT_EQ(fmt::E(123.456789, 16, 8), "  0.12345679E+03");
    EXPECT_EQ(fmt::E(123.456789e97, 16, 8), "  0.12345679+100");
    EXPECT_EQ(fmt::E(123.456789e97, 16, 8, 3), " 0.12345679E+100");
    EXPECT_EQ(fmt::E(1.0e-100, 16, 8), "  0.10000000E-99");
    EXPECT_EQ(fmt::ES(1.0e-100, 16, 8), "  1.00000000-100");
    EXPECT_EQ(fmt::ES(-2.5, 16, 8), " -2.50000000E+00");
    EXPECT_EQ(fmt::F(0.125, 5, 2), " 0.12");
    EXPECT_EQ(fmt::F(2.5, 3, 0), " 2.");
}

TEST(Format, FormsOfTheCallingInterface) {
    // Variadic, initializer list, parsed format and append forms agree.
    const std::string a = fmt::format("(A,I5,3ES16.8)", "ab", 7, 1.0, -2.5, 1e-100);
    const std::string b = fmt::format("(A,I5,3ES16.8)", {"ab", 7, 1.0, -2.5, 1e-100});
    const fmt::Format f("(A,I5,3ES16.8)");
    EXPECT_EQ(a, b);
    EXPECT_EQ(f({"ab", 7, 1.0, -2.5, 1e-100}), a);
    EXPECT_EQ(fmt::format("('hello')"), "hello");
    std::string name = "text";
    EXPECT_EQ(fmt::format("(A6,A)", name, std::string_view("!")), "  text!");

    // Item kinds: widths of list-directed integers follow the C++ type.
    EXPECT_EQ(fmt::Item(5).kind(), fmt::Item::Kind::Int);
    EXPECT_EQ(fmt::Item(std::int16_t{5}).kind(), fmt::Item::Kind::Int);
    EXPECT_EQ(fmt::Item(5LL).kind(), fmt::Item::Kind::Long);
    EXPECT_EQ(fmt::Item(std::size_t{5}).kind(), fmt::Item::Kind::Long);
    EXPECT_EQ(fmt::Item(5.0f).kind(), fmt::Item::Kind::Real4);
    EXPECT_EQ(fmt::Item(5.0).kind(), fmt::Item::Kind::Real8);
    EXPECT_EQ(fmt::Item(name).kind(), fmt::Item::Kind::Text);

    // Many records through one parsed format append without disturbing each other.
    const fmt::Format row("(I9,3E24.9)");
    std::string out;
    for (int i = 1; i <= 3; ++i) {
        row.put(out, {i, 0.5 * i, -1.0 * i, 0.0});
        out += '\n';
    }
    EXPECT_EQ(out, "        1         0.500000000E+00        -0.100000000E+01         0.000000000E+00\n"
                   "        2         0.100000000E+01        -0.200000000E+01         0.000000000E+00\n"
                   "        3         0.150000000E+01        -0.300000000E+01         0.000000000E+00\n");
}

TEST(Format, InvalidDescriptorsAndFormatsThrow) {
    // The run time rejects Ew.0 for numbers but writes NaN and infinities.
    EXPECT_THROW(fmt::E(1.5, 10, 0), std::invalid_argument);
    EXPECT_THROW(fmt::E(0.0, 10, 0), std::invalid_argument);
    EXPECT_EQ(fmt::E(kNaN, 10, 0), "       NaN");
    EXPECT_EQ(fmt::E(-kInf, 10, 0), " -Infinity");
    EXPECT_THROW(fmt::format("(E10.0)", {1.5}), std::invalid_argument);
    // Iw.m with m > w is not a valid descriptor.
    EXPECT_THROW(fmt::I(1, 2, 3), std::invalid_argument);
    EXPECT_THROW(fmt::format("(I2.3)", {1}), std::invalid_argument);
    EXPECT_THROW(fmt::F(1.0, -1, 2), std::invalid_argument);
    EXPECT_THROW(fmt::ES(1.0, 0, 2), std::invalid_argument);

    for (const char* bad : {"I3", "(I3", "(Q3)", "(F8)", "(E10)", "(I)", "('abc)", "(0I3)", "(I3)x", "(A0)", "(E0.3)",
                            "(ES10.3E)", "(2(I3)", "(I3))", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(fmt::format(bad, {1}), std::invalid_argument);
    }
    // Items of the wrong type.
    EXPECT_THROW(fmt::format("(I3)", {1.5}), std::invalid_argument);
    EXPECT_THROW(fmt::format("(F8.2)", {1}), std::invalid_argument);
    EXPECT_THROW(fmt::format("(A)", {1}), std::invalid_argument);
    EXPECT_THROW(fmt::format("(E10.3)", {"x"}), std::invalid_argument);
    // Items left but no data descriptor to take them (never loops forever).
    EXPECT_THROW(fmt::format("('x')", {1}), std::invalid_argument);
    EXPECT_THROW(fmt::format("(/)", {1}), std::invalid_argument);
    EXPECT_THROW(fmt::format("(I3,('x'))", {1, 2}), std::invalid_argument);
    // The message names the format.
    try {
        fmt::format("(I3,Q)", {1});
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("(I3,Q)"), std::string::npos);
    }
}

TEST(Format, ExtraFormatFeatures) {
    // Repeated slash, repeat counts on groups, lower case and blanks.
    EXPECT_EQ(fmt::format("(I2,2/I2)", {1, 2}), " 1\n\n 2");
    EXPECT_EQ(fmt::format("(3(I1,'-'),I1)", {1, 2, 3, 4}), "1-2-3-4");
    EXPECT_EQ(fmt::format("(2 ( i1 , x ) , a)", {1, 2, "e"}), "1 2 e");
    EXPECT_EQ(fmt::format("(X,A)", {"v"}), " v");
    EXPECT_EQ(fmt::format("(A,10X)", {"v"}), "v");
    EXPECT_EQ(fmt::format("(A,2X,'|')", {"v"}), "v  |");
    // A group closed at the outermost level takes the reversion, with its count.
    EXPECT_EQ(fmt::format("(I1,2(I2),(I3))", {1, 2, 3, 4, 5, 6}), "1 2 3  4\n  5\n  6");
    // Edit descriptors with exponent digits inside a format.
    EXPECT_EQ(fmt::format("(ES12.4E3,E11.3E1)", {1e-100, 0.5}), " 1.0000E-100   0.500E+0");
}

// Independent checks: the C library's correctly rounded conversions give the
// same digits, and 17 significant digits read back to the same double.
TEST(Format, RoundingAgreesWithCorrectlyRoundedConversion) {
    std::mt19937_64 gen(12345);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> scale(-30, 20);
    char buf[128];
    for (int i = 0; i < 4000; ++i) {
        double v = unit(gen) * std::pow(10.0, scale(gen));
        if (i % 4 == 0) {
            // Arbitrary bit patterns, all magnitudes (finite only).
            std::uint64_t b = bits(gen);
            std::memcpy(&v, &b, sizeof v);
            if (!std::isfinite(v)) continue;
        }
        SCOPED_TRACE(v);
        // ES with 17 significant digits reads back exactly.
        const std::string es = fmt::ES(v, 30, 16, 3);
        EXPECT_EQ(std::strtod(es.c_str(), nullptr), v);
        // E mantissa digits and exponent agree with printf's %.8e.
        std::snprintf(buf, sizeof buf, "%.7e", std::fabs(v));
        const std::string e = fmt::E(v, 20, 8, 3);
        std::string mant = std::string(buf, 1) + std::string(buf + 2, 7);
        EXPECT_NE(e.find("." + mant + "E"), std::string::npos) << e << " vs " << buf;
        // List-directed REAL(8) reads back exactly.
        EXPECT_EQ(std::strtod(fmt::list_double(v).c_str(), nullptr), v);
        // F agrees with %.6f where it fits.
        if (std::fabs(v) < 1e15) {
            std::snprintf(buf, sizeof buf, "%.6f", v);
            std::string f = fmt::F(v, 30, 6);
            EXPECT_EQ(f.substr(f.find_first_not_of(' ')), buf);
        }
    }
}

TEST(Format, AppendFormsTakeBracedItems) {
    std::string out = ">";
    fmt::put_format(out, "(I3,F6.2)", {4, 1.25});
    fmt::put_list(out, {"  Load step", 2});
    EXPECT_EQ(out, ">  4  1.25   Load step           2");
}
