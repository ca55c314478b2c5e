// Plate element integrals: the 2-D element set of the current plate element.
#include <algorithm>

#include "integ/integ_internal.hpp"
#include "mod/mod_2d_le.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"
#include "mod/mod_management.hpp"

namespace zuno {

// Sums node coordinates times natural derivatives into the 2 x 2 Jacobian, then applies its
// inverse to get x and y derivatives. Only the first two columns of xyz are read, and NX, NY stay
// zero past node nn.
void n_eval_2d(int32_t type, int nn, const XyzTable& xyz, double XI, double ETA, double& DETJ, V16& N0, V16& NX,
               V16& NY) {
    V16 dxi, deta;
    MOD_2D_LE::two_lag_all(type, XI, ETA, N0, dxi, deta);
    nn = std::clamp(nn, 0, 16);
    // A = dx/dxi, B = dy/dxi, C = dx/deta, D = dy/deta. For a 4 by 2 rectangle along the axes A =
    // 2, D = 1, B = C = 0, so DETJ = 2 and NX is half of dN/dxi.
    double A = 0.0, B = 0.0, C = 0.0, D = 0.0;
    for (int k = 1; k <= nn; ++k) {
        const double* r = xyz.row(k);
        A += r[0] * dxi.v[k - 1];
        B += r[1] * dxi.v[k - 1];
        C += r[0] * deta.v[k - 1];
        D += r[1] * deta.v[k - 1];
    }
    DETJ = A * D - C * B;
    NX = V16{};
    NY = V16{};
    for (int k = 0; k < nn; ++k) {
        NX.v[k] = (D * dxi.v[k] - B * deta.v[k]) / DETJ;
        NY.v[k] = (A * deta.v[k] - C * dxi.v[k]) / DETJ;
    }
}

void N_EVAL_2D(int32_t type, double XI, double ETA, double& DETJ, V16& NI0, V16& NIY, V16& NIX, V16& NJ0, V16& NJY,
               V16& NJX) {
    // The y derivatives come before the x ones in this signature but after them in n_eval_2d,
    // hence the swapped arguments.
    n_eval_2d(type, MOD_DATA::ELEM_INFO(MOD_DATA::IE).N_NODES_ELE, MOD_DATA::XYZ_ELE, XI, ETA, DETJ, NI0, NIX, NIY);
    NJ0 = NI0;
    NJX = NIX;
    NJY = NIY;
}

namespace {

using MOD_FEM_INTEGRALS::M16;

/// The nine arrays of one pass, in the table order.
struct Nine {
    // Non-owning pointers, set by position in fem_integration_2d: reordering them here without
    // reordering both initialisers would mix up the integrals.
    M16 *n00, *n0x, *n0y, *nx0, *ny0, *nxx, *nxy, *nyx, *nyy;
    void clear(int n) const {
        for (M16* a : {n00, n0x, n0y, nx0, ny0, nxx, nxy, nyx, nyy}) a->clear_block(n, n);
    }
};

// Adds the count x count Gauss sums to six of the arrays, so the caller must clear them first; the
// other three are copied from these at the end.
void plate_pass(int32_t type, int nn, const XyzTable& xyz, int count, const Nine& t) {
    for (int a = 1; a <= count; ++a) {
        for (int b = 1; b <= count; ++b) {
            const double xi = MOD_GAUSS::P_GAUSS_Q(count, a);
            const double eta = MOD_GAUSS::P_GAUSS_Q(count, b);
            const double wa = MOD_GAUSS::W_GAUSS_Q(count, a);
            const double wb = MOD_GAUSS::W_GAUSS_Q(count, b);
            double detj;
            V16 n0, nx, ny;
            n_eval_2d(type, nn, xyz, xi, eta, detj, n0, nx, ny);
            const double f = (wb * wa) * detj;
            for (int i = 1; i <= nn; ++i) {
                const double a0 = n0.v[i - 1], ax = nx.v[i - 1], ay = ny.v[i - 1];
                add_row(t.n00->row(i), a0, n0.v, f, nn);
                add_row(t.n0x->row(i), a0, nx.v, f, nn);
                add_row(t.n0y->row(i), a0, ny.v, f, nn);
                add_row(t.nxx->row(i), ax, nx.v, f, nn);
                add_row(t.nxy->row(i), ax, ny.v, f, nn);
                add_row(t.nyy->row(i), ay, ny.v, f, nn);
            }
        }
    }
    // NX0, NY0, NYX are the transposes of N0X, N0Y, NXY: the same sums of
    // the same products, so the identities hold to the last bit.
    for (int i = 1; i <= nn; ++i)
        for (int j = 1; j <= nn; ++j) {
            t.nx0->row(i)[j - 1] = t.n0x->row(j)[i - 1];
            t.ny0->row(i)[j - 1] = t.n0y->row(j)[i - 1];
            t.nyx->row(i)[j - 1] = t.nxy->row(j)[i - 1];
        }
}

} // namespace

void fem_integration_2d(int32_t type, int nn, const std::string& lock, const XyzTable& xyz,
                        MOD_FEM_INTEGRALS::SET_2D& out) {
    const PlainRules rules = plain_rules(type, ElementShape::QUADRILATERAL, lock);
    // V16 and M16 hold 16 nodes.
    nn = std::clamp(nn, 0, 16);
    const Nine plain{&out.N00, &out.N0X, &out.N0Y, &out.NX0, &out.NY0, &out.NXX, &out.NXY, &out.NYX, &out.NYY};
    const Nine twin{&out.N00R, &out.N0XR, &out.N0YR, &out.NX0R, &out.NY0R, &out.NXXR, &out.NXYR, &out.NYXR, &out.NYYR};
    // Clears the larger of the old and new extents: after a 9-node element, a 4-node one still
    // wipes 9 x 9, so no stale entries survive. This must precede the update of used.
    plain.clear(std::max(out.used, nn));
    twin.clear(std::max(out.used_red, nn));
    out.used = out.used_red = nn;
    // A rule of zero points skips its pass and leaves that group of arrays zero.
    if (rules.full > 0) plate_pass(type, nn, xyz, rules.full, plain);
    if (rules.reduced > 0) plate_pass(type, nn, xyz, rules.reduced, twin);
}

void FEM_INTEGRATION_2D() {
    using namespace MOD_DATA;
    trace_integration("FEM_INTEGRATION_2D", "2d_fem_integration");
    // The result goes into the shared ELEM_2D set and replaces that of the previous plate element.
    fem_integration_2d(CONNECTIVITY(IE, 1), ELEM_INFO(IE).N_NODES_ELE, MOD_MANAGEMENT::LOCK_2D, XYZ_ELE,
                       MOD_FEM_INTEGRALS::ELEM_2D());
}

} // namespace zuno
