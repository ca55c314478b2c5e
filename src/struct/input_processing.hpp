#pragma once
// Preprocessing of the model: element records with their frames, node records
// and section copies, assembly nodes, the global node table, the global
// numbering of the unknowns, the run vectors and the model summary.
#include <cstdint>
#include <string>

namespace zuno {

/// The unknowns an analysis gives to the nodes of the model: the rule that the
/// procedure layer hands to preprocessing.
struct NodeLayoutRule {
    /// Gives section node s of element node n of element e its unknowns
    /// (DOF_COUNT, DOF_KIND, DOF_CODE).
    void (*section_node)(int32_t e, int32_t n, int32_t s);
    /// Sets the unknown count of element node n of element e; r is the extra
    /// count per Taylor term or section node.
    void (*node_unknowns)(int32_t e, int32_t n, int32_t r);
    /// Writes the unknown count and DOF-set code (columns 9 and 10) of row
    /// `row` of the ASSEMBLY_INFO of element e, a Taylor term of node n.
    void (*taylor_set)(int32_t e, int32_t n, int32_t row);
    /// Starts a preprocessing pass (the rule traces once per pass).
    void (*new_pass)();
};

/// Builds the element records and numbers the unknowns of the run under the
/// analysis' node-layout rule, between a console progress label and its "OK".
void INPUT_PROCESSING(const NodeLayoutRule& rule);
/// The preprocessing stages in order: element records, frames, section copies,
/// assembly nodes, global node table, assembly maps, N_DOF and BANDWIDTH.
void ELEMENT_PREPROCESSING(const NodeLayoutRule& rule);
/// Frees the element records (ELEM_INFO) and the assembly maps
/// (ELEMENT_ASB), which the matrix build and the post-processing read but a
/// factorisation does not, and hands the freed heap back to the system; the
/// global node tables, N_DOF, N_NODE_GLB and BANDWIDTH stay. Only records
/// that ELEMENT_PREPROCESSING built are released
/// (MOD_DATA::element_records_preprocessed); restore_element_records builds
/// them again.
void release_element_records();
/// After release_element_records: builds the records and maps again, as the
/// run's ELEMENT_PREPROCESSING built them and under its node-layout rule,
/// without its checks (the data passed them), without merging the global
/// nodes again and without writing its report lines. Nothing happens while
/// they stand.
void restore_element_records();
/// Origin, frame parameters and the six frame matrices of element IE, after
/// its trace line (`trace` false: the caller writes it).
void ROT_MATRIX_EVALUATION(int32_t IE, bool trace = true);
/// Creates the run vectors of the current analysis, sized by N_DOF and N_MODES.
void MATRIX_ALLOCATION();
/// Writes the model summary to the data report file and the global node table
/// to WORK/CONNECTIVITY.dat.
void WRITE_DATA_FILE();

/// Largest number of nodes of a plate's thickness mesh (the extent of the
/// thickness integrals).
inline constexpr int32_t kMaxThicknessNodes = 20;
/// Largest angle, in degrees, between the fibre of a point of a plate mesh
/// and the normal of a plate there (beyond it the fibre's map onto the
/// plate degenerates: at 90 degrees it has none).
inline constexpr double kFibreTiltLimit = 75.0;

/// Gives every point of the mesh where plates whose normals differ meet its
/// fibre (MOD_DATA::PLATE_FIBRES, NODE_TYPE::FIBRE): the mean of the unit
/// normals that the shape functions of the plates there give their surface
/// at the point. The thickness nodes of those plate nodes are placed along
/// the fibre, where the plates' coincide. A fibre that makes more than
/// kFibreTiltLimit with the normal of a plate at its point stops the run,
/// naming that plate, the one whose normal differs most from it, their edge
/// and the angle, unless `check` is false (records built again from data
/// that passed).
void plate_fibres(bool check);

/// Trace line of a routine whose name or file name exceeds the 20 characters
/// of the usual trace line: both are written whole.
void TRACE_WHOLE(const std::string& routine, const std::string& file);

/// Stops the run on unusable model data of element `element`: writes the
/// routine and the description to the error file and the console.
[[noreturn]] void element_error(const std::string& routine, int32_t element, const std::string& text);

} // namespace zuno
