// Locking texts, the once-per-build trace line, the coordinate tables and the
// frame rotations of the current element.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "integ_fixture.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_math.hpp"
#include "support/units.hpp"
#include "test_util.hpp"

using namespace zuno;
using namespace zuno::test;

TEST(IntegCommon, LockingTexts) {
    struct Case {
        const char* text;
        LockOption opt;
    };
    // Three spellings of each option count: all capitals, leading capital and all small letters.
    // Other mixes such as "nONE" give OTHER, and so does a blank text, which is not taken as NONE.
    const Case cases[] = {{"NONE", LockOption::NONE},  {"None", LockOption::NONE},     {"none", LockOption::NONE},
                          {"REDI", LockOption::REDI},  {"Redi", LockOption::REDI},     {"redi", LockOption::REDI},
                          {"SELI", LockOption::SELI},  {"Seli", LockOption::SELI},     {"seli", LockOption::SELI},
                          {"MITC", LockOption::MITC},  {"Mitc", LockOption::MITC},     {"mitc", LockOption::MITC},
                          {"nONE", LockOption::OTHER}, {"REDUCED", LockOption::OTHER}, {"    ", LockOption::OTHER},
                          {"", LockOption::OTHER}};
    for (const auto& c : cases) EXPECT_EQ(lock_option(c.text), c.opt) << c.text;
}

TEST(IntegCommon, TraceLineOncePerMatrixBuild) {
    ScratchDir dir;
    ASSERT_EQ(units::open_write(kUnitReport, "report.txt"), 0);
    // The record of lines already written outlives a test, so it is cleared first; otherwise an
    // earlier integration in the same process could suppress the first line.
    reset_integration_traces();
    one_element_model(201, quad_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 4);
    MOD_MANAGEMENT::LOCK_2D = "NONE";
    FEM_INTEGRATION_2D();
    // The repeated call adds no line, while the MITC variant keeps its own record and writes one.
    // After the next reset the plain line appears again, which gives the expected order a, b, a.
    FEM_INTEGRATION_2D();
    FEM_INTEGRATION_2D_MITC();
    reset_integration_traces();
    FEM_INTEGRATION_2D();
    units::close(kUnitReport);
    std::ifstream in("report.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string a = trace_text("FEM_INTEGRATION_2D", "2d_fem_integration", true);
    const std::string b = trace_text("FEM_INTEGRATION_2D", "2d_fem_integration_mitc", true);
    EXPECT_EQ(ss.str(), a + "\n" + b + "\n" + a + "\n");
    MOD_FEM_INTEGRALS::reset();
    MOD_DATA::reset_elements();
    MOD_DATA::reset_model_tables();
    MOD_MANAGEMENT::reset();
}

TEST(IntegCommon, CoordinateTablesAndFrameRotationsOfTheCurrentElement) {
    one_element_model(101, beam_of({0, 3}), 2);
    give_section(201, quad_of({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 3), 4);
    EXPECT_EQ(MOD_DATA::XYZ_ELE(2, 2), 3.0);
    EXPECT_EQ(MOD_DATA::XYZ_ELE(3, 2), 0.0);
    // The section table is indexed by node, then coordinate: node 3 is (1, 0, 1), so both entries
    // are 1. Read the other way round, (3, 1) would be z of node 1, which is 0.
    EXPECT_EQ(MOD_DATA::XYZ_ELE_S(3, 1), 1.0);
    EXPECT_EQ(MOD_DATA::XYZ_ELE_S(3, 3), 1.0);
    auto& e = MOD_DATA::ELEM_INFO(1);
    // The rotation functions take no matrix; they work with the frame of the current element,
    // which one_element_model made element 1.
    e.ROT_GLB = MOD_MATH::ROTATION_MAT(0.5, MOD_MATH::Vec3{{0, 0, 1}});
    const MOD_MATH::Voigt6 T{{1, 2, 3, 0.5, -0.5, 0.25}};
    const MOD_MATH::Voigt6 back = MOD_MATH::TENSOR_ROT_INV(MOD_MATH::TENSOR_ROT(T));
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(back(k), T(k), 1e-14);
    // The round trip above would also hold with both directions exchanged. This fixes the sense:
    // the x axis turns to about (0.878, 0.479, 0), with a positive second component.
    const MOD_MATH::Vec3 v = MOD_MATH::VEC_ROT(MOD_MATH::Vec3{{1, 0, 0}});
    EXPECT_NEAR(v(1), std::cos(0.5), 1e-15);
    EXPECT_NEAR(v(2), std::sin(0.5), 1e-15);
    const MOD_MATH::Mat3 k = MOD_MATH::NUC_ROT(MOD_MATH::Mat3::identity());
    EXPECT_NEAR(k(1, 2), 0.0, 1e-15);
    EXPECT_NEAR(k(2, 2), 1.0, 1e-15);
    MOD_DATA::reset_elements();
    MOD_DATA::reset_model_tables();
}
