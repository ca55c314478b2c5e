// Report-file writer, trace line and the CHECK stop.
#include <gtest/gtest.h>

#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "support/stop.hpp"
#include "test_util.hpp"

using namespace zuno;
using zuno::test::read_lines;
using zuno::test::ScratchDir;

// Checks report output by reading back the files and console text a call leaves, compared byte for
// byte or line by line. Each test that writes files works in its own ScratchDir. Those using the
// report files make the output folders, reset MOD_MANAGEMENT and open the files first, since CHECK
// takes its status from the shared MOD_MANAGEMENT::IOS, not from an argument.
TEST(Writefile, BlankRecordsAndTrimming) {
    ScratchDir dir;
    WRITEFILE(77, "text   ", 0, 0);
    WRITEFILE(77, "     ", 1, 1);
    WRITEFILE(77, "  lead", -1, 2);
    units::close(77);
    // The last two arguments count the two-blank records before and after the text: 0, 0 gives one
    // record, 1, 1 gives three around an emptied text, and -1, 2 gives none before and two after.
    const std::vector<std::string> expected = {"text", "  ", "", "  ", "  lead", "  ", "  "};
    EXPECT_EQ(read_lines(dir.path() / "fort.77"), expected);
}

TEST(Trace, NamesCutToTwentyAndTrimmed) {
    EXPECT_EQ(trace_text("READ_ANALYSIS", "read_input", true),
              " -->routine:READ_ANALYSIS  in file:read_input  is running.");
    EXPECT_EQ(trace_text("ZUNO", "main", false), " -->routine:ZUNO  in file:main  is running");
    // The 26 letters are cut after T, the twentieth; only trailing blanks go, so the one before
    // "lead" stays.
    EXPECT_EQ(trace_text("ABCDEFGHIJKLMNOPQRSTUVWXYZ", " lead  ", true),
              " -->routine:ABCDEFGHIJKLMNOPQRST  in file: lead  is running.");
}

TEST(Check, ZeroStatusWritesNothing) {
    ScratchDir dir;
    dir.make_output_folders();
    MOD_MANAGEMENT::reset();
    OPEN_REPORT_FILES();
    // Capture begins once the files are open, so only what CHECK prints counts.
    zuno::test::ConsoleCapture cap;
    MOD_MANAGEMENT::IOS = 0;
    EXPECT_NO_THROW(CHECK("f", "r", "READING", "X"));
    EXPECT_EQ(cap.text(), "");
    CLOSE_REPORT_FILES();
}

TEST(Check, NegativeStatusStopsLikePositiveAndTrimsTexts) {
    for (int status : {-1, 5010}) {
        ScratchDir dir;
        dir.make_output_folders();
        MOD_MANAGEMENT::reset();
        OPEN_REPORT_FILES();
        zuno::test::ConsoleCapture cap;
        MOD_MANAGEMENT::IOS = status;
        try {
            // Columns 21 and 22 hold "xx": the cut to twenty drops them, then trimming drops the
            // ten blanks before.
            CHECK("read_input          xx", "ROUTINE_NAME_20_CHRS", "READING   ", "N. STRUCT NODES  ");
            FAIL() << "CHECK returned";
        } catch (const RunStop& s) {
            EXPECT_NE(s.status(), 0);
        }
        EXPECT_EQ(cap.text(), "\n  ***************  ERROR  ***************\n"
                              "  Error in file       : read_input\n"
                              "  Error in subroutine : ROUTINE_NAME_20_CHRS\n"
                              "  Error during action : READING\n"
                              "  Object of the action: N. STRUCT NODES\n"
                              "  ***************************************\n");
        const auto report = read_lines(dir.path() / "REPORT" / "REPORT_file.dat");
        // Nothing here closes the files, so the closing records must come from the stop itself.
        EXPECT_EQ(report.back(), "  ");
        EXPECT_EQ(report[report.size() - 2], "--------- END OF REPORT FILE ---------");
    }
}

TEST(ErrorFile, TheTextOfAStopIsTheFileTheStopLeavesAndFormsInAFixedBuffer) {
    // Trailing blanks dropped, blank lines left out, as REPORT_STOP writes them.
    const std::string diagnosis = " FIRST LINE   \n\n    \n SECOND LINE\n";
    ScratchDir dir;
    dir.make_output_folders();
    MOD_MANAGEMENT::reset();
    OPEN_REPORT_FILES();
    // Unlike CHECK, this returns to its caller instead of throwing RunStop.
    REPORT_STOP(diagnosis);
    const std::string file = zuno::test::read_file(dir.path() / "REPORT" / "ERROR_file.dat");
    EXPECT_EQ(file, "  \n-------- BEGIN OF ERROR FILE --------\n  \n FIRST LINE\n SECOND LINE\n"
                    "  \n--------- END OF ERROR FILE ---------\n  \n");
    EXPECT_EQ(error_file_text(diagnosis), file);
    // A buffer too small for it takes its start, ended; the length is the whole text's.
    char small[20];
    EXPECT_EQ(error_file_text_into(diagnosis, small, sizeof small), file.size());
    // Twenty bytes hold 19 characters and the terminating null.
    EXPECT_EQ(std::string(small), file.substr(0, sizeof small - 1));
    // A null buffer of size 0 just asks for the length.
    EXPECT_EQ(error_file_text_into(diagnosis, nullptr, 0), file.size());
}
