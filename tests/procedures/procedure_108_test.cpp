// Analysis 108 end to end on two small beam models:
// - nl_two_bar: half of a shallow symmetric two-bar truss (a first-order
//   Taylor bar from (0, 0) to the apex (1, 0.1), EA = 1000, the apex held in
//   x by symmetry and loaded by -0.1 along y). With Green-Lagrange strain and
//   a linear elastic material the apex force is, for an apex drop w,
//   P(w) = EA / (2 L0^3) (h - w) (h^2 - (h - w)^2), with its limit point at
//   h - w = h / sqrt(3).
// - nl_cantilever: a clamped cantilever along y (L = 1, square section 0.02,
//   E = 1e9, rho = 100, five cubic elements, first-order Taylor sections)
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

#include "elastica.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_nonlinear.hpp"
#include "procedures/nonlinear_methods.hpp"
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

/// Every method records its phases in order: the time report has no
/// negative phase.
void expect_marks_in_order(int method) {
    using namespace MOD_MANAGEMENT;
    for (int k = 2; k <= 5; ++k) {
        EXPECT_GT(CPU_MARK[k], 0.0) << "method " << method << " mark " << k;
        EXPECT_GE(CPU_MARK[k], CPU_MARK[k - 1]) << "method " << method << " mark " << k;
        EXPECT_GE(CLOCK_MARK[k], CLOCK_MARK[k - 1]) << "method " << method << " mark " << k;
    }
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

TEST(Procedure108, TheTangentIsOrderedOnceAndFactorisedByCholeskyWhilePositiveDefinite) {
    // Newton under the weight: the tangent stays positive definite, every
    // iteration is one Cholesky factorisation on the path's ordering.
    {
        InProcessRun run("nl_cantilever", 108, cantilever_bc(0.0, 0.0), 1, [] {
            write_file("input/NL_INFO.dat", nl_info(3, 2, 20, 1e-8, 0.0, 0, 138, 138, 1));
            write_file("input/MATERIAL.dat", "1 1\nCARD ID E NU RHO\nISO-M 1 1.0E9 0.0 10000.0\n");
        });
        ASSERT_EQ(run.status, 0) << run.console;
        int iterations = 0;
        for (const std::string& l : lines_of("STATIC/Equilibrium.dat"))
            if (l.find('P') == std::string::npos) iterations += static_cast<int>(numbers(l).back());
        const nlpath::TangentCounts c = nlpath::last_tangent_counts();
        EXPECT_EQ(c.factorisations, iterations);
        EXPECT_EQ(c.lu_factorisations, 0);
        EXPECT_EQ(c.patterns, 1);
    }
    // Arc length through the limit point of the two-bar truss: beyond it the
    // tangent is indefinite and those steps are factorised by LU.
    {
        InProcessRun run("nl_two_bar", 108, {}, 1);
        ASSERT_EQ(run.status, 0) << run.console;
        const nlpath::TangentCounts c = nlpath::last_tangent_counts();
        EXPECT_GT(c.lu_factorisations, 0);
        EXPECT_LT(c.lu_factorisations, c.factorisations);
    }
}

TEST(Procedure108, EveryTangentMethodOrdersTheBundledExampleOnce) {
    // The example's cantilever (five B4 elements, 16 first-order Taylor
    // nodes of 9 unknowns) bends out of its plane under each method: the
    // pattern, every 9 x 9 block of the 16 * 5 - 4 node pairs the elements
    // couple, is set once before the first iteration and never widened.
    const struct {
        int method;
        const char* name;
    } kMethods[] = {{3, "Newton"}, {4, "arc length"}, {5, "rotating blade"}};
    for (const auto& m : kMethods) {
        InProcessRun run("../../examples/nonlinear/input", 108, {}, 4, [&] {
            std::string info = read_file("input/NL_INFO.dat");
            info[0] = static_cast<char>('0' + m.method);
            write_file("input/NL_INFO.dat", info);
        });
        ASSERT_EQ(run.status, 0) << m.name << "\n" << run.console;
        const nlpath::TangentCounts c = nlpath::last_tangent_counts();
        EXPECT_EQ(c.patterns, 1) << m.name;
        EXPECT_GT(c.factorisations, 6) << m.name;
        std::vector<std::string> sizes;
        std::istringstream lines(run.console);
        for (std::string l; std::getline(lines, l);)
            if (const auto at = l.find("KT_NZ:"); at != std::string::npos) sizes.push_back(l.substr(at + 6));
        ASSERT_EQ(sizes.size(), 1u) << m.name << "\n" << run.console;
        EXPECT_EQ(std::stol(sizes[0]), (16 * 5 - 4) * 81) << sizes[0];
    }
}

TEST(Procedure108, NewtonCarriesASpringOfTheSupportTableInTangentAndInternalForce) {
    // The cantilever under its weight, alone and with a spring of k = 3 EI / L^3
    // across the axis at the tip (EI = 1e9 0.02^4 / 12): the spring takes as
    // much of the tip deflection as the beam's own tip flexibility L^3 / 3 EI
    // leaves, so the tip goes half as far, in the linear range of this load
    // (deflection 0.4 % of the length).
    constexpr double kEI = 1e9 * 0.02 * 0.02 * 0.02 * 0.02 / 12.0;
    const std::string spring = std::to_string(3.0 * kEI);
    double tip[2] = {0.0, 0.0};
    for (int with_spring = 0; with_spring <= 1; ++with_spring) {
        std::string bc = "1\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n";
        if (with_spring == 1)
            bc = "2\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\nSUP-CED 2  0.0 1.0 0.0  0 0 0  0 0 0  0 0 " +
                 spring + "\n";
        InProcessRun run("nl_cantilever", 108, bc, 1,
                         [] { write_file("input/NL_INFO.dat", nl_info(3, 2, 20, 1e-10, 0.0, 0, 138, 138, 1)); });
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_EQ(nlpath::last_tangent_counts().patterns, 1) << with_spring;
        tip[with_spring] = MOD_NONLINEAR::WNL_UNKNOWNS(138, 2);
    }
    EXPECT_GT(std::fabs(tip[0]), 3e-3);
    EXPECT_NEAR(tip[1] / tip[0], 0.5, 5e-4);
}

TEST(Procedure108, ArcLengthUnderAnImposedApexDropMovesTheApexWithTheLoadFactor) {
    // The two-bar apex driven down by an imposed displacement instead of a
    // load: the constrained unknown carries the load factor times its imposed
    // value at every state, and the load of the path is the reaction alone.
    // (The constraint pass of every tangent update used to subtract K_TAN
    // times the imposed values from the converged load once more, so the apex
    // went up.)
    const std::string bc = "3\nKEYWORD LABEL VALUES\nD-POINT 1  0.0 0.0 0.0   0 0 0\n"
                           "D-POINT 2  1.0 0.1 0.0   0 -0.02 N\nD-PLANE 3  0.0 0.0 1.0 0.0   N N 0\n";
    InProcessRun run("nl_two_bar", 108, bc, 1,
                     [] { write_file("input/NL_INFO.dat", nl_info(4, 5, 20, 1e-9, 0.5, 4, 11, 11, 1)); });
    ASSERT_EQ(run.status, 0) << run.console;
    double last = 0.0;
    for (int32_t k = 2; k <= 6; ++k) {
        const double lambda = MOD_NONLINEAR::LAMVEC(k), w = MOD_NONLINEAR::WNL_UNKNOWNS(11, k);
        EXPECT_NEAR(w, -0.02 * lambda, 1e-12) << k;
        EXPECT_LT(w, last) << "the apex goes down, state " << k;
        last = w;
    }
    for (const std::string& l : lines_of("STATIC/Equilibrium.dat")) {
        if (l.find('P') != std::string::npos) continue;
        EXPECT_EQ(numbers(l)[0], 0.0) << l;
    }
}

TEST(Procedure108, TheCantileverWithElementsWrittenBackwardsBendsAsWrittenForwards) {
    // The second and fourth elements written from their far node to their
    // near one, at orders 1 and 3: their Taylor terms are the forward
    // elements' with the sign (-1)^i of x'^i z'^j, shared as one member's, and
    // every state of the path is the forward member's (the output's digits).
    for (const char* order : {"1", "3"}) {
        SCOPED_TRACE(std::string("order ") + order);
        auto path = [&](bool backwards) {
            InProcessRun run("nl_cantilever", 108, {}, 1, [&] {
                write_file("input/NL_INFO.dat", nl_info(4, 4, 20, 1e-8, 1.0, 6, 1, 1, 5));
                std::string nodes = read_file("input/NODES.dat");
                for (std::size_t at = nodes.find("TE   1"); at != std::string::npos; at = nodes.find("TE   1", at + 6))
                    nodes.replace(at, 6, std::string("TE   ") + order);
                write_file("input/NODES.dat", nodes);
                if (backwards) {
                    std::string conn = read_file("input/CONNECTIVITY.dat");
                    for (const auto& [from, to] : {std::pair<std::string, std::string>{"B4  2  4 5 6 7", "B4  2  7 6 5 4"},
                                                   {"B4  4  10 11 12 13", "B4  4  13 12 11 10"}}) {
                        const std::size_t at = conn.find(from);
                        ASSERT_NE(at, std::string::npos) << from;
                        conn.replace(at, from.size(), to);
                    }
                    write_file("input/CONNECTIVITY.dat", conn);
                }
            });
            EXPECT_EQ(run.status, 0) << run.console;
            std::vector<double> v;
            const auto p = lines_of("STATIC/POST_POINT_GNL_01.dat");
            for (std::size_t k = 2; k < p.size(); ++k)
                for (double x : numbers(p[k])) v.push_back(x);
            return v;
        };
        const std::vector<double> forward = path(false);
        ASSERT_GT(forward.size(), 15u);
        EXPECT_LT(relative_difference(path(true), forward), 1e-8);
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
                            "/post/read_meshes.py STATIC/RESULTS_PARA_01_0006.vtk 960 120 hexahedron 21 "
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
        expect_marks_in_order(1);
        EXPECT_LT(relative_difference(state(1), u101), 1e-6);
    }
    {
        // Arc length: the first step ends at the load factor 1 of a linear path.
        InProcessRun run("nl_cantilever", 108, cantilever_bc(kSmallTip, 0.0), 1,
                         [] { write_file("input/NL_INFO.dat", nl_info(4, 1, 20, 1e-8, 1.0, 4, 1, 1, 1)); });
        ASSERT_EQ(run.status, 0) << run.console;
        expect_marks_in_order(4);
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
        expect_marks_in_order(3);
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
        // Rotating blade: the first speed, 0.5 rad/s, stretches the blade
        // (centrifugal load rho W^2 y along y) by rho W^2 L^3 / 3E at the tip.
        InProcessRun run("nl_cantilever", 108, cantilever_bc(0.0, 0.0), 2,
                         [] { write_file("input/NL_INFO.dat", nl_info(5, 1, 20, 1e-8, 0.0, 0, 0, 0, 1)); });
        ASSERT_EQ(run.status, 0) << run.console;
        expect_marks_in_order(5);
        std::vector<double> f;
        for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) f.push_back(0.25 * MOD_DATA::FORCES_OM_Z(i));
        const std::vector<double> lin = linear_solution(f);
        EXPECT_LT(relative_difference(state(2), lin), 1e-6);
        EXPECT_NEAR(MOD_NONLINEAR::WNL_UNKNOWNS(MOD_DATA::N_DOF - 9 + 2, 2), 100.0 * 0.25 / (3.0 * 1e9),
                    1e-2 * 100.0 * 0.25 / (3.0 * 1e9));
        EXPECT_EQ(MOD_NONLINEAR::LAMVEC(2), 0.5);
    }
}

/// Frequencies (Hz) of analysis 103 on the cantilever, the reference for
/// the vibration about a lightly loaded state.
std::vector<double> frequencies_103(int modes) {
    InProcessRun run("nl_cantilever", 103, cantilever_bc(0.0, 0.0), modes);
    EXPECT_EQ(run.status, 0) << run.console;
    std::vector<double> f;
    for (int32_t k = 1; k <= MOD_MANAGEMENT::N_MODES; ++k) f.push_back(MOD_DATA::FREQ_OK(k));
    return f;
}

TEST(Procedure108, NewtonRowsAndStoredStatesOfTheWeightInTwoSteps) {
    // The tip deflection along z is monitored: unknown N_DOF - 6 (the last
    // node's first term, component z).
    InProcessRun run("nl_cantilever", 108, cantilever_bc(0.0, 0.0), 1, [] {
        write_file("input/NL_INFO.dat", nl_info(3, 2, 20, 1e-8, 0.0, 0, 138, 138, 1));
        write_file("input/MATERIAL.dat", "1 1\nCARD ID E NU RHO\nISO-M 1 1.0E9 0.0 10.0\n");
    });
    ASSERT_EQ(run.status, 0) << run.console;
    ASSERT_EQ(MOD_DATA::N_DOF, 144);
    EXPECT_TRUE(run.has("\n    Running NONLINEAR analysis\n")) << run.console;
    EXPECT_TRUE(run.has("\n        Load step           2\n")) << run.console;
    const auto l = lines_of("STATIC/Equilibrium.dat");
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0].size(), 85u);
    const std::regex row("^( {3}-0| {4}0)\\.\\d{5}E[+-]\\d{2}(( {3}-0| {4}0)\\.\\d{5}E[+-]\\d{2}){3} {14}\\d$");
    const double g = static_cast<double>(9.81f) * MOD_DATA::FORCES_G_Z(138);
    for (int32_t n = 1; n <= 2; ++n) {
        const std::string& r = l[static_cast<std::size_t>(n)];
        EXPECT_EQ(r.size(), 75u) << r;
        EXPECT_TRUE(std::regex_match(r, row)) << r;
        const std::vector<double> v = numbers(r);
        ASSERT_EQ(v.size(), 5u);
        EXPECT_NEAR(v[0], 0.5 * n * g, 5e-5 * std::fabs(g));
        const double u = MOD_NONLINEAR::WNL_UNKNOWNS(138, n);
        EXPECT_NEAR(v[1], u, 5e-5 * std::fabs(u)); // five digits
        EXPECT_LE(std::max(v[2], v[3]), 1e-8);
        EXPECT_GE(v[4], 1);
        EXPECT_EQ(MOD_NONLINEAR::LAMVEC(n), 0.5 * n);
    }
    // The weight (an acceleration along +z) moves the tip along +z; the
    // state after the last step is not a load step of its own: column 3
    // stays zero.
    EXPECT_GT(g, 0.0);
    EXPECT_GT(MOD_NONLINEAR::WNL_UNKNOWNS(138, 2), 0.0);
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) ASSERT_EQ(MOD_NONLINEAR::WNL_UNKNOWNS(i, 3), 0.0) << i;
    // The probe history visits the three stored states.
    const auto p = lines_of("STATIC/POST_POINT_GNL_01.dat");
    ASSERT_EQ(p.size(), 4u);
    EXPECT_NEAR(numbers(p[2])[1], 1.0, 1e-12);
    EXPECT_NEAR(numbers(p[2])[14], MOD_NONLINEAR::WNL_UNKNOWNS(138, 2),
                1e-7 * std::fabs(MOD_NONLINEAR::WNL_UNKNOWNS(138, 2)));
    EXPECT_EQ(numbers(p[3])[14], 0.0);
}

TEST(Procedure108, SecantTurnsTheLoadFromXToZAndVibratesAboutEachState) {
    const std::vector<double> f103 = frequencies_103(2);
    ASSERT_EQ(f103.size(), 2u);
    const double p = kSmallTip, tip = p / (3.0 * 1e9 * std::pow(0.02, 4) / 12.0);
    InProcessRun run("nl_cantilever", 108, cantilever_bc(p, p), 2,
                     [] { write_file("input/NL_INFO.dat", nl_info(1, 3, 20, 1e-8, 0.0, 0, 0, 0, 1)); });
    ASSERT_EQ(run.status, 0) << run.console;
    // Angles 0, 45 and 90 degrees.
    const auto angles = lines_of("fort.888");
    const auto freq = lines_of("fort.889");
    ASSERT_EQ(angles.size(), 3u);
    ASSERT_EQ(freq.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(numbers(angles[static_cast<std::size_t>(n)]), std::vector<double>{45.0 * n});
        const std::vector<double> v = numbers(freq[static_cast<std::size_t>(n)]);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0], 45.0 * n);
        // A light load leaves the frequencies of the unloaded cantilever.
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(v[1 + k], f103[k], 1e-6 * f103[k]) << n;
        EXPECT_EQ(MOD_NONLINEAR::LAMVEC(n + 1), 45.0 * n);
    }
    // The tip at 0 degrees bends along x alone, at 90 degrees along z alone,
    // at 45 degrees along both by cos 45 of the linear deflection.
    const int32_t x = MOD_DATA::N_DOF - 8, z = MOD_DATA::N_DOF - 6;
    const auto& H = MOD_NONLINEAR::WNL_UNKNOWNS;
    EXPECT_NEAR(H(x, 1), tip, 2e-3 * tip);
    EXPECT_NEAR(H(z, 1), 0.0, 1e-9 * tip);
    EXPECT_NEAR(H(x, 2), tip * std::sqrt(0.5), 2e-3 * tip);
    EXPECT_NEAR(H(z, 2), tip * std::sqrt(0.5), 2e-3 * tip);
    EXPECT_NEAR(H(x, 3), 0.0, 1e-9 * tip);
    EXPECT_NEAR(H(z, 3), tip, 2e-3 * tip);
}

TEST(Procedure108, SecantVibratesAboutEachStateWithTheBearingDampingInTheMass) {
    // The method's one use of a bearing record: the DSUPCED matrix enters the
    // mass of the vibration about each state. A value of 100 in x and z at
    // the tip, far above the beam's own 0.04, makes a tip mass on a massless
    // cantilever: f = sqrt(3 EI / L^3 / (100 + 33/140 m)) / 2 pi in x and z.
    InProcessRun run("nl_cantilever", 108, cantilever_bc(kSmallTip, 0.0), 2, [] {
        write_file("input/NL_INFO.dat", nl_info(1, 2, 20, 1e-8, 0.0, 0, 0, 0, 1));
        write_file("input/BC_CED.dat", "1\nKEYWORD LABEL X Y Z C11 ... C33\n"
                                       "DSUPCED 1  0.0 1.0 0.0   100.0 0 0  0 0 0  0 0 100.0\n");
    });
    ASSERT_EQ(run.status, 0) << run.console;
    const double ei = 1e9 * std::pow(0.02, 4) / 12.0, m = 100.0 * 0.02 * 0.02;
    const double f = std::sqrt(3.0 * ei / (100.0 + 33.0 / 140.0 * m)) / (2.0 * std::numbers::pi);
    const auto freq = lines_of("fort.889");
    ASSERT_EQ(freq.size(), 2u);
    for (const std::string& line : freq) {
        const std::vector<double> v = numbers(line);
        ASSERT_EQ(v.size(), 3u);
        // Shear and the beam's own mass distribution: well below 1e-3.
        EXPECT_NEAR(v[1], f, 1e-3 * f) << line;
        EXPECT_NEAR(v[2], f, 1e-3 * f) << line;
    }
}

TEST(Procedure108, RotatingBladeStoresHertzForEveryStateAndPostProcessesTheLastSpeed) {
    const std::vector<double> f103 = frequencies_103(2);
    ASSERT_EQ(f103.size(), 2u);
    InProcessRun run("nl_cantilever", 108, cantilever_bc(0.0, 0.0), 2,
                     [] { write_file("input/NL_INFO.dat", nl_info(5, 2, 20, 1e-8, 0.0, 0, 0, 0, 2)); });
    ASSERT_EQ(run.status, 0) << run.console;
    // The equilibrium file holds its header alone.
    EXPECT_EQ(lines_of("STATIC/Equilibrium.dat").size(), 1u);
    // fort.889: the state at rest (integer 0), then speeds 1.0 and 2.0
    // (0.5 NL_POST_STEP n), one record per mode, in rad/s.
    const auto l = lines_of("fort.889");
    ASSERT_EQ(l.size(), 6u);
    const double pi_single = static_cast<double>(static_cast<float>(std::numbers::pi));
    for (int s = 0; s < 3; ++s) {
        for (int m = 0; m < 2; ++m) {
            const std::string& r = l[static_cast<std::size_t>(2 * s + m)];
            const std::vector<double> v = numbers(r);
            ASSERT_EQ(v.size(), 3u) << r;
            EXPECT_EQ(v[0], 1.0 * s) << r;
            EXPECT_EQ(v[1], m + 1) << r;
            if (s == 0) {
                EXPECT_EQ(r.find('.'), r.rfind('.')) << "the state at rest is the integer 0: " << r;
            }
            // WNL_FREQ holds hertz in every column (with the sign of Im s
            // the quadratic eigen solver gives a spinning state's mode).
            EXPECT_NEAR(MOD_NONLINEAR::WNL_FREQ(m + 1, s + 1), v[2] * 0.5 / pi_single, 1e-12 * std::fabs(v[2])) << r;
        }
        EXPECT_EQ(MOD_NONLINEAR::LAMVEC(s + 1), 1.0 * s);
    }
    for (int m = 0; m < 2; ++m) EXPECT_NEAR(MOD_NONLINEAR::WNL_FREQ(m + 1, 1), f103[m], 1e-6 * f103[m]);
    // The stride 2 visits states 1 and 3: the last speed is post-processed.
    EXPECT_TRUE(std::filesystem::exists("DYNAMIC/RESULTS_DYN_PARA_01_0001.vtk"));
    EXPECT_FALSE(std::filesystem::exists("DYNAMIC/RESULTS_DYN_PARA_01_0002.vtk"));
    EXPECT_TRUE(std::filesystem::exists("DYNAMIC/RESULTS_DYN_PARA_01_0003.vtk"));
    EXPECT_EQ(lines_of("STATIC/POST_POINT_GNL_01.dat").size(), 4u);
}

TEST(Procedure108, EveryLoadStepSaysItsStateIterationsAndConvergence) {
    // One console line per load step (and the state at rest of the rotating
    // blade), checked against the path each method defines and, where the
    // method writes one, the iteration count of its row in Equilibrium.dat.
    struct Case {
        const char* method;
        const char* base;
        std::string bc;
        std::string info;
        int first_step;
        const char* state;
        std::vector<double> values; ///< load factor, angle or speed of each step
        int equilibrium_rows_before; ///< rows before the first step's (0: no rows)
    };
    const std::vector<Case> cases = {
        {"Newton", "nl_cantilever", cantilever_bc(0.0, 0.0), nl_info(3, 2, 20, 1e-8, 0.0, 0, 138, 138, 1), 1,
         "LOAD FACTOR", {0.5, 1.0}, 1},
        {"arc length", "nl_two_bar", "", "", 1, "LOAD FACTOR", {}, 2},
        {"secant", "nl_cantilever", cantilever_bc(kSmallTip, kSmallTip), nl_info(1, 3, 20, 1e-8, 0.0, 0, 0, 0, 1),
         1, "LOAD ANGLE (deg)", {0.0, 45.0, 90.0}, 0},
        {"rotating blade", "nl_cantilever", cantilever_bc(0.0, 0.0), nl_info(5, 2, 20, 1e-8, 0.0, 0, 0, 0, 2), 0,
         "SPIN SPEED (rad/s)", {0.0, 1.0, 2.0}, 0},
    };
    for (const Case& c : cases) {
        InProcessRun run(c.base, 108, c.bc, 2, [&] {
            if (!c.info.empty()) write_file("input/NL_INFO.dat", c.info);
        });
        ASSERT_EQ(run.status, 0) << c.method << "\n" << run.console;
        const int32_t steps = MOD_NONLINEAR::NLSTEP;
        std::vector<double> values = c.values;
        if (values.empty()) // the arc length's load factors are those of its stored states
            for (int32_t k = 1; k <= steps; ++k) values.push_back(MOD_NONLINEAR::LAMVEC(k + 1));
        const auto rows = lines_of("STATIC/Equilibrium.dat");
        std::istringstream text(run.console);
        int seen = 0;
        for (std::string l; std::getline(text, l);) {
            if (l.rfind("     --> LOAD STEP ", 0) != 0) continue;
            int k = -1, total = -1, iterations = -1;
            char state[40] = {};
            double value = NAN, measure = NAN;
            ASSERT_EQ(std::sscanf(l.c_str(), "     --> LOAD STEP %d OF %d:  %39[^0-9-]%lf  ITERATIONS %d  CONVERGENCE %lf",
                                  &k, &total, state, &value, &iterations, &measure),
                      6)
                << c.method << ": " << l;
            EXPECT_EQ(k, c.first_step + seen) << c.method << ": " << l;
            EXPECT_EQ(total, steps) << l;
            std::string name = state;
            name.erase(name.find_last_not_of(' ') + 1);
            EXPECT_EQ(name, c.state) << l;
            ASSERT_LT(static_cast<std::size_t>(seen), values.size()) << l;
            EXPECT_NEAR(value, values[static_cast<std::size_t>(seen)], 1e-5 * std::max(1.0, std::fabs(value))) << l;
            EXPECT_GE(iterations, 1) << l;
            EXPECT_LE(iterations, MOD_NONLINEAR::ITMAX) << l;
            EXPECT_LE(measure, MOD_NONLINEAR::TOLL) << "every step converged: " << l;
            if (c.equilibrium_rows_before > 0) {
                const std::size_t r = static_cast<std::size_t>(c.equilibrium_rows_before + seen);
                ASSERT_LT(r, rows.size()) << c.method;
                EXPECT_EQ(numbers(rows[r]).back(), iterations) << c.method << ": " << rows[r];
            }
            ++seen;
        }
        EXPECT_EQ(seen, static_cast<int>(values.size())) << c.method << "\n" << run.console;
    }
}

TEST(Procedure108, SettingsTheMethodCannotComputeWithStopAtInput) {
    struct Case {
        std::string info;
        const char* named;
    };
    const Case cases[] = {
        // Each names the file, the setting, its value and its line.
        {nl_info(2, 1, 20, 1e-8, 1.0, 4, 1, 1, 1), "NL_INFO.dat: SOLVTEC = 2 (LINE 1) IS NOT A SOLUTION METHOD"},
        {nl_info(-1, 1, 20, 1e-8, 1.0, 4, 1, 1, 1), "NL_INFO.dat: SOLVTEC = -1 (LINE 1) IS NOT A SOLUTION METHOD"},
        {nl_info(3, 1, 20, 1e-8, 1.0, 4, 0, 1, 1), "NL_INFO.dat: DOF_u = 0 (LINE 8) OUTSIDE 1 TO 144"},
        {nl_info(3, 1, 20, 1e-8, 1.0, 4, -1, 1, 1), "NL_INFO.dat: DOF_u = -1 (LINE 8) OUTSIDE 1 TO 144"},
        {nl_info(4, 1, 20, 1e-8, 1.0, 4, 1, 145, 1), "NL_INFO.dat: DOF_f = 145 (LINE 9) OUTSIDE 1 TO 144"},
        {nl_info(3, 1, 20, 1e-8, 1.0, 4, 1, -1, 1), "NL_INFO.dat: DOF_f = -1 (LINE 9) OUTSIDE 1 TO 144"},
        {nl_info(4, 1, 1, 1e-8, 1.0, 4, 1, 1, 1), "NL_INFO.dat: ITMAX = 1 (LINE 3): THE PREDICTOR"},
        {nl_info(4, 1, 20, 1e-8, 0.0, 4, 1, 1, 1), "NL_INFO.dat: DL0 (LINE 5) MUST BE A NON-ZERO NUMBER"},
        {nl_info(3, -1, 20, 1e-8, 1.0, 4, 1, 1, 1), "NLSTEP -1 BELOW 0 (LINE 2)"},
        // NLSTEP + 1 states overflow 32 bits, or need far more than any machine holds.
        {nl_info(3, 2147483647, 20, 1e-8, 1.0, 4, 1, 1, 1), "NL_INFO.dat: NLSTEP = 2147483647 (LINE 2) ABOVE 2147483646"},
        {nl_info(1, 2000000000, 20, 1e-8, 1.0, 4, 1, 1, 1),
         "NL_INFO.dat: NLSTEP = 2000000000 (LINE 2): THE 2000000001 STATES OF 144 UNKNOWNS NEED"},
        {nl_info(5, 500000000, 20, 1e-8, 1.0, 4, 1, 1, 1), "STATES OF 144 UNKNOWNS AND 1 MODES NEED"},
        {nl_info(3, 1, 20, 0.0, 1.0, 4, 1, 1, 1), "TOLL"},
        {nl_info(3, 1, 20, 1e-8, 1.0, 4, 1, 1, 0), "post_step 0 BELOW 1 (LINE 10)"},
        {nl_info(4, 1, 5, 1e-8, 1.0, 6, 1, 1, 1), "NL_INFO.dat: arc_opt = 6 (LINE 6) ABOVE ITMAX = 5 (LINE 3)"},
    };
    for (const Case& c : cases) {
        InProcessRun run("nl_cantilever", 108, {}, 1, [&] { write_file("input/NL_INFO.dat", c.info); });
        EXPECT_NE(run.status, 0) << c.named;
        const std::string err = read_file("REPORT/ERROR_file.dat");
        EXPECT_NE(err.find("Object of the action: "), std::string::npos) << c.named;
        EXPECT_NE(err.find(c.named), std::string::npos) << c.named << "\n" << err;
        EXPECT_FALSE(std::filesystem::exists("STATIC/Equilibrium.dat")) << c.named;
    }
    // An equilibrium file that cannot be opened (a folder in its place): the
    // run stops naming it.
    {
        InProcessRun run("nl_two_bar", 108, {}, 1,
                         [] { std::filesystem::create_directories("STATIC/Equilibrium.dat/held"); });
        EXPECT_NE(run.status, 0);
        EXPECT_NE(read_file("REPORT/ERROR_file.dat").find("Object of the action: STATIC/Equilibrium.dat"),
                  std::string::npos)
            << read_file("REPORT/ERROR_file.dat");
    }
    // A model the nonlinear stiffness cannot integrate stops before anything
    // is computed.
    InProcessRun run("plate_q9", 108, {}, 1,
                     [] { write_file("input/NL_INFO.dat", nl_info(3, 1, 20, 1e-8, 1.0, 4, 1, 1, 1)); });
    EXPECT_NE(run.status, 0);
    EXPECT_NE(read_file("REPORT/ERROR_file.dat").find("TAKES BEAM ELEMENTS (B2, B3, B4) ONLY"), std::string::npos)
        << read_file("REPORT/ERROR_file.dat");
    EXPECT_FALSE(std::filesystem::exists("STATIC/Equilibrium.dat"));
}

TEST(Procedure108, AStepThatDoesNotConvergeIsNeverAcceptedSilently) {
    {
        // Newton, one iteration per step under a heavy weight: the steps stand,
        // each with a warning.
        InProcessRun run("nl_cantilever", 108, cantilever_bc(0.0, 0.0), 1, [] {
            write_file("input/NL_INFO.dat", nl_info(3, 2, 1, 1e-8, 0.0, 0, 138, 138, 1));
            write_file("input/MATERIAL.dat", "1 1\nCARD ID E NU RHO\nISO-M 1 1.0E9 0.0 10000.0\n");
        });
        EXPECT_EQ(run.status, 0) << run.console;
        EXPECT_TRUE(run.has("WARNING: LOAD STEP 1 OF THE NEWTON METHOD HAS NOT CONVERGED IN 1 ITERATIONS"))
            << run.console;
        EXPECT_TRUE(run.has("WARNING: LOAD STEP 2 OF THE NEWTON METHOD HAS NOT CONVERGED IN 1 ITERATIONS"))
            << run.console;
    }
    {
        // Arc length, one corrector per step against a tolerance it cannot
        // reach: every step is cut by half ten times, then the run stops.
        InProcessRun run("nl_two_bar", 108, {}, 1,
                         [] { write_file("input/NL_INFO.dat", nl_info(4, 3, 2, 1e-15, 0.5, 2, 11, 11, 1)); });
        EXPECT_NE(run.status, 0);
        EXPECT_TRUE(run.has("; THE STEP IS REPEATED WITH HALF THE ARC LENGTH")) << run.console;
        const std::string err = read_file("REPORT/ERROR_file.dat");
        EXPECT_NE(err.find("LOAD STEP 1 DOES NOT CONVERGE"), std::string::npos) << err;
        EXPECT_NE(err.find("CUT BY HALF 10 TIMES"), std::string::npos) << err;
    }
}

TEST(Procedure108, AMeasureStalledAtRoundOffStopsNamingToll) {
    // TOLL = 1e-15 is above the precision of double but below the floor that
    // round-off leaves these models' measures at: every method stops within a
    // few iterations of reaching that floor, naming TOLL and the floor, where
    // it used to run to ITMAX (or cut the arc ten times) and end with exit 0
    // or a stop that did not say why.
    struct Case {
        const char* model;
        std::string info;
        const char* what;
    };
    const Case cases[] = {
        {"nl_cantilever", nl_info(1, 3, 1000, 1e-15, 0.0, 0, 0, 0, 1), "LOAD STEP 1 OF THE SECANT METHOD"},
        {"nl_cantilever", nl_info(3, 2, 1000, 1e-15, 0.0, 0, 138, 138, 1), "LOAD STEP 1 OF THE NEWTON METHOD"},
        {"nl_two_bar", nl_info(4, 30, 1000, 1e-15, 0.5, 4, 11, 11, 1), "ARC-LENGTH LOAD STEP"},
        {"nl_cantilever", nl_info(5, 2, 1000, 1e-15, 0.0, 0, 0, 0, 2), "OF THE ROTATING-BLADE METHOD"},
    };
    const std::regex stop(" ERROR IN [^:]*: THE CONVERGENCE MEASURE STAGNATES AT ROUND-OFF \\(ITS BEST (\\S+) HAS NOT "
                          "IMPROVED IN THE 5 ITERATIONS UP TO ITERATION (\\d+)\\) ABOVE TOLL = 1\\.0000E-15 OF "
                          "NL_INFO\\.dat: DOUBLE PRECISION DOES NOT RESOLVE THIS EQUILIBRIUM MORE FINELY; SET TOLL "
                          "ABOVE (\\S+)");
    for (const Case& c : cases) {
        InProcessRun run(c.model, 108, {}, 1, [&] { write_file("input/NL_INFO.dat", c.info); });
        EXPECT_NE(run.status, 0) << c.what;
        const std::string err = read_file("REPORT/ERROR_file.dat");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, stop)) << c.what << "\n" << err;
        EXPECT_NE(err.find(c.what), std::string::npos) << err;
        // The floor is above TOLL and reached well before the iteration limit.
        EXPECT_GT(std::stod(m[1].str()), 1e-15) << c.what;
        EXPECT_EQ(m[1].str(), m[3].str()) << c.what;
        EXPECT_LT(std::stoi(m[2].str()), 50) << c.what;
        EXPECT_FALSE(run.has("CUT BY HALF")) << c.what;
    }
}

TEST(Procedure108, AFirstArcLengthThatOverflowsNamesDl0) {
    // DL0 squared overflows whatever the linear solution: the stop names DL0,
    // not a non-finite secant stiffness.
    for (double dl0 : {1e300, -1e300}) {
        InProcessRun run("nl_two_bar", 108, {}, 1,
                         [&] { write_file("input/NL_INFO.dat", nl_info(4, 3, 20, 1e-8, dl0, 4, 11, 11, 1)); });
        EXPECT_NE(run.status, 0) << dl0;
        const std::string err = read_file("REPORT/ERROR_file.dat");
        EXPECT_NE(err.find("THE FIRST ARC LENGTH (DL0 TIMES THE LINEAR SOLUTION) OVERFLOWS DOUBLE PRECISION; TRY A "
                           "SMALLER DL0 IN NL_INFO.dat"),
                  std::string::npos)
            << dl0 << "\n" << err;
        EXPECT_FALSE(std::filesystem::exists("STATIC/POST_POINT_GNL_01.dat")) << dl0;
    }
}

} // namespace
} // namespace zuno::test
