// Bad input run through the real program: every case must end with a clear
// diagnosis on standard error (never among the progress lines of standard
// output) and in REPORT/ERROR_file.dat and exit status 1 -
// never a crash, a sanitizer report, a hang or an exit status of 0. One
// table per class of failure; each row changes a bundled case folder.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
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
    std::string diagnosis; ///< text that both the console and the error file hold
    std::function<void(const fs::path&)> prepare = {};
};

std::string test_name(const ::testing::TestParamInfo<BadInput>& info) { return info.param.name; }
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

/// Expects `run` to have stopped with exit status 1 and `diagnosis` on
/// standard error and in a complete error file.
void expect_clean_stop(const CaseRun& run, const std::string& diagnosis) {
    ASSERT_EQ(run.missing(), "") << "stale case";
    const auto& r = run.result();
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_FALSE(zuno::test::sanitizer_report(r.console)) << r.console;
    EXPECT_NE(r.err.find(diagnosis), std::string::npos) << r.console;
    EXPECT_EQ(r.out.find(diagnosis), std::string::npos) << r.out;
    EXPECT_NE(r.error.find(diagnosis), std::string::npos) << r.error;
    // The error file is complete: its end frame follows the diagnosis.
    EXPECT_NE(r.error.find("--------- END OF ERROR FILE ---------"), std::string::npos) << r.error;
    EXPECT_EQ(r.console.find("TIME REPORT"), std::string::npos) << r.console;
}

void expect_clean_stop(const BadInput& c) { expect_clean_stop(CaseRun(c.base, c.edits, c.prepare), c.diagnosis); }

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
                      // Once "STRUCT NODES" alone, naming neither field nor record.
                      BadInput{"NodeCoordinateBeyondDoublePrecision",
                               "beam_taylor",
                               {{"NODES.dat", "2      0.0     0.1     0.0", "2      0.0     1e999999     0.0"}},
                               "STRUCT NODES: NODES.dat: Y \"1e999999\" IS NOT A NUMBER (RECORD 2, LINE 4)"},
                      BadInput{"NoNodes",
                               "beam_taylor",
                               {{"NODES.dat", "10\n", "0\n"}},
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
// Expansion meshes of the wrong kind stop at input, naming the element, its
// expansion and the mesh its family needs, instead of ending as a mechanism
// in the solver: a beam integrates over a cross-section, a plate over a
// thickness, a solid takes one point.
// ---------------------------------------------------------------------------

const char* kSectionMesh = "4\nSECTION NODES\n1 -0.05 0 -0.05\n2 0.05 0 -0.05\n3 0.05 0 0.05\n4 -0.05 0 0.05\n";
const char* kSectionConn = "1\nSECTION ELEMENTS\nQ4 1 1 1 2 3 4\n";
const char* kThicknessMesh = "2\nTHICKNESS NODES\n1 0 0 -0.05\n2 0 0 0.05\n";
const char* kThicknessConn = "1\nTHICKNESS ELEMENTS\nB2 1 1 1 2\n";
const char* kPointMesh = "1\nPOINT NODE\n1 0 0 0\n";
const char* kPointConn = "1\nPOINT ELEMENT\nS1 1 1 1\n";

/// Expansion `nn` (two digits) replaced by the mesh and connectivity texts.
std::vector<Edit> expansion(const std::string& nn, const char* mesh, const char* conn) {
    return {{"EXP_MESH_" + nn + ".dat", "", mesh}, {"EXP_CONN_" + nn + ".dat", "", conn}};
}

/// `edits` followed by `more`.
std::vector<Edit> with(std::vector<Edit> edits, const std::vector<Edit>& more) {
    edits.insert(edits.end(), more.begin(), more.end());
    return edits;
}

class ExpansionOfTheWrongKindStops : public ::testing::TestWithParam<BadInput> {};
TEST_P(ExpansionOfTheWrongKindStops, WithExitStatusOne) { expect_clean_stop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    BadInput, ExpansionOfTheWrongKindStops,
    ::testing::Values(
        BadInput{"BeamGivenAThicknessMesh", "beam_taylor", expansion("01", kThicknessMesh, kThicknessConn),
                 "CONNECTIVITY.dat: B4 BEAM ELEMENT (RECORD 1) TAKES EXPANSION 01, BUT EXP_CONN_01.dat HOLDS AN "
                 "ELEMENT OF TYPE B2 (RECORD 1): A BEAM NEEDS A CROSS-SECTION MESH OF Q4, Q9 OR Q16 ELEMENTS"},
        // Taylor nodes too: the section elements are the domain of their integrals.
        BadInput{"TaylorBeamGivenAPoint", "beam_taylor", expansion("01", kPointMesh, kPointConn),
                 "CONNECTIVITY.dat: B4 BEAM ELEMENT (RECORD 1) TAKES EXPANSION 01, BUT EXP_CONN_01.dat HOLDS AN "
                 "ELEMENT OF TYPE S1 (RECORD 1): A BEAM NEEDS A CROSS-SECTION MESH OF Q4, Q9 OR Q16 ELEMENTS"},
        BadInput{
            "BeamSectionWithAThicknessElement",
            "beam_taylor",
            {{"EXP_CONN_01.dat", "1\n", "2\n"}, {"EXP_CONN_01.dat", "Q4 1 1 1 2 3 4", "Q4 1 1 1 2 3 4\nB2 2 1 1 2"}},
            "CONNECTIVITY.dat: B4 BEAM ELEMENT (RECORD 1) TAKES EXPANSION 01, BUT EXP_CONN_01.dat HOLDS AN "
            "ELEMENT OF TYPE B2 (RECORD 2): A BEAM NEEDS A CROSS-SECTION MESH OF Q4, Q9 OR Q16 ELEMENTS"},
        // The last beam alone takes a second expansion, a thickness mesh.
        BadInput{"ThirdBeamGivenAThicknessMesh", "beam_taylor",
                 with({{"CONNECTIVITY.dat", "B4  3  7  8  9 10  1  1", "B4  3  7  8  9 10  1  2"}},
                      expansion("02", kThicknessMesh, kThicknessConn)),
                 "CONNECTIVITY.dat: B4 BEAM ELEMENT (RECORD 3) TAKES EXPANSION 02, BUT EXP_CONN_02.dat HOLDS AN "
                 "ELEMENT OF TYPE B2 (RECORD 1): A BEAM NEEDS A CROSS-SECTION MESH OF Q4, Q9 OR Q16 ELEMENTS"},
        BadInput{"BeamGivenAnEmptyMesh", "beam_taylor", expansion("01", "0\nNODES\n", "0\nELEMENTS\n"),
                 "CONNECTIVITY.dat: B4 BEAM ELEMENT (RECORD 1) TAKES EXPANSION 01, BUT EXP_CONN_01.dat HOLDS NO "
                 "ELEMENT: A BEAM NEEDS A CROSS-SECTION MESH OF Q4, Q9 OR Q16 ELEMENTS"},
        BadInput{"PlateGivenASectionMesh", "plate_q9", expansion("01", kSectionMesh, kSectionConn),
                 "CONNECTIVITY.dat: Q9 PLATE ELEMENT (RECORD 1) TAKES EXPANSION 01, BUT EXP_CONN_01.dat HOLDS AN "
                 "ELEMENT OF TYPE Q4 (RECORD 1): A PLATE NEEDS A THICKNESS MESH OF B2, B3 OR B4 ELEMENTS"},
        BadInput{"PlateGivenAPoint", "plate_q9", expansion("01", kPointMesh, kPointConn),
                 "CONNECTIVITY.dat: Q9 PLATE ELEMENT (RECORD 1) TAKES EXPANSION 01, BUT EXP_CONN_01.dat HOLDS AN "
                 "ELEMENT OF TYPE S1 (RECORD 1): A PLATE NEEDS A THICKNESS MESH OF B2, B3 OR B4 ELEMENTS"},
        BadInput{"SolidGivenASectionMesh", "solid_h8", expansion("01", kSectionMesh, kSectionConn),
                 "CONNECTIVITY.dat: H8 SOLID ELEMENT (RECORD 1) TAKES EXPANSION 01, BUT EXP_CONN_01.dat HOLDS AN "
                 "ELEMENT OF TYPE Q4 (RECORD 1): A SOLID NEEDS A ONE-NODE MESH OF ONE S1 ELEMENT"},
        BadInput{"SolidGivenAThicknessMesh", "solid_h8", expansion("01", kThicknessMesh, kThicknessConn),
                 "CONNECTIVITY.dat: H8 SOLID ELEMENT (RECORD 1) TAKES EXPANSION 01, BUT EXP_CONN_01.dat HOLDS AN "
                 "ELEMENT OF TYPE B2 (RECORD 1): A SOLID NEEDS A ONE-NODE MESH OF ONE S1 ELEMENT"},
        BadInput{"SolidGivenTwoPoints", "solid_h8",
                 expansion("01", "2\nPOINT NODES\n1 0 0 0\n2 0 0 0.01\n", "2\nPOINT ELEMENTS\nS1 1 1 1\nS1 2 1 2\n"),
                 "CONNECTIVITY.dat: H8 SOLID ELEMENT (RECORD 1) TAKES EXPANSION 01, BUT EXP_MESH_01.dat HOLDS 2 NODES: "
                 "A SOLID NEEDS A ONE-NODE MESH OF ONE S1 ELEMENT"},
        // The solid took the lamina of the first element and passed over the
        // second (here of another material) without a word.
        BadInput{"SolidGivenTwoElementsOnItsPoint",
                 "solid_h8",
                 {{"EXP_CONN_01.dat", "", "2\nPOINT ELEMENTS\nS1 1 1 1\nS1 2 2 1\n"},
                  {"LAMINATION.dat", "", "2\nTYPE ID MATERIAL\nLAM0 1 1\nLAM0 2 2\n"},
                  {"MATERIAL.dat", "", "2 2\nCARD\nISO-M 1 7.5E10 0.33 2700.0\nISO-M 2 2.0E11 0.3 7800.0\n"}},
                 "CONNECTIVITY.dat: H8 SOLID ELEMENT (RECORD 1) TAKES EXPANSION 01, BUT EXP_CONN_01.dat HOLDS A SECOND "
                 "ELEMENT (RECORD 2): A SOLID NEEDS A ONE-NODE MESH OF ONE S1 ELEMENT"}),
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
                 "BC.dat: N. BC 2147483647 EXCEEDS THE 2 RECORDS THE FILE CAN HOLD"},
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
                 "ANALYSIS.dat: N. MODES 2147483647 ABOVE 178, THE MOST AN EIGENPROBLEM OF 180 UNKNOWNS GIVES"},
        // Checked against the model before any matrix is built: 5,000,000
        // modes once took two zero-filled arrays of 7.2 GB each.
        BadInput{"ModesBeyondTheModel",
                 "beam_taylor",
                 {analysis(103), {"ANALYSIS.dat", "MODES\n10\n", "MODES\n5000000\n"}},
                 "ANALYSIS.dat: N. MODES 5000000 ABOVE 178, THE MOST AN EIGENPROBLEM OF 180 UNKNOWNS GIVES"},
        BadInput{
            "RotorModesBeyondTheQuadraticProblem",
            "beam_taylor",
            {analysis(165), {"ANALYSIS.dat", "MODES\n10\n", "MODES\n359\n"}},
            "ANALYSIS.dat: N. MODES 359 ABOVE 358, THE MOST THE QUADRATIC EIGENPROBLEM OF 180 UNKNOWNS (ORDER 360) "
            "GIVES"},
        BadInput{"NoModes",
                 "beam_taylor",
                 {analysis(167), {"ANALYSIS.dat", "MODES\n10\n", "MODES\n0\n"}},
                 "ANALYSIS.dat: N. MODES 0 BELOW 1: THE ANALYSIS COMPUTES MODES"},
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
                 "POSTPROCESSING.dat: RESULT-MESH REQUEST 1 NEEDS 2.376844872e+29 POST NODES, MORE THAN 2147483647 "
                 "(RECORD 1, LINE 3)"},
        // 648000000 post nodes of 480 bytes each: more than any machine of the suite holds.
        BadInput{"ResultMeshBeyondTheMemory",
                 "beam_taylor",
                 {{"POSTPROCESSING.dat", "PARA 8 GLB 2 6 2", "PARA 8 GLB 300 300 300"}},
                 "POSTPROCESSING.dat: RESULT-MESH REQUEST 1: ITS 648000000 POST NODES NEED 3.11E+11 BYTES, "},
        BadInput{"LoadRecordsInt32Max",
                 "beam_taylor",
                 {analysis(104), {"TIME_RESP.dat", "1            n_timeload", "2147483647   n_timeload"}},
                 "TIME_RESP.dat: n_timeload 2147483647 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 5)"}),
    test_name);

// ---------------------------------------------------------------------------
// Negative counts: every count of every input file (records, modes, time
// and frequency steps, load steps, iterations, output strides, cuts of a
// result mesh) stops in the reader that reads it, naming the file, the count,
// its value and its line. Read as "no records", a count of -1 once let a
// static run end with exit status 0 and no result at all.
// ---------------------------------------------------------------------------

/// One count of the bundled beam_taylor folder set to -1: the analysis that
/// reads it (0: the folder's own, 101), the edit of its file, the reader that
/// stops and the object of its diagnosis.
struct NegativeCount {
    const char* name;
    int analysis;
    Edit edit;
    const char* routine;
    const char* diagnosis;
};

std::string negative_count_name(const ::testing::TestParamInfo<NegativeCount>& info) { return info.param.name; }
void PrintTo(const NegativeCount& c, std::ostream* os) { *os << c.name; }

class NegativeCountsStopAtInput : public ::testing::TestWithParam<NegativeCount> {};
TEST_P(NegativeCountsStopAtInput, NamingFileCountValueAndLine) {
    const NegativeCount& c = GetParam();
    std::vector<Edit> edits = {c.edit};
    if (c.analysis != 0) edits.insert(edits.begin(), analysis(c.analysis));
    const CaseRun run("beam_taylor", edits);
    expect_clean_stop(run, c.diagnosis);
    const std::string& error = run.result().error;
    EXPECT_NE(error.find("Error in subroutine : " + std::string(c.routine) + "\n"), std::string::npos) << error;
    EXPECT_NE(error.find("Error during action : READING\n"), std::string::npos) << error;
    EXPECT_NE(error.find("Object of the action: " + std::string(c.diagnosis) + "\n"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, NegativeCountsStopAtInput,
    ::testing::Values(
        // A static analysis does not use the count of modes, and reads it all the same.
        NegativeCount{"Modes",
                      0,
                      {"ANALYSIS.dat", "MODES\n10\n", "MODES\n-1\n"},
                      "READ_ANALYSIS",
                      "ANALYSIS.dat: N. MODES -1 BELOW 0 (LINE 5): A COUNT OF MODES CANNOT BE NEGATIVE"},
        NegativeCount{"Nodes",
                      0,
                      {"NODES.dat", "10\n", "-1\n"},
                      "READ_NODES",
                      "NODES.dat: N. STRUCT NODES -1 BELOW 0 (LINE 1): A COUNT OF RECORDS CANNOT BE NEGATIVE"},
        NegativeCount{"Elements",
                      0,
                      {"CONNECTIVITY.dat", "3\n", "-1\n"},
                      "READ_CONNECTIVITY",
                      "CONNECTIVITY.dat: N. ELEMENTS -1 BELOW 0 (LINE 1): A COUNT OF RECORDS CANNOT BE NEGATIVE"},
        NegativeCount{"Materials",
                      0,
                      {"MATERIAL.dat", "1 1\n", "-1 1\n"},
                      "READ_MATERIALS",
                      "MATERIAL.dat: N. MATERIALS -1 BELOW 0 (LINE 1): A COUNT OF MATERIALS CANNOT BE NEGATIVE"},
        NegativeCount{"MaterialCards",
                      0,
                      {"MATERIAL.dat", "1 1\n", "1 -1\n"},
                      "READ_MATERIALS",
                      "MATERIAL.dat: N. CARDS -1 BELOW 0 (LINE 1): A COUNT OF RECORDS CANNOT BE NEGATIVE"},
        NegativeCount{"Laminas",
                      0,
                      {"LAMINATION.dat", "1\n", "-1\n"},
                      "READ_LAMINATIONS",
                      "LAMINATION.dat: N. LAMINATION -1 BELOW 0 (LINE 1): A COUNT OF RECORDS CANNOT BE NEGATIVE"},
        NegativeCount{"SectionNodes",
                      0,
                      {"EXP_MESH_01.dat", "4\n", "-1\n"},
                      "READ_EXPANSIONS",
                      "EXP_MESH_01.dat: N. NODES SEC -1 BELOW 0 (LINE 1): A COUNT OF RECORDS CANNOT BE NEGATIVE"},
        NegativeCount{"SectionElements",
                      0,
                      {"EXP_CONN_01.dat", "1\n", "-1\n"},
                      "READ_EXPANSIONS",
                      "EXP_CONN_01.dat: N.ELEMENTS SEC -1 BELOW 0 (LINE 1): A COUNT OF RECORDS CANNOT BE "
                      "NEGATIVE"},
        NegativeCount{"BoundaryConditions",
                      0,
                      {"BC.dat", "2\n", "-1\n"},
                      "READ_BC",
                      "BC.dat: N. BC -1 BELOW 0 (LINE 1): A COUNT OF RECORDS CANNOT BE NEGATIVE"},
        NegativeCount{"CompliantSupports",
                      0,
                      {"BC_CED.dat", "0\n", "-1\n"},
                      "READ_BC_CED",
                      "BC_CED.dat: N. BC -1 BELOW 0 (LINE 1): A COUNT OF RECORDS CANNOT BE NEGATIVE"},
        NegativeCount{"PostRequests",
                      0,
                      {"POSTPROCESSING.dat", "2\n", "-1\n"},
                      "READ_POST",
                      "POSTPROCESSING.dat: N. POST -1 BELOW 0 (LINE 1): A COUNT OF RECORDS CANNOT BE NEGATIVE"},
        NegativeCount{"ResultMeshCuts",
                      0,
                      {"POSTPROCESSING.dat", "PARA 8 GLB 2 6 2", "PARA 8 GLB 2 -1 2"},
                      "READ_POST",
                      "POSTPROCESSING.dat: RESULT-MESH SUBDIVISIONS c2 -1 BELOW 1 (RECORD 1, LINE 3)"},
        NegativeCount{"Versors",
                      0,
                      {"VERSORS.dat", "1\n", "-1\n"},
                      "READ_VERSORS",
                      "VERSORS.dat: N. VRS -1 BELOW 0 (LINE 1): A COUNT OF RECORDS CANNOT BE NEGATIVE"},
        NegativeCount{"AerodynamicRecords",
                      503,
                      {"AERO.dat", "", "-1\nELEMENT SUB-ELEMENT FLAG C1 C2 C3 C4\n"},
                      "READ_AERO",
                      "AERO.dat: N. AERO RECORDS -1 BELOW 0 (LINE 1): A COUNT OF RECORDS CANNOT BE NEGATIVE"},
        NegativeCount{"TimeSteps",
                      104,
                      {"TIME_RESP.dat", "10           nstep", "-1 nstep"},
                      "READ_INPUT_TIME_RESP",
                      "TIME_RESP.dat: nstep -1 BELOW 1 (LINE 2): THE TIME GRID NEEDS AT LEAST ONE STEP"},
        NegativeCount{"TimeOutputStride",
                      104,
                      {"TIME_RESP.dat", "2            time_post_step", "-1 time_post_step"},
                      "READ_INPUT_TIME_RESP",
                      "TIME_RESP.dat: time_post_step -1 BELOW 1 (LINE 3): THE OUTPUT STRIDE COUNTS THE TIME "
                      "POINTS FROM ONE OUTPUT TO THE NEXT"},
        // Read as no load records, -1 once gave a time response of the unloaded structure.
        NegativeCount{"TimeLoadRecords",
                      104,
                      {"TIME_RESP.dat", "1            n_timeload", "-1 n_timeload"},
                      "READ_INPUT_TIME_RESP",
                      "TIME_RESP.dat: n_timeload -1 BELOW 0 (LINE 5): A COUNT OF LOAD RECORDS CANNOT BE "
                      "NEGATIVE"},
        NegativeCount{"RotorTimeSteps",
                      117,
                      {"TIME_RESP_ROT.dat", "10           nstep", "-1 nstep"},
                      "READ_INPUT_TIME_RESP",
                      "TIME_RESP_ROT.dat: nstep -1 BELOW 1 (LINE 3): THE TIME GRID NEEDS AT LEAST ONE STEP"},
        NegativeCount{"BladeTimeOutputStride",
                      118,
                      {"TIME_RESP_ROT.dat", "2            time_post_step", "-1 time_post_step"},
                      "READ_INPUT_TIME_RESP",
                      "TIME_RESP_ROT.dat: time_post_step -1 BELOW 1 (LINE 4): THE OUTPUT STRIDE COUNTS THE TIME "
                      "POINTS FROM ONE OUTPUT TO THE NEXT"},
        NegativeCount{"RotorTimeLoadRecords",
                      117,
                      {"TIME_RESP_ROT.dat", "1            n_timeload", "-1 n_timeload"},
                      "READ_INPUT_TIME_RESP",
                      "TIME_RESP_ROT.dat: n_timeload -1 BELOW 0 (LINE 6): A COUNT OF LOAD RECORDS CANNOT BE "
                      "NEGATIVE"},
        NegativeCount{"FrequencyIntervals",
                      106,
                      {"FREQ_RESP.dat", "10           fstep", "-1 fstep"},
                      "READ_INPUT_FREQ_RESP",
                      "FREQ_RESP.dat: fstep -1 BELOW 0 (LINE 2): A COUNT OF FREQUENCY INTERVALS CANNOT BE "
                      "NEGATIVE (0 SWEEPS THE FIRST FREQUENCY ALONE)"},
        NegativeCount{"FrequencyOutputStride",
                      109,
                      {"FREQ_RESP.dat", "2            freq_post_step", "-1 freq_post_step"},
                      "READ_INPUT_FREQ_RESP",
                      "FREQ_RESP.dat: freq_post_step -1 BELOW 1 (LINE 3): THE OUTPUT STRIDE COUNTS THE "
                      "FREQUENCY STEPS FROM ONE RESULT MESH TO THE NEXT"},
        NegativeCount{"LoadSteps",
                      108,
                      {"NL_INFO.dat", "10        NLSTEP", "-1 NLSTEP"},
                      "READ_INPUT_GNL",
                      "NL_INFO.dat: NLSTEP -1 BELOW 0 (LINE 2): A COUNT OF LOAD STEPS CANNOT BE NEGATIVE"},
        NegativeCount{"Iterations",
                      108,
                      {"NL_INFO.dat", "20        ITMAX", "-1 ITMAX"},
                      "READ_INPUT_GNL",
                      "NL_INFO.dat: ITMAX -1 BELOW 1 (LINE 3): EVERY LOAD STEP NEEDS AN ITERATION"},
        // The Newton method of the folder does not use arc_opt, and reads it all the same.
        NegativeCount{"ArcLengthIterations",
                      108,
                      {"NL_INFO.dat", "5         arc_opt", "-1 arc_opt"},
                      "READ_INPUT_GNL",
                      "NL_INFO.dat: arc_opt -1 BELOW 0 (LINE 6): A COUNT OF ITERATIONS CANNOT BE NEGATIVE"},
        NegativeCount{"LoadStepOutputStride",
                      108,
                      {"NL_INFO.dat", "2         post_step", "-1 post_step"},
                      "READ_INPUT_GNL",
                      "NL_INFO.dat: post_step -1 BELOW 1 (LINE 10): THE OUTPUT STRIDE COUNTS THE LOAD STEPS "
                      "FROM ONE RESULT MESH TO THE NEXT"}),
    negative_count_name);

// ---------------------------------------------------------------------------
// A count that is not a whole number in 32 bits (a word, a real, a value past
// 2^31 - 1 or below -2^31) stops its reader as the requirements' object of
// that stop, followed by the file, the count, the value as written and its
// line. Once the object alone ("N. BC" for BC.dat and BC_CED.dat alike,
// "nstep" for both time-response files).
// ---------------------------------------------------------------------------

/// A count of the bundled beam_taylor folder: the analysis that reads it (0:
/// the folder's own, 101), its file, the text that comes first before it
/// there and the count as written (what follows it on its line stays), the
/// reader, the object its stop keeps, the count's name and its line.
struct CountSite {
    const char* name;
    int analysis;
    const char* file;
    const char* before;
    const char* count;
    const char* routine;
    const char* object;
    const char* label;
    int line;
};

/// A value in the place of a count, and what the stop says of it.
struct BadCount {
    const char* name;
    const char* written;
    const char* problem;
};

const CountSite kCountSites[] = {
    {"BoundaryConditions", 0, "BC.dat", "", "2", "READ_BC", "N. BC", "N. BC", 1},
    {"CompliantSupports", 0, "BC_CED.dat", "", "0", "READ_BC_CED", "N. BC", "N. BC", 1},
    {"TimeSteps", 104, "TIME_RESP.dat", "0.0 0.01     ti-tf\n", "10", "READ_INPUT_TIME_RESP", "nstep", "nstep", 2},
    {"RotorTimeSteps", 117, "TIME_RESP_ROT.dat", "0.0 0.01     ti-tf\n", "10", "READ_INPUT_TIME_RESP", "nstep", "nstep",
     3},
    {"Nodes", 0, "NODES.dat", "", "10", "READ_NODES", "N. STRUCT NODES", "N. STRUCT NODES", 1},
    // The two counts of MATERIAL.dat share one read and its object.
    {"MaterialCards", 0, "MATERIAL.dat", "1 ", "1", "READ_MATERIALS", "N. MATERIALS", "N. CARDS", 1},
    {"Modes", 0, "ANALYSIS.dat", "MODES\n", "10", "READ_ANALYSIS", "MODES NUMBER", "N. MODES", 5},
    {"SectionNodes", 0, "EXP_MESH_01.dat", "", "4", "READ_EXPANSIONS", "N. NODES SEC", "N. NODES SEC", 1},
    {"FrequencyIntervals", 106, "FREQ_RESP.dat", "fi-ff\n", "10", "READ_INPUT_FREQ_RESP", "fstep", "fstep", 2},
    {"LoadSteps", 108, "NL_INFO.dat", "SOLVTEC\n", "10", "READ_INPUT_GNL", "NLSTEP", "NLSTEP", 2},
};

const BadCount kBadCounts[] = {
    {"Word", "many", "\"many\" IS NOT A WHOLE NUMBER"},
    {"Real", "2.5", "\"2.5\" IS NOT A WHOLE NUMBER"},
    {"PastTwoToThe31", "2147483648", "2147483648 ABOVE 2147483647"},
    {"BelowMinusTwoToThe31", "-2147483649", "-2147483649 BELOW -2147483648"},
};

void PrintTo(const CountSite& c, std::ostream* os) { *os << c.name; }
void PrintTo(const BadCount& c, std::ostream* os) { *os << c.name; }

using CountCase = std::tuple<CountSite, BadCount>;

std::string count_case_name(const ::testing::TestParamInfo<CountCase>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class MalformedCountsStopAtInput : public ::testing::TestWithParam<CountCase> {};
TEST_P(MalformedCountsStopAtInput, NamingFileCountValueAndLine) {
    const auto& [site, bad] = GetParam();
    std::vector<Edit> edits = {
        {site.file, std::string(site.before) + site.count, std::string(site.before) + bad.written}};
    if (site.analysis != 0) edits.insert(edits.begin(), analysis(site.analysis));
    const CaseRun run("beam_taylor", edits);
    const std::string diagnosis = std::string(site.object) + ": " + site.file + ": " + site.label + " " + bad.problem +
                                  " (LINE " + std::to_string(site.line) + ")";
    expect_clean_stop(run, diagnosis);
    const std::string& error = run.result().error;
    EXPECT_NE(error.find("Error in subroutine : " + std::string(site.routine) + "\n"), std::string::npos) << error;
    EXPECT_NE(error.find("Error during action : READING\n"), std::string::npos) << error;
    EXPECT_NE(error.find("Object of the action: " + diagnosis + "\n"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(BadInput, MalformedCountsStopAtInput,
                         ::testing::Combine(::testing::ValuesIn(kCountSites), ::testing::ValuesIn(kBadCounts)),
                         count_case_name);

// ---------------------------------------------------------------------------
// A result-mesh request whose node count or cut is not a whole number in 32
// bits stops naming the file, the field, the value as written and its line,
// after the object of the request's values. Once "PARA VALUES (RECORD 1)"
// alone.
// ---------------------------------------------------------------------------

/// A field of the PARA request of the bundled beam_taylor folder.
struct RequestField {
    const char* name;
    const char* written; ///< the request with the field replaced by "%"
    const char* field;
};

const RequestField kRequestFields[] = {
    {"Nodes", "PARA % GLB 2 6 2 1 1 1 1 1 1", "NODES"},
    {"Cut", "PARA 8 GLB 2 % 2 1 1 1 1 1 1", "c2"},
};

const BadCount kBadRequestValues[] = {
    {"Word", "abc", "\"abc\" IS NOT A WHOLE NUMBER"},
    {"Real", "2.5", "\"2.5\" IS NOT A WHOLE NUMBER"},
    {"PastTwoToThe31", "2147483648", "2147483648 ABOVE 2147483647"},
    {"Exponent", "1e3", "\"1e3\" IS NOT A WHOLE NUMBER"},
    {"DecimalPoint", "3.0", "\"3.0\" IS NOT A WHOLE NUMBER"},
};

void PrintTo(const RequestField& c, std::ostream* os) { *os << c.name; }

using RequestCase = std::tuple<RequestField, BadCount>;

std::string request_case_name(const ::testing::TestParamInfo<RequestCase>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

class MalformedRequestValuesStopAtInput : public ::testing::TestWithParam<RequestCase> {};
TEST_P(MalformedRequestValuesStopAtInput, NamingFileFieldValueAndLine) {
    const auto& [field, bad] = GetParam();
    std::string request = field.written;
    request.replace(request.find('%'), 1, bad.written);
    const CaseRun run("beam_taylor", {{"POSTPROCESSING.dat", "PARA 8 GLB 2 6 2 1 1 1 1 1 1", request}});
    const std::string diagnosis = std::string("PARA VALUES (RECORD 1): POSTPROCESSING.dat: ") + field.field + " " +
                                  bad.problem + " (LINE 3)";
    expect_clean_stop(run, diagnosis);
    const std::string& error = run.result().error;
    EXPECT_NE(error.find("Error in subroutine : READ_POST\n"), std::string::npos) << error;
    EXPECT_NE(error.find("Object of the action: " + diagnosis + "\n"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(BadInput, MalformedRequestValuesStopAtInput,
                         ::testing::Combine(::testing::ValuesIn(kRequestFields),
                                            ::testing::ValuesIn(kBadRequestValues)),
                         request_case_name);

// ---------------------------------------------------------------------------
// Values that do not read, and files that hold none, in every family of input
// files: the stop names the file, the field, the value as written (or that
// the file is empty) and the line, after the reader's own object. The reals
// of the parameter files once stopped with that object alone ("ti-tf",
// "TOLL"), an empty file not called empty.
// ---------------------------------------------------------------------------

class ValuesThatDoNotReadStop : public ::testing::TestWithParam<BadInput> {};
TEST_P(ValuesThatDoNotReadStop, NamingFileFieldValueAndLine) { expect_clean_stop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    BadInput, ValuesThatDoNotReadStop,
    ::testing::Values(
        // A record missing its last value takes it from the next record's line.
        BadInput{"RequestMissingItsLastCut",
                 "beam_taylor",
                 {{"POSTPROCESSING.dat", "PARA 8 GLB 2 6 2 1 1 1 1 1 1", "PARA 8 GLB 2 6 2 1 1 1 1 1"}},
                 "PARA VALUES (RECORD 1): POSTPROCESSING.dat: c9 \"PNT\" IS NOT A WHOLE NUMBER (LINE 4)"},
        BadInput{"EmptyPostprocessingFile",
                 "beam_taylor",
                 {{"POSTPROCESSING.dat", "", ""}},
                 "N. POST: POSTPROCESSING.dat: N. POST MISSING: THE FILE IS EMPTY"},
        BadInput{"NodeCoordinateWord",
                 "beam_taylor",
                 {{"NODES.dat", "2      0.0     0.1     0.0", "2      0.0     abc     0.0"}},
                 "STRUCT NODES: NODES.dat: Y \"abc\" IS NOT A NUMBER (RECORD 2, LINE 4)"},
        BadInput{"EmptyAnalysisFile",
                 "beam_taylor",
                 {{"ANALYSIS.dat", "", ""}},
                 "ANALYSIS TYPE: ANALYSIS.dat: ANALYSIS TYPE MISSING: THE FILE IS EMPTY"},
        BadInput{"EmptyTimeResponseFile",
                 "beam_taylor",
                 {analysis(104), {"TIME_RESP.dat", "", ""}},
                 "ti-tf: TIME_RESP.dat: ti MISSING: THE FILE IS EMPTY"},
        BadInput{"FinalTimeWord",
                 "beam_taylor",
                 {analysis(104), {"TIME_RESP.dat", "0.0 0.01     ti-tf", "0.0 end"}},
                 "ti-tf: TIME_RESP.dat: tf \"end\" IS NOT A NUMBER (LINE 1)"},
        BadInput{"StepAmplitudeWord",
                 "beam_taylor",
                 {analysis(104), {"TIME_RESP.dat", "STEP 0.0 1.0", "STEP 0.0 abc"}},
                 "STEP: TIME_RESP.dat: a \"abc\" IS NOT A NUMBER (LOAD RECORD 1, LINE 6)"},
        BadInput{"EmptyRotorTimeResponseFile",
                 "beam_taylor",
                 {analysis(117), {"TIME_RESP_ROT.dat", "", ""}},
                 "rot_speed: TIME_RESP_ROT.dat: rot_speed MISSING: THE FILE IS EMPTY"},
        BadInput{"SpinSpeedWord",
                 "beam_taylor",
                 {analysis(117), {"TIME_RESP_ROT.dat", "100.0        rot_speed", "fast"}},
                 "rot_speed: TIME_RESP_ROT.dat: rot_speed \"fast\" IS NOT A NUMBER (LINE 1)"},
        BadInput{"EmptyFrequencyResponseFile",
                 "beam_taylor",
                 {analysis(106), {"FREQ_RESP.dat", "", ""}},
                 "fi-ff: FREQ_RESP.dat: fi MISSING: THE FILE IS EMPTY"},
        BadInput{"LastFrequencyWord",
                 "beam_taylor",
                 {analysis(109), {"FREQ_RESP.dat", "0.0 100.0    fi-ff", "0.0 abc"}},
                 "fi-ff: FREQ_RESP.dat: ff \"abc\" IS NOT A NUMBER (LINE 1)"},
        BadInput{"EmptyNonlinearSettings",
                 "beam_taylor",
                 {analysis(108), {"NL_INFO.dat", "", ""}},
                 "SOLVTEC: NL_INFO.dat: SOLVTEC MISSING: THE FILE IS EMPTY"},
        BadInput{"ToleranceWord",
                 "beam_taylor",
                 {analysis(108), {"NL_INFO.dat", "1.0E-6    TOLL", "small"}},
                 "TOLL: NL_INFO.dat: TOLL \"small\" IS NOT A NUMBER (LINE 4)"},
        BadInput{"EmptyAerodynamicRecords",
                 "beam_taylor",
                 {analysis(503), {"AERO.dat", "", ""}},
                 "AERO.dat: N. AERO RECORDS MISSING: THE FILE IS EMPTY"}),
    test_name);

// ---------------------------------------------------------------------------
// Reading stops name the value as written and stop with READING, the whole
// object of the diagnosis being the one form: a whole number written as a
// fraction or past 32 bits (once cut or clamped to another number with exit
// status 0), a keyword, option or token that is none of those its file
// accepts, a keyword field the file ends before.
// ---------------------------------------------------------------------------

/// Expects the clean stop of `c` in a read (action READING, or READ in the
/// expansion files) with `c.diagnosis` as the whole object of the action.
void expect_reading_stop(const BadInput& c) {
    const CaseRun run(c.base, c.edits, c.prepare);
    expect_clean_stop(run, c.diagnosis);
    const std::string& error = run.result().error;
    const std::string object = "\nObject of the action: " + c.diagnosis + "\n";
    const bool expansion = c.diagnosis.rfind("SECTION ", 0) == 0;
    EXPECT_NE(error.find(std::string("Error during action : ") + (expansion ? "READ" : "READING") + object),
              std::string::npos)
        << error;
}

/// The first record of NODES.dat with `order` for its order.
Edit order(const std::string& order) {
    return {"NODES.dat", "1      0.0     0.0     0.0   TE   2", "1      0.0     0.0     0.0   TE   " + order};
}

class WholeNumbersStopAsWritten : public ::testing::TestWithParam<BadInput> {};
TEST_P(WholeNumbersStopAsWritten, WithReading) { expect_reading_stop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    BadInput, WholeNumbersStopAsWritten,
    ::testing::Values(
        // Once order 2 and order 0.
        BadInput{"OrderWithAFraction",
                 "beam_taylor",
                 {order("2.9")},
                 "STRUCT NODES: NODES.dat: ORDER \"2.9\" IS NOT A WHOLE NUMBER (RECORD 1, LINE 3)"},
        BadInput{"NegativeOrderWithAFraction",
                 "beam_taylor",
                 {order("-0.5")},
                 "STRUCT NODES: NODES.dat: ORDER \"-0.5\" IS NOT A WHOLE NUMBER (RECORD 1, LINE 3)"},
        // Once "TAYLOR ORDER 2147483647 ABOVE 19", a value nobody wrote.
        BadInput{"OrderPast32Bits",
                 "beam_taylor",
                 {order("99999999999")},
                 "STRUCT NODES: NODES.dat: ORDER 99999999999 ABOVE 2147483647 (RECORD 1, LINE 3)"},
        BadInput{"OrderAsARealPast32Bits",
                 "beam_taylor",
                 {order("2147483648.0")},
                 "STRUCT NODES: NODES.dat: ORDER \"2147483648.0\" ABOVE 2147483647 (RECORD 1, LINE 3)"},
        BadInput{"OrderBelow32Bits",
                 "beam_taylor",
                 {order("-2147483649")},
                 "STRUCT NODES: NODES.dat: ORDER -2147483649 BELOW -2147483648 (RECORD 1, LINE 3)"},
        // Once order 0 and order 2: the nearest doubles are whole, the values written are not.
        BadInput{"OrderBelowTheSmallestDouble",
                 "beam_taylor",
                 {order("1e-400")},
                 "STRUCT NODES: NODES.dat: ORDER \"1e-400\" IS NOT A WHOLE NUMBER (RECORD 1, LINE 3)"},
        BadInput{"OrderWithAFractionPastDoublePrecision",
                 "beam_taylor",
                 {order("2.0000000000000001")},
                 "STRUCT NODES: NODES.dat: ORDER \"2.0000000000000001\" IS NOT A WHOLE NUMBER (RECORD 1, LINE 3)"},
        BadInput{"OrderBeyondDoublePrecision",
                 "beam_taylor",
                 {order("1e999")},
                 "STRUCT NODES: NODES.dat: ORDER \"1e999\" IS NOT A WHOLE NUMBER (RECORD 1, LINE 3)"},
        // Once lamina 1 of material 1.
        BadInput{"LaminaMaterialWithAFraction",
                 "beam_taylor",
                 {{"LAMINATION.dat", "LAM0 1 1", "LAM0 1 1.9"}},
                 "LAM0: LAMINATION.dat: MATERIAL ID \"1.9\" IS NOT A WHOLE NUMBER (RECORD 1, LINE 3)"},
        BadInput{"LaminaIdWithAFraction",
                 "beam_taylor",
                 {{"LAMINATION.dat", "LAM0 1 1", "LAM0 1.99 1"}},
                 "LAM0: LAMINATION.dat: ID \"1.99\" IS NOT A WHOLE NUMBER (RECORD 1, LINE 3)"},
        // Once "lamina id 2147483648 outside 1..1" without its line.
        BadInput{"LaminaIdPast32Bits",
                 "beam_taylor",
                 {{"LAMINATION.dat", "LAM0 1 1", "LAM0 2147483648 1"}},
                 "LAM0: LAMINATION.dat: ID 2147483648 ABOVE 2147483647 (RECORD 1, LINE 3)"},
        BadInput{"LaminaIdOutsideTheLaminas",
                 "beam_taylor",
                 {{"LAMINATION.dat", "LAM0 1 1", "LAM0 2.0 1"}},
                 "LAMINATION.dat: ID 2 OUTSIDE 1 TO 1 (RECORD 1, LINE 3)"},
        // Once probe point 1.
        BadInput{"ProbeNumberWithAFraction",
                 "beam_taylor",
                 {{"POSTPROCESSING.dat", "PNT  1 ", "PNT  1.7 "}},
                 "PNT VALUES (RECORD 2): POSTPROCESSING.dat: NUMBER \"1.7\" IS NOT A WHOLE NUMBER (LINE 4)"},
        BadInput{"SectionNodeNumberPast32Bits",
                 "beam_taylor",
                 {{"EXP_MESH_01.dat", "\n2   0.05", "\n2147483648   0.05"}},
                 "SECTION NODE: EXP_MESH_01.dat: NUMBER 2147483648 ABOVE 2147483647 (RECORD 2, LINE 4)"},
        BadInput{"VersorIdWithAFraction",
                 "beam_taylor",
                 {{"VERSORS.dat", "VERSOR 1 ", "VERSOR 1.5 "}},
                 "VERSOR VALUES (RECORD 1): VERSORS.dat: ID \"1.5\" IS NOT A WHOLE NUMBER (LINE 3)"}),
    test_name);

// The largest whole number in 32 bits, written as a real, is read as that
// number: the order is refused by the stiffness, not by the read.
TEST(WholeNumbersStopAsWritten, TheLargestWrittenAsARealReadsAsItself) {
    expect_clean_stop(CaseRun("beam_taylor", {order("2147483647.0")}),
                      "NODE 1 (ROW 1 OF NODES.dat): TAYLOR ORDER 2147483647 ABOVE 19");
}

// A Taylor order below -1 runs (the lowest Taylor order, not a classical
// model) with a warning that names the first such node's record and line
// and the count of them.
TEST(WholeNumbersStopAsWritten, ATaylorOrderBelowMinusOneRunsWithAWarning) {
    CaseRun run("beam_taylor", {order("-2")});
    ASSERT_EQ(run.missing(), "");
    ASSERT_EQ(run.result().status, 0) << run.result().console;
    const std::string warnings = zuno::test::read_file(run.path() / "REPORT" / "WARNING_file.dat");
    EXPECT_NE(warnings.find("WARNING: NODES.dat: ORDER -2 BELOW -1 (RECORD 1, LINE 3; 1 TE NODE(S) IN ALL): SUCH A "
                            "NODE RUNS AS THE LOWEST TAYLOR ORDER WITH THE FULL MATERIAL STIFFNESS, NOT AS A "
                            "CLASSICAL MODEL (ORDER -1 OR 0)"),
              std::string::npos)
        << warnings;
    CaseRun classical("beam_taylor", {order("-1")});
    ASSERT_EQ(classical.result().status, 0) << classical.result().console;
    EXPECT_EQ(zuno::test::read_file(classical.path() / "REPORT" / "WARNING_file.dat").find("BELOW -1"),
              std::string::npos);
}

class KeywordsAndTokensStopInTheOneForm : public ::testing::TestWithParam<BadInput> {};
TEST_P(KeywordsAndTokensStopInTheOneForm, WithReading) { expect_reading_stop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    BadInput, KeywordsAndTokensStopInTheOneForm,
    ::testing::Values(
        // Only the first four characters count; the stop shows the option as written.
        BadInput{"LockingOption",
                 "beam_taylor",
                 {{"ANALYSIS.dat", "NONE\nNONE\nNONE", "NONE\nREDUCED\nNONE"}},
                 "ANALYSIS.dat: 2D LOCKING OPTION \"REDUCED\" IS UNKNOWN (LINE 8); THE OPTIONS ARE NONE, REDI, SELI, "
                 "MITC, EACH ALSO CAPITALISED OR IN LOWER CASE"},
        BadInput{"ElementType",
                 "beam_taylor",
                 {{"CONNECTIVITY.dat", "B4  2", "S1  2"}},
                 "ELEMENT TYPE: CONNECTIVITY.dat: ELEMENT TYPE \"S1\" IS UNKNOWN (RECORD 2, LINE 4); THE ELEMENT "
                 "TYPES ARE B2, B3, B4, Q4, Q9, Q16, H8, H20, H27, EACH ALSO IN LOWER CASE"},
        BadInput{"ElementTypeWithoutShapeFunctions",
                 "beam_taylor",
                 {{"CONNECTIVITY.dat", "B4  2", "Q3  2"}},
                 "ELEMENT TYPE: CONNECTIVITY.dat: ELEMENT TYPE \"Q3\" IS NOT SUPPORTED (RECORD 2, LINE 4); THE "
                 "ELEMENT TYPES ARE B2, B3, B4, Q4, Q9, Q16, H8, H20, H27, EACH ALSO IN LOWER CASE"},
        BadInput{"MaterialType",
                 "beam_taylor",
                 {{"MATERIAL.dat", "ISO-M", "iso-m"}},
                 "MATERIAL TYPE: MATERIAL.dat: KEYWORD \"iso-m\" IS UNKNOWN (RECORD 1, LINE 3); THE KEYWORDS ARE "
                 "ISO-M, ORT-M, T-EXP, T-SPC, T-CON, Z-EXP, Z-PRM, M-EXP, M-PRM, H-EXP, H-DIF, PIROE, PIROM, PZ-MG, "
                 "MZ-PZ, UPPER CASE ONLY"},
        BadInput{"MaterialIdOutsideTheMaterials",
                 "beam_taylor",
                 {{"MATERIAL.dat", "ISO-M 1", "ISO-M 2"}},
                 "MATERIAL.dat: ID 2 OUTSIDE 1 TO 1 (RECORD 1, LINE 3)"},
        BadInput{"LaminationType",
                 "beam_taylor",
                 {{"LAMINATION.dat", "LAM0", "Lam0"}},
                 "LAMINATION TYPE: LAMINATION.dat: KEYWORD \"Lam0\" IS UNKNOWN (RECORD 1, LINE 3); THE KEYWORDS ARE "
                 "LAM0, LAM1, LAM2, LAM3, LAMV, EACH ALSO IN LOWER CASE"},
        BadInput{"SectionElementTag",
                 "beam_taylor",
                 {{"EXP_CONN_01.dat", "Q4 1", "q4 1"}},
                 "SECTION ELEMENT  1: EXP_CONN_01.dat: TAG \"q4\" IS UNKNOWN (RECORD 1, LINE 3); THE TAGS ARE B2, B3, "
                 "B4, Q4, Q9, Q16, S1, UPPER CASE ONLY"},
        BadInput{"ZeroVersor",
                 "beam_taylor",
                 {{"VERSORS.dat", "VERSOR 1 0.0 0.0 1.0", "VERSOR 1 0.0 0.0 -0.0"}},
                 "VERSORS.dat: VERSOR 0 0 -0 IS A ZERO DIRECTION (RECORD 1, LINE 3): IT LEAVES THE FRAME OF EVERY "
                 "ELEMENT THAT TAKES IT UNDEFINED"},
        BadInput{"DirectionToken",
                 "beam_taylor",
                 {{"BC.dat", "0.0 0.0   0 0 0", "0.0 0.0   0 free 0"}},
                 "D-PLANE VALUES (RECORD 1): BC.dat: TY \"free\" IS NEITHER N NOR A NUMBER (LINE 3)"},
        // A record over two lines leaves the last record's keyword to the end of the file.
        BadInput{"BoundaryConditionsEndBeforeARecord",
                 "beam_taylor",
                 {{"BC.dat", "", "2\nKEYWORD\nD-PLANE 1  0.0 1.0 0.0 0.0\n0 0 0\n"}},
                 "BC.dat: KEYWORD MISSING: THE FILE ENDS AFTER LINE 4 (RECORD 2)"},
        BadInput{"SupportsEndBeforeARecord",
                 "beam_taylor",
                 {{"BC_CED.dat", "", "2\nKEYWORD\nKSUPCED 1  0.0 0.9 0.0  1e7 0 0  0 1e7 0\n0 0 1e7\n"}},
                 "BC_CED.dat: KEYWORD MISSING: THE FILE ENDS AFTER LINE 4 (RECORD 2)"},
        BadInput{"RequestsEndBeforeARecord",
                 "beam_taylor",
                 {{"POSTPROCESSING.dat", "", "3\nKEYWORD\nPARA 8 GLB 2 6 2 1 1 1 1 1 1\nPNT  1\n0.0 0.9 0.0\n"}},
                 "POSTPROCESSING.dat: KEYWORD MISSING: THE FILE ENDS AFTER LINE 5 (RECORD 3)"},
        BadInput{"VersorsEndBeforeARecord",
                 "beam_taylor",
                 {{"VERSORS.dat", "", "2\nKEYWORD\nVERSOR\n1 0.0 0.0 1.0\n"}},
                 "VERSORS.dat: KEYWORD MISSING: THE FILE ENDS AFTER LINE 4 (RECORD 2)"},
        BadInput{"LoadRecordsEndBeforeARecord",
                 "beam_taylor",
                 {analysis(104),
                  {"TIME_RESP.dat", "1            n_timeload\nSTEP 0.0 1.0", "2            n_timeload\nSTEP 0.0\n1.0"}},
                 "STEP: TIME_RESP.dat: KEYWORD MISSING: THE FILE ENDS AFTER LINE 7 (LOAD RECORD 2)"},
        BadInput{"ToleranceOfOne",
                 "beam_taylor",
                 {analysis(108), {"NL_INFO.dat", "1.0E-6    TOLL", "1.0    TOLL"}},
                 "NL_INFO.dat: TOLL = 1.0000E+00 (LINE 4): A RELATIVE TOLERANCE OF 1 OR MORE ACCEPTS ANY ITERATE: IT "
                 "MUST LIE BELOW 1"},
        BadInput{"EmptyPathFile",
                 "beam_taylor",
                 {},
                 "PATH_input.dat: INPUT FOLDER MISSING: THE FILE IS EMPTY",
                 [](const fs::path& dir) { zuno::test::write_file(dir / "PATH_input.dat", ""); }}),
    test_name);

TEST(CountsStopBeforeAllocating, ModesBeyondTheModelStopBeforeAnyMatrixIsBuilt) {
    CaseRun run("beam_taylor", {analysis(103), {"ANALYSIS.dat", "MODES\n10\n", "MODES\n5000000\n"}});
    ASSERT_EQ(run.missing(), "");
    EXPECT_EQ(run.result().status, 1);
    EXPECT_NE(run.result().console.find("CHECK_MODE_REQUEST"), std::string::npos) << run.result().console;
    EXPECT_EQ(run.result().console.find("MATRIX EVALUATION"), std::string::npos) << run.result().console;
}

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
                                           // The warning and data files take their lines at the end:
                                           // the refusal still reaches the error file.
                                           BadInput{"WarningFileOnAFullDevice",
                                                    "beam_taylor",
                                                    {{"BC.dat", "F-POINT 2  0.0 0.9 0.0", "F-POINT 2  9.0 9.0 9.0"}},
                                                    "ERROR WRITING FILE REPORT/WARNING_file.dat",
                                                    full_device("REPORT/WARNING_file.dat")},
                                           BadInput{"DataFileOnAFullDevice",
                                                    "beam_taylor",
                                                    {},
                                                    "ERROR WRITING FILE REPORT/DATA_file.dat",
                                                    full_device("REPORT/DATA_file.dat")},
                                           BadInput{"MissingWorkFolder",
                                                    "beam_taylor",
                                                    {analysis(103)},
                                                    "Object of the action: OUTPUT FOLDER WORK MISSING",
                                                    [](const fs::path& dir) { fs::remove_all(dir / "WORK"); }}),
                         test_name);

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Values that cannot be physical stop at input; values whose products with
// the model overflow stop where the product is formed.
// ---------------------------------------------------------------------------

class ValuesThatCannotBePhysicalStop : public ::testing::TestWithParam<BadInput> {};
TEST_P(ValuesThatCannotBePhysicalStop, WithExitStatusOne) { expect_clean_stop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    BadInput, ValuesThatCannotBePhysicalStop,
    ::testing::Values(
        BadInput{"NegativeDensity",
                 "beam_taylor",
                 {{"MATERIAL.dat", "ISO-M 1 7.5E10 0.33 2700.0", "ISO-M 1 7.5E10 0.33 -2700.0"}},
                 "MATERIAL.dat, material 1: density (column 12) is -2.7e+03, a value of zero or more is needed"},
        BadInput{"ModulusWhoseStiffnessOverflows",
                 "beam_taylor",
                 {{"MATERIAL.dat", "ISO-M 1 7.5E10 0.33 2700.0", "ISO-M 1 1E300 0.33 2700.0"}},
                 "MATERIAL.dat, material 1: the stiffness overflows double precision, the moduli are too large"},
        BadInput{"ImposedValueTimesTheStiffnessOverflows",
                 "beam_taylor",
                 {{"BC.dat", "D-PLANE 1  0.0 1.0 0.0 0.0   0 0 0", "D-PLANE 1  0.0 1.0 0.0 0.0   1E300 0 0"}},
                 "THE LOADS AND IMPOSED VALUES OF BC.dat TIMES THE STIFFNESS ARE NOT FINITE"},
        BadInput{"LoadWhoseSolutionOverflows",
                 "beam_taylor",
                 {{"BC.dat", "0.0 0.0 -100.0", "0.0 0.0 -1E300"}},
                 "NOT FINITE"},
        // The dynamic solutions that overflow name the step or frequency and the
        // loads, not a natural frequency or a zero pivot.
        BadInput{"LoadWhoseTimeResponseOverflows",
                 "beam_taylor",
                 {analysis(104), {"BC.dat", "0.0 0.0 -100.0", "0.0 0.0 -1E306"}},
                 // The first step's solution is still finite; the second one's is not.
                 "ERROR IN NEWMARK_REAL_SOLVER: THE SOLUTION AT TIME STEP 2 (TIME   2.0000000000000000E-003) IS NOT "
                 "FINITE AT UNKNOWN 2 (THE LOADS OR THE MODEL ARE TOO LARGE FOR DOUBLE PRECISION)"},
        BadInput{"LoadWhoseFrequencyResponseOverflows",
                 "beam_taylor",
                 {analysis(106), {"BC.dat", "0.0 0.0 -100.0", "0.0 0.0 -1E306"}},
                 "ERROR IN FREQ_RESP_REAL_SOLVER: THE RESPONSE AT FREQUENCY 1 OF THE SWEEP (   0.0000000000000000      "
                 "HZ) IS NOT FINITE AT UNKNOWN 20 (THE LOADS OR THE MODEL ARE TOO LARGE FOR DOUBLE PRECISION)"},
        BadInput{
            "LoadWhoseComplexFrequencyResponseOverflows",
            "beam_taylor",
            {analysis(109), {"BC.dat", "0.0 0.0 -100.0", "0.0 0.0 -1E306"}},
            "ERROR IN FREQ_RESP_COMPLEX_SOLVER_2: THE RESPONSE AT FREQUENCY 1 OF THE SWEEP (   0.0000000000000000      "
            "HZ) IS NOT FINITE AT UNKNOWN 20 (THE LOADS OR THE MODEL ARE TOO LARGE FOR DOUBLE PRECISION)"},
        // No mass: the eigen solvers have nothing to start from; the stop says why.
        BadInput{"MasslessModelHasNoModes",
                 "beam_taylor",
                 {analysis(103), {"MATERIAL.dat", "ISO-M 1 7.5E10 0.33 2700.0", "ISO-M 1 7.5E10 0.33 0.0"}},
                 "ERROR IN EIG_SOL_REAL_ARP: THE MATRIX B (THE APPLIED MATRIX) HAS NO NON-ZERO ENTRY: THERE ARE NO "
                 "EIGENPAIRS TO COMPUTE (A MASS MATRIX WITHOUT MASS: EVERY DENSITY OF MATERIAL.dat IS ZERO)"},
        BadInput{"MasslessRotorHasNoModes",
                 "beam_taylor",
                 {analysis(165), {"MATERIAL.dat", "ISO-M 1 7.5E10 0.33 2700.0", "ISO-M 1 7.5E10 0.33 0.0"}},
                 "ERROR IN EIG_SOL_REAL_ARP_QEP: THE MASS MATRIX M HAS NO NON-ZERO ENTRY: THERE ARE NO VIBRATION MODES "
                 "TO COMPUTE (EVERY DENSITY OF MATERIAL.dat IS ZERO)"},
        // A dynamic matrix whose terms overflow is named as such, not as a
        // singular matrix at a natural frequency. The frequencies of the
        // sweep are bounded by their column: the mass makes the overflow.
        BadInput{"FrequencyWhoseDynamicMatrixOverflows",
                 "beam_taylor",
                 {analysis(109),
                  {"FREQ_RESP.dat", "0.0 100.0    fi-ff", "1e10 1e10    fi-ff"},
                  {"MATERIAL.dat", "ISO-M 1 7.5E10 0.33 2700.0", "ISO-M 1 7.5E10 0.33 2.7E289"}},
                 "ERROR IN FREQ_RESP_COMPLEX_SOLVER_2: THE DYNAMIC MATRIX Z(OMEGA) AT FREQUENCY 1 OF THE SWEEP (   "
                 "10000000000.000000      HZ) HOLDS AN ENTRY OF 1.233E+308, WHOSE PRODUCTS IN THE FACTORISATION ARE "
                 "NOT FINITE (THE FREQUENCY OR THE MASS, STIFFNESS OR BEARINGS OF THE MODEL ARE TOO LARGE FOR DOUBLE "
                 "PRECISION)"},
        BadInput{
            "FrequencyWhoseRealDynamicMatrixOverflows",
            "beam_taylor",
            {analysis(106),
             {"FREQ_RESP.dat", "0.0 100.0    fi-ff", "1e10 1e10    fi-ff"},
             {"MATERIAL.dat", "ISO-M 1 7.5E10 0.33 2700.0", "ISO-M 1 7.5E10 0.33 2.7E289"}},
            "ERROR IN FREQ_RESP_REAL_SOLVER: K - OMEGA^2 M AT FREQUENCY 1 OF THE SWEEP (   10000000000.000000      "
            "HZ) HOLDS AN ENTRY OF 1.233E+308, WHOSE PRODUCTS IN THE FACTORISATION ARE NOT FINITE (THE FREQUENCY "
            "OR THE MASS OR STIFFNESS OF THE MODEL ARE TOO LARGE FOR DOUBLE PRECISION)"},
        BadInput{"SpinWhoseEffectiveMatrixOverflows",
                 "beam_taylor",
                 {analysis(117), {"TIME_RESP_ROT.dat", "100.0        rot_speed", "1e154        rot_speed"}},
                 "ERROR IN NEWMARK_REAL_SOLVER_ROT: THE EFFECTIVE MATRIX K + 4/DT^2 M + 2/DT D IS NOT FINITE (A TERM "
                 "OVERFLOWS DOUBLE PRECISION: THE SPIN SPEED IS TOO LARGE OR THE TIME STEP TOO SMALL)"},
        BadInput{"EmptyTimeRange",
                 "beam_taylor",
                 {analysis(104), {"TIME_RESP.dat", "0.0 0.01     ti-tf", "0.01 0.01    ti-tf"}},
                 "ti-tf (LINE 1 OF TIME_RESP.dat): THE FINAL TIME, 0.01, IS NOT AFTER THE INITIAL TIME, 0.01"}),
    test_name);

// ---------------------------------------------------------------------------
// Frequencies and times that their result columns cannot hold stop at
// input: once the run ended with exit status 0 and a column of asterisks in
// place of the abscissa of every history. (A load amplitude beyond its
// column runs: see ALoadAmplitudeBeyondItsColumnRuns.)
// ---------------------------------------------------------------------------

class ValuesTheResultColumnsCannotHoldStop : public ::testing::TestWithParam<BadInput> {};
TEST_P(ValuesTheResultColumnsCannotHoldStop, WithExitStatusOne) { expect_clean_stop(GetParam()); }

const char* kFrequencyColumn = " HZ, DOES NOT FIT THE FREQUENCY COLUMN OF THE PROBE-POINT HISTORIES, WHICH HOLDS "
                               "-9999999999.999999 TO 99999999999.999999 HZ";
const char* kTimeColumn = ", DOES NOT FIT THE TIME COLUMN OF THE PROBE-POINT HISTORIES AND OF TIME_LOAD_AMPLITUDE.dat, "
                          "WHICH HOLDS -9999.999999 TO 99999.999999";

/// The diagnosis `head` followed by `tail`, kept alive for the table.
const char* joined(const char* head, const char* tail) {
    static std::vector<std::string> kept;
    kept.reserve(16);
    kept.push_back(std::string(head) + tail);
    return kept.back().c_str();
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, ValuesTheResultColumnsCannotHoldStop,
    ::testing::Values(
        BadInput{"FrequencyResponseAtAGoogolHertz",
                 "beam_taylor",
                 {analysis(106), {"FREQ_RESP.dat", "0.0 100.0    fi-ff", "1e100 1e100  fi-ff"}},
                 joined("fi-ff (LINE 1 OF FREQ_RESP.dat): THE FIRST FREQUENCY OF THE SWEEP, 1E+100", kFrequencyColumn)},
        BadInput{"RotorFrequencyResponseUpToTheColumn",
                 "beam_taylor",
                 {analysis(107), {"FREQ_RESP.dat", "0.0 100.0    fi-ff", "0.0 1e11     fi-ff"}},
                 joined("fi-ff (LINE 1 OF FREQ_RESP.dat): THE LAST FREQUENCY OF THE SWEEP, 1E+11", kFrequencyColumn)},
        BadInput{"ComplexFrequencyResponseFromANegativeFrequency",
                 "beam_taylor",
                 {analysis(109), {"FREQ_RESP.dat", "0.0 100.0    fi-ff", "-1e10 0.0    fi-ff"}},
                 joined("fi-ff (LINE 1 OF FREQ_RESP.dat): THE FIRST FREQUENCY OF THE SWEEP, -1E+10", kFrequencyColumn)},
        BadInput{"TimeResponseOverALongRange",
                 "beam_taylor",
                 {analysis(104), {"TIME_RESP.dat", "0.0 0.01     ti-tf", "0.0 1e5      ti-tf"}},
                 joined("ti-tf (LINE 1 OF TIME_RESP.dat): THE LAST TIME OF THE GRID, 100000", kTimeColumn)},
        BadInput{"BladeSpinUpFromLongBefore",
                 "beam_taylor",
                 {analysis(118), {"TIME_RESP_ROT.dat", "0.0 0.01     ti-tf", "-2e4 0.01    ti-tf"}},
                 joined("ti-tf (LINE 2 OF TIME_RESP_ROT.dat): THE FIRST TIME OF THE GRID, -20000", kTimeColumn)}),
    test_name);

/// The lines of result file `name` of a finished run that hold a '*'.
std::vector<std::string> starred_lines(const CaseRun& run, const std::string& name) {
    std::vector<std::string> starred;
    for (const auto& line : zuno::test::read_lines(run.path() / name))
        if (line.find('*') != std::string::npos) starred.push_back(line);
    return starred;
}

TEST(ValuesTheResultColumnsCannotHoldStop, ValuesAtTheBoundsOfTheColumnsAreWrittenInFull) {
    CaseRun time("beam_taylor", {analysis(104),
                                 {"TIME_RESP.dat", "0.0 0.01     ti-tf", "-9999.999999 99999.999999"},
                                 {"TIME_RESP.dat", "STEP 0.0 1.0", "STEP -9999.999999 99999.999999"}});
    ASSERT_EQ(time.missing(), "");
    ASSERT_EQ(time.result().status, 0) << time.result().console;
    EXPECT_EQ(starred_lines(time, "DYNAMIC/TIME_LOAD_AMPLITUDE.dat"), std::vector<std::string>{});
    EXPECT_EQ(starred_lines(time, "DYNAMIC/POST_POINT_TIME_01.dat"), std::vector<std::string>{});
    // Step (8 characters) and time (12): the first and the last time point.
    const auto history = zuno::test::read_lines(time.path() / "DYNAMIC/POST_POINT_TIME_01.dat");
    ASSERT_EQ(history.size(), 12u);
    EXPECT_EQ(history[1].substr(0, 20), "       1-9999.999999");
    EXPECT_EQ(history[11].substr(0, 20), "      1199999.999999");
    const auto amplitude = zuno::test::read_lines(time.path() / "DYNAMIC/TIME_LOAD_AMPLITUDE.dat");
    ASSERT_EQ(amplitude.size(), 12u);
    EXPECT_EQ(amplitude[1], "         1-9999.99999999999.999999");

    CaseRun frequency("beam_taylor",
                      {analysis(106), {"FREQ_RESP.dat", "0.0 100.0    fi-ff", "-9999999999 99999999999"}});
    ASSERT_EQ(frequency.missing(), "");
    ASSERT_EQ(frequency.result().status, 0) << frequency.result().console;
    EXPECT_EQ(starred_lines(frequency, "DYNAMIC/POST_POINT_FREQ_01.dat"), std::vector<std::string>{});
    // Step (8 characters) and frequency (18).
    const auto lines = zuno::test::read_lines(frequency.path() / "DYNAMIC/POST_POINT_FREQ_01.dat");
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[1].substr(0, 26), "       1-9999999999.000000");
    EXPECT_EQ(lines[11].substr(0, 26), "      1199999999999.000000");
}

/// The values of every row of a probe-point history after its 12 columns of
/// step, time, point and element (the displacements, strains and stresses).
std::vector<std::vector<double>> history_values(const CaseRun& run) {
    std::vector<std::vector<double>> rows;
    const auto lines = zuno::test::read_lines(run.path() / "DYNAMIC/POST_POINT_TIME_01.dat");
    for (std::size_t l = 1; l < lines.size(); ++l) {
        std::istringstream in(lines[l]);
        std::string token;
        std::vector<double> row;
        for (int c = 0; in >> token; ++c)
            if (c >= 12) row.push_back(std::stod(token));
        rows.push_back(row);
    }
    return rows;
}

// A load amplitude the amplitude table cannot hold runs: the table shows
// asterisks, one warning names the load record, and the response is that of
// the full amplitude (the model is linear: -12000 times the unit response).
TEST(ValuesTheResultColumnsCannotHoldStop, ALoadAmplitudeBeyondItsColumnRuns) {
    struct Case {
        int analysis;
        const char* file;
        const char* record; ///< the load record of the bundled file
        const char* unit;   ///< the same history of amplitude 1
        const char* wide;   ///< and of amplitude -12000
        const char* where;  ///< what the warning says of the points out of the column
        std::size_t starred;
    };
    const Case cases[] = {
        {104, "TIME_RESP.dat", "STEP 0.0 1.0", "STEP 0.0 1.0", "STEP 0.0 -12000.0",
         "11 OF 11 TIME POINTS: LOAD RECORD 1 (STEP) TAKES IT TO -12000 AT TIME POINT 1 (TIME 0)", 11},
        // The rotor's z loads follow the cosine history, which is not written.
        {117, "TIME_RESP_ROT.dat", "SINU 0.0 628.3 1.0", "SINU 0.0 628.3 1.0", "SINU 0.0 628.3 -12000.0",
         "2 OF 11 TIME POINTS: LOAD RECORD 1 (SINU) TAKES IT TO -11412.54076 AT TIME POINT 3 (TIME 0.002)", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CaseRun unit("beam_taylor", {analysis(c.analysis), {c.file, c.record, c.unit}});
        CaseRun wide("beam_taylor", {analysis(c.analysis), {c.file, c.record, c.wide}});
        ASSERT_EQ(unit.missing() + wide.missing(), "");
        ASSERT_EQ(unit.result().status, 0) << unit.result().console;
        ASSERT_EQ(wide.result().status, 0) << wide.result().console;
        const std::string warning = std::string("WARNING: THE LOAD AMPLITUDE OF ") + c.file +
                                    " DOES NOT FIT THE AMPLITUDE COLUMN OF TIME_LOAD_AMPLITUDE.dat (-9999.999999 TO "
                                    "99999.999999) AT " +
                                    c.where +
                                    ". THE TABLE SHOWS ASTERISKS THERE; THE RESPONSE TAKES THE FULL AMPLITUDE";
        const std::string warnings = zuno::test::read_file(wide.path() / "REPORT" / "WARNING_file.dat");
        const auto at = warnings.find(warning);
        EXPECT_NE(at, std::string::npos) << warnings;
        EXPECT_EQ(warnings.find(warning, at + 1), std::string::npos) << warnings;
        EXPECT_NE(wide.result().out.find(" 1 WARNING IN REPORT"), std::string::npos) << wide.result().out;
        // The time column is intact, the amplitude column is asterisks where
        // the amplitude does not fit.
        const auto table = zuno::test::read_lines(wide.path() / "DYNAMIC/TIME_LOAD_AMPLITUDE.dat");
        ASSERT_EQ(table.size(), 12u);
        EXPECT_EQ(table[3], "         3    0.002000************");
        const auto starred = starred_lines(wide, "DYNAMIC/TIME_LOAD_AMPLITUDE.dat");
        EXPECT_EQ(starred.size(), c.starred);
        for (const std::string& line : starred) EXPECT_EQ(line.substr(22), "************") << line;
        EXPECT_EQ(starred_lines(unit, "DYNAMIC/TIME_LOAD_AMPLITUDE.dat"), std::vector<std::string>{});
        EXPECT_EQ(starred_lines(wide, "DYNAMIC/POST_POINT_TIME_01.dat"), std::vector<std::string>{});
        const auto u1 = history_values(unit), u2 = history_values(wide);
        ASSERT_EQ(u1.size(), 11u);
        ASSERT_EQ(u2.size(), u1.size());
        // Each quantity to its 9 written digits, rounding noise measured
        // against the largest value of its column.
        std::vector<double> largest(u1.back().size(), 0.0);
        for (const auto& row : u1)
            for (std::size_t k = 0; k < row.size() && k < largest.size(); ++k)
                largest[k] = std::max(largest[k], std::fabs(row[k]));
        ASSERT_GT(*std::max_element(largest.begin(), largest.end()), 0.0);
        for (std::size_t r = 0; r < u1.size(); ++r) {
            ASSERT_EQ(u1[r].size(), largest.size());
            ASSERT_EQ(u2[r].size(), largest.size());
            for (std::size_t k = 0; k < largest.size(); ++k)
                EXPECT_NEAR(u2[r][k], -12000.0 * u1[r][k], 1e-8 * 12000.0 * (std::fabs(u1[r][k]) + 1e-6 * largest[k]))
                    << r << " " << k;
        }
    }
}

// ---------------------------------------------------------------------------
// Input files are regular files: a device is never read without end, a FIFO
// never waited on.
// ---------------------------------------------------------------------------

/// Puts `target` (a device) in place of input file `name` as a symbolic link.
std::function<void(const fs::path&)> input_link(const std::string& name, const std::string& target) {
    return [name, target](const fs::path& dir) {
        fs::remove(dir / name);
        fs::create_symlink(target, dir / name);
    };
}

/// Puts a FIFO that no program writes in place of file `name`.
std::function<void(const fs::path&)> fifo(const std::string& name) {
    return [name](const fs::path& dir) {
        fs::remove(dir / name);
        ASSERT_EQ(mkfifo((dir / name).c_str(), 0600), 0);
    };
}

class InputThatIsNoRegularFileStops : public ::testing::TestWithParam<BadInput> {};
TEST_P(InputThatIsNoRegularFileStops, WithExitStatusOne) { expect_clean_stop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    BadInput, InputThatIsNoRegularFileStops,
    ::testing::Values(
        BadInput{"NodesFromTheZeroDevice",
                 "beam_taylor",
                 {},
                 "INPUT ERROR in file input/NODES.dat"
                 ": NOT A REGULAR FILE (A DEVICE, A FIFO OR A SOCKET); INPUT FILES ARE READ ONLY FROM REGULAR FILES",
                 input_link("input/NODES.dat", "/dev/zero")},
        BadInput{"BoundaryConditionsFromAFifo",
                 "beam_taylor",
                 {},
                 "INPUT ERROR in file input/BC.dat"
                 ": NOT A REGULAR FILE (A DEVICE, A FIFO OR A SOCKET); INPUT FILES ARE READ ONLY FROM REGULAR FILES",
                 fifo("input/BC.dat")},
        BadInput{"FrequenciesFromAFifo",
                 "beam_taylor",
                 {analysis(109)},
                 "INPUT ERROR in file input/FREQ_RESP.dat"
                 ": NOT A REGULAR FILE (A DEVICE, A FIFO OR A SOCKET); INPUT FILES ARE READ ONLY FROM REGULAR FILES",
                 fifo("input/FREQ_RESP.dat")},
        BadInput{"InputFolderFromAFifo",
                 "beam_taylor",
                 {},
                 "INPUT ERROR in file PATH_input.dat"
                 ": NOT A REGULAR FILE (A DEVICE, A FIFO OR A SOCKET); INPUT FILES ARE READ ONLY FROM REGULAR FILES",
                 fifo("PATH_input.dat")}),
    test_name);

// ---------------------------------------------------------------------------
// Input that no analysis would apply stops at input instead of being passed
// over: an unknown keyword, a kind of record that nothing applies, half a
// bearing.
// ---------------------------------------------------------------------------

/// BC_CED.dat holding `records`, one line each.
Edit bearing_file(const std::vector<std::string>& records) {
    std::string text = std::to_string(records.size()) + "\nKEYWORD LABEL X Y Z C11 ... C33\n";
    for (const std::string& r : records) text += r + "\n";
    return {"BC_CED.dat", "", text};
}
const std::string kSpring = "KSUPCED 1  0.0 0.9 0.0   1.0E7 0.0 0.0  0.0 1.0E7 0.0  0.0 0.0 1.0E7";
const std::string kDamper = "DSUPCED 2  0.0 0.9 0.0   1.0E2 0.0 0.0  0.0 1.0E2 0.0  0.0 0.0 1.0E2";

/// The solution method of NL_INFO.dat of the nonlinear case.
Edit method(int solvtec) { return {"NL_INFO.dat", "4         SOLVTEC", std::to_string(solvtec) + "         SOLVTEC"}; }

// The stops of bearing records an analysis does not apply.
const std::string kBothDropped = " DOES NOT APPLY THE BEARING STIFFNESS OF KSUPCED (RECORD 1) NOR THE BEARING DAMPING "
                                 "OF DSUPCED (RECORD 2): GIVE THE STIFFNESS AS A SUP-CED RECORD OF BC.dat AT THE SAME "
                                 "POINT; THE ANALYSIS HAS NO BEARING DAMPING (107, 109, 117 AND 165 APPLY IT): REMOVE "
                                 "THE DSUPCED RECORD";
const std::string kStiffnessDropped =
    " DOES NOT APPLY THE BEARING STIFFNESS OF KSUPCED (RECORD 1): GIVE IT AS A SUP-CED RECORD OF BC.dat AT THE SAME "
    "POINT";
const std::string kDampingDropped = " DOES NOT APPLY THE BEARING DAMPING OF DSUPCED (RECORD 1): THE ANALYSIS HAS NO "
                                    "BEARING DAMPING (107, 109, 117 AND 165 APPLY IT): REMOVE THE DSUPCED RECORD";

class InputThatWouldBeIgnoredStops : public ::testing::TestWithParam<BadInput> {};
TEST_P(InputThatWouldBeIgnoredStops, WithExitStatusOne) { expect_clean_stop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    BadInput, InputThatWouldBeIgnoredStops,
    ::testing::Values(
        BadInput{"PressureKeyword",
                 "beam_taylor",
                 {{"BC.dat", "F-POINT 2  0.0 0.9 0.0", "PRESSURE 2  0.0 0.9 0.0"}},
                 "BC.dat: KEYWORD \"PRESSUR\" IS UNKNOWN (RECORD 2, LINE 4); THE KEYWORDS ARE D-POINT, D-PLANE, "
                 "SIM-SUP, SUP-CED, "
                 "F-POINT, M-POINT, D-EFECT, T-COST, T-DISK, T-LINR, EACH ALSO CAPITALISED OR IN LOWER CASE"},
        // A prescribed temperature, potential or moisture once ended in a
        // warning that it found no node, and the run went on without it.
        BadInput{"TemperatureOnAPlane",
                 "beam_taylor",
                 {{"BC.dat", "F-POINT 2  0.0 0.9 0.0   0.0 0.0 -100.0", "T-PLANE 2  0.0 1.0 0.0 -0.9   20.0"}},
                 "BC.dat: T-PLANE IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4): IT ACTS ON TEMPERATURE UNKNOWNS, "
                 "WHICH NO "
                 "ANALYSIS HAS; A TEMPERATURE FIELD FOR THERMAL STRESSES IS GIVEN BY T-COST, T-LINR OR T-DISK "
                 "(ANALYSES 167 AND 199)"},
        // The stop for a temperature at a point once advised a T-PLANE record,
        // which no analysis applies either.
        BadInput{"TemperatureAtAPoint",
                 "beam_taylor",
                 {{"BC.dat", "F-POINT 2  0.0 0.9 0.0   0.0 0.0 -100.0", "T-POINT 2  0.0 0.9 0.0   20.0"}},
                 "BC.dat: T-POINT IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4): IT ACTS ON TEMPERATURE UNKNOWNS, "
                 "WHICH NO "
                 "ANALYSIS HAS; A TEMPERATURE FIELD FOR THERMAL STRESSES IS GIVEN BY T-COST, T-LINR OR T-DISK"},
        BadInput{
            "PotentialOnAPlane",
            "beam_taylor",
            {analysis(103), {"BC.dat", "F-POINT 2  0.0 0.9 0.0   0.0 0.0 -100.0", "v-plane 2  0.0 1.0 0.0 -0.9   5.0"}},
            "BC.dat: V-PLANE IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4): IT ACTS ON ELECTRIC-POTENTIAL "
            "UNKNOWNS, "
            "WHICH NO ANALYSIS HAS"},
        BadInput{
            "MoistureOnAPlane",
            "beam_taylor",
            {analysis(199), {"BC.dat", "F-POINT 2  0.0 0.9 0.0   0.0 0.0 -100.0", "H-PLANE 2  0.0 1.0 0.0 -0.9   0.3"}},
            "BC.dat: H-PLANE IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4): IT ACTS ON MOISTURE UNKNOWNS, WHICH NO "
            "ANALYSIS HAS"},
        // A lone misspelt probe-point line once warned, and the rest of its
        // line was read as further records: the KMAT record went unread.
        BadInput{"MisspeltProbePoint",
                 "beam_taylor",
                 {{"POSTPROCESSING.dat", "", "3\nKEYWORD VALUES\nPONT\nPNT  1 0.0 0.9 0.0\nKMAT\n"}},
                 "POSTPROCESSING.dat: KEYWORD \"PONT\" IS UNKNOWN (RECORD 1, LINE 3); THE KEYWORDS ARE PARA, GMSH, PNT "
                 "(EACH ALSO "
                 "CAPITALISED OR IN LOWER CASE), KMAT, MMAT, DMAT, FRCE, UNKN, ENRG (UPPER CASE ONLY)"},
        // Any frame but GLB and LOC once gave the element axes without a word.
        BadInput{"ResultMeshInGlobalSpelledOut",
                 "beam_taylor",
                 {{"POSTPROCESSING.dat", "PARA 8 GLB 2 6 2", "PARA 8 GLOBAL 2 6 2"}},
                 "PARA VALUES (RECORD 1): POSTPROCESSING.dat: FRAME \"GLOBAL\" IS UNKNOWN (LINE 3); THE FRAMES ARE GLB "
                 "(GLOBAL AXES) AND LOC (ELEMENT AXES), EACH ALSO CAPITALISED OR IN LOWER CASE; ONLY THE FIRST FOUR "
                 "CHARACTERS COUNT"},
        BadInput{"MisspeltVersor",
                 "beam_taylor",
                 {{"VERSORS.dat", "VERSOR 1 0.0 0.0 1.0", "VECTOR 1 0.0 0.0 1.0"}},
                 "VERSORS.dat: KEYWORD \"VECTOR\" IS UNKNOWN (RECORD 1, LINE 3); THE KEYWORD IS VERSOR, ALSO "
                 "CAPITALISED OR IN "
                 "LOWER CASE"},
        // A misspelt load record once warned and took the next record's
        // keyword from its own line: the STEP record after it was lost.
        BadInput{"MisspeltLoadRecord",
                 "beam_taylor",
                 {analysis(104),
                  {"TIME_RESP.dat", "1            n_timeload\nSTEP 0.0 1.0",
                   "2            n_timeload\nSTEX 0.0 1.0\nSTEP 0.0 1.0"}},
                 "TIME_RESP.dat: KEYWORD \"STEX\" IS UNKNOWN (LOAD RECORD 1, LINE 6); THE KEYWORDS ARE STEP, RAMP, "
                 "IMPU, SINU, "
                 "EACH ALSO IN LOWER CASE"},
        BadInput{"MisspeltRotorLoadRecord",
                 "beam_taylor",
                 {analysis(117), {"TIME_RESP_ROT.dat", "SINU 0.0 628.3 1.0", "SINE 0.0 628.3 1.0"}},
                 "TIME_RESP_ROT.dat: KEYWORD \"SINE\" IS UNKNOWN (LOAD RECORD 1, LINE 7); THE KEYWORDS ARE STEP, RAMP, "
                 "IMPU, "
                 "SINU, EACH ALSO IN LOWER CASE"},
        // Once the run ended with a zero solution and exit status 0.
        BadInput{"ForceOnAPlane",
                 "beam_taylor",
                 {{"BC.dat", "F-POINT 2  0.0 0.9 0.0", "F-PLANE 2  0.0 1.0 0.0 -0.9"}},
                 "BC.dat: F-PLANE IS NOT APPLIED BY ANY ANALYSIS (RECORD 2, LINE 4); USE F-POINT RECORDS AT THE NODES "
                 "OF THE "
                 "PLANE INSTEAD"},
        BadInput{"UnknownSupportKeyword",
                 "beam_taylor",
                 {{"BC_CED.dat", "", "1\nKEYWORD\nK-SUPCED 1  0.0 0.9 0.0  1e7 0 0  0 1e7 0  0 0 1e7\n"}},
                 "BC_CED.dat: KEYWORD \"K-SUPCE\" IS UNKNOWN (RECORD 1, LINE 3); THE KEYWORDS ARE KSUPCED AND DSUPCED"},
        // A shaft pinned at one end and carried on a bearing at the other
        // once stopped in the prestress solve as a mechanism: the analysis
        // took the bearing's damping and left its stiffness out.
        BadInput{"RotorBearingStiffnessOfTheSupportFile",
                 "rotor_cantilever",
                 {{"BC.dat", "", "1\nKEYWORD LABEL VALUES\nSIM-SUP 1  0.0 0.0 0.0   0 0 0\n"},
                  {"BC_CED.dat", "",
                   "2\nKEYWORD LABEL X Y Z K11 ... K33\n"
                   "KSUPCED 1  0.0 0.9 0.0   1.0E7 0.0 0.0  0.0 1.0E7 0.0  0.0 0.0 1.0E7\n"
                   "DSUPCED 2  0.0 0.9 0.0   1.0E2 0.0 0.0  0.0 1.0E2 0.0  0.0 0.0 1.0E2\n"}},
                 "BC_CED.dat: ANALYSIS 165 DOES NOT APPLY THE BEARING STIFFNESS OF KSUPCED (RECORD 1): GIVE IT AS A "
                 "SUP-CED RECORD OF BC.dat AT THE SAME POINT"},
        // Analyses that take no bearing record once ran without the bearings
        // and ended with exit status 0.
        BadInput{"BearingsInTheStaticAnalysis",
                 "beam_taylor",
                 {analysis(101), bearing_file({kSpring, kDamper})},
                 "BC_CED.dat: ANALYSIS 101" + kBothDropped},
        BadInput{"BearingStiffnessInFreeVibration",
                 "beam_taylor",
                 {analysis(103), bearing_file({kSpring})},
                 "BC_CED.dat: ANALYSIS 103" + kStiffnessDropped},
        BadInput{"BearingDampingInTheTimeResponse",
                 "beam_taylor",
                 {analysis(104), bearing_file({kDamper})},
                 "BC_CED.dat: ANALYSIS 104" + kDampingDropped},
        // Counted past ten records.
        BadInput{"ManyBearingsInTheUndampedFrequencyResponse",
                 "beam_taylor",
                 {analysis(106), bearing_file({kSpring, kSpring, kSpring, kSpring, kSpring, kSpring, kSpring, kSpring,
                                               kSpring, kSpring, kSpring, kDamper, kDamper})},
                 "BC_CED.dat: ANALYSIS 106 DOES NOT APPLY THE BEARING STIFFNESS OF KSUPCED (RECORDS 1, 2, 3, 4, 5, 6, "
                 "7, 8, 9, 10 AND 1 MORE) NOR THE BEARING DAMPING OF DSUPCED (RECORDS 12, 13): GIVE THE STIFFNESS AS "
                 "SUP-CED RECORDS OF BC.dat AT THE SAME POINT; THE ANALYSIS HAS NO BEARING DAMPING (107, 109, 117 AND "
                 "165 APPLY IT): REMOVE THE DSUPCED RECORDS"},
        BadInput{"BearingsInTheBladeSpinUp",
                 "beam_taylor",
                 {analysis(118), bearing_file({kSpring, kDamper})},
                 "BC_CED.dat: ANALYSIS 118" + kBothDropped},
        BadInput{"BearingDampingInTheRotaryWing",
                 "beam_taylor",
                 {analysis(166), bearing_file({kDamper})},
                 "BC_CED.dat: ANALYSIS 166" + kDampingDropped},
        BadInput{"BearingStiffnessInThermalPrestressModes",
                 "beam_simply_supported",
                 {bearing_file({kSpring})},
                 "BC_CED.dat: ANALYSIS 167" + kStiffnessDropped},
        BadInput{"BearingsInTheThermalStatics",
                 "taylor_bar_thermal",
                 {bearing_file({kDamper, kSpring})},
                 "BC_CED.dat: ANALYSIS 199 DOES NOT APPLY THE BEARING STIFFNESS OF KSUPCED (RECORD 2) NOR THE BEARING "
                 "DAMPING OF DSUPCED (RECORD 1)"},
        BadInput{"BearingsInTheAeroelasticModes",
                 "beam_taylor",
                 {analysis(503), bearing_file({kSpring, kDamper})},
                 "BC_CED.dat: ANALYSIS 503" + kBothDropped},
        BadInput{"BearingDampingOnTheNewtonPath",
                 "nl_cantilever",
                 {method(3), bearing_file({kDamper})},
                 "BC_CED.dat: ANALYSIS 108 BY THE NEWTON METHOD (SOLVTEC 3)" + kDampingDropped},
        BadInput{"BearingsOnTheArcLengthPath",
                 "nl_cantilever",
                 {bearing_file({kSpring, kDamper})},
                 "BC_CED.dat: ANALYSIS 108 BY THE ARC-LENGTH METHOD (SOLVTEC 4)" + kBothDropped},
        BadInput{"BearingStiffnessOfTheRotatingBlade",
                 "nl_cantilever",
                 {method(5), bearing_file({kSpring})},
                 "BC_CED.dat: ANALYSIS 108 BY THE ROTATING-BLADE METHOD (SOLVTEC 5)" + kStiffnessDropped},
        // The secant method takes the damping (into the mass of its
        // vibration about each state) and left the stiffness out.
        BadInput{"HalfABearingInTheSecantMethod",
                 "nl_cantilever",
                 {method(1), bearing_file({kSpring, kDamper})},
                 "BC_CED.dat: ANALYSIS 108 BY THE SECANT METHOD (SOLVTEC 1)" + kStiffnessDropped}),
    test_name);

// A dump request that the analysis has no step to write is named in a
// warning at the end of the run; the dumps it writes come without one.
TEST(InputThatWouldBeIgnoredStops, DumpsTheAnalysisDoesNotWriteAreNamedInAWarning) {
    struct Case {
        int analysis;
        const char* dumps;             ///< records added to POSTPROCESSING.dat
        std::vector<std::string> work; ///< files of WORK the run writes
        std::vector<std::string> unwritten;
    };
    const Case cases[] = {
        {101, "KMAT\nFRCE\nUNKN\n", {"FORCES.dat", "K_MAT.dat", "UNKNOWN.dat"}, {}},
        {101, "KMAT\nMMAT\n", {"K_MAT.dat"}, {"MMAT"}},
        {103, "KMAT\nMMAT\nFRCE\n", {"ARPACK_SOLVER_INFO.dat", "K_MAT.dat", "M_MAT.dat"}, {"FRCE"}},
        {104, "KMAT\nUNKN\n", {}, {"KMAT", "UNKN"}},
        {106, "MMAT\n", {}, {"MMAT"}},
        // The energy request of a kept request list: no analysis writes it.
        {101, "ENRG\nKMAT\n", {"K_MAT.dat"}, {"ENRG"}},
        {103, "ENRG\n", {"ARPACK_SOLVER_INFO.dat"}, {"ENRG"}},
    };
    for (const auto& c : cases) {
        const std::string records = std::string("PNT  1 0.0 0.9 0.0\n") + c.dumps;
        const int count = 2 + static_cast<int>(std::count(records.begin(), records.end(), '\n')) - 1;
        CaseRun run("beam_taylor", {analysis(c.analysis),
                                    {"POSTPROCESSING.dat", "2\n", std::to_string(count) + "\n"},
                                    {"POSTPROCESSING.dat", "PNT  1 0.0 0.9 0.0\n", records}});
        ASSERT_EQ(run.missing(), "");
        ASSERT_EQ(run.result().status, 0) << run.result().console;
        std::vector<std::string> work;
        for (const auto& e : fs::directory_iterator(run.path() / "WORK")) work.push_back(e.path().filename().string());
        std::sort(work.begin(), work.end());
        EXPECT_EQ(work, c.work) << c.analysis << " " << c.dumps;
        const std::string warnings = zuno::test::read_file(run.path() / "REPORT" / "WARNING_file.dat");
        for (const char* key : {"KMAT", "MMAT", "DMAT", "FRCE", "UNKN", "ENRG"}) {
            const std::string warning = std::string("WARNING: THE ") + key +
                                        " REQUEST OF POSTPROCESSING.dat IS NOT WRITTEN: ANALYSIS " +
                                        std::to_string(c.analysis) + " HAS NO OUTPUT STEP THAT WRITES IT";
            const bool expected = std::find(c.unwritten.begin(), c.unwritten.end(), key) != c.unwritten.end();
            EXPECT_EQ(warnings.find(warning) != std::string::npos, expected) << warnings;
        }
    }
}

// ---------------------------------------------------------------------------
// Silent fallbacks: a folder name the program would cut stops, naming the limit.
// ---------------------------------------------------------------------------

class FallbacksStop : public ::testing::TestWithParam<BadInput> {};
TEST_P(FallbacksStop, WithExitStatusOne) { expect_clean_stop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(BadInput, FallbacksStop,
                         ::testing::Values(BadInput{"InputFolderNameBeyondTheLimit",
                                                    "beam_taylor",
                                                    {},
                                                    "PATH_input.dat: THE INPUT FOLDER NAME IS LONGER THAN THE 200 "
                                                    "CHARACTERS THE PROGRAM KEEPS",
                                                    [](const fs::path& dir) {
                                                        const std::string deep = std::string(200, 'd');
                                                        fs::create_directories(dir / deep);
                                                        fs::rename(dir / "input", dir / deep / "input");
                                                        zuno::test::write_file(dir / "PATH_input.dat",
                                                                               deep + "/input\n");
                                                    }}),
                         test_name);

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Plate orientation: neighbours numbered in opposite senses stop at
// preprocessing; a mesh numbered clockwise throughout gives what the same
// mesh numbered counter-clockwise gives.
// ---------------------------------------------------------------------------

const char* kCcw1 = "Q9  1   1  2  3  8 13 12 11  6  7";
const char* kCcw2 = "Q9  2   3  4  5 10 15 14 13  8  9";
const char* kCw1 = "Q9  1   1  6 11 12 13  8  3  2  7";
const char* kCw2 = "Q9  2   3  8 13 14 15 10  5  4  9";

class PlateOrientationStops : public ::testing::TestWithParam<BadInput> {};
TEST_P(PlateOrientationStops, WithExitStatusOne) { expect_clean_stop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    BadInput, PlateOrientationStops,
    ::testing::Values(BadInput{"SecondElementClockwise",
                               "plate_q9",
                               {{"CONNECTIVITY.dat", kCcw2, kCw2}},
                               "ELEMENT 2 (ROW 2 OF CONNECTIVITY.dat): ITS NODES RUN THE OTHER WAY ROUND FROM THOSE OF "
                               "ITS NEIGHBOUR ELEMENT 1 (BOTH GO FROM NODE 3 TO NODE 13 ALONG THEIR SHARED EDGE)"},
                      BadInput{"FirstElementClockwise",
                               "plate_q9",
                               {{"CONNECTIVITY.dat", kCcw1, kCw1}},
                               "ELEMENT 2 (ROW 2 OF CONNECTIVITY.dat): ITS NODES RUN THE OTHER WAY ROUND FROM THOSE OF "
                               "ITS NEIGHBOUR ELEMENT 1 (BOTH GO FROM NODE 13 TO NODE 3 ALONG THEIR SHARED EDGE)"}),
    test_name);

/// U_Z of the tip probe point of the plate case with `edits`.
double plate_tip_deflection(std::vector<Edit> edits) {
    edits.push_back({"ANALYSIS.dat", "MITC\nNONE\n", "NONE\nNONE\n"});
    CaseRun run("plate_q9", edits);
    EXPECT_EQ(run.result().status, 0) << run.result().console;
    const auto lines = zuno::test::read_lines(run.path() / "STATIC" / "POST_POINT.dat");
    if (lines.size() < 2) return 0.0;
    std::istringstream row(lines[1]);
    double v[13] = {};
    for (double& x : v) row >> x;
    return v[12];
}

TEST(PlateOrientation, AllClockwiseGivesTheDeflectionOfAllCounterClockwise) {
    const double ccw = plate_tip_deflection({});
    const double cw = plate_tip_deflection({{"CONNECTIVITY.dat", kCcw1, kCw1}, {"CONNECTIVITY.dat", kCcw2, kCw2}});
    EXPECT_LT(ccw, 0.0);
    EXPECT_NEAR(cw, ccw, 1e-12 * std::fabs(ccw));
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// Aerodynamic records of analysis 503: a record that names no element or
// section element of the model, or holds a value that is no number, stops
// at input naming AERO.dat and the record; so does a count beyond the file.
// ---------------------------------------------------------------------------

/// Analysis 503 with AERO.dat holding `count` and `records` below its header line.
std::vector<Edit> aero_records(const std::string& count, const std::string& records) {
    return {analysis(503), {"AERO.dat", "", count + "\nELEMENT SUB-ELEMENT FLAG C1 C2 C3 C4\n" + records}};
}

class AerodynamicRecordsStop : public ::testing::TestWithParam<BadInput> {};
TEST_P(AerodynamicRecordsStop, WithExitStatusOne) { expect_clean_stop(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    BadInput, AerodynamicRecordsStop,
    ::testing::Values(
        BadInput{"UnknownElement", "beam_taylor", aero_records("1", "4 1 1 1.0 0.0 1.0 0.0\n"),
                 "AERO.dat: ELEMENT 4 OUTSIDE 1 TO 3 (RECORD 1, LINE 3)"},
        BadInput{"SubElementOutOfRange", "beam_taylor",
                 aero_records("2", "1 1 1 1.0 0.0 1.0 0.0\n2 2 1 1.0 0.0 1.0 0.0\n"),
                 "AERO.dat: SUB-ELEMENT 2 OUTSIDE 1 TO 1, THE SECTION ELEMENTS OF ELEMENT 2 (RECORD 2, LINE 4)"},
        BadInput{"NonNumericCoefficient", "beam_taylor", aero_records("1", "1 1 1 1.0 0.0 x 0.0\n"),
                 "AERO.dat: C3 \"x\" IS NOT A NUMBER (RECORD 1, LINE 3)"},
        BadInput{"CountLargerThanTheFile", "beam_taylor", aero_records("5", "1 1 1 1.0 0.0 1.0 0.0\n"),
                 "AERO.dat: N. AERO RECORDS 5 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD"},
        BadInput{"PlateElement", "plate_q9", aero_records("1", "2 1 1 1.0 0.0 1.0 0.0\n"),
                 "AERO.dat: ELEMENT 2 IS A PLATE: PLATES TAKE NO AERODYNAMIC TERMS (RECORD 1, LINE 3)"}),
    test_name);

// Coefficients whose terms swamp the structure beyond what double precision
// resolves once gave a misleading stop (the stiffness "not constrained", a
// failed factorisation) or ended with exit status 0, modes of 0 Hz and
// residuals of Infinity; a coefficient in scale, however large, still runs.
TEST(AerodynamicRecordsStop, CoefficientsThatSwampTheStructureStopNamingTheRecord) {
    struct Case {
        const char* coefficient;
        const char* printed; ///< as the stop prints it
        const char* swamped; ///< "" when the run goes on
    };
    const Case cases[] = {
        {"1e6", "", ""},
        {"1e20", "", ""},
        {"1e24", "1E+24", "DAMPING"},
        {"1e150", "1E+150", "STIFFNESS"},
        {"1e200", "1E+200", "STIFFNESS"},
        {"1e308", "1E+308", "STIFFNESS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coefficient);
        const std::string value = c.coefficient;
        CaseRun run("beam_taylor",
                    aero_records("2", "1 1 1 1.0 0.0 1.0 0.0\n2 1 1 " + value + " 0.0 " + value + " 0.0\n"));
        ASSERT_EQ(run.missing(), "");
        const auto& r = run.result();
        EXPECT_FALSE(zuno::test::sanitizer_report(r.console)) << r.console;
        if (std::string(c.swamped).empty()) {
            EXPECT_EQ(r.status, 0) << r.console;
            EXPECT_EQ(r.out.find("RELATIVE RESIDUAL"), std::string::npos) << r.out;
            const std::string info = zuno::test::read_file(run.path() / "WORK" / "ARPACK_SOLVER_INFO.dat");
            EXPECT_EQ(info.find("Infinity"), std::string::npos) << info;
            EXPECT_EQ(info.find("NaN"), std::string::npos) << info;
            continue;
        }
        const std::string head = " ERROR IN PROCEDURE_503: THE AERODYNAMIC TERMS SWAMP THE STRUCTURE BEYOND WHAT "
                                 "DOUBLE PRECISION RESOLVES: AT UNKNOWN ";
        const std::string kind = std::string(" THE AERODYNAMIC ") + c.swamped + " TIMES q, ";
        const std::string tail = std::string(", THE LARGEST COEFFICIENT OF AERO.dat IS C1 = ") + c.printed +
                                 " (RECORD 2): SCALE THE COEFFICIENTS OF AERO.dat DOWN";
        EXPECT_EQ(r.status, 1) << r.console;
        for (const std::string& part : {head, kind, tail}) {
            EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
            EXPECT_NE(r.error.find(part), std::string::npos) << r.error;
        }
        EXPECT_EQ(r.out.find(head), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(run.path() / "DYNAMIC" / "AERO_EIGENVALUES.dat"));
    }
}

/// What a run left in a child process of its own, whose only child is that run.
struct ChildRun {
    long peak_kb = -1;  ///< the largest resident memory of the run, in kilobytes
    bool clean = false; ///< no failed expectation in the child
};

/// Runs `run` in a child process and returns the largest resident memory of
/// the program it ran and whether its expectations held.
ChildRun in_a_child(const std::function<void()>& run) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        run();
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        const long kb = usage.ru_maxrss;
        const bool sent = ::write(fds[1], &kb, sizeof kb) == static_cast<ssize_t>(sizeof kb);
        ::_exit(sent && !::testing::Test::HasFailure() ? 0 : 1);
    }
    ::close(fds[1]);
    ChildRun child;
    if (pid < 0 || ::read(fds[0], &child.peak_kb, sizeof child.peak_kb) != static_cast<ssize_t>(sizeof(long)))
        child.peak_kb = -1;
    ::close(fds[0]);
    int status = -1;
    if (pid > 0) ::waitpid(pid, &status, 0);
    child.clean = pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return child;
}

// A line of digits without end once took about four times its length in
// memory before AERO.dat stopped (a line of 1 GiB: "OUT OF MEMORY" naming no
// file under a cap of 3 GiB): the load stops at the bound of a line, naming
// the file and the line, and the memory of the run stays that of a short
// file's stop.
TEST(AerodynamicRecordsStop, ALineOfDigitsWithoutEndStopsAtTheBoundOfALine) {
    const std::string digits(32u << 20, '1');
    const BadInput cases[] = {
        {"ShortLine", "beam_taylor", aero_records("1", "1 1 1 1.0 0.0 x 0.0\n"),
         "AERO.dat: C3 \"x\" IS NOT A NUMBER (RECORD 1, LINE 3)"},
        {"LineOfDigits", "beam_taylor", aero_records("1", "1 1 1 " + digits + "\n"),
         "INPUT ERROR in file input/AERO.dat: LINE 3 IS LONGER THAN 1048576 CHARACTERS, MORE THAN ANY RECORD OF AN "
         "INPUT FILE HOLDS"}};
    ChildRun runs[2];
    for (int k = 0; k < 2; ++k) {
        runs[k] = in_a_child([&] { expect_clean_stop(cases[k]); });
        EXPECT_TRUE(runs[k].clean) << cases[k].name << ": see the failures of the child above";
        ASSERT_GT(runs[k].peak_kb, 0) << cases[k].name;
    }
    EXPECT_LT(runs[1].peak_kb, runs[0].peak_kb + 8 * 1024)
        << "kilobytes: " << runs[1].peak_kb << " against " << runs[0].peak_kb;
}

} // namespace
