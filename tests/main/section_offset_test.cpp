// A beam whose section lies far from its axis: its Taylor terms, powers of
// the section coordinates measured from the axis, lose their pivots, and the
// stop says so and how to mend it instead of blaming the supports.
#include <gtest/gtest.h>

#include <string>

#include "main/run_case.hpp"
#include "main/turned_models.hpp"

namespace {

using namespace zuno::test;

TEST(SectionFarOffTheAxis, StopsNamingTheSectionNotTheSupports) {
    // A clamped order-3 member whose 0.02 x 0.01 section lies 20 off its
    // axis: its Taylor terms of degree two and up, powers of coordinates
    // near 20 over a section 0.02 wide, lose their pivots.
    BeamModel m;
    m.order = 3;
    m.off_x = 20.0;
    m.member({0, 0, 0}, {0, 1, 0}, 8, {0, 0, 1});
    m.bc = {clamp_plane({0, 1, 0}), force({20.0, 1, 0}, {300.0, 200.0, -1000.0})};
    m.probes = {{20.0, 1, 0}};
    const CaseRun run("beam_taylor", m.files(101));
    EXPECT_NE(run.result().status, 0);
    const std::string& text = run.result().error;
    EXPECT_NE(text.find("THE SECTION OF ELEMENT 1 LIES  2.0000E+01 OFF ITS BEAM AXIS,  1.000E+03 TIMES ITS OWN SIZE: "
                        "ITS TAYLOR TERMS, POWERS OF THE SECTION COORDINATES MEASURED FROM THE AXIS, LOSE THEIR PIVOTS "
                        "SO FAR OUT; PUT THE BEAM AXIS THROUGH THE SECTION"),
              std::string::npos)
        << text;
    // Not the supports' fault.
    EXPECT_EQ(text.find("CHECK THE CONSTRAINTS OF BC.dat"), std::string::npos) << text;
    // The section 0.1 off the axis, 5 times its size, runs.
    m.off_x = 0.1;
    m.bc = {clamp_plane({0, 1, 0}), force({0.1, 1, 0}, {300.0, 200.0, -1000.0})};
    m.probes = {{0.1, 1, 0}};
    const CaseRun near("beam_taylor", m.files(101));
    EXPECT_EQ(near.result().status, 0) << near.result().console;
    EXPECT_EQ(read_file(near.path() / "REPORT" / "WARNING_file.dat").find("FROM THE BEAM AXIS"), std::string::npos);
}

TEST(SectionFarOffTheAxis, ALagrangeSectionFarOffRunsWithAWarning) {
    // The same member of Lagrange sections: its unknowns keep their pivots,
    // but its answers lose digits so far out, and the run says so once.
    BeamModel m;
    m.kinematics = [](int) { return std::string("LE 0"); };
    m.off_x = 20.0;
    m.member({0, 0, 0}, {0, 1, 0}, 8, {0, 0, 1});
    m.bc = {clamp_plane({0, 1, 0}), force({20.0, 1, 0}, {300.0, 200.0, -1000.0})};
    m.probes = {{20.0, 1, 0}};
    const CaseRun run("beam_taylor", m.files(101));
    ASSERT_EQ(run.result().status, 0) << run.result().console;
    EXPECT_NE(read_file(run.path() / "REPORT" / "WARNING_file.dat")
                  .find("WARNING: ELEMENT 1: ITS SECTION LIES 20 FROM THE BEAM AXIS, 1000 TIMES ITS SIZE (8 BEAM "
                        "ELEMENT(S) SO IN ALL): ITS ANSWERS LOSE DIGITS THERE AND CAN CHANGE WITH THE TURN OF THE "
                        "MODEL IN SPACE; PUT THE BEAM AXIS THROUGH THE SECTION"),
              std::string::npos);
}

} // namespace
