// The row store: opening capacities, sorted insertion against an ordered-map
// reference, doubling of full rows, the store's failure stops, and the
// conversion into a named matrix with its two statistics lines.
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sparse_fixtures.hpp"

namespace zuno {
namespace {

using MOD_MATRICES::MTR_R;
using test::SparseGuard;
using test::stop_text;

// ------------------------------------------------------------- capacities

struct CapacityCase {
    int32_t columns;
    double ratio;
    int32_t capacity;
};

// The capacity is columns * ratio cut to an integer and then held between 2 and
// ROW_CAPACITY_LIMIT. The bounds have to act before the cut: 2147483647 * 1e9 fits no 32-bit
// integer, and a NaN product compares false with everything, yet both must give a valid capacity.
// 12000 * 0.03 = 360 already reaches the limit.
TEST(RowStore, OpeningCapacityTruncatesTheProductAndStaysBetween2AndTheLimit) {
    const CapacityCase cases[] = {
        {20000, 0.0003, 5}, // 5.9999... truncated, not rounded
        {50, 0.03, 2},      // 1.5 -> 1 -> raised to 2
        {1000, 0.01, 10},
        {1, 1.0, 2},
        {0, 1.0, 2},
        {500, 0.0, 2},
        {500, -1.0, 2},
        {500, std::numeric_limits<double>::quiet_NaN(), 2},
        {12000, 0.03, MOD_MATRICES::ROW_CAPACITY_LIMIT}, // never N_DOF-proportional beyond the limit
        {50000, 1.0, MOD_MATRICES::ROW_CAPACITY_LIMIT},
        {2147483647, 1e9, MOD_MATRICES::ROW_CAPACITY_LIMIT},
    };
    for (const auto& c : cases) EXPECT_EQ(ROW_CAPACITY(c.columns, c.ratio), c.capacity) << c.columns << " " << c.ratio;
}

// Opening makes one row per unknown, each with the entry (i, i) = 0.0 in its first slot. Later
// code relies on this: a square matrix has its full diagonal in the pattern even where nothing was
// assembled.
TEST(RowStore, OpenedRowsHoldOnlyTheirDiagonalZero) {
    SparseGuard g(7);
    ALL_MAT(0.5, "ALL");
    ASSERT_EQ(MTR_R.size(), 7u);
    for (int32_t i = 1; i <= 7; ++i) {
        const auto& r = MOD_MATRICES::store_row(i);
        EXPECT_EQ(r.NZ_ROW, 1);
        EXPECT_EQ(r.col(1), i);
        EXPECT_EQ(r.val(1), 0.0);
        EXPECT_EQ(r.capacity(), 3); // 7 * 0.5 = 3.5
        // COL is the raw zero-based array, while col(k) and val(k) count from 1. Index 0 holds the
        // diagonal, so the unused slots start at index 1 and must read 0.
        for (int32_t k = 1; k < r.capacity(); ++k) EXPECT_EQ(r.COL[static_cast<std::size_t>(k)], 0);
    }
    ALL_MAT(0.5, "DAL");
    EXPECT_FALSE(MOD_MATRICES::MTR_R_OPEN);
    EXPECT_TRUE(MTR_R.empty());
}

// The sizes come from the arguments here, 4 rows by 2 columns, which is why the guard gets 0. Rows
// 3 and 4 have no column of their own number and so open empty.
TEST(RowStore, RectangularOpeningGivesRowsAboveTheColumnCountNoDiagonal) {
    SparseGuard g(0);
    ALL_MAT_TEMP_CRS(1.0, 4, 2, "ALL");
    EXPECT_EQ(MOD_MATRICES::store_row(2).NZ_ROW, 1);
    EXPECT_EQ(MOD_MATRICES::store_row(3).NZ_ROW, 0);
    // Two insertions into a row that starts without any entry, in falling column order: column 1
    // arrives second and must move column 2 up one slot.
    ASSEMBLY(3, 2, 5.0);
    ASSEMBLY(3, 1, 4.0);
    EXPECT_EQ(MOD_MATRICES::store_row(3).col(1), 1);
    EXPECT_EQ(MOD_MATRICES::store_row(3).col(2), 2);
    ALL_MAT_TEMP_CRS(1.0, 4, 2, "DAL");
}

// The phase word is matched exactly, including case. An unknown word must change neither a closed
// store nor an open one, so both states are tried.
TEST(RowStore, OtherPhasesDoNothing) {
    SparseGuard g(3);
    ALL_MAT(1.0, "all");
    EXPECT_FALSE(MOD_MATRICES::MTR_R_OPEN);
    ALL_MAT(1.0, "ALL");
    ALL_MAT(1.0, "dal");
    ALL_MAT(1.0, "XYZ");
    EXPECT_TRUE(MOD_MATRICES::MTR_R_OPEN);
    ALL_MAT(1.0, "DAL");
    EXPECT_FALSE(MOD_MATRICES::MTR_R_OPEN);
}

// ------------------------------------------------------------- insertion

TEST(RowStore, FirstInsertionsPlaceEntriesAroundTheDiagonal) {
    // With 20 unknowns and ratio 0.5 each row opens with capacity 10, so none of these insertions
    // makes a row grow; growth has its own test below.
    SparseGuard g(20);
    ALL_MAT(0.5, "ALL");
    ASSEMBLY(5, 5, 2.5); // onto the diagonal
    EXPECT_EQ(MOD_MATRICES::store_row(5).NZ_ROW, 1);
    EXPECT_EQ(MOD_MATRICES::store_row(5).val(1), 2.5);
    ASSEMBLY(6, 2, 1.5); // in front of the diagonal
    EXPECT_EQ(MOD_MATRICES::store_row(6).col(1), 2);
    EXPECT_EQ(MOD_MATRICES::store_row(6).val(1), 1.5);
    EXPECT_EQ(MOD_MATRICES::store_row(6).col(2), 6);
    ASSEMBLY(6, 2, 1.0); // repeat: summed
    EXPECT_EQ(MOD_MATRICES::store_row(6).NZ_ROW, 2);
    EXPECT_EQ(MOD_MATRICES::store_row(6).val(1), 2.5);
    ASSEMBLY(7, 9, 0.0); // a zero creates a stored entry
    EXPECT_EQ(MOD_MATRICES::store_row(7).NZ_ROW, 2);
    EXPECT_EQ(MOD_MATRICES::store_row(7).col(2), 9);
    EXPECT_EQ(MOD_MATRICES::store_row(7).val(2), 0.0);
    ALL_MAT(0.5, "DAL");
}

TEST(RowStore, FullRowsDoubleInTheCallThatFillsThem) {
    // 50 * 0.03 = 1.5 is cut to 1 and raised to 2, the smallest capacity. One insertion beside the
    // diagonal therefore fills the row.
    SparseGuard g(50);
    ALL_MAT(0.03, "ALL"); // capacity 2
    // The reference is kept across both doublings: growth replaces the arrays inside the row,
    // while the row itself stays where it is in the store.
    const auto& r = MOD_MATRICES::store_row(10);
    EXPECT_EQ(r.capacity(), 2);
    ASSEMBLY(10, 3, 1.0); // second entry: full -> 4
    EXPECT_EQ(r.NZ_ROW, 2);
    EXPECT_EQ(r.capacity(), 4);
    ASSEMBLY(10, 20, 1.0);
    EXPECT_EQ(r.capacity(), 4);
    ASSEMBLY(10, 1, 1.0); // fourth entry: -> 8
    EXPECT_EQ(r.capacity(), 8);
    EXPECT_EQ(r.col(1), 1);
    EXPECT_EQ(r.col(2), 3);
    EXPECT_EQ(r.col(3), 10);
    EXPECT_EQ(r.col(4), 20);
    // The slots gained by doubling must be zero as well. Entries 5 to 8 of the new arrays have not
    // been written by any insertion.
    for (int32_t k = 5; k <= r.capacity(); ++k) {
        EXPECT_EQ(r.COL[static_cast<std::size_t>(k - 1)], 0);
        EXPECT_EQ(r.VAL[static_cast<std::size_t>(k - 1)], 0.0);
    }
    ALL_MAT(0.03, "DAL");
}

// Random streams of (row, column, value) with repeats and zeros, in random
// order, against a map that sums in arrival order from 0.0.
struct Stream {
    // Number of rows and of columns; the streams fill square stores.
    int32_t n;
    double ratio;
    // Number of insertions sent, not of stored entries: repeats fall on the same position and are
    // summed.
    int32_t entries;
    // Largest distance of a drawn column from its row, before the column is clamped to 1..n.
    int32_t max_row_span; // columns drawn near the row: long rows exercise the bisection
};

const Stream kStreams[] = {
    {1, 0.5, 20, 1}, {5, 0.0003, 200, 5}, {40, 0.03, 3000, 40}, {300, 0.01, 60000, 300}, {2000, 0.001, 80000, 60}};

/// Sends one stream into the open store of s.n rows and checks every row
/// against the map: its entries, and zeros in every slot above them.
void check_stream(const Stream& s, std::mt19937& gen) {
    // One map more than there are rows, so that the row number is the index and element 0 stays
    // unused.
    std::vector<std::map<int32_t, double>> ref(static_cast<std::size_t>(s.n) + 1);
    // The reference starts with the same zero diagonal as an opened store. Without it, a row that
    // the stream never hits on its diagonal would differ in its entry count.
    for (int32_t i = 1; i <= s.n; ++i) ref[static_cast<std::size_t>(i)][i] = 0.0;
    std::uniform_int_distribution<int32_t> row(1, s.n);
    std::uniform_int_distribution<int32_t> off(-s.max_row_span, s.max_row_span);
    std::uniform_real_distribution<double> val(-10.0, 10.0);
    std::uniform_int_distribution<int> zero(0, 9);
    for (int32_t e = 0; e < s.entries; ++e) {
        const int32_t i = row(gen);
        // Clamping piles draws up on the first and last columns and so produces many repeats. With
        // n = 5 and span 5, row 1 gets column 1 for the offsets -5 to 0, six of the eleven
        // possible.
        const int32_t j = std::clamp(i + off(gen), 1, s.n);
        // About one value in ten is an exact zero. It must still create an entry, as the map does
        // on the next lines.
        const double v = zero(gen) == 0 ? 0.0 : val(gen);
        ASSEMBLY(i, j, v);
        // A new key starts at 0.0 and each value is added on arrival. Rounding depends on that
        // order, so the bitwise comparison below holds only if the store sums in the same order.
        ref[static_cast<std::size_t>(i)][j] += v;
        const auto& r = MOD_MATRICES::store_row(i);
        // Checked after each insertion because inserting needs one free slot: growth happens at
        // the end of the call that fills a row, not at the start of the next one. A failed ASSERT
        // leaves this helper but not the test that called it.
        ASSERT_LT(r.NZ_ROW, r.capacity()); // a row is never left full
    }
    for (int32_t i = 1; i <= s.n; ++i) {
        const auto& r = MOD_MATRICES::store_row(i);
        const auto& m = ref[static_cast<std::size_t>(i)];
        ASSERT_EQ(r.NZ_ROW, static_cast<int32_t>(m.size())) << "n " << s.n << " row " << i;
        int32_t k = 1;
        // The map runs through its keys in increasing order, so comparing slot by slot also proves
        // that the columns are sorted and free of duplicates.
        for (const auto& [c, v] : m) {
            ASSERT_EQ(r.col(k), c) << "row " << i;
            ASSERT_TRUE(test::same_bits(r.val(k), v)) << "row " << i << " col " << c;
            ++k;
        }
        for (int32_t q = r.NZ_ROW + 1; q <= r.capacity(); ++q) {
            ASSERT_EQ(r.COL[static_cast<std::size_t>(q - 1)], 0);
            ASSERT_EQ(r.VAL[static_cast<std::size_t>(q - 1)], 0.0);
        }
    }
}

TEST(RowStore, RandomInsertionStreamsAgreeWithAnOrderedMap) {
    // One generator feeds all streams in turn. Reordering or changing an entry of kStreams
    // therefore changes the data of the streams after it.
    std::mt19937 gen(20261217);
    for (const auto& s : kStreams) {
        SparseGuard g(s.n);
        ALL_MAT(s.ratio, "ALL");
        check_stream(s, gen);
        ALL_MAT(s.ratio, "DAL");
    }
}

TEST(RowStore, RowsKeptFromAFilledStoreOpenAsFreshOnes) {
    // A store filled by one stream, released keeping its rows, opened again
    // (with the ratio it had, then with another: rows of other capacities
    // are made anew): each row holds its diagonal alone with the capacity
    // a fresh opening gives, and a second stream agrees with its map.
    std::mt19937 gen(20261220);
    for (const auto& s : kStreams) {
        // The second ratio matters where it changes the capacity: for 40 columns, 0.03 gives 1.2
        // -> 2 and 0.12 gives 4.8 -> 4, so kept rows do not fit. For 1 and 5 columns both ratios
        // give 2 and the rows can be reused.
        for (const double second_ratio : {s.ratio, 4.0 * s.ratio}) {
            SCOPED_TRACE("n " + std::to_string(s.n) + " ratio " + std::to_string(second_ratio));
            SparseGuard g(s.n);
            ALL_MAT(s.ratio, "ALL");
            check_stream(s, gen);
            // Takes the place of the "DAL" call. The store must count as closed afterwards, since
            // opening one that is still open stops the run.
            release_keeping_rows();
            EXPECT_FALSE(MOD_MATRICES::MTR_R_OPEN);
            ALL_MAT(second_ratio, "ALL");
            for (int32_t i = 1; i <= s.n; ++i) {
                const auto& r = MOD_MATRICES::store_row(i);
                // The first stream has doubled many rows. A kept row must not show that larger
                // capacity, or a reopened store would behave differently from a fresh one.
                ASSERT_EQ(r.capacity(), ROW_CAPACITY(s.n, second_ratio)) << i;
                ASSERT_EQ(r.NZ_ROW, 1);
                ASSERT_EQ(r.COL[0], i);
                for (int32_t q = 2; q <= r.capacity(); ++q) {
                    ASSERT_EQ(r.COL[static_cast<std::size_t>(q - 1)], 0);
                    ASSERT_EQ(r.VAL[static_cast<std::size_t>(q - 1)], 0.0);
                }
            }
            // The generator has moved on, so this stream differs from the first, and anything left
            // over in a kept row would show up against the new map.
            check_stream(s, gen);
            ALL_MAT(second_ratio, "DAL");
        }
    }
}

// ------------------------------------------------------------- failures

TEST(RowStore, NonFiniteEntriesStopNamingTheMatrixAndThePosition) {
    struct Case {
        double value;
        // Name given when the store is opened and repeated in the failure text. With an empty name
        // the text falls back to MTR_R.
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "K_MAT",
         " ERROR IN ASSEMBLY\n NON-FINITE VALUE NaN FOR MATRIX K_MAT AT ROW 3, COLUMN 2\n"},
        {std::numeric_limits<double>::infinity(), "M_MAT",
         " ERROR IN ASSEMBLY\n NON-FINITE VALUE Infinity FOR MATRIX M_MAT AT ROW 3, COLUMN 2\n"},
        {-std::numeric_limits<double>::infinity(), "",
         " ERROR IN ASSEMBLY\n NON-FINITE VALUE -Infinity FOR MATRIX MTR_R AT ROW 3, COLUMN 2\n"},
    };
    for (const auto& c : cases) {
        SparseGuard g(4);
        ALL_MAT(1.0, "ALL", c.name);
        EXPECT_EQ(stop_text([&] { ASSEMBLY(3, 2, c.value); }), c.text);
        // The value is tested before the row is touched, so the row still has its diagonal alone.
        EXPECT_EQ(MOD_MATRICES::store_row(3).NZ_ROW, 1); // nothing stored
        // The builders' entry filter stops on the same values instead of dropping them.
        EXPECT_EQ(stop_text([&] { ASSEMBLY_NUC_ENTRY(3, 2, c.value); }), c.text);
    }
}

// The filter keeps numerically empty entries out of the pattern, whereas ASSEMBLY itself stores a
// zero. Its test is on the square: 1e-200 squared is 1e-400, below the double range, and counts as
// zero.
TEST(RowStore, BuilderEntryFilterSkipsEntriesWhoseSquareIsZero) {
    SparseGuard g(4);
    ALL_MAT(1.0, "ALL");
    ASSEMBLY_NUC_ENTRY(2, 1, 0.0);
    ASSEMBLY_NUC_ENTRY(2, 3, -0.0);
    ASSEMBLY_NUC_ENTRY(2, 4, 1e-200); // square underflows to 0
    EXPECT_EQ(MOD_MATRICES::store_row(2).NZ_ROW, 1);
    ASSEMBLY_NUC_ENTRY(2, 4, -3.0);
    EXPECT_EQ(MOD_MATRICES::store_row(2).NZ_ROW, 2);
    EXPECT_EQ(MOD_MATRICES::store_row(2).val(2), -3.0);
}

TEST(RowStore, MisuseOfTheStoreStops) {
    // None of these stops may alter the state of the store: after a refused "DAL" it can still be
    // opened, and after the refused calls on the open store the final "DAL" still works.
    SparseGuard g(4);
    EXPECT_EQ(stop_text([] { ASSEMBLY(1, 1, 1.0); }), " ARRAY NOT ALLOCATED: array MTR_R\n");
    EXPECT_EQ(stop_text([] { ALL_MAT(1.0, "DAL"); }), " ARRAY NOT ALLOCATED: array MTR_R\n");
    ALL_MAT(1.0, "ALL");
    EXPECT_EQ(stop_text([] { ALL_MAT(1.0, "ALL"); }), " ARRAY ALREADY ALLOCATED: array MTR_R\n");
    EXPECT_EQ(stop_text([] { ASSEMBLY(5, 1, 1.0); }),
              " SUBSCRIPT OUT OF RANGE: array MTR_R, dimension 1, subscript 5 outside 1:4\n");
    EXPECT_EQ(stop_text([] { ASSEMBLY(0, 1, 1.0); }),
              " SUBSCRIPT OUT OF RANGE: array MTR_R, dimension 1, subscript 0 outside 1:4\n");
    // The row is valid here and the column is not; the text then says "MTR_R column" to tell the
    // two subscripts apart.
    EXPECT_EQ(stop_text([] { ASSEMBLY(1, 5, 1.0); }),
              " SUBSCRIPT OUT OF RANGE: array MTR_R column, dimension 1, subscript 5 outside 1:4\n");
    ALL_MAT(1.0, "DAL");
}

// ------------------------------------------------------------- conversion

TEST(RowStoreConversion, StatisticsLinesHaveTheirFixedLayout) {
    EXPECT_EQ(statistics_dof_line(120), "     --> DOF :       120");
    // The label is set right-justified in 14 characters and the count in 10, so a 13-character
    // label gains one blank and "KT_NZ" none. The share is taken of the full square: 960 / (120 *
    // 120) = 6.67%.
    EXPECT_EQ(statistics_nz_line("    --> G_NZ:", 120, 960), "     --> G_NZ:       960   (  6.67% FULL)");
    EXPECT_EQ(statistics_nz_line("    --> KT_NZ:", 120, 120), "    --> KT_NZ:       120   (  0.83% FULL)");
    EXPECT_EQ(statistics_nz_line("    --> K_NZ:", 3, 9), "     --> K_NZ:         9   (100.00% FULL)");
    // The square is formed in double precision: no overflow for large models.
    EXPECT_EQ(statistics_nz_line("    --> M_NZ:", 100000, 2000000), "     --> M_NZ:   2000000   (  0.02% FULL)");
    // With no unknowns the share would be 0 / 0; it must print as 0.00 and not as NaN.
    EXPECT_EQ(statistics_nz_line("    --> D_NZ:", 0, 0), "     --> D_NZ:         0   (  0.00% FULL)");
    // 14 for the label, 10 for the count, 4 up to the bracket, 6 for the percentage and 7 for the
    // rest make 41.
    EXPECT_EQ(statistics_nz_line("    --> D_NZ:", 120, 960).size(), 41u);
}

TEST(RowStoreConversion, ConvertsRowsInOrderAndPrintsTheTwoLines) {
    SparseGuard g(4);
    ALL_MAT(1.0, "ALL");
    ASSEMBLY(1, 4, 1.0);
    ASSEMBLY(1, 2, 2.0);
    ASSEMBLY(3, 1, 3.0);
    ASSEMBLY(3, 1, -3.0); // cancels to a stored 0
    ASSEMBLY(4, 4, 5.0);
    std::string text;
    {
        test::ConsoleCapture cap;
        ROW_STORE_TO_CRS(MOD_MATRICES::K_MAT, "    --> K_NZ:");
        text = cap.text();
    }
    EXPECT_EQ(text, "     --> DOF :         4\n     --> K_NZ:         7   ( 43.75% FULL)\n");
    const auto& k = MOD_MATRICES::K_MAT;
    EXPECT_EQ(k.NZ, 7);
    EXPECT_EQ(k.NR, 4);
    EXPECT_EQ(k.NC, 4);
    // Row starts count from 1 and include one past the end: the rows hold 3, 1, 2 and 1 entries,
    // giving 1, 4, 5, 7, 8. Of the 16 positions 7 are stored, hence 43.75% in the printed line.
    const std::vector<int32_t> rp{1, 4, 5, 7, 8};
    const std::vector<int32_t> col{1, 2, 4, 2, 1, 3, 4};
    const std::vector<double> val{0.0, 2.0, 1.0, 0.0, 0.0, 0.0, 5.0};
    EXPECT_EQ(k.ROW_P.storage(), rp);
    EXPECT_EQ(k.COL.storage(), col);
    EXPECT_EQ(k.VAL.storage(), val);
    // The store is left as it was.
    EXPECT_EQ(MOD_MATRICES::store_row(1).NZ_ROW, 3);
    ALL_MAT(1.0, "DAL");
}

TEST(RowStoreConversion, EmptyStoreGivesTheZeroDiagonal) {
    SparseGuard g(120);
    ALL_MAT(0.01, "ALL");
    std::string text;
    {
        test::ConsoleCapture cap;
        ROW_STORE_TO_CRS(MOD_MATRICES::K_BEA, "    --> G_NZ:");
        text = cap.text();
    }
    EXPECT_EQ(text, "     --> DOF :       120\n     --> G_NZ:       120   (  0.83% FULL)\n");
    const auto& k = MOD_MATRICES::K_BEA;
    // 120 rows of one entry each need 121 row starts, the last being NZ + 1 = 121.
    for (int32_t i = 1; i <= 121; ++i) EXPECT_EQ(k.ROW_P(i), i);
    for (int32_t i = 1; i <= 120; ++i) {
        EXPECT_EQ(k.COL(i), i);
        EXPECT_EQ(k.VAL(i), 0.0);
    }
    ALL_MAT(0.01, "DAL");
}

TEST(RowStoreConversion, ModelWithoutUnknownsGivesOneRowStart) {
    SparseGuard g(0);
    ALL_MAT(0.01, "ALL");
    test::ConsoleCapture cap;
    ROW_STORE_TO_CRS(MOD_MATRICES::M_MAT, "    --> M_NZ:");
    EXPECT_EQ(cap.text(), "     --> DOF :         0\n     --> M_NZ:         0   (  0.00% FULL)\n");
    EXPECT_EQ(MOD_MATRICES::M_MAT.NZ, 0);
    // Even without rows there is one row start, equal to 1, so that NZ can still be read as the
    // last start minus 1.
    EXPECT_EQ(MOD_MATRICES::M_MAT.ROW_P.storage(), std::vector<int32_t>{1});
    ALL_MAT(0.01, "DAL");
}

TEST(RowStoreConversion, EntriesPastTheLimitOfTheRowStartsStopNamingTheLimitAndTheCount) {
    // Rows whose counts sum past 2^31 (set, not filled: the count is read
    // before any array is made) stop the conversion with the sum counted in
    // 64 bits; the named matrix is left without arrays.
    SparseGuard g(3);
    ALL_MAT(1.0, "ALL");
    // 2^30 + 2^30 + 1 from the diagonal of row 3 gives 2147483649. A 32-bit sum would wrap to a
    // negative number and pass the limit test.
    MOD_MATRICES::store_row(1).NZ_ROW = 1 << 30;
    MOD_MATRICES::store_row(2).NZ_ROW = 1 << 30;
    EXPECT_EQ(stop_text([] { ROW_STORE_TO_CRS(MOD_MATRICES::K_MAT, "    --> K_NZ:"); }),
              " ERROR IN THE CONVERSION OF K_MAT\n 2147483649 ENTRIES EXCEED THE LIMIT OF 2147483647\n");
    EXPECT_FALSE(MOD_MATRICES::K_MAT.VAL.allocated());
    // The counts go back to the one entry that each row really holds before the store is released.
    MOD_MATRICES::store_row(1).NZ_ROW = 1;
    MOD_MATRICES::store_row(2).NZ_ROW = 1;
    ALL_MAT(1.0, "DAL");
}

TEST(RowStoreConversion, ATargetStillBuiltStopsUnlessReleasedFirst) {
    SparseGuard g(3);
    test::ConsoleCapture quiet;
    ALL_MAT(1.0, "ALL");
    ROW_STORE_TO_CRS(MOD_MATRICES::K_BE2, "    --> G_NZ:");
    ALL_MAT(1.0, "DAL");
    ALL_MAT(1.0, "ALL");
    ASSEMBLY(2, 3, 4.0);
    // A second conversion into a filled target is refused unless the third argument asks for the
    // release of the old arrays.
    EXPECT_THROW(ROW_STORE_TO_CRS(MOD_MATRICES::K_BE2, "    --> G_NZ:"), RunStop);
    EXPECT_EQ(MOD_MATRICES::K_BE2.NZ, 3); // unchanged
    ROW_STORE_TO_CRS(MOD_MATRICES::K_BE2, "    --> G_NZ:", true);
    EXPECT_EQ(MOD_MATRICES::K_BE2.NZ, 4);
    // The entries in order are (1,1), (2,2), (2,3), (3,3), so the assembled 4.0 is the third.
    EXPECT_EQ(MOD_MATRICES::K_BE2.VAL(3), 4.0);
    EXPECT_EQ(MOD_MATRICES::K_BE2.COL(3), 3);
    ALL_MAT(1.0, "DAL");
    EXPECT_THROW(ROW_STORE_TO_CRS(MOD_MATRICES::K_SOF, "    --> G_NZ:"), RunStop); // store closed
}

} // namespace
} // namespace zuno
