// The post-processing driver: dispatch by analysis number, order of the
// work, output steps of the time, frequency and load-step histories, and the
// solution column each called routine sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_freq_resp.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_newmark.hpp"
#include "mod/mod_nonlinear.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/postprocessing.hpp"
#include "test_util.hpp"

namespace {

namespace PP = MOD_POSTPROCESSING;

/// One recorded call: routine and the state it saw.
struct Call {
    std::string what;
    int step = 0;    ///< TIME_STEP_CUR or FREQ_STEP_CUR (0 for others)
    int row = 0;     ///< I_POST_3D
    double u1 = 0.0; ///< UNKNOWNS(1) (or -1 when not allocated)
};
// The log is global because the recording lambdas capture nothing and have no other place to write
// to. Tests that call POST() in a loop clear it before each pass.
std::vector<Call> g_calls;
// Chooses which step counter rec() stores; a test of the frequency branch must set it before
// calling POST().
bool g_freq = false;

void rec(const char* what) {
    // The allocation is tested before the size and the element, so a routine called without a
    // solution is logged with -1 instead of reading an array that is not there.
    const double u = MOD_DATA::UNKNOWNS.allocated() && MOD_DATA::UNKNOWNS.size(1) >= 1 ? MOD_DATA::UNKNOWNS(1) : -1.0;
    g_calls.push_back({what, g_freq ? PP::FREQ_STEP_CUR : PP::TIME_STEP_CUR, PP::I_POST_3D, u});
}

zuno::PostRoutines recorder() {
    // The entries are matched to the members of PostRoutines by position. Their order must follow
    // the declaration there, or calls would be logged under another routine's name.
    return zuno::PostRoutines{[] { rec("KMAT"); },     [] { rec("MMAT"); },          [] { rec("DMAT"); },
                              [] { rec("KSTIFF"); },   [] { rec("FORCE"); },         [] { rec("UNKNOWN"); },
                              [] { rec("MESH"); },     [] { rec("DYNAMIC"); },       [] { rec("BUCKLING"); },
                              [] { rec("POINT"); },    [] { rec("WRITE_POINT"); },   [] { rec("TIME"); },
                              [] { rec("FREQ"); },     [] { rec("FREQ_I"); },        [] { rec("AMPLITUDE"); },
                              [] { rec("POINT_NL"); }, [] { rec("WRITE_POINT_NL"); }, [] { rec("KAST"); },
                              [] { rec("DAST"); }};
}

// Replaces the routines the driver calls by recorders, so a test can run POST() and inspect the
// sequence of calls without real meshes or files.
class PostDriver : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        // The call returns the table that was installed before; TearDown puts it back, since the
        // table outlives the test and later tests may need the real routines.
        old_ = zuno::set_post_routines(recorder());
    }
    void TearDown() override {
        zuno::set_post_routines(old_);
        reset();
    }
    static void reset() {
        g_calls.clear();
        g_freq = false;
        MOD_DATA::reset_model_tables();
        MOD_DATA::reset_run_vectors();
        MOD_POSTPROCESSING::reset();
        // The probe table is released separately, so a test that finds it allocated after POST()
        // knows the driver did it.
        MOD_POSTPROCESSING::PP_VALUES.deallocate();
        MOD_MANAGEMENT::reset();
        MOD_NEWMARK::nstep = 0;
        MOD_NEWMARK::time_post_step = 0;
        MOD_FREQ_RESP::fstep = 0;
        MOD_FREQ_RESP::freq_post_step = 0;
        MOD_NONLINEAR::reset_settings();
        // With all five flags off, no matrix or vector dump is called unless a test asks for it.
        MOD_DATA::KMAT_FLAG = MOD_DATA::MMAT_FLAG = MOD_DATA::DMAT_FLAG = false;
        MOD_DATA::FRCE_FLAG = MOD_DATA::UNKN_FLAG = false;
    }
    /// History of n_dof = 2 rows whose column k holds 100 k in row 1.
    static void history(zuno::Array2<double>& H, int columns, double base = 100.0) {
        H.allocate(2, columns);
        for (int k = 1; k <= columns; ++k) {
            // The value identifies the column: with the default base, 700 in UNKNOWNS(1) means
            // column 7 was loaded. Row 2 is negative, so a mix-up of rows shows too.
            H(1, k) = base * k;
            H(2, k) = -k;
        }
    }
    /// Steps of the calls named `what`, in order.
    static std::vector<int> steps(const std::string& what) {
        std::vector<int> s;
        for (const auto& c : g_calls)
            if (c.what == what) s.push_back(c.step);
        return s;
    }
    static std::vector<std::string> names() {
        std::vector<std::string> s;
        for (const auto& c : g_calls) s.push_back(c.what);
        return s;
    }
    zuno::test::ScratchDir dir_;
    zuno::PostRoutines old_{};
};

using V = std::vector<int>;

TEST(PostSteps, OutputStepsFollowTheStrideAndAlwaysEndAtTheLastTimeStep) {
    struct Case {
        int n, stride;
        V expect;
    };
    // nstep counts intervals, so 10 means 11 states. Stride 3 gives 1, 4, 7, 10 and then the added
    // 11; stride 5 reaches 11 by itself and must not list it twice. A zero stride or a negative
    // nstep gives no steps.
    const Case time_cases[] = {
        {10, 3, {1, 4, 7, 10, 11}},
        {10, 5, {1, 6, 11}},
        {10, 20, {1, 11}},
        {0, 1, {1}},
        {0, 7, {1}},
        {10, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {10, 0, {}},
        {-1, 1, {}},
    };
    for (const auto& c : time_cases)
        EXPECT_EQ(zuno::TIME_OUTPUT_STEPS(c.n, c.stride), c.expect) << "nstep " << c.n << " stride " << c.stride;
    // Frequency and load steps: no final-step rule.
    EXPECT_EQ(zuno::OUTPUT_STEPS(11, 3), (V{1, 4, 7, 10}));
    // The first argument is the number of states here. With stride 5, 11 states end on 11, while
    // 10 states stop at 6 because no last state is added.
    EXPECT_EQ(zuno::OUTPUT_STEPS(11, 5), (V{1, 6, 11}));
    EXPECT_EQ(zuno::OUTPUT_STEPS(10, 5), (V{1, 6}));
    EXPECT_EQ(zuno::OUTPUT_STEPS(1, 4), (V{1}));
    EXPECT_EQ(zuno::OUTPUT_STEPS(0, 1), (V{}));
    // Count rule floor((L - 1 + s) / s).
    for (int L = 1; L <= 30; ++L)
        for (int s = 1; s <= 12; ++s)
            EXPECT_EQ(static_cast<int>(zuno::OUTPUT_STEPS(L, s).size()), (L - 1 + s) / s) << L << " " << s;
}

TEST_F(PostDriver, TimeResponseWalksMeshesTablesHistoriesThenAmplitude) {
    struct Case {
        int stride;
        V meshes;
    };
    for (const Case& c : {Case{3, {1, 4, 7, 10, 11}}, Case{5, {1, 6, 11}}, Case{20, {1, 11}}}) {
        g_calls.clear();
        MOD_MANAGEMENT::ANALYSIS_TYPE = 104;
        MOD_NEWMARK::nstep = 10;
        MOD_NEWMARK::time_post_step = c.stride;
        MOD_DATA::N_POST_3D = 2;
        MOD_DATA::N_POST_POINTS = 1;
        // One column per state, the initial one included: nstep + 1 = 11.
        history(MOD_DATA::F_UNKNOWNS, 11);
        zuno::POST();
        // Every mesh pass runs both request rows with the column of its step.
        V mesh_steps;
        for (size_t i = 0; i < g_calls.size(); ++i)
            if (g_calls[i].what == "MESH") {
                EXPECT_DOUBLE_EQ(g_calls[i].u1, 100.0 * g_calls[i].step);
                // Both request rows are logged at a step, so only row 1 is collected to count each
                // step once.
                if (g_calls[i].row == 1) mesh_steps.push_back(g_calls[i].step);
            }
        EXPECT_EQ(mesh_steps, c.meshes);
        EXPECT_EQ(steps("WRITE_POINT"), c.meshes);
        // The histories visit each state, whatever the output stride is.
        EXPECT_EQ(steps("TIME"), (V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        for (const auto& call : g_calls)
            if (call.what == "POINT" || call.what == "TIME" || call.what == "WRITE_POINT") {
                EXPECT_DOUBLE_EQ(call.u1, 100.0 * call.step);
            }
        ASSERT_FALSE(g_calls.empty());
        EXPECT_EQ(g_calls.back().what, "AMPLITUDE");
        // Order: all meshes, then the tables, then the histories.
        const auto n = names();
        // The starting values of the two "first" indices mean not found, one past the last call;
        // min() then lowers them to the earliest match.
        size_t last_mesh = 0, first_table = n.size(), last_table = 0, first_time = n.size();
        for (size_t i = 0; i < n.size(); ++i) {
            if (n[i] == "MESH") last_mesh = i;
            // The comma joins both assignments under the one condition.
            if (n[i] == "WRITE_POINT") first_table = std::min(first_table, i), last_table = i;
            if (n[i] == "TIME") first_time = std::min(first_time, i);
        }
        EXPECT_LT(last_mesh, first_table);
        EXPECT_LT(last_table, first_time);
        // UNKNOWNS ends with the last column.
        EXPECT_DOUBLE_EQ(MOD_DATA::UNKNOWNS(1), 1100.0);
        EXPECT_EQ(PP::TIME_STEP_CUR, 11);
    }
}

TEST_F(PostDriver, TimeResponseOfZeroStepsHasOneStepEverywhere) {
    MOD_MANAGEMENT::ANALYSIS_TYPE = 117;
    MOD_NEWMARK::nstep = 0;
    MOD_NEWMARK::time_post_step = 1;
    // No probe point is set, yet the table writer is still expected once for the single state.
    MOD_DATA::N_POST_3D = 1;
    history(MOD_DATA::F_UNKNOWNS, 1);
    zuno::POST();
    EXPECT_EQ(steps("MESH"), (V{1}));
    EXPECT_EQ(steps("WRITE_POINT"), (V{1}));
    EXPECT_EQ(steps("TIME"), (V{1}));
    EXPECT_EQ(steps("POINT"), (V{})); // no probe point
}

TEST_F(PostDriver, FrequencyResponsesHaveNoFinalStepAndImaginaryPassForHundredSevenAndNine) {
    for (int at : {106, 126, 107, 109}) {
        g_calls.clear();
        g_freq = true;
        MOD_MANAGEMENT::ANALYSIS_TYPE = at;
        MOD_FREQ_RESP::fstep = 10;
        MOD_FREQ_RESP::freq_post_step = 3;
        MOD_DATA::N_POST_3D = 1;
        MOD_DATA::N_POST_POINTS = 2;
        history(MOD_DATA::W_UNKNOWNS, 11);
        // The second history uses base 1000, so the passes can be told apart: step 4 reads 400 in
        // the first and 4000 in the imaginary one.
        history(MOD_DATA::W_UNKNOWNS2, 11, 1000.0);
        zuno::POST();
        // Stride 3 over 11 states stops at 10; unlike the time response, state 11 is not added.
        EXPECT_EQ(steps("MESH"), (V{1, 4, 7, 10})) << at;
        EXPECT_EQ(steps("FREQ"), (V{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})) << at;
        const bool imag = at == 107 || at == 109;
        EXPECT_EQ(steps("FREQ_I").size(), imag ? 11u : 0u) << at;
        // 11 states times 2 probe points make 22 calls, and the imaginary pass doubles them to 44.
        EXPECT_EQ(steps("POINT").size(), imag ? 44u : 22u) << at;
        for (const auto& c : g_calls) {
            if (c.what == "MESH" || c.what == "FREQ") {
                EXPECT_DOUBLE_EQ(c.u1, 100.0 * c.step) << at;
            }
            if (c.what == "FREQ_I") {
                EXPECT_DOUBLE_EQ(c.u1, 1000.0 * c.step) << at;
            }
        }
        EXPECT_EQ(steps("AMPLITUDE").size(), 0u);
        // The value left behind is that of the last pass, so the imaginary pass must come after
        // the real one.
        EXPECT_DOUBLE_EQ(MOD_DATA::UNKNOWNS(1), imag ? 11000.0 : 1100.0) << at;
    }
}

TEST_F(PostDriver, StaticModalAndBucklingBranchesConsultTheirFlagsInOrder) {
    // All flags are on, so the expected lists show which of them each branch looks at: 105 dumps
    // no force or unknown vector, and 42, which belongs to no branch, calls nothing.
    MOD_DATA::KMAT_FLAG = MOD_DATA::MMAT_FLAG = MOD_DATA::DMAT_FLAG = true;
    MOD_DATA::FRCE_FLAG = MOD_DATA::UNKN_FLAG = true;
    MOD_DATA::N_POST_3D = 2;
    MOD_DATA::N_POST_POINTS = 3;
    MOD_DATA::UNKNOWNS.allocate(1);
    // A marker value that must survive all the branches run below.
    MOD_DATA::UNKNOWNS(1) = 7.0;
    struct Case {
        int at;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {101, {"KMAT", "FORCE", "UNKNOWN", "MESH", "MESH", "POINT", "POINT", "POINT", "WRITE_POINT"}},
        {199, {"KMAT", "FORCE", "UNKNOWN", "MESH", "MESH", "POINT", "POINT", "POINT", "WRITE_POINT"}},
        {103, {"KMAT", "MMAT", "DMAT", "DYNAMIC"}},
        {166, {"KMAT", "MMAT", "DMAT", "DYNAMIC"}},
        {105, {"KMAT", "KSTIFF", "MESH", "MESH", "BUCKLING"}},
        {503, {"KMAT", "KAST", "MMAT", "DAST"}},
        {42, {}},
    };
    for (const auto& c : cases) {
        g_calls.clear();
        MOD_MANAGEMENT::ANALYSIS_TYPE = c.at;
        zuno::POST();
        EXPECT_EQ(names(), c.expect) << c.at;
        // POST() must leave the analysis number as it was given, also when several numbers share a
        // branch, as 101 and 199 do.
        EXPECT_EQ(MOD_MANAGEMENT::ANALYSIS_TYPE, c.at);
    }
    // The static branch leaves UNKNOWNS as it found it; its table has one
    // zeroed row per probe point.
    EXPECT_DOUBLE_EQ(MOD_DATA::UNKNOWNS(1), 7.0);
    ASSERT_TRUE(PP::PP_VALUES.allocated());
    EXPECT_EQ(PP::PP_VALUES.size(1), 3);
    EXPECT_EQ(PP::PP_VALUES.size(2), 45);
}

TEST_F(PostDriver, StaticBranchWithoutProbePointsStillWritesTheTable) {
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    zuno::POST();
    // With no flags, requests or points, the table writer is the one call left, and it gets a
    // table of zero rows.
    EXPECT_EQ(names(), (std::vector<std::string>{"WRITE_POINT"}));
    EXPECT_EQ(PP::PP_VALUES.size(1), 0);
}

TEST_F(PostDriver, TableResetGivesZeroRows) {
    MOD_DATA::N_POST_POINTS = 2;
    zuno::RESET_PP_VALUES();
    // Dirties the last cell of the table, so the second reset has to clear old content and not
    // merely keep the size.
    PP::PP_VALUES(2, 45) = 3.0;
    zuno::RESET_PP_VALUES();
    for (int i = 1; i <= 2; ++i)
        for (int c = 1; c <= 45; ++c) EXPECT_EQ(PP::PP_VALUES(i, c), 0.0);
}

TEST_F(PostDriver, ConsoleShowsTheLabelAndOkInEveryBranch) {
    for (int at : {101, 503, 12345}) {
        // A new capture for each number, so the text found belongs to this run; 12345 matches no
        // branch but must still report OK.
        zuno::test::ConsoleCapture cap;
        MOD_MANAGEMENT::ANALYSIS_TYPE = at;
        zuno::POST();
        EXPECT_NE(cap.text().find("--> POSTPROCESSING:                OK"), std::string::npos) << cap.text();
    }
}

TEST_F(PostDriver, LoadStepsMeshTheStridedStatesThenProbeEveryState) {
    // Four load steps, stride 2. States seen through UNKNOWNS(1) = 100 k.
    struct Case {
        int method;
        V meshes; ///< states of the static meshes (one call per request row)
        V modes;  ///< states of the mode shapes (rotating blade)
        int last; ///< last state of the probe-point histories
    };
    // With stride 2, method 1 has four states and gives 1 and 3; the others have five and also
    // reach 5.
    const Case cases[] = {
        {1, {1, 3}, {}, 4},    // secant: NLSTEP states
        {3, {1, 3, 5}, {}, 5}, // Newton: NLSTEP + 1
        {4, {1, 3, 5}, {}, 5}, // arc length: the origin and NLSTEP steps
        {5, {}, {1, 3, 5}, 5}, // rotating blade: rest and NLSTEP speeds, the last one included
    };
    for (const Case& c : cases) {
        g_calls.clear();
        MOD_NONLINEAR::reset_settings();
        MOD_MANAGEMENT::ANALYSIS_TYPE = 108;
        MOD_MANAGEMENT::N_MODES = 1;
        MOD_NONLINEAR::SOLVTEC = c.method;
        MOD_NONLINEAR::NLSTEP = 4;
        MOD_NONLINEAR::NL_POST_STEP = 2;
        MOD_DATA::N_POST_3D = 2;
        MOD_DATA::N_POST_POINTS = 3;
        // Five columns are supplied for each method, so a secant run that went one state too far
        // would show up as state 5.
        history(MOD_NONLINEAR::WNL_UNKNOWNS, 5);
        MOD_NONLINEAR::WNL_EIGENVECTORS.allocate(2, 1, 5);
        MOD_NONLINEAR::WNL_FREQ.allocate(1, 5);
        for (int k = 1; k <= 5; ++k) MOD_NONLINEAR::WNL_FREQ(1, k) = 10.0 * k;
        zuno::POST();
        V meshes, modes, points, writes;
        for (const auto& call : g_calls) {
            // Turns the column value back into its number: 300 is state 3.
            const int state = static_cast<int>(call.u1 / 100.0);
            if (call.what == "MESH" && call.row == 1) meshes.push_back(state);
            if (call.what == "DYNAMIC" && call.row == 1) modes.push_back(static_cast<int>(MOD_DATA::FREQ_OK(1)));
            // During the probe calls the row counter holds the point number; taking point 3, the
            // last one, gives one entry per state.
            if (call.what == "POINT_NL" && call.row == 3) points.push_back(state);
            if (call.what == "WRITE_POINT_NL") writes.push_back(state);
        }
        EXPECT_EQ(meshes, c.meshes) << c.method;
        EXPECT_EQ(modes.size(), c.modes.size()) << c.method;
        // The probe points ignore the stride, so the expected states run from 1 to the last
        // without gaps.
        V every;
        for (int k = 1; k <= c.last; ++k) every.push_back(k);
        EXPECT_EQ(points, every) << c.method;
        EXPECT_EQ(writes, every) << c.method;
        // The meshes all come before the probe points.
        std::size_t first_point = g_calls.size();
        // The size of the log stands for not found, so the index is set only at the first probe
        // call; the loop after it checks the rest of the log for meshes.
        for (std::size_t i = 0; i < g_calls.size(); ++i)
            if (g_calls[i].what == "POINT_NL" && first_point == g_calls.size()) first_point = i;
        for (std::size_t i = first_point; i < g_calls.size(); ++i) EXPECT_NE(g_calls[i].what, "MESH") << c.method;
    }
    // The blade's last visited state shows its own frequencies.
    EXPECT_EQ(MOD_DATA::FREQ_OK(1), 50.0);
}

} // namespace
