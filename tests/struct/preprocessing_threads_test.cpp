// The preprocessing on several threads: the same element records, global
// nodes, numbering and report lines as on one, the records built again after
// a release the same too, and a stop on bad data the one-thread stop (the
// lowest failing element, its texts written once).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "preprocessing_fixture.hpp"
#include "scoped_env.hpp"
#include "support/units.hpp"

namespace {

using namespace zuno;
using namespace zuno::test;
using namespace MOD_DATA;

/// A grid of nx x ny four-node plates at height z, every node of kinematics
/// `kind` and order `order`, on a thickness of two layers.
void q4_grid(Model& m, int nx, int ny, double z, double kind, double order) {
    const int32_t v = m.versor(1, 0, 0);
    const int32_t exp = m.thickness_b2(0.05);
    std::vector<int32_t> id;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) id.push_back(m.node(i, j, z, kind, order));
    auto at = [&](int i, int j) { return id[static_cast<std::size_t>(i + (nx + 1) * j)]; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) m.element(201, {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)}, v, exp);
}

/// Solids first, then Taylor beams and Lagrange beams on their own sections,
/// Lagrange beams meeting end to end at near points, then Taylor and
/// Lagrange plates: the record kinds a thread meets for the
/// first time well after element 1. `collapsed` elements of the grid get
/// their first node twice.
void long_mixed_model(Model& m, const std::vector<int32_t>& collapsed = {}) {
    h8_grid(m, 12, 10, 5); // 600 solids, their nodes from 1
    const int32_t v = m.versor(0, 0, 1);
    const int32_t point = m.point_section();
    const int32_t square = m.square_q4(0.1);
    int32_t prev = m.node(100, 0, 0, 1, 3);
    for (int k = 1; k <= 150; ++k) {
        const int32_t next = m.node(100, k, 0, 1, 3);
        m.element(101, {prev, next}, v, point);
        prev = next;
    }
    prev = m.node(200, 0, 0, 2, 1);
    for (int k = 1; k <= 150; ++k) {
        const int32_t next = m.node(200, k, 0, 12, 1);
        m.element(101, {prev, next}, v, square);
        prev = next;
    }
    // Beams of nodes of their own, each end 1e-5 off the next beam's start:
    // near points that are not alike merge as well.
    for (int k = 0; k < 150; ++k)
        m.element(101, {m.node(300, k, 0, 2, 1), m.node(300, k + 1 + 1e-5, 0, 2, 1)}, v, point);
    q4_grid(m, 10, 6, 50, 1, 2);
    q4_grid(m, 10, 6, 60, 2, 1);
    m.commit();
    for (int32_t e : collapsed) CONNECTIVITY(e, 4) = CONNECTIVITY(e, 3);
}

struct Outcome {
    std::string stop;                  ///< console text of a stop ("" if none)
    std::vector<unsigned char> records; ///< snapshot after the preprocessing
    std::vector<unsigned char> rebuilt; ///< snapshot after a release and rebuild
    std::vector<std::string> report;   ///< report lines, the run's date line left out
};

Outcome preprocess_on(const char* threads, const std::vector<int32_t>& collapsed = {}) {
    const ScopedEnv env("OMP_NUM_THREADS", threads);
    const ScopedEnv limit("OMP_THREAD_LIMIT", std::nullopt);
    PrepRun run;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    Model m;
    long_mixed_model(m, collapsed);
    Outcome o;
    o.stop = preprocess_stop_text();
    if (o.stop.empty()) {
        o.records = snapshot();
        release_element_records();
        restore_element_records();
        o.rebuilt = snapshot();
    }
    for (const std::string& line : run.report_lines())
        if (line.find("RUN START AT") == std::string::npos) o.report.push_back(line);
    return o;
}

TEST(PreprocessingThreads, RecordsNumberingAndReportLinesAreTheOneThreadOnes) {
    const Outcome one = preprocess_on("1");
    ASSERT_EQ(one.stop, "");
    ASSERT_FALSE(one.records.empty());
    EXPECT_TRUE(one.rebuilt == one.records);
    // One frame line per element, in the report at the element's turn.
    const std::string frame = " -->routine:ROT_MATRIX_EVALUATION  in file:input_processing  is running.";
    EXPECT_EQ(std::count(one.report.begin(), one.report.end(), frame), 1170);
    for (const char* threads : {"2", "3", "8"}) {
        SCOPED_TRACE(threads);
        const Outcome many = preprocess_on(threads);
        EXPECT_EQ(many.stop, "");
        EXPECT_TRUE(many.records == one.records);
        EXPECT_TRUE(many.rebuilt == one.records);
        EXPECT_EQ(many.report, one.report);
    }
}

TEST(PreprocessingThreads, AStopIsTheLowestFailingElementsWithTheOneThreadTexts) {
    // Elements in different pieces fail; the first of them in element order
    // stops the run, as on one thread.
    for (const std::vector<int32_t>& bad : {std::vector<int32_t>{2}, {431, 77}, {599, 300, 301}}) {
        SCOPED_TRACE(bad.front());
        const Outcome one = preprocess_on("1", bad);
        int32_t lowest = bad.front();
        for (int32_t e : bad) lowest = std::min(lowest, e);
        ASSERT_NE(one.stop.find("ELEMENT " + std::to_string(lowest) + " (ROW"), std::string::npos) << one.stop;
        const Outcome many = preprocess_on("4", bad);
        EXPECT_EQ(many.stop, one.stop);
        EXPECT_EQ(many.report, one.report);
    }
}

} // namespace
