#pragma once
// Post-processing data: the post mesh of one result-mesh request (elements,
// their sections, the node storage of every section), the running counts and
// current-item indices the post routines share, and the request and output
// step that the post-processing driver selects.
#include <cstdint>
#include <string>

#include "support/array.hpp"

namespace MOD_POSTPROCESSING {

// ---------------------------------------------------------------------------
// Post mesh
// ---------------------------------------------------------------------------
// Every section of every element is cut into post sub-elements (hexahedral
// cells of the result mesh) of 27 or 8 post nodes. Post nodes are never
// shared: neighbouring sub-elements each have their own nodes at a common
// corner, each with its own number.

/// Number of field slots kept per post node.
inline constexpr int kPostFields = 60;

/// Field slots of a post node (strains and stresses in the Voigt order
/// xx, yy, zz, xz, yz, xy).
namespace slot {
inline constexpr int XI_1 = 1;      ///< natural coordinates, directions 1..3: slots 1-3
inline constexpr int X = 4;         ///< global x, y, z: slots 4-6
inline constexpr int DISP = 7;      ///< displacement x, y, z: slots 7-9
inline constexpr int EPS = 10;      ///< strains: slots 10-15
inline constexpr int SIGMA = 16;    ///< stresses: slots 16-21
inline constexpr int NUMBER = 30;   ///< post node number (1..N_NODES_P)
inline constexpr int TEMP = 31;     ///< temperature
inline constexpr int SIGMA_T = 34;  ///< thermal stress part: slots 34-39
inline constexpr int VOLT = 41;     ///< electric potential
inline constexpr int E_FIELD = 42;  ///< electric field: slots 42-44
inline constexpr int SIGMA_V = 45;  ///< piezoelectric stress part: slots 45-50
inline constexpr int HYGRO = 51;    ///< moisture
inline constexpr int SIGMA_H = 52;  ///< hygral stress part: slots 52-57
inline constexpr int DOF_SET = 57;  ///< DOF-set value (0.0)
inline constexpr int MAT_ID = 58;   ///< material id of the section element
inline constexpr int LAM_ID = 59;   ///< lamination number of the section element
inline constexpr int ELEM_DIM = 60; ///< element dimension: 1 beam, 2 plate, 3 solid
} // namespace slot

/// One section of an element: the node storage of its post sub-elements.
struct SEC_TYPE {
    /// (post sub-element 1..n_sub, post node 1..27 or 1..8, field slot 1..60).
    zuno::Array3<double> SUB_NODES{"SUB_NODES"};
};

/// One element of the post mesh: its sections.
struct ELEM_P_TYPE {
    zuno::Array1<SEC_TYPE> SEC{"SEC"};
};

/// The post mesh: one record per element 1..N_ELEM; unallocated between requests.
inline zuno::Array1<ELEM_P_TYPE> ELEM_P{"ELEM_P"};

/// Allocates ELEM_P with max(n_elem, 0) records, each without sections.
void ALLOCATE_ELEM_P(int32_t n_elem);
/// Allocates the sections of element e: max(n_sec, 0) records without node storage.
void ALLOCATE_SEC(int32_t e, int32_t n_sec);
/// Allocates the node storage of section s of element e with n_sub post
/// sub-elements of n_nodes nodes (sizes in 64 bits) and sets it to 0.0.
/// Stops the run with a message when the storage cannot be had.
void ALLOCATE_SUB_NODES(int32_t e, int32_t s, int64_t n_sub, int n_nodes);
/// Releases every section's node storage, every element's sections and
/// ELEM_P itself; nothing happens when the post mesh is not allocated.
void RELEASE_POST_MESH();
/// Number of post sub-elements held by section s of element e (0 without storage).
long sub_element_count(int32_t e, int32_t s);

// ---------------------------------------------------------------------------
// Counters and current-item indices of the post routines
// ---------------------------------------------------------------------------

/// Nodes per post sub-element in the node storage of the current section: 27 or 8.
inline int32_t N_SUB_NODES = 0;
/// Running count of post nodes of the current request (the last node number).
inline int32_t N_NODES_P = 0;
/// Running count of post sub-elements (cells) of the current request.
inline int32_t N_ELEM_P = 0;
/// Subdivision counts of the current request, 1..9: request columns
/// 4, 3, 5, 8, 6, 7, 9, 10, 11.
inline zuno::Array1<int32_t> POST_SPLIT = [] {
    zuno::Array1<int32_t> a("POST_SPLIT");
    a.allocate(9);
    return a;
}();
/// Subdivision counts of the current element along natural directions 1..3.
inline zuno::Array1<int32_t> POST_SPLIT_CUR = [] {
    zuno::Array1<int32_t> a("POST_SPLIT_CUR");
    a.allocate(3);
    return a;
}();
/// Axes of the post strains and stresses: "LOC" or "GLB"; any other content
/// (three blanks at the start of the run) acts as "LOC".
inline std::string POST_FRAME = "   ";
/// Current element and section of the post routines.
inline int32_t IE_P = 0;
inline int32_t ISEC_P = 0;
/// Current post sub-element of the section (first index of SUB_NODES).
inline int32_t I_SUB_P = 0;
/// Node within the current post sub-element while the grid numbers it.
inline int32_t I_NODE_P = 0;

// ---------------------------------------------------------------------------
// Request and output step (set by the post-processing driver)
// ---------------------------------------------------------------------------

/// Current result-mesh request: row of MOD_DATA::POST_3D, 1..N_POST_3D.
inline int32_t I_POST_3D = 0;
/// Current output time step, frequency step and load step, counted from 1.
inline int32_t TIME_STEP_CUR = 0;
inline int32_t FREQ_STEP_CUR = 0;
inline int32_t NL_STEP_CUR = 0;

/// Tag that every file of a static post-processing pass carries before its
/// extension: empty, except while an analysis post-processes a further static
/// state of the same run, which must not overwrite the files of the first.
inline std::string STATIC_FILE_TAG;

/// Dumps of POSTPROCESSING.dat that an output step of this run has looked at
/// (written, or warned about when their matrix was not built), in the order
/// KMAT, MMAT, DMAT, FRCE, UNKN.
inline bool DUMPS_SERVED[5] = {};

/// Releases the post mesh and restores every item to its start-of-run value (tests).
void reset();

} // namespace MOD_POSTPROCESSING
