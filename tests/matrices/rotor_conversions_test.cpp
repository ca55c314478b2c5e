// Conversions of the rotordynamic, prestress, bearing and tangent row stores:
// every routine fills its own named matrix with the store's rows and prints
// its own label; the frequency-dependent bearing matrices replace their
// previous content, the others stop on a target still built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matrices/rotor_matrices.hpp"
#include "sparse_fixtures.hpp"

namespace zuno {
namespace {

using test::SparseGuard;

struct ConversionCase {
    const char* name;
    void (*convert)();
    MOD_MATRICES::CRS_MATRIX* target;
    const char* label; ///< the second statistics line up to the entry count
    bool replaces;     ///< releases an earlier content first
};

std::vector<ConversionCase> conversion_cases() {
    using namespace MOD_MATRICES;
    return {
        {"G_COR_MAT_ASSEMBLY", G_COR_MAT_ASSEMBLY, &G_COR, "     --> G_NZ:", false},
        {"G_COR_MAT_ASSEMBLY_B", G_COR_MAT_ASSEMBLY_B, &G_COR, "     --> G_NZ:", false},
        {"G_COR_MAT_ASSEMBLY_I", G_COR_MAT_ASSEMBLY_I, &G_COR, "     --> G_NZ:", false},
        {"G_COR_MAT_ASSEMBLY_GER", G_COR_MAT_ASSEMBLY_GER, &G_COR, "     --> G_NZ:", false},
        {"K_SOFT_MAT_ASSEMBLY", K_SOFT_MAT_ASSEMBLY, &K_SOF, "     --> G_NZ:", false},
        {"K_SOFT_MAT_ASSEMBLY_I", K_SOFT_MAT_ASSEMBLY_I, &K_SOF, "     --> G_NZ:", false},
        {"K_SOFT_MAT_ASSEMBLY_B", K_SOFT_MAT_ASSEMBLY_B, &K_SOF, "     --> G_NZ:", false},
        {"D_ROT_MAT_ASSEMBLY", D_ROT_MAT_ASSEMBLY, &D_ROT, "     --> D_NZ:", false},
        {"C_ROT_MAT_ASSEMBLY", C_ROT_MAT_ASSEMBLY, &C_ROT, "     --> C_NZ:", false},
        {"K_GEOM_MAT_ASSEMBLY", K_GEOM_MAT_ASSEMBLY, &K_STI, "     --> G_NZ:", false},
        {"K_GEOM_MAT_ASSEMBLY_2", K_GEOM_MAT_ASSEMBLY_2, &K_ST2, "     --> G_NZ:", false},
        {"K_BEAR_ASSEMBLY", K_BEAR_ASSEMBLY, &K_BEA, "     --> G_NZ:", false},
        {"D_BEAR_ASSEMBLY", D_BEAR_ASSEMBLY, &D_BEA, "     --> G_NZ:", false},
        {"K_BEAR2_ASSEMBLY", K_BEAR2_ASSEMBLY, &K_BE2, "     --> G_NZ:", true},
        {"D_BEAR2_ASSEMBLY", D_BEAR2_ASSEMBLY, &D_BE2, "     --> G_NZ:", true},
        {"K_TAN_ASSEMBLY", K_TAN_ASSEMBLY, &K_TAN, "    --> KT_NZ:", false},
    };
}

/// Fills the open store of 120 rows with 8 entries per row (960 in all):
/// the diagonal and the seven columns (r + 13 k) mod 120 + 1, k = 0..6.
void fill_store(double scale) {
    for (int32_t r = 1; r <= 120; ++r)
        for (int k = 0; k < 7; ++k) ASSEMBLY(r, (r + 13 * k) % 120 + 1, scale * (r + k));
}

TEST(RotorConversions, EveryRoutineFillsItsMatrixAndPrintsItsLabel) {
    for (const ConversionCase& c : conversion_cases()) {
        SCOPED_TRACE(c.name);
        SparseGuard g(120);
        test::ConsoleCapture cap;
        ALL_MAT(0.05, "ALL");
        fill_store(1.0);
        int32_t nz = 0;
        for (int32_t r = 1; r <= 120; ++r) nz += MOD_MATRICES::store_row(r).NZ_ROW;
        ASSERT_EQ(nz, 960);
        c.convert();
        ALL_MAT(0.05, "DAL");
        const MOD_MATRICES::CRS_MATRIX& A = *c.target;
        EXPECT_EQ(A.NZ, 960);
        EXPECT_EQ(A.NR, 120);
        EXPECT_EQ(A.NC, 120);
        EXPECT_EQ(A.ROW_P(1), 1);
        EXPECT_EQ(A.ROW_P(121), 961);
        for (int32_t r = 1; r <= 120; ++r) EXPECT_EQ(A.ROW_P(r + 1) - A.ROW_P(r), 8) << r;
        // Example of the conversion: 120 unknowns, 960 entries, 6.67 % full.
        EXPECT_EQ(cap.text(), std::string("     --> DOF :       120\n") + c.label + "       960   (  6.67% FULL)\n");
    }
}

TEST(RotorConversions, OnlyTheFrequencyDependentBearingMatricesReplaceAnEarlierContent) {
    for (const ConversionCase& c : conversion_cases()) {
        SCOPED_TRACE(c.name);
        SparseGuard g(120);
        test::ConsoleCapture cap;
        ALL_MAT(0.05, "ALL");
        c.convert(); // nothing added: the zero diagonal only
        ALL_MAT(0.05, "DAL");
        EXPECT_EQ(c.target->NZ, 120);
        for (int32_t r = 1; r <= 120; ++r) {
            EXPECT_EQ(c.target->COL(r), r);
            EXPECT_EQ(c.target->VAL(r), 0.0);
        }
        EXPECT_NE(cap.text().find("   120   (  0.83% FULL)"), std::string::npos) << cap.text();
        ALL_MAT(0.05, "ALL");
        fill_store(2.0);
        if (c.replaces) {
            c.convert();
            EXPECT_EQ(c.target->NZ, 960);
            // Row 5: the zero diagonal, then column 6 with 2 * 5 (the second content only).
            EXPECT_EQ(c.target->COL(c.target->ROW_P(5) + 1), 6);
            EXPECT_EQ(c.target->VAL(c.target->ROW_P(5) + 1), 2.0 * 5);
        } else {
            EXPECT_THROW(c.convert(), RunStop);
        }
        ALL_MAT(0.05, "DAL");
    }
}

} // namespace
} // namespace zuno
