// The bundled aeroelastic example (a cantilever wing whose upper and lower
// skins carry piston-theory records in AERO.dat) run by the real program: its
// eigenvalues against an independent dense solve of the same quadratic
// eigenproblem built from the matrices the run dumps, the free-vibration
// limit of vanishing coefficients, and the naming of unstable modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "main/dense_pencil.hpp"
#include "main/run_case.hpp"
#include "test_util.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::Edit;
using zuno::test::read_file;
using zuno::test::read_lines;
using Complex = std::complex<double>;

/// The aerodynamic scale factor of analysis 503.
constexpr double kScale = 1.9602571053652305;

/// AERO.dat of the example's four beams: both skins (edges 1 and 3) of the
/// front section element with coefficient `front`, of the rear one with `rear`.
std::string aero_file(const std::string& front, const std::string& rear) {
    std::string s = "8\nELEMENT SUB-ELEMENT FLAG C1 C2 C3 C4\n";
    for (int e = 1; e <= 4; ++e) {
        s += std::to_string(e) + " 1 1 " + front + " 0.0 " + front + " 0.0\n";
        s += std::to_string(e) + " 2 1 " + rear + " 0.0 " + rear + " 0.0\n";
    }
    return s;
}

/// The example folder copied into a scratch working folder, its input files
/// changed by `edits` (an empty `from` replaces the whole file), run with no
/// console input.
class ExampleRun {
public:
    explicit ExampleRun(const std::vector<Edit>& edits) : dir_(false) {
        fs::copy(fs::path(ZUNO_TEST_DIR) / ".." / "examples" / "aeroelastic", dir_.path(), fs::copy_options::recursive);
        dir_.make_output_folders();
        const std::string stale = zuno::test::apply_edits(dir_.path() / "input", edits);
        if (!stale.empty()) ADD_FAILURE() << "stale edits: " << stale;
        status_ = zuno::test::run_program(dir_.path(), ">console.txt 2>&1");
        console_ = read_file(dir_.path() / "console.txt");
    }
    int status() const { return status_; }
    const std::string& console() const { return console_; }
    fs::path file(const std::string& name) const { return dir_.path() / name; }

private:
    zuno::test::ScratchDir dir_;
    int status_ = -1;
    std::string console_;
};

/// One row of DYNAMIC/AERO_EIGENVALUES.dat.
struct Mode {
    double re, im, hertz, ratio;
};

std::vector<Mode> eigenvalue_table(const ExampleRun& run) {
    std::vector<Mode> modes;
    const std::vector<std::string> lines = read_lines(run.file("DYNAMIC/AERO_EIGENVALUES.dat"));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::istringstream row(lines[i]);
        int k = 0;
        Mode m{};
        if (row >> k >> m.re >> m.im >> m.hertz >> m.ratio) modes.push_back(m);
    }
    return modes;
}

/// A dumped matrix (WORK/<name>) as a dense column-major n x n array.
std::vector<double> dumped(const ExampleRun& run, const std::string& name, int n) {
    return zuno::test::dumped_dense(run.file("WORK/" + name), n);
}

const Edit kDumps = {"POSTPROCESSING.dat", "0\nKEYWORD VALUES\n", "3\nKEYWORD VALUES\nKMAT\nMMAT\nDMAT\n"};

TEST(AeroelasticExample, EigenvaluesEqualADenseSolveOfTheDumpedMatrices) {
    const ExampleRun run({kDumps});
    ASSERT_EQ(run.status(), 0) << run.console();
    const std::vector<Mode> modes = eigenvalue_table(run);
    ASSERT_EQ(modes.size(), 6u);
    // The skins damp the bending across them: unlike free vibration, the
    // first mode has a real part of some percent of its frequency.
    EXPECT_GT(modes[0].ratio, 0.01);

    // The dumps hold the matrices as the eigenproblem takes them: K_MAT with
    // its penalty, and K_AST and D_AST already times the scale factor.
    const int n = 234; // 13 nodes of second-order Taylor kinematics, 18 unknowns each
    std::vector<double> K = dumped(run, "K_MAT.dat", n);
    const std::vector<double> KA = dumped(run, "K_AST.dat", n), D = dumped(run, "D_AST.dat", n),
                              M = dumped(run, "M_MAT.dat", n);
    for (std::size_t i = 0; i < K.size(); ++i) K[i] += KA[i];
    const std::vector<Complex> s = zuno::test::dense_quadratic_eigenvalues(K, D, M, n);
    for (std::size_t k = 0; k < modes.size(); ++k) {
        const Complex got(modes[k].re, modes[k].im);
        double nearest = INFINITY;
        for (const Complex& e : s) nearest = std::min(nearest, std::abs(got - e) / std::abs(e));
        EXPECT_LT(nearest, 1e-8) << "mode " << k + 1 << ": " << got;
        EXPECT_NEAR(modes[k].ratio, -got.real() / std::abs(got), 1e-15) << k + 1;
    }
}

TEST(AeroelasticExample, VanishingCoefficientsGiveTheFreeVibrationFrequencies) {
    const ExampleRun aero({{"AERO.dat", "", aero_file("0.0", "0.0")}});
    const ExampleRun free({{"ANALYSIS.dat", "503\n", "103\n"}});
    ASSERT_EQ(aero.status(), 0) << aero.console();
    ASSERT_EQ(free.status(), 0) << free.console();
    const std::vector<Mode> modes = eigenvalue_table(aero);
    const std::vector<std::string> freq = read_lines(free.file("DYNAMIC/FREQUENCIES.dat"));
    ASSERT_EQ(modes.size(), 6u);
    ASSERT_GE(freq.size(), 3u);
    // Each frequency of free vibration is a pair +-i omega (to the nine digits
    // of FREQUENCIES.dat).
    for (std::size_t k = 0; k < 3; ++k) {
        const double f = std::stod(freq[k].substr(freq[k].find(':') + 1));
        for (std::size_t m : {2 * k, 2 * k + 1}) {
            EXPECT_NEAR(std::abs(modes[m].hertz), f, 5e-9 * f) << "mode " << m + 1;
            EXPECT_LT(std::abs(modes[m].ratio), 1e-9) << "mode " << m + 1;
        }
    }
}

TEST(AeroelasticExample, ModesThatGrowAreNamedOnTheConsoleAndInTheWarningFile) {
    struct Case {
        const char* what;
        std::string front, rear;
        std::vector<int> named; ///< the unstable modes
        const char* kind;
    };
    const Case cases[] = {
        // Lift on the front half lowers the torsional stiffness below zero:
        // one real eigenvalue turns positive.
        {"divergence", "2.0E6", "0.0", {1}, "(DIVERGENCE)"},
        // A negative coefficient feeds energy into the bending across the skins.
        {"negative damping", "-100.0", "-50.0", {1, 2, 3, 4}, "(FLUTTER)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ExampleRun run({{"AERO.dat", "", aero_file(c.front, c.rear)}});
        ASSERT_EQ(run.status(), 0) << run.console();
        const std::string warnings = read_file(run.file("REPORT/WARNING_file.dat"));
        const std::vector<Mode> modes = eigenvalue_table(run);
        ASSERT_EQ(modes.size(), 6u);
        for (int k = 1; k <= 6; ++k) {
            char head[32];
            std::snprintf(head, sizeof head, "WARNING: MODE %3d IS UNSTABLE: ", k);
            const bool named = std::find(c.named.begin(), c.named.end(), k) != c.named.end();
            const auto line_at = run.console().find(head);
            EXPECT_EQ(line_at != std::string::npos, named) << "mode " << k << "\n" << run.console();
            EXPECT_EQ(warnings.find(head) != std::string::npos, named) << "mode " << k << "\n" << warnings;
            // A growth at rounding level is no instability.
            const double ratio = modes[static_cast<std::size_t>(k - 1)].ratio;
            if (named) {
                EXPECT_LT(ratio, -1e-3) << "mode " << k;
            } else {
                EXPECT_GT(ratio, -1e-8) << "mode " << k;
            }
            if (named && line_at != std::string::npos) {
                const std::string line = run.console().substr(line_at, run.console().find('\n', line_at) - line_at);
                EXPECT_NE(line.find(c.kind), std::string::npos) << line;
            }
        }
    }
}

} // namespace
