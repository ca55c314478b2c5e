// Inputs the mutation fuzzer of fuzz/ found to crash, hang or trip the
// sanitizers, run through the real program: each must now end either
// normally (exit 0) or with a diagnosis on the console and in the error file
// (exit 1), within seconds and without a sanitizer report.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "main/run_case.hpp"

namespace {

using zuno::test::CaseRun;
using zuno::test::Edit;

struct Found {
    const char* name;
    const char* base; ///< folder under tests/cases
    std::vector<Edit> edits;
    int status; ///< 0 a normal end, 1 a stop
    /// For a stop: text of the console and the error file; for a normal
    /// end: text of the warning file.
    const char* diagnosis;
};

std::string test_name(const ::testing::TestParamInfo<Found>& info) { return info.param.name; }
void PrintTo(const Found& c, std::ostream* os) { *os << c.name; }

class FuzzFindings : public ::testing::TestWithParam<Found> {};

TEST_P(FuzzFindings, EndCleanly) {
    const Found& c = GetParam();
    CaseRun run(c.base, c.edits, {}, 60);
    ASSERT_EQ(run.missing(), "") << "stale case";
    const auto& r = run.result();
    EXPECT_FALSE(zuno::test::sanitizer_report(r.console)) << r.console;
    ASSERT_EQ(r.status, c.status) << r.console;
    if (c.status == 0) {
        EXPECT_NE(r.console.find("TIME REPORT"), std::string::npos) << r.console;
        const std::string warnings = zuno::test::read_file(run.path() / "REPORT" / "WARNING_file.dat");
        EXPECT_NE(warnings.find(c.diagnosis), std::string::npos) << warnings;
    } else {
        EXPECT_NE(r.console.find(c.diagnosis), std::string::npos) << r.console;
        EXPECT_NE(r.error.find(c.diagnosis), std::string::npos) << r.error;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzFindings,
                         ::testing::Values(
                             // A thickness-mesh node whose cell number in the point-load index
                             // overflowed the index's hash.
                             Found{"ThicknessNodeAtMinusTwoToThe31",
                                   "plate_q9",
                                   {{"EXP_MESH_01.dat", "2  0.0  0.0   0.05", "2  -2147483648  0.0   0.05"}},
                                   0,
                                   ""},
                             // A point force 1e20 away: its cell number was beyond every integer.
                             Found{"PointForceBeyondEveryCellNumber",
                                   "beam_lagrange_q9",
                                   {{"BC.dat", "F-POINT 2  0.0 1.0 0.0", "F-POINT 2  99999999999999999999 1.0 0.0"}},
                                   0,
                                   "BC NUMBER:   2     HAS NOT BEEN PLACED"}),
                         test_name);

} // namespace
