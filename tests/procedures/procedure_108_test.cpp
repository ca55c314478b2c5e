// Analysis 108 end to end on two small beam models:
// - nl_two_bar: half of a shallow symmetric two-bar truss (a first-order
//   Taylor bar from (0, 0) to the apex (1, 0.1), EA = 1000, the apex held in
//   x by symmetry and loaded by -0.1 along y). With Green-Lagrange strain and
//   a linear elastic material the apex force is, for an apex drop w,
//   P(w) = EA / (2 L0^3) (h - w) (h^2 - (h - w)^2), with its limit point at
//   h - w = h / sqrt(3).
// - nl_cantilever: a clamped cantilever along y (L = 1, square section 0.02,
//   E = 1e9, rho = 100, ten cubic elements, first-order Taylor sections)
//   under a tip load along x, against the inextensible elastica.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_nonlinear.hpp"
#include "procedures/procedure_fixture.hpp"
#include "solver/solvers.hpp"

namespace zuno::test {
namespace {

/// NL_INFO.dat with the given settings.
std::string nl_info(int method, int steps, int itmax, double toll, double dl0, int arc_opt, int dof_u, int dof_f,
                    int post_step) {
    std::ostringstream s;
    s.precision(17);
    s << method << "  SOLVTEC\n"
      << steps << "  NLSTEP\n"
      << itmax << "  ITMAX\n"
      << toll << "  TOLL\n"
      << dl0 << "  DL0\n"
      << arc_opt << "  arc_opt\n"
      << "0.0  arc_loadparam\n"
      << dof_u << "  DOF_u\n"
      << dof_f << "  DOF_f\n"
      << post_step << "  post_step\n";
    return s.str();
}

/// BC.dat of the cantilever: the root section clamped, the tip loaded by
/// (px, 0, pz).
std::string cantilever_bc(double px, double pz) {
    std::ostringstream s;
    s.precision(17);
    s << "2\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\nF-POINT 2  0.0 1.0 0.0   " << px << " 0.0 " << pz
      << "\n";
    return s.str();
}

std::vector<double> unknowns() {
    std::vector<double> u;
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) u.push_back(MOD_DATA::UNKNOWNS(i));
    return u;
}

std::vector<double> state(int32_t k, double scale = 1.0) {
    std::vector<double> u;
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) u.push_back(MOD_NONLINEAR::WNL_UNKNOWNS(i, k) * scale);
    return u;
}

/// Largest difference over the largest entry of `ref`.
double relative_difference(const std::vector<double>& a, const std::vector<double>& ref) {
    double d = 0.0, m = 0.0;
    for (std::size_t i = 0; i < ref.size() && i < a.size(); ++i) {
        d = std::max(d, std::fabs(a[i] - ref[i]));
        m = std::max(m, std::fabs(ref[i]));
    }
    return a.size() == ref.size() && m > 0.0 ? d / m : 1.0;
}

/// x := K_MAT^-1 f: the linear solution of load `f` with the constrained
/// elastic stiffness the run built.
std::vector<double> linear_solution(const std::vector<double>& f) {
    const auto& K = MOD_MATRICES::K_MAT;
    std::vector<double> x(f.size(), 0.0);
    LIN_SOL_REAL_PARDISO("NS", MOD_DATA::N_DOF, K.NZ, K.ROW_P.storage(), K.COL.storage(), K.VAL.storage(), f, x);
    return x;
}

std::vector<std::string> lines_of(const std::filesystem::path& p) {
    std::vector<std::string> l;
    std::istringstream s(read_file(p));
    for (std::string line; std::getline(s, line);) l.push_back(line);
    return l;
}

/// The numbers of a line, split at blanks.
std::vector<double> numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream s(line);
    for (std::string t; s >> t;) v.push_back(std::stod(t));
    return v;
}

/// Apex force of the half two-bar truss at apex drop w, and its largest value.
constexpr double kEA = 1000.0, kRise = 0.1, kLoad = 0.1;
double two_bar_force(double w) {
    const double l0 = std::sqrt(1.0 + kRise * kRise), a = kRise - w;
    return kEA / (2.0 * l0 * l0 * l0) * a * (kRise * kRise - a * a);
}
double two_bar_limit() {
    const double l0 = std::sqrt(1.0 + kRise * kRise);
    return kEA * kRise * kRise * kRise / (3.0 * std::sqrt(3.0) * l0 * l0 * l0);
}

/// Tip of the inextensible elastica under a tip load of fixed direction
/// across the undeformed axis, alpha = P L^2 / EI: the deflection along the
/// load and the shortening along the axis, over L. With the tip slope t0 and
/// k = sqrt((1 + sin t0) / 2), sin phi1 = 1 / (k sqrt 2):
/// sqrt(alpha) = K(k) - F(phi1, k), deflection 1 - 2 (E(k) - E(phi1, k)) /
/// sqrt(alpha), shortening 1 - sqrt(2 sin t0 / alpha).
struct Tip {
    double deflection, shortening;
};
Tip elastica(double alpha) {
    auto parts = [](double t0, double& k, double& phi1) {
        k = std::sqrt((1.0 + std::sin(t0)) / 2.0);
        phi1 = std::asin(1.0 / (k * std::sqrt(2.0)));
    };
    double lo = 0.0, hi = std::numbers::pi / 2.0;
    for (int i = 0; i < 200; ++i) {
        const double t0 = 0.5 * (lo + hi);
        double k, phi1;
        parts(t0, k, phi1);
        const double g = std::comp_ellint_1(k) - std::ellint_1(k, phi1);
        (g * g < alpha ? lo : hi) = t0;
    }
    const double t0 = 0.5 * (lo + hi);
    double k, phi1;
    parts(t0, k, phi1);
    const double s = std::sqrt(alpha);
    return {1.0 - 2.0 * (std::comp_ellint_2(k) - std::ellint_2(k, phi1)) / s,
            1.0 - std::sqrt(2.0 * std::sin(t0) / alpha)};
}

/// A Python interpreter that has meshio, or "".
std::string meshio_python() {
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        const std::string cmd = std::string(py) + " -c \"import meshio, numpy\" >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) return py;
    }
    return {};
}

const std::regex kRowE17("^( *-?0\\.\\d{7}E[+-]\\d{2}){4} {16}\\d$|^( *-?0\\.\\d{7}E[+-]\\d{2}){4} +\\d+$");

TEST(Procedure108, ArcLengthFollowsTheShallowTwoBarThroughItsLimitPoint) {
    InProcessRun run("nl_two_bar", 108, {}, 1);
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.has("  --> PROCEDURE 108 - NONLINEAR GEOM. ANALYSIS:             \n")) << run.console;
    // The phase marks follow one another: the time report has no negative phase.
    for (int k = 2; k <= 5; ++k) EXPECT_GE(MOD_MANAGEMENT::CPU_MARK[k], MOD_MANAGEMENT::CPU_MARK[k - 1]) << k;

    const auto l = lines_of("STATIC/Equilibrium.dat");
    ASSERT_EQ(l.size(), 32u);
    EXPECT_EQ(l[0], std::string(16, ' ') + "P" + std::string(12, ' ') + "Disp." + std::string(6, ' ') + "Disp. conv." +
                        std::string(7, ' ') + "Load conv." + std::string(12, ' ') + "Iter.");
    EXPECT_EQ(l[1], "    0.0000000E+00    0.0000000E+00    0.0000000E+00    0.0000000E+00                0");
    const double limit = two_bar_limit() / kLoad;
    double top = 0.0, last_w = 0.0;
    bool past_limit = false;
    for (std::size_t r = 1; r < l.size(); ++r) {
        ASSERT_EQ(l[r].size(), 85u) << r;
        EXPECT_TRUE(std::regex_match(l[r], kRowE17)) << l[r];
        const std::vector<double> v = numbers(l[r]);
        ASSERT_EQ(v.size(), 5u);
        // The monitored load and displacement are the apex's along y.
        const double lambda = -v[0] / kLoad, w = -v[1];
        EXPECT_NEAR(lambda, MOD_NONLINEAR::LAMVEC(static_cast<int32_t>(r)), 1e-6) << r;
        EXPECT_NEAR(lambda, two_bar_force(w) / kLoad, 0.01 * limit) << "row " << r << " w " << w;
        if (r > 1) {
            EXPECT_GT(w, last_w) << "the apex goes down all along the path, row " << r;
            EXPECT_LE(v[4], 20) << r;
            EXPECT_LE(std::max(v[2], v[3]), 1e-9) << r;
        }
        past_limit = past_limit || (top > 0.9 * limit && lambda < top);
        top = std::max(top, lambda);
        last_w = w;
    }
    EXPECT_NEAR(top, limit, 0.01 * limit);
    EXPECT_TRUE(past_limit);
    // The path goes on through the snap to negative load factors.
    EXPECT_LT(MOD_NONLINEAR::LAMVEC(31), -0.5 * limit);

    // The probe point at the apex: one row per state, its path column the
    // load factor and its displacement that of the state.
    const auto p = lines_of("STATIC/POST_POINT_GNL_01.dat");
    ASSERT_EQ(p.size(), 32u);
    for (int32_t k = 1; k <= 31; ++k) {
        const std::vector<double> v = numbers(p[static_cast<std::size_t>(k)]);
        ASSERT_GE(v.size(), 15u);
        EXPECT_EQ(v[0], k);
        EXPECT_NEAR(v[1], MOD_NONLINEAR::LAMVEC(k), 1e-6);
        EXPECT_NEAR(v[13], MOD_NONLINEAR::WNL_UNKNOWNS(11, k), 1e-9 + 1e-7 * std::fabs(v[13]));
    }
}

TEST(Procedure108, ArcLengthBendsTheCantileverLikeTheElastica) {
    // PL^2/EI = 1 for the load of the case; the arc grows so that six steps
    // reach a load factor above ten.
    InProcessRun run("nl_cantilever", 108, {}, 1,
                     [] { write_file("input/NL_INFO.dat", nl_info(4, 6, 20, 1e-8, 1.0, 6, 1, 1, 5)); });
    ASSERT_EQ(run.status, 0) << run.console;
    const auto p = lines_of("STATIC/POST_POINT_GNL_01.dat");
    ASSERT_EQ(p.size(), 8u);
    double top = 0.0;
    for (std::size_t k = 2; k < p.size(); ++k) {
        const std::vector<double> v = numbers(p[k]);
        ASSERT_GE(v.size(), 15u);
        const double alpha = v[1];
        const Tip ref = elastica(alpha);
        EXPECT_NEAR(v[12], ref.deflection, 0.01 * ref.deflection) << "alpha " << alpha;
        EXPECT_NEAR(-v[13], ref.shortening, 0.01 * ref.shortening) << "alpha " << alpha;
        top = std::max(top, alpha);
    }
    EXPECT_GT(top, 10.0);

    // The result meshes of the strided states 1 and 6 (stride 5) and no others.
    for (int k : {1, 6}) {
        char name[64];
        std::snprintf(name, sizeof name, "STATIC/RESULTS_PARA_01_%04d.vtk", k);
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists("STATIC/RESULTS_PARA_01_0002.vtk"));
    EXPECT_FALSE(std::filesystem::exists("STATIC/RESULTS_PARA_01_0007.vtk"));
    const std::string py = meshio_python();
    if (py.empty()) GTEST_SKIP() << "python3 with meshio is not available";
    const std::string cmd = py + " " + std::string(ZUNO_TEST_DIR) +
                            "/post/read_meshes.py STATIC/RESULTS_PARA_01_0006.vtk 1920 240 hexahedron 21 "
                            "Displacements >meshio.log 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file("meshio.log");
}

/// The cantilever with a small load: its first nonlinear step is the linear
/// solution of that load.
constexpr double kSmallTip = 1e-5; // PL^2/EI = 7.5e-7

TEST(Procedure108, SmallLoadFirstStepOfEveryMethodIsTheLinearSolution) {
    std::vector<double> u101;
    {
        InProcessRun run("nl_cantilever", 101, cantilever_bc(kSmallTip, 0.0));
        ASSERT_EQ(run.status, 0) << run.console;
        u101 = unknowns();
        // PL^3 / 3EI, with a little shear.
        EXPECT_NEAR(u101[MOD_DATA::N_DOF - 9 + 0], kSmallTip / (3.0 * 1e9 * 0.02 * 0.02 * 0.02 * 0.02 / 12.0),
                    2e-3 * 2.5e-7);
    }
    {
        // Secant: the first step turns nothing (0 degrees).
        InProcessRun run("nl_cantilever", 108, cantilever_bc(kSmallTip, 0.0), 2,
                         [] { write_file("input/NL_INFO.dat", nl_info(1, 1, 20, 1e-8, 0.0, 0, 0, 0, 1)); });
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_LT(relative_difference(state(1), u101), 1e-6);
    }
    {
        // Arc length: the first step ends at the load factor 1 of a linear path.
        InProcessRun run("nl_cantilever", 108, cantilever_bc(kSmallTip, 0.0), 1,
                         [] { write_file("input/NL_INFO.dat", nl_info(4, 1, 20, 1e-8, 1.0, 4, 1, 1, 1)); });
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_NEAR(MOD_NONLINEAR::LAMVEC(2), 1.0, 1e-6);
        EXPECT_LT(relative_difference(state(2, 1.0 / MOD_NONLINEAR::LAMVEC(2)), u101), 1e-6);
    }
    {
        // Newton: the weight of a light cantilever, qL^4 / 8EI at the tip; two
        // steps of half the weight each.
        InProcessRun run("nl_cantilever", 108, cantilever_bc(0.0, 0.0), 1, [] {
            write_file("input/NL_INFO.dat", nl_info(3, 2, 20, 1e-8, 0.0, 0, 1, 1, 1));
            write_file("input/MATERIAL.dat", "1 1\nCARD ID E NU RHO\nISO-M 1 1.0E9 0.0 0.01\n");
        });
        ASSERT_EQ(run.status, 0) << run.console;
        std::vector<double> g;
        for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i)
            g.push_back(static_cast<double>(9.81f) * MOD_DATA::FORCES_G_Z(i));
        const std::vector<double> lin = linear_solution(g);
        EXPECT_LT(relative_difference(state(1, 2.0), lin), 1e-6);
        EXPECT_LT(relative_difference(state(2), lin), 1e-6);
        EXPECT_EQ(MOD_NONLINEAR::LAMVEC(1), 0.5);
        EXPECT_EQ(MOD_NONLINEAR::LAMVEC(2), 1.0);
        const double q = 0.01 * 0.02 * 0.02 * static_cast<double>(9.81f), ei = 1e9 * std::pow(0.02, 4) / 12.0;
        EXPECT_NEAR(std::fabs(MOD_NONLINEAR::WNL_UNKNOWNS(MOD_DATA::N_DOF - 9 + 3, 2)), q / (8.0 * ei),
                    2e-3 * q / (8.0 * ei));
    }
    {
        // Rotating blade: the first speed, 0.5 rad/s. A beam's spin load takes
        // its radius from the last node of the model (y = L here), so its
        // density is rho W^2 (L - y) along y and the free end stretches by
        // rho W^2 L^3 / 6E.
        InProcessRun run("nl_cantilever", 108, cantilever_bc(0.0, 0.0), 2,
                         [] { write_file("input/NL_INFO.dat", nl_info(5, 1, 20, 1e-8, 0.0, 0, 0, 0, 1)); });
        ASSERT_EQ(run.status, 0) << run.console;
        std::vector<double> f;
        for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) f.push_back(0.25 * MOD_DATA::FORCES_OM_Z(i));
        const std::vector<double> lin = linear_solution(f);
        EXPECT_LT(relative_difference(state(2), lin), 1e-6);
        EXPECT_NEAR(MOD_NONLINEAR::WNL_UNKNOWNS(MOD_DATA::N_DOF - 9 + 2, 2), 100.0 * 0.25 / (6.0 * 1e9),
                    1e-2 * 100.0 * 0.25 / (6.0 * 1e9));
        EXPECT_EQ(MOD_NONLINEAR::LAMVEC(2), 0.5);
    }
}

} // namespace
} // namespace zuno::test
