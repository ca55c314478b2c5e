// Probe points of the nonlinear path: evaluation on a stretched Taylor beam
// and the history files over the states, byte for byte against the files of
// make_nl_point_golden.py; the open/close rhythm of every method, file names
// beyond 99 points, a failed open, a point outside the model.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "matrices/stiffness_fixture.hpp"
#include "matrices/stiffness_meshes.hpp"
#include "mod/mod_nonlinear.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/post_point.hpp"
#include "post/postprocessing.hpp"
#include "support/units.hpp"

namespace {

namespace PP = MOD_POSTPROCESSING;
using zuno::test::read_file;
using zuno::test::read_lines;

class PointNl : public ::testing::Test {
protected:
    PointNl() { reset(); }
    ~PointNl() override { reset(); }
    stiff::StiffRun run_;
    static void reset() {
        MOD_POSTPROCESSING::reset();
        PP::PP_VALUES.deallocate();
        MOD_NONLINEAR::reset_settings();
    }
};

/// Two B2 Taylor beams (order 1) along global y, 0 to 2, on a 0.4 x 0.6
/// section, E = 1000; UNKNOWNS allocated and zero.
void stretched_beam_model() {
    zuno::test::Model m;
    const int32_t exp =
        m.expansion({{{-0.2, 0, -0.3}, {0.2, 0, -0.3}, {0.2, 0, 0.3}, {-0.2, 0, 0.3}}, {{201, {1, 2, 3, 4}}}});
    stiff::beam_line(m, 101, 2, {0, 0, 0}, {0, 1, 0}, 2.0, {0, 0, 1}, exp, 1, 1);
    m.commit();
    stiff::one_material(1000.0, 0.25);
    MOD_MANAGEMENT::ANALYSIS_TYPE = 108;
    stiff::prepare();
    MOD_DATA::UNKNOWNS.allocate(MOD_DATA::N_DOF);
}

/// v = (lambda - 1) y on the constant term of every node.
void stretch(double lambda) {
    using namespace MOD_DATA;
    for (int32_t e = 1; e <= N_ELEM; ++e)
        for (int n = 1; n <= 2; ++n)
            UNKNOWNS(stiff::block_first(e, n, 1) + 1) = (lambda - 1.0) * ELEM_INFO(e).NODE(n).XYZ_GLB(2);
}

void probe_points(const std::vector<std::array<double, 3>>& p) {
    MOD_DATA::N_POST_POINTS = static_cast<int32_t>(p.size());
    MOD_DATA::POST_POINTS.allocate(MOD_DATA::N_POST_POINTS, 4);
    for (int32_t i = 1; i <= MOD_DATA::N_POST_POINTS; ++i) {
        MOD_DATA::POST_POINTS(i, 1) = i;
        for (int c = 0; c < 3; ++c) MOD_DATA::POST_POINTS(i, c + 2) = p[static_cast<std::size_t>(i - 1)][c];
    }
    zuno::RESET_PP_VALUES();
}

/// One state of a post-processing pass: every point, then the histories.
void pass_state(int32_t k) {
    PP::NL_STEP_CUR = k;
    for (int32_t i = 1; i <= MOD_DATA::N_POST_POINTS; ++i) {
        PP::I_POST_3D = i;
        zuno::POST_POINT_NL();
    }
    zuno::WRITE_POINT_NL();
}

} // namespace

TEST_F(PointNl, HistoriesOfAStretchedBeamMatchTheLayoutByteForByte) {
    stretched_beam_model();
    // the element frame is the global frame: local and global columns agree
    EXPECT_EQ(MOD_DATA::ELEM_INFO(1).ROT_GLB, MOD_MATH::Mat3::identity());
    probe_points({{0.0, 0.5, 0.0}, {0.2 * 2.0 / 3.0, 1.5, -0.3 * 2.0 / 3.0}, {5.0, 5.0, 5.0}});
    MOD_NONLINEAR::SOLVTEC = 3;
    MOD_NONLINEAR::NLSTEP = 2;
    MOD_NONLINEAR::LAMVEC.allocate(3);
    const double lambda[3] = {1.0, 1.1, 0.8}, lamvec[3] = {0.0, 0.5, -1.25};
    zuno::test::ConsoleCapture cap;
    for (int32_t k = 1; k <= 3; ++k) {
        MOD_NONLINEAR::LAMVEC(k) = lamvec[k - 1];
        stretch(lambda[k - 1]);
        // rows are rebuilt from zero at every state
        for (int c = 1; c <= 45; ++c) PP::PP_VALUES(3, c) = 99.0;
        pass_state(k);
        EXPECT_EQ(PP::PP_VALUES(3, 41), 0.0);
        EXPECT_EQ(zuno::units::is_open(9001), k < 3);
    }
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "POST_POINT_GNL_0" + std::to_string(i) + ".dat";
        EXPECT_EQ(read_file(std::filesystem::path("STATIC") / name),
                  read_file(std::filesystem::path(ZUNO_TEST_DIR) / "cases" / "nonlinear_points" / name))
            << name;
    }
    // the point outside the model is reported at every state
    EXPECT_NE(cap.text().find("        --> ERROR POST POINT: "), std::string::npos) << cap.text();
    const auto report = run_.report_lines();
    int traces = 0, writes = 0;
    for (const auto& l : report) {
        traces += l.find("-->routine:POST_STATIC") != std::string::npos;
        writes += l.find("-->routine:WRITE_POINT_NL") != std::string::npos;
    }
    EXPECT_EQ(traces, 1); // once per pass
    EXPECT_EQ(writes, 3); // once per state
    const auto warnings = read_lines("REPORT/WARNING_file.dat");
    int problems = 0;
    for (const auto& l : warnings) problems += l == "PROBLEM WITH POSTPROCESSING POINT      3";
    EXPECT_EQ(problems, 3);
}

TEST_F(PointNl, EveryMethodClosesItsHistoriesAtTheLastStateOfThePass) {
    // Secant (1): NLSTEP states; Newton (3), arc length (4) and rotating
    // blade (5, its state at rest and NLSTEP speeds): NLSTEP + 1. The files
    // are complete when the pass ends.
    stretched_beam_model();
    probe_points({{0.0, 0.5, 0.0}});
    for (int method : {1, 3, 4, 5}) {
        MOD_NONLINEAR::SOLVTEC = method;
        MOD_NONLINEAR::NLSTEP = 3;
        MOD_NONLINEAR::LAMVEC.deallocate();
        MOD_NONLINEAR::LAMVEC.allocate(4);
        const int last = zuno::NL_PASS_LAST_STATE();
        EXPECT_EQ(last, method == 1 ? 3 : 4);
        for (int k = 1; k <= last; ++k) {
            pass_state(k);
            EXPECT_EQ(zuno::units::is_open(9001), k < last) << method << " " << k;
        }
        const auto l = read_lines("STATIC/POST_POINT_GNL_01.dat");
        ASSERT_EQ(l.size(), static_cast<std::size_t>(last + 1)) << method;
        EXPECT_EQ(l.back().substr(0, 8), "       " + std::to_string(last));
    }
}

TEST_F(PointNl, HistoryNamesBeyondNinetyNinePointsAndAFailedOpen) {
    MOD_NONLINEAR::SOLVTEC = 3;
    MOD_NONLINEAR::NLSTEP = 0;
    MOD_NONLINEAR::LAMVEC.allocate(1);
    MOD_DATA::N_POST_POINTS = 100;
    zuno::RESET_PP_VALUES();
    for (int i = 1; i <= 100; ++i) PP::PP_VALUES(i, 1) = i;
    PP::NL_STEP_CUR = 1;
    zuno::WRITE_POINT_NL();
    EXPECT_TRUE(std::filesystem::exists("STATIC/POST_POINT_GNL_09.dat"));
    EXPECT_TRUE(std::filesystem::exists("STATIC/POST_POINT_GNL_99.dat"));
    EXPECT_TRUE(std::filesystem::exists("STATIC/POST_POINT_GNL_100.dat"));
    EXPECT_EQ(read_lines("STATIC/POST_POINT_GNL_100.dat")[1].substr(26, 4), " 100");
    EXPECT_FALSE(zuno::units::is_open(9100));
    // Without the STATIC folder the open fails: the run stops with the diagnosis.
    std::filesystem::remove_all("STATIC");
    zuno::test::ConsoleCapture cap;
    EXPECT_THROW(zuno::WRITE_POINT_NL(), zuno::RunStop);
    EXPECT_NE(cap.text().find("WRITE_POINT_NL"), std::string::npos) << cap.text();
    EXPECT_FALSE(std::filesystem::exists("fort.9001"));
}

TEST_F(PointNl, APointInAPlateStopsWithAMessageNotWithBeamStrains) {
    zuno::test::Model m;
    stiff::plate_grid(m, 201, 1, 1, 1.0, 1.0, m.thickness_b2(0.05), 1, 1);
    m.commit();
    stiff::one_material(1000.0, 0.25);
    MOD_MANAGEMENT::ANALYSIS_TYPE = 108;
    stiff::prepare();
    MOD_DATA::UNKNOWNS.allocate(MOD_DATA::N_DOF);
    probe_points({{0.5, 0.5, 0.0}});
    PP::NL_STEP_CUR = 1;
    PP::I_POST_3D = 1;
    zuno::test::ConsoleCapture cap;
    EXPECT_THROW(zuno::POST_POINT_NL(), zuno::RunStop);
    EXPECT_NE(cap.text().find("PROBE POINT 1 LIES IN ELEMENT 1, A PLATE ELEMENT"), std::string::npos) << cap.text();
}
