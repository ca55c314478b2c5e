#pragma once
// Result mesh writers: the post mesh of the current request (MOD_POSTPROCESSING)
// written as a Gmsh 2.2 ASCII mesh or a VTK legacy 2.0 ASCII unstructured
// grid, with the node positions, the cells and 21 nodal result blocks.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zuno {

/// Gmsh file of a post mesh of 27-node sub-elements (27-node hexahedra).
void GMSH_WRITE_27();
/// Gmsh file of a post mesh of 8-node sub-elements (8-node hexahedra).
void GMSH_WRITE_8();
/// VTK file of a post mesh of 27-node sub-elements (20-node quadratic hexahedra).
void PARA_WRITE_20();
/// VTK file of a post mesh of 8-node sub-elements (8-node hexahedra).
void PARA_WRITE_8();

/// Unit of the result mesh file, connected for the duration of one writer call.
inline constexpr int kUnitResultMesh = 67;

/// Name of the result file of request I_POST_3D for the current analysis and
/// output step: folder, SEP, "RESULTS_" + kind + "_" + the two-digit request,
/// the step suffix "_nnnn" in the step form, and `ext`. The step form is used
/// by every analysis that writes result meshes per output step: the time
/// responses 104, 117, 118, 124 (TIME_STEP_CUR) and the frequency responses
/// 106, 107, 109, 126, 127 (FREQ_STEP_CUR) in "DYNAMIC", and the load steps of
/// analysis 108 (NL_STEP_CUR) in "STATIC". Step numbers beyond 9999 are
/// written with all their digits.
std::string RESULT_MESH_FILE_NAME(std::string_view kind, std::string_view ext);

/// Von Mises stress of the stress components xx, yy, zz, xz, yz, xy.
double VON_MISES(double xx, double yy, double zz, double xz, double yz, double xy);

namespace post_format {
/// F15.9 coordinate; a value whose F15.9 field would fill all 15 columns
/// (10000 and above, -1000 and below, or too wide) is written in the same
/// width as E15.7 (E15.6E3 for a three-digit exponent), so that it stays
/// separated from the number before it.
void put_coordinate(std::string& out, double v);
/// E24.9 value; a three-digit exponent keeps its letter (E24.9E3).
void put_value(std::string& out, double v);
/// Iw integer; when the value fills the whole field (or overflows it) and
/// would touch the item before it, it is written in full after one blank.
void put_int(std::string& out, long long v, int w);
/// Integer part of a value held as a real (truncation toward zero; 0 for NaN,
/// the nearest 64-bit bound beyond them).
long long truncate(double v);

/// Appends line i (0-based) of a block of a result file to `out`.
using LineWriter = std::function<void(std::string& out, int64_t i)>;
/// Writes `pending` (then emptied) and lines 0 .. count - 1 of a block to
/// `unit`, in order. The lines are formatted in fixed chunks on `threads`
/// threads (0: the run's) and written as the chunks are done, every write
/// checked; `line` must depend on nothing but i (it may run on any thread).
void write_lines(int unit, std::string& pending, int64_t count, const LineWriter& line, int threads = 0);
} // namespace post_format

} // namespace zuno
