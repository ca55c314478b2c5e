// Bad input run through the real program: every case must end with a clear
// diagnosis on the console and in REPORT/ERROR_file.dat and exit status 1 -
// never a crash, a sanitizer report, a hang or an exit status of 0. One
// table per class of failure; each row changes a bundled case folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "main/run_case.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::CaseRun;
using zuno::test::Edit;

struct BadInput {
    const char* name;
    const char* base; ///< folder under tests/cases
    std::vector<Edit> edits;
    const char* diagnosis; ///< text that both the console and the error file hold
    std::function<void(const fs::path&)> prepare = {};
};

std::string test_name(const ::testing::TestParamInfo<BadInput>& info) { return info.param.name; }
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

void expect_clean_stop(const BadInput& c) {
    CaseRun run(c.base, c.edits, c.prepare);
    ASSERT_EQ(run.missing(), "") << "stale case";
    const auto& r = run.result();
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_FALSE(zuno::test::sanitizer_report(r.console)) << r.console;
    EXPECT_NE(r.console.find(c.diagnosis), std::string::npos) << r.console;
    EXPECT_NE(r.error.find(c.diagnosis), std::string::npos) << r.error;
    // The error file is complete: its end frame follows the diagnosis.
    EXPECT_NE(r.error.find("--------- END OF ERROR FILE ---------"), std::string::npos) << r.error;
    EXPECT_EQ(r.console.find("TIME REPORT"), std::string::npos) << r.console;
}

/// The analysis number of ANALYSIS.dat (every bundled case runs 101).
Edit analysis(int n) { return {"ANALYSIS.dat", "101\n", std::to_string(n) + "\n"}; }

// ---------------------------------------------------------------------------
// Stops that reach the error file: numbers that address no row of their
// table stop at input, naming file, record and value; a mirrored element
// stops at preprocessing.
// ---------------------------------------------------------------------------

class StopsReachTheErrorFile : public ::testing::TestWithParam<BadInput> {};
TEST_P(StopsReachTheErrorFile, WithExitStatusOne) { expect_clean_stop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    BadInput, StopsReachTheErrorFile,
    ::testing::Values(BadInput{"MirroredSolid",
                               "solid_h8",
                               {{"CONNECTIVITY.dat", "H8  1   1  2  5  4  7  8 11 10",
                                 "H8  1   2  1  4  5  8  7 10 11"}},
                               "the Jacobian determinant of the element is negative"},
                      BadInput{"ElementNodeOutsideTheNodes",
                               "beam_taylor",
                               {{"CONNECTIVITY.dat", "B4  3  7  8  9 10  1  1", "B4  3  7  8  9 17  1  1"}},
                               "CONNECTIVITY.dat: NODE 17 OUTSIDE 1 TO 10 (RECORD 3)"},
                      BadInput{"NoNodes",
                               "beam_taylor",
                               {{"NODES.dat", "10\n", "0\n"}},
                               "CONNECTIVITY.dat: NODE 1 OUTSIDE 1 TO 0 (RECORD 1)"},
                      BadInput{"NegativeNodeCount",
                               "beam_taylor",
                               {{"NODES.dat", "10\n", "-1\n"}},
                               "CONNECTIVITY.dat: NODE 1 OUTSIDE 1 TO 0 (RECORD 1)"},
                      BadInput{"VersorOutsideTheVersors",
                               "beam_taylor",
                               {{"CONNECTIVITY.dat", "B4  3  7  8  9 10  1  1", "B4  3  7  8  9 10  5  1"}},
                               "CONNECTIVITY.dat: VERSOR 5 OUTSIDE 1 TO 1 (RECORD 3)"},
                      BadInput{"ExpansionZero",
                               "beam_taylor",
                               {{"CONNECTIVITY.dat", "B4  3  7  8  9 10  1  1", "B4  3  7  8  9 10  1  0"}},
                               "CONNECTIVITY.dat: EXPANSION ID 0 OUTSIDE 1 TO 1 (RECORD 3)"},
                      BadInput{"SectionLaminaOutsideTheLaminas",
                               "beam_taylor",
                               {{"EXP_CONN_01.dat", "Q4 1 1 1 2 3 4", "Q4 1 3 1 2 3 4"}},
                               "EXP_CONN_01.dat: LAMINATION 3 OUTSIDE 1 TO 1 (RECORD 1)"},
                      BadInput{"SectionNodeOutsideTheMesh",
                               "beam_taylor",
                               {{"EXP_CONN_01.dat", "Q4 1 1 1 2 3 4", "Q4 1 1 1 2 3 9"}},
                               "EXP_CONN_01.dat: SECTION NODE 9 OUTSIDE 1 TO 4 (RECORD 1)"},
                      BadInput{"LaminaMaterialOutsideTheMaterials",
                               "beam_taylor",
                               {{"LAMINATION.dat", "LAM0 1 1", "LAM0 1 7"}},
                               "LAMINATION.dat: MATERIAL ID 7 OUTSIDE 1 TO 1 (RECORD 1)"}),
    test_name);

// ---------------------------------------------------------------------------
// Declared counts: a count the file cannot hold, or a request beyond the
// machine's memory, stops before anything is allocated for it.
// ---------------------------------------------------------------------------

class CountsStopBeforeAllocating : public ::testing::TestWithParam<BadInput> {};
TEST_P(CountsStopBeforeAllocating, WithExitStatusOne) { expect_clean_stop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    BadInput, CountsStopBeforeAllocating,
    ::testing::Values(
        BadInput{"NodesInt32Max",
                 "beam_taylor",
                 {{"NODES.dat", "10\n", "2147483647\n"}},
                 "NODES.dat: N. STRUCT NODES 2147483647 EXCEEDS THE 10 RECORDS THE FILE CAN HOLD"},
        BadInput{"NodesFiftyMillion",
                 "beam_taylor",
                 {{"NODES.dat", "10\n", "50000000\n"}},
                 "NODES.dat: N. STRUCT NODES 50000000 EXCEEDS THE 10 RECORDS THE FILE CAN HOLD"},
        BadInput{"ElementsInt32Max",
                 "solid_h8",
                 {{"CONNECTIVITY.dat", "2\n", "2147483647\n"}},
                 "CONNECTIVITY.dat: N. ELEMENTS 2147483647 EXCEEDS THE 2 RECORDS THE FILE CAN HOLD"},
        BadInput{"BoundaryConditionsInt32Max",
                 "beam_taylor",
                 {{"BC.dat", "2\n", "2147483647\n"}},
                 "BC.dat: N. BC 2147483647 EXCEEDS THE 11 RECORDS THE FILE CAN HOLD"},
        BadInput{"MaterialsFiftyMillion",
                 "beam_taylor",
                 {{"MATERIAL.dat", "1 1\n", "50000000 1\n"}},
                 "MATERIAL.dat: N. MATERIALS 50000000 EXCEEDS THE 1 CARDS OF THE FILE"},
        BadInput{"SectionNodesInt32Max",
                 "beam_taylor",
                 {{"EXP_MESH_01.dat", "4\n", "2147483647\n"}},
                 "EXP_MESH_01.dat: N. NODES SEC 2147483647 EXCEEDS THE 4 RECORDS THE FILE CAN HOLD"},
        BadInput{"ModesInt32Max",
                 "beam_taylor",
                 {analysis(103), {"ANALYSIS.dat", "MODES\n10\n", "MODES\n2147483647\n"}},
                 "ANALYSIS.dat: N. MODES 2147483647: THE EIGENVECTORS (2 x 180 UNKNOWNS x 2147483647 MODES) NEED"},
        BadInput{"TimeStepsInt32Max",
                 "beam_taylor",
                 {analysis(104), {"TIME_RESP.dat", "10           nstep", "2147483647   nstep"}},
                 "nstep 2147483647 ABOVE 2147483646"},
        BadInput{"TimeStepsBeyondTheMemory",
                 "beam_taylor",
                 {analysis(104), {"TIME_RESP.dat", "10           nstep", "2000000000   nstep"}},
                 "nstep 2000000000: THE RESPONSE HISTORIES (3 x 180 UNKNOWNS x 2000000001 TIME POINTS) NEED"},
        BadInput{"FrequencyStepsInt32Max",
                 "beam_taylor",
                 {analysis(106), {"FREQ_RESP.dat", "10           fstep", "2147483647   fstep"}},
                 "fstep 2147483647 ABOVE 2147483646"},
        BadInput{"ResultMeshSubdivisionsInt32MaxCubed",
                 "beam_taylor",
                 {{"POSTPROCESSING.dat", "PARA 8 GLB 2 6 2", "PARA 8 GLB 2147483647 2147483647 2147483647"}},
                 "POST NODES, MORE THAN 2147483647 (RECORD 1)"},
        BadInput{"LoadRecordsInt32Max",
                 "beam_taylor",
                 {analysis(104), {"TIME_RESP.dat", "1            n_timeload", "2147483647   n_timeload"}},
                 "n_timeload 2147483647 EXCEEDS THE 4 RECORDS TIME_RESP.dat CAN HOLD"}),
    test_name);

} // namespace

namespace {

/// Puts the full device in place of result file `name` of the working folder.
std::function<void(const fs::path&)> full_device(const std::string& name) {
    return [name](const fs::path& dir) { fs::create_symlink("/dev/full", dir / name); };
}

// ---------------------------------------------------------------------------
// Write errors: a result or report file that the device refuses stops the
// run naming the file; so does a missing output folder.
// ---------------------------------------------------------------------------

class WriteErrorsStop : public ::testing::TestWithParam<BadInput> {};
TEST_P(WriteErrorsStop, WithExitStatusOne) { expect_clean_stop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(BadInput, WriteErrorsStop,
                         ::testing::Values(BadInput{"ProbePointTableOnAFullDevice",
                                                    "beam_taylor",
                                                    {},
                                                    "ERROR WRITING FILE STATIC/POST_POINT.dat",
                                                    full_device("STATIC/POST_POINT.dat")},
                                           BadInput{"ReportFileOnAFullDevice",
                                                    "beam_taylor",
                                                    {},
                                                    "ERROR WRITING FILE REPORT/REPORT_file.dat",
                                                    full_device("REPORT/REPORT_file.dat")},
                                           BadInput{"FrequencyTableOnAFullDevice",
                                                    "beam_taylor",
                                                    {analysis(103)},
                                                    "ERROR WRITING FILE DYNAMIC/FREQUENCIES.dat",
                                                    full_device("DYNAMIC/FREQUENCIES.dat")},
                                           BadInput{"ResultMeshOnAFullDevice",
                                                    "beam_taylor",
                                                    {},
                                                    "ERROR WRITING FILE STATIC/RESULTS_PARA_01.vtk",
                                                    full_device("STATIC/RESULTS_PARA_01.vtk")},
                                           BadInput{"MissingWorkFolder",
                                                    "beam_taylor",
                                                    {analysis(103)},
                                                    "Object of the action: WORK/ARPACK_SOLVER_INFO.dat",
                                                    [](const fs::path& dir) { fs::remove_all(dir / "WORK"); }}),
                         test_name);

} // namespace
