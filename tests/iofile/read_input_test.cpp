// The input stage: the analysis file and the nine model-file readers, driven
// on small input folders; failures checked through their CHECK diagnosis.
#include <gtest/gtest.h>

#include "iofile/input_fixture.hpp"
#include "iofile/read_input.hpp"

using namespace zuno;
using namespace zuno::test;
using namespace MOD_DATA;
using MOD_MANAGEMENT::IOS;

namespace {

constexpr const char* kAnalysisTail = "SOLVER\n1\nMODES\n10\nLOCKING\nNONE\nNONE\nNONE\n";

} // namespace

// ---------------------------------------------------------------------------
// Analysis file
// ---------------------------------------------------------------------------

TEST(ReadAnalysis, ReadsNineLinesAndCutsOptionsToFourCharacters) {
    InputFolder f;
    f.file("ANALYSIS.dat", "103   free vibration, a remark\nSOLVER\n7\nMODES\n12\nLOCKING\nMITC1\nmitc\nRedi\n"
                           "a tenth line, not read\n");
    READ_ANALYSIS();
    EXPECT_EQ(MOD_MANAGEMENT::ANALYSIS_TYPE, 103);
    EXPECT_EQ(MOD_MANAGEMENT::SOLVER_CODE, 7);
    EXPECT_EQ(MOD_MANAGEMENT::N_MODES, 12);
    // MITC1 has five characters and is expected back as MITC, so the cut to four happens before
    // the name is compared with the permitted ones. The two options below keep the casing of the
    // file, so code that uses these settings meets all three casings.
    EXPECT_EQ(MOD_MANAGEMENT::LOCK_1D, "MITC");
    EXPECT_EQ(MOD_MANAGEMENT::LOCK_2D, "mitc");
    EXPECT_EQ(MOD_MANAGEMENT::LOCK_3D, "Redi");
    // The report is closed before it is read back, so that the trace lines are in the file on disk
    // and not still held by an open stream.
    CLOSE_REPORT_FILES();
    const auto report = read_lines(f.path() / "REPORT" / "REPORT_file.dat");
    // The fatal form of the assertion leaves the test here when the report is too short; with a
    // non-fatal one the index 3 below could reach past the end of the vector.
    ASSERT_GE(report.size(), 4u);
    EXPECT_EQ(report[3], " -->routine:READ_ANALYSIS  in file:read_input  is running.");
}

TEST(ReadAnalysis, BlankLineSevenShiftsTheOptions) {
    InputFolder f;
    f.file("ANALYSIS.dat", "101\nS\n1\nM\n10\nL\n\nSELI\nNONE\nREDI\n");
    READ_ANALYSIS();
    EXPECT_EQ(MOD_MANAGEMENT::LOCK_1D, "SELI");
    EXPECT_EQ(MOD_MANAGEMENT::LOCK_2D, "NONE");
    EXPECT_EQ(MOD_MANAGEMENT::LOCK_3D, "REDI");

    InputFolder g;
    g.file("ANALYSIS.dat", "101\nS\n1\nM\n10\nL\n\nSELI\nNONE\n");
    // Calling the reader through run hands a stop back as an outcome the test can inspect. The
    // check then compares four parts of the diagnosis: the source name, the routine, the action,
    // and the object with its full message text.
    expect_check(g.run(READ_ANALYSIS), "read_input", "READ_ANALYSIS", "READING",
                 "ANALYSIS.dat: 3D LOCKING OPTION MISSING: THE FILE ENDS AFTER LINE 9");
}

// Each row pairs a file content with the exact action and object of the stop. Failed numbers carry
// a label in front of the file name, such as "SOLVER: ANALYSIS.dat: ...", while failed locking
// options start with the file name. A change of wording in the reader has to be made here too.
TEST(ReadAnalysis, FailuresNameTheirLine) {
    struct Case {
        const char* content; // nullptr: no file
        const char* action;
        std::string object;
    };
    // This tail belongs to the unknown-option message alone. A malformed or missing option stops
    // without the list of permitted names, so it is appended row by row and not in the loop.
    const std::string kOptions = "; THE OPTIONS ARE NONE, REDI, SELI, MITC, EACH ALSO CAPITALISED OR IN LOWER CASE";
    const Case cases[] = {
        {nullptr, "OPEN", "ANALYSIS.dat"},
        {"101.0\nS\n1\nM\n10\nL\nNONE\nNONE\nNONE\n", "READING",
         "ANALYSIS TYPE: ANALYSIS.dat: ANALYSIS TYPE \"101.0\" IS NOT A WHOLE NUMBER (LINE 1)"},
        {"", "READING", "ANALYSIS TYPE: ANALYSIS.dat: ANALYSIS TYPE MISSING: THE FILE IS EMPTY"},
        {"101\nS\nDIRECT\nM\n10\nL\nNONE\nNONE\nNONE\n", "READING",
         "SOLVER: ANALYSIS.dat: SOLVER \"DIRECT\" IS NOT A WHOLE NUMBER (LINE 3)"},
        {"101\nS\n1\n", "READING", "MODES NUMBER: ANALYSIS.dat: N. MODES MISSING: THE FILE ENDS AFTER LINE 3"},
        {"101\nS\n1\nM\n", "READING", "MODES NUMBER: ANALYSIS.dat: N. MODES MISSING: THE FILE ENDS AFTER LINE 4"},
        {"101\nS\n1\nM\n10\nL\nNONE\nNONE\n", "READING",
         "ANALYSIS.dat: 3D LOCKING OPTION MISSING: THE FILE ENDS AFTER LINE 8"},
        // The file ends before line 7: the first option it lacks is named.
        {"101\nS\n1\nM\n10\nL\n", "READING", "ANALYSIS.dat: 1D LOCKING OPTION MISSING: THE FILE ENDS AFTER LINE 6"},
        // Each option stops at its read: a malformed one before a file that
        // ends, an unknown one shown as written (only four characters count).
        {"101\nS\n1\nM\n10\nL\n'NONE'x\nNONE\n", "READING",
         "ANALYSIS.dat: 1D LOCKING OPTION \"'NONE'x\" IS MALFORMED (LINE 7)"},
        {"101\nS\n1\nM\n10\nL\nSELECTIVE\n", "READING",
         "ANALYSIS.dat: 1D LOCKING OPTION \"SELECTIVE\" IS UNKNOWN (LINE 7)" + kOptions},
        // An option outside NONE, REDI, SELI, MITC in their three casings.
        {"101\nS\n1\nM\n10\nL\nMITX\nNONE\nNONE\n", "READING",
         "ANALYSIS.dat: 1D LOCKING OPTION \"MITX\" IS UNKNOWN (LINE 7)" + kOptions},
        {"101\nS\n1\nM\n10\nL\nNONE\nmItC\nNONE\n", "READING",
         "ANALYSIS.dat: 2D LOCKING OPTION \"mItC\" IS UNKNOWN (LINE 8)" + kOptions},
        {"101\nS\n1\nM\n10\nL\nNONE\nNONE\nFULL\n", "READING",
         "ANALYSIS.dat: 3D LOCKING OPTION \"FULL\" IS UNKNOWN (LINE 9)" + kOptions},
    };
    for (const auto& c : cases) {
        // A new folder for each row keeps the rows independent. In particular the row with a null
        // content needs a folder that holds no ANALYSIS.dat from an earlier row, or the OPEN
        // failure could not occur.
        InputFolder f;
        if (c.content) f.file("ANALYSIS.dat", c.content);
        expect_check(f.run(READ_ANALYSIS), "read_input", "READ_ANALYSIS", c.action, c.object);
    }
}

// Four names in three casings give twelve spellings. Each one is put on all three option lines, so
// a spelling accepted for one dimension and refused for another would show. Mixed casings such as
// mItC are covered by the failure table.
TEST(ReadAnalysis, AcceptsTheTwelveLockingSpellings) {
    for (const char* opt :
         {"NONE", "None", "none", "REDI", "Redi", "redi", "SELI", "Seli", "seli", "MITC", "Mitc", "mitc"}) {
        InputFolder f;
        f.file("ANALYSIS.dat", std::string("101\nS\n1\nM\n10\nL\n") + opt + "\n" + opt + "\n" + opt + "\n");
        const Outcome o = f.run(READ_ANALYSIS);
        // The check is non-fatal and prints the spelling with the diagnosis, so one run lists all
        // the spellings that are refused, not just the first.
        EXPECT_FALSE(o.stopped) << opt << ": " << o.object;
    }
}

// ---------------------------------------------------------------------------
// Node file
// ---------------------------------------------------------------------------

TEST(ReadNodes, RecordsAndSpellings) {
    InputFolder f;
    f.file("NODES.dat", "\n\n6   nodes, a remark\nany line 2\n"
                        "5 1.0 2.0 3.0 TE 2\n"
                        "5,1.0,2.0,3.0,le,7\n"
                        "\n"
                        "6 -1\n 2.5E-1 3d0 'Te' 4    a remark\n"
                        "8 0 0 0 Le 3\n"
                        "9 0 0 0 te 2.0\n"
                        "9 0 0 0 TE 1\n"
                        "lines after the last counted record are never read\n");
    READ_NODES();
    EXPECT_EQ(N_NODES, 6);
    // The columns are id, three coordinates, kinematics code and order. TE becomes 1 and LE
    // becomes 2, and for LE the order in the file is replaced by 0, as 7 in the second record and
    // 3 in the fourth show. An order written 2.0 is taken as 2. Repeated ids are kept as separate
    // rows in file order, so a row number is not an id.
    const std::vector<std::vector<double>> expected = {
        {5, 1, 2, 3, 1, 2}, {5, 1, 2, 3, 2, 0}, {6, -1, 0.25, 3, 1, 4},
        {8, 0, 0, 0, 2, 0}, {9, 0, 0, 0, 1, 2}, {9, 0, 0, 0, 1, 1},
    };
    // Table rows count from 1 and the vector of expected rows from 0, hence the k - 1. The
    // streamed k names the row when a comparison fails.
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(row(STRUCT_NODES, k), expected[static_cast<std::size_t>(k - 1)]) << k;
}

// A count of 0 has to give a table with no rows and no stop, whether the number ends with a line
// break, ends the file directly, or is followed by a heading line. The missing second line in the
// first two contents must therefore not count as a failure.
TEST(ReadNodes, EmptyCounts) {
    for (const char* content : {"0\n", "0", "0\nskipped\n"}) {
        InputFolder f;
        f.file("NODES.dat", content);
        READ_NODES();
        EXPECT_EQ(STRUCT_NODES.size(1), 0) << content;
        EXPECT_EQ(N_NODES, 0) << content;
    }
}

TEST(ReadNodes, InputFolderWithTrailingBlanks) {
    InputFolder f;
    // The folder name is a text padded to 200 characters, so the blanks at its end have to be
    // dropped before the file name is joined to it. Otherwise the path would contain the padding
    // and NODES.dat would not be found.
    MOD_MANAGEMENT::INPUT_DIR = fixed("input   ", 200);
    f.file("NODES.dat", "1\n\n1 0 0 0 TE 1\n");
    READ_NODES();
    EXPECT_EQ(N_NODES, 1);
}

TEST(ReadNodes, Failures) {
    struct Case {
        const char* content;
        std::string object;
    };
    // Two tails separate two kinds of refusal. A word the reader does not know gets this longer
    // one, which also lists the known but unsupported names; a word such as TEM, which it knows
    // but does not support, gets the shorter one below. In both cases the word is shown as written
    // in the file.
    const std::string kKinematics =
        "; THE KINEMATICS ARE TE AND LE, EACH ALSO CAPITALISED OR IN LOWER CASE (TEM, LEM, LG, LGM, MS, MSM ARE NOT "
        "SUPPORTED)";
    const std::string kKept = "; THE KINEMATICS ARE TE AND LE, EACH ALSO CAPITALISED OR IN LOWER CASE";
    const Case cases[] = {
        {nullptr, "NODES.dat"},
        {"3.0\n\n", "N. STRUCT NODES: NODES.dat: N. STRUCT NODES \"3.0\" IS NOT A WHOLE NUMBER (LINE 1)"},
        {"", "N. STRUCT NODES: NODES.dat: N. STRUCT NODES MISSING: THE FILE IS EMPTY"},
        {"1\n\n1 0 0 0 tE 1\n", "NODES.dat: KINEMATICS \"tE\" IS UNKNOWN (RECORD 1, LINE 3)" + kKinematics},
        {"1\n\n1 0 0 0 TEMPERATURE 1\n",
         "NODES.dat: KINEMATICS \"TEMPERATURE\" IS UNKNOWN (RECORD 1, LINE 3)" + kKinematics},
        {"1\n\n1 0 0 0 ' TE' 1\n", "NODES.dat: KINEMATICS \" TE\" IS UNKNOWN (RECORD 1, LINE 3)" + kKinematics},
        // The kinematics on a line of their own: the stop names that line.
        {"1\n\n1 0 0 0\nTX 1\n", "NODES.dat: KINEMATICS \"TX\" IS UNKNOWN (RECORD 1, LINE 4)" + kKinematics},
        {"1\n\n5.0 0 0 0 TE 1\n", "STRUCT NODES: NODES.dat: ID \"5.0\" IS NOT A WHOLE NUMBER (RECORD 1, LINE 3)"},
        {"2\n\n1 0 0 0 TE 1\n2 0 0 0\n",
         "STRUCT NODES: NODES.dat: KINEMATICS MISSING: THE FILE ENDS AFTER LINE 4 (RECORD 2)"},
        // A count the file cannot hold stops before anything is allocated for it.
        {"3\n\n1 0 0 0 TE 1\n2 0 0 0 TE 1\n",
         "NODES.dat: N. STRUCT NODES 3 EXCEEDS THE 2 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {"2147483647\n\n1 0 0 0 TE 1\n",
         "NODES.dat: N. STRUCT NODES 2147483647 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
        // The stop names the line the count stands on, behind blank lines too.
        {"\n\n-2 nodes\n\n", "NODES.dat: N. STRUCT NODES -2 BELOW 0 (LINE 3): A COUNT OF RECORDS CANNOT BE NEGATIVE"},
        // Kinematics that no matrix builder handles stop at input, shown as written.
        {"2\n\n1 0 0 0 TE 1\n2 0 0 0 TEM 1\n",
         "NODES.dat: KINEMATICS \"TEM\" IS NOT SUPPORTED (RECORD 2, LINE 4)" + kKept},
        {"1\n\n1 0 0 0 lem 0\n", "NODES.dat: KINEMATICS \"lem\" IS NOT SUPPORTED (RECORD 1, LINE 3)" + kKept},
        {"1\n\n1 0 0 0 Lg 1\n", "NODES.dat: KINEMATICS \"Lg\" IS NOT SUPPORTED (RECORD 1, LINE 3)" + kKept},
        {"1\n\n1 0 0 0 lgm 1\n", "NODES.dat: KINEMATICS \"lgm\" IS NOT SUPPORTED (RECORD 1, LINE 3)" + kKept},
        {"1\n\n1 0 0 0 'Ms' 1\n", "NODES.dat: KINEMATICS \"Ms\" IS NOT SUPPORTED (RECORD 1, LINE 3)" + kKept},
        {"1\n\n1 0 0 0 MSM 1\n", "NODES.dat: KINEMATICS \"MSM\" IS NOT SUPPORTED (RECORD 1, LINE 3)" + kKept},
    };
    for (const auto& c : cases) {
        InputFolder f;
        if (c.content) f.file("NODES.dat", c.content);
        // The action follows from the content: without a file the stop happens on OPEN, and with
        // one it happens on READING. The table therefore needs no column for it.
        expect_check(f.run(READ_NODES), "read_input", "READ_NODES", c.content ? "READING" : "OPEN", c.object);
    }
}

// A value that does not read (beyond double precision, a hexadecimal
// float, a NUL byte) stops naming the file, the field, the value as written,
// the record and the line, after the object "STRUCT NODES" of the node table.
TEST(ReadNodes, ValuesThatDoNotReadAreNamedByFieldValueRecordAndLine) {
    // The faulty record stands between two good ones. A reader that passed over the bad value and
    // took the next token would still find data and run on, so the test proves that the stop comes
    // from the value itself and not from the end of the file.
    struct Case {
        std::string record; ///< the second of three node records
        const char* problem;
        int line;
    };
    // A NUL inside a string literal ends it as soon as it is converted from a plain character
    // pointer. Building the one-character string by length and adding it keeps the byte in the
    // content, which is also why the records are std::string.
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"2 0 1e999999 0 TE 1", "Y \"1e999999\" IS NOT A NUMBER", 4},
        {"2 0x1p3 0 0 TE 1", "X \"0x1p3\" IS NOT A NUMBER", 4},
        {"2 0 0 -0X10 TE 1", "Z \"-0X10\" IS NOT A NUMBER", 4},
        {"2 0 0 0" + nul + " TE 1", "Z \"0?\" IS NOT A NUMBER", 4},
        {"2" + nul + " 0 0 0 TE 1", "ID \"2?\" IS NOT A WHOLE NUMBER", 4},
        {"2 0 0 0 TE 1e999", "ORDER \"1e999\" IS NOT A WHOLE NUMBER", 4},
        {"2 0 0\n0 TE 0x2", "ORDER \"0x2\" IS NOT A WHOLE NUMBER", 5}, // a record over two lines
        {"99999999999 0 0 0 TE 1", "ID 99999999999 ABOVE 2147483647", 4},
        {"2 0 0 0 'TE'x 1", "KINEMATICS \"'TE'x\" IS MALFORMED", 4},
    };
    for (const auto& c : cases) {
        InputFolder f;
        f.file("NODES.dat", "3\n\n1 0 0 0 TE 1\n" + c.record + "\n3 0 0 0 TE 1\n");
        expect_check(f.run(READ_NODES), "read_input", "READ_NODES", "READING",
                     std::string("STRUCT NODES: NODES.dat: ") + c.problem + " (RECORD 2, LINE " +
                         std::to_string(c.line) + ")");
    }
    // A NUL byte in the kinematics is shown as '?' in the one-line diagnosis.
    InputFolder f;
    // The kinematics here are T followed by a NUL. They read as a word and fail only in the
    // comparison with the known names, so this message starts with the file name and lacks the
    // "STRUCT NODES" label that unreadable values carry.
    f.file("NODES.dat", "1\n\n1 0 0 0 T" + nul + " 1\n");
    expect_check(f.run(READ_NODES), "read_input", "READ_NODES", "READING",
                 "NODES.dat: KINEMATICS \"T?\" IS UNKNOWN (RECORD 1, LINE 3); THE KINEMATICS ARE TE AND LE, EACH ALSO "
                 "CAPITALISED OR IN LOWER CASE (TEM, LEM, LG, LGM, MS, MSM ARE NOT SUPPORTED)");
}

// A stop does not clear the table. The id and the three coordinates are already in the row when XX
// is refused, while the kinematics code and the order are still 0. Storing the numbers after the
// check of the word would change this result.
TEST(ReadNodes, FailingRowHoldsItsCoordinates) {
    InputFolder f;
    f.file("NODES.dat", "1\n\n4 1.5 2.5 3.5 XX 1\n");
    f.run(READ_NODES);
    EXPECT_EQ(row(STRUCT_NODES, 1), (std::vector<double>{4, 1.5, 2.5, 3.5, 0, 0}));
}

// ---------------------------------------------------------------------------
// Connectivity file
// ---------------------------------------------------------------------------

TEST(ReadConnectivity, RecordsFillTheirColumns) {
    InputFolder f;
    // The 27-node record is built in a loop with nodes 101 to 127, numbers that differ from the
    // label, the type code and the ids, so a value in the wrong column is easy to tell.
    std::string h27 = "H27 9";
    for (int n = 1; n <= 27; ++n) h27 += " " + std::to_string(100 + n);
    // The element tag is a field of exactly three characters and the values after it are separated
    // freely. That is how H201 splits into tag H20 and label 1. A two-letter tag such as B2 uses
    // the blank after it as its third character.
    f.file("CONNECTIVITY.dat", "8\nline 2\n"
                               "q16 7 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 3 2\n" +
                                   h27 +
                                   " 1\n"
                                   "B2 1 4 5 2 1\n"
                                   "b2 1 4 5 2 1\n"
                                   "H201 1 2 3 4 5 6 7 8 9 10\n 11 12 13 14 15 16 17 18 19 20 -3\n"
                                   "H8 4 1 2 3 4 5 6 7 8 5 2\n"
                                   "Q4 6 1 2 3 4 / 9 9\n"
                                   "B4 9 1 2 3 4 1 0\n");
    READ_CONNECTIVITY();
    ASSERT_EQ(N_ELEM, 8);
    // Each row has 30 columns: type code, label, nodes from column 3 on, then versor in column 29
    // and expansion id in column 30. The vector counts from 0, so node n sits at index n + 1, and
    // indexes 28 and 29 hold the last two columns. Unused node columns stay 0.
    std::vector<double> q16(30, 0.0);
    q16[0] = 203;
    q16[1] = 7;
    for (int n = 1; n <= 16; ++n) q16[static_cast<std::size_t>(1 + n)] = n;
    q16[28] = 3;
    q16[29] = 2;
    EXPECT_EQ(row(CONNECTIVITY, 1), q16);
    EXPECT_EQ(CONNECTIVITY(2, 1), 303);
    EXPECT_EQ(CONNECTIVITY(2, 3), 101);
    // With 27 nodes the list runs from column 3 to column 29 and so takes the column that holds
    // the versor for beams and plates. A solid has no versor of its own, and code that reads
    // column 29 must look at the element type first.
    EXPECT_EQ(CONNECTIVITY(2, 29), 127); // the 27th node
    EXPECT_EQ(CONNECTIVITY(2, 30), 1);
    // Upper and lower case tags have to give identical rows, so rows 3 and 4 are compared with
    // each other and only row 3 is checked against numbers.
    EXPECT_EQ(row(CONNECTIVITY, 3), row(CONNECTIVITY, 4));
    EXPECT_EQ(CONNECTIVITY(3, 1), 101);
    EXPECT_EQ(CONNECTIVITY(3, 29), 2);
    // A three-character tag directly followed by the label.
    EXPECT_EQ(CONNECTIVITY(5, 1), 302);
    // The label directly after the tag is 1, and node 20 comes from the continued line: column 22
    // is 2 + 20. The expansion id -3 is stored with its sign, without a stop.
    EXPECT_EQ(CONNECTIVITY(5, 2), 1);
    EXPECT_EQ(CONNECTIVITY(5, 22), 20);
    EXPECT_EQ(CONNECTIVITY(5, 30), -3);
    // A solid written with a versor id: it becomes the expansion id.
    EXPECT_EQ(CONNECTIVITY(6, 30), 5);
    EXPECT_EQ(CONNECTIVITY(6, 29), 0);
    // A slash after the nodes leaves versor and expansion at 0.
    EXPECT_EQ(CONNECTIVITY(7, 6), 4);
    EXPECT_EQ(CONNECTIVITY(7, 29), 0);
    EXPECT_EQ(CONNECTIVITY(7, 30), 0);
    // The number of expansions is the largest id in column 30. The rows hold 2, 1, 1, 1, -3, 5, 0
    // and 0, which gives 5, although only three different positive ids occur.
    EXPECT_EQ(N_EXP, 5);
}

TEST(ReadConnectivity, ExpansionCount) {
    InputFolder f;
    // The largest id comes first and the last record has 2, so taking the id of the last element
    // would give the wrong number. A table without elements has no largest id, and the second part
    // expects 0 for it.
    f.file("CONNECTIVITY.dat", "3\n\nB2 1 1 2 1 3\nB2 2 1 2 1 1\nB2 3 1 2 1 2\n");
    READ_CONNECTIVITY();
    EXPECT_EQ(N_EXP, 3);

    InputFolder g;
    g.file("CONNECTIVITY.dat", "0\n");
    READ_CONNECTIVITY();
    EXPECT_EQ(N_ELEM, 0);
    EXPECT_EQ(CONNECTIVITY.size(1), 0);
    EXPECT_EQ(N_EXP, 0);
}

TEST(ReadConnectivity, Failures) {
    struct Case {
        const char* content;
        const char* action;
        std::string object;
    };
    // Both a tag that is not known and one that is known but has no support use this head and the
    // same list of types; only the words between them differ. A line too short for the tag has the
    // label "Element data" instead and no list.
    const std::string kHead = "ELEMENT TYPE: CONNECTIVITY.dat: ELEMENT TYPE ";
    const std::string kTypes = "; THE ELEMENT TYPES ARE B2, B3, B4, Q4, Q9, Q16, H8, H20, H27, EACH ALSO IN LOWER CASE";
    const Case cases[] = {
        {nullptr, "OPEN", "CONNECTIVITY.dat"},
        {"x\n", "READING", "N. ELEMENTS: CONNECTIVITY.dat: N. ELEMENTS \"x\" IS NOT A WHOLE NUMBER (LINE 1)"},
        {"2\n\nB2 1 1 2 1 1\n", "READING",
         "CONNECTIVITY.dat: N. ELEMENTS 2 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {"2147483647\n\nB2 1 1 2 1 1\n", "READING",
         "CONNECTIVITY.dat: N. ELEMENTS 2147483647 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {"1\n\n", "READING", "CONNECTIVITY.dat: N. ELEMENTS 1 EXCEEDS THE 0 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {"2\n\n\nB2 1 1 2 1 1\n", "READING",
         "Element data: CONNECTIVITY.dat: ELEMENT TYPE \"\": THE LINE ENDS INSIDE ITS FIELD OF 3 CHARACTERS (RECORD 1, "
         "LINE 3)"},
        {"1\n\nB2\n", "READING",
         "Element data: CONNECTIVITY.dat: ELEMENT TYPE \"B2\": THE LINE ENDS INSIDE ITS FIELD OF 3 CHARACTERS (RECORD "
         "1, LINE 3)"},
        // The object of the stop is "ELEMENT TYPE", then the one form.
        {"1\n\n    \n", "READING", kHead + "\"\" IS UNKNOWN (RECORD 1, LINE 3)" + kTypes},
        {"1\n\n B2 1 1 2 1 1\n", "READING", kHead + "\" B2\" IS UNKNOWN (RECORD 1, LINE 3)" + kTypes},
        {"1\n\nB2,1 1 2 1 1\n", "READING", kHead + "\"B2,\" IS UNKNOWN (RECORD 1, LINE 3)" + kTypes},
        {"2\n\nB2 1 1 2 1 1\nS1 1 1 1\n", "READING", kHead + "\"S1\" IS UNKNOWN (RECORD 2, LINE 4)" + kTypes},
        {"1\n\nQ4x 1 1 2 3 4 1 1\n", "READING", kHead + "\"Q4x\" IS UNKNOWN (RECORD 1, LINE 3)" + kTypes},
        // Types without shape functions stop at input, shown as written.
        {"1\n\nQ3 1 1 2 3 1 1\n", "READING", kHead + "\"Q3\" IS NOT SUPPORTED (RECORD 1, LINE 3)" + kTypes},
        {"1\n\nq6 1 1 2 3 4 5 6 1 1\n", "READING", kHead + "\"q6\" IS NOT SUPPORTED (RECORD 1, LINE 3)" + kTypes},
        {"2\n\nB2 1 1 2 1 1\nT4 1 1 2 3 4 1\n", "READING",
         kHead + "\"T4\" IS NOT SUPPORTED (RECORD 2, LINE 4)" + kTypes},
        {"1\n\nt10 1 1 2 3 4 5 6 7 8 9 10 1\n", "READING",
         kHead + "\"t10\" IS NOT SUPPORTED (RECORD 1, LINE 3)" + kTypes},
        {"1\n\nP6 1 1 2 3 4 5 6 1\n", "READING", kHead + "\"P6\" IS NOT SUPPORTED (RECORD 1, LINE 3)" + kTypes},
        // Record values go through CHECK.
        {"1\n\nB2 1 1.0 2 1 1\n", "READING",
         "ELEMENT VALUES (RECORD 1): CONNECTIVITY.dat: NODE 1 \"1.0\" IS NOT A WHOLE NUMBER (LINE 3)"},
        {"1\n\nB2 1 1 2\n", "READING",
         "ELEMENT VALUES (RECORD 1): CONNECTIVITY.dat: VERSOR MISSING: THE FILE ENDS AFTER LINE 3"},
        {"2\n\nB2 1 1 2 1\nB2 2 2 3 1 1\n", "READING",
         "ELEMENT VALUES (RECORD 1): CONNECTIVITY.dat: EXPANSION ID \"B2\" IS NOT A WHOLE NUMBER (LINE 4)"},
        {"1\n\nB2 1 1 2 1 100\n", "READING",
         "CONNECTIVITY.dat: EXPANSION ID 100 ABOVE 99 (RECORD 1, LINE 3): THE EXPANSION FILES CARRY THEIR NUMBER IN "
         "TWO DIGITS"},
        // The expansion id on the record's second line.
        {"1\n\nB2 1 1 2 1\n100\n", "READING",
         "CONNECTIVITY.dat: EXPANSION ID 100 ABOVE 99 (RECORD 1, LINE 4): THE EXPANSION FILES CARRY THEIR NUMBER IN "
         "TWO DIGITS"},
    };
    for (const auto& c : cases) {
        InputFolder f;
        if (c.content) f.file("CONNECTIVITY.dat", c.content);
        expect_check(f.run(READ_CONNECTIVITY), "read_input", "READ_CONNECTIVITY", c.action, c.object);
    }
}

// ---------------------------------------------------------------------------
// Material file
// ---------------------------------------------------------------------------

TEST(ReadMaterials, CardsFileUnderTheirId) {
    // The first line holds the number of materials and the number of cards. Cards may come in any
    // order, several can belong to one material, and the values of a card may start on the next
    // line, as those of Z-EXP do. The id on the card and not its position selects the row.
    InputFolder f;
    f.file("MATERIAL.dat", "3 9\nline 2\n"
                           "ISO-M 1 200000 0.25 7800\n"
                           "ORT-M 2 10 20 30 0.1 0.2 0.3 4 5 6 1500\n"
                           "PIROE 1 0.5\n"
                           "T-SPC 1 900\n"
                           "Z-EXP 3\n1 2 3 4 5 6\n7 8 9 10 11 12\n13 14 15 16 17 18\n"
                           "T-CON 3 1 1 1 1 1 1 1 1 1\n"
                           "T-CON 3 9 8 7 6 5 4 3 2 1\n"
                           "M-EXP 3 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n"
                           "H-DIF 3 1 2 3 4 5 6 7 8 9\n");
    READ_MATERIALS();
    EXPECT_EQ(N_MAT, 3);
    // The row is copied once and then checked in parts, because the table has 101 columns and each
    // kind of card writes its own range. The first twelve are id, elastic kind, three moduli,
    // three ratios, three shear moduli and density.
    const auto r1 = row(MATERIALS, 1);
    // An isotropic card gives one modulus and one ratio, and the reader fills the rest. Each is
    // repeated three times and the shear modulus follows as 200000 / (2 * (1 + 0.25)) = 80000.
    // These numbers have no rounding error, so exact comparison works.
    EXPECT_EQ(std::vector<double>(r1.begin(), r1.begin() + 12),
              (std::vector<double>{1, 1, 200000, 200000, 200000, 0.25, 0.25, 0.25, 80000, 80000, 80000, 7800}));
    EXPECT_EQ(r1[96], 0.5);
    EXPECT_EQ(r1[100], 900);
    const auto r2 = row(MATERIALS, 2);
    // In an orthotropic row the first two moduli change places: the card gives 10 20 30 and the
    // row holds 20 10 30. The ratios and shear moduli keep the order of the card. Code that fills
    // or reads these columns has to respect the exchange.
    EXPECT_EQ(std::vector<double>(r2.begin(), r2.begin() + 12),
              (std::vector<double>{2, 2, 20, 10, 30, 0.1, 0.2, 0.3, 4, 5, 6, 1500}));
    // Index 27 is column 28, so Z-EXP takes columns 28 to 45, T-CON 19 to 27, M-EXP 55 to 72 and
    // H-DIF 88 to 96. Material 3 has two T-CON cards, and the expected values 9 down to 1 are
    // those of the second, so a later card overwrites an earlier one.
    const auto r3 = row(MATERIALS, 3);
    for (int k = 1; k <= 18; ++k) EXPECT_EQ(r3[static_cast<std::size_t>(27 + k - 1)], k) << "Z-EXP " << k;
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(r3[static_cast<std::size_t>(18 + k - 1)], 10 - k) << "T-CON " << k;
    for (int k = 1; k <= 18; ++k) EXPECT_EQ(r3[static_cast<std::size_t>(54 + k - 1)], k) << "M-EXP " << k;
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(r3[static_cast<std::size_t>(87 + k - 1)], k) << "H-DIF " << k;
    // Only an elastic card writes the id into column 1. A row filled by other cards keeps a 0
    // there, so the column cannot be used to find a material by its id.
    EXPECT_EQ(r3[0], 0); // no elastic card for material 3
    // Flags: mechanical, electric, thermal, magnetic, moisture.
    EXPECT_EQ(row(MAT_FLAG, 1), (std::vector<double>{1, 0, 1, 0, 0}));
    EXPECT_EQ(row(MAT_FLAG, 2), (std::vector<double>{1, 0, 0, 0, 0}));
    EXPECT_EQ(row(MAT_FLAG, 3), (std::vector<double>{0, 1, 1, 1, 1}));
}

// A slash ends a card early and the values not given count as 0. This carries through to derived
// values: without a ratio the shear modulus of the second material is 200000 / (2 * (1 + 0)) =
// 100000.
TEST(ReadMaterials, ValuesLeftOutAreZero) {
    InputFolder f;
    f.file("MATERIAL.dat", "2 2\n\nISO-M 1 200000 0.25 /\nISO-M 2 200000 /\n");
    READ_MATERIALS();
    EXPECT_EQ(MATERIALS(1, 12), 0.0);
    EXPECT_EQ(MATERIALS(1, 9), 80000.0);
    for (int c = 6; c <= 8; ++c) EXPECT_EQ(MATERIALS(2, c), 0.0);
    for (int c = 9; c <= 11; ++c) EXPECT_EQ(MATERIALS(2, c), 100000.0);
}

TEST(ReadMaterials, CountsAndGaps) {
    // Two materials and two cards that both belong to material 1: row 2 stays empty.
    InputFolder f;
    // Both cards name material 1, so the second replaces 5 by 6 in column 101. Row 2 exists
    // because the count says two materials, and it has to be zero in full rather than hold
    // leftovers. Reading ends after two cards, before the line "not read".
    f.file("MATERIAL.dat", "2 2\n\nT-SPC 1 5\nT-SPC 1 6\nnot read\n");
    READ_MATERIALS();
    EXPECT_EQ(MATERIALS.size(1), 2);
    EXPECT_EQ(MATERIALS.size(2), 101);
    EXPECT_EQ(MATERIALS(1, 101), 6.0);
    for (double v : row(MATERIALS, 2)) EXPECT_EQ(v, 0.0);
    for (double v : row(MAT_FLAG, 2)) EXPECT_EQ(v, 0.0);

    // A first line with one count takes the card count from the next line.
    InputFolder g;
    g.file("MATERIAL.dat", "1\n1\npassed over\nT-EXP 1 1 2 3 4 5 6\n");
    READ_MATERIALS();
    EXPECT_EQ(N_MAT, 1);
    EXPECT_EQ(MATERIALS(1, 13), 1.0);
    EXPECT_EQ(MATERIALS(1, 18), 6.0);
    EXPECT_EQ(MATERIALS(1, 1), 0.0);
    EXPECT_EQ(row(MAT_FLAG, 1), (std::vector<double>{0, 0, 1, 0, 0}));
}

TEST(ReadMaterials, Failures) {
    struct Case {
        const char* content;
        const char* action;
        std::string object;
    };
    // The text ends with a blank because a quoted word usually follows. The row for a missing
    // keyword takes that blank off again, since the words it adds start with their own.
    const std::string kType = "MATERIAL TYPE: MATERIAL.dat: KEYWORD ";
    const std::string kKeywords = "; THE KEYWORDS ARE ISO-M, ORT-M, T-EXP, T-SPC, T-CON, Z-EXP, Z-PRM, M-EXP, M-PRM, "
                                  "H-EXP, H-DIF, PIROE, PIROM, PZ-MG, MZ-PZ, UPPER CASE ONLY";
    // The keyword is a field of five characters taken from the start of a line, so " ISO-M" is
    // seen as " ISO-". Ids must lie from 1 to the number of materials; with 0 materials the range
    // is empty and even id 1 is refused, as "OUTSIDE 1 TO 0". In the row with two T-EXP lines the
    // count of two cards passes, but the first card uses both lines and the second finds none.
    const Case cases[] = {
        {nullptr, "OPEN", "MATERIAL.dat"},
        {"2\n", "READING", "N. MATERIALS: MATERIAL.dat: N. CARDS MISSING: THE FILE ENDS AFTER LINE 1"},
        {"2 1.0\n", "READING", "N. MATERIALS: MATERIAL.dat: N. CARDS \"1.0\" IS NOT A WHOLE NUMBER (LINE 1)"},
        // The object of the stop is "MATERIAL TYPE", then the one form.
        {"1 1\n\niso-m 1 1 0.3 1\n", "READING", kType + "\"iso-m\" IS UNKNOWN (RECORD 1, LINE 3)" + kKeywords},
        {"1 1\n\nIso-M 1 1 0.3 1\n", "READING", kType + "\"Iso-M\" IS UNKNOWN (RECORD 1, LINE 3)" + kKeywords},
        {"1 1\n\n ISO-M 1 1 0.3 1\n", "READING", kType + "\" ISO-\" IS UNKNOWN (RECORD 1, LINE 3)" + kKeywords},
        {"1 2\n\nISO-M 1 1 0.3 1\n\nISO-M 1 1 0.3 1\n", "READING",
         kType + "\"\": THE LINE ENDS INSIDE ITS FIELD OF 5 CHARACTERS (RECORD 2, LINE 4)"},
        {"1 1\n\nISO\n", "READING",
         kType + "\"ISO\": THE LINE ENDS INSIDE ITS FIELD OF 5 CHARACTERS (RECORD 1, LINE 3)"},
        // The file ends before a card's keyword (the card before it took two lines).
        {"1 2\n\nT-EXP 1\n1 2 3 4 5 6\n", "READING",
         kType.substr(0, kType.size() - 1) + " MISSING: THE FILE ENDS AFTER LINE 4 (RECORD 2)"},
        {"1 1\n\n", "READING", "MATERIAL.dat: N. CARDS 1 EXCEEDS THE 0 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {"1 1\n\n\n", "READING", kType + "\"\": THE LINE ENDS INSIDE ITS FIELD OF 5 CHARACTERS (RECORD 1, LINE 3)"},
        // Card values go through CHECK.
        {"1 1\n\nISO-M 1.0 1 0.3 1\n", "READING",
         "ISO-M CARD (RECORD 1): MATERIAL.dat: ID \"1.0\" IS NOT A WHOLE NUMBER (LINE 3)"},
        {"1 1\n\nISO-M 1 1 x 1\n", "READING", "ISO-M CARD (RECORD 1): MATERIAL.dat: NU \"x\" IS NOT A NUMBER (LINE 3)"},
        {"1 2\n\nT-EXP 1 1 2 3 4 5 6\nT-CON 1 1 2 3\n", "READING",
         "T-CON CARD (RECORD 2): MATERIAL.dat: VALUE 4 MISSING: THE FILE ENDS AFTER LINE 4"},
        {"1 2\n\nT-SPC 1 900\n", "READING",
         "MATERIAL.dat: N. CARDS 2 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {"1 2\n\nT-SPC 1 900\nT-SPC 1\n", "READING",
         "T-SPC CARD (RECORD 2): MATERIAL.dat: VALUE 1 MISSING: THE FILE ENDS AFTER LINE 4"},
        {"1 1\n\nISO-M 0 1 0.3 1\n", "READING", "MATERIAL.dat: ID 0 OUTSIDE 1 TO 1 (RECORD 1, LINE 3)"},
        {"2 2\n\nISO-M 1 1 0.3 1\nPZ-MG 3 1\n", "READING", "MATERIAL.dat: ID 3 OUTSIDE 1 TO 2 (RECORD 2, LINE 4)"},
        {"2 2\n\nISO-M 1 1 0.3 1\nPZ-MG\n3 1\n", "READING", "MATERIAL.dat: ID 3 OUTSIDE 1 TO 2 (RECORD 2, LINE 5)"},
        // Every material needs its mechanical card: no more materials than cards.
        {"2 1\n\nISO-M 1 1 0.3 1\n", "READING",
         "MATERIAL.dat: N. MATERIALS 2 EXCEEDS THE 1 CARDS OF THE FILE (LINE 1)"},
        {"50000000 1\n\nISO-M 1 1 0.3 1\n", "READING",
         "MATERIAL.dat: N. MATERIALS 50000000 EXCEEDS THE 1 CARDS OF THE FILE (LINE 1)"},
        {"0 1\n\nISO-M 1 1 0.3 1\n", "READING", "MATERIAL.dat: ID 1 OUTSIDE 1 TO 0 (RECORD 1, LINE 3)"},
    };
    for (const auto& c : cases) {
        InputFolder f;
        if (c.content) f.file("MATERIAL.dat", c.content);
        expect_check(f.run(READ_MATERIALS), "read_input", "READ_MATERIALS", c.action, c.object);
    }
}

// ---------------------------------------------------------------------------
// Lamination file
// ---------------------------------------------------------------------------

TEST(ReadLaminations, TypesFillTheirColumns) {
    InputFolder f;
    // The keyword decides how many angles are read: none for LAM0, one for LAM1, two for LAM2,
    // three for LAM3 and LAMV. The 30 behind "LAM0 3 2" is therefore left unread. The values may
    // begin on the line after the keyword, as in the last record.
    f.file("LAMINATION.dat", "7\nline 2\n"
                             "LAM2 1 1 0 90\n"
                             "lam1 2 1 45\n"
                             "LAM0 3 2 30\n"
                             "LAMV 4 1 0 90 45\n"
                             "LAM3 4 1 0 90 45\n"
                             "lam0 1.0 1\n"
                             "LAM1\n7 2 15\n");
    READ_LAMINATIONS();
    // The columns are id, lamination code, material id and three angles. The code is the digit of
    // the keyword, and 4 for LAMV. An id written 1.0 becomes 1, id 4 may occur twice, and id 7 is
    // just permitted because the upper limit is the count of 7.
    const std::vector<std::vector<double>> expected = {
        {1, 2, 1, 0, 90, 0},  {2, 1, 1, 45, 0, 0}, {3, 0, 2, 0, 0, 0},  {4, 4, 1, 0, 90, 45},
        {4, 3, 1, 0, 90, 45}, {1, 0, 1, 0, 0, 0},  {7, 1, 2, 15, 0, 0},
    };
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(row(LAMINATIONS, k), expected[static_cast<std::size_t>(k - 1)]) << k;

    InputFolder g;
    g.file("LAMINATION.dat", "0\n");
    READ_LAMINATIONS();
    EXPECT_EQ(N_LAM, 0);
    EXPECT_EQ(LAMINATIONS.size(1), 0);
}

TEST(ReadLaminations, Failures) {
    struct Case {
        const char* content;
        const char* action;
        std::string object;
    };
    // After the keyword is known, its name in upper case becomes the label of value failures, so a
    // bad value behind lam1 is reported under LAM1. Failures of the keyword itself use this fixed
    // head.
    const std::string kType = "LAMINATION TYPE: LAMINATION.dat: KEYWORD ";
    const std::string kKeywords = "; THE KEYWORDS ARE LAM0, LAM1, LAM2, LAM3, LAMV, EACH ALSO IN LOWER CASE";
    // In both two-record rows with a continued line the count of 2 fits the two lines left. "LAM2
    // 1 1" then "0" lacks its second angle, so record 1 fails. "LAM1 1 1" then "45" completes
    // record 1, and the failure moves to the keyword of record 2. An id of 0.0 is a valid whole
    // number and is refused only by the range from 1.
    const Case cases[] = {
        {nullptr, "OPEN", "LAMINATION.dat"},
        {"one\n", "READING", "N. LAMINATION: LAMINATION.dat: N. LAMINATION \"one\" IS NOT A WHOLE NUMBER (LINE 1)"},
        // The object of the stop is "LAMINATION TYPE", then the one form.
        {"1\n\nLam1 1 1 45\n", "READING", kType + "\"Lam1\" IS UNKNOWN (RECORD 1, LINE 3)" + kKeywords},
        {"1\n\nLAM4 1 1 45\n", "READING", kType + "\"LAM4\" IS UNKNOWN (RECORD 1, LINE 3)" + kKeywords},
        {"1\n\n LAM1 1 1 45\n", "READING", kType + "\" LAM\" IS UNKNOWN (RECORD 1, LINE 3)" + kKeywords},
        {"1\n\nLAM\n", "READING", kType + "\"LAM\": THE LINE ENDS INSIDE ITS FIELD OF 4 CHARACTERS (RECORD 1, LINE 3)"},
        // The ids are whole numbers: 1.0 reads as 1, a fraction or a value
        // past 32 bits stops as written (1.9 and 1.99 once read as 1).
        {"1\n\nLAM0 1.9 1\n", "READING", "LAM0: LAMINATION.dat: ID \"1.9\" IS NOT A WHOLE NUMBER (RECORD 1, LINE 3)"},
        {"1\n\nLAM0 1 1.99\n", "READING",
         "LAM0: LAMINATION.dat: MATERIAL ID \"1.99\" IS NOT A WHOLE NUMBER (RECORD 1, LINE 3)"},
        {"1\n\nlam1 2147483648 1 45\n", "READING",
         "LAM1: LAMINATION.dat: ID 2147483648 ABOVE 2147483647 (RECORD 1, LINE 3)"},
        {"1\n\nLAM0 1 -3e10\n", "READING",
         "LAM0: LAMINATION.dat: MATERIAL ID \"-3e10\" BELOW -2147483648 (RECORD 1, LINE 3)"},
        {"2\n\nLAM0 1 1\nLAM0 3 1\n", "READING", "LAMINATION.dat: ID 3 OUTSIDE 1 TO 2 (RECORD 2, LINE 4)"},
        {"1\n\nLAM0 0.0 1\n", "READING", "LAMINATION.dat: ID 0 OUTSIDE 1 TO 1 (RECORD 1, LINE 3)"},
        {"2\n\nLAM2 1 1\n0\n", "READING",
         "LAM2: LAMINATION.dat: ANGLE 2 MISSING: THE FILE ENDS AFTER LINE 4 (RECORD 1)"},
        {"1\n\nlam3 1 1 0 90 x\n", "READING", "LAM3: LAMINATION.dat: ANGLE 3 \"x\" IS NOT A NUMBER (RECORD 1, LINE 3)"},
        {"2\n\nLAM1 1 1 45\n", "READING",
         "LAMINATION.dat: N. LAMINATION 2 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {"2\n\nLAM1 1 1\n45\n", "READING",
         kType.substr(0, kType.size() - 1) + " MISSING: THE FILE ENDS AFTER LINE 4 (RECORD 2)"},
    };
    for (const auto& c : cases) {
        InputFolder f;
        if (c.content) f.file("LAMINATION.dat", c.content);
        expect_check(f.run(READ_LAMINATIONS), "read_input", "READ_LAMINATIONS", c.action, c.object);
    }
}

// ---------------------------------------------------------------------------
// Expansion meshes
// ---------------------------------------------------------------------------

TEST(ReadExpansions, FileNames) {
    EXPECT_EQ(expansion_file_name("EXP_CONN_", 7), "EXP_CONN_07.dat");
    EXPECT_EQ(expansion_file_name("EXP_MESH_", 7), "EXP_MESH_07.dat");
    EXPECT_EQ(expansion_file_name("EXP_MESH_", 10), "EXP_MESH_10.dat");
    EXPECT_EQ(expansion_file_name("EXP_CONN_", 99), "EXP_CONN_99.dat");
    // The number has a field of two digits with a leading zero. A number that does not fit is
    // shown as two asterisks, so the name keeps its length, and 100, 101 and so on would all share
    // one name. The limit of 99 expansions guards against that.
    EXPECT_EQ(expansion_file_name("EXP_CONN_", 100), "EXP_CONN_**.dat");
    EXPECT_EQ(expansion_file_name("EXP_CONN_", 1).size(), 15u);
}

TEST(ReadExpansions, MeshesOfEveryNumber) {
    InputFolder f;
    // The number of expansions is set by hand here, in place of a connectivity file. It tells the
    // reader how many pairs of mesh and connectivity files to read, numbered from 1.
    N_EXP = 3;
    f.file("EXP_MESH_01.dat", "4\nnodes\n1 -0.05 0 -0.05\n2 0.05 0 -0.05\n3 0.05 0 0.05\n4 -0.05 0 0.05 remark\n");
    // After the tag come the element number, one further value and the nodes. The words after the
    // last node, like "extra", are not read. The tag S1 has a single node.
    f.file("EXP_CONN_01.dat", "2\nelements\nQ4 5 2 1 2 3 4 extra\nS1 1 1 1\n");
    f.file("EXP_MESH_02.dat", "0\n");
    f.file("EXP_CONN_02.dat", "0");
    std::string q16 = "Q16 1 1";
    for (int n = 1; n <= 16; ++n) q16 += " " + std::to_string(n);
    f.file("EXP_MESH_03.dat", "2\n\n3 0 0 -1\n3.0 0 0 1\n");
    f.file("EXP_CONN_03.dat", "3\n\n" + q16 + "\nB3 2 1\n 1 2 3\nB4 3 1 1 2 3 4\n");
    READ_EXPANSIONS();
    // The later lines index expansions 1 to 3, so a wrong size has to end the test here.
    ASSERT_EQ(EXPANSION.size(), 3u);
    const auto& x1 = EXPANSION(1);
    EXPECT_EQ(x1.N_NODES_SEC, 4);
    EXPECT_EQ(x1.N_ELEM_SEC, 2);
    EXPECT_EQ(row(x1.EXP_NODES, 4), (std::vector<double>{4, -0.05, 0, 0.05}));
    const auto q4 = row(x1.EXP_CONN, 1);
    // The type code is put in the second column, between the number and the value that followed it
    // in the file: "Q4 5 2 1 2 3 4" becomes 5, 201, 2, 1, 2, 3, 4. The nodes thus start in column
    // 4, and the 0 at the end of the slice shows that the columns beyond them are clear.
    EXPECT_EQ(std::vector<double>(q4.begin(), q4.begin() + 8), (std::vector<double>{5, 201, 2, 1, 2, 3, 4, 0}));
    const auto s1 = row(x1.EXP_CONN, 2);
    EXPECT_EQ(std::vector<double>(s1.begin(), s1.begin() + 5), (std::vector<double>{1, 401, 1, 1, 0}));
    // The second expansion has a count of 0 in both files. It still gets its place in the list,
    // with empty tables, so that expansion 3 keeps its index.
    EXPECT_EQ(EXPANSION(2).N_NODES_SEC, 0);
    EXPECT_EQ(EXPANSION(2).EXP_CONN.size(1), 0);
    const auto& x3 = EXPANSION(3);
    EXPECT_EQ(row(x3.EXP_NODES, 2), (std::vector<double>{3, 0, 0, 1}));
    EXPECT_EQ(x3.EXP_CONN(1, 2), 203);
    // Sixteen nodes starting in column 4 end in column 19, so this checks the last of them.
    EXPECT_EQ(x3.EXP_CONN(1, 19), 16);
    EXPECT_EQ(row(x3.EXP_CONN, 2)[5], 3); // a record continued on the next line
    EXPECT_EQ(x3.EXP_CONN(3, 2), 103);
    EXPECT_EQ(x3.EXP_CONN(3, 7), 4);
}

TEST(ReadExpansions, NoExpansionOpensNoFile) {
    // The folder contains no expansion files, so an attempt to open one would stop the run. A
    // negative number has to behave as 0 and not reach the sizing of the list. N_EXP can be that
    // small when no element names an expansion.
    for (int n : {0, -1}) {
        InputFolder f;
        N_EXP = n;
        READ_EXPANSIONS();
        EXPECT_EQ(EXPANSION.size(), 0u);
    }
}

TEST(ReadExpansions, Failures) {
    struct Case {
        // The contents are strings and cannot be null, so a dash stands for "do not write this
        // file". An empty string still creates a file, which gives a different stop: the count is
        // missing, while the opening succeeds.
        std::string mesh, conn; // "-": no file
        const char* action;
        std::string object;
    };
    // A good mesh of four nodes lets the rows about elements fail in the connectivity file alone.
    const std::string mesh4 = "4\n\n1 0 0 0\n2 1 0 0\n3 1 0 1\n4 0 0 1\n";
    std::string twelve = "12\n\n";
    for (int j = 1; j <= 11; ++j) twelve += "B2 " + std::to_string(j) + " 1 1 2\n";
    twelve += "B3 12 1 1 2 x\n";
    const std::string kTag1 = "SECTION ELEMENT  1: EXP_CONN_01.dat: TAG ";
    const std::string kTags = "; THE TAGS ARE B2, B3, B4, Q4, Q9, Q16, S1, UPPER CASE ONLY";
    // With both files absent the connectivity file is the one named, so it is opened first. Counts
    // stop under READING and records under READ. A bad value is labelled SECTION ELEMENT behind a
    // Q tag and THICKNESS ELEMENT behind a B or S1 tag. The blank lines at the end of two meshes
    // make room for the count of 4, so that the run gets as far as the faulty record.
    const Case cases[] = {
        {"-", "-", "OPEN", "EXP_CONN_01.dat"},
        {"-", "1\n\nQ4 1 1 1 2 3 4\n", "OPEN", "EXP_MESH_01.dat"},
        {"x\n", "1\n\nQ4 1 1 1 2 3 4\n", "READING",
         "N. NODES SEC: EXP_MESH_01.dat: N. NODES SEC \"x\" IS NOT A WHOLE NUMBER (LINE 1)"},
        {"", "1\n\nQ4 1 1 1 2 3 4\n", "READING",
         "N. NODES SEC: EXP_MESH_01.dat: N. NODES SEC MISSING: THE FILE IS EMPTY"},
        {mesh4, "", "READING", "N.ELEMENTS SEC: EXP_CONN_01.dat: N.ELEMENTS SEC MISSING: THE FILE IS EMPTY"},
        {"4\n\n1 0 0 0\n2 1 x 0\n\n\n", "0\n", "READ",
         "SECTION NODE: EXP_MESH_01.dat: Y \"x\" IS NOT A NUMBER (RECORD 2, LINE 4)"},
        {"4\n\n1 0 0\n0\n\n\n", "0\n", "READ",
         "SECTION NODE: EXP_MESH_01.dat: NUMBER MISSING: THE FILE ENDS AFTER LINE 6 (RECORD 2)"},
        {mesh4, "2\n\nQ4 1 1 1\n2 3 4\n", "READ",
         "SECTION ELEMENT  2: EXP_CONN_01.dat: TAG MISSING: THE FILE ENDS AFTER LINE 4 (RECORD 2)"},
        // Counts the files cannot hold stop before anything is allocated for them.
        {"4\n\n1 0 0 0\n", "0\n", "READING",
         "EXP_MESH_01.dat: N. NODES SEC 4 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {mesh4, "2\n\nQ4 1 1 1 2 3 4\n", "READING",
         "EXP_CONN_01.dat: N.ELEMENTS SEC 2 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {mesh4, "1\n\nQ\n", "READ",
         "SECTION ELEMENT  1: EXP_CONN_01.dat: TAG \"Q\": THE LINE ENDS INSIDE ITS FIELD OF 3 CHARACTERS (RECORD 1, "
         "LINE "
         "3)"},
        // The object of the stop is "SECTION ELEMENT" and the position, then the one form.
        {mesh4, "1\n\nq4 1 1 1 2 3 4\n", "READ", kTag1 + "\"q4\" IS UNKNOWN (RECORD 1, LINE 3)" + kTags},
        {mesh4, "1\n\n Q4 1 1 1 2 3 4\n", "READ", kTag1 + "\" Q4\" IS UNKNOWN (RECORD 1, LINE 3)" + kTags},
        {mesh4, "1\n\nH8 1 1 1 2 3 4\n", "READ", kTag1 + "\"H8\" IS UNKNOWN (RECORD 1, LINE 3)" + kTags},
        {mesh4, "2\n\nB2 1 1 1 2\n   \n", "READ",
         "SECTION ELEMENT  2: EXP_CONN_01.dat: TAG \"\" IS UNKNOWN (RECORD 2, LINE 4)" + kTags},
        // The node number is a whole number: 3.0 reads as 3, a fraction or a
        // value past 32 bits stops as written.
        {"4\n\n1 0 0 0\n2 1 0 0\n3.5 1 0 1\n4 0 0 1\n", "0\n", "READ",
         "SECTION NODE: EXP_MESH_01.dat: NUMBER \"3.5\" IS NOT A WHOLE NUMBER (RECORD 3, LINE 5)"},
        {"4\n\n1 0 0 0\n2147483648 1 0 0\n3 1 0 1\n4 0 0 1\n", "0\n", "READ",
         "SECTION NODE: EXP_MESH_01.dat: NUMBER 2147483648 ABOVE 2147483647 (RECORD 2, LINE 4)"},
        {mesh4, "1\n\nQ4 1 1 1 2 3 4.0\n", "READ",
         "SECTION ELEMENT  1: EXP_CONN_01.dat: NODE 4 \"4.0\" IS NOT A WHOLE NUMBER (RECORD 1, LINE 3)"},
        {mesh4, "3\n\nB2 1 1 1 2\nB2 2 1 2 3\nB2 3 1 x 4\n", "READ",
         "THICKNESS ELEMENT  3: EXP_CONN_01.dat: NODE 1 \"x\" IS NOT A WHOLE NUMBER (RECORD 3, LINE 5)"},
        {mesh4, twelve, "READ",
         "THICKNESS ELEMENT 12: EXP_CONN_01.dat: NODE 3 \"x\" IS NOT A WHOLE NUMBER (RECORD 12, LINE 14)"},
        {mesh4, "1\n\nS1 1 1\n", "READ",
         "THICKNESS ELEMENT  1: EXP_CONN_01.dat: NODE 1 MISSING: THE FILE ENDS AFTER LINE 3 (RECORD 1)"},
        // Triangles have no shape functions: stop at input.
        {mesh4, "1\n\nQ3 1 1 1 2 3\n", "READ", kTag1 + "\"Q3\" IS NOT SUPPORTED (RECORD 1, LINE 3)" + kTags},
        {mesh4, "2\n\nQ4 1 1 1 2 3 4\nQ6 2 1 1 2 3 4 1 2\n", "READ",
         "SECTION ELEMENT  2: EXP_CONN_01.dat: TAG \"Q6\" IS NOT SUPPORTED (RECORD 2, LINE 4)" + kTags},
    };
    for (const auto& c : cases) {
        InputFolder f;
        N_EXP = 1;
        if (c.mesh != "-") f.file("EXP_MESH_01.dat", c.mesh);
        if (c.conn != "-") f.file("EXP_CONN_01.dat", c.conn);
        expect_check(f.run(READ_EXPANSIONS), "read_input", "READ_EXPANSIONS", c.action, c.object);
    }
}

TEST(ReadExpansions, EveryNumberNeedsItsFiles) {
    InputFolder f;
    // The elements use expansions 1 and 3, so the number of expansions is 3 and file pair 2 is
    // needed as well, although no element refers to it. The test runs the two readers in sequence
    // because the second takes its count from the first.
    f.file("CONNECTIVITY.dat", "2\n\nB2 1 1 2 1 1\nB2 2 2 3 1 3\n");
    READ_CONNECTIVITY();
    for (int n : {1, 3}) {
        f.file(expansion_file_name("EXP_MESH_", n), "0\n");
        f.file(expansion_file_name("EXP_CONN_", n), "0\n");
    }
    expect_check(f.run(READ_EXPANSIONS), "read_input", "READ_EXPANSIONS", "OPEN", "EXP_CONN_02.dat");

    // Two-digit file names: more than 99 expansions stop before any file is read.
    InputFolder g;
    N_EXP = 100;
    expect_check(g.run(READ_EXPANSIONS), "read_input", "READ_EXPANSIONS", "READING", "N. EXPANSIONS 100 ABOVE 99");
}

// ---------------------------------------------------------------------------
// Boundary-condition file
// ---------------------------------------------------------------------------

TEST(ReadBC, KindsFillTheirColumns) {
    InputFolder f;
    // Each keyword is a field of seven characters. In the D and SIM-SUP records a value may be the
    // letter N, which leaves that direction free. The last D-POINT value has more than ten
    // characters to show that the token is read at full length.
    f.file("BC.dat", "8\nline 2\n"
                     "D-POINT 1 0 0 0 N 0.5 N\n"
                     "D-point 2 1 2 3 5 1.5E-3 0.123456789\n"
                     "d-plane 3 0 1 0 -2 N N 0\n"
                     "SUP-CED 4 1 2 3 4 5 6 7 8 9 10 11 12\n"
                     "F-POINT 5 1 2 3 4 5 6\n"
                     "M-point 6 1 2 3 4 5 6\n"
                     "d_efect 7 1 2 3 -1 -2 -3\n"
                     "SIM-SUP 8 0 1 0 -1.2345E-05 N 2\n");
    READ_BC();
    EXPECT_EQ(N_BC, 8);
    // The row starts with the code of the kind; the label from the file is not stored. Columns 2
    // to 4 hold the position, 9 to 11 the three values and 12 to 14 a flag that is 1 where a value
    // was given. "N 0.5 N" gives values 0, 0.5, 0 and flags 0, 1, 0, so only the flag tells a free
    // direction from one held at 0.
    EXPECT_EQ(row(BC, 1), (std::vector<double>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0.5, 0, 0, 1, 0}));
    // The whole token is the value: nothing is cut after the tenth character.
    EXPECT_EQ(row(BC, 2), (std::vector<double>{1, 1, 2, 3, 0, 0, 0, 0, 5, 0.0015, 0.123456789, 1, 1, 1}));
    // A plane needs a fourth number, which goes to column 5. The final 0 in this record is a
    // prescribed value, so its flag is 1 although the stored value does not differ from that of
    // the two free directions.
    EXPECT_EQ(row(BC, 3), (std::vector<double>{3, 0, 1, 0, -2, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // SUP-CED uses the same row in another way: its twelve numbers fill columns 2 to 13 without a
    // gap. Columns 12 and 13 are then data and not flags, so the code in column 1 has to be looked
    // at before the rest is read.
    EXPECT_EQ(row(BC, 4), (std::vector<double>{5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}));
    auto f_row = row(BC, 5);
    auto m_row = row(BC, 6);
    EXPECT_EQ(f_row[0], 11);
    EXPECT_EQ(m_row[0], 12);
    // The codes are set equal in the two copies so that one comparison proves the rest of the
    // F-POINT and M-POINT rows to be the same.
    f_row[0] = m_row[0] = 0;
    EXPECT_EQ(f_row, m_row);
    // Loads have no free marker, so the flag columns stay 0 and all three components count.
    EXPECT_EQ(row(BC, 5), (std::vector<double>{11, 1, 2, 3, 0, 0, 0, 0, 4, 5, 6, 0, 0, 0}));
    EXPECT_EQ(row(BC, 7), (std::vector<double>{41, 1, 2, 3, 0, 0, 0, 0, -1, -2, -3, 0, 0, 0}));
    EXPECT_EQ(row(BC, 8), (std::vector<double>{4, 0, 1, 0, 0, 0, 0, 0, -1.2345E-05, 0, 2, 1, 0, 1}));
    EXPECT_FALSE(T_COST_FLAG || T_DISK_FLAG || T_LINR_FLAG);
    EXPECT_TRUE(f.warnings().empty());
}

TEST(ReadBC, EmptyCounts) {
    for (const char* content : {"0\n", "0\nKEYWORD LABEL VALUES\n"}) {
        InputFolder f;
        f.file("BC.dat", content);
        READ_BC();
        EXPECT_EQ(BC.size(1), 0);
        EXPECT_FALSE(T_COST_FLAG || T_DISK_FLAG || T_LINR_FLAG);
        // The eight profile parameters have to be 0 when no record gives them, so a run without
        // thermal records does not depend on what the memory held before.
        for (int s = 1; s <= 8; ++s) EXPECT_EQ(T_LOAD_PAR(s), 0.0);
        EXPECT_EQ(N_BC, 0);
    }
}

TEST(ReadBC, TemperatureProfiles) {
    InputFolder f;
    // T-DISK and T-LINR share one array of eight parameters: the four values after the label go to
    // slots 1 to 4 for the first and to slots 5 to 8 for the second. They can be given together
    // because the slots do not overlap.
    f.file("BC.dat", "3\n\nT-COST 1 100\nT-disk 2 50 0 0.1 0.5\nt-linr 3 10 30 0 2\n");
    READ_BC();
    EXPECT_TRUE(T_COST_FLAG);
    EXPECT_TRUE(T_DISK_FLAG);
    EXPECT_TRUE(T_LINR_FLAG);
    const double expected[] = {50, 0, 0.1, 0.5, 10, 30, 0, 2};
    for (int s = 1; s <= 8; ++s) EXPECT_EQ(T_LOAD_PAR(s), expected[s - 1]) << s;
    // A profile row holds nothing but its code: 46, 47 or 48 in column 1. The numbers for T-DISK
    // and T-LINR are in the parameter array, and each kind also sets a flag.
    EXPECT_EQ(row(BC, 1), (std::vector<double>{46, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(BC(2, 1), 47);
    EXPECT_EQ(BC(3, 1), 48);

    // This second read in the same test has only a T-LINR record. Slot 1 and the T-COST flag must
    // be back at 0 and false; otherwise the disk and constant profiles of the first file would act
    // in this one.
    InputFolder g;
    g.file("BC.dat", "1\n\nT-Linr 1 10 30 0 2\n");
    READ_BC();
    EXPECT_EQ(T_LOAD_PAR(1), 0.0);
    EXPECT_TRUE(T_LINR_FLAG);
    EXPECT_FALSE(T_COST_FLAG);
}

TEST(ReadBC, TemperatureProfilesWithoutAWidthStopNamingTheRecord) {
    struct Case {
        const char* content;
        const char* object;
    };
    const Case cases[] = {
        {"2\n\nT-COST 1 100\nT-DISK 2 50 0 0.3 0.3\n",
         "BC.dat: T-DISK RO 0.3 EQUALS RI (RECORD 2, LINE 4): WITH EQUAL INNER AND OUTER RADII THE TEMPERATURE "
         "PROFILE IS UNDEFINED"},
        {"1\n\nt-disk 1 50 0 0\n0\n",
         "BC.dat: T-DISK RO 0 EQUALS RI (RECORD 1, LINE 4): WITH EQUAL INNER AND OUTER RADII THE TEMPERATURE "
         "PROFILE IS UNDEFINED"},
        {"3\n\nT-COST 1 100\nT-COST 2 100\nT-Linr 3 10 30 0.5 0.5\n",
         "BC.dat: T-LINR ZB 0.5 EQUALS ZA (RECORD 3, LINE 5): WITH THE TWO TEMPERATURES AT ONE HEIGHT THE GRADIENT IS "
         "UNDEFINED"},
    };
    for (const auto& c : cases) {
        InputFolder f;
        f.file("BC.dat", c.content);
        expect_check(f.run(READ_BC), "read_input", "READ_BC", "READING", c.object);
    }
    // Radii in either order and distinct heights are profiles.
    InputFolder g;
    // Only equality is refused. The radii 0.5 and 0.1 are accepted in falling order and stored as
    // given, since slot 3 holds 0.5 and is not exchanged with slot 4. The same goes for a height
    // of -2 below one of 2.
    g.file("BC.dat", "2\n\nT-DISK 1 50 0 0.5 0.1\nT-LINR 2 10 30 2 -2\n");
    READ_BC();
    EXPECT_EQ(T_LOAD_PAR(3), 0.5);
    EXPECT_EQ(T_LOAD_PAR(8), -2.0);
}

TEST(ReadBC, SixLetterKeywordsAndTheSeventhCharacter) {
    InputFolder f;
    // T-DISK has six letters, so the seventh character of the field is the blank after it. T-LINR
    // ends its line after six characters, and this too is accepted, with the values taken from the
    // next line. The tag field of the element file is stricter and stops on a short line.
    f.file("BC.dat", "2\n\nT-DISK 1 50 0 0.1 0.5\nT-LINR\n2 10 30 0 2\n");
    READ_BC();
    EXPECT_EQ(BC(1, 1), 47);
    EXPECT_EQ(BC(2, 1), 48);
    const double expected[] = {50, 0, 0.1, 0.5, 10, 30, 0, 2};
    for (int s = 1; s <= 8; ++s) EXPECT_EQ(T_LOAD_PAR(s), expected[s - 1]) << s;

    // A digit in the seventh character makes the field match nothing.
    InputFolder g;
    // In "T-COST1 100" the digit belongs to the keyword field and not to the label, so the word is
    // unknown. It is not split into T-COST and label 1.
    g.file("BC.dat", "1\n\nT-COST1 100\n");
    expect_check(
        g.run(READ_BC), "read_input", "READ_BC", "READING",
        "BC.dat: KEYWORD \"T-COST1\" IS UNKNOWN (RECORD 1, LINE 3); THE KEYWORDS ARE D-POINT, D-PLANE, SIM-SUP, "
        "SUP-CED, F-POINT, M-POINT, D-EFECT, T-COST, T-DISK, T-LINR, EACH ALSO CAPITALISED OR IN LOWER CASE "
        "(d_efect FOR D-EFECT)");
}

TEST(ReadBC, UnknownKeywordsStopNamingTheRecordAndTheKeywords) {
    // A record passed over would leave the model without a constraint or
    // load: the first unknown field stops the run, whatever follows it.
    struct Case {
        const char* content;
        const char* field;
        int record;
    };
    // The message shows the seven characters that were compared, so PRESSURE appears as PRESSUR
    // and a leading blank pushes out the last letter. The lower case form of D-EFECT has an
    // underscore, and d-efect with a hyphen is refused. A blank line where a record is due counts
    // as an empty keyword.
    const Case cases[] = {
        {"1\n\nPRESSURE 1 0 1 0 0 -5\n", "PRESSUR", 1},
        {"2\n\nD-POINT 1 0 0 0 N N N\nD-Point 2 0 0 0 N N N\n", "D-Point", 2},
        {"1\n\n D-POINT 1 0 0 0 N N N\n", " D-POIN", 1},
        {"1\n\nd-efect 1 0 0 0 1 1 1\n", "d-efect", 1},
        {"1\n\nD-LINE1 0 0 0 1 1 1 N N 0\n", "D-LINE1", 1},
        {"1\n\n\n", "", 1},
    };
    const std::string keywords = "; THE KEYWORDS ARE D-POINT, D-PLANE, SIM-SUP, SUP-CED, F-POINT, M-POINT, D-EFECT, "
                                 "T-COST, T-DISK, T-LINR, EACH ALSO CAPITALISED OR IN LOWER CASE (d_efect FOR "
                                 "D-EFECT)";
    for (const auto& c : cases) {
        InputFolder f;
        f.file("BC.dat", c.content);
        expect_check(f.run(READ_BC), "read_input", "READ_BC", "READING",
                     std::string("BC.dat: KEYWORD \"") + c.field + "\" IS UNKNOWN (RECORD " + std::to_string(c.record) +
                         ", LINE " + std::to_string(c.record + 2) + ")" + keywords);
    }
}

TEST(ReadBC, KindsThatNoAnalysisAppliesStopNamingWhatToUseInstead) {
    struct Case {
        const char* record;
        std::string object;
    };
    // The kinds in this table are known words, so they do not get the list of keywords. Their
    // message says why they have no effect and, where there is one, what to write instead. The
    // tails that several kinds share are kept here.
    const char* kTemperature = ": IT ACTS ON TEMPERATURE UNKNOWNS, WHICH NO ANALYSIS HAS; A TEMPERATURE FIELD FOR "
                               "THERMAL STRESSES IS GIVEN BY T-COST, T-LINR OR T-DISK (ANALYSES 167 AND 199)";
    const char* kPotential = ": IT ACTS ON ELECTRIC-POTENTIAL UNKNOWNS, WHICH NO ANALYSIS HAS";
    const Case cases[] = {
        {"F-PLANE 1 0 1 0 -0.9 0 0 -100", "BC.dat: F-PLANE IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4); USE "
                                          "F-POINT RECORDS AT THE NODES OF THE PLANE "
                                          "INSTEAD"},
        {"f-line 1 0 0 0 1 0 0 0 0 -1", "BC.dat: F-LINE IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4); USE F-POINT "
                                        "RECORDS AT THE NODES OF THE LINE "
                                        "INSTEAD"},
        {"D-line 1 0 0 0 1 1 1 N N 0", "BC.dat: D-LINE IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4); USE D-POINT "
                                       "RECORDS AT THE NODES OF THE LINE "
                                       "INSTEAD"},
        // No analysis has temperature, potential or moisture unknowns: the
        // records that act on them would find no node.
        {"T-POINT 2 0 0 0 20",
         std::string("BC.dat: T-POINT IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4)") + kTemperature},
        {"T-LINE 2 0 0 0 1 0 0 20",
         std::string("BC.dat: T-LINE IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4)") + kTemperature},
        {"t-plane 2 0 1 0 0 20",
         std::string("BC.dat: T-PLANE IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4)") + kTemperature},
        {"v-point 2 0 0 0 5",
         std::string("BC.dat: V-POINT IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4)") + kPotential},
        {"V-line 3 0 0 0 1 0 0 5",
         std::string("BC.dat: V-LINE IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4)") + kPotential},
        {"V-PLANE 2 0 1 0 0 5",
         std::string("BC.dat: V-PLANE IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4)") + kPotential},
        {"H-plane 2 1 0 0 0 0.3", "BC.dat: H-PLANE IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4): IT ACTS ON "
                                  "MOISTURE UNKNOWNS, WHICH NO ANALYSIS "
                                  "HAS"},
    };
    for (const auto& c : cases) {
        InputFolder f;
        f.file("BC.dat", std::string("2\n\nD-PLANE 1 0 1 0 0 0 0 0\n") + c.record + "\n");
        expect_check(f.run(READ_BC), "read_input", "READ_BC", "READING", c.object);
    }
}

// A failed count read keeps its object and adds the file, the count, the
// value as it stands on its line, and the line.
TEST(ReadBC, AFailedCountShowsItsValueAsWrittenOnOneLine) {
    const std::string head = "N. BC: BC.dat: N. BC ";
    // The content is a std::string and the type has no name, since it serves this one table. A
    // whole number that is merely too large is shown without quotes and with its limit, while
    // anything that is not a whole number is shown in quotes.
    const struct {
        std::string content;
        std::string object;
    } cases[] = {
        // Past 32 bits, of any length: cut to its first 40 characters.
        {"123456789012345678901234567890123456789012345678901234567890\n",
         head + "1234567890123456789012345678901234567890... ABOVE 2147483647 (LINE 1)"},
        {"\n\n  +2147483648 remark\n", head + "+2147483648 ABOVE 2147483647 (LINE 3)"},
        {"-0002147483649\n", head + "-0002147483649 BELOW -2147483648 (LINE 1)"},
        // A quoted value, a repeat and a bad repeat count, as written.
        {"'7'\n", head + "\"'7'\" IS NOT A WHOLE NUMBER (LINE 1)"},
        {"1*x\n", head + "\"1*x\" IS NOT A WHOLE NUMBER (LINE 1)"},
        {"0*3\n", head + "\"0*3\" IS NOT A WHOLE NUMBER (LINE 1)"},
        // A control character is shown as '?': the diagnosis stays one line.
        {std::string("2\x01\n"), head + "\"2?\" IS NOT A WHOLE NUMBER (LINE 1)"},
        {"\n\n", head + "MISSING: THE FILE ENDS AFTER LINE 2"},
    };
    for (const auto& c : cases) {
        InputFolder f;
        f.file("BC.dat", c.content);
        expect_check(f.run(READ_BC), "read_input", "READ_BC", "READING", c.object);
    }
}

TEST(ReadBC, Failures) {
    struct Case {
        const char* content;
        const char* action;
        std::string object;
    };
    // The supports accept a number or a capital N, and their message says "NEITHER N NOR A
    // NUMBER"; a small n or an empty quoted text is refused. Loads do not know the marker, so the
    // same kind of mistake in F-POINT reads "IS NOT A NUMBER". The label names the keyword in
    // upper case and the record, and the message names the field.
    const Case cases[] = {
        {nullptr, "OPEN", "BC.dat"},
        {"1.0\n", "READING", "N. BC: BC.dat: N. BC \"1.0\" IS NOT A WHOLE NUMBER (LINE 1)"},
        {"", "READING", "N. BC: BC.dat: N. BC MISSING: THE FILE IS EMPTY"},
        // A token that is neither the free marker nor a number.
        {"1\n\nD-POINT 1 0 0 0 n N N\n", "READING",
         "D-POINT VALUES (RECORD 1): BC.dat: TX \"n\" IS NEITHER N NOR A NUMBER (LINE 3)"},
        {"2\n\nD-POINT 1 0 0 0 N N N\nSIM-SUP 2 0 0 0 N free N\n", "READING",
         "SIM-SUP VALUES (RECORD 2): BC.dat: TY \"free\" IS NEITHER N NOR A NUMBER (LINE 4)"},
        {"1\n\nD-PLANE 1 0 1 0 0 N 1.0.0 N\n", "READING",
         "D-PLANE VALUES (RECORD 1): BC.dat: TY \"1.0.0\" IS NEITHER N NOR A NUMBER (LINE 3)"},
        {"1\n\nD-POINT 1 0 0 0 N N ''\n", "READING",
         "D-POINT VALUES (RECORD 1): BC.dat: TZ \"\" IS NEITHER N NOR A NUMBER (LINE 3)"},
        // Each token is named by the line it stands on.
        {"1\n\nD-PLANE 1 0 1 0 0 N\nabc\n0\n", "READING",
         "D-PLANE VALUES (RECORD 1): BC.dat: TY \"abc\" IS NEITHER N NOR A NUMBER (LINE 4)"},
        // Malformed record values stop instead of leaving a half-filled row.
        {"1\n\nF-POINT 1.0 0 0 0 1 1 1\n", "READING",
         "F-POINT VALUES (RECORD 1): BC.dat: LABEL \"1.0\" IS NOT A WHOLE NUMBER (LINE 3)"},
        {"1\n\nF-POINT 1 0 0 0 1 x 1\n", "READING",
         "F-POINT VALUES (RECORD 1): BC.dat: FY \"x\" IS NOT A NUMBER (LINE 3)"},
        {"1\n\nT-COST 1\n", "READING", "T-COST VALUES (RECORD 1): BC.dat: T MISSING: THE FILE ENDS AFTER LINE 3"},
        {"2\n\nF-POINT 1\n0 0 0 1 1 1\n", "READING", "BC.dat: KEYWORD MISSING: THE FILE ENDS AFTER LINE 4 (RECORD 2)"},
        {"2\n\nF-POINT 1 0 0 0 1 1 1\n", "READING", "BC.dat: N. BC 2 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {"1\n\n", "READING", "BC.dat: N. BC 1 EXCEEDS THE 0 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {"2147483647\n\nF-POINT 1 0 0 0 1 1 1\n", "READING",
         "BC.dat: N. BC 2147483647 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
    };
    for (const auto& c : cases) {
        InputFolder f;
        if (c.content) f.file("BC.dat", c.content);
        expect_check(f.run(READ_BC), "read_input", "READ_BC", c.action, c.object);
    }
}

// ---------------------------------------------------------------------------
// Compliant-support file
// ---------------------------------------------------------------------------

TEST(ReadBCCed, Records) {
    InputFolder f;
    // The keyword is a field of seven characters followed by a list of thirteen values: label,
    // three coordinates and nine matrix entries. In "Ksupced3" the 3 is the label, and this record
    // goes on over a second line.
    f.file("BC_CED.dat", "4\n\n"
                         "KSUPCED 1 0 0 0 1e6 0 0 0 1e6 0 0 0 1e6\n"
                         "dsupced 2 0 0 0 1e6 0 0 0 1e6 0 0 0 1e6 remark\n"
                         "Ksupced3 1 2 3\n 4 5 6 7 8 9 10 11 12\n"
                         "KSUPCED,1 0 0 0 1 2 3 4 5 6 7 8 9\n");
    READ_BC_CED();
    // The row has 23 columns. Column 1 holds 1 for KSUPCED and 2 for DSUPCED, columns 2 to 4 the
    // position and columns 5 to 13 the matrix, row by row. Its diagonal is therefore at indexes 4,
    // 8 and 12. The label is not stored.
    std::vector<double> r1(23, 0.0);
    r1[0] = 1;
    r1[4] = r1[8] = r1[12] = 1e6;
    EXPECT_EQ(row(BCC, 1), r1);
    // The spring and the damper records have the same numbers, so only the code has to change for
    // the expected row, and the trailing remark must leave no trace.
    r1[0] = 2;
    EXPECT_EQ(row(BCC, 2), r1);
    auto r3 = row(BCC, 3);
    EXPECT_EQ(std::vector<double>(r3.begin(), r3.begin() + 14),
              (std::vector<double>{1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0}));
    // An empty first value shifts every value one destination on.
    auto r4 = row(BCC, 4);
    EXPECT_EQ(std::vector<double>(r4.begin(), r4.begin() + 14),
              (std::vector<double>{1, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0}));
    EXPECT_TRUE(f.warnings().empty());
}

TEST(ReadBCCed, UnknownKeywordStopsAndEmptyFileReads) {
    // A support passed over would leave the model without its spring or damper.
    InputFolder f;
    // KSUP-CED has eight characters, so the field ends as KSUP-CE and matches neither keyword. The
    // good record before it shows that the stop names the second record.
    f.file("BC_CED.dat", "2\n\nDSUPCED 1 0 0 0 1 0 0 0 1 0 0 0 1\nKSUP-CED 2 0 0 0 1 0 0 0 1 0 0 0 1\n");
    expect_check(f.run(READ_BC_CED), "read_input", "READ_BC_CED", "READING",
                 "BC_CED.dat: KEYWORD \"KSUP-CE\" IS UNKNOWN (RECORD 2, LINE 4); THE KEYWORDS ARE KSUPCED AND DSUPCED, "
                 "EACH ALSO "
                 "CAPITALISED OR IN LOWER CASE");

    InputFolder g;
    g.file("BC_CED.dat", "0");
    READ_BC_CED();
    EXPECT_EQ(BCC.size(1), 0);
}

TEST(ReadBCCed, Failures) {
    struct Case {
        const char* content;
        const char* action;
        std::string object;
    };
    // The row that ends early has the label, the position and three matrix entries. The next one
    // needed is the first of the second matrix row, so the message names C21, which confirms that
    // the matrix is given row by row.
    const Case cases[] = {
        {nullptr, "OPEN", "BC_CED.dat"},
        {"x\n", "READING", "N. BC: BC_CED.dat: N. BC \"x\" IS NOT A WHOLE NUMBER (LINE 1)"},
        {"1\n\nKSUPCED 1.5 0 0 0 1 0 0 0 1 0 0 0 1\n", "READING",
         "KSUPCED VALUES (RECORD 1): BC_CED.dat: LABEL \"1.5\" IS NOT A WHOLE NUMBER (LINE 3)"},
        {"1\n\nDSUPCED 1 0 0 0 1 0 0\n", "READING",
         "DSUPCED VALUES (RECORD 1): BC_CED.dat: C21 MISSING: THE FILE ENDS AFTER LINE 3"},
        {"2\n\nKSUPCED 1 0 0 0\n1 0 0 0 1 0 0 0 1\n", "READING",
         "BC_CED.dat: KEYWORD MISSING: THE FILE ENDS AFTER LINE 4 (RECORD 2)"},
        {"2\n\nKSUPCED 1 0 0 0 1 0 0 0 1 0 0 0 1\n", "READING",
         "BC_CED.dat: N. BC 2 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {"2147483647\n\nKSUPCED 1 0 0 0 1 0 0 0 1 0 0 0 1\n", "READING",
         "BC_CED.dat: N. BC 2147483647 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
    };
    for (const auto& c : cases) {
        InputFolder f;
        if (c.content) f.file("BC_CED.dat", c.content);
        expect_check(f.run(READ_BC_CED), "read_input", "READ_BC_CED", c.action, c.object);
    }
}

// ---------------------------------------------------------------------------
// Post-processing request file
// ---------------------------------------------------------------------------

TEST(ReadPost, RequestsFlagsAndPoints) {
    InputFolder f;
    // Three kinds of request are mixed. PARA and GMSH ask for a result mesh, PNT for a probe
    // point, and words such as KMAT only set a flag, after which the rest of their line is passed
    // over. A flag may be requested twice without harm.
    f.file("POSTPROCESSING.dat", "8\nline 2\n"
                                 "GMSH 27 GLB 1 1 1 2 2 2 3 3 3\n"
                                 "Para 8 Loc 1 2 3 4 5 6 7 8 9\n"
                                 "para 12 loc 1 1 1 1 1 1 1 1 1\n"
                                 "KMAT anything on the line\n"
                                 "KMAT\n"
                                 "Pnt 2.0 1 2 3\n"
                                 "pnt 1 0 0.5 0\n"
                                 "UNKN\n");
    READ_POST();
    EXPECT_EQ(N_POST, 8);
    EXPECT_EQ(N_POST_3D, 3);
    // The file order is nodes, frame, nine subdivisions, but the row is format, frame, nine
    // subdivisions, nodes. The format is 1 for PARA and 2 for GMSH, the frame 1 for LOC and 2 for
    // GLB. So "GMSH 27 GLB" gives 2, 2 at the start and 27 in column 12.
    EXPECT_EQ(row(POST_3D, 1), (std::vector<double>{2, 2, 1, 1, 1, 2, 2, 2, 3, 3, 3, 27}));
    EXPECT_EQ(row(POST_3D, 2), (std::vector<double>{1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 8}));
    EXPECT_EQ(row(POST_3D, 3), (std::vector<double>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 12}));
    // The table has fifteen rows whatever the number of requests, and the rows without one must be
    // zero. The number of valid rows is N_POST_3D and not the size of the table.
    for (int r = 4; r <= 15; ++r)
        for (double v : row(POST_3D, r)) EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(KMAT_FLAG);
    EXPECT_TRUE(UNKN_FLAG);
    EXPECT_FALSE(MMAT_FLAG || DMAT_FLAG || FRCE_FLAG || ENRG_FLAG);
    EXPECT_EQ(N_POST_POINTS, 2);
    // Mesh requests are filed in the order of the file, but probe points under their own number:
    // point 2 comes first in the file and still goes to row 2. A number written 2.0 counts as 2.
    EXPECT_EQ(row(POST_POINTS, 1), (std::vector<double>{1, 0, 0.5, 0}));
    EXPECT_EQ(row(POST_POINTS, 2), (std::vector<double>{2, 1, 2, 3}));
    // The point table has as many rows as there are records of all kinds, here 8, so the rows
    // beyond the two points exist and have to be zero.
    for (int r = 3; r <= 8; ++r)
        for (double v : row(POST_POINTS, r)) EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(f.warnings().empty());
}

// The energy request is read like the other dumps (its flag set, the rest of
// its line passed over), so a request list holding it reads on.
TEST(ReadPost, TheEnergyRequestSetsItsFlagAndTheRecordsAfterItAreRead) {
    InputFolder f;
    f.file("POSTPROCESSING.dat", "3\nline 2\nENRG 1 2 3\nPNT 1 0 0.5 0\nMMAT\n");
    READ_POST();
    EXPECT_TRUE(ENRG_FLAG);
    EXPECT_TRUE(MMAT_FLAG);
    // The flags of the other dumps must stay false, so that ENRG does not switch on one of them by
    // mistake. The values 1 2 3 behind it must not be read as a record either, or the PNT on the
    // next line would be lost.
    EXPECT_FALSE(KMAT_FLAG || DMAT_FLAG || FRCE_FLAG || UNKN_FLAG);
    EXPECT_EQ(N_POST_POINTS, 1);
    EXPECT_EQ(row(POST_POINTS, 1), (std::vector<double>{1, 0, 0.5, 0}));
    EXPECT_TRUE(f.warnings().empty());
}

TEST(ReadPost, EmptyFile) {
    for (const char* content : {"0\n", "0\nKEYWORD VALUES\n"}) {
        InputFolder f;
        f.file("POSTPROCESSING.dat", content);
        READ_POST();
        EXPECT_EQ(N_POST_3D, 0);
        EXPECT_EQ(N_POST_POINTS, 0);
        EXPECT_EQ(POST_POINTS.size(1), 0);
        // Without requests the point table is empty, since its size follows the count, while the
        // result-mesh table still has its fifteen rows.
        EXPECT_EQ(POST_3D.size(1), 15);
        EXPECT_FALSE(KMAT_FLAG || MMAT_FLAG || DMAT_FLAG || FRCE_FLAG || UNKN_FLAG || ENRG_FLAG);
        EXPECT_EQ(N_POST, 0);
    }
}

TEST(ReadPost, UnknownKeywordsStopNamingTheRecordAndTheKeywords) {
    // A record passed over would drop its request, and the rest of its line
    // would be read as further records: the first unknown field stops the run.
    struct Case {
        const char* content;
        std::string object;
    };
    // The mesh and point keywords may be written in three casings, the dump keywords in upper case
    // only, so Kmat and Enrg are refused where Para and pnt are accepted.
    const std::string keywords = "; THE KEYWORDS ARE PARA, GMSH, PNT (EACH ALSO CAPITALISED OR IN LOWER CASE), KMAT, "
                                 "MMAT, DMAT, FRCE, UNKN, ENRG (UPPER CASE ONLY)";
    // The frame is judged by its first four characters, and the fourth has to be blank. GLOBAL is
    // therefore compared as GLOB, LOC1 as LOC1, and both are refused, though the message shows the
    // word as written. The object carries the keyword and record as a label, unlike that of an
    // unknown keyword.
    const std::string frames =
        "; THE FRAMES ARE GLB (GLOBAL AXES) AND LOC (ELEMENT AXES), EACH ALSO CAPITALISED OR IN LOWER CASE; ONLY "
        "THE FIRST FOUR CHARACTERS COUNT";
    const Case cases[] = {
        {"3\n\nPONT 1 0 0 0\nPNT 1 0 0 0\nKMAT\n",
         "POSTPROCESSING.dat: KEYWORD \"PONT\" IS UNKNOWN (RECORD 1, LINE 3)" + keywords},
        {"2\n\nKMAT\nKmat x\n", "POSTPROCESSING.dat: KEYWORD \"Kmat\" IS UNKNOWN (RECORD 2, LINE 4)" + keywords},
        {"1\n\n PNT 1 0 0 0\n", "POSTPROCESSING.dat: KEYWORD \" PNT\" IS UNKNOWN (RECORD 1, LINE 3)" + keywords},
        {"2\n\nPNT 1 0 0 0\n\n", "POSTPROCESSING.dat: KEYWORD \"\" IS UNKNOWN (RECORD 2, LINE 4)" + keywords},
        // The dump keywords are upper case only.
        {"2\n\nKMAT\nEnrg\n", "POSTPROCESSING.dat: KEYWORD \"Enrg\" IS UNKNOWN (RECORD 2, LINE 4)" + keywords},
        // A frame other than GLB or LOC once gave the element axes without a word.
        {"1\n\nPARA 8 GLOBAL 1 1 1 1 1 1 1 1 1\n",
         "PARA VALUES (RECORD 1): POSTPROCESSING.dat: FRAME \"GLOBAL\" IS UNKNOWN (LINE 3)" + frames},
        {"2\n\nPNT 1 0 0 0\ngmsh 27 LOCAL 1 1 1 1 1 1 1 1 1\n",
         "GMSH VALUES (RECORD 2): POSTPROCESSING.dat: FRAME \"LOCAL\" IS UNKNOWN (LINE 4)" + frames},
        {"1\n\nPARA 8 gLb 1 1 1 1 1 1 1 1 1\n",
         "PARA VALUES (RECORD 1): POSTPROCESSING.dat: FRAME \"gLb\" IS UNKNOWN (LINE 3)" + frames},
        // The frame on the record's second line.
        {"1\n\nPARA 8\nLOC1 1 1 1 1 1 1 1 1 1\n",
         "PARA VALUES (RECORD 1): POSTPROCESSING.dat: FRAME \"LOC1\" IS UNKNOWN (LINE 4)" + frames},
    };
    for (const auto& c : cases) {
        InputFolder f;
        f.file("POSTPROCESSING.dat", c.content);
        expect_check(f.run(READ_POST), "read_input", "READ_POST", "READING", c.object);
    }
}

TEST(ReadPost, Failures) {
    struct Case {
        std::string content; // "-": no file
        const char* action;
        std::string object;
    };
    std::string sixteen = "16\n\n";
    for (int r = 1; r <= 16; ++r) sixteen += "PARA 8 GLB 1 1 1 1 1 1 1 1 1\n";
    // Probe points must be numbered from 1 to the number of PNT records, each once. In the row
    // with KMAT between two points the limit is 2 although the file has 3 records. The row with -1
    // quotes the limit 2 already at record 1, so the points have to be counted before the first
    // one is judged. A number 1.0 repeats 1 and is refused as already given.
    const Case cases[] = {
        {"-", "OPEN", "POSTPROCESSING.dat"},
        {"two\n", "READING", "N. POST: POSTPROCESSING.dat: N. POST \"two\" IS NOT A WHOLE NUMBER (LINE 1)"},
        {sixteen, "READING",
         "POSTPROCESSING.dat: RESULT-MESH REQUEST 16 ABOVE 15 (RECORD 16, LINE 18): A RUN WRITES AT MOST 15 RESULT "
         "MESHES"},
        {"1\n\nPARA 8 GLB 1 1 1 1 0 1 1 1 1\n", "READING",
         "POSTPROCESSING.dat: RESULT-MESH SUBDIVISIONS c5 0 BELOW 1 (RECORD 1, LINE 3)"},
        {"1\n\nGMSH 8 GLB 1 1 1 1 1 1 1 1 -2\n", "READING",
         "POSTPROCESSING.dat: RESULT-MESH SUBDIVISIONS c9 -2 BELOW 1 (RECORD 1, LINE 3)"},
        {"1\n\nPARA 8 GLB 1 1 1 1 1 1 1 1\n", "READING",
         "PARA VALUES (RECORD 1): POSTPROCESSING.dat: c9 MISSING: THE FILE ENDS AFTER LINE 3"},
        {"1\n\nGMSH 8.0 GLB 1 1 1 1 1 1 1 1 1\n", "READING",
         "GMSH VALUES (RECORD 1): POSTPROCESSING.dat: NODES \"8.0\" IS NOT A WHOLE NUMBER (LINE 3)"},
        {"1\n\nPNT 1 0 x 0\n", "READING",
         "PNT VALUES (RECORD 1): POSTPROCESSING.dat: Y \"x\" IS NOT A NUMBER (LINE 3)"},
        {"3\n\nPNT 1 0 0 0\nKMAT\nPNT 3 0 0 0\n", "READING",
         "POSTPROCESSING.dat: PROBE POINT NUMBER 3 OUTSIDE 1 TO 2 (RECORD 3, LINE 5)"},
        {"2\n\nPNT -1 0 0 0\nPNT 2 0 0 0\n", "READING",
         "POSTPROCESSING.dat: PROBE POINT NUMBER -1 OUTSIDE 1 TO 2 (RECORD 1, LINE 3)"},
        {"2\n\nPNT 1 0 0 0\npnt 1.0 1 1 1\n", "READING",
         "POSTPROCESSING.dat: PROBE POINT NUMBER 1 ALREADY GIVEN BY RECORD 1 (RECORD 2, LINE 4)"},
        // The number is a whole number: a fraction (1.7 once filled row 1) or
        // a value past 32 bits stops as written.
        {"2\n\nPNT 0.5 0 0 0\nPNT 2 0 0 0\n", "READING",
         "PNT VALUES (RECORD 1): POSTPROCESSING.dat: NUMBER \"0.5\" IS NOT A WHOLE NUMBER (LINE 3)"},
        {"2\n\nPNT 1 0 0 0\npnt 1.7 1 1 1\n", "READING",
         "PNT VALUES (RECORD 2): POSTPROCESSING.dat: NUMBER \"1.7\" IS NOT A WHOLE NUMBER (LINE 4)"},
        {"2\n\nPNT 1E30 0 0 0\nPNT 2 0 0 0\n", "READING",
         "PNT VALUES (RECORD 1): POSTPROCESSING.dat: NUMBER \"1E30\" ABOVE 2147483647 (LINE 3)"},
        {"2\n\nPNT 1\n0 0 0\n", "READING",
         "POSTPROCESSING.dat: KEYWORD MISSING: THE FILE ENDS AFTER LINE 4 (RECORD 2)"},
        {"2\n\nKMAT\n", "READING", "POSTPROCESSING.dat: N. POST 2 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {"2147483647\n\nKMAT\n", "READING",
         "POSTPROCESSING.dat: N. POST 2147483647 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
    };
    for (const auto& c : cases) {
        InputFolder f;
        if (c.content != "-") f.file("POSTPROCESSING.dat", c.content);
        expect_check(f.run(READ_POST), "read_input", "READ_POST", c.action, c.object);
    }
}

// ---------------------------------------------------------------------------
// Versor file
// ---------------------------------------------------------------------------

TEST(ReadVersors, Records) {
    InputFolder f;
    // The keyword is a field of six characters, and the id may follow it directly, as in
    // "Versor3.0". The id and the three components can be spread over several lines. In the fourth
    // record the comma behind the keyword makes the id empty.
    f.file("VERSORS.dat", "5\nline 2\n"
                          "VERSOR 3 0.0 0.0 2.0\n"
                          "Versor3.0,1 0 0 remark\n"
                          "versor\n4 0 1\n 0\n"
                          "VERSOR,3 0 0 2\n"
                          "VERSOR 5 0 0 1\n");
    READ_VERSORS();
    // The components are stored as given: 2.0 stays 2 and is not scaled to length one, so code
    // that needs a unit vector must do that itself. Rows follow the order of the file and an id
    // may occur twice, so the row number is not the id.
    EXPECT_EQ(row(VERSOR, 1), (std::vector<double>{3, 0, 0, 2}));
    EXPECT_EQ(row(VERSOR, 2), (std::vector<double>{3, 1, 0, 0}));
    EXPECT_EQ(row(VERSOR, 3), (std::vector<double>{4, 0, 1, 0}));
    EXPECT_EQ(row(VERSOR, 4), (std::vector<double>{0, 3, 0, 0})); // empty id: values one column on
    EXPECT_EQ(row(VERSOR, 5), (std::vector<double>{5, 0, 0, 1}));

    InputFolder g;
    g.file("VERSORS.dat", "0");
    READ_VERSORS();
    EXPECT_EQ(VERSOR.size(1), 0);
}

TEST(ReadVersors, UnknownKeywordsStopNamingTheRecord) {
    // A record passed over would leave its row zero, the frame of every
    // element that names it undefined.
    struct Case {
        const char* content;
        const char* field;
        int record;
    };
    const Case cases[] = {
        {"2\n\nVERSOR 1 0 0 1\nVECTOR 2 1 0 0\n", "VECTOR", 2},
        {"1\n\nVERSOr 1 0 0 1\n", "VERSOr", 1},
        {"1\n\n VERSOR 1 0 0 1\n", " VERSO", 1},
    };
    for (const auto& c : cases) {
        InputFolder f;
        f.file("VERSORS.dat", c.content);
        expect_check(f.run(READ_VERSORS), "read_input", "READ_VERSORS", "READING",
                     std::string("VERSORS.dat: KEYWORD \"") + c.field + "\" IS UNKNOWN (RECORD " +
                         std::to_string(c.record) + ", LINE " + std::to_string(c.record + 2) +
                         "); THE KEYWORD IS VERSOR, ALSO CAPITALISED OR IN LOWER CASE");
    }
}

TEST(ReadVersors, Failures) {
    struct Case {
        const char* content;
        const char* action;
        std::string object;
    };
    // A direction with three zero components stops the run, and this tail gives the reason. The
    // table also has a component of -0.0, which equals 0 in a comparison and so counts as zero,
    // while the message still prints it as -0.
    const std::string kZero = ": IT LEAVES THE FRAME OF EVERY ELEMENT THAT TAKES IT UNDEFINED";
    const Case cases[] = {
        {nullptr, "OPEN", "VERSORS.dat"},
        {"1.5\n", "READING", "N. VRS: VERSORS.dat: N. VRS \"1.5\" IS NOT A WHOLE NUMBER (LINE 1)"},
        {"1\n\nVERSOR 1 0 0 0\n", "READING",
         "VERSORS.dat: VERSOR 0 0 0 IS A ZERO DIRECTION (RECORD 1, LINE 3)" + kZero},
        {"2\n\nVERSOR 1 0 0 1\nVERSOR 2 0 0 -0.0\n", "READING",
         "VERSORS.dat: VERSOR 0 0 -0 IS A ZERO DIRECTION (RECORD 2, LINE 4)" + kZero},
        // The id is a whole number: 3.0 reads as 3, 1.5 stops as written.
        {"1\n\nVERSOR 1.5 0 0 1\n", "READING",
         "VERSOR VALUES (RECORD 1): VERSORS.dat: ID \"1.5\" IS NOT A WHOLE NUMBER (LINE 3)"},
        {"1\n\nVERSOR 1 0 zero 1\n", "READING",
         "VERSOR VALUES (RECORD 1): VERSORS.dat: Y \"zero\" IS NOT A NUMBER (LINE 3)"},
        {"1\n\nVERSOR 1 0 0\n", "READING",
         "VERSOR VALUES (RECORD 1): VERSORS.dat: Z MISSING: THE FILE ENDS AFTER LINE 3"},
        {"2\n\nVERSOR\n1 0 0 1\n", "READING", "VERSORS.dat: KEYWORD MISSING: THE FILE ENDS AFTER LINE 4 (RECORD 2)"},
        {"2\n\nVERSOR 1 0 0 1\n", "READING", "VERSORS.dat: N. VRS 2 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {"2147483647\n\nVERSOR 1 0 0 1\n", "READING",
         "VERSORS.dat: N. VRS 2147483647 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
    };
    for (const auto& c : cases) {
        InputFolder f;
        if (c.content) f.file("VERSORS.dat", c.content);
        expect_check(f.run(READ_VERSORS), "read_input", "READ_VERSORS", c.action, c.object);
    }
}

// ---------------------------------------------------------------------------
// The input stage
// ---------------------------------------------------------------------------

TEST(ReadInput, BundledCasesReadCompletely) {
    struct Case {
        const char* name;
        int nodes, elements, first_type, expansions, section_elements;
    };
    // The numbers describe each bundled model: nodes, elements, type code of the first element,
    // expansions and elements of the first section. For beam_taylor, three four-node beams in a
    // row share their end nodes, which gives 3 * 3 + 1 = 10 nodes and the type code 103.
    const Case cases[] = {
        {"beam_taylor", 10, 3, 103, 1, 1},
        {"beam_lagrange_q9", 5, 2, 102, 1, 2},
        {"plate_q9", 15, 2, 202, 1, 1},
        {"solid_h8", 12, 2, 301, 1, 1},
    };
    for (const auto& c : cases) {
        InputFolder f;
        f.copy_case(c.name);
        const Outcome o = f.run(READ_INPUT);
        // A stopped run leaves the tables unfilled, so the index into the expansion list further
        // down could fail. The fatal check ends the test before that, together with the cases
        // still to come.
        ASSERT_FALSE(o.stopped) << c.name << ": " << o.object;
        EXPECT_EQ(f.console(), "\n--> INPUT FILES READING:           OK\n") << c.name;
        EXPECT_EQ(MOD_MANAGEMENT::ANALYSIS_TYPE, 101);
        EXPECT_EQ(N_NODES, c.nodes) << c.name;
        EXPECT_EQ(N_ELEM, c.elements) << c.name;
        EXPECT_EQ(CONNECTIVITY(1, 1), c.first_type) << c.name;
        EXPECT_EQ(N_EXP, c.expansions) << c.name;
        EXPECT_EQ(EXPANSION(1).N_ELEM_SEC, c.section_elements) << c.name;
        EXPECT_EQ(N_MAT, 1);
        EXPECT_EQ(N_LAM, 1);
        EXPECT_EQ(N_BC, 2);
        // All four models have the same loading pattern: first a D-PLANE record, code 3, then an
        // F-POINT record, code 11.
        EXPECT_EQ(BC(1, 1), 3) << c.name;
        EXPECT_EQ(BC(2, 1), 11) << c.name;
        EXPECT_EQ(N_POST_3D, 1);
        EXPECT_EQ(N_POST_POINTS, 1);
        EXPECT_TRUE(f.warnings().empty()) << c.name;
    }
}

TEST(ReadInput, ReadersRunInTheirOrder) {
    InputFolder f;
    f.copy_case("beam_taylor");
    READ_INPUT();
    // Each reader writes a trace line to the report when it starts. The file is closed first so
    // that all of them can be read back, and the prefix test then keeps only the trace lines,
    // whatever else the report contains.
    CLOSE_REPORT_FILES();
    std::vector<std::string> traces;
    for (const auto& l : read_lines(f.path() / "REPORT" / "REPORT_file.dat"))
        if (l.rfind(" -->routine:", 0) == 0) traces.push_back(l);
    std::vector<std::string> expected;
    // The order is part of the contract: READ_EXPANSIONS takes its number of files from
    // READ_CONNECTIVITY and would use an old or empty count if it ran earlier. Comparing the two
    // lists as a whole also catches a reader that is missing or runs twice.
    for (const char* r : {"READ_INPUT", "READ_ANALYSIS", "READ_NODES", "READ_CONNECTIVITY", "READ_MATERIALS",
                          "READ_LAMINATIONS", "READ_EXPANSIONS", "READ_BC", "READ_BC_CED", "READ_POST", "READ_VERSORS"})
        expected.push_back(std::string(" -->routine:") + r + "  in file:read_input  is running.");
    EXPECT_EQ(traces, expected);
}

TEST(ReadInput, ExampleFolderReadsCompletely) {
    InputFolder f;
    // The example is copied and not read in place, so the run leaves the original folder as it is.
    // The overwrite option replaces files of the same name that are already in the target folder
    // instead of failing.
    std::filesystem::copy(std::filesystem::path(ZUNO_TEST_DIR) / ".." / "examples" / "cantilever" / "input",
                          f.path() / "input",
                          std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive);
    const Outcome o = f.run(READ_INPUT);
    ASSERT_FALSE(o.stopped) << o.object;
    EXPECT_EQ(f.console(), "\n--> INPUT FILES READING:           OK\n");
    EXPECT_EQ(N_ELEM, 4);
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(CONNECTIVITY(j, 1), 103);
    // Four elements with four nodes each, joined end to end, have 4 * 3 + 1 = 13 nodes, so row 13
    // is the last node. Column 3 is its y coordinate, and the probe point checked next lies at the
    // same y of 1.2.
    EXPECT_EQ(STRUCT_NODES(13, 3), 1.2);
    EXPECT_EQ(row(POST_POINTS, 1), (std::vector<double>{1, 0, 1.2, 0}));
    EXPECT_EQ(POST_3D(1, 1), 1); // VTK
}

TEST(ReadInput, StopInsideAReaderLeavesTheLabelOpen) {
    InputFolder f;
    f.copy_case("beam_taylor");
    // One file is taken out of a complete case, so the readers before it succeed and the stop
    // happens in the middle of the sequence. The diagnosis names the inner reader READ_BC_CED and
    // not READ_INPUT, which called it.
    std::filesystem::remove(f.path() / "input" / "BC_CED.dat");
    expect_check(f.run(READ_INPUT), "read_input", "READ_BC_CED", "OPEN", "BC_CED.dat");
    // Searching backwards from position 0 tests whether the console text starts with the given
    // words. The label is written before the readers run and its OK only after the last one, so
    // after a stop the error banner follows the open label.
    EXPECT_EQ(f.console().rfind("\n--> INPUT FILES READING:           \n  ***************  ERROR", 0), 0u)
        << f.console();
}
