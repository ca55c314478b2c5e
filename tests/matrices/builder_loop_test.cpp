// The element-loop driver on a small mixed model (a Taylor beam, a plate with
// a two-layer Lagrange thickness, a solid): the order and number of visits,
// the unknown blocks against the element's assembly map, the program-wide
// positions the integrators read, the hooks, load-vector visits, the family
// filter and the build's console and trace lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "matrices/builder_loop.hpp"
#include "stiffness_fixture.hpp"
#include "stiffness_meshes.hpp"

using namespace stiff;
using zuno::builder::Visit;
using zuno::test::Model;

namespace {

using Pos = std::array<int32_t, 6>; // IE, I, J, ISE, TAU, S

/// Element 1: B2 beam, Taylor order 1 (three terms) over one Q4 section.
/// Element 2: Q4 plate, Lagrange nodes over two two-node thickness layers.
/// Element 3: H8 solid.
void mixed_model() {
    Model m;
    beam_line(m, 101, 1, {0, 0, 0}, {0, 1, 0}, 1.0, {0, 0, 1}, m.square_q4(0.1), 1, 1);
    plate_grid(m, 201, 1, 1, 1.0, 1.0, m.thickness_b2(0.05), 2, 1);
    hex_block(m, 301, 1, 1, 1);
    m.commit();
    one_material(100.0, 0.25);
    prepare();
}

struct Shape {
    int32_t nodes, sections, terms;
};
constexpr Shape kShapes[3] = {{2, 1, 3}, {4, 2, 2}, {8, 1, 1}};

/// Records every term visit and checks it against the program-wide positions.
struct Recorder {
    std::vector<Pos> visits;
    std::vector<int32_t> elements; ///< element() calls
    int pairs = 0;                 ///< pair() calls
    bool skip_off_diagonal = false;

    void element(const Visit& v) { elements.push_back(v.IE); }
    bool pair(const Visit& v) {
        ++pairs;
        return !skip_off_diagonal || v.I == v.J;
    }
    void term(const Visit& v) {
        visits.push_back({v.IE, v.I, v.J, v.ISE, v.TAU, v.S});
        // The integrators and SELECT_MATERIAL read these.
        EXPECT_EQ(MOD_DATA::IE, v.IE);
        EXPECT_EQ(MOD_DATA::I, v.I);
        EXPECT_EQ(MOD_DATA::J, v.J);
        EXPECT_EQ(MOD_DATA::ISE, v.ISE);
    }
};

/// The term number of local term t of node n on section element ise of the
/// mixed model: the term itself (Taylor beam), the layer's section node
/// (Lagrange plate), 1 (solid).
int32_t own_term(int32_t ie, int32_t ise, int32_t t) {
    if (ie == 1) return t;
    if (ie == 2) return ise + t - 1;
    return 1;
}

/// The global unknown of displacement k (1..3) of the block of (node, term).
int32_t unknown(int32_t ie, int32_t node, int32_t term, int k) {
    return MOD_DATA::ELEMENT_ASB(ie).I_INDEX(node).TAU_INDEX(term).DOF_FIRST + k - 1;
}

} // namespace

TEST(BuilderLoop, VisitsEveryNodePairSectionAndTermPairInLoopOrder) {
    StiffRun run;
    mixed_model();
    zuno::builder::Plan plan("TEST_MATRIX", "--> TEST:");
    std::vector<Pos> expected;
    // Blocks of every visit against the element's assembly map.
    struct BlockCheck : Recorder {
        void term(const Visit& v) {
            Recorder::term(v);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(v.col->dof(k), unknown(v.IE, v.I, own_term(v.IE, v.ISE, v.TAU), k + 1));
                EXPECT_EQ(v.row->dof(k), unknown(v.IE, v.J, own_term(v.IE, v.ISE, v.S), k + 1));
            }
            EXPECT_NE(v.C_SEL, nullptr);
            EXPECT_EQ(v.ILAM, 1);
        }
    } b;
    zuno::test::ConsoleCapture cap;
    zuno::builder::run(plan, b);
    for (int32_t ie = 1; ie <= 3; ++ie) {
        const Shape& sh = kShapes[ie - 1];
        for (int32_t i = 1; i <= sh.nodes; ++i)
            for (int32_t j = 1; j <= sh.nodes; ++j)
                for (int32_t ise = 1; ise <= sh.sections; ++ise)
                    for (int32_t tau = 1; tau <= sh.terms; ++tau)
                        for (int32_t s = 1; s <= sh.terms; ++s) expected.push_back({ie, i, j, ise, tau, s});
    }
    EXPECT_EQ(b.visits, expected);
    EXPECT_EQ(b.elements, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(b.pairs, 2 * 2 + 4 * 4 * 2 + 8 * 8);
    EXPECT_EQ(cap.text(), "\n--> TEST:                          OK\n");
}

TEST(BuilderLoop, HooksIntegralSetsAndFamilies) {
    StiffRun run;
    mixed_model();
    // A pair hook that declines skips the terms of the pair only.
    {
        zuno::builder::Plan plan("TEST_MATRIX", "--> TEST:");
        Recorder b;
        b.skip_off_diagonal = true;
        zuno::test::ConsoleCapture cap;
        zuno::builder::run(plan, b);
        EXPECT_EQ(b.visits.size(), std::size_t{2 * 9 + 4 * 2 * 4 + 8});
        for (const Pos& p : b.visits) EXPECT_EQ(p[1], p[2]);
    }
    // The sets formed for each family; plates left out of the visits.
    struct Sets {
        std::vector<int32_t> seen;
        void term(const Visit& v) {
            if (v.ISE == 1 && v.I == 1 && v.J == 1 && v.TAU == 1 && v.S == 1) seen.push_back(v.IE);
            const bool beam = v.family == zuno::builder::Family::BEAM;
            EXPECT_EQ(v.sets.beam != nullptr, beam);
            EXPECT_EQ(v.sets.section != nullptr, beam);
            EXPECT_EQ(v.sets.solid != nullptr, !beam);
            EXPECT_EQ(v.sets.thickness, nullptr);
            EXPECT_EQ(v.sets.mitc_beam, nullptr);
        }
    } sets;
    zuno::builder::Plan plan("TEST_MATRIX", "--> TEST:");
    plan.plates = false;
    zuno::test::ConsoleCapture cap;
    zuno::builder::run(plan, sets);
    EXPECT_EQ(sets.seen, (std::vector<int32_t>{1, 3}));
}

TEST(BuilderLoop, LoadVectorsVisitEveryRowNodeAndTermOnce) {
    StiffRun run;
    mixed_model();
    zuno::builder::Plan plan("TEST_VECTOR", "--> TEST VECTOR:");
    plan.visits = zuno::builder::Visits::ROW_NODES;
    plan.material = zuno::builder::Material::NONE;
    plan.section = zuno::builder::SectionIntegrals::NONE;
    struct Rows {
        std::vector<Pos> visits;
        void term(const Visit& v) {
            visits.push_back({v.IE, v.I, v.J, v.ISE, v.TAU, v.S});
            EXPECT_EQ(v.col, nullptr);
            EXPECT_EQ(v.row->dof(2), unknown(v.IE, v.J, own_term(v.IE, v.ISE, v.S), 3));
            EXPECT_EQ(v.C_SEL, nullptr); // no material selected
        }
    } b;
    zuno::test::ConsoleCapture cap;
    zuno::builder::run(plan, b);
    std::vector<Pos> expected;
    for (int32_t ie = 1; ie <= 3; ++ie) {
        const Shape& sh = kShapes[ie - 1];
        for (int32_t j = 1; j <= sh.nodes; ++j)
            for (int32_t ise = 1; ise <= sh.sections; ++ise)
                for (int32_t s = 1; s <= sh.terms; ++s) expected.push_back({ie, 1, j, ise, 0, s});
    }
    EXPECT_EQ(b.visits, expected);
}

TEST(BuilderLoop, TraceLineOnlyWhenThePlanNamesOne) {
    for (const bool traced : {true, false}) {
        StiffRun run;
        mixed_model();
        zuno::builder::Plan plan("TEST_MATRIX", "--> TEST:");
        if (traced) {
            plan.trace_routine = "TEST_MATRIX";
            plan.trace_file = "test_matrix";
        }
        struct None {
            void term(const Visit&) {}
        } b;
        zuno::test::ConsoleCapture cap;
        zuno::builder::run(plan, b);
        const auto lines = run.report_lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), zuno::trace_text("TEST_MATRIX", "test_matrix", true)),
                  traced ? 1 : 0);
    }
}

TEST(BuilderLoop, ReusedSectionIntegralsAndMaterialEqualFreshOnes) {
    // Pairs whose expansions differ follow pairs whose expansions agree: a
    // beam whose two nodes have Taylor orders 1 and 2, a Lagrange beam over a
    // 2 x 2 section mesh, a plate over two thickness layers. At every pair
    // the sets the driver hands over equal a fresh integration and a fresh
    // material selection.
    StiffRun run;
    Model m;
    const int32_t vers = m.versor(0, 0, 1);
    const int32_t q4 = m.square_q4(0.1);
    m.element(101, {m.node(0, 0, 0, 1, 1), m.node(0, 1, 0, 1, 2)}, vers, q4);
    const int32_t mesh = m.expansion(square_section(201, 2, 0.1));
    m.element(101, {m.node(0, 1, 0, 2, 1), m.node(0, 2, 0, 2, 1)}, vers, mesh);
    plate_grid(m, 201, 1, 1, 1.0, 1.0, m.thickness_b2(0.05), 2, 1);
    m.commit();
    one_material(100.0, 0.25);
    prepare();
    struct Fresh {
        std::unique_ptr<MOD_ORV_INTEGRALS::SECTION_SET> section = std::make_unique<MOD_ORV_INTEGRALS::SECTION_SET>();
        std::unique_ptr<MOD_ORV_INTEGRALS::THICKNESS_SET> thickness =
            std::make_unique<MOD_ORV_INTEGRALS::THICKNESS_SET>();
        int pairs = 0;
        bool pair(const Visit& v) {
            ++pairs;
            const int32_t sec_type = v.element->NODE(1).S_ELEM(v.ISE).SEC_TYPE;
            const zuno::ExpansionNode nI = zuno::expansion_node(v.I), nJ = zuno::expansion_node(v.J);
            if (v.family == zuno::builder::Family::BEAM) {
                zuno::orv_integration_2d(sec_type, nI, nJ, MOD_DATA::XYZ_ELE_S, *section);
                for (int t = 1; t <= v.M_I; ++t)
                    for (int s = 1; s <= v.M_J; ++s) {
                        EXPECT_EQ(v.sets.section->F00(t, s), section->F00(t, s)) << v.IE << v.I << v.J << v.ISE;
                        EXPECT_EQ(v.sets.section->FXZ(t, s), section->FXZ(t, s));
                    }
            } else {
                zuno::orv_integration_1d(sec_type, nI, nJ, MOD_DATA::XYZ_ELE_S, *thickness);
                for (int t = 1; t <= v.M_I; ++t)
                    for (int s = 1; s <= v.M_J; ++s) EXPECT_EQ(v.sets.thickness->FZ0(t, s), thickness->FZ0(t, s));
            }
            const zuno::Array2<double> C = *v.C_SEL;
            zuno::SELECT_MATERIAL();
            for (int p = 1; p <= 6; ++p)
                for (int q = 1; q <= 6; ++q) EXPECT_EQ((*v.C_SEL)(p, q), C(p, q));
            return false;
        }
        void term(const Visit&) {}
    } b;
    zuno::builder::Plan plan("TEST_MATRIX", "--> TEST:");
    zuno::test::ConsoleCapture cap;
    zuno::builder::run(plan, b);
    EXPECT_EQ(b.pairs, 4 + 4 * 4 + 16 * 2);
}
