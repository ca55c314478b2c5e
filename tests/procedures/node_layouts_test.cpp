// Node unknown layouts: section-node unknowns, element-node unknown counts and
// Taylor assembly-node sets, by analysis number and kinematics code.
#include <gtest/gtest.h>

#include <algorithm>

#include "../struct/preprocessing_fixture.hpp"
#include "procedures/node_layouts.hpp"

using namespace zuno;
using namespace zuno::test;
using namespace MOD_DATA;

namespace {

/// One element with one node of kinematics `kind` and order `order`, with
/// `sections` section-node records.
void one_node(int32_t kind, int32_t order, int32_t sections) {
    // ELEM_INFO is shared by every case, so the previous element goes first; the checks below rely
    // on fresh section records starting with a DOF_COUNT of 0.
    reset_elements();
    ELEM_INFO.allocate(1);
    ELEM_INFO(1).NODE.allocate(1);
    NODE_TYPE& n = ELEM_INFO(1).NODE(1);
    n.KIND = kind;
    n.ORDER = order;
    n.S_NODE.allocate(sections);
}

// Counts the lines that contain `text` anywhere, not its occurrences, so a bare routine name is
// enough to prove that no line mentions it.
int count_lines(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

} // namespace

// Six unknowns need both a kind from 11 to 14 and one of the analyses 101, 103, 106, 165, 166 or
// 167. Failing either condition gives three: 167 with kind 2, or 107 with kind 12.
TEST(NodeLayouts, SectionNodeUnknownsByAnalysisAndKind) {
    PrepRun run;
    struct Case {
        int32_t analysis;
        int32_t kind;
        int32_t count;
    };
    const Case cases[] = {
        {101, 11, 6},
        {101, 12, 6},
        {101, 13, 6},
        {101, 14, 6},
        {101, 1, 3},
        {101, 2, 3},
        {101, 3, 3},
        {101, 4, 3},
        {103, 12, 6},
        {106, 11, 6},
        {165, 12, 6},
        {166, 14, 6},
        {167, 11, 6},
        {167, 2, 3},
        // Every other number: three displacements whatever the kinematics
        // (107 included, so that its Lagrange and Taylor nodes agree).
        {104, 12, 3},
        {107, 12, 3},
        {107, 11, 3},
        {108, 11, 3},
        {109, 12, 3},
        {117, 11, 3},
        {118, 12, 3},
        {199, 11, 3},
        {503, 12, 3},
        {111, 12, 3},
        {131, 11, 3},
        {102, 11, 3},
        {0, 11, 3},
        {9999, 12, 3},
    };
    for (const auto& c : cases) {
        MOD_MANAGEMENT::ANALYSIS_TYPE = c.analysis;
        one_node(c.kind, 1, 2);
        S_PROCEDURE_NODE(1, 1, 2);
        S_PROCEDURE_NODE(1, 1, 2); // a second visit changes nothing
        const auto& sn = ELEM_INFO(1).NODE(1).S_NODE(2);
        EXPECT_EQ(sn.DOF_COUNT, c.count) << c.analysis << " " << c.kind;
        // DOF_KIND follows the count: 11 goes with six unknowns, 1 with three.
        EXPECT_EQ(sn.DOF_KIND, c.count == 6 ? 11 : 1) << c.analysis << " " << c.kind;
        // The codes run 1, 2, 3... up to the count and the rest of the ten slots must be 0. For
        // 101 with kind 2, slots 1 to 3 hold 1 to 3 and slots 4 to 10 hold 0.
        for (int k = 1; k <= 10; ++k) EXPECT_EQ(sn.DOF_CODE(k), k <= c.count ? k : 0) << c.analysis << " slot " << k;
        // The other section node is left alone.
        EXPECT_EQ(ELEM_INFO(1).NODE(1).S_NODE(1).DOF_COUNT, 0);
    }
}

TEST(NodeLayouts, TraceLinesOfTheLayoutMembers) {
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    // The record of traces already written outlives a single call, so it is cleared here;
    // otherwise an earlier layout call could suppress the one line expected below.
    reset_node_layout_traces();
    one_node(11, 1, 3);
    for (int s = 1; s <= 3; ++s) S_PROCEDURE_NODE(1, 1, s);
    MOD_MANAGEMENT::ANALYSIS_TYPE = 103;
    S_PROCEDURE_NODE(1, 1, 1);
    // Members outside the dispatcher keep their own trace texts.
    PROCEDURE_503_NODES(1, 1, 1);
    PROCEDURE_108_NODES(1, 1, 1);
    const auto lines = run.report_lines();
    // One line per preprocessing pass, not one per section node.
    EXPECT_EQ(count_lines(lines, " -->routine:PROCEDURE_101_nodes  in file:procedure_101  is running."), 1);
    // Analysis 103 went through the dispatcher and gets the same six-unknown layout as 101, yet
    // leaves no line under its own number.
    EXPECT_EQ(count_lines(lines, "PROCEDURE_103"), 0);
    EXPECT_EQ(count_lines(lines, " -->routine:PROCEDURE_503_nodes  in file:procedure_503  is running."), 1);
    EXPECT_EQ(count_lines(lines, "PROCEDURE_108"), 0);
}

TEST(NodeLayouts, ElementNodeUnknownCountWorkedValues) {
    PrepRun run;
    struct Case {
        const char* name;
        int32_t analysis;
        int32_t kind;
        int32_t order;
        int32_t sections;
        // Written by hand into each section record, so that a case can pose counts the dispatcher
        // would not give, such as 0 under analysis 101 with kind 12.
        int32_t section_dofs;
        int32_t r;
        int32_t count;
    };
    // A Taylor node of order N has (N+1)(N+2)/2 terms, each with the analysis multiplier, and r =
    // 3 adds 9 at every order tried: kind 11, N = 2 under 101 gives 3 * 6 + 9 = 27. A Lagrange
    // node sums its section records and adds r per section: 9 * 6 + 9 * 3 = 81. Kinds 3 and 14
    // give 0.
    const Case cases[] = {
        {"Taylor 1, N 2, 101", 101, 1, 2, 1, 0, 0, 18},
        {"Taylor 11, N 2, 101", 101, 11, 2, 1, 0, 3, 27},
        {"Taylor 1, N 3, 131", 131, 1, 3, 1, 0, 0, 50},
        {"Taylor 1, N 1, 503", 503, 1, 1, 1, 0, 0, 9},
        {"Lagrange 2, 9 x 3", 117, 2, 1, 9, 3, 0, 27},
        {"Lagrange 12, 9 x 6, 101", 101, 12, 1, 9, 6, 3, 81},
        {"Lagrange 12, 9 x 3, 117", 117, 12, 1, 9, 3, 3, 54},
        {"Taylor order 0", 101, 1, 0, 1, 0, 0, 3},
        {"Taylor 11 order 1", 101, 11, 1, 1, 0, 3, 18},
        {"Taylor 11 order 4", 101, 11, 4, 1, 0, 3, 54},
        {"Taylor 1, N 4, 101", 101, 1, 4, 1, 0, 0, 45},
        {"Taylor 1, N 1, 111", 111, 1, 1, 1, 0, 0, 12},
        {"Taylor 1, N 1, 127", 127, 1, 1, 1, 0, 0, 9},
        {"Taylor 1, N 1, 171", 171, 1, 1, 1, 0, 0, 15},
        {"Taylor 1, N 1, 124", 124, 1, 1, 1, 0, 0, 9},
        {"Lagrange 12, records of 0", 101, 12, 1, 4, 0, 3, 12},
        {"code 3", 101, 3, 2, 4, 3, 0, 0},
        {"code 14", 165, 14, 2, 4, 6, 3, 0},
    };
    for (const auto& c : cases) {
        MOD_MANAGEMENT::ANALYSIS_TYPE = c.analysis;
        one_node(c.kind, c.order, c.sections);
        for (int s = 1; s <= c.sections; ++s) ELEM_INFO(1).NODE(1).S_NODE(s).DOF_COUNT = c.section_dofs;
        // A stale value shows that the count is overwritten, also where the result is 0; the
        // second call then shows that it is recomputed and not accumulated.
        ELEM_INFO(1).NODE(1).N_DOF_NODE = 777;
        S_PROCEDURE_NODE_DOF(1, 1, c.r);
        EXPECT_EQ(ELEM_INFO(1).NODE(1).N_DOF_NODE, c.count) << c.name;
        S_PROCEDURE_NODE_DOF(1, 1, c.r);
        EXPECT_EQ(ELEM_INFO(1).NODE(1).N_DOF_NODE, c.count) << c.name << " (second call)";
    }
}

// Where kind 11 differs from kind 1, it has three more unknowns and a set number higher by 10: 111
// goes from 4 unknowns in set 2 to 7 in set 12. Elsewhere both kinds share 3 unknowns and set 1.
// The count alone does not fix the set: 121 and 151 both have 4 unknowns, in sets 3 and 7.
TEST(NodeLayouts, TaylorAssemblyNodeSets) {
    PrepRun run;
    struct Case {
        int32_t analysis;
        int32_t count3, set3, count6, set6;
    };
    const Case cases[] = {
        {101, 3, 1, 6, 11}, {103, 3, 1, 6, 11}, {106, 3, 1, 6, 11}, {165, 3, 1, 6, 11}, {166, 3, 1, 6, 11},
        {167, 3, 1, 6, 11}, {111, 4, 2, 7, 12}, {113, 4, 2, 7, 12}, {121, 4, 3, 7, 13}, {123, 4, 3, 7, 13},
        {131, 5, 4, 8, 14}, {133, 5, 4, 8, 14}, {151, 4, 7, 7, 17}, {161, 4, 5, 7, 15}, {171, 5, 6, 8, 16},
        {107, 3, 1, 3, 1},  {104, 3, 1, 3, 1},  {108, 3, 1, 3, 1},  {109, 3, 1, 3, 1},  {117, 3, 1, 3, 1},
        {118, 3, 1, 3, 1},  {127, 3, 1, 3, 1},  {199, 3, 1, 3, 1},  {503, 3, 1, 3, 1},  {102, 3, 1, 3, 1},
        {126, 3, 1, 3, 1},  {-5, 3, 1, 3, 1},
    };
    for (const auto& c : cases) {
        MOD_MANAGEMENT::ANALYSIS_TYPE = c.analysis;
        // The unknowns of a code-1 node equal the Taylor count multiplier.
        EXPECT_EQ(taylor_dof_multiplier(c.analysis), c.count3) << c.analysis;
        for (int32_t kind : {1, 11}) {
            // No section records are allocated, so the result can come only from the analysis
            // number and the node's kind.
            one_node(kind, 1, 0);
            auto& a = ELEM_INFO(1).ASSEMBLY_INFO;
            a.allocate(2, 20);
            // Each column of row 2 gets its own marker, 101 to 120, so a write outside columns 9
            // (count) and 10 (set) is caught. Row 1 stays at zero to catch a write to the wrong
            // row.
            for (int col = 1; col <= 20; ++col) a(2, col) = 100 + col;
            S_PROCEDURE_DOFSET(1, 1, 2);
            EXPECT_EQ(a(2, 9), kind == 1 ? c.count3 : c.count6) << c.analysis << " kind " << kind;
            EXPECT_EQ(a(2, 10), kind == 1 ? c.set3 : c.set6) << c.analysis << " kind " << kind;
            for (int col = 1; col <= 20; ++col) {
                if (col != 9 && col != 10) {
                    EXPECT_EQ(a(2, col), 100 + col);
                }
            }
            EXPECT_EQ(a(1, 9), 0.0);
        }
    }
}

TEST(NodeLayouts, Analysis107GivesEveryAssemblyNodeThreeUnknowns) {
    // Taylor code 11 and Lagrange code 12 nodes of one beam under 107: both
    // rules give three unknowns and DOF-set 1, so the shared node merges
    // consistently and every block has three unknowns.
    PrepRun run;
    // The analysis number must be set before the model is committed and preprocessed, because the
    // layouts are chosen from it.
    MOD_MANAGEMENT::ANALYSIS_TYPE = 107;
    Model m;
    const int32_t a = m.node(0, 0, 0, 11, 1);
    const int32_t b = m.node(0, 2, 0, 12, 1);
    m.element(101, {a, b}, m.versor(0, 0, 1), m.square_q4(0.5));
    m.commit();
    // This stops the test at once if preprocessing failed, since the loops below read the assembly
    // tables it fills.
    ASSERT_EQ(preprocess_stop_text(), "");
    for (int n = 1; n <= 2; ++n)
        for (long t = 1; t <= ELEMENT_ASB(1).I_INDEX(n).TAU_INDEX.size(1); ++t) {
            EXPECT_EQ(ELEMENT_ASB(1).I_INDEX(n).TAU_INDEX(t).N_DOF_BLOCK, 3);
            EXPECT_EQ(ELEMENT_ASB(1).I_INDEX(n).TAU_INDEX(t).DOF_SET, 1);
        }
    // The order 1 Taylor node contributes 3 terms and the Lagrange node 4 section nodes, so 7
    // blocks of 3 unknowns make 21.
    EXPECT_EQ(N_DOF, 3 * (3 + 4));
    // Slot 4 is the first that a six-unknown layout would fill, so a 0 there confirms that the
    // kind 12 node kept only three.
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(ELEM_INFO(1).NODE(2).S_NODE(s).DOF_CODE(4), 0);
}
