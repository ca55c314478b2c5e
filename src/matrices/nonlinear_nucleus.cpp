// Point matrices of the tangent and secant stiffness, their integration over
// the axis and the section for a node pair, and the term-pair nuclei.
#include <algorithm>

#include "matrices/nonlinear_stiffness.hpp"

namespace zuno::nonlinear {

namespace {

using MOD_MATH::Mat3;

/// Strain operator of a point: G[p][3c + d] is the derivative of strain p
/// (Voigt xx, yy, zz, xz, yz, xy, engineering shears) of a displacement in
/// direction c with respect to its function gradient component d, for the
/// deformation gradient F: normal (m, m): F(c, m); shear (m, n): F(c, m) at
/// d = n and F(c, n) at d = m.
void strain_operator(const Mat3& F, double G[6][9]) {
    for (int p = 0; p < 6; ++p)
        for (int j = 0; j < 9; ++j) G[p][j] = 0.0;
    for (int c = 0; c < 3; ++c) {
        const double* f = F.a[c];
        double* g[6] = {G[0] + 3 * c, G[1] + 3 * c, G[2] + 3 * c, G[3] + 3 * c, G[4] + 3 * c, G[5] + 3 * c};
        g[0][0] = f[0];
        g[1][1] = f[1];
        g[2][2] = f[2];
        g[3][2] = f[0]; // xz
        g[3][0] = f[2];
        g[4][2] = f[1]; // yz
        g[4][1] = f[2];
        g[5][1] = f[0]; // xy
        g[5][0] = f[1];
    }
}

/// I + s H.
Mat3 deformation(const Mat3& H, double s) {
    Mat3 F;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) F.a[i][j] = (i == j ? 1.0 : 0.0) + s * H.a[i][j];
    return F;
}

/// A = G^T C Gc.
Mat9 product(const double G[6][9], const Mat6& C, const double Gc[6][9]) {
    double CG[6][9];
    for (int p = 0; p < 6; ++p)
        for (int j = 0; j < 9; ++j) {
            double s = 0.0;
            for (int q = 0; q < 6; ++q) s += C.a[p][q] * Gc[q][j];
            CG[p][j] = s;
        }
    Mat9 A;
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) {
            double s = 0.0;
            for (int p = 0; p < 6; ++p) s += G[p][i] * CG[p][j];
            A.a[i][j] = s;
        }
    return A;
}

/// Second Piola-Kirchhoff stress C E(H), Voigt order.
MOD_MATH::Voigt6 stress(const Mat3& H, const Mat6& C) {
    const MOD_MATH::Voigt6 e = MOD_NONLINEAR::green_lagrange(H);
    MOD_MATH::Voigt6 s;
    for (int p = 0; p < 6; ++p) {
        double v = 0.0;
        for (int q = 0; q < 6; ++q) v += C.a[p][q] * e.v[q];
        s.v[p] = v;
    }
    return s;
}

} // namespace

Mat6 symmetric_upper(const Mat6& c) {
    Mat6 C;
    for (int p = 0; p < 6; ++p)
        for (int q = 0; q < 6; ++q) C.a[p][q] = c.a[std::min(p, q)][std::max(p, q)];
    return C;
}

Mat9 tangent_point_matrix(const Mat3& H, const Mat6& C) {
    double G[6][9];
    strain_operator(deformation(H, 1.0), G);
    Mat9 A = product(G, C, G);
    // Initial stress: delta_ab psi^T S phi.
    const MOD_MATH::Voigt6 s = stress(H, C);
    const double S[3][3] = {{s.v[0], s.v[5], s.v[3]}, {s.v[5], s.v[1], s.v[4]}, {s.v[3], s.v[4], s.v[2]}};
    for (int a = 0; a < 3; ++a)
        for (int d = 0; d < 3; ++d)
            for (int e = 0; e < 3; ++e) A.a[3 * a + d][3 * a + e] += S[d][e];
    return A;
}

Mat9 secant_point_matrix(const Mat3& H, const Mat6& C) {
    double G[6][9], Gs[6][9];
    strain_operator(deformation(H, 1.0), G);
    strain_operator(deformation(H, 0.5), Gs);
    return product(G, C, Gs);
}

Mat3 point_internal_force(const Mat3& H, const Mat6& C) {
    double G[6][9];
    strain_operator(deformation(H, 1.0), G);
    const MOD_MATH::Voigt6 s = stress(H, C);
    Mat3 f;
    for (int i = 0; i < 9; ++i) {
        double v = 0.0;
        for (int p = 0; p < 6; ++p) v += G[p][i] * s.v[p];
        f.a[i / 3][i % 3] = v;
    }
    return f;
}

void PointMatrices::build(Kind k, const BeamPoints& pts, const Mat6& c) {
    kind = k;
    nsp = pts.nsp;
    npt = pts.npt;
    C = c;
    A.resize(static_cast<std::size_t>(nsp) * static_cast<std::size_t>(npt));
    for (int s = 0; s < nsp; ++s)
        for (int q = 0; q < npt; ++q) {
            const Mat3& H = pts.grad(s, q);
            A[static_cast<std::size_t>(s) * npt + q] =
                k == Kind::TANGENT ? tangent_point_matrix(H, C) : secant_point_matrix(H, C);
        }
}

void PairTables::build(const BeamPoints& p, const PointMatrices& M, int32_t I, int32_t J, int kind_i, int mi_,
                       int kind_j_, int mj_) {
    pts = &p;
    nsp = p.nsp;
    mi = std::max(mi_, 0);
    mj = std::max(mj_, 0);
    kind_j = kind_j_;
    Z.assign(static_cast<std::size_t>(nsp) * static_cast<std::size_t>(mi) * 27, 0.0);
    if (mi == 0 || mj == 0 || (kind_i != 1 && kind_i != 2) || (kind_j != 1 && kind_j != 2)) {
        mi = mj = 0;
        return;
    }
    // Axial factors of the pair: gradient direction 1 and 3 take the shape
    // function, direction 2 (the axis) its y derivative.
    axial.assign(static_cast<std::size_t>(p.npt) * 9, 0.0);
    for (int k = 0; k < p.npt; ++k) {
        const double* n0 = p.n0.data() + 4 * k;
        const double* ny = p.ny.data() + 4 * k;
        const double nj[3] = {n0[J - 1], ny[J - 1], n0[J - 1]};
        const double ni[3] = {n0[I - 1], ny[I - 1], n0[I - 1]};
        for (int d = 0; d < 3; ++d)
            for (int e = 0; e < 3; ++e) axial[static_cast<std::size_t>(k) * 9 + 3 * d + e] = p.wax[k] * (nj[d] * ni[e]);
    }
    double Q[9][9];
    for (int s = 0; s < nsp; ++s) {
        for (auto& row : Q)
            for (double& v : row) v = 0.0;
        for (int k = 0; k < p.npt; ++k) {
            const Mat9& A = M.A[static_cast<std::size_t>(s) * M.npt + k];
            const double* ax = axial.data() + static_cast<std::size_t>(k) * 9;
            for (int a = 0; a < 3; ++a)
                for (int d = 0; d < 3; ++d)
                    for (int b = 0; b < 3; ++b)
                        for (int e = 0; e < 3; ++e)
                            Q[3 * a + d][3 * b + e] += ax[3 * d + e] * A.a[3 * a + d][3 * b + e];
        }
        const double *f0, *fx, *fz;
        p.functions(kind_i, s, f0, fx, fz);
        const double w = p.wsec[static_cast<std::size_t>(s)];
        for (int t = 0; t < mi; ++t) {
            // Column-side section factors: x derivative, value, z derivative.
            const double phi[3] = {w * fx[t], w * f0[t], w * fz[t]};
            double* z = Z.data() + (static_cast<std::size_t>(s) * mi + t) * 27;
            for (int r = 0; r < 9; ++r)
                for (int b = 0; b < 3; ++b)
                    z[3 * r + b] = Q[r][3 * b] * phi[0] + Q[r][3 * b + 1] * phi[1] + Q[r][3 * b + 2] * phi[2];
        }
    }
}

Mat3 pair_nucleus(const PairTables& t, int TAU, int S) {
    Mat3 K;
    if (TAU < 1 || TAU > t.mi || S < 1 || S > t.mj) return K;
    for (int s = 0; s < t.nsp; ++s) {
        const double *f0, *fx, *fz;
        t.pts->functions(t.kind_j, s, f0, fx, fz);
        // Row-side section factors: x derivative, value, z derivative.
        const double psi[3] = {fx[S - 1], f0[S - 1], fz[S - 1]};
        const double* z = t.Z.data() + (static_cast<std::size_t>(s) * t.mi + (TAU - 1)) * 27;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                K.a[a][b] +=
                    psi[0] * z[3 * (3 * a) + b] + psi[1] * z[3 * (3 * a + 1) + b] + psi[2] * z[3 * (3 * a + 2) + b];
    }
    return K;
}

} // namespace zuno::nonlinear

namespace zuno {

MOD_MATH::Mat3 K_TAN_NUC(const nonlinear::PairTables& t, int TAU, int S, const MOD_MATH::Mat3& R) {
    return MOD_MATH::NUC_ROT(nonlinear::pair_nucleus(t, TAU, S), R);
}

MOD_MATH::Mat3 K_SEC_NUC(const nonlinear::PairTables& t, int TAU, int S, const MOD_MATH::Mat3& R) {
    return MOD_MATH::NUC_ROT(nonlinear::pair_nucleus(t, TAU, S), R);
}

} // namespace zuno
