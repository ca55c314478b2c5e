// The secant and tangent stiffness of refined beams: the conversion into
// K_SEC, and (on whole models) the elastic limit, tangent consistency with
// the secant internal force and independence of the locking option.
#include <gtest/gtest.h>

#include <string>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "matrices/matrices_shared.hpp"
#include "matrices/nonlinear_stiffness.hpp"
#include "matrices/rotor_matrices.hpp"
#include "matrices/stiffness_fixture.hpp"
#include "matrices/stiffness_meshes.hpp"
#include "mod/row_store.hpp"
#include "solver/sparse_direct.hpp"
#include "sparse_fixtures.hpp"

namespace {

using MOD_MATRICES::K_SEC;
using MOD_MATRICES::K_TAN;
using zuno::test::Model;

/// K_TAN about UNKNOWNS.
void build_tangent() {
    zuno::test::ConsoleCapture quiet;
    K_TAN.release();
    zuno::ALL_MAT(0.03, "ALL", "K_TAN");
    zuno::K_TN_MATRIX();
    zuno::K_TAN_ASSEMBLY();
    zuno::ALL_MAT(0.03, "DAL");
}

/// K_SEC about UNKNOWNS.
void build_secant() {
    zuno::test::ConsoleCapture quiet;
    K_SEC.release();
    zuno::ALL_MAT(0.03, "ALL", "K_SEC");
    zuno::K_SC_MATRIX();
    zuno::K_SEC_ASSEMBLY();
    zuno::ALL_MAT(0.03, "DAL");
}

std::vector<double> product(const MOD_MATRICES::CRS_MATRIX& A, const std::vector<double>& x) {
    std::vector<double> y(static_cast<std::size_t>(A.NR), 0.0);
    for (int r = 1; r <= A.NR; ++r)
        for (int k = A.ROW_P(r); k < A.ROW_P(r + 1); ++k)
            y[static_cast<std::size_t>(r - 1)] += A.VAL(k) * x[static_cast<std::size_t>(A.COL(k) - 1)];
    return y;
}

void set_unknowns(const std::vector<double>& u) {
    for (int i = 1; i <= MOD_DATA::N_DOF; ++i) MOD_DATA::UNKNOWNS(i) = u[static_cast<std::size_t>(i - 1)];
}

/// Internal force K_SEC(u) u.
std::vector<double> internal_force(const std::vector<double>& u) {
    set_unknowns(u);
    build_secant();
    return product(K_SEC, u);
}

std::vector<double> random_vector(int n, unsigned seed, double size) {
    std::vector<double> v(static_cast<std::size_t>(n));
    unsigned s = seed;
    for (double& x : v) {
        s = s * 1103515245u + 12345u;
        x = size * (static_cast<double>((s >> 8) % 20001) / 10000.0 - 1.0);
    }
    return v;
}

double norm(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x * x;
    return std::sqrt(s);
}

/// A beam model of the nonlinear tests: two elements of `type` along a
/// skew axis, Taylor nodes of `order` on a 0.2 x 0.2 section, or Lagrange
/// nodes on a section of 2 x 1 elements of `lagrange` (201, 202).
struct BeamCase {
    const char* name;
    int type;
    int order;    ///< Taylor order, 0 for Lagrange nodes
    int lagrange; ///< section element type of Lagrange nodes
};

const BeamCase kBeams[] = {
    {"B2 Taylor 1", 101, 1, 0},       {"B3 Taylor 2", 102, 2, 0},      {"B4 Taylor 3", 103, 3, 0},
    {"B2 Taylor 4", 101, 4, 0},       {"B3 Lagrange Q4", 102, 0, 201}, {"B2 Lagrange Q9", 101, 0, 202},
    {"B4 Lagrange Q16", 103, 0, 203},
};

void beam_model(const BeamCase& c) {
    Model m;
    const double d = 1.0 / std::sqrt(3.0);
    if (c.order > 0) {
        stiff::beam_line(m, c.type, 2, {0.1, -0.2, 0.3}, {d, d, d}, 2.0, {0, 0, 1}, m.square_q4(0.1), 1, c.order);
    } else {
        zuno::test::Expansion x = stiff::square_section(c.lagrange, 2, 0.1);
        stiff::beam_line(m, c.type, 2, {0.1, -0.2, 0.3}, {d, d, d}, 2.0, {0, 0, 1}, m.expansion(x), 2, 1);
    }
    m.commit();
    // An orthotropic lamina turned by two ply angles: every coupling of C.
    stiff::orthotropic({150.0, 10.0, 12.0, 0.02, 0.3, 0.25, 5.0, 6.0, 4.0}, 30.0, 20.0);
    MOD_MANAGEMENT::ANALYSIS_TYPE = 108;
    stiff::prepare();
    MOD_DATA::UNKNOWNS.allocate(MOD_DATA::N_DOF);
}

/// UNKNOWNS := the displacement u(X) = A (X - X0) of every point X, written
/// into every block: the constant and the two linear Taylor terms, or the
/// section nodes of a Lagrange node (the field is linear, so exact).
void linear_field(const MOD_MATH::Mat3& A, const MOD_MATH::Vec3& X0) {
    using namespace MOD_DATA;
    auto put = [](int32_t first, const MOD_MATH::Vec3& d) {
        for (int c = 1; c <= 3; ++c) UNKNOWNS(first + c - 1) = d(c);
    };
    auto apply = [&A](const MOD_MATH::Vec3& x) {
        MOD_MATH::Vec3 y;
        for (int i = 1; i <= 3; ++i) y(i) = A(i, 1) * x(1) + A(i, 2) * x(2) + A(i, 3) * x(3);
        return y;
    };
    for (int i = 1; i <= N_DOF; ++i) UNKNOWNS(i) = 0.0;
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        const ELEM_INFO_TYPE& el = ELEM_INFO(e);
        for (int32_t n = 1; n <= el.N_NODES_ELE; ++n) {
            const NODE_TYPE& nd = el.NODE(n);
            MOD_MATH::Vec3 d;
            for (int c = 1; c <= 3; ++c) d(c) = nd.XYZ_GLB(c) - X0(c);
            if (nd.KIND == 1) {
                MOD_MATH::Vec3 t1, t3;
                for (int c = 1; c <= 3; ++c) {
                    t1(c) = el.ROT_GLB(c, 1);
                    t3(c) = el.ROT_GLB(c, 3);
                }
                put(stiff::block_first(e, n, 1), apply(d));
                put(stiff::block_first(e, n, 2), apply(t1));
                put(stiff::block_first(e, n, 3), apply(t3));
            } else {
                for (long s = 1; s <= nd.S_NODE.size(1); ++s) {
                    MOD_MATH::Vec3 x; // the section node's global position
                    for (int c = 1; c <= 3; ++c) x(c) = nd.S_NODE(s).XYZ_GLB(c) - X0(c);
                    put(stiff::block_first(e, n, static_cast<int>(s)), apply(x));
                }
            }
        }
    }
}

} // namespace

TEST(SecantAssembly, CopiesEveryStoredEntryAndPrintsOneLine) {
    zuno::test::SparseGuard g(4);
    zuno::ALL_MAT(0.03, "ALL");
    zuno::ASSEMBLY(2, 3, 1.5);
    zuno::ASSEMBLY(2, 3, -1.5); // cancelled: still stored
    zuno::ASSEMBLY(4, 1, -2.0);
    zuno::test::ConsoleCapture cap;
    zuno::K_SEC_ASSEMBLY();
    EXPECT_EQ(cap.text(), " K_SECANT OK\n");
    zuno::ALL_MAT(0.03, "DAL");
    ASSERT_EQ(K_SEC.NZ, 6);
    const int rp[5] = {1, 2, 4, 5, 7}, col[6] = {1, 2, 3, 3, 1, 4};
    const double val[6] = {0, 0, 0, 0, -2, 0};
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(K_SEC.ROW_P(r), rp[r - 1]);
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(K_SEC.COL(k), col[k - 1]);
        EXPECT_EQ(K_SEC.VAL(k), val[k - 1]);
    }
    EXPECT_EQ(K_SEC.NR, 4);
    EXPECT_EQ(K_SEC.NC, 4);
    // a second conversion without releasing K_SEC first is a stop
    zuno::ALL_MAT(0.03, "ALL");
    EXPECT_THROW(zuno::K_SEC_ASSEMBLY(), zuno::RunStop);
    zuno::ALL_MAT(0.03, "DAL");
}

TEST(SecantAssembly, NoUnknownsGiveAnEmptyMatrix) {
    zuno::test::SparseGuard g(0);
    zuno::ALL_MAT(0.03, "ALL");
    zuno::test::ConsoleCapture cap;
    zuno::K_SEC_ASSEMBLY();
    zuno::ALL_MAT(0.03, "DAL");
    EXPECT_EQ(K_SEC.NZ, 0);
    ASSERT_EQ(K_SEC.ROW_P.size(1), 1);
    EXPECT_EQ(K_SEC.ROW_P(1), 1);
}

TEST(NonlinearStiffness, AtZeroDisplacementTangentAndSecantAreTheElasticStiffness) {
    // Straight beams, affine sections: both rules integrate exactly, so the
    // three matrices agree to rounding, every coupling of an angle-ply lamina
    // included.
    for (const BeamCase& c : kBeams) {
        stiff::StiffRun run;
        beam_model(c);
        ASSERT_NE(MOD_DATA::C_GLB(1, 1, 4), 0.0) << "the lamina couples normal strains and shears";
        stiff::build_k();
        build_tangent();
        build_secant();
        const int n = MOD_DATA::N_DOF;
        const std::vector<double> k = stiff::dense(MOD_MATRICES::K_MAT), t = stiff::dense(K_TAN),
                                  s = stiff::dense(K_SEC);
        double big = 0.0, dt = 0.0, ds = 0.0;
        for (std::size_t i = 0; i < k.size(); ++i) {
            big = std::max(big, std::abs(k[i]));
            dt = std::max(dt, std::abs(t[i] - k[i]));
            ds = std::max(ds, std::abs(s[i] - k[i]));
        }
        EXPECT_LT(dt, 1e-12 * big) << c.name << " (" << n << " unknowns)";
        EXPECT_LT(ds, 1e-12 * big) << c.name;
    }
}

TEST(NonlinearStiffness, TangentIsTheDerivativeOfTheSecantInternalForceUnderEveryLockingOption) {
    // f(u) = K_SEC(u) u is cubic in u: a central difference along delta is
    // exact but for rounding, and must equal K_TAN(u) delta. Neither matrix
    // reads the locking option.
    for (const BeamCase& c : kBeams) {
        stiff::StiffRun run;
        beam_model(c);
        const int n = MOD_DATA::N_DOF;
        const std::vector<double> u = random_vector(n, 17, 0.1), delta = random_vector(n, 29, 1.0);
        std::vector<double> first;
        for (const char* lock : {"NONE", "REDI", "SELI", "MITC"}) {
            stiff::StiffRun::locks(lock, "NONE", "NONE");
            set_unknowns(u);
            build_tangent();
            const std::vector<double> kd = product(K_TAN, delta);
            if (first.empty()) first = stiff::dense(K_TAN);
            else EXPECT_EQ(stiff::dense(K_TAN), first) << c.name << " " << lock;
            const double h = 1e-5;
            std::vector<double> up(u), um(u);
            for (int i = 0; i < n; ++i) {
                up[static_cast<std::size_t>(i)] += h * delta[static_cast<std::size_t>(i)];
                um[static_cast<std::size_t>(i)] -= h * delta[static_cast<std::size_t>(i)];
            }
            const std::vector<double> fp = internal_force(up), fm = internal_force(um);
            std::vector<double> diff(static_cast<std::size_t>(n));
            for (std::size_t i = 0; i < diff.size(); ++i) diff[i] = (fp[i] - fm[i]) / (2 * h) - kd[i];
            EXPECT_LT(norm(diff), 1e-6 * norm(kd)) << c.name << " " << lock;
        }
        // the displacement is large enough for the nonlinear terms to count
        stiff::StiffRun::locks("NONE", "NONE", "NONE");
        stiff::build_k();
        std::vector<double> lin = product(MOD_MATRICES::K_MAT, delta), kd = product(K_TAN, delta);
        for (std::size_t i = 0; i < lin.size(); ++i) lin[i] -= kd[i];
        EXPECT_GT(norm(lin), 1e-2 * norm(kd)) << c.name;
    }
}

TEST(NonlinearStiffness, StretchedBarCarriesTheClosedFormForceAndStiffness) {
    // One B2 Taylor bar (order 1, condensed section: sigma_yy = E eps_yy)
    // along y, length L, section A, stretched uniformly by lambda:
    // end force A E lambda (lambda^2 - 1)/2, tangent A E (3 lambda^2 - 1)/(2 L).
    const double L = 2.0, a = 0.1, E = 1000.0, A = 4 * a * a;
    for (double lambda : {1.0, 1.2, 0.7}) {
        stiff::StiffRun run;
        Model m;
        stiff::beam_line(m, 101, 1, {0, 0, 0}, {0, 1, 0}, L, {0, 0, 1}, m.square_q4(a), 1, 1);
        m.commit();
        stiff::one_material(E, 0.3);
        MOD_MANAGEMENT::ANALYSIS_TYPE = 108;
        stiff::prepare();
        const int n = MOD_DATA::N_DOF;
        std::vector<double> u(static_cast<std::size_t>(n), 0.0), dv(static_cast<std::size_t>(n), 0.0);
        const int y1 = stiff::block_first(1, 1, 1) + 1, y2 = stiff::block_first(1, 2, 1) + 1;
        u[static_cast<std::size_t>(y2 - 1)] = (lambda - 1.0) * L;
        dv[static_cast<std::size_t>(y2 - 1)] = 1.0;
        MOD_DATA::UNKNOWNS.allocate(n);
        const std::vector<double> f = internal_force(u);
        EXPECT_NEAR(f[static_cast<std::size_t>(y2 - 1)], A * E * lambda * (lambda * lambda - 1.0) / 2.0, 1e-9)
            << lambda;
        EXPECT_NEAR(f[static_cast<std::size_t>(y1 - 1)], -A * E * lambda * (lambda * lambda - 1.0) / 2.0, 1e-9);
        build_tangent();
        const std::vector<double> k = product(K_TAN, dv);
        EXPECT_NEAR(k[static_cast<std::size_t>(y2 - 1)], A * E * (3 * lambda * lambda - 1.0) / (2.0 * L), 1e-9)
            << lambda;
    }
}

TEST(NonlinearStiffness, BuildsPrintTheirLabelsAndWriteNoTraceLine) {
    stiff::StiffRun run;
    beam_model(kBeams[0]);
    K_TAN.release();
    K_SEC.release();
    zuno::test::ConsoleCapture cap;
    zuno::ALL_MAT(0.03, "ALL", "K_TAN");
    zuno::K_TN_MATRIX();
    zuno::ALL_MAT(0.03, "DAL");
    zuno::ALL_MAT(0.03, "ALL", "K_SEC");
    zuno::K_SC_MATRIX();
    zuno::K_SEC_ASSEMBLY();
    zuno::ALL_MAT(0.03, "DAL");
    EXPECT_EQ(cap.text(), "\n--> K_TAN MATRIX EVALUATION:       OK\n"
                          "\n--> K_SEC MATRIX EVALUATION:       OK\n K_SECANT OK\n");
    for (const auto& l : run.report_lines()) EXPECT_EQ(l.find("-->routine:K_"), std::string::npos) << l;
}

TEST(NonlinearStiffness, RigidRotationsOfThirtyDegreesCarryNoInternalForce) {
    // u = (Q - I)(X - X0), Q a rotation by 30 degrees about a global axis:
    // no Green-Lagrange strain, so K_SEC(u) u = 0, while the elastic force
    // K_MAT u of the same displacement is far from zero.
    const double th = std::acos(-1.0) / 6.0;
    for (const BeamCase& c : kBeams) {
        stiff::StiffRun run;
        beam_model(c);
        stiff::build_k();
        for (int axis = 1; axis <= 3; ++axis) {
            MOD_MATH::Vec3 e;
            e(axis) = 1.0;
            MOD_MATH::Mat3 A = MOD_MATH::ROTATION_MAT(th, e);
            for (int i = 1; i <= 3; ++i) A(i, i) -= 1.0;
            linear_field(A, MOD_MATH::Vec3{{0.3, 0.1, -0.2}});
            std::vector<double> u(MOD_DATA::UNKNOWNS.data(), MOD_DATA::UNKNOWNS.data() + MOD_DATA::N_DOF);
            const std::vector<double> f = internal_force(u), lin = product(MOD_MATRICES::K_MAT, u);
            EXPECT_LT(norm(f), 1e-12 * norm(lin)) << c.name << " axis " << axis;
        }
    }
}

namespace {

/// Two B3 elements along a skew axis whose Taylor nodes differ in order
/// (1, 3, 2 and 2, 1): the node pairs of one element take different section
/// rules, so the internal force cannot be one point force per element.
void mixed_order_model() {
    Model m;
    const double d = 1.0 / std::sqrt(3.0);
    const int32_t v = m.versor(0, 0, 1), x = m.square_q4(0.1);
    const int orders[5] = {1, 3, 2, 1, 2};
    std::vector<int32_t> ids;
    for (int k = 0; k < 5; ++k) {
        const double s = 0.5 * k;
        ids.push_back(m.node(0.1 + s * d, -0.2 + s * d, 0.3 + s * d, 1, orders[k]));
    }
    m.element(102, {ids[0], ids[1], ids[2]}, v, x);
    m.element(102, {ids[2], ids[3], ids[4]}, v, x);
    m.commit();
    stiff::orthotropic({150.0, 10.0, 12.0, 0.02, 0.3, 0.25, 5.0, 6.0, 4.0}, 30.0, 20.0);
    MOD_MANAGEMENT::ANALYSIS_TYPE = 108;
    stiff::prepare();
    MOD_DATA::UNKNOWNS.allocate(MOD_DATA::N_DOF);
}

/// K_BEA := the matrix of the entries `fill` adds into the open row store:
/// the carrier of a pattern for the builders into a matrix of fixed pattern.
template <class F>
MOD_MATRICES::CRS_MATRIX& carrier(F fill) {
    auto& T = MOD_MATRICES::K_BEA;
    T.release();
    zuno::ALL_MAT(0.03, "ALL", "K_BEA");
    fill();
    {
        zuno::test::ConsoleCapture quiet;
        zuno::K_BEAR_ASSEMBLY();
    }
    zuno::ALL_MAT(0.03, "DAL");
    return T;
}

/// Runs `check` on every model of kBeams and on the mixed-order model.
template <class F>
void for_every_beam_model(F check) {
    for (const BeamCase& c : kBeams) {
        stiff::StiffRun run;
        beam_model(c);
        check(c.name);
    }
    stiff::StiffRun run;
    mixed_order_model();
    check("mixed Taylor orders 1, 3, 2, 1, 2");
}

} // namespace

TEST(NonlinearStiffness, InternalForceWithoutTheMatrixIsTheSecantTimesTheDisplacement) {
    // K_SEC_FORCE integrates the same pairs with the same rules as the secant
    // builder: it equals K_SEC(u) u to rounding, for skew axes, every coupling
    // of an angle-ply lamina, Lagrange sections and pairs of different rules.
    for_every_beam_model([](const char* name) {
        const int n = MOD_DATA::N_DOF;
        const std::vector<double> u = random_vector(n, 41, 0.1);
        const std::vector<double> ref = internal_force(u);
        zuno::Array1<double> f("F");
        f.allocate(n);
        {
            zuno::test::ConsoleCapture cap;
            zuno::K_SEC_FORCE(f);
            EXPECT_EQ(cap.text(), "\n--> INTERNAL FORCE EVALUATION:     OK\n") << name;
        }
        std::vector<double> diff(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) diff[static_cast<std::size_t>(i)] = f(i + 1) - ref[static_cast<std::size_t>(i)];
        EXPECT_LT(norm(diff), 1e-13 * norm(ref)) << name;
        EXPECT_GT(norm(ref), 0.0) << name;
    });
}

TEST(NonlinearStiffness, TangentOnAFixedPatternIsSymmetricBitForBitAndNamesWhatThePatternLacks) {
    // On the pattern of the assembled tangent (made symmetric), the in-place
    // build agrees with the assembled tangent to rounding and equals its own
    // transpose exactly; an entry outside the pattern is named, not dropped.
    for_every_beam_model([](const char* name) {
        const int n = MOD_DATA::N_DOF;
        set_unknowns(random_vector(n, 53, 0.1));
        build_tangent();
        const std::vector<double> ref = stiff::dense(K_TAN);
        // K_TAN's pattern and that of its transpose, zero values.
        auto& T = carrier([] {
            for (int r = 1; r <= K_TAN.NR; ++r)
                for (int k = K_TAN.ROW_P(r); k < K_TAN.ROW_P(r + 1); ++k) {
                    zuno::ASSEMBLY(r, K_TAN.COL(k), 0.0);
                    zuno::ASSEMBLY(K_TAN.COL(k), r, 0.0);
                }
        });
        std::vector<std::pair<int32_t, int32_t>> missing;
        {
            zuno::test::ConsoleCapture cap;
            missing = zuno::K_TN_MATRIX_SYMMETRIC(T, zuno::MIRROR_POSITIONS(T));
            EXPECT_EQ(cap.text(), "\n--> K_TAN MATRIX EVALUATION:       OK\n") << name;
        }
        EXPECT_TRUE(missing.empty()) << name;
        EXPECT_TRUE(zuno::solver::is_symmetric(n, T.ROW_P.data(), T.COL.data(), T.VAL.data())) << name;
        const std::vector<double> got = stiff::dense(T);
        double big = 0.0, d = 0.0;
        for (std::size_t i = 0; i < ref.size(); ++i) {
            big = std::max(big, std::abs(ref[i]));
            d = std::max(d, std::abs(got[i] - ref[i]));
        }
        EXPECT_LT(d, 1e-13 * big) << name;

        // On a pattern of the diagonal alone every coupling is named.
        carrier([] {});
        {
            zuno::test::ConsoleCapture quiet;
            missing = zuno::K_TN_MATRIX_SYMMETRIC(T, zuno::MIRROR_POSITIONS(T));
        }
        std::vector<char> named(ref.size(), 0);
        for (const auto& [r, c] : missing) {
            EXPECT_LT(r, c) << name;
            named[static_cast<std::size_t>(r - 1) * n + (c - 1)] = 1;
        }
        std::size_t couplings = 0;
        for (int r = 0; r < n; ++r)
            for (int c = r + 1; c < n; ++c) {
                const std::size_t i = static_cast<std::size_t>(r) * n + c;
                if (ref[i] == 0.0) continue;
                ++couplings;
                EXPECT_TRUE(named[i]) << name << " " << r + 1 << " " << c + 1;
            }
        EXPECT_GT(couplings, 0u) << name;
    });
}

TEST(NonlinearStiffness, PatternHoldsTheTangentOfEveryDisplacementAndNothingElse) {
    // The pattern is fixed before any displacement is known: the tangents of
    // two displacements that move every unknown lie inside it, and together
    // they fill it (no stored entry that no tangent reaches). It is symmetric
    // and holds zeros.
    for_every_beam_model([](const char* name) {
        const int n = MOD_DATA::N_DOF;
        const auto& P = carrier([&] {
            zuno::test::ConsoleCapture cap;
            zuno::K_TN_PATTERN();
            EXPECT_EQ(cap.text(), "\n--> K_TAN MATRIX EVALUATION:       OK\n") << name;
        });
        std::vector<char> stored(static_cast<std::size_t>(n) * n, 0);
        for (int r = 1; r <= P.NR; ++r)
            for (int k = P.ROW_P(r); k < P.ROW_P(r + 1); ++k) {
                EXPECT_EQ(P.VAL(k), 0.0) << name;
                stored[static_cast<std::size_t>(r - 1) * n + (P.COL(k) - 1)] = 1;
            }
        EXPECT_TRUE(zuno::solver::is_symmetric(n, P.ROW_P.data(), P.COL.data(), P.VAL.data())) << name;

        std::vector<char> reached(stored.size(), 0);
        for (unsigned seed : {61u, 67u}) {
            set_unknowns(random_vector(n, seed, 0.1));
            build_tangent();
            const std::vector<double> k = stiff::dense(K_TAN);
            for (std::size_t i = 0; i < k.size(); ++i) {
                if (k[i] == 0.0) continue;
                reached[i] = 1;
                EXPECT_TRUE(stored[i]) << name << ": row " << i / n + 1 << ", column " << i % n + 1;
            }
        }
        EXPECT_EQ(reached, stored) << name;
    });
}
