// Run-vector allocation by analysis number and the model summary files.
#include <gtest/gtest.h>

#include <chrono>

#include "preprocessing_fixture.hpp"

using namespace zuno;
using namespace zuno::test;
using namespace MOD_DATA;

// Runs MATRIX_ALLOCATION once per row on 12 unknowns and compares which run vectors come out
// allocated, and how long the eigen arrays are, with the row's flags. The load vectors
// FORCES_OM_*, FORCES_G_* and FORCES_T have no flag: they must exist and be zero for every row,
// analyses 0 and 102 included.
TEST(PreprocessingAllocation, VectorsByAnalysisGroup) {
    struct Case {
        int32_t analysis;
        int32_t modes;
        bool base;    // FORCES, UNKNOWNS_IMP, UNKNOWNS, CONSTRAINT
        bool ced;     // CONSTRAINT_CED
        bool defects; // FORCES_D
        long m;       // eigen array length, -1 for none
    };
    // The eigen length m follows from the modes: 103, 167 and 503 take one entry per mode (5 modes
    // give 5), while 165, 127 and 166 take two (10 modes give 20, 3 give 6). A length of 0 still
    // means allocated, unlike -1, and the negative count of row 108 must also end as an empty
    // array.
    const Case cases[] = {
        {101, 0, true, true, true, 0},   {104, 4, true, true, true, 4},   {199, 3, true, true, true, 3},
        {103, 5, true, true, false, 5},  {167, 5, true, true, false, 5},  {165, 10, true, true, false, 20},
        {127, 2, true, true, false, 4},  {166, 3, true, false, false, 6}, {107, 5, true, true, false, -1},
        {109, 5, true, true, false, -1}, {503, 6, true, true, false, 6},  {102, 5, false, false, false, -1},
        {0, 5, false, false, false, -1}, {108, -2, true, true, true, 0},
    };
    for (const auto& c : cases) {
        // Row 102 expects FORCES unallocated right after row 503 has allocated it, so no
        // allocation may carry over from one row to the next.
        PrepRun run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = c.analysis;
        MOD_MANAGEMENT::N_MODES = c.modes;
        N_DOF = 12;
        std::string console;
        {
            // The text is read before the block ends because the capture lives only that long; the
            // checks below then run outside it.
            ConsoleCapture cap;
            MATRIX_ALLOCATION();
            console = cap.text();
        }
        EXPECT_EQ(console, "\n--> MATRIX ALLOCATION:             OK\n");
        for (auto* v : {&FORCES_OM_X, &FORCES_OM_Y, &FORCES_OM_Z, &FORCES_G_X, &FORCES_G_Y, &FORCES_G_Z, &FORCES_T}) {
            // A fatal check, since reading the size and entries of an unallocated vector below
            // would make no sense. Indices run from 1 to 12.
            ASSERT_TRUE(v->allocated()) << v->name();
            EXPECT_EQ(v->size(1), 12);
            for (int i = 1; i <= 12; ++i) EXPECT_EQ((*v)(i), 0.0);
        }
        EXPECT_EQ(FORCES.allocated(), c.base) << c.analysis;
        EXPECT_EQ(UNKNOWNS.allocated(), c.base) << c.analysis;
        EXPECT_EQ(UNKNOWNS_IMP.allocated(), c.base) << c.analysis;
        EXPECT_EQ(CONSTRAINT.allocated(), c.base) << c.analysis;
        EXPECT_EQ(CONSTRAINT_CED.allocated(), c.ced) << c.analysis;
        EXPECT_EQ(FORCES_D.allocated(), c.defects) << c.analysis;
        if (c.base) {
            EXPECT_EQ(FORCES.size(1), 12);
            EXPECT_EQ(CONSTRAINT.size(1), 12);
            for (int i = 1; i <= 12; ++i) EXPECT_EQ(UNKNOWNS(i), 0.0);
        }
        // The eigen arrays exist exactly when m is not -1, so rows with m = 0 must pass here as
        // allocated and then show a second extent of 0.
        EXPECT_EQ(FREQ.allocated(), c.m >= 0) << c.analysis;
        EXPECT_EQ(EIG_AUX.allocated(), c.m >= 0) << c.analysis;
        if (c.m >= 0) {
            EXPECT_EQ(FREQ.size(1), c.m) << c.analysis;
            EXPECT_EQ(FREQ_OK.size(1), c.m);
            EXPECT_EQ(DAMP.size(1), c.m);
            EXPECT_EQ(EIGENVECTORS.size(1), 12);
            EXPECT_EQ(EIGENVECTORS.size(2), c.m);
            EXPECT_EQ(EIG_AUX.size(2), c.m);
        }
        const auto lines = run.report_lines();
        EXPECT_NE(
            std::find(lines.begin(), lines.end(), " -->routine:MATRIX_ALLOCATION  in file:allocation  is running."),
            lines.end());
    }
}

// With no unknowns the arrays must still be allocated, with zero rows, and the console must report
// the same OK line as a normal run.
TEST(PreprocessingAllocation, NoUnknowns) {
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    N_DOF = 0;
    ConsoleCapture cap;
    MATRIX_ALLOCATION();
    EXPECT_EQ(FORCES.size(1), 0);
    EXPECT_EQ(EIGENVECTORS.size(1), 0);
    EXPECT_EQ(cap.text(), "\n--> MATRIX ALLOCATION:             OK\n");
}

TEST(PreprocessingSummary, DataFileAndGlobalNodeTable) {
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    MOD_MANAGEMENT::SOLVER_CODE = 2;
    Model m;
    // Two Taylor beams of order 1 meeting at an angle at a node: 11 global
    // nodes (the second keeps its own linear terms there, joined to the
    // first's).
    const int32_t exp = m.point_section();
    const int32_t a = m.node(0, 0, 0);
    const int32_t b = m.node(0, 2, 0);
    const int32_t c = m.node(0, 4, -1.5);
    m.element(101, {a, b}, m.versor(0, 0, 1), exp);
    // Element 2 takes versor 1 again, hence one versor in the summary. Each beam has 2 nodes of 3
    // terms, so 6 + 6 rows less the one shared give 11 global nodes and 33 unknowns. Element 2
    // reaches from unknown 10 to 33, a span of 24, which is the band width expected below.
    m.element(101, {b, c}, 1, exp);
    m.commit();
    // The smallest 32-bit integer needs 11 characters and the summary field holds 7, so the field
    // must be filled with asterisks, as Fortran does. It is written as a difference because
    // 2147483648 does not fit an int.
    N_BC = -2147483647 - 1;
    ASSERT_EQ(preprocess_stop_text(), "");
    WRITE_DATA_FILE();
    // Read before the report files are closed, so WRITE_DATA_FILE itself must have left this table
    // complete on disk.
    const auto table = read_lines(run.dir().path() / "WORK" / "CONNECTIVITY.dat");
    run.report_lines(); // closes (and so flushes) the report files
    const auto data_lines = read_lines(run.dir().path() / "REPORT" / "DATA_file.dat");
    const std::vector<std::string> summary = {
        "   Analysis           :    101", "   Solver             :      2", "   Degrees of freedom :     33",
        "   Band width         :     24", "   No finite elements :      2", "   No Materials       :      2",
        "   No Laminations     :      2", "   No Versors         :      1", "   No nodes FEM       :      3",
        "   No BCs             :*******", "   No Espansions      :      1"};
    // Searching for the whole block fixes the order and adjacency of the summary lines but leaves
    // free what stands before and after them.
    auto it = std::search(data_lines.begin(), data_lines.end(), summary.begin(), summary.end());
    EXPECT_NE(it, data_lines.end());

    // Three heading lines come first, so global node g stands at table[g + 2]. The fatal check
    // guards the fixed indices used below.
    ASSERT_EQ(table.size(), 3u + 11u);
    const std::string rule(118, '-');
    EXPECT_EQ(table[0], rule);
    EXPECT_EQ(table[1],
              "   ID               X               Y               Z    MOD   TERM    DOF    SET  START    END |"
              "| ELE    1 | ELE    2 ");
    EXPECT_EQ(table[2], rule);
    // START and END of global node g are 3g - 2 and 3g, so node 4 has 10 to 12. Each element
    // column holds the row of that element which maps to the node, or 0 if none does.
    EXPECT_EQ(table[3],
              "    1  0.00000000E+00  0.00000000E+00  0.00000000E+00      1      1      3      1      1      3 |"
              "|        1 |        0 ");
    // Global node 4: element 1 row 4, element 2 row 1 (the shared node).
    EXPECT_EQ(table[6],
              "    4  0.00000000E+00  0.20000000E+01  0.00000000E+00      1      1      3      1     10     12 |"
              "|        4 |        1 ");
    // Global node 7: element 2 row 2, the second member's own term x at the
    // shared point.
    EXPECT_EQ(table[9],
              "    7  0.00000000E+00  0.20000000E+01  0.00000000E+00      1      2      3      1     19     21 |"
              "|        0 |        2 ");
    EXPECT_EQ(table[11],
              "    9  0.00000000E+00  0.40000000E+01 -0.15000000E+01      1      1      3      1     25     27 |"
              "|        0 |        4 ");
}

// The heading block must come again after the 50th node even when no node follows it, so the table
// is tried with exactly 50 nodes and with 51.
TEST(PreprocessingSummary, HeaderBlockAfterEveryFiftiethNode) {
    for (int nodes : {50, 51}) {
        PrepRun run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
        Model m;
        // A Lagrange node with `nodes - 3` section nodes on a line of
        // segments, and a Taylor node of order 1 (3 terms).
        std::vector<std::array<double, 3>> sec;
        std::vector<SectionElement> segs;
        const int s = nodes - 3;
        for (int k = 0; k < s; ++k) sec.push_back({0.01 * k, 0.0, 0.0});
        // Section nodes count from 1. The chain of segments touches each of them, which matters
        // because a section node in no element stops the preprocessing.
        for (int k = 1; k < s; ++k) segs.push_back({101, {k, k + 1}});
        const int32_t exp = m.expansion({sec, segs});
        m.element(101, {m.node(0, 0, 0, 2, 1), m.node(0, 1, 0, 1, 1)}, m.versor(0, 0, 1), exp);
        m.commit();
        ASSERT_EQ(preprocess_stop_text(), "");
        ASSERT_EQ(N_NODE_GLB, nodes);
        WRITE_DATA_FILE();
        const auto table = read_lines(run.dir().path() / "WORK" / "CONNECTIVITY.dat");
        // 50 nodes give 3 + 50 + 3 = 56 lines, and 51 give 57. The repeated block therefore starts
        // at table[53]; its rule is 11 characters shorter than the one in the two-element test,
        // the width of one element column.
        ASSERT_EQ(table.size(), 3u + 50u + 3u + (nodes == 51 ? 1u : 0u));
        EXPECT_EQ(table[53], std::string(107, '-'));
        EXPECT_EQ(table[54].substr(0, 5), "   ID");
        if (nodes == 51) {
            EXPECT_EQ(table.back().substr(0, 5), "   51");
        }
    }
}

TEST(PreprocessingSize, TenThousandSolidsInMemoryProportionalToTheModel) {
    // 25 x 20 x 20 eight-node solids: 10,000 elements, 11,466 nodes.
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    Model m;
    h8_grid(m, 25, 20, 20);
    m.commit();
    ASSERT_EQ(N_ELEM, 10000);
    ASSERT_EQ(preprocess_stop_text(), "");
    const int32_t nodes = 26 * 21 * 21;
    EXPECT_EQ(N_NODE_GLB, nodes);
    EXPECT_EQ(N_DOF, 3 * nodes);
    // The global node table grows with the nodes, not with nodes x elements.
    EXPECT_EQ(CONN_GLB.size(), static_cast<std::size_t>(nodes) * 11);
    EXPECT_EQ(CONN_GLB_SOR.size(), static_cast<std::size_t>(nodes) * 9);
    std::size_t per_element = 0;
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        per_element = std::max(per_element, ELEM_INFO(e).ASSEMBLY_INFO.size() + ELEM_INFO(e).GLB_NODE.size());
    }
    // The bound of 168 entries per element is independent of the grid size, so total memory stays
    // proportional to the element count.
    EXPECT_LE(per_element, 8u * 21u);
    // Neighbouring solids share their face nodes' unknowns.
    EXPECT_EQ(ELEMENT_ASB(1).I_INDEX(2).TAU_INDEX(1).DOF_FIRST, ELEMENT_ASB(2).I_INDEX(1).TAU_INDEX(1).DOF_FIRST);
}
