// The choice of the constitutive matrix and multi-field record at a point.
#include <limits>
#include <string>

#include "integ/integration.hpp"
#include "iofile/report_files.hpp"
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

} // namespace

void SELECT_MATERIAL() {
    using namespace MOD_DATA;
    C_SEL.fill(0.0);
    MF_SEL.clear();
    ILAM = current_lamina();

    const ELEM_INFO_TYPE& ele = ELEM_INFO(IE);
    const int type = CONNECTIVITY(IE, 1);
    const bool beam = type >= 101 && type <= 103;
    const bool plate = type >= 201 && type <= 205;
    const Array3<double>* V = &C_GLB;
    if (beam || plate) {
        // Highest kinematics code and lowest order value over the element's nodes.
        int K = std::numeric_limits<int>::min();
        double R = std::numeric_limits<double>::infinity();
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
