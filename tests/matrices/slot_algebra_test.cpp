// Work-slot sum, product, matrix-vector product and block matrix against
// independent references: the sum against the literal insertion of both
// operands into the row store, the product against the column-by-column dense
// sums, bitwise; symmetry of K*D + D*K; the block example; failure lines.
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sparse_fixtures.hpp"

namespace zuno {
namespace {

using test::MapMatrix;
using test::SparseGuard;
using test::stop_text;

/// A + B as inserting A's rows, then B's, into a row store opened with every
/// diagonal would form it.
MapMatrix sum_through_store(const MapMatrix& a, const MapMatrix& b) {
    // Needs a closed row store, because opening an open one stops; it closes the store again
    // before returning. A diagonal value is added to the 0.0 placed by the opening, just as the
    // slot sum has to do it.
    ALL_MAT_TEMP_CRS(0.005, a.nr, b.nc, "ALL");
    for (const MapMatrix* m : {&a, &b})
        for (int32_t i = 1; i <= m->nr; ++i)
            for (const auto& [c, v] : m->row(i)) ASSEMBLY(i, c, v);
    MapMatrix r(a.nr, b.nc);
    // The rows are copied out before the "DAL" call, which empties the store.
    for (int32_t i = 1; i <= a.nr; ++i) {
        const auto& row = MOD_MATRICES::store_row(i);
        for (int32_t k = 1; k <= row.NZ_ROW; ++k) r.row(i)[row.col(k)] = row.val(k);
    }
    ALL_MAT_TEMP_CRS(0.005, a.nr, b.nc, "DAL");
    return r;
}

/// A * B column by column through a dense image of each column of B: every
/// sum runs over the whole stored row of A; a position is kept where its sum
/// is non-zero, and every diagonal position of a square-enough row is kept.
MapMatrix product_by_columns(const MapMatrix& a, const MapMatrix& b) {
    MapMatrix r(a.nr, b.nc);
    // Seeds the diagonal with 0.0 for the rows that have a column of their own number. In a 4 x 2
    // result that is rows 1 and 2.
    for (int32_t i = 1; i <= a.nr && i <= b.nc; ++i) r.row(i)[i] = 0.0;
    // Indexed by the row number of B, which is also the column number of A, counted from 1. Each
    // pass rewrites all entries, so nothing carries over from the previous column.
    std::vector<double> vec_col(static_cast<std::size_t>(b.nr) + 1);
    for (int32_t j = 1; j <= b.nc; ++j) {
        for (int32_t k = 1; k <= b.nr; ++k) vec_col[static_cast<std::size_t>(k)] = b.at(k, j);
        for (int32_t i = 1; i <= a.nr; ++i) {
            double sum = 0.0;
            // Adds in increasing column order of A starting from 0.0, including products with
            // zero. The product under test must add its terms in an order giving the same bits.
            for (const auto& [c, v] : a.row(i)) sum = sum + v * vec_col[static_cast<std::size_t>(c)];
            // Drops exact cancellations, whatever the pattern suggests. The comparison is also
            // false for NaN, so a NaN sum would disappear without trace.
            if (std::fabs(sum) > 0.0) {
                auto it = r.row(i).find(j);
                // Each column j is visited once, so a position already present can only be the
                // seeded diagonal; adding to its 0.0 leaves the sum unchanged.
                if (it != r.row(i).end()) it->second = it->second + sum;
                else r.row(i)[j] = sum;
            }
        }
    }
    return r;
}

/// Random sparse matrix with stored zeros and values of mixed signs and magnitudes.
MapMatrix random_with_zeros(std::mt19937& g, int32_t nr, int32_t nc, int per_row, bool diag) {
    // On average one stored value in eight becomes 0.0, one is scaled by a power of two between
    // 2^-30 and 2^30, and one becomes -0.0; the rest stay. Scaled values make the result depend on
    // the order of summation, and zeros test pattern handling. The diagonal is treated like any
    // other entry.
    MapMatrix a = test::random_matrix(g, nr, nc, per_row, diag);
    std::uniform_int_distribution<int> pick(0, 7);
    std::uniform_int_distribution<int> ex(-30, 30);
    for (int32_t i = 1; i <= nr; ++i)
        for (auto& [c, v] : a.row(i)) {
            const int p = pick(g);
            if (p == 0) v = 0.0;
            else if (p == 1) v = std::ldexp(v, ex(g));
            else if (p == 2) v = -0.0;
        }
    return a;
}

// ------------------------------------------------------------------- sum

TEST(SlotSum, AgreesBitwiseWithInsertionIntoTheRowStore) {
    std::mt19937 g(11);
    for (int trial = 0; trial < 60; ++trial) {
        // The size runs from 1 to 23, and the entries per row start at 0, so matrices with empty
        // rows are included.
        const int32_t n = 1 + trial % 23;
        SparseGuard guard(n);
        const MapMatrix a = random_with_zeros(g, n, n, trial % 5, trial % 2 == 0);
        const MapMatrix b = random_with_zeros(g, n, n, (trial / 3) % 6, trial % 3 == 0);
        ALLOCATE_O_MTR(3);
        test::put_slot(1, a);
        test::put_slot(2, b);
        SUM_MAT_CRS(1, 2, 3);
        // A copy is taken because the slots are released before the comparison.
        const MapMatrix c = test::get_slot(3);
        EXPECT_EQ(MOD_MATRICES::O_MTR(3).NR, n);
        EXPECT_EQ(MOD_MATRICES::O_MTR(3).NC, n);
        // The operands are only read.
        EXPECT_TRUE(test::same_matrix(test::get_slot(1), a));
        EXPECT_TRUE(test::same_matrix(test::get_slot(2), b));
        DEALLOCATE_O_MTR();
        // The reference runs after the slots are gone and uses the row store, which the slot sum
        // itself does not need.
        EXPECT_TRUE(test::same_matrix(c, sum_through_store(a, b))) << "trial " << trial;
        // Union pattern plus diagonal, values a + b.
        for (int32_t i = 1; i <= n; ++i) {
            std::map<int32_t, double> want;
            // The expected row starts with its diagonal at 0.0, takes A's values, then adds B's.
            // Comparing the sizes first makes sure that the result has no extra positions.
            want[i] = 0.0;
            for (const auto& [col, v] : a.row(i)) want[col] = v;
            for (const auto& [col, v] : b.row(i)) want[col] = want.count(col) ? want[col] + v : v;
            ASSERT_EQ(c.row(i).size(), want.size()) << "row " << i;
            // EXPECT_EQ takes 0.0 and -0.0 as equal, so this pass checks values and pattern but
            // not the sign of a zero.
            for (const auto& [col, v] : want) EXPECT_EQ(c.at(i, col), v);
        }
    }
}

TEST(SlotSum, CancellationKeepsEveryPosition) {
    SparseGuard guard(3);
    MapMatrix a(3, 3), b(3, 3);
    a.row(1)[2] = 1.5;
    a.row(3)[1] = -2.0;
    b.row(1)[2] = -1.5;
    b.row(3)[1] = 2.0;
    ALLOCATE_O_MTR(3);
    test::put_slot(1, a);
    test::put_slot(2, b);
    SUM_MAT_CRS(1, 2, 3);
    // The sum keeps (1,2) and (3,1) although 1.5 - 1.5 and -2.0 + 2.0 vanish. The product behaves
    // differently and drops such positions, so a sum's pattern depends on the operands' patterns
    // alone.
    EXPECT_EQ(MOD_MATRICES::O_MTR(3).NZ, 5); // three diagonals and two cancelled sums
    const MapMatrix c = test::get_slot(3);
    EXPECT_EQ(c.at(1, 2), 0.0);
    EXPECT_EQ(c.row(1).count(2), 1u);
    EXPECT_EQ(c.row(3).count(1), 1u);
    EXPECT_EQ(c.row(2).size(), 1u); // an empty row: its diagonal 0.0 only
    DEALLOCATE_O_MTR();
}

TEST(SlotSum, AZeroedTotalKeepsItsPatternAndTakesTheOtherOperandsValues) {
    SparseGuard guard(5);
    std::mt19937 g(3);
    MapMatrix a = test::random_matrix(g, 5, 5, 4, true);
    MapMatrix b(5, 5);
    // B takes the positions of A whose row and column add up to an even number, so its pattern
    // lies inside A's. Its values cannot be zero there: 0.25 * c = i would need i = 1, c = 4, and
    // 1 + 4 is odd.
    for (int32_t i = 1; i <= 5; ++i)
        for (const auto& [c, v] : a.row(i))
            if ((i + c) % 2 == 0) b.row(i)[c] = 0.25 * c - i;
    // Zeroed after B was derived, so A keeps its positions and contributes nothing but zeros.
    for (int32_t i = 1; i <= 5; ++i)
        for (auto& [c, v] : a.row(i)) v = 0.0;
    ALLOCATE_O_MTR(3);
    test::put_slot(1, a);
    test::put_slot(2, b);
    SUM_MAT_CRS(1, 2, 3);
    const auto& w1 = MOD_MATRICES::O_MTR(1);
    const auto& w3 = MOD_MATRICES::O_MTR(3);
    // The arrays can match exactly because A was made with its full diagonal: neither the supplied
    // diagonal nor B adds a position. Where B has no entry the result must be 0.0.
    EXPECT_EQ(w3.CO.storage(), w1.CO.storage());
    EXPECT_EQ(w3.RO.storage(), w1.RO.storage());
    for (int32_t i = 1; i <= 5; ++i)
        for (int32_t p = w1.RO(i); p < w1.RO(i + 1); ++p) EXPECT_EQ(w3.VO(p), b.at(i, w1.CO(p)));
    DEALLOCATE_O_MTR();
}

TEST(SlotSum, RejectsMismatchedShapesAndFilledResults) {
    SparseGuard guard(3);
    ALLOCATE_O_MTR(3);
    test::put_slot(1, MapMatrix(3, 3));
    test::put_slot(2, MapMatrix(3, 2));
    EXPECT_EQ(stop_text([] { SUM_MAT_CRS(1, 2, 3); }),
              " ERROR IN THE MATRIX SUM A+B = C\n IT CAN NOT BE DONE BECAUSE THE SIZES OF A AND B ARE NOT EQUAL\n");
    EXPECT_FALSE(MOD_MATRICES::O_MTR(3).holds_arrays());
    // A slot that is also an operand is already filled, so a sum in place is refused by the same
    // test that protects any filled result slot.
    EXPECT_EQ(stop_text([] { SUM_MAT_CRS(1, 1, 1); }), " ARRAY ALREADY ALLOCATED: array O_MTR(1)%VO\n");
    // Using one slot for both operands is allowed, since operands are only read. It fills slot 3,
    // which makes the next call stop.
    SUM_MAT_CRS(1, 1, 3);
    EXPECT_EQ(stop_text([] { SUM_MAT_CRS(1, 1, 3); }), " ARRAY ALREADY ALLOCATED: array O_MTR(3)%VO\n");
    DEALLOCATE_O_MTR();
}

TEST(SlotSum, RunsWhileTheRowStoreIsOpen) {
    // Frequency sweeps rebuild bearing matrices between sums: the sum does not
    // need the row store, so the two never collide.
    SparseGuard guard(4);
    ALL_MAT(0.5, "ALL");
    ASSEMBLY(2, 3, 7.0);
    ALLOCATE_O_MTR(3);
    test::put_slot(1, MapMatrix(4, 4));
    test::put_slot(2, MapMatrix(4, 4));
    SUM_MAT_CRS(1, 2, 3);
    // Two empty 4 x 4 operands give just the four supplied diagonal positions.
    EXPECT_EQ(MOD_MATRICES::O_MTR(3).NZ, 4);
    DEALLOCATE_O_MTR();
    // Row 2 of the open store still has its diagonal and the entry (2,3), untouched by the sum.
    EXPECT_EQ(MOD_MATRICES::store_row(2).NZ_ROW, 2);
    ALL_MAT(0.5, "DAL");
}

// --------------------------------------------------------------- product

TEST(SlotProduct, AgreesBitwiseWithColumnByColumnSums) {
    std::mt19937 g(5);
    struct Shape {
        // A is nra x nca, B is nca x ncb and the result nra x ncb, so the inner sizes agree by
        // construction.
        int32_t nra, nca, ncb;
    };
    const Shape shapes[] = {{1, 1, 1}, {4, 4, 4}, {9, 9, 9}, {17, 17, 17},
                            {3, 5, 7}, {7, 5, 3}, {6, 2, 1}, {30, 30, 30}};
    for (int trial = 0; trial < 48; ++trial) {
        const Shape s = shapes[trial % std::size(shapes)];
        SparseGuard guard(s.nra);
        // Eight shapes repeat in step with the factors 4 and 2, so each shape keeps one density
        // and one diagonal setting for A over its six trials. B's settings follow 5 and 3 and do
        // vary. Changing the number of shapes changes this pairing.
        const MapMatrix a = random_with_zeros(g, s.nra, s.nca, 1 + trial % 4, trial % 2 == 0);
        const MapMatrix b = random_with_zeros(g, s.nca, s.ncb, 1 + trial % 5, trial % 3 != 0);
        ALLOCATE_O_MTR(3);
        test::put_slot(1, a);
        test::put_slot(2, b);
        MATMUL_CRS(1, 2, 3);
        const MapMatrix c = test::get_slot(3);
        EXPECT_TRUE(test::same_matrix(test::get_slot(1), a));
        DEALLOCATE_O_MTR();
        EXPECT_TRUE(test::same_matrix(c, product_by_columns(a, b))) << "trial " << trial;
    }
}

TEST(SlotProduct, CancellationAndStoredZerosLeaveNoEntriesButTheDiagonal) {
    SparseGuard guard(3);
    MapMatrix a(3, 3), b(3, 3);
    // Entry (1,3) is 1 * 2 + 1 * (-2) = 0 and entry (1,1) is 1 * 1 + 1 * (-1) = 0. Row 3 of B is
    // not used, as no row of A has column 3.
    a.row(1) = {{1, 1.0}, {2, 1.0}};
    a.row(2) = {{2, 0.0}}; // a stored zero creates nothing
    b.row(1) = {{3, 2.0}, {1, 1.0}};
    b.row(2) = {{3, -2.0}, {1, -1.0}};
    b.row(3) = {{3, 5.0}};
    ALLOCATE_O_MTR(3);
    test::put_slot(1, a);
    test::put_slot(2, b);
    MATMUL_CRS(1, 2, 3);
    const MapMatrix c = test::get_slot(3);
    DEALLOCATE_O_MTR();
    // Row 1: (1,1) and (1,3) cancel; the diagonal stays with 0.0.
    EXPECT_EQ(c.row(1), (std::map<int32_t, double>{{1, 0.0}}));
    EXPECT_EQ(c.row(2), (std::map<int32_t, double>{{2, 0.0}}));
    EXPECT_EQ(c.row(3), (std::map<int32_t, double>{{3, 0.0}})); // an empty row of A
    // The kept diagonal must be the +0.0 it was seeded with, not a -0.0 coming from a product such
    // as 0.0 * -1.0.
    EXPECT_FALSE(std::signbit(c.at(1, 1)));
}

TEST(SlotProduct, SquareOfASlotLeavesItUnchanged) {
    SparseGuard guard(8);
    std::mt19937 g(9);
    const MapMatrix a = test::random_matrix(g, 8, 8, 3, true);
    ALLOCATE_O_MTR(2);
    test::put_slot(1, a);
    // Both operands are the same slot; the result needs a slot of its own.
    MATMUL_CRS(1, 1, 2);
    EXPECT_TRUE(test::same_matrix(test::get_slot(1), a));
    EXPECT_TRUE(test::same_matrix(test::get_slot(2), product_by_columns(a, a)));
    DEALLOCATE_O_MTR();
}

TEST(SlotProduct, EdgeShapes) {
    SparseGuard guard(0);
    // Six slots for two separate products, 1 * 2 -> 3 and 4 * 5 -> 6, because a filled result slot
    // cannot be reused.
    ALLOCATE_O_MTR(6);
    test::put_slot(1, MapMatrix(0, 3));
    test::put_slot(2, MapMatrix(3, 4));
    MATMUL_CRS(1, 2, 3); // no rows
    const auto& w = MOD_MATRICES::O_MTR(3);
    EXPECT_EQ(w.NR, 0);
    EXPECT_EQ(w.NZ, 0);
    EXPECT_EQ(w.NC, 4);
    EXPECT_EQ(w.RO.storage(), std::vector<int32_t>{1});
    // More rows than columns: rows above NC(C) carry no diagonal position.
    MapMatrix a(4, 2), b(2, 2);
    // The one product is 2.0 * 3.0 = 6.0 at (4,2). Row 4 has no diagonal position, rows 1 and 2
    // have theirs, and row 3 stays empty.
    a.row(4)[1] = 2.0;
    b.row(1)[2] = 3.0;
    test::put_slot(4, a);
    test::put_slot(5, b);
    MATMUL_CRS(4, 5, 6);
    const MapMatrix c = test::get_slot(6);
    EXPECT_EQ(c.row(3).size(), 0u);
    EXPECT_EQ(c.row(4), (std::map<int32_t, double>{{2, 6.0}}));
    EXPECT_EQ(c.row(2), (std::map<int32_t, double>{{2, 0.0}}));
    DEALLOCATE_O_MTR();
}

TEST(SlotProduct, FailureLines) {
    SparseGuard guard(3);
    ALLOCATE_O_MTR(3);
    test::put_slot(1, MapMatrix(3, 2));
    test::put_slot(2, MapMatrix(3, 3));
    // A has 2 columns and B has 3 rows. The sizes are tested before any work, so the result slot
    // stays without arrays and the row store closed.
    EXPECT_EQ(stop_text([] { MATMUL_CRS(1, 2, 3); }), " ERROR IN THE MATRIX PRODUCT A*B = C\n"
                                                      " IT CAN NOT BE DONE BECAUSE NCA AND NRB     ARE NOT EQUAL\n");
    EXPECT_FALSE(MOD_MATRICES::O_MTR(3).holds_arrays());
    EXPECT_FALSE(MOD_MATRICES::MTR_R_OPEN);
    EXPECT_EQ(stop_text([] { MATMUL_CRS(2, 2, 2); }), " ARRAY ALREADY ALLOCATED: array O_MTR(2)%VO\n");
    DEALLOCATE_O_MTR();

    // A non-finite operand value would turn whole rows into dropped NaN sums.
    ALLOCATE_O_MTR(3);
    MapMatrix a(3, 3);
    // Multiplied by the zeros of B, infinity gives NaN, which fails the "sum greater than zero"
    // test. The operands are therefore checked first, and the text gives slot, row and column.
    a.row(2)[3] = std::numeric_limits<double>::infinity();
    test::put_slot(1, a);
    test::put_slot(2, MapMatrix(3, 3));
    EXPECT_EQ(stop_text([] { MATMUL_CRS(1, 2, 3); }),
              " ERROR IN MATMUL_CRS\n WORK SLOT 1: NON-FINITE VALUE AT ROW 2, COLUMN 3\n");
    DEALLOCATE_O_MTR();
}

// ------------------------------------------- the rotating-damping product

TEST(SlotProduct, KDPlusDKOfSymmetricMatricesIsBitwiseSymmetric) {
    const int32_t n = 80;
    SparseGuard guard(n);
    std::mt19937 g(2026);
    auto symmetric = [&](int band, int per_row) {
        MapMatrix s(n, n);
        std::uniform_int_distribution<int32_t> off(0, band);
        std::uniform_real_distribution<double> val(-3.0, 3.0);
        for (int32_t i = 1; i <= n; ++i) {
            s.row(i)[i] = val(g);
            for (int k = 0; k < per_row; ++k) {
                // Near the end the column is clamped to n. An offset of 0 overwrites the diagonal,
                // and a repeated pair overwrites both mirrored entries together, so the matrix
                // stays symmetric.
                const int32_t j = std::min(n, i + off(g));
                // The scale follows the row and runs from 2^-3 to 2^3, so that sums of such terms
                // round differently in a different order.
                const double v = std::ldexp(val(g), static_cast<int>(i % 7) - 3);
                s.row(i)[j] = v;
                s.row(j)[i] = v;
            }
        }
        return s;
    };
    const MapMatrix k = symmetric(12, 4);
    const MapMatrix d = symmetric(30, 2);
    test::build_named(MOD_MATRICES::K_MAT, k, g);
    test::build_named(MOD_MATRICES::D_ROT, d, g);

    ALLOCATE_O_MTR(5);
    TRANSFER_MTR("K_MAT", 1);
    TRANSFER_MTR("D_ROT", 2);
    // For symmetric K and D, entry (j,i) of K*D has the same products as entry (i,j) of D*K, since
    // K(j,k) * D(k,i) = D(i,k) * K(k,j). Added in the same order of k, they give the same bits.
    // The final sum then adds the same two numbers in swapped order, which does not change the
    // result. A different order of summation in either product would break this.
    MATMUL_CRS(1, 2, 3);
    MATMUL_CRS(2, 1, 4);
    SUM_MAT_CRS(3, 4, 5);
    TRANSFER_MTR_INV("D_ROT", 5);
    DEALLOCATE_O_MTR();

    const MapMatrix r = test::get_named(MOD_MATRICES::D_ROT, n);
    EXPECT_EQ(MOD_MATRICES::D_ROT.NR, n);
    EXPECT_EQ(MOD_MATRICES::D_ROT.NC, n);
    for (int32_t i = 1; i <= n; ++i)
        for (const auto& [j, v] : r.row(i)) {
            // The pattern must be symmetric too: a position dropped by cancellation on one side
            // has to be missing on the other.
            ASSERT_EQ(r.row(j).count(i), 1u) << "(" << j << "," << i << ") missing";
            ASSERT_TRUE(test::same_bits(v, r.at(j, i))) << i << "," << j;
        }
    // And it is K*D + D*K.
    const MapMatrix kd = product_by_columns(k, d);
    const MapMatrix dk = product_by_columns(d, k);
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j) {
            const double want = kd.at(i, j) + dk.at(i, j);
            EXPECT_NEAR(r.at(i, j), want, 1e-12 * (1.0 + std::fabs(want)));
        }
}

TEST(SlotProduct, RotatingDampingChainWithADampingNeverBuiltGivesTheZeroDiagonal) {
    const int32_t n = 5;
    SparseGuard guard(n);
    std::mt19937 g(1);
    test::build_named(MOD_MATRICES::K_MAT, test::random_matrix(g, n, n, 2, true), g);
    ALLOCATE_O_MTR(5);
    TRANSFER_MTR("K_MAT", 1);
    // D_ROT has not been built here. The transfer must then give a slot that acts as an n x n
    // matrix without entries, so both products and their sum consist of the n diagonal zeros.
    TRANSFER_MTR("D_ROT", 2);
    MATMUL_CRS(1, 2, 3);
    MATMUL_CRS(2, 1, 4);
    SUM_MAT_CRS(3, 4, 5);
    TRANSFER_MTR_INV("D_ROT", 5);
    DEALLOCATE_O_MTR();
    const auto& d = MOD_MATRICES::D_ROT;
    EXPECT_EQ(d.NZ, n);
    EXPECT_EQ(d.NR, n);
    for (int32_t i = 1; i <= n; ++i) {
        EXPECT_EQ(d.COL(i), i);
        EXPECT_EQ(d.VAL(i), 0.0);
    }
}

// ---------------------------------------------------- matrix-vector product

TEST(SlotVectorProduct, AccumulatesInStoredOrderAndIgnoresTheOldResult) {
    SparseGuard guard(6);
    std::mt19937 g(4);
    MapMatrix a = random_with_zeros(g, 6, 6, 4, true);
    a.row(4).clear(); // an empty row
    ALLOCATE_O_MTR(1);
    test::put_slot(1, a);
    std::vector<double> x{1.5, -2.0, 1e-3, 7.0, -0.25, 3.0};
    // Filled with NaN so that any use of the old contents would spread into the result.
    std::vector<double> y(6, std::numeric_limits<double>::quiet_NaN());
    MATMUL_VECTOR(1, x, 6, y);
    for (int32_t i = 1; i <= 6; ++i) {
        double s = 0.0;
        // Same order as the stored entries, from 0.0, which is what makes a bitwise comparison
        // possible.
        for (const auto& [c, v] : a.row(i)) s = s + v * x[static_cast<std::size_t>(c - 1)];
        EXPECT_TRUE(test::same_bits(y[static_cast<std::size_t>(i - 1)], s)) << i;
    }
    EXPECT_EQ(y[3], 0.0);

    Array1<double> xa("X"), ya("Y");
    xa.allocate(6);
    ya.allocate(6);
    for (int32_t i = 1; i <= 6; ++i) xa(i) = x[static_cast<std::size_t>(i - 1)];
    MATMUL_VECTOR(1, xa, 6, ya);
    // The Array1 overload must give the same values as the one for std::vector.
    EXPECT_EQ(ya.storage(), y);
    DEALLOCATE_O_MTR();
}

TEST(SlotVectorProduct, LengthMismatchPrintsThe74CharacterLine) {
    SparseGuard guard(3);
    ALLOCATE_O_MTR(1);
    test::put_slot(1, MapMatrix(3, 3));
    std::vector<double> x(4, 1.0), y(3, 5.0);
    const std::string text = stop_text([&] { MATMUL_VECTOR(1, x, 4, y); });
    EXPECT_EQ(text, " ERROR IN THE PRODUCT BETWEEN THE MATRIX                    AND THE VECTOR \n");
    EXPECT_EQ(text.size(), 1u + 74u + 1u);
    // The matrix has 3 columns and x has 4 values. The old 5.0 values are gone although the
    // product was refused, so a caller cannot count on its result vector surviving this stop.
    EXPECT_EQ(y, std::vector<double>(3, 0.0)); // cleared before the test, as the order of steps says
    DEALLOCATE_O_MTR();
}

// ----------------------------------------------------------- block matrix

TEST(BlockMatrix, FourFullTwoByTwoSlots) {
    SparseGuard guard(2);
    ALLOCATE_O_MTR(5);
    for (int32_t s = 1; s <= 4; ++s) {
        MapMatrix m(2, 2);
        // The value tells its origin: the tens are the slot, the units the position, so 33 is slot
        // 3, row 2, column 1. Slots 1 and 2 form the upper rows, 3 and 4 the lower ones, which
        // gives 11 12 21 22 in row 1 and 33 34 43 44 in row 4.
        for (int32_t i = 1; i <= 2; ++i)
            for (int32_t j = 1; j <= 2; ++j) m.row(i)[j] = 10.0 * s + 2 * (i - 1) + j;
        test::put_slot(s, m);
    }
    ASSEMBLY_BLOCK_MATRIX();
    const auto& w = MOD_MATRICES::O_MTR(5);
    EXPECT_EQ(w.NR, 4);
    EXPECT_EQ(w.NC, 4);
    EXPECT_EQ(w.NZ, 16);
    EXPECT_EQ(w.RO.storage(), (std::vector<int32_t>{1, 5, 9, 13, 17}));
    EXPECT_EQ(w.CO.storage(), (std::vector<int32_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_EQ(w.VO.storage(), (std::vector<double>{11, 12, 21, 22, 13, 14, 23, 24, 31, 32, 41, 42, 33, 34, 43, 44}));
    DEALLOCATE_O_MTR();
}

TEST(BlockMatrix, EmptyOffDiagonalBlocksGiveABlockDiagonalMatrix) {
    SparseGuard guard(3);
    ALLOCATE_O_MTR(5);
    MapMatrix a(3, 3), d(2, 2);
    a.row(1)[1] = 1.0;
    a.row(3)[2] = 2.0; // row 3 without its diagonal: none is supplied
    // Slot 4 is shifted by the 3 rows and 3 columns of slot 1, so its entry (2,1) lands at (5,4).
    d.row(2)[1] = 4.0;
    test::put_slot(1, a);
    test::put_slot(2, MapMatrix(3, 2));
    test::put_slot(3, MapMatrix(2, 3));
    test::put_slot(4, d);
    ASSEMBLY_BLOCK_MATRIX();
    const MapMatrix c = test::get_slot(5);
    EXPECT_EQ(c.nr, 5);
    EXPECT_EQ(c.nc, 5);
    EXPECT_EQ(c.row(1), (std::map<int32_t, double>{{1, 1.0}}));
    EXPECT_TRUE(c.row(2).empty());
    EXPECT_EQ(c.row(3), (std::map<int32_t, double>{{2, 2.0}}));
    EXPECT_TRUE(c.row(4).empty());
    EXPECT_EQ(c.row(5), (std::map<int32_t, double>{{4, 4.0}}));
    // Row 2 is empty, so its start and the start of row 3 coincide. Unlike the sum and the
    // product, the block matrix adds no diagonal.
    EXPECT_EQ(MOD_MATRICES::O_MTR(5).RO(3), MOD_MATRICES::O_MTR(5).RO(2) + 0);
    DEALLOCATE_O_MTR();
}

TEST(BlockMatrix, RejectsBlocksThatDoNotFit) {
    SparseGuard guard(2);
    ALLOCATE_O_MTR(5);
    test::put_slot(1, MapMatrix(2, 2));
    // One row next to the two rows of slot 1: the upper blocks do not line up, and the result slot
    // must stay empty.
    test::put_slot(2, MapMatrix(1, 2));
    test::put_slot(3, MapMatrix(2, 2));
    test::put_slot(4, MapMatrix(2, 2));
    EXPECT_EQ(stop_text([] { ASSEMBLY_BLOCK_MATRIX(); }),
              " ERROR IN ASSEMBLY_BLOCK_MATRIX\n THE FOUR SLOTS DO NOT FORM A 2 X 2 BLOCK MATRIX\n");
    EXPECT_FALSE(MOD_MATRICES::O_MTR(5).holds_arrays());
    DEALLOCATE_O_MTR();
    // With four slots there is no place for the result, and the subscript test on slot 5 stops the
    // call.
    ALLOCATE_O_MTR(4);
    EXPECT_EQ(stop_text([] { ASSEMBLY_BLOCK_MATRIX(); }),
              " SUBSCRIPT OUT OF RANGE: array O_MTR, dimension 1, subscript 5 outside 1:4\n");
    DEALLOCATE_O_MTR();
}

} // namespace
} // namespace zuno
