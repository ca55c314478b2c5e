// The probe-point search: the spatial index of the element sections, the
// point-in-box test and the bounded box-subdivision search of the element
// and section that hold a point.
#include "mod/element_types.hpp"
#include "post/post_point_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "mod/mod_data.hpp"
#include "mod/mod_postprocessing.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "struct/constraints_subroutine.hpp"
#include "support/box_tree.hpp"

namespace zuno {

namespace {

namespace PP = MOD_POSTPROCESSING;
using MOD_MATH::Vec3;

/// The search stops when the centre of the box holding the point lies this
/// close to it (global length units).
constexpr double kStopDistance = 1e-8;
/// A box whose mapped corners lie within this many units in the last place of
/// the coordinates of its centre cannot be cut any finer: its centre is taken.
constexpr double kResolutionUlps = 64.0;
/// Refinement levels at most (3^-60 of the element: far below any resolution).
constexpr int kMaxLevels = 60;
/// Box tests at most per section: a straight descent to the resolution of
/// double precision takes about 35 levels of at most 27 tests; the rest is
/// room for the returns from boxes that held the point only by round-off.
constexpr long kMaxBoxTests = 27L * 120L;

/// Outcome of one point-in-box test.
struct BoxTest {
    bool inside = false;
    double distance = 0.0;    ///< point to the mapped centre
    double size = 0.0;        ///< largest coordinate offset of a mapped corner from the mapped centre
    double scale = 0.0;       ///< largest magnitude of the mapped coordinates and the point
    double centre[2][3] = {}; ///< natural and global centre
};

BoxTest test_box(int32_t section_type, int32_t element_type, const MOD_FUN_POST::BOX& box, const Vec3& point) {
    BoxTest t;
    double VN[9][3];
    double VR[9][3] = {};
    for (int j = 0; j < 3; ++j) {
        double s = 0.0;
        for (int k = 0; k < 8; ++k) {
            VN[k][j] = box(k + 1, j + 1);
            s += VN[k][j];
        }
        VN[8][j] = s * 0.125;
    }
    const bool mapped = element_family_number(element_type) != 0;
    if (mapped)
        for (int k = 0; k < 9; ++k) {
            const Vec3 x = POINT_POSITION(section_type, element_type, VN[k][0], VN[k][1], VN[k][2]);
            for (int j = 0; j < 3; ++j) VR[k][j] = x(j + 1);
        }
    // Faces (three corners each, 1-based corner numbers); every normal points
    // into a box of positive Jacobian.
    static constexpr int kFace[6][3] = {{1, 2, 5}, {5, 6, 7}, {7, 8, 3}, {3, 4, 1}, {6, 2, 8}, {7, 3, 5}};
    // Round-off allowance of the inside test: a point on a face of the box
    // (the tip of a cantilever, a corner node) must not be lost to the last
    // bits of its mapped corners. Distances to a face are measured against
    // the box size and the magnitude of the coordinates.
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 3; ++j) {
            t.size = std::max(t.size, std::fabs(VR[k][j] - VR[8][j]));
            t.scale = std::max(t.scale, std::fabs(VR[k][j]));
        }
    t.scale = std::max(t.scale, std::max({std::fabs(point(1)), std::fabs(point(2)), std::fabs(point(3))}));
    double tol = 1e-9 * t.size + 64.0 * std::numeric_limits<double>::epsilon() * t.scale;
    // A curved or warped face bulges out of the plane of its three corners:
    // the fourth corner and the mapped face centre measure by how much.
    static constexpr int kFourth[6] = {6, 8, 4, 2, 4, 1};
    static constexpr int kFaceDir[6][2] = {{1, -1}, {0, 1}, {1, 1}, {0, -1}, {2, 1}, {2, -1}};
    double warp = 0.0;
    if (mapped)
        for (int f = 0; f < 6; ++f) {
            Vec3 a, b;
            for (int j = 0; j < 3; ++j) {
                a(j + 1) = VR[kFace[f][1] - 1][j] - VR[kFace[f][0] - 1][j];
                b(j + 1) = VR[kFace[f][2] - 1][j] - VR[kFace[f][0] - 1][j];
            }
            const Vec3 n = MOD_MATH::CROSS_PROD(a, b);
            const double nn = MOD_MATH::NORM(n);
            if (!(nn > 0.0)) continue;
            double fc[3] = {VN[8][0], VN[8][1], VN[8][2]};
            const int dir = kFaceDir[f][0];
            fc[dir] = kFaceDir[f][1] < 0 ? VN[0][dir] : VN[7][dir];
            const Vec3 xc = POINT_POSITION(section_type, element_type, fc[0], fc[1], fc[2]);
            double d4 = 0.0, dc = 0.0;
            for (int j = 0; j < 3; ++j) {
                d4 += (VR[kFourth[f] - 1][j] - VR[kFace[f][0] - 1][j]) * n(j + 1);
                dc += (xc(j + 1) - VR[kFace[f][0] - 1][j]) * n(j + 1);
            }
            warp = std::max({warp, std::fabs(d4) / nn, std::fabs(dc) / nn});
        }
    tol += 2.0 * warp;
    double m = std::numeric_limits<double>::infinity();
    for (const auto& f : kFace) {
        Vec3 a, b, q;
        for (int j = 0; j < 3; ++j) {
            a(j + 1) = VR[f[1] - 1][j] - VR[f[0] - 1][j];
            b(j + 1) = VR[f[2] - 1][j] - VR[f[0] - 1][j];
            q(j + 1) = point(j + 1) - VR[f[0] - 1][j];
        }
        const Vec3 n = MOD_MATH::CROSS_PROD(a, b);
        const double nn = MOD_MATH::NORM(n);
        const double d = q(1) * n(1) + q(2) * n(2) + q(3) * n(3);
        // Signed distance from the face plane (a collapsed face gives 0).
        m = std::min(m, nn > 0.0 ? d / nn + tol : (d >= 0.0 ? 0.0 : d));
    }
    Vec3 dq;
    for (int j = 0; j < 3; ++j) dq(j + 1) = point(j + 1) - VR[8][j];
    t.distance = MOD_MATH::NORM(dq);
    if (m >= 0.0) {
        t.inside = true;
        for (int j = 0; j < 3; ++j) {
            t.centre[0][j] = VN[8][j];
            t.centre[1][j] = VR[8][j];
        }
    }
    return t;
}

/// The reference cube of natural coordinates in the corner order of a BOX.
MOD_FUN_POST::BOX reference_cube() {
    MOD_FUN_POST::BOX cube;
    for (int k = 1; k <= 8; ++k) {
        const int i1 = (k - 1) / 4, i2 = ((k - 1) / 2) % 2, i3 = (k - 1) % 2;
        cube(k, 1) = i1 ? 1.0 : -1.0;
        cube(k, 2) = i2 ? 1.0 : -1.0;
        cube(k, 3) = i3 ? 1.0 : -1.0;
    }
    return cube;
}

/// Searches section ISE of element IE (coordinates loaded) for Q: the first
/// box that holds the point is cut further, down to the stop distance or the
/// resolution of the coordinates; when none of its sub-boxes holds the point
/// the search goes on with the boxes after it. At most kMaxBoxTests boxes are
/// tested, so the work per section is bounded whatever the coordinates.
bool search_section(int32_t section_type, int32_t element_type, const Vec3& Q, POINT_LOCATION& loc) {
    const int32_t n = PP::POST_SPLIT_CUR(1);
    struct Level {
        Array3<double> boxes;
        long next;
    };
    std::vector<Level> stack;
    stack.push_back({MOD_FUN_POST::SPLIT_DOMAIN(reference_cube(), n), 1});
    long tests = 0;
    while (!stack.empty()) {
        Level& lv = stack.back();
        if (lv.next > lv.boxes.size(3)) {
            stack.pop_back();
            continue;
        }
        if (++tests > kMaxBoxTests) break;
        const long k = lv.next++;
        MOD_FUN_POST::BOX box;
        for (int c = 1; c <= 8; ++c)
            for (int j = 1; j <= 3; ++j) box(c, j) = lv.boxes(c, j, k);
        const BoxTest t = test_box(section_type, element_type, box, Q);
        if (!t.inside) continue;
        std::copy(&t.centre[0][0], &t.centre[0][0] + 6, &loc.centre[0][0]);
        const double resolution = kResolutionUlps * std::numeric_limits<double>::epsilon() * t.scale;
        if (t.distance <= kStopDistance || t.size <= resolution || static_cast<int>(stack.size()) >= kMaxLevels) {
            loc.box_tests += tests;
            return true;
        }
        stack.push_back({MOD_FUN_POST::SPLIT_DOMAIN(box, n), 1});
    }
    loc.box_tests += std::min(tests, kMaxBoxTests);
    return false;
}

/// Jacobian of the position map of the current section at natural point xi
/// (column j: the derivative by natural coordinate j), by central differences
/// of step 1e-4: exact for the quadratic maps, within 1e-8 of the cubic ones.
MOD_MATH::Mat3 map_jacobian(int32_t section_type, int32_t element_type, const double (&xi)[3]) {
    constexpr double kStep = 1e-4;
    auto at = [&](const double(&z)[3]) { return POINT_POSITION(section_type, element_type, z[0], z[1], z[2]); };
    MOD_MATH::Mat3 J;
    for (int j = 0; j < 3; ++j) {
        double a[3] = {xi[0], xi[1], xi[2]}, b[3] = {xi[0], xi[1], xi[2]};
        a[j] += kStep;
        b[j] -= kStep;
        const Vec3 xa = at(a), xb = at(b);
        for (int i = 1; i <= 3; ++i) J(i, j + 1) = (xa(i) - xb(i)) / (2.0 * kStep);
    }
    return J;
}

/// Natural coordinates of Q in the current section by Newton's method on the
/// position map (central-difference Jacobian; the maps are polynomials of
/// degree 3 at most). False when the iteration does not settle on a point of
/// the reference cube whose image is Q.
bool invert_map(int32_t section_type, int32_t element_type, const Vec3& Q, double (&xi)[3]) {
    constexpr int kIterations = 60;
    auto at = [&](const double(&z)[3]) { return POINT_POSITION(section_type, element_type, z[0], z[1], z[2]); };
    xi[0] = xi[1] = xi[2] = 0.0;
    MOD_MATH::Mat3 J;
    for (int it = 0; it < kIterations; ++it) {
        const Vec3 x = at(xi);
        J = map_jacobian(section_type, element_type, xi);
        const double det = MOD_MATH::DET3X3(J);
        if (!std::isfinite(det) || det == 0.0) return false;
        double step[3];
        for (int j = 0; j < 3; ++j) {
            // Cramer's rule: column j replaced by the residual.
            MOD_MATH::Mat3 Jr = J;
            for (int i = 1; i <= 3; ++i) Jr(i, j + 1) = x(i) - Q(i);
            step[j] = MOD_MATH::DET3X3(Jr) / det;
        }
        double change = 0.0;
        for (int j = 0; j < 3; ++j) {
            if (!std::isfinite(step[j])) return false;
            xi[j] = std::clamp(xi[j] - step[j], -2.0, 2.0);
            change = std::max(change, std::fabs(step[j]));
        }
        if (change <= 4.0 * std::numeric_limits<double>::epsilon()) break;
    }
    for (double& z : xi) {
        if (!(std::fabs(z) <= 1.0 + 1e-9)) return false;
        z = std::clamp(z, -1.0, 1.0);
    }
    // The image is resolved to the round-off of the coordinates and to what a
    // last-place change of the natural coordinates moves it by.
    const Vec3 x = at(xi);
    double miss = 0.0, scale = 0.0;
    for (int i = 1; i <= 3; ++i) {
        miss = std::max(miss, std::fabs(x(i) - Q(i)));
        scale = std::max(
            {scale, std::fabs(x(i)), std::fabs(Q(i)), std::fabs(J(i, 1)), std::fabs(J(i, 2)), std::fabs(J(i, 3))});
    }
    return miss <= std::max(kStopDistance, 1024.0 * std::numeric_limits<double>::epsilon() * scale);
}

/// The boxes of the section cut down towards the natural point xi: at every
/// level the first of the 27 sub-boxes whose natural bounds hold xi, down to
/// the stop distance or the resolution of the coordinates. The fallback of a
/// box search that the round-off of thin or far-flung boxes defeated.
void descend_to(int32_t section_type, int32_t element_type, const Vec3& Q, const double (&xi)[3], POINT_LOCATION& loc) {
    const int32_t n = PP::POST_SPLIT_CUR(1);
    MOD_FUN_POST::BOX box = reference_cube();
    for (int level = 1; level <= kMaxLevels; ++level) {
        const Array3<double> boxes = MOD_FUN_POST::SPLIT_DOMAIN(box, n);
        long k = 1;
        for (; k < boxes.size(3); ++k) {
            bool holds = true;
            for (int j = 1; j <= 3; ++j) holds = holds && xi[j - 1] >= boxes(1, j, k) && xi[j - 1] <= boxes(8, j, k);
            if (holds) break;
        }
        for (int c = 1; c <= 8; ++c)
            for (int j = 1; j <= 3; ++j) box(c, j) = boxes(c, j, k);
        ++loc.box_tests;
        double nat[3], size = 0.0, scale = 0.0;
        for (int j = 0; j < 3; ++j) nat[j] = 0.5 * (box(1, j + 1) + box(8, j + 1));
        const Vec3 c = POINT_POSITION(section_type, element_type, nat[0], nat[1], nat[2]);
        for (int v = 1; v <= 8; ++v) {
            const Vec3 x = POINT_POSITION(section_type, element_type, box(v, 1), box(v, 2), box(v, 3));
            for (int i = 1; i <= 3; ++i) {
                size = std::max(size, std::fabs(x(i) - c(i)));
                scale = std::max(scale, std::fabs(x(i)));
            }
        }
        Vec3 d;
        for (int i = 1; i <= 3; ++i) {
            d(i) = Q(i) - c(i);
            scale = std::max(scale, std::fabs(Q(i)));
            loc.centre[0][i - 1] = nat[i - 1];
            loc.centre[1][i - 1] = c(i);
        }
        if (MOD_MATH::NORM(d) <= kStopDistance ||
            size <= kResolutionUlps * std::numeric_limits<double>::epsilon() * scale)
            return;
    }
}

/// The point of the current section nearest to Q: the natural coordinates xi
/// in the reference cube whose image lies closest to Q, and that distance.
/// From the nearest of 27 points of the cube, Gauss-Newton steps on the
/// squared distance move the coordinates that no face of the cube holds (a
/// coordinate stays on a face while the distance would fall by leaving the
/// cube), each step clipped to the cube and halved until the distance does
/// not grow. False when the normal equations of the
/// free coordinates are singular (a collapsed section) or a value is not a
/// number.
bool nearest_point(int32_t section_type, int32_t element_type, const Vec3& Q, double (&xi)[3], double& distance) {
    constexpr int kIterations = 60;
    constexpr int kHalvings = 40;
    auto gap2 = [&](const double(&z)[3]) {
        const Vec3 x = POINT_POSITION(section_type, element_type, z[0], z[1], z[2]);
        double d2 = 0.0;
        for (int i = 1; i <= 3; ++i) d2 += (x(i) - Q(i)) * (x(i) - Q(i));
        return d2;
    };
    // The start: the nearest of the corners, edge and face centres and the
    // centre of the cube (a curved section may have a second, farther local
    // least distance; the grid starts the steps next to the nearest one).
    xi[0] = xi[1] = xi[2] = 0.0;
    double f = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 27; ++k) {
        const double z[3] = {static_cast<double>(k / 9 - 1), static_cast<double>((k / 3) % 3 - 1),
                             static_cast<double>(k % 3 - 1)};
        const double fz = gap2(z);
        if (fz < f) {
            f = fz;
            std::copy(z, z + 3, xi);
        }
    }
    for (int it = 0; it < kIterations && std::isfinite(f) && f > 0.0; ++it) {
        const Vec3 x = POINT_POSITION(section_type, element_type, xi[0], xi[1], xi[2]);
        const MOD_MATH::Mat3 J = map_jacobian(section_type, element_type, xi);
        // Normal equations J^T J d = -J^T r of the residual r = x - Q.
        double A[3][3], g[3];
        for (int a = 0; a < 3; ++a) {
            g[a] = 0.0;
            for (int i = 1; i <= 3; ++i) g[a] += J(i, a + 1) * (x(i) - Q(i));
            for (int b = 0; b < 3; ++b) {
                A[a][b] = 0.0;
                for (int i = 1; i <= 3; ++i) A[a][b] += J(i, a + 1) * J(i, b + 1);
            }
        }
        // A coordinate on a face whose descent leads out of the cube is held.
        int free[3], nf = 0;
        for (int a = 0; a < 3; ++a)
            if (!((xi[a] >= 1.0 && g[a] < 0.0) || (xi[a] <= -1.0 && g[a] > 0.0))) free[nf++] = a;
        if (nf == 0) break;
        // Gaussian elimination on the free coordinates: A is symmetric and
        // positive semi-definite, so it needs no pivoting; a pivot near zero
        // is a direction in which the section has collapsed.
        double M[3][4];
        for (int r = 0; r < nf; ++r) {
            for (int c = 0; c < nf; ++c) M[r][c] = A[free[r]][free[c]];
            M[r][nf] = -g[free[r]];
        }
        double largest = 0.0;
        for (int r = 0; r < nf; ++r) largest = std::max(largest, M[r][r]);
        for (int k = 0; k < nf; ++k) {
            if (!(M[k][k] > 1e-14 * largest)) return false;
            for (int r = k + 1; r < nf; ++r) {
                const double m = M[r][k] / M[k][k];
                for (int c = k; c <= nf; ++c) M[r][c] -= m * M[k][c];
            }
        }
        double step[3] = {0.0, 0.0, 0.0};
        for (int k = nf - 1; k >= 0; --k) {
            double v = M[k][nf];
            for (int c = k + 1; c < nf; ++c) v -= M[k][c] * step[free[c]];
            step[free[k]] = v / M[k][k];
        }
        double trial[3], f_trial = f, change = 0.0;
        bool lower = false;
        for (int h = 0; h < kHalvings && !lower; ++h) {
            change = 0.0;
            for (int a = 0; a < 3; ++a) {
                if (!std::isfinite(step[a])) return false;
                trial[a] = std::clamp(xi[a] + step[a], -1.0, 1.0);
                change = std::max(change, std::fabs(trial[a] - xi[a]));
                step[a] *= 0.5;
            }
            f_trial = gap2(trial);
            lower = f_trial <= f;
        }
        if (!lower) break;
        std::copy(trial, trial + 3, xi);
        f = f_trial;
        if (change <= 4.0 * std::numeric_limits<double>::epsilon()) break;
    }
    if (!std::isfinite(f)) return false;
    distance = std::sqrt(f);
    return true;
}

// ---------------------------------------------------------------------------
// Spatial index of the element sections
// ---------------------------------------------------------------------------

/// Bernstein coefficients on [-1, 1] of the polynomial of degree p that takes
/// the values f at the p + 1 equally spaced points -1 ... 1: the curve lies in
/// the hull of its coefficients.
void to_bernstein(int p, const double* f, double* b) {
    switch (p) {
    case 2:
        b[0] = f[0];
        b[1] = 2.0 * f[1] - 0.5 * (f[0] + f[2]);
        b[2] = f[2];
        return;
    case 3:
        b[0] = f[0];
        b[1] = (-5.0 * f[0] + 18.0 * f[1] - 9.0 * f[2] + 2.0 * f[3]) / 6.0;
        b[2] = (2.0 * f[0] - 9.0 * f[1] + 18.0 * f[2] - 5.0 * f[3]) / 6.0;
        b[3] = f[3];
        return;
    default:
        for (int i = 0; i <= p; ++i) b[i] = f[i];
    }
}

/// Box around the image of a map of `dims` natural coordinates of degree `p`:
/// the map is sampled on the tensor grid of p + 1 points per direction, turned
/// into Bernstein form direction by direction, and the box spans the
/// coefficients (the image lies in their convex hull).
template <class Map>
AxisBox hull_box(int dims, int p, Map&& map) {
    const int m = p + 1;
    int count = 1;
    for (int d = 0; d < dims; ++d) count *= m;
    // Samples, first natural coordinate slowest.
    std::vector<double> c(static_cast<std::size_t>(count) * 3);
    for (int s = 0; s < count; ++s) {
        double t[3] = {0.0, 0.0, 0.0};
        int r = s;
        for (int d = dims - 1; d >= 0; --d) {
            t[d] = p == 0 ? 0.0 : -1.0 + 2.0 * (r % m) / p;
            r /= m;
        }
        const Vec3 x = map(t[0], t[1], t[2]);
        for (int j = 0; j < 3; ++j) c[static_cast<std::size_t>(3 * s + j)] = x(j + 1);
    }
    // Bernstein form along each direction in turn.
    int stride = 1;
    for (int d = dims - 1; d >= 0; --d, stride *= m)
        for (int s = 0; s < count; ++s) {
            if ((s / stride) % m != 0) continue;
            for (int j = 0; j < 3; ++j) {
                double f[4], b[4];
                for (int i = 0; i < m; ++i) f[i] = c[static_cast<std::size_t>(3 * (s + i * stride) + j)];
                to_bernstein(p, f, b);
                for (int i = 0; i < m; ++i) c[static_cast<std::size_t>(3 * (s + i * stride) + j)] = b[i];
            }
        }
    AxisBox box{};
    for (int j = 0; j < 3; ++j) {
        box.lo[j] = std::numeric_limits<double>::infinity();
        box.hi[j] = -std::numeric_limits<double>::infinity();
    }
    for (int s = 0; s < count; ++s)
        for (int j = 0; j < 3; ++j) {
            const double v = c[static_cast<std::size_t>(3 * s + j)];
            if (std::isnan(v)) box.lo[j] = box.hi[j] = std::numeric_limits<double>::quiet_NaN();
            box.lo[j] = std::min(box.lo[j], v);
            box.hi[j] = std::max(box.hi[j], v);
        }
    return box;
}

/// Box around section ISE of element IE, coordinates loaded: the element map
/// plus the section map (their boxes add), widened by what the inside test
/// may accept beyond the element.
AxisBox section_box(int32_t section_type, int32_t element_type) {
    const MOD_FUN_POST::XYZ_TABLE& E = MOD_DATA::XYZ_ELE;
    const MOD_FUN_POST::XYZ_TABLE& S = MOD_DATA::XYZ_ELE_S;
    AxisBox a{}, b{};
    switch (element_family_number(element_type)) {
    case 1:
        a = hull_box(1, tensor_degree(element_type),
                     [&](double u, double, double) { return MOD_FUN_POST::XYZ_1D(element_type, u, E); });
        b = hull_box(2, tensor_degree(section_type),
                     [&](double u, double v, double) { return MOD_FUN_POST::XYZ_2D(section_type, u, v, S); });
        break;
    case 2:
        a = hull_box(2, tensor_degree(element_type),
                     [&](double u, double v, double) { return MOD_FUN_POST::XYZ_2D(element_type, u, v, E); });
        b = hull_box(1, tensor_degree(section_type),
                     [&](double u, double, double) { return MOD_FUN_POST::XYZ_1D(section_type, u, S); });
        break;
    case 3:
        a = hull_box(3, tensor_degree(element_type),
                     [&](double u, double v, double w) { return MOD_FUN_POST::XYZ_3D(element_type, u, v, w, E); });
        break;
    default: return AxisBox{{1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}}; // no family: holds nothing
    }
    double diag = 0.0, scale = 0.0;
    for (int j = 0; j < 3; ++j) {
        a.lo[j] += b.lo[j];
        a.hi[j] += b.hi[j];
        diag = std::max(diag, a.hi[j] - a.lo[j]);
        scale = std::max({scale, std::fabs(a.lo[j]), std::fabs(a.hi[j])});
    }
    const double widen = 1e-6 * diag + 1e-7 + 1024.0 * std::numeric_limits<double>::epsilon() * scale;
    for (int j = 0; j < 3; ++j) {
        a.lo[j] -= widen;
        a.hi[j] += widen;
    }
    return a;
}

/// The index: one box per (element, section), in element then section order.
struct SectionIndex {
    BoxTree tree;
    std::vector<std::pair<int32_t, int32_t>> entries; // element, section
};

std::optional<SectionIndex> g_index;
bool g_index_kept = false;

const SectionIndex& section_index() {
    // Outside a post-processing pass the model may change between two calls.
    if (!g_index_kept) g_index.reset();
    if (g_index) return *g_index;
    SectionIndex& x = g_index.emplace();
    std::vector<AxisBox> boxes;
    for (int32_t e = 1; e <= MOD_DATA::N_ELEM; ++e) {
        MOD_DATA::IE = e;
        const int32_t element_type = MOD_DATA::CONNECTIVITY(e, 1);
        LOAD_POINT_ELEMENT(true);
        const int32_t n_sec = MOD_DATA::ELEM_INFO(e).N_ELEM_SEC;
        for (int32_t s = 1; s <= n_sec; ++s) {
            MOD_DATA::ISE = s;
            LOAD_POINT_SECTION(true);
            boxes.push_back(section_box(MOD_DATA::ELEM_INFO(e).NODE(1).S_ELEM(s).SEC_TYPE, element_type));
            x.entries.emplace_back(e, s);
        }
    }
    x.tree.build(std::move(boxes));
    return x;
}

} // namespace

void LOAD_POINT_ELEMENT(bool global) {
    const auto& el = MOD_DATA::ELEM_INFO(MOD_DATA::IE);
    for (int k = 1; k <= std::min(el.N_NODES_ELE, 27); ++k)
        for (int c = 1; c <= 3; ++c) MOD_DATA::XYZ_ELE(k, c) = global ? el.NODE(k).XYZ_GLB(c) : el.NODE(k).XYZ_LOC(c);
}

void LOAD_POINT_SECTION(bool global) {
    const auto& n1 = MOD_DATA::ELEM_INFO(MOD_DATA::IE).NODE(1);
    const auto& se = n1.S_ELEM(MOD_DATA::ISE);
    if (!n1.S_NODE.allocated()) return; // solids have no section nodes to place
    for (int k = 1; k <= std::min(se.SEC_NODES, 27); ++k) {
        const auto& sn = n1.S_NODE(se.CONNECTIVITY(k));
        for (int c = 1; c <= 3; ++c) MOD_DATA::XYZ_ELE_S(k, c) = global ? sn.XYZ_REL(c) : sn.XYZ_LOC(c);
    }
}

void KEEP_POINT_INDEX(bool keep) {
    g_index_kept = keep;
    g_index.reset();
}

Vec3 POINT_POSITION(int32_t section_type, int32_t element_type, double xi, double eta, double zeta) {
    Vec3 r;
    switch (element_family_number(element_type)) {
    case 1: {
        const Vec3 a = MOD_FUN_POST::XYZ_2D(section_type, xi, zeta, MOD_DATA::XYZ_ELE_S);
        const Vec3 b = MOD_FUN_POST::XYZ_1D(element_type, eta, MOD_DATA::XYZ_ELE);
        for (int c = 1; c <= 3; ++c) r(c) = a(c) + b(c);
        break;
    }
    case 2: {
        const Vec3 a = MOD_FUN_POST::XYZ_2D(element_type, xi, eta, MOD_DATA::XYZ_ELE);
        const Vec3 b = MOD_FUN_POST::XYZ_1D(section_type, zeta, MOD_DATA::XYZ_ELE_S);
        for (int c = 1; c <= 3; ++c) r(c) = a(c) + b(c);
        break;
    }
    case 3: r = MOD_FUN_POST::XYZ_3D(element_type, xi, eta, zeta, MOD_DATA::XYZ_ELE); break;
    default: break;
    }
    return r;
}

void NODE_CHECK(int32_t section_type, int32_t element_type, const MOD_FUN_POST::BOX& box, const Vec3& point,
                bool& inside, double& distance, double (&centre)[2][3]) {
    const BoxTest t = test_box(section_type, element_type, box, point);
    distance = t.distance;
    if (!t.inside) return;
    inside = true;
    std::copy(&t.centre[0][0], &t.centre[0][0] + 6, &centre[0][0]);
}

POINT_LOCATION LOCATE_POINT(const Vec3& Q) {
    using MOD_DATA::IE;
    using MOD_DATA::ISE;
    POINT_LOCATION loc;
    PP::POST_SPLIT_CUR(1) = 3;
    const SectionIndex& index = section_index();
    const double q[3] = {Q(1), Q(2), Q(3)};
    std::vector<int32_t> candidates;
    index.tree.find(q, candidates);
    int32_t loaded = 0;
    // Makes candidate c the current element and section, coordinates loaded.
    auto enter = [&](int32_t c) {
        const auto [e, s] = index.entries[static_cast<std::size_t>(c)];
        PP::IE_P = e;
        IE = e;
        if (loaded != e) LOAD_POINT_ELEMENT(true);
        loaded = e;
        PP::ISEC_P = s;
        ISE = s;
        LOAD_POINT_SECTION(true);
        loc.element_type = MOD_DATA::CONNECTIVITY(e, 1);
        loc.section_type = MOD_DATA::ELEM_INFO(e).NODE(1).S_ELEM(s).SEC_TYPE;
        ++loc.sections_searched;
    };
    for (const int32_t c : candidates) {
        enter(c);
        double xi[3];
        bool found = search_section(loc.section_type, loc.element_type, Q, loc);
        if (!found && invert_map(loc.section_type, loc.element_type, Q, xi)) {
            descend_to(loc.section_type, loc.element_type, Q, xi, loc);
            found = true;
        }
        if (found) {
            loc.found = true;
            return loc;
        }
    }
    // In no section: a point closer than the node tolerance to one (its
    // coordinates written to fewer digits than the nodes', a node on the
    // outer edge of a section) is placed at the nearest point of the first
    // such section in element and section order, as a load or a support
    // takes the first node within that tolerance.
    index.tree.find(q, candidates, BC_NODE_TOLERANCE);
    for (const int32_t c : candidates) {
        enter(c);
        double xi[3], distance = 0.0;
        if (!nearest_point(loc.section_type, loc.element_type, Q, xi, distance) || !(distance < BC_NODE_TOLERANCE))
            continue;
        const Vec3 x = POINT_POSITION(loc.section_type, loc.element_type, xi[0], xi[1], xi[2]);
        for (int j = 0; j < 3; ++j) {
            loc.centre[0][j] = xi[j];
            loc.centre[1][j] = x(j + 1);
        }
        loc.found = true;
        return loc;
    }
    loc.section_type = loc.element_type = 0;
    // Not located: the loop positions stand as after a search of every
    // section of every element.
    const int32_t n_elem = std::max(MOD_DATA::N_ELEM, 0);
    IE = n_elem;
    ISE = n_elem > 0 ? MOD_DATA::ELEM_INFO(n_elem).N_ELEM_SEC : 0;
    PP::IE_P = n_elem + 1;
    PP::ISEC_P = ISE + 1;
    return loc;
}

} // namespace zuno
