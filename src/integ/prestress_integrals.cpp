// Prestress integrals of the geometric stiffness: the volume integrals of a
// solid element and the integrals of a beam node pair over one section
// element, from the stresses at the integration points.
#include <algorithm>
#include <memory>
#include <string>

#include "integ/integ_internal.hpp"
#include "integ/prestress_integration.hpp"
#include "mod/mod_1d_le.hpp"
#include "mod/mod_2d_le.hpp"
#include "mod/mod_gauss.hpp"
#include "support/stop.hpp"

namespace MOD_FEM_INTEGRALS {

// Built on the first call and kept for the whole run, so references to it stay valid; a reset
// assigns new contents in place.
STRESS_SET_3D& SOLID_STRESS() {
    static const std::unique_ptr<STRESS_SET_3D> p = std::make_unique<STRESS_SET_3D>();
    return *p;
}

} // namespace MOD_FEM_INTEGRALS

namespace MOD_ORV_INTEGRALS {

BEAM_STRESS_SET& BEAM_STRESS() {
    static const std::unique_ptr<BEAM_STRESS_SET> p = std::make_unique<BEAM_STRESS_SET>();
    return *p;
}

// The held pair is passed as both lower and upper bound, so the failure reports it as the sole
// valid subscript. TAU and S go on to the block unchanged.
double BEAM_STRESS_SET::at(int32_t l, int32_t m, int TAU, int S) const {
    if (l != I) zuno::detail::fixed_bounds_fail("INT_3D_BEAM_SIGMA first subscript (node pair held)", l, I, I);
    if (m != J) zuno::detail::fixed_bounds_fail("INT_3D_BEAM_SIGMA second subscript (node pair held)", m, J, J);
    return INT_3D_BEAM_SIGMA(TAU, S);
}

} // namespace MOD_ORV_INTEGRALS

namespace zuno {

namespace {

/// The symmetric stress tensor of a Voigt vector (xx, yy, zz, xz, yz, xy).
struct Stress3 {
    // Components (1, 2, 3, 4, 5, 6) give the rows (1, 6, 4), (6, 2, 5), (4, 5, 3). Shear stresses
    // enter in full, without the halving that engineering shear strains would need.
    double a[3][3];
    explicit Stress3(const MOD_MATH::Voigt6& s) {
        a[0][0] = s.v[0];
        a[1][1] = s.v[1];
        a[2][2] = s.v[2];
        a[0][2] = a[2][0] = s.v[3];
        a[1][2] = a[2][1] = s.v[4];
        a[0][1] = a[1][0] = s.v[5];
    }
    /// w = sigma g.
    void apply(double g0, double g1, double g2, double (&w)[3]) const {
        for (int r = 0; r < 3; ++r) w[r] = a[r][0] * g0 + a[r][1] * g1 + a[r][2] * g2;
    }
};

// The first index is outermost: point (i, j, k) lands at ((i-1) n2 + (j-1)) n3 + (k-1), so with
// two points each way (2, 1, 2) is entry 5. A count below one gives an empty list.
void gauss_grid(int n1, int n2, int n3, std::vector<NaturalPoint>& points) {
    points.clear();
    if (n1 < 1 || n2 < 1 || n3 < 1) return;
    points.reserve(static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2) * static_cast<std::size_t>(n3));
    for (int i = 1; i <= n1; ++i)
        for (int j = 1; j <= n2; ++j)
            for (int k = 1; k <= n3; ++k)
                points.push_back(
                    {MOD_GAUSS::P_GAUSS_Q(n1, i), MOD_GAUSS::P_GAUSS_Q(n2, j), MOD_GAUSS::P_GAUSS_Q(n3, k)});
}

[[noreturn]] void prestress_order_fail(int32_t element, int ns) {
    stop_with_message("Element " + std::to_string(element) + ": its prestress integrals need " + std::to_string(ns) +
                      " Gauss points per direction over a cross-section; the quadrature rules end at 20 points, so "
                      "the Taylor order of its nodes may be " +
                      std::to_string(MAX_PRESTRESS_ORDER) + " at most.");
}

} // namespace

void reset_prestress_integrals() {
    // Assigning fresh sets also returns the extents and the held pair to zero.
    MOD_FEM_INTEGRALS::SOLID_STRESS() = MOD_FEM_INTEGRALS::STRESS_SET_3D{};
    MOD_ORV_INTEGRALS::BEAM_STRESS() = MOD_ORV_INTEGRALS::BEAM_STRESS_SET{};
}

// ---------------------------------------------------------------------------
// Solids
// ---------------------------------------------------------------------------

int solid_prestress_point_count(int32_t type, LockOption opt) {
    int b = base_rule_points(type, ElementShape::HEXAHEDRON);
    // Leaves before the REDI step, which would otherwise turn 0 into -1.
    if (b == 0) return 0;
    // The reduction comes before the scaling: an H8 under REDI gives 3 * 1 / 2 = 1, while reducing
    // afterwards would give 3 - 1 = 2.
    if (opt == LockOption::REDI) b -= 1;
    return (3 * b) / 2;
}

void solid_prestress_points(int n, std::vector<NaturalPoint>& points) { gauss_grid(n, n, n, points); }

// Forms sigma times the gradient of N_l once per node, then dots it with each gradient of N_m.
// sigma must hold n^3 entries in the order of solid_prestress_points, because p simply counts
// along with the three loops.
void fem_integration_3d_stiff(int32_t type, int nn, const XyzTable& xyz, int n, const MOD_MATH::Voigt6* sigma,
                              MOD_FEM_INTEGRALS::STRESS_SET_3D& out) {
    nn = std::clamp(nn, 0, 27);
    // Clearing comes before the early return, so a call with no points or nodes leaves a zero
    // block rather than the previous element's.
    out.INT_3D_SIGMA.clear_block(std::max(out.used, nn), std::max(out.used, nn));
    out.used = nn;
    if (n < 1 || nn == 0) return;
    int p = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            for (int k = 1; k <= n; ++k, ++p) {
                const double wxi = MOD_GAUSS::W_GAUSS_Q(n, i), weta = MOD_GAUSS::W_GAUSS_Q(n, j);
                const double wnu = MOD_GAUSS::W_GAUSS_Q(n, k);
                double detj;
                V27 n0, nx, ny, nz;
                n_eval_3d(type, nn, xyz, MOD_GAUSS::P_GAUSS_Q(n, i), MOD_GAUSS::P_GAUSS_Q(n, j),
                          MOD_GAUSS::P_GAUSS_Q(n, k), detj, n0, nx, ny, nz);
                const double W = ((wxi * weta) * wnu) * detj;
                const Stress3 s(sigma[p]);
                for (int l = 1; l <= nn; ++l) {
                    double w[3];
                    s.apply(nx.v[l - 1], ny.v[l - 1], nz.v[l - 1], w);
                    double* row = out.INT_3D_SIGMA.row(l);
                    // The stress tensor is symmetric, so entries (l, m) and (m, l) agree up to
                    // rounding; the full block is filled all the same.
                    for (int m = 0; m < nn; ++m) row[m] += W * (w[0] * nx.v[m] + w[1] * ny.v[m] + w[2] * nz.v[m]);
                }
            }
}

// ---------------------------------------------------------------------------
// Beams
// ---------------------------------------------------------------------------

int beam_prestress_axial_count(int32_t type) {
    const int n = MOD_1D_LE::line_nodes(type);
    // The test keeps a type without line nodes at 0 instead of 1.
    return n > 0 ? n + 1 : 0;
}

int beam_prestress_section_count(int32_t sec_type, const ExpansionNode& nI, const ExpansionNode& nJ) {
    const int base = base_count_2d(sec_type);
    if (base == 0) return 0;
    // Integer division truncates: a pair count of 13 gives 39 / 2 = 19, which fits the stored
    // rules, while 14 gives 21, which orv_integration_3d_beam refuses.
    return (3 * expansion_point_count(base, nI, nJ)) / 2;
}

bool builds_geometric_stiffness(int32_t analysis) {
    switch (analysis) {
    case 107:
    case 117:
    case 118:
    case 165:
    case 166:
    case 167: return true;
    default: return false;
    }
}

// ETA has the outer index although XI is stored first, so gauss_grid cannot be used. With ns = 2
// and ny = 3, entry 3 is the second XI at the first ETA and first axial point.
void beam_prestress_points(int ns, int ny, std::vector<NaturalPoint>& points) {
    points.clear();
    if (ns < 1 || ny < 1) return;
    points.reserve(static_cast<std::size_t>(ns) * static_cast<std::size_t>(ns) * static_cast<std::size_t>(ny));
    for (int i = 1; i <= ns; ++i)
        for (int j = 1; j <= ns; ++j)
            for (int k = 1; k <= ny; ++k)
                points.push_back(
                    {MOD_GAUSS::P_GAUSS_Q(ns, j), MOD_GAUSS::P_GAUSS_Q(ns, i), MOD_GAUSS::P_GAUSS_Q(ny, k)});
}

// Each function is a product N(y) F(x, z), so axial and section parts are evaluated separately and
// multiplied at each point. sigma must hold ns * ns * ny entries in the order of
// beam_prestress_points.
void orv_integration_3d_beam(const BeamPrestressPair& pair, int ns, int ny, const MOD_MATH::Voigt6* sigma,
                             MOD_ORV_INTEGRALS::BEAM_STRESS_SET& out) {
    // A node of another kind counts as having no terms; the caps are the term limits of the work
    // arrays and tables, 231 for Taylor and 16 for Lagrange.
    auto count = [](const ExpansionNode& e) {
        if (e.kind != 1 && e.kind != 2) return 0;
        return std::clamp(e.count, 0, e.kind == 1 ? 231 : 16);
    };
    const int mI = count(pair.nI), mJ = count(pair.nJ);
    out.INT_3D_BEAM_SIGMA.clear_block(std::max(out.used_rows, mI), std::max(out.used_cols, mJ));
    out.used_rows = mI;
    out.used_cols = mJ;
    // The pair is recorded before the early return, so at() answers with zeros for a pair that has
    // nothing to integrate.
    out.I = pair.I;
    out.J = pair.J;
    if (ns < 1 || ny < 1 || mI == 0 || mJ == 0) return;
    // Stops before any quadrature table is read with ns; an empty pair has already returned and
    // never gets here.
    if (ns > MOD_GAUSS::MAX_GAUSS) prestress_order_fail(pair.element, ns);
    const int nn = std::clamp(pair.nn, 0, 4);
    const int nsec = std::min(MOD_2D_LE::quad_nodes(pair.sec_type), 16);
    const int taylor_terms = std::max(pair.nI.kind == 1 ? mI : 0, pair.nJ.kind == 1 ? mJ : 0);
    const bool lagrange = pair.nI.kind == 2 || pair.nJ.kind == 2;

    // Axial functions of the two nodes and axial weights, the same at every section point.
    double aI[20], aIy[20], aJ[20], aJy[20], wy[20];
    for (int k = 1; k <= ny; ++k) {
        double dety;
        V4 n0, nyv;
        n_eval_1d(pair.type, nn, *pair.xyz, MOD_GAUSS::P_GAUSS_Q(ny, k), dety, n0, nyv);
        aI[k - 1] = n0(pair.I);
        aIy[k - 1] = nyv(pair.I);
        aJ[k - 1] = n0(pair.J);
        aJy[k - 1] = nyv(pair.J);
        // Despite its name wy holds just the axial Jacobian here; the Gauss weight joins it in W
        // below.
        wy[k - 1] = dety;
    }

    SectionPoint sp;
    double hx[231], hy[231], hz[231];
    int p = 0;
    for (int i = 1; i <= ns; ++i)
        for (int j = 1; j <= ns; ++j) {
            // j drives XI and i drives ETA, matching beam_prestress_points; swapping them would
            // pair each stress with the wrong point.
            const double xi = MOD_GAUSS::P_GAUSS_Q(ns, j), eta = MOD_GAUSS::P_GAUSS_Q(ns, i);
            const double wxi = MOD_GAUSS::W_GAUSS_Q(ns, j), weta = MOD_GAUSS::W_GAUSS_Q(ns, i);
            eval_section_point(pair.sec_type, *pair.xyzs, nsec, xi, eta, taylor_terms, lagrange, sp);
            const double *t0, *tx, *tz, *s0, *sx, *sz;
            // The functions are fetched after eval_section_point has filled sp for this point, and
            // serve all its axial points.
            node_functions(sp, pair.nI.kind, t0, tx, tz);
            node_functions(sp, pair.nJ.kind, s0, sx, sz);
            for (int k = 1; k <= ny; ++k, ++p) {
                // The three Gauss weights times the section and axial Jacobians give the volume of
                // the point.
                const double W = (((wxi * MOD_GAUSS::W_GAUSS_Q(ny, k)) * sp.detj) * weta) * wy[k - 1];
                const double ni = aI[k - 1], niy = aIy[k - 1], nj = aJ[k - 1], njy = aJy[k - 1];
                // Gradient of the row-side function N_J F_S: (N_J dF/dx, dN_J/dy F, N_J dF/dz).
                for (int s = 0; s < mJ; ++s) {
                    hx[s] = nj * sx[s];
                    hy[s] = njy * s0[s];
                    hz[s] = nj * sz[s];
                }
                const Stress3 st(sigma[p]);
                for (int tau = 1; tau <= mI; ++tau) {
                    double w[3];
                    // The x and z derivatives act on the section function and the y derivative on
                    // the axial one, hence niy with t0 and ni with tx and tz.
                    st.apply(ni * tx[tau - 1], niy * t0[tau - 1], ni * tz[tau - 1], w);
                    // Weighting w once here spares a multiplication by W for every term s.
                    w[0] *= W;
                    w[1] *= W;
                    w[2] *= W;
                    double* row = out.INT_3D_BEAM_SIGMA.row(tau);
                    // Swapping the nodes of the pair would give the transposed block, because the
                    // stress tensor is symmetric.
                    for (int s = 0; s < mJ; ++s) row[s] += w[0] * hx[s] + w[1] * hy[s] + w[2] * hz[s];
                }
            }
        }
}

} // namespace zuno
