// Every bundled example folder run by the real program as a user runs it (no
// console input), one result of each checked against its closed-form value,
// and the manual's table of examples (docs/README.md) checked to name every
// folder with that value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "elastica.hpp"
#include "main/run_case.hpp"
#include "test_util.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::read_file;
using zuno::test::read_lines;
using zuno::test::ScratchDir;

const double kPi = std::acos(-1.0);
constexpr double kE = 7.5e10, kRho = 2700.0;

/// sqrt(E I / (rho A)) of a rectangular section of thickness t in the bending plane.
double beam_wave(double t) { return std::sqrt(kE * t * t / (12.0 * kRho)); }
/// First natural frequency (hertz) of a cantilever of length L.
double cantilever_f1(double L, double t) { return 1.8751 * 1.8751 * beam_wave(t) / (2.0 * kPi * L * L); }
/// Static tip deflection of the bundled cantilever under its tip load (-1000 along z).
double cantilever_tip() { return -1000.0 * 1.2 * 1.2 * 1.2 / (3.0 * kE * 0.1 * 0.1 * 0.1 * 0.1 / 12.0); }

/// Tip receptance (displacement per tip force) of an Euler-Bernoulli
/// cantilever of length L and square section h x h at the circular frequency
/// omega: (sin bL cosh bL - cos bL sinh bL) / (EI b^3 (1 + cos bL cosh bL)),
/// b^4 = rho A omega^2 / EI; L^3 / (3 EI) at rest.
double tip_receptance(double omega, double L, double h) {
    const double EI = kE * h * h * h * h / 12.0, rhoA = kRho * h * h;
    if (omega == 0.0) return L * L * L / (3.0 * EI);
    const double b = std::pow(rhoA * omega * omega / EI, 0.25), bl = b * L;
    return (std::sin(bl) * std::cosh(bl) - std::cos(bl) * std::sinh(bl)) /
           (EI * b * b * b * (1.0 + std::cos(bl) * std::cosh(bl)));
}

/// Value of column `name` in row `row` (0 = header) of a whitespace-separated table.
double table_value(const fs::path& file, const std::string& name, int row) {
    const std::vector<std::string> lines = read_lines(file);
    if (lines.size() <= static_cast<std::size_t>(row < 0 ? 1 : row)) return NAN;
    std::istringstream head(lines[0]);
    std::vector<std::string> cols;
    for (std::string c; head >> c;) cols.push_back(c);
    std::istringstream data(lines[row < 0 ? lines.size() - 1 : static_cast<std::size_t>(row)]);
    std::string v;
    for (const std::string& c : cols) {
        if (!(data >> v)) return NAN;
        if (c == name) return std::stod(v);
    }
    return NAN;
}

/// The value after the colon of the first line of a frequency table.
double first_frequency(const fs::path& file) {
    const std::string line = read_lines(file).empty() ? std::string() : read_lines(file)[0];
    const auto colon = line.find(':');
    return colon == std::string::npos ? NAN : std::stod(line.substr(colon + 1));
}

/// Field k (0-based) of the first line of a side file of 15-character fields.
double side_field(const fs::path& file, int k) {
    const std::vector<std::string> lines = read_lines(file);
    if (lines.empty() || lines[0].size() < static_cast<std::size_t>(15 * (k + 1))) return NAN;
    return std::stod(lines[0].substr(static_cast<std::size_t>(15 * k), 15));
}

struct Example {
    const char* folder;
    const char* what;
    std::function<double(const fs::path&)> result;
    double reference;
    double tolerance; ///< relative
};

const std::vector<Example>& examples() {
    static const std::vector<Example> list = {
        {"cantilever", "tip deflection against Euler-Bernoulli (a stiffening Poisson coupling in the section)",
         [](const fs::path& d) { return table_value(d / "STATIC" / "POST_POINT.dat", "U_Z", 1); }, cantilever_tip(),
         0.03},
        {"modal", "first frequency against Euler-Bernoulli",
         [](const fs::path& d) { return first_frequency(d / "DYNAMIC" / "FREQUENCIES.dat"); }, cantilever_f1(1.2, 0.1),
         0.02},
        {"time_response", "damped step response settles on the static tip deflection",
         [](const fs::path& d) { return table_value(d / "DYNAMIC" / "POST_POINT_TIME_01.dat", "U_Z", -1); },
         cantilever_tip(), 0.03},
        {"frequency_response", "response at zero frequency is the static tip deflection",
         [](const fs::path& d) { return table_value(d / "DYNAMIC" / "POST_POINT_FREQ_01.dat", "U_Z", 1); },
         cantilever_tip(), 0.03},
        {"thermal", "free expansion alpha dT L of the heated bar",
         [](const fs::path& d) { return table_value(d / "STATIC" / "POST_POINT.dat", "U_Y", 1); }, 1.2e-5 * 100.0 * 2.0,
         1e-6},
        {"thermal_prestress_modal", "half the buckling load: f1 = f0 / sqrt(2)",
         [](const fs::path& d) { return first_frequency(d / "DYNAMIC" / "FREQUENCIES.dat"); },
         kPi * kPi * beam_wave(0.1) / (2.0 * kPi * 4.0) / std::sqrt(2.0), 0.015},
        {"rotor_campbell", "first frequency at rest (rad/s) against Euler-Bernoulli",
         [](const fs::path& d) { return side_field(d / "fort.45335", 1); }, 2.0 * kPi * cantilever_f1(1.2, 0.1), 0.02},
        {"rotary_wing", "first flapwise frequency at rest (hertz) against Euler-Bernoulli",
         [](const fs::path& d) { return side_field(d / "fort.45335", 1); }, cantilever_f1(3.0, 0.02), 0.01},
        {"aeroelastic", "real part of the first bending eigenvalue from the piston-theory damping of the skins",
         // Skins of chord 0.1 each side with coefficients 100 (front) and 50
         // (rear): a damping q sum(c_k L_k) per unit span on the deflection
         // across them, over the mass rho A of the 0.2 x 0.02 section; to
         // first order the mode keeps its shape, Re s = -q sum(c_k L_k) / (2 rho A).
         [](const fs::path& d) { return table_value(d / "DYNAMIC" / "AERO_EIGENVALUES.dat", "RE_S(1/S)", 1); },
         -1.9602571053652305 * (2.0 * 0.1 * 100.0 + 2.0 * 0.1 * 50.0) / (2.0 * kRho * 0.2 * 0.02), 0.01},
        {"nonlinear", "tip deflection of the last arc-length state over that of the elastica at its load",
         [](const fs::path& d) {
             const fs::path path = d / "STATIC" / "POST_POINT_GNL_01.dat";
             // The tip load 13.33 N is P L^2 / EI = 1 (L = 1, E = 1e9, section 0.02 x 0.02).
             const double alpha =
                 table_value(path, "LAMBDA", -1) * 13.3333333333333 / (1e9 * 0.02 * 0.02 * 0.02 * 0.02 / 12.0);
             return table_value(path, "U_X", -1) / zuno::test::elastica(alpha).deflection;
         },
         1.0, 0.01},
        // A Q9 plate strip (L = 1, width 0.1, thickness 0.02, nu = 0, two
        // thickness terms, MITC) clamped at x = 0 under 12 N along its tip
        // edge: P L^3 / (3 E I); its own shear adds 0.02 %.
        {"plate_strip", "tip deflection of the plate strip against beam theory",
         [](const fs::path& d) { return table_value(d / "STATIC" / "POST_POINT.dat", "U_Z", 1); },
         -12.0 / (3.0 * kE * 0.1 * 0.02 * 0.02 * 0.02 / 12.0), 0.002},
        // Ten H20 bricks, L = 1 along x, section 0.1 (y) x 0.05 (z), nu = 0:
        // bending across the thin side first.
        {"solid_modal", "first frequency of the solid cantilever against Euler-Bernoulli",
         [](const fs::path& d) { return first_frequency(d / "DYNAMIC" / "FREQUENCIES.dat"); }, cantilever_f1(1.0, 0.05),
         0.01},
        // The co-rotating frame (no console answer): the unbalance m e = 0.1
        // at the tip, a force fixed on the rotor at the frequency w it sees,
        // splits into two whirls that the spinning shaft sees at 0 and 2 w.
        {"rotor_unbalance", "unbalance response at 20 Hz, the static and the 2 w receptance",
         [](const fs::path& d) { return table_value(d / "DYNAMIC" / "POST_POINT_FREQ_01.dat", "U_Z", -1); },
         [] {
             const double w = 2.0 * kPi * 20.0;
             return w * w * 0.1 * (tip_receptance(0.0, 1.2, 0.1) + tip_receptance(2.0 * w, 1.2, 0.1)) / 2.0;
         }(),
         0.015},
        // A bearing at the tip (1e6 N/m, loss stiffness 5e5 N/m across the
        // axis) in parallel with the shaft's own receptance.
        {"bearing_response", "real part of the tip response at 50 Hz against the receptance with the bearing",
         [](const fs::path& d) { return table_value(d / "DYNAMIC" / "POST_POINT_FREQ_01.dat", "U_Z", -1); },
         (-1000.0 / std::complex<double>(1.0 / tip_receptance(2.0 * kPi * 50.0, 1.2, 0.1) + 1.0e6, 5.0e5)).real(),
         0.015},
        // The same unbalance held at W = 200 rad/s in the co-rotating frame
        // (no console answer), a constant load there; a damper at the tip
        // lets the start settle on the spin-softened static deflection
        // W^2 m e alpha(W).
        {"rotor_time_response", "settles on the spin-softened static deflection",
         [](const fs::path& d) { return table_value(d / "DYNAMIC" / "POST_POINT_TIME_01.dat", "U_Z", -1); },
         200.0 * 200.0 * 0.1 * tip_receptance(200.0, 1.2, 0.1), 0.015},
        // The blade of rotary_wing spun up to 20 rad/s: a rotating bar,
        // E u'' + rho W^2 (y + u) = 0 clamped at the axis, stretches by
        // tan(kL) / k - L, k = W sqrt(rho / E).
        {"blade_spin_up", "tip elongation after the spin-up against the rotating bar",
         [](const fs::path& d) { return table_value(d / "DYNAMIC" / "POST_POINT_TIME_01.dat", "U_Y", -1); },
         [] {
             const double k = 20.0 * std::sqrt(kRho / kE);
             return std::tan(k * 3.0) / k - 3.0;
         }(),
         0.005},
    };
    return list;
}

class Examples : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Examples, RunAndMatchTheirReference) {
    const Example& ex = examples()[GetParam()];
    SCOPED_TRACE(std::string(ex.folder) + ": " + ex.what);
    ScratchDir dir(false);
    fs::copy(fs::path(ZUNO_TEST_DIR) / ".." / "examples" / ex.folder, dir.path(), fs::copy_options::recursive);
    dir.make_output_folders();
    ASSERT_EQ(zuno::test::run_program(dir.path(), ">console.txt 2>&1"), 0) << read_file(dir.path() / "console.txt");
    const double got = ex.result(dir.path());
    EXPECT_NEAR(got, ex.reference, ex.tolerance * std::abs(ex.reference));
}

TEST(ExampleModeShapes, EverySolidCellStandsOnItsOwnBrick) {
    // The ten H20 bricks of solid_modal fill 0 <= x <= 1, |y| <= 0.05,
    // |z| <= 0.025 one after another along x: the points of the mode-shape
    // mesh span that box only if every cell is placed from its own brick's
    // nodes, and the file is the same bytes on one thread and on three.
    std::string files[2];
    for (int pass = 0; pass < 2; ++pass) {
        const char* threads = pass == 0 ? "1" : "3";
        SCOPED_TRACE(std::string(threads) + " threads");
        ScratchDir dir(false);
        fs::copy(fs::path(ZUNO_TEST_DIR) / ".." / "examples" / "solid_modal", dir.path(), fs::copy_options::recursive);
        dir.make_output_folders();
        setenv("OMP_NUM_THREADS", threads, 1);
        const int status = zuno::test::run_program(dir.path(), ">console.txt 2>&1");
        unsetenv("OMP_NUM_THREADS");
        ASSERT_EQ(status, 0) << read_file(dir.path() / "console.txt");
        files[pass] = read_file(dir.path() / "DYNAMIC" / "RESULTS_DYN_PARA.vtk");
        std::istringstream in(files[pass]);
        std::string word;
        while (in >> word && word != "POINTS") {
        }
        long count = 0;
        ASSERT_TRUE(in >> count >> word) << "no POINTS section";
        ASSERT_EQ(count, 10 * 27);
        double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
        for (long p = 0; p < count; ++p)
            for (int d = 0; d < 3; ++d) {
                double v = 0.0;
                ASSERT_TRUE(in >> v) << "point " << p + 1;
                lo[d] = std::min(lo[d], v);
                hi[d] = std::max(hi[d], v);
            }
        const double want_lo[3] = {0.0, -0.05, -0.025}, want_hi[3] = {1.0, 0.05, 0.025};
        for (int d = 0; d < 3; ++d) {
            EXPECT_NEAR(lo[d], want_lo[d], 1e-6) << "axis " << d + 1;
            EXPECT_NEAR(hi[d], want_hi[d], 1e-6) << "axis " << d + 1;
        }
    }
    EXPECT_TRUE(files[0] == files[1]) << "the mode-shape file differs between one thread and three";
}

/// The expected value the manual's table of examples (docs/README.md) gives for `folder`
/// (the first number of the row's last cell), NAN without a row.
double readme_value(const std::string& folder) {
    for (const std::string& line : read_lines(fs::path(ZUNO_TEST_DIR) / ".." / "docs" / "README.md")) {
        if (line.rfind("| `" + folder + "` |", 0) != 0) continue;
        const std::size_t end = line.find_last_not_of(" |");
        const std::size_t bar = line.rfind('|', end);
        const std::string cell = line.substr(bar + 1, end - bar);
        const std::size_t start = cell.find_first_of("+-0123456789");
        return start == std::string::npos ? NAN : std::stod(cell.substr(start));
    }
    return NAN;
}

TEST(ExampleTable, NamesEveryFolderAndTheReadmeGivesItsReference) {
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(fs::path(ZUNO_TEST_DIR) / ".." / "examples"))
        if (entry.is_directory()) folders.push_back(entry.path().filename().string());
    for (const std::string& f : folders) {
        const auto& list = examples();
        EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const Example& ex) { return f == ex.folder; }))
            << f << " is run by no case";
    }
    // Four significant digits in the manual's table.
    for (const Example& ex : examples())
        EXPECT_NEAR(readme_value(ex.folder), ex.reference, 5e-4 * std::abs(ex.reference)) << ex.folder;
}

INSTANTIATE_TEST_SUITE_P(EveryFolder, Examples, ::testing::Range<std::size_t>(0, examples().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(examples()[info.param].folder);
                         });

} // namespace
