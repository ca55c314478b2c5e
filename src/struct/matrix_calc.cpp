// The choice of the constitutive matrix and multi-field record at a point.
#include <initializer_list>
#include <limits>
#include <string>

#include "integ/integration.hpp"
#include "iofile/report_files.hpp"
#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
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
    for (int q = 1; q <= 6; ++q)
        for (int p = 1; p <= 6; ++p) C_SEL(p, q) = V(ILAM, p, q);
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

} // namespace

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
    double R = std::numeric_limits<double>::infinity();
    if (beam || plate) {
        // Highest kinematics code and lowest order value over the element's nodes.
        int K = std::numeric_limits<int>::min();
        for (int k = 1; k <= ele.N_NODES_ELE; ++k) {
            if (ele.NODE(k).KIND > K) K = ele.NODE(k).KIND;
            const double order = STRUCT_NODES(CONNECTIVITY(IE, 2 + k), 6);
            if (order < R) R = order;
        }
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
