#pragma once
// Static result meshes: the post mesh of one result-mesh request, built over
// every section of every element as a grid of hexahedral post sub-elements,
// filled with the fields of the current solution and handed to one writer.
#include <cstdint>
#include <utility>

namespace zuno {

/// Builds the post mesh of request MOD_POSTPROCESSING::I_POST_3D, hands it to
/// the writer that the request's format and node count name, and releases
/// it (also when the run stops on the way). A post mesh found allocated at
/// entry is released first.
void POST_3D_STATIC();

/// Ends of interval i (1..n) of the natural coordinate range [-1, 1] cut into
/// n equal parts, computed in single precision and widened to double: step
/// 2/n, start (i-1)*step - 1, end i*step - 1, each operation rounded.
std::pair<double, double> POST_INTERVAL(int32_t i, int32_t n);

/// Section prelude of the grid: the element type code of section element
/// ISEC_P of the first node of element IE_P.
int32_t POST_SECTION_PRELUDE();

/// Grid step of post sub-element I_SUB_P of section (IE_P, ISEC_P) at grid
/// position (ix, iy, iz): counts the cell and its nodes, numbers the nodes,
/// writes their natural coordinates and the identifier slots 57 to 60.
void POST_GRID_SUB_ELEMENT(int32_t ix, int32_t iy, int32_t iz, int32_t family);

/// Field recovery of post sub-element I_SUB_P: positions, displacements,
/// strains and stresses (and the coupled fields) of its nodes, for family 1
/// (beam), 2 (plate) or 3 (solid); nothing for any other family. Positions
/// come from the global coordinate set, every other field from the
/// element-frame set; the coupled fields follow ANALYSIS_TYPE.
void POST_FIELD_RECOVERY(int32_t family, int32_t section_type, int32_t element_type);

/// The field recovery step as the builder calls it: POST_FIELD_RECOVERY
/// unless another step has been installed (a test stands in its own).
using PostRecoveryStep = void (*)(int32_t family, int32_t section_type, int32_t element_type);
/// Installs `step` as the builder's field recovery step (nullptr restores
/// POST_FIELD_RECOVERY); returns the step it replaces.
PostRecoveryStep set_post_recovery_step(PostRecoveryStep step);

/// Coupled stress combination of post sub-element I_SUB_P: folds the thermal,
/// piezoelectric and hygral stress parts into the stresses for the coupled
/// analysis numbers 111, 121, 124, 126, 127, 131, 161 and 171.
void POST_COUPLED_STRESS();

} // namespace zuno
