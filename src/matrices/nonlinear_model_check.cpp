// The check of a model before a geometrically nonlinear analysis: what the
// tangent and secant stiffness, the nonlinear strains and probe points can
// integrate.
#include <string>

#include "integ/nonlinear_strain.hpp"
#include "matrices/nonlinear_stiffness.hpp"
#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"
#include "struct/beam_joints.hpp"
#include "struct/input_processing.hpp"
#include "support/format.hpp"

namespace zuno {

namespace {

constexpr const char* kRoutine = "CHECK_NONLINEAR_MODEL";

std::string family_text(int32_t type) {
    switch (element_family(type)) {
    case ElementFamily::PLATE: return "A PLATE ELEMENT (" + MOD_DATA::element_type_tag(type) + ")";
    case ElementFamily::SOLID: return "A SOLID ELEMENT (" + MOD_DATA::element_type_tag(type) + ")";
    default: return "AN ELEMENT OF TYPE " + MOD_DATA::element_type_tag(type);
    }
}

/// "NODE j (ROW r OF NODES.dat)": element node j of element e and the row
/// of NODES.dat it names.
std::string node_row(int32_t e, int32_t j) {
    return "NODE " + std::to_string(j) + " (ROW " + std::to_string(MOD_DATA::CONNECTIVITY(e, j + 2)) +
           " OF NODES.dat)";
}

std::string node_text(int32_t e, int32_t j) { return node_row(e, j) + ": "; }

} // namespace

void CHECK_NONLINEAR_MODEL() {
    using namespace MOD_DATA;
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        const int32_t type = CONNECTIVITY(e, 1);
        if (!is_beam_type(type))
            element_error(kRoutine, e,
                          family_text(type) +
                              ": THE GEOMETRICALLY NONLINEAR ANALYSIS (108) TAKES BEAM ELEMENTS (B2, B3, B4) ONLY");
        const ELEM_INFO_TYPE& el = ELEM_INFO(e);
        const NODE_TYPE& n1 = el.NODE(1);
        for (int32_t s = 1; s <= el.N_ELEM_SEC; ++s) {
            const int32_t st = n1.S_ELEM(s).SEC_TYPE;
            if (element_shape(st) != ElementShape::QUADRILATERAL)
                element_error(kRoutine, e,
                              "SECTION ELEMENT " + std::to_string(s) + " IS OF TYPE " + element_type_tag(st) +
                                  ": THE NONLINEAR STIFFNESS INTEGRATES OVER Q4, Q9 AND Q16 SECTION ELEMENTS ONLY");
        }
        if (el.N_ELEM_SEC < 1)
            element_error(kRoutine, e, "THE BEAM HAS NO SECTION ELEMENT TO INTEGRATE THE NONLINEAR STIFFNESS OVER");
        bool taylor = false;
        for (int32_t j = 1; j <= el.N_NODES_ELE; ++j) {
            const NODE_TYPE& nd = el.NODE(j);
            if (nd.KIND != 1 && nd.KIND != 2)
                element_error(kRoutine, e,
                              node_text(e, j) + "KINEMATICS CODE " + std::to_string(nd.KIND) +
                                  ": THE NONLINEAR STIFFNESS TAKES TAYLOR (TE) AND LAGRANGE (LE) NODES ONLY");
            taylor = taylor || nd.KIND == 1;
        }
        for (int32_t j = 1; j <= el.N_NODES_ELE; ++j) {
            const NODE_TYPE& nd = el.NODE(j);
            // A classical beam node (order value 0 or -1) relies on the
            // penalty of the elastic stiffness, which the nonlinear stiffness
            // does not apply: it would be a different beam model.
            const double value = STRUCT_NODES(CONNECTIVITY(e, j + 2), 6);
            if (nd.KIND == 1 && value < 1.0)
                element_error(kRoutine, e,
                              node_text(e, j) + "CLASSICAL BEAM MODEL (TAYLOR ORDER VALUE " +
                                  std::to_string(static_cast<int>(value)) +
                                  ") IS NOT AVAILABLE IN THE NONLINEAR ANALYSIS: GIVE ORDER 1 TO " +
                                  std::to_string(nonlinear::MAX_NONLINEAR_ORDER));
            if (taylor && nd.ORDER > nonlinear::MAX_NONLINEAR_ORDER)
                element_error(kRoutine, e,
                              node_text(e, j) +
                                  (nd.KIND == 1 ? std::string("TAYLOR ORDER ")
                                                : std::string("ORDER FIELD (OF A NODE PAIRED WITH TAYLOR NODES) ")) +
                                  std::to_string(nd.ORDER) + " ABOVE " +
                                  std::to_string(nonlinear::MAX_NONLINEAR_ORDER) +
                                  ", THE LARGEST THE NONLINEAR STIFFNESS INTEGRATES (ORDER + 3 GAUSS POINTS PER "
                                  "SECTION DIRECTION, 20 AT MOST)");
        }
    }
    // A joint of members of different frames, or of a Taylor and an LE
    // member, is a tie of their sections' rotations, linear in the
    // unknowns: under large rotations it would hold the joint's rigid
    // rotation itself, and without it the members would be hinged there.
    // Members in line share their terms whichever way they are written (a
    // term of an element written the other way with its sign): no joint.
    if (!BEAM_JOINTS::JOINTS.empty()) {
        const BEAM_JOINTS::Joint& j = BEAM_JOINTS::JOINTS.front();
        const BEAM_JOINTS::Side& a = BEAM_JOINTS::SIDES[static_cast<std::size_t>(j.first)];
        const BEAM_JOINTS::Side& b = BEAM_JOINTS::SIDES[static_cast<std::size_t>(j.first) + 1];
        element_error(kRoutine, b.element,
                      "ITS " + node_row(b.element, b.node) + " MEETS " + node_row(a.element, a.node) +
                          " OF ELEMENT " + std::to_string(a.element) + " AT X, Y, Z =" + fmt::ES(j.point(1), 12, 4) +
                          "," + fmt::ES(j.point(2), 12, 4) + "," + fmt::ES(j.point(3), 12, 4) +
                          ", A JOINT OF BEAM MEMBERS OF DIFFERENT FRAMES OR KINEMATICS (" +
                          std::to_string(BEAM_JOINTS::JOINTS.size()) +
                          " JOINT(S) IN THE MODEL): THE NONLINEAR ANALYSIS TAKES NO SUCH JOINTS, ONLY MEMBERS IN "
                          "LINE OF ONE KINEMATICS; PUT THE MEMBERS THAT MEET THERE IN ONE LINE WITH ONE VERSOR AND ONE "
                          "KINEMATICS, OR RUN THE FRAME IN A LINEAR ANALYSIS");
    }
}

} // namespace zuno
