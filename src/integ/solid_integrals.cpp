// Solid element integrals: the 3-D element set of the current solid element.
#include <algorithm>

#include "integ/integ_internal.hpp"
#include "mod/mod_3d_le.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_math.hpp"

namespace zuno {

void n_eval_3d(int32_t type, int nn, const XyzTable& xyz, double XI, double ETA, double NU, double& DETJ, V27& N0,
               V27& NX, V27& NY, V27& NZ) {
    V27 dxi, deta, dnu;
    MOD_3D_LE::three_lag_all(type, XI, ETA, NU, N0, dxi, deta, dnu);
    nn = std::clamp(nn, 0, 27);
    MOD_MATH::Mat3 jac;
    for (int k = 1; k <= nn; ++k) {
        const double* r = xyz.row(k);
        for (int b = 0; b < 3; ++b) {
            jac.a[0][b] += dxi.v[k - 1] * r[b];
            jac.a[1][b] += deta.v[k - 1] * r[b];
            jac.a[2][b] += dnu.v[k - 1] * r[b];
        }
    }
    DETJ = MOD_MATH::DET3X3(jac);
    const MOD_MATH::Mat3 g = MOD_MATH::INVERSE3X3(jac);
    NX = V27{};
    NY = V27{};
    NZ = V27{};
    for (int k = 0; k < nn; ++k) {
        NX.v[k] = g.a[0][0] * dxi.v[k] + g.a[0][1] * deta.v[k] + g.a[0][2] * dnu.v[k];
        NY.v[k] = g.a[1][0] * dxi.v[k] + g.a[1][1] * deta.v[k] + g.a[1][2] * dnu.v[k];
        NZ.v[k] = g.a[2][0] * dxi.v[k] + g.a[2][1] * deta.v[k] + g.a[2][2] * dnu.v[k];
    }
}

void N_EVAL_3D(int32_t type, double XI, double ETA, double NU, double& DETJ, V27& NI0, V27& NIY, V27& NIX, V27& NIZ,
               V27& NJ0, V27& NJY, V27& NJX, V27& NJZ) {
    n_eval_3d(type, MOD_DATA::ELEM_INFO(MOD_DATA::IE).N_NODES_ELE, MOD_DATA::XYZ_ELE, XI, ETA, NU, DETJ, NI0, NIX, NIY,
              NIZ);
    NJ0 = NI0;
    NJX = NIX;
    NJY = NIY;
    NJZ = NIZ;
}

namespace {

using MOD_FEM_INTEGRALS::M27;

/// The sixteen arrays of one pass, in the storage order.
struct Sixteen {
    M27* a[16];
    void clear(int n) const {
        for (M27* m : a) m->clear_block(n, n);
    }
};

/// Adds the products of one point: factors (value, x, y, z) on each side, f the
/// point factor. Only the ten arrays N00, N0Y, N0X, N0Z, NXX, NXY, NXZ, NYY,
/// NYZ, NZZ are summed here; the other six are their transposes, filled by
/// finish_16 after the last point (every entry is the same sum of the same
/// products, so the transposition identities hold to the last bit).
void add_point_16(const Sixteen& t, int nn, const V27& n0, const V27& nx, const V27& ny, const V27& nz, double f) {
    // order: N00 N0Y N0X N0Z NX0 NY0 NZ0 NXX NXY NXZ NYX NYY NYZ NZX NZY NZZ
    for (int i = 1; i <= nn; ++i) {
        const double a0 = n0.v[i - 1], ax = nx.v[i - 1], ay = ny.v[i - 1], az = nz.v[i - 1];
        add_row(t.a[0]->row(i), a0, n0.v, f, nn);
        add_row(t.a[1]->row(i), a0, ny.v, f, nn);
        add_row(t.a[2]->row(i), a0, nx.v, f, nn);
        add_row(t.a[3]->row(i), a0, nz.v, f, nn);
        add_row(t.a[7]->row(i), ax, nx.v, f, nn);
        add_row(t.a[8]->row(i), ax, ny.v, f, nn);
        add_row(t.a[9]->row(i), ax, nz.v, f, nn);
        add_row(t.a[11]->row(i), ay, ny.v, f, nn);
        add_row(t.a[12]->row(i), ay, nz.v, f, nn);
        add_row(t.a[15]->row(i), az, nz.v, f, nn);
    }
}

/// NX0 = N0X^T, NY0 = N0Y^T, NZ0 = N0Z^T, NYX = NXY^T, NZX = NXZ^T, NZY = NYZ^T.
void finish_16(const Sixteen& t, int nn) {
    const int pairs[6][2] = {{4, 2}, {5, 1}, {6, 3}, {10, 8}, {13, 9}, {14, 12}};
    for (const auto& p : pairs) {
        M27& dst = *t.a[p[0]];
        const M27& src = *t.a[p[1]];
        for (int i = 1; i <= nn; ++i)
            for (int j = 1; j <= nn; ++j) dst.row(i)[j - 1] = src.row(j)[i - 1];
    }
}

void solid_pass(int32_t type, int nn, const XyzTable& xyz, int count, const Sixteen& t) {
    for (int p = 1; p <= count; ++p)
        for (int q = 1; q <= count; ++q)
            for (int r = 1; r <= count; ++r) {
                const double xi = MOD_GAUSS::P_GAUSS_Q(count, p);
                const double eta = MOD_GAUSS::P_GAUSS_Q(count, q);
                const double nu = MOD_GAUSS::P_GAUSS_Q(count, r);
                const double wxi = MOD_GAUSS::W_GAUSS_Q(count, p);
                const double weta = MOD_GAUSS::W_GAUSS_Q(count, q);
                const double wnu = MOD_GAUSS::W_GAUSS_Q(count, r);
                double detj;
                V27 n0, nx, ny, nz;
                n_eval_3d(type, nn, xyz, xi, eta, nu, detj, n0, nx, ny, nz);
                const double f = ((weta * wxi) * wnu) * detj;
                add_point_16(t, nn, n0, nx, ny, nz, f);
            }
    finish_16(t, nn);
}

Sixteen plain_of(MOD_FEM_INTEGRALS::SET_3D& s) {
    return {{&s.N00, &s.N0Y, &s.N0X, &s.N0Z, &s.NX0, &s.NY0, &s.NZ0, &s.NXX, &s.NXY, &s.NXZ, &s.NYX, &s.NYY, &s.NYZ,
             &s.NZX, &s.NZY, &s.NZZ}};
}

} // namespace

// Shared with the MITC integrator.
void solid_plain_clear(MOD_FEM_INTEGRALS::SET_3D& s, int nn) {
    plain_of(s).clear(std::max(s.used, nn));
    s.used = nn;
}
void solid_plain_add(MOD_FEM_INTEGRALS::SET_3D& s, int nn, const V27& n0, const V27& nx, const V27& ny, const V27& nz,
                     double f) {
    add_point_16(plain_of(s), nn, n0, nx, ny, nz, f);
}
void solid_plain_finish(MOD_FEM_INTEGRALS::SET_3D& s, int nn) { finish_16(plain_of(s), nn); }

void fem_integration_3d(int32_t type, int nn, const std::string& lock, const XyzTable& xyz,
                        MOD_FEM_INTEGRALS::SET_3D& out) {
    const PlainRules rules = plain_rules(type, ElementShape::HEXAHEDRON, lock);
    nn = std::clamp(nn, 0, 27);
    const Sixteen plain = plain_of(out);
    const Sixteen twin{{&out.N00R, &out.N0YR, &out.N0XR, &out.N0ZR, &out.NX0R, &out.NY0R, &out.NZ0R, &out.NXXR,
                        &out.NXYR, &out.NXZR, &out.NYXR, &out.NYYR, &out.NYZR, &out.NZXR, &out.NZYR, &out.NZZR}};
    plain.clear(std::max(out.used, nn));
    twin.clear(std::max(out.used_red, nn));
    out.used = out.used_red = nn;
    if (rules.full > 0) solid_pass(type, nn, xyz, rules.full, plain);
    if (rules.reduced > 0) solid_pass(type, nn, xyz, rules.reduced, twin);
}

void FEM_INTEGRATION_3D() {
    using namespace MOD_DATA;
    fem_integration_3d(CONNECTIVITY(IE, 1), ELEM_INFO(IE).N_NODES_ELE, MOD_MANAGEMENT::LOCK_3D, XYZ_ELE,
                       MOD_FEM_INTEGRALS::ELEM_3D());
}

} // namespace zuno
