// The console: progress on one stream, the diagnosis of a stop on the other,
// every line handed on as soon as it ends, warnings after the line of a
// pending label, and the lines of a long loop at every tenth of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/progress.hpp"
#include "support/stop.hpp"
#include "support/units.hpp"
#include "test_util.hpp"

namespace {

namespace console = zuno::console;

/// A stream buffer that keeps, at every flush, the text received so far:
/// what a pipe or a log file would hold at that moment.
class FlushLog : public std::stringbuf {
public:
    std::vector<std::string> seen;

protected:
    int sync() override {
        seen.push_back(str());
        return 0;
    }
};

/// Output and error streams captured apart, restored at the end of the test.
struct SplitConsole {
    std::ostringstream out, err;
    SplitConsole() {
        console::redirect(&out);
        console::redirect_error(&err);
    }
    ~SplitConsole() { console::redirect(nullptr); }
};

TEST(Console, EveryLineAndOpenLabelReachesTheStreamAtOnce) {
    FlushLog log;
    std::ostream os(&log);
    console::redirect(&os);
    console::line(" RUN STARTED AT : now");
    console::put("--> SOLUTION COMPUTATION:          ");
    console::line("OK");
    console::redirect(nullptr);
    // The state of the stream after each call, not only at the end.
    ASSERT_GE(log.seen.size(), 3u);
    EXPECT_EQ(log.seen[0], " RUN STARTED AT : now\n");
    EXPECT_EQ(log.seen[1], " RUN STARTED AT : now\n--> SOLUTION COMPUTATION:          ");
    EXPECT_EQ(log.seen[2], " RUN STARTED AT : now\n--> SOLUTION COMPUTATION:          OK\n");
}

TEST(Console, WarningsFollowTheLineOfTheirLabel) {
    SplitConsole c;
    console::warning("WARNING: BEFORE ANY LABEL");
    console::line();
    console::put("--> BC APPLICATION:                ");
    console::warning("WARNING: BC NUMBER:   2 HAS NOT BEEN PLACED");
    console::warning("WARNING: SECOND");
    console::line("OK");
    console::line("     --> DOF :       180");
    EXPECT_EQ(c.out.str(), "WARNING: BEFORE ANY LABEL\n\n--> BC APPLICATION:                OK\n"
                           "WARNING: BC NUMBER:   2 HAS NOT BEEN PLACED\nWARNING: SECOND\n     --> DOF :       180\n");
    EXPECT_EQ(c.err.str(), "");
}

TEST(Console, ProgressLinesEndTheOpenLabelAndOkComesOnItsOwnLine) {
    SplitConsole c;
    console::line();
    console::put("--> SOLUTION COMPUTATION:          ");
    console::progress("     --> STEP 1 OF 2");
    console::progress("     --> STEP 2 OF 2");
    console::line("OK");
    EXPECT_EQ(c.out.str(), "\n--> SOLUTION COMPUTATION:          \n     --> STEP 1 OF 2\n     --> STEP 2 OF 2\nOK\n");
}

TEST(Console, AStopWritesItsDiagnosisOnTheErrorStreamOnly) {
    struct Case {
        bool label_open;
        const char* out;
        const char* err;
    };
    // An open label is ended on the output stream; otherwise the block's
    // empty line belongs to the error stream.
    const Case cases[] = {
        {true, "--> K UU MATRIX EVALUATION:        \n", " ERROR IN TRANSFER_MTR\n"},
        {false, "", " ERROR IN TRANSFER_MTR\n"},
    };
    for (const Case& k : cases) {
        SplitConsole c;
        if (k.label_open) console::put("--> K UU MATRIX EVALUATION:        ");
        EXPECT_THROW(zuno::stop_with_message(" ERROR IN TRANSFER_MTR"), zuno::RunStop);
        EXPECT_EQ(c.out.str(), k.out) << k.label_open;
        EXPECT_EQ(c.err.str(), k.err) << k.label_open;
    }
    for (const Case& k : cases) {
        SplitConsole c;
        if (k.label_open) console::put("--> K UU MATRIX EVALUATION:        ");
        console::error_start();
        console::error_line("  ***************  ERROR  ***************");
        EXPECT_EQ(c.out.str(), k.out) << k.label_open;
        EXPECT_EQ(c.err.str(), std::string(k.label_open ? "" : "\n") + "  ***************  ERROR  ***************\n");
    }
}

TEST(LoopProgress, ALineAtTheFirstStepAndAtEveryTenthOfTheLoop) {
    struct Case {
        int64_t total;
        std::vector<int64_t> steps;
    };
    const Case cases[] = {
        {0, {}},
        {1, {1}},
        {4, {1, 2, 3, 4}},
        {10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {17, {1, 2, 4, 6, 7, 9, 11, 12, 14, 16, 17}},
        {100, {1, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {1001, {1, 101, 201, 301, 401, 501, 601, 701, 801, 901, 1001}},
        {2147483647, {1, 214748365, 429496730, 644245095, 858993459, 1073741824, 1288490189, 1503238553, 1717986918,
                      1932735283, 2147483647}},
    };
    for (const Case& c : cases) {
        const zuno::LoopProgress p("STEP", c.total);
        if (c.total <= 1001) {
            std::vector<int64_t> due;
            for (int64_t k = -1; k <= c.total + 1; ++k) {
                if (p.due(k)) due.push_back(k);
            }
            EXPECT_EQ(due, c.steps) << c.total;
            continue;
        }
        // A loop too long to walk: its due steps, and their neighbours not.
        for (int64_t k : c.steps) {
            EXPECT_TRUE(p.due(k)) << c.total << " step " << k;
            for (int64_t n : {k - 1, k + 1}) {
                if (std::find(c.steps.begin(), c.steps.end(), n) == c.steps.end()) {
                    EXPECT_FALSE(p.due(n)) << c.total << " step " << n;
                }
            }
        }
    }
}

TEST(LoopProgress, TheLineNamesStepTotalValueAndSeconds) {
    const zuno::LoopProgress p("SPEED", 56);
    const std::string t = p.text(7, "SPIN SPEED (rad/s)    60.000");
    EXPECT_EQ(zuno::test::without_elapsed(t), "     --> SPEED  7 OF 56:  SPIN SPEED (rad/s)    60.000  ELAPSED (s)*");
    // The seconds: a 10-character field with two decimals, never negative.
    const std::string seconds = t.substr(t.size() - 10);
    EXPECT_EQ(seconds.size(), 10u);
    EXPECT_GE(std::stod(seconds), 0.0);
    EXPECT_EQ(seconds.substr(seconds.size() - 3, 1), ".");
}

} // namespace
