// Element and section records: node fields, section copies placed at every
// element node (curved beams included), the driver's console and trace lines,
// and the stops on unusable model data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "preprocessing_fixture.hpp"

using namespace zuno;
using namespace zuno::test;
using namespace MOD_DATA;
using MOD_MATH::Vec3;

namespace {

// Absolute tolerance for coordinates that went through a rotation or a sum; values that are plain
// copies are compared exactly instead.
constexpr double kTol = 1e-12;

// Takes the matrix first, to read like a product, while VEC_ROT takes the vector first. The tests
// use it both ways: ROT_GLB turns section offsets into global axes, and ROT_LOC turns global
// offsets into the element's frame.
Vec3 rot(const MOD_MATH::Mat3& R, const Vec3& v) { return MOD_MATH::VEC_ROT(v, R); }

} // namespace

// Follows one beam from the model tables into its element record: the node fields first, then the
// copy of the section that each node receives, checked in local and global axes, and last the
// unknown counts.
TEST(PreprocessingRecords, NodeFieldsAndSectionCopies) {
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    Model m;
    // A beam along x with a square Lagrange section; kinematics 12.0 and
    // orders 0.7 / -3 / 2.9 as the node table holds them.
    const int32_t a = m.node(1, 2, 3, 12, 0.7);
    const int32_t b = m.node(4, 2, 3, 2, -3);
    const int32_t exp = m.square_q4(0.5);
    m.element(101, {a, b}, m.versor(0, 1, 0), exp);
    m.commit();
    ASSERT_EQ(preprocess_stop_text(), "");
    const auto& el = ELEM_INFO(1);
    EXPECT_EQ(el.N_NODES_ELE, 2);
    EXPECT_EQ(el.EXP_ID, exp);
    EXPECT_EQ(el.N_ELEM_SEC, 1);
    EXPECT_EQ(el.N_NODES_SEC, 4);
    EXPECT_EQ(el.NODE(1).KIND, 12);
    // The table holds 0.7 for this node and -3 for the other, and both must read as order 1 in the
    // record.
    EXPECT_EQ(el.NODE(1).ORDER, 1);
    EXPECT_EQ(el.NODE(2).ORDER, 1);
    for (int c = 1; c <= 3; ++c) {
        // Global coordinates are taken over unchanged, hence the exact comparison. Node 1 is the
        // origin of the local frame, so its local position is exactly zero.
        EXPECT_EQ(el.NODE(2).XYZ_GLB(c), el.NODE(2).XYZ_IN(c));
        EXPECT_EQ(el.NODE(1).XYZ_LOC(c), 0.0);
    }
    // Node 2 lies 3 along the local y axis.
    EXPECT_NEAR(el.NODE(2).XYZ_LOC(1), 0.0, kTol);
    EXPECT_NEAR(el.NODE(2).XYZ_LOC(2), 3.0, kTol);
    EXPECT_NEAR(el.NODE(2).XYZ_LOC(3), 0.0, kTol);
    for (int n = 1; n <= 2; ++n) {
        const auto& node = el.NODE(n);
        ASSERT_EQ(node.S_ELEM.size(1), 1);
        ASSERT_EQ(node.S_NODE.size(1), 4);
        EXPECT_EQ(node.S_ELEM(1).SEC_TYPE, 201);
        EXPECT_EQ(node.S_ELEM(1).SEC_NODES, 4);
        EXPECT_EQ(node.S_ELEM(1).SEC_LAM, 1);
        EXPECT_EQ(node.S_ELEM(1).SEC_MAT, 1);
        for (int t = 1; t <= 4; ++t) EXPECT_EQ(node.S_ELEM(1).CONNECTIVITY(t), t);
        for (int s = 1; s <= 4; ++s) {
            const auto& sn = node.S_NODE(s);
            Vec3 mesh;
            // The coordinates stand in columns 2 to 4 of EXP_NODES, hence c + 1.
            for (int c = 1; c <= 3; ++c) mesh(c) = EXPANSION(exp).EXP_NODES(s, c + 1);
            const Vec3 off = rot(el.ROT_GLB, mesh);
            for (int c = 1; c <= 3; ++c) {
                // In local axes no rotation is involved: the section node is the beam node's
                // position plus the mesh offset. The global position is then checked in two ways,
                // from ORIGIN plus XYZ_REL and from the beam node plus the turned offset.
                EXPECT_NEAR(sn.XYZ_LOC(c), node.XYZ_LOC(c) + mesh(c), kTol);
                EXPECT_EQ(sn.XYZ_REF(c), sn.XYZ_LOC(c));
                EXPECT_NEAR(sn.XYZ_GLB(c), el.ORIGIN(c) + sn.XYZ_REL(c), kTol);
                // The section lies around its own node, turned into global axes.
                EXPECT_NEAR(sn.XYZ_GLB(c), node.XYZ_GLB(c) + off(c), kTol) << n << " " << s << " " << c;
            }
            EXPECT_EQ(sn.DOF_COUNT, n == 1 ? 6 : 3);
        }
        // DOF_COUNT is 6 at node 1, yet the node total counts 9 for each of the four section
        // nodes, which makes 36. Node 2 has 4 x 3 = 12.
        EXPECT_EQ(node.N_DOF_NODE, n == 1 ? 4 * (6 + 3) : 4 * 3);
    }
    // The section plane is normal to the beam (global x).
    EXPECT_NEAR(el.NODE(2).S_NODE(3).XYZ_GLB(1), 4.0, kTol);
}

TEST(PreprocessingRecords, CurvedBeamNodePlacesItsSectionAroundItself) {
    // A three-node beam whose middle node is off the chord, turned about its
    // axis by the versor: every node's section must be centred on that node.
    for (auto versor : {Vec3{{1, 0, 0}}, Vec3{{1, 0, 1}}, Vec3{{0, 0, 1}}}) {
        PrepRun run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
        Model m;
        const int32_t a = m.node(0, 0, 0, 2, 1);
        // Lying 0.3 and 0.2 off the chord gives this node local components across the beam as
        // well. On a straight beam those are zero, and a wrong turn of the section plane would not
        // show in the node positions.
        const int32_t b = m.node(0.3, 1, 0.2, 2, 1);
        const int32_t c = m.node(0, 2, 0, 2, 1);
        const int32_t exp = m.square_q4(0.1);
        m.element(102, {a, b, c}, m.versor(versor(1), versor(2), versor(3)), exp);
        m.commit();
        ASSERT_EQ(preprocess_stop_text(), "");
        const auto& el = ELEM_INFO(1);
        for (int n = 1; n <= 3; ++n) {
            const auto& node = el.NODE(n);
            // The mean of the four corners is the section centre because the square is symmetric
            // about its origin. The sum relies on a new Vec3 starting at zero.
            Vec3 centre;
            for (int s = 1; s <= 4; ++s)
                for (int k = 1; k <= 3; ++k) centre(k) += node.S_NODE(s).XYZ_GLB(k) / 4.0;
            for (int k = 1; k <= 3; ++k) EXPECT_NEAR(centre(k), node.XYZ_GLB(k), kTol) << "node " << n;
            // The frame position is the offset from node 1 in the local frame.
            Vec3 d;
            for (int k = 1; k <= 3; ++k) d(k) = node.XYZ_GLB(k) - el.NODE(1).XYZ_GLB(k);
            // ROT_LOC goes from global to local axes, the opposite way to ROT_GLB in the test
            // above.
            const Vec3 loc = rot(el.ROT_LOC, d);
            for (int k = 1; k <= 3; ++k) EXPECT_NEAR(node.XYZ_LOC(k), loc(k), kTol);
        }
    }
}

TEST(PreprocessingRecords, DriverConsoleAndTraceLines) {
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    Model m;
    const int32_t a = m.node(0, 0, 0, 2, 1);
    const int32_t b = m.node(0, 1, 0, 2, 1);
    m.element(101, {a, b}, m.versor(0, 0, 1), m.square_q4(0.5));
    // Reuses versor 1 and expansion 1, the ids the first element's calls created, and shares node
    // b with that element.
    m.element(101, {b, m.node(0, 2, 0, 2, 1)}, 1, 1);
    m.commit();
    std::string console;
    {
        ConsoleCapture cap;
        // Calls the driver itself, so the trace lines checked below show that it runs the element
        // preprocessing too.
        INPUT_PROCESSING(zuno::node_layout_rule());
        console = cap.text();
    }
    EXPECT_EQ(console, "\n--> INPUT DATA PROCESSINGN:        OK\n");
    const auto lines = run.report_lines();
    // Counts whole lines that match exactly. The frame routine must report once per element, so
    // twice here, while PROCEDURE_101_nodes must report once although there are two elements.
    auto count = [&](const std::string& text) { return std::count(lines.begin(), lines.end(), text); };
    EXPECT_EQ(count(" -->routine:INPUT_PROCESSING  in file:input_processing  is running."), 1);
    EXPECT_EQ(count(" -->routine:ELEMENT_PREPROCESSING  in file:input_processing  is running."), 1);
    EXPECT_EQ(count(" -->routine:ROT_MATRIX_EVALUATION  in file:input_processing  is running."), 2);
    EXPECT_EQ(count(" -->routine:PROCEDURE_101_nodes  in file:procedure_101  is running."), 1);
}

// A node that no element uses is not an error: the run must not stop, and it must end with an
// empty element array, no global nodes and no unknowns.
TEST(PreprocessingRecords, NoElementsBuildsNothing) {
    PrepRun run;
    Model m;
    m.node(0, 0, 0);
    m.commit();
    ASSERT_EQ(preprocess_stop_text(), "");
    EXPECT_EQ(ELEM_INFO.size(1), 0);
    EXPECT_EQ(N_NODE_GLB, 0);
    EXPECT_EQ(N_DOF, 0);
}

// Each case builds a small model with one defect, and the text of the resulting stop must contain
// the given words. Several models also hold a valid element or a node exactly at the limit, so
// that the message has to single out the right one.
TEST(PreprocessingRecords, UnusableModelDataStopsWithAClearMessage) {
    struct Bad {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and must
        // build their whole model from the argument.
        void (*build)(Model&);
        // Matched as a part of the stop text, so an entry may give only the telling words.
        const char* text;
    };
    const Bad cases[] = {
        {"same node twice",
         [](Model& m) {
             const int32_t a = m.node(0, 0, 0);
             m.element(101, {a, a}, m.versor(0, 0, 1), m.point_section());
         },
         "ELEMENT 1 (ROW 1 OF CONNECTIVITY.dat): ITS NODES 1 AND 2 COINCIDE"},
        {"two nodes at one point",
         [](Model& m) {
             // The first element is sound, so the stop must name element 2. Its ninth node is a
             // separate table row with the coordinates of its fourth, (7, 1, 0), which shows that
             // positions are compared and not just node ids.
             const int32_t v = m.versor(0, 0, 1);
             m.element(101, {m.node(0, 0, 0), m.node(0, 1, 0)}, v, m.point_section());
             m.element(202,
                       {m.node(5, 0, 0), m.node(6, 0, 0), m.node(7, 0, 0), m.node(7, 1, 0), m.node(7, 2, 0),
                        m.node(6, 2, 0), m.node(5, 2, 0), m.node(5, 1, 0), m.node(7, 1, 0)},
                       m.versor(1, 0, 0), m.thickness_b2(0.1));
         },
         "ELEMENT 2 (ROW 2 OF CONNECTIVITY.dat): ITS NODES 4 AND 9 COINCIDE"},
        {"coincident section nodes",
         [](Model& m) {
             // Section node 5 repeats the position of node 3. It has an element of its own, 401,
             // so that it is not stopped as a stray node first.
             const int32_t exp = m.expansion(
                 {{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {1, 0, 1}}, {{201, {1, 2, 3, 4}}, {401, {5}}}});
             m.element(101, {m.node(0, 0, 0, 2, 1), m.node(0, 1, 0, 2, 1)}, m.versor(0, 0, 1), exp);
         },
         "ELEMENT 1 (ROW 1 OF CONNECTIVITY.dat): ITS ASSEMBLY NODES 3 AND 5"},
        {"stray section node",
         [](Model& m) {
             // Node 5 is listed in the mesh, but the only section element uses nodes 1 to 4.
             const int32_t exp =
                 m.expansion({{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 0, 0}}, {{201, {1, 2, 3, 4}}}});
             m.element(101, {m.node(0, 0, 0, 1, 1), m.node(0, 1, 0, 1, 1)}, m.versor(0, 0, 1), exp);
         },
         "EXPANSION 01: SECTION NODE 5 OF EXP_MESH_01.dat BELONGS TO NO SECTION ELEMENT"},
        {"Taylor order 20 over a section",
         [](Model& m) {
             // Order 19 at node 1 is the largest accepted, so the stop has to come from node 2.
             m.element(101, {m.node(0, 0, 0, 1, 19), m.node(0, 1, 0, 11, 20)}, m.versor(0, 0, 1), m.point_section());
         },
         "ELEMENT 1 (ROW 1 OF CONNECTIVITY.dat): NODE 2 (ROW 2 OF NODES.dat): TAYLOR ORDER 20 ABOVE 19"},
        {"20 thickness terms",
         [](Model& m) {
             // For a plate the limit of 19 applies to the number of thickness terms, so the value
             // 20 is one too many.
             m.element(201, {m.node(0, 0, 0, 1, 20), m.node(1, 0, 0, 1, 2), m.node(1, 1, 0), m.node(0, 1, 0)},
                       m.versor(1, 0, 0), m.thickness_b2(0.1));
         },
         "NODE 1 (ROW 1 OF NODES.dat): NUMBER OF THICKNESS TERMS 20 ABOVE 19"},
        {"Lagrange order field paired with a Taylor node",
         [](Model& m) {
             // Node 2 is a Lagrange node, but its order field is still checked because node 1 of
             // the same element is a Taylor node.
             m.element(101, {m.node(0, 0, 0, 1, 2), m.node(0, 1, 0, 2, 25)}, m.versor(0, 0, 1), m.square_q4(0.5));
         },
         "NODE 2 (ROW 2 OF NODES.dat): ORDER FIELD (OF A NODE PAIRED WITH TAYLOR NODES) 25 ABOVE 19"},
        {"thickness mesh of 21 nodes",
         [](Model& m) {
             Expansion x;
             // 21 nodes joined by 20 segments: the mesh is well formed and only its size is one
             // above the limit.
             for (int k = 0; k < 21; ++k) x.nodes.push_back({0.0, 0.0, 0.01 * k});
             for (int k = 1; k < 21; ++k) x.elements.push_back({101, {k, k + 1}});
             const int32_t exp = m.expansion(x);
             m.element(201,
                       {m.node(0, 0, 0, 2, 1), m.node(1, 0, 0, 2, 1), m.node(1, 1, 0, 2, 1), m.node(0, 1, 0, 2, 1)},
                       m.versor(1, 0, 0), exp);
         },
         "THICKNESS MESH OF 21 NODES, ABOVE 20"},
        {"expansion id 0",
         [](Model& m) {
             // An expansion does exist, so the stop is due to the id 0 and not to an empty table.
             m.point_section();
             m.element(101, {m.node(0, 0, 0), m.node(0, 1, 0)}, m.versor(0, 0, 1), 0);
         },
         "EXPANSION"},
        {"node row outside the node table",
         [](Model& m) {
             // The model has a single node, so row 7 lies outside the table.
             m.element(101, {m.node(0, 0, 0), 7}, m.versor(0, 0, 1), m.point_section());
         },
         "STRUCT_NODES"},
    };
    for (const auto& c : cases) {
        PrepRun run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
        // The expected messages quote row and expansion numbers, so each case needs tables that
        // count from 1 again.
        Model m;
        c.build(m);
        m.commit();
        const std::string text = preprocess_stop_text();
        EXPECT_NE(text.find(c.text), std::string::npos) << c.name << ":\n" << text;
    }
}

TEST(PreprocessingRecords, PrestressAnalysesLimitTheTaylorOrderOfBeamsTo12) {
    // The geometric stiffness integrates a pair with 1.5 (order + 1) points
    // per section direction: order 13 would need 21, beyond the rules.
    struct Case {
        int32_t analysis;
        double order;
        bool stops;
    };
    // Order 12 needs 1.5 x 13 = 19.5 points and must pass, while 103 accepts order 13 because the
    // limit does not apply to it. Order 19, still allowed by the general limit, must be stopped
    // with the prestress message in analysis 166.
    for (const Case& c :
         {Case{167, 13, true}, Case{107, 13, true}, Case{118, 12, false}, Case{103, 13, false}, Case{166, 19, true}}) {
        SCOPED_TRACE(std::to_string(c.analysis) + " order " + std::to_string(c.order));
        PrepRun run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = c.analysis;
        Model m;
        // Node 1 stays at order 2, well inside the limit, so the message must name node 2.
        m.element(101, {m.node(0, 0, 0, 1, 2), m.node(0, 1, 0, 1, c.order)}, m.versor(0, 0, 1), m.square_q4(0.1));
        m.commit();
        const std::string text = preprocess_stop_text();
        // The order is cast to int for the expected text because to_string of a double would write
        // 13.000000.
        if (c.stops)
            EXPECT_NE(text.find("NODE 2 (ROW 2 OF NODES.dat): TAYLOR ORDER " + std::to_string(int(c.order)) +
                                " ABOVE 12, THE LARGEST THE PRESTRESS INTEGRALS OF THE GEOMETRIC STIFFNESS TAKE "
                                "(ANALYSIS " +
                                std::to_string(c.analysis) + ")"),
                      std::string::npos)
                << text;
        else EXPECT_EQ(text, "");
    }
}

// Looks at the stop from the file side: the error file must name the routine and carry the same
// element message that the console text has.
TEST(PreprocessingRecords, ErrorFileNamesTheElement) {
    PrepRun run;
    Model m;
    const int32_t a = m.node(0, 0, 0);
    m.element(101, {a, a}, m.versor(0, 0, 1), m.point_section());
    m.commit();
    ConsoleCapture cap;
    // Called directly, not through preprocess_stop_text, so that the RunStop exception itself is
    // checked.
    EXPECT_THROW(ELEMENT_PREPROCESSING(zuno::node_layout_rule()), RunStop);
    // Read right after the throw with no closing call in between, so the stop must have put its
    // text on disk already.
    const auto lines = read_lines(run.dir().path() / "REPORT" / "ERROR_file.dat");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Error in subroutine : ELEMENT_PREPROCESSING"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Error description   : ELEMENT 1 (ROW 1 OF CONNECTIVITY.dat): ITS NODES 1 AND 2 COINCIDE"),
              lines.end());
    EXPECT_EQ(lines.back(), "  ");
}
