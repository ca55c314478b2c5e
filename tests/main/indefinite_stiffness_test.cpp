// A stiffness that is not positive definite, as the real program meets it:
// a spring of negative stiffness makes it indefinite, a missing constraint
// singular. Each path of the Cholesky factorisation, in core and out of
// core, says which it was: a negative pivot (a failed factorisation of an
// indefinite matrix, naming the unknowns where it can) or a mechanism.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "main/run_case.hpp"
#include "scoped_env.hpp"

namespace {

using zuno::test::CaseRun;

struct Case {
    const char* name;
    const char* spring; ///< stiffness of the SUP-CED spring at the loaded corner; nullptr: no support at all
    bool out_of_core;
    const char* says;    ///< the first line of the diagnosis starts so after " ERROR IN LIN_SOL_REAL_PARDISO: "
    bool names_unknowns; ///< the unknowns of the corner node follow
};

const Case kCases[] = {
    // Larger than the elements' stiffness: the diagonal entries themselves go below zero.
    {"NegativeDiagonalInCore", "-1e12", false, "THE FACTORISATION OF THE STIFFNESS MATRIX FAILED AT A NEGATIVE PIVOT",
     true},
    {"NegativeDiagonalOutOfCore", "-1e12", true, "THE FACTORISATION OF THE STIFFNESS MATRIX FAILED AT A NEGATIVE PIVOT",
     true},
    // Smaller: every diagonal entry is positive, a pivot is not.
    {"IndefiniteInCore", "-1e10", false, "THE FACTORISATION OF THE STIFFNESS MATRIX FAILED AT A NEGATIVE PIVOT", true},
    {"IndefiniteOutOfCore", "-1e10", true, "THE FACTORISATION OF THE STIFFNESS MATRIX FAILED AT A NEGATIVE PIVOT",
     false},
    {"MechanismInCore", nullptr, false, "THE STIFFNESS MATRIX IS SINGULAR: THE MODEL IS NOT CONSTRAINED", true},
    {"MechanismOutOfCore", nullptr, true, "THE STIFFNESS MATRIX IS SINGULAR: THE MODEL IS NOT CONSTRAINED", true},
};

class IndefiniteStiffness : public ::testing::TestWithParam<Case> {};

TEST_P(IndefiniteStiffness, StopsSayingWhetherThePivotWasNegativeOrTheModelAMechanism) {
    const Case& c = GetParam();
    const std::string k = c.spring ? c.spring : "";
    const std::string bc = c.spring ? "3\nKEYWORD LABEL VALUES\nD-PLANE 1  1.0 0.0 0.0 0.0   0 0 0\n"
                                      "F-POINT 2  2.0 1.0 1.0   0.0 0.0 -1.0\nSUP-CED 3  2.0 1.0 1.0   " +
                                          k + " 0 0  0 " + k + " 0  0 0 " + k + "\n"
                                    : "1\nKEYWORD LABEL VALUES\nF-POINT 2  2.0 1.0 1.0   0.0 0.0 -1.0\n";
    const zuno::test::ScopedEnv budget("ZUNO_MEMORY_BUDGET",
                                       c.out_of_core ? std::optional<std::string>("1") : std::nullopt);
    const CaseRun run("solid_h8", {{"BC.dat", "", bc}});
    const auto& r = run.result();
    ASSERT_EQ(r.status, 1) << r.console;
    const std::string head = " ERROR IN LIN_SOL_REAL_PARDISO: " + std::string(c.says);
    const std::size_t at = r.err.find(head);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.error.find(head), std::string::npos) << r.error;
    // The two kinds never meet in one diagnosis.
    const bool negative = std::string(c.says).find("NEGATIVE PIVOT") != std::string::npos;
    EXPECT_EQ(r.err.find(negative ? "RIGID-BODY" : "NEGATIVE PIVOT"), std::string::npos) << r.err;
    // The unknowns named are those of the corner node (12) where the spring is.
    std::istringstream lines(r.err.substr(at));
    std::string line;
    int named = 0;
    while (std::getline(lines, line))
        if (line.rfind(" UNKNOWN ", 0) == 0) {
            ++named;
            if (c.spring) {
                EXPECT_NE(line.find("(NODE 12 AT X, Y, Z ="), std::string::npos) << line;
            }
        }
    if (c.names_unknowns) {
        EXPECT_GT(named, 0) << r.err;
    } else {
        EXPECT_EQ(named, 0) << r.err;
        EXPECT_NE(r.err.find("THE FACTORISATION OUT OF CORE COUNTS ITS NEGATIVE PIVOTS BUT NAMES NO UNKNOWN"),
                  std::string::npos)
            << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, IndefiniteStiffness, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
