#pragma once
// The probe-point search in detail: the position of a natural point of the
// current element and section, the point-in-box test and the search result.
//
// The search first asks a spatial index which element sections can hold the
// point (a box around each section's image, built from the Bernstein form of
// its position map), then cuts the boxes of those sections only, in element
// and section order; its work per section is bounded, so a model with a node
// far from the rest is searched as fast as any other.
#include <cstdint>

#include "mod/mod_math.hpp"
#include "point_eval/mod_fun_post.hpp"

namespace zuno {

/// XYZ_ELE := node coordinates of element IE, global (true) or in the element frame.
void LOAD_POINT_ELEMENT(bool global);
/// XYZ_ELE_S := section nodes of section ISE of node 1 of element IE: offsets
/// in global axes (true) or element-frame coordinates.
void LOAD_POINT_SECTION(bool global);
/// Keeps the spatial index of the element sections from one search to the
/// next while the model cannot change (a post-processing pass); without it
/// every search builds the index afresh. Either call drops the current index.
void KEEP_POINT_INDEX(bool keep);

/// Global position of natural point (xi, eta, zeta) of the current element
/// and section from XYZ_ELE / XYZ_ELE_S (beams: section xi, zeta + axis eta;
/// plates: plane xi, eta + thickness zeta; solids: the element's three).
MOD_MATH::Vec3 POINT_POSITION(int32_t section_type, int32_t element_type, double xi, double eta, double zeta);

/// Point-in-box test: maps the 8 corners and the centre of `box`, sets
/// `inside` when `point` lies on the inner side of all six faces (within the
/// round-off of the mapping), always sets `distance` (point to the mapped
/// centre) and, when inside, `centre` (row 0 natural, row 1 global).
void NODE_CHECK(int32_t section_type, int32_t element_type, const MOD_FUN_POST::BOX& box, const MOD_MATH::Vec3& point,
                bool& inside, double& distance, double (&centre)[2][3]);

/// Result of the search for one point.
struct POINT_LOCATION {
    bool found = false;
    int32_t section_type = 0;
    int32_t element_type = 0;
    /// Row 0: natural coordinates, row 1: global position of the evaluated
    /// point (the last box centre, or the nearest point).
    double centre[2][3] = {};
    /// Work of the search: sections searched and boxes tested.
    long sections_searched = 0;
    long box_tests = 0;
};

/// Searches the sections whose index box holds point Q (elements and sections
/// in increasing order, the first box that holds the point is cut further);
/// a point that no section holds but that lies closer than BC_NODE_TOLERANCE
/// to one is placed at the nearest point of the first such section. On
/// success IE_P, ISEC_P, IE and ISE name the element and section; a point
/// placed in no section leaves them as after a search of every section.
POINT_LOCATION LOCATE_POINT(const MOD_MATH::Vec3& Q);

/// Starts the row of probe point I_POST_3D: p := its number (a number outside
/// 1 to N_POST_POINTS stops the run); row p of PP_VALUES zeroed with the
/// number and the requested position; the point located. A point in no
/// element gets its warning-file and console lines, and its row keeps zero
/// values with the last element and section searched.
POINT_LOCATION begin_point_row(long& p);

/// What a located point stores: its position, displacement, strains and
/// stresses in the element frame and in global axes, and the coupled fields.
struct PointValues {
    MOD_MATH::Vec3 global, u;
    MOD_MATH::Voigt6 eps, eps_g, sig, sig_g;
    double T = 0.0, V = 0.0, H = 0.0;
};
/// Row p of PP_VALUES: position, lamina, element, section, displacement,
/// strains and stresses (element frame, global axes) and coupled fields.
void store_point_row(long p, const PointValues& v);

/// Evaluates the located point into row p of PP_VALUES.
void evaluate_point(const POINT_LOCATION& loc, long p);

} // namespace zuno
