// The stiffness nucleus against its product tables: every integral array of
// the branch is filled with independent random numbers, so that a product
// reading a wrong array, a wrong subscript, a wrong twin or a wrong
// coefficient shows; the classical-model penalty; the dispatch by family and
// locking option; the rotation to global axes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "matrices/builder_loop.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_orv_integrals.hpp"
#include "support/stop.hpp"

namespace {

#include "stiffness_nucleus_tables.inc"

using MOD_MATH::Mat3;
using zuno::stiffness::Branch;

/// The nucleus of the pass that the program-wide positions describe.
void k_nuc_u() { zuno::K_NUC_U(zuno::builder::visit_at_positions()); }

/// One integral array: raw row-major storage and its shape.
struct Arr {
    // Borrowed pointer into one of the program-wide integral sets. Arr owns nothing, so a write
    // through p changes the array that the nucleus itself reads.
    double* p = nullptr;
    int rows = 0, cols = 0;
};
// The shape is deduced from the matrix type, so no row or column count is typed by hand and a
// resized array carries its new bounds to the range check in table_nucleus.
template <int R, int C>
Arr arr(zuno::FixedMat<R, C>& m) {
    return Arr{m.data(), R, C};
}

/// The arrays a branch may read, by name.
std::map<std::string, Arr> registry(Branch b) {
    using namespace MOD_FEM_INTEGRALS;
    std::map<std::string, Arr> r;
// The key is the member name turned into text, so a token in a product table has to be spelled
// exactly like the member. The sets of one branch share a single map, so a name occurring in two
// of them would keep just the later array.
#define REG(set, name) r[#name] = arr(set.name)
    switch (b) {
    case Branch::BEAM_PLAIN:
    case Branch::BEAM_MITC: {
        auto& x = MOD_ORV_INTEGRALS::SECTION();
        REG(x, F00);
        REG(x, F0X);
        REG(x, F0Z);
        REG(x, FX0);
        REG(x, FZ0);
        REG(x, FXZ);
        REG(x, FZX);
        REG(x, FZZ);
        REG(x, FXX);
        auto& s = ELEM_1D();
        REG(s, N00);
        REG(s, N0Y);
        REG(s, NY0);
        REG(s, NYY);
        REG(s, N00R);
        REG(s, N0YR);
        REG(s, NY0R);
        REG(s, NYYR);
        auto& m = MITC_1D();
        REG(m, N_TP);
        REG(m, NY_TP);
        REG(m, MM00);
        REG(m, MN00);
        REG(m, NM00);
        REG(m, MN0Y);
        REG(m, NMY0);
        break;
    }
    case Branch::PLATE_PLAIN:
    case Branch::PLATE_MITC4:
    case Branch::PLATE_MITC9: {
        auto& x = MOD_ORV_INTEGRALS::THICKNESS();
        REG(x, F00);
        REG(x, F0Z);
        REG(x, FZ0);
        REG(x, FZZ);
        auto& s = ELEM_2D();
        REG(s, N00);
        REG(s, N0Y);
        REG(s, N0X);
        REG(s, NY0);
        REG(s, NX0);
        REG(s, NXY);
        REG(s, NYX);
        REG(s, NYY);
        REG(s, NXX);
        REG(s, N00R);
        REG(s, N0YR);
        REG(s, N0XR);
        REG(s, NY0R);
        REG(s, NX0R);
        REG(s, NXYR);
        REG(s, NYXR);
        REG(s, NYYR);
        REG(s, NXXR);
        auto& m = MITC_2D();
        REG(m, N_TPM1);
        REG(m, N_TPM2);
        REG(m, N_TPM3);
        REG(m, NX_TPM1);
        REG(m, NX_TPM2);
        REG(m, NX_TPM3);
        REG(m, NY_TPM1);
        REG(m, NY_TPM2);
        REG(m, NY_TPM3);
        REG(m, M1M1);
        REG(m, M2M2);
        REG(m, M3M3);
        REG(m, M1M2);
        REG(m, M1M3);
        REG(m, M2M1);
        REG(m, M2M3);
        REG(m, M3M1);
        REG(m, M3M2);
        REG(m, M1N);
        REG(m, M2N);
        REG(m, M3N);
        REG(m, NM1);
        REG(m, NM2);
        REG(m, NM3);
        REG(m, M1NY);
        REG(m, M1NX);
        REG(m, M2NY);
        REG(m, M2NX);
        REG(m, NYM1);
        REG(m, NXM1);
        break;
    }
    case Branch::SOLID_PLAIN:
    case Branch::SOLID_MITC: {
        auto& s = ELEM_3D();
        REG(s, N00);
        REG(s, N0Y);
        REG(s, N0X);
        REG(s, N0Z);
        REG(s, NX0);
        REG(s, NY0);
        REG(s, NZ0);
        REG(s, NXX);
        REG(s, NXY);
        REG(s, NXZ);
        REG(s, NYX);
        REG(s, NYY);
        REG(s, NYZ);
        REG(s, NZX);
        REG(s, NZY);
        REG(s, NZZ);
        REG(s, N00R);
        REG(s, N0YR);
        REG(s, N0XR);
        REG(s, N0ZR);
        REG(s, NX0R);
        REG(s, NY0R);
        REG(s, NZ0R);
        REG(s, NXXR);
        REG(s, NXYR);
        REG(s, NXZR);
        REG(s, NYXR);
        REG(s, NYYR);
        REG(s, NYZR);
        REG(s, NZXR);
        REG(s, NZYR);
        REG(s, NZZR);
        auto& m = MITC_3D();
        REG(m, NX_TPM1);
        REG(m, NZ_TPM1);
        REG(m, NY_TPM2);
        REG(m, NZ_TPM2);
        REG(m, NX_TPM3);
        REG(m, NY_TPM3);
        REG(m, M1NX);
        REG(m, M2NX);
        REG(m, M3NX);
        REG(m, M1NY);
        REG(m, M2NY);
        REG(m, M3NY);
        REG(m, M1NZ);
        REG(m, M2NZ);
        REG(m, M3NZ);
        REG(m, NXM1);
        REG(m, NXM2);
        REG(m, NXM3);
        REG(m, NYM1);
        REG(m, NYM2);
        REG(m, NYM3);
        REG(m, NZM1);
        REG(m, NZM2);
        REG(m, NZM3);
        REG(m, M1M1);
        REG(m, M2M2);
        REG(m, M3M3);
        REG(m, M1M2);
        REG(m, M1M3);
        REG(m, M2M1);
        REG(m, M2M3);
        REG(m, M3M1);
        REG(m, M3M2);
        break;
    }
    case Branch::ZERO: break;
    }
#undef REG
    return r;
}

// One factor of a product: an array and the two letters saying which position of the pass picks
// its row and its column.
struct Factor {
    Arr a;
    char r = 0, c = 0; // subscript letters: I, J, k, l, or T/S for a bare F name
};
// One table line: coefficient C(p,q) times the factors f, added to entry (a,b) of the nucleus. The
// flags k and l tell whether the product is summed over a first and a second tying-point index.
struct Product {
    int a, b, p, q;
    std::vector<Factor> f;
    bool k = false, l = false;
};

// Turns a table into products. A non-empty line holds four integers a, b, p, q and then array
// tokens. The registry entries are copied as pointers, so the products read whatever the arrays
// hold when table_nucleus runs, not when the table is parsed.
std::vector<Product> parse_table(const char* text, const std::map<std::string, Arr>& reg) {
    std::vector<Product> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream ls(line);
        Product pr{};
        ls >> pr.a >> pr.b >> pr.p >> pr.q;
        std::string tok;
        while (ls >> tok) {
            Factor f;
            std::string name = tok;
            const auto colon = tok.find(':');
            if (colon != std::string::npos) {
                name = tok.substr(0, colon);
                f.r = tok[colon + 1];
                f.c = tok[colon + 3];
            } else if (name[0] == 'F') {
                // A bare F name is read at the term pair (TAU, S); other bare names are read at
                // the node pair (I, J).
                f.r = 'T';
                f.c = 'S';
            } else {
                f.r = 'I';
                f.c = 'J';
            }
            const auto it = reg.find(name);
            // EXPECT and not ASSERT, because ASSERT needs a function returning void. The test is
            // marked as failed here, and the next line then skips the factor so that the end
            // iterator is not dereferenced.
            EXPECT_NE(it, reg.end()) << "no array " << name;
            if (it == reg.end()) continue;
            f.a = it->second;
            // One factor carrying the letter is enough to make the whole product a sum over that
            // index, so the flags are gathered over all factors of the line.
            pr.k = pr.k || f.r == 'k' || f.c == 'k';
            pr.l = pr.l || f.r == 'l' || f.c == 'l';
            pr.f.push_back(f);
        }
        out.push_back(pr);
    }
    return out;
}

// One call of the nucleus: the 1-based node pair I, J, the 1-based term pair TAU, S, and the
// number nt of tying points that k and l run over.
struct Pass {
    int I, J, TAU, S, nt;
};

double sub(char c, const Pass& ps, int k, int l) {
    switch (c) {
    case 'I': return ps.I;
    case 'J': return ps.J;
    case 'T': return ps.TAU;
    case 'S': return ps.S;
    case 'k': return k;
    case 'l': return l;
    }
    // An unknown letter gives 0, which lies below the 1-based range and so trips the check in
    // table_nucleus.
    return 0;
}

/// The nucleus in element axes by the table, and the sum of the magnitudes
/// of its products per entry (the scale of the rounding).
void table_nucleus(const std::vector<Product>& t, const Pass& ps, const double (&c)[6][6], Mat3& K, Mat3& scale) {
    K = Mat3{};
    scale = Mat3{};
    for (const Product& pr : t) {
        // A product without k or l is taken once. With nt = 2 a product using k alone gives two
        // terms and one using both gives four; with nt = 0 such products vanish and the plain ones
        // stay.
        const int kn = pr.k ? ps.nt : 1, ln = pr.l ? ps.nt : 1;
        // The coefficient is read from the upper triangle whatever the order of p and q: the pair
        // (6,1) reads c[0][5]. As randomise draws the two triangles independently, a nucleus
        // reading the lower one would disagree.
        const double coef = c[std::min(pr.p, pr.q) - 1][std::max(pr.p, pr.q) - 1];
        for (int k = 1; k <= kn; ++k)
            for (int l = 1; l <= ln; ++l) {
                double v = coef;
                for (const Factor& f : pr.f) {
                    const int r = static_cast<int>(sub(f.r, ps, k, l)), cc = static_cast<int>(sub(f.c, ps, k, l));
                    EXPECT_TRUE(r >= 1 && r <= f.a.rows && cc >= 1 && cc <= f.a.cols);
                    // Row-major storage with 1-based subscripts: row 2, column 3 of an array with
                    // 4 columns is element 1 * 4 + 2 = 6.
                    v *= f.a.p[(r - 1) * f.a.cols + (cc - 1)];
                }
                K(pr.a, pr.b) += v;
                // Random signs let the products cancel, so K may be far smaller than its terms.
                // The sum of magnitudes keeps the tolerance tied to the size of the rounding and
                // not to the cancelled result.
                scale(pr.a, pr.b) += std::fabs(v);
            }
    }
}

// Product A B C of the turns about x, y and z by the angles a, b and c. Three non-zero angles give
// a frame without zero entries to hide a wrong rotation. The sums below use += and so rely on a
// new Mat3 being zero.
Mat3 rotation(double a, double b, double c) {
    const Mat3 A = MOD_MATH::ROTATION_MAT(a, MOD_MATH::Vec3{{1.0, 0.0, 0.0}});
    const Mat3 B = MOD_MATH::ROTATION_MAT(b, MOD_MATH::Vec3{{0.0, 1.0, 0.0}});
    const Mat3 C = MOD_MATH::ROTATION_MAT(c, MOD_MATH::Vec3{{0.0, 0.0, 1.0}});
    Mat3 AB, R;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k) AB(i, j) += A(i, k) * B(k, j);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k) R(i, j) += AB(i, k) * C(k, j);
    return R;
}

// The nucleus takes its input from program-wide tables, so the fixture clears them both before and
// after a test. Tests that loop over several cases call reset themselves, since the constructor
// runs once per test and not once per case.
class Nucleus : public ::testing::Test {
protected:
    Nucleus() { reset(); }
    ~Nucleus() override { reset(); }
    static void reset() {
        MOD_DATA::reset_model_tables();
        MOD_DATA::reset_elements();
        MOD_DATA::reset_materials();
        MOD_DATA::reset_builders();
        MOD_FEM_INTEGRALS::reset();
        MOD_ORV_INTEGRALS::reset();
        MOD_MANAGEMENT::reset();
    }
    /// One element of `type` with nn nodes of the given kind and order value,
    /// frame R; IE = 1.
    static void element(int type, int nn, const Mat3& R, int kind = 2, double order = 1.0) {
        using namespace MOD_DATA;
        N_ELEM = 1;
        CONNECTIVITY.allocate(1, 30);
        CONNECTIVITY(1, 1) = type;
        N_NODES = nn;
        STRUCT_NODES.allocate(nn, 6);
        ELEM_INFO.allocate(1);
        auto& e = ELEM_INFO(1);
        e.N_NODES_ELE = nn;
        e.ROT_GLB = R;
        e.NODE.allocate(nn);
        for (int k = 1; k <= nn; ++k) {
            // Column 1 holds the type and the nodes start at column 3. The largest element used
            // here, with 27 nodes, ends at column 29 of the 30 allocated.
            CONNECTIVITY(1, 2 + k) = k;
            STRUCT_NODES(k, 1) = k;
            STRUCT_NODES(k, 5) = kind;
            STRUCT_NODES(k, 6) = order;
            // The kind is stored twice, in STRUCT_NODES and in the element's own node record. The
            // penalty test later switches the record alone.
            e.NODE(k).KIND = kind;
        }
        IE = 1;
    }
    /// Every registered array and the upper and lower triangles of C_SEL
    /// filled with independent random numbers.
    void randomise(const std::map<std::string, Arr>& reg, double (&c)[6][6]) {
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        // The map is walked in name order, so with the fixed seed the values do not depend on the
        // order of the REG lines.
        for (const auto& [name, a] : reg)
            for (int i = 0; i < a.rows * a.cols; ++i) a.p[i] = u(rng_);
        for (int p = 1; p <= 6; ++p)
            for (int q = 1; q <= 6; ++q) {
                MOD_DATA::C_SEL(p, q) = u(rng_);
                // A 0-based copy of C_SEL for the reference side. It is a snapshot: later writes
                // to C_SEL, such as those of the single-coefficient cases, do not reach it.
                c[p - 1][q - 1] = MOD_DATA::C_SEL(p, q);
            }
    }
    // Fixed seed: googletest builds a new fixture for every test, so each test starts from the
    // same sequence and a failure can be repeated.
    std::mt19937 rng_{12345};
};

// Input of one case and the branch it must select. Nodes and terms are the upper limits for the
// drawn positions I, J and TAU, S; ntying is the value written to N_TYING.
struct BranchCase {
    const char* name;
    int type;
    const char* lock;
    Branch branch;
    const char* table;
    int nodes;
    int terms;
    int ntying;
};

// Covers the seven non-zero branches. SELI, REDI and NONE all lead to the plain branch of their
// family, and the options are spelled in capitals, in small letters or with a leading capital to
// show that these forms are accepted.
const BranchCase kCases[] = {
    {"B4 NONE", 103, "NONE", Branch::BEAM_PLAIN, kBEAMPLAIN, 4, 231, 0},
    {"B2 SELI", 101, "Seli", Branch::BEAM_PLAIN, kBEAMPLAIN, 2, 231, 0},
    {"B3 MITC", 102, "MITC", Branch::BEAM_MITC, kBEAMMITC, 3, 231, 2},
    {"B4 MITC", 103, "mitc", Branch::BEAM_MITC, kBEAMMITC, 4, 231, 3},
    {"Q9 REDI", 202, "redi", Branch::PLATE_PLAIN, kPLATEPLAIN, 9, 20, 0},
    {"Q16 NONE", 203, "None", Branch::PLATE_PLAIN, kPLATEPLAIN, 16, 20, 0},
    {"Q4 MITC", 201, "MITC", Branch::PLATE_MITC4, kPLATEMITC4, 4, 20, 2},
    {"Q9 MITC", 202, "Mitc", Branch::PLATE_MITC9, kPLATEMITC9, 9, 20, 6},
    {"H27 SELI", 303, "SELI", Branch::SOLID_PLAIN, kSOLIDPLAIN, 27, 1, 0},
    {"H8 MITC", 301, "MITC", Branch::SOLID_MITC, kSOLIDMITC, 8, 1, 1},
    {"H20 MITC", 302, "MITC", Branch::SOLID_MITC, kSOLIDMITC, 20, 1, 8},
};

void set_lock(int type, const char* lock) {
    // The two families not under test get an option that is none of the known ones, so a branch
    // choice consulting the wrong family's option would not find the expected value.
    MOD_MANAGEMENT::LOCK_1D = MOD_MANAGEMENT::LOCK_2D = MOD_MANAGEMENT::LOCK_3D = "XXXX";
    if (type < 200) MOD_MANAGEMENT::LOCK_1D = lock;
    else if (type < 300) MOD_MANAGEMENT::LOCK_2D = lock;
    else MOD_MANAGEMENT::LOCK_3D = lock;
}

} // namespace

TEST_F(Nucleus, EveryBranchMatchesItsProductTableUnderRandomIntegrals) {
    for (const BranchCase& bc : kCases) {
        SCOPED_TRACE(bc.name);
        // Clears the tables of the previous case; the random generator is not reset and runs on,
        // so the cases get different numbers.
        reset();
        const Mat3 R = rotation(0.3, -1.1, 2.0);
        element(bc.type, bc.nodes, R);
        set_lock(bc.type, bc.lock);
        ASSERT_EQ(zuno::stiffness::branch_of(bc.type), bc.branch);
        const auto reg = registry(bc.branch);
        double c[6][6];
        randomise(reg, c);
        MOD_FEM_INTEGRALS::N_TYING = bc.ntying;
        const std::vector<Product> table = parse_table(bc.table, reg);
        // Stops before any comparison when the table did not yield its full 81 products, so a
        // truncated table is reported as such and not as many wrong entries.
        ASSERT_EQ(table.size(), 81u);
        std::uniform_int_distribution<int> node(1, bc.nodes), term(1, bc.terms);
        for (int pass = 0; pass < 12; ++pass) {
            // Braced initialisers are evaluated left to right, so the draws go to I, J, TAU and S
            // in that fixed order. With round brackets the order would be up to the compiler.
            const Pass ps{node(rng_), node(rng_), term(rng_), term(rng_), bc.ntying};
            MOD_DATA::I = ps.I;
            MOD_DATA::J = ps.J;
            MOD_DATA::TAU = ps.TAU;
            MOD_DATA::S = ps.S;
            k_nuc_u();
            Mat3 K, scale;
            table_nucleus(table, ps, c, K, scale);
            // The table works in element axes while the nucleus returns global axes, so the
            // reference is rotated by the same frame before the comparison.
            const Mat3 KR = MOD_MATH::NUC_ROT(K, R);
            // The rotation mixes all nine entries, so the rounding of a large entry can appear in
            // a small one. The largest scale therefore serves for all of them.
            double tol = 0.0;
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) tol = std::max(tol, scale(a, b));
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b)
                    EXPECT_NEAR(MOD_DATA::K_UU(a, b), KR(a, b), 1e-13 * tol)
                        << "entry " << a << b << " I " << ps.I << " J " << ps.J << " TAU " << ps.TAU << " S " << ps.S;
        }
    }
}

TEST_F(Nucleus, NoTyingPointLeavesThePlainProductsOfMitcBranches) {
    // Beam, four-node plate and solid under MITC with N_TYING = 0: only the
    // products of two plainly taken strains remain.
    for (const BranchCase& bc : kCases) {
        if (bc.ntying == 0) continue;
        SCOPED_TRACE(bc.name);
        reset();
        element(bc.type, bc.nodes, Mat3::identity());
        set_lock(bc.type, bc.lock);
        const auto reg = registry(bc.branch);
        double c[6][6];
        randomise(reg, c);
        MOD_FEM_INTEGRALS::N_TYING = 0;
        std::vector<Product> table = parse_table(bc.table, reg);
        // Drops the products summed over a tying index. With no tying points table_nucleus would
        // skip them anyway; removing them states the expected remainder outright.
        std::erase_if(table, [](const Product& p) { return p.k || p.l; });
        MOD_DATA::I = 1;
        MOD_DATA::J = bc.nodes;
        MOD_DATA::TAU = 1;
        MOD_DATA::S = bc.terms;
        k_nuc_u();
        Mat3 K, scale;
        table_nucleus(table, Pass{1, bc.nodes, 1, bc.terms, 0}, c, K, scale);
        // An entry left without products has scale 0; the added 1 keeps its tolerance above zero.
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) EXPECT_NEAR(MOD_DATA::K_UU(a, b), K(a, b), 1e-13 * (1 + scale(a, b)));
    }
}

TEST_F(Nucleus, NodeNucleiAreThePairNucleiToTheBit) {
    // The builder forms the coefficient matrices of all the pairs of node I at
    // once, entry by entry; each must be the pair-by-pair sum of the products
    // to the last bit (signed zeros too), plain, reduced and interpolated.
    for (const BranchCase& bc : kCases) {
        SCOPED_TRACE(bc.name);
        reset();
        element(bc.type, bc.nodes, rotation(0.3, -1.1, 2.0));
        set_lock(bc.type, bc.lock);
        const auto reg = registry(bc.branch);
        double c[6][6];
        randomise(reg, c);
        // Puts a negative zero into every seventh value, so that sums started or ordered
        // differently can end in a zero of the other sign.
        for (const auto& [name, a] : reg)
            for (int i = 0; i < a.rows * a.cols; i += 7) a.p[i] = -0.0;
        MOD_FEM_INTEGRALS::N_TYING = bc.ntying;
        const zuno::builder::Visit v = zuno::builder::visit_at_positions();
        zuno::stiffness::ElementSources src;
        zuno::stiffness::element_sources(bc.branch, v.sets, bc.nodes, src);
        const int slots = zuno::stiffness::expansion_slots(bc.branch);
        // Node J, slot f lies at (J - 1) * slots + f. With 3 slots, node 2 and slot 1 give index
        // 4. The buffer is used again for each node I.
        std::vector<Mat3> G(static_cast<std::size_t>(bc.nodes * slots));
        for (int I = 1; I <= bc.nodes; ++I) {
            zuno::stiffness::node_nuclei(src, I, c, G.data());
            for (int J = 1; J <= bc.nodes; ++J) {
                std::vector<double> ef;
                zuno::stiffness::pair_element_factors(bc.branch, v.sets, I, J, ef);
                zuno::stiffness::PairNucleus pn;
                zuno::stiffness::pair_nucleus(bc.branch, ef.data(), c, Mat3::identity(), pn);
                for (int f = 0; f < slots; ++f)
                    EXPECT_EQ(std::memcmp(&G[static_cast<std::size_t>((J - 1) * slots + f)],
                                          &pn.G[static_cast<std::size_t>(f)], sizeof(Mat3)),
                              0)
                        << "pair " << I << ", " << J << ", slot " << f;
            }
        }
    }
}

TEST_F(Nucleus, SingleCoefficientCases) {
    using namespace MOD_DATA;
    using namespace MOD_FEM_INTEGRALS;
    // Leaves one independent coefficient in C_SEL. The arrays hold values between -1 and 1, so a
    // read of the 99 below the diagonal would throw an entry far off.
    auto only = [](int p, int q, double v) {
        C_SEL.fill(0.0);
        C_SEL(p, q) = v;
        if (p != q) C_SEL(q, p) = 99.0; // the lower triangle is never read
    };
    auto run = [](int i, int j, int tau, int s) {
        I = i;
        J = j;
        TAU = tau;
        S = s;
        k_nuc_u();
    };
    double c[6][6];
    // Beam, only C(6,6) = G: four entries from the reduced twins.
    element(101, 2, Mat3::identity());
    set_lock(101, "SELI");
    // Has to come before only, because randomise also overwrites C_SEL. The copy in c is not used
    // in this test.
    randomise(registry(Branch::BEAM_PLAIN), c);
    only(6, 6, 3.0);
    run(1, 2, 4, 7);
    const auto& x = MOD_ORV_INTEGRALS::SECTION();
    const auto& e1 = ELEM_1D();
    EXPECT_DOUBLE_EQ(K_UU(1, 1), 3.0 * x.F00(4, 7) * e1.NYYR(1, 2));
    // The column of an entry goes with TAU and I, the row with S and J. In (1,2) the column
    // component 2 is differentiated along x, giving FX0, and the row component 1 along y, giving
    // N0YR.
    EXPECT_DOUBLE_EQ(K_UU(1, 2), 3.0 * x.FX0(4, 7) * e1.N0YR(1, 2));
    EXPECT_DOUBLE_EQ(K_UU(2, 1), 3.0 * x.F0X(4, 7) * e1.NY0R(1, 2));
    EXPECT_DOUBLE_EQ(K_UU(2, 2), 3.0 * x.FXX(4, 7) * e1.N00R(1, 2));
    EXPECT_EQ(K_UU(1, 3), 0.0);
    EXPECT_EQ(K_UU(2, 3), 0.0);
    EXPECT_EQ(K_UU(3, 1), 0.0);
    EXPECT_EQ(K_UU(3, 2), 0.0);
    EXPECT_EQ(K_UU(3, 3), 0.0);
    // Beam, only C(1,6) = c: (1,2) and (2,1) differ through N00R - N00.
    only(1, 6, 2.0);
    // Equal nodes and equal terms make both entries use the same FXX value and the same node
    // position, so the reduced twin is the one thing that separates them. It appears where the
    // shear strain sits on the column side.
    run(2, 2, 5, 5);
    EXPECT_DOUBLE_EQ(K_UU(1, 2), 2.0 * x.FXX(5, 5) * e1.N00R(2, 2));
    EXPECT_DOUBLE_EQ(K_UU(2, 1), 2.0 * x.FXX(5, 5) * e1.N00(2, 2));
    // A sum of two products may be rounded differently or cancel, so a fixed tolerance replaces
    // the comparison to a few last digits used for single products.
    EXPECT_NEAR(K_UU(1, 1), 2.0 * (x.FX0(5, 5) * e1.N0Y(2, 2) + x.F0X(5, 5) * e1.NY0R(2, 2)), 1e-14);
    // Beam MITC, only C(2,2) = E: the axial entry alone.
    reset();
    element(103, 4, Mat3::identity());
    set_lock(103, "MITC");
    randomise(registry(Branch::BEAM_MITC), c);
    N_TYING = 3;
    only(2, 2, 5.0);
    run(3, 1, 2, 9);
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b)
            if (a != 2 || b != 2) {
                // Exact zero is expected, as all products of these entries carry a zero
                // coefficient.
                EXPECT_EQ(K_UU(a, b), 0.0) << a << b;
            }
    // The axial strain is taken plainly even with three tying points set, so the result uses NYY
    // and no interpolated array.
    EXPECT_DOUBLE_EQ(K_UU(2, 2), 5.0 * MOD_ORV_INTEGRALS::SECTION().F00(2, 9) * ELEM_1D().NYY(3, 1));
    // Plate, only C(4,4) = G; only C(3,4) = c.
    reset();
    element(201, 4, Mat3::identity());
    set_lock(201, "REDI");
    randomise(registry(Branch::PLATE_PLAIN), c);
    const auto& t = MOD_ORV_INTEGRALS::THICKNESS();
    const auto& e2 = ELEM_2D();
    only(4, 4, 2.0);
    run(2, 3, 1, 2);
    EXPECT_DOUBLE_EQ(K_UU(1, 1), 2.0 * t.FZZ(1, 2) * e2.N00R(2, 3));
    EXPECT_DOUBLE_EQ(K_UU(1, 3), 2.0 * t.F0Z(1, 2) * e2.NX0R(2, 3));
    EXPECT_DOUBLE_EQ(K_UU(3, 1), 2.0 * t.FZ0(1, 2) * e2.N0XR(2, 3));
    EXPECT_DOUBLE_EQ(K_UU(3, 3), 2.0 * t.F00(1, 2) * e2.NXXR(2, 3));
    EXPECT_EQ(K_UU(2, 2), 0.0);
    only(3, 4, 1.5);
    run(2, 3, 1, 2);
    // Same rule as for the beam: in (1,3) the column belongs to the normal strain and takes N00,
    // in (3,1) it belongs to the shear strain and takes N00R.
    EXPECT_DOUBLE_EQ(K_UU(1, 3), 1.5 * t.FZZ(1, 2) * e2.N00(2, 3));
    EXPECT_DOUBLE_EQ(K_UU(3, 1), 1.5 * t.FZZ(1, 2) * e2.N00R(2, 3));
    EXPECT_NEAR(K_UU(3, 3), 1.5 * (t.FZ0(1, 2) * e2.N0X(2, 3) + t.F0Z(1, 2) * e2.NX0R(2, 3)), 1e-14);
    // Nine-node plate under MITC, only C(3,3): the single plain product.
    reset();
    element(202, 9, Mat3::identity());
    set_lock(202, "MITC");
    randomise(registry(Branch::PLATE_MITC9), c);
    N_TYING = 6;
    only(3, 3, 4.0);
    run(7, 2, 3, 3);
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b)
            if (a != 3 || b != 3) {
                EXPECT_EQ(K_UU(a, b), 0.0) << a << b;
            }
    EXPECT_DOUBLE_EQ(K_UU(3, 3), 4.0 * MOD_ORV_INTEGRALS::THICKNESS().FZZ(3, 3) * ELEM_2D().N00(7, 2));
    // Solid, isotropic: the listed closed forms.
    reset();
    element(301, 8, Mat3::identity());
    set_lock(301, "SELI");
    randomise(registry(Branch::SOLID_PLAIN), c);
    C_SEL.fill(0.0);
    // The constants fit an isotropic material: with 3 off the diagonal and a shear modulus of 2,
    // the diagonal is 3 + 2 * 2 = 7. The lower triangle stays at zero.
    C_SEL(1, 1) = C_SEL(2, 2) = C_SEL(3, 3) = 7.0;
    C_SEL(1, 2) = C_SEL(1, 3) = C_SEL(2, 3) = 3.0;
    C_SEL(4, 4) = C_SEL(5, 5) = C_SEL(6, 6) = 2.0;
    run(4, 6, 1, 1);
    const auto& e3 = ELEM_3D();
    EXPECT_NEAR(K_UU(1, 1), 7.0 * e3.NXX(4, 6) + 2.0 * e3.NZZR(4, 6) + 2.0 * e3.NYYR(4, 6), 1e-14);
    EXPECT_NEAR(K_UU(1, 2), 3.0 * e3.NYX(4, 6) + 2.0 * e3.NXYR(4, 6), 1e-14);
    EXPECT_NEAR(K_UU(2, 1), 3.0 * e3.NXY(4, 6) + 2.0 * e3.NYXR(4, 6), 1e-14);
    EXPECT_NEAR(K_UU(1, 3), 3.0 * e3.NZX(4, 6) + 2.0 * e3.NXZR(4, 6), 1e-14);
    EXPECT_NEAR(K_UU(3, 3), 7.0 * e3.NZZ(4, 6) + 2.0 * e3.NXXR(4, 6) + 2.0 * e3.NYYR(4, 6), 1e-14);
}

TEST_F(Nucleus, ZeroBranchesAndRotation) {
    using namespace MOD_DATA;
    double c[6][6];
    // Plates of types 203 to 205 under MITC, an unknown option, a type outside
    // the families: zero nucleus.
    for (int type : {203, 204, 205}) {
        reset();
        element(type, 4, Mat3::identity());
        set_lock(type, "MITC");
        // Fills the plain plate arrays and C_SEL, so that the zero nucleus comes from the branch
        // and not from empty input.
        randomise(registry(Branch::PLATE_PLAIN), c);
        EXPECT_EQ(zuno::stiffness::branch_of(type), Branch::ZERO);
        I = J = TAU = S = 1;
        k_nuc_u();
        EXPECT_EQ(K_UU, Mat3{}) << type;
    }
    reset();
    element(103, 4, Mat3::identity());
    // Mixed capitals beyond a leading one are not recognised, unlike None or none of the known
    // spellings in kCases, and lead to a zero nucleus.
    set_lock(103, "NoNe");
    randomise(registry(Branch::BEAM_PLAIN), c);
    I = J = TAU = S = 1;
    k_nuc_u();
    EXPECT_EQ(K_UU, Mat3{});
    EXPECT_EQ(zuno::stiffness::branch_of(401), Branch::ZERO);
    // A solid's nucleus does not depend on the term pair; with the identity
    // frame the rotation changes nothing.
    reset();
    element(303, 27, Mat3::identity());
    set_lock(303, "NONE");
    randomise(registry(Branch::SOLID_PLAIN), c);
    I = 5;
    J = 17;
    TAU = S = 1;
    k_nuc_u();
    // A copy, since the next call overwrites K_UU.
    const Mat3 K1 = K_UU;
    TAU = 3;
    S = 9;
    k_nuc_u();
    EXPECT_EQ(K_UU, K1);
}

TEST_F(Nucleus, ClassicalModelPenalty) {
    using namespace MOD_DATA;
    double c[6][6];
    // One position of the nucleus and its expected treatment. Among these cases a tie needs kind 1
    // and an order value of 0 or below; it then holds for terms 2 and 3 of a beam and for term 2
    // of a plate.
    struct Case {
        int type;
        int kind;
        double order;
        int i, j, tau, s;
        bool x_and_z;   // beams: x and z; plates: z only
        bool penalised; // the node's own block of a tied term
        bool row_tied, col_tied;
    };
    const Case cases[] = {
        {103, 1, -1.0, 2, 2, 2, 2, true, true, true, true},    {103, 1, 0.0, 3, 3, 3, 3, true, true, true, true},
        {103, 1, 0.0, 3, 3, 1, 1, true, false, false, false},  {103, 1, 0.0, 3, 3, 4, 4, true, false, false, false},
        {103, 1, 0.0, 3, 3, 2, 3, true, false, true, true},    {103, 1, 0.0, 2, 3, 2, 2, true, false, true, true},
        {103, 1, 0.0, 2, 3, 1, 3, true, false, true, false},   {103, 1, 0.0, 2, 3, 3, 1, true, false, false, true},
        {103, 1, 1.0, 2, 2, 2, 2, true, false, false, false},  {103, 2, 0.0, 2, 2, 2, 2, true, false, false, false},
        {202, 1, -1.0, 4, 4, 2, 2, false, true, true, true},   {202, 1, 0.0, 4, 4, 1, 1, false, false, false, false},
        {202, 1, 0.0, 4, 4, 3, 3, false, false, false, false}, {202, 1, 2.0, 4, 4, 2, 2, false, false, false, false},
        {202, 1, 0.0, 4, 5, 1, 2, false, false, true, false},
    };
    // Frames: columns the local axes in global components. Along the global
    // axes the penalty holds the tied components; a beam axis or a plate
    // normal off them leaves the tied components out of the element.
    Mat3 along_x; // a beam along +x: x' = -y, y' = x, z' = z
    along_x(2, 1) = -1.0;
    along_x(1, 2) = 1.0;
    along_x(3, 3) = 1.0;
    struct Frame {
        Mat3 R;
        // Whether the beam axis y', or the plate normal z', lies on a global axis. A turn about z
        // alone moves the beam axis but keeps the normal; a turn about y does the reverse.
        bool beam_axes, plate_axes;
    };
    const Frame frames[] = {{along_x, true, true},
                            {rotation(0.0, 0.0, 0.7), false, true},
                            {rotation(0.0, 0.7, 0.0), true, false},
                            {rotation(0.3, 0.2, 0.7), false, false}};
    for (const Case& cs : cases)
        for (const Frame& fr : frames) {
            // Packs the case into one number for the failure message: type 103 with TAU = 2 and S
            // = 3 shows as 103023.
            SCOPED_TRACE(cs.type * 1000 + cs.tau * 10 + cs.s);
            reset();
            const int nn = cs.type == 103 ? 4 : 9;
            element(cs.type, nn, fr.R, cs.kind, cs.order);
            set_lock(cs.type, "NONE");
            randomise(registry(cs.type == 103 ? Branch::BEAM_PLAIN : Branch::PLATE_PLAIN), c);
            I = cs.i;
            J = cs.j;
            TAU = cs.tau;
            S = cs.s;
            // The branch value in element axes: the nucleus of Lagrange nodes
            // with the identity frame.
            ELEM_INFO(1).ROT_GLB = Mat3::identity();
            // Kind 2 switches the penalty off. The random arrays stay untouched through the three
            // calls of k_nuc_u, so their results differ by node kind and frame alone. The real
            // kind is put back after the branch value is saved.
            ELEM_INFO(1).NODE(cs.i).KIND = 2;
            ELEM_INFO(1).NODE(cs.j).KIND = 2;
            k_nuc_u();
            const Mat3 branch = K_UU;
            ELEM_INFO(1).NODE(cs.i).KIND = cs.kind;
            ELEM_INFO(1).NODE(cs.j).KIND = cs.kind;
            Mat3 expect = branch;
            const auto tied = [&](int axis) { return axis == 3 || (cs.x_and_z && axis == 1); };
            // Along the axes the identity frame gives the penalised branch value as it is.
            ELEM_INFO(1).ROT_GLB = Mat3::identity();
            if (cs.penalised)
                for (int a = 1; a <= 3; ++a)
                    if (tied(a)) expect(a, a) = zuno::CLASSICAL_PENALTY;
            k_nuc_u();
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) EXPECT_EQ(K_UU(a, b), expect(a, b)) << a << b;
            // Turned: along the axes the penalised nucleus is rotated as a
            // whole; off them the tied rows and columns are cleared and the
            // node's own tied diagonal takes the largest diagonal entry.
            ELEM_INFO(1).ROT_GLB = fr.R;
            if (!(cs.type == 103 ? fr.beam_axes : fr.plate_axes)) {
                // Starts again from the branch value, because expect may already hold the penalty
                // from the check along the axes.
                expect = branch;
                double scale = 0.0;
                for (int a = 1; a <= 3; ++a) scale = std::max(scale, std::fabs(branch(a, a)));
                for (int a = 1; a <= 3; ++a)
                    for (int b = 1; b <= 3; ++b) {
                        if ((cs.row_tied && tied(a)) || (cs.col_tied && tied(b))) expect(a, b) = 0.0;
                        // Runs after the clearing, so the diagonal is set last. For a beam's own
                        // block with term 2, rows and columns 1 and 3 become zero, (1,1) and (3,3)
                        // take the scale, and (2,2) keeps its branch value.
                        if (cs.penalised && a == b && tied(a)) expect(a, b) = scale;
                    }
            }
            k_nuc_u();
            const Mat3 KR = MOD_MATH::NUC_ROT(expect, fr.R);
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b)
                    EXPECT_NEAR(K_UU(a, b), KR(a, b), 1e-12 * (1.0 + std::fabs(KR(a, b)))) << a << b;
        }
}
