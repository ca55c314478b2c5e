#pragma once
// Body-force load vectors: unit spins, unit accelerations and the thermal load
// (its temperature field is the profile of mod/temperature_profile.hpp).
#include "mod/temperature_profile.hpp"

namespace zuno::builder {
struct Visit;
} // namespace zuno::builder

namespace zuno {

/// Adds the body-force load vectors of every beam and solid element into
/// FORCES_OM_X/Y/Z, FORCES_G_X/Y/Z and, under analyses 167 and 199, FORCES_T,
/// with its trace and progress lines. Families a load does not reach get a
/// warning that names the load and the family's elements, where the analysis
/// takes a result from that load: `spin_loads_used` false (a procedure that
/// solves the spin prestress but leaves it out of its equations) drops the
/// warning on the spin and acceleration loads. `loads_read` false (an
/// analysis that reads none of the vectors: a static solution loaded by
/// FORCES alone) keeps the build's trace line, console line and warnings and
/// visits no element: the vectors stay as allocated, zero.
void F_BF_VECTOR(bool spin_loads_used = true, bool loads_read = true);

/// Body-force nuclei of one visit (IE, J, S, ILAM) into F_BF_OM_X ... F_BF_T,
/// from its body-force sets, RHO(ILAM) and its multi-field record.
void F_BF_NUC(const builder::Visit& v);

} // namespace zuno
