// The matrix dumps of the axial-rotor analyses read back as the output
// reference describes them: lines of row, column and value with no header,
// both triangles of every matrix, the constrained unknowns marked by the
// penalty on the stiffness alone; the eigenproblem at rest formed from them
// reproduces the first line of the Campbell table, while D_MAT.dat is the
// rotating-damping operator 1/2 (K S + S K) of the elastic stiffness, no term
// of any eigenproblem. 107 and 117 write the same stiffness and prestress at
// their prestress step and no mass or damping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "main/dense_pencil.hpp"
#include "main/run_case.hpp"
#include "test_util.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::CaseRun;
using zuno::test::Edit;
using zuno::test::read_file;
using zuno::test::read_lines;
using Complex = std::complex<double>;

/// tests/cases/rotor_cantilever: ten Taylor nodes of order 1 (three terms of
/// three components each), clamped at node 1 (unknowns 1 to 9).
constexpr int kN = 90;
constexpr int kClamped = 9;

const Edit kDumps = {"POSTPROCESSING.dat", "",
                     "6\nKEYWORD VALUES\nPNT  1 0.0 0.9 0.0\nKMAT\nMMAT\nDMAT\nFRCE\nUNKN\n"};
/// A load along z at the free end (unknown 84: node 10, term 1, z), which
/// 165 does not apply and 107 and 117 scale.
const Edit kTipLoad = {"BC.dat", "",
                       "2\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n"
                       "F-POINT 2  0.0 0.9 0.0   0.0 0.0 0.1\n"};

using Entries = std::map<std::pair<int, int>, double>;

/// The lines of a matrix dump: each exactly row, column, value, rows in
/// ascending order and columns ascending within a row, no entry twice.
Entries dump_entries(const fs::path& file) {
    Entries e;
    std::pair<int, int> last{0, 0};
    const std::vector<std::string> lines = read_lines(file);
    EXPECT_FALSE(lines.empty()) << file;
    for (const std::string& l : lines) {
        std::istringstream row(l);
        int i = 0, j = 0;
        double v = 0.0;
        std::string rest;
        EXPECT_TRUE(row >> i >> j >> v) << file << ": \"" << l << "\"";
        EXPECT_FALSE(row >> rest) << file << ": \"" << l << "\"";
        EXPECT_LT(last, std::make_pair(i, j)) << file << ": \"" << l << "\"";
        last = {i, j};
        e[{i, j}] = v;
    }
    return e;
}

/// `sign` = 1: every entry (i, j) has its mirror (j, i) of the same value;
/// -1: of the opposite value.
void expect_mirrored(const Entries& e, double sign, const char* name) {
    int lower = 0, upper = 0;
    for (const auto& [ij, v] : e) {
        const auto m = e.find({ij.second, ij.first});
        ASSERT_NE(m, e.end()) << name << ": (" << ij.first << ", " << ij.second << ") has no mirror";
        EXPECT_EQ(m->second, sign * v) << name << ": (" << ij.first << ", " << ij.second << ")";
        lower += ij.second < ij.first;
        upper += ij.second > ij.first;
    }
    EXPECT_EQ(lower, upper) << name;
    EXPECT_GT(lower, 0) << name;
}

/// The unknowns whose stiffness row holds no non-zero entry off the diagonal.
std::set<int> decoupled_rows(const Entries& k) {
    std::set<int> rows;
    for (int i = 1; i <= kN; ++i) rows.insert(i);
    for (const auto& [ij, v] : k)
        if (ij.first != ij.second && v != 0.0) rows.erase(ij.first);
    return rows;
}

/// The dense matrix `a` (column-major, order kN) on the unknowns `keep`.
std::vector<double> restricted(const std::vector<double>& a, const std::vector<int>& keep) {
    const std::size_t m = keep.size();
    std::vector<double> r(m * m);
    for (std::size_t c = 0; c < m; ++c)
        for (std::size_t q = 0; q < m; ++q)
            r[c * m + q] = a[static_cast<std::size_t>(keep[c] - 1) * kN + static_cast<std::size_t>(keep[q] - 1)];
    return r;
}

/// Im s > 0 of the roots, ascending.
std::vector<double> positive_frequencies(const std::vector<Complex>& s) {
    std::vector<double> f;
    for (const Complex& r : s)
        if (r.imag() > 0.0) f.push_back(r.imag());
    std::sort(f.begin(), f.end());
    return f;
}

/// Fields 2 to 1 + n of the first line of fort.45335 (the speed 0): the
/// frequencies Im s in rad/s, the positive ones ascending.
std::vector<double> campbell_at_rest(const fs::path& dir, int n) {
    const std::vector<std::string> lines = read_lines(dir / "fort.45335");
    std::vector<double> f;
    if (lines.empty()) return f;
    for (int k = 1; k <= n; ++k) {
        const double v = std::stod(lines[0].substr(static_cast<std::size_t>(15 * k), 15));
        if (v > 0.0) f.push_back(v);
    }
    std::sort(f.begin(), f.end());
    return f;
}

class RotorDumps : public ::testing::Test {
protected:
    static void SetUpTestSuite() { campbell_ = new CaseRun("rotor_cantilever", {kDumps, kTipLoad}); }
    static void TearDownTestSuite() {
        delete campbell_;
        campbell_ = nullptr;
    }
    static const CaseRun& campbell() { return *campbell_; }
    static fs::path work(const char* file) { return campbell_->path() / "WORK" / file; }

private:
    static CaseRun* campbell_;
};
CaseRun* RotorDumps::campbell_ = nullptr;

TEST_F(RotorDumps, LinesHoldBothTrianglesAndThePenaltyMarksTheConstrainedUnknownsOfTheStiffnessAlone) {
    ASSERT_EQ(campbell().result().status, 0) << campbell().result().console;
    ASSERT_TRUE(campbell().missing().empty()) << campbell().missing();
    const Entries k = dump_entries(work("K_MAT.dat")), m = dump_entries(work("M_MAT.dat")),
                  d = dump_entries(work("D_MAT.dat"));
    expect_mirrored(k, 1.0, "K_MAT.dat");
    expect_mirrored(m, 1.0, "M_MAT.dat");
    expect_mirrored(d, -1.0, "D_MAT.dat");

    // The clamped node's unknowns, and only they, are decoupled in K, and
    // their diagonal is 1e11 times their own: that of the free end, its
    // mirror image in an element of the same length.
    const std::set<int> constrained = decoupled_rows(k);
    std::set<int> clamp;
    for (int i = 1; i <= kClamped; ++i) clamp.insert(i);
    EXPECT_EQ(constrained, clamp);
    for (int i = 1; i <= kClamped; ++i) {
        const double own = k.at({kN - kClamped + i, kN - kClamped + i});
        EXPECT_NEAR(k.at({i, i}), 1e11 * own, 1e-12 * 1e11 * own) << "unknown " << i;
    }
    // The mass carries no penalty: the clamped rows keep their couplings.
    int coupled = 0;
    for (const auto& [ij, v] : m) coupled += ij.first <= kClamped && ij.second > kClamped && v != 0.0;
    EXPECT_GT(coupled, 0);
}

TEST_F(RotorDumps, TheFreeUnknownsOfTheStiffnessAndMassGiveTheFrequenciesAtRestTheWholePencilAddsSpuriousRoots) {
    ASSERT_EQ(campbell().result().status, 0) << campbell().result().console;
    const std::vector<double> K = zuno::test::dumped_dense(work("K_MAT.dat"), kN),
                              M = zuno::test::dumped_dense(work("M_MAT.dat"), kN);
    std::vector<int> free;
    for (int i = kClamped + 1; i <= kN; ++i) free.push_back(i);
    const int nf = static_cast<int>(free.size());
    const std::vector<double> none(static_cast<std::size_t>(nf) * nf, 0.0);
    const std::vector<Complex> s =
        zuno::test::dense_quadratic_eigenvalues(restricted(K, free), none, restricted(M, free), nf);
    ASSERT_EQ(s.size(), static_cast<std::size_t>(2 * nf));
    const std::vector<double> dense = positive_frequencies(s);
    const std::vector<double> table = campbell_at_rest(campbell().path(), 8);
    ASSERT_EQ(table.size(), 4u);
    for (std::size_t q = 0; q < table.size(); ++q)
        EXPECT_NEAR(table[q], dense[q], 2e-5 * dense[q]) << "mode pair " << q + 1; // E15.5 of fort.45335

    // Left whole, the pencil has every root of the free one and one pair
    // more per constrained unknown, far above all of them.
    const std::vector<Complex> whole =
        zuno::test::dense_quadratic_eigenvalues(K, std::vector<double>(K.size(), 0.0), M, kN);
    ASSERT_EQ(whole.size(), static_cast<std::size_t>(2 * kN));
    const std::vector<double> all = positive_frequencies(whole);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kN));
    for (std::size_t q = 0; q < dense.size(); ++q) EXPECT_NEAR(all[q], dense[q], 1e-6 * dense[q]) << q + 1;
    EXPECT_GT(all[dense.size()], 10.0 * dense.back());
}

TEST_F(RotorDumps, TheDampingDumpIsHalfTheStiffnessTimesTheSignPatternOfTheRotationOperatorBothWays) {
    ASSERT_EQ(campbell().result().status, 0) << campbell().result().console;
    const Entries k = dump_entries(work("K_MAT.dat")), d = dump_entries(work("D_MAT.dat"));
    // S: in every block of three components (x, y, z of one node and term;
    // the element axes x', z' are x, z here) +1 at (x, z) and -1 at (z, x).
    auto S = [](int a, int b) {
        if ((a - 1) / 3 != (b - 1) / 3) return 0.0;
        const int ra = (a - 1) % 3, rb = (b - 1) % 3;
        return ra == 0 && rb == 2 ? 1.0 : ra == 2 && rb == 0 ? -1.0 : 0.0;
    };
    auto K = [&](int a, int b) {
        const auto e = k.find({a, b});
        return e == k.end() ? 0.0 : e->second;
    };
    auto partner = [](int a) { return (a - 1) % 3 == 0 ? a + 2 : (a - 1) % 3 == 2 ? a - 2 : 0; };
    double largest = 0.0, worst = 0.0;
    for (int i = kClamped + 1; i <= kN; ++i)
        for (int j = kClamped + 1; j <= kN; ++j) {
            double ks = 0.0, sk = 0.0;
            if (const int p = partner(j)) ks = K(i, p) * S(p, j);
            if (const int p = partner(i)) sk = S(i, p) * K(p, j);
            const auto e = d.find({i, j});
            const double got = e == d.end() ? 0.0 : e->second;
            largest = std::max(largest, std::abs(got));
            worst = std::max(worst, std::abs(got - 0.5 * (ks + sk)));
        }
    EXPECT_GT(largest, 1e6);
    EXPECT_LE(worst, 1e-12 * largest);
}

TEST_F(RotorDumps, UnbalanceAndTimeResponsesWriteTheStiffnessLoadAndPrestressAtTheirPrestressStepOnly) {
    ASSERT_EQ(campbell().result().status, 0) << campbell().result().console;
    const std::string freq = "1.0 20.0     fi-ff\n19           fstep\n19           freq_post_step\n";
    const std::string time = "200.0        rot_speed\n0.0 0.04     ti-tf\n20           nstep\n20           "
                             "time_post_step\nLOAD RECORDS\n1            n_timeload\nSINU 0.0 0.0 1.0\n";
    for (const auto& [analysis, file, text] :
         {std::tuple{107, "FREQ_RESP.dat", freq}, std::tuple{117, "TIME_RESP_ROT.dat", time}}) {
        SCOPED_TRACE(analysis);
        const CaseRun run("rotor_cantilever",
                          {zuno::test::analysis_edit("rotor_cantilever", analysis), kDumps, kTipLoad, {file, "", text}});
        ASSERT_EQ(run.result().status, 0) << run.result().console;
        for (const char* same : {"K_MAT.dat", "UNKNOWN.dat", "FORCES.dat"})
            EXPECT_EQ(read_file(run.path() / "WORK" / same), read_file(work(same))) << same;
        EXPECT_FALSE(fs::exists(run.path() / "WORK" / "M_MAT.dat"));
        EXPECT_FALSE(fs::exists(run.path() / "WORK" / "D_MAT.dat"));
        for (const char* request : {"MMAT", "DMAT"})
            EXPECT_NE(run.result().out.find(std::string("WARNING: THE ") + request +
                                            " REQUEST OF POSTPROCESSING.dat IS NOT WRITTEN: ANALYSIS " +
                                            std::to_string(analysis) + " HAS NO OUTPUT STEP THAT WRITES IT"),
                      std::string::npos)
                << request;
    }
    // The load vector is the force of BC.dat, at the free end along z.
    std::istringstream forces(read_file(work("FORCES.dat")));
    int i = 0;
    double v = 0.0;
    while (forces >> i >> v) EXPECT_EQ(v, i == 84 ? 0.1 : 0.0) << "unknown " << i;
    EXPECT_EQ(i, kN);
}

} // namespace
