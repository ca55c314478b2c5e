// The aerodynamic records of analysis 503 read from AERO.dat: what a record
// sets, what an absent file or another analysis leaves, and the stops of bad
// records through their CHECK diagnosis.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "iofile/input_fixture.hpp"
#include "iofile/read_input.hpp"
#include "mod/mod_aero.hpp"

using namespace zuno;
using namespace zuno::test;

namespace {

constexpr const char* kHeader = "ELEMENT SUB-ELEMENT FLAG C1 C2 C3 C4\n";

/// An input folder holding bundled case `name` set to analysis `analysis`,
/// with no aerodynamic record left from elsewhere.
struct AeroFolder {
    InputFolder f;
    AeroFolder(const std::string& name, int analysis) {
        f.copy_case(name);
        f.file("ANALYSIS.dat", std::to_string(analysis) + "\nSOLVER\n1\nMODES\n4\nLOCKING\nNONE\nNONE\nNONE\n");
        MOD_AERO::reset();
    }
    ~AeroFolder() { MOD_AERO::reset(); }
    AeroFolder(const AeroFolder&) = delete;
    AeroFolder& operator=(const AeroFolder&) = delete;
};

void expect_record(int32_t e, int32_t s, bool loaded, std::array<double, 4> c) {
    const MOD_AERO::S_ELE_TYPE* r = MOD_AERO::record(e, s);
    ASSERT_NE(r, nullptr) << "element " << e << " sub-element " << s;
    EXPECT_EQ(r->LOADED, loaded) << "element " << e;
    EXPECT_EQ(r->EDGE_COEF, c) << "element " << e;
}

} // namespace

TEST(ReadAero, RecordsFileUnderTheirElementAndSubElement) {
    // The two-section beam: element 2 loaded on section element 2 (commas, a
    // D exponent and a remark after the seven values), element 1 listed
    // with flag 0 (its last value far along a long line); what is not listed
    // is not loaded.
    AeroFolder a("beam_lagrange_q9", 503);
    a.f.file("AERO.dat", std::string("2\n") + kHeader +
                             "2, 2, 1, 1.5, 0.0, -2.0, 3D2   upper and lower skins\n"
                             "1 1 0 4.0 4.0 4.0" +
                             std::string(3000, ' ') + "4.0\n");
    const Outcome o = a.f.run(READ_INPUT);
    ASSERT_FALSE(o.stopped) << o.object;
    EXPECT_EQ(a.f.console(), "\n--> INPUT FILES READING:           OK\n");
    expect_record(2, 2, true, {1.5, 0.0, -2.0, 300.0});
    expect_record(1, 1, false, {4.0, 4.0, 4.0, 4.0});
    for (const auto& [e, s] : {std::pair{2, 1}, std::pair{1, 2}}) {
        const MOD_AERO::S_ELE_TYPE* r = MOD_AERO::record(e, s);
        EXPECT_TRUE(r == nullptr || !r->LOADED) << e << " " << s;
    }
    EXPECT_TRUE(MOD_AERO::element_loaded(2));
    EXPECT_FALSE(MOD_AERO::element_loaded(1));
    EXPECT_TRUE(a.f.warnings().empty());
}

TEST(ReadAero, WithoutTheFileOrOutsideAnalysis503NothingIsLoaded) {
    // Records of an earlier run never survive a new input stage: the file is
    // absent, or present (even malformed) in an analysis that does not read it.
    struct Case {
        const char* what;
        int analysis;
        const char* aero; // nullptr: no file
    };
    const Case cases[] = {
        {"503 without AERO.dat", 503, nullptr},
        {"103 with a malformed AERO.dat", 103, "9\nbroken\n1 1 1 x 0 0 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AeroFolder a("beam_taylor", c.analysis);
        if (c.aero != nullptr) a.f.file("AERO.dat", c.aero);
        MOD_AERO::ELE.allocate(3);
        MOD_AERO::ELE(1).S_ELE.allocate(1);
        MOD_AERO::ELE(1).S_ELE(1).LOADED = true;
        const Outcome o = a.f.run(READ_INPUT);
        ASSERT_FALSE(o.stopped) << o.object;
        EXPECT_FALSE(MOD_AERO::ELE.allocated());
        EXPECT_EQ(MOD_AERO::record(1, 1), nullptr);
    }
}

TEST(ReadAero, ASolidTakesItsFlagAndWarnsOfUnusedCoefficients) {
    AeroFolder a("solid_h8", 503);
    a.f.file("AERO.dat", std::string("2\n") + kHeader + "1 1 1 0 0 0 0\n2 1 1 0 5.0 0 0\n");
    const Outcome o = a.f.run(READ_INPUT);
    ASSERT_FALSE(o.stopped) << o.object;
    expect_record(1, 1, true, {0, 0, 0, 0});
    expect_record(2, 1, true, {0, 5.0, 0, 0});
    EXPECT_EQ(a.f.warnings(), (std::vector<std::string>{
                                  "AERO.dat RECORD 2: ELEMENT 2 IS A SOLID: ITS EDGE COEFFICIENTS ARE NOT USED"}));
}

TEST(ReadAero, BadRecordsStopNamingTheFileAndRecord) {
    struct Case {
        const char* base;
        const char* records; // after the header line
        const char* object;
    };
    const Case cases[] = {
        {"beam_taylor", "3\n1 1 1 1 0 0 0\n",
         "AERO.dat: N. AERO RECORDS 3 EXCEEDS THE 1 RECORDS THE FILE CAN HOLD (LINE 1)"},
        {"beam_taylor", "three\n1 1 1 1 0 0 0\n", "AERO.dat: N. AERO RECORDS \"three\" IS NOT A WHOLE NUMBER (LINE 1)"},
        {"beam_taylor", "1\n4 1 1 1 0 0 0\n", "AERO.dat: ELEMENT 4 OUTSIDE 1 TO 3 (RECORD 1, LINE 3)"},
        {"beam_taylor", "2\n1 1 1 1 0 0 0\n0 1 1 1 0 0 0\n", "AERO.dat: ELEMENT 0 OUTSIDE 1 TO 3 (RECORD 2, LINE 4)"},
        {"beam_taylor", "1\n2 2 1 1 0 0 0\n",
         "AERO.dat: SUB-ELEMENT 2 OUTSIDE 1 TO 1, THE SECTION ELEMENTS OF ELEMENT 2 (RECORD 1, LINE 3)"},
        {"beam_lagrange_q9", "1\n2 3 1 1 0 0 0\n",
         "AERO.dat: SUB-ELEMENT 3 OUTSIDE 1 TO 2, THE SECTION ELEMENTS OF ELEMENT 2 (RECORD 1, LINE 3)"},
        {"solid_h8", "1\n1 2 1 0 0 0 0\n",
         "AERO.dat: SUB-ELEMENT 2 OUTSIDE 1 TO 1, THE SECTION ELEMENTS OF ELEMENT 1 (RECORD 1, LINE 3)"},
        {"plate_q9", "1\n1 1 1 1 0 0 0\n",
         "AERO.dat: ELEMENT 1 IS A PLATE: PLATES TAKE NO AERODYNAMIC TERMS (RECORD 1, LINE 3)"},
        {"beam_taylor", "1\n1 1 2 1 0 0 0\n", "AERO.dat: FLAG 2 IS NEITHER 0 NOR 1 (RECORD 1, LINE 3)"},
        {"beam_taylor", "2\n1 1 1 1 0 0 0\n1 1 0 0 0 0 0\n",
         "AERO.dat: ELEMENT 1 SUB-ELEMENT 1 ALREADY GIVEN BY RECORD 1 (RECORD 2, LINE 4)"},
        {"beam_taylor", "1\n1 1 1 1.0 abc 0 0\n", "AERO.dat: C2 \"abc\" IS NOT A NUMBER (RECORD 1, LINE 3)"},
        {"beam_taylor", "1\n1 1 1 1.0 0 0 1E999\n", "AERO.dat: C4 \"1E999\" IS NOT A NUMBER (RECORD 1, LINE 3)"},
        {"beam_taylor", "1\n1.5 1 1 1 0 0 0\n", "AERO.dat: ELEMENT \"1.5\" IS NOT A WHOLE NUMBER (RECORD 1, LINE 3)"},
        {"beam_taylor", "1\n1 1 yes 1 0 0 0\n", "AERO.dat: FLAG \"yes\" IS NOT A WHOLE NUMBER (RECORD 1, LINE 3)"},
        // A record takes a line of its own: a short one does not reach into the next.
        {"beam_taylor", "2\n1 1 1 1 0 0\n2 1 1 1 0 0 0\n",
         "AERO.dat: C4 MISSING: A RECORD HOLDS ELEMENT, SUB-ELEMENT, FLAG, C1, C2, C3, C4 ON ONE LINE (RECORD 1, LINE "
         "3)"},
        {"beam_taylor", "2\n1 1 1 1 0 0 0\n\n",
         "AERO.dat: ELEMENT MISSING: A RECORD HOLDS ELEMENT, SUB-ELEMENT, FLAG, C1, C2, C3, C4 ON ONE LINE (RECORD 2, "
         "LINE 4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        AeroFolder a(c.base, 503);
        a.f.file("AERO.dat", std::string(c.records).insert(std::string(c.records).find('\n') + 1, kHeader));
        expect_check(a.f.run(READ_INPUT), "read_input", "READ_AERO", "READING", c.object);
    }
}

TEST(ReadAero, AFolderInPlaceOfTheFileStopsAtItsOpen) {
    AeroFolder a("beam_taylor", 503);
    std::filesystem::create_directory(a.f.path() / "input" / "AERO.dat");
    expect_check(a.f.run(READ_INPUT), "read_input", "READ_AERO", "OPEN", "AERO.dat");
}
