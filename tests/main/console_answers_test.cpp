// Console answers given through a pipe, as a script gives them: the program
// echoes every answer it takes, so that a log of standard output shows which
// reference frame and formulation ran and that the pause of 503 was passed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/run_case.hpp"

namespace {

using zuno::test::CaseRun;

struct PipedAnswers {
    const char* name;
    const char* base; ///< folder under tests/cases
    int analysis;
    const char* answers;            ///< what the pipe delivers
    std::vector<std::string> shown; ///< console texts, in this order
};

class ConsoleAnswersFromAPipe : public ::testing::TestWithParam<PipedAnswers> {};

TEST_P(ConsoleAnswersFromAPipe, AreEchoedAfterTheirQuestion) {
    const PipedAnswers& c = GetParam();
    CaseRun run(c.base, {zuno::test::analysis_edit(c.base, c.analysis)}, {}, 120, c.answers);
    ASSERT_EQ(run.missing(), "");
    const auto& r = run.result();
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.out.find("NO CONSOLE INPUT"), std::string::npos) << r.out;
    std::size_t at = 0;
    for (const std::string& s : c.shown) {
        at = r.out.find(s, at);
        ASSERT_NE(at, std::string::npos) << s << "\n" << r.out;
        at += s.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Console, ConsoleAnswersFromAPipe,
    ::testing::Values(
        PipedAnswers{"CampbellTableInTheSecondInertialFormulation",
                     "rotor_cantilever",
                     165,
                     "2\n2\n",
                     {" 2 --> INERTIAL REF. SYST: \n ANSWER 2 TAKEN\n",
                      " 2 --> SECOND INERTIAL FORMULATION: \n ANSWER 2 TAKEN\n"}},
        // An answer that is no option is named, and the one taken after it echoed.
        PipedAnswers{"CampbellTableAfterAnAnswerThatIsNoOption",
                     "rotor_cantilever",
                     165,
                     "7\n2\n1\n",
                     {" 2 --> INERTIAL REF. SYST: \n ANSWER \"7\" IS NOT ONE OF 1, 2: ANSWER AGAIN\n ANSWER 2 TAKEN\n",
                      " 2 --> SECOND INERTIAL FORMULATION: \n ANSWER 1 TAKEN\n"}},
        PipedAnswers{"RotorFrequencyResponseInTheCoRotatingFrame",
                     "beam_taylor",
                     107,
                     "1\n",
                     {" 2 --> INERTIAL REF. SYST: \n ANSWER 1 TAKEN\n"}},
        PipedAnswers{"RotorTimeResponseInTheInertialFrame",
                     "beam_taylor",
                     117,
                     "2\n",
                     {" 2 --> INERTIAL REF. SYST: \n ANSWER 2 TAKEN\n"}},
        PipedAnswers{
            "AeroelasticPause",
            "beam_taylor",
            503,
            "\n",
            {" AERODYNAMIC MATRICES BUILT: PRESS ENTER TO CONTINUE\n CONSOLE LINE READ: THE RUN CONTINUES\n"}}),
    [](const ::testing::TestParamInfo<PipedAnswers>& info) { return std::string(info.param.name); });

} // namespace
