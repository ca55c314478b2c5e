// The choice of the constitutive matrix and multi-field record at a point.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string>

#include "integ/integration.hpp"
#include "iofile/report_files.hpp"
#include "mod/element_types.hpp"
#include "mod/mod_2d_le.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"
#include "mod/mod_management.hpp"
#include "mod/temperature_profile.hpp"
#include "struct/material.hpp"
#include "support/stop.hpp"

namespace zuno {

namespace {

/// Lamina of section element ISE of node I of element IE, checked against N_LAM.
int current_lamina() {
    using namespace MOD_DATA;
    const int lam = ELEM_INFO(IE).NODE(I).S_ELEM(ISE).SEC_LAM;
    if (lam < 1 || lam > N_LAM || lam > C_GLB.ubound(1)) {
        const std::string what = "element " + std::to_string(IE) + ", node " + std::to_string(I) +
                                 ", section element " + std::to_string(ISE) + ": lamina " + std::to_string(lam) +
                                 " outside 1.." + std::to_string(N_LAM);
        MOD_MANAGEMENT::IOS = 1;
        CHECK("matrix_calc", "SELECT_MATERIAL", "EVALUATION", what);
        stop_run(what);
    }
    return lam;
}

void copy_selection(const Array3<double>& V) {
    using namespace MOD_DATA;
    // The 6 x 6 block of the lamina: its corners checked, its entries read
    // by their strides (the block is called for at every node of every
    // element of a build).
    const double* from = &V(ILAM, 1, 1);
    static_cast<void>(V(ILAM, 6, 6));
    const std::ptrdiff_t sp = &V(ILAM, 2, 1) - from, sq = &V(ILAM, 1, 2) - from;
    double* to = &C_SEL(1, 1);
    static_cast<void>(C_SEL(6, 6));
    const std::ptrdiff_t tp = &C_SEL(2, 1) - to, tq = &C_SEL(1, 2) - to;
    for (int q = 0; q < 6; ++q)
        for (int p = 0; p < 6; ++p) to[p * tp + q * tq] = from[p * sp + q * sq];
    MF_SEL = LAM_MF(ILAM);
}

/// The thermal and moisture stress coefficients of a condensed or
/// shear-stiffened law: C_SEL times the expansions, as the lamina's own are
/// its full stiffness times them, so that a free body expands stress-free
/// under the law its element takes (a first-order Taylor bar by alpha dT along
/// its axis and across its section) and a restrained bar carries -E alpha dT.
/// The Voigt rows in `tied` (1-based) are strains that a classical model ties
/// down by its kinematics: their stress is zero by the model's hypothesis, and
/// so are their coefficients.
void condense_expansion_stresses(std::initializer_list<int> tied) {
    using namespace MOD_DATA;
    for (int k = 1; k <= 6; ++k) {
        double st = 0.0, sh = 0.0;
        for (int m = 1; m <= 6; ++m) {
            st = st + C_SEL(k, m) * MF_SEL.T_EXP(m);
            sh = sh + C_SEL(k, m) * MF_SEL.H_EXP(m);
        }
        MF_SEL.C_T_EXP(k) = st;
        MF_SEL.C_H_EXP(k) = sh;
    }
    for (int k : tied) MF_SEL.C_T_EXP(k) = MF_SEL.C_H_EXP(k) = 0.0;
}

/// Highest kinematics code K and lowest order value R over the nodes of
/// element IE, for a beam or plate (R infinite otherwise).
void element_kinematics(int& K, double& R) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& ele = ELEM_INFO(IE);
    const int type = CONNECTIVITY(IE, 1);
    K = std::numeric_limits<int>::min();
    R = std::numeric_limits<double>::infinity();
    if (!(is_beam_type(type) || is_plate_type(type))) return;
    for (int k = 1; k <= ele.N_NODES_ELE; ++k) {
        if (ele.NODE(k).KIND > K) K = ele.NODE(k).KIND;
        const double order = STRUCT_NODES(CONNECTIVITY(IE, 2 + k), 6);
        if (order < R) R = order;
    }
}

/// The stiffness-weighted mean over the section of element node 1 of the
/// thermal strains xx and zz of the temperature `profile`, for the
/// first-order law (C_GLB_P, whose xx-zz block couples with nothing else):
/// eps = (sum_e A_e C_e)^-1 sum_e C_e alpha_e int_e T, C_e the xx-zz block of
/// the lamina of section element e, alpha_e its expansions; the temperature
/// taken at the global positions of the section, as the thermal load takes
/// it. False when the section has no area.
bool section_thermal_strain(const TemperatureProfile& profile, double eps[2]) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& ele = ELEM_INFO(IE);
    const NODE_TYPE& n1 = ele.NODE(1);
    // Exact for a temperature of degree 7 on a straight-sided section element.
    constexpr int ng = 4;
    double k11 = 0.0, k13 = 0.0, k33 = 0.0, f1 = 0.0, f3 = 0.0;
    for (int e = 1; e <= ele.N_ELEM_SEC; ++e) {
        const S_ELEM_TYPE& se = n1.S_ELEM(e);
        const int lam = se.SEC_LAM;
        if (lam < 1 || lam > N_LAM) return false;
        const int nn = std::min(se.SEC_NODES, MOD_2D_LE::quad_nodes(se.SEC_TYPE));
        double area = 0.0, heat = 0.0;
        for (int j = 1; j <= ng; ++j)
            for (int i = 1; i <= ng; ++i) {
                MOD_2D_LE::V16 N, NXI, NETA;
                MOD_2D_LE::two_lag_all(se.SEC_TYPE, MOD_GAUSS::P_GAUSS_Q(ng, i), MOD_GAUSS::P_GAUSS_Q(ng, j), N, NXI,
                                       NETA);
                double x_xi = 0.0, x_eta = 0.0, z_xi = 0.0, z_eta = 0.0, x = 0.0, z = 0.0;
                for (int k = 1; k <= nn; ++k) {
                    const S_NODE_TYPE& sn = n1.S_NODE(se.CONNECTIVITY(k));
                    x_xi += NXI(k) * sn.XYZ_LOC(1);
                    x_eta += NETA(k) * sn.XYZ_LOC(1);
                    z_xi += NXI(k) * sn.XYZ_LOC(3);
                    z_eta += NETA(k) * sn.XYZ_LOC(3);
                    x += N(k) * sn.XYZ_GLB(1);
                    z += N(k) * sn.XYZ_GLB(3);
                }
                const double w =
                    (MOD_GAUSS::W_GAUSS_Q(ng, i) * MOD_GAUSS::W_GAUSS_Q(ng, j)) * std::abs(x_xi * z_eta - x_eta * z_xi);
                area += w;
                heat += w * profile.at(x, z);
            }
        const double c11 = C_GLB_P(lam, 1, 1), c13 = C_GLB_P(lam, 1, 3), c33 = C_GLB_P(lam, 3, 3);
        const double a1 = LAM_MF(lam).T_EXP(1), a3 = LAM_MF(lam).T_EXP(3);
        k11 += c11 * area;
        k13 += c13 * area;
        k33 += c33 * area;
        f1 += (c11 * a1 + c13 * a3) * heat;
        f3 += (c13 * a1 + c33 * a3) * heat;
    }
    const double det = k11 * k33 - k13 * k13;
    if (!(det > 0.0) || !std::isfinite(det)) return false;
    eps[0] = (k33 * f1 - k13 * f3) / det;
    eps[1] = (k11 * f3 - k13 * f1) / det;
    return true;
}

} // namespace

MOD_MATH::Voigt6 LoadThermalStress::at(double T) const {
    MOD_MATH::Voigt6 s;
    for (int i = 1; i <= 6; ++i) s(i) = coefficients(i) * T;
    if (section_rows) {
        s(1) = section_xx;
        s(3) = section_zz;
    }
    return s;
}

LoadThermalStress load_thermal_stress() {
    using namespace MOD_DATA;
    LoadThermalStress out;
    for (int i = 1; i <= 6; ++i) out.coefficients(i) = MF_SEL.C_T_EXP(i);
    const int type = CONNECTIVITY(IE, 1);
    int K = 0;
    double R = 0.0;
    element_kinematics(K, R);
    if (!(is_beam_type(type) && K == 1 && R == 1.0)) return out;
    double eps[2];
    if (!section_thermal_strain(thermal_load_profile(), eps)) return out;
    out.section_rows = true;
    out.section_xx = C_SEL(1, 1) * eps[0] + C_SEL(1, 3) * eps[1];
    out.section_zz = C_SEL(3, 1) * eps[0] + C_SEL(3, 3) * eps[1];
    return out;
}

void SELECT_MATERIAL() {
    using namespace MOD_DATA;
    C_SEL.fill(0.0);
    MF_SEL.clear();
    ILAM = current_lamina();

    const ELEM_INFO_TYPE& ele = ELEM_INFO(IE);
    const int type = CONNECTIVITY(IE, 1);
    const bool beam = is_beam_type(type);
    const bool plate = is_plate_type(type);
    const Array3<double>* V = &C_GLB;
    int K = 0;
    double R = 0.0;
    element_kinematics(K, R);
    if (beam || plate) {
        if (beam) {
            if (K == 1 && R == -1.0) {
                V = &C_GLB_PS;
            } else if (K == 1 && (R == 0.0 || R == 1.0)) {
                V = &C_GLB_P;
            }
        } else {
            if (K == 1 && R == -1.0) {
                V = &C_GLB_PS_2D;
            } else if (K == 2 && ele.N_ELEM_SEC < 2 && ele.NODE(I).S_ELEM(ISE).SEC_TYPE == 101) {
                V = &C_GLB_P_2D;
            }
        }
    }
    copy_selection(*V);
    // The condensed laws take expansion stresses of their own; a classical beam
    // (order values -1 and 0) keeps its section rigid in its own plane (xx,
    // zz, xz), a classical plate its thickness (zz).
    if (V == &C_GLB_PS || (V == &C_GLB_P && R == 0.0)) condense_expansion_stresses({1, 3, 4});
    else if (V == &C_GLB_P) condense_expansion_stresses({});
    else if (V == &C_GLB_PS_2D) condense_expansion_stresses({3});
}

std::string shear_stiffened_elements() {
    using namespace MOD_DATA;
    std::string text;
    for (const ElementType& t : ELEMENT_TYPES) {
        if (t.family != ElementFamily::BEAM && t.family != ElementFamily::PLATE) continue;
        int32_t n = 0;
        for (int32_t e = 1; e <= N_ELEM; ++e) {
            if (CONNECTIVITY(e, 1) != t.code) continue;
            // The kinematics as element_kinematics finds them, read from the
            // model tables: an eigen solve may have released the element
            // records meanwhile (a beam or plate node's KIND is the code of
            // its row of NODES.dat).
            int K = std::numeric_limits<int>::min();
            double R = std::numeric_limits<double>::infinity();
            for (int k = 1; k <= t.nodes; ++k) {
                const int32_t node = CONNECTIVITY(e, 2 + k);
                K = std::max(K, static_cast<int>(STRUCT_NODES(node, 5)));
                R = std::min(R, STRUCT_NODES(node, 6));
            }
            if (K == 1 && R == -1.0) ++n; // the laws SELECT_MATERIAL stiffens
        }
        if (n > 0) text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + t.tag;
    }
    return text;
}

void SELECT_MATERIAL_POST() {
    using namespace MOD_DATA;
    // Called at every recovery and probe point: traced once per pass.
    trace_integration("SELECT_MATERIAL", "matrix_calc");
    C_SEL.fill(0.0);
    MF_SEL.clear();
    ILAM = current_lamina();
    copy_selection(C_GLB);
}

} // namespace zuno
