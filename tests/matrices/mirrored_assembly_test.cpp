// The stiffness of the elements whose matrix is symmetric goes in as its
// upper triangle and that triangle's mirror. A grillage of Taylor beams along
// x and along y (frames whose rotations carry rounding into every nucleus)
// gives a stiffness symmetric to the bit under NONE and REDI, and under SELI
// with an isotropic lamina, the same bits on every build thread count, a
// rigid translation free of strain; under SELI with a lamina that couples the
// reduced shears with the other strains, and under MITC, both triangles stay
// as the nuclei give them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "matrices/builder_loop.hpp"
#include "solver/sparse_direct.hpp"
#include "stiffness_fixture.hpp"
#include "stiffness_meshes.hpp"

namespace {

using namespace stiff;

/// n x n cells of unit side in the x-y plane: two-node beams (B2) along x
/// and along y on every grid line, Taylor nodes of order 3 shared where the
/// lines cross, a square section 0.1 wide.
void grillage(Model& m, int n) {
    const int32_t v = m.versor(0, 0, 1), x = m.square_q4(0.05);
    Nodes nodes(m, 1, 3);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i < n; ++i)
            m.element(101, {nodes.at({i + 0.0, j + 0.0, 0}), nodes.at({i + 1.0, j + 0.0, 0})}, v, x);
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j < n; ++j)
            m.element(101, {nodes.at({i + 0.0, j + 0.0, 0}), nodes.at({i + 0.0, j + 1.0, 0})}, v, x);
}

bool stored_symmetric(const MOD_MATRICES::CRS_MATRIX& K) {
    return zuno::solver::is_symmetric(K.NR, K.ROW_P.data(), K.COL.data(), K.VAL.data());
}

/// |K u| / (largest |K entry| |u|) for u the unit translation along `axis`
/// (the constant Taylor term of every node; the higher terms 0).
double translation_residual(const MOD_MATRICES::CRS_MATRIX& K, int axis) {
    std::vector<double> u(static_cast<std::size_t>(K.NR), 0.0);
    for (int32_t e = 1; e <= MOD_DATA::N_ELEM; ++e)
        for (int32_t j = 1; j <= MOD_DATA::ELEM_INFO(e).N_NODES_ELE; ++j)
            u[static_cast<std::size_t>(block_first(e, j, 1) + axis - 2)] = 1.0;
    double big = 0.0, ku2 = 0.0, u2 = 0.0;
    for (int r = 1; r <= K.NR; ++r) {
        double s = 0.0;
        for (int k = K.ROW_P(r); k < K.ROW_P(r + 1); ++k) {
            s += K.VAL(k) * u[static_cast<std::size_t>(K.COL(k) - 1)];
            big = std::max(big, std::fabs(K.VAL(k)));
        }
        ku2 += s * s;
        u2 += u[static_cast<std::size_t>(r - 1)] * u[static_cast<std::size_t>(r - 1)];
    }
    return std::sqrt(ku2 / u2) / big;
}

struct Stored {
    std::vector<int32_t> row_p, col;
    std::vector<double> val;
    bool operator==(const Stored&) const = default;
};

Stored stored(const MOD_MATRICES::CRS_MATRIX& K) {
    return {{K.ROW_P.data(), K.ROW_P.data() + K.NR + 1},
            {K.COL.data(), K.COL.data() + K.NZ},
            {K.VAL.data(), K.VAL.data() + K.NZ}};
}

} // namespace

TEST(MirroredAssembly, AGrillageIsSymmetricToTheBitWhereItsElementsAreAndKeepsBothTrianglesUnderCoupledSeliAndMitc) {
    struct Case {
        const char* lock;
        bool coupled;  ///< an orthotropic lamina turned by two ply angles
        bool mirrored; ///< the stiffness is symmetric to the bit
        double least;  ///< least relative asymmetry of a stiffness that is not
    };
    const Case cases[] = {
        {"NONE", false, true, 0.0},
        {"NONE", true, true, 0.0},
        {"REDI", true, true, 0.0},
        // An isotropic lamina couples no reduced shear with another strain.
        {"SELI", false, true, 0.0},
        // The column side's reduced shears against the other strains.
        {"SELI", true, false, 1e-3},
        // The tying leaves rounding on both sides.
        {"MITC", false, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lock) + (c.coupled ? ", coupled lamina" : ", isotropic"));
        StiffRun run;
        StiffRun::locks(c.lock, "NONE", "NONE");
        Model m;
        grillage(m, 3);
        m.commit();
        if (c.coupled) orthotropic({150.0, 10.0, 12.0, 0.02, 0.3, 0.25, 5.0, 6.0, 4.0}, 30.0, 20.0);
        else one_material(70.0, 0.3);
        prepare();
        build_k();
        const MOD_MATRICES::CRS_MATRIX& K = MOD_MATRICES::K_MAT;
        ASSERT_GT(K.NZ, K.NR);
        const auto [worst, big] = asymmetry(K);
        EXPECT_EQ(stored_symmetric(K), c.mirrored) << "asymmetry " << worst / big;
        if (!c.mirrored) {
            EXPECT_GT(worst, c.least * big);
            // MITC: rounding apart, symmetric all the same.
            if (c.least == 0.0) {
                EXPECT_LT(worst, 1e-13 * big);
            }
        }
        for (int axis = 1; axis <= 3; ++axis) EXPECT_LT(translation_residual(K, axis), 1e-13) << "axis " << axis;
        if (!c.mirrored) continue;
        const Stored one = stored(K);
        for (int threads : {2, 3}) {
            SCOPED_TRACE(std::to_string(threads) + " build threads");
            zuno::builder::set_build_threads(threads);
            build_k();
            zuno::builder::set_build_threads(0);
            EXPECT_TRUE(stored(MOD_MATRICES::K_MAT) == one);
        }
    }
}
