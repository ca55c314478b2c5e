// The probe-point search on models with one node far from the rest (a beam,
// a plate, a plate thickness and a solid, 1e6 to 1e12 away): the probe point
// is located to the resolution its coordinates allow, and the search's work -
// sections searched and boxes tested - is bounded by the model, not by its
// coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "iofile/read_input.hpp"
#include "iofile/report_files.hpp"
#include "main/reset.hpp"
#include "main/run_case.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "post/post_point_search.hpp"
#include "procedures/node_layouts.hpp"
#include "struct/input_processing.hpp"
#include "support/text.hpp"
#include "test_util.hpp"

namespace {

using zuno::test::Edit;

struct FarNode {
    const char* name;
    const char* base;
    std::vector<Edit> (*edits)(const std::string& d);
};

std::vector<Edit> beam(const std::string& d) {
    // An inner node of the second B4 element drawn far off the axis.
    return {{"NODES.dat", "5      0.0     0.4     0.0", "5      " + d + "     0.4     0.0"}};
}
std::vector<Edit> plate(const std::string& d) {
    // The second Q9 element stretched far along x, its mid-side nodes halfway.
    const std::string h = std::to_string(0.5 * (1.0 + std::stod(d)));
    return {{"NODES.dat", "4      1.5     0.0", "4 " + h + " 0.0"},
            {"NODES.dat", "5      2.0     0.0", "5 " + d + " 0.0"},
            {"NODES.dat", "9      1.5     0.5", "9 " + h + " 0.5"},
            {"NODES.dat", "10     2.0     0.5", "10 " + d + " 0.5"},
            {"NODES.dat", "14     1.5     1.0", "14 " + h + " 1.0"},
            {"NODES.dat", "15     2.0     1.0", "15 " + d + " 1.0"},
            {"POSTPROCESSING.dat", "PNT  1 2.0 0.5 0.0", "PNT  1 1.5 0.5 0.0"}};
}
std::vector<Edit> thickness(const std::string& d) {
    // The top node of the thickness mesh far above the mid-surface.
    return {{"EXP_MESH_01.dat", "2  0.0  0.0   0.05", "2  0.0  0.0   " + d}};
}
std::vector<Edit> solid(const std::string& d) {
    // A corner of the second H8 element far along x; the probe point stays inside.
    return {{"NODES.dat", "12     2.0     1.0     1.0", "12     " + d + "     1.0     1.0"},
            {"POSTPROCESSING.dat", "PNT  1 2.0 1.0 1.0", "PNT  1 1.5 0.5 0.5"}};
}

class FarNodeSearch : public ::testing::TestWithParam<std::tuple<FarNode, const char*>> {};

TEST_P(FarNodeSearch, LocatesTheProbePointWithBoundedWork) {
    const auto& [model, d] = GetParam();
    zuno::test::ScratchDir dir;
    dir.make_output_folders();
    ASSERT_EQ(zuno::test::prepare_case(dir.path(), model.base, model.edits(d)), "");
    // The model as the program reads and preprocesses it (the search needs
    // the geometry only; such stretched models need not be solvable).
    zuno::RESET_ALL();
    MOD_MANAGEMENT::choose_separator();
    MOD_MANAGEMENT::INPUT_DIR = zuno::fixed("input", 200);
    zuno::test::ConsoleCapture cap;
    zuno::OPEN_REPORT_FILES();
    zuno::READ_INPUT();
    zuno::INPUT_PROCESSING(zuno::node_layout_rule());
    zuno::CLOSE_REPORT_FILES();
    ASSERT_EQ(MOD_DATA::N_POST_POINTS, 1);

    MOD_MATH::Vec3 Q;
    for (int c = 1; c <= 3; ++c) Q(c) = MOD_DATA::POST_POINTS(1, c + 1);
    const zuno::POINT_LOCATION loc = zuno::LOCATE_POINT(Q);
    ASSERT_TRUE(loc.found);
    // The located point lies on the request to the resolution of coordinates
    // of this size.
    const double resolution = 1e-8 + 1e-15 * std::stod(d);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(loc.centre[1][c], Q(c + 1), resolution) << "coordinate " << c + 1;
    // Its work: a few sections, a bounded number of box tests each.
    EXPECT_LE(loc.sections_searched, MOD_DATA::N_ELEM);
    EXPECT_LE(loc.box_tests, loc.sections_searched * (27L * 120L + 60L));
    zuno::RESET_ALL();
}

std::string far_name(const ::testing::TestParamInfo<std::tuple<FarNode, const char*>>& info) {
    std::string d = std::get<1>(info.param);
    return std::string(std::get<0>(info.param).name) + "_" + d.substr(d.find('e') + 1);
}

INSTANTIATE_TEST_SUITE_P(Models, FarNodeSearch,
                         ::testing::Combine(::testing::Values(FarNode{"Beam", "beam_taylor", beam},
                                                              FarNode{"Plate", "plate_q9", plate},
                                                              FarNode{"PlateThickness", "plate_q9", thickness},
                                                              FarNode{"Solid", "solid_h8", solid}),
                                            ::testing::Values("1e6", "1e9", "1e12")),
                         far_name);

} // namespace
