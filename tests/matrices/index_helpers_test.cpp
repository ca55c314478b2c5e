// The index helpers of the matrix builders on a two-node element fixture: a
// Taylor node with six terms and a Lagrange node on a 9-node section element,
// including the six-unknown layouts and the stop on a missing DOF code.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "iofile/report_files.hpp"
#include "sparse_fixtures.hpp"

namespace zuno {
namespace {

using test::stop_text;

// Checks helpers that turn an element, node, section element and local index into a term number,
// and then a term plus wanted DOF codes into positions in that term's unknown layout. SetUp
// rebuilds the global MOD_DATA tables before each test and TearDown resets them, so a test may
// change kinds and layouts without affecting the next one. Indices are 1-based and results come
// back through reference arguments. Bad input ends in a stop, whose text stop_text returns for
// comparison.
class IndexHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        MOD_DATA::reset_elements();
        MOD_DATA::ELEM_INFO.allocate(1);
        auto& e = MOD_DATA::ELEM_INFO(1);
        e.NODE.allocate(3);

        // Node 1: Taylor, six terms, one three-unknown layout.
        auto& t = e.NODE(1);
        t.KIND = 1;
        t.N_TERMS = 6;
        t.S_ELEM.allocate(2);
        t.S_NODE.allocate(1);
        // The single layout serves all six terms, so a Taylor term must be set to 1 before it
        // indexes S_NODE; term 5 would be out of range.
        set_layout(t.S_NODE(1), 3, 1);

        // Node 2: Lagrange, a 9-node section element and a 4-node one over 12 section nodes.
        auto& l = e.NODE(2);
        l.KIND = 2;
        // Differs from the 9 and 4 nodes of the section elements, so a count taken from N_TERMS
        // would show up as 12.
        l.N_TERMS = 12;
        l.S_ELEM.allocate(2);
        l.S_ELEM(1).SEC_NODES = 9;
        l.S_ELEM(1).CONNECTIVITY.allocate(9);
        // No local number maps to itself and the order is unsorted, so returning the local index
        // unchanged cannot pass: local 2 gives section node 12.
        const int32_t conn[9] = {4, 12, 7, 1, 9, 3, 11, 5, 8};
        for (int32_t k = 1; k <= 9; ++k) l.S_ELEM(1).CONNECTIVITY(k) = conn[k - 1];
        l.S_ELEM(2).SEC_NODES = 4;
        l.S_ELEM(2).CONNECTIVITY.allocate(4);
        for (int32_t k = 1; k <= 4; ++k) l.S_ELEM(2).CONNECTIVITY(k) = k + 1;
        l.S_NODE.allocate(12);
        for (int32_t k = 1; k <= 12; ++k) set_layout(l.S_NODE(k), 3, 1);

        // Node 3: a kind without unknowns.
        e.NODE(3).KIND = 3;

        MOD_DATA::ELEMENT_ASB.allocate(1);
        auto& a = MOD_DATA::ELEMENT_ASB(1);
        a.I_INDEX.allocate(3);
        a.I_INDEX(1).TAU_INDEX.allocate(6);
        // The largest value stands second, so taking the first or last entry instead of the
        // maximum would give 1, not 4.
        const int32_t sets[6] = {1, 4, 2, 1, 3, 1};
        for (int32_t k = 1; k <= 6; ++k) a.I_INDEX(1).TAU_INDEX(k).DOF_SET = sets[k - 1];
    }
    void TearDown() override { MOD_DATA::reset_elements(); }

    static void set_layout(MOD_DATA::S_NODE_TYPE& s, int32_t count, int32_t kind) {
        s.DOF_COUNT = count;
        s.DOF_KIND = kind;
        // Clears the slots after count, so a layout set again with fewer unknowns keeps no stale
        // codes; count 3 gives 1, 2, 3, then seven zeros.
        for (int32_t j = 1; j <= 10; ++j) s.DOF_CODE(j) = j <= count ? j : 0;
    }
};

TEST_F(IndexHelpers, TaylorNodeCountsItsTermsOnEverySectionElement) {
    for (int32_t ise : {1, 2}) {
        int32_t count = -7;
        MAX_EXP_INDEX(1, 1, ise, count);
        EXPECT_EQ(count, 6);
        for (int32_t local = 1; local <= 6; ++local) {
            int32_t term = 0;
            // The Taylor node's section elements have no connectivity allocated, so the term has
            // to be the local index itself.
            TS_INDEX(1, 1, ise, local, term);
            EXPECT_EQ(term, local);
        }
    }
}

TEST_F(IndexHelpers, LagrangeNodeMapsLocalNodesToSectionNodes) {
    int32_t count = 0;
    MAX_EXP_INDEX(1, 2, 1, count);
    EXPECT_EQ(count, 9);
    const int32_t conn[9] = {4, 12, 7, 1, 9, 3, 11, 5, 8};
    for (int32_t local = 1; local <= 9; ++local) {
        int32_t term = 0;
        TS_INDEX(1, 2, 1, local, term);
        EXPECT_EQ(term, conn[local - 1]);
    }
    MAX_EXP_INDEX(1, 2, 2, count);
    EXPECT_EQ(count, 4);
}

TEST_F(IndexHelpers, NucPositionFindsTheDisplacementCodesInThreeAndSixUnknownLayouts) {
    const std::array<int32_t, 3> want{1, 2, 3};
    std::array<int32_t, 3> pos{9, 9, 9};
    int32_t term = 5;
    NUC_POSITION(1, 1, term, 3, want, pos); // Taylor: layout of section node 1, term reset to 1
    EXPECT_EQ(term, 1);
    EXPECT_EQ(pos, (std::array<int32_t, 3>{1, 2, 3}));

    set_layout(MOD_DATA::ELEM_INFO(1).NODE(2).S_NODE(7), 6, 11);
    term = 7;
    pos = {0, 0, 0};
    // Positions come back in the order the codes are requested, not in layout order. Here code j
    // stands at position j, so the result equals the request.
    const std::array<int32_t, 3> reversed{3, 1, 2};
    NUC_POSITION(1, 2, term, 3, reversed, pos); // Lagrange: layout of section node 7, term kept
    EXPECT_EQ(term, 7);
    EXPECT_EQ(pos, (std::array<int32_t, 3>{3, 1, 2}));

    // A layout whose codes stand in another order (temperature first).
    auto& s = MOD_DATA::ELEM_INFO(1).NODE(2).S_NODE(8);
    // The slots now read 7, 1, 2, 3, so codes 1, 2, 3 are found at 2, 3, 4. DOF_COUNT stays 3, so
    // finding code 3 means reading past that count.
    s.DOF_CODE(1) = 7;
    s.DOF_CODE(2) = 1;
    s.DOF_CODE(3) = 2;
    s.DOF_CODE(4) = 3;
    term = 8;
    NUC_POSITION(1, 2, term, 3, want, pos);
    EXPECT_EQ(pos, (std::array<int32_t, 3>{2, 3, 4}));

    // The checked-array form.
    Array1<int32_t> v("FOR"), iv("I_FOR");
    v.allocate(3);
    iv.allocate(3);
    v(1) = 2;
    v(2) = 3;
    v(3) = 1;
    term = 2;
    NUC_POSITION(1, 1, term, 3, v, iv);
    EXPECT_EQ(iv(1), 2);
    EXPECT_EQ(iv(2), 3);
    EXPECT_EQ(iv(3), 1);
    EXPECT_EQ(term, 1);
}

TEST_F(IndexHelpers, NucPositionWithNoCodesOnlyResetsTheTaylorTerm) {
    // Nonzero start values reveal any write: with zero codes requested, the positions must stay as
    // they were.
    std::array<int32_t, 3> pos{5, 6, 7};
    int32_t term = 4;
    NUC_POSITION(1, 1, term, 0, std::array<int32_t, 3>{1, 2, 3}, pos);
    EXPECT_EQ(term, 1);
    EXPECT_EQ(pos, (std::array<int32_t, 3>{5, 6, 7}));
}

TEST_F(IndexHelpers, MissingDofCodeStopsInsteadOfGivingPositionZero) {
    std::array<int32_t, 3> pos{};
    int32_t term = 3;
    // Code 1 is in the layout 1, 2, 3 of term 3 but code 7 is not, so the stop has to name the
    // second code.
    const std::array<int32_t, 3> want{1, 7, 3};
    EXPECT_EQ(stop_text([&] { NUC_POSITION(1, 2, term, 3, want, pos); }),
              " ERROR IN NUC_POSITION\n DOF CODE 7 IS NOT IN THE UNKNOWN LAYOUT OF ELEMENT 1, NODE 2, TERM 3\n");
}

TEST_F(IndexHelpers, OutOfRangeIndicesStopNamingTheArray) {
    int32_t count = 0;
    // Each index here is one past its extent: element 2 of 1, section element 3 of 2, local node
    // 10 of 9, term 13 of 12.
    EXPECT_NE(stop_text([&] { MAX_EXP_INDEX(2, 1, 1, count); }).find("array ELEM_INFO"), std::string::npos);
    EXPECT_NE(stop_text([&] { MAX_EXP_INDEX(1, 2, 3, count); }).find("array S_ELEM"), std::string::npos);
    int32_t term = 0;
    EXPECT_NE(stop_text([&] { TS_INDEX(1, 2, 1, 10, term); }).find("array S_ELEM%CONNECTIVITY"), std::string::npos);
    std::array<int32_t, 3> pos{};
    term = 13;
    EXPECT_NE(stop_text([&] {
                  NUC_POSITION(1, 2, term, 3, std::array<int32_t, 3>{1, 2, 3}, pos);
              }).find("array S_NODE"),
              std::string::npos);
    // Two entries for three codes: the first two positions fit and the third overruns the output
    // array.
    std::array<int32_t, 2> short_pos{};
    term = 1;
    EXPECT_NE(stop_text([&] {
                  NUC_POSITION(1, 2, term, 3, std::array<int32_t, 3>{1, 2, 3}, short_pos);
              }).find("array I_VECT"),
              std::string::npos);
}

TEST_F(IndexHelpers, NodesWithoutUnknownsStopTheBuilders) {
    int32_t count = 0;
    // Node 3 has no section elements allocated, so the kind must be tested before S_ELEM is
    // indexed; otherwise the stop would name an array instead.
    EXPECT_EQ(stop_text([&] { MAX_EXP_INDEX(1, 3, 1, count); }),
              " ERROR IN MAX_EXP_INDEX\n ELEMENT 1, NODE 3: NODE KINEMATICS CODE 3 CARRIES NO UNKNOWNS\n");
}

TEST_F(IndexHelpers, SixUnknownKindsFollowTheirBaseKinds) {
    // Only KIND changes; the tables from SetUp stay, so 11 must count terms as 1 does and 12 must
    // count section nodes as 2 does.
    MOD_DATA::ELEM_INFO(1).NODE(1).KIND = 11;
    MOD_DATA::ELEM_INFO(1).NODE(2).KIND = 12;
    int32_t count = 0;
    MAX_EXP_INDEX(1, 1, 1, count);
    EXPECT_EQ(count, 6);
    MAX_EXP_INDEX(1, 2, 1, count);
    EXPECT_EQ(count, 9);
}

TEST_F(IndexHelpers, SelectLocDofSetGivesTheLargestCode) {
    test::ScratchDir dir; // the trace line goes to the report unit
    int32_t r = 0;
    SELECT_LOC_DOF_SET(1, 1, r);
    EXPECT_EQ(r, 4);
    SELECT_LOC_DOF_SET(1, 2, r);
    EXPECT_EQ(r, 1);
    // One section node out of twelve is enough to raise the result, so the maximum runs over the
    // whole node, not just its first layout.
    MOD_DATA::ELEM_INFO(1).NODE(2).S_NODE(5).DOF_KIND = 11;
    SELECT_LOC_DOF_SET(1, 2, r);
    EXPECT_EQ(r, 11);
    MOD_DATA::ELEM_INFO(1).NODE(2).S_NODE.deallocate();
    MOD_DATA::ELEM_INFO(1).NODE(2).S_NODE.allocate(0);
    SELECT_LOC_DOF_SET(1, 2, r);
    // With no section nodes the maximum is taken over nothing and stays at the lowest int.
    EXPECT_EQ(r, INT_MIN);
    r = 42;
    SELECT_LOC_DOF_SET(1, 3, r); // other kinds: no result
    EXPECT_EQ(r, 42);
    // One trace line per call on the report unit.
    units::close(kUnitReport);
    const auto lines = test::read_lines(dir.path() / ("fort." + std::to_string(kUnitReport)));
    // Five calls, counting the one on node 3 that leaves its result untouched but still writes its
    // trace line.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], trace_text("SELECT_LOC_DOF_SET", "Matrices_shared", true));
}

} // namespace
} // namespace zuno
