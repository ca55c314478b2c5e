// Analysis 107 end to end on a clamped Taylor shaft along y (L = 1.2, square
// section 0.1, aluminium, tip load across the axis): the unbalance response
// against the whirl critical speeds of the Campbell table of analysis 165 on
// the same model, the prestress output ahead of the sweep, a sweep of one
// frequency and the springs of BC.dat in the dynamic stiffness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "procedures/rotor_fixture.hpp"

namespace zuno::test {
namespace {

const double kTwoPi = 2.0 * std::acos(-1.0);

/// The shaft of 1.2 (first bending frequency about 370 rad/s, within the
/// speeds of analysis 165), 1000 N across the axis at the tip, probe point at
/// the tip, and the given sweep and extra BC.dat rows.
std::function<void(const std::filesystem::path&)> shaft(const std::string& freq_resp,
                                                        const std::string& extra_bc = {}) {
    return [=](const std::filesystem::path& input) {
        write_file(input / "NODES.dat", nodes_along(13, 0.1, 0.0, 1.0, 0.0));
        write_file(input / "CONNECTIVITY.dat", beams_in_a_row(4));
        write_file(input / "BC.dat", std::string(extra_bc.empty() ? "2" : "3") +
                                         "\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n"
                                         "F-POINT 2  0.0 1.2 0.0   0.0 0.0 -1000.0\n" +
                                         extra_bc);
        write_file(input / "POSTPROCESSING.dat", "1\nKEYWORD VALUES\nPNT  1 0.0 1.2 0.0\n");
        if (!freq_resp.empty()) write_file(input / "FREQ_RESP.dat", freq_resp);
    };
}

/// One row of a probe-point table: the frequency in hertz (frequency tables
/// only) and the displacement U_X, U_Y, U_Z.
struct ProbeRow {
    double hertz = 0.0;
    double u[3] = {0.0, 0.0, 0.0};
};

/// The data rows of a probe-point table; `freq` for the tables of a sweep,
/// whose rows start with the step and the frequency.
std::vector<ProbeRow> probe_rows(const std::filesystem::path& path, bool freq) {
    std::vector<ProbeRow> rows;
    const std::vector<std::string> lines = read_lines(path);
    for (std::size_t l = 1; l < lines.size(); ++l) {
        std::istringstream in(lines[l]);
        std::vector<double> v;
        for (double x = 0.0; in >> x;) v.push_back(x);
        const std::size_t u = freq ? 12 : 10; // step, frequency; ID, 6 coordinates, LAM, ELE, S_ELE
        if (v.size() < u + 3) continue;
        ProbeRow r;
        r.hertz = freq ? v[1] : 0.0;
        for (int c = 0; c < 3; ++c) r.u[c] = v[u + static_cast<std::size_t>(c)];
        rows.push_back(r);
    }
    return rows;
}

/// The speed at which a whirl line of the Campbell table crosses omega = W:
/// `pick` chooses the line's frequency among the first bending pair at each
/// speed; linear interpolation between the bracketing speeds.
template <class Pick>
double crossing(const std::vector<std::vector<double>>& rows, Pick pick) {
    for (std::size_t s = 1; s < rows.size(); ++s) {
        const double g0 = pick(rows[s - 1]) - rows[s - 1][0], g1 = pick(rows[s]) - rows[s][0];
        if (g0 > 0.0 && g1 <= 0.0) return rows[s - 1][0] + (rows[s][0] - rows[s - 1][0]) * g0 / (g0 - g1);
    }
    return NAN;
}

TEST(Procedure107, UnbalanceResponsePeaksAtTheWhirlCriticalSpeedsOfTheCampbellTable) {
    // Inertial frame: the forward whirl frequency of the first bending pair
    // rises with the spin speed, the backward one falls.
    double forward = NAN, backward = NAN;
    {
        RotorRun run("rotor_cantilever", 165, 4, "2\n1\n", shaft({}));
        ASSERT_EQ(run.status, 0) << run.console;
        const auto rows = side_file_values(run.file("fort.45335"));
        ASSERT_EQ(rows.size(), 56u);
        forward = crossing(rows, [](const std::vector<double>& r) { return std::max(r[1], r[3]); });
        backward = crossing(rows, [](const std::vector<double>& r) { return std::min(r[1], r[3]); });
    }
    ASSERT_TRUE(std::isfinite(forward) && std::isfinite(backward));
    ASSERT_GT(forward - backward, 1.0); // the gyroscopic split the grid below resolves

    // 58.0 to 59.6 Hz in 80 steps: 0.126 rad/s apart.
    RotorRun run("rotor_cantilever", 107, 4, "2\n",
                 shaft("58.0 59.6    fi-ff\n80           fstep\n40           freq_post_step\n"));
    ASSERT_EQ(run.status, 0) << run.console;
    const std::string banner = "--> PROCEDURE 107 - FREQ RESP ANALYSIS - COMPLEX MATRICES:  ";
    EXPECT_TRUE(run.has("\n\n" + banner + "\n")) << run.console;
    EXPECT_TRUE(run.has("\n REFERENCE SYSTEM: \n\n 1 --> CO-ROTATING REF. SYST: \n 2 --> INERTIAL REF. SYST: \n"
                        " ANSWER 2 TAKEN\n\n"))
        << run.console;
    EXPECT_FALSE(run.has("FORMULATION")) << run.console;
    // The inertial frame builds the rotation operator and a second elastic stiffness.
    EXPECT_TRUE(run.has("--> D_ROTATING MATRIX EVALUATION:")) << run.console;
    EXPECT_NE(run.console.find("--> K UU MATRIX EVALUATION:"), run.console.rfind("--> K UU MATRIX EVALUATION:"));
    // The prestress is post-processed as a static result before the sweep starts.
    const std::size_t post = run.console.find("--> POSTPROCESSING:");
    const std::size_t solve = run.console.find("--> SOLUTION COMPUTATION:                    80\n");
    ASSERT_NE(solve, std::string::npos) << run.console;
    EXPECT_LT(post, solve);
    EXPECT_NE(run.console.find("--> POSTPROCESSING:", solve), std::string::npos);
    EXPECT_EQ(probe_rows(run.file("STATIC/POST_POINT.dat"), false).size(), 1u);
    EXPECT_EQ(MOD_MANAGEMENT::ANALYSIS_TYPE, 107);
    for (int k = 3; k <= 5; ++k) EXPECT_GE(MOD_MANAGEMENT::CPU_MARK[k], MOD_MANAGEMENT::CPU_MARK[k - 1]) << k;

    const auto re = probe_rows(run.file("DYNAMIC/POST_POINT_FREQ_01.dat"), true);
    const auto im = probe_rows(run.file("DYNAMIC/POST_POINT_FREQ_I_01.dat"), true);
    ASSERT_EQ(re.size(), 81u);
    ASSERT_EQ(im.size(), 81u);
    std::vector<double> amp(re.size()), omega(re.size());
    for (std::size_t k = 0; k < re.size(); ++k) {
        omega[k] = kTwoPi * re[k].hertz;
        for (int c = 0; c < 3; ++c) amp[k] += re[k].u[c] * re[k].u[c] + im[k].u[c] * im[k].u[c];
    }
    const double step = omega[1] - omega[0];
    // The resonance peaks of the tip amplitude, and the whirl of the tip orbit
    // at each: L = Im(conj(u_x) u_z), whose sign is the sense of the whirl.
    std::vector<std::size_t> peaks;
    for (std::size_t k = 1; k + 1 < amp.size(); ++k)
        if (amp[k] > amp[k - 1] && amp[k] > amp[k + 1]) peaks.push_back(k);
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(omega[peaks[0]], backward, step) << "backward critical speed " << backward;
    EXPECT_NEAR(omega[peaks[1]], forward, step) << "forward critical speed " << forward;
    double sense[2];
    for (int p = 0; p < 2; ++p) {
        const std::size_t k = peaks[static_cast<std::size_t>(p)];
        const std::complex<double> ux(re[k].u[0], im[k].u[0]), uz(re[k].u[2], im[k].u[2]);
        sense[p] = std::imag(std::conj(ux) * uz);
        // A whirl at a critical speed of a round-going shaft is a circle.
        EXPECT_NEAR(std::abs(ux) / std::abs(uz), 1.0, 0.05) << p;
        EXPECT_GT(std::abs(sense[p]), 0.9 * std::abs(ux) * std::abs(uz)) << p;
    }
    EXPECT_LT(sense[0] * sense[1], 0.0) << "the two criticals whirl in opposite senses";
    // Far from both criticals the response is an order of magnitude smaller.
    EXPECT_LT(100.0 * amp.front(), amp[peaks[0]]);
    EXPECT_LT(100.0 * amp.back(), amp[peaks[1]]);
}

TEST(Procedure107, NoIntervalIsOneFrequencyAndTheSpringsOfTheSupportTableHoldTheRotor) {
    // A spring of 1e6 N/m across the axis at the tip, as stiff as the shaft
    // there (3 EI / L^3 = 1.09e6 N/m).
    const std::string spring = "SUP-CED 3 0.0 1.2 0.0 1.0e6 0 0 0 1.0e6 0 0 0 1.0e6\n";
    double u_static = NAN;
    {
        RotorRun run("rotor_cantilever", 101, 4, {}, shaft({}, spring));
        ASSERT_EQ(run.status, 0) << run.console;
        const auto rows = probe_rows(run.file("STATIC/POST_POINT.dat"), false);
        ASSERT_EQ(rows.size(), 1u);
        u_static = rows[0].u[2];
    }
    // Far below the first critical speed the synchronous response is the
    // static deflection times omega^2 (dynamic share (omega / 370)^2 < 1e-4).
    RotorRun run("rotor_cantilever", 107, 4, {}, shaft("0.5 40.0    fi-ff\n0            fstep\n1   stride\n", spring));
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_TRUE(run.has(" NO CONSOLE INPUT: ANSWER 1 TAKEN\n")) << run.console;
    // The co-rotating frame builds neither the rotation operator nor a second
    // elastic stiffness: the sweep takes them as empty matrices.
    EXPECT_FALSE(run.has("D_ROTATING")) << run.console;
    EXPECT_EQ(run.console.find("--> K UU MATRIX EVALUATION:"), run.console.rfind("--> K UU MATRIX EVALUATION:"));
    EXPECT_FALSE(MOD_MATRICES::D_ROT.built());
    EXPECT_FALSE(MOD_MATRICES::C_ROT.built());
    EXPECT_TRUE(run.has("--> SOLUTION COMPUTATION:                     0\n")) << run.console;
    ASSERT_EQ(MOD_DATA::W_UNKNOWNS.size(2), 1);
    const auto rows = probe_rows(run.file("DYNAMIC/POST_POINT_FREQ_01.dat"), true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].hertz, 0.5);
    const double omega = kTwoPi * 0.5;
    EXPECT_NEAR(rows[0].u[2] / (omega * omega), u_static, 1e-3 * std::abs(u_static));
}

/// The first root in hertz of the simply supported Timoshenko shaft (shear
/// coefficient 1) whose section rotations carry the inertia j rho I: j = 1
/// at rest; j = 1 + I_p / I = 3 for the backward and j = 1 - I_p / I = -1
/// for the forward synchronous whirl of a round-going section (I_p = 2 I).
double timoshenko_hertz(double E, double G, double rho, double A, double I, double L, double j) {
    const double k = std::acos(-1.0) / L;
    auto det = [&](double w) {
        const double a11 = G * A * k * k - rho * A * w * w, a12 = -G * A * k;
        const double a22 = E * I * k * k + G * A - j * rho * I * w * w;
        return a11 * a22 - a12 * a12;
    };
    double lo = 1.0, hi = 1.0;
    while (det(lo) * det(hi * 1.01) > 0.0) hi *= 1.01;
    hi *= 1.01;
    for (int i = 0; i < 200; ++i) {
        const double m = 0.5 * (lo + hi);
        (det(lo) * det(m) <= 0.0 ? hi : lo) = m;
    }
    return 0.5 * (lo + hi) / kTwoPi;
}

// A stubby steel shaft pinned at both ends by SIM-SUP (L = 0.5, square
// section a = 0.1, nu = 0, ten B4 of order 1). At rest it is Timoshenko's
// shaft; spinning, in the inertial frame, the softening of the section
// rotations would be balanced by the stiffness of the centrifugal prestress
// in the section's plane (rho a^2 / 12 per (rad/s)^2), but SIM-SUP holds the
// section in its plane: no prestress at the supports, so the softening left
// there puts both synchronous criticals below Timoshenko's spinning shaft,
// by 0.22 % and 0.24 % (without the softening they would lie 1.1 % above
// it, without the prestress 1.3 % below, without both on it).
TEST(Procedure107, InertialCriticalsOfAPinnedShaftLieBelowTimoshenkoWhereTheSupportsHoldTheSection) {
    const double E = 2.1e11, G = E / 2.0, rho = 7800.0, a = 0.1, L = 0.5, A = a * a, I = a * a * a * a / 12.0;
    auto shaft = [&](const std::string& freq_resp) {
        return [=](const std::filesystem::path& input) {
            write_file(input / "NODES.dat", nodes_along(31, L / 30.0, 0.0, 1.0, 0.0));
            write_file(input / "CONNECTIVITY.dat", beams_in_a_row(10));
            write_file(input / "MATERIAL.dat", "1 1\nCARD ID E NU RHO\nISO-M 1 2.1E11 0.0 7800.0\n");
            write_file(input / "BC.dat", "3\nKEYWORD LABEL VALUES\nSIM-SUP 1  0.0 0.0 0.0   0 0 0\n"
                                         "SIM-SUP 2  0.0 0.5 0.0   0 N 0\nF-POINT 3  0.0 0.15 0.0  0.0 0.0 1.0\n");
            write_file(input / "POSTPROCESSING.dat",
                       "3\nKEYWORD VALUES\nPNT  1 0.0 0.15 0.0\nPNT  2 0.0 0.25 0.0\nPNT  3 0.0 0.0 0.0\n");
            if (!freq_resp.empty()) write_file(input / "FREQ_RESP.dat", freq_resp);
        };
    };
    {
        RotorRun run("rotor_cantilever", 103, 2, {}, shaft({}));
        ASSERT_EQ(run.status, 0) << run.console;
        const auto f = read_lines(run.file("DYNAMIC/FREQUENCIES.dat"));
        ASSERT_EQ(f.size(), 2u);
        const double rest = timoshenko_hertz(E, G, rho, A, I, L, 1.0);
        EXPECT_NEAR(std::stod(f[0].substr(f[0].find(':') + 1)), rest, 1e-6 * rest);
    }
    const double backward = timoshenko_hertz(E, G, rho, A, I, L, 3.0);
    const double forward = timoshenko_hertz(E, G, rho, A, I, L, -1.0);
    // Two frequencies 0.04 Hz apart: the undamped response changes sign
    // through a pole between them, or keeps it.
    auto pole_between = [&](double f0, double f1, bool& prestress_checked) {
        std::ostringstream grid;
        grid.precision(10);
        grid << f0 << " " << f1 << "   fi-ff\n1   fstep\n1   freq_post_step\n";
        RotorRun run("rotor_cantilever", 107, 4, "2\n", shaft(grid.str()));
        EXPECT_EQ(run.status, 0) << run.console;
        const auto rows = probe_rows(run.file("DYNAMIC/POST_POINT_FREQ_01.dat"), true);
        EXPECT_EQ(rows.size(), 2u);
        if (rows.size() != 2u) return false;
        if (!prestress_checked) {
            // The prestress of 1 rad/s: rho a^2 / 12 in mid-span sections,
            // nothing in the section held at the support.
            const std::vector<std::string> t = read_lines(run.file("STATIC/POST_POINT.dat"));
            std::istringstream head(t.at(0));
            std::vector<std::string> names;
            for (std::string c; head >> c;) names.push_back(c);
            const auto col = std::find(names.begin(), names.end(), "SIG_XX(LOC)") - names.begin();
            auto sigma = [&](std::size_t row) {
                std::istringstream in(t.at(row));
                std::string v;
                for (long c = 0; c <= col; ++c) in >> v;
                return std::stod(v);
            };
            const double free_section = rho * a * a / 12.0;
            EXPECT_NEAR(sigma(2), free_section, 1e-4 * free_section);
            EXPECT_NEAR(sigma(3), 0.0, 1e-4 * free_section);
            prestress_checked = true;
        }
        const double u0 = rows[0].u[2], u1 = rows[1].u[2];
        return u0 * u1 < 0.0 && std::min(std::abs(u0), std::abs(u1)) > 1e-6;
    };
    bool checked = false;
    EXPECT_TRUE(pole_between(872.30, 872.34, checked)) << "backward critical, Timoshenko " << backward;
    EXPECT_TRUE(pole_between(922.83, 922.87, checked)) << "forward critical, Timoshenko " << forward;
    // Not at Timoshenko's criticals themselves.
    EXPECT_FALSE(pole_between(backward - 0.02, backward + 0.02, checked));
    EXPECT_FALSE(pole_between(forward - 0.02, forward + 0.02, checked));
    EXPECT_NEAR(backward, 874.2397, 1e-3);
    EXPECT_NEAR(forward, 925.0889, 1e-3);
}

} // namespace
} // namespace zuno::test
