// The kinematic tie of the classical beam and plate models: which terms of
// which nodes it holds, and how (see classical_model.hpp).
#include "struct/classical_model.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "struct/input_processing.hpp"

namespace zuno {

namespace {

/// Components of a unit axis at or below this magnitude count as zero when
/// the axis is compared with the global ones: the frames built from the
/// nodes of an element along a global axis carry rounding of about 1e-16
/// there, and a penalty of 1e21 on a direction that far off an axis spreads
/// no more than 1e21 x (1e-12)^2 = 1e-3 into the free directions.
constexpr double kAxisComponent = 1.0e-12;

/// True when column `axis` of the frame (a local axis in global components)
/// lies along a global axis: two of its components are zero to rounding.
bool global_axis(const MOD_MATH::Mat3& frame, int axis) {
    int zeros = 0;
    for (int a = 1; a <= 3; ++a)
        if (std::fabs(frame(a, axis)) <= kAxisComponent) ++zeros;
    return zeros == 2;
}

} // namespace

bool classical_node(int32_t e, int32_t node) {
    using namespace MOD_DATA;
    if (ELEM_INFO(e).NODE(node).KIND != 1) return false;
    return STRUCT_NODES(CONNECTIVITY(e, node + 2), 6) < 1.0;
}

bool ties_along_axes(ElementFamily fam, const MOD_MATH::Mat3& frame) {
    // A beam ties the plane x'-z' of its section: that plane is spanned by
    // global axes exactly when its normal, the axis y', is one. A plate ties
    // its normal z' alone.
    if (fam == ElementFamily::BEAM) return global_axis(frame, 2);
    if (fam == ElementFamily::PLATE) return global_axis(frame, 3);
    return true;
}

bool tied_term(ElementFamily fam, int32_t term) {
    return (fam == ElementFamily::BEAM && (term == 2 || term == 3)) || (fam == ElementFamily::PLATE && term == 2);
}

bool tied_axis(ElementFamily fam, int axis) {
    if (fam == ElementFamily::BEAM) return axis == 1 || axis == 3;
    if (fam == ElementFamily::PLATE) return axis == 3;
    return false;
}

SectionTie section_tie(int32_t e, int32_t node, int32_t term) {
    using namespace MOD_DATA;
    const ElementFamily fam = element_family(CONNECTIVITY(e, 1));
    if (!tied_term(fam, term) || !classical_node(e, node)) return SectionTie::NONE;
    return ties_along_axes(fam, ELEM_INFO(e).ROT_GLB) ? SectionTie::PENALTY : SectionTie::ELIMINATED;
}

void CHECK_CLASSICAL_PLATE_NORMALS() {
    using namespace MOD_DATA;
    // Per global node of a classical plate's thickness term: the first
    // element on it and that element's normal.
    const auto n = static_cast<std::size_t>(std::max(N_NODE_GLB, 0)) + 1;
    std::vector<int32_t> first(n, 0);
    std::vector<MOD_MATH::Vec3> normal(n);
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        if (element_family(CONNECTIVITY(e, 1)) != ElementFamily::PLATE) continue;
        const ELEM_INFO_TYPE& el = ELEM_INFO(e);
        const MOD_MATH::Mat3& R = el.ROT_GLB;
        for (int32_t k = 1; k <= el.N_ASB_NODES; ++k) {
            const auto node = static_cast<int32_t>(el.ASSEMBLY_INFO(k, 2));
            const auto term = static_cast<int32_t>(el.ASSEMBLY_INFO(k, 3));
            if (el.ASSEMBLY_INFO(k, 7) != 1.0 || !tied_term(ElementFamily::PLATE, term) || !classical_node(e, node))
                continue;
            const auto g = static_cast<std::size_t>(el.GLB_NODE(k));
            if (first[g] == 0) {
                first[g] = e;
                for (int a = 1; a <= 3; ++a) normal[g](a) = R(a, 3);
                continue;
            }
            double c = 0.0;
            for (int a = 1; a <= 3; ++a) c += normal[g](a) * R(a, 3);
            const double angle = std::acos(std::clamp(c, -1.0, 1.0));
            if (!(angle > kClassicalPlateNormals)) continue;
            char degrees[32];
            std::snprintf(degrees, sizeof degrees, "%.3E", angle * 180.0 / M_PI);
            const int32_t row = CONNECTIVITY(e, node + 2);
            element_error("ELEMENT_PREPROCESSING", e,
                          "ITS NODE " + std::to_string(node) + " (ROW " + std::to_string(row) +
                              " OF NODES.dat), A CLASSICAL PLATE NODE (TAYLOR ORDER VALUE " +
                              std::to_string(static_cast<int>(STRUCT_NODES(row, 6))) + "), IS SHARED WITH ELEMENT " +
                              std::to_string(first[g]) + ", WHOSE NORMAL LIES " + degrees +
                              " DEGREES FROM ITS OWN: THE CLASSICAL ORDERS -1 AND 0 HOLD THE THICKNESS OF EACH "
                              "ELEMENT ALONG ITS OWN NORMAL, WHICH ONE NODE CANNOT DO FOR ELEMENTS OF DIFFERENT "
                              "NORMALS; GIVE THE NODES OF A CURVED OR FOLDED PLATE MESH ORDER 2 OR MORE");
        }
    }
}

MOD_MATH::Vec3 free_components(ElementFamily fam, const MOD_MATH::Mat3& frame, const MOD_MATH::Vec3& u) {
    MOD_MATH::Vec3 r = u;
    for (int axis = 1; axis <= 3; ++axis) {
        if (!tied_axis(fam, axis)) continue;
        const double c = frame(1, axis) * u(1) + frame(2, axis) * u(2) + frame(3, axis) * u(3);
        for (int a = 1; a <= 3; ++a) r(a) -= c * frame(a, axis);
    }
    return r;
}

} // namespace zuno
