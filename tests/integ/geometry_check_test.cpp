// The element geometry check of the preprocessing.
#include <gtest/gtest.h>

#include "integ_fixture.hpp"
#include "support/stop.hpp"

using namespace zuno;
using namespace zuno::test;

namespace {
// Runs the check on element ie and turns the outcome into a word, so a failed expectation prints
// which way it went. Only RunStop is caught; another exception leaves the function and fails the
// test.
std::string stop_text(int32_t ie) {
    try {
        CHECK_ELEMENT_JACOBIAN(ie);
    } catch (const RunStop&) {
        return "stopped";
    }
    return "passed";
}
class GeometryCheck : public ::testing::Test {
protected:
    // The elements live in program-wide tables, so they are cleared after each test, even when an
    // expectation failed.
    void TearDown() override {
        MOD_DATA::reset_elements();
        MOD_DATA::reset_model_tables();
    }
};
} // namespace

TEST_F(GeometryCheck, WellFormedElementsPass) {
    one_element_model(301, hex_box(301), 8);
    EXPECT_EQ(stop_text(1), "passed");
    one_element_model(303, hex_box(303, 2.0, 1.0), 27);
    EXPECT_EQ(stop_text(1), "passed");
    one_element_model(202, quad_box(202, 0, 2, 0, 1), 9);
    // give_section reads the node count from ELEM_INFO(1), so it has to follow one_element_model,
    // which starts from cleared tables.
    give_section(101, xyz_of({{0, 0, -0.1}, {0, 0, 0.1}}), 2);
    EXPECT_EQ(stop_text(1), "passed");
    one_element_model(102, beam_of({0, 1, 2}), 3);
    give_section(201, quad_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 3), 4);
    EXPECT_EQ(stop_text(1), "passed");
}

TEST_F(GeometryCheck, MirroredOrDegenerateElementsStop) {
    XyzTable m = hex_box(301);
    // Exchanging nodes 1-4 with 5-8 makes the numbering left-handed while the cube stays in place:
    // the determinant goes from 1 to -1.
    for (int k = 1; k <= 4; ++k)
        for (int c = 1; c <= 3; ++c) std::swap(m(k, c), m(k + 4, c));
    one_element_model(301, m, 8);
    EXPECT_EQ(stop_text(1), "stopped");
    one_element_model(201, quad_of({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), 4);
    EXPECT_EQ(stop_text(1), "stopped");
    // Nodes 3 and 4 lie on nodes 2 and 1, so the determinant is zero, which has to stop the run
    // just as a negative value does.
    one_element_model(201, quad_of({{0, 0}, {1, 0}, {1, 0}, {0, 0}}), 4); // collapsed
    EXPECT_EQ(stop_text(1), "stopped");
    // For y = 0, 2.5, 2 the slope is dy/deta = 1 - 3 eta: 1 at the centre but -2 at the last node,
    // so looking at the centre alone would not reveal the fold.
    one_element_model(102, beam_of({0, 2.5, 2}), 3); // middle node beyond the end
    EXPECT_EQ(stop_text(1), "stopped");
}

TEST_F(GeometryCheck, SectionElementsAreCheckedAndTheMessageNamesTheElement) {
    // The beam axis itself is well formed, so the stop has to come from the section. Label 7 in
    // the message is the one one_element_model assigns.
    one_element_model(101, beam_of({0, 2}), 2);
    give_section(201, quad_of({{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 3), 4); // clockwise in x-z
    // The diagnosis of a stop goes to standard error.
    testing::internal::CaptureStderr();
    EXPECT_THROW(CHECK_ELEMENT_JACOBIAN(1), RunStop);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Element 1 (label 7, type 101), section element 1"), std::string::npos) << out;
    EXPECT_NE(out.find("Check the node order"), std::string::npos) << out;
    one_element_model(201, quad_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 4);
    give_section(101, xyz_of({{0, 0, 0.1}, {0, 0, -0.1}}), 2); // thickness nodes downwards
    EXPECT_EQ(stop_text(1), "stopped");
}

TEST_F(GeometryCheck, TheWholeModelCheckOnThreadsStopsAtTheLowestMirroredElement) {
    // 3000 hexahedra (three pieces of the threaded check); elements 2900 and
    // 1500 are mirrored: the stop names 1500 whatever the thread count, and
    // a model without them passes.
    const int32_t n = 3000;
    const XyzTable good = hex_box(301);
    XyzTable bad = good;
    for (int k = 1; k <= 4; ++k)
        for (int c = 1; c <= 3; ++c) std::swap(bad(k, c), bad(k + 4, c));
    // Rebuilds all n elements from cleared tables, with each label equal to the element number, so
    // both runs differ only in the two mirrored elements.
    auto model = [&](bool mirrored) {
        MOD_DATA::reset_model_tables();
        MOD_DATA::reset_elements();
        MOD_DATA::CONNECTIVITY.allocate(n, 30);
        MOD_DATA::N_ELEM = n;
        MOD_DATA::ELEM_INFO.allocate(n);
        for (int32_t ie = 1; ie <= n; ++ie) {
            MOD_DATA::CONNECTIVITY(ie, 1) = 301;
            MOD_DATA::CONNECTIVITY(ie, 2) = ie;
            auto& e = MOD_DATA::ELEM_INFO(ie);
            e.N_NODES_ELE = 8;
            e.NODE.allocate(8);
            const XyzTable& x = mirrored && (ie == 1500 || ie == 2900) ? bad : good;
            for (int k = 1; k <= 8; ++k)
                for (int c = 1; c <= 3; ++c) e.NODE(k).XYZ_LOC(c) = x(k, c);
        }
    };
    model(true);
    testing::internal::CaptureStderr();
    EXPECT_THROW(CHECK_ELEMENT_JACOBIANS(n), RunStop);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Element 1500 (label 1500, type 301)"), std::string::npos) << out;
    // A thread may reach 2900 before another reaches 1500; the higher element must still not be
    // reported.
    EXPECT_EQ(out.find("Element 2900"), std::string::npos) << out;
    model(false);
    EXPECT_NO_THROW(CHECK_ELEMENT_JACOBIANS(n));
}
