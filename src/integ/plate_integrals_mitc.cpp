// Plate MITC integrals: tying data, the plain 2-D element set and the 2-D MITC
// products of the current plate element.
#include <algorithm>

#include "integ/integ_internal.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"
#include "mod/mod_mitc.hpp"

namespace zuno {

namespace {
/// Interpolation functions of the three groups in rows 1..6 of a 16 x 3 table.
void mitc_rows_2d(int32_t type, double XI, double ETA, MP2& MP) {
    // Zeroing the whole table first keeps rows 7 to 16 at zero, whatever the type.
    MP = MP2{};
    const MOD_MITC::M2 m = MOD_MITC::TWO_MITC_0(type, XI, ETA);
    for (int r = 1; r <= 6; ++r)
        for (int g = 1; g <= 3; ++g) MP(r, g) = m(r, g);
}
} // namespace

void N_EVAL_2D_MITC(int32_t type, double XI, double ETA, double& DETJ, V16& NI0, V16& NIY, V16& NIX, V16& NJ0, V16& NJY,
                    V16& NJX, MP2& MP, MP2& MQ) {
    // The tying functions depend on natural coordinates alone, so they need no Jacobian; row and
    // column sides share them, hence the copy into MQ.
    mitc_rows_2d(type, XI, ETA, MP);
    MQ = MP;
    n_eval_2d(type, MOD_DATA::ELEM_INFO(MOD_DATA::IE).N_NODES_ELE, MOD_DATA::XYZ_ELE, XI, ETA, DETJ, NI0, NIX, NIY);
    NJ0 = NI0;
    NJX = NIX;
    NJY = NIY;
}

// Works in two stages: shape functions and their derivatives sampled at the tying points, then
// Gauss sums of the products of tying functions, shape functions and derivatives. n_tying is
// written only for types 201 and 202 and otherwise keeps the caller's value.
void fem_integration_2d_mitc(int32_t type, int nn, const XyzTable& xyz, MOD_FEM_INTEGRALS::SET_2D& plain,
                             MOD_FEM_INTEGRALS::MITC_SET_2D& out, int32_t& n_tying) {
    using MOD_FEM_INTEGRALS::M16;
    nn = std::clamp(nn, 0, 16);
    // 1. tying data
    zuno::FixedMat<6, 9>* tp[3][3] = {{&out.N_TPM1, &out.NX_TPM1, &out.NY_TPM1},
                                      {&out.N_TPM2, &out.NX_TPM2, &out.NY_TPM2},
                                      {&out.N_TPM3, &out.NX_TPM3, &out.NY_TPM3}};
    // All three groups are zeroed because type 201 fills just groups 1 and 2, rows 1 and 2 and
    // nodes 1 to 4.
    for (auto& g : tp)
        for (auto* a : g) a->fill(0.0);
    int ng = 0, groups = 0, nodes = 0, nt = 0;
    // ng is the Gauss count per direction, nt the tying rows per group. An unlisted type leaves
    // both at zero, so both stages are skipped and the cleared arrays stay zero.
    switch (type) {
    case 201:
        ng = 2;
        nt = 2;
        groups = 2;
        nodes = 4;
        break;
    case 202:
        ng = 3;
        nt = 6;
        groups = 3;
        nodes = 9;
        break;
    case 203: ng = 4; break; // no tying scheme: the plain products only
    default: break;
    }
    if (nt > 0) {
        n_tying = nt;
        const MOD_MITC::TPM2 tpm = MOD_MITC::TWO_MITC_TPM(type);
        // The tying tables have nine columns, so the node count of the type bounds the copy even
        // if nn is larger.
        const int kmax = std::min(nodes, nn);
        for (int r = 1; r <= nt; ++r)
            for (int g = 1; g <= groups; ++g) {
                double detj;
                V16 n0, nx, ny;
                // Evaluated at tying point r of group g, not at a Gauss point; the derivatives are
                // already in x and y, and detj is not used because nothing is integrated here.
                n_eval_2d(type, nn, xyz, tpm(r, g, 1), tpm(r, g, 2), detj, n0, nx, ny);
                for (int k = 1; k <= kmax; ++k) {
                    (*tp[g - 1][0])(r, k) = n0(k);
                    (*tp[g - 1][1])(r, k) = nx(k);
                    (*tp[g - 1][2])(r, k) = ny(k);
                }
            }
        // The loop above fills six rows for every group, so the two surplus rows of group 1 are
        // reset afterwards.
        if (type == 202) // group 1 of the 9-node element has four tying points
            for (int r = 5; r <= 6; ++r)
                for (int k = 1; k <= 9; ++k) out.N_TPM1(r, k) = out.NX_TPM1(r, k) = out.NY_TPM1(r, k) = 0.0;
    }

    // 2. products
    M16* nine[9] = {&plain.N00, &plain.N0Y, &plain.N0X, &plain.NY0, &plain.NX0,
                    &plain.NXY, &plain.NYX, &plain.NYY, &plain.NXX};
    // The extent is shared with fem_integration_2d, so either routine wipes what the other left in
    // these nine arrays. The reduced arrays and used_red are not touched here.
    const int clear_n = std::max(plain.used, nn);
    for (M16* a : nine) a->clear_block(clear_n, clear_n);
    plain.used = nn;
    M16* mm[3][3] = {
        {&out.M1M1, &out.M1M2, &out.M1M3}, {&out.M2M1, &out.M2M2, &out.M2M3}, {&out.M3M1, &out.M3M2, &out.M3M3}};
    M16* mn[3] = {&out.M1N, &out.M2N, &out.M3N};
    M16* nm[3] = {&out.NM1, &out.NM2, &out.NM3};
    // The MITC arrays are wiped whole, as no filled extent is kept for them here.
    for (auto& row : mm)
        for (M16* a : row) a->fill(0.0);
    for (int g = 0; g < 3; ++g) {
        mn[g]->fill(0.0);
        nm[g]->fill(0.0);
    }
    for (auto* a : {&out.M1NY, &out.M1NX, &out.M2NY, &out.M2NX, &out.NYM1, &out.NXM1}) a->fill(0.0);

    // Tying subscripts beyond 6 and derivative products beyond node 9 are zero
    // (no interpolation function there), so their loops stop early.
    const int nm_rows = std::min(nn, 6);
    // With nn = 16, the derivative products stop at node 9 while M1N and its companions still run
    // over all 16 nodes.
    const int n9 = std::min(nn, 9);
    for (int p = 1; p <= ng; ++p)
        for (int q = 1; q <= ng; ++q) {
            const double xi = MOD_GAUSS::P_GAUSS_Q(ng, p);
            const double eta = MOD_GAUSS::P_GAUSS_Q(ng, q);
            const double wp = MOD_GAUSS::W_GAUSS_Q(ng, p);
            const double wq = MOD_GAUSS::W_GAUSS_Q(ng, q);
            double detj = 0.0;
            V16 n0, nx, ny;
            n_eval_2d(type, nn, xyz, xi, eta, detj, n0, nx, ny);
            MP2 mp;
            mitc_rows_2d(type, xi, eta, mp);
            const double f = (wq * wp) * detj;
            for (int i = 1; i <= nn; ++i) {
                const double a0 = n0.v[i - 1], ax = nx.v[i - 1], ay = ny.v[i - 1];
                // The index into nine must follow the order of its initialiser, which puts y
                // before x. Here all nine products are summed directly, with no transposed copies.
                add_row(nine[0]->row(i), a0, n0.v, f, nn);
                add_row(nine[1]->row(i), a0, ny.v, f, nn);
                add_row(nine[2]->row(i), a0, nx.v, f, nn);
                add_row(nine[3]->row(i), ay, n0.v, f, nn);
                add_row(nine[4]->row(i), ax, n0.v, f, nn);
                add_row(nine[5]->row(i), ax, ny.v, f, nn);
                add_row(nine[6]->row(i), ay, nx.v, f, nn);
                add_row(nine[7]->row(i), ay, ny.v, f, nn);
                add_row(nine[8]->row(i), ax, nx.v, f, nn);
            }
            // Entry (i, j) of block (g, h) integrates function i of group g times function j of
            // group h, so M2M1 is the transpose of M1M2.
            for (int i = 1; i <= nm_rows; ++i)
                for (int j = 1; j <= nm_rows; ++j)
                    for (int g = 1; g <= 3; ++g)
                        for (int h = 1; h <= 3; ++h) (*mm[g - 1][h - 1])(i, j) += (mp(i, g) * mp(j, h)) * f;
            for (int r = 1; r <= nm_rows; ++r)
                for (int k = 1; k <= nn; ++k)
                    for (int g = 1; g <= 3; ++g) {
                        (*mn[g - 1])(r, k) += (mp(r, g) * n0(k)) * f;
                        (*nm[g - 1])(k, r) += (n0(k) * mp(r, g)) * f;
                    }
            // Derivative products exist for groups 1 and 2 on the row side and for group 1 alone
            // on the column side; NYM1 and NXM1 are the transposes of M1NY and M1NX.
            for (int r = 1; r <= nm_rows; ++r)
                for (int k = 1; k <= n9; ++k) {
                    out.M1NY(r, k) += (mp(r, 1) * ny(k)) * f;
                    out.M1NX(r, k) += (mp(r, 1) * nx(k)) * f;
                    out.M2NY(r, k) += (mp(r, 2) * ny(k)) * f;
                    out.M2NX(r, k) += (mp(r, 2) * nx(k)) * f;
                    out.NYM1(k, r) += (ny(k) * mp(r, 1)) * f;
                    out.NXM1(k, r) += (nx(k) * mp(r, 1)) * f;
                }
        }
}

void FEM_INTEGRATION_2D_MITC() {
    using namespace MOD_DATA;
    // The trace uses the same routine name as the plain version; the second argument tells the two
    // apart.
    trace_integration("FEM_INTEGRATION_2D", "2d_fem_integration_mitc");
    fem_integration_2d_mitc(CONNECTIVITY(IE, 1), ELEM_INFO(IE).N_NODES_ELE, XYZ_ELE, MOD_FEM_INTEGRALS::ELEM_2D(),
                            MOD_FEM_INTEGRALS::MITC_2D(), MOD_FEM_INTEGRALS::N_TYING);
}

} // namespace zuno
