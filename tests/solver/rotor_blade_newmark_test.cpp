// The rotor and blade Newmark integrations: the rotor against the plain
// integration (step for step without spin, by superposition of its cosine
// and sine loads with spin) on the Taylor cantilever; the blade's speed ramp,
// its constant-speed steps against the plain integration, and its spin-up
// against the quasi-static response of a stiff model.
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "matrices/crs_matrix_operations.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_newmark.hpp"
#include "procedures/procedure_fixture.hpp"
#include "solver/dense_complex.hpp"
#include "solver/solvers.hpp"
#include "solver_fixture.hpp"
#include "support/format.hpp"
#include "support/units.hpp"

namespace zuno::test {
namespace {

/// The three histories of the last integration, one vector each.
struct Histories {
    std::vector<double> u, v, a;
    static Histories take() {
        return {MOD_DATA::F_UNKNOWNS.storage(), MOD_DATA::F_UNKNOWNS_D.storage(), MOD_DATA::F_UNKNOWNS_DD.storage()};
    }
};

double max_abs(const std::vector<double>& x) {
    double m = 0.0;
    for (double v : x) m = std::max(m, std::abs(v));
    return m;
}

double max_diff(const std::vector<double>& x, const std::vector<double>& y) {
    double m = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) m = std::max(m, std::abs(x[i] - y[i]));
    return m;
}

void copy_named(std::string_view from, std::string_view to) {
    ALLOCATE_O_MTR(1);
    TRANSFER_MTR(from, 1);
    TRANSFER_MTR_INV(to, 1);
    DEALLOCATE_O_MTR();
}

/// After a run of analysis 104 on the cantilever: K_TOT back to the
/// stiffness (M_TOT and the Rayleigh D_TOT are as the run formed them).
void stiffness_back() { copy_named("K_MTR", "K_TOT"); }

/// Per global unknown, true for a z displacement, read from the DOF codes of
/// the unknown layouts (a Taylor node's blocks share its first section node's layout).
std::vector<char> z_unknowns_from_codes() {
    using namespace MOD_DATA;
    std::vector<char> z(static_cast<std::size_t>(N_DOF), 0);
    for (int32_t e = 1; e <= N_ELEM; ++e)
        for (int32_t n = 1; n <= ELEM_INFO(e).N_NODES_ELE; ++n) {
            const NODE_TYPE& node = ELEM_INFO(e).NODE(n);
            const auto& blocks = ELEMENT_ASB(e).I_INDEX(n).TAU_INDEX;
            for (int32_t t = 1; t <= static_cast<int32_t>(blocks.size()); ++t) {
                const S_NODE_TYPE& layout = node.S_NODE(node.KIND == 2 || node.KIND == 12 ? t : 1);
                for (int32_t p = 1; p <= blocks(t).N_DOF_BLOCK; ++p)
                    if (layout.DOF_CODE(p) == 3) z[static_cast<std::size_t>(blocks(t).DOF_FIRST + p - 2)] = 1;
            }
        }
    return z;
}

TEST(RotorNewmark, WithoutSpinItStepsAsThePlainIntegration) {
    // The cantilever's root is held 1 mm off along z: no load acts at zero
    // spin but the pull of the offset, which the plain integration gets as
    // its load at unit amplitude.
    InProcessRun run("beam_taylor", 104,
                     "2\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0.001\n"
                     "F-POINT 2  0.0 0.9 0.0   0.0 0.0 -100.0\n");
    ASSERT_EQ(run.status, 0) << run.console;
    using namespace MOD_NEWMARK;
    const int32_t n = MOD_DATA::N_DOF;
    std::vector<double> correction(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) correction[i - 1] = MOD_DATA::FORCES_LAST(i) - MOD_DATA::FORCES_BASE(i);
    ASSERT_GT(max_abs(correction), 0.0);
    const std::vector<double> loads = MOD_DATA::FORCES_LAST.storage();

    stiffness_back();
    MOD_DATA::FORCES.storage() = loads;
    rot_speed = 0.0;
    F_AMP_COS.allocate(nstep + 1);
    for (int32_t k = 1; k <= nstep + 1; ++k) F_AMP_COS(k) = std::cos(0.3 * k), F_AMP(k) = std::sin(0.2 * k);
    NEWMARK_REAL_SOLVER_ROT();
    const Histories rotor = Histories::take();
    ASSERT_GT(max_abs(rotor.u), 1e-4); // the offset moves the beam

    stiffness_back();
    MOD_DATA::FORCES.storage() = correction;
    F_AMP.fill(1.0);
    NEWMARK_REAL_SOLVER();
    const Histories plain = Histories::take();
    EXPECT_EQ(rotor.u, plain.u);
    EXPECT_EQ(rotor.v, plain.v);
    EXPECT_EQ(rotor.a, plain.a);
}

TEST(RotorNewmark, SpinningItIsTheSumOfItsCosineAndSineLoads) {
    InProcessRun run("beam_taylor", 104,
                     "2\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n"
                     "F-POINT 2  0.0 0.9 0.0   40.0 15.0 -100.0\n");
    ASSERT_EQ(run.status, 0) << run.console;
    using namespace MOD_NEWMARK;
    const int32_t n = MOD_DATA::N_DOF;
    const std::vector<double> f = MOD_DATA::FORCES_LAST.storage(); // the loads of the BC pass
    const std::vector<char> z = z_unknowns_from_codes();
    // Three unknowns per block in the order x, y, z on this model: the z
    // unknowns are every third one.
    for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(z[k - 1] != 0, k % 3 == 0) << k;

    const double spin = 3.0, w = 2.0 * 3.14159265358979 * 150.0;
    F_AMP_COS.allocate(nstep + 1);
    std::vector<double> sine(static_cast<std::size_t>(nstep) + 1), cosine(sine.size());
    for (int32_t k = 1; k <= nstep + 1; ++k) {
        const double t = TIME_I + (k - 1) * DT;
        sine[k - 1] = F_AMP(k) = std::sin(w * t);
        cosine[k - 1] = F_AMP_COS(k) = std::cos(w * t);
    }
    stiffness_back();
    MOD_DATA::FORCES.storage() = f;
    rot_speed = spin;
    NEWMARK_REAL_SOLVER_ROT();
    const Histories rotor = Histories::take();
    for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(FORCES0(k), spin * spin * f[k - 1]) << k;

    // The z loads under the cosine history, the others reversed under the sine history.
    std::vector<Histories> parts;
    for (const bool cos_part : {true, false}) {
        stiffness_back();
        for (int32_t k = 1; k <= n; ++k)
            MOD_DATA::FORCES(k) = (z[k - 1] != 0) == cos_part ? (cos_part ? 1.0 : -1.0) * spin * spin * f[k - 1] : 0.0;
        for (int32_t k = 1; k <= nstep + 1; ++k) F_AMP(k) = cos_part ? cosine[k - 1] : sine[k - 1];
        NEWMARK_REAL_SOLVER();
        parts.push_back(Histories::take());
    }
    std::vector<double> sum(rotor.u.size());
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = parts[0].u[i] + parts[1].u[i];
    ASSERT_GT(max_abs(parts[0].u), 0.0);
    ASSERT_GT(max_abs(parts[1].u), 0.0);
    // Superposition holds to the rounding of the penalised solves (relative
    // 1e-12 and a little above, depending on the factorisation's ordering).
    EXPECT_LT(max_diff(rotor.u, sum), 1e-10 * max_abs(sum));
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = parts[0].a[i] + parts[1].a[i];
    EXPECT_LT(max_diff(rotor.a, sum), 1e-10 * max_abs(sum));
}

// ---------------------------------------------------------------------------
// Blade spin-up
// ---------------------------------------------------------------------------

TEST(BladeNewmark, RampRisesSmoothlyToTheFinalSpeed) {
    const double final_speed = static_cast<double>(0.31f);
    struct Case {
        double t, w, w_dot, tol;
    };
    // The values of a ramp to 0.31 at t = 0.1 and 0.5; exact at and after its end.
    const Case cases[] = {{0.1, 0.0026536, 0.07533, 1e-7},
                          {0.5, 0.155, 0.58125, 1e-7},
                          {1.0, final_speed, 0.0, 0.0},
                          {1.7, final_speed, 0.0, 0.0},
                          {0.0, 0.0, 0.0, 0.0}};
    for (const Case& c : cases) {
        double w = -1.0, w_dot = -1.0;
        BLADE_SPEED_RAMP(c.t, final_speed, w, w_dot);
        EXPECT_NEAR(w, c.w, c.tol) << c.t;
        EXPECT_NEAR(w_dot, c.w_dot, c.tol) << c.t;
    }
    // The rate is the derivative of the speed, and both ends are flat.
    for (double t = 0.05; t < 1.0; t += 0.1) {
        double w0, d0, w1, d1;
        BLADE_SPEED_RAMP(t - 1e-6, 2.5, w0, d0);
        BLADE_SPEED_RAMP(t + 1e-6, 2.5, w1, d1);
        double w, d;
        BLADE_SPEED_RAMP(t, 2.5, w, d);
        EXPECT_NEAR((w1 - w0) / 2e-6, d, 1e-6) << t;
    }
}

/// A three-unknown blade built by hand, state cleared around it.
class Blade : public SolverState {
protected:
    ScratchDir dir;
    const std::vector<std::vector<double>> K = {{1.0e4, -2.0e3, 0.0}, {-2.0e3, 2.0e4, -1.0e3}, {0.0, -1.0e3, 1.5e4}};
    const std::vector<std::vector<double>> M = {{1.0, 0.1, 0.0}, {0.1, 1.0, 0.0}, {0.0, 0.0, 0.5}};
    const std::vector<std::vector<double>> Ks = {{-1.0, 0.0, 0.0}, {0.0, -1.0, 0.0}, {0.0, 0.0, 0.0}};
    const std::vector<std::vector<double>> Kg = {{0.4, 0.0, 0.0}, {0.0, 0.2, 0.1}, {0.0, 0.1, 0.3}};
    const std::vector<std::vector<double>> Kg2 = {{0.0, 2.0, 0.0}, {2.0, 0.0, 0.0}, {0.0, 0.0, 5.0}};
    const std::vector<std::vector<double>> G = {{0.0, 6.0, 0.0}, {-6.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    const double fz[3] = {1.0, 0.5, 0.0};
    const double fx[3] = {0.5, -1.0, 0.2};

    void install(double time_i, double dt, int nstep, double final_speed) {
        using namespace MOD_MATRICES;
        Crs::dense(K).store(K_MAT);
        Crs::dense(M).store(M_MAT);
        Crs::dense(Ks).store(K_SOF);
        Crs::dense(Kg).store(K_STI);
        Crs::dense(Kg2).store(K_ST2);
        Crs::dense(G).store(G_COR);
        run_vectors(3);
        for (auto* v : {&MOD_DATA::FORCES_OM_Z, &MOD_DATA::FORCES_OM_X}) v->allocate(3);
        for (int i = 1; i <= 3; ++i) MOD_DATA::FORCES_OM_Z(i) = fz[i - 1], MOD_DATA::FORCES_OM_X(i) = fx[i - 1];
        MOD_NEWMARK::TIME_I = time_i;
        MOD_NEWMARK::DT = dt;
        MOD_NEWMARK::nstep = nstep;
        MOD_NEWMARK::rot_speed = final_speed;
        MOD_NEWMARK::F_AMP.allocate(nstep + 1);
        MOD_NEWMARK::F_AMP.fill(1.0);
    }
    /// Dense sum of the matrices with their factors.
    static std::vector<std::vector<double>>
    sum(std::initializer_list<std::pair<double, const std::vector<std::vector<double>>*>> terms) {
        std::vector<std::vector<double>> s(3, std::vector<double>(3, 0.0));
        for (const auto& [f, m] : terms)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) s[i][j] += f * (*m)[i][j];
        return s;
    }
};

TEST_F(Blade, AtConstantSpeedItStepsAsThePlainIntegration) {
    // From t = 1 on the ramp is over: K + W^2 (K_SOF + K_STI), D = W G_COR,
    // load W^2 FORCES_OM_Z; the imposed value of unknown 2 is kept.
    const double W = 2.5;
    install(1.0, 0.01, 40, W);
    for (int32_t k = 1; k <= 41; ++k) MOD_NEWMARK::F_AMP(k) = 1.0 - 0.5 * std::sin(0.4 * k);
    MOD_DATA::UNKNOWNS_IMP(2) = 1e-4;
    const std::vector<double> amp = MOD_NEWMARK::F_AMP.storage();
    NEWMARK_REAL_SOLVER_BLADE();
    const Histories blade = Histories::take();
    EXPECT_EQ(MOD_NEWMARK::rot_speed, W);
    units::close(8891);
    const auto lines = read_lines(dir.path() / "fort.8891");
    ASSERT_EQ(lines.size(), 40u);
    double t = 1.0;
    for (const std::string& l : lines) {
        t = t + 0.01;
        EXPECT_EQ(l, fmt::list({t, W, 0.0}));
    }

    Crs::dense(sum({{1.0, &K}, {W * W, &Ks}, {W * W, &Kg}})).store(MOD_MATRICES::K_TOT);
    Crs::dense(M).store(MOD_MATRICES::M_TOT);
    Crs::dense(sum({{W, &G}})).store(MOD_MATRICES::D_TOT);
    for (int i = 1; i <= 3; ++i) MOD_DATA::FORCES(i) = W * W * fz[i - 1];
    MOD_NEWMARK::F_AMP.storage() = amp;
    NEWMARK_REAL_SOLVER();
    const Histories plain = Histories::take();
    EXPECT_LT(max_diff(blade.u, plain.u), 1e-13 * max_abs(plain.u));
    EXPECT_LT(max_diff(blade.a, plain.a), 1e-11 * max_abs(plain.a));
}

TEST_F(Blade, SpinningUpSlowlyItFollowsTheQuasiStaticResponse) {
    // The ramp (1 s) is slow against the blade's periods (about 0.05 s): the
    // response follows the quasi-static u_qs, K(t) u_qs = W^2 f_z + W' f_x with
    // K(t) = K + W^2 (K_SOF + K_STI) + W'/2 G_COR + W' K_ST2, corrected once
    // for the inertia and Coriolis forces of that slow motion:
    // K(t) u = W^2 f_z + W' f_x - M u_qs'' - W G_COR u_qs'.
    const double final_speed = 20.0, dt = 0.002;
    const int nstep = 600;
    install(0.0, dt, nstep, final_speed);
    NEWMARK_REAL_SOLVER_BLADE();
    EXPECT_EQ(MOD_NEWMARK::rot_speed, final_speed);

    auto stiffness_solve = [&](double t, const std::vector<double>& extra) {
        double W, Wd;
        BLADE_SPEED_RAMP(t, final_speed, W, Wd);
        const auto Kt = sum({{1.0, &K}, {W * W, &Ks}, {W * W, &Kg}, {0.5 * Wd, &G}, {Wd, &Kg2}});
        DenseComplex A(3);
        std::vector<Complex> b(3);
        for (std::size_t i = 0; i < 3; ++i) {
            b[i] = W * W * fz[i] + Wd * fx[i] + extra[i];
            for (std::size_t j = 0; j < 3; ++j) A(i, j) = Kt[i][j];
        }
        std::vector<double> u(3);
        const std::vector<Complex> x = dense_solve(A, b);
        for (std::size_t i = 0; i < 3; ++i) u[i] = x[i].real();
        return u;
    };
    const std::vector<double> none(3, 0.0);
    const double h = 1e-3;
    double worst = 0.0, largest = 0.0, plain_worst = 0.0;
    for (int32_t k = 2; k <= nstep + 1; ++k) {
        const double t = (k - 1) * dt;
        const std::vector<double> u0 = stiffness_solve(t - h, none), u1 = stiffness_solve(t, none),
                                  u2 = stiffness_solve(t + h, none);
        double W, Wd;
        BLADE_SPEED_RAMP(t, final_speed, W, Wd);
        std::vector<double> extra(3, 0.0);
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j)
                extra[i] -=
                    M[i][j] * (u2[j] - 2.0 * u1[j] + u0[j]) / (h * h) + W * G[i][j] * (u2[j] - u0[j]) / (2.0 * h);
        const std::vector<double> u = stiffness_solve(t, extra);
        for (int32_t i = 1; i <= 3; ++i) {
            worst = std::max(worst, std::abs(MOD_DATA::F_UNKNOWNS(i, k) - u[i - 1]));
            plain_worst = std::max(plain_worst, std::abs(MOD_DATA::F_UNKNOWNS(i, k) - u1[i - 1]));
            largest = std::max(largest, std::abs(u[i - 1]));
        }
    }
    ASSERT_GT(largest, 1e-3);
    EXPECT_LT(worst, 1.5e-3 * largest) << worst << " of " << largest;
    EXPECT_GT(plain_worst, 5.0 * worst); // the correction for the motion is felt
    units::close(8891);
    const auto lines = read_lines(dir.path() / "fort.8891");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(nstep));
    double t = 0.0;
    for (int k = 1; k <= nstep; ++k) t = t + dt;
    EXPECT_EQ(lines.back(), fmt::list({t, final_speed, 0.0}));
}

} // namespace
} // namespace zuno::test
