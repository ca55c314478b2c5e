// Element records, assembly nodes, global node merge and the numbering of the
// unknowns: closed forms of N_DOF, the worked tables, the merge tolerance and
// the frame test of higher Taylor terms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "preprocessing_fixture.hpp"
#include "struct/beam_joints.hpp"

using namespace zuno;
using namespace zuno::test;
using namespace MOD_DATA;

namespace {

/// n four-node beams in a row along y, every node Taylor of order N.
void b4_row(Model& m, int n, double kind, double order, int32_t exp) {
    const int32_t v = m.versor(0, 0, 1);
    int32_t first = m.node(0, 0, 0, kind, order);
    for (int e = 0; e < n; ++e) {
        const int32_t a = m.node(0, 3.0 * e + 1, 0, kind, order);
        const int32_t b = m.node(0, 3.0 * e + 2, 0, kind, order);
        const int32_t c = m.node(0, 3.0 * e + 3, 0, kind, order);
        m.element(103, {first, a, b, c}, v, exp);
        first = c;
    }
}

/// Every block of every element: N_DOF_BLOCK > 0, DOF_LAST = DOF_FIRST +
/// N_DOF_BLOCK - 1, inside 1..N_DOF; and the global blocks tile 1..N_DOF.
void expect_complete_map() {
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        const auto& el = ELEM_INFO(e);
        for (int32_t n = 1; n <= el.N_NODES_ELE; ++n) {
            const auto& ti = ELEMENT_ASB(e).I_INDEX(n).TAU_INDEX;
            ASSERT_EQ(ti.size(1), el.NODE(n).N_TERMS);
            for (long t = 1; t <= ti.size(1); ++t) {
                const auto& b = ti(t);
                EXPECT_GT(b.N_DOF_BLOCK, 0) << e << " " << n << " " << t;
                EXPECT_GE(b.DOF_FIRST, 1);
                EXPECT_EQ(b.DOF_LAST, b.DOF_FIRST + b.N_DOF_BLOCK - 1);
                EXPECT_LE(b.DOF_LAST, N_DOF);
            }
        }
    }
    int32_t next = 1;
    for (int32_t g = 1; g <= N_NODE_GLB; ++g) {
        EXPECT_EQ(CONN_GLB(g, 1), g);
        EXPECT_EQ(CONN_GLB(g, 10), next);
        next = static_cast<int32_t>(CONN_GLB(g, 11)) + 1;
    }
    EXPECT_EQ(next - 1, N_DOF);
}

} // namespace

TEST(PreprocessingNumbering, OneB2TaylorOrder1IsTheWorkedExample) {
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    Model m;
    const int32_t a = m.node(0, 0, 0, 1, 1);
    const int32_t b = m.node(0, 2, 0, 1, 1);
    m.element(101, {a, b}, m.versor(0, 0, 1), m.point_section());
    m.commit();
    ASSERT_EQ(preprocess_stop_text(), "");
    EXPECT_EQ(N_DOF, 18);
    EXPECT_EQ(N_NODE_GLB, 6);
    const auto& asb = ELEMENT_ASB(1);
    ASSERT_EQ(asb.I_INDEX.size(1), 2);
    ASSERT_EQ(asb.I_INDEX(2).TAU_INDEX.size(1), 3);
    const auto& b22 = asb.I_INDEX(2).TAU_INDEX(2);
    EXPECT_EQ(b22.N_DOF_BLOCK, 3);
    EXPECT_EQ(b22.DOF_SET, 1);
    EXPECT_EQ(b22.DOF_FIRST, 13);
    EXPECT_EQ(b22.DOF_LAST, 15);
    EXPECT_EQ(asb.I_INDEX(1).TAU_INDEX(1).DOF_FIRST, 1);
    EXPECT_EQ(asb.I_INDEX(1).TAU_INDEX(3).DOF_LAST, 9);
    EXPECT_EQ(asb.DOF_MIN, 1);
    EXPECT_EQ(asb.DOF_MAX, 18);
    EXPECT_EQ(asb.BAND, 18);
    EXPECT_EQ(BANDWIDTH, 18);
    expect_complete_map();
}

TEST(PreprocessingNumbering, TaylorBeamsGiveThreeTimesTermsTimesNodes) {
    // n B4 beams of Taylor order N: 3 (N+1)(N+2)/2 (3n+1) unknowns, the terms
    // of degree two and up merging between the beams' equal frames.
    for (auto [n, N] : {std::pair{1, 1}, {3, 2}, {2, 4}, {5, 3}, {2, 19}}) {
        PrepRun run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
        Model m;
        b4_row(m, n, 1, N, m.point_section());
        m.commit();
        ASSERT_EQ(preprocess_stop_text(), "") << n << " " << N;
        EXPECT_EQ(N_DOF, 3 * (N + 1) * (N + 2) / 2 * (3 * n + 1)) << n << " B4, order " << N;
        expect_complete_map();
    }
}

TEST(PreprocessingNumbering, LagrangeSectionsGiveThreeTimesSectionNodesTimesNodes) {
    for (int n : {1, 4}) {
        for (int sec = 0; sec < 3; ++sec) {
            PrepRun run;
            MOD_MANAGEMENT::ANALYSIS_TYPE = 103;
            Model m;
            int32_t exp = 0;
            int s = 0;
            if (sec == 0) {
                exp = m.square_q4(0.5);
                s = 4;
            } else if (sec == 1) {
                exp = m.expansion({{{-1, 0, -1},
                                    {0, 0, -1},
                                    {1, 0, -1},
                                    {1, 0, 0},
                                    {1, 0, 1},
                                    {0, 0, 1},
                                    {-1, 0, 1},
                                    {-1, 0, 0},
                                    {0, 0, 0}},
                                   {{202, {1, 2, 3, 4, 5, 6, 7, 8, 9}}}});
                s = 9;
            } else {
                // Four Q4 elements on a 3 x 3 grid of section nodes, shared sides.
                exp = m.expansion(
                    {{{-1, 0, -1},
                      {0, 0, -1},
                      {1, 0, -1},
                      {-1, 0, 0},
                      {0, 0, 0},
                      {1, 0, 0},
                      {-1, 0, 1},
                      {0, 0, 1},
                      {1, 0, 1}},
                     {{201, {1, 2, 5, 4}}, {201, {2, 3, 6, 5}}, {201, {4, 5, 8, 7}}, {201, {5, 6, 9, 8}, 2}}});
                s = 9;
            }
            b4_row(m, n, 2, 1, exp);
            m.commit();
            ASSERT_EQ(preprocess_stop_text(), "") << n << " " << sec;
            EXPECT_EQ(N_DOF, 3 * s * (3 * n + 1)) << n << " B4 with " << s << " section nodes";
            expect_complete_map();
            if (sec == 2) {
                // Lamination 2 holds material 2.7: material row 2.
                EXPECT_EQ(ELEM_INFO(1).NODE(3).S_ELEM(4).SEC_LAM, 2);
                EXPECT_EQ(ELEM_INFO(1).NODE(3).S_ELEM(4).SEC_MAT, 2);
                EXPECT_EQ(ELEM_INFO(1).NODE(3).S_ELEM(1).SEC_MAT, 1);
            }
        }
    }
}

TEST(PreprocessingNumbering, H8MeshGivesThreeTimesItsNodes) {
    for (auto [nx, ny, nz] : {std::tuple{1, 1, 1}, {3, 2, 1}, {4, 3, 2}}) {
        PrepRun run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
        Model m;
        h8_grid(m, nx, ny, nz);
        m.commit();
        ASSERT_EQ(preprocess_stop_text(), "");
        const int nodes = (nx + 1) * (ny + 1) * (nz + 1);
        EXPECT_EQ(N_DOF, 3 * nodes);
        EXPECT_EQ(N_NODE_GLB, nodes);
        expect_complete_map();
        // Solid nodes are Lagrange nodes of order 1 whatever the node table says.
        EXPECT_EQ(ELEM_INFO(1).NODE(8).KIND, 2);
        EXPECT_EQ(ELEM_INFO(1).NODE(8).ORDER, 1);
    }
}

TEST(PreprocessingNumbering, AssemblyTableOfAThreeNodeTaylorBeam) {
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    Model m;
    const int32_t a = m.node(0, 0, 0, 1, 2);
    const int32_t b = m.node(0, 1, 0, 1, 2);
    const int32_t c = m.node(0, 2, 0, 1, 2);
    m.element(102, {a, b, c}, m.versor(0, 0, 1), m.point_section());
    m.commit();
    ASSERT_EQ(preprocess_stop_text(), "");
    const auto& el = ELEM_INFO(1);
    EXPECT_EQ(el.N_ASB_NODES, 18);
    EXPECT_EQ(el.N_DOF_ELE, 54);
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(el.NODE(n).N_TERMS, 6);
    for (int k = 1; k <= 18; ++k) {
        const int node = (k - 1) / 6 + 1;
        const int term = (k - 1) % 6 + 1;
        EXPECT_EQ(el.ASSEMBLY_INFO(k, 1), k);
        EXPECT_EQ(el.ASSEMBLY_INFO(k, 2), node);
        EXPECT_EQ(el.ASSEMBLY_INFO(k, 3), term);
        EXPECT_EQ(el.ASSEMBLY_INFO(k, 4), 0.0);
        EXPECT_EQ(el.ASSEMBLY_INFO(k, 5), node - 1.0);
        EXPECT_EQ(el.ASSEMBLY_INFO(k, 7), 1.0);
        EXPECT_EQ(el.ASSEMBLY_INFO(k, 8), term);
        EXPECT_EQ(el.ASSEMBLY_INFO(k, 9), 3.0);
        EXPECT_EQ(el.ASSEMBLY_INFO(k, 10), 1.0);
        EXPECT_EQ(el.ASSEMBLY_INFO(k, 11), 0.0);
    }
}

TEST(PreprocessingNumbering, MixedTaylorAndLagrangeNodesAndPlateThicknessTerms) {
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    Model m;
    // Beam: Taylor node of order 0 (3 terms) then a Lagrange node.
    const int32_t a = m.node(0, 0, 0, 1, 0);
    const int32_t b = m.node(0, 2, 0, 2, 1);
    m.element(101, {a, b}, m.versor(0, 0, 1), m.square_q4(0.5));
    // Plate apart: Taylor nodes of order 3 give 3 thickness terms each; one
    // node of code 3 gets no rows.
    const int32_t p1 = m.node(10, 0, 0, 1, 3);
    const int32_t p2 = m.node(11, 0, 0, 1, 3);
    const int32_t p3 = m.node(11, 1, 0, 3, 2);
    const int32_t p4 = m.node(10, 1, 0, 1, 2.9);
    m.element(201, {p1, p2, p3, p4}, m.versor(1, 0, 0), m.thickness_b2(0.1));
    m.commit();
    ASSERT_EQ(preprocess_stop_text(), "");
    const auto& beam = ELEM_INFO(1);
    EXPECT_EQ(beam.NODE(1).ORDER, 1);
    EXPECT_EQ(beam.NODE(1).N_TERMS, 3);
    EXPECT_EQ(beam.NODE(2).N_TERMS, 4);
    EXPECT_EQ(beam.N_ASB_NODES, 7);
    for (int k = 4; k <= 7; ++k) {
        EXPECT_EQ(beam.ASSEMBLY_INFO(k, 2), 2);
        EXPECT_EQ(beam.ASSEMBLY_INFO(k, 3), k - 3);
        EXPECT_EQ(beam.ASSEMBLY_INFO(k, 7), 2.0);
        EXPECT_EQ(beam.ASSEMBLY_INFO(k, 8), 0.0);
    }
    const auto& plate = ELEM_INFO(2);
    EXPECT_EQ(plate.NODE(1).N_TERMS, 3);
    EXPECT_EQ(plate.NODE(3).N_TERMS, 0);
    EXPECT_EQ(plate.NODE(3).N_DOF_NODE, 0);
    EXPECT_EQ(plate.NODE(4).ORDER, 2);
    EXPECT_EQ(plate.NODE(4).N_TERMS, 2);
    // Unknown count of a plate Taylor node: 3 (N+1)(N+2)/2, a bound on its rows.
    EXPECT_EQ(plate.NODE(1).N_DOF_NODE, 30);
    EXPECT_EQ(plate.N_ASB_NODES, 3 + 3 + 0 + 2);
    EXPECT_EQ(N_DOF, 3 * (7 + 8));
    expect_complete_map();
}

TEST(PreprocessingNumbering, MergeToleranceEdge) {
    // Two beams along y whose facing end nodes are 3.1e-5 or 3.2e-5 apart.
    for (auto [gap, merged] : {std::pair{3.1e-5, true}, {3.2e-5, false}}) {
        for (double kind : {1.0, 2.0}) {
            PrepRun run;
            MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
            Model m;
            const int32_t v = m.versor(0, 0, 1);
            const int32_t exp = kind == 1.0 ? m.point_section() : m.square_q4(0.5);
            const int32_t a = m.node(0, 0, 0, kind, 1);
            const int32_t b = m.node(0, 2, 0, kind, 1);
            const int32_t c = m.node(0, 2 + gap, 0, kind, 1);
            const int32_t d = m.node(0, 4, 0, kind, 1);
            m.element(101, {a, b}, v, exp);
            m.element(101, {c, d}, v, exp);
            m.commit();
            ASSERT_EQ(preprocess_stop_text(), "");
            const int per_node = 3 * (kind == 1.0 ? 3 : 4);
            EXPECT_EQ(N_DOF, per_node * (merged ? 3 : 4)) << "gap " << gap << " kind " << kind;
            if (merged) {
                EXPECT_EQ(ELEMENT_ASB(1).I_INDEX(2).TAU_INDEX(2).DOF_FIRST,
                          ELEMENT_ASB(2).I_INDEX(1).TAU_INDEX(2).DOF_FIRST);
            }
        }
    }
}

TEST(PreprocessingNumbering, NearPointsJoinTheEarliestNodeMadeNearThemWhateverCellTheyFallIn) {
    // Beams laid end to end in element order, each beam's far end well away
    // from every other point; `points` counts the distinct global points.
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> ends; ///< the near end of beam 1, 2, ...
        int points;
    };
    const Case cases[] = {
        // The merge distance is 3.16e-5; the search grid's step is 1e-4 with
        // its faces half a step off the multiples of the step.
        {"one cell", {{0, 2, 0}, {0, 2.00002, 0}}, 1},
        {"across a cell face", {{0, 2.00004, 0}, {0, 2.00006, 0}}, 1},
        {"across a cell corner", {{0.000045, 2.000045, 0.000045}, {0.000055, 2.000055, 0.000055}}, 1},
        {"too far across a face", {{0, 2.000035, 0}, {0, 2.000068, 0}}, 2},
        // The third point is near the second, which joined the first, but
        // not near the first: it makes a node of its own.
        {"chain", {{0, 2, 0}, {0, 2.00002, 0}, {0, 2.00004, 0}}, 2},
        {"chain across a face", {{0, 2.000035, 0}, {0, 2.000055, 0}, {0, 2.000075, 0}}, 2},
        // The middle point first: both others join it.
        {"chain, middle first", {{0, 2.00002, 0}, {0, 2, 0}, {0, 2.00004, 0}}, 1},
    };
    for (double kind : {1.0, 2.0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == 1.0 ? ", Taylor" : ", Lagrange"));
            PrepRun run;
            MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
            Model m;
            const int32_t v = m.versor(0, 0, 1);
            const int32_t exp = m.point_section();
            for (std::size_t b = 0; b < c.ends.size(); ++b) {
                const auto& p = c.ends[b];
                m.element(
                    101,
                    {m.node(p[0], p[1], p[2], kind, 1), m.node(0, 10.0 + 2.0 * static_cast<double>(b), 0, kind, 1)}, v,
                    exp);
            }
            m.commit();
            ASSERT_EQ(preprocess_stop_text(), "");
            // A Taylor point of order 1 has three terms, a Lagrange one one
            // section node; three unknowns each.
            const int terms = kind == 1.0 ? 3 : 1;
            const int points = c.points + static_cast<int>(c.ends.size());
            EXPECT_EQ(N_NODE_GLB, terms * points);
            EXPECT_EQ(N_DOF, 3 * terms * points);
            expect_complete_map();
        }
    }
}

TEST(PreprocessingNumbering, HigherTaylorTermsMergeOnlyBetweenAgreeingFrames) {
    struct Case {
        const char* name;
        std::array<double, 3> end2;
        std::array<double, 3> versor2;
        int global_nodes;
    };
    // Order 2: six terms per node; nodes A, B shared, C. Where the frames
    // differ only term 1 is shared at B: the linear terms (section rotations
    // and in-plane strains, in the element's axes) are tied instead.
    const Case cases[] = {
        {"same frame", {0, 4, 0}, {0, 0, 1}, 18},
        // The frame parameters of this element differ (second axis y instead
        // of z at angle 0), the frame itself does not: all terms merge.
        {"same frame, other parameters", {0, 4, 0}, {1e-17, 0, 1}, 18},
        {"turned about the axis", {0, 4, 0}, {1, 0, 0}, 23},
        {"other direction", {2, 2, 0}, {0, 0, 1}, 23},
    };
    for (const auto& c : cases) {
        PrepRun run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
        Model m;
        const int32_t exp = m.point_section();
        const int32_t a = m.node(0, 0, 0, 1, 2);
        const int32_t b = m.node(0, 2, 0, 1, 2);
        const int32_t d = m.node(c.end2[0], c.end2[1], c.end2[2], 1, 2);
        m.element(101, {a, b}, m.versor(0, 0, 1), exp);
        m.element(101, {b, d}, m.versor(c.versor2[0], c.versor2[1], c.versor2[2]), exp);
        m.commit();
        ASSERT_EQ(preprocess_stop_text(), "") << c.name;
        EXPECT_EQ(N_NODE_GLB, c.global_nodes) << c.name;
        EXPECT_EQ(N_DOF, 3 * c.global_nodes) << c.name;
        // Term 1 always shares its unknowns at B, terms 2 and 3 where the
        // frames agree; where they differ, B is a joint of two sides, the
        // first element's node 2 and the second's node 1, each with its own
        // six terms.
        const bool agree = c.global_nodes == 18;
        for (int t = 1; t <= 3; ++t) {
            const int32_t first = ELEMENT_ASB(1).I_INDEX(2).TAU_INDEX(t).DOF_FIRST;
            const int32_t second = ELEMENT_ASB(2).I_INDEX(1).TAU_INDEX(t).DOF_FIRST;
            if (t == 1 || agree) EXPECT_EQ(first, second) << c.name << " term " << t;
            else EXPECT_NE(first, second) << c.name << " term " << t;
        }
        ASSERT_EQ(BEAM_JOINTS::JOINTS.size(), agree ? 0u : 1u) << c.name;
        if (!agree) {
            const BEAM_JOINTS::Joint& j = BEAM_JOINTS::JOINTS[0];
            EXPECT_EQ(j.point(2), 2.0) << c.name;
            ASSERT_EQ(j.count, 2) << c.name;
            for (int s = 0; s < 2; ++s) {
                const BEAM_JOINTS::Side& side = BEAM_JOINTS::SIDES[static_cast<std::size_t>(j.first + s)];
                EXPECT_EQ(side.element, s + 1) << c.name;
                EXPECT_EQ(side.node, s == 0 ? 2 : 1) << c.name;
                EXPECT_EQ(side.kind, BEAM_JOINTS::SideKind::TAYLOR) << c.name;
                ASSERT_EQ(side.global_nodes.size(), 6u) << c.name;
                for (int t = 1; t <= 6; ++t)
                    EXPECT_EQ(side.global_nodes[static_cast<std::size_t>(t - 1)], ELEM_INFO(s + 1).GLB_NODE(s == 0 ? 6 + t : t))
                        << c.name << " term " << t;
            }
        }
        expect_complete_map();
    }
}

TEST(PreprocessingNumbering, ThreeAndSixUnknownNodesMergeToSix) {
    for (int order = 0; order < 2; ++order) {
        PrepRun run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
        Model m;
        const int32_t exp = m.point_section();
        const double k1 = order == 0 ? 1 : 11;
        const double k2 = order == 0 ? 11 : 1;
        const int32_t a = m.node(0, 0, 0, k1, 1);
        const int32_t b = m.node(0, 2, 0, k1, 1);
        const int32_t b2 = m.node(0, 2, 0, k2, 1);
        const int32_t d = m.node(0, 4, 0, k2, 1);
        m.element(101, {a, b}, m.versor(0, 0, 1), exp);
        m.element(101, {b2, d}, m.versor(0, 0, 1), exp);
        m.commit();
        ASSERT_EQ(preprocess_stop_text(), "");
        for (int t = 1; t <= 3; ++t) {
            const auto& x = ELEMENT_ASB(1).I_INDEX(2).TAU_INDEX(t);
            const auto& y = ELEMENT_ASB(2).I_INDEX(1).TAU_INDEX(t);
            EXPECT_EQ(x.N_DOF_BLOCK, 6);
            EXPECT_EQ(x.DOF_SET, 11);
            EXPECT_EQ(x.DOF_FIRST, y.DOF_FIRST);
            EXPECT_EQ(y.DOF_LAST, y.DOF_FIRST + 5);
        }
        // A: 3 terms of 3 or 6, B: 3 merged terms of 6, D: 3 terms of 6 or 3.
        EXPECT_EQ(N_DOF, 45);
        expect_complete_map();
    }
}

TEST(PreprocessingNumbering, BandOfAnElementSkippingARange) {
    // Element 1 numbers 1..18 (nodes A and B), element 2 shares B (10..18)
    // and adds C (19..27).
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    Model m;
    const int32_t exp = m.point_section();
    const int32_t a = m.node(0, 0, 0, 1, 1);
    const int32_t b = m.node(0, 2, 0, 1, 1);
    const int32_t c = m.node(0, 4, 0, 1, 1);
    m.element(101, {a, b}, m.versor(0, 0, 1), exp);
    m.element(101, {b, c}, m.versor(0, 0, 1), exp);
    m.commit();
    ASSERT_EQ(preprocess_stop_text(), "");
    EXPECT_EQ(ELEMENT_ASB(1).DOF_MIN, 1);
    EXPECT_EQ(ELEMENT_ASB(1).DOF_MAX, 18);
    EXPECT_EQ(ELEMENT_ASB(2).DOF_MIN, 10);
    EXPECT_EQ(ELEMENT_ASB(2).DOF_MAX, 27);
    EXPECT_EQ(ELEMENT_ASB(2).BAND, 18);
    EXPECT_EQ(BANDWIDTH, 18);
    EXPECT_EQ(N_DOF, 27);
}
