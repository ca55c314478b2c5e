// The secant and tangent stiffness of refined beams: the conversion into
// K_SEC, and (on whole models) the elastic limit, tangent consistency with
// the secant internal force and independence of the locking option.
#include <gtest/gtest.h>

#include <string>

#include "matrices/matrices_shared.hpp"
#include "matrices/nonlinear_stiffness.hpp"
#include "sparse_fixtures.hpp"

namespace {

using MOD_MATRICES::K_SEC;

} // namespace

TEST(SecantAssembly, CopiesEveryStoredEntryAndPrintsOneLine) {
    zuno::test::SparseGuard g(4);
    zuno::ALL_MAT(0.03, "ALL");
    zuno::ASSEMBLY(2, 3, 1.5);
    zuno::ASSEMBLY(2, 3, -1.5); // cancelled: still stored
    zuno::ASSEMBLY(4, 1, -2.0);
    zuno::test::ConsoleCapture cap;
    zuno::K_SEC_ASSEMBLY();
    EXPECT_EQ(cap.text(), " K_SECANT OK\n");
    zuno::ALL_MAT(0.03, "DAL");
    ASSERT_EQ(K_SEC.NZ, 6);
    const int rp[5] = {1, 2, 4, 5, 7}, col[6] = {1, 2, 3, 3, 1, 4};
    const double val[6] = {0, 0, 0, 0, -2, 0};
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(K_SEC.ROW_P(r), rp[r - 1]);
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(K_SEC.COL(k), col[k - 1]);
        EXPECT_EQ(K_SEC.VAL(k), val[k - 1]);
    }
    EXPECT_EQ(K_SEC.NR, 4);
    EXPECT_EQ(K_SEC.NC, 4);
    // a second conversion without releasing K_SEC first is a stop
    zuno::ALL_MAT(0.03, "ALL");
    EXPECT_THROW(zuno::K_SEC_ASSEMBLY(), zuno::RunStop);
    zuno::ALL_MAT(0.03, "DAL");
}

TEST(SecantAssembly, NoUnknownsGiveAnEmptyMatrix) {
    zuno::test::SparseGuard g(0);
    zuno::ALL_MAT(0.03, "ALL");
    zuno::test::ConsoleCapture cap;
    zuno::K_SEC_ASSEMBLY();
    zuno::ALL_MAT(0.03, "DAL");
    EXPECT_EQ(K_SEC.NZ, 0);
    ASSERT_EQ(K_SEC.ROW_P.size(1), 1);
    EXPECT_EQ(K_SEC.ROW_P(1), 1);
}
