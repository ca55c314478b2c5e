// Analyses 117 (rotor at a constant spin speed) and 118 (blade spun up about
// z) end to end on a Taylor cantilever along y (L = 0.9, square section 0.1,
// aluminium): at rest both step exactly as the linear time response 104 does
// once its fixed Rayleigh damping is taken out (checked with a dense
// average-acceleration reference that first reproduces 104 itself); spinning,
// the rotor under a rotating unbalance settles on the circular orbit of the
// beam's closed-form receptance, and the spun-up blade stretches as a
// rotating bar does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_newmark.hpp"
#include "procedures/rotor_fixture.hpp"

namespace zuno::test {
namespace {

/// A dense real matrix of order n, row-major.
struct Dense {
    std::size_t n = 0;
    std::vector<double> a;
    explicit Dense(std::size_t order) : n(order), a(order * order, 0.0) {}
    double& operator()(std::size_t i, std::size_t j) { return a[i * n + j]; }
    double operator()(std::size_t i, std::size_t j) const { return a[i * n + j]; }
    /// this += factor * m (a named matrix of order n).
    void add(const MOD_MATRICES::CRS_MATRIX& m, double factor) {
        if (!m.built()) return;
        for (int32_t r = 1; r <= m.NR; ++r)
            for (int32_t p = m.ROW_P(r); p < m.ROW_P(r + 1); ++p)
                (*this)(static_cast<std::size_t>(r - 1), static_cast<std::size_t>(m.COL(p) - 1)) += factor * m.VAL(p);
    }
    std::vector<double> times(const std::vector<double>& x) const {
        std::vector<double> y(n, 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) y[i] += (*this)(i, j) * x[j];
        return y;
    }
};

/// LU factors with partial pivoting, for many right-hand sides.
struct DenseLu {
    Dense lu;
    std::vector<std::size_t> perm;
    explicit DenseLu(Dense A) : lu(std::move(A)), perm(lu.n) {
        const std::size_t n = lu.n;
        for (std::size_t i = 0; i < n; ++i) perm[i] = i;
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t p = k;
            for (std::size_t i = k + 1; i < n; ++i)
                if (std::abs(lu(i, k)) > std::abs(lu(p, k))) p = i;
            if (p != k) {
                for (std::size_t j = 0; j < n; ++j) std::swap(lu(k, j), lu(p, j));
                std::swap(perm[k], perm[p]);
            }
            for (std::size_t i = k + 1; i < n; ++i) {
                lu(i, k) /= lu(k, k);
                for (std::size_t j = k + 1; j < n; ++j) lu(i, j) -= lu(i, k) * lu(k, j);
            }
        }
    }
    std::vector<double> solve(const std::vector<double>& b) const {
        const std::size_t n = lu.n;
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i) {
            double s = b[perm[i]];
            for (std::size_t j = 0; j < i; ++j) s -= lu(i, j) * x[j];
            x[i] = s;
        }
        for (std::size_t i = n; i-- > 0;) {
            double s = x[i];
            for (std::size_t j = i + 1; j < n; ++j) s -= lu(i, j) * x[j];
            x[i] = s / lu(i, i);
        }
        return x;
    }
};

/// What a run leaves for the reference: matrices, load, imposed values, grid
/// and the displacement history (column k the time point k).
struct RunRecord {
    Dense K{0}, M{0}, D{0};
    std::vector<double> load, imposed, amplitude;
    double dt = 0.0;
    std::vector<std::vector<double>> history;
};

std::vector<double> vec(const Array1<double>& v) { return v.storage(); }

std::vector<std::vector<double>> displacement_history() {
    using MOD_DATA::F_UNKNOWNS;
    std::vector<std::vector<double>> h;
    for (int32_t k = 1; k <= F_UNKNOWNS.size(2); ++k) {
        std::vector<double> c;
        for (int32_t i = 1; i <= F_UNKNOWNS.size(1); ++i) c.push_back(F_UNKNOWNS(i, k));
        h.push_back(c);
    }
    return h;
}

/// Average-acceleration Newmark from rest on K, M, D under amplitude(k) *
/// load, the imposed values added to every solution.
std::vector<std::vector<double>> newmark_reference(const Dense& K, const Dense& M, const Dense& D,
                                                   const std::vector<double>& load, const std::vector<double>& imposed,
                                                   const std::vector<double>& amplitude, double dt) {
    const std::size_t n = K.n;
    const double c0 = 4.0 / (dt * dt), c1 = 4.0 / dt, c2 = 2.0 / dt;
    Dense E = K;
    for (std::size_t p = 0; p < n * n; ++p) E.a[p] += c0 * M.a[p] + c2 * D.a[p];
    const DenseLu lu(E);
    std::vector<double> u(n, 0.0), v(n, 0.0), a(n, 0.0);
    std::vector<std::vector<double>> h{u};
    for (std::size_t k = 1; k < amplitude.size(); ++k) {
        std::vector<double> mu(n), du(n);
        for (std::size_t i = 0; i < n; ++i) {
            mu[i] = c0 * u[i] + c1 * v[i] + a[i];
            du[i] = c2 * u[i] + v[i];
        }
        const std::vector<double> fm = M.times(mu), fd = D.times(du);
        std::vector<double> f(n);
        for (std::size_t i = 0; i < n; ++i) f[i] = amplitude[k] * load[i] + fm[i] + fd[i];
        std::vector<double> un = lu.solve(f);
        for (std::size_t i = 0; i < n; ++i) {
            un[i] += imposed[i];
            const double vn = c2 * (un[i] - u[i]) - v[i];
            a[i] = c0 * (un[i] - u[i]) - c1 * v[i] - a[i];
            v[i] = vn;
        }
        u = un;
        h.push_back(u);
    }
    return h;
}

/// Largest difference of two histories relative to the largest displacement.
double history_difference(const std::vector<std::vector<double>>& x, const std::vector<std::vector<double>>& y) {
    double d = 0.0, m = 0.0;
    for (std::size_t k = 0; k < y.size(); ++k)
        for (std::size_t i = 0; i < y[k].size(); ++i) {
            d = std::max(d, std::abs(x[k][i] - y[k][i]));
            m = std::max(m, std::abs(y[k][i]));
        }
    return d / m;
}

/// First unknown of the node at (0, y, 0) with its constant Taylor term.
int32_t unknown_at(double y) {
    using namespace MOD_DATA;
    for (int32_t l = 1; l <= N_NODE_GLB; ++l)
        if (std::abs(CONN_GLB(l, 3) - y) < 1e-9 && std::abs(CONN_GLB(l, 2)) < 1e-9 && std::abs(CONN_GLB(l, 4)) < 1e-9 &&
            CONN_GLB(l, 6) < 2.0)
            return static_cast<int32_t>(CONN_GLB(l, 10));
    return 0;
}

/// The clamp at y = 0 moved by (1, 0, 0.5) mm when the run starts: the only
/// load both analyses see at rest.
const std::string kOffsetClamp = "D-PLANE 1  0.0 1.0 0.0 0.0   0.001 0 0.0005\n";
/// A spring of 2e6 N/m in x and 1e6 N/m in z at the tip.
const std::string kTipSpring = "SUP-CED 2 0.0 0.9 0.0 2.0e6 0 0 0 0 0 0 0 1.0e6\n";
/// A bearing of BC_CED.dat at the tip: stiffness and damping, 3 x 3 each.
constexpr double kBearingK[3] = {3.0e6, 1.0e5, 2.0e6};
constexpr double kBearingC[3] = {400.0, 50.0, 300.0};
const std::string kTipBearing = "2\nKEYWORD LABEL X Y Z K11 ... K33\n"
                                "KSUPCED 1 0.0 0.9 0.0 3.0e6 0 0 0 1.0e5 0 0 0 2.0e6\n"
                                "DSUPCED 2 0.0 0.9 0.0 400.0 0 0 0 50.0 0 0 0 300.0\n";

/// 40 steps of 0.25 ms: a quarter of the first bending period (9.5 ms) in ten steps.
const std::string kGrid = "0.0 0.01     ti-tf\n40           nstep\n10           time_post_step\nLOAD RECORDS\n";

void zero_spin_input(const std::filesystem::path& input, bool spring, bool bearing) {
    write_file(input / "BC.dat", std::string(spring ? "2" : "1") + "\nKEYWORD LABEL VALUES\n" + kOffsetClamp +
                                     (spring ? kTipSpring : ""));
    write_file(input / "BC_CED.dat", bearing ? kTipBearing : "0\nKEYWORD LABEL X Y Z C11 ... C33\n");
    write_file(input / "TIME_RESP.dat", kGrid + "1            n_timeload\nSTEP 0.0 1.0\n");
    // The load histories do not matter at rest: the applied loads scale with W^2.
    write_file(input / "TIME_RESP_ROT.dat",
               "0.0          rot_speed\n" + kGrid + "1            n_timeload\nSINU 0.0 628.3 1.0\n");
}

/// Runs analysis 104 and records what the reference needs.
RunRecord run_104(bool spring) {
    RotorRun run("rotor_cantilever", 104, 4, {},
                 [&](const std::filesystem::path& in) { zero_spin_input(in, spring, false); });
    EXPECT_EQ(run.status, 0) << run.console;
    RunRecord r;
    const std::size_t n = static_cast<std::size_t>(MOD_DATA::N_DOF);
    r.K = Dense(n);
    r.K.add(MOD_MATRICES::K_MAT, 1.0);
    r.M = Dense(n);
    r.M.add(MOD_MATRICES::M_MAT, 1.0);
    r.D = Dense(n);
    r.D.add(MOD_MATRICES::D_TOT, 1.0);
    r.load = vec(MOD_NEWMARK::FORCES0);
    r.imposed = vec(MOD_DATA::UNKNOWNS_IMP);
    r.amplitude = vec(MOD_NEWMARK::F_AMP);
    r.dt = MOD_NEWMARK::DT;
    r.history = displacement_history();
    return r;
}

TEST(RotorTimeResponse, AtRestRotorAndBladeStepAsTheTimeResponseWithoutItsRayleighDamping) {
    // 104 always damps with 0.005 K + 0.01 M, the rotor and the blade only
    // with their supports: the reference first reproduces 104 with its
    // damping, then, without it, must reproduce 117 and 118 at rest.
    const RunRecord plain = run_104(false), sprung = run_104(true);
    for (const RunRecord* r : {&plain, &sprung}) {
        ASSERT_EQ(r->history.size(), 41u);
        double offset = 0.0;
        for (double v : r->imposed) offset = std::max(offset, std::abs(v));
        ASSERT_EQ(offset, 0.001); // the clamp offset is the load
        EXPECT_LT(history_difference(newmark_reference(r->K, r->M, r->D, r->load, r->imposed, r->amplitude, r->dt),
                                     r->history),
                  1e-9);
    }
    struct Case {
        const char* name;
        int analysis;
        const char* answer;
        bool spring, bearing;
    };
    const Case cases[] = {
        {"117, co-rotating frame, tip spring of BC.dat", 117, "", true, false},
        {"117, inertial frame, tip bearing of BC_CED.dat", 117, "2\n", false, true},
        {"118", 118, "", false, false},
    };
    for (const Case& c : cases) {
        RotorRun run("rotor_cantilever", c.analysis, 4, c.answer,
                     [&](const std::filesystem::path& in) { zero_spin_input(in, c.spring, c.bearing); });
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.console;
        const RunRecord& base = c.spring ? sprung : plain;
        const std::size_t n = base.K.n;
        ASSERT_EQ(static_cast<std::size_t>(MOD_DATA::N_DOF), n) << c.name;
        Dense K = base.K, D(n);
        if (c.bearing) {
            const std::size_t d = static_cast<std::size_t>(unknown_at(0.9) - 1);
            for (std::size_t a = 0; a < 3; ++a) {
                K(d + a, d + a) += kBearingK[a];
                D(d + a, d + a) += kBearingC[a];
            }
        }
        // The imposed values must survive to the integration.
        EXPECT_EQ(vec(MOD_DATA::UNKNOWNS_IMP), base.imposed) << c.name;
        const auto reference = newmark_reference(K, base.M, D, base.load, base.imposed, base.amplitude, base.dt);
        const auto history = displacement_history();
        ASSERT_EQ(history.size(), reference.size()) << c.name;
        EXPECT_LT(history_difference(history, reference), 1e-9) << c.name;
        // The damping of 104 does make a difference on the same model.
        if (!c.bearing) {
            EXPECT_GT(history_difference(base.history, reference), 1e-3) << c.name;
        }
    }
}

/// The rows of a probe-point table (header skipped), each split into its fields.
std::vector<std::vector<double>> point_table(const std::filesystem::path& path) {
    std::vector<std::vector<double>> rows;
    const std::vector<std::string> lines = read_lines(path);
    for (std::size_t l = 1; l < lines.size(); ++l) {
        std::istringstream in(lines[l]);
        std::vector<double> row;
        for (std::string f; in >> f;) row.push_back(std::stod(f));
        rows.push_back(row);
    }
    return rows;
}

/// Columns of the displacement in a time table (after step and time) and in a static table.
constexpr std::size_t kTimeUx = 12;
constexpr std::size_t kStaticUx = 10;

TEST(RotorTimeResponse, RotatingUnbalanceSettlesOnTheOrbitOfTheBeamReceptance) {
    // A shaft of section 0.05 (first critical speed near 330 rad/s) at
    // W = 150 rad/s, a tip force of W^2 turning with the shaft, a tip damper
    // c = 150 N s/m in x and z, which lets the start-up transient die out
    // within 0.3 s. Steady state: a circular orbit of radius
    // |alpha W^2 / (1 + i W c alpha)|, lagging the force by atan(W c alpha),
    // alpha the Euler-Bernoulli tip receptance of the cantilever at W.
    const double W = 150.0, c = 150.0, E = 7.5e10, h = 0.05, L = 0.9;
    RotorRun run("rotor_cantilever", 117, 4, "2\n", [&](const std::filesystem::path& in) {
        write_file(in / "EXP_MESH_01.dat", "4\nSECTION NODES: ID X Y Z\n1 -0.025 0.0 -0.025\n2 0.025 0.0 -0.025\n"
                                           "3 0.025 0.0 0.025\n4 -0.025 0.0 0.025\n");
        write_file(in / "MATERIAL.dat", "1 1\nCARD ID E NU RHO\nISO-M 1 7.5E10 0.0 2700.0\n");
        write_file(in / "BC.dat", "2\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n"
                                  "F-POINT 2  0.0 0.9 0.0   1.0 0.0 1.0\n");
        write_file(in / "BC_CED.dat",
                   "1\nKEYWORD LABEL X Y Z C11 ... C33\nDSUPCED 1 0.0 0.9 0.0 150.0 0 0 0 0 0 0 0 150.0\n");
        write_file(in / "TIME_RESP_ROT.dat", "150.0 rot_speed\n0.0 0.3 ti-tf\n450 nstep\n450 time_post_step\n"
                                             "LOAD RECORDS\n1 n_timeload\nSINU 0.0 150.0 1.0\n");
    });
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.has(" 2 --> INERTIAL REF. SYST: \n ANSWER 2 TAKEN\n")) << run.console;
    EXPECT_TRUE(run.has("\n" + std::string(1, ' ') + "--> PROCEDURE 117 -  TIME RESP ANALYSIS - AXIAL ROTOR:     \n"))
        << run.console;
    EXPECT_TRUE(run.has("\n   150.00000000000000     \n  --> SOLUTION COMPUTATION:        \n")) << run.console;
    EXPECT_TRUE(std::filesystem::exists(run.file("STATIC/POST_POINT.dat"))); // the unit-spin prestress

    const double EI = E * h * h * h * h / 12.0, rhoA = 2700.0 * h * h;
    const double b = std::pow(rhoA * W * W / EI, 0.25), bl = b * L;
    const double alpha = (std::sin(bl) * std::cosh(bl) - std::cos(bl) * std::sinh(bl)) /
                         (EI * b * b * b * (1.0 + std::cos(bl) * std::cosh(bl)));
    const double radius = alpha * W * W / std::hypot(1.0, W * c * alpha);
    const double lag = std::atan(W * c * alpha);

    const auto rows = point_table(run.file("DYNAMIC/POST_POINT_TIME_01.dat"));
    ASSERT_EQ(rows.size(), 451u);
    // The last forcing period (42 ms, 63 steps).
    for (std::size_t k = rows.size() - 63; k < rows.size(); ++k) {
        const double t = rows[k][1], ux = rows[k][kTimeUx], uz = rows[k][kTimeUx + 2];
        EXPECT_NEAR(std::hypot(ux, uz), radius, 0.01 * radius) << t;
        // The force points along (-sin Wt, cos Wt); the orbit follows it by the lag.
        const double force_angle = std::atan2(std::cos(W * t), -std::sin(W * t));
        double d = force_angle - std::atan2(uz, ux);
        d = std::remainder(d, 2.0 * std::acos(-1.0));
        EXPECT_NEAR(d, lag, 0.02) << t;
    }
}

TEST(RotorTimeResponse, SpunUpBladeStretchesAsARotatingBarAndKeepsItsThreeStaticResultsApart) {
    // A blade of length 3 along y, section 0.1 (x) by 0.02 (z), nu = 0,
    // clamped at the spin axis z and spun up to 10 rad/s by t = 1 s.
    const double W = 10.0, E = 7.5e10, rho = 2700.0, L = 3.0;
    RotorRun run("rotor_cantilever", 118, 4, {}, [](const std::filesystem::path& in) {
        slender_blade(in);
        write_file(in / "POSTPROCESSING.dat", "2\nKEYWORD VALUES\nPARA 8 GLB 2 6 2 1 1 1 1 1 1\nPNT  1 0.0 3.0 0.0\n");
        write_file(in / "TIME_RESP_ROT.dat", "10.0 rot_speed\n0.0 1.5 ti-tf\n300 nstep\n300 time_post_step\n"
                                             "LOAD RECORDS\n1 n_timeload\nSTEP 0.0 1.0\n");
    });
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.has("\n" + std::string(7, ' ') + "--> PROCEDURE 118 -  TIME RESP ANALYSIS - BLADE:     \n"))
        << run.console;
    // The speed line, the solution label, where the integration is every tenth
    // of its 300 steps (time = step x 1.5 / 300), "OK" on a line of its own.
    const std::string masked = zuno::test::without_elapsed(run.console);
    EXPECT_NE(masked.find("\n   10.000000000000000     \n  --> SOLUTION COMPUTATION:        \n"
                          "     --> STEP   1 OF 300:  TIME (s)  5.00000E-03  ELAPSED (s)*\n"
                          "     --> STEP  30 OF 300:  TIME (s)  1.50000E-01  ELAPSED (s)*\n"),
              std::string::npos)
        << run.console;
    EXPECT_NE(masked.find("     --> STEP 270 OF 300:  TIME (s)  1.35000E+00  ELAPSED (s)*\n"
                          "     --> STEP 300 OF 300:  TIME (s)  1.50000E+00  ELAPSED (s)*\nOK\n"),
              std::string::npos)
        << run.console;

    // A rotating bar, E u'' + rho W^2 (y + u) = 0, clamped at the axis: the
    // tip moves out by tan(kL)/k - L, k^2 = rho W^2 / E.
    const double k = std::sqrt(rho * W * W / E);
    const double stretch = std::tan(k * L) / k - L;
    const auto rows = point_table(run.file("DYNAMIC/POST_POINT_TIME_01.dat"));
    ASSERT_EQ(rows.size(), 301u);
    for (std::size_t s = 240; s < rows.size(); ++s) // t = 1.2 to 1.5, past the ramp
        EXPECT_NEAR(rows[s][kTimeUx + 1], stretch, 0.002 * stretch) << rows[s][1];
    // The speed history: the ramp ends at the speed of the file.
    const std::vector<std::string> speeds = read_lines(run.file("fort.8891"));
    ASSERT_EQ(speeds.size(), 300u);
    std::istringstream last(speeds.back());
    double t = 0, w = 0, w_dot = 0;
    last >> t >> w >> w_dot;
    EXPECT_DOUBLE_EQ(w, W);
    EXPECT_EQ(w_dot, 0.0);

    // The static results: the centrifugal prestress of 1 rad/s under the usual
    // names, that of a unit spin rate (the Euler load rho A y along x on the
    // cantilever: tip deflection 11 q L^4 / (120 EI), q = rho A L) tagged
    // _RATE, their sum tagged _SUM.
    const auto first = point_table(run.file("STATIC/POST_POINT.dat"));
    const auto rate = point_table(run.file("STATIC/POST_POINT_RATE.dat"));
    const auto sum = point_table(run.file("STATIC/POST_POINT_SUM.dat"));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(rate.size(), 1u);
    ASSERT_EQ(sum.size(), 1u);
    EXPECT_NEAR(first[0][kStaticUx + 1] * W * W, stretch, 0.001 * stretch);
    const double q = rho * 0.1 * 0.02 * L, EI = E * 0.02 * 0.1 * 0.1 * 0.1 / 12.0;
    const double lag = 11.0 * q * L * L * L * L / (120.0 * EI);
    EXPECT_NEAR(rate[0][kStaticUx], lag, 0.005 * lag);
    for (std::size_t c = kStaticUx; c < kStaticUx + 3; ++c)
        EXPECT_NEAR(sum[0][c], first[0][c] + rate[0][c], 1e-8 * lag) << c;
    for (const char* mesh :
         {"STATIC/RESULTS_PARA_01.vtk", "STATIC/RESULTS_PARA_01_RATE.vtk", "STATIC/RESULTS_PARA_01_SUM.vtk"})
        EXPECT_TRUE(std::filesystem::exists(run.file(mesh))) << mesh;
}

} // namespace
} // namespace zuno::test
