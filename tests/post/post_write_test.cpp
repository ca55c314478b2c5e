// Result mesh writers: whole files against expected files written by an
// independent script, the lines that the file layout fixes, the file names,
// the failed open and the separable number fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "post/post_fixture.hpp"
#include "post/post_write.hpp"
#include "support/stop.hpp"
#include "support/units.hpp"

namespace zuno {
namespace {

namespace fs = std::filesystem;
using test::build_post_mesh;
using test::post_golden;
using test::read_file;
using test::read_lines;
using test::ScratchDir;
using test::set_request;

/// Index of the first differing line, for a readable failure.
std::string first_difference(const std::string& got, const std::string& want) {
    // getline drops the line feed, so two texts that differ only by a final line feed run out
    // together without a differing line and reach the message about line ends. Where one text is
    // longer, the shorter one shows as <end>.
    std::istringstream a(got), b(want);
    std::string la, lb;
    for (int n = 1;; ++n) {
        const bool ga = static_cast<bool>(std::getline(a, la));
        const bool gb = static_cast<bool>(std::getline(b, lb));
        if (!ga && !gb) return "same lines (line ends differ)";
        if (ga != gb || la != lb)
            return "line " + std::to_string(n) + ":\n  got  [" + (ga ? la : "<end>") + "]\n  want [" +
                   (gb ? lb : "<end>") + "]";
    }
}

// One writer run and the file it must reproduce. `nodes` counts the nodes per cell of the mesh
// built for the run (27 with 2 cells gives 54 points), which is not the node count in the writer's
// name for PARA_WRITE_20. `label` becomes part of the test name, so it must be unique and hold
// letters, digits or underscores only.
struct GoldenCase {
    const char* label;
    void (*writer)();
    int nodes;
    int cells;
    const char* written;
    const char* golden;
};

class WriterGolden : public ::testing::TestWithParam<GoldenCase> {};

// The writers take no arguments: the mesh and the request left in module state are their whole
// input, so build_post_mesh and set_request must both run before the call.
TEST_P(WriterGolden, FileMatchesByteForByte) {
    const GoldenCase& c = GetParam();
    ScratchDir dir;
    dir.make_output_folders();
    // An older file of the same name is replaced, not appended to.
    test::write_file(c.written, "old content that must disappear\n");
    build_post_mesh(c.nodes, c.cells);
    set_request();
    c.writer();
    const std::string got = read_file(c.written);
    const std::string want = read_file(post_golden(c.golden));
    // Two empty texts would compare equal, so the expected text must hold something before the
    // comparison means anything.
    ASSERT_FALSE(want.empty()) << "missing expected file " << c.golden;
    // Compared inside EXPECT_TRUE so that a failure prints the first differing line instead of two
    // whole files.
    EXPECT_TRUE(got == want) << c.label << ": " << first_difference(got, want);
    // Unit 67 is the result mesh unit, and fort.67 is the usual name a Fortran runtime gives a
    // file for that unit when none was opened by name. Finding it would mean that output went past
    // the named file.
    EXPECT_FALSE(fs::exists("fort.67"));
}

// Both Gmsh writers share one expected file for a mesh without cells, while the two VTK writers
// need one each. PARA_WRITE_20 runs on the 27-node mesh and picks its 20 nodes from it.
INSTANTIATE_TEST_SUITE_P(
    Post, WriterGolden,
    ::testing::Values(
        GoldenCase{"Gmsh27Empty", GMSH_WRITE_27, 27, 0, "STATIC/RESULTS_GMSH_01.msh", "empty.msh"},
        GoldenCase{"Gmsh8Empty", GMSH_WRITE_8, 8, 0, "STATIC/RESULTS_GMSH_01.msh", "empty.msh"},
        GoldenCase{"Para20Empty", PARA_WRITE_20, 27, 0, "STATIC/RESULTS_PARA_01.vtk", "empty_20.vtk"},
        GoldenCase{"Para8Empty", PARA_WRITE_8, 8, 0, "STATIC/RESULTS_PARA_01.vtk", "empty_8.vtk"},
        GoldenCase{"Gmsh27TwoCells", GMSH_WRITE_27, 27, 2, "STATIC/RESULTS_GMSH_01.msh", "two_cells_27.msh"},
        GoldenCase{"Gmsh8TwoCells", GMSH_WRITE_8, 8, 2, "STATIC/RESULTS_GMSH_01.msh", "two_cells_8.msh"},
        GoldenCase{"Para20TwoCells", PARA_WRITE_20, 27, 2, "STATIC/RESULTS_PARA_01.vtk", "two_cells_20.vtk"},
        GoldenCase{"Para8TwoCells", PARA_WRITE_8, 8, 2, "STATIC/RESULTS_PARA_01.vtk", "two_cells_8.vtk"}),
    [](const ::testing::TestParamInfo<GoldenCase>& i) { return std::string(i.param.label); });

/// Writes the two-cell mesh with `writer` and returns the file's lines.
std::vector<std::string> written_lines(void (*writer)(), int nodes, int cells, const char* name) {
    // The lines are read into the returned vector before `dir` goes out of scope, so a test can
    // call this twice and compare results from separate folders.
    ScratchDir dir;
    dir.make_output_folders();
    build_post_mesh(nodes, cells);
    set_request();
    writer();
    return read_lines(name);
}

/// Integers of a row of I9 fields, in text form joined by ", ".
std::string row_integers(const std::string& row) {
    // Extraction skips blanks of any length, so this checks the numbers and their order but not
    // the column widths. The callers check the width through the length of the row.
    std::istringstream is(row);
    std::string out, t;
    while (is >> t) out += (out.empty() ? "" : ", ") + t;
    return out;
}

TEST(PostWriterLayout, GmshHeadersCountsAndElementRows) {
    const auto L = written_lines(GMSH_WRITE_27, 27, 2, "STATIC/RESULTS_GMSH_01.msh");
    // The fixed indices below reach 64. Stopping here on a short file keeps them within the
    // vector.
    ASSERT_GT(L.size(), 70u);
    EXPECT_EQ(L[0], "$MeshFormat");
    EXPECT_EQ(L[1], "2.2 0 8");
    EXPECT_EQ(L[4], "          54"); // ten blanks and 54
    // A node row is a 9-column number and three 15-column coordinates: 9 + 3 * 15 = 54.
    EXPECT_EQ(L[5].size(), 54u);
    EXPECT_EQ(L[59], "$EndNodes");
    EXPECT_EQ(L[60], "$Elements");
    EXPECT_EQ(L[61], "           2");
    // Thirty fields of 9 columns: the element number, its type, the tag count and 27 nodes.
    EXPECT_EQ(L[62].size(), 270u);
    // Type 12 is Gmsh's 27-node hexahedron, and the 0 after it says that no tags follow. The nodes
    // come in Gmsh's order and count from 1. The second cell repeats the pattern shifted by 27, so
    // 1, 7, 9 become 28, 34, 36.
    EXPECT_EQ(row_integers(L[62]), "1, 12, 0, 1, 7, 9, 3, 19, 25, 27, 21, 4, 2, 10, 8, 16, 6, 18, 12, 22, 20, 26, "
                                   "24, 5, 13, 11, 17, 15, 23, 14");
    EXPECT_EQ(row_integers(L[63]), "2, 12, 0, 28, 34, 36, 30, 46, 52, 54, 48, 31, 29, 37, 35, 43, 33, 45, 39, 49, "
                                   "47, 53, 51, 32, 40, 38, 44, 42, 50, 41");
    EXPECT_EQ(L[64], "$EndElements");
    // The views: 21 of them, framed alike, the moisture name with its blanks.
    std::vector<std::string> names;
    // The name stands two lines below the $NodeData mark, after the count of string tags. Writing
    // the bound as i + 2 < size keeps L[i + 2] in range and cannot wrap around for a short file,
    // as size - 2 would.
    for (std::size_t i = 0; i + 2 < L.size(); ++i)
        if (L[i] == "$NodeData") names.push_back(L[i + 2]);
    ASSERT_EQ(names.size(), 21u);
    EXPECT_EQ(names[0], "\"Displacements\"");
    EXPECT_EQ(names[13], "\"Epsilon YX\"");
    EXPECT_EQ(names[16], " \" Hygro\"");
    EXPECT_EQ(names[19], "\"Elem. Dimension\"");
    EXPECT_EQ(names[20], "\"DOF set\"");
    EXPECT_EQ(L.back(), "$EndNodeData");

    const auto E8 = written_lines(GMSH_WRITE_8, 8, 2, "STATIC/RESULTS_GMSH_01.msh");
    // Counted from the $Elements mark, the next line is the element count and the rows start at
    // +2. Type 5 is the 8-node hexahedron, with 3 + 8 = 11 fields of 9 columns, 99 in total.
    const auto at = std::find(E8.begin(), E8.end(), "$Elements") - E8.begin();
    EXPECT_EQ(E8[at + 2].size(), 99u);
    EXPECT_EQ(row_integers(E8[at + 2]), "1, 5, 0, 1, 5, 7, 3, 2, 6, 8, 4");
    EXPECT_EQ(row_integers(E8[at + 3]), "2, 5, 0, 9, 13, 15, 11, 10, 14, 16, 12");
}

TEST(PostWriterLayout, VtkHeadersCellsAndArrays) {
    const auto L = written_lines(PARA_WRITE_20, 27, 2, "STATIC/RESULTS_PARA_01.vtk");
    EXPECT_EQ(L[1], "  Generated by ZUNO - Quendor");
    EXPECT_EQ(L[4], "POINTS       54 double");
    EXPECT_EQ(L[59], "         ");
    // The second number is the total of integers in the rows that follow: 2 cells times 20 nodes
    // plus the leading count, 2 * 21 = 42. For 8-node cells it is 2 * 9 = 18.
    EXPECT_EQ(L[60], " CELLS       2      42");
    EXPECT_EQ(L[61].size(), 189u);
    // VTK counts points from 0, so these numbers are one below those of the Gmsh rows. The cell
    // uses 20 of its 27 points, yet all 54 points stay in the file, and the second cell therefore
    // still starts at 27.
    EXPECT_EQ(row_integers(L[61]), "20, 0, 18, 24, 6, 2, 20, 26, 8, 9, 21, 15, 3, 11, 23, 17, 5, 1, 19, 25, 7");
    EXPECT_EQ(row_integers(L[62]),
              "20, 27, 45, 51, 33, 29, 47, 53, 35, 36, 48, 42, 30, 38, 50, 44, 32, 28, 46, 52, 34");
    EXPECT_EQ(L[64], "  CELL_TYPES        2");
    // 25 is VTK's type number for the 20-node quadratic hexahedron.
    EXPECT_EQ(L[65], "25");
    EXPECT_EQ(L[66], "25");
    EXPECT_EQ(L[67], "POINT_DATA       54");
    EXPECT_EQ(L[68], "VECTORS Displacements double");
    // Three components in fields of 24 columns.
    EXPECT_EQ(L[69].size(), 72u);
    // Von Mises of the uniaxial node 1 and the pure-shear node 2.
    const auto vm = std::find(L.begin(), L.end(), " SCALARS VonMises double 1") - L.begin();
    EXPECT_EQ(L[vm + 1], " LOOKUP_TABLE default");
    // Values start two lines below the SCALARS line, after the lookup table line, in node order.
    // Node 2 shows 17.3205081, which is 10 * sqrt(3), the von Mises stress of a pure shear of 10.
    EXPECT_EQ(L[vm + 2], "         0.100000000E+03");
    EXPECT_EQ(L[vm + 3], "         0.173205081E+02");
    EXPECT_EQ(L[vm + 4], "         0.000000000E+00");
    // The material id is written as a real number.
    const auto mat = std::find(L.begin(), L.end(), " SCALARS ID_MAT double 1") - L.begin();
    EXPECT_EQ(L[mat + 2], "         0.200000000E+01");
    // The last array takes its SCALARS line, its lookup table line and 54 values, 56 lines in all,
    // so this also fixes that HYGRO is the last one. In the 8-node file the same count is 2 + 16 =
    // 18, and DOF_SET ends the file.
    EXPECT_EQ(L[L.size() - 56], " SCALARS HYGRO double 1");

    const auto V8 = written_lines(PARA_WRITE_8, 8, 2, "STATIC/RESULTS_PARA_01.vtk");
    const auto cells = std::find(V8.begin(), V8.end(), " CELLS       2      18") - V8.begin();
    // A failed find yields an index equal to the size. The test stops here before cells + 1 and
    // cells + 2 are read past the end.
    ASSERT_LT(static_cast<std::size_t>(cells), V8.size());
    EXPECT_EQ(row_integers(V8[cells + 1]), "8, 0, 4, 6, 2, 1, 5, 7, 3");
    EXPECT_EQ(row_integers(V8[cells + 2]), "8, 8, 12, 14, 10, 9, 13, 15, 11");
    EXPECT_EQ(V8[V8.size() - 18], " SCALARS DOF_SET double 1");
}

TEST(PostWriterLayout, TraceLines) {
    struct Case {
        void (*writer)();
        int nodes;
        const char* trace;
    };
    // The traced names do not follow the writer names: three of the writers trace without their
    // node count and PARA_WRITE_8 keeps it. The texts are therefore spelled out per writer.
    const Case cases[] = {
        {GMSH_WRITE_27, 27, " -->routine:GMSH_WRITE  in file:postprocessing  is running"},
        {GMSH_WRITE_8, 8, " -->routine:GMSH_WRITE  in file:postprocessing  is running"},
        {PARA_WRITE_20, 27, " -->routine:PARA_WRITE  in file:postprocessing  is running"},
        {PARA_WRITE_8, 8, " -->routine:PARA_WRITE_8  in file:postprocessing  is running"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        dir.make_output_folders();
        ASSERT_EQ(units::open_write(kUnitReport, "REPORT/REPORT_file.dat"), 0);
        build_post_mesh(c.nodes, 0);
        set_request();
        c.writer();
        // The report has to be closed before it is read back, so that text still held by the unit
        // is in the file. The comparison covers the whole report, so a second trace line would
        // fail too.
        units::close(kUnitReport);
        EXPECT_EQ(read_file("REPORT/REPORT_file.dat"), std::string(c.trace) + "\n");
    }
}

TEST(PostWriterNames, FolderRequestAndStep) {
    // The three step counters are set together, but at most one of them may enter the name. The
    // analysis number decides which one, and also whether the folder is STATIC or DYNAMIC.
    struct Case {
        int32_t analysis;
        int32_t request;
        int32_t time, freq, nl;
        const char* kind;
        const char* ext;
        char sep;
        const char* want;
    };
    // In these cases 104, 117 and 118 number their files by the time step, 106, 107 and 109 by the
    // frequency step and 108 by the nonlinear step, while 101, 103 and 199 add no step. Counters
    // that must be ignored often hold a distinct value such as 99 or 77, so picking the wrong one
    // shows in the name. The request is padded to two digits and the step to four; a longer step
    // is written in full, as 12345 is.
    const Case cases[] = {
        {101, 1, 0, 0, 0, "GMSH", ".msh", '/', "STATIC/RESULTS_GMSH_01.msh"},
        {101, 3, 0, 0, 0, "GMSH", ".msh", '\\', "STATIC\\RESULTS_GMSH_03.msh"},
        {199, 10, 0, 0, 0, "GMSH", ".msh", '/', "STATIC/RESULTS_GMSH_10.msh"},
        {101, 12, 0, 0, 0, "PARA", ".vtk", '/', "STATIC/RESULTS_PARA_12.vtk"},
        {104, 1, 6, 99, 99, "PARA", ".vtk", '/', "DYNAMIC/RESULTS_PARA_01_0006.vtk"},
        {117, 1, 11, 0, 0, "PARA", ".vtk", '/', "DYNAMIC/RESULTS_PARA_01_0011.vtk"},
        {118, 3, 12, 0, 0, "GMSH", ".msh", '\\', "DYNAMIC\\RESULTS_GMSH_03_0012.msh"},
        {106, 1, 77, 9, 0, "GMSH", ".msh", '/', "DYNAMIC/RESULTS_GMSH_01_0009.msh"},
        {109, 1, 77, 99, 0, "GMSH", ".msh", '/', "DYNAMIC/RESULTS_GMSH_01_0099.msh"},
        // Every per-step analysis keeps one file per output step:
        {107, 2, 0, 999, 0, "GMSH", ".msh", '/', "DYNAMIC/RESULTS_GMSH_02_0999.msh"},
        {108, 1, 0, 0, 4, "PARA", ".vtk", '/', "STATIC/RESULTS_PARA_01_0004.vtk"},
        {108, 1, 0, 0, 4, "GMSH", ".msh", '/', "STATIC/RESULTS_GMSH_01_0004.msh"},
        {104, 1, 9999, 0, 0, "PARA", ".vtk", '/', "DYNAMIC/RESULTS_PARA_01_9999.vtk"},
        {104, 1, 1000, 0, 0, "PARA", ".vtk", '/', "DYNAMIC/RESULTS_PARA_01_1000.vtk"},
        {104, 1, 12345, 0, 0, "PARA", ".vtk", '/', "DYNAMIC/RESULTS_PARA_01_12345.vtk"},
        {103, 1, 5, 5, 5, "GMSH", ".msh", '/', "STATIC/RESULTS_GMSH_01.msh"},
    };
    // Only the name is built and no file is opened, so the backslash cases run on any platform.
    for (const Case& c : cases) {
        set_request(c.analysis, c.request);
        MOD_MANAGEMENT::SEP = c.sep;
        MOD_POSTPROCESSING::TIME_STEP_CUR = c.time;
        MOD_POSTPROCESSING::FREQ_STEP_CUR = c.freq;
        MOD_POSTPROCESSING::NL_STEP_CUR = c.nl;
        EXPECT_EQ(RESULT_MESH_FILE_NAME(c.kind, c.ext), c.want) << "analysis " << c.analysis;
    }
    // The loop leaves its last analysis number and step counters in module state, which later
    // tests in the same process would otherwise start from.
    MOD_POSTPROCESSING::reset();
    MOD_MANAGEMENT::reset();
}

TEST(PostWriterNames, StepFilesOfATimeResponseAreKeptApart) {
    ScratchDir dir;
    dir.make_output_folders();
    build_post_mesh(8, 2);
    set_request(104, 1);
    for (int step : {1, 6, 11}) {
        MOD_POSTPROCESSING::TIME_STEP_CUR = step;
        PARA_WRITE_8();
    }
    // Only the step counter changes between the calls, so the three files must have the same
    // content. A name without the step would have left a single file, rewritten twice.
    for (const char* f :
         {"DYNAMIC/RESULTS_PARA_01_0001.vtk", "DYNAMIC/RESULTS_PARA_01_0006.vtk", "DYNAMIC/RESULTS_PARA_01_0011.vtk"})
        EXPECT_EQ(read_file(f), read_file(post_golden("two_cells_8.vtk"))) << f;
}

TEST(PostWriterOpen, MissingFolderStopsThroughCheckWithTheFileName) {
    ScratchDir dir;
    std::filesystem::create_directories("REPORT"); // no STATIC folder
    test::ConsoleCapture console;
    // The error file read below lies in REPORT, so that folder is created before the report files
    // are opened.
    OPEN_REPORT_FILES();
    build_post_mesh(27, 2);
    set_request();
    // The stop arrives as a RunStop exception, which lets the test go on and inspect the error
    // file and the console after the writer has given up.
    try {
        GMSH_WRITE_27();
        FAIL() << "the writer went on without its file";
    } catch (const RunStop& stop) {
        EXPECT_NE(stop.status(), 0);
    }
    const std::string error = read_file("REPORT/ERROR_file.dat");
    EXPECT_NE(error.find("Error in subroutine : GMSH_WRITE_27"), std::string::npos) << error;
    EXPECT_NE(error.find("Error during action : OPEN"), std::string::npos) << error;
    EXPECT_NE(error.find("Object of the action: STATIC/RESULTS_GMSH_01.msh"), std::string::npos) << error;
    EXPECT_NE(console.text().find("STATIC/RESULTS_GMSH_01.msh"), std::string::npos);
    EXPECT_FALSE(fs::exists("fort.67"));
    // The exception cut the writer short, so the mesh and request are still in module state and
    // are cleared by hand.
    MOD_POSTPROCESSING::reset();
}

// ---------------------------------------------------------------------------
// Blocks of lines formatted on several threads
// ---------------------------------------------------------------------------

/// Line i of a test block: its number and a value that depends on it alone.
void block_line(std::string& out, int64_t i) {
    out += std::to_string(i);
    out += ' ';
    out += std::to_string(static_cast<double>(i) * 0.125 - 7.0);
    out += '\n';
}

TEST(PostWriterBlocks, LinesComeOutInOrderAtEveryThreadCount) {
    ScratchDir dir;
    // More lines than two rounds of chunks, the last chunk short.
    constexpr int64_t kCount = 300001;
    // The expected text is built by one plain loop over the same line function, so any difference
    // comes from how the block was split and joined.
    std::string want = "header\n";
    for (int64_t i = 0; i < kCount; ++i) block_line(want, i);
    want += "tail\n";
    for (int threads : {1, 2, 3, 8}) {
        ASSERT_EQ(units::open_write(kUnitResultMesh, "block.txt", units::Status::Replace), 0);
        std::string pending = "header\n";
        post_format::write_lines(kUnitResultMesh, pending, kCount, block_line, threads);
        // write_lines takes over the pending text: it goes to the file ahead of the block, and the
        // string comes back empty, ready for the caller's next text.
        EXPECT_TRUE(pending.empty());
        std::string empty;
        // A block of no lines with nothing pending must add nothing between the last line and the
        // tail.
        post_format::write_lines(kUnitResultMesh, empty, 0, block_line, threads);
        units::write(kUnitResultMesh, "tail\n");
        units::close(kUnitResultMesh);
        const std::string got = read_file("block.txt");
        EXPECT_TRUE(got == want) << threads << " threads: " << first_difference(got, want);
    }
}

TEST(PostWriterBlocks, ARefusedWriteStopsNamingTheFileAtEveryThreadCount) {
    ScratchDir dir;
    // On Linux /dev/full can be opened, but writes to it fail for lack of space. The link gives it
    // an ordinary file name that the diagnosis can be checked for.
    fs::create_symlink("/dev/full", "full.vtk");
    struct Target {
        const char* path;
        const char* why; // the reason the diagnosis gives
    };
    // A full device, and a unit whose open failed (its folder is missing).
    for (const Target t : {Target{"full.vtk", "ERROR WRITING FILE full.vtk (UNIT 67)"},
                           Target{"none/closed.vtk", "ERROR WRITING FILE none/closed.vtk (UNIT 67): THE FILE COULD NOT "
                                                     "BE OPENED"}}) {
        // The result of the open is left unasserted in these rounds, because for the second target
        // the open itself fails and the write has to report it.
        for (int threads : {1, 4, 8}) {
            for (const char* head : {"", "POINTS\n"}) {
                SCOPED_TRACE(::testing::Message() << t.path << ", " << threads << " threads, head '" << head << "'");
                // Without pending text the first write comes from within the block.
                units::open_write(kUnitResultMesh, t.path, units::Status::Replace);
                test::ConsoleCapture console;
                std::atomic<int> running{0};
                std::atomic<int64_t> calls{0};
                // The lambda refers to counters that live in this loop body. A thread still
                // formatting after write_lines has thrown would touch them after their end, which
                // is why no thread may outlive the call.
                auto line = [&](std::string& out, int64_t i) {
                    ++running;
                    ++calls;
                    block_line(out, i);
                    --running;
                };
                std::string pending = head;
                try {
                    post_format::write_lines(kUnitResultMesh, pending, 400000, line, threads);
                    ADD_FAILURE() << "the block was written where no write succeeds";
                } catch (const RunStop& stop) {
                    EXPECT_NE(stop.status(), 0);
                }
                EXPECT_EQ(running.load(), 0);
                const int64_t after = calls.load();
                // The pause gives a leftover thread time to show itself by raising the call count.
                // `running` alone could read 0 between two lines.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                EXPECT_EQ(calls.load(), after) << "lines formatted after the stop";
                EXPECT_NE(console.text().find(t.why), std::string::npos) << console.text();
                // The next round opens the same unit again, so it is released here although its
                // writes were refused.
                units::close_unchecked(kUnitResultMesh);
            }
        }
    }
}

/// Line i of a block of lines of one length (kFixedLine characters).
constexpr std::size_t kFixedLine = 64;
void fixed_line(std::string& out, int64_t i) {
    const std::size_t n0 = out.size();
    out += std::to_string(i);
    out.resize(n0 + kFixedLine - 1, i % 2 == 0 ? '.' : '-');
    out += '\n';
}

// A slow line holds back everything after it in the file while the other
// threads go on formatting: the file still comes out in order, and the text
// formatted ahead of the file stays within a bound that does not grow with
// the block (here a megabyte a thread, for a block of 19 MB).
TEST(PostWriterBlocks, ASlowLineHoldsTheFileInOrderWithBoundedTextAhead) {
    ScratchDir dir;
    constexpr int64_t kCount = 300001;
    std::string want;
    for (int64_t i = 0; i < kCount; ++i) fixed_line(want, i);
    struct Case {
        int threads;
        int64_t slow_line; // the line that takes a fifth of a second
    };
    // The slow line is placed at the start, in the middle and at the very end of the block. At
    // least two threads are used, since a single thread has nobody to run ahead of it.
    for (const Case c : {Case{2, 0}, Case{3, 0}, Case{8, 0}, Case{8, 150000}, Case{3, kCount - 1}}) {
        SCOPED_TRACE(::testing::Message() << c.threads << " threads, slow line " << c.slow_line);
        ASSERT_EQ(units::open_write(kUnitResultMesh, "block.txt", units::Status::Replace), 0);
        std::atomic<int64_t> worst_ahead{0};
        auto line = [&](std::string& out, int64_t i) {
            if (i == c.slow_line) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (i % 1000 == 0) {
                // Whole lines in the file (a write may be under way): the
                // lines before i formatted and not yet in it.
                std::error_code ec;
                // With an error code the call does not throw inside a worker thread. On failure it
                // returns the largest unsigned value, which becomes -1 here and counts as zero
                // lines, so the text ahead is overstated rather than hidden.
                const auto bytes = static_cast<int64_t>(fs::file_size("block.txt", ec));
                const int64_t ahead = (i - bytes / static_cast<int64_t>(kFixedLine)) * kFixedLine;
                int64_t seen = worst_ahead.load();
                // Raises the shared maximum without a lock. A failed exchange reloads `seen`, and
                // the loop ends once this value is stored or another thread has stored one at
                // least as large.
                while (ahead > seen && !worst_ahead.compare_exchange_weak(seen, ahead)) {
                }
            }
            fixed_line(out, i);
        };
        std::string pending;
        post_format::write_lines(kUnitResultMesh, pending, kCount, line, c.threads);
        units::close(kUnitResultMesh);
        const std::string got = read_file("block.txt");
        EXPECT_TRUE(got == want) << first_difference(got, want);
        // The shift by 20 gives 1048576 bytes per thread: 2 threads may be 2097152 bytes ahead,
        // which is 32768 lines of the 300001.
        EXPECT_LE(worst_ahead.load(), int64_t{c.threads} << 20);
    }
}

// A line that throws stops the block: the exception reaches the caller once
// no thread formats any more, and the file holds whole lines before it only.
TEST(PostWriterBlocks, AFailingLineStopsTheBlockWithNoThreadLeftFormatting) {
    ScratchDir dir;
    constexpr int64_t kCount = 200000;
    std::string want;
    for (int64_t i = 0; i < kCount; ++i) fixed_line(want, i);
    for (int threads : {1, 2, 8}) {
        for (int64_t bad : {int64_t{0}, int64_t{70000}, kCount - 1}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, line " << bad << " fails");
            ASSERT_EQ(units::open_write(kUnitResultMesh, "block.txt", units::Status::Replace), 0);
            std::atomic<int> running{0};
            std::atomic<int64_t> calls{0};
            auto line = [&](std::string& out, int64_t i) {
                ++running;
                ++calls;
                if (i == bad) {
                    // The throw skips the decrement at the end of the lambda, so it is done here.
                    // Otherwise `running` would stay at 1 and look like a thread left behind.
                    --running;
                    throw std::runtime_error("line " + std::to_string(i));
                }
                fixed_line(out, i);
                --running;
            };
            std::string pending;
            try {
                post_format::write_lines(kUnitResultMesh, pending, kCount, line, threads);
                ADD_FAILURE() << "the block ended without its failure";
            } catch (const std::runtime_error& e) {
                // The message carries the line number, which shows that the exception thrown in
                // the line function is the one that reached the caller.
                EXPECT_EQ(std::string(e.what()), "line " + std::to_string(bad));
            }
            EXPECT_EQ(running.load(), 0);
            const int64_t after = calls.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(calls.load(), after) << "lines formatted after the block ended";
            units::close(kUnitResultMesh);
            const std::string got = read_file("block.txt");
            EXPECT_EQ(got.size() % kFixedLine, 0U);
            EXPECT_LE(got.size(), static_cast<std::size_t>(bad) * kFixedLine);
            EXPECT_TRUE(want.compare(0, got.size(), got) == 0) << first_difference(got, want.substr(0, got.size()));
        }
    }
}

// ---------------------------------------------------------------------------
// Separable numbers
// ---------------------------------------------------------------------------

TEST(PostWriterFields, CoordinatesStaySeparable) {
    struct Case {
        double v;
        const char* want;
    };
    // The fixed form with nine decimals is kept while it leaves the first of the 15 columns blank,
    // which holds up to 9999.999999999 and down to -999.999999999. Beyond that the number turns to
    // exponent form with seven digits, or six when the exponent needs three.
    const Case cases[] = {
        {0.5, "    0.500000000"},
        {-1.0, "   -1.000000000"},
        {9999.999999999, " 9999.999999999"},
        {-999.999999999, " -999.999999999"},
        {10000.0, "  0.1000000E+05"}, // F15.9 would fill all 15 columns
        {12345.678901234, "  0.1234568E+05"},
        {-1000.0, " -0.1000000E+04"},
        {-2000.25, " -0.2000250E+04"},
        {9999.9999999996, "  0.1000000E+05"}, // rounds up to 10000 in F15.9
        {123456.0, "  0.1234560E+06"},        // would be asterisks
        {-1.0e120, " -0.100000E+121"},        // three-digit exponent keeps its letter
    };
    for (const Case& c : cases) {
        std::string out;
        post_format::put_coordinate(out, c.v);
        EXPECT_EQ(out, c.want) << c.v;
        EXPECT_EQ(out.size(), 15u);
        EXPECT_EQ(out[0], ' ');
        // The absolute part covers the nine decimals of the fixed form. The relative part covers
        // seven digits, whose rounding is at most 5e-7 of the value.
        EXPECT_NEAR(std::stod(out), c.v, std::fabs(c.v) * 1e-6 + 1e-9);
    }
}

TEST(PostWriterFields, ValuesKeepTheirExponentLetter) {
    struct Case {
        double v;
        const char* want;
    };
    // The field stays 24 columns wide. A three-digit exponent takes one of the leading blanks, not
    // a digit or the letter: 1.0e-100 is 0.1E-99 and still fits two digits, while 1.0e-101 is
    // 0.1E-100 and moves one column left.
    const Case cases[] = {
        {1.5, "         0.150000000E+01"},      {0.0, "         0.000000000E+00"},
        {-0.001, "        -0.100000000E-02"},   {1.0e-100, "         0.100000000E-99"},
        {1.0e-101, "        0.100000000E-100"}, {-2.5e150, "       -0.250000000E+151"},
    };
    for (const Case& c : cases) {
        std::string out;
        post_format::put_value(out, c.v);
        EXPECT_EQ(out, c.want) << c.v;
        EXPECT_DOUBLE_EQ(std::stod(out), c.v);
    }
}

TEST(PostWriterFields, IntegersStaySeparable) {
    std::string out;
    post_format::put_int(out, 5, 9);
    post_format::put_int(out, 123456789, 9);  // fills the field: a blank is kept before it
    post_format::put_int(out, 1234567890, 9); // too wide: written in full after a blank
    EXPECT_EQ(out, "        5 123456789 1234567890");
    // The extra blank is added only where the number would touch a preceding character. After a
    // line feed or an existing blank nothing is added, even when the number is wider than its
    // field.
    std::string line_start = "x\n";
    post_format::put_int(line_start, 123456789, 9);
    EXPECT_EQ(line_start, "x\n123456789");
    std::string after_blank = "POINTS ";
    post_format::put_int(after_blank, 123456789, 8);
    EXPECT_EQ(after_blank, "POINTS 123456789");
    EXPECT_EQ(post_format::truncate(2.9999999), 2);
    EXPECT_EQ(post_format::truncate(-0.5), 0);
    EXPECT_EQ(post_format::truncate(3.0), 3);
    // Converting a NaN to an integer is undefined in C++, so the helper has to give it a defined
    // result, 0.
    EXPECT_EQ(post_format::truncate(std::nan("")), 0);
}

TEST(PostWriterFields, LargeCoordinatesInAWrittenRow) {
    ScratchDir dir;
    dir.make_output_folders();
    build_post_mesh(8, 2);
    // This refers to the module's own data, so the changes made after the mesh is built are what
    // the writer reads. Indices 4 to 6 come out as the three coordinates of node row 1.
    auto& sub = MOD_POSTPROCESSING::ELEM_P(2).SEC(1).SUB_NODES;
    sub(1, 1, 4) = 12345.5;
    sub(1, 1, 5) = -2000.25;
    sub(1, 1, 6) = 1.0e-3;
    set_request();
    GMSH_WRITE_8();
    const auto L = read_lines("STATIC/RESULTS_GMSH_01.msh");
    EXPECT_EQ(L[5], "        1  0.1234550E+05 -0.2000250E+04    0.001000000");
    std::istringstream is(L[5]);
    std::vector<double> items;
    for (double v; is >> v;) items.push_back(v);
    // Reading the row back by blanks must give the node number and three coordinates. Two fields
    // without a blank between them would not come back as four numbers.
    EXPECT_EQ(items.size(), 4u);
}

TEST(PostWriterFields, VonMisesStress) {
    // The first three arguments are the normal stresses and the last three the shears. A shear of
    // 10 gives sqrt(3 * 10 * 10) = sqrt(300), and three equal normal stresses give 0.
    EXPECT_EQ(VON_MISES(100, 0, 0, 0, 0, 0), 100.0);
    EXPECT_EQ(VON_MISES(0, 0, 0, 0, 0, 10), std::sqrt(300.0));
    EXPECT_EQ(VON_MISES(0, 0, 0, 10, 0, 0), std::sqrt(300.0));
    EXPECT_EQ(VON_MISES(7, 7, 7, 0, 0, 0), 0.0);
    EXPECT_EQ(VON_MISES(0, -50, 0, 0, 0, 0), 50.0);
    // Invariant under a hydrostatic shift.
    EXPECT_NEAR(VON_MISES(10, 20, 30, 1, 2, 3), VON_MISES(110, 120, 130, 1, 2, 3), 1e-12);
}

} // namespace
} // namespace zuno
