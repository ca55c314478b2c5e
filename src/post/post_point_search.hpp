#pragma once
// The probe-point search in detail: the position of a natural point of the
// current element and section, the point-in-box test and the search result.
#include <cstdint>

#include "point_eval/mod_fun_post.hpp"
#include "mod/mod_math.hpp"

namespace zuno {

/// Global position of natural point (xi, eta, zeta) of the current element
/// and section from XYZ_ELE / XYZ_ELE_S (beams: section xi, zeta + axis eta;
/// plates: plane xi, eta + thickness zeta; solids: the element's three).
MOD_MATH::Vec3 POINT_POSITION(int32_t section_type, int32_t element_type, double xi, double eta, double zeta);

/// Point-in-box test: maps the 8 corners and the centre of `box`, sets
/// `inside` when `point` lies on the inner side of all six faces (within the
/// round-off of the mapping), always sets `distance` (point to the mapped
/// centre) and, when inside, `centre` (row 0 natural, row 1 global).
void NODE_CHECK(int32_t section_type, int32_t element_type, const MOD_FUN_POST::BOX& box,
                const MOD_MATH::Vec3& point, bool& inside, double& distance, double (&centre)[2][3]);

/// Result of the search for one point.
struct POINT_LOCATION {
    bool found = false;
    int32_t section_type = 0;
    int32_t element_type = 0;
    /// Row 0: natural coordinates, row 1: global position of the last box centre.
    double centre[2][3] = {};
};

/// Searches every section of every element for point Q (elements and
/// sections in increasing order, the first box that holds the point is cut
/// further). On success IE_P, ISEC_P, IE and ISE name the element and section.
POINT_LOCATION LOCATE_POINT(const MOD_MATH::Vec3& Q);

/// Evaluates the located point into row p of PP_VALUES.
void evaluate_point(const POINT_LOCATION& loc, long p);

} // namespace zuno
