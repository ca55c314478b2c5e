// The free-format reader, keyword fields and input units: separators, blank
// lines, line continuation, discarded remarks, integers, reals, texts, repeats,
// slashes, empty values, statuses, keyword matching and long lines.
#include "support/list_reader.hpp"
#include "support/stop.hpp"
#include "support/units.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zuno {
namespace {

TextInput from(const std::string& content) {
    TextInput in;
    in.open_text(content, "TEST.dat");
    return in;
}

// ---------------------------------------------------------------- separators

struct SeparatorCase {
    const char* name;
    const char* text;
};

TEST(ListReader, SeparatorsBlankLinesAndContinuationGiveTheSameValues) {
    const SeparatorCase cases[] = {
        {"blanks", "1 2.5 3\n99\n"},
        {"many blanks", "   1     2.5  3   \n99\n"},
        {"tabs", "1\t2.5\t\t3\n99\n"},
        {"commas", "1,2.5,3\n99\n"},
        {"commas with blanks", "1 , 2.5 ,3\n99\n"},
        {"comma with tabs", "1,\t2.5\t,\t3\n99\n"},
        {"line ends", "1\n2.5\n3\n99\n"},
        {"blank lines before", "\n   \n\t\n1 2.5 3\n99\n"},
        {"blank lines between", "1\n\n  \n2.5\n\n3\n99\n"},
        {"comma at line end", "1,\n2.5,\n3\n99\n"},
        {"comma opening the next line", "1\n,2.5\n,3\n99\n"},
        {"remark after the last value", "1 2.5 3 a remark, with 7 words / and 8\n99\n"},
        {"last value followed by comma", "1 2.5 3,4,5\n99\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextInput in = from(c.text);
        int32_t i = 0, k = 0;
        double x = 0.0;
        EXPECT_EQ(in.read({i, x, k}), 0);
        EXPECT_EQ(i, 1);
        EXPECT_EQ(x, 2.5);
        EXPECT_EQ(k, 3);
        // The next read starts at the line after the one holding the last value.
        int32_t next = 0;
        EXPECT_EQ(in.read({next}), 0);
        EXPECT_EQ(next, 99);
    }
}

TEST(ListReader, ReadOfAnEmptyListPassesOverTheNextLineWhole) {
    // The count, a line passed over whatever it holds (here numbers), then a record.
    TextInput in = from("3 remark\n1 2 3 4\n7\n");
    int32_t count = 0, rec = 0;
    ASSERT_EQ(in.read({count}), 0);
    EXPECT_EQ(in.skip_line(), 0);
    ASSERT_EQ(in.read({rec}), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(rec, 7);
    // An empty list read takes one line, blank or not: blank lines are not passed over first.
    TextInput blanks = from("\n5\n");
    EXPECT_EQ(blanks.skip_line(), 0);
    ASSERT_EQ(blanks.read({rec}), 0);
    EXPECT_EQ(rec, 5);
    // A file whose count is the last line: passing over the missing line gives end of file.
    TextInput short_file = from("0\n");
    ASSERT_EQ(short_file.read({count}), 0);
    EXPECT_EQ(short_file.skip_line(), kEndOfFile);
    EXPECT_EQ(short_file.read({}), kEndOfFile);
}

TEST(ListReader, BlankLinesBeforeTheCountShiftTheLinePassedOver) {
    TextInput in = from("\n\n2\nheader\n8\n");
    int32_t count = 0, first = 0;
    ASSERT_EQ(in.read({count}), 0);
    EXPECT_EQ(in.line_number(), 3);
    ASSERT_EQ(in.skip_line(), 0);
    EXPECT_EQ(in.line_number(), 4);
    ASSERT_EQ(in.read({first}), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(first, 8);
}

// ------------------------------------------------------------------ integers

TEST(ListReader, IntegersAcceptSignAndDigitsOnly) {
    const struct {
        const char* text;
        int32_t value;
    } good[] = {{"42", 42},
                {"-7", -7},
                {"+3", 3},
                {"007", 7},
                {"0", 0},
                {"2147483647", 2147483647},
                {"-2147483648", -2147483647 - 1}};
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        TextInput in = from(c.text);
        int32_t v = 11;
        EXPECT_EQ(in.read({v}), 0);
        EXPECT_EQ(v, c.value);
    }
    const char* bad[] = {"3.0", "3.", "1e5",        "1E5",         "1d2", "abc",   "5x",   "--1",
                         "+",   "-",  "2147483648", "-2147483649", "'5'", "\"5\"", "0x10", "1.5"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        TextInput in = from(std::string(text) + "\n6\n");
        int32_t v = 11;
        const int st = in.read({v});
        EXPECT_GT(st, 0);
        EXPECT_EQ(st, kMalformed);
        EXPECT_EQ(v, 11);
        // The rest of the faulty line is passed over.
        EXPECT_EQ(in.read({v}), 0);
        EXPECT_EQ(v, 6);
    }
}

TEST(ListReader, MalformedValueKeepsTheValuesReadBeforeIt) {
    TextInput in = from("1 2.0 3\n");
    int32_t a = 0, b = -1, c = -1;
    EXPECT_EQ(in.read({a, b, c}), kMalformed);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, -1);
    EXPECT_NE(in.last_problem().find("line 1"), std::string::npos);
    EXPECT_NE(in.last_problem().find("2.0"), std::string::npos);
}

TEST(ListReader, AFailedReadKeepsTheValueAsWrittenAndItsLine) {
    const struct {
        const char* text;
        const char* written; ///< what failed_value() gives
        long line;
    } cases[] = {
        {"1 2.5 3\n", "2.5", 1},
        {"\n\n1, many\n", "many", 3},
        {"1\n2147483648 remark\n", "2147483648", 2},
        {"1 -2147483649\n", "-2147483649", 1},
        // A repeat, a quoted text with a blank in it and a bad repeat count as written.
        {"2*x\n", "2*x", 1},
        {"1 'a b'\n", "'a b'", 1},
        {"0*4 5\n", "0*4", 1},
        {"1 'ab'cd 3\n", "'ab'cd", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextInput in = from(c.text);
        int32_t a = 0, b = 0;
        EXPECT_EQ(in.read({a, b}), kMalformed);
        EXPECT_EQ(in.failed_value(), c.written);
        EXPECT_EQ(in.line_number(), c.line);
        // The next read starts afresh.
        EXPECT_NE(in.read({a}), kMalformed);
        EXPECT_EQ(in.failed_value(), "");
    }
    // A read that meets the end of the file, or succeeds, has no such value.
    TextInput end = from("4\n");
    int32_t a = 0, b = 0;
    EXPECT_EQ(end.read({a, b}), kEndOfFile);
    EXPECT_EQ(end.failed_value(), "");
}

TEST(ListReader, WholeNumbersOfAnySize) {
    for (const char* text : {"0", "-7", "+3", "2147483648", "-99999999999999999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(is_whole_number(text));
    }
    for (const char* text : {"", "+", "-", "2.5", "1e5", "3.", "5x", "--1", "'5'", "2*3", " 5"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(is_whole_number(text));
    }
}

// A whole number kept in a real takes an integer or a real of whole value,
// within 32 bits, and stores it exactly; anything else is malformed and keeps
// the destination (once 1.9 read as 1, 2.9 as 2, -0.5 as 0).
TEST(ListReader, WholeNumbersKeptInARealTakeWholeValuedRealsOnly) {
    const struct {
        const char* text;
        double value;
    } whole[] = {
        {"2", 2.0},
        {"2.0", 2.0},
        {"+2.", 2.0},
        {"2E0", 2.0},
        {"1d3", 1000.0},
        {"-0.0", 0.0},
        {"2147483647", 2147483647.0},
        {"-2147483648", -2147483648.0},
        {"2147483647.0", 2147483647.0},
        {"3*4.0", 4.0}, // a repeat of a whole value
        {"-2147483648.0", -2147483648.0},
        {"20D-1", 2.0},
        {"0.2e1", 2.0},
        {"200E-2", 2.0},
        {"0.0e-400", 0.0},
    };
    for (const auto& c : whole) {
        SCOPED_TRACE(c.text);
        TextInput in = from(c.text);
        double v = -7.0;
        EXPECT_EQ(in.read({as_whole(v)}), 0);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)); // -0.0 is the whole number 0
    }
    const struct {
        const char* text;
        WholeValue kind;
    } refused[] = {
        {"1.9", WholeValue::NotWhole},
        {"-0.5", WholeValue::NotWhole},
        {"2.0000001", WholeValue::NotWhole},
        {"abc", WholeValue::NotWhole},
        {"1e999", WholeValue::NotWhole},
        {"0x10", WholeValue::NotWhole},
        {"'2'", WholeValue::NotWhole},
        {"2147483648", WholeValue::Above},
        {"99999999999", WholeValue::Above},
        {"2147483648.0", WholeValue::Above},
        {"1e11", WholeValue::Above},
        {"-2147483649", WholeValue::Below},
        {"-3e10", WholeValue::Below},
        // A fraction as written, though its nearest double is whole.
        {"2.0000000000000001", WholeValue::NotWhole},
        {"1e-400", WholeValue::NotWhole},
        {"0.99999999999999999999", WholeValue::NotWhole},
        {"2147483647.0000000001", WholeValue::NotWhole},
        {"25E-1", WholeValue::NotWhole},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        TextInput in = from(c.text);
        double v = -7.0;
        EXPECT_EQ(in.read({as_whole(v)}), kMalformed);
        EXPECT_EQ(v, -7.0);
        EXPECT_EQ(in.failed_value(), c.text);
        double d = 0.0;
        EXPECT_EQ(whole_value(c.text, true, d), c.kind);
    }
    // The integer destinations take digits alone: 2.0 is no integer there.
    double d = 0.0;
    EXPECT_EQ(whole_value("2.0", false, d), WholeValue::NotWhole);
    EXPECT_EQ(whole_value("2147483648.0", false, d), WholeValue::NotWhole);
    EXPECT_EQ(whole_value("-2147483648", false, d), WholeValue::Whole);
    EXPECT_EQ(d, -2147483648.0);
    EXPECT_EQ(whole_value("-2147483649", false, d), WholeValue::Below);
    EXPECT_EQ(whole_value("+2147483648", false, d), WholeValue::Above);
}

// Every item knows the line its value began on: the diagnoses of values that
// read but cannot be taken name it.
TEST(ListReader, EveryValueKeepsTheLineItBeganOn) {
    TextInput in;
    in.open_text("1 2\n\n3 'a\nb'\n6 / 9\n", "TEST.dat", 10);
    int32_t a = 0, b = 0, c = 0;
    std::string t;
    EXPECT_EQ(in.read({a, b, c, as_text(t, 5)}), 0);
    EXPECT_EQ(in.value_line(1), 10);
    EXPECT_EQ(in.value_line(2), 10);
    EXPECT_EQ(in.value_line(3), 12);
    EXPECT_EQ(in.value_line(4), 12); // a quoted text begins on its first line
    EXPECT_EQ(in.value_line(5), 0);  // no such item
    // A slash leaves the items after it without a value, and without a line.
    EXPECT_EQ(in.read({a, b}), 0);
    EXPECT_EQ(in.value_line(1), 14);
    EXPECT_EQ(in.value_line(2), 0);
    // A repeat gives its line to every item it fills.
    TextInput r = from("\n2*5 6\n");
    EXPECT_EQ(r.read({a, b, c}), 0);
    EXPECT_EQ(r.value_line(1), 2);
    EXPECT_EQ(r.value_line(2), 2);
    EXPECT_EQ(r.value_line(3), 2);
}

// --------------------------------------------------------------------- reals

TEST(ListReader, RealsWithEAndDExponentsInEitherCase) {
    const struct {
        const char* text;
        double value;
    } good[] = {{"2.5", 2.5},       {"-1", -1.0},        {"3.0E-2", 3.0E-2},   {"1d6", 1.0e6},
                {"1D6", 1.0e6},     {"1e6", 1.0e6},      {"1E+06", 1.0e6},     {".5", 0.5},
                {"5.", 5.0},        {"-.25d-1", -0.025}, {"+4", 4.0},          {"0.1", 0.1},
                {"1.0E-6", 1.0e-6}, {"1d-6", 1.0e-6},    {"6.02e23", 6.02e23}, {"0", 0.0}};
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        TextInput in = from(c.text);
        double v = 11.0;
        EXPECT_EQ(in.read({v}), 0);
        EXPECT_EQ(v, c.value); // the conversion is correctly rounded, like the literal
    }
    const char* bad[] = {"1.0.0", "e5",  "1e",  "1e+",   "abc",   ".",   "1.5x",
                         "1e400", "inf", "nan", "'2.5'", "1.0+5", "1q5", "--2"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        TextInput in = from(text);
        double v = 11.0;
        EXPECT_EQ(in.read({v}), kMalformed);
        EXPECT_EQ(v, 11.0);
    }
}

TEST(ListReader, SinglePrecisionDestinationIsRoundedOnceFromTheText) {
    TextInput in = from("0.1 3.0E-2 16777217\n");
    float a = 0, b = 0, c = 0;
    ASSERT_EQ(in.read({a, b, c}), 0);
    EXPECT_EQ(a, 0.1f);
    EXPECT_EQ(b, 3.0E-2f);
    EXPECT_EQ(c, 16777216.0f);
    TextInput big = from("1e39");
    EXPECT_EQ(big.read({a}), kMalformed);
}

// --------------------------------------------------------------------- texts

TEST(ListReader, TextsAreCutOrBlankFilled) {
    const struct {
        const char* text;
        int len;
        const char* value;
    } cases[] = {
        {"MITC1", 4, "MITC"},
        {"mitc", 4, "mitc"},
        {"ab", 4, "ab  "},
        {"TE 2", 4, "TE  "},
        {"'hello world'", 12, "hello world "},
        {"'hello world'", 5, "hello"},
        {"'it''s'", 6, "it's  "},
        {"\"say \"\"hi\"\"\"", 8, "say \"hi\""},
        {"\"it's\"", 4, "it's"},
        {"'a,b/c d'", 7, "a,b/c d"},
        {"''", 3, "   "},
        {"ab'cd", 5, "ab'cd"},
        {"3", 2, "3 "},
        {"'Ms' 1.5", 4, "Ms  "},
        {"x", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextInput in = from(c.text);
        std::string s = "old";
        EXPECT_EQ(in.read({as_text(s, c.len)}), 0);
        EXPECT_EQ(s, c.value);
    }
}

TEST(ListReader, UnquotedTextEndsAtCommaSlashBlankOrLineEnd) {
    TextInput in = from("ab,cd ef/gh\n");
    std::string a, b, c, d = "keep";
    EXPECT_EQ(in.read({as_text(a, 3), as_text(b, 3), as_text(c, 3), as_text(d, 4)}), 0);
    EXPECT_EQ(a, "ab ");
    EXPECT_EQ(b, "cd ");
    EXPECT_EQ(c, "ef ");
    EXPECT_EQ(d, "keep"); // the slash ended the read
}

TEST(ListReader, QuotedTextFaults) {
    // A quoted text goes on over the line end, which adds nothing to it.
    TextInput cont = from("'ab\ncd' 5\n");
    std::string s;
    int32_t v = 0;
    ASSERT_EQ(cont.read({as_text(s, 6), v}), 0);
    EXPECT_EQ(s, "abcd  ");
    EXPECT_EQ(v, 5);
    // A quoted text run together with more characters is malformed.
    TextInput joined = from("'ab'cd\n");
    EXPECT_EQ(joined.read({as_text(s, 4)}), kMalformed);
    // An unclosed quote meets the end of the file.
    TextInput open_quote = from("'abc\n\n");
    EXPECT_EQ(open_quote.read({as_text(s, 4)}), kEndOfFile);
}

TEST(ListReader, NodeRecordOverTwoLinesWithQuotedKeywordAndRemark) {
    TextInput in = from("5, 1.0\n\n  2.0 3.0 'Ms' 1.5 remark\n6 0 0 0 TE 2\n");
    int32_t id = 0;
    double x = 0, y = 0, z = 0, val = 0;
    std::string key;
    ASSERT_EQ(in.read({id, x, y, z, as_text(key, 4), val}), 0);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(y, 2.0);
    EXPECT_EQ(z, 3.0);
    EXPECT_EQ(key, "Ms  ");
    EXPECT_EQ(val, 1.5);
    EXPECT_TRUE(keyword_matches(key, {"MS", "ms", "Ms"}));
    ASSERT_EQ(in.read({id, x, y, z, as_text(key, 4), val}), 0);
    EXPECT_EQ(id, 6);
    EXPECT_EQ(key, "TE  ");
    EXPECT_EQ(val, 2.0);
}

// ------------------------------------------------- repeats, slashes, empties

TEST(ListReader, RepeatsFillConsecutiveDestinations) {
    {
        TextInput in = from("3*2.5\n");
        double a = 0, b = 0, c = 0;
        ASSERT_EQ(in.read({a, b, c}), 0);
        EXPECT_EQ(a, 2.5);
        EXPECT_EQ(b, 2.5);
        EXPECT_EQ(c, 2.5);
    }
    {
        TextInput in = from("2*1 5\n");
        int32_t a = 0, b = 0, c = 0;
        ASSERT_EQ(in.read({a, b, c}), 0);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, 1);
        EXPECT_EQ(c, 5);
    }
    {
        // r* alone: r empty values.
        TextInput in = from("2* 7\n");
        int32_t a = -1, b = -2, c = 0;
        ASSERT_EQ(in.read({a, b, c}), 0);
        EXPECT_EQ(a, -1);
        EXPECT_EQ(b, -2);
        EXPECT_EQ(c, 7);
    }
    {
        TextInput in = from("1 2*,4\n");
        int32_t a = 0, b = -2, c = -3, d = 0;
        ASSERT_EQ(in.read({a, b, c, d}), 0);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, -2);
        EXPECT_EQ(c, -3);
        EXPECT_EQ(d, 4);
    }
    {
        TextInput in = from("2*'ab' 2*cd\n");
        std::string a, b, c, d;
        ASSERT_EQ(in.read({as_text(a, 2), as_text(b, 3), as_text(c, 2), as_text(d, 2)}), 0);
        EXPECT_EQ(a, "ab");
        EXPECT_EQ(b, "ab ");
        EXPECT_EQ(c, "cd");
        EXPECT_EQ(d, "cd");
    }
    {
        // A repeat reaching past the list: the surplus goes with the rest of the line.
        TextInput in = from("5*1\n9\n");
        int32_t a = 0, b = 0;
        ASSERT_EQ(in.read({a, b}), 0);
        EXPECT_EQ(b, 1);
        ASSERT_EQ(in.read({a}), 0);
        EXPECT_EQ(a, 9);
    }
    {
        TextInput in = from("0*5\n");
        int32_t a = 3;
        EXPECT_EQ(in.read({a}), kMalformed);
        EXPECT_EQ(a, 3);
    }
    {
        // A repeated value wrong for its destination is malformed there.
        TextInput in = from("2*1.5\n");
        int32_t a = 3;
        EXPECT_EQ(in.read({a}), kMalformed);
    }
}

TEST(ListReader, SlashEndsTheReadAndTheRestKeepTheirValues) {
    const struct {
        const char* text;
        int32_t a, b, c;
    } cases[] = {
        {"1 /\n9\n", 1, -2, -3},  {"/ 5 6 7\n9\n", -1, -2, -3},  {"1,2/3\n9\n", 1, 2, -3},
        {"1,2,/\n9\n", 1, 2, -3}, {"1\n\n2 / 3\n9\n", 1, 2, -3}, {"1 2*/\n9\n", 1, -2, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextInput in = from(c.text);
        int32_t a = -1, b = -2, d = -3;
        EXPECT_EQ(in.read({a, b, d}), 0);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(d, c.c);
        int32_t next = 0;
        EXPECT_EQ(in.read({next}), 0);
        EXPECT_EQ(next, 9);
    }
}

TEST(ListReader, EmptyValuesLeaveTheirDestinationsUnchanged) {
    const struct {
        const char* text;
        int32_t a, b, c;
    } cases[] = {
        {",5,6", -1, 5, 6},                         // a comma opening the read
        {"  , 5 6", -1, 5, 6},                      // also after blanks
        {"1,,3", 1, -2, 3},                         // nothing between two commas
        {"1, ,3", 1, -2, 3},                        // blanks between two commas
        {",,3", -1, -2, 3},    {"1,,,", 1, -2, -3}, // the list ends with empty values
        {"1,,\n3", 1, -2, 3},                       // a line end after the second comma adds nothing
        {"1 ,2 ,3", 1, 2, 3},                       // a blank and a comma are one separator
        {"1,\n2 3", 1, 2, 3},                       // a line end after a comma adds no empty value
        {"1,\n,3", 1, -2, 3},                       // but a comma opening the next line does
        {"\n,5 6", -1, 5, 6},                       // blank lines before an opening comma
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextInput in = from(c.text);
        int32_t a = -1, b = -2, d = -3;
        EXPECT_EQ(in.read({a, b, d}), 0);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(d, c.c);
    }
}

// ------------------------------------------------------------- end of file

TEST(ListReader, EndOfFileIsNegativeAndKeepsWhatWasRead) {
    {
        TextInput in = from("");
        int32_t v = 4;
        EXPECT_EQ(in.read({v}), kEndOfFile);
        EXPECT_EQ(v, 4);
    }
    {
        TextInput in = from("\n  \n\t\n");
        int32_t v = 4;
        EXPECT_EQ(in.read({v}), kEndOfFile);
        EXPECT_EQ(v, 4);
    }
    {
        TextInput in = from("1 2\n");
        int32_t a = 0, b = 0, c = 7;
        EXPECT_EQ(in.read({a, b, c}), kEndOfFile);
        EXPECT_LT(kEndOfFile, 0);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, 2);
        EXPECT_EQ(c, 7);
        // Every later read meets the end of the file again.
        EXPECT_EQ(in.read({c}), kEndOfFile);
        EXPECT_EQ(in.skip_line(), kEndOfFile);
        std::string field = "KEEP";
        EXPECT_EQ(in.read_keyword(field, 4), kEndOfFile);
        EXPECT_EQ(field, "KEEP");
    }
    {
        // A unit never opened reads as an empty file.
        TextInput in;
        int32_t v = 4;
        EXPECT_EQ(in.read({v}), kEndOfFile);
    }
}

// ------------------------------------------------------------ keyword field

TEST(ListReader, KeywordFieldLeavesThePositionBehindIt) {
    {
        // The numbers run together with the keyword.
        TextInput in = from("VERSOR3,0.0,0.0,2.0 remark\nversor 4 1 0 0\n");
        std::string key;
        double v[4] = {};
        ASSERT_EQ(in.read_keyword(key, 6), 0);
        EXPECT_EQ(key, "VERSOR");
        EXPECT_TRUE(in.inside_line());
        ASSERT_EQ(in.read({v[0], v[1], v[2], v[3]}), 0);
        EXPECT_EQ(v[0], 3.0);
        EXPECT_EQ(v[3], 2.0);
        ASSERT_EQ(in.read_keyword(key, 6), 0);
        EXPECT_EQ(key, "versor");
        ASSERT_EQ(in.read({v[0], v[1], v[2], v[3]}), 0);
        EXPECT_EQ(v[0], 4.0);
        EXPECT_EQ(v[1], 1.0);
    }
    {
        TextInput in = from("Q4 5 2 1 2 3 4\nQ16 1 1\n");
        std::string key;
        int32_t e = 0, lam = 0, n[4] = {};
        ASSERT_EQ(in.read_keyword(key, 3), 0);
        EXPECT_EQ(key, "Q4 ");
        ASSERT_EQ(in.read({e, lam, n[0], n[1], n[2], n[3]}), 0);
        EXPECT_EQ(e, 5);
        EXPECT_EQ(lam, 2);
        EXPECT_EQ(n[3], 4);
        ASSERT_EQ(in.read_keyword(key, 3), 0);
        EXPECT_EQ(key, "Q16");
    }
}

TEST(ListReader, KeywordFieldFillingTheLineExactlyReadsNumbersFromTheNextLine) {
    TextInput in = from("VERSOR\n3 0 0 2\n");
    std::string key;
    double v[4] = {};
    ASSERT_EQ(in.read_keyword(key, 6), 0);
    EXPECT_EQ(key, "VERSOR");
    ASSERT_EQ(in.read({v[0], v[1], v[2], v[3]}), 0);
    EXPECT_EQ(v[0], 3.0);
    EXPECT_EQ(v[3], 2.0);
}

TEST(ListReader, ShortLineGivesEndOfLineBlankFillAndMovesToTheNextLine) {
    TextInput in = from("D-LINE\n1 2\n");
    std::string key;
    EXPECT_EQ(in.read_keyword(key, 7), kEndOfLine);
    EXPECT_LT(kEndOfLine, 0);
    EXPECT_EQ(key, "D-LINE ");
    EXPECT_FALSE(in.inside_line());
    EXPECT_TRUE(keyword_matches(key, {"D-LINE", "D-line", "d-line"}));
    int32_t label = 0, x = 0;
    ASSERT_EQ(in.read({label, x}), 0);
    EXPECT_EQ(label, 1);
    EXPECT_EQ(x, 2);

    // An empty line among keyword records: all blanks, end of line.
    TextInput empty = from("\nQ4 1\n");
    EXPECT_EQ(empty.read_keyword(key, 3), kEndOfLine);
    EXPECT_EQ(key, "   ");
    ASSERT_EQ(empty.read_keyword(key, 3), 0);
    EXPECT_EQ(key, "Q4 ");
}

TEST(ListReader, SuccessiveKeywordFieldsWalkAlongTheLine) {
    TextInput in = from("XXXXYYYYZZ\nSTEP 1\n");
    std::string key;
    ASSERT_EQ(in.read_keyword(key, 4), 0);
    EXPECT_EQ(key, "XXXX");
    ASSERT_EQ(in.read_keyword(key, 4), 0);
    EXPECT_EQ(key, "YYYY");
    EXPECT_EQ(in.read_keyword(key, 4), kEndOfLine);
    EXPECT_EQ(key, "ZZ  ");
    ASSERT_EQ(in.read_keyword(key, 4), 0);
    EXPECT_EQ(key, "STEP");
    // A field that ends exactly at the line end leaves a field of nothing for the next one.
    TextInput exact = from("KMAT\nMMAT\n");
    ASSERT_EQ(exact.read_keyword(key, 4), 0);
    EXPECT_EQ(exact.read_keyword(key, 4), kEndOfLine);
    EXPECT_EQ(key, "    ");
    ASSERT_EQ(exact.read_keyword(key, 4), 0);
    EXPECT_EQ(key, "MMAT");
}

TEST(ListReader, CommaRightBehindTheKeywordFieldIsAnEmptyValue) {
    // Every value lands one destination later; the last is discarded with the line.
    TextInput in = from("VERSOR,3,0.0,0.0,2.0\n");
    std::string key;
    double v[4] = {-1, -1, -1, -1};
    ASSERT_EQ(in.read_keyword(key, 6), 0);
    ASSERT_EQ(in.read({v[0], v[1], v[2], v[3]}), 0);
    EXPECT_EQ(v[0], -1.0);
    EXPECT_EQ(v[1], 3.0);
    EXPECT_EQ(v[2], 0.0);
    EXPECT_EQ(v[3], 0.0);
}

TEST(ListReader, EmptyListBehindAKeywordFieldEndsOnlyTheCurrentLine) {
    TextInput in = from("KMAT with a remark\nPNT 1 0.5 0 0\n");
    std::string key;
    ASSERT_EQ(in.read_keyword(key, 4), 0);
    EXPECT_EQ(key, "KMAT");
    ASSERT_EQ(in.skip_line(), 0);
    ASSERT_EQ(in.read_keyword(key, 4), 0);
    EXPECT_EQ(key, "PNT ");
    double p = 0, x = 0, y = 0, z = 0;
    ASSERT_EQ(in.read({p, x, y, z}), 0);
    EXPECT_EQ(p, 1.0);
    EXPECT_EQ(x, 0.5);
}

TEST(ListReader, KeywordMatching) {
    const std::initializer_list<const char*> te = {"TE", "te", "Te"};
    const std::initializer_list<const char*> d_efect = {"D-EFECT", "D-efect", "d_efect"};
    const struct {
        const char* field;
        std::initializer_list<const char*> spellings;
        bool match;
    } cases[] = {
        {"TE  ", te, true},
        {"te", te, true},
        {"Te  ", te, true},
        {"tE  ", te, false}, // another mix of cases
        {" TE ", te, false}, // a leading blank
        {"TEM ", te, false}, // a following character inside the field
        {"TE1 ", te, false},
        {"    ", te, false},
        {"", te, false},
        {"d_efect", d_efect, true},
        {"d-efect", d_efect, false},
        {"D-LINE1", {"D-LINE"}, false},
        {"D-LINE ", {"D-LINE"}, true},
        {"Q4\t", {"Q4"}, true}, // a tab counts as a blank
        {"Q16", {"Q4", "Q9", "Q16"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(keyword_matches(c.field, c.spellings), c.match);
    }
}

// ----------------------------------------------------------------- lines

TEST(ListReader, WholeLineTextIsCutOrBlankFilled) {
    const std::string folder200(200, 'd');
    const std::string longer = std::string(200, 'e') + "TAIL";
    TextInput in = from(" /data/case 1  \n\n" + folder200 + "\n" + longer + "\n");
    std::string dir;
    ASSERT_EQ(in.read_line_text(dir, 200), 0);
    ASSERT_EQ(dir.size(), 200u);
    EXPECT_EQ(dir.substr(0, 16), " /data/case 1   "); // leading blank kept
    EXPECT_EQ(dir.find_last_not_of(' '), 12u);
    ASSERT_EQ(in.read_line_text(dir, 200), 0);
    EXPECT_EQ(dir, std::string(200, ' '));
    ASSERT_EQ(in.read_line_text(dir, 200), 0);
    EXPECT_EQ(dir, folder200);
    ASSERT_EQ(in.read_line_text(dir, 200), 0);
    EXPECT_EQ(dir, std::string(200, 'e'));
    std::string keep = "keep";
    EXPECT_EQ(in.read_line_text(keep, 10), kEndOfFile);
    EXPECT_EQ(keep, "keep");
    // Behind a keyword field, the rest of that line.
    TextInput rest = from("TAG the rest\nnext\n");
    std::string key, tail;
    ASSERT_EQ(rest.read_keyword(key, 4), 0);
    ASSERT_EQ(rest.read_line_text(tail, 8), 0);
    EXPECT_EQ(tail, "the rest");
    ASSERT_EQ(rest.read_line_text(tail, 4), 0);
    EXPECT_EQ(tail, "next");
}

TEST(ListReader, WholeLineAsItStands) {
    // Any length, nothing cut or padded; behind a keyword field the rest of
    // that line; at the end of the file the text is kept.
    const std::string longer = std::string(5000, 'x') + " 7";
    TextInput in = from("  a b  \n\n" + longer + "\nTAG tail\n");
    std::string line;
    ASSERT_EQ(in.read_line(line), 0);
    EXPECT_EQ(line, "  a b  ");
    ASSERT_EQ(in.read_line(line), 0);
    EXPECT_EQ(line, "");
    ASSERT_EQ(in.read_line(line), 0);
    EXPECT_EQ(line, longer);
    std::string key;
    ASSERT_EQ(in.read_keyword(key, 4), 0);
    ASSERT_EQ(in.read_line(line), 0);
    EXPECT_EQ(line, "tail");
    EXPECT_EQ(in.read_line(line), kEndOfFile);
    EXPECT_EQ(line, "tail");
}

TEST(ListReader, LongLinesAreReadWhole) {
    std::string line;
    const int n = 2000;
    for (int k = 1; k <= n; ++k) line += std::to_string(k) + (k % 3 ? " " : ", ");
    const std::string quoted_long(300, 'q');
    TextInput in = from(line + "\n'" + quoted_long + "' 5\n");
    std::vector<int32_t> v(n, 0);
    std::vector<ListItem> items(v.begin(), v.end());
    ASSERT_EQ(in.read(items), 0);
    for (int k = 1; k <= n; ++k) ASSERT_EQ(v[static_cast<std::size_t>(k - 1)], k);
    std::string s;
    int32_t five = 0;
    ASSERT_EQ(in.read({as_text(s, 300), five}), 0);
    EXPECT_EQ(s, quoted_long);
    EXPECT_EQ(five, 5);
}

TEST(ListReader, WindowsLineEndsAreDropped) {
    TextInput in = from("5 remark\r\n\r\nKMAT\r\nMITC\r\n/dir\r\nlast");
    int32_t v = 0;
    ASSERT_EQ(in.read({v}), 0);
    EXPECT_EQ(v, 5);
    std::string key, lock, dir;
    EXPECT_EQ(in.read_keyword(key, 4), kEndOfLine); // the empty line holds nothing, not a carriage return
    EXPECT_EQ(key, "    ");
    ASSERT_EQ(in.read_keyword(key, 4), 0); // exactly four characters: no end of line
    EXPECT_EQ(key, "KMAT");
    ASSERT_EQ(in.skip_line(), 0);
    ASSERT_EQ(in.read({as_text(lock, 5)}), 0);
    EXPECT_EQ(lock, "MITC ");
    ASSERT_EQ(in.read_line_text(dir, 6), 0);
    EXPECT_EQ(dir, "/dir  ");
    ASSERT_EQ(in.read_line_text(dir, 6), 0);
    EXPECT_EQ(dir, "last  ");
}

// ------------------------------------------------------- fixed-width field

TEST(ListReader, FixedRealFieldOfWidthTen) {
    const struct {
        const char* text;
        double value;
    } good[] = {{"5", 5.0},
                {"1.5E-3", 1.5e-3},
                {"0.123456789", 0.12345678},
                {" 1 5 ", 15.0},
                {"", 0.0},
                {"          ", 0.0},
                {"-2.5", -2.5},
                {"1.5-3", 1.5e-3},
                {"1d2", 100.0},
                {"0.5", 0.5},
                {"1234567890123", 1234567890.0}};
    for (const auto& c : good) {
        SCOPED_TRACE(c.text);
        double v = 11.0;
        EXPECT_EQ(read_fixed_real(c.text, 10, v), 0);
        EXPECT_EQ(v, c.value);
    }
    const char* bad[] = {"N", "n", "free", "1.2.3", "+", "-", "1e", "x1"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        double v = 11.0;
        EXPECT_EQ(read_fixed_real(text, 10, v), kMalformed);
        EXPECT_EQ(v, 11.0);
    }
}

// --------------------------------------------------------- files and units

class ScopedTempDir {
public:
    ScopedTempDir() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = std::filesystem::temp_directory_path() / ("zuno_list_reader_" + std::to_string(stamp));
        std::filesystem::create_directories(path_);
    }
    ~ScopedTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name, const std::string& content) const {
        const auto p = path_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

TEST(ListReader, OpenLoadsAnExistingFileAndRejectsMissingOnes) {
    ScopedTempDir dir;
    TextInput in;
    EXPECT_EQ(in.open(dir.path() + "/MISSING.dat"), kOpenFailed);
    EXPECT_FALSE(in.is_open());
    EXPECT_EQ(in.open(dir.path()), kOpenFailed); // a folder is no file
    const std::string path = dir.file("NODES.dat", "2\r\nheader\n1 0 0 0 TE 1\n2 1 0 0 LE 0");
    ASSERT_EQ(in.open(path), 0);
    EXPECT_TRUE(in.is_open());
    EXPECT_EQ(in.name(), path);
    int32_t count = 0, id = 0;
    double x = 0, y = 0, z = 0, val = 0;
    std::string key;
    ASSERT_EQ(in.read({count}), 0);
    ASSERT_EQ(in.skip_line(), 0);
    ASSERT_EQ(in.read({id, x, y, z, as_text(key, 4), val}), 0);
    ASSERT_EQ(in.read({id, x, y, z, as_text(key, 4), val}), 0); // last line without a line end
    EXPECT_EQ(count, 2);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(x, 1.0);
    EXPECT_EQ(key, "LE  ");
    EXPECT_EQ(in.read({id}), kEndOfFile);
    in.close();
    EXPECT_FALSE(in.is_open());
    const std::string empty = dir.file("EMPTY.dat", "");
    ASSERT_EQ(in.open(empty), 0);
    EXPECT_EQ(in.read({id}), kEndOfFile);
}

/// The notices of the opens that a test has received.
std::vector<std::string>& notices() {
    static std::vector<std::string> received;
    return received;
}

/// While one lives, the notices of the opens go to notices() (emptied first).
class NoticeCapture {
public:
    NoticeCapture() : before_(set_input_notice([](std::string_view t) { notices().emplace_back(t); })) {
        notices().clear();
    }
    ~NoticeCapture() { set_input_notice(before_); }
    NoticeCapture(const NoticeCapture&) = delete;
    NoticeCapture& operator=(const NoticeCapture&) = delete;

private:
    InputNotice before_;
};

TEST(ListReader, AByteOrderMarkAtTheStartIsPassedOverWithOneNotice) {
    ScopedTempDir dir;
    NoticeCapture capture;
    const std::string bom(kByteOrderMark);
    struct Case {
        const char* name;
        std::string content;
        bool mark;        ///< the open passes a mark over (and gives one notice)
        int lines;        ///< the lines the file holds then
        const char* read; ///< what the first free-format text read of 8 characters takes ("" at the end of the file)
    };
    const Case cases[] = {
        {"MARKED.dat", bom + "7 count\nheading\n", true, 2, "7       "},
        {"PLAIN.dat", "7 count\nheading\n", false, 2, "7       "},
        // The mark alone: the file holds no line, as an empty one.
        {"MARK_ONLY.dat", bom, true, 0, ""},
        {"MARK_LINE.dat", bom + "\n", true, 1, ""},
        // Only at the very start: after a blank, on line 2, or twice, it is text.
        {"BLANK_FIRST.dat", " " + bom + "7\n", false, 1,
         "\xEF\xBB\xBF"
         "7    "},
        {"SECOND_LINE.dat", "\n" + bom + "7\n", false, 2,
         "\xEF\xBB\xBF"
         "7    "},
        {"TWICE.dat", bom + bom + "7\n", true, 1,
         "\xEF\xBB\xBF"
         "7    "},
        // Two of its three bytes are no mark.
        {"HALF.dat",
         "\xEF\xBB"
         "7\n",
         false, 1,
         "\xEF\xBB"
         "7     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices().clear();
        const std::string path = dir.file(c.name, c.content);
        TextInput in;
        ASSERT_EQ(in.open(path), 0);
        EXPECT_EQ(in.had_byte_order_mark(), c.mark);
        EXPECT_EQ(in.records_left(), c.lines);
        std::string text = "kept";
        const int status = in.read({as_text(text, 8)});
        EXPECT_EQ(status, *c.read == '\0' ? kEndOfFile : 0);
        EXPECT_EQ(text, *c.read == '\0' ? "kept" : c.read);
        if (c.mark) {
            ASSERT_EQ(notices().size(), 1u);
            EXPECT_EQ(notices()[0], "WARNING: " + path +
                                        " BEGINS WITH A UTF-8 BYTE-ORDER MARK (THE BYTES EF BB BF): IT IS PASSED OVER "
                                        "AND THE FILE READ WITHOUT IT");
        } else {
            EXPECT_TRUE(notices().empty());
        }
    }
    // The count of a marked file reads on line 1, as without the mark.
    TextInput in;
    ASSERT_EQ(in.open(dir.file("COUNT.dat", bom + "2\n")), 0);
    int32_t count = 0;
    ASSERT_EQ(in.read({count}), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(in.line_number(), 1);
    // A text loaded from a string keeps every byte.
    TextInput text = from(bom + "2\n");
    EXPECT_EQ(text.read({count}), kMalformed);
    EXPECT_EQ(text.failed_value(), bom + "2");
}

TEST(ListReader, TextsInDiagnosesShowEveryCharacter) {
    const struct {
        std::string text;
        const char* shown;
    } cases[] = {
        {"ISO-M 2.5e-3", "ISO-M 2.5e-3"},
        // Control characters, a NUL among them.
        {std::string("2\x01", 2), "2?"},
        {std::string("a\0b", 3), "a?b"},
        {"\t\x7f\r", "???"},
        // Printable text beyond ASCII stays as written.
        {"\xC3\xA9l\xC3\xA9ment \xE2\x82\xAC \xF0\x9F\x98\x80", "\xC3\xA9l\xC3\xA9ment \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // Invisible characters are named: a byte-order mark inside a value,
        // a no-break space, a zero-width space, a C1 control, private use, a tag.
        {"2\xEF\xBB\xBF", "2<U+FEFF>"},
        {"1\xC2\xA0"
         "5",
         "1<U+00A0>5"},
        {"\xE2\x80\x8BTE", "<U+200B>TE"},
        {"\xC2\x85", "<U+0085>"},
        {"\xEE\x80\x80", "<U+E000>"},
        {"\xF3\xA0\x80\x81", "<U+E0001>"},
        {"\xEF\xBF\xBE", "<U+FFFE>"},
        // Bytes that are no UTF-8 character: each a '?'.
        {"caf\xE9", "caf?"},          // Latin-1
        {"\xC0\xAF", "??"},           // overlong
        {"\xED\xA0\x80", "???"},      // a surrogate
        {"\xF4\x90\x80\x80", "????"}, // past U+10FFFF
        {"\xE2\x82", "??"},           // cut
        {"\x80"
         "1",
         "?1"}, // a stray continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(shown_text(c.text), c.shown) << c.text;
}

TEST(ListReader, OpenRefusesWhatIsNotARegularFileAtOnce) {
    // A device has no end to read to and a FIFO without a writer would be
    // waited on for ever: both stop the run at the open, naming the file.
    ScopedTempDir dir;
    const std::string fifo = dir.path() + "/BC.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.path() + "/NODES.dat";
    std::filesystem::create_symlink("/dev/zero", zero);
    std::ostringstream console_out;
    console::redirect(&console_out);
    for (const std::string& path : {fifo, zero, std::string("/dev/null")}) {
        TextInput in;
        const auto start = std::chrono::steady_clock::now();
        try {
            in.open(path);
            ADD_FAILURE() << path << ": no stop";
        } catch (const RunStop& stop) {
            EXPECT_EQ(std::string(stop.what()), " INPUT ERROR in file " + path +
                                                    ": NOT A REGULAR FILE (A DEVICE, A FIFO OR A SOCKET); INPUT FILES "
                                                    "ARE READ ONLY FROM REGULAR FILES");
            EXPECT_NE(stop.status(), 0);
        }
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0) << path;
        EXPECT_FALSE(in.is_open());
    }
    console::redirect(nullptr);
    EXPECT_NE(console_out.str().find(fifo + ": NOT A REGULAR FILE"), std::string::npos);
    // A symbolic link to a regular file is read as that file.
    const std::string real = dir.file("REAL.dat", "3\n");
    const std::string link = dir.path() + "/LINK.dat";
    std::filesystem::create_symlink(real, link);
    TextInput in;
    ASSERT_EQ(in.open(link), 0);
    int32_t v = 0;
    ASSERT_EQ(in.read({v}), 0);
    EXPECT_EQ(v, 3);
}

TEST(ListReader, ALineBeyondTheBoundStopsTheOpenNamingFileAndLine) {
    // Lines up to the bound read whole, however many there are; the first
    // character past it stops the load, which never takes the rest of the file.
    ScopedTempDir dir;
    const std::string widest(kMaxLineLength, '7');
    std::string many;
    for (int k = 0; k < 3; ++k) many += widest + "\n";
    const std::string fits = dir.file("FITS.dat", "1\n" + many + "2\n");
    TextInput in;
    ASSERT_EQ(in.open(fits), 0);
    std::string line;
    ASSERT_EQ(in.read_line(line), 0);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(in.read_line(line), 0);
        EXPECT_EQ(line, widest);
    }
    int32_t v = 0;
    ASSERT_EQ(in.read({v}), 0);
    EXPECT_EQ(v, 2);

    std::ostringstream console_out;
    console::redirect(&console_out);
    struct Case {
        std::string content;
        long line;
    };
    const Case cases[] = {{"1\n" + widest + "8\n", 2},
                          {widest + "\n" + widest + "\n\n" + widest + "1 2 3", 4},
                          {"3\nheader\n" + std::string(3 * kMaxLineLength, '1'), 3}};
    for (const Case& c : cases) {
        const std::string path = dir.file("AERO.dat", c.content);
        try {
            in.open(path);
            ADD_FAILURE() << c.line << ": no stop";
        } catch (const RunStop& stop) {
            EXPECT_EQ(std::string(stop.what()), " INPUT ERROR in file " + path + ": LINE " + std::to_string(c.line) +
                                                    " IS LONGER THAN 1048576 CHARACTERS, MORE THAN ANY RECORD OF AN "
                                                    "INPUT FILE HOLDS");
            EXPECT_NE(stop.status(), 0);
        }
        EXPECT_FALSE(in.is_open());
    }
    console::redirect(nullptr);
}

TEST(ListReader, InputUnitsAreKeptByNumber) {
    units::reset_inputs();
    TextInput& a = units::in(50);
    TextInput& b = units::in(51);
    EXPECT_NE(&a, &b);
    EXPECT_EQ(&a, &units::in(50));
    a.open_text("7\n", "ANALYSIS.dat");
    int32_t v = 0;
    ASSERT_EQ(units::in(50).read({v}), 0);
    EXPECT_EQ(v, 7);
    EXPECT_FALSE(units::in(51).is_open());
    units::reset_inputs();
    EXPECT_FALSE(units::in(50).is_open());
}

TEST(ListReader, FailureWithoutStatusStopsNamingFileLineAndProblem) {
    std::ostringstream console_out;
    console::redirect(&console_out);
    TextInput in = from("1\nx2\n");
    int32_t a = 0, b = 0;
    in.read_or_stop({a});
    EXPECT_EQ(a, 1);
    try {
        in.read_or_stop({b});
        ADD_FAILURE() << "no stop";
    } catch (const RunStop& stop) {
        const std::string what = stop.what();
        EXPECT_NE(what.find("TEST.dat"), std::string::npos) << what;
        EXPECT_NE(what.find("line 2"), std::string::npos) << what;
        EXPECT_NE(what.find("\"x2\""), std::string::npos) << what;
        EXPECT_NE(stop.status(), 0);
    }
    EXPECT_NE(console_out.str().find("TEST.dat"), std::string::npos);
    // An early end of file stops as well.
    TextInput empty = from("");
    std::string dir;
    EXPECT_THROW(empty.read_line_text_or_stop(dir, 200), RunStop);
    // A list of destinations built at run time (a record of a variable number of nodes).
    TextInput record = from("5 1 2\n");
    std::vector<int32_t> nodes(4, 0);
    const std::vector<ListItem> items(nodes.begin(), nodes.end());
    EXPECT_THROW(record.read_or_stop(items), RunStop);
    EXPECT_EQ(nodes[2], 2);
    console::redirect(nullptr);
}

} // namespace
} // namespace zuno
