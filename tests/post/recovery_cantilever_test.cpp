// A Taylor cantilever solved by the static analysis: the bending stress that
// the recovery gives at the clamped end against the beam-theory value M z / I.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>

#include "iofile/read_input.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/post_recovery.hpp"
#include "procedures/node_layouts.hpp"
#include "solver/linear_analysis.hpp"
#include "struct/input_processing.hpp"
#include "struct/material.hpp"
#include "support/text.hpp"
#include "test_util.hpp"

namespace {

void reset_modules() {
    MOD_DATA::reset_model_tables();
    MOD_DATA::reset_elements();
    MOD_DATA::reset_materials();
    MOD_DATA::reset_run_vectors();
    MOD_DATA::reset_bc_application();
    MOD_POSTPROCESSING::reset();
    MOD_MANAGEMENT::reset();
    MOD_FEM_INTEGRALS::reset();
}

/// Loads the element-frame coordinates of element e, section 1.
void load_local(int e) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& el = ELEM_INFO(e);
    const S_ELEM_TYPE& se = el.NODE(1).S_ELEM(1);
    for (int k = 1; k <= el.N_NODES_ELE; ++k)
        for (int c = 1; c <= 3; ++c) XYZ_ELE(k, c) = el.NODE(k).XYZ_LOC(c);
    for (int k = 1; k <= se.SEC_NODES; ++k)
        for (int c = 1; c <= 3; ++c) XYZ_ELE_S(k, c) = el.NODE(1).S_NODE(se.CONNECTIVITY(k)).XYZ_LOC(c);
}

} // namespace

TEST(RecoveryCantilever, BendingStressAtTheClampedEndIsMzOverI) {
    // The test case's beam, refined: NE B4 elements of Taylor order 2 along y,
    // length 0.9, a 0.1 x 0.1 square section, E = 7.5e10, nu = 0.33, clamped
    // at y = 0 (all section terms), tip force -100 along z. The clamp
    // restrains the Poisson contraction: the stress at the clamped end
    // converges to M z / I as the elements near it shrink.
    reset_modules();
    zuno::test::ScratchDir dir;
    dir.make_output_folders();
    std::filesystem::copy(std::filesystem::path(ZUNO_TEST_DIR) / "cases" / "beam_taylor", dir.path() / "input");
    const int NE = 48;
    std::string nodes = std::to_string(3 * NE + 1) + "\nID X Y Z KIN ORDER\n";
    for (int k = 0; k <= 3 * NE; ++k)
        nodes += std::to_string(k + 1) + " 0.0 " + std::to_string(0.9 * k / (3 * NE)) + " 0.0 TE 2\n";
    zuno::test::write_file("input/NODES.dat", nodes);
    std::string conn = std::to_string(NE) + "\nTYPE LABEL NODES VERSOR EXPANSION\n";
    for (int e = 0; e < NE; ++e)
        conn += "B4 " + std::to_string(e + 1) + " " + std::to_string(3 * e + 1) + " " + std::to_string(3 * e + 2) +
                " " + std::to_string(3 * e + 3) + " " + std::to_string(3 * e + 4) + " 1 1\n";
    zuno::test::write_file("input/CONNECTIVITY.dat", conn);

    zuno::OPEN_REPORT_FILES();
    MOD_MANAGEMENT::INPUT_DIR = zuno::fixed("input", 200);
    zuno::READ_INPUT();
    zuno::INPUT_PROCESSING(zuno::node_layout_rule());
    zuno::MATERIAL();
    // The phases of the static analysis.
    zuno::build_stiffness(0.03);
    zuno::constraints_and_loads_phase(101);
    {
        // The tip force on the constant Taylor term of the last node (set here
        // so that the test does not depend on the point-load placement).
        using namespace MOD_DATA;
        const int32_t b = ELEMENT_ASB(NE).I_INDEX(4).TAU_INDEX(1).DOF_FIRST;
        FORCES.fill(0.0);
        FORCES(b + 2) = -100.0;
    }
    zuno::static_solution_phase(MOD_DATA::FORCES);

    using namespace MOD_POSTPROCESSING;
    using namespace MOD_DATA;
    const double I = 0.1 * 0.1 * 0.1 * 0.1 / 12.0;
    ALLOCATE_ELEM_P(N_ELEM);
    POST_FRAME = "GLB";
    ISE = ISEC_P = 1;
    I_SUB_P = 1;
    // Result nodes over the section (x = 0, z = -h/2, 0, +h/2) at the start
    // of an element.
    auto stresses_at_start = [&](int e) {
        IE = IE_P = e;
        ALLOCATE_SEC(e, ELEM_INFO(e).N_ELEM_SEC);
        ALLOCATE_SUB_NODES(e, 1, 1, 8);
        auto& S = ELEM_P(e).SEC(1).SUB_NODES;
        for (int c = 1; c <= 3; ++c) {
            S(1, c, 1) = 0.0;
            S(1, c, 2) = -1.0;
            S(1, c, 3) = c - 2.0;
        }
        N_SUB_NODES = 3;
        load_local(e);
        zuno::EPS1D(ELEM_INFO(e).NODE(1).S_ELEM(1).SEC_TYPE, CONNECTIVITY(e, 1));
        zuno::SIGMA1D();
        return std::array<double, 3>{S(1, 1, 17), S(1, 2, 17), S(1, 3, 17)};
    };
    for (int e : {1, NE / 4 + 1, NE / 2 + 1}) {
        const double y = 0.9 * (e - 1) / NE;
        const double M = 100.0 * (0.9 - y); // hogging: tension on top
        const auto s = stresses_at_start(e);
        const double tol = 0.03 * M * 0.05 / I;
        EXPECT_NEAR(s[0], -M * 0.05 / I, tol) << "element " << e << " bottom";
        EXPECT_NEAR(s[1], 0.0, tol) << "element " << e << " axis";
        EXPECT_NEAR(s[2], M * 0.05 / I, tol) << "element " << e << " top";
    }
    zuno::CLOSE_REPORT_FILES();
    reset_modules();
}
