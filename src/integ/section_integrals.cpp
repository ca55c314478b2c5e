// Cross-section expansion integrals: the section set of the current node pair
// (I, J) of beam element IE on section element ISE.
#include <algorithm>
#include <cmath>
#include <string>

#include "integ/integ_internal.hpp"
#include "mod/mod_2d_le.hpp"
#include "mod/mod_2d_te.hpp"
#include "mod/mod_aero.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"
#include "support/stop.hpp"

namespace zuno {

ExpansionNode expansion_node(int32_t node) {
    using namespace MOD_DATA;
    const auto& nd = ELEM_INFO(IE).NODE(node);
    ExpansionNode e;
    e.kind = nd.KIND;
    e.order = nd.ORDER;
    if (nd.KIND == 1) e.count = nd.N_TERMS;
    else if (nd.KIND == 2) e.count = nd.S_ELEM(ISE).SEC_NODES;
    return e;
}

// The Taylor and Lagrange derivative parts are filled on request only. A caller must ask for what
// its node kinds will read, because p is reused from point to point and an unrequested part keeps
// its old contents.
void eval_section_point(int32_t type, const XyzTable& xyzs, int nsec, double XI, double ETA, int taylor_terms,
                        bool lagrange, SectionPoint& p) {
    MOD_2D_LE::two_lag_all(type, XI, ETA, p.n, p.dxi, p.deta);
    // A to D are dx/dXI, dz/dXI, dx/dETA and dz/dETA; columns 0 and 2 of a row are x and z, and
    // column 1 takes no part. A rectangle 4 wide in x and 2 high in z, aligned with XI and ETA,
    // gives A = 2, D = 1, B = C = 0 and detj = 2, so the reference square of area 4 maps to area
    // 8.
    p.A = p.B = p.C = p.D = 0.0;
    for (int k = 1; k <= nsec; ++k) {
        const double* r = xyzs.row(k);
        p.A += r[0] * p.dxi.v[k - 1];
        p.B += r[2] * p.dxi.v[k - 1];
        p.C += r[0] * p.deta.v[k - 1];
        p.D += r[2] * p.deta.v[k - 1];
    }
    p.detj = p.A * p.D - p.C * p.B;
    p.taylor_terms = taylor_terms;
    if (taylor_terms > 0) {
        // Taylor functions depend on the position in the section, not on XI and ETA, so the point
        // is mapped to x and z first. The sum runs over 16 rows rather than nsec, so rows past the
        // element's nodes must contribute zero.
        double x = 0.0, z = 0.0;
        for (int m = 1; m <= 16; ++m) {
            x += p.n.v[m - 1] * xyzs.row(m)[0];
            z += p.n.v[m - 1] * xyzs.row(m)[2];
        }
        MOD_2D_TE::two_te_terms_raw(taylor_terms, x, z, p.t0.v, p.tx.v, p.tz.v); // entries 1..terms only
    }
    p.lagrange_derivs = lagrange;
    if (lagrange) {
        // Reset first, because readers may take all 16 entries while the loop below writes nsec of
        // them.
        p.lx = V16{};
        p.lz = V16{};
        for (int k = 0; k < nsec; ++k) {
            // Chain rule with the inverse Jacobian, so detj must not be zero. In the 4 by 2
            // rectangle this reduces to lx = dxi / 2 and lz = deta.
            p.lx.v[k] = (p.D * p.dxi.v[k] - p.B * p.deta.v[k]) / p.detj;
            p.lz.v[k] = (p.A * p.deta.v[k] - p.C * p.dxi.v[k]) / p.detj;
        }
    }
}

/// Pointers to node K's three function arrays at the point.
void node_functions(const SectionPoint& p, int kind, const double*& f0, const double*& fx, const double*& fz) {
    // Any kind other than 1 ends up with the Lagrange arrays, so callers sort out the remaining
    // kinds beforehand. The pointers lead into p: the next evaluation overwrites what they show,
    // and they must not outlive p.
    if (kind == 1) {
        f0 = p.t0.v;
        fx = p.tx.v;
        fz = p.tz.v;
    } else {
        f0 = p.n.v;
        fx = p.lx.v;
        fz = p.lz.v;
    }
}

// A result of 0 means there is no rule for this type; the integrators then leave their set at
// zero.
int base_count_2d(int32_t sec_type) { return base_rule_points(sec_type, ElementShape::QUADRILATERAL); }

namespace {

int function_count(const ExpansionNode& e, int cap) {
    // A node of another kind has no functions here, which makes the integrators return with a
    // cleared set. The cap keeps the loops within the function arrays.
    if (e.kind != 1 && e.kind != 2) return 0;
    return std::clamp(e.count, 0, cap);
}

} // namespace

/// Point count of a node pair over a section or thickness element of base count n.
int expansion_point_count(int base, const ExpansionNode& nI, const ExpansionNode& nJ) {
    const bool tI = nI.kind == 1, tJ = nJ.kind == 1;
    // Two Lagrange nodes use the element's own rule, and their orders are ignored.
    if (!tI && !tJ) return base;
    // One point more than the higher order N: a rule of N + 1 points is exact to degree 2N + 1 per
    // direction, enough for a product of degree 2N under a constant Jacobian. Orders 3 and 2 give
    // 4 points.
    int np = std::max(nI.order, nJ.order) + 1;
    // A Lagrange partner is integrated at least with its own element's rule.
    if (nI.kind == 2 || nJ.kind == 2) np = std::max(np, base);
    return np;
}

// Never returns. The order in the message is derived as np - 1, so np has to be the count before
// any extra points for weights.
[[noreturn]] void expansion_order_fail(int32_t element, int np, const char* where) {
    stop_with_message("Element " + std::to_string(element) + ": a node pair with a Taylor expansion of order " +
                      std::to_string(np - 1) + " needs " + std::to_string(np) + " Gauss points per direction over " +
                      where + "; the quadrature rules end at 20 points, so the order may be 19 at most.");
}

void orv_integration_2d(int32_t sec_type, const ExpansionNode& nI, const ExpansionNode& nJ, const XyzTable& xyzs,
                        MOD_ORV_INTEGRALS::SECTION_SET& out, int32_t element) {
    using MOD_ORV_INTEGRALS::M231;
    const int base = base_count_2d(sec_type);
    const int mI = function_count(nI, nI.kind == 1 ? MOD_2D_TE::MAX_TERMS : 16);
    const int mJ = function_count(nJ, nJ.kind == 1 ? MOD_2D_TE::MAX_TERMS : 16);
    M231* arr[9] = {&out.F00, &out.F0X, &out.F0Z, &out.FX0, &out.FZ0, &out.FXZ, &out.FZX, &out.FZZ, &out.FXX};
    // The block covers both the previous and the new extent. After a 10 by 10 pair, a 3 by 16 pair
    // clears 10 by 16; clearing 3 by 16 alone would leave old values in rows 4 to 10.
    const int cr = std::max(out.used_rows, mI), cc = std::max(out.used_cols, mJ);
    for (M231* a : arr) a->clear_block(cr, cc);
    // Stored before the early return, so that the next call knows the extent even when this pair
    // adds nothing.
    out.used_rows = mI;
    out.used_cols = mJ;
    if (base == 0 || mI == 0 || mJ == 0) return;
    const int np = expansion_point_count(base, nI, nJ);
    if (np > MOD_GAUSS::MAX_GAUSS) expansion_order_fail(element, np, "a cross-section");
    const int nsec = std::min(MOD_2D_LE::quad_nodes(sec_type), 16);
    // Both nodes share one Taylor evaluation, long enough for the larger count: 6 and 15 terms
    // evaluate 15. A Lagrange node counts as 0 here.
    const int taylor_terms = std::max(nI.kind == 1 ? mI : 0, nJ.kind == 1 ? mJ : 0);
    const bool lagrange = nI.kind == 2 || nJ.kind == 2;

    SectionPoint p;
    for (int a = 1; a <= np; ++a)
        for (int b = 1; b <= np; ++b) {
            const double xi = MOD_GAUSS::P_GAUSS_Q(np, b);
            const double eta = MOD_GAUSS::P_GAUSS_Q(np, a);
            const double wb = MOD_GAUSS::W_GAUSS_Q(np, b);
            const double wa = MOD_GAUSS::W_GAUSS_Q(np, a);
            eval_section_point(sec_type, xyzs, nsec, xi, eta, taylor_terms, lagrange, p);
            // detj enters with its sign, so the node numbering of the section element decides the
            // sign of the area.
            const double w = (wa * wb) * p.detj;
            const double *t0, *tx, *tz, *s0, *sx, *sz;
            node_functions(p, nI.kind, t0, tx, tz);
            node_functions(p, nJ.kind, s0, sx, sz);
            for (int tau = 1; tau <= mI; ++tau) {
                const double a0 = t0[tau - 1], ax = tx[tau - 1], az = tz[tau - 1];
                // In the array names the first letter belongs to node I (the row) and the second
                // to node J (the column): 0 is the function value, X and Z are its derivatives.
                add_row(out.F00.row(tau), a0, s0, w, mJ);
                add_row(out.F0X.row(tau), a0, sx, w, mJ);
                add_row(out.F0Z.row(tau), a0, sz, w, mJ);
                add_row(out.FX0.row(tau), ax, s0, w, mJ);
                add_row(out.FZ0.row(tau), az, s0, w, mJ);
                add_row(out.FXZ.row(tau), ax, sz, w, mJ);
                add_row(out.FZX.row(tau), az, sx, w, mJ);
                add_row(out.FZZ.row(tau), az, sz, w, mJ);
                add_row(out.FXX.row(tau), ax, sx, w, mJ);
            }
        }
}

void orv_integration_2d_i(int32_t sec_type, const ExpansionNode& nI, const ExpansionNode& nJ, const XyzTable& xyzs,
                          const XyzTable& xyzs_g, MOD_ORV_INTEGRALS::WEIGHTED_SET& out, int32_t element) {
    using MOD_ORV_INTEGRALS::M231;
    const int base = base_count_2d(sec_type);
    const int mI = function_count(nI, nI.kind == 1 ? MOD_2D_TE::MAX_TERMS : 16);
    const int mJ = function_count(nJ, nJ.kind == 1 ? MOD_2D_TE::MAX_TERMS : 16);
    M231* arr[10] = {&out.FX0_Z,  &out.F0X_Z,  &out.FZ0_X, &out.F0Z_X,  &out.FXZ_XZ,
                     &out.FZX_XZ, &out.FXX_Z2, &out.F00_Z, &out.FZZ_X2, &out.F00_X};
    const int cr = std::max(out.used_rows, mI), cc = std::max(out.used_cols, mJ);
    for (M231* a : arr) a->clear_block(cr, cc);
    out.used_rows = mI;
    out.used_cols = mJ;
    // Triangles (and any type without Lagrange functions) have no points here:
    // the set stays zero rather than dividing by a zero Jacobian.
    if (base == 0 || mI == 0 || mJ == 0) return;
    // The position weights below reach degree 2, such as x * z or z * z. One more point raises the
    // exact degree of the rule by 2, which makes up for them.
    const int nw = expansion_point_count(base, nI, nJ) + 1;
    // For a pair ruled by its Taylor order N, nw is N + 2, so order 18 is the last that fits in 20
    // points. Passing nw - 1 makes the message report N itself.
    if (nw > MOD_GAUSS::MAX_GAUSS)
        expansion_order_fail(element, nw - 1, "a cross-section (weighted set, order 18 at most)");
    const int nsec = std::min(MOD_2D_LE::quad_nodes(sec_type), 16);
    const int taylor_terms = std::max(nI.kind == 1 ? mI : 0, nJ.kind == 1 ? mJ : 0);
    const bool lagrange = nI.kind == 2 || nJ.kind == 2;

    SectionPoint p;
    for (int a = 1; a <= nw; ++a)
        for (int b = 1; b <= nw; ++b) {
            const double xi = MOD_GAUSS::P_GAUSS_Q(nw, b);
            const double eta = MOD_GAUSS::P_GAUSS_Q(nw, a);
            const double wb = MOD_GAUSS::W_GAUSS_Q(nw, b);
            const double wa = MOD_GAUSS::W_GAUSS_Q(nw, a);
            eval_section_point(sec_type, xyzs, nsec, xi, eta, taylor_terms, lagrange, p);
            // Only the weights use global coordinates. The functions, their derivatives and detj
            // still come from xyzs.
            double x = 0.0, z = 0.0; // global position of the point
            for (int k = 1; k <= 16; ++k) {
                x += p.n.v[k - 1] * xyzs_g.row(k)[0];
                z += p.n.v[k - 1] * xyzs_g.row(k)[2];
            }
            const double w = (wa * wb) * p.detj;
            const double *t0, *tx, *tz, *s0, *sx, *sz;
            node_functions(p, nI.kind, t0, tx, tz);
            node_functions(p, nJ.kind, s0, sx, sz);
            for (int tau = 1; tau <= mI; ++tau) {
                const double a0 = t0[tau - 1], ax = tx[tau - 1], az = tz[tau - 1];
                // The weight is folded into the row factor, so add_row is used as in the plain
                // set. The suffix names the weight: _Z is z, _XZ is x * z, _Z2 is z * z.
                add_row(out.FX0_Z.row(tau), z * ax, s0, w, mJ);
                add_row(out.F0X_Z.row(tau), z * a0, sx, w, mJ);
                add_row(out.FZ0_X.row(tau), x * az, s0, w, mJ);
                add_row(out.F0Z_X.row(tau), x * a0, sz, w, mJ);
                add_row(out.FXZ_XZ.row(tau), (x * z) * ax, sz, w, mJ);
                add_row(out.FZX_XZ.row(tau), (x * z) * az, sx, w, mJ);
                add_row(out.FXX_Z2.row(tau), (z * z) * ax, sx, w, mJ);
                add_row(out.F00_Z.row(tau), z * a0, s0, w, mJ);
                add_row(out.FZZ_X2.row(tau), (x * x) * az, sz, w, mJ);
                add_row(out.F00_X.row(tau), x * a0, s0, w, mJ);
            }
        }
}

void ORV_INTEGRATION_2D_I() {
    using namespace MOD_DATA;
    trace_integration("ORV_INTEGRATION_2D_I", "2d_ORV_integration_I");
    auto& n1 = ELEM_INFO(IE).NODE(1);
    const auto& se = n1.S_ELEM(ISE);
    XyzTable glb;
    const int m = std::min(se.SEC_NODES, 27);
    for (int k = 1; k <= m; ++k) {
        const auto& sn = n1.S_NODE(se.CONNECTIVITY(k));
        for (int c = 1; c <= 3; ++c) glb(k, c) = sn.XYZ_GLB(c);
    }
    orv_integration_2d_i(se.SEC_TYPE, expansion_node(I), expansion_node(J), XYZ_ELE_S, glb,
                         MOD_ORV_INTEGRALS::WEIGHTED(), IE);
}

void orv_integration_2d_aero(int32_t sec_type, const ExpansionNode& nI, const ExpansionNode& nJ, const XyzTable& xyzs,
                             const MOD_AERO::S_ELE_TYPE* record, MOD_ORV_INTEGRALS::AERO_SET& out, int32_t element) {
    const int base = base_count_2d(sec_type);
    const int mI = function_count(nI, nI.kind == 1 ? MOD_2D_TE::MAX_TERMS : 16);
    const int mJ = function_count(nJ, nJ.kind == 1 ? MOD_2D_TE::MAX_TERMS : 16);
    const int cr = std::max(out.used_rows, mI), cc = std::max(out.used_cols, mJ);
    // Cleared before the record is looked at, so a section element without an active load yields
    // zeros and not the values of the previous pair.
    out.F00.clear_block(cr, cc);
    out.FX0.clear_block(cr, cc);
    out.used_rows = mI;
    out.used_cols = mJ;
    if (record == nullptr || !record->LOADED || base == 0 || mI == 0 || mJ == 0) return;
    // Along an edge the pair's functions are polynomials of the same degree
    // as over the area: the section set's point count integrates them exactly.
    const int np = expansion_point_count(base, nI, nJ);
    if (np > MOD_GAUSS::MAX_GAUSS) expansion_order_fail(element, np, "a cross-section edge");
    const int nsec = std::min(MOD_2D_LE::quad_nodes(sec_type), 16);
    const int taylor_terms = std::max(nI.kind == 1 ? mI : 0, nJ.kind == 1 ? mJ : 0);
    const bool lagrange = nI.kind == 2 || nJ.kind == 2;

    SectionPoint p;
    // All loaded edges add into the same two arrays, each scaled by its own coefficient, so the
    // result cannot be split by edge afterwards.
    for (int edge = 1; edge <= 4; ++edge) {
        const double c = record->EDGE_COEF[static_cast<std::size_t>(edge - 1)];
        if (c == 0.0) continue; // a dry edge
        // Edges 1 and 3 run along XI (ETA = -1, +1), edges 2 and 4 along ETA (XI = +1, -1).
        const bool along_xi = edge == 1 || edge == 3;
        const double fixed = (edge == 1 || edge == 4) ? -1.0 : 1.0;
        for (int g = 1; g <= np; ++g) {
            const double t = MOD_GAUSS::P_GAUSS_Q(np, g);
            const double xi = along_xi ? t : fixed;
            const double eta = along_xi ? fixed : t;
            // The full point is evaluated although the weight uses the edge tangent: Lagrange
            // derivatives still divide by detj, which must therefore be non-zero on the edge too.
            eval_section_point(sec_type, xyzs, nsec, xi, eta, taylor_terms, lagrange, p);
            // Line Jacobian: the length of the edge's tangent (dx, dz) per unit t.
            const double ds = along_xi ? std::sqrt(p.A * p.A + p.B * p.B) : std::sqrt(p.C * p.C + p.D * p.D);
            // A straight edge of length 4 has ds = 2, and the rule's weights add up to 2, so its
            // weights sum to 4 * c, the length times the coefficient.
            const double w = (MOD_GAUSS::W_GAUSS_Q(np, g) * ds) * c;
            const double *t0, *tx, *tz, *s0, *sx, *sz;
            node_functions(p, nI.kind, t0, tx, tz);
            node_functions(p, nJ.kind, s0, sx, sz);
            for (int tau = 1; tau <= mI; ++tau) {
                add_row(out.F00.row(tau), t0[tau - 1], s0, w, mJ);
                add_row(out.FX0.row(tau), tx[tau - 1], s0, w, mJ);
            }
        }
    }
}

// A missing record may be passed on as a null pointer; the integrator turns it into a zero set.
void ORV_INTEGRATION_2D_AERO() {
    using namespace MOD_DATA;
    trace_integration("ORV_INTEGRATION_2D_AERO", "ORV_INTEGRATION_2D_AERO");
    const int32_t sec_type = ELEM_INFO(IE).NODE(1).S_ELEM(ISE).SEC_TYPE;
    orv_integration_2d_aero(sec_type, expansion_node(I), expansion_node(J), XYZ_ELE_S, MOD_AERO::record(IE, ISE),
                            MOD_ORV_INTEGRALS::AERO(), IE);
}

// Plain set of the current pair. XYZ_ELE_S must already hold the coordinates of section element
// ISE, since they are not loaded here.
void ORV_INTEGRATION_2D() {
    using namespace MOD_DATA;
    const int32_t sec_type = ELEM_INFO(IE).NODE(1).S_ELEM(ISE).SEC_TYPE;
    orv_integration_2d(sec_type, expansion_node(I), expansion_node(J), XYZ_ELE_S, MOD_ORV_INTEGRALS::SECTION(), IE);
}

// Single-point version for callers with their own quadrature loop: FT0, FTX and FTZ receive the
// functions of node I, FS0, FSX and FSZ those of node J. Both nodes are looked up again in
// MOD_DATA on each call.
void N_EVAL_2D_ORV(int32_t type, double XI, double ETA, double& DETJ, V231& FT0, V231& FTX, V231& FTZ, V231& FS0,
                   V231& FSX, V231& FSZ) {
    using namespace MOD_DATA;
    const ExpansionNode nI = expansion_node(I), nJ = expansion_node(J);
    const int nsec = std::min(MOD_2D_LE::quad_nodes(type), 16);
    const int mI = function_count(nI, nI.kind == 1 ? MOD_2D_TE::MAX_TERMS : 16);
    const int mJ = function_count(nJ, nJ.kind == 1 ? MOD_2D_TE::MAX_TERMS : 16);
    const int taylor_terms = std::max(nI.kind == 1 ? mI : 0, nJ.kind == 1 ? mJ : 0);
    SectionPoint p;
    eval_section_point(type, XYZ_ELE_S, nsec, XI, ETA, taylor_terms, nI.kind == 2 || nJ.kind == 2, p);
    auto fill = [&p](const ExpansionNode& e, int m, V231& f0, V231& fx, V231& fz) {
        // Zeroed in full first, so entries past the node's functions read as zero, and a node of
        // another kind returns three zero arrays.
        f0 = V231{};
        fx = V231{};
        fz = V231{};
        if (e.kind != 1 && e.kind != 2) return;
        const double *a, *b, *c;
        node_functions(p, e.kind, a, b, c);
        const int n = e.kind == 1 ? m : 16; // Lagrange values: all 16 entries
        for (int k = 0; k < n; ++k) {
            f0.v[k] = a[k];
            fx.v[k] = b[k];
            fz.v[k] = c[k];
        }
    };
    fill(nI, mI, FT0, FTX, FTZ);
    fill(nJ, mJ, FS0, FSX, FSZ);
    // Depends on node J alone: if J has no expansion, DETJ is 0 and a caller that weights with it
    // adds nothing.
    DETJ = (nJ.kind == 1 || nJ.kind == 2) ? p.detj : 0.0;
}

} // namespace zuno
