// The model check at the start of a geometrically nonlinear analysis: the
// element family, section type or Taylor order it cannot integrate is named.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "matrices/nonlinear_stiffness.hpp"
#include "matrices/stiffness_fixture.hpp"
#include "matrices/stiffness_meshes.hpp"

namespace {

using zuno::test::Model;

/// Runs the check on the model `make` builds; the console text of its stop,
/// "" when it passes.
std::string check_text(const std::function<void(Model&)>& make) {
    stiff::StiffRun run;
    Model m;
    make(m);
    m.commit();
    stiff::one_material(1000.0, 0.3);
    MOD_MANAGEMENT::ANALYSIS_TYPE = 108;
    stiff::prepare();
    zuno::test::ConsoleCapture cap;
    try {
        zuno::CHECK_NONLINEAR_MODEL();
    } catch (const zuno::RunStop&) {
        return cap.text().empty() ? std::string("(stopped)") : cap.text();
    }
    return "";
}

void taylor_beam(Model& m, double order, int type = 101) {
    stiff::beam_line(m, type, 2, {0, 0, 0}, {0, 1, 0}, 2.0, {0, 0, 1}, m.square_q4(0.1), 1, order);
}

} // namespace

TEST(NonlinearModelCheck, BeamsOfTaylorAndLagrangeNodesPass) {
    EXPECT_EQ(check_text([](Model& m) { taylor_beam(m, 1); }), "");
    EXPECT_EQ(check_text([](Model& m) { taylor_beam(m, 17, 103); }), "");
    EXPECT_EQ(check_text([](Model& m) {
                  stiff::beam_line(m, 102, 1, {0, 0, 0}, {1, 0, 0}, 1.0, {0, 0, 1},
                                   m.expansion(stiff::square_section(202, 2, 0.1)), 2, 1);
              }),
              "");
    // Members in line written in opposite directions, or with opposite
    // versors: one member, whose terms are shared with their signs.
    EXPECT_EQ(check_text([](Model& m) {
                  taylor_beam(m, 2);
                  stiff::beam_line(m, 101, 2, {0, 4, 0}, {0, -1, 0}, 2.0, {0, 0, 1}, m.square_q4(0.1), 1, 2);
              }),
              "");
    EXPECT_EQ(check_text([](Model& m) {
                  taylor_beam(m, 3);
                  stiff::beam_line(m, 101, 2, {0, 2, 0}, {0, 1, 0}, 2.0, {0, 0, -1}, m.square_q4(0.1), 1, 3);
              }),
              "");
}

TEST(NonlinearModelCheck, WhatTheNonlinearStiffnessCannotIntegrateIsNamed) {
    struct Case {
        const char* expect;
        std::function<void(Model&)> make;
    };
    const Case cases[] = {
        {"ELEMENT 1 (ROW 1 OF CONNECTIVITY.dat): A PLATE ELEMENT (Q4): THE GEOMETRICALLY NONLINEAR ANALYSIS (108) "
         "TAKES BEAM ELEMENTS (B2, B3, B4) ONLY",
         [](Model& m) { stiff::plate_grid(m, 201, 1, 1, 1.0, 1.0, m.thickness_b2(0.05), 1, 1); }},
        {"A SOLID ELEMENT (H8)", [](Model& m) { stiff::hex_block(m, 301, 1, 1, 1); }},
        {"SECTION ELEMENT 1 IS OF TYPE S1",
         [](Model& m) {
             stiff::beam_line(m, 101, 1, {0, 0, 0}, {0, 1, 0}, 1.0, {0, 0, 1}, m.point_section(), 1, 1);
         }},
        {"CLASSICAL BEAM MODEL (TAYLOR ORDER VALUE 0)", [](Model& m) { taylor_beam(m, 0); }},
        {"CLASSICAL BEAM MODEL (TAYLOR ORDER VALUE -1)", [](Model& m) { taylor_beam(m, -1); }},
        {"TAYLOR ORDER 18 ABOVE 17", [](Model& m) { taylor_beam(m, 18); }},
        // An L of two members: its joint's tie is linear in the unknowns.
        // The stop names the rows of NODES.dat that meet and what to change.
        {"ELEMENT 3 (ROW 3 OF CONNECTIVITY.dat): ITS NODE 1 (ROW 4 OF NODES.dat) MEETS NODE 2 (ROW 3 OF NODES.dat) "
         "OF ELEMENT 2 AT X, Y, Z =  0.0000E+00,  2.0000E+00,  0.0000E+00, A JOINT OF BEAM MEMBERS OF DIFFERENT "
         "FRAMES OR KINEMATICS (1 JOINT(S) IN THE MODEL): THE NONLINEAR ANALYSIS TAKES NO SUCH JOINTS, ONLY MEMBERS "
         "IN LINE OF ONE KINEMATICS; PUT THE MEMBERS THAT MEET THERE IN ONE LINE WITH ONE VERSOR AND ONE "
         "KINEMATICS, OR RUN THE FRAME IN A LINEAR ANALYSIS",
         [](Model& m) {
             taylor_beam(m, 2);
             stiff::beam_line(m, 101, 1, {0, 2, 0}, {1, 0, 0}, 1.0, {0, 0, 1}, m.square_q4(0.1), 1, 2);
         }},
    };
    for (const Case& c : cases) {
        const std::string text = check_text(c.make);
        EXPECT_NE(text.find(c.expect), std::string::npos) << c.expect << "\n" << text;
        EXPECT_NE(text.find("CHECK_NONLINEAR_MODEL"), std::string::npos) << text;
    }
}
