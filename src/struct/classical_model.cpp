// The kinematic tie of the classical beam and plate models: which terms of
// which nodes it holds, and how (see classical_model.hpp).
#include "struct/classical_model.hpp"

#include <cmath>

#include "mod/mod_data.hpp"

namespace zuno {

namespace {

/// Components of a unit axis at or below this magnitude count as zero when
/// the axis is compared with the global ones: the frames built from the
/// nodes of an element along a global axis carry rounding of about 1e-16
/// there, and a penalty of 1e21 on a direction that far off an axis spreads
/// no more than 1e21 x (1e-12)^2 = 1e-3 into the free directions.
constexpr double kAxisComponent = 1.0e-12;

/// True when the unit vector d lies along a global axis: two of its
/// components are zero to rounding.
bool along_global_axis(const MOD_MATH::Vec3& d) {
    int zeros = 0;
    for (int a = 1; a <= 3; ++a)
        if (std::fabs(d(a)) <= kAxisComponent) ++zeros;
    return zeros == 2;
}

/// True when column `axis` of the frame (a local axis in global components)
/// lies along a global axis.
bool global_axis(const MOD_MATH::Mat3& frame, int axis) {
    return along_global_axis(MOD_MATH::Vec3{{frame(1, axis), frame(2, axis), frame(3, axis)}});
}

/// The fibre of element node `node` of plate element `e`, or null where the
/// node has none (its thickness runs along the element's normal).
const MOD_MATH::Vec3* node_fibre(int32_t e, int32_t node) {
    const int32_t f = MOD_DATA::ELEM_INFO(e).NODE(node).FIBRE;
    return f != 0 ? &MOD_DATA::PLATE_FIBRES(f) : nullptr;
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
    // At a node with a fibre each plate takes the node's term z onto its own
    // normal, the fibre onto the normal: the component the plate ties is the
    // node's component along the fibre, which only the penalty of a plate
    // whose normal and fibre are one global axis holds without rounding.
    if (fam == ElementFamily::PLATE) {
        const MOD_MATH::Vec3* d = node_fibre(e, node);
        if (d != nullptr && !along_global_axis(*d)) return SectionTie::ELIMINATED;
    }
    return ties_along_axes(fam, ELEM_INFO(e).ROT_GLB) ? SectionTie::PENALTY : SectionTie::ELIMINATED;
}

MOD_MATH::Vec3 free_node_components(int32_t e, int32_t node, const MOD_MATH::Vec3& u) {
    const ElementFamily fam = element_family(MOD_DATA::CONNECTIVITY(e, 1));
    const MOD_MATH::Vec3* d = fam == ElementFamily::PLATE ? node_fibre(e, node) : nullptr;
    if (d == nullptr) return free_components(fam, MOD_DATA::ELEM_INFO(e).ROT_GLB, u);
    const double c = MOD_MATH::DOT_PROD(*d, u);
    MOD_MATH::Vec3 r = u;
    for (int a = 1; a <= 3; ++a) r(a) -= c * (*d)(a);
    return r;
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
