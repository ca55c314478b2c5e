// Named matrices and work slots: the copy codes with their aliases and
// matching rule, copies of matrices never built, write-backs, independence of
// copies, and the failure lines.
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

// The lookups are tried with no slot allocated and no matrix built, because they only resolve a
// code to a matrix object or to null. Copying and write-back accept different codes, so each
// direction has its own table and its own list of refused codes.
TEST(CopyCodes, EveryCodeSelectsItsMatrixAndTheAliasesShareOne) {
    struct Case {
        const char* code;
        const char* matrix;
    };
    // The first four rows show two codes meeting in one matrix: K_MTR and K_MAT both give K_MAT.
    // The last three carry surplus characters, so "D_ROTATING" is cut to "D_ROT" and "K_MAT   " to
    // "K_MAT".
    const Case copy[] = {{"K_MTR", "K_MAT"}, {"M_MTR", "M_MAT"},  {"K_MAT", "K_MAT"},    {"M_MAT", "M_MAT"},
                         {"K_SOF", "K_SOF"}, {"G_COR", "G_COR"},  {"K_STI", "K_STI"},    {"K_ST2", "K_ST2"},
                         {"K_BEA", "K_BEA"}, {"K_BE2", "K_BE2"},  {"D_BEA", "D_BEA"},    {"D_BE2", "D_BE2"},
                         {"K_TOT", "K_TOT"}, {"D_TOT", "D_TOT"},  {"M_TOT", "M_TOT"},    {"D_ROT", "D_ROT"},
                         {"C_ROT", "C_ROT"}, {"K_SEC", "K_SEC"},  {"K_TAN", "K_TAN"},    {"K_AST", "K_AST"},
                         {"D_AST", "D_AST"}, {"K_SOFT", "K_SOF"}, {"K_MAT   ", "K_MAT"}, {"D_ROTATING", "D_ROT"}};
    for (const auto& c : copy) {
        const auto* m = copy_code_matrix(c.code);
        // A null result has to end the test here, since the next line dereferences the pointer.
        ASSERT_NE(m, nullptr) << c.code;
        EXPECT_EQ(m->NAME, c.matrix) << c.code;
    }
    // Case counts, leading blanks count, and only the first five characters are read.
    for (const char* bad : {"k_mat", " K_MAT", "K_MA ", "KMAT_", "K_MA K_MAT", "M_MT"})
        EXPECT_EQ(copy_code_matrix(bad), nullptr) << bad;
    // Fewer codes can be written back than copied. K_MAT is accepted but its alias K_MTR is not,
    // and M_MAT can be read into a slot but never replaced from one.
    const Case back[] = {{"K_TOT", "K_TOT"}, {"M_TOT", "M_TOT"}, {"D_TOT", "D_TOT"}, {"K_MAT", "K_MAT"},
                         {"D_ROT", "D_ROT"}, {"K_TAN", "K_TAN"}, {"K_SEC", "K_SEC"}, {"K_TOTAL", "K_TOT"}};
    for (const auto& c : back) {
        const auto* m = write_back_code_matrix(c.code);
        ASSERT_NE(m, nullptr) << c.code;
        EXPECT_EQ(m->NAME, c.matrix);
    }
    for (const char* bad : {"K_MTR", "M_MTR", "M_MAT", "K_BEA", "C_ROT", "k_tot", "K_AST"})
        EXPECT_EQ(write_back_code_matrix(bad), nullptr) << bad;
}

// Each test starts with K_MAT and M_MAT built from k and m, of order 6. Matrices such as K_TOT or
// C_ROT start out without arrays, and several tests depend on that.
class WorkSlots : public ::testing::Test {
protected:
    static constexpr int32_t n = 6;
    // Members are constructed in the order of declaration, so the guard exists before the matrices
    // are drawn and is destroyed after them.
    SparseGuard guard{n};
    std::mt19937 gen{7};
    // k, m and the builds in SetUp draw from the one generator in this order. Swapping them or
    // adding a draw in between changes the matrices of every test.
    MapMatrix k = test::random_matrix(gen, n, n, 3, true);
    MapMatrix m = test::random_matrix(gen, n, n, 2, false);
    void SetUp() override {
        test::build_named(MOD_MATRICES::K_MAT, k, gen);
        test::build_named(MOD_MATRICES::M_MAT, m, gen);
    }
    /// m with its diagonal completed by the row store.
    MapMatrix with_diagonal(MapMatrix a) {
        // try_emplace adds a zero only where the diagonal entry is missing and keeps a value
        // already there. The argument is a copy, so k and m themselves stay as drawn.
        for (int32_t i = 1; i <= a.nr; ++i) a.row(i).try_emplace(i, 0.0);
        return a;
    }
};

TEST_F(WorkSlots, AliasCodesCopyTheSameMatrix) {
    ALLOCATE_O_MTR(4);
    TRANSFER_MTR("K_MTR", 1);
    TRANSFER_MTR("K_MAT", 2);
    TRANSFER_MTR("M_MTR", 3);
    TRANSFER_MTR("M_MAT", 4);
    EXPECT_TRUE(test::same_matrix(test::get_slot(1), with_diagonal(k)));
    EXPECT_TRUE(test::same_matrix(test::get_slot(2), with_diagonal(k)));
    EXPECT_TRUE(test::same_matrix(test::get_slot(3), with_diagonal(m)));
    EXPECT_TRUE(test::same_matrix(test::get_slot(4), with_diagonal(m)));
    EXPECT_EQ(MOD_MATRICES::O_MTR(1).NR, n);
    EXPECT_EQ(MOD_MATRICES::O_MTR(1).NC, n);
    // The entry count is compared with the built matrix and not with k, whose missing diagonal
    // entries are counted only once it has been built.
    EXPECT_EQ(MOD_MATRICES::O_MTR(1).NZ, MOD_MATRICES::K_MAT.NZ);
    DEALLOCATE_O_MTR();
}

TEST_F(WorkSlots, CopiesAreIndependentOfEachOtherAndOfTheMatrix) {
    ALLOCATE_O_MTR(2);
    TRANSFER_MTR("K_MAT", 1);
    TRANSFER_MTR("K_MAT", 2);
    // Zeroing the values of slot 1 would show up in slot 2 or in K_MAT if any of them shared
    // storage.
    MOD_MATRICES::O_MTR(1).VO.fill(0.0);
    EXPECT_TRUE(test::same_matrix(test::get_slot(2), with_diagonal(k)));
    EXPECT_TRUE(test::same_matrix(test::get_named(MOD_MATRICES::K_MAT, n), with_diagonal(k)));
    DEALLOCATE_O_MTR();
    // Checked again after the release, because freeing the slots must not take the arrays of K_MAT
    // with them.
    EXPECT_TRUE(test::same_matrix(test::get_named(MOD_MATRICES::K_MAT, n), with_diagonal(k)));
}

TEST_F(WorkSlots, BearingMatrixWithoutBearingsCopiesAsTheZeroDiagonal) {
    {
        test::ConsoleCapture quiet;
        // Nothing is assembled between opening the row store and converting it, so the diagonal is
        // all that K_BEA can receive.
        ALL_MAT(0.1, "ALL");
        ROW_STORE_TO_CRS(MOD_MATRICES::K_BEA, "    --> G_NZ:");
        ALL_MAT(0.1, "DAL");
    }
    ALLOCATE_O_MTR(1);
    TRANSFER_MTR("K_BEA", 1);
    const auto& w = MOD_MATRICES::O_MTR(1);
    EXPECT_EQ(w.NZ, n);
    // Row starts count from 1. With one entry in each row, row i starts at i, and the closing
    // pointer RO(7) is 7, which is NZ + 1.
    for (int32_t i = 1; i <= n + 1; ++i) EXPECT_EQ(w.RO(i), i);
    for (int32_t i = 1; i <= n; ++i) EXPECT_EQ(w.CO(i), i);
    DEALLOCATE_O_MTR();
}

TEST_F(WorkSlots, AMatrixNeverBuiltCopiesAsTheZeroMatrixOfOrderNDof) {
    ALLOCATE_O_MTR(5);
    TRANSFER_MTR("C_ROT", 1);
    const auto& w = MOD_MATRICES::O_MTR(1);
    EXPECT_EQ(w.NZ, 0);
    EXPECT_EQ(w.NR, n);
    EXPECT_EQ(w.NC, n);
    // All seven row pointers are 1, so each row ends where it starts and is empty. This differs
    // from a matrix built without contributions, which still stores its six diagonal zeros.
    EXPECT_EQ(w.RO.storage(), std::vector<int32_t>(n + 1, 1));
    EXPECT_EQ(w.VO.size(), 0u);
    // It acts as zero in every operation.
    TRANSFER_MTR("K_MAT", 2);
    SUM_MAT_CRS(2, 1, 3);
    EXPECT_TRUE(test::same_matrix(test::get_slot(3), with_diagonal(k)));
    MATMUL_CRS(2, 1, 4);
    MapMatrix zero(n, n);
    // The product with the empty slot is expected to hold a stored zero on each diagonal place, so
    // the reference needs these six explicit entries.
    for (int32_t i = 1; i <= n; ++i) zero.row(i)[i] = 0.0;
    EXPECT_TRUE(test::same_matrix(test::get_slot(4), zero));
    // y starts at 99 so that a product which added to it, or skipped the empty rows, would be
    // noticed.
    std::vector<double> x(n, 1.0), y(n, 99.0);
    MATMUL_VECTOR(1, x, n, y);
    EXPECT_EQ(y, std::vector<double>(n, 0.0));
    DEALLOCATE_O_MTR();
    EXPECT_FALSE(MOD_MATRICES::C_ROT.built()); // the copy builds nothing
}

TEST_F(WorkSlots, CopyFailuresStopWithTheirLines) {
    ALLOCATE_O_MTR(2);
    EXPECT_EQ(stop_text([] { TRANSFER_MTR("k_mtr", 1); }), " ERROR IN TRANSFER_MTR\n");
    // The refused code must leave slot 1 empty, otherwise the valid copy into it further down
    // would stop as already allocated.
    EXPECT_FALSE(MOD_MATRICES::O_MTR(1).holds_arrays());
    EXPECT_EQ(stop_text([] { TRANSFER_MTR("XXXXX", 1); }), " ERROR IN TRANSFER_MTR\n");
    // A code shorter than five characters gets a second line giving its length, while "XXXXX" has
    // the full length and gets the first line alone.
    EXPECT_EQ(stop_text([] { TRANSFER_MTR("K_MA", 1); }),
              " ERROR IN TRANSFER_MTR\n ARGUMENT TYPE_MTR HAS 4 CHARACTERS, 5 EXPECTED\n");
    EXPECT_EQ(stop_text([] { TRANSFER_MTR("K_MAT", 3); }),
              " SUBSCRIPT OUT OF RANGE: array O_MTR, dimension 1, subscript 3 outside 1:2\n");
    TRANSFER_MTR("K_MAT", 1);
    // A slot can be filled once per allocation. Using it again takes DEALLOCATE_O_MTR and a new
    // ALLOCATE_O_MTR, which affect all slots together.
    EXPECT_EQ(stop_text([] { TRANSFER_MTR("M_MAT", 1); }), " ARRAY ALREADY ALLOCATED: array O_MTR(1)%VO\n");
    EXPECT_EQ(stop_text([] { ALLOCATE_O_MTR(3); }), " ARRAY ALREADY ALLOCATED: array O_MTR\n");
    DEALLOCATE_O_MTR();
    EXPECT_EQ(stop_text([] { TRANSFER_MTR("K_MAT", 1); }), " ARRAY NOT ALLOCATED: array O_MTR\n");
    EXPECT_EQ(stop_text([] { DEALLOCATE_O_MTR(); }), " ARRAY NOT ALLOCATED: array O_MTR\n");
}

TEST_F(WorkSlots, WriteBackCreatesAndReplacesTheTotals) {
    ALLOCATE_O_MTR(1);
    TRANSFER_MTR("M_MTR", 1);
    // The code names only the target. A slot filled from the mass code can go to M_TOT and to
    // K_TOT alike, and writing it back does not empty it.
    TRANSFER_MTR_INV("M_TOT", 1);
    TRANSFER_MTR_INV("K_TOT", 1); // the same slot under a second code
    // The slots are released before the checks, so the totals must own their arrays.
    DEALLOCATE_O_MTR();
    const auto& mt = MOD_MATRICES::M_TOT;
    EXPECT_TRUE(test::same_matrix(test::get_named(mt, n), with_diagonal(m)));
    EXPECT_EQ(mt.NR, n);
    EXPECT_EQ(mt.NC, n);
    EXPECT_EQ(mt.NZ, MOD_MATRICES::M_MAT.NZ);
    // Independent of M_MAT and of K_TOT.
    MOD_MATRICES::M_TOT.VAL.fill(3.0);
    EXPECT_TRUE(test::same_matrix(test::get_named(MOD_MATRICES::M_MAT, n), with_diagonal(m)));
    EXPECT_TRUE(test::same_matrix(test::get_named(MOD_MATRICES::K_TOT, n), with_diagonal(m)));

    // A second write-back leaves no trace of the first contents.
    ALLOCATE_O_MTR(1);
    TRANSFER_MTR("K_MAT", 1);
    TRANSFER_MTR_INV("K_TOT", 1);
    DEALLOCATE_O_MTR();
    EXPECT_TRUE(test::same_matrix(test::get_named(MOD_MATRICES::K_TOT, n), with_diagonal(k)));
    // K_TOT held the entries of m until now, so its count must follow the new contents and not the
    // old ones.
    EXPECT_EQ(MOD_MATRICES::K_TOT.NZ, MOD_MATRICES::K_MAT.NZ);
}

TEST_F(WorkSlots, WriteBackOfASumIsWhatLaterCopiesSee) {
    MapMatrix bea(n, n);
    bea.row(2)[2] = 10.0;
    bea.row(2)[5] = -1.0;
    test::build_named(MOD_MATRICES::K_BEA, bea, gen);
    test::build_named(MOD_MATRICES::K_TAN, k, gen);
    ALLOCATE_O_MTR(3);
    TRANSFER_MTR("K_TAN", 1);
    TRANSFER_MTR("K_BEA", 2);
    SUM_MAT_CRS(1, 2, 3);
    // K_TAN is both the source of slot 1 and the target here. The sum stands in slot 3, apart from
    // both operands.
    TRANSFER_MTR_INV("K_TAN", 3);
    DEALLOCATE_O_MTR();
    EXPECT_EQ(MOD_MATRICES::K_TAN.NR, n);
    // The slots are allocated afresh so that the values read next can come only from K_TAN.
    ALLOCATE_O_MTR(1);
    TRANSFER_MTR("K_TAN", 1);
    const MapMatrix got = test::get_slot(1);
    DEALLOCATE_O_MTR();
    // All 36 positions are compared by value, so stored zeros do not matter. Position (2,2), for
    // example, must be k(2,2) + 10. Exact equality holds because each value comes from a single
    // addition.
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j) EXPECT_EQ(got.at(i, j), k.at(i, j) + bea.at(i, j)) << i << "," << j;
}

TEST_F(WorkSlots, WriteBackFailuresChangeNothing) {
    ALLOCATE_O_MTR(2);
    TRANSFER_MTR("K_MAT", 1);
    // Slot 1 is filled and of the right order, which leaves the code as the only reason to stop.
    for (const char* bad : {"M_MAT", "K_BEA", "k_tot", "K_MTR"})
        EXPECT_EQ(stop_text([&] { TRANSFER_MTR_INV(bad, 1); }), " ERROR IN TRANSFER_MTR_INV\n") << bad;
    EXPECT_FALSE(MOD_MATRICES::K_TOT.holds_arrays());
    EXPECT_EQ(stop_text([] { TRANSFER_MTR_INV("K_TO", 1); }),
              " ERROR IN TRANSFER_MTR_INV\n ARGUMENT TYPE_MTR HAS 4 CHARACTERS, 5 EXPECTED\n");
    // A slot that is not of order N_DOF (here: never filled).
    EXPECT_EQ(stop_text([] { TRANSFER_MTR_INV("K_TOT", 2); }),
              " ERROR IN TRANSFER_MTR_INV\n WORK SLOT 2 IS NOT A MATRIX OF ORDER N_DOF\n");
    // Here the code was valid and the slot was not, so the slot has to be checked before K_TOT is
    // given any arrays.
    EXPECT_FALSE(MOD_MATRICES::K_TOT.holds_arrays());
    DEALLOCATE_O_MTR();
}

} // namespace
} // namespace zuno
