// Boundary conditions on real beam models: preprocessing, the elastic
// stiffness, BC_EVAL and the sparse direct solver, checked against closed-form
// beam results; the point-force and point-moment distributions; the load dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "iofile/report_files.hpp"
#include "matrices/stiffness_fixture.hpp"
#include "matrices/stiffness_meshes.hpp"
#include "mod/mod_data.hpp"
#include "solver/solvers.hpp"
#include "struct/bc_fixture.hpp"
#include "struct/constraints_subroutine.hpp"

namespace {

using namespace MOD_DATA;
using stiff::beam_line;
using stiff::block_first;
using zuno::test::add_bc;
using zuno::test::ConsoleCapture;
using zuno::test::Model;

constexpr double E = 2.0e5;
constexpr double G = E / 2.0; // nu = 0

/// A run with the stiffness state reset and the boundary-condition state too.
class BeamRun : public stiff::StiffRun {
public:
    BeamRun() { reset_bc_application(); }
    ~BeamRun() { reset_bc_application(); }
};

/// Square section of side 2a in one nine-node element: a section node at
/// the beam axis.
zuno::test::Expansion q9_section(double a) { return stiff::square_section(202, 1, a); }

/// A Taylor beam of order 1 along y from 0 to L in n four-node elements on a
/// square section of side 2a; builds K_MAT and the run vectors.
void cantilever(double L, int n, double a) {
    Model m;
    const int32_t exp = m.expansion(q9_section(a));
    beam_line(m, 103, n, {0, 0, 0}, {0, 1, 0}, L, {0, 0, 1}, exp, 1, 1);
    m.commit();
    stiff::one_material(E, 0.0);
    stiff::prepare();
    stiff::build_k();
    ConsoleCapture quiet;
    zuno::MATRIX_ALLOCATION();
}

/// BC_EVAL, the solve and the imposed values added back: UNKNOWNS.
void apply_and_solve() {
    ConsoleCapture quiet;
    zuno::BC_EVAL();
    const auto& K = MOD_MATRICES::K_MAT;
    std::vector<double> x(static_cast<std::size_t>(N_DOF));
    zuno::LIN_SOL_REAL_PARDISO("SP", N_DOF, K.NZ, K.ROW_P.storage(), K.COL.storage(), K.VAL.storage(), FORCES.storage(),
                               x);
    for (int k = 1; k <= N_DOF; ++k) UNKNOWNS(k) = x[k - 1] + UNKNOWNS_IMP(k);
}

/// Clamp of every term at y = 0 by a plane whose coefficients are scaled.
void clamp_root() { add_bc({{1, 3}, {3, 4.0}, {12, 1}, {13, 1}, {14, 1}}); }

/// Unknown of displacement c (1 x, 2 y, 3 z) of Taylor term t at the beam's last node.
int tip(int t, int c) { return block_first(N_ELEM, ELEM_INFO(N_ELEM).N_NODES_ELE, t) + c - 1; }

TEST(BcBeam, AxialTipForceGivesPLOverEA) {
    BeamRun run;
    const double L = 4.0, a = 0.1, P = 3.0;
    cantilever(L, 4, a);
    clamp_root();
    add_bc({{1, 11}, {3, L}, {10, P}});
    apply_and_solve();
    const double A = 4 * a * a;
    EXPECT_NEAR(UNKNOWNS(tip(1, 2)), P * L / (E * A), 1e-9 * P * L / (E * A));
}

TEST(BcBeam, CantileverTipForceGivesBendingPlusShear) {
    BeamRun run;
    const double L = 2.0, a = 0.1, P = 1.5;
    cantilever(L, 3, a);
    clamp_root();
    add_bc({{1, 11}, {3, L}, {11, P}});
    apply_and_solve();
    const double I = std::pow(2 * a, 4) / 12.0, A = 4 * a * a;
    // Constant shear over the section (first-order expansion): shear factor 1.
    const double expected = P * L * L * L / (3 * E * I) + P * L / (G * A);
    EXPECT_NEAR(UNKNOWNS(tip(1, 3)), expected, 1e-6 * expected);
}

TEST(BcBeam, TipMomentAboutXGivesML2Over2EI) {
    BeamRun run;
    const double L = 10.0, a = 0.1, M = 0.01;
    cantilever(L, 20, a);
    clamp_root();
    add_bc({{1, 12}, {3, L}, {9, M}});
    apply_and_solve();
    const double I = std::pow(2 * a, 4) / 12.0;
    // Half of the moment reaches the beam as a force couple over the last
    // element: an error of the order of (element length / L)^2.
    const double expected = M * L * L / (2 * E * I);
    EXPECT_NEAR(UNKNOWNS(tip(1, 3)), expected, 5e-3 * expected);
}

TEST(BcBeam, MomentAtAnElementsFirstNodeActsThere) {
    // The cantilever mirrored: clamped at y = L, the moment about x at its
    // free end y = 0, the first node of element 1. It must bend the beam as
    // the tip moment bends the cantilever clamped at y = 0 (mirror image: the
    // same deflection with the opposite sign), not act at the element's far
    // end (0.25 L away with four elements: 6 % less deflection).
    const double L = 10.0, a = 0.1, M = 0.01;
    double tip_moment = 0.0;
    {
        BeamRun run;
        cantilever(L, 4, a);
        clamp_root();
        add_bc({{1, 12}, {3, L}, {9, M}});
        apply_and_solve();
        tip_moment = UNKNOWNS(tip(1, 3));
    }
    BeamRun run;
    cantilever(L, 4, a);
    add_bc({{1, 3}, {3, 1.0}, {5, -L}, {12, 1}, {13, 1}, {14, 1}}); // clamp the plane y = L
    add_bc({{1, 12}, {3, 0.0}, {9, M}});
    apply_and_solve();
    const double I = std::pow(2 * a, 4) / 12.0;
    EXPECT_NEAR(tip_moment, M * L * L / (2 * E * I), 5e-3 * M * L * L / (2 * E * I));
    EXPECT_NEAR(UNKNOWNS(block_first(1, 1, 1) + 2), -tip_moment, 1e-9 * tip_moment);
}

TEST(BcBeam, ImposedEndDisplacementComesBackWithLinearInterior) {
    BeamRun run;
    const double L = 3.0, a = 0.2, d = 1e-3;
    cantilever(L, 3, a);
    clamp_root();
    add_bc({{1, 3}, {3, -0.5}, {5, 0.5 * L}, {10, d}, {13, 1}}); // uy = d on y = L
    apply_and_solve();
    EXPECT_NEAR(UNKNOWNS(tip(1, 2)), d, 1e-9 * d);
    // Every node of the axis: constant term y linear, higher terms of y zero.
    for (int32_t e = 1; e <= N_ELEM; ++e)
        for (int32_t j = 1; j <= ELEM_INFO(e).N_NODES_ELE; ++j) {
            const double y = ELEM_INFO(e).NODE(j).XYZ_GLB(2);
            EXPECT_NEAR(UNKNOWNS(block_first(e, j, 1) + 1), d * y / L, 1e-9 * d) << e << " " << j;
            EXPECT_NEAR(UNKNOWNS(block_first(e, j, 2) + 1), 0.0, 1e-9 * d);
            EXPECT_NEAR(UNKNOWNS(block_first(e, j, 3) + 1), 0.0, 1e-9 * d);
        }
}

TEST(BcBeam, RepeatedPassesGiveTheSameLoadAndOneDumpEach) {
    BeamRun run;
    const double L = 2.0, a = 0.1;
    cantilever(L, 2, a);
    clamp_root();
    add_bc({{1, 11}, {3, L}, {11, 1.0}});
    add_bc({{1, 11}, {3, L}, {9, 2.0}});
    add_bc({{1, 12}, {3, L}, {9, 0.3}});
    add_bc({{1, 3}, {3, 1}, {5, -L}, {10, 1e-4}, {13, 1}});
    {
        ConsoleCapture quiet;
        zuno::BC_EVAL();
    }
    const auto forces = FORCES.storage();
    const auto imposed = UNKNOWNS_IMP.storage();
    const auto dump = zuno::test::read_lines("fort.777");
    EXPECT_EQ(static_cast<int>(dump.size()), N_DOF); // one dump after both forces
    // The stiffness rebuilt and the conditions applied again (a nonlinear step).
    stiff::build_k();
    {
        ConsoleCapture quiet;
        zuno::BC_EVAL();
    }
    EXPECT_EQ(FORCES.storage(), forces);
    EXPECT_EQ(UNKNOWNS_IMP.storage(), imposed);
    // The secant driver on the same stiffness adds the moment no second time.
    MOD_MATRICES::K_SEC.release();
    stiff::build_k();
    std::swap(MOD_MATRICES::K_SEC.VAL, MOD_MATRICES::K_MAT.VAL);
    std::swap(MOD_MATRICES::K_SEC.COL, MOD_MATRICES::K_MAT.COL);
    std::swap(MOD_MATRICES::K_SEC.ROW_P, MOD_MATRICES::K_MAT.ROW_P);
    MOD_MATRICES::K_SEC.NR = MOD_MATRICES::K_MAT.NR;
    MOD_MATRICES::K_SEC.NC = MOD_MATRICES::K_MAT.NC;
    MOD_MATRICES::K_SEC.NZ = MOD_MATRICES::K_MAT.NZ;
    {
        ConsoleCapture quiet;
        zuno::BC_EVAL_SEC();
    }
    EXPECT_EQ(FORCES.storage(), forces);
    EXPECT_EQ(static_cast<int>(zuno::test::read_lines("fort.777").size()), 2 * N_DOF);
}

TEST(BcPointLoads, TaylorForceWeightsAreTheTermValuesAtTheSectionPoint) {
    BeamRun run;
    Model m;
    const int32_t exp =
        m.expansion({{{0.5, 0, -0.2}, {1, 0, -0.2}, {1, 0, 0.3}, {0.5, 0, 0.3}}, {{201, {1, 2, 3, 4}}}});
    beam_line(m, 101, 1, {0, 0, 0}, {0, 1, 0}, 1.0, {0, 0, 1}, exp, 1, 2);
    m.commit();
    stiff::one_material(E, 0.0);
    stiff::prepare();
    {
        ConsoleCapture quiet;
        zuno::MATRIX_ALLOCATION();
    }
    add_bc({{1, 11}, {2, 0.5}, {3, 0.0}, {4, -0.2}, {9, 1.0}, {10, 2.0}, {11, 3.0}});
    add_bc({{1, 41}, {2, 0.5}, {3, 0.0}, {4, -0.2}, {9, 1.0}, {10, 0.0}, {11, 0.0}});
    IBC = 1;
    zuno::FPOINT();
    IBC = 2;
    zuno::DEFECT();
    const double f[6] = {1, 0.5, -0.2, 0.25, -0.1, 0.04};
    for (int t = 1; t <= 6; ++t) {
        const int b = block_first(1, 1, t);
        EXPECT_NEAR(FORCES(b), f[t - 1], 1e-15);
        EXPECT_NEAR(FORCES(b + 1), 2 * f[t - 1], 1e-15);
        EXPECT_NEAR(FORCES(b + 2), 3 * f[t - 1], 1e-15);
        EXPECT_NEAR(FORCES_D(b), f[t - 1], 1e-15);
        EXPECT_EQ(FORCES(block_first(1, 2, t)), 0.0); // the point lies at the first node
    }
    EXPECT_EQ(BC(1, 9), 1.0); // the row is left as read
}

TEST(BcPointLoads, TaylorPlateForceWeightsUseTheOffsetAlongThePlateNormal) {
    // A three-term Taylor plate turned into the x-z plane (its normal along
    // -y): the thickness node 0.01 above the reference surface lies at global
    // y = -0.01 and the same z as the node. A force there acts through the
    // terms 1, z, z^2 of the thickness coordinate: weights 1, 0.01, 1e-4 (the
    // global z offset, zero here, would drop the moment of the offset).
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "plate in the x-z plane" : "plate in the x-y plane");
        BeamRun run;
        Model m;
        const int32_t exp = m.expansion(stiff::thickness_layers(102, 1, 0.02));
        const stiff::NodeMap into_xz = [](const stiff::P3& p) { return stiff::P3{p[0], -p[2], p[1]}; };
        stiff::plate_grid(m, 201, 1, 1, 1.0, 1.0, exp, 1, 3, turned ? into_xz : stiff::NodeMap{});
        m.commit();
        stiff::one_material(E, 0.0);
        stiff::prepare();
        {
            ConsoleCapture quiet;
            zuno::MATRIX_ALLOCATION();
        }
        // Element node 1 sits at the origin; its top thickness node 0.01 along the normal.
        const auto& top = ELEM_INFO(1).NODE(1).S_NODE(3).XYZ_GLB;
        EXPECT_NEAR(top(1), 0.0, 1e-15);
        EXPECT_NEAR(top(2), turned ? -0.01 : 0.0, 1e-15);
        EXPECT_NEAR(top(3), turned ? 0.0 : 0.01, 1e-15);
        add_bc({{1, 11}, {2, top(1)}, {3, top(2)}, {4, top(3)}, {9, 1.0}, {10, 2.0}, {11, 3.0}});
        IBC = 1;
        zuno::FPOINT();
        const double f[3] = {1.0, 0.01, 1e-4};
        for (int t = 1; t <= 3; ++t) {
            const int b = block_first(1, 1, t);
            EXPECT_NEAR(FORCES(b), f[t - 1], 1e-15) << t;
            EXPECT_NEAR(FORCES(b + 1), 2 * f[t - 1], 1e-15) << t;
            EXPECT_NEAR(FORCES(b + 2), 3 * f[t - 1], 1e-15) << t;
        }
    }
}

TEST(BcPointLoads, MomentWorkedExampleChangesThreeEntries) {
    BeamRun run;
    Model m;
    const int32_t exp = m.expansion(q9_section(0.1));
    beam_line(m, 101, 1, {0, 0, 0}, {0, 1, 0}, 2.0, {0, 0, 1}, exp, 1, 1);
    m.commit();
    stiff::one_material(E, 0.0);
    stiff::prepare();
    {
        ConsoleCapture quiet;
        zuno::MATRIX_ALLOCATION();
    }
    const double M = 4.0;
    add_bc({{1, 12}, {3, 2.0}, {9, M}});
    IBC = 1;
    zuno::MPOINT();
    std::vector<double> expected(static_cast<std::size_t>(N_DOF) + 1, 0.0);
    expected[block_first(1, 1, 1) + 2] = -0.25 * M;
    expected[block_first(1, 2, 1) + 2] = 0.25 * M;
    expected[block_first(1, 2, 3) + 1] = -0.5 * M;
    for (int k = 1; k <= N_DOF; ++k) EXPECT_NEAR(FORCES(k), expected[k], 1e-14) << k;
}

TEST(BcPointLoads, LagrangeMomentIsAPureCoupleAboutX) {
    // On a Lagrange section the generalized forces are point forces at the
    // section nodes: they must add up to no net force and to the moment
    // (M, 0, 0), whatever the section node the point hits.
    BeamRun run;
    Model m;
    const double a = 0.2, M = 3.0;
    beam_line(m, 102, 1, {0, 0, 0}, {0, 1, 0}, 2.0, {0, 0, 1}, m.square_q4(a), 2, 1);
    m.commit();
    stiff::one_material(E, 0.0);
    stiff::prepare();
    {
        ConsoleCapture quiet;
        zuno::MATRIX_ALLOCATION();
    }
    add_bc({{1, 12}, {2, a}, {3, 2.0}, {4, a}, {9, M}});
    IBC = 1;
    zuno::MPOINT();
    double F[3] = {0, 0, 0}, Mo[3] = {0, 0, 0};
    const auto& el = ELEM_INFO(1);
    for (int32_t j = 1; j <= el.N_NODES_ELE; ++j)
        for (int32_t s = 1; s <= el.N_NODES_SEC; ++s) {
            const int b = block_first(1, j, s);
            const auto& p = el.NODE(j).S_NODE(s).XYZ_GLB;
            const double f[3] = {FORCES(b), FORCES(b + 1), FORCES(b + 2)};
            EXPECT_EQ(f[0], 0.0);
            for (int c = 0; c < 3; ++c) F[c] += f[c];
            Mo[0] += p(2) * f[2] - p(3) * f[1];
            Mo[1] += p(3) * f[0] - p(1) * f[2];
            Mo[2] += p(1) * f[1] - p(2) * f[0];
        }
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(F[c], 0.0, 1e-12) << c;
    EXPECT_NEAR(Mo[0], M, 1e-12);
    EXPECT_NEAR(Mo[1], 0.0, 1e-12);
    EXPECT_NEAR(Mo[2], 0.0, 1e-12);
}

TEST(BcPointLoads, APassThatStopsLeavesNoIndexForTheNextModel) {
    // A pass that stops after a point force has indexed the model's nodes
    // (here a spring the matrix does not store) must not hand that index to
    // the point loads of the next model.
    {
        zuno::test::BcRun run;
        zuno::test::make_nodes({{0, 0, 0}});
        zuno::test::make_matrix(MOD_MATRICES::K_MAT, {{1, 1, 1.0}, {2, 2, 1.0}, {3, 3, 1.0}});
        add_bc({{1, 11}, {9, 1.0}});
        add_bc({{1, 5}, {6, 2.0}});
        ConsoleCapture quiet;
        EXPECT_THROW(zuno::BC_EVAL(), zuno::RunStop);
    }
    BeamRun run;
    Model m;
    beam_line(m, 101, 2, {0, 0, 0}, {0, 1, 0}, 2.0, {0, 0, 1}, m.square_q4(0.1), 1, 1);
    m.commit();
    stiff::one_material(E, 0.0);
    stiff::prepare();
    {
        ConsoleCapture quiet;
        zuno::MATRIX_ALLOCATION();
    }
    add_bc({{1, 11}, {3, 2.0}, {9, 1.0}, {10, 2.0}, {11, 3.0}});
    IBC = 1;
    zuno::FPOINT();
    const int b = block_first(N_ELEM, ELEM_INFO(N_ELEM).N_NODES_ELE, 1);
    EXPECT_EQ(FORCES(b), 1.0);
    EXPECT_EQ(FORCES(b + 1), 2.0);
    EXPECT_EQ(FORCES(b + 2), 3.0);
}

TEST(BcPointLoads, APassOfManyRowsLoadsTheFirstElementAtEachPoint) {
    // A Taylor beam of order 1 along y in 12 two-node elements, the first six
    // with their versor along global z (section z along z), the last six
    // along global x (section z along -x); point forces in one pass at x = 0.1 on the 13 axis stations,
    // the joint of the two halves first and again after the others (so that
    // it is searched both at the start of the pass and late in it). Each
    // row loads the first element that holds its point, at its section
    // point: weights 1, x, z of terms 1, 2, 3 are 1, 0.1, 0 on the first half
    // (the joint included: element 6 comes before element 7) and 1, 0, -0.1
    // on the second.
    BeamRun run;
    Model m;
    const int32_t exp = m.expansion(q9_section(0.1));
    beam_line(m, 101, 6, {0, 0, 0}, {0, 1, 0}, 0.6, {0, 0, 1}, exp, 1, 1);
    beam_line(m, 101, 6, {0, 0.6, 0}, {0, 1, 0}, 0.6, {1, 0, 0}, exp, 1, 1);
    m.commit();
    stiff::one_material(E, 0.0);
    stiff::prepare();
    {
        ConsoleCapture quiet;
        zuno::MATRIX_ALLOCATION();
    }
    std::vector<int> stations = {6};
    for (int j = 0; j <= 12; ++j)
        if (j != 6) stations.push_back(j);
    stations.push_back(6);
    for (std::size_t r = 0; r < stations.size(); ++r) {
        const double f = 1.0 + static_cast<double>(r);
        add_bc({{1, 11}, {2, 0.1}, {3, 0.1 * stations[r]}, {9, f}, {10, 2.0 * f}, {11, 3.0 * f}});
    }
    {
        const zuno::PointIndexPass pass;
        for (int r = 1; r <= static_cast<int>(stations.size()); ++r) {
            IBC = r;
            zuno::FPOINT();
        }
    }
    std::vector<double> expected(static_cast<std::size_t>(N_DOF) + 1, 0.0);
    for (std::size_t r = 0; r < stations.size(); ++r) {
        const int j = stations[r];
        const int e = j == 0 ? 1 : j;
        const double w[3] = {1.0, e <= 6 ? 0.1 : 0.0, e <= 6 ? 0.0 : -0.1};
        for (int t = 1; t <= 3; ++t)
            for (int c = 0; c < 3; ++c)
                expected[static_cast<std::size_t>(block_first(e, j == 0 ? 1 : 2, t) + c)] +=
                    w[t - 1] * (c + 1.0) * (1.0 + static_cast<double>(r));
    }
    for (int k = 1; k <= N_DOF; ++k) EXPECT_NEAR(FORCES(k), expected[static_cast<std::size_t>(k)], 1e-12) << k;
}

TEST(BcPointLoads, DefectRowWithoutADefectVectorWarnsAndAddsNothing) {
    zuno::test::BcRun run;
    zuno::test::make_nodes({{0, 0, 0}});
    FORCES_D.deallocate();
    zuno::test::make_matrix(MOD_MATRICES::K_MAT, {{1, 1, 1.0}, {2, 2, 1.0}, {3, 3, 1.0}});
    add_bc({{1, 41}, {9, 1.0}});
    zuno::test::quietly(zuno::BC_EVAL);
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(FORCES(k), 0.0);
    const auto w = run.warning_lines();
    EXPECT_NE(
        std::find(w.begin(), w.end(), "BC NUMBER:   1 D-EFECT NOT APPLIED: THIS ANALYSIS HAS NO DEFECT-LOAD VECTOR"),
        w.end());
}

TEST(BcPointLoads, PointAtTheAxisOfATaylorBeamWithoutAnAxisSectionNode) {
    // The section mesh has its nodes at the corners only: the load at the
    // axis goes to the constant term of the node there, nothing is unplaced.
    BeamRun run;
    Model m;
    beam_line(m, 101, 2, {0, 0, 0}, {0, 1, 0}, 2.0, {0, 0, 1}, m.square_q4(0.1), 1, 1);
    m.commit();
    stiff::one_material(E, 0.0);
    stiff::prepare();
    {
        ConsoleCapture quiet;
        zuno::MATRIX_ALLOCATION();
    }
    add_bc({{1, 11}, {3, 1.0}, {9, 1.0}, {10, 2.0}, {11, 3.0}});
    IBC = 1;
    zuno::FPOINT();
    std::vector<double> expected(static_cast<std::size_t>(N_DOF) + 1, 0.0);
    const int b = block_first(1, 2, 1);
    expected[b] = 1.0;
    expected[b + 1] = 2.0;
    expected[b + 2] = 3.0;
    for (int k = 1; k <= N_DOF; ++k) EXPECT_EQ(FORCES(k), expected[k]) << k;
    const auto w = run.report_lines(); // closes the report files
    const auto warn = zuno::test::read_lines(run.dir().path() / "REPORT" / "WARNING_file.dat");
    for (const auto& l : warn) EXPECT_EQ(l.find("HAS NOT BEEN PLACED"), std::string::npos);
}

} // namespace
