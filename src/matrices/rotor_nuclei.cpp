// The nuclei of the Coriolis, spin-softening, rotation-operator, second
// rotating-operator and geometric-stiffness matrices.
#include "matrices/rotor_nuclei.hpp"

#include "mod/mod_fem_integrals.hpp"

namespace zuno {

using MOD_MATH::Mat3;
using MOD_MATH::Vec3;

// Builds the 3x3 blocks that couple one pair of nodes and expansion terms, each from its arguments
// alone with no shared state. For the rotating-frame blocks, frame_axis takes the spin axis out of
// R, and cross_matrix or softening turns it into a block already in global axes. For the
// inertial-frame blocks, a bracket function first reduces the weighted section integrals to one
// number, which then enters the block. Entries not assigned here count on a new Mat3 being zero.
Mat3 cross_matrix(const Vec3& r) {
    Mat3 m;
    m.a[0][1] = -r.v[2];
    m.a[0][2] = r.v[1];
    m.a[1][0] = r.v[2];
    m.a[1][2] = -r.v[0];
    m.a[2][0] = -r.v[1];
    m.a[2][1] = r.v[0];
    return m;
}

Vec3 frame_axis(const Mat3& R, int axis) {
    Vec3 r;
    for (int i = 0; i < 3; ++i) r.v[i] = R.a[i][axis - 1];
    return r;
}

double pair_mass_integral(const builder::Visit& v) {
    const builder::Integrals& x = v.sets;
    switch (v.family) {
    case builder::Family::BEAM:
        if (x.section == nullptr || x.beam == nullptr) return 0.0;
        return x.section->F00(v.TAU, v.S) * x.beam->N00(v.I, v.J);
    case builder::Family::PLATE:
        if (x.thickness == nullptr || x.plate == nullptr) return 0.0;
        return x.thickness->F00(v.TAU, v.S) * x.plate->N00(v.I, v.J);
    case builder::Family::SOLID: return x.solid == nullptr ? 0.0 : x.solid->N00(v.I, v.J);
    case builder::Family::OTHER: break;
    }
    return 0.0;
}

namespace {

Mat3 scaled(Mat3 m, double f) {
    for (auto& row : m.a)
        for (double& x : row) x *= f;
    return m;
}

/// rho h [r]x^2 = -rho h (1 - r r^T): the products r_i r_j are formed once,
/// so the nucleus is symmetric to the last bit.
Mat3 softening(double v, const Vec3& r) {
    Mat3 m;
    // The caller passes v with its minus sign already in it. With v = -6 and r = (0, 1, 0) the
    // result is diag(-6, 0, -6): nothing along the axis.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.a[i][j] = v * ((i == j ? 1.0 : 0.0) - r.v[i] * r.v[j]);
    return m;
}

} // namespace

Mat3 G_CRL_NUC(double h, double rho, const Mat3& R) {
    // With h = 2, rho = 3 and R the identity, r is (0, 1, 0), so entry [0][2] is 12 and entry
    // [2][0] is -12.
    return scaled(cross_matrix(frame_axis(R, kAxialSpinAxis)), (h + h) * rho);
}

Mat3 G_CRL_NUC_B(double h, double rho, const Mat3& R) {
    return scaled(cross_matrix(frame_axis(R, kBladeSpinAxis)), (h + h) * rho);
}

Mat3 K_SOFT_NUC(double h, double rho, const Mat3& R) { return softening(-(h * rho), frame_axis(R, kAxialSpinAxis)); }

Mat3 K_SOFT_NUC_B(double h, double rho, const Mat3& R) { return softening(-(h * rho), frame_axis(R, kBladeSpinAxis)); }

double softening_bracket(const MOD_ORV_INTEGRALS::WEIGHTED_SET& w, int TAU, int S) {
    return ((w.FXZ_XZ(TAU, S) + w.FZX_XZ(TAU, S)) - w.FZZ_X2(TAU, S)) - w.FXX_Z2(TAU, S);
}

Mat3 K_SOFT_NUC_I(double c, double n00, double rho) {
    // A multiple of the identity is the same in every frame: no rotation.
    return scaled(Mat3::identity(), (c * n00) * rho);
}

Mat3 D_RTN_NUC(bool coincident, const Mat3& R) {
    if (!coincident) return Mat3{};
    return cross_matrix(frame_axis(R, kAxialSpinAxis));
}

Mat3 C_RTN_NUC(const stiffness::PairNucleus& pn, const double (&f)[9]) {
    Mat3 K;
    // Slot k of pn pairs with f[k], so both must follow the same order and slots must not exceed
    // 9. K accumulates from zero.
    for (int slot = 0; slot < pn.slots; ++slot) {
        const double fs = f[slot];
        const auto& g = pn.GR[slot].a;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) K.a[a][b] += fs * g[a][b];
    }
    return K;
}

Mat3 K_STIFF_NUC(double s) { return scaled(Mat3::identity(), s); }

double coriolis_bracket(const MOD_ORV_INTEGRALS::WEIGHTED_SET& w, int TAU, int S) {
    return ((w.FX0_Z(TAU, S) - w.F0X_Z(TAU, S)) + w.F0Z_X(TAU, S)) - w.FZ0_X(TAU, S);
}

Mat3 G_CRL_NUC_I(double rho, double n00, double B) { return scaled(Mat3::identity(), (rho * n00) * B); }

// The block is not a multiple of the identity and takes no R, so the element axes matter here,
// unlike in G_CRL_NUC_I. Mirrored entries have opposite signs and exchange ny0 with n0y: rho = 2,
// f00_z = 3, ny0 = 4, n0y = 5 give 24 at [0][1] and -30 at [1][0].
Mat3 G_CRL_NUC_GER(const CoriolisGerInput& in) {
    Mat3 G;
    G.a[0][1] = (in.f00_z * in.ny0) * in.rho;
    G.a[1][0] = -(in.f00_z * in.n0y) * in.rho;
    G.a[1][1] = ((-in.n00) * in.B) * in.rho;
    G.a[1][2] = (in.n0y * in.f00_x) * in.rho;
    G.a[2][1] = -(in.ny0 * in.f00_x) * in.rho;
    return G;
}

} // namespace zuno
