// The zero-energy modes that the mechanism stop names for solids under their
// locking options, against an independent element written here: the
// stiffness of one H8, H20 or H27 over the unit cube, its normal strains at
// n points per direction and its shear strains at n (NONE) or n - 1 (SELI)
// points, or everything at n - 1 (REDI), as docs/conventions.md states the
// options; the eigenvalues at zero less the six rigid-body motions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "integ/integration.hpp"

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
                       double* work, const int* lwork, int* info);

namespace {

using zuno::LockOption;

/// Lagrange functions of 2 or 3 equally spaced nodes on [-1, 1] and their
/// derivatives at x.
void lagrange(int n, double x, double* N, double* D) {
    if (n == 2) {
        N[0] = (1 - x) / 2, N[1] = (1 + x) / 2;
        D[0] = -0.5, D[1] = 0.5;
        return;
    }
    N[0] = x * (x - 1) / 2, N[1] = 1 - x * x, N[2] = x * (x + 1) / 2;
    D[0] = x - 0.5, D[1] = -2 * x, D[2] = x + 0.5;
}

/// Shape functions and natural derivatives of the element at (x, y, z): the
/// tensor-product H8 and H27, the serendipity H20 (node order free: the count
/// of zero eigenvalues does not depend on it).
int shapes(int type, const std::array<double, 3>& p, std::vector<std::array<double, 3>>& dN) {
    dN.clear();
    if (type == 301 || type == 303) {
        const int n = type == 301 ? 2 : 3;
        double N[3][3], D[3][3];
        for (int d = 0; d < 3; ++d) lagrange(n, p[static_cast<std::size_t>(d)], N[d], D[d]);
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    dN.push_back({D[0][i] * N[1][j] * N[2][k], N[0][i] * D[1][j] * N[2][k], N[0][i] * N[1][j] * D[2][k]});
        return static_cast<int>(dN.size());
    }
    const double x = p[0], y = p[1], z = p[2];
    for (int a : {-1, 1})
        for (int b : {-1, 1})
            for (int c : {-1, 1}) {
                const double f = (1 + a * x) * (1 + b * y) * (1 + c * z) / 8, g = a * x + b * y + c * z - 2;
                dN.push_back({a * (1 + b * y) * (1 + c * z) / 8 * g + f * a, b * (1 + a * x) * (1 + c * z) / 8 * g + f * b,
                              c * (1 + a * x) * (1 + b * y) / 8 * g + f * c});
            }
    for (int u : {-1, 1})
        for (int v : {-1, 1}) {
            // Mid-edge nodes along x (y = u, z = v), along y and along z.
            dN.push_back({-2 * x * (1 + u * y) * (1 + v * z) / 4, (1 - x * x) * u * (1 + v * z) / 4,
                          (1 - x * x) * (1 + u * y) * v / 4});
            dN.push_back({(1 - y * y) * u * (1 + v * z) / 4, -2 * y * (1 + u * x) * (1 + v * z) / 4,
                          (1 - y * y) * (1 + u * x) * v / 4});
            dN.push_back({(1 - z * z) * u * (1 + v * y) / 4, (1 - z * z) * (1 + u * x) * v / 4,
                          -2 * z * (1 + u * x) * (1 + v * y) / 4});
        }
    return 20;
}

/// Gauss points and weights of m points on [-1, 1].
void gauss(int m, double* x, double* w) {
    if (m == 1) {
        x[0] = 0, w[0] = 2;
    } else if (m == 2) {
        x[0] = -1 / std::sqrt(3.0), x[1] = -x[0], w[0] = w[1] = 1;
    } else {
        x[0] = -std::sqrt(0.6), x[1] = 0, x[2] = std::sqrt(0.6), w[0] = w[2] = 5.0 / 9, w[1] = 8.0 / 9;
    }
}

/// Eigenvalues of the element stiffness at zero (below 1e-9 of the largest),
/// less the six rigid-body motions.
int zero_energy_modes(int type, LockOption opt) {
    const int n = type == 301 ? 2 : 3;
    const int mn = opt == LockOption::REDI ? n - 1 : n;
    const int ms = opt == LockOption::NONE ? n : n - 1;
    const double nu = 0.3, lam = nu / ((1 + nu) * (1 - 2 * nu)), mu = 1 / (2 * (1 + nu));
    std::vector<std::array<double, 3>> dN;
    const int nn = shapes(type, {0, 0, 0}, dN), nd = 3 * nn;
    std::vector<double> K(static_cast<std::size_t>(nd) * nd, 0.0);
    // Normal strains (lambda and 2 mu), then the shear strains (mu), each on its rule.
    for (int part = 0; part < 2; ++part) {
        const int m = part == 0 ? mn : ms;
        double gx[3], gw[3];
        gauss(m, gx, gw);
        for (int i = 0; i < m; ++i)
            for (int j = 0; j < m; ++j)
                for (int k = 0; k < m; ++k) {
                    shapes(type, {gx[i], gx[j], gx[k]}, dN);
                    const double w = gw[i] * gw[j] * gw[k];
                    for (int a = 0; a < nn; ++a)
                        for (int b = 0; b < nn; ++b)
                            for (int p = 0; p < 3; ++p)
                                for (int q = 0; q < 3; ++q) {
                                    const auto& da = dN[static_cast<std::size_t>(a)];
                                    const auto& db = dN[static_cast<std::size_t>(b)];
                                    double v;
                                    if (part == 0) {
                                        v = lam * da[static_cast<std::size_t>(p)] * db[static_cast<std::size_t>(q)] +
                                            (p == q ? 2 * mu * da[static_cast<std::size_t>(p)] * db[static_cast<std::size_t>(p)] : 0.0);
                                    } else {
                                        // Shear: mu (grad u + grad u^T) : (grad v + ...) / 2 without the normal part.
                                        double s = 0.0;
                                        for (int r = 0; r < 3; ++r)
                                            if (r != p) s += da[static_cast<std::size_t>(r)] * db[static_cast<std::size_t>(r)] * (p == q ? 1.0 : 0.0);
                                        if (p != q) s += da[static_cast<std::size_t>(q)] * db[static_cast<std::size_t>(p)];
                                        v = mu * s;
                                    }
                                    K[static_cast<std::size_t>(3 * a + p) * nd + (3 * b + q)] += w * v;
                                }
                }
    }
    std::vector<double> ev(static_cast<std::size_t>(nd));
    int lwork = -1, info = 0;
    double query = 0;
    dsyev_("N", "U", &nd, K.data(), &nd, ev.data(), &query, &lwork, &info);
    lwork = static_cast<int>(query);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    dsyev_("N", "U", &nd, K.data(), &nd, ev.data(), work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    int zeros = 0;
    for (double e : ev) zeros += std::fabs(e) < 1e-9 * ev.back() ? 1 : 0;
    return zeros - 6;
}

TEST(ZeroEnergyModes, TheSolidsCountsAreThoseOfTheirIntegration) {
    struct Case {
        int type;
        LockOption opt;
        int modes; // as counted by hand: 3 n_nodes - 6 n_points under REDI
    };
    const Case cases[] = {{301, LockOption::NONE, 0}, {301, LockOption::SELI, 3}, {301, LockOption::REDI, 12},
                          {302, LockOption::NONE, 0}, {302, LockOption::SELI, 0}, {302, LockOption::REDI, 6},
                          {303, LockOption::NONE, 0}, {303, LockOption::SELI, 3}, {303, LockOption::REDI, 27}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " option " + std::to_string(static_cast<int>(c.opt)));
        EXPECT_EQ(zero_energy_modes(c.type, c.opt), c.modes);
        EXPECT_EQ(zuno::solid_zero_energy_modes(c.type, c.opt), c.modes);
    }
    // Beams and plates have no fixed count: their expansions decide it.
    for (int type : {101, 102, 103, 201, 202, 203})
        for (LockOption o : {LockOption::NONE, LockOption::REDI, LockOption::SELI, LockOption::MITC})
            EXPECT_EQ(zuno::solid_zero_energy_modes(type, o), 0);
}

} // namespace
