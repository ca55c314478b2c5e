// Beam element integrals: the 1-D element set of the current beam element.
#include <algorithm>

#include "integ/integ_internal.hpp"
#include "integ/integration.hpp"
#include "mod/mod_1d_le.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"
#include "mod/mod_management.hpp"

namespace zuno {

// Integrates the products of a beam element's shape functions and y derivatives along its axis by
// Gauss quadrature. n_eval_1d evaluates one point, beam_pass sums one rule, and fem_integration_1d
// runs it twice, for the full and the reduced arrays. FEM_INTEGRATION_1D applies this to element
// IE, so IE and XYZ_ELE must be set first.
void n_eval_1d(int32_t type, int nn, const XyzTable& xyz, double XI, double& DETJ, V4& N0, V4& NY) {
    V4 d;
    MOD_1D_LE::one_lag_all(type, XI, N0, d);
    const int n = std::min({nn, MOD_1D_LE::line_nodes(type), 4});
    DETJ = 0.0;
    for (int k = 1; k <= n; ++k) DETJ += d.v[k - 1] * xyz.row(k)[1];
    NY = V4{};
    const double inv = 1.0 / DETJ;
    for (int k = 0; k < n; ++k) NY.v[k] = d.v[k] * inv;
}

void N_EVAL_1D(int32_t TYPE, double XI, double& DETJ, V4& NI0, V4& NIY, V4& NJ0, V4& NJY) {
    n_eval_1d(TYPE, MOD_DATA::ELEM_INFO(MOD_DATA::IE).N_NODES_ELE, MOD_DATA::XYZ_ELE, XI, DETJ, NI0, NIY);
    NJ0 = NI0;
    NJY = NIY;
}

namespace {

void clear4(std::initializer_list<MOD_FEM_INTEGRALS::M4*> arrays, int n) {
    for (auto* a : arrays) a->clear_block(n, n);
}

/// Adds the count-point rule into the four arrays over nodes 1..nn.
void beam_pass(int32_t type, int nn, const XyzTable& xyz, int count, MOD_FEM_INTEGRALS::M4& n00,
               MOD_FEM_INTEGRALS::M4& n0y, MOD_FEM_INTEGRALS::M4& ny0, MOD_FEM_INTEGRALS::M4& nyy) {
    for (int g = 1; g <= count; ++g) {
        const double xi = MOD_GAUSS::P_GAUSS_Q(count, g);
        const double w = MOD_GAUSS::W_GAUSS_Q(count, g);
        double detj;
        V4 n0, ny;
        n_eval_1d(type, nn, xyz, xi, detj, n0, ny);
        // detj turns the weight on [-1, 1] into a length along y.
        const double f = w * detj;
        for (int i = 1; i <= nn; ++i) {
            const double a0 = n0.v[i - 1], ay = ny.v[i - 1];
            double* r00 = n00.row(i);
            double* r0y = n0y.row(i);
            double* ry0 = ny0.row(i);
            double* ryy = nyy.row(i);
            for (int j = 0; j < nn; ++j) {
                r00[j] += (a0 * n0.v[j]) * f;
                r0y[j] += (a0 * ny.v[j]) * f;
                ry0[j] += (ay * n0.v[j]) * f;
                ryy[j] += (ay * ny.v[j]) * f;
            }
        }
    }
}

} // namespace

void fem_integration_1d(int32_t type, int nn, const std::string& lock, const XyzTable& xyz,
                        MOD_FEM_INTEGRALS::SET_1D& out) {
    // From a base of 2 points, SELI gives 2 full and 1 reduced, REDI 1 and 1, the other options 2
    // and 2.
    const PlainRules rules = plain_rules(type, ElementShape::LINE, lock);
    nn = std::clamp(nn, 0, 4);

    // beam_pass only adds, so old sums must go first. A 2-node element after a 4-node one clears 4
    // by 4, or stale rows would survive.
    clear4({&out.N00, &out.N0Y, &out.NY0, &out.NYY}, std::max(out.used, nn));
    clear4({&out.N00R, &out.N0YR, &out.NY0R, &out.NYYR}, std::max(out.used_red, nn));
    out.used = out.used_red = nn;
    // A type that is not a line has no rule and leaves with zeroed blocks.
    if (rules.base == 0) return;
    beam_pass(type, nn, xyz, rules.full, out.N00, out.N0Y, out.NY0, out.NYY);
    beam_pass(type, nn, xyz, rules.reduced, out.N00R, out.N0YR, out.NY0R, out.NYYR);
}

void FEM_INTEGRATION_1D() {
    using namespace MOD_DATA;
    fem_integration_1d(CONNECTIVITY(IE, 1), ELEM_INFO(IE).N_NODES_ELE, MOD_MANAGEMENT::LOCK_1D, XYZ_ELE,
                       MOD_FEM_INTEGRALS::ELEM_1D());
}

} // namespace zuno
