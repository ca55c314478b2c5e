// The bundled example run by the real program: a B4 Taylor cantilever
// (L = 1.2, square section 0.1 x 0.1, E = 7.5e10, nu = 0.33, rho = 2700,
// tip force 1000) under static and free-vibration analysis, checked against
// beam theory and read back with an independent mesh reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/format.hpp"
#include "test_util.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::read_file;
using zuno::test::read_lines;
using zuno::test::ScratchDir;

constexpr double kL = 1.2, kA = 0.01, kI = 0.1 * 0.1 * 0.1 * 0.1 / 12.0, kE = 7.5e10, kRho = 2700.0, kP = 1000.0;

/// Copies the example into the scratch folder, sets the analysis number and
/// runs the program; returns its exit status.
int run_example(const ScratchDir& dir, int analysis) {
    fs::copy(fs::path(ZUNO_TEST_DIR) / ".." / "examples" / "cantilever", dir.path(), fs::copy_options::recursive);
    dir.make_output_folders();
    const fs::path analysis_file = dir.path() / "input" / "ANALYSIS.dat";
    std::string text = read_file(analysis_file);
    text = std::to_string(analysis) + text.substr(text.find('\n'));
    zuno::test::write_file(analysis_file, text);
    const std::string cmd =
        std::string("cd '") + dir.path().string() + "' && '" + ZUNO_BINARY + "' </dev/null >console.txt 2>&1";
    return std::system(cmd.c_str());
}

using zuno::test::meshio_python;

TEST(ExampleRun, StaticTipDeflectionAndProbePoint) {
    ScratchDir dir(false);
    ASSERT_EQ(run_example(dir, 101), 0) << read_file(dir.path() / "console.txt");
    const auto lines = read_lines(dir.path() / "STATIC" / "POST_POINT.dat");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1].size(), 719u);
    // Columns: id, three evaluated and three requested coordinates, lamina,
    // element, section element, then U_X, U_Y, U_Z.
    std::istringstream row(lines[1]);
    double v[13];
    for (double& x : v) ASSERT_TRUE(row >> x);
    const double euler = kP * kL * kL * kL / (3.0 * kE * kI);
    // A second-order Taylor section: bending plus shear, slightly stiffened by
    // the transverse Poisson coupling; within 3% of Euler-Bernoulli.
    EXPECT_NEAR(-v[12], euler, 0.03 * euler);
    EXPECT_TRUE(fs::exists(dir.path() / "STATIC" / "RESULTS_PARA_01.vtk"));
}

TEST(ExampleRun, FreeVibrationFrequenciesAndModeShapeFile) {
    ScratchDir dir(false);
    ASSERT_EQ(run_example(dir, 103), 0) << read_file(dir.path() / "console.txt");
    const auto freq = read_lines(dir.path() / "DYNAMIC" / "FREQUENCIES.dat");
    ASSERT_EQ(freq.size(), 10u);
    for (const auto& l : freq) EXPECT_EQ(l.size(), 41u) << l;
    const double pi = 3.14159265358979;
    const double c = std::sqrt(kE * kI / (kRho * kA)) / (2.0 * pi * kL * kL);
    const double f1 = 1.8751 * 1.8751 * c, f2 = 4.6941 * 4.6941 * c;
    const double got1 = std::stod(freq[0].substr(freq[0].find(':') + 1));
    const double got3 = std::stod(freq[2].substr(freq[2].find(':') + 1));
    EXPECT_NEAR(got1, f1, 0.02 * f1); // bending in the two planes: modes 1 and 2
    EXPECT_NEAR(got3, f2, 0.04 * f2); // second bending: shear and rotary inertia lower it
    // Ascending order of frequency in the table, in the side file of the
    // values 1/omega^2 and in the mode labels of the mode-shape file.
    std::vector<double> hz;
    for (const auto& l : freq) hz.push_back(std::stod(l.substr(l.find(':') + 1)));
    for (std::size_t k = 1; k < hz.size(); ++k) EXPECT_LE(hz[k - 1], hz[k]) << "modes " << k << " and " << k + 1;
    std::istringstream side(read_file(dir.path() / "fort.663"));
    std::size_t count = 0;
    for (double v = 0.0; side >> v; ++count) {
        ASSERT_LT(count, hz.size());
        EXPECT_NEAR(std::sqrt(1.0 / v) / (2.0 * pi), hz[count], 1e-7 * hz[count]) << "mode " << count + 1;
    }
    EXPECT_EQ(count, hz.size());
    EXPECT_FALSE(fs::exists(dir.path() / "DYNAMIC" / "RESULTS_DYN_GMSH.msh")) << "the mode shapes go to VTK only";
    const std::string vtk = read_file(dir.path() / "DYNAMIC" / "RESULTS_DYN_PARA.vtk");
    count = 0;
    for (auto p = vtk.find("VECTORS Mode:"); p != std::string::npos; p = vtk.find("VECTORS Mode:", p + 1), ++count) {
        ASSERT_LT(count, hz.size());
        EXPECT_EQ(std::stoi(vtk.substr(p + 13, 3)), static_cast<int>(count) + 1);
        const double label = std::stod(vtk.substr(p + 22, 10));
        EXPECT_NEAR(label, hz[count], 1e-3 * hz[count]) << "mode " << count + 1;
    }
    EXPECT_EQ(count, hz.size());
    const std::string py = meshio_python();
    if (py.empty()) GTEST_SKIP() << "python3 with meshio is not available";
    std::ostringstream name;
    name << "Mode:001-Freq:" << zuno::fmt::E(got1, 10, 4) << "Hz";
    const std::string cmd = py + " '" + std::string(ZUNO_TEST_DIR) + "/post/read_meshes.py' '" +
                            (dir.path() / "DYNAMIC" / "RESULTS_DYN_PARA.vtk").string() + "' 108 4 hexahedron20 10 '" +
                            name.str() + "' >'" + (dir.path() / "meshio.log").string() + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << name.str() << "\n" << read_file(dir.path() / "meshio.log");
}

} // namespace
