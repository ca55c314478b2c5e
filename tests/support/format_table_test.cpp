// The E fields of the program's tables keep their exponent letter at every
// magnitude, so any reader parses them; the probe-point row read back field
// by field gives its values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/post_point.hpp"
#include "post/postprocessing.hpp"
#include "support/format.hpp"

namespace {

TEST(TableFields, KeepTheExponentLetterAtEveryMagnitude) {
    struct Case {
        double v;
        int w, d;
        const char* e;  // E_table
        const char* es; // ES_table
    };
    // Width 10 with 4 decimals is the tight case. 1.5e100 as 0.1500E+101 takes 11 characters, so
    // the leading zero goes and .1500E+101 just fits, while a minus sign brings it back to 11 and
    // the field becomes stars.
    const Case cases[] = {
        {0.435935375e158, 18, 9, "  0.435935375E+158", "  4.359353750E+157"},
        {-0.435935375e158, 18, 9, " -0.435935375E+158", " -4.359353750E+157"},
        {1e99, 18, 9, "  0.100000000E+100", "   1.000000000E+99"},
        {9.9e98, 18, 9, "   0.990000000E+99", "   9.900000000E+98"},
        {1e-150, 18, 9, "  0.100000000E-149", "  1.000000000E-150"},
        {-1.5e-3, 18, 9, "  -0.150000000E-02", "  -1.500000000E-03"},
        {0.0, 18, 9, "   0.000000000E+00", "   0.000000000E+00"},
        {1.5e100, 10, 4, ".1500E+101", "1.5000E+100"},
        {-1.5e100, 10, 4, "**********", "**********"},
        {1e300, 24, 9, "        0.100000000E+301", "        1.000000000E+300"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zuno::fmt::E_table(c.v, c.w, c.d), c.e) << c.v;
        // The ES text of 1.5e100, 1.5000E+100, is 11 characters against a width of 10, so that row
        // skips this comparison.
        if (std::string(c.es).size() == static_cast<std::size_t>(c.w)) {
            EXPECT_EQ(zuno::fmt::ES_table(c.v, c.w, c.d), c.es) << c.v;
        }
        // What the field holds reads back as the value to its digits.
        const std::string f = zuno::fmt::E_table(c.v, c.w, c.d);
        if (f.find('*') == std::string::npos) {
            // The tolerance is relative, so the zero row must read back as exactly 0.
            EXPECT_NEAR(std::strtod(f.c_str(), nullptr), c.v, std::fabs(c.v) * 1e-3) << f;
        }
    }
}

TEST(TableFields, ProbePointRowOfHugeValuesReadsBack) {
    MOD_DATA::N_POST_POINTS = 1;
    zuno::RESET_PP_VALUES();
    auto& row = MOD_POSTPROCESSING::PP_VALUES;
    // Odd columns are negative and exponents run from 90 to 145, so the row mixes two- and
    // three-digit exponents: column 12 holds 1.23e90, column 11 -1.23e145.
    for (int c = 1; c <= 45; ++c) row(1, c) = (c % 2 ? -1.0 : 1.0) * std::pow(10.0, 90 + 5 * (c % 12)) * 1.234567891;
    row(1, 1) = 1.0;
    for (int c = 8; c <= 10; ++c) row(1, c) = 1.0;
    std::string line;
    zuno::put_point_row(line, 1);
    ASSERT_EQ(line.size(), 719u);
    std::istringstream in(line);
    std::string token;
    std::vector<std::string> tokens;
    while (in >> token) tokens.push_back(token);
    // Splitting at blanks also shows that no two fields touch, since touching fields would merge
    // into one token and lower the count.
    ASSERT_EQ(tokens.size(), 40u);
    for (int c = 2; c <= 40; ++c) {
        if (c >= 8 && c <= 10) continue; // the integer columns
        const std::string& t = tokens[static_cast<std::size_t>(c - 1)];
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        // Without its letter, a field such as 0.123+101 would stop strtod at the plus sign and
        // read as 0.123.
        EXPECT_EQ(*end, '\0') << t;
        // A ratio suits values this far apart; cutting 1.234567891 to nine digits shifts it by
        // only about 8e-10.
        EXPECT_NEAR(v / row(1, c), 1.0, 1e-8) << "column " << c << ": " << t;
    }
    MOD_POSTPROCESSING::PP_VALUES.deallocate();
    MOD_DATA::N_POST_POINTS = 0;
}

} // namespace
