// Displacement-temperature coupling and conduction blocks, and the integral
// products and stress-field nucleus that the three coupled-field builders share.
#include "integ/integration.hpp"
#include "matrices/coupled_loop.hpp"
#include "matrices/coupled_matrices.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_math.hpp"

namespace zuno {

namespace coupled {

// Maps a pair of axes, 1-based, to the 1-based Voigt number in the order xx, yy, zz, xz, yz, xy.
// The table is symmetric, so voigt(1, 3) and voigt(3, 1) both give 4. Axes outside 1..3 would read
// past the table.
int voigt(int a, int d) {
    static const int V[3][3] = {{1, 6, 4}, {6, 2, 5}, {4, 5, 3}};
    return V[a - 1][d - 1];
}

// P[d][c] takes derivative d on the row side (J, S) and c on the column side (I, TAU), while Q[d]
// differentiates the row side alone. The integral names list the column side first, so the letters
// appear reversed: P[2][1] of a solid is NYZ.
void field_products(const builder::Visit& v, double (&P)[3][3], double (&Q)[3]) {
    const int32_t I = v.I, J = v.J, TAU = v.TAU, S = v.S;
    // Cleared up front because the OTHER family fills nothing and must yield zero nuclei.
    for (auto& r : P) r[0] = r[1] = r[2] = 0.0;
    Q[0] = Q[1] = Q[2] = 0.0;
    switch (v.family) {
    case builder::Family::BEAM: {
        const auto& f = *v.sets.section;
        const auto& n = *v.sets.beam;
        // The beam axis is y, so only y derivatives fall on the shape functions; x and z
        // derivatives come from the section functions.
        const double n00 = n.N00(I, J), n0y = n.N0Y(I, J), ny0 = n.NY0(I, J), nyy = n.NYY(I, J);
        P[2][2] = f.FZZ(TAU, S) * n00;
        P[2][1] = f.F0Z(TAU, S) * ny0;
        P[2][0] = f.FXZ(TAU, S) * n00;
        P[1][2] = f.FZ0(TAU, S) * n0y;
        P[1][1] = f.F00(TAU, S) * nyy;
        P[1][0] = f.FX0(TAU, S) * n0y;
        P[0][2] = f.FZX(TAU, S) * n00;
        P[0][1] = f.F0X(TAU, S) * ny0;
        P[0][0] = f.FXX(TAU, S) * n00;
        Q[0] = f.F0X(TAU, S) * n00;
        Q[1] = f.F00(TAU, S) * n0y;
        Q[2] = f.F0Z(TAU, S) * n00;
        break;
    }
    case builder::Family::PLATE: {
        const auto& f = *v.sets.thickness;
        const auto& n = *v.sets.plate;
        // Only z derivatives fall on the thickness functions; x and y derivatives share f00.
        const double f00 = f.F00(TAU, S), f0z = f.F0Z(TAU, S), fz0 = f.FZ0(TAU, S);
        P[2][2] = f.FZZ(TAU, S) * n.N00(I, J);
        P[2][1] = f0z * n.NY0(I, J);
        P[2][0] = f0z * n.NX0(I, J);
        P[1][2] = fz0 * n.N0Y(I, J);
        P[1][1] = f00 * n.NYY(I, J);
        P[1][0] = f00 * n.NXY(I, J);
        P[0][2] = fz0 * n.N0X(I, J);
        P[0][1] = f00 * n.NYX(I, J);
        P[0][0] = f00 * n.NXX(I, J);
        Q[0] = f00 * n.N0X(I, J);
        Q[1] = f00 * n.N0Y(I, J);
        Q[2] = f0z * n.N00(I, J);
        break;
    }
    case builder::Family::SOLID: {
        const auto& n = *v.sets.solid;
        P[2][2] = n.NZZ(I, J);
        P[2][1] = n.NYZ(I, J);
        P[2][0] = n.NXZ(I, J);
        P[1][2] = n.NZY(I, J);
        P[1][1] = n.NYY(I, J);
        P[1][0] = n.NXY(I, J);
        P[0][2] = n.NZX(I, J);
        P[0][1] = n.NYX(I, J);
        P[0][0] = n.NXX(I, J);
        Q[0] = n.N0X(I, J);
        Q[1] = n.N0Y(I, J);
        Q[2] = n.N0Z(I, J);
        break;
    }
    case builder::Family::OTHER: break;
    }
}

void stress_field_nucleus(const builder::Visit& v, const double (&s)[6], const double (&k)[3][3],
                          MOD_MATH::Vec3& coupling, double& field) {
    double P[3][3], Q[3];
    field_products(v, P, Q);
    double tt = 0.0;
    // The contraction is a scalar formed wholly in element axes, so unlike the coupling it needs
    // no rotation.
    for (int d = 0; d < 3; ++d)
        for (int c = 0; c < 3; ++c) tt += k[d][c] * P[d][c];
    field = -tt;
    MOD_MATH::Vec3 u;
    for (int a = 1; a <= 3; ++a) {
        double v = 0.0;
        // For a = 1 this sums s[0] Q[0] + s[5] Q[1] + s[3] Q[2], the xx, xy and xz coefficients.
        // The local v hides the visit inside this loop only.
        for (int d = 1; d <= 3; ++d) v += s[voigt(a, d) - 1] * Q[d - 1];
        u(a) = -v;
    }
    coupling = MOD_MATH::VEC_ROT(u, v.frame());
}

} // namespace coupled

// Leaves its results in the shared K_UT and K_TT, overwriting those of the previous visit.
void K_NUC_T(const builder::Visit& v) {
    using namespace MOD_DATA;
    trace_integration("K_NUC_T", "nucleus");
    const MF_RECORD& mf = *v.MF_SEL;
    double s[6], k[3][3];
    for (int j = 1; j <= 6; ++j) s[j - 1] = mf.C_T_EXP(j);
    for (int d = 1; d <= 3; ++d)
        for (int c = 1; c <= 3; ++c) k[d - 1][c - 1] = mf.T_CON(d, c);
    coupled::stress_field_nucleus(v, s, k, K_UT, K_TT);
}

void K_UT_MATRIX() {
    coupled::run_builder("K_UT_MATRIX", "K_ut_matrix", "--> K UT MATRIX EVALUATION:", 7, [](const builder::Visit& v) {
        using namespace MOD_DATA;
        // Must come first: the entries below read the K_UT and K_TT it leaves.
        K_NUC_T(v);
        // Displacement rows against the temperature column; the transposed block is not entered
        // here.
        for (int a = 0; a < 3; ++a) ASSEMBLY_NUC_ENTRY(v.row->dof(a), v.col->dof(3), builder::visit_sign(v) * K_UT.v[a]);
        ASSEMBLY_NUC_ENTRY(v.row->dof(3), v.col->dof(3), builder::visit_sign(v) * K_TT);
    });
}

} // namespace zuno
