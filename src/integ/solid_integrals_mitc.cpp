// Solid MITC integrals: tying derivatives, the plain 3-D element set and the
// 3-D MITC products of the current solid element.
#include <algorithm>

#include "integ/integ_internal.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"
#include "mod/mod_mitc.hpp"

namespace zuno {

namespace {
// Samples shape function derivatives at the tying points of a solid element, then integrates
// products of the MITC interpolation functions with those derivatives and with each other.
// mitc_rows_3d copies the interpolation values at one point into a zeroed table, with the tying
// point as row and its group as column. The Gauss loop of fem_integration_3d_mitc also feeds the
// plain element set, which has to pass through solid_plain_clear, solid_plain_add and
// solid_plain_finish in that order.
void mitc_rows_3d(int32_t type, double XI, double ETA, double NU, MP3& MP) {
    MP = MP3{};
    const MOD_MITC::M3 m = MOD_MITC::THREE_MITC_0(type, XI, ETA, NU);
    for (int r = 1; r <= 12; ++r)
        for (int g = 1; g <= 3; ++g) MP(r, g) = m(r, g);
}
} // namespace

void N_EVAL_3D_MITC(int32_t type, double XI, double ETA, double NU, double& DETJ, V27& NI0, V27& NIY, V27& NIX,
                    V27& NIZ, V27& NJ0, V27& NJY, V27& NJX, V27& NJZ, MP3& MP, MP3& MQ) {
    // Both sides of the product use the same interpolation values, so they are evaluated once and
    // copied.
    mitc_rows_3d(type, XI, ETA, NU, MP);
    MQ = MP;
    N_EVAL_3D(type, XI, ETA, NU, DETJ, NI0, NIY, NIX, NIZ, NJ0, NJY, NJX, NJZ);
}

void fem_integration_3d_mitc(int32_t type, int nn, const XyzTable& xyz, MOD_FEM_INTEGRALS::SET_3D& plain,
                             MOD_FEM_INTEGRALS::MITC_SET_3D& out, int32_t& n_tying) {
    using MOD_FEM_INTEGRALS::M27;
    nn = std::clamp(nn, 0, 27);
    M27* tying[6] = {&out.NX_TPM1, &out.NZ_TPM1, &out.NY_TPM2, &out.NZ_TPM2, &out.NX_TPM3, &out.NY_TPM3};
    // The pointer tables let the loops pick an array by index: the first index is the tying group
    // g, the second the derivative direction, or the second group h in mm.
    M27* mn[3][3] = {
        {&out.M1NX, &out.M1NY, &out.M1NZ}, {&out.M2NX, &out.M2NY, &out.M2NZ}, {&out.M3NX, &out.M3NY, &out.M3NZ}};
    M27* nmg[3][3] = {
        {&out.NXM1, &out.NYM1, &out.NZM1}, {&out.NXM2, &out.NYM2, &out.NZM2}, {&out.NXM3, &out.NYM3, &out.NZM3}};
    M27* mm[3][3] = {
        {&out.M1M1, &out.M1M2, &out.M1M3}, {&out.M2M1, &out.M2M2, &out.M2M3}, {&out.M3M1, &out.M3M2, &out.M3M3}};

    // Every MITC array is non-zero within the extent of its element only.
    const int clear_n = std::max(out.used, nn);
    for (M27* a : tying) a->clear_block(clear_n, clear_n);
    for (int g = 0; g < 3; ++g)
        for (int c = 0; c < 3; ++c) {
            mn[g][c]->clear_block(clear_n, clear_n);
            nmg[g][c]->clear_block(clear_n, clear_n);
            mm[g][c]->clear_block(clear_n, clear_n);
        }
    out.used = nn;

    // n is the number of Gauss points per direction, nt the number of tying points per group and
    // kmax the node count of the type. Type 302 thus uses 27 Gauss points and 8 tying points per
    // group. Any other type keeps zeros: the arrays stay cleared and n_tying keeps its former
    // value.
    int n = 0, nt = 0, kmax = 0;
    switch (type) {
    case 301:
        n = 2;
        nt = 1;
        kmax = 8;
        break;
    case 302:
        n = 3;
        nt = 8;
        kmax = 20;
        break;
    case 303:
        n = 3;
        nt = 8;
        kmax = 27;
        break;
    default: break;
    }
    kmax = std::min(kmax, nn);
    if (nt > 0) {
        n_tying = nt;
        const MOD_MITC::TPM3 tpm = MOD_MITC::THREE_MITC_TPM(type);
        for (int a = 1; a <= nt; ++a)
            for (int g = 1; g <= 3; ++g) {
                double detj;
                V27 n0, nx, ny, nz;
                n_eval_3d(type, nn, xyz, tpm(a, g, 1), tpm(a, g, 2), tpm(a, g, 3), detj, n0, nx, ny, nz);
                for (int k = 1; k <= kmax; ++k) {
                    // Each group stores two of the three derivatives: group 1 leaves out y, group
                    // 2 x and group 3 z. Rows are tying points, columns are nodes.
                    if (g == 1) {
                        out.NX_TPM1(a, k) = nx(k);
                        out.NZ_TPM1(a, k) = nz(k);
                    } else if (g == 2) {
                        out.NY_TPM2(a, k) = ny(k);
                        out.NZ_TPM2(a, k) = nz(k);
                    } else {
                        out.NX_TPM3(a, k) = nx(k);
                        out.NY_TPM3(a, k) = ny(k);
                    }
                }
            }
    }

    // Clears the sixteen full-rule arrays only; the reduced twins of the set are not touched by
    // this integrator.
    solid_plain_clear(plain, nn);
    const int mrows = std::min(nt, nn); // interpolation functions are zero beyond the tying points
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            for (int k = 1; k <= n; ++k) {
                const double xi = MOD_GAUSS::P_GAUSS_Q(n, i);
                const double eta = MOD_GAUSS::P_GAUSS_Q(n, j);
                const double nu = MOD_GAUSS::P_GAUSS_Q(n, k);
                const double wxi = MOD_GAUSS::W_GAUSS_Q(n, i);
                const double weta = MOD_GAUSS::W_GAUSS_Q(n, j);
                const double wnu = MOD_GAUSS::W_GAUSS_Q(n, k);
                double detj;
                V27 n0, nx, ny, nz;
                n_eval_3d(type, nn, xyz, xi, eta, nu, detj, n0, nx, ny, nz);
                MP3 mp;
                mitc_rows_3d(type, xi, eta, nu, mp);
                const double f = ((weta * detj) * wxi) * wnu;
                solid_plain_add(plain, nn, n0, nx, ny, nz, f);
                const V27* d[3] = {&nx, &ny, &nz};
                for (int g = 1; g <= 3; ++g)
                    for (int a = 1; a <= mrows; ++a) {
                        // Value at this Gauss point of the function that belongs to tying point a
                        // of group g.
                        const double m = mp(a, g);
                        for (int c = 0; c < 3; ++c) {
                            double* row = mn[g - 1][c]->row(a);
                            for (int s = 0; s < nn; ++s) row[s] += (m * d[c]->v[s]) * f;
                        }
                        // Transposed counterpart of the products above: here the node is the row
                        // and the tying point the column.
                        for (int r = 1; r <= nn; ++r)
                            for (int c = 0; c < 3; ++c) (*nmg[g - 1][c])(r, a) += (d[c]->v[r - 1] * m) * f;
                        // All nine group pairs are summed directly, so the entry (a, b) of M1M2
                        // equals the entry (b, a) of M2M1.
                        for (int h = 1; h <= 3; ++h) {
                            double* row = mm[g - 1][h - 1]->row(a);
                            for (int b = 1; b <= mrows; ++b) row[b - 1] += (m * mp(b, h)) * f;
                        }
                    }
            }
    // Must follow the last point: it fills six plain arrays by transposing the accumulated sums.
    solid_plain_finish(plain, nn);
}

void FEM_INTEGRATION_3D_MITC() {
    using namespace MOD_DATA;
    trace_integration("FEM_INTEGRATION_3D_MITC", "3d_fem_integration_mitc");
    // The plain set written here is the same ELEM_3D that FEM_INTEGRATION_3D fills, so the later
    // of the two calls determines its full-rule arrays.
    fem_integration_3d_mitc(CONNECTIVITY(IE, 1), ELEM_INFO(IE).N_NODES_ELE, XYZ_ELE, MOD_FEM_INTEGRALS::ELEM_3D(),
                            MOD_FEM_INTEGRALS::MITC_3D(), MOD_FEM_INTEGRALS::N_TYING);
}

} // namespace zuno
