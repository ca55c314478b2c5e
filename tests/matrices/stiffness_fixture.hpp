#pragma once
// Shared set-up of the stiffness tests: small models built in code, the whole
// chain from preprocessing to K_MAT, dense copies and eigenvalues of small
// matrices, and a clamped static solve with the sparse direct solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "integ/integration.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_orv_integrals.hpp"
#include "platform/sparse_lu.hpp"
#include "struct/material.hpp"
#include "struct/preprocessing_fixture.hpp"

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
                       double* work, const int* lwork, int* info);

namespace stiff {

using zuno::test::Model;

inline void reset_stiffness_state() {
    MOD_DATA::reset_materials();
    MOD_DATA::reset_builders();
    MOD_MATRICES::reset();
    MOD_FEM_INTEGRALS::reset();
    MOD_ORV_INTEGRALS::reset();
}

/// A scratch working folder with the report files open and every table empty.
class StiffRun : public zuno::test::PrepRun {
public:
    StiffRun() {
        reset_stiffness_state();
        MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
        locks("NONE", "NONE", "NONE");
    }
    ~StiffRun() { reset_stiffness_state(); }
    static void locks(const std::string& l1, const std::string& l2, const std::string& l3) {
        MOD_MANAGEMENT::LOCK_1D = l1;
        MOD_MANAGEMENT::LOCK_2D = l2;
        MOD_MANAGEMENT::LOCK_3D = l3;
    }
};

/// One isotropic material and one lamina (ply angles in degrees), replacing
/// what Model::commit wrote; every section element names lamina 1.
inline void one_material(double E, double nu, double th1 = 0.0, double th2 = 0.0) {
    using namespace MOD_DATA;
    N_MAT = 1;
    MATERIALS.allocate(1, 101);
    MATERIALS(1, 1) = MATERIALS(1, 2) = 1;
    for (int k = 3; k <= 5; ++k) MATERIALS(1, k) = E;
    for (int k = 6; k <= 8; ++k) MATERIALS(1, k) = nu;
    for (int k = 9; k <= 11; ++k) MATERIALS(1, k) = E / ((nu + 1.0) * 2.0);
    MATERIALS(1, 12) = 1.0;
    N_LAM = 1;
    LAMINATIONS.allocate(1, 6);
    LAMINATIONS(1, 1) = 1;
    LAMINATIONS(1, 3) = 1;
    LAMINATIONS(1, 4) = th1;
    LAMINATIONS(1, 5) = th2;
}

/// An orthotropic material (E_x, E_y, E_z, nu_yx, nu_yz, nu_xz, G_xy, G_xz, G_yz)
/// and one lamina turned by the given ply angles.
inline void orthotropic(const std::array<double, 9>& c, double th1, double th2) {
    one_material(1.0, 0.0, th1, th2);
    for (int k = 0; k < 9; ++k) MOD_DATA::MATERIALS(1, 3 + k) = c[k];
}

/// Preprocessing and materials of the committed model (stops fail the test).
inline void prepare() {
    zuno::test::ConsoleCapture cap;
    zuno::ELEMENT_PREPROCESSING(zuno::node_layout_rule());
    zuno::MATERIAL();
}

/// Builds K_MAT from the prepared model; returns the console text.
inline std::string build_k() {
    zuno::test::ConsoleCapture cap;
    MOD_MATRICES::K_MAT.release();
    zuno::ALL_MAT(0.1, "ALL", "K_MAT");
    zuno::K_UU_MATRIX();
    zuno::K_MAT_ASSEMBLY();
    zuno::ALL_MAT(0.1, "DAL");
    return cap.text();
}

/// Dense row-major copy of a named matrix.
inline std::vector<double> dense(const MOD_MATRICES::CRS_MATRIX& A) {
    const int n = A.NR;
    std::vector<double> d(static_cast<std::size_t>(n) * n, 0.0);
    for (int r = 1; r <= n; ++r)
        for (int k = A.ROW_P(r); k < A.ROW_P(r + 1); ++k)
            d[static_cast<std::size_t>(r - 1) * n + (A.COL(k) - 1)] += A.VAL(k);
    return d;
}

/// Largest |A(i,j) - A(j,i)| of a named matrix, and the largest |A(i,j)|.
inline std::pair<double, double> asymmetry(const MOD_MATRICES::CRS_MATRIX& A) {
    const int n = A.NR;
    const std::vector<double> d = dense(A);
    double worst = 0.0, big = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            worst = std::max(worst, std::fabs(d[i * n + j] - d[j * n + i]));
            big = std::max(big, std::fabs(d[i * n + j]));
        }
    return {worst, big};
}

/// Eigenvalues (ascending) of the symmetric part of a dense n x n matrix.
inline std::vector<double> eigenvalues(std::vector<double> a, int n) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) a[i * n + j] = a[j * n + i] = 0.5 * (a[i * n + j] + a[j * n + i]);
    std::vector<double> w(n);
    int lwork = -1, info = 0;
    double q = 0.0;
    dsyev_("N", "U", &n, a.data(), &n, w.data(), &q, &lwork, &info);
    lwork = static_cast<int>(q);
    std::vector<double> work(static_cast<std::size_t>(std::max(1, lwork)));
    dsyev_("N", "U", &n, a.data(), &n, w.data(), work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    return w;
}

/// Number of eigenvalues of magnitude below tol times the largest one.
inline int zero_eigenvalues(const std::vector<double>& w, double tol = 1e-9) {
    double big = 0.0;
    for (double x : w) big = std::max(big, std::fabs(x));
    return static_cast<int>(std::count_if(w.begin(), w.end(), [&](double x) { return std::fabs(x) < tol * big; }));
}

/// Unknowns of every block of element node `node` of element `e`.
inline std::vector<int> node_dofs(int e, int node) {
    std::vector<int> d;
    const auto& ti = MOD_DATA::ELEMENT_ASB(e).I_INDEX(node).TAU_INDEX;
    for (long t = 1; t <= ti.size(1); ++t)
        for (int k = ti(t).DOF_FIRST; k <= ti(t).DOF_LAST; ++k) d.push_back(k);
    return d;
}

/// First unknown of block `term` of element node `node` of element `e`.
inline int block_first(int e, int node, int term) {
    return MOD_DATA::ELEMENT_ASB(e).I_INDEX(node).TAU_INDEX(term).DOF_FIRST;
}

/// Solves K_MAT x = f with the listed unknowns held at zero (their rows and
/// columns replaced by the identity), with the sparse direct solver.
inline std::vector<double> solve_clamped(const std::vector<int>& fixed, const std::vector<double>& f) {
    const auto& K = MOD_MATRICES::K_MAT;
    const int n = K.NR;
    std::vector<char> is_fixed(static_cast<std::size_t>(n) + 1, 0);
    for (int d : fixed) is_fixed[static_cast<std::size_t>(d)] = 1;
    std::vector<int> rp(K.ROW_P.data(), K.ROW_P.data() + n + 1);
    std::vector<int> col(K.COL.data(), K.COL.data() + K.NZ);
    std::vector<double> val(K.VAL.data(), K.VAL.data() + K.NZ);
    for (int r = 1; r <= n; ++r)
        for (int k = rp[r - 1]; k < rp[r]; ++k) {
            const int c = col[k - 1];
            if (is_fixed[r] || is_fixed[c]) val[k - 1] = (r == c) ? 1.0 : 0.0;
        }
    std::vector<double> b(f);
    for (int r = 1; r <= n; ++r)
        if (is_fixed[r]) b[r - 1] = 0.0;
    zuno::platform::SparseLU lu;
    EXPECT_EQ(lu.factorize(n, rp.data(), col.data(), val.data(), 1), 0);
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    EXPECT_EQ(lu.solve(b, x), 0);
    return x;
}

} // namespace stiff
