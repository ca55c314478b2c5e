// The stiffness and mass builds on several threads: the same matrices to the
// bit, the same console and report lines as on one thread for every family,
// expansion and locking option, and a failure inside the build stops with
// the one-thread run's texts, written once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "mass_fixture.hpp"
#include "struct/beam_joints.hpp"
#include "support/stop.hpp"

using stiff::Model;

namespace {

/// Threads of the threaded element loops for the life of the object.
class BuildThreads {
public:
    explicit BuildThreads(int n) { zuno::builder::set_build_threads(n); }
    ~BuildThreads() { zuno::builder::set_build_threads(0); }
    BuildThreads(const BuildThreads&) = delete;
    BuildThreads& operator=(const BuildThreads&) = delete;
};

/// The arrays of a named matrix, values as their bit patterns.
struct Bits {
    std::vector<int32_t> row_p, col;
    std::vector<uint64_t> val;
    bool operator==(const Bits&) const = default;
};

Bits bits(const MOD_MATRICES::CRS_MATRIX& A) {
    Bits b;
    b.row_p.assign(A.ROW_P.data(), A.ROW_P.data() + A.NR + 1);
    b.col.assign(A.COL.data(), A.COL.data() + A.NZ);
    b.val.resize(static_cast<std::size_t>(A.NZ));
    std::memcpy(b.val.data(), A.VAL.data(), b.val.size() * sizeof(double));
    return b;
}

/// What one build of a model gives.
struct Outcome {
    Bits k, m;
    std::string console;
    std::vector<std::string> report;
};

/// One model of the table: a family, its element type, Taylor or Lagrange
/// nodes (or classical Taylor nodes), a locking option.
struct Case {
    int type;
    const char* lock;
    enum Nodes { TAYLOR, LAGRANGE, CLASSICAL, CLASSICAL_CORNER, TAYLOR_CORNER, LAGRANGE_CORNER } nodes;
    int side = 0;        ///< solids: a block of side^3 elements in place of 3 x 2 x 2
    bool curved = false; ///< plates: bent onto a cylinder (their nodes get fibres)
};

std::string name(const Case& c) {
    const char* n[] = {"Taylor", "Lagrange", "classical", "classical corner", "Taylor corner", "Lagrange corner"};
    return std::to_string(c.type) + " " + c.lock + " " + n[c.nodes] +
           (c.side > 0 ? " block of side " + std::to_string(c.side) : "") + (c.curved ? " on a cylinder" : "");
}

/// A distorted mesh of several elements (enough for pieces on every thread).
void mesh(Model& m, const Case& c) {
    const bool lag = c.nodes == Case::LAGRANGE || c.nodes == Case::LAGRANGE_CORNER;
    if (c.type < 200) {
        const double s = 1.0 / std::sqrt(3.0);
        const int32_t exp = lag ? m.expansion(stiff::square_section(201, 2, 0.1)) : m.square_q4(0.1);
        const bool classical = c.nodes == Case::CLASSICAL || c.nodes == Case::CLASSICAL_CORNER;
        const double order = classical ? -1.0 : 2.0;
        stiff::beam_line(m, c.type, 9, {0.1, 0.2, 0.3}, {s, s, s}, 1.0, {0, 0, 1}, exp, lag ? 2 : 1, order);
        // A second member from the end of the first, in another frame: the
        // joint ties its section's rigid motion to the first's, after the
        // elements, the same on every thread count.
        if (c.nodes == Case::CLASSICAL_CORNER || c.nodes == Case::TAYLOR_CORNER || c.nodes == Case::LAGRANGE_CORNER)
            stiff::beam_line(m, c.type, 9, {0.1 + s, 0.2 + s, 0.3 + s}, {0.6, -0.8, 0.0}, 1.0, {0, 0, 1}, exp,
                             lag ? 2 : 1, order);
    } else if (c.type < 300) {
        const int32_t exp = lag ? m.expansion(stiff::thickness_layers(101, 2, 0.1)) : m.thickness_b2(0.05);
        const double order = c.nodes == Case::CLASSICAL ? -1.0 : 3.0;
        const bool curved = c.curved;
        stiff::plate_grid(m, c.type, 4, 3, 1.0, 0.5, exp, lag ? 2 : 1, order, [curved](const stiff::P3& p) {
            const stiff::P3 q{p[0] + 0.05 * p[1], p[1] + 0.04 * p[0] * p[0], 0.0};
            if (!curved) return q;
            return stiff::P3{std::sin(q[0]), q[1], 1.0 - std::cos(q[0])}; // onto a cylinder of radius 1
        });
    } else {
        const int nx = c.side > 0 ? c.side : 3, ny = c.side > 0 ? c.side : 2, nz = c.side > 0 ? c.side : 2;
        stiff::hex_block(m, c.type, nx, ny, nz, [](const stiff::P3& p) {
            return stiff::P3{p[0] + 0.08 * p[1] * p[2], p[1] + 0.06 * p[0] * p[0], p[2] + 0.07 * p[0] * p[1]};
        });
    }
}

Outcome build(const Case& c, int threads) {
    BuildThreads t(threads);
    mass::Run run;
    mass::Run::locks(c.lock, c.lock, c.lock);
    Model m;
    mesh(m, c);
    m.commit();
    stiff::orthotropic({150.0, 10.0, 12.0, 0.02, 0.3, 0.25, 5.0, 6.0, 4.0}, 30.0, 20.0);
    mass::density(7.5);
    stiff::prepare();
    const bool corner =
        c.nodes == Case::CLASSICAL_CORNER || c.nodes == Case::TAYLOR_CORNER || c.nodes == Case::LAGRANGE_CORNER;
    EXPECT_EQ(BEAM_JOINTS::JOINTS.size(), corner ? 1u : 0u);
    Outcome o;
    o.console = stiff::build_k() + mass::build_m();
    o.k = bits(MOD_MATRICES::K_MAT);
    o.m = bits(MOD_MATRICES::M_MAT);
    o.report = run.report_lines();
    return o;
}

std::vector<Case> every_family_and_option() {
    std::vector<Case> cases;
    for (int t : {101, 102, 103, 201, 202})
        for (const char* l : {"NONE", "REDI", "SELI", "MITC"})
            for (Case::Nodes n : {Case::TAYLOR, Case::LAGRANGE}) cases.push_back({t, l, n});
    for (const char* l : {"NONE", "REDI", "SELI"}) cases.push_back({203, l, Case::TAYLOR});
    for (int t : {201, 202})
        for (const char* l : {"NONE", "MITC"})
            for (Case::Nodes n : {Case::TAYLOR, Case::LAGRANGE}) cases.push_back({t, l, n, 0, true});
    for (int t : {101, 201}) cases.push_back({t, "NONE", Case::CLASSICAL});
    cases.push_back({202, "MITC", Case::CLASSICAL, 0, true});
    cases.push_back({103, "SELI", Case::CLASSICAL_CORNER});
    cases.push_back({103, "NONE", Case::TAYLOR_CORNER});
    cases.push_back({102, "REDI", Case::LAGRANGE_CORNER});
    for (int t : {301, 302, 303})
        for (const char* l : {"NONE", "REDI", "SELI", "MITC"}) cases.push_back({t, l, Case::TAYLOR});
    // 6 x 6 x 6 solids: on two and three threads the first wave's pieces of
    // sixteen elements leave elements for a second wave, visited while the
    // first is handed over to the row store.
    for (int t : {301, 303}) cases.push_back({t, "NONE", Case::TAYLOR, 6});
    return cases;
}

} // namespace

TEST(ThreadedBuild, StiffnessAndMassAreTheSameBitsOnEveryThreadCount) {
    for (const Case& c : every_family_and_option()) {
        SCOPED_TRACE(name(c));
        const Outcome one = build(c, 1);
        ASSERT_GT(one.k.val.size(), 0u);
        ASSERT_GT(one.m.val.size(), 0u);
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const Outcome many = build(c, threads);
            EXPECT_TRUE(many.k == one.k);
            EXPECT_TRUE(many.m == one.m);
            EXPECT_EQ(many.console, one.console);
            EXPECT_EQ(many.report, one.report);
        }
    }
}

TEST(ThreadedBuild, ALagrangeMemberCutWithinItsElementsIsTheSameBits) {
    // Two B4 elements over a section of 3 x 3 nine-node cells: with pieces
    // of a few thousand entries each element's visits go over many pieces
    // and waves, cut between its node pairs and section cells; the stiffness
    // and the mass are those of one thread to the bit.
    auto member = [](Model& m) {
        stiff::beam_line(m, 103, 2, {0.1, 0.2, 0.3}, {0.6, 0.8, 0.0}, 1.0, {0, 0, 1},
                         m.expansion(stiff::square_section(202, 3, 0.1)), 2, 2);
    };
    auto run_build = [&](int threads, std::size_t piece_entries, bool check_cut) {
        BuildThreads t(threads);
        zuno::builder::set_piece_entries(piece_entries);
        mass::Run run;
        Model m;
        member(m);
        m.commit();
        stiff::orthotropic({150.0, 10.0, 12.0, 0.02, 0.3, 0.25, 5.0, 6.0, 4.0}, 30.0, 20.0);
        mass::density(7.5);
        stiff::prepare();
        if (check_cut) {
            // The first wave's layout begins or ends pieces within an element.
            namespace b = zuno::builder;
            const b::ElementWeights w = b::ElementWeights::of(b::Plan{}, {});
            b::Waves waves(threads, w);
            int cut = 0;
            for (const b::Piece& p : waves.next_wave(b::Place{})) cut += p.from > 0 || p.to >= 0;
            EXPECT_GT(cut, 0);
        }
        Outcome o;
        o.console = stiff::build_k() + mass::build_m();
        o.k = bits(MOD_MATRICES::K_MAT);
        o.m = bits(MOD_MATRICES::M_MAT);
        zuno::builder::set_piece_entries(0);
        return o;
    };
    const Outcome one = run_build(1, 0, false);
    ASSERT_GT(one.k.val.size(), 0u);
    for (int threads : {2, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Outcome many = run_build(threads, 3000, true);
        EXPECT_TRUE(many.k == one.k);
        EXPECT_TRUE(many.m == one.m);
        EXPECT_EQ(many.console, one.console);
    }
}

namespace {

/// How a model is spoiled after its preparation, for two of its elements.
enum class Spoil { LAMINA, NAN_COORDINATE };

struct Stop {
    int status = 0;
    std::string console;
    std::string error_file;
};

/// The block the failure tests spoil: 4 x 3 x 2 elements (one wave), or
/// 6 x 6 x 6 (two waves on two and three threads).
struct Spoilt {
    int nx, ny, nz;
    int first, second; ///< the spoilt elements
};

Stop stopped_build(Spoil spoil, int threads, const Spoilt& where = {4, 3, 2, 9, 17}) {
    BuildThreads t(threads);
    mass::Run run;
    Model m;
    stiff::hex_block(m, 302, where.nx, where.ny, where.nz);
    m.commit();
    stiff::one_material(1000.0, 0.3);
    stiff::prepare();
    for (int e : {where.first, where.second}) {
        auto& el = MOD_DATA::ELEM_INFO(e);
        for (int n = 1; n <= el.N_NODES_ELE; ++n) {
            if (spoil == Spoil::LAMINA) el.NODE(n).S_ELEM(1).SEC_LAM = 5;
            else el.NODE(n).XYZ_LOC(1) = std::nan("");
        }
    }
    Stop s;
    {
        zuno::test::ConsoleCapture cap;
        zuno::ALL_MAT(0.1, "ALL", "K_MAT");
        try {
            zuno::K_UU_MATRIX();
        } catch (const zuno::RunStop& stop) {
            s.status = stop.status();
        }
        s.console = cap.text();
        zuno::ALL_MAT(0.1, "DAL");
    }
    zuno::CLOSE_REPORT_FILES();
    std::ifstream f(run.dir().path() / "REPORT" / "ERROR_file.dat");
    std::ostringstream text;
    text << f.rdbuf();
    s.error_file = text.str();
    return s;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

} // namespace

TEST(ThreadedBuild, AFailureInsideTheBuildStopsWithTheOneThreadTextsOnce) {
    struct Expect {
        Spoil spoil;
        Spoilt where;
        const char* text; ///< in the diagnosis, once
        const char* later; ///< the later spoilt element: never named
    };
    // The large block's first spoilt element lies in the second wave on two
    // and three threads, its second one in the last.
    for (const Expect& x : {Expect{Spoil::LAMINA, {4, 3, 2, 9, 17}, "element 9, node 1", "element 17"},
                            Expect{Spoil::NAN_COORDINATE, {4, 3, 2, 9, 17}, "NON-FINITE", "element 17"},
                            Expect{Spoil::LAMINA, {6, 6, 6, 150, 210}, "element 150, node 1", "element 210"}}) {
        SCOPED_TRACE(x.text);
        const Stop one = stopped_build(x.spoil, 1, x.where);
        EXPECT_EQ(one.status, zuno::kFailureStatus);
        EXPECT_EQ(occurrences(one.console, x.text), 1u) << one.console;
        EXPECT_EQ(occurrences(one.console, x.later), 0u);
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            const Stop many = stopped_build(x.spoil, threads, x.where);
            EXPECT_EQ(many.status, one.status);
            EXPECT_EQ(many.console, one.console);
            EXPECT_EQ(many.error_file, one.error_file);
        }
    }
}

TEST(ThreadedBuild, ALargeConversionCopiesTheSameRowsOnEveryThreadCount) {
    // Enough rows for the conversion to copy on several threads; rows of one
    // to five entries, each row's columns and values its own.
    constexpr int32_t n = 30011;
    const int32_t saved = MOD_DATA::N_DOF;
    MOD_DATA::N_DOF = n;
    std::vector<Bits> seen;
    for (int threads : {1, 2, 3, 8}) {
        BuildThreads t(threads);
        zuno::ALL_MAT_TEMP_CRS(0.0001, n, n, "ALL", "K_MAT");
        for (int32_t r = 1; r <= n; ++r)
            for (int32_t k = 0; k < r % 5; ++k) zuno::ASSEMBLY(r, 1 + (r * 7 + k * 131) % n, 1.0 / (r + k));
        {
            zuno::test::ConsoleCapture cap;
            MOD_MATRICES::K_MAT.release();
            zuno::K_MAT_ASSEMBLY();
        }
        zuno::ALL_MAT_TEMP_CRS(0.0001, n, n, "DAL");
        seen.push_back(bits(MOD_MATRICES::K_MAT));
        MOD_MATRICES::K_MAT.release();
    }
    MOD_DATA::N_DOF = saved;
    ASSERT_EQ(seen.front().row_p.back(), static_cast<int32_t>(seen.front().col.size()) + 1);
    for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_TRUE(seen[k] == seen.front()) << k;
}

namespace {

/// The seven body-force vectors, values as their bit patterns.
std::vector<uint64_t> load_bits() {
    std::vector<uint64_t> b;
    for (const zuno::Array1<double>* f :
         {&MOD_DATA::FORCES_OM_X, &MOD_DATA::FORCES_OM_Y, &MOD_DATA::FORCES_OM_Z, &MOD_DATA::FORCES_G_X,
          &MOD_DATA::FORCES_G_Y, &MOD_DATA::FORCES_G_Z, &MOD_DATA::FORCES_T})
        for (std::size_t k = 1; k <= f->size(); ++k) {
            uint64_t u = 0;
            const double x = (*f)(static_cast<long>(k));
            std::memcpy(&u, &x, sizeof u);
            b.push_back(u);
        }
    return b;
}

} // namespace

TEST(ThreadedBuild, BodyForceVectorsAreTheSameBitsOnEveryThreadCount) {
    // Weight, spin and a linear temperature field on beams (Taylor and
    // Lagrange sections) and solids.
    struct LoadCase {
        Case c;
        bool linear; ///< the linear temperature profile, else the constant one
    };
    const LoadCase cases[] = {{{102, "NONE", Case::TAYLOR}, false},
                              {{101, "NONE", Case::LAGRANGE}, true},
                              {{302, "NONE", Case::TAYLOR}, false},
                              {{303, "MITC", Case::TAYLOR}, true}};
    for (const LoadCase& lc : cases) {
        SCOPED_TRACE(name(lc.c));
        std::vector<uint64_t> one;
        std::vector<std::string> one_report;
        for (int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            BuildThreads t(threads);
            mass::Run run;
            mass::Run::locks(lc.c.lock, lc.c.lock, lc.c.lock);
            MOD_MANAGEMENT::ANALYSIS_TYPE = 199;
            if (lc.linear) {
                MOD_DATA::T_LINR_FLAG = true;
                MOD_DATA::T_LOAD_PAR(5) = 20.0;
                MOD_DATA::T_LOAD_PAR(6) = 60.0;
                MOD_DATA::T_LOAD_PAR(7) = -0.5;
                MOD_DATA::T_LOAD_PAR(8) = 1.5;
            } else {
                MOD_DATA::T_COST_FLAG = true;
                MOD_DATA::T_LOAD_PAR(1) = 40.0;
            }
            Model m;
            mesh(m, lc.c);
            m.commit();
            stiff::orthotropic({150.0, 10.0, 12.0, 0.02, 0.3, 0.25, 5.0, 6.0, 4.0}, 30.0, 20.0);
            for (int k = 0; k < 3; ++k) MOD_DATA::MATERIALS(1, 13 + k) = 1e-3 * (k + 1);
            mass::density(7.5);
            stiff::prepare();
            mass::build_bf();
            const std::vector<uint64_t> b = load_bits();
            const std::vector<std::string> report = run.report_lines();
            if (threads == 1) {
                ASSERT_GT(b.size(), 0u);
                one = b;
                one_report = report;
            } else {
                EXPECT_TRUE(b == one);
                EXPECT_EQ(report, one_report);
            }
        }
    }
}
