// Body-force integrals: closed-form axis integrals of beams, volume integrals
// of a unit cube, and the section integrals of a Taylor node over a square.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "integ/body_force_integration.hpp"
#include "matrices/mass_fixture.hpp"

namespace {

using zuno::XyzTable;

TEST(BodyForceIntegrals, BeamAxisSetsOfTwoAndThreeNodeElements) {
    const double ya = 1.0, yb = 3.5, L = yb - ya;
    struct Case {
        int type;
        std::vector<double> n0, ny;
    };
    const std::vector<Case> cases = {{101, {L / 2, L / 2}, {-1, 1}}, {102, {L / 6, 2 * L / 3, L / 6}, {-1, 0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const int nn = static_cast<int>(c.n0.size());
        XyzTable loc, glb;
        for (int k = 1; k <= nn; ++k) {
            const double s = L * (k - 1) / (nn - 1);
            loc(k, 2) = s;
            glb(k, 1) = 0.7; // off the axis: only y enters
            glb(k, 2) = ya + s;
        }
        MOD_FEM_INTEGRALS::BF_SET_1D out;
        out.N0(4) = 9.0; // stale values are cleared
        zuno::fem_integration_1d_bf(c.type, nn, loc, glb, out);
        double sum_n0 = 0.0, sum_ny = 0.0, sum_n0y = 0.0;
        for (int k = 1; k <= nn; ++k) {
            EXPECT_NEAR(out.N0(k), c.n0[k - 1], 1e-14);
            EXPECT_NEAR(out.NY(k), c.ny[k - 1], 1e-14);
            sum_n0 += out.N0(k);
            sum_ny += out.NY(k);
            sum_n0y += out.N0_Y(k);
        }
        for (int k = nn + 1; k <= 4; ++k) EXPECT_EQ(out.N0(k), 0.0);
        EXPECT_NEAR(sum_n0, L, 1e-14);
        EXPECT_NEAR(sum_ny, 0.0, 1e-14);
        // The radius of a spin about x or z: the integral of the global y,
        // as the solids take it.
        EXPECT_NEAR(sum_n0y, (yb * yb - ya * ya) / 2, 1e-13);
        if (c.type == 101) {
            EXPECT_NEAR(out.N0_Y(1), L * ya / 2 + L * L / 6, 1e-13);
            EXPECT_NEAR(out.N0_Y(2), L * ya / 2 + L * L / 3, 1e-13);
        }
    }
}

TEST(BodyForceIntegrals, UnitCubeVolumeSets) {
    // Unit cube of type 301, corners at 0 and 1, translated in global axes by
    // (2, 0, 0) so that the coordinate-weighted vectors see the global x.
    XyzTable loc, glb;
    for (int k = 1; k <= 8; ++k)
        for (int c = 1; c <= 3; ++c) {
            loc(k, c) = (MOD_3D_LE::HEX_NODE[k - 1][c - 1] + 1) / 2;
            glb(k, c) = loc(k, c) + (c == 1 ? 2.0 : 0.0);
        }
    for (const char* lock : {"NONE", "SELI", "REDI"}) {
        SCOPED_TRACE(lock);
        MOD_FEM_INTEGRALS::BF_SET_3D out;
        zuno::fem_integration_3d_bf(301, 8, lock, loc, glb, 0.25, out);
        double sx = 0, sy = 0, sz = 0, s0x = 0, s0 = 0;
        for (int k = 1; k <= 8; ++k) {
            EXPECT_NEAR(out.N0(k), 0.125, 1e-15);
            sx += out.NX(k);
            sy += out.NY(k);
            sz += out.NZ(k);
            s0 += out.N0(k);
            s0x += out.N0_X(k);
            if (std::string(lock) != "REDI") {
                const bool high = loc(k, 1) > 0.5;
                EXPECT_NEAR(out.N0_X(k), 2.0 / 8 + (high ? 1.0 / 12 : 1.0 / 24), 1e-14) << k;
                // (z - z0) dN/dz = (z - 0.25) (+-1) a(x) b(y): +-(1/2 - 1/4) / 4.
                const double nz_lin = loc(k, 3) > 0.5 ? 0.0625 : -0.0625;
                EXPECT_NEAR(out.NZ_LIN(k), nz_lin, 1e-14) << k;
            }
        }
        EXPECT_NEAR(s0, 1.0, 1e-14);
        EXPECT_NEAR(sx, 0.0, 1e-14);
        EXPECT_NEAR(sy, 0.0, 1e-14);
        EXPECT_NEAR(sz, 0.0, 1e-14);
        EXPECT_NEAR(s0x, 2.5, 1e-14);
    }
    MOD_FEM_INTEGRALS::BF_SET_3D tet;
    zuno::fem_integration_3d_bf(304, 4, "NONE", loc, glb, 0.0, tet);
    EXPECT_EQ(tet.N0(1), 0.0); // tetrahedra integrate nothing
}

TEST(BodyForceIntegrals, SectionSetOfATaylorNodeOverASquare) {
    // A beam along y with Taylor nodes of order 2 over the square section
    // [-0.5, 0.5]^2 placed at global (x, z) = (1, 0) + offsets.
    mass::Run run;
    stiff::Model m;
    stiff::beam_line(m, 101, 1, {1, 0, 0}, {0, 1, 0}, 1.0, {0, 0, 1}, m.square_q4(0.5), 1, 2);
    m.commit();
    stiff::one_material(1.0, 0.0);
    stiff::prepare();
    using namespace MOD_DATA;
    IE = 1;
    I = 1;
    J = 2;
    ISE = 1;
    zuno::LOAD_XYZ_ELE();
    zuno::LOAD_XYZ_ELE_S();
    const zuno::ExpansionNode nI = zuno::expansion_node(1), nJ = zuno::expansion_node(2);
    EXPECT_EQ(zuno::bf_section_point_count(201, nI, nJ), 4); // 1.5 x (order 2 + 1)
    EXPECT_EQ(zuno::bf_section_point_count(204, nI, nJ), 0);
    T_LOAD_PAR(7) = 0.2;
    zuno::ORV_INTEGRATION_2D_BF();
    const auto& f = MOD_ORV_INTEGRALS::BF_SECTION();
    // Terms 1, x, z, x^2, xz, z^2 of the section coordinates; weights global.
    EXPECT_NEAR(f.F0(1), 1.0, 1e-14);
    EXPECT_NEAR(f.F0_X(1), 1.0, 1e-14); // first moment about the global z axis
    EXPECT_NEAR(f.F0_Z(1), 0.0, 1e-14);
    EXPECT_NEAR(f.FX(1), 0.0, 1e-14);
    EXPECT_NEAR(f.FZ(1), 0.0, 1e-14);
    EXPECT_NEAR(f.FX(2), 1.0, 1e-14);        // d(x)/dx over the area
    EXPECT_NEAR(f.F0(4), 1.0 / 12, 1e-14);   // x^2
    EXPECT_NEAR(f.F0_X(2), 1.0 / 12, 1e-14); // x_sec x_glb = x_sec (1 + x_sec)
    EXPECT_NEAR(f.F0_LIN(1), -0.2, 1e-14);
    EXPECT_NEAR(f.FZ_LIN(3), -0.2, 1e-14);
    // The spin about the beam's own axis weighs with the element-frame
    // coordinates: the offset of the section from the global axes is not seen.
    EXPECT_NEAR(f.FZ_X(3), 1.0 / 12, 1e-14);        // integral of x_loc^2
    EXPECT_NEAR(f.F0_RAD(1), 1.0 + 1.0 / 6, 1e-14); // integral of x^2 + z^2 (r0 = 0)
    for (int k = 7; k <= 231; ++k) EXPECT_EQ(f.F0(k), 0.0);
}

} // namespace
