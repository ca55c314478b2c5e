// The element records released for a factorisation and built again after
// it: the same records, tables and maps field by field, the run's counts kept
// in between, no second set of report lines, and records that the
// preprocessing did not build left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "preprocessing_fixture.hpp"
#include "support/units.hpp"

namespace {

using namespace zuno;
using namespace zuno::test;
using namespace MOD_DATA;

/// Two nine-node plates of Lagrange nodes meeting at 30 degrees: the points
/// of their shared edge get fibres, along which their thickness nodes lie.
void kinked_plates(Model& m) {
    const int32_t v = m.versor(0, 1, 0);
    const int32_t x = m.expansion({{{0, 0, -0.01}, {0, 0, 0}, {0, 0, 0.01}}, {{102, {1, 2, 3}}}});
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    const double st[5][2] = {{0, 0}, {0.5, 0}, {1, 0}, {1 + 0.5 * c, 0.5 * s}, {1 + c, s}};
    int32_t id[5][3];
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j) id[i][j] = m.node(20 + st[i][0], 0.5 * j, st[i][1], 2, 1);
    const int o9[9][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {1, 1}};
    for (int a = 0; a < 2; ++a) {
        std::vector<int32_t> ids;
        for (const auto& q : o9) ids.push_back(id[2 * a + q[0]][q[1]]);
        m.element(202, ids, v, x);
    }
}

/// A Taylor beam of order 3 on a square section (its terms of degree two and
/// up merge by frame), a Lagrange beam on a four-node section, a block of
/// solids and two plates at a kink: every kind of assembly node and of merge.
void mixed_model(Model& m) {
    h8_grid(m, 2, 1, 1); // its node numbers start at 1
    const int32_t square = m.square_q4(0.1);
    const int32_t point = m.point_section();
    const int32_t v = m.versor(0, 0, 1);
    const int32_t a = m.node(9, 0, 0, 1, 3), b = m.node(9, 1, 0, 1, 3), c = m.node(9, 2, 0, 1, 3);
    m.element(101, {a, b}, v, point);
    m.element(101, {b, c}, v, point);
    const int32_t d = m.node(7, 0, 0, 2, 1), e = m.node(7, 1, 0, 2, 1);
    m.element(101, {d, e}, v, square);
    kinked_plates(m);
}

TEST(ElementRecordsRelease, BuiltAgainFieldByFieldWithoutReportLines) {
    for (const int analysis : {101, 103}) {
        SCOPED_TRACE(analysis);
        PrepRun run;
        MOD_MANAGEMENT::ANALYSIS_TYPE = analysis;
        Model m;
        mixed_model(m);
        m.commit();
        ASSERT_EQ(preprocess_stop_text(), "");
        ASSERT_GT(PLATE_FIBRES.size(), 0u);
        const std::vector<unsigned char> built = snapshot();
        const int32_t n_dof = N_DOF, n_glb = N_NODE_GLB, band = BANDWIDTH;
        ASSERT_GT(n_dof, 0);
        const auto report = run.dir().path() / "REPORT" / "REPORT_file.dat";
        units::flush(kUnitReport);
        const std::size_t report_lines = read_lines(report).size();

        release_element_records();
        EXPECT_TRUE(element_records_released);
        EXPECT_FALSE(ELEM_INFO.allocated());
        EXPECT_FALSE(ELEMENT_ASB.allocated());
        EXPECT_TRUE(CONN_GLB.allocated());
        EXPECT_EQ(N_DOF, n_dof);
        EXPECT_EQ(N_NODE_GLB, n_glb);
        EXPECT_EQ(BANDWIDTH, band);
        release_element_records(); // a second release changes nothing

        restore_element_records();
        EXPECT_FALSE(element_records_released);
        EXPECT_TRUE(element_records_preprocessed);
        EXPECT_TRUE(snapshot() == built);
        restore_element_records(); // nor does a second restore
        EXPECT_TRUE(snapshot() == built);
        units::flush(kUnitReport);
        EXPECT_EQ(read_lines(report).size(), report_lines);
    }
}

TEST(ElementRecordsRelease, RecordsNotBuiltByThePreprocessingStay) {
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    Model m;
    h8_grid(m, 1, 1, 1);
    m.commit();
    // Nothing preprocessed yet: there is nothing to build them again from.
    ELEM_INFO.allocate(1);
    ELEM_INFO(1).N_NODES_ELE = 8;
    release_element_records();
    EXPECT_TRUE(ELEM_INFO.allocated());
    EXPECT_FALSE(element_records_released);

    // Preprocessed, then cleared (a test's own records follow): left alone too.
    ASSERT_EQ(preprocess_stop_text(), "");
    EXPECT_TRUE(element_records_preprocessed);
    reset_elements();
    EXPECT_FALSE(element_records_preprocessed);
    ELEM_INFO.allocate(1);
    release_element_records();
    EXPECT_TRUE(ELEM_INFO.allocated());
    restore_element_records();
    EXPECT_EQ(ELEM_INFO.size(), 1u);
}

} // namespace
