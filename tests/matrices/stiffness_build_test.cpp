// The stiffness builder and K_MAT: progress, trace and statistics lines; the
// rigid-body and hourglass modes of solids; transposition symmetry of every
// family and locking treatment; the coefficients through which selective
// integration breaks it; one addition per solid node pair; MITC of two-node
// beams and eight-node solids against their one-point equivalents; the rows
// and pattern the element couplings give (a Lagrange section's only where its
// cells couple) and what a Lagrange member reserves as its section grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/row_store.hpp"
#include "platform/order_ahead.hpp"
#include "platform/sparse_cholesky.hpp"
#include "platform/sparse_pattern.hpp"
#include "stiffness_fixture.hpp"
#include "stiffness_meshes.hpp"
#include "support/stop.hpp"

using namespace stiff;
using zuno::test::Model;

namespace {

/// A mildly distorted copy of the unit cube (a smooth map, positive Jacobian).
P3 distort(const P3& p) {
    return {p[0] + 0.08 * p[1] * p[2] - 0.05 * p[1], p[1] + 0.06 * p[0] * p[0] + 0.04 * p[2],
            p[2] + 0.07 * p[0] * p[1] + 0.03 * p[0]};
}

/// Lower-triangle and upper-triangle differences of K_MAT, relative to its largest entry.
double relative_asymmetry() {
    const auto [worst, big] = asymmetry(MOD_MATRICES::K_MAT);
    return worst / big;
}

} // namespace

TEST(StiffnessBuild, ConsoleTraceAndStatistics) {
    StiffRun run;
    Model m;
    hex_block(m, 301, 2, 1, 1);
    m.commit();
    one_material(100.0, 0.25);
    prepare();
    const std::string out = build_k();
    const int n = MOD_DATA::N_DOF;
    EXPECT_EQ(n, 36);
    const int nz = MOD_MATRICES::K_MAT.NZ;
    EXPECT_EQ(out, "\n--> K UU MATRIX EVALUATION:        OK\n" + zuno::statistics_dof_line(n) + "\n" +
                       zuno::statistics_nz_line("    --> K_NZ:", n, nz) + "\n");
    EXPECT_EQ(zuno::statistics_dof_line(n), "     --> DOF :        36");
    // Every position coupled by an element holds an entry (the two elements
    // share four nodes: 12 + 12 + 4 of the 12 nodes see 8 or 12 nodes).
    EXPECT_GT(nz, 36);
    EXPECT_LE(nz, 36 * 36);
    const auto lines = run.report_lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), zuno::trace_text("K_UU_MATRIX", "K_uu_matrix", true)), 1);
}

TEST(StiffnessBuild, EmptyModelAssemblesNothing) {
    StiffRun run;
    Model m;
    m.commit();
    one_material(1.0, 0.0);
    prepare();
    const std::string out = build_k();
    EXPECT_EQ(out.substr(0, 39), "\n--> K UU MATRIX EVALUATION:        OK\n");
    EXPECT_EQ(MOD_MATRICES::K_MAT.NZ, 0);
}

TEST(StiffnessBuild, SolidRigidBodyAndHourglassModes) {
    // One element over the unit cube: six rigid-body modes under full
    // integration; under reduced integration every Gauss point sees six
    // strains, so 3 n_nodes - 6 n_points modes have no energy. Under SELI
    // and MITC the H8 and H27 have three more; the mechanism stop names
    // what solid_zero_energy_modes says, which must be these counts.
    struct Case {
        int type;
        const char* lock;
        int zeros;
    };
    const Case cases[] = {{301, "NONE", 6},  {302, "NONE", 6},  {303, "NONE", 6},  {301, "REDI", 18},
                          {302, "REDI", 12}, {303, "REDI", 33}, {301, "SELI", 9},  {302, "SELI", 6},
                          {303, "SELI", 9},  {301, "MITC", 9},  {302, "MITC", 6},  {303, "MITC", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.lock);
        StiffRun run;
        StiffRun::locks("NONE", "NONE", c.lock);
        Model m;
        hex_block(m, c.type, 1, 1, 1);
        m.commit();
        one_material(210.0, 0.3);
        prepare();
        build_k();
        const int n = MOD_DATA::N_DOF;
        const auto w = eigenvalues(dense(MOD_MATRICES::K_MAT), n);
        EXPECT_EQ(zero_eigenvalues(w), c.zeros);
        EXPECT_EQ(6 + zuno::solid_zero_energy_modes(c.type, zuno::lock_option(c.lock)), c.zeros);
        EXPECT_GT(w.front(), -1e-9 * w.back()); // positive semi-definite
        EXPECT_LT(relative_asymmetry(), 1e-14);
    }
}

TEST(StiffnessBuild, DistortedSolidMeshKeepsSixRigidModesUnderFullIntegrationAndMitc) {
    for (int type : {301, 302, 303})
        for (const char* lock : {"NONE", "MITC"}) {
            SCOPED_TRACE(std::to_string(type) + " " + lock);
            StiffRun run;
            StiffRun::locks("NONE", "NONE", lock);
            Model m;
            hex_block(m, type, 2, 1, 1, distort);
            m.commit();
            one_material(210.0, 0.3);
            prepare();
            build_k();
            const auto w = eigenvalues(dense(MOD_MATRICES::K_MAT), MOD_DATA::N_DOF);
            EXPECT_EQ(zero_eigenvalues(w), 6);
            EXPECT_LT(relative_asymmetry(), 1e-13);
        }
}

namespace {

/// Beam of two B4/B3/B2 elements along an oblique axis: Taylor order 2 over a
/// square Q4 section, or Lagrange nodes over a 2 x 2 Q4 section.
void oblique_beam(Model& m, int type, bool lagrange) {
    const double s = 1.0 / std::sqrt(3.0);
    const int32_t exp = lagrange ? m.expansion(square_section(201, 2, 0.1)) : m.square_q4(0.1);
    beam_line(m, type, 2, {0.1, 0.2, 0.3}, {s, s, s}, 1.0, {0, 0, 1}, exp, lagrange ? 2 : 1, 2);
}

/// Plate of 2 x 1 elements, Taylor nodes with three thickness terms or
/// Lagrange nodes over two two-node layers, slightly distorted.
void plate_model(Model& m, int type, bool lagrange) {
    const int32_t exp = lagrange ? m.expansion(thickness_layers(101, 2, 0.1)) : m.thickness_b2(0.05);
    plate_grid(m, type, 2, 1, 1.0, 0.5, exp, lagrange ? 2 : 1, 3, [](const P3& p) {
        return P3{p[0] + 0.05 * p[1], p[1] + 0.04 * p[0] * p[0], 0.0};
    });
}

/// An orthotropic lamina turned by two ply angles: every coupling of the
/// constitutive matrix is present.
void coupled_material() { orthotropic({150.0, 10.0, 12.0, 0.02, 0.3, 0.25, 5.0, 6.0, 4.0}, 30.0, 20.0); }

} // namespace

TEST(StiffnessBuild, TranspositionSymmetryOfEveryFamilyAndTreatment) {
    // A general anisotropic lamina: under NONE, REDI and MITC the assembled
    // stiffness is symmetric whatever the coupling coefficients.
    struct Case {
        int type;
        bool lagrange;
        const char* lock;
    };
    std::vector<Case> cases;
    for (int t : {101, 102, 103})
        for (const char* l : {"NONE", "REDI", "MITC"})
            for (bool lag : {false, true}) cases.push_back({t, lag, l});
    for (int t : {201, 202})
        for (const char* l : {"NONE", "REDI", "MITC"})
            for (bool lag : {false, true}) cases.push_back({t, lag, l});
    for (const char* l : {"NONE", "REDI"}) cases.push_back({203, false, l});
    for (int t : {301, 302, 303})
        for (const char* l : {"NONE", "REDI", "MITC"}) cases.push_back({t, false, l});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.lock + (c.lagrange ? " Lagrange" : " Taylor"));
        StiffRun run;
        StiffRun::locks(c.lock, c.lock, c.lock);
        Model m;
        if (c.type < 200) oblique_beam(m, c.type, c.lagrange);
        else if (c.type < 300) plate_model(m, c.type, c.lagrange);
        else hex_block(m, c.type, 2, 1, 1, distort);
        m.commit();
        coupled_material();
        prepare();
        build_k();
        EXPECT_LT(relative_asymmetry(), 1e-13);
    }
}

TEST(StiffnessBuild, SelectiveIntegrationBreaksSymmetryOnlyThroughShearCouplings) {
    // The lamina stiffness is replaced by a matrix with one upper-triangle
    // coefficient: under SELI the stiffness is unsymmetric exactly for the
    // coefficients that couple a reduced shear with another strain.
    struct Family {
        int type;
        std::vector<std::pair<int, int>> coupling;
    };
    const Family families[] = {
        {102, {{1, 5}, {1, 6}, {2, 5}, {2, 6}, {3, 5}, {3, 6}, {4, 5}, {4, 6}}},
        {202, {{1, 4}, {1, 5}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 6}, {5, 6}}},
        {301, {{1, 4}, {1, 5}, {1, 6}, {2, 4}, {2, 5}, {2, 6}, {3, 4}, {3, 5}, {3, 6}}},
    };
    for (const Family& f : families) {
        StiffRun run;
        StiffRun::locks("SELI", "SELI", "SELI");
        Model m;
        if (f.type < 200) {
            // Unevenly spaced three-node elements: the axial derivatives are
            // rational, so one point fewer changes every axial integral.
            const int32_t v = m.versor(0, 0, 1), x = m.square_q4(0.1);
            const int32_t a = m.node(0, 0, 0, 1, 2), b = m.node(0, 0.3, 0, 1, 2), c = m.node(0, 1, 0, 1, 2);
            const int32_t d = m.node(0, 1.6, 0, 1, 2), e = m.node(0, 2, 0, 1, 2);
            m.element(102, {a, b, c}, v, x);
            m.element(102, {c, d, e}, v, x);
        } else if (f.type < 300) {
            plate_model(m, f.type, false);
        } else {
            hex_block(m, f.type, 2, 1, 1, distort);
        }
        m.commit();
        one_material(1.0, 0.0);
        prepare();
        for (int p = 1; p <= 6; ++p)
            for (int q = p; q <= 6; ++q) {
                SCOPED_TRACE(std::to_string(f.type) + " C(" + std::to_string(p) + "," + std::to_string(q) + ")");
                for (int a = 1; a <= 6; ++a)
                    for (int b = 1; b <= 6; ++b) MOD_DATA::C_GLB(1, a, b) = 0.0;
                MOD_DATA::C_GLB(1, p, q) = 1.0;
                MOD_DATA::C_GLB(1, q, p) = p == q ? 1.0 : -7.0; // never read
                build_k();
                const bool listed =
                    std::find(f.coupling.begin(), f.coupling.end(), std::make_pair(p, q)) != f.coupling.end();
                if (listed) EXPECT_GT(relative_asymmetry(), 1e-3);
                else EXPECT_LT(relative_asymmetry(), 1e-13);
            }
    }
}

TEST(StiffnessBuild, MitcOfOneTyingPointEqualsSelectiveIntegration) {
    // Two-node beams and eight-node solids have one tying point at the centre:
    // without normal-shear coupling their MITC stiffness is the selective one
    // (shears from the centre, the rest fully integrated).
    for (int type : {101, 301}) {
        SCOPED_TRACE(type);
        std::vector<double> k_mitc, k_seli;
        for (const char* lock : {"MITC", "SELI"}) {
            StiffRun run;
            StiffRun::locks(lock, lock, lock);
            Model m;
            if (type == 101) {
                beam_line(m, 101, 3, {0, 0, 0}, {0, 1, 0}, 3.0, {0, 0, 1}, m.square_q4(0.2), 1, 2);
            } else {
                hex_block(m, 301, 2, 2, 1, [](const P3& p) { return P3{2 * p[0], 3 * p[1], 0.5 * p[2]}; });
            }
            m.commit();
            one_material(70.0, 0.3);
            prepare();
            build_k();
            (std::string(lock) == "MITC" ? k_mitc : k_seli) = dense(MOD_MATRICES::K_MAT);
        }
        ASSERT_EQ(k_mitc.size(), k_seli.size());
        double big = 0.0, diff = 0.0;
        for (std::size_t i = 0; i < k_mitc.size(); ++i) {
            big = std::max(big, std::fabs(k_seli[i]));
            diff = std::max(diff, std::fabs(k_mitc[i] - k_seli[i]));
        }
        EXPECT_LT(diff, 1e-12 * big);
    }
}

TEST(StiffnessBuild, SolidStiffnessIsAddedOncePerNodePair) {
    // An expansion of two point sections gives a solid two section elements;
    // the stiffness stays that of the one-section solid.
    std::vector<double> once, twice;
    for (int sections : {1, 2}) {
        StiffRun run;
        Model m;
        zuno::test::Expansion x{{{0.0, 0.0, 0.0}}, {}};
        for (int s = 0; s < sections; ++s) x.elements.push_back({401, {1}, 1});
        hex_block(m, 302, 1, 1, 1, distort, m.expansion(x));
        m.commit();
        one_material(10.0, 0.2);
        prepare();
        ASSERT_EQ(MOD_DATA::ELEM_INFO(1).N_ELEM_SEC, sections);
        build_k();
        (sections == 1 ? once : twice) = dense(MOD_MATRICES::K_MAT);
    }
    EXPECT_EQ(once, twice);
}

TEST(StiffnessBuild, SixteenNodePlateUnderMitcStops) {
    StiffRun run;
    StiffRun::locks("NONE", "MITC", "NONE");
    Model m;
    plate_grid(m, 203, 1, 1, 1.0, 1.0, m.thickness_b2(0.05), 1, 2);
    m.commit();
    one_material(1.0, 0.0);
    prepare();
    zuno::test::ConsoleCapture cap;
    zuno::ALL_MAT(0.1, "ALL", "K_MAT");
    EXPECT_THROW(zuno::K_UU_MATRIX(), zuno::RunStop);
    EXPECT_NE(cap.text().find("16-NODE PLATE"), std::string::npos);
}

TEST(StiffnessBuild, ClassicalBeamNodesCarryThePenaltyOnTheirFirstDegreeTerms) {
    // Order value -1 along y (frame = identity): terms 2 and 3 of every node
    // get 1e21 on their x and z diagonals (twice where two elements meet).
    StiffRun run;
    Model m;
    const auto axis = beam_line(m, 102, 2, {0, 0, 0}, {0, 1, 0}, 2.0, {0, 0, 1}, m.square_q4(0.1), 1, -1);
    m.commit();
    one_material(1.0, 0.3);
    prepare();
    build_k();
    const auto K = dense(MOD_MATRICES::K_MAT);
    const int n = MOD_DATA::N_DOF;
    auto diag = [&](int d) { return K[static_cast<std::size_t>(d - 1) * n + (d - 1)]; };
    // Element 1 node 3 is the middle node shared with element 2.
    for (int term = 2; term <= 3; ++term) {
        const int b1 = block_first(1, 1, term);
        EXPECT_NEAR(diag(b1), 1e21, 1e9);
        EXPECT_LT(std::fabs(diag(b1 + 1)), 1e15);
        EXPECT_NEAR(diag(b1 + 2), 1e21, 1e9);
        const int b3 = block_first(1, 3, term);
        EXPECT_NEAR(diag(b3), 2e21, 1e9);
        EXPECT_NEAR(diag(b3 + 2), 2e21, 1e9);
    }
    EXPECT_LT(std::fabs(diag(block_first(1, 1, 1))), 1e15);
    (void)axis;
}

TEST(RowCouplingCounts, OfAHexBlockAreThreeTimesTheNodesAroundForEveryTeam) {
    // An eight-node brick mesh of 4 x 3 x 2 elements over the unit cube: the
    // node at grid point (i, j, k) shares elements with the nodes one step
    // away along each axis that exist: each of its three unknowns reaches
    // 1 + (g > 0) + (g < n) grid points along an axis of n elements, three
    // unknowns at each of the product of the three.
    StiffRun run;
    Model m;
    const int n[3] = {4, 3, 2};
    hex_block(m, 301, n[0], n[1], n[2]);
    m.commit();
    coupled_material();
    prepare();
    std::vector<int32_t> expected(static_cast<std::size_t>(MOD_DATA::N_DOF), -1);
    for (int32_t e = 1; e <= MOD_DATA::N_ELEM; ++e) {
        const auto& el = MOD_DATA::ELEM_INFO(e);
        for (int32_t a = 1; a <= el.N_ASB_NODES; ++a) {
            int32_t reach = 3;
            for (int d = 0; d < 3; ++d) {
                const auto g = static_cast<int>(std::lround(el.NODE(a).XYZ_GLB(d + 1) * n[d]));
                reach *= 1 + (g > 0 ? 1 : 0) + (g < n[d] ? 1 : 0);
            }
            const int32_t node = el.GLB_NODE(a);
            for (auto k = static_cast<int32_t>(MOD_DATA::CONN_GLB(node, 10));
                 k <= static_cast<int32_t>(MOD_DATA::CONN_GLB(node, 11)); ++k)
                expected[static_cast<std::size_t>(k - 1)] = reach;
        }
    }
    ASSERT_EQ(MOD_DATA::N_DOF, 3 * 5 * 4 * 3);
    for (const int threads : {1, 2, 3, 8}) EXPECT_EQ(zuno::ROW_COUPLING_COUNTS(threads), expected) << threads;
}

namespace {

/// Section nodes that share a nine-node cell with the node at grid index i
/// (0 .. 2 n) along one side of a section of n cells a side: a corner or
/// edge position reaches two nodes on each side where a cell lies, a
/// mid-cell position the three of its cell.
int32_t q9_reach(int i, int n) { return i % 2 != 0 ? 3 : 1 + (i > 0 ? 2 : 0) + (i < 2 * n ? 2 : 0); }

/// A Lagrange beam of two B4 elements along y (length 1) over a square
/// section of n x n nine-node cells of side 0.2.
void lagrange_b4_member(Model& m, int n) {
    beam_line(m, 103, 2, {0, 0, 0}, {0, 1, 0}, 1.0, {0, 0, 1}, m.expansion(square_section(202, n, 0.1)), 2, 2);
}

} // namespace

TEST(RowCouplingCounts, OfALagrangeBeamAreTheNeighboursOfEachSectionNodeOnItsCells) {
    // A section node of a Lagrange beam couples with the section nodes of
    // the section cells it lies on, at every node of its beam elements: its
    // three unknowns reach 3 x (cells' nodes along x') x (along z') x (beam
    // nodes: 4 within an element, 7 at the node two B4 elements share), not
    // the whole section.
    const int n = 3;
    StiffRun run;
    Model m;
    lagrange_b4_member(m, n);
    m.commit();
    coupled_material();
    prepare();
    const int section_nodes = (2 * n + 1) * (2 * n + 1);
    ASSERT_EQ(MOD_DATA::N_DOF, 3 * 7 * section_nodes);
    std::vector<int32_t> expected(static_cast<std::size_t>(MOD_DATA::N_DOF), -1);
    for (int32_t g = 1; g <= MOD_DATA::N_NODE_GLB; ++g) {
        auto index = [&](int c, double scale, double shift) {
            return static_cast<int>(std::lround((MOD_DATA::CONN_GLB(g, c) + shift) * scale));
        };
        const int along = index(3, 6.0, 0.0); // beam node 0 .. 6
        const int beam = along % 3 == 0 && along > 0 && along < 6 ? 7 : 4;
        const double cells = 2 * n / 0.2; // grid steps per unit length of the section
        const int32_t reach = 3 * beam * q9_reach(index(2, cells, 0.1), n) * q9_reach(index(4, cells, 0.1), n);
        const auto first = static_cast<int32_t>(MOD_DATA::CONN_GLB(g, 10));
        const auto last = static_cast<int32_t>(MOD_DATA::CONN_GLB(g, 11));
        for (int32_t k = first; k <= last; ++k) expected[static_cast<std::size_t>(k - 1)] = reach;
    }
    for (const int threads : {1, 3}) EXPECT_EQ(zuno::ROW_COUPLING_COUNTS(threads), expected) << threads;
    // The stiffness of the coupled lamina fills every one of them.
    build_k();
    const auto& K = MOD_MATRICES::K_MAT;
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i)
        EXPECT_EQ(K.ROW_P(i + 1) - K.ROW_P(i), expected[static_cast<std::size_t>(i - 1)]) << "row " << i;
}

TEST(LagrangeSectionCost, TheRowsReservedThePatternAndTheStiffnessGrowWithTheSectionNodes) {
    // A Lagrange member at 2 x 2 and 6 x 6 section cells (25 and 169 section
    // nodes): the slots the row store reserves, the structural pattern that
    // the ordering ahead takes and the stiffness's entries, per section node,
    // grow only by the share of interior nodes (about 1.2 times); a build
    // dense over the section (every section node with every other) would
    // grow them by the ratio of the section nodes, 6.8.
    struct Figures {
        double reserved = 0, pattern = 0, entries = 0;
    };
    auto figures = [](int n) {
        StiffRun run;
        Model m;
        lagrange_b4_member(m, n);
        m.commit();
        coupled_material();
        prepare();
        const double per = 1.0 / ((2 * n + 1) * (2 * n + 1));
        Figures f;
        zuno::ALL_MAT(0.03, "ALL");
        for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) f.reserved += MOD_MATRICES::store_row(i).capacity() * per;
        zuno::ALL_MAT(0.03, "DAL");
        f.pattern = static_cast<double>(zuno::STRUCTURAL_UPPER_PATTERN(1).columns.size()) * per;
        build_k();
        f.entries = MOD_MATRICES::K_MAT.NZ * per;
        return f;
    };
    const Figures small = figures(2), large = figures(6);
    EXPECT_LT(large.reserved, 1.5 * small.reserved);
    EXPECT_LT(large.pattern, 1.5 * small.pattern);
    EXPECT_LT(large.entries, 1.5 * small.entries);
    EXPECT_GT(large.entries, small.entries); // more interior nodes, each with more neighbours
}

TEST(StiffnessBuild, RowsOpenWithRoomForEveryElementCouplingAndNeverGrow) {
    // The coupling count of every unknown bounds the entries of its row, for
    // every family and kinematics: the row store opened with it never grows.
    struct Case {
        int type;
        bool lagrange;
    };
    const Case cases[] = {{103, false}, {103, true}, {202, false}, {202, true}, {301, false}, {303, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.lagrange ? " Lagrange" : " Taylor"));
        StiffRun run;
        Model m;
        if (c.type < 200) oblique_beam(m, c.type, c.lagrange);
        else if (c.type < 300) plate_model(m, c.type, c.lagrange);
        else hex_block(m, c.type, 2, 2, 1);
        m.commit();
        coupled_material();
        prepare();
        const std::vector<int32_t> counts = zuno::ROW_COUPLING_COUNTS();
        ASSERT_EQ(counts.size(), static_cast<std::size_t>(MOD_DATA::N_DOF));
        zuno::ALL_MAT(0.03, "ALL");
        for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i)
            EXPECT_EQ(MOD_MATRICES::store_row(i).capacity(),
                      std::max(counts[static_cast<std::size_t>(i - 1)] + 1, zuno::ROW_CAPACITY(MOD_DATA::N_DOF, 0.03)));
        zuno::ALL_MAT(0.03, "DAL");
        build_k();
        const auto& K = MOD_MATRICES::K_MAT;
        for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i)
            EXPECT_LE(K.ROW_P(i + 1) - K.ROW_P(i), counts[static_cast<std::size_t>(i - 1)]) << "row " << i;
    }
}


namespace {

/// K_MAT's upper triangle in compressed rows from 1.
struct Upper {
    int n = 0;
    std::vector<int> ia{1}, ja;
};

Upper stiffness_upper() {
    const auto& K = MOD_MATRICES::K_MAT;
    Upper u;
    u.n = K.NR;
    for (int r = 1; r <= K.NR; ++r) {
        for (int k = K.ROW_P(r); k < K.ROW_P(r + 1); ++k)
            if (K.COL(k) >= r) u.ja.push_back(K.COL(k));
        u.ia.push_back(static_cast<int>(u.ja.size()) + 1);
    }
    return u;
}

/// The stiffness models of the structural-pattern tests: a block of
/// eight-node bricks, one of twenty-seven-node bricks, an oblique Taylor
/// beam and a Lagrange plate.
void structural_case_model(Model& m, int type, bool lagrange) {
    if (type < 200) oblique_beam(m, type, lagrange);
    else if (type < 300) plate_model(m, type, lagrange);
    else hex_block(m, type, type == 301 ? 3 : 2, 2, type == 301 ? 2 : 1);
}

} // namespace

TEST(StructuralPattern, IsTheStiffnessPatternOfABrickBlockAndHoldsEveryStiffnessForEveryTeam) {
    // Every unknown couples with every unknown of the nodes it shares an
    // element with, a section node of a Lagrange beam or plate with those of
    // the section (thickness) elements it lies on: the stiffness holds no
    // other entry, and all of them where no element contribution is exactly
    // zero (eight-node bricks, twenty-seven-node ones under a fully coupled
    // lamina, the Lagrange beam over its 2 x 2 section of four-node cells,
    // whose opposite corners couple nothing, and the Lagrange plate over its
    // two layers); twenty-seven-node bricks of an isotropic material on a
    // regular grid and the Taylor beam have exact zeros, so that the pattern
    // differs.
    struct Case {
        int type;
        bool lagrange;
        bool isotropic;
        bool equal;
    };
    const Case cases[] = {{301, false, false, true}, {301, false, true, true},  {303, false, false, true},
                          {303, false, true, false}, {103, false, false, false}, {103, true, false, true},
                          {202, true, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.lagrange ? " Lagrange" : " Taylor") +
                     (c.isotropic ? " isotropic" : " coupled"));
        StiffRun run;
        Model m;
        structural_case_model(m, c.type, c.lagrange);
        m.commit();
        if (c.isotropic) one_material(1.0, 0.3);
        else coupled_material();
        prepare();
        const zuno::UpperPattern p = zuno::STRUCTURAL_UPPER_PATTERN(1);
        ASSERT_EQ(p.starts.size(), static_cast<std::size_t>(MOD_DATA::N_DOF) + 1);
        for (const int threads : {2, 3, 8}) {
            const zuno::UpperPattern q = zuno::STRUCTURAL_UPPER_PATTERN(threads);
            EXPECT_EQ(q.starts, p.starts) << threads;
            EXPECT_EQ(q.columns, p.columns) << threads;
        }
        // Each row's columns ascend from its diagonal, which every row holds.
        for (int r = 0; r < MOD_DATA::N_DOF; ++r) {
            ASSERT_LT(p.starts[r], p.starts[r + 1]);
            EXPECT_EQ(p.columns[static_cast<std::size_t>(p.starts[r])], r);
            for (int k = p.starts[r] + 1; k < p.starts[r + 1]; ++k)
                ASSERT_LT(p.columns[static_cast<std::size_t>(k) - 1], p.columns[static_cast<std::size_t>(k)]);
        }
        build_k();
        const Upper u = stiffness_upper();
        ASSERT_EQ(u.n, MOD_DATA::N_DOF);
        for (int r = 0; r < u.n; ++r) {
            const auto b = p.columns.begin() + p.starts[r], e = p.columns.begin() + p.starts[r + 1];
            for (int k = u.ia[r] - 1; k < u.ia[r + 1] - 1; ++k)
                EXPECT_TRUE(std::binary_search(b, e, u.ja[static_cast<std::size_t>(k)] - 1))
                    << "row " << r + 1 << " column " << u.ja[static_cast<std::size_t>(k)];
        }
        const auto& K = MOD_MATRICES::K_MAT;
        EXPECT_EQ(zuno::platform::same_upper_pattern(K.NR, K.ROW_P.data(), K.COL.data(), 1, p.starts, p.columns),
                  c.equal);
        EXPECT_EQ(zuno::platform::same_pattern(u.n, u.ia.data(), u.ja.data(), 1, p.starts, p.columns), c.equal);
    }
}

TEST(StructuralPattern, TheOrderingAheadOfItIsKeptOrReplacedAndTheStiffnessIsAnalysedAsWithout) {
    // The ordering ahead started from the structural pattern before the
    // build: kept where the stiffness's pattern is that one, replaced by one
    // of the stiffness's pattern otherwise; the analysis takes it either way
    // and orders as without it.
    for (const int type : {301, 103}) {
        SCOPED_TRACE(type);
        StiffRun run;
        Model m;
        structural_case_model(m, type, false);
        m.commit();
        coupled_material();
        prepare();
        zuno::UpperPattern p = zuno::STRUCTURAL_UPPER_PATTERN();
        zuno::platform::order_ahead_upper(MOD_DATA::N_DOF, std::move(p.starts), std::move(p.columns));
        ASSERT_TRUE(zuno::platform::ordering_ahead_held());
        build_k();
        const auto& K = MOD_MATRICES::K_MAT;
        zuno::platform::order_ahead(K.NR, K.ROW_P.data(), K.COL.data(), 1);
        ASSERT_TRUE(zuno::platform::ordering_ahead_held());
        const Upper u = stiffness_upper();
        zuno::platform::SparseCholesky ahead;
        ASSERT_EQ(ahead.analyse(u.n, u.ia.data(), u.ja.data(), 1), 0);
        EXPECT_TRUE(ahead.ordered_ahead());
        EXPECT_TRUE(ahead.analysed_ahead());
        EXPECT_FALSE(zuno::platform::ordering_ahead_held());
        zuno::platform::SparseCholesky plain;
        ASSERT_EQ(plain.analyse(u.n, u.ia.data(), u.ja.data(), 1), 0);
        ASSERT_FALSE(plain.ordered_ahead());
        EXPECT_EQ(ahead.pivot_order(), plain.pivot_order());
        EXPECT_EQ(ahead.predicted_nonzeros(), plain.predicted_nonzeros());
        EXPECT_EQ(ahead.predicted_peak_bytes(), plain.predicted_peak_bytes());
    }
}
