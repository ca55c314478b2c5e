#pragma once
// Post-mesh and material set-up for the recovery tests on top of the
// one-element models of the evaluator tests.
#include <cmath>

#include "mod/mod_3d_le.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_postprocessing.hpp"
#include "point_eval/fun_post_fixture.hpp"

namespace recovery_test {

using namespace fun_post_test;

/// Allocates the post mesh of element 1 with one section of two 27-node post
/// sub-elements; sub-element 2 is the current one. Its nodes get the natural
/// coordinates of the 27-node hexahedron, scaled by `scale`; every other slot
/// of both sub-elements holds a marker 1000 + slot.
inline void make_post_mesh(double scale = 1.0) {
    using namespace MOD_POSTPROCESSING;
    ALLOCATE_ELEM_P(1);
    ALLOCATE_SEC(1, 1);
    ALLOCATE_SUB_NODES(1, 1, 2, 27);
    auto& S = ELEM_P(1).SEC(1).SUB_NODES;
    for (int j = 1; j <= 2; ++j)
        for (int k = 1; k <= 27; ++k)
            for (int f = 1; f <= 60; ++f) S(j, k, f) = 1000.0 + f;
    for (int k = 1; k <= 27; ++k)
        for (int c = 1; c <= 3; ++c) S(2, k, c) = scale * MOD_3D_LE::HEX_NODE[k - 1][c - 1];
    N_SUB_NODES = 27;
    IE_P = 1;
    ISEC_P = 1;
    I_SUB_P = 2;
}

inline double slot(int k, int f) { return MOD_POSTPROCESSING::ELEM_P(1).SEC(1).SUB_NODES(2, k, f); }
inline double& slot_ref(int k, int f) { return MOD_POSTPROCESSING::ELEM_P(1).SEC(1).SUB_NODES(2, k, f); }
inline Voigt6 slots6(int k, int first) {
    Voigt6 v;
    for (int c = 1; c <= 6; ++c) v(c) = slot(k, first + c - 1);
    return v;
}

/// Isotropic stiffness (Voigt xx, yy, zz, xz, yz, xy; engineering shears).
inline void isotropic(double E, double nu, double C[6][6]) {
    const double lam = E * nu / ((1 + nu) * (1 - 2 * nu));
    const double mu = E / (2 * (1 + nu));
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) C[i][j] = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) C[i][j] = lam;
        C[i][i] = lam + 2 * mu;
        C[i + 3][i + 3] = mu;
    }
}

/// One lamina (lamination 1, material row `mat_row`) with stiffness C in
/// every variant and the given multi-field record; `n_mat` material rows.
inline void one_lamina(const double C[6][6], const MOD_DATA::MF_RECORD& mf, int mat_row = 1, int n_mat = 1) {
    using namespace MOD_DATA;
    N_LAM = 1;
    N_MAT = n_mat;
    LAMINATIONS.allocate(1, 6);
    LAMINATIONS(1, 1) = 1;
    LAMINATIONS(1, 3) = mat_row;
    MAT_FLAG.allocate(n_mat, 5);
    MATERIALS.allocate(n_mat, 101);
    for (int m = 1; m <= n_mat; ++m) MATERIALS(m, 1) = m;
    for (auto* V : {&C_GLB, &C_GLB_P, &C_GLB_PS, &C_GLB_S_2D, &C_GLB_P_2D, &C_GLB_PS_2D}) {
        V->allocate(1, 6, 6);
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 6; ++j) (*V)(1, i, j) = C[i - 1][j - 1];
    }
    LAM_MF.allocate(1);
    LAM_MF(1) = mf;
}

} // namespace recovery_test
