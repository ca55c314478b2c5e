// The materials pass: material stiffness and multi-field records, lamina
// stiffness in global axes and the beam and plate variants.
#include "struct/material.hpp"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno {

using MOD_DATA::MF_RECORD;
using MOD_MATH::Mat3;

namespace {

/// Stops the run with the four-line diagnosis naming the bad item.
[[noreturn]] void material_stop(const std::string& what) {
    // CHECK acts on IOS, so the status has to be non-zero before the call.
    MOD_MANAGEMENT::IOS = 1;
    CHECK("material", "MATERIAL", "EVALUATION", what);
    stop_run(what); // CHECK never returns on a non-zero status
}

/// Shortest text of a real that reads back to the same value.
std::string num(double v) {
    // Seventeen significant digits read back to any finite double, so this text is the fallback
    // when no shorter one does. For 0.1 it is 0.10000000000000001, but the loop already succeeds
    // at one digit and returns 0.1. A NaN never compares equal to itself, so it also ends here.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    std::string s(buf);
    for (int prec = 1; prec < 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, v);
        if (std::strtod(buf, nullptr) == v) return buf;
    }
    return s;
}

/// Integer part of an id held as a real, or 0 when it does not lie in 1..n.
int id_in_range(double v, int n) {
    // The comparison is written as a negation so that NaN fails it too. With n = 3, 3.9 passes and
    // truncates to 3, while 0.5 and 4.0 give 0. With n = 0 nothing passes.
    if (!(v >= 1.0 && v < static_cast<double>(n) + 1.0)) return 0;
    return static_cast<int>(std::trunc(v));
}

Mat6 lamina_matrix(const zuno::Array3<double>& A, int l) {
    Mat6 m;
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) m(i, j) = A(l, i, j);
    return m;
}

void store_lamina_matrix(zuno::Array3<double>& A, int l, const Mat6& m) {
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) A(l, i, j) = m(i, j);
}

/// True when the symmetric part of the normal block of C is positive definite.
bool normal_block_positive(const Mat6& C) {
    // Rounding can leave C(i, j) and C(j, i) slightly different, so the test works on their mean.
    auto s = [&](int i, int j) { return 0.5 * (C(i, j) + C(j, i)); };
    // The leading minors of order one, two and three: a symmetric matrix is positive definite
    // exactly when all of them are positive.
    const double m1 = s(1, 1);
    const double m2 = s(1, 1) * s(2, 2) - s(1, 2) * s(1, 2);
    const double m3 = s(1, 1) * (s(2, 2) * s(3, 3) - s(2, 3) * s(2, 3)) -
                      s(1, 2) * (s(1, 2) * s(3, 3) - s(2, 3) * s(1, 3)) +
                      s(1, 3) * (s(1, 2) * s(2, 3) - s(2, 2) * s(1, 3));
    // An infinite m3 would pass the comparison with zero, hence the separate finiteness test; NaN
    // fails either way.
    return std::isfinite(m3) && m1 > 0.0 && m2 > 0.0 && m3 > 0.0;
}

/// Stiffness of material m in its own axes from columns 3 to 11 of its row.
void material_stiffness(int m) {
    using namespace MOD_DATA;
    const std::string who = "MATERIAL.dat, material " + std::to_string(m) + ": ";
    // The tests below have the form !(x > 0), which is also true for NaN, so an unreadable number
    // stops the run like a negative one.
    auto c = [&](int k) { return MATERIALS(m, k); };
    static const char* const kModulus[] = {"Young's modulus E_x (column 3)", "Young's modulus E_y (column 4)",
                                           "Young's modulus E_z (column 5)"};
    for (int k = 3; k <= 5; ++k)
        if (!(c(k) > 0.0) || !std::isfinite(c(k)))
            material_stop(who + kModulus[k - 3] + " is " + num(c(k)) + ", a positive value is needed");
    static const char* const kShear[] = {"shear modulus G_xy (column 9)", "shear modulus G_xz (column 10)",
                                         "shear modulus G_yz (column 11)"};
    for (int k = 9; k <= 11; ++k)
        if (!(c(k) > 0.0) || !std::isfinite(c(k)))
            material_stop(who + kShear[k - 9] + " is " + num(c(k)) + ", a positive value is needed");
    // A negative mass density has no physical meaning (and makes the mass
    // matrix indefinite); zero is a massless material.
    if (!(c(12) >= 0.0) || !std::isfinite(c(12)))
        material_stop(who + "density (column 12) is " + num(c(12)) + ", a value of zero or more is needed");

    // The reciprocal Poisson's ratios, from the symmetry of the compliance matrix. Columns 3 to 5
    // are divisors here, which is why they were checked first.
    const double a = c(6) * c(3) / c(4);
    const double b = c(7) * c(5) / c(4);
    const double d = c(8) * c(5) / c(3);
    // Determinant of the dimensionless normal block of the compliance. With equal moduli and one
    // ratio v it is 1 - 3v^2 - 2v^3: 0.676 for v = 0.3, and 0 for v = 0.5, where the material is
    // incompressible, no finite stiffness exists and the run stops.
    const double delta = (-a - c(8) * b) * c(6) + ((-b - a * d) * c(7) + (1.0 - c(8) * d));
    if (!(delta > 0.0) || !std::isfinite(delta))
        material_stop(who + "singular or not positive definite stiffness (determinant " + num(delta) +
                      "), check the Poisson's ratios");

    // Inverse of the normal block of the compliance. The ratios a, b and d make C(i, j) and C(j,
    // i) equal up to rounding. With equal moduli E and all ratios 0.3, the diagonal is 0.91 E /
    // 0.676 = 1.346 E and the off-diagonal terms are 0.39 E / 0.676 = 0.577 E.
    C_MAT(m, 2, 2) = (1.0 - c(8) * d) * c(4) / delta;
    C_MAT(m, 2, 1) = (c(8) * b + a) * c(4) / delta;
    C_MAT(m, 2, 3) = (a * d + b) * c(4) / delta;
    C_MAT(m, 1, 1) = (1.0 - b * c(7)) * c(3) / delta;
    C_MAT(m, 1, 2) = (d * c(7) + c(6)) * c(3) / delta;
    C_MAT(m, 1, 3) = (b * c(6) + d) * c(3) / delta;
    C_MAT(m, 3, 3) = (1.0 - a * c(6)) * c(5) / delta;
    C_MAT(m, 3, 2) = (c(6) * c(8) + c(7)) * c(5) / delta;
    C_MAT(m, 3, 1) = (c(8) + a * c(7)) * c(5) / delta;
    // The Voigt order is xx, yy, zz, xz, yz, xy, so the shear columns do not map in sequence:
    // column 9 (xy) goes to index 6, columns 10 and 11 to 4 and 5.
    C_MAT(m, 4, 4) = c(10);
    C_MAT(m, 5, 5) = c(11);
    C_MAT(m, 6, 6) = c(9);

    // Moduli finite one by one can overflow in the products of the stiffness.
    const Mat6 C = lamina_matrix(C_MAT, m);
    // The cube is tested because the third minor in normal_block_positive multiplies three
    // entries. An entry of 1e103 is finite itself, but its cube is not.
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j)
            if (!std::isfinite(C(i, j)) || !std::isfinite(C(i, j) * C(i, j) * C(i, j)))
                material_stop(who + "the stiffness overflows double precision, the moduli are too large");
    // A positive delta alone is not enough: with equal moduli and all ratios -2, delta is 1 - 12 +
    // 16 = 5, yet C(1, 1) is (1 - 4) E / 5 = -0.6 E.
    if (!normal_block_positive(C))
        material_stop(who + "singular or not positive definite stiffness, check the Poisson's ratios");
}

/// Multi-field record of material f from columns 13 to 101 of its row and C_MAT(f).
void material_record(int f) {
    using namespace MOD_DATA;
    MF_RECORD& r = MAT_MF(f);
    auto M = [&](int k) { return MATERIALS(f, k); };
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 6; ++j) {
            // The 3 by 6 tables lie row by row in the columns: Z_EXP(2, 3) is column 28 + 6 + 2 =
            // 36, and the last entry is column 45, just before Z_PRM starts at 46.
            r.Z_EXP(i, j) = M(28 + 6 * (i - 1) + (j - 1));
            r.M_EXP(i, j) = M(55 + 6 * (i - 1) + (j - 1));
        }
    for (int k = 1; k <= 6; ++k) {
        r.T_EXP(k) = M(12 + k);
        r.H_EXP(k) = M(81 + k);
    }
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            // The 3 by 3 tables are also stored by rows: T_CON(2, 3) is column 19 + 3 + 2 = 24.
            r.T_CON(i, j) = M(19 + 3 * (i - 1) + (j - 1));
            r.Z_PRM(i, j) = M(46 + 3 * (i - 1) + (j - 1));
            r.H_DIF(i, j) = M(88 + 3 * (i - 1) + (j - 1));
            r.M_PRM(i, j) = M(73 + 3 * (i - 1) + (j - 1));
        }
    r.T_SPC() = M(101);
    r.PIROE() = M(97);
    r.PIROM() = M(98);
    r.PZ_MG() = M(99);
    r.MZ_PZ() = M(100);
    // Stress per unit of temperature or of the H field: the stiffness times the expansion
    // coefficients. It reads C_MAT(f), so material_stiffness must have filled that first.
    for (int k = 1; k <= 6; ++k) {
        double st = 0.0;
        double sh = 0.0;
        for (int m = 1; m <= 6; ++m) {
            st = st + C_MAT(f, k, m) * r.T_EXP(m);
            sh = sh + C_MAT(f, k, m) * r.H_EXP(m);
        }
        r.C_T_EXP(k) = st;
        r.C_H_EXP(k) = sh;
    }
}

/// Upper triangle of C read as a symmetric matrix.
double upper(const Mat6& C, int p, int q) { return C(std::min(p, q), std::max(p, q)); }

} // namespace

namespace material {

// Rows are the lamina axes written in global components, so R takes a global vector to lamina
// axes. The angles are in radians: th1 turns about the global y axis, then th2 about the lamina
// normal. With th1 = 0 and th2 a right angle, lamina axis 1 is global y.
Mat3 ply_direction_cosines(double th1, double th2) {
    const double s1 = std::sin(th1), c1 = std::cos(th1);
    const double s2 = std::sin(th2), c2 = std::cos(th2);
    Mat3 R;
    R(1, 1) = c1 * c2;
    R(1, 2) = s2;
    R(1, 3) = s1 * c2;
    R(2, 1) = -c1 * s2;
    R(2, 2) = c2;
    R(2, 3) = -s1 * s2;
    R(3, 1) = -s1;
    R(3, 2) = 0.0;
    R(3, 3) = c1;
    return R;
}

// Takes strains to the axes whose cosines are the rows of R. Shears are engineering strains, twice
// the tensor component, which explains the uneven factors of two. For the same angles it gives the
// matrix that MATERIAL_ROT writes out term by term.
Mat6 strain_transform(const Mat3& R) {
    // Axis pair of each Voigt index.
    static const int kP[6] = {1, 2, 3, 1, 2, 1};
    static const int kQ[6] = {1, 2, 3, 3, 3, 2};
    Mat6 T;
    for (int a = 1; a <= 6; ++a) {
        const int i = kP[a - 1], j = kQ[a - 1];
        for (int b = 1; b <= 6; ++b) {
            const int k = kP[b - 1], q = kQ[b - 1];
            if (a <= 3) {
                // A normal strain adds twice R(i, k) R(i, q) times the tensor shear; the
                // engineering shear already holds that two, so none appears here.
                T(a, b) = R(i, k) * R(i, q);
            } else if (b <= 3) {
                // The result is an engineering shear built from a normal strain, so the two stays.
                T(a, b) = 2.0 * R(i, k) * R(j, k);
            } else {
                T(a, b) = R(i, k) * R(j, q) + R(i, q) * R(j, k);
            }
        }
    }
    return T;
}

// R and T must come from the same angles, and C must be the lamina stiffness already in global
// axes, not the material's own.
MF_RECORD rotate_mf_record(const MF_RECORD& mf, const Mat3& R, const Mat6& T, const Mat6& C) {
    // Starting from a copy carries over the scalar entries, which do not depend on direction.
    MF_RECORD g = mf;
    Mat3 Rt;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) Rt(i, j) = R(j, i);
    // Strains from lamina to global axes: the transformation of the transposed cosines.
    const Mat6 Tinv = strain_transform(Rt);
    for (int a = 1; a <= 6; ++a) {
        double t = 0.0, h = 0.0;
        for (int b = 1; b <= 6; ++b) {
            t = t + Tinv(a, b) * mf.T_EXP(b);
            h = h + Tinv(a, b) * mf.H_EXP(b);
        }
        g.T_EXP(a) = t;
        g.H_EXP(a) = h;
    }
    // Formed again from the turned coefficients and the global C, so that the products stay
    // consistent with both.
    for (int k = 1; k <= 6; ++k) {
        double st = 0.0, sh = 0.0;
        for (int m = 1; m <= 6; ++m) {
            st = st + C(k, m) * g.T_EXP(m);
            sh = sh + C(k, m) * g.H_EXP(m);
        }
        g.C_T_EXP(k) = st;
        g.C_H_EXP(k) = sh;
    }
    // Second-order tensors: K(global) = R^T K(lamina) R.
    auto turn3 = [&](double (MF_RECORD::*get)(int, int) const, double& (MF_RECORD::*set)(int, int)) {
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                double s = 0.0;
                for (int p = 1; p <= 3; ++p)
                    for (int q = 1; q <= 3; ++q) s = s + R(p, i) * (mf.*get)(p, q) * R(q, j);
                (g.*set)(i, j) = s;
            }
    };
    // Each name has a const reader and a writable overload; the parameter types of the lambda pick
    // the right one.
    turn3(&MF_RECORD::T_CON, &MF_RECORD::T_CON);
    turn3(&MF_RECORD::Z_PRM, &MF_RECORD::Z_PRM);
    turn3(&MF_RECORD::H_DIF, &MF_RECORD::H_DIF);
    turn3(&MF_RECORD::M_PRM, &MF_RECORD::M_PRM);
    // Field-strain couplings: e(global) = R^T e(lamina) T, so that e^T E gives
    // stresses and e eps fluxes in global axes.
    auto turn36 = [&](double (MF_RECORD::*get)(int, int) const, double& (MF_RECORD::*set)(int, int)) {
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 6; ++j) {
                double s = 0.0;
                for (int p = 1; p <= 3; ++p)
                    for (int b = 1; b <= 6; ++b) s = s + R(p, i) * (mf.*get)(p, b) * T(b, j);
                (g.*set)(i, j) = s;
            }
    };
    turn36(&MF_RECORD::Z_EXP, &MF_RECORD::Z_EXP);
    turn36(&MF_RECORD::M_EXP, &MF_RECORD::M_EXP);
    return g;
}

// Static condensation for a beam along y: the stresses xx and zz are set to zero and their strains
// eliminated from the law. The isotropic law with ratio 0.3 gives P(2, 2) = 1.346 E - 0.346 E = E,
// the uniaxial modulus. On failure it returns false and leaves out untouched.
bool condense_beam(const Mat6& C, Mat6& out) {
    auto U = [&](int p, int q) { return upper(C, p, q); };
    // Determinant of the xx-zz block that is inverted; together with a positive C(1, 1) it makes
    // that block positive definite.
    const double delta = U(1, 1) * U(3, 3) - U(1, 3) * U(1, 3);
    if (!(delta > 0.0) || !(U(1, 1) > 0.0) || !std::isfinite(delta)) return false;
    Mat6 P = C;
    static const int kKept[4] = {2, 4, 5, 6};
    for (int a = 0; a < 4; ++a) {
        const int i = kKept[a];
        for (int b = a; b < 4; ++b) {
            const int j = kKept[b];
            P(i, j) = ((U(1, 3) * U(3, j) - U(1, j) * U(3, 3)) * U(1, i)) / delta + U(i, j) +
                      ((U(1, j) * U(1, 3) - U(1, 1) * U(3, j)) * U(3, i)) / delta;
        }
        // Only the upper triangle is computed, so it is mirrored for readers of the full matrix.
        for (int b = a + 1; b < 4; ++b) P(kKept[b], i) = P(i, kKept[b]);
    }
    // The condensed strains keep their own block only: a coupling with the
    // kept strains would condense the kept block a second time wherever the
    // kinematics leave xx and zz free (the linear Taylor beam).
    for (int i : {1, 3})
        for (int j : kKept) P(i, j) = P(j, i) = 0.0;
    out = P;
    return true;
}

// Plane-stress law: the zz stress is set to zero and its strain eliminated. With ratio 0.3 the
// isotropic P(1, 1) is 1.346 E - 0.247 E = 1.099 E, that is E / (1 - 0.09). On failure out is left
// untouched.
bool condense_plate(const Mat6& C, Mat6& out) {
    auto U = [&](int p, int q) { return upper(C, p, q); };
    const double czz = U(3, 3);
    if (!(czz > 0.0) || !std::isfinite(czz)) return false;
    Mat6 P = C;
    static const int kKept[5] = {1, 2, 4, 5, 6};
    for (int a = 0; a < 5; ++a) {
        const int i = kKept[a];
        for (int b = a; b < 5; ++b) {
            const int j = kKept[b];
            P(i, j) = U(i, j) - (U(3, i) * U(3, j)) / czz;
        }
        for (int b = a + 1; b < 5; ++b) P(kKept[b], i) = P(i, kKept[b]);
    }
    // The zz term keeps its own stiffness but is uncoupled, so it cannot act on the condensed
    // block again.
    for (int j : kKept) P(3, j) = P(j, 3) = 0.0;
    out = P;
    return true;
}

} // namespace material

// Converts both angles from degrees to radians in place, so a second call on the same variables
// would convert them twice. T_LAM takes global strains to lamina axes, and the global stiffness is
// therefore T^T C T.
void MATERIAL_ROT(double& ANGLE_1, double& ANGLE_2, Mat6& T_LAM) {
    ANGLE_1 = ANGLE_1 * 6.283185307179586 / 360.0;
    ANGLE_2 = ANGLE_2 * 6.283185307179586 / 360.0;
    const double s1 = std::sin(ANGLE_1), c1 = std::cos(ANGLE_1);
    const double s2 = std::sin(ANGLE_2), c2 = std::cos(ANGLE_2);
    Mat6& T = T_LAM;
    T(1, 1) = (c1 * c2) * (c1 * c2);
    T(1, 2) = s2 * s2;
    T(1, 3) = (s1 * c2) * (s1 * c2);
    T(1, 4) = s1 * c1 * c2 * c2;
    T(1, 5) = s1 * s2 * c2;
    T(1, 6) = c1 * s2 * c2;

    T(2, 1) = (c1 * s2) * (c1 * s2);
    T(2, 2) = c2 * c2;
    T(2, 3) = (s1 * s2) * (s1 * s2);
    T(2, 4) = s1 * c1 * s2 * s2;
    T(2, 5) = -s1 * s2 * c2;
    T(2, 6) = -c1 * s2 * c2;

    T(3, 1) = s1 * s1;
    T(3, 2) = 0.0;
    T(3, 3) = c1 * c1;
    T(3, 4) = -s1 * c1;
    T(3, 5) = 0.0;
    T(3, 6) = 0.0;

    T(4, 1) = -2.0 * s1 * c1 * c2;
    T(4, 2) = 0.0;
    T(4, 3) = 2.0 * s1 * c1 * c2;
    T(4, 4) = c2 * (c1 * c1 - s1 * s1);
    T(4, 5) = c1 * s2;
    T(4, 6) = -s1 * s2;

    T(5, 1) = 2.0 * s1 * c1 * s2;
    T(5, 2) = 0.0;
    T(5, 3) = -2.0 * s1 * c1 * s2;
    T(5, 4) = s2 * (s1 * s1 - c1 * c1);
    T(5, 5) = c1 * c2;
    T(5, 6) = -s1 * c2;

    T(6, 1) = -2.0 * c1 * c1 * s2 * c2;
    T(6, 2) = 2.0 * s2 * c2;
    T(6, 3) = -2.0 * s1 * s1 * s2 * c2;
    T(6, 4) = -2.0 * s1 * c1 * s2 * c2;
    T(6, 5) = s1 * (c2 * c2 - s2 * s2);
    T(6, 6) = c1 * (c2 * c2 - s2 * s2);
}

void MATERIAL() {
    using namespace MOD_DATA;
    TRACE("MATERIAL", "material");
    console::line();
    console::put(pad_right("--> MATERIAL PROPERTIES EVALUATION:", 35));

    // A negative count is treated as empty, so the allocations get a size of zero.
    const long nm = N_MAT > 0 ? N_MAT : 0;
    const long nl = N_LAM > 0 ? N_LAM : 0;
    C_MAT.allocate(nm, 6, 6);
    MAT_MF.allocate(nm);
    C_GLB.allocate(nl, 6, 6);
    RHO.allocate(nl);
    C_GLB_P.allocate(nl, 6, 6);
    C_GLB_PS.allocate(nl, 6, 6);
    C_GLB_S_2D.allocate(nl, 6, 6);
    C_GLB_P_2D.allocate(nl, 6, 6);
    C_GLB_PS_2D.allocate(nl, 6, 6);
    LAM_MF.allocate(nl);

    // Materials: stiffness and multi-field record in the material's own axes.
    for (int i = 1; i <= N_MAT; ++i) {
        const double id = MATERIALS(i, 2);
        const int m = id_in_range(id, N_MAT);
        if (m == 0) {
            if (id == 0.0)
                material_stop("MATERIAL.dat, material " + std::to_string(i) +
                              ": no mechanical card (ISO-M or ORT-M) defines it");
            material_stop("MATERIAL.dat, material row " + std::to_string(i) + ": material id " + num(id) +
                          " outside 1.." + std::to_string(N_MAT));
        }
        MAT_MF(m).clear();
        // The order matters: material_record multiplies by the stiffness that material_stiffness
        // stores.
        material_stiffness(m);
        material_record(m);
    }

    // Laminas: stiffness and multi-field record turned into global axes.
    Array1<int32_t> first_record{"LAMINA_RECORD"};
    first_record.allocate(nl);
    for (int l = 1; l <= N_LAM; ++l) {
        const double lam_id = LAMINATIONS(l, 1);
        const int k = id_in_range(lam_id, N_LAM);
        if (k == 0)
            material_stop("LAMINATION.dat, lamina record " + std::to_string(l) + ": lamina id " + num(lam_id) +
                          " outside 1.." + std::to_string(N_LAM));
        // Holds the record that defined each lamina, zero until then. N_LAM records with ids in
        // range and no repeats cover every lamina, so the variants loop below finds each one
        // filled. Ids 1, 3, 1 stop at record 3.
        if (first_record(k) != 0)
            material_stop("LAMINATION.dat, lamina " + std::to_string(k) + ": defined twice (records " +
                          std::to_string(first_record(k)) + " and " + std::to_string(l) + ")");
        first_record(k) = l;
        const double mat_id = LAMINATIONS(l, 3);
        const int m = id_in_range(mat_id, N_MAT);
        if (m == 0)
            material_stop("LAMINATION.dat, lamina " + std::to_string(k) + ": material id " + num(mat_id) +
                          " outside 1.." + std::to_string(N_MAT < 0 ? 0 : N_MAT));

        Mat6 T_LAM;
        // From here on columns 4 and 5 of this record hold radians, which ply_direction_cosines
        // relies on further down.
        MATERIAL_ROT(LAMINATIONS(l, 4), LAMINATIONS(l, 5), T_LAM);
        const Mat6 Cm = lamina_matrix(C_MAT, m);
        Mat6 P;
        // The product is split in two, first T^T C and then times T. With angles 0 and 90 degrees,
        // the global C(2, 2) becomes the material's C(1, 1).
        for (int n = 1; n <= 6; ++n)
            for (int g = 1; g <= 6; ++g) {
                double s = 0.0;
                for (int j = 1; j <= 6; ++j) s = s + T_LAM(j, n) * Cm(j, g);
                P(n, g) = s;
            }
        Mat6 Cg;
        for (int r = 1; r <= 6; ++r)
            for (int n = 1; n <= 6; ++n) {
                double s = 0.0;
                for (int g = 1; g <= 6; ++g) s = s + P(r, g) * T_LAM(g, n);
                Cg(r, n) = s;
            }
        store_lamina_matrix(C_GLB, k, Cg);
        RHO(k) = MATERIALS(m, 12);
        const Mat3 R = material::ply_direction_cosines(LAMINATIONS(l, 4), LAMINATIONS(l, 5));
        LAM_MF(k) = material::rotate_mf_record(MAT_MF(m), R, T_LAM, Cg);
    }

    C_GLB_S_2D = C_GLB;
    C_GLB_S_2D.set_name("C_GLB_S_2D");

    // Variants of every lamina.
    for (int i = 1; i <= N_LAM; ++i) {
        // Indices 4 and 5 are the xz and yz shears, transverse for a plate with normal z. Only the
        // diagonal terms are scaled, not their couplings.
        C_GLB_S_2D(i, 4, 4) = C_GLB_S_2D(i, 4, 4) * SHEAR_STIFFENING;
        C_GLB_S_2D(i, 5, 5) = C_GLB_S_2D(i, 5, 5) * SHEAR_STIFFENING;
        const Mat6 Cg = lamina_matrix(C_GLB, i);
        store_lamina_matrix(C_GLB_P_2D, i, Cg);

        Mat6 plate;
        if (!material::condense_plate(Cg, plate))
            material_stop("LAMINATION.dat, lamina " + std::to_string(i) +
                          ": singular stiffness, the plane-stress plate law cannot be formed");
        // Scaled after condensing, so the factor acts on the whole reduced term. With C(4, 4) =
        // 10, C(3, 4) = 2, C(3, 3) = 4 and a factor of 0.8 this gives 0.8 * 9 = 7.2; scaling first
        // would give 8 - 1 = 7.
        plate(4, 4) = plate(4, 4) * SHEAR_STIFFENING;
        plate(5, 5) = plate(5, 5) * SHEAR_STIFFENING;
        store_lamina_matrix(C_GLB_PS_2D, i, plate);

        Mat6 beam;
        if (!material::condense_beam(Cg, beam))
            material_stop("LAMINATION.dat, lamina " + std::to_string(i) +
                          ": singular stiffness, the condensed beam law cannot be formed");
        // Stored before the shear factor is applied, so C_GLB_P keeps the plain condensed law and
        // C_GLB_PS gets the scaled one.
        store_lamina_matrix(C_GLB_P, i, beam);
        // For a beam along y the transverse shears are yz and xy, hence indices 5 and 6 instead of
        // the plate's 4 and 5.
        beam(5, 5) = beam(5, 5) * SHEAR_STIFFENING;
        beam(6, 6) = beam(6, 6) * SHEAR_STIFFENING;
        store_lamina_matrix(C_GLB_PS, i, beam);
    }

    console::line("OK");
}

} // namespace zuno
