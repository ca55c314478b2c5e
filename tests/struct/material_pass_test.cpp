// The materials pass as a whole: console and trace output, the material
// stiffness in its own axes, the multi-field record, and the stops on bad
// material or lamina data.
#include "material_fixture.hpp"

#include <algorithm>
#include <filesystem>

#include "main/main.hpp"

using namespace mattest;
using namespace MOD_DATA;

namespace {
using MaterialPass = MaterialTest;
}

// With no material and no lamina the pass still has to allocate its result tables with extent
// zero, so the test checks allocated() and size(1) separately. A table that was never allocated
// would fail the first check, while a stale one from an earlier run would fail the second.
TEST_F(MaterialPass, EmptyModelPrintsLabelAndOkAndTraces) {
    tables(0, 0);
    EXPECT_EQ(run_pass(), "\n--> MATERIAL PROPERTIES EVALUATION:OK\n");
    EXPECT_TRUE(C_MAT.allocated());
    EXPECT_EQ(C_MAT.size(1), 0);
    EXPECT_EQ(LAM_MF.size(1), 0);
    for (auto* a : {&C_GLB, &C_GLB_P, &C_GLB_PS, &C_GLB_S_2D, &C_GLB_P_2D, &C_GLB_PS_2D}) {
        EXPECT_TRUE(a->allocated()) << a->name();
        EXPECT_EQ(a->size(1), 0) << a->name();
    }
    // The report is read back from disk, so it must be closed first to flush the trace line;
    // otherwise the search could miss it.
    zuno::CLOSE_REPORT_FILES();
    const auto report = zuno::test::read_lines(dir().path() / "REPORT" / "REPORT_file.dat");
    EXPECT_NE(std::find(report.begin(), report.end(), " -->routine:MATERIAL  in file:material  is running."),
              report.end());
}

TEST_F(MaterialPass, IsotropicStiffness) {
    tables(1, 0);
    iso(1, 1.0, 0.25, 7.5);
    EXPECT_EQ(run_pass(), "\n--> MATERIAL PROPERTIES EVALUATION:OK\n");
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) {
            // Lamé constants for E = 1, nu = 0.25: lambda = 0.25 / (1.25 * 0.5) = 0.4 and G = 1 /
            // 2.5 = 0.4. The normal diagonal is lambda + 2G = 1.2, the other normal terms are
            // lambda, and the shear diagonal is G.
            double expected = 0.0;
            if (i <= 3 && j <= 3) expected = (i == j) ? 1.2 : 0.4;
            if (i > 3 && i == j) expected = 0.4;
            // Comparing with 0.0 is exact here because the value was assigned from a literal.
            // Uncoupled entries must be exactly zero; only the computed ones get a rounding
            // tolerance.
            if (expected == 0.0) {
                EXPECT_EQ(C_MAT(1, i, j), 0.0) << i << "," << j; // no normal-shear or shear-shear coupling
            } else {
                EXPECT_NEAR(C_MAT(1, i, j), expected, 1e-15) << i << "," << j;
            }
        }
}

TEST_F(MaterialPass, OrthotropicStiffnessFollowsTheColumnMeanings) {
    tables(1, 0);
    // The values are unequal on purpose, so that a swapped column shows up. The three shear moduli
    // 0.3, 0.4, 0.5 land on the diagonal places 6, 4 and 5, not in card order, as the checks below
    // pin down.
    ort(1, {2.0, 1.0, 1.0, 0.25, 0.5, 0.25, 0.3, 0.4, 0.5});
    run_pass();
    // Numerators over the common denominator 17. Row 1 times the first compliance column gives 48
    // * 0.5 - 20 * 0.25 - 16 * 0.125 = 17, which becomes 1 after the division.
    const double block[3][3] = {{48, 20, 16}, {20, 31, 18}, {16, 18, 28}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(C_MAT(1, i, j), block[i - 1][j - 1] / 17.0, 1e-14) << i << j;
    EXPECT_EQ(C_MAT(1, 4, 4), 0.4);
    EXPECT_EQ(C_MAT(1, 5, 5), 0.5);
    EXPECT_EQ(C_MAT(1, 6, 6), 0.3);
    // Independent check: the normal block inverts the compliance built from
    // the engineering constants (1/E on the diagonal, -nu/E off it).
    const double S[3][3] = {{1.0 / 2.0, -0.25 / 1.0, -0.25 / 2.0},
                            {-0.25 / 1.0, 1.0 / 1.0, -0.5 / 1.0},
                            {-0.25 / 2.0, -0.5 / 1.0, 1.0 / 1.0}};
    // Forms C times S and expects the identity. The 1-2 ratio is divided by the second modulus
    // (1.0) but the 1-3 ratio by the first (2.0); because E_x differs from the other two, a pass
    // that took the wrong modulus for a ratio would fail here.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double s = 0.0;
            for (int k = 1; k <= 3; ++k) s += C_MAT(1, i, k) * S[k - 1][j - 1];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
        }
}

// Without Poisson coupling each normal stiffness is just its own modulus, so the comparisons can
// be exact. The distinct moduli 3, 5 and 7 also prove that the axes are not exchanged.
TEST_F(MaterialPass, ZeroPoissonRatiosGiveDiagonalBlock) {
    tables(1, 0);
    ort(1, {3.0, 5.0, 7.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0});
    run_pass();
    EXPECT_EQ(C_MAT(1, 1, 1), 3.0);
    EXPECT_EQ(C_MAT(1, 2, 2), 5.0);
    EXPECT_EQ(C_MAT(1, 3, 3), 7.0);
    EXPECT_EQ(C_MAT(1, 1, 2), 0.0);
    EXPECT_EQ(C_MAT(1, 3, 2), 0.0);
}

TEST_F(MaterialPass, MultiFieldRecordFromCards) {
    tables(2, 0);
    iso(1, 1.0, 0.25);
    iso(2, 10.0, 0.3);
    // Cards list a tensor row by row, whereas the record stores it with the first subscript
    // fastest. Card value 7 is therefore Z_EXP(2,1) and sits in word 2, while card value 4 is
    // Z_EXP(1,4).
    for (int k = 1; k <= 18; ++k) MATERIALS(1, 27 + k) = k;       // Z-EXP 1..18
    for (int k = 1; k <= 9; ++k) MATERIALS(1, 18 + k) = k;        // T-CON 1..9
    for (int k = 1; k <= 9; ++k) MATERIALS(1, 45 + k) = 10 + k;   // Z-PRM
    for (int k = 1; k <= 9; ++k) MATERIALS(1, 87 + k) = 20 + k;   // H-DIF
    for (int k = 1; k <= 9; ++k) MATERIALS(1, 72 + k) = 30 + k;   // M-PRM
    for (int k = 1; k <= 18; ++k) MATERIALS(1, 54 + k) = 40 + k;  // M-EXP
    // Each cell holds its own column number, so the word checks below read as a map from column to
    // word. The order is not kept: column 101 goes to word 124, ahead of columns 97 to 100 in
    // words 125 to 128.
    for (int c = 97; c <= 101; ++c) MATERIALS(1, c) = c;          // single values
    MATERIALS(1, 18) = 0.5;                                       // T-EXP: only xy
    MATERIALS(1, 82) = MATERIALS(1, 83) = MATERIALS(1, 84) = 2.0; // H-EXP (a, a, a, 0, 0, 0)
    run_pass();
    const MF_RECORD& r = MAT_MF(1);
    EXPECT_EQ(r.Z_EXP(1, 4), 4.0);
    EXPECT_EQ(r.Z_EXP(2, 1), 7.0);
    EXPECT_EQ(r.Z_EXP(3, 6), 18.0);
    EXPECT_EQ(r.word(2), 7.0);
    EXPECT_EQ(r.T_CON(1, 2), 2.0);
    EXPECT_EQ(r.T_CON(2, 1), 4.0);
    EXPECT_EQ(r.word(89), 4.0); // T_CON(2,1): first subscript runs fastest
    EXPECT_EQ(r.Z_PRM(3, 3), 19.0);
    EXPECT_EQ(r.H_DIF(1, 3), 23.0);
    EXPECT_EQ(r.M_PRM(3, 1), 37.0);
    EXPECT_EQ(r.M_EXP(2, 1), 47.0);
    EXPECT_EQ(r.word(124), 101.0); // T-SPC
    EXPECT_EQ(r.word(125), 97.0);  // PIROE
    EXPECT_EQ(r.word(126), 98.0);
    EXPECT_EQ(r.word(127), 99.0);
    EXPECT_EQ(r.word(128), 100.0);
    for (int i = 1; i <= 3; ++i) {
        // The spare blocks must stay zero, which shows that no card group spills over into them.
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(r.SPARE_3X6(i, j), 0.0);
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(r.SPARE_3X3(i, j), 0.0);
    }
    // Stress coefficients: stiffness times expansion, no factor on shears.
    for (int k = 1; k <= 6; ++k) {
        // Only the xy expansion, component 6, is set, so the sum over the stiffness row reduces to
        // one product. For k = 6 it is 0.4 * 0.5 = 0.2; doubling the shear would give 0.4. The
        // single product also allows an exact comparison.
        EXPECT_EQ(r.C_T_EXP(k), C_MAT(1, k, 6) * 0.5);
        // Three equal normal expansions of 2 give 2 * (1.2 + 0.4 + 0.4) = 4 for k = 1. Three terms
        // are summed, so a rounding tolerance is needed.
        EXPECT_NEAR(r.C_H_EXP(k), 2.0 * (C_MAT(1, k, 1) + C_MAT(1, k, 2) + C_MAT(1, k, 3)), 1e-15);
    }
    EXPECT_EQ(r.C_H_EXP(4), 0.0);
    // A material with a mechanical card only has an all-zero record.
    EXPECT_EQ(MAT_MF(2), MF_RECORD{});
}

// Each access goes one past an upper bound: 3 rows, 3 columns, 6 stress components and 128 words.
// The capture is declared first so that the text of the stops stays out of the test output.
TEST_F(MaterialPass, RecordAccessIsChecked) {
    zuno::test::ConsoleCapture cap;
    MF_RECORD r;
    EXPECT_THROW(r.Z_EXP(4, 1), zuno::RunStop);
    EXPECT_THROW(r.T_CON(1, 4), zuno::RunStop);
    EXPECT_THROW(r.C_T_EXP(7), zuno::RunStop);
    EXPECT_THROW(r.word(129), zuno::RunStop);
}

TEST_F(MaterialPass, CardsStoredByIdMatchCardsInOrder) {
    // The pass stores every row under the id of its column 2.
    tables(2, 0);
    iso(2, 3.0, 0.2);
    iso(1, 1.0, 0.25);
    run_pass();
    // The shear modulus E / (2(1 + nu)) identifies the card: 3 / 2.4 = 1.25 for id 2 and 1 / 2.5 =
    // 0.4 for id 1, so exchanged rows cannot pass.
    EXPECT_NEAR(C_MAT(2, 6, 6), 3.0 / 2.4, 1e-15);
    EXPECT_NEAR(C_MAT(1, 6, 6), 0.4, 1e-15);
}

struct BadMaterial {
    const char* what;
    // A value of -1 changes the three Poisson columns 6 to 8 together, which keeps the material
    // isotropic in its ratios.
    int column; // column changed on material 2 (0: none)
    double value;
    const char* text; // expected part of the message
};

// An isotropic stiffness is positive definite only for -1 < nu < 0.5: at 0.5 the factor 1 - 2nu
// vanishes, at 0.7 it is negative, and at -1.2 the factor 1 + nu is negative. The last two cases
// both overwrite the id in column 2: 0 leaves material 2 without a card, while 5 is reported by
// row because the id itself is unusable.
TEST_F(MaterialPass, BadMaterialsStopNamingTheMaterial) {
    const BadMaterial cases[] = {
        {"zero E_x", 3, 0.0, "material 2: Young's modulus E_x (column 3) is 0"},
        {"zero E_y", 4, 0.0, "material 2: Young's modulus E_y (column 4) is 0"},
        {"negative E_z", 5, -1.0, "material 2: Young's modulus E_z (column 5) is -1"},
        {"zero G_xz", 10, 0.0, "material 2: shear modulus G_xz (column 10) is 0"},
        {"nu 0.5", -1, 0.5, "material 2: singular or not positive definite stiffness"},
        {"nu 0.7", -1, 0.7, "material 2: singular or not positive definite stiffness"},
        {"nu -1.2", -1, -1.2, "material 2: singular or not positive definite stiffness"},
        {"no mechanical card", 2, 0.0, "material 2: no mechanical card (ISO-M or ORT-M)"},
        {"id out of range", 2, 5.0, "material row 2: material id 5 outside 1..2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case ends in a stop partway through the pass, so the tables are rebuilt and the
        // report files reopened before the next one.
        reset_all();
        zuno::OPEN_REPORT_FILES();
        tables(2, 0);
        iso(1, 1.0, 0.25);
        iso(2, 1.0, 0.25);
        if (c.column == -1) {
            for (int k = 6; k <= 8; ++k) MATERIALS(2, k) = c.value;
        } else {
            MATERIALS(2, c.column) = c.value;
        }
        const std::string text = run_pass_failing();
        EXPECT_NE(text.find(std::string("MATERIAL.dat, ") + c.text), std::string::npos) << text;
        EXPECT_NE(text.find("Error in subroutine : MATERIAL"), std::string::npos) << text;
    }
}

struct BadLamina {
    const char* what;
    double lam_id_2; // lamina id of record 2
    double mat_id_2; // material id of record 2
    const char* text;
};

// An unusable or out-of-range lamina id is reported by its record number, and a bad material id by
// the lamina that holds it. With one material and two laminas the ranges read 1..1 and 1..2. The
// id 2.5 must appear unrounded in the message.
TEST_F(MaterialPass, BadLaminasStopNamingTheLamina) {
    const BadLamina cases[] = {
        {"lamina id 0", 0.0, 1.0, "lamina record 2: lamina id 0 outside 1..2"},
        {"lamina id too large", 3.0, 1.0, "lamina record 2: lamina id 3 outside 1..2"},
        {"lamina id repeated", 1.0, 1.0, "lamina 1: defined twice (records 1 and 2)"},
        {"material id 0", 2.0, 0.0, "lamina 2: material id 0 outside 1..1"},
        {"material id too large", 2.0, 2.5, "lamina 2: material id 2.5 outside 1..1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset_all();
        zuno::OPEN_REPORT_FILES();
        tables(1, 2);
        iso(1, 1.0, 0.25);
        lamina(1, 1.0, 1.0);
        lamina(2, c.lam_id_2, c.mat_id_2);
        const std::string text = run_pass_failing();
        EXPECT_NE(text.find(std::string("LAMINATION.dat, ") + c.text), std::string::npos) << text;
    }
}

TEST_F(MaterialPass, FailureEndsThePendingLabelFirst) {
    tables(1, 0);
    iso(1, 0.0, 0.25);
    const std::string text = run_pass_failing();
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The label is printed without a line end because OK normally follows it; a failure has to
    // break that line before its banner.
    EXPECT_EQ(text.rfind("\n--> MATERIAL PROPERTIES EVALUATION:\n  ***************  ERROR  ***************\n", 0), 0u)
        << text;
}

TEST(MaterialRun, ExampleModelRunPrintsTheMaterialsStep) {
    // The example cantilever through the main routine, with an analysis number
    // that has no procedure: the run reads, preprocesses and builds the
    // materials, then stops at dispatch.
    zuno::test::ScratchDir dir;
    dir.make_output_folders();
    reset_all();
    zuno::test::write_file("PATH_input.dat", "input\n");
    std::filesystem::copy(std::filesystem::path(ZUNO_TEST_DIR) / ".." / "examples" / "cantilever" / "input",
                          dir.path() / "input");
    // Written after the folder copy so that this analysis card is the one the run reads. In the
    // other order the copy would meet an existing file, which std::filesystem::copy treats as an
    // error by default.
    zuno::test::write_file("input/ANALYSIS.dat", "100\nSOLVER\n1\nMODES\n10\nLOCKING\nNONE\nNONE\nNONE\n");
    std::string text;
    int status = -1;
    {
        zuno::test::ConsoleCapture cap;
        status = zuno::ZUNO();
        text = cap.text();
    }
    EXPECT_EQ(status, 1) << text;
    EXPECT_NE(text.find("\n\n--> MATERIAL PROPERTIES EVALUATION:OK\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Object of the action: ANALYSIS 100 IS UNKNOWN"), std::string::npos) << text;
    // Aluminium card (E = 7.5e10, nu = 0.33): the condensed beam law keeps E.
    ASSERT_EQ(N_LAM, 1);
    // A tolerance of 1e-4 on 7.5e10 is only a few units in the last place of a double, so this is
    // nearly an exact comparison.
    EXPECT_NEAR(C_GLB_P(1, 2, 2), 7.5e10, 1e-4);
    EXPECT_EQ(RHO(1), 2700.0);
    reset_all();
}
