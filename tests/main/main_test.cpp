// Run control: banner, start lines, report frames, CHECK stops, dispatch and
// the time report, driven through the main routine in a scratch working folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "iofile/report_files.hpp"
#include "main/main.hpp"
#include "mod/mod_management.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "test_util.hpp"

using namespace zuno;
using zuno::test::ConsoleCapture;
using zuno::test::read_lines;
using zuno::test::ScratchDir;
using zuno::test::write_file;

namespace {

// A working folder whose input folder holds a complete model (the Taylor beam
// case, with its parameter files) and an analysis file for `analysis`.
struct RunFolder {
    // Declared first because the relative names written in the constructor, and the run itself,
    // count on the scratch folder being in place. The RunFolder must stay alive until the test has
    // read its REPORT files.
    ScratchDir dir;
    explicit RunFolder(int analysis, bool outputs = true) {
        if (outputs) dir.make_output_folders();
        // The path file holds the name of the input folder, which the run echoes on its "INPUT DIR
        // : input" line.
        write_file("PATH_input.dat", "input\n");
        // Without copy options the files directly in the case folder are copied and its subfolders
        // are not.
        std::filesystem::copy(std::filesystem::path(ZUNO_TEST_DIR) / "cases" / "beam_taylor", dir.path() / "input");
        // Written after the copy: a plain copy fails when a target file already exists, so the
        // other order would clash with an ANALYSIS.dat in the case folder. The first line is the
        // number the run dispatches on.
        write_file("input/ANALYSIS.dat",
                   std::to_string(analysis) + "\nSOLVER\n1\nMODES\n10\nLOCKING\nNONE\nNONE\nNONE\n");
    }
};

// Runs the main routine once in the current scratch folder, returns its status and hands back what
// it printed. A stop comes back as a nonzero status, so a test can go on to look at the files it
// left.
int run(std::string& console_text) {
    // The marks and ANALYSIS_TYPE are global and outlive a run. They are reset before the run, not
    // after it, so that tests looping over several analyses start fresh and can still read the
    // values once run() has returned.
    MOD_MANAGEMENT::reset();
    std::istringstream no_input; // a run never waits for the console
    console::redirect_input(&no_input);
    ConsoleCapture cap;
    const int status = ZUNO();
    // The text has to be taken while the capture is still in scope.
    console_text = cap.text();
    // no_input is a local of this function, so its address must not stay registered after the
    // return.
    console::redirect_input(nullptr);
    return status;
}

// Cuts at each newline and drops it. A closing newline adds no empty last line, while blank lines
// inside are kept: "a\n\nb\n" gives "a", "", "b". An empty string gives no lines.
std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find('\n', start);
        // The last piece may lack a newline. It is then taken up to the end, and start moves to
        // size + 1, which ends the loop.
        if (end == std::string::npos) end = s.size();
        out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The six lines of a report file to which nothing was written: three that open the frame and three
// that close it. The blank ones hold two spaces, so a comparison with empty strings would fail.
const std::vector<std::string> kEmptyFrame(const char* what) {
    return {"  ", std::string("-------- BEGIN OF ") + what + " FILE --------", "  ",
            "  ", std::string("--------- END OF ") + what + " FILE ---------", "  "};
}

} // namespace

TEST(Timestamp, TwelveHourClockAndFields) {
    struct Case {
        int h, m, s, ms, day;
        const char* text;
    };
    // The table sits on the edges of the clock: exactly 12:00:00.000 is "Noon" and a moment later
    // is "PM", half past midnight keeps hour 0 instead of becoming 12, and 23 becomes 11. Hours
    // below ten are padded with a blank, days with a zero.
    const Case cases[] = {
        {12, 0, 0, 0, 17, "17 December 2026  12:00:00.000 Noon"},
        {12, 0, 1, 5, 17, "17 December 2026  12:00:01.005 PM"},
        {0, 30, 0, 999, 3, "03 December 2026   0:30:00.999 AM"},
        {23, 59, 59, 10, 9, "09 December 2026  11:59:59.010 PM"},
        {9, 5, 7, 0, 1, "01 December 2026   9:05:07.000 AM"},
    };
    for (const auto& c : cases) {
        const std::string t = timestamp_text(2026, 12, c.day, c.h, c.m, c.s, c.ms);
        // The text comes in a fixed width of 200 characters, which is why it is trimmed before the
        // comparison.
        ASSERT_EQ(t.size(), 200u);
        EXPECT_EQ(rtrim(t), c.text) << c.h << ":" << c.m << ":" << c.s;
    }
    EXPECT_EQ(rtrim(timestamp_text(2025, 1, 2, 13, 0, 0, 0)), "02 January 2025   1:00:00.000 PM");
}

TEST(Run, NormalEndPrintsBannerStartLinesAndTimeReport) {
    RunFolder f(101);
    std::string out;
    ASSERT_EQ(run(out), 0);
    const auto lines = split_lines(out);
    ASSERT_GE(lines.size(), 15u);
    // The banner is a box of 15 lines, each padded to 55 characters: 3 blanks, a border, 48
    // characters inside, a border and 2 blanks.
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(lines[i].size(), 55u) << "banner line " << i + 1;
        EXPECT_EQ(lines[i][0], ' ');
    }
    EXPECT_EQ(lines[1], "   +------------------------------------------------+  ");
    EXPECT_EQ(lines[10], "   |        NODE DEPENDENT KINEMATICS CODE          |  ");
    EXPECT_EQ(lines[11], "   |    VERSION     1.0.0   - release  18/10/2016   |  ");
    EXPECT_EQ(lines[15], "   INPUT DIR    : input");
    EXPECT_EQ(lines[16], "");
    EXPECT_EQ(lines[17].rfind(" RUN STARTED AT : ", 0), 0u);
    EXPECT_NE(out.find("\n--> INPUT FILES READING:           OK\n"), std::string::npos);

    // The time report, then the count of warnings as the run's last line.
    const std::string rule = " " + std::string(48, '-') + "  ";
    // The leading newline ties the title to the start of a line. Cutting at tr + 1 skips it, so
    // rep[0] is the title itself.
    const std::size_t tr = out.find("\n TIME REPORT:\n");
    ASSERT_NE(tr, std::string::npos);
    const auto rep = split_lines(out.substr(tr + 1));
    // An exact count, so that nothing can follow the warnings line at index 14.
    ASSERT_EQ(rep.size(), 15u);
    EXPECT_EQ(rep[13], "");
    EXPECT_EQ(rep[14], " NO WARNINGS");
    EXPECT_EQ(rep[1], rule);
    EXPECT_EQ(rep[2].rfind(" RUN ENDED AT : ", 0), 0u);
    // The time differs from run to run, so its field is checked by width: 26 characters of label
    // and 7 of number.
    EXPECT_EQ(rep[3].size(), std::string(" CPU TIME REQUIRED (s)  : ").size() + 7);
    EXPECT_EQ(rep[6], " DETAILED TIME REPORT  - cpu_time (REAL_TIME) :");
    EXPECT_EQ(rep[8].rfind("               PREINPUT : ", 0), 0u);
    EXPECT_EQ(rep[12].rfind("         POSTPROCESSING : ", 0), 0u);
    // 45 characters: the label takes 26, the CPU and real times 8 each, and the remaining 2 and 1
    // are the characters between and after them.
    EXPECT_EQ(rep[12].size(), 26u + 8 + 2 + 8 + 1);

    // A run without errors or warnings still opens and closes these files, leaving the bare frame.
    for (const char* what : {"ERROR", "WARNING", "DATA"}) {
        std::string up = what;
        std::string name = up == "ERROR" ? "ERROR_file.dat" : up == "WARNING" ? "WARNING_file.dat" : "DATA_file.dat";
        EXPECT_EQ(read_lines(f.dir.path() / "REPORT" / name), kEmptyFrame(what)) << name;
    }
    const auto report = read_lines(f.dir.path() / "REPORT" / "REPORT_file.dat");
    ASSERT_GE(report.size(), 6u);
    EXPECT_EQ(report[3], " -->routine:ZUNO  in file:main  is running");
    EXPECT_EQ(report[4], "INPUT Directory:input");
    EXPECT_EQ(report[5].rfind(" RUN START AT : ", 0), 0u);
    EXPECT_EQ(report[6], " -->routine:READ_INPUT  in file:read_input  is running.");
    // The title of the closing frame is the last line but one, since a blank line follows it.
    EXPECT_EQ(report[report.size() - 2], "--------- END OF REPORT FILE ---------");
}

TEST(Run, MissingPathFileStopsThroughCheck) {
    // The output folders exist but no path file does, so the run passes the folder check and stops
    // at its first read.
    ScratchDir dir;
    dir.make_output_folders();
    std::string out;
    EXPECT_NE(run(out), 0);
    EXPECT_NE(out.find("\n  ***************  ERROR  ***************\n"
                       "  Error in file       : main\n"
                       "  Error in subroutine : ZUNO\n"
                       "  Error during action : OPEN\n"
                       "  Object of the action: PATH_input.dat\n"
                       "  ***************************************\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("TIME REPORT"), std::string::npos);
    // The file carries the same four facts as the console block, without the indent and the stars.
    // The closing lines show that the frame is completed even when the run stops.
    const std::vector<std::string> expected = {"  ",
                                               "-------- BEGIN OF ERROR FILE --------",
                                               "  ",
                                               "Error in file       : main",
                                               "Error in subroutine : ZUNO",
                                               "Error during action : OPEN",
                                               "Object of the action: PATH_input.dat",
                                               "  ",
                                               "--------- END OF ERROR FILE ---------",
                                               "  "};
    EXPECT_EQ(read_lines(dir.path() / "REPORT" / "ERROR_file.dat"), expected);
    EXPECT_EQ(read_lines(dir.path() / "REPORT" / "DATA_file.dat"), kEmptyFrame("DATA"));
}

TEST(Run, MissingOutputFoldersAreNamedAtTheStart) {
    // Every missing folder is named before anything is read; without REPORT
    // the diagnosis has no error file to go to and no "fort.*" stand-in is
    // written in its place.
    struct Case {
        std::vector<const char*> removed;
        const char* named;
    };
    const Case cases[] = {
        {{"REPORT"}, "OUTPUT FOLDER REPORT MISSING"},
        {{"STATIC"}, "OUTPUT FOLDER STATIC MISSING"},
        {{"DYNAMIC", "WORK"}, "OUTPUT FOLDER DYNAMIC, WORK MISSING"},
    };
    for (const Case& c : cases) {
        // The input is complete, so the removed folders are the one reason for the stop. Two
        // missing folders are named together, joined by a comma.
        RunFolder f(101);
        for (const char* d : c.removed) std::filesystem::remove_all(f.dir.path() / d);
        std::string out;
        EXPECT_EQ(run(out), 1) << c.named;
        EXPECT_NE(out.find("  Error in subroutine : ZUNO\n  Error during action : OPEN\n  Object of the action: " +
                           std::string(c.named) + ": THE WORKING FOLDER NEEDS REPORT, STATIC, DYNAMIC AND WORK"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("INPUT DIR"), std::string::npos) << "nothing is read: " << c.named;
        for (const auto& e : std::filesystem::directory_iterator(f.dir.path())) {
            EXPECT_NE(e.path().filename().string().rfind("fort.", 0), 0u) << e.path();
        }
        const bool reports = std::filesystem::exists(f.dir.path() / "REPORT");
        const std::string err = zuno::test::read_file(f.dir.path() / "REPORT" / "ERROR_file.dat");
        // The diagnosis must be in the error file exactly when REPORT exists. In the first case
        // both sides are false.
        EXPECT_EQ(err.find(c.named) != std::string::npos, reports) << c.named << "\n" << err;
        for (const char* d : {"STATIC", "DYNAMIC", "WORK"}) {
            // The guard is needed because is_empty throws on a folder that was removed.
            if (std::filesystem::exists(f.dir.path() / d)) {
                EXPECT_TRUE(std::filesystem::is_empty(f.dir.path() / d)) << d;
            }
        }
    }
}

TEST(Run, MissingAnalysisFileNamesItInTheDiagnosis) {
    ScratchDir dir;
    dir.make_output_folders();
    // The path file can be read but names a folder that does not exist, which moves the stop from
    // ZUNO to READ_ANALYSIS.
    write_file("PATH_input.dat", "nowhere\n");
    std::string out;
    EXPECT_NE(run(out), 0);
    // The pending progress label is ended by the diagnosis block's first line.
    EXPECT_NE(out.find("--> INPUT FILES READING:           \n  ***************  ERROR"), std::string::npos) << out;
    // The first three lines are the opening frame, so the diagnosis starts at index 3.
    const auto err = read_lines(dir.path() / "REPORT" / "ERROR_file.dat");
    ASSERT_GE(err.size(), 7u);
    EXPECT_EQ(err[3], "Error in file       : read_input");
    EXPECT_EQ(err[4], "Error in subroutine : READ_ANALYSIS");
    EXPECT_EQ(err[6], "Object of the action: ANALYSIS.dat");
}

TEST(Run, DispatchReachesEveryBuiltProcedureAndSetsItsMarks) {
    for (int n : {101, 103, 104, 106, 107, 109, 117, 118, 165, 166, 167, 199, 503}) {
        RunFolder f(n);
        std::string out;
        ASSERT_EQ(run(out), 0) << n << "\n" << out;
        // 165 hands its last speed's modes on as a free vibration.
        EXPECT_EQ(MOD_MANAGEMENT::ANALYSIS_TYPE, n == 165 ? 103 : n);
        for (int k = 2; k <= 5; ++k) EXPECT_GT(MOD_MANAGEMENT::CPU_MARK[k], 0.0) << n << " mark " << k;
        // The marks follow each other in time, so no phase of the report is negative.
        for (int k = 2; k <= 6; ++k) {
            // Starting at 2 brings mark 1 into the comparison, so the six marks give five
            // intervals. Equal marks are allowed, as a phase may be shorter than the clock can
            // resolve.
            EXPECT_GE(MOD_MANAGEMENT::CPU_MARK[k], MOD_MANAGEMENT::CPU_MARK[k - 1]) << n << " mark " << k;
            EXPECT_GE(MOD_MANAGEMENT::CLOCK_MARK[k], MOD_MANAGEMENT::CLOCK_MARK[k - 1]) << n << " mark " << k;
        }
        const std::size_t tr = out.find("\n TIME REPORT:\n");
        ASSERT_NE(tr, std::string::npos) << n;
        const auto rep = split_lines(out.substr(tr + 1));
        ASSERT_EQ(rep.size(), 15u) << n;
        for (std::size_t l : {3u, 4u, 8u, 9u, 10u, 11u, 12u})
            EXPECT_EQ(rep[l].find('-'), std::string::npos) << n << ": " << rep[l];
    }
}

TEST(Run, AnalysisWithoutAProcedureStopsAtDispatch) {
    // Every analysis of the table has its procedure: only unknown numbers stop here.
    struct Case {
        int analysis;
        const char* object;
    };
    // 105 lies between known numbers and 0 lies below them all, so a range check in place of a
    // lookup would let 105 through.
    const Case cases[] = {
        {105, "ANALYSIS 105 IS UNKNOWN: ANALYSIS.dat MUST GIVE ONE OF 101, 103, 104, 106, 107, 108, 109, 117, 118, "
              "165, 166, 167, 199, 503"},
        {0, "ANALYSIS 0 IS UNKNOWN: ANALYSIS.dat MUST GIVE ONE OF 101, 103, 104, 106, 107, 108, 109, 117, 118, 165, "
            "166, 167, 199, 503"},
    };
    for (const Case& c : cases) {
        // The model is complete, so the input is read without a stop and the number is refused at
        // the dispatch.
        RunFolder f(c.analysis);
        std::string out;
        EXPECT_EQ(run(out), 1) << c.analysis;
        const std::string block = "  ***************  ERROR  ***************\n"
                                  "  Error in file       : main\n"
                                  "  Error in subroutine : RUN_PROCEDURE\n"
                                  "  Error during action : DISPATCH\n"
                                  "  Object of the action: " +
                                  std::string(c.object) + "\n  ***************************************\n";
        EXPECT_NE(out.find(block), std::string::npos) << c.analysis << "\n" << out;
        EXPECT_EQ(out.find("TIME REPORT"), std::string::npos) << c.analysis;
        const auto err = read_lines(f.dir.path() / "REPORT" / "ERROR_file.dat");
        ASSERT_GE(err.size(), 7u) << c.analysis;
        EXPECT_EQ(err[5], "Error during action : DISPATCH") << c.analysis;
        EXPECT_EQ(err[6], std::string("Object of the action: ") + c.object) << c.analysis;
        // No phase has run: no marks, no results.
        for (int k = 2; k <= 5; ++k) EXPECT_EQ(MOD_MANAGEMENT::CPU_MARK[k], 0.0) << c.analysis << " mark " << k;
        // The output folders were created empty and must still be so, as the stop comes before any
        // result is written.
        for (const char* d : {"STATIC", "DYNAMIC", "WORK"})
            EXPECT_TRUE(std::filesystem::is_empty(f.dir.path() / d)) << c.analysis << " " << d;
    }
}
