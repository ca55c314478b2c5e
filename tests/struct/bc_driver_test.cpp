// The boundary-condition drivers on hand-made node tables and matrices:
// correction and penalty, repeated passes, conflicting rows, the plane band,
// Taylor term values, field planes, ignored codes, springs and bearings, the
// not-placed warning, and the penalty pass on threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "struct/bc_fixture.hpp"
#include "support/stop.hpp"

namespace zuno::test {
namespace {

using namespace MOD_DATA;
using MOD_MATRICES::K_MAT;

// Three Lagrange rows on the y axis (unknowns 1-3, 4-6, 7-9) and a chain
// stiffness coupling the y displacements, unit springs on x and z.
void chain_model() {
    // Node n (from 0) takes unknowns 3n+1 to 3n+3 for x, y and z, so the node at y = 2 holds 7, 8
    // and 9. Tests that select it by its coordinates rely on this numbering.
    make_nodes({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}});
    std::vector<std::array<double, 3>> e;
    for (int n = 0; n < 3; ++n) {
        e.push_back({3.0 * n + 1, 3.0 * n + 1, 1.0});
        e.push_back({3.0 * n + 3, 3.0 * n + 3, 1.0});
    }
    // Two springs of stiffness 10 join the y unknowns: n = 0 couples 2 with 5 and n = 1 couples 5
    // with 8. The middle unknown takes a diagonal entry from both springs, while 2 and 8 are not
    // coupled directly.
    for (int n = 0; n < 2; ++n) {
        const double a = 3.0 * n + 2, b = a + 3;
        e.push_back({a, a, 10.0});
        e.push_back({b, b, 10.0});
        e.push_back({a, b, -10.0});
        e.push_back({b, a, -10.0});
    }
    make_matrix(K_MAT, e);
}

// The number is set right-aligned in a field of three, so 7 gets two leading blanks and 1234,
// which does not fit, becomes three asterisks. The length stays 39 either way, counting the blank
// at the end.
TEST(BcNotPlaced, TextIsByteExactWithAsterisksAboveNineHundredNinetyNine) {
    EXPECT_EQ(not_placed_text(7), "BC NUMBER:   7     HAS NOT BEEN PLACED ");
    EXPECT_EQ(not_placed_text(7).size(), 39u);
    EXPECT_EQ(not_placed_text(999), "BC NUMBER: 999     HAS NOT BEEN PLACED ");
    EXPECT_EQ(not_placed_text(1234), "BC NUMBER: ***     HAS NOT BEEN PLACED ");
}

// With no nodes in the model, none of the five rows can find a target, so each kind of condition
// has to take its not-placed path. The row numbers in the warnings follow the order of the add_bc
// calls.
TEST(BcNotPlaced, EveryRoutineWritesTheFramedLineToTheWarningFile) {
    BcRun run;
    make_nodes({});
    make_matrix(K_MAT, {});
    add_bc({{1, 1}, {2, 5}, {12, 1}});          // D-POINT
    add_bc({{1, 3}, {3, 1}, {5, -9}, {12, 1}}); // D-PLANE y = 9
    add_bc({{1, 4}, {12, 1}});                  // SIM-SUP
    add_bc({{1, 11}, {9, 1}});                  // F-POINT, no elements
    add_bc({{1, 23}, {3, 1}});                  // T-PLANE
    quietly(BC_EVAL);
    const auto w = run.warning_lines();
    std::vector<std::string> expected;
    for (int r = 1; r <= 5; ++r) {
        expected.push_back("  ");
        expected.push_back("BC NUMBER:   " + std::to_string(r) + "     HAS NOT BEEN PLACED");
        expected.push_back("  ");
    }
    // The lines follow the file's begin frame and its blank record.
    const auto first = std::find(w.begin(), w.end(), expected[1]);
    // The search stops at the text line of row 1, so the expected block begins one line earlier,
    // at first - 1. Both assertions end the test before the iterators below could run outside the
    // file's lines.
    ASSERT_NE(first, w.end());
    ASSERT_GE(w.end() - first + 1, static_cast<long>(expected.size()));
    EXPECT_EQ(*(first - 3), "-------- BEGIN OF WARNING FILE --------");
    EXPECT_EQ(std::vector<std::string>(first - 1, first - 1 + static_cast<long>(expected.size())), expected);
}

TEST(BcDriver, CorrectionUsesTheMatrixAsBuiltThenPenalises) {
    BcRun run;
    chain_model();
    // Columns 2 to 4 give the point, 9 to 11 the imposed x, y and z values, and 12 to 14 switch
    // the matching displacement on. Here column 13 selects y of the node at y = 2, which is
    // unknown 8.
    add_bc({{1, 1}, {3, 2}, {10, 0.5}, {13, 1}}); // D-POINT y = 0.5 at the last node
    const std::string out = quietly(BC_EVAL);
    EXPECT_EQ(out, "\n--> BC APPLICATION:                OK\n");
    EXPECT_EQ(CONSTRAINT(8), -1);
    for (int k : {1, 2, 3, 4, 5, 6, 7, 9}) EXPECT_EQ(CONSTRAINT(k), 0) << k;
    EXPECT_EQ(UNKNOWNS_IMP(8), 0.5);
    // FORCES(r) -= K(r, 8) * 0.5 for every row storing column 8.
    EXPECT_DOUBLE_EQ(FORCES(5), 5.0);
    // The diagonal is still 10 when the load is corrected: 0 - 10 * 0.5 = -5. Had the penalty gone
    // in first, this load would be larger by the factor BC_PENALTY.
    EXPECT_DOUBLE_EQ(FORCES(8), -5.0);
    EXPECT_EQ(FORCES(2), 0.0);
    // Constrained row and column zero off the diagonal; diagonal penalised.
    EXPECT_EQ(entry(K_MAT, 5, 8), 0.0);
    EXPECT_EQ(entry(K_MAT, 8, 5), 0.0);
    EXPECT_DOUBLE_EQ(entry(K_MAT, 8, 8), 10.0 * BC_PENALTY);
    EXPECT_EQ(entry(K_MAT, 2, 5), -10.0);
    EXPECT_EQ(IBC, 1);
}

// Multiplying a zero diagonal by the penalty would leave it zero and the constraint without
// effect, so such a diagonal is set to BC_PENALTY itself. The non-zero diagonal of unknown 1 is
// scaled as usual, and unknown 3, whose switch is off, keeps its 4.0.
TEST(BcDriver, ZeroDiagonalOfAConstrainedUnknownGetsThePenalty) {
    BcRun run;
    make_nodes({{0, 0, 0}});
    make_matrix(K_MAT, {{1, 1, 2.0}, {2, 2, 0.0}, {3, 3, 4.0}, {1, 2, 1.0}, {2, 1, 1.0}});
    add_bc({{1, 1}, {12, 1}, {13, 1}});
    quietly(BC_EVAL);
    EXPECT_EQ(entry(K_MAT, 2, 2), BC_PENALTY);
    EXPECT_EQ(entry(K_MAT, 1, 1), 2.0 * BC_PENALTY);
    EXPECT_EQ(entry(K_MAT, 3, 3), 4.0);
    EXPECT_EQ(entry(K_MAT, 1, 2), 0.0);
}

TEST(BcDriver, RepeatedPassesDoNotAccumulate) {
    BcRun run;
    chain_model();
    add_bc({{1, 1}, {3, 2}, {10, 0.5}, {13, 1}});
    // Unknown 2 has no entry in column 8, so no correction touches this load and it must read 7
    // after all three passes.
    FORCES(2) = 7.0; // the caller's own load
    quietly(BC_EVAL);
    const auto forces = FORCES.storage();
    const auto imposed = UNKNOWNS_IMP.storage();
    // A rebuilt matrix applied again: the same imposed values and load.
    {
        // The first pass cleared row and column 8 of K_MAT, which would leave nothing to correct
        // with. The tangent and secant matrices therefore start from the full chain again.
        std::vector<std::array<double, 3>> e;
        for (int n = 0; n < 3; ++n) {
            e.push_back({3.0 * n + 1, 3.0 * n + 1, 1.0});
            e.push_back({3.0 * n + 3, 3.0 * n + 3, 1.0});
        }
        for (int n = 0; n < 2; ++n) {
            const double a = 3.0 * n + 2, b = a + 3;
            e.push_back({a, a, 10.0});
            e.push_back({b, b, 10.0});
            e.push_back({a, b, -10.0});
            e.push_back({b, a, -10.0});
        }
        make_matrix(MOD_MATRICES::K_TAN, e);
        make_matrix(MOD_MATRICES::K_SEC, e);
    }
    quietly(BC_EVAL_TAN);
    // The correction has to start from the caller's load in each pass. Subtracting from the
    // already corrected load would take FORCES(5) from 5 to 10 here and to 15 in the secant pass.
    EXPECT_EQ(FORCES.storage(), forces);
    EXPECT_EQ(UNKNOWNS_IMP.storage(), imposed);
    quietly(BC_EVAL_SEC);
    EXPECT_EQ(FORCES.storage(), forces);
    EXPECT_EQ(UNKNOWNS_IMP.storage(), imposed);
    EXPECT_DOUBLE_EQ(FORCES(2), 7.0);
}

// The three rows select x of the last node, unknown 7. Imposed values are assigned and not summed,
// so the result is the later 0.002 and not 0.005.
TEST(BcDriver, TwoRowsOnOneUnknownAssignAndWarnNamingBoth) {
    BcRun run;
    chain_model();
    add_bc({{1, 1}, {3, 2}, {9, 0.001}, {12, 1}});
    add_bc({{1, 1}, {3, 2}, {9, 0.002}, {12, 1}});
    add_bc({{1, 1}, {3, 2}, {9, 0.002}, {12, 1}}); // same value: no warning
    quietly(BC_EVAL);
    EXPECT_EQ(CONSTRAINT(7), -1);
    EXPECT_EQ(UNKNOWNS_IMP(7), 0.002);
    const auto w = run.warning_lines();
    int conflicts = 0;
    for (const auto& l : w)
        if (l.find("IMPOSE DIFFERENT VALUES") != std::string::npos) {
            // Rows 2 and 3 agree, so the one warning counted is for the pair 1 and 2. Searching
            // backwards from position 0 matches at the start of the line and nowhere else.
            ++conflicts;
            EXPECT_EQ(l.rfind("BC NUMBER:   1 AND BC NUMBER:   2", 0), 0u) << l;
        }
    EXPECT_EQ(conflicts, 1);
}

TEST(BcDriver, PlaneBandIsADistanceWhateverTheScaling) {
    struct Case {
        double scale, y_node;
        bool selected;
    };
    // The plane's residual has to be divided by the length of its normal before it is compared
    // with the band. With scale 1000 the residual of a node 0.9e-5 away is 9e-3, which would be
    // rejected undivided; with scale 1e-3 a node 1.1e-5 away gives 1.1e-8, which would be
    // accepted.
    for (const Case c : {Case{1.0, 1.0 + 0.9e-5, true}, Case{2.0, 1.0 + 0.9e-5, true}, Case{1000.0, 1.0 + 0.9e-5, true},
                         Case{1e-3, 1.0 + 1.1e-5, false}, Case{2.0, 1.0 + 0.6e-5, true}}) {
        BcRun run;
        make_nodes({{0, c.y_node, 0}});
        make_matrix(K_MAT, {});
        add_bc({{1, 3}, {3, c.scale}, {5, -c.scale}, {12, 1}}); // scale * (y - 1) = 0
        quietly(BC_EVAL);
        EXPECT_EQ(CONSTRAINT(1) == -1, c.selected) << c.scale << " " << c.y_node;
    }
}

TEST(BcDriver, NonZeroValueOnATaylorNodeGoesToTheConstantTermOnly) {
    BcRun run;
    // A Taylor node of order 1 (terms 1, x, z) on the plane y = 2.
    make_nodes({{0, 2, 0, 1, 1}, {0, 2, 0, 1, 2}, {0, 2, 0, 1, 3}});
    make_matrix(K_MAT, {});
    // Columns 3 and 5 describe the plane y - 2 = 0, on which all three rows of the node lie.
    add_bc({{1, 3}, {3, 1}, {5, -2}, {9, 0.1}, {10, 0.2}, {11, 0.0}, {12, 1}, {13, 1}, {14, 1}});
    quietly(BC_EVAL);
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(CONSTRAINT(k), -1) << k;
    EXPECT_EQ(UNKNOWNS_IMP(1), 0.1);
    EXPECT_EQ(UNKNOWNS_IMP(2), 0.2);
    // On the plane the displacement is the constant term plus the x and z terms. Holding the
    // latter at zero makes it uniform; copying 0.1 or 0.2 into them would make the displacement
    // vary with x and z.
    for (int k = 3; k <= 9; ++k) EXPECT_EQ(UNKNOWNS_IMP(k), 0.0) << k;
}

TEST(BcDriver, SimpleSupportHoldsAxialDisplacementOfTheConstantTermOnly) {
    BcRun run;
    make_nodes({{0, 0, 0, 1, 1}, {0, 0, 0, 1, 2}, {0, 0, 0, 1, 3}, {0, 0, 0, 2, 0}});
    make_matrix(K_MAT, {});
    add_bc({{1, 4}, {12, 1}, {13, 1}, {14, 1}});
    quietly(BC_EVAL);
    // Read in threes: the constant term is held in x, y and z, while the x and z terms are held in
    // x and z but free in y. That freedom lets the section rotate. The Lagrange row at the same
    // point, unknowns 10 to 12, is not selected.
    const int expected[12] = {-1, -1, -1, -1, 0, -1, -1, 0, -1, 0, 0, 0};
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(CONSTRAINT(k), expected[k - 1]) << k;
}

TEST(BcDriver, FieldPlanesFindTheirUnknownByDofSet) {
    struct Case {
        int code, dof_set, dofs, position; // position 0: not selected
    };
    // The position depends on the DOF set and not on the number of unknowns: sets 14, 16 and 17
    // all have 8, yet code 33 finds unknown 8 in set 14 and nothing in set 17. Within set 16, code
    // 23 takes unknown 7 and code 43 unknown 8.
    for (const Case c :
         {Case{23, 4, 5, 4}, Case{33, 4, 5, 5}, Case{23, 14, 8, 7}, Case{33, 14, 8, 8}, Case{43, 16, 8, 8},
          Case{23, 16, 8, 7}, Case{23, 1, 3, 0}, Case{43, 7, 5, 0}, Case{33, 17, 8, 0}}) {
        BcRun run;
        make_nodes({{0, 0, 0, 2, 0, c.dofs, c.dof_set}});
        make_matrix(K_MAT, {});
        add_bc({{1, c.code}, {3, 1}, {9, 20.0}});
        quietly(BC_EVAL);
        for (int k = 1; k <= c.dofs; ++k) {
            EXPECT_EQ(CONSTRAINT(k), k == c.position ? -1 : 0) << c.code << " " << c.dof_set << " " << k;
            EXPECT_EQ(UNKNOWNS_IMP(k), k == c.position ? 20.0 : 0.0);
        }
        const auto w = run.warning_lines();
        const bool warned = std::find(w.begin(), w.end(), "BC NUMBER:   1     HAS NOT BEEN PLACED") != w.end();
        // The node lies on the plane y = 0 in all cases, so the warning here means that its DOF
        // set lacks the field and not that the geometry missed it.
        EXPECT_EQ(warned, c.position == 0);
    }
}

TEST(BcDriver, IgnoredCodesChangeNothing) {
    BcRun run;
    chain_model();
    // F-LINE (14), T-LINE (22) and the other rows no driver applies.
    for (double code : {2.0, 13.0, 14.0, 21.0, 22.0, 31.0, 32.0, 46.0, 47.0, 48.0, 99.0})
        add_bc({{1, code}, {2, 0}, {3, 2}, {4, 0}, {5, 0}, {6, 1}, {7, 0}, {9, 5.0}, {12, 1}});
    const auto before = K_MAT.VAL.storage();
    quietly(BC_EVAL);
    for (int k = 1; k <= N_DOF; ++k) {
        EXPECT_EQ(FORCES(k), 0.0);
        EXPECT_EQ(CONSTRAINT(k), 0);
    }
    EXPECT_EQ(K_MAT.VAL.storage(), before);
    // An ignored row must not be reported as not placed either, since no driver tried to place it.
    for (const auto& l : run.warning_lines()) EXPECT_EQ(l.find("BC NUMBER"), std::string::npos) << l;
}

/// The bits of the values of A and of F.
std::vector<uint64_t> value_bits(const MOD_MATRICES::CRS_MATRIX& A, const Array1<double>& F) {
    std::vector<uint64_t> b;
    // Comparing bits is stricter than comparing doubles: it tells 0.0 from -0.0 and lets equal NaN
    // patterns match. Copying the bytes avoids reading a double through a pointer of another type.
    auto put = [&b](double v) {
        uint64_t u = 0;
        std::memcpy(&u, &v, sizeof u);
        b.push_back(u);
    };
    for (const double v : A.VAL.storage()) put(v);
    for (const double v : F.storage()) put(v);
    return b;
}

/// A chain of 700 Lagrange rows (2,100 unknowns) coupled to their neighbours,
/// every fifth unknown constrained, some of them to imposed values; loads on
/// every row.
void penalty_chain() {
    std::vector<GlbRow> rows;
    for (int n = 0; n < 700; ++n) rows.push_back({0, double(n), 0});
    make_nodes(rows);
    std::vector<std::array<double, 3>> e;
    // The coefficients change with i, so a value taken from the wrong row shows up. The offset of
    // 3 links the same displacement of neighbouring nodes, and both halves of the matrix are
    // listed.
    for (int32_t i = 1; i <= N_DOF; ++i) {
        e.push_back({double(i), double(i), 4.0 + 1e-3 * i});
        if (i + 3 <= N_DOF) {
            e.push_back({double(i), double(i + 3), -1.0 - 1e-4 * i});
            e.push_back({double(i + 3), double(i), -1.0 - 1e-4 * i});
        }
    }
    make_matrix(K_MAT, e);
    // The arrays are filled directly so that the penalty pass can run without the drivers. Unknown
    // 10 is constrained to zero, unknown 15 to 0.015, and unknown 16 is free.
    for (int32_t i = 1; i <= N_DOF; ++i) {
        FORCES(i) = 0.25 * i;
        CONSTRAINT(i) = i % 5 == 0 ? -1 : 0;
        UNKNOWNS_IMP(i) = i % 15 == 0 ? 1e-3 * i : 0.0;
    }
}

TEST(BcPenalty, ThePassGivesTheSameValuesOnEveryThreadCount) {
    BcRun run;
    std::vector<uint64_t> one;
    // One thread has to come first, because its result is the reference for the other counts.
    for (const int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        // The pass changes matrix and loads in place, so the model is rebuilt for each thread
        // count.
        penalty_chain();
        BC_PENALTY_PASS(K_MAT, FORCES, threads);
        if (threads == 1) {
            // Row 15: its load less its own imposed value times its diagonal
            // as built (its neighbours impose nothing); then only its
            // diagonal stays, times the penalty.
            const double d = 4.0 + 1e-3 * 15;
            EXPECT_EQ(FORCES(15), 0.25 * 15 - d * (1e-3 * 15));
            EXPECT_EQ(entry(K_MAT, 15, 15), d * BC_PENALTY);
            EXPECT_EQ(entry(K_MAT, 15, 18), 0.0);
            EXPECT_EQ(entry(K_MAT, 18, 15), 0.0);
            // Neither 16 nor 19 is a multiple of 5, so their coupling must survive unchanged.
            EXPECT_EQ(entry(K_MAT, 16, 19), -1.0 - 1e-4 * 16);
            // Row 18 loses K(18, 15) times the imposed value of unknown 15.
            EXPECT_EQ(FORCES(18), 0.25 * 18 - (-1.0 - 1e-4 * 15) * (1e-3 * 15));
            one = value_bits(K_MAT, FORCES);
        } else {
            EXPECT_TRUE(value_bits(K_MAT, FORCES) == one);
        }
    }
}

TEST(BcPenalty, TheLowestRowThatIsNotFiniteStopsTheRunOnEveryThreadCount) {
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        BcRun run;
        penalty_chain();
        // Imposed values whose products with the stiffness overflow in the
        // loads of rows 1200, 1203, 1206 and 1897, 1900, 1903: rows in pieces
        // of their own, the lowest named.
        UNKNOWNS_IMP(1900) = std::numeric_limits<double>::max();
        // Unknown 1203 is not constrained, yet its imposed value still enters the loads. Row 1200
        // multiplies it by -1.12, which exceeds the largest double.
        UNKNOWNS_IMP(1203) = std::numeric_limits<double>::max();
        int status = 0;
        ConsoleCapture cap;
        try {
            BC_PENALTY_PASS(K_MAT, FORCES, threads);
        } catch (const RunStop& stop) {
            status = stop.status();
        }
        EXPECT_NE(status, 0);
        // The thread holding rows 1897 to 1903 may meet its overflow first, so the row to report
        // has to be chosen across the pieces and not by arrival.
        EXPECT_NE(cap.text().find("ERROR IN BC_PENALTY_PASS: AT UNKNOWN 1200 THE LOADS AND IMPOSED VALUES"),
                  std::string::npos)
            << cap.text();
    }
}

TEST(BcSprings, SupportEntersTheOpenRowStoreAtTheConstantTerm) {
    BcRun run;
    make_nodes({{0, 0, 0, 1, 1}, {0, 0, 0, 1, 2}, {0, 0, 0, 1, 3}});
    std::vector<std::array<double, 3>> diag;
    for (int k = 1; k <= N_DOF; ++k) diag.push_back({double(k), double(k), 1.0});
    make_matrix(K_MAT, diag);
    // Columns 5 to 13 hold the support's 3 by 3 stiffness row by row, which puts 1, 2 and 3 on its
    // diagonal.
    add_bc({{1, 5}, {5, 1}, {6, 0}, {7, 0}, {8, 0}, {9, 2}, {10, 0}, {11, 0}, {12, 0}, {13, 3}});
    ConsoleCapture quiet;
    ALL_MAT(0.1, "ALL");
    BC_EVAL();
    EXPECT_EQ(store_entry(1, 1), 1.0);
    EXPECT_EQ(store_entry(2, 2), 2.0);
    EXPECT_EQ(store_entry(3, 3), 3.0);
    EXPECT_EQ(store_entry(1, 2), 0.0); // zero entries still stored
    EXPECT_EQ(store_entry(4, 4), 0.0); // higher terms untouched
    ALL_MAT(0.1, "DAL");
    // Rows 1 to 3 of K_MAT are unchanged by the spring (only the row store took it).
    EXPECT_EQ(entry(K_MAT, 1, 1), 1.0);
}

TEST(BcSprings, WithTheRowStoreReleasedTheSpringGoesIntoTheMatrix) {
    BcRun run;
    make_nodes({{0, 0, 0}});
    // The zero entries at (1, 2) and (2, 1) reserve places for the coupling of 0.5, as a spring
    // can only be added where the matrix already stores an entry.
    make_matrix(K_MAT, {{1, 1, 1.0}, {2, 2, 1.0}, {3, 3, 1.0}, {1, 2, 0.0}, {2, 1, 0.0}});
    add_bc({{1, 5}, {5, 4}, {6, 0.5}, {8, 0.5}, {9, 5}, {13, 6}});
    add_bc({{1, 11}, {3, 7}}); // a force nowhere
    quietly(BC_EVAL);
    EXPECT_EQ(entry(K_MAT, 1, 1), 5.0);
    EXPECT_EQ(entry(K_MAT, 1, 2), 0.5);
    EXPECT_EQ(entry(K_MAT, 2, 2), 6.0);
    EXPECT_EQ(entry(K_MAT, 3, 3), 7.0);
}

// The springs enter the row store before it is turned into K_MAT, and BC_EVAL must then leave them
// out. The first diagonal is 1 + 4 = 5; a second addition would make it 9.
TEST(BcSprings, AddedWhileTheStiffnessWasAssembledTheyAreNotAddedTwice) {
    BcRun run;
    make_nodes({{0, 0, 0}});
    add_bc({{1, 5}, {5, 4}, {9, 5}, {13, 6}});
    {
        ConsoleCapture quiet;
        ALL_MAT(0.1, "ALL");
        for (int k = 1; k <= 3; ++k) ASSEMBLY(k, k, 1.0);
        BC_SPRINGS_K();
        ROW_STORE_TO_CRS(K_MAT, "    --> K_NZ:", true);
        ALL_MAT(0.1, "DAL");
    }
    quietly(BC_EVAL);
    EXPECT_EQ(entry(K_MAT, 1, 1), 5.0);
    EXPECT_EQ(entry(K_MAT, 2, 2), 6.0);
    EXPECT_EQ(entry(K_MAT, 3, 3), 7.0);
}

TEST(BcSprings, ASpringEntryTheMatrixLacksStopsTheRun) {
    BcRun run;
    make_nodes({{0, 0, 0}});
    make_matrix(K_MAT, {{1, 1, 1.0}, {2, 2, 1.0}, {3, 3, 1.0}});
    // Column 6 is the coupling (1, 2), which this purely diagonal matrix does not store. The run
    // stops rather than losing the stiffness.
    add_bc({{1, 5}, {6, 2.0}});
    ConsoleCapture cap;
    EXPECT_THROW(BC_EVAL(), RunStop);
    EXPECT_NE(cap.text().find("SPRING SUPPORT OF BC NUMBER 1"), std::string::npos);
}

TEST(BcBearings, KsupcedAndDsupcedRowsGiveTheFilesValues) {
    BcRun run;
    make_nodes({{0, 0, 0, 1, 1}, {0, 0, 0, 1, 2}, {0, 0, 0, 1, 3}, {0, 3, 0}});
    // Type 1 rows carry stiffness and type 2 rows damping, followed by the position and the 3 by 3
    // matrix row by row. The node at y = 3 owns unknowns 10 to 12.
    add_bcc(1, {0, 0, 0}, {1e6, 2e5, 0, 2e5, 3e6, 0, 0, 0, 4e6});
    add_bcc(2, {0, 0, 0}, {10, 1, 0, 1, 20, 0, 0, 0, 30});
    add_bcc(2, {0, 3, 0}, {5, 0, 0, 0, 6, 0, 0, 0, 7});
    add_bcc(2, {9, 9, 9}, {1, 0, 0, 0, 1, 0, 0, 0, 1}); // nowhere
    ConsoleCapture cap;
    double omega = 123.0;

    ALL_MAT(0.1, "ALL");
    BC_EVAL_CED_K(omega);
    EXPECT_EQ(store_entry(1, 1), 1e6);
    EXPECT_EQ(store_entry(1, 2), 2e5);
    EXPECT_EQ(store_entry(2, 2), 3e6);
    EXPECT_EQ(store_entry(3, 3), 4e6);
    EXPECT_EQ(store_entry(10, 10), 0.0); // no damping row in the stiffness
    ALL_MAT(0.1, "DAL");

    // Opening the store afresh before each routine keeps the passes apart; otherwise (1, 1) would
    // also contain the 1e6 of the stiffness pass.
    ALL_MAT(0.1, "ALL");
    BC_EVAL_CED_D(omega);
    EXPECT_EQ(store_entry(1, 1), 10.0);
    EXPECT_EQ(store_entry(2, 1), 1.0);
    EXPECT_EQ(store_entry(2, 2), 20.0);
    EXPECT_EQ(store_entry(11, 11), 6.0);
    EXPECT_EQ(store_entry(4, 4), 0.0); // the x term of the Taylor node passed over
    ALL_MAT(0.1, "DAL");

    ALL_MAT(0.1, "ALL");
    BC_EVAL_CED();
    // This pass takes the damping rows alone: the value is 20, without the 3e6 of the type 1 row
    // at the same node.
    EXPECT_EQ(store_entry(2, 2), 20.0);
    EXPECT_EQ(store_entry(12, 12), 7.0);
    ALL_MAT(0.1, "DAL");
    EXPECT_EQ(IBCC, 4);
    EXPECT_NE(cap.text().find("--> BC CED APPLICATION:            OK"), std::string::npos);

    const auto w = run.warning_lines();
    // The row at (9, 9, 9) is a damping row, so the two damping passes warn about it and the
    // stiffness pass does not. Its number, 4, counts rows of both types.
    EXPECT_EQ(std::count(w.begin(), w.end(), "BC NUMBER:   4     HAS NOT BEEN PLACED"), 2);
}

TEST(BcTrace, LinesNameTheFileInFullWithoutFullStop) {
    BcRun run;
    make_nodes({{0, 0, 0}});
    make_matrix(K_MAT, {{1, 1, 1.0}});
    add_bc({{1, 1}, {12, 1}});
    quietly(BC_EVAL);
    const auto r = run.report_lines();
    // The search compares whole lines, so a shortened file name or a full stop at the end would
    // fail.
    EXPECT_NE(std::find(r.begin(), r.end(), " -->routine:BC_EVAL  in file:constraints_subroutine  is running"),
              r.end());
    EXPECT_NE(std::find(r.begin(), r.end(), " -->routine:D-POINT  in file:constraints_subroutine  is running"),
              r.end());
}

} // namespace
} // namespace zuno::test
