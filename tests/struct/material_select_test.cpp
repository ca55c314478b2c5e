// The choice of the constitutive matrix and multi-field record at a point.
#include "material_fixture.hpp"

#include "integ/integration.hpp"

#include <vector>

using namespace mattest;
using namespace MOD_DATA;

namespace {

// Numbering starts at 1 because the value becomes the thousands digit of the test matrices, where
// 0 would leave no mark.
enum Variant { GLB = 1, P, PS, P_2D, PS_2D };

// Returns a reference to the global table itself, so the fixture fills the tables and the checks
// read them through the same mapping.
zuno::Array3<double>& variant(Variant v) {
    switch (v) {
    case P: return C_GLB_P;
    case PS: return C_GLB_PS;
    case P_2D: return C_GLB_P_2D;
    case PS_2D: return C_GLB_PS_2D;
    default: return C_GLB;
    }
}

class SelectMaterial : public MaterialTest {
protected:
    SelectMaterial() {
        // Two laminas; every variant and record carries distinct values.
        N_LAM = 2;
        for (Variant v : {GLB, P, PS, P_2D, PS_2D}) {
            auto& a = variant(v);
            a.allocate(2, 6, 6);
            // The digits spell variant, lamina, row and column: PS, lamina 2, row 3, column 4
            // holds 3234. No two entries are equal, so a wrong table, a wrong lamina or a
            // transposed copy cannot go unnoticed.
            for (int l = 1; l <= 2; ++l)
                for (int p = 1; p <= 6; ++p)
                    for (int q = 1; q <= 6; ++q) a(l, p, q) = 1000.0 * static_cast<int>(v) + 100.0 * l + 10.0 * p + q;
        }
        C_GLB_S_2D.allocate(2, 6, 6);
        RHO.allocate(2);
        LAM_MF.allocate(2);
        for (int l = 1; l <= 2; ++l)
            for (int w = 1; w <= 128; ++w) LAM_MF(l).word(w) = 1000.0 * l + w;
    }

    /// One element of `type` with nodes of the given kinematics codes and
    /// order values, `n_sub` section elements of type `sec_type`; node k's
    /// section element s names lamina (k + s) % 2 + 1.
    static void element(int type, const std::vector<int>& kinds, const std::vector<double>& orders, int n_sub = 1,
                        int sec_type = 101) {
        const int n = static_cast<int>(kinds.size());
        N_ELEM = 1;
        CONNECTIVITY.allocate(1, 30);
        CONNECTIVITY(1, 1) = type;
        N_NODES = n;
        STRUCT_NODES.allocate(n, 6);
        ELEM_INFO.allocate(1);
        ELEM_INFO_TYPE& e = ELEM_INFO(1);
        e.N_NODES_ELE = n;
        e.N_ELEM_SEC = n_sub;
        e.NODE.allocate(n);
        for (int k = 1; k <= n; ++k) {
            // Structural node rows in reverse order: the rule must follow CONNECTIVITY.
            const int row = n + 1 - k;
            CONNECTIVITY(1, 2 + k) = row;
            STRUCT_NODES(row, 1) = row;
            // The table keeps only the last digit of the kind, so 11 is stored as 1 and 12 as 2,
            // while NODE.KIND keeps the full code. The table cases with 11 and 12 expect another
            // result than those with 1 and 2, so the full code has to matter.
            STRUCT_NODES(row, 5) = kinds[k - 1] % 10;
            STRUCT_NODES(row, 6) = orders[k - 1];
            e.NODE(k).KIND = kinds[k - 1];
            // NODE.ORDER is raised to at least 1 and truncated, so orders such as -1, 0 and 0.5
            // can only be told apart in column 6 of STRUCT_NODES. Order 0.5 becomes 1 here, yet
            // the table expects C_GLB for it and C_GLB_P for a true 1.
            e.NODE(k).ORDER = orders[k - 1] < 1.0 ? 1 : static_cast<int>(orders[k - 1]);
            e.NODE(k).S_ELEM.allocate(n_sub);
            for (int s = 1; s <= n_sub; ++s) {
                e.NODE(k).S_ELEM(s).SEC_TYPE = sec_type;
                e.NODE(k).S_ELEM(s).SEC_LAM = (k + s) % 2 + 1;
            }
        }
        IE = 1;
        I = 1;
        ISE = 1;
    }

    /// The record that lamina `lam` gets under variant `v`: a condensed law
    /// (P, PS, PS_2D) takes the expansion stresses C times the expansions,
    /// zero in the Voigt rows `tied` that a classical model ties down.
    static MF_RECORD expected_record(Variant v, int lam, const std::vector<int>& tied) {
        MF_RECORD r = LAM_MF(lam);
        if (v != P && v != PS && v != PS_2D) return r;
        const auto& a = variant(v);
        for (int k = 1; k <= 6; ++k) {
            double st = 0.0, sh = 0.0;
            for (int m = 1; m <= 6; ++m) {
                st = st + a(lam, k, m) * r.T_EXP(m);
                sh = sh + a(lam, k, m) * r.H_EXP(m);
            }
            r.C_T_EXP(k) = st;
            r.C_H_EXP(k) = sh;
        }
        // Applied after the products, since the tied rows generally have nonzero sums with this
        // test data.
        for (int k : tied) r.C_T_EXP(k) = r.C_H_EXP(k) = 0.0;
        return r;
    }

    /// True when the selection outputs are exactly lamina `lam` of `v`.
    static ::testing::AssertionResult selected(Variant v, int lam, const std::vector<int>& tied = {}) {
        if (ILAM != lam) return ::testing::AssertionFailure() << "ILAM " << ILAM << " expected " << lam;
        const auto& a = variant(v);
        for (int p = 1; p <= 6; ++p)
            for (int q = 1; q <= 6; ++q)
                if (C_SEL(p, q) != a(lam, p, q))
                    return ::testing::AssertionFailure()
                           << "C_SEL(" << p << "," << q << ") = " << C_SEL(p, q) << ", variant gives " << a(lam, p, q);
        if (!(MF_SEL == expected_record(v, lam, tied)))
            return ::testing::AssertionFailure() << "MF_SEL differs from the lamina's record under the variant";
        return ::testing::AssertionSuccess();
    }
};

// One row of the selection table. kinds and orders must have equal length, one entry per element
// node, because element() indexes both with the same counter.
struct Case {
    const char* what;
    int type;
    std::vector<int> kinds;
    std::vector<double> orders;
    int n_sub;
    int sec_type;
    Variant expected;
    std::vector<int> tied = {}; // expansion-stress rows a classical model ties down
};

// For a beam whose nodes are all of kind 1 the lowest order decides: -1 takes PS, 0 or 1 takes P,
// anything else GLB, so orders {2, 0} take P. A plate takes PS_2D when all its nodes are of kind 1
// and the lowest order is -1. A plate with a node of kind 2 and a single section element of type
// 101 takes P_2D, even when order -1 nodes are mixed in. Remaining combinations fall back to GLB.
const std::vector<Case> kCases = {
    // Beams.
    {"beam TE order -1", 101, {1, 1}, {-1, -1}, 1, 201, PS, {1, 3, 4}},
    {"beam TE lowest order -1 decides", 102, {1, 1, 1}, {3, -1, 3}, 1, 201, PS, {1, 3, 4}},
    {"beam TE order 0", 101, {1, 1}, {0, 0}, 1, 201, P, {1, 3, 4}},
    {"beam TE orders 0 and 2", 101, {1, 1}, {2, 0}, 1, 201, P, {1, 3, 4}},
    {"beam TE order 1", 103, {1, 1, 1, 1}, {1, 1, 1, 1}, 1, 201, P},
    {"beam TE order 2", 101, {1, 1}, {2, 2}, 1, 201, GLB},
    {"beam TE lowest order 0.5", 101, {1, 1}, {0.5, 3}, 1, 201, GLB},
    {"beam TE lowest order -2", 101, {1, 1}, {-2, 1}, 1, 201, GLB},
    {"beam LE among TE -1", 101, {1, 2}, {-1, -1}, 1, 201, GLB},
    {"beam TEM order -1", 101, {11, 11}, {-1, -1}, 1, 201, GLB},
    {"beam LE single section element", 101, {2, 2}, {1, 1}, 1, 201, GLB},
    // Plates.
    {"plate TE order -1", 201, {1, 1, 1, 1}, {-1, -1, -1, -1}, 1, 101, PS_2D, {3}},
    {"plate TE order 0", 201, {1, 1, 1, 1}, {0, 0, 0, 0}, 1, 101, GLB},
    {"plate TE order 1", 202, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 1, 101, GLB},
    {"plate LE one B2", 201, {2, 2, 2, 2}, {1, 1, 1, 1}, 1, 101, P_2D},
    {"plate LE one B3", 201, {2, 2, 2, 2}, {1, 1, 1, 1}, 1, 102, GLB},
    {"plate LE two B2", 201, {2, 2, 2, 2}, {1, 1, 1, 1}, 2, 101, GLB},
    {"plate TE and LE, one B2", 204, {1, 2, 1}, {-1, 1, -1}, 1, 101, P_2D},
    {"plate LG", 201, {3, 3, 3, 3}, {1, 1, 1, 1}, 1, 101, GLB},
    {"plate LEM one B2", 201, {12, 12, 12, 12}, {1, 1, 1, 1}, 1, 101, GLB},
    {"plate type 205 TE -1", 205, {1, 1, 1, 1, 1, 1}, {-1, -1, -1, -1, -1, -1}, 1, 101, PS_2D, {3}},
    // Solids and anything else.
    {"solid TE order -1", 301, {1, 1, 1, 1, 1, 1, 1, 1}, {-1, -1, -1, -1, -1, -1, -1, -1}, 1, 101, GLB},
    {"solid LE", 303, std::vector<int>(27, 2), std::vector<double>(27, 1.0), 1, 101, GLB},
    {"unknown type 104", 104, {1, 1}, {-1, -1}, 1, 201, GLB},
    {"unknown type 206", 206, {1, 1, 1, 1}, {-1, -1, -1, -1}, 1, 101, GLB},
};

} // namespace

TEST_F(SelectMaterial, SelectionTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        element(c.type, c.kinds, c.orders, c.n_sub, c.sec_type);
        for (int node = 1; node <= static_cast<int>(c.kinds.size()); ++node)
            for (int s = 1; s <= c.n_sub; ++s) {
                I = node;
                ISE = s;
                // Two-node elements have no node 3, so a selection that consulted J would index
                // past the element's nodes.
                J = 3; // the row-side node plays no part
                zuno::SELECT_MATERIAL();
                EXPECT_TRUE(selected(c.expected, (node + s) % 2 + 1, c.tied)) << "node " << node << " sub " << s;
            }
    }
}

TEST_F(SelectMaterial, RowSideNodeIgnoredAndNothingOfThePreviousCallRemains) {
    element(101, {1, 1}, {1, 1});
    I = 2;
    J = 1;
    zuno::SELECT_MATERIAL();
    EXPECT_TRUE(selected(P, 2));
    J = 2;
    zuno::SELECT_MATERIAL();
    EXPECT_TRUE(selected(P, 2));
    I = 1;
    zuno::SELECT_MATERIAL();
    EXPECT_TRUE(selected(P, 1));
}

TEST_F(SelectMaterial, PostSelectionOfSolidsTakesTheFullStiffnessAndTraces) {
    element(301, std::vector<int>(8, 1), std::vector<double>(8, -1.0));
    I = 1;
    zuno::SELECT_MATERIAL();
    const int lam = ILAM;
    Mat6 c;
    for (int p = 1; p <= 6; ++p)
        for (int q = 1; q <= 6; ++q) c(p, q) = C_SEL(p, q);
    const MF_RECORD mf = MF_SEL;
    // Overwrites the outputs so that the checks below can only pass if the post selection writes
    // them itself. The expected values were copied before this point.
    C_SEL.fill(-1.0);
    MF_SEL.clear();
    zuno::reset_integration_traces(); // a new post-processing pass, whatever ran before
    zuno::SELECT_MATERIAL_POST();
    zuno::SELECT_MATERIAL_POST();
    EXPECT_EQ(ILAM, lam);
    EXPECT_TRUE(selected(GLB, lam));
    EXPECT_EQ(MF_SEL, mf);
    for (int p = 1; p <= 6; ++p)
        for (int q = 1; q <= 6; ++q) EXPECT_EQ(C_SEL(p, q), c(p, q));
    // A beam under the post selection also gets C_GLB.
    element(101, {1, 1}, {-1, -1});
    zuno::SELECT_MATERIAL_POST();
    EXPECT_TRUE(selected(GLB, 1));
    zuno::CLOSE_REPORT_FILES();
    const auto report = zuno::test::read_lines(dir().path() / "REPORT" / "REPORT_file.dat");
    // The count covers the whole report, including the plain selection made before the reset, and
    // three post calls on two different elements.
    EXPECT_EQ(std::count(report.begin(), report.end(), " -->routine:SELECT_MATERIAL  in file:matrix_calc  is running."),
              1); // once per pass, not once per point
}

TEST_F(SelectMaterial, LaminaOutsideTheTableStopsNamingTheElement) {
    for (int bad : {0, 3}) {
        element(201, {1, 1, 1, 1}, {-1, -1, -1, -1});
        ELEM_INFO(1).NODE(2).S_ELEM(1).SEC_LAM = bad;
        I = 2;
        zuno::test::ConsoleCapture cap;
        EXPECT_THROW(zuno::SELECT_MATERIAL(), zuno::RunStop);
        EXPECT_NE(
            cap.text().find("element 1, node 2, section element 1: lamina " + std::to_string(bad) + " outside 1..2"),
            std::string::npos)
            << cap.text();
        reset_all();
        // Only the lamina count is restored for the second round, not the matrices, because the
        // range check has to stop the run before any matrix is read.
        N_LAM = 2;
        zuno::OPEN_REPORT_FILES();
    }
}

TEST_F(SelectMaterial, EndToEndWithTheMaterialsPass) {
    // A classical Taylor beam of an isotropic material gets the condensed,
    // shear-stiffened law: axial modulus E, stiff transverse shear.
    reset_all();
    zuno::OPEN_REPORT_FILES();
    tables(1, 1);
    iso(1, 200.0, 0.3);
    lamina(1, 1, 1);
    run_pass();
    element(101, {1, 1}, {-1, -1});
    // Sets the lamina explicitly, since the model has only one and the numbering in element()
    // would give 2 to the other node.
    ELEM_INFO(1).NODE(1).S_ELEM(1).SEC_LAM = 1;
    zuno::SELECT_MATERIAL();
    // G = E / (2(1 + nu)) = 200 / 2.6, about 76.92. Shear rows 5 and 6 are expected 10000 times
    // stiffer, about 769231, while row 4 keeps the plain G. The tolerance grows with them from
    // 1e-12 to 1e-8.
    const double G = 200.0 / 2.6;
    EXPECT_NEAR(C_SEL(2, 2), 200.0, 1e-12);
    EXPECT_NEAR(C_SEL(4, 4), G, 1e-12);
    EXPECT_NEAR(C_SEL(5, 5), 1e4 * G, 1e-8);
    EXPECT_NEAR(C_SEL(6, 6), 1e4 * G, 1e-8);
    // The material has a mechanical card only, so its expansions are zero. The stresses recomputed
    // with the condensed law are zero too, and the record equals the lamina's own even though this
    // variant rewrites it.
    EXPECT_EQ(MF_SEL, LAM_MF(1));
}
