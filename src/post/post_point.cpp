// Probe points: the box-subdivision search of the element and section that
// hold a requested point, and the evaluation of its values into PP_VALUES.
#include "post/post_point.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/mod_2d_le.hpp"
#include "mod/mod_data.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_math.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/post_point_search.hpp"
#include "post/postprocessing.hpp"
#include "struct/material.hpp"
#include "support/format.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

namespace PP = MOD_POSTPROCESSING;
using MOD_MATH::Vec3;
using MOD_MATH::Voigt6;

/// The search stops when the centre of the box holding the point lies this
/// close to it (global length units).
constexpr double kStopDistance = 1e-8;
/// Refinement levels after which the box has shrunk below the resolution of
/// any coordinate (3^-40 of the element): the last centre is taken.
constexpr int kMaxLevels = 40;

int family_of(int32_t type) {
    if (type >= 101 && type <= 103) return 1;
    if (type >= 201 && type <= 205) return 2;
    if (type >= 301 && type <= 306) return 3;
    return 0;
}

/// XYZ_ELE := global node coordinates of element IE.
void load_element_global() {
    const auto& el = MOD_DATA::ELEM_INFO(MOD_DATA::IE);
    for (int k = 1; k <= std::min(el.N_NODES_ELE, 27); ++k)
        for (int c = 1; c <= 3; ++c) MOD_DATA::XYZ_ELE(k, c) = el.NODE(k).XYZ_GLB(c);
}
/// XYZ_ELE := element-frame node coordinates of element IE.
void load_element_frame() {
    const auto& el = MOD_DATA::ELEM_INFO(MOD_DATA::IE);
    for (int k = 1; k <= std::min(el.N_NODES_ELE, 27); ++k)
        for (int c = 1; c <= 3; ++c) MOD_DATA::XYZ_ELE(k, c) = el.NODE(k).XYZ_LOC(c);
}
/// XYZ_ELE_S := section nodes of section ISE of node 1: offsets in global
/// axes (global = true) or element-frame coordinates.
void load_section(bool global) {
    const auto& n1 = MOD_DATA::ELEM_INFO(MOD_DATA::IE).NODE(1);
    const auto& se = n1.S_ELEM(MOD_DATA::ISE);
    if (!n1.S_NODE.allocated()) return; // solids have no section nodes to place
    for (int k = 1; k <= std::min(se.SEC_NODES, 27); ++k) {
        const auto& sn = n1.S_NODE(se.CONNECTIVITY(k));
        for (int c = 1; c <= 3; ++c) MOD_DATA::XYZ_ELE_S(k, c) = global ? sn.XYZ_REL(c) : sn.XYZ_LOC(c);
    }
}

/// Temperature of the prescribed thermal load at the point: beams at its
/// section coordinates in the element frame, solids at its global position.
double load_temperature_at(int family, double xi, double zeta, const Vec3& global) {
    if (family == 1) {
        const auto& n1 = MOD_DATA::ELEM_INFO(MOD_DATA::IE).NODE(1);
        const auto& se = n1.S_ELEM(MOD_DATA::ISE);
        const MOD_2D_LE::V16 N = MOD_2D_LE::TWO_LAG_0(se.SEC_TYPE, xi, zeta);
        double x = 0.0, z = 0.0;
        for (int k = 1; k <= std::min(se.SEC_NODES, 16); ++k) {
            const auto& sn = n1.S_NODE(se.CONNECTIVITY(k));
            x += N(k) * sn.XYZ_LOC(1);
            z += N(k) * sn.XYZ_LOC(3);
        }
        return MOD_FUN_POST::LOAD_TEMPERATURE(1, x, z);
    }
    if (family == 3) return MOD_FUN_POST::LOAD_TEMPERATURE(3, global(1), global(3));
    return 0.0;
}

} // namespace

Vec3 POINT_POSITION(int32_t section_type, int32_t element_type, double xi, double eta, double zeta) {
    Vec3 r;
    switch (family_of(element_type)) {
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
    if (family_of(element_type) != 0)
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
    double size = 0.0, scale = 0.0;
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 3; ++j) {
            size = std::max(size, std::fabs(VR[k][j] - VR[8][j]));
            scale = std::max(scale, std::fabs(VR[k][j]));
        }
    scale = std::max(scale, std::max({std::fabs(point(1)), std::fabs(point(2)), std::fabs(point(3))}));
    double tol = 1e-9 * size + 64.0 * std::numeric_limits<double>::epsilon() * scale;
    // A curved or warped face bulges out of the plane of its three corners:
    // the fourth corner and the mapped face centre measure by how much.
    static constexpr int kFourth[6] = {6, 8, 4, 2, 4, 1};
    static constexpr int kFaceDir[6][2] = {{1, -1}, {0, 1}, {1, 1}, {0, -1}, {2, 1}, {2, -1}};
    double warp = 0.0;
    if (family_of(element_type) != 0)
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
    distance = MOD_MATH::NORM(dq);
    if (m >= 0.0) {
        inside = true;
        for (int j = 0; j < 3; ++j) {
            centre[0][j] = VN[8][j];
            centre[1][j] = VR[8][j];
        }
    }
}

POINT_LOCATION LOCATE_POINT(const Vec3& Q) {
    using MOD_DATA::IE;
    using MOD_DATA::ISE;
    POINT_LOCATION loc;
    PP::POST_SPLIT_CUR(1) = 3;
    MOD_FUN_POST::BOX cube;
    for (int k = 1; k <= 8; ++k) {
        const int i1 = (k - 1) / 4, i2 = ((k - 1) / 2) % 2, i3 = (k - 1) % 2;
        cube(k, 1) = i1 ? 1.0 : -1.0;
        cube(k, 2) = i2 ? 1.0 : -1.0;
        cube(k, 3) = i3 ? 1.0 : -1.0;
    }
    const int32_t n_elem = MOD_DATA::N_ELEM;
    for (PP::IE_P = 1; PP::IE_P <= n_elem; ++PP::IE_P) {
        IE = PP::IE_P;
        const int32_t element_type = MOD_DATA::CONNECTIVITY(IE, 1);
        load_element_global();
        const int32_t n_sec = MOD_DATA::ELEM_INFO(IE).N_ELEM_SEC;
        for (PP::ISEC_P = 1; PP::ISEC_P <= n_sec; ++PP::ISEC_P) {
            ISE = PP::ISEC_P;
            const int32_t section_type = MOD_DATA::ELEM_INFO(IE).NODE(1).S_ELEM(ISE).SEC_TYPE;
            load_section(true);
            // Every section starts again from the 27 boxes of the whole
            // cube. A box that holds the point (within the round-off and
            // bulge allowance) is cut further; when none of its sub-boxes
            // holds it the search goes on with the boxes after it.
            const int n = PP::POST_SPLIT_CUR(1);
            struct Level {
                Array3<double> boxes;
                long next;
            };
            std::vector<Level> stack;
            stack.push_back({MOD_FUN_POST::SPLIT_DOMAIN(cube, n), 1});
            while (!stack.empty()) {
                Level& lv = stack.back();
                if (lv.next > lv.boxes.size(3)) {
                    stack.pop_back();
                    continue;
                }
                const long k = lv.next++;
                MOD_FUN_POST::BOX box;
                for (int c = 1; c <= 8; ++c)
                    for (int j = 1; j <= 3; ++j) box(c, j) = lv.boxes(c, j, k);
                bool found = false;
                double distance = 1.0;
                double centre[2][3];
                NODE_CHECK(section_type, element_type, box, Q, found, distance, centre);
                if (!found) continue;
                std::copy(&centre[0][0], &centre[0][0] + 6, &loc.centre[0][0]);
                if (distance <= kStopDistance || static_cast<int>(stack.size()) >= kMaxLevels) {
                    loc.found = true;
                    loc.section_type = section_type;
                    loc.element_type = element_type;
                    return loc;
                }
                stack.push_back({MOD_FUN_POST::SPLIT_DOMAIN(box, n), 1});
            }
        }
    }
    return loc;
}

void POST_POINT() {
    using MOD_DATA::IE;
    using MOD_DATA::ISE;
    TRACE("POST_STATIC", "postprocessing", false);
    const int32_t i = PP::I_POST_3D;
    const double number = MOD_DATA::POST_POINTS(i, 1);
    const long p = static_cast<long>(number);
    if (p < 1 || p > MOD_DATA::N_POST_POINTS)
        stop_with_message("POSTPROCESSING.dat: PROBE POINT " + std::to_string(i) + " HAS THE NUMBER " +
                          std::to_string(p) + ", OUTSIDE 1 TO " + std::to_string(MOD_DATA::N_POST_POINTS));
    Vec3 Q;
    for (int c = 1; c <= 3; ++c) Q(c) = MOD_DATA::POST_POINTS(i, c + 1);

    POINT_LOCATION loc = LOCATE_POINT(Q);

    auto& row = PP::PP_VALUES;
    for (int c = 1; c <= 45; ++c) row(p, c) = 0.0;
    row(p, 1) = number;
    for (int c = 1; c <= 3; ++c) row(p, 4 + c) = Q(c);

    if (!loc.found) {
        const std::string text = pad_right("PROBLEM WITH POSTPROCESSING POINT", 37) + fmt::I(i, 3);
        WRITEFILE(kUnitWarning, text, 1, 1);
        if (console::pending()) console::end_pending_or_blank();
        console::line();
        console::line(fmt::list({"        --> ERROR POST POINT: ", i}));
        row(p, 9) = IE;
        row(p, 10) = ISE;
        return;
    }
    evaluate_point(loc, p);
}

void evaluate_point(const POINT_LOCATION& loc, long p) {
    using MOD_DATA::IE;
    using MOD_DATA::ISE;
    const int32_t ts = loc.section_type, te = loc.element_type;
    const int family = family_of(te);
    const double xi = loc.centre[0][0], eta = loc.centre[0][1], zeta = loc.centre[0][2];
    Vec3 global;
    for (int c = 1; c <= 3; ++c) global(c) = loc.centre[1][c - 1];

    Vec3 u;
    Voigt6 eps, sig;
    double T = 0.0, V = 0.0, H = 0.0;
    // The beam displacement reads the section nodes in the element frame,
    // as the result meshes do; plates and solids keep the search set.
    if (family == 1) {
        load_section(false);
        u = MOD_FUN_POST::DISP_1D(ts, te, xi, eta, zeta);
    } else if (family == 2) {
        u = MOD_FUN_POST::DISP_2D(ts, te, xi, eta, zeta);
    } else if (family == 3) {
        u = MOD_FUN_POST::DISP_3D(ts, te, xi, eta, zeta);
    }
    load_element_frame();
    load_section(false);
    MOD_DATA::ILAM = MOD_DATA::ELEM_INFO(IE).NODE(1).S_ELEM(ISE).SEC_LAM;

    Voigt6 eps_g, sig_g;
    if (family != 0) {
        const int32_t saved = MOD_DATA::I;
        MOD_DATA::I = 1;
        try {
            if (family == 3)
                SELECT_MATERIAL_POST();
            else
                SELECT_MATERIAL();
        } catch (...) {
            MOD_DATA::I = saved;
            throw;
        }
        MOD_DATA::I = saved;
        eps = family == 1   ? MOD_FUN_POST::EPS_1D(ts, te, xi, eta, zeta)
              : family == 2 ? MOD_FUN_POST::EPS_2D(ts, te, xi, eta, zeta)
                            : MOD_FUN_POST::EPS_3D(ts, te, xi, eta, zeta);
        eps_g = MOD_FUN_POST::STRAIN_TO_GLB(eps);
        for (int r = 1; r <= 6; ++r) {
            double s = 0.0;
            for (int c = 1; c <= 6; ++c) s += MOD_DATA::C_SEL(r, c) * eps(c);
            sig(r) = s;
        }
        const auto& mf = MOD_DATA::MF_SEL;
        if (family == 1) {
            switch (MOD_MANAGEMENT::ANALYSIS_TYPE) {
            case 111: T = MOD_FUN_POST::TEMP_1D(ts, te, xi, eta, zeta); break;
            case 121: case 124: case 126: case 127:
                if (MOD_FUN_POST::SECTION_ELECTRIC_FLAG(IE, ISE)) {
                    V = MOD_FUN_POST::VOLT_1D(ts, te, xi, eta, zeta);
                    const Vec3 E = MOD_FUN_POST::ELECTRIC_1D(ts, te, xi, eta, zeta);
                    for (int c = 1; c <= 6; ++c)
                        for (int k = 1; k <= 3; ++k) sig(c) += mf.Z_EXP(k, c) * E(k);
                }
                break;
            case 131:
                T = MOD_FUN_POST::TEMP_1D(ts, te, xi, eta, zeta);
                V = MOD_FUN_POST::VOLT_1D(ts, te, xi, eta, zeta);
                break;
            case 161: H = MOD_FUN_POST::HYGRO_1D(ts, te, xi, eta, zeta); break;
            case 171:
                T = MOD_FUN_POST::TEMP_1D(ts, te, xi, eta, zeta);
                H = MOD_FUN_POST::HYGRO_1D(ts, te, xi, eta, zeta);
                break;
            default: break;
            }
            for (int c = 1; c <= 6; ++c) sig(c) = sig(c) - mf.C_T_EXP(c) * T - mf.C_H_EXP(c) * H;
        }
        if (MOD_MANAGEMENT::ANALYSIS_TYPE == 199 && family != 2) {
            // The prescribed temperature at the point carries no stress.
            const double T0 = load_temperature_at(family, xi, zeta, global);
            for (int c = 1; c <= 6; ++c) sig(c) -= mf.C_T_EXP(c) * T0;
        }
        sig_g = MOD_FUN_POST::STRESS_TO_GLB(sig);
    }

    auto& row = PP::PP_VALUES;
    for (int c = 1; c <= 3; ++c) {
        row(p, 1 + c) = global(c);
        row(p, 10 + c) = u(c);
    }
    row(p, 8) = MOD_DATA::ILAM;
    row(p, 9) = IE;
    row(p, 10) = ISE;
    for (int c = 1; c <= 6; ++c) {
        row(p, 13 + c) = eps(c);
        row(p, 19 + c) = eps_g(c);
        row(p, 25 + c) = sig(c);
        row(p, 31 + c) = sig_g(c);
    }
    row(p, 38) = T;
    row(p, 39) = V;
    row(p, 40) = H;
}

} // namespace zuno
