// Free vibration of a cantilever plate strip run by the real program: the
// first bending mode written to the mode-shape mesh, read back by an
// independent mesh reader, against the Euler-Bernoulli cantilever.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "main/run_case.hpp"
#include "post/mode_shape_reader.hpp"
#include "test_util.hpp"

namespace {

using zuno::test::CaseRun;
using zuno::test::Edit;
using zuno::test::read_lines;

// Strip of length L along x, width B along y, thickness H; nu = 0 makes the
// plate strip a beam of stiffness E H^3 / 12 per unit width.
constexpr double kL = 1.0, kB = 0.1, kH = 0.02, kE = 7.5e10, kRho = 2700.0;
constexpr int kCells = 8; // Q9 elements along the length, one across the width

/// First root of 1 + cos(b) cosh(b) = 0 (clamped-free beam), by Newton.
double clamped_free_root() {
    double b = 1.875;
    for (int i = 0; i < 20; ++i) {
        const double f = 1.0 + std::cos(b) * std::cosh(b);
        const double df = -std::sin(b) * std::cosh(b) + std::cos(b) * std::sinh(b);
        b -= f / df;
    }
    return b;
}

/// First clamped-free mode w(x) and its slope, x in [0, L].
struct BeamMode {
    double beta = clamped_free_root() / kL;
    double sigma = (std::cosh(beta * kL) + std::cos(beta * kL)) / (std::sinh(beta * kL) + std::sin(beta * kL));
    double w(double x) const {
        const double a = beta * x;
        return std::cosh(a) - std::cos(a) - sigma * (std::sinh(a) - std::sin(a));
    }
    double slope(double x) const {
        const double a = beta * x;
        return beta * (std::sinh(a) + std::sin(a) - sigma * (std::cosh(a) - std::cos(a)));
    }
};

/// The strip's input files over the plate case: a 17 x 3 grid of Taylor
/// nodes, eight Q9 elements, a two-node thickness element, the clamp x = 0.
std::vector<Edit> strip_files() {
    const int cols = 2 * kCells + 1;
    auto id = [&](int r, int c) { return r * cols + c + 1; };
    std::ostringstream nodes, conn;
    nodes << 3 * cols << "\nID X Y Z KIN ORDER\n";
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < cols; ++c)
            nodes << id(r, c) << " " << kL * c / (cols - 1) << " " << kB * r / 2 << " 0.0 TE 2\n";
    conn << kCells << "\nTYPE LABEL NODES VERSOR EXPANSION\n";
    for (int e = 0; e < kCells; ++e) {
        const int c = 2 * e;
        conn << "Q9 " << e + 1 << " " << id(0, c) << " " << id(0, c + 1) << " " << id(0, c + 2) << " "
             << id(1, c + 2) << " " << id(2, c + 2) << " " << id(2, c + 1) << " " << id(2, c) << " " << id(1, c)
             << " " << id(1, c + 1) << " 1 1\n";
    }
    std::ostringstream thickness, material;
    thickness << "2\nTHICKNESS NODES: ID X Y Z\n1 0.0 0.0 " << -kH / 2 << "\n2 0.0 0.0 " << kH / 2 << "\n";
    material << "1 1\nCARD ID E NU RHO\nISO-M 1 " << kE << " 0.0 " << kRho << "\n";
    return {
        {"NODES.dat", "", nodes.str()},
        {"CONNECTIVITY.dat", "", conn.str()},
        {"EXP_MESH_01.dat", "", thickness.str()},
        {"MATERIAL.dat", "", material.str()},
        {"BC.dat", "", "1\nKEYWORD LABEL VALUES\nD-PLANE 1  1.0 0.0 0.0 0.0   0 0 0\n"},
        {"ANALYSIS.dat", "", "103\nSOLVER\n1\nMODES\n4\nLOCKING 1D 2D 3D\nNONE\nMITC\nNONE\n"},
        {"POSTPROCESSING.dat", "", "1\nKEYWORD VALUES\nPARA 8 GLB 1 1 1 4 2 2 1 1 1\n"},
    };
}

TEST(PlateModeShape, CantileverStripFirstModeIsTheBeamMode) {
    CaseRun run("plate_q9", strip_files());
    ASSERT_EQ(run.missing(), "");
    const auto& r = run.result();
    ASSERT_EQ(r.status, 0) << r.console;

    // Frequency: Euler-Bernoulli f1 = (beta L)^2 / (2 pi L^2) sqrt(E H^2 / (12 rho));
    // shear and rotary inertia lower it by about (H/L)^2 terms (L/H = 50) and
    // eight quadratic elements keep the discretisation error well below 0.2 %
    // (measured: 0.02 % low).
    const BeamMode beam;
    const double bl = beam.beta * kL;
    const double f1 = bl * bl / (2.0 * std::numbers::pi * kL * kL) * std::sqrt(kE * kH * kH / (12.0 * kRho));
    const auto freq = read_lines(r.dir / "DYNAMIC" / "FREQUENCIES.dat");
    ASSERT_EQ(freq.size(), 4u);
    const double got = std::stod(freq[0].substr(freq[0].find(':') + 1));
    EXPECT_NEAR(got, f1, 2e-3 * f1);

    const std::string& py = zuno::test::meshio_python();
    if (py.empty()) GTEST_SKIP() << "python3 with meshio is not available";
    // Mid-surface at mid-span and at the tip, and the tip's faces (their
    // in-plane displacement difference over H is the section rotation).
    const double y = kB / 2, h = kH / 2;
    const auto read = zuno::test::read_mode_shapes({{kL / 2, y, 0.0}, {kL, y, 0.0}, {kL, y, h}, {kL, y, -h}},
                                                   {{r.dir / "DYNAMIC" / "RESULTS_DYN_PARA.vtk", "Mode:001"}});
    ASSERT_TRUE(read.ok) << read.log;
    // The block's label carries the frequency of the table.
    const std::string& name = read.blocks[0].name;
    EXPECT_EQ(name.rfind("Mode:001-Freq:", 0), 0u) << name;
    EXPECT_NEAR(std::stod(name.substr(14)), got, 1e-3 * got) << name;
    const auto& s = read.blocks[0].samples;
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_LT(s[i].dist, 1e-6) << "no node at point " << i + 1;
    const double tip = s[1].u[2];
    ASSERT_GT(std::abs(tip), 0.0);
    // Bending about y only: no lateral or torsional part.
    for (const auto& v : s) EXPECT_NEAR(v.u[1], 0.0, 1e-6 * std::abs(tip));
    // Mid-span over tip deflection: 0.3395 for the beam mode.
    const double ratio = beam.w(kL / 2) / beam.w(kL);
    EXPECT_NEAR(ratio, 0.3395, 1e-4);
    EXPECT_NEAR(s[0].u[2] / tip, ratio, 1e-3); // measured 0.33960
    // Tip rotation over tip deflection: the beam's w'(L) L / w(L) = 1.3765
    // (no shear strain at the free end; measured 1.3762). u_x = -z w' on the faces.
    const double rotation = -(s[2].u[0] - s[3].u[0]) / kH;
    EXPECT_NEAR(rotation * kL / tip, beam.slope(kL) * kL / beam.w(kL), 1e-3 * beam.slope(kL) * kL / beam.w(kL));
}

} // namespace
