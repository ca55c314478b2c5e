// The parameter-file readers of the time-response, frequency-response and
// nonlinear analyses.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>

#include "iofile/input_fixture.hpp"
#include "iofile/read_freq_resp.hpp"
#include "iofile/read_nl_info.hpp"
#include "iofile/read_time_resp.hpp"

using namespace zuno;
using namespace zuno::test;

namespace {

/// A TIME_RESP.dat on the grid 0..1 in 4 steps with the given load records.
std::string time_file(const std::string& records, int n) {
    return "0.0 1.0   ti-tf\n4   nstep\n1   stride\nLOADS\n" + std::to_string(n) + "   n_timeload\n" + records;
}

// Walks from the array's own lower bound to its upper bound and returns a plain vector, so a whole
// array can be compared with one EXPECT_EQ. That comparison is exact, element by element, and also
// fails on a different length.
std::vector<double> values(const Array1<double>& a) {
    std::vector<double> v;
    for (long i = a.lbound(); i <= a.ubound(); ++i) v.push_back(a(i));
    return v;
}

} // namespace

// ---------------------------------------------------------------------------
// Time response
// ---------------------------------------------------------------------------

TEST(ReadTimeResp, GridAndHeader) {
    InputFolder f;
    // Blank lines before a value are passed over; the skipped line is the one
    // after the stride, even when it is blank.
    f.file("TIME_RESP.dat", "0.0 1.0   ti-tf\n\n4   nstep\n3 7  stride\n\n2\nSTEP 0.5 3\nRAMP 0.25 0.75 2\n");
    // Called directly because no stop is expected; the failure tests go through f.run, which hands
    // the stop back as an Outcome. The results are left in the MOD_NEWMARK variables, so each
    // check below reads shared state that the next read replaces.
    READ_INPUT_TIME_RESP();
    using namespace MOD_NEWMARK;
    EXPECT_EQ(TIME_I, 0.0);
    EXPECT_EQ(TIME_F, 1.0);
    EXPECT_EQ(nstep, 4);
    // The stride line holds "3 7": the first value counts and the 7 is passed over with the rest
    // of the line. The blank line after it is then used up as the skipped heading, which is why
    // the 2 that follows is taken as the number of load records.
    EXPECT_EQ(time_post_step, 3);
    EXPECT_EQ(n_timeload, 2);
    // The step is the range over the number of steps, (1 - 0) / 4 = 0.25. Four steps give five
    // time points, and these values are exact in binary, so the grid can be compared without a
    // tolerance.
    EXPECT_EQ(DT, 0.25);
    EXPECT_EQ(values(TIMES), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
    // A step and a ramp together: their sum, point by point.
    EXPECT_EQ(values(F_AMP), (std::vector<double>{0, 0, 4, 5, 5}));
    // A record fills a row of ten columns: the second holds the kind (1 for STEP, 2 for RAMP), the
    // third and fourth its times and the last its amplitude. A step has one time, so its fourth
    // column stays 0. The preceding amplitudes come from both rows: at 0.5 the step gives 3 and
    // the half-risen ramp 1, which makes 4.
    EXPECT_EQ(row(TIME_LOADS, 1), (std::vector<double>{0, 1, 0.5, 0, 0, 0, 0, 0, 0, 3}));
    EXPECT_EQ(row(TIME_LOADS, 2), (std::vector<double>{0, 2, 0.25, 0.75, 0, 0, 0, 0, 0, 2}));
    // The plain reader leaves the cosine history unallocated. The rotor reader allocates it even
    // when no record is a sine, and then it holds zeros.
    EXPECT_FALSE(F_AMP_COS.allocated());
    EXPECT_TRUE(units::in(50).is_open()); // the file stays connected
    EXPECT_EQ(f.console(), "\n--> INPUT FILES TIME RESPONSE READING:       OK\n");
    // The report is closed before it is read back, so that its text is complete on disk.
    CLOSE_REPORT_FILES();
    const auto report = read_lines(f.path() / "REPORT" / "REPORT_file.dat");
    // Guards the index below: with fewer than four lines the test ends here instead of reading
    // past the end of the vector.
    ASSERT_GE(report.size(), 4u);
    EXPECT_EQ(report[3], " -->routine:READ_INPUT_TIME_RESP  in file:READ_INPUT_TIME_RESP  is running.");
}

// The grid is 0, 0.25, 0.5, 0.75, 1. A step acts from its time on, also when that time lies before
// the grid. An impulse goes to the first point not before its time, so 0.3 lands on 0.5 although
// 0.25 is nearer, and one at 1.5 adds nothing. A sine record gives phase, circular frequency and
// amplitude in that order: "SINU 0 2 1" is sin(2t), and "sinu 0.7 0 2" is the constant 2 sin(0.7).
TEST(ReadTimeResp, AmplitudeOfEachRecordKind) {
    struct Case {
        const char* records;
        int n;
        std::vector<double> amp;
    };
    const Case cases[] = {
        {"STEP 0.5 3\n", 1, {0, 0, 3, 3, 3}},
        {"step 0.0 3\n", 1, {3, 3, 3, 3, 3}},
        {"STEP -1 3\n", 1, {3, 3, 3, 3, 3}},
        {"RAMP 0.25 0.75 2\n", 1, {0, 0, 1, 2, 2}},
        {"ramp 0.75 0.25 2\n", 1, {0, 2, 2, 2, 2}}, // a reversed ramp acts as a step at its end
        {"IMPU 0.3 5\n", 1, {0, 0, 5, 0, 0}},
        {"impu 1.5 5\n", 1, {0, 0, 0, 0, 0}},
        {"IMPU 0.3 5\nIMPU 0.3 5\n", 2, {0, 0, 10, 0, 0}},
        {"SINU 0 2 1\n", 1, {std::sin(0.0), std::sin(0.5), std::sin(1.0), std::sin(1.5), std::sin(2.0)}},
        {"sinu 0.7 0 2\n", 1, std::vector<double>(5, 2 * std::sin(0.7))},
        {"", 0, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        InputFolder f;
        f.file("TIME_RESP.dat", time_file(c.records, c.n));
        READ_INPUT_TIME_RESP();
        // Exact equality holds for the sines too, because the expected values are worked out in
        // double precision with std::sin at the same arguments. The input text is printed on
        // failure to tell the cases apart.
        EXPECT_EQ(values(MOD_NEWMARK::F_AMP), c.amp) << c.records;
        // With no load record the table is still there with zero rows, and the amplitude is zero
        // over the whole grid.
        EXPECT_EQ(MOD_NEWMARK::TIME_LOADS.size(1), std::max(c.n, 0)) << c.records;
    }
    // The worked sine values to four places.
    InputFolder f;
    f.file("TIME_RESP.dat", time_file("SINU 0 2 1\n", 1));
    READ_INPUT_TIME_RESP();
    // These literals do not depend on std::sin, unlike the table above, so a wrong argument made
    // on both sides would show here. The tolerance of 5e-5 is half a unit in the fourth decimal.
    // F_AMP counts from 1 and the literals from 0, hence the i - 1.
    const double four_places[] = {0, 0.4794, 0.8415, 0.9975, 0.9093};
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(MOD_NEWMARK::F_AMP(i), four_places[i - 1], 5e-5);
}

// The keyword is the first four characters of the line, taken as they stand. A leading blank
// therefore turns "STEP" into " STE", mixed case such as "Step" is refused, and a blank line gives
// an empty keyword. Blank lines are passed over before header values but not before a record.
TEST(ReadTimeResp, UnknownKeywordsStopNamingTheRecordAndTheKeywords) {
    // A record passed over would drop its load history, and the rest of its
    // line would be read as further records (STEX 0.0 1.0 once lost the STEP
    // record after it): the first unknown field stops the run.
    struct Case {
        const char* file;
        std::string content;
        const char* field;
        int record;
        int line;
    };
    const Case cases[] = {
        {"TIME_RESP.dat", time_file("Step 0.5 3\n", 1), "Step", 1, 6},
        {"TIME_RESP.dat", time_file("STEX 0.0 1.0\nSTEP 0.0 1.0\n", 2), "STEX", 1, 6},
        {"TIME_RESP.dat", time_file(" STEP 0.5 3\nIMPU 0.3 5\n", 2), " STE", 1, 6},
        {"TIME_RESP.dat", time_file("IMPU 0.3 5\nHOLD 0.5\n", 2), "HOLD", 2, 7},
        {"TIME_RESP.dat", time_file("IMPU 0.3 5\n\nSTEP 0.5 1\n", 3), "", 2, 7},
        {"TIME_RESP_ROT.dat", "10\n" + time_file("SINE 0 1 1\n", 1), "SINE", 1, 7},
    };
    for (const auto& c : cases) {
        InputFolder f;
        const bool rotor = std::string(c.file) == "TIME_RESP_ROT.dat";
        f.file(c.file, c.content);
        // Both readers stop under the same routine name, so only the file name at the start of the
        // message tells which of them ran.
        expect_check(f.run(rotor ? READ_INPUT_TIME_RESP_ROTOR : READ_INPUT_TIME_RESP), "READ_INPUT_TIME_RESP",
                     "READ_INPUT_TIME_RESP", "READING",
                     std::string(c.file) + ": KEYWORD \"" + c.field + "\" IS UNKNOWN (LOAD RECORD " +
                         std::to_string(c.record) + ", LINE " + std::to_string(c.line) +
                         "); THE KEYWORDS ARE STEP, RAMP, IMPU, SINU, EACH ALSO IN LOWER CASE");
    }
}

// The two limits differ because the minus sign takes one of the 12 characters: five digits, the
// point and six decimals fill the column for a positive value, which leaves four digits before the
// point for a negative one.
TEST(ReadTimeResp, TimesAndAmplitudesAtTheBoundsOfTheirColumnsAreAccepted) {
    // The time and the amplitude are written in 12 characters with 6
    // decimals: -9999.999999 and 99999.999999 are the widest that fit.
    InputFolder f;
    f.file("TIME_RESP.dat", "-9999.999999 99999.999999\n4\n1\nL\n3\nSTEP -9999.999999 99999.999999\n"
                            "STEP 50000 -99999.999999\nSTEP 50000 -9999.999999\n");
    READ_INPUT_TIME_RESP();
    using namespace MOD_NEWMARK;
    EXPECT_EQ(TIMES(1), -9999.999999);
    // The first time is the input value itself and is compared exactly. The last one is reached by
    // arithmetic on the range, so it is allowed a rounding error.
    EXPECT_NEAR(TIMES(5), 99999.999999, 1e-9);
    // At the first point only record 1 acts, which gives the upper limit. The other two start at
    // 50000, between points 3 and 4, so at point 5 the sum is 99999.999999 - 99999.999999 -
    // 9999.999999, the lower limit.
    EXPECT_EQ(F_AMP(1), 99999.999999);
    EXPECT_NEAR(F_AMP(5), -9999.999999, 1e-9);
}

TEST(ReadTimeResp, AmplitudesBeyondTheirColumnWarnOnceNamingTheRecordAndAreKeptInFull) {
    // The amplitude table shows asterisks where the sum of the load records
    // does not fit its column; the response takes the amplitude as it is.
    struct Case {
        const char* file;
        const char* content;
        std::vector<double> amplitude; ///< F_AMP at the 5 time points of 0 to 1
        // The full text, since the test compares the whole warning list and not a part of a
        // message.
        std::string warning;           ///< "" when every point fits
    };
    const std::string head = "WARNING: THE LOAD AMPLITUDE OF ";
    const std::string column =
        " DOES NOT FIT THE AMPLITUDE COLUMN OF TIME_LOAD_AMPLITUDE.dat (-9999.999999 TO 99999.999999) AT ";
    // Starts with the closing bracket of "(TIME ...", which each case leaves open after its time
    // value. Between column and tail a case supplies the number of points that do not fit, the
    // record, the sum it reaches and the first such point.
    const std::string tail = "). THE TABLE SHOWS ASTERISKS THERE; THE RESPONSE TAKES THE FULL AMPLITUDE";
    // The final sum at a point decides whether it fits, and the record named is the one that last
    // took it out of range. In the third case point 1 runs 200000, 0, -150000, so record 3 is
    // named, while point 2 ends at 200000 - 150000 = 50000 and fits. In the last case -100000
    // alone would not fit, but the sum of -0.000001 does, so no warning is due.
    const Case cases[] = {
        {"TIME_RESP.dat",
         "0 1\n4\n1\nL\n1\nSTEP 0.5 1e5\n",
         {0, 0, 1e5, 1e5, 1e5},
         head + "TIME_RESP.dat" + column +
             "3 OF 5 TIME POINTS: LOAD RECORD 1 (STEP) TAKES IT TO 100000 AT TIME POINT 3 (TIME 0.5" + tail},
        // The sum counts: two records that fit alone exceed the column together.
        {"TIME_RESP.dat",
         "0 1\n4\n1\nL\n2\nSTEP 0 -6000\nRAMP 0.25 0.75 -6000\n",
         {-6000, -6000, -9000, -12000, -12000},
         head + "TIME_RESP.dat" + column +
             "2 OF 5 TIME POINTS: LOAD RECORD 2 (RAMP) TAKES IT TO -12000 AT TIME POINT 4 (TIME 0.75" + tail},
        // Out with record 1, back in with record 2, out for good with record 3.
        {"TIME_RESP.dat",
         "0 1\n4\n1\nL\n3\nSTEP 0 2e5\nimpu 0 -2e5\nSTEP 0 -1.5e5\n",
         {-1.5e5, 5e4, 5e4, 5e4, 5e4},
         head + "TIME_RESP.dat" + column +
             "1 OF 5 TIME POINTS: LOAD RECORD 3 (STEP) TAKES IT TO -150000 AT TIME POINT 1 (TIME 0" + tail},
        {"TIME_RESP_ROT.dat", "100\n0 1\n4\n1\nL\n1\nSTEP 0.0 -12000.0\n", std::vector<double>(5, -12000.0),
         head + "TIME_RESP_ROT.dat" + column +
             "5 OF 5 TIME POINTS: LOAD RECORD 1 (STEP) TAKES IT TO -12000 AT TIME POINT 1 (TIME 0" + tail},
        {"TIME_RESP.dat",
         "0 1\n4\n1\nL\n2\nSTEP 0 99999.999999\nSTEP 0.5 -100000\n",
         {99999.999999, 99999.999999, -1e-6, -1e-6, -1e-6},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        InputFolder f;
        f.file(c.file, c.content);
        if (std::string(c.file) == "TIME_RESP_ROT.dat") READ_INPUT_TIME_RESP_ROTOR();
        else READ_INPUT_TIME_RESP();
        const std::vector<double> amplitude = values(MOD_NEWMARK::F_AMP);
        // The sizes must agree before the loop, which indexes the expected values by the length of
        // the actual ones.
        ASSERT_EQ(amplitude.size(), c.amplitude.size());
        // The tolerance must stay well below the -1e-6 left over in the last case, yet above the
        // rounding of values near 100000, which is about 1.5e-11 in double precision.
        for (std::size_t i = 0; i < amplitude.size(); ++i) EXPECT_NEAR(amplitude[i], c.amplitude[i], 1e-9) << i;
        // Comparing the complete list also catches a second warning for the same file, and an
        // empty expected text demands that there be none.
        EXPECT_EQ(f.warnings(), c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning});
    }
}

TEST(ReadTimeResp, RotorFile) {
    InputFolder f;
    f.file("TIME_RESP_ROT.dat", "314.5  rot_speed\n0 1\n4\n1\nLOADS\n2\nSINU 0 2 1\nSTEP 0.5 3\n");
    READ_INPUT_TIME_RESP_ROTOR();
    using namespace MOD_NEWMARK;
    // The spin speed stands on a line of its own ahead of the grid. The rest of the layout is that
    // of the plain file, one line further down.
    EXPECT_EQ(rot_speed, 314.5);
    // Only the sine record enters the cosine history, as cos(2t). The step of 3 from 0.5 on is
    // missing here but is part of F_AMP, which the check at point 3 shows as sin(1) + 3.
    EXPECT_EQ(values(F_AMP_COS),
              (std::vector<double>{std::cos(0.0), std::cos(0.5), std::cos(1.0), std::cos(1.5), std::cos(2.0)}));
    const double four_places[] = {1, 0.8776, 0.5403, 0.0707, -0.4161};
    for (int i = 1; i <= 5; ++i) EXPECT_NEAR(F_AMP_COS(i), four_places[i - 1], 5e-5);
    EXPECT_EQ(F_AMP(3), std::sin(1.0) + 3);
    EXPECT_EQ(f.console(), "\n--> INPUT FILES TIME RESPONSE READING:       OK\n");

    // The reader takes no path: it finds the file in the folder made last, although f still
    // exists. Its results replace those of the first read.
    InputFolder g;
    g.file("TIME_RESP_ROT.dat", "10\n0 1\n4\n1\nLOADS\n1\nsinu 0.7 0 2\n");
    READ_INPUT_TIME_RESP_ROTOR();
    EXPECT_EQ(values(F_AMP_COS), std::vector<double>(5, 2 * std::cos(0.7)));

    InputFolder h;
    h.file("TIME_RESP_ROT.dat", "10\n0 1\n4\n1\nLOADS\n1\nRAMP 0 1 1\n");
    READ_INPUT_TIME_RESP_ROTOR();
    // A ramp has no cosine part, so the history is allocated at the full five points and stays
    // zero.
    EXPECT_EQ(values(F_AMP_COS), std::vector<double>(5, 0.0));
}

TEST(ReadTimeResp, PendingConsoleLineIsEnded) {
    InputFolder f;
    f.file("TIME_RESP.dat", time_file("", 0));
    // Leaves the console in the middle of a line. The newline that opens the reader's message then
    // ends that line, and just one is written, so no blank line appears between the banner and the
    // message.
    console::put("BANNER");
    READ_INPUT_TIME_RESP();
    EXPECT_EQ(f.console(), "BANNER\n--> INPUT FILES TIME RESPONSE READING:       OK\n");
}

// Two message forms occur. A value that cannot be read is reported with the item's name in front
// of the file name; a value that was read but is out of range mostly starts with the file or the
// line it came from. When a keyword is missing, the name in front is still that of the previous
// record, as in "STEP: ... (LOAD RECORD 2)".
TEST(ReadTimeResp, Failures) {
    struct Case {
        const char* file;
        const char* content; // nullptr: no file
        const char* action;
        std::string object;
    };
    // The overflow cases stay finite in the input and pass the double limit of about 1.8e308 only
    // in a result: 1e308 + 1e308 in a sum, 1e308 / 0.25 as a ramp slope, and (-2e154) squared =
    // 4e308 for the spin speed. The upper limit on nstep leaves room for the nstep + 1 time points
    // in a 32-bit count.
    const Case cases[] = {
        {"TIME_RESP.dat", nullptr, "OPEN", "TIME_RESP.dat"},
        {"TIME_RESP.dat", "0 x\n4\n1\nL\n0\n", "READING", "ti-tf: TIME_RESP.dat: tf \"x\" IS NOT A NUMBER (LINE 1)"},
        {"TIME_RESP.dat", "0 1\n4.0\n1\nL\n0\n", "READING",
         "nstep: TIME_RESP.dat: nstep \"4.0\" IS NOT A WHOLE NUMBER (LINE 2)"},
        {"TIME_RESP.dat", "0 1\n4\nevery\nL\n0\n", "READING",
         "time_post_step: TIME_RESP.dat: time_post_step \"every\" IS NOT A WHOLE NUMBER (LINE 3)"},
        {"TIME_RESP.dat", "0 1\n4\n1\nL\n", "READING",
         "n_timeload: TIME_RESP.dat: n_timeload MISSING: THE FILE ENDS AFTER LINE 4"},
        {"TIME_RESP.dat", "0 1\n4\n1\nL\n1\nIMPU 0.3 x\n", "READING",
         "IMPU: TIME_RESP.dat: a \"x\" IS NOT A NUMBER (LOAD RECORD 1, LINE 6)"},
        {"TIME_RESP.dat", "0 1\n4\n1\nL\n1\nRAMP 0.3\n", "READING",
         "RAMP: TIME_RESP.dat: tb MISSING: THE FILE ENDS AFTER LINE 6 (LOAD RECORD 1)"},
        // The file ends before a record's keyword (the record before it took two lines).
        {"TIME_RESP.dat", "0 1\n4\n1\nL\n2\nSTEP 0.5\n1\n", "READING",
         "STEP: TIME_RESP.dat: KEYWORD MISSING: THE FILE ENDS AFTER LINE 7 (LOAD RECORD 2)"},
        {"TIME_RESP.dat", "0 1\n4\n1\nL\n2\nRAMP 0.3\n0.5 1\n", "READING",
         "RAMP: TIME_RESP.dat: KEYWORD MISSING: THE FILE ENDS AFTER LINE 7 (LOAD RECORD 2)"},
        {"TIME_RESP_ROT.dat", "10\n0 1\n4\n1\nL\n2\nsinu 0 1\n1\n", "READING",
         "SINU: TIME_RESP_ROT.dat: KEYWORD MISSING: THE FILE ENDS AFTER LINE 8 (LOAD RECORD 2)"},
        // Every record starts on a line of its own.
        {"TIME_RESP.dat", "0 1\n4\n1\nL\n4\nSTEP 0.5 1\nHOLD\n", "READING",
         "TIME_RESP.dat: n_timeload 4 EXCEEDS THE 2 RECORDS THE FILE CAN HOLD (LINE 5)"},
        // A count the file cannot hold stops before anything is allocated for it.
        {"TIME_RESP.dat", "0 1\n4\n1\nL\n1\n", "READING",
         "TIME_RESP.dat: n_timeload 1 EXCEEDS THE 0 RECORDS THE FILE CAN HOLD (LINE 5)"},
        {"TIME_RESP.dat", "0 1\n4\n1\nL\n2147483647\nSTEP 0.5 1\n", "READING",
         "TIME_RESP.dat: n_timeload 2147483647 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 5)"},
        // Values that make the grid or the output stride meaningless.
        {"TIME_RESP.dat", "0 1\n0\n1\nL\n0\n", "READING",
         "TIME_RESP.dat: nstep 0 BELOW 1 (LINE 2): THE TIME GRID NEEDS AT LEAST ONE STEP"},
        {"TIME_RESP.dat", "0 1\n-3\n1\nL\n0\n", "READING",
         "TIME_RESP.dat: nstep -3 BELOW 1 (LINE 2): THE TIME GRID NEEDS AT LEAST ONE STEP"},
        {"TIME_RESP.dat", "0 1\n2147483647\n1\nL\n0\n", "READING",
         "TIME_RESP.dat: nstep 2147483647 ABOVE 2147483646 (LINE 2)"},
        {"TIME_RESP.dat", "1 1\n4\n1\nL\n0\n", "READING",
         "ti-tf (LINE 1 OF TIME_RESP.dat): THE FINAL TIME, 1, IS NOT AFTER THE INITIAL TIME, 1"},
        {"TIME_RESP.dat", "1 0\n4\n1\nL\n0\n", "READING",
         "ti-tf (LINE 1 OF TIME_RESP.dat): THE FINAL TIME, 0, IS NOT AFTER THE INITIAL TIME, 1"},
        {"TIME_RESP.dat", "0 1\n4\n0\nL\n0\n", "READING",
         "TIME_RESP.dat: time_post_step 0 BELOW 1 (LINE 3): THE OUTPUT STRIDE COUNTS THE TIME POINTS FROM ONE OUTPUT "
         "TO THE NEXT"},
        // Values each finite whose range or summed amplitude is not.
        {"TIME_RESP.dat", "-1e308 1e308\n4\n1\nL\n0\n", "READING",
         "ti-tf (LINE 1 OF TIME_RESP.dat): THE LENGTH OF THE TIME RANGE OVERFLOWS"},
        {"TIME_RESP.dat", "0 1\n4\n1\nL\n2\nSTEP 0.0 1e308\nIMPU 0.5 1e308\n", "READING",
         "IMPU: THE LOAD AMPLITUDE OF TIME_RESP.dat OVERFLOWS AT TIME POINT 3 WITH LOAD RECORD 2"},
        // The slope of this ramp overflows: zero times it at its start is not a number.
        {"TIME_RESP.dat", "0 1\n4\n1\nL\n1\nRAMP 0.25 0.5 1e308\n", "READING",
         "RAMP: THE LOAD AMPLITUDE OF TIME_RESP.dat OVERFLOWS AT TIME POINT 2 WITH LOAD RECORD 1"},
        // Times the histories and the amplitude table could not write: a
        // column of asterisks would lose the abscissa of every history.
        {"TIME_RESP.dat", "0 1e5\n4\n1\nL\n0\n", "READING",
         "ti-tf (LINE 1 OF TIME_RESP.dat): THE LAST TIME OF THE GRID, 100000, DOES NOT FIT THE TIME COLUMN OF THE "
         "PROBE-POINT HISTORIES AND OF TIME_LOAD_AMPLITUDE.dat, WHICH HOLDS -9999.999999 TO 99999.999999"},
        {"TIME_RESP.dat", "-1e4 0\n4\n1\nL\n0\n", "READING",
         "ti-tf (LINE 1 OF TIME_RESP.dat): THE FIRST TIME OF THE GRID, -10000, DOES NOT FIT THE TIME COLUMN OF THE "
         "PROBE-POINT HISTORIES AND OF TIME_LOAD_AMPLITUDE.dat, WHICH HOLDS -9999.999999 TO 99999.999999"},
        {"TIME_RESP_ROT.dat", nullptr, "OPEN", "TIME_RESP_ROT.dat"},
        {"TIME_RESP_ROT.dat", "10\n0 1e5\n4\n1\nL\n0\n", "READING",
         "ti-tf (LINE 2 OF TIME_RESP_ROT.dat): THE LAST TIME OF THE GRID, 100000, DOES NOT FIT THE TIME COLUMN OF THE "
         "PROBE-POINT HISTORIES AND OF TIME_LOAD_AMPLITUDE.dat, WHICH HOLDS -9999.999999 TO 99999.999999"},
        {"TIME_RESP_ROT.dat", "fast\n0 1\n4\n1\nL\n0\n", "READING",
         "rot_speed: TIME_RESP_ROT.dat: rot_speed \"fast\" IS NOT A NUMBER (LINE 1)"},
        {"TIME_RESP_ROT.dat", "10\n0 1\n4\n1\nL\n1\nSINU 0 1\n", "READING",
         "SINU: TIME_RESP_ROT.dat: a MISSING: THE FILE ENDS AFTER LINE 7 (LOAD RECORD 1)"},
        {"TIME_RESP_ROT.dat", "-2e154\n0 1\n4\n1\nL\n0\n", "READING",
         "rot_speed (LINE 1 OF TIME_RESP_ROT.dat): THE SQUARE OF THE SPIN SPEED OVERFLOWS"},
        // The cosine history of the rotor overflows where the sine history is 0.
        {"TIME_RESP_ROT.dat", "10\n0 1\n4\n1\nL\n2\nSINU 0 0 1e308\nsinu 0 0 1e308\n", "READING",
         "SINU: THE LOAD AMPLITUDE OF TIME_RESP_ROT.dat OVERFLOWS AT TIME POINT 1 WITH LOAD RECORD 2"},
    };
    for (const auto& c : cases) {
        InputFolder f;
        const bool rotor = std::string(c.file) == "TIME_RESP_ROT.dat";
        // Without content no file is written, which is what makes the open fail. An empty string
        // would instead create a file that opens.
        if (c.content) f.file(c.file, c.content);
        const Outcome o = f.run(rotor ? READ_INPUT_TIME_RESP_ROTOR : READ_INPUT_TIME_RESP);
        expect_check(o, "READ_INPUT_TIME_RESP", "READ_INPUT_TIME_RESP", c.action, c.object);
    }
}

// ---------------------------------------------------------------------------
// Frequency response
// ---------------------------------------------------------------------------

TEST(ReadFreqResp, SweepWithSinglePrecisionPi) {
    InputFolder f;
    f.file("FREQ_RESP.dat", "0 100\n4\n2\nlines after the third are never read\n");
    READ_INPUT_FREQ_RESP();
    using namespace MOD_FREQ_RESP;
    EXPECT_EQ(fstep, 4);
    EXPECT_EQ(freq_post_step, 2);
    // The factor is 2 times pi rounded to single precision, 3.14159274..., so the result departs
    // from the double-precision value in the eighth digit. The next check makes sure that the more
    // exact constant is not used, since the two would look alike under a loose tolerance.
    EXPECT_EQ(OMEGA_F, 628.3185482025146);
    EXPECT_NE(OMEGA_F, 628.3185307179587);
    // The spacing is the circular range over the number of intervals, 628.3185482 / 4. Four
    // intervals give five frequencies, both ends included.
    EXPECT_EQ(D_OMEGA, 157.07963705062866);
    EXPECT_EQ(values(OMEGA),
              (std::vector<double>{0, 157.07963705062866, 314.1592741012573, 471.238911151886, 628.3185482025146}));
    EXPECT_TRUE(units::in(50).is_open());
    EXPECT_EQ(f.console(), "\n--> INPUT FILES FREQ RESPONSE READING:       OK\n");
    CLOSE_REPORT_FILES();
    const auto report = read_lines(f.path() / "REPORT" / "REPORT_file.dat");
    ASSERT_GE(report.size(), 4u);
    EXPECT_EQ(report[3], " -->routine:READ_INPUT_FREQ_RESP  in file:READ_INPUT_FREQ_RESP  is running.");
}

TEST(ReadFreqResp, LineLayout) {
    InputFolder f;
    f.file("FREQ_RESP.dat", "12.5 12.5\n3\n1\n");
    READ_INPUT_FREQ_RESP();
    // Equal end frequencies are accepted, unlike equal times in the time response. The sweep keeps
    // its 3 intervals and so repeats the same circular frequency 4 times.
    for (double w : values(MOD_FREQ_RESP::OMEGA)) EXPECT_EQ(w, MOD_FREQ_RESP::OMEGA_I);
    EXPECT_EQ(MOD_FREQ_RESP::OMEGA.size(), 4u);

    // No interval: the sweep is the first frequency alone.
    InputFolder z;
    z.file("FREQ_RESP.dat", "25 100\n0\n1\n");
    READ_INPUT_FREQ_RESP();
    EXPECT_EQ(MOD_FREQ_RESP::fstep, 0);
    // The end frequency of 100 plays no part here. The one value is 2 times pi times 25, that is
    // 50 times the single-precision pi.
    EXPECT_EQ(values(MOD_FREQ_RESP::OMEGA), (std::vector<double>{50.0 * static_cast<double>(3.14159265358979323846f)}));

    // One value on line 1: the second frequency comes from line 2.
    InputFolder g;
    g.file("FREQ_RESP.dat", "10\n20\n5\n3\n");
    READ_INPUT_FREQ_RESP();
    EXPECT_EQ(MOD_FREQ_RESP::FREQ_I, 10.0);
    EXPECT_EQ(MOD_FREQ_RESP::FREQ_F, 20.0);
    EXPECT_EQ(MOD_FREQ_RESP::fstep, 5);
    EXPECT_EQ(MOD_FREQ_RESP::freq_post_step, 3);

    InputFolder h;
    h.file("FREQ_RESP.dat", "10 20 Hz, the sweep range\n2 steps\n1 stride\n");
    READ_INPUT_FREQ_RESP();
    EXPECT_EQ(MOD_FREQ_RESP::FREQ_I, 10.0);
    EXPECT_EQ(MOD_FREQ_RESP::FREQ_F, 20.0);
}

TEST(ReadFreqResp, Failures) {
    struct Case {
        const char* content;
        const char* action;
        const char* object;
    };
    // The square is taken of the circular frequency, not of the value in Hz: 3e153 squared is
    // finite, but 2 pi times it is about 1.9e154, whose square is about 3.6e308. The pair at 1e100
    // passes that check and is stopped by the column width instead. An fstep of 0 is valid, so -1
    // is the first value refused.
    const Case cases[] = {
        {nullptr, "OPEN", "FREQ_RESP.dat"},
        {"0 x\n4\n2\n", "READING", "fi-ff: FREQ_RESP.dat: ff \"x\" IS NOT A NUMBER (LINE 1)"},
        {"0 100\n4.0\n2\n", "READING", "fstep: FREQ_RESP.dat: fstep \"4.0\" IS NOT A WHOLE NUMBER (LINE 2)"},
        {"0 100\n4\n", "READING", "freq_post_step: FREQ_RESP.dat: freq_post_step MISSING: THE FILE ENDS AFTER LINE 2"},
        {"0 100\n-1\n2\n", "READING",
         "FREQ_RESP.dat: fstep -1 BELOW 0 (LINE 2): A COUNT OF FREQUENCY INTERVALS CANNOT BE NEGATIVE (0 SWEEPS THE "
         "FIRST FREQUENCY ALONE)"},
        {"0 100\n4\n0\n", "READING",
         "FREQ_RESP.dat: freq_post_step 0 BELOW 1 (LINE 3): THE OUTPUT STRIDE COUNTS THE FREQUENCY STEPS FROM ONE "
         "RESULT MESH TO THE NEXT"},
        // Omega squared at an end of the sweep overflows.
        {"0 1e200\n4\n2\n", "READING",
         "fi-ff (LINE 1 OF FREQ_RESP.dat): THE SQUARE OF THE CIRCULAR FREQUENCY OVERFLOWS AT AN END OF THE SWEEP"},
        {"-3e153 0\n4\n2\n", "READING",
         "fi-ff (LINE 1 OF FREQ_RESP.dat): THE SQUARE OF THE CIRCULAR FREQUENCY OVERFLOWS AT AN END OF THE SWEEP"},
        // Frequencies the histories could not write (a field of asterisks in a
        // run that ended as a success).
        {"1e100 1e100\n10\n2\n", "READING",
         "fi-ff (LINE 1 OF FREQ_RESP.dat): THE FIRST FREQUENCY OF THE SWEEP, 1E+100 HZ, DOES NOT FIT THE FREQUENCY "
         "COLUMN OF THE PROBE-POINT HISTORIES, WHICH HOLDS -9999999999.999999 TO 99999999999.999999 HZ"},
        {"0 1e11\n4\n2\n", "READING",
         "fi-ff (LINE 1 OF FREQ_RESP.dat): THE LAST FREQUENCY OF THE SWEEP, 1E+11 HZ, DOES NOT FIT THE FREQUENCY "
         "COLUMN OF THE PROBE-POINT HISTORIES, WHICH HOLDS -9999999999.999999 TO 99999999999.999999 HZ"},
        {"-1e10 0\n4\n2\n", "READING",
         "fi-ff (LINE 1 OF FREQ_RESP.dat): THE FIRST FREQUENCY OF THE SWEEP, -1E+10 HZ, DOES NOT FIT THE FREQUENCY "
         "COLUMN OF THE PROBE-POINT HISTORIES, WHICH HOLDS -9999999999.999999 TO 99999999999.999999 HZ"},
    };
    for (const auto& c : cases) {
        InputFolder f;
        if (c.content) f.file("FREQ_RESP.dat", c.content);
        expect_check(f.run(READ_INPUT_FREQ_RESP), "READ_INPUT_FREQ_RESP", "READ_INPUT_FREQ_RESP", c.action, c.object);
    }
}

// ---------------------------------------------------------------------------
// Nonlinear solution
// ---------------------------------------------------------------------------

TEST(ReadGnl, TenSettings) {
    InputFolder f;
    // One setting per line in a fixed order, and only the first value of a line is read. The names
    // after the values are remarks for the reader of the file. The tolerance is written with a D
    // exponent, which must give the same double as 1.0E-6.
    f.file("NL_INFO.dat", "3 5   SOLVTEC, a second value ignored\n10 NLSTEP\n20 ITMAX\n1d-6 TOLL\n0.1 DL0\n"
                          "5 arc_opt\n1.0 arc_loadparam\n120 DOF_u\n120 DOF_f\n2 post_step\nnever read\n");
    READ_INPUT_GNL();
    using namespace MOD_NONLINEAR;
    EXPECT_EQ(SOLVTEC, 3);
    EXPECT_EQ(NLSTEP, 10);
    EXPECT_EQ(ITMAX, 20);
    EXPECT_EQ(TOLL, 1.0E-6);
    EXPECT_EQ(DL0, 0.1);
    EXPECT_EQ(arc_opt, 5);
    EXPECT_EQ(arc_loadparam, 1.0);
    EXPECT_EQ(DOF_u, 120);
    EXPECT_EQ(DOF_f, 120);
    EXPECT_EQ(NL_POST_STEP, 2);
    EXPECT_TRUE(units::in(50).is_open());
    // This message is indented by six blanks, unlike those of the time and frequency readers.
    EXPECT_EQ(f.console(), "\n      --> INPUT FILES GNL READING:           OK\n");
    CLOSE_REPORT_FILES();
    const auto report = read_lines(f.path() / "REPORT" / "REPORT_file.dat");
    ASSERT_GE(report.size(), 4u);
    EXPECT_EQ(report[3], " -->routine:READ_INPUT_GNL  in file:READ_INPUT_GNL  is running.");
}

TEST(ReadGnl, TheBoundsOfTollAndArcOptAreAccepted) {
    // TOLL from the precision of double to just below 1; arc_opt of the arc
    // length from 1 to 20, any arc_opt from 0 up where the method does not read it.
    struct Case {
        const char* method;
        double toll;
        const char* arc_opt;
    };
    // Method 4 reads arc_opt, so it is paired with the limits 1 and 20. Methods 3 and 1 do not, so
    // they take the largest 32-bit integer and 0, which method 4 refuses in the failure cases
    // below.
    const Case cases[] = {{"4", DBL_EPSILON, "1"}, {"4", 0.999999, "20"}, {"3", 1e-6, "2147483647"}, {"1", 0.5, "0"}};
    for (const Case& c : cases) {
        InputFolder f;
        std::ostringstream s;
        // Seventeen significant digits bring a double back unchanged from its text. At the default
        // of six, DBL_EPSILON would be written as 2.22045e-16 and the exact comparison of TOLL
        // would fail.
        s.precision(17);
        s << c.method << "\n10\n20\n" << c.toll << "\n0.1\n" << c.arc_opt << "\n1.0\n120\n120\n2\n";
        f.file("NL_INFO.dat", s.str());
        READ_INPUT_GNL();
        EXPECT_EQ(MOD_NONLINEAR::TOLL, c.toll);
        EXPECT_EQ(MOD_NONLINEAR::arc_opt, std::stoi(c.arc_opt));
        CLOSE_REPORT_FILES();
    }
}

TEST(ReadGnl, Failures) {
    // A valid file of method 3, one entry per line. Because it does not use arc_opt, the cases on
    // the range of that setting write out a whole file with method 4 instead.
    const std::string lines[] = {"3", "10", "20", "1E-6", "0.1", "5", "1.0", "120", "120", "2"};
    auto file = [&](int bad, const std::string& text) {
        std::string s;
        for (int i = 0; i < 10; ++i) s += (i == bad ? text : lines[i]) + "\n";
        return s;
    };
    struct Case {
        std::string content; // "-": no file
        const char* action;
        const char* object;
    };
    // The value must be the first thing on its line, so "TOLL 1E-6" fails on the word TOLL. The
    // tolerance is printed in the Fortran manner, where an exponent of three digits pushes out the
    // letter E: 1E-300 appears as 1.0000-300 and 1E308 as 1.0000+308.
    const Case cases[] = {
        {"-", "OPEN", "NL_INFO.dat"},
        {file(0, "secant"), "READING", "SOLVTEC: NL_INFO.dat: SOLVTEC \"secant\" IS NOT A WHOLE NUMBER (LINE 1)"},
        {file(1, "1.5"), "READING", "NLSTEP: NL_INFO.dat: NLSTEP \"1.5\" IS NOT A WHOLE NUMBER (LINE 2)"},
        {file(2, "20.0"), "READING", "ITMAX: NL_INFO.dat: ITMAX \"20.0\" IS NOT A WHOLE NUMBER (LINE 3)"},
        {file(3, "TOLL 1E-6"), "READING", "TOLL: NL_INFO.dat: TOLL \"TOLL\" IS NOT A NUMBER (LINE 4)"},
        {file(4, "x"), "READING", "DL0: NL_INFO.dat: DL0 \"x\" IS NOT A NUMBER (LINE 5)"},
        {file(5, "5.5"), "READING", "arc_opt: NL_INFO.dat: arc_opt \"5.5\" IS NOT A WHOLE NUMBER (LINE 6)"},
        {file(6, "one"), "READING", "arc_loadparam: NL_INFO.dat: arc_loadparam \"one\" IS NOT A NUMBER (LINE 7)"},
        {file(7, "u"), "READING", "DOF_u: NL_INFO.dat: DOF_u \"u\" IS NOT A WHOLE NUMBER (LINE 8)"},
        {file(8, "f"), "READING", "DOF_f: NL_INFO.dat: DOF_f \"f\" IS NOT A WHOLE NUMBER (LINE 9)"},
        {"3\n10\n20\n1E-6\n0.1\n5\n1.0\n120\n120\n", "READING",
         "post_step: NL_INFO.dat: post_step MISSING: THE FILE ENDS AFTER LINE 9"},
        {file(9, "0"), "READING",
         "NL_INFO.dat: post_step 0 BELOW 1 (LINE 10): THE OUTPUT STRIDE COUNTS THE LOAD STEPS FROM ONE RESULT MESH TO "
         "THE NEXT"},
        // TOLL is a relative bound: below the precision of double or at 1 and
        // above it cannot be meant (TOLL + 1 = TOLL would skip every iteration).
        {file(3, "1E-300"), "READING",
         "NL_INFO.dat: TOLL = 1.0000-300 (LINE 4): A RELATIVE TOLERANCE BELOW 2.2204E-16 (THE RELATIVE PRECISION OF "
         "DOUBLE PRECISION) CAN NEVER BE MET"},
        {file(3, "0.0"), "READING",
         "NL_INFO.dat: TOLL = 0.0000E+00 (LINE 4): A RELATIVE TOLERANCE BELOW 2.2204E-16 (THE RELATIVE PRECISION OF "
         "DOUBLE PRECISION) CAN NEVER BE MET"},
        {file(3, "1.0"), "READING",
         "NL_INFO.dat: TOLL = 1.0000E+00 (LINE 4): A RELATIVE TOLERANCE OF 1 OR MORE ACCEPTS ANY ITERATE: IT MUST LIE "
         "BELOW 1"},
        {file(3, "1E308"), "READING",
         "NL_INFO.dat: TOLL = 1.0000+308 (LINE 4): A RELATIVE TOLERANCE OF 1 OR MORE ACCEPTS ANY ITERATE: IT MUST LIE "
         "BELOW 1"},
        // The arc-length method scales every arc by arc_opt over the iteration count.
        {"4\n10\n20\n1E-6\n0.1\n2147483647\n1.0\n120\n120\n2\n", "READING",
         "NL_INFO.dat: arc_opt = 2147483647 (LINE 6): THE DESIRED ITERATION COUNT OF AN ARC-LENGTH STEP MUST LIE IN 1 "
         "TO 20 (IT SCALES THE NEXT ARC LENGTH BY arc_opt OVER THE STEP'S ITERATION COUNT)"},
        {"4\n10\n20\n1E-6\n0.1\n0\n1.0\n120\n120\n2\n", "READING",
         "NL_INFO.dat: arc_opt = 0 (LINE 6): THE DESIRED ITERATION COUNT OF AN ARC-LENGTH STEP MUST LIE IN 1 TO 20 (IT "
         "SCALES THE NEXT ARC LENGTH BY arc_opt OVER THE STEP'S ITERATION COUNT)"},
    };
    for (const auto& c : cases) {
        InputFolder f;
        if (c.content != "-") f.file("NL_INFO.dat", c.content);
        expect_check(f.run(READ_INPUT_GNL), "READ_INPUT_GNL", "READ_INPUT_GNL", c.action, c.object);
    }
}
