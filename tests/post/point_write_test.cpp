// Probe-point table and histories: line layouts, blank lines, file names and
// the open/close rhythm of the history files.
#include <gtest/gtest.h>

#include <string>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_freq_resp.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_newmark.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/post_point.hpp"
#include "post/postprocessing.hpp"
#include "support/units.hpp"
#include "test_util.hpp"

namespace {

namespace PP = MOD_POSTPROCESSING;
using zuno::test::read_lines;

// Drives the writers of the probe-point table and of the per-point histories from hand-filled
// values, without a model or a search. The writers read their input from module-level globals, so
// these are reset before and after each test; otherwise step counts or tables left by one test
// would steer the next.
class PointWrite : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        dir_.make_output_folders();
    }
    void TearDown() override { reset(); }
    static void reset() {
        MOD_DATA::reset_model_tables();
        MOD_NEWMARK::reset();
        MOD_POSTPROCESSING::reset();
        PP::PP_VALUES.deallocate();
        MOD_MANAGEMENT::reset();
        MOD_FREQ_RESP::fstep = 0;
        MOD_FREQ_RESP::OMEGA.deallocate();
    }
    /// n points, row i holding i + c / 100 in column c (point number i).
    static void table(int n) {
        // The point count goes in first: RESET_PP_VALUES takes no argument and sizes the table
        // from it.
        MOD_DATA::N_POST_POINTS = n;
        zuno::RESET_PP_VALUES();
        for (int i = 1; i <= n; ++i) {
            // Row 2, column 14 holds 2.14, so a value names its own place; column 1 is then
            // overwritten with the plain point number.
            for (int c = 1; c <= 45; ++c) PP::PP_VALUES(i, c) = i + c / 100.0;
            PP::PP_VALUES(i, 1) = i;
        }
    }
    zuno::test::ScratchDir dir_;
};

TEST_F(PointWrite, HeaderAndRowLayout) {
    std::string h;
    zuno::put_point_header(h);
    ASSERT_EQ(h.size(), 719u);
    EXPECT_EQ(h.substr(0, 4), "  ID");
    EXPECT_EQ(h.substr(22, 6), "X_EVAL");
    EXPECT_EQ(h.substr(128, 7), "    LAM");
    EXPECT_EQ(h.substr(717, 2), "%H");
    table(1);
    // The number column truncates: 3.9 prints as 3, not 4.
    PP::PP_VALUES(1, 1) = 3.9;
    PP::PP_VALUES(1, 14) = -0.0015;
    PP::PP_VALUES(1, 11) = 0.0;
    std::string r;
    zuno::put_point_row(r, 1);
    ASSERT_EQ(r.size(), 719u);
    EXPECT_EQ(r.substr(0, 4), "   3");
    EXPECT_EQ(r.substr(155, 18), "   0.000000000E+00");
    // The mantissa starts with 0, so -0.0015 prints as -0.15 times ten to the -2.
    EXPECT_EQ(r.substr(215, 18), "  -0.150000000E-02");
    // Every header label ends where its value field ends.
    for (size_t k = 0; k < h.size(); ++k)
        if (h[k] != ' ' && (k + 1 == h.size() || h[k + 1] == ' ')) {
            // Values are right-aligned under their labels, so the row must have a character
            // wherever a label ends.
            EXPECT_NE(r[k], ' ') << "column " << k + 1;
        }
}

TEST_F(PointWrite, TableHasABlankLineAfterEveryFifthRow) {
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    for (int n : {0, 5, 7}) {
        table(n);
        zuno::WRITE_POINT();
        const auto l = read_lines("STATIC/POST_POINT.dat");
        // Header only for 0 points; header, 5 rows and a blank for 5 (the blank comes even after
        // the last row); two more rows for 7.
        const size_t expect = n == 0 ? 1 : n == 5 ? 7 : 9;
        ASSERT_EQ(l.size(), expect) << n;
        if (n >= 5) {
            EXPECT_EQ(l[6], "");
        }
        if (n == 7) {
            EXPECT_EQ(l[8].substr(0, 4), "   7");
        }
        for (const auto& s : l) EXPECT_TRUE(s.empty() || s.size() == 719u);
    }
}

TEST_F(PointWrite, TimeResponseTablesAndHistoryNamesCarryTheStepAndPoint) {
    // Zero padding is a minimum width: 12345 keeps its five digits.
    for (auto [n, s] :
         {std::pair{1, "_0001"}, {9, "_0009"}, {10, "_0010"}, {999, "_0999"}, {9999, "_9999"}, {12345, "_12345"}})
        EXPECT_EQ(zuno::point_step_text(n), s);
    for (auto [i, s] : {std::pair{7, "_07"}, {10, "_10"}, {99, "_99"}, {100, "_100"}})
        EXPECT_EQ(zuno::history_number_text(i), s);
    MOD_MANAGEMENT::ANALYSIS_TYPE = 104;
    table(2);
    PP::TIME_STEP_CUR = 37;
    zuno::WRITE_POINT();
    // The header and two rows, too few for a blank line.
    EXPECT_EQ(read_lines("DYNAMIC/POST_POINT_0037.dat").size(), 3u);
}

TEST_F(PointWrite, HistoriesOpenAtStepOneAndCloseAtTheLastStep) {
    // Two steps after the initial state make three states, so the last call has step number nstep
    // + 1.
    MOD_NEWMARK::nstep = 2;
    MOD_NEWMARK::TIMES.allocate(3);
    for (int k = 1; k <= 3; ++k) MOD_NEWMARK::TIMES(k) = 0.5 * (k - 1);
    table(10);
    for (int k = 1; k <= 3; ++k) {
        PP::TIME_STEP_CUR = k;
        zuno::WRITE_POINT_TIME();
        // The unit is 9000 plus the point number; it stays open between calls and closes with
        // state 3.
        EXPECT_EQ(zuno::units::is_open(9010), k < 3);
    }
    const auto l = read_lines("DYNAMIC/POST_POINT_TIME_10.dat");
    ASSERT_EQ(l.size(), 4u); // nstep + 2
    EXPECT_EQ(l[0].substr(0, 20), "  T-STEP        TIME");
    EXPECT_EQ(l[2].substr(0, 20), "       2    0.500000");
    // A 20-character step and time prefix before the 719 characters of the table row.
    for (const auto& s : l) EXPECT_EQ(s.size(), 739u);
    EXPECT_TRUE(std::filesystem::exists("DYNAMIC/POST_POINT_TIME_09.dat"));

    // Frequency files: 18-character frequency in hertz under a 12-character label.
    MOD_FREQ_RESP::fstep = 0;
    MOD_FREQ_RESP::OMEGA.allocate(1);
    // Pi in single precision: with the double value the writer's division would have to give
    // 50.000001, not the 50.000000 expected below.
    MOD_FREQ_RESP::OMEGA(1) = 2.0 * 3.1415927410125732 * 50.0;
    table(1);
    PP::FREQ_STEP_CUR = 1;
    zuno::WRITE_POINT_FREQ_I();
    // With fstep 0 the first step is also the last, so one call opens and closes the file.
    EXPECT_FALSE(zuno::units::is_open(9001));
    const auto f = read_lines("DYNAMIC/POST_POINT_FREQ_I_01.dat");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].size(), 739u);
    // The prefix is 8 + 18 = 26 characters here, against 8 + 12 = 20 in the header, hence 6 more.
    EXPECT_EQ(f[1].size(), 745u);
    EXPECT_EQ(f[1].substr(0, 26), "       1         50.000000");
}

} // namespace
