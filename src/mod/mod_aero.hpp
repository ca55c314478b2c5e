#pragma once
// Aerodynamic loading of the aeroelastic analysis (503), read from AERO.dat of
// the input folder: per element and section element a loaded flag and one
// pressure coefficient per edge of the quadrilateral section element (edge 1
// ETA = -1, 2 XI = +1, 3 ETA = +1, 4 XI = -1). A beam's loaded edges carry the
// piston-theory pressure coefficient times the edge's surface slope along x
// (stiffness) and its displacement (damping), uniformly along the edge; the
// loaded edges of one section element add up. A solid's record is a flag alone
// (its only section element is the point expansion): a loaded solid takes the
// aerodynamic terms over its volume. What AERO.dat does not list, and every
// run without the file, is not loaded.
#include <array>
#include <cstdint>

#include "support/array.hpp"

namespace MOD_AERO {

/// Aerodynamic record of one section element (of a solid: of the element).
struct S_ELE_TYPE {
    bool LOADED = false;                  ///< the element takes part in the aerodynamic integrals
    std::array<double, 4> EDGE_COEF = {}; ///< pressure coefficient of edges 1 to 4 (0: edge not wetted)
    int32_t RECORD = 0;                   ///< the record of AERO.dat that gave it (for diagnoses)
};

/// Aerodynamic records of one element: S_ELE(ise) for its section element ise.
struct ELE_TYPE {
    zuno::Array1<S_ELE_TYPE> S_ELE{"ELE%S_ELE"};
};

/// One entry per element, or unallocated when the run has no records.
inline zuno::Array1<ELE_TYPE> ELE{"ELE"};

/// The record of section element `ise` of element `ie`, or nullptr when the
/// run has none for it (which counts as not loaded).
const S_ELE_TYPE* record(int32_t ie, int32_t ise);

/// True when some section element of element `ie` is loaded.
bool element_loaded(int32_t ie);

/// Releases every record (tests).
void reset();

} // namespace MOD_AERO
