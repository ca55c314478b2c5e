#pragma once
// Shared set-up of the material tests: a scratch working folder with open
// report files, model tables filled in code, and small dense helpers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_math.hpp"
#include "struct/material.hpp"
#include "support/stop.hpp"
#include "test_util.hpp"

namespace mattest {

using MOD_MATH::Mat3;
using zuno::Mat6;

inline void reset_all() {
    MOD_MANAGEMENT::reset();
    MOD_DATA::reset_model_tables();
    MOD_DATA::reset_elements();
    MOD_DATA::reset_materials();
}

/// Fresh tables, a scratch folder with the four report files open, console captured.
class MaterialTest : public ::testing::Test {
protected:
    MaterialTest() {
        dir_.make_output_folders();
        reset_all();
        zuno::OPEN_REPORT_FILES();
    }
    ~MaterialTest() override { reset_all(); }

    /// Sizes MATERIALS and LAMINATIONS (all zero).
    static void tables(int n_mat, int n_lam) {
        using namespace MOD_DATA;
        N_MAT = n_mat;
        MATERIALS.allocate(n_mat > 0 ? n_mat : 0, 101);
        N_LAM = n_lam;
        LAMINATIONS.allocate(n_lam > 0 ? n_lam : 0, 6);
    }
    /// Row `id` as the reader stores an isotropic card.
    static void iso(int id, double E, double nu, double rho = 0.0) {
        using MOD_DATA::MATERIALS;
        MATERIALS(id, 1) = MATERIALS(id, 2) = id;
        for (int k = 3; k <= 5; ++k) MATERIALS(id, k) = E;
        for (int k = 6; k <= 8; ++k) MATERIALS(id, k) = nu;
        for (int k = 9; k <= 11; ++k) MATERIALS(id, k) = E / ((nu + 1.0) * 2.0);
        MATERIALS(id, 12) = rho;
    }
    /// Row `id` with columns 3 to 11 (E_x, E_y, E_z, nu_yx, nu_yz, nu_xz, G_xy, G_xz, G_yz).
    static void ort(int id, const std::array<double, 9>& c, double rho = 0.0) {
        using MOD_DATA::MATERIALS;
        MATERIALS(id, 1) = MATERIALS(id, 2) = id;
        for (int k = 0; k < 9; ++k) MATERIALS(id, 3 + k) = c[k];
        MATERIALS(id, 12) = rho;
    }
    /// Lamina record `row`: lamina id, material id and the two ply angles (degrees).
    static void lamina(int row, double id, double mat, double th1 = 0.0, double th2 = 0.0) {
        using MOD_DATA::LAMINATIONS;
        LAMINATIONS(row, 1) = id;
        LAMINATIONS(row, 3) = mat;
        LAMINATIONS(row, 4) = th1;
        LAMINATIONS(row, 5) = th2;
    }
    /// Runs the materials pass with the console captured; returns the console text.
    static std::string run_pass() {
        zuno::test::ConsoleCapture cap;
        zuno::MATERIAL();
        return cap.text();
    }
    /// Runs the pass expecting a failure stop; returns console and error-file text.
    std::string run_pass_failing() {
        zuno::test::ConsoleCapture cap;
        try {
            zuno::MATERIAL();
        } catch (const zuno::RunStop& s) {
            EXPECT_NE(s.status(), 0);
            return cap.text() + "\n" + zuno::test::read_file(dir_.path() / "REPORT" / "ERROR_file.dat");
        }
        ADD_FAILURE() << "the materials pass did not stop";
        return cap.text();
    }
    const zuno::test::ScratchDir& dir() const { return dir_; }

private:
    zuno::test::ScratchDir dir_;
};

/// Lamina or material l of a (n x 6 x 6) array.
inline Mat6 slice(const zuno::Array3<double>& A, int l) {
    Mat6 m;
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) m(i, j) = A(l, i, j);
    return m;
}

/// Inverse of the sub-matrix of C on the index set `idx` (Gauss-Jordan, partial pivoting).
template <std::size_t N>
std::array<std::array<double, N>, N> inverse_block(const Mat6& C, const std::array<int, N>& idx) {
    std::array<std::array<double, 2 * N>, N> a{};
    for (std::size_t r = 0; r < N; ++r) {
        for (std::size_t c = 0; c < N; ++c) a[r][c] = C(idx[r], idx[c]);
        a[r][N + r] = 1.0;
    }
    for (std::size_t c = 0; c < N; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < N; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        std::swap(a[c], a[p]);
        const double d = a[c][c];
        for (auto& v : a[c]) v /= d;
        for (std::size_t r = 0; r < N; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (std::size_t k = 0; k < 2 * N; ++k) a[r][k] -= f * a[c][k];
        }
    }
    std::array<std::array<double, N>, N> inv{};
    for (std::size_t r = 0; r < N; ++r)
        for (std::size_t c = 0; c < N; ++c) inv[r][c] = a[r][N + c];
    return inv;
}

/// Full 6x6 inverse.
inline Mat6 inverse6(const Mat6& C) {
    const auto inv = inverse_block<6>(C, {1, 2, 3, 4, 5, 6});
    Mat6 m;
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) m(i, j) = inv[i - 1][j - 1];
    return m;
}

inline double max_abs(const Mat6& m) {
    double s = 0.0;
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) s = std::max(s, std::fabs(m(i, j)));
    return s;
}

/// Elementary rotation matrices: Q(axis, angle) maps components of a vector
/// turned right-handed about `axis`.
inline Mat3 turn(int axis, double t) {
    Mat3 q = Mat3::identity();
    const int a = axis % 3 + 1, b = (axis + 1) % 3 + 1; // the two other axes, cyclic
    q(a, a) = std::cos(t);
    q(a, b) = -std::sin(t);
    q(b, a) = std::sin(t);
    q(b, b) = std::cos(t);
    return q;
}

inline Mat3 mul(const Mat3& A, const Mat3& B) {
    Mat3 C;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k) C(i, j) += A(i, k) * B(k, j);
    return C;
}
using MOD_MATH::transpose;

/// Voigt pairs (xx, yy, zz, xz, yz, xy).
inline constexpr int kP[6] = {1, 2, 3, 1, 2, 1};
inline constexpr int kQ[6] = {1, 2, 3, 3, 3, 2};

/// Symmetric tensor of a Voigt vector; `engineering` halves the shear entries.
inline Mat3 tensor_of(const std::array<double, 6>& v, bool engineering) {
    Mat3 t;
    for (int a = 0; a < 6; ++a) {
        const double x = (a >= 3 && engineering) ? 0.5 * v[a] : v[a];
        t(kP[a], kQ[a]) = x;
        t(kQ[a], kP[a]) = x;
    }
    return t;
}
/// Voigt vector of a symmetric tensor; `engineering` doubles the shear entries.
inline std::array<double, 6> voigt_of(const Mat3& t, bool engineering) {
    std::array<double, 6> v{};
    for (int a = 0; a < 6; ++a) v[a] = (a >= 3 && engineering ? 2.0 : 1.0) * t(kP[a], kQ[a]);
    return v;
}

} // namespace mattest
