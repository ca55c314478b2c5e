#pragma once
// Boundary conditions, loads and supports: the drivers that apply the rows of
// BC.dat to a stiffness matrix and to the run vectors (constraints, imposed
// values, point loads, springs, penalty), the routine of every row code, and
// the drivers of the bearing rows of BC_CED.dat.
#include <cstdint>
#include <string>
#include <vector>

#include "mod/mod_math.hpp"
#include "mod/mod_matrices.hpp"
#include "support/array.hpp"

namespace zuno {

/// Penalty factor of the constrained diagonals; a constrained unknown whose
/// diagonal is zero gets the factor itself.
inline constexpr double BC_PENALTY = 1.0e11;
/// Absolute node tolerance (model length unit), compared strictly: distance
/// from a point, or distance from a plane.
inline constexpr double BC_NODE_TOLERANCE = 1.0e-5;
/// A plate's thickness within this sine of a "D-PLANE" is taken to run in the
/// plane: the plane is meant to hold it whole.
inline constexpr double kPlaneThicknessSine = 0.1;
/// Side file unit of the load dump ("fort.777").
inline constexpr int kUnitLoadDump = 777;

/// Applies BC to K_MAT and the run vectors: constraints and imposed values,
/// point forces, moments and defect loads, springs, then the load correction
/// by the imposed values and the penalty on the constrained rows and columns.
void BC_EVAL();
/// The same on the tangent stiffness K_TAN (no loads; springs and constraints).
void BC_EVAL_TAN();
/// The same on the secant stiffness K_SEC (point moments but no forces).
void BC_EVAL_SEC();

/// Load correction and penalty of one matrix and its right-hand side:
/// F -= A * UNKNOWNS_IMP, then constrained rows and columns of A zeroed off
/// the diagonal and the constrained diagonals multiplied by the penalty (a
/// zero one set to it). The rows go on `threads` threads (0: the run's), with
/// the same values for every count.
void BC_PENALTY_PASS(MOD_MATRICES::CRS_MATRIX& A, Array1<double>& F, int threads = 0);
/// The penalty of BC_PENALTY_PASS on the matrix alone, for a matrix rebuilt
/// on a fixed right-hand side (the tangent of a nonlinear path).
void BC_PENALTY_MATRIX(MOD_MATRICES::CRS_MATRIX& A, int threads = 0);

/// Distance of point p from the plane a x + b y + c z + d = 0 of row `row` of
/// BC (a, b, c, d in columns 2 to 5): the residual over the length of the
/// normal, so that the band does not depend on how the coefficients are
/// scaled; -1 for a plane without a normal.
double bc_plane_distance(int32_t row, const MOD_MATH::Vec3& p);
/// True when the plane of row `row` of BC holds point p: its distance below
/// BC_NODE_TOLERANCE (a plane without a normal holds no point).
bool bc_plane_holds(int32_t row, const MOD_MATH::Vec3& p);

/// "D-POINT": the first global node at the point, its flagged displacements.
void DPOINT();
/// "D-PLANE": every global node on the plane, its flagged displacements.
void DPLANE();
/// "SIM-SUP": every Taylor term row at the point; displacement y on the
/// constant term only.
void SIMSUP();
/// "T-PLANE": the temperature unknowns of the global nodes on the plane.
void TPLANE();
/// "V-PLANE": the electric-potential unknowns of the global nodes on the plane.
void VPLANE();
/// "H-PLANE": the moisture unknowns of the global nodes on the plane.
void HPLANE();
/// "F-POINT": a global force at the first section node at the point, spread
/// over the expansion terms of its element node (into FORCES).
void FPOINT();
/// "M-POINT": a moment about the x axis at a beam point, as the generalized
/// forces of the small rotation about x (into FORCES).
void MPOINT();
/// "D-EFECT": a defect load at a point, spread like a point force (into FORCES_D).
void DEFECT();
/// F-POINT, M-POINT and D-EFECT find their point through a spatial index of
/// the model's nodes. While one of these lives (a boundary-condition pass),
/// the first few searches walk the nodes, and the index built by the next
/// one serves the rest of the pass; when it goes, however the pass ends (a
/// stop included), the index is freed, and every call outside a pass walks
/// the nodes. Walk and index find the same node.
class PointIndexPass {
public:
    PointIndexPass();
    ~PointIndexPass();
    PointIndexPass(const PointIndexPass&) = delete;
    PointIndexPass& operator=(const PointIndexPass&) = delete;
};
/// The global node that a support at point (px, py, pz) acts on: the first
/// one closer than BC_NODE_TOLERANCE that carries the first Taylor term or a
/// section or solid node, as the SUP-CED, KSUPCED and DSUPCED rows take it;
/// 0 when there is none.
int32_t support_node(double px, double py, double pz);
/// A spring support of BC.dat ("SUP-CED") where it acts: its record, the
/// first of the three unknowns of the node it holds, its stiffness (global
/// axes, k[a][b] on unknown first + a against first + b).
struct SpringSupport {
    int32_t record = 0;
    int32_t first = 0;
    double k[3][3] = {};
};
/// The spring supports of BC.dat that find a node (support_node), in record order.
std::vector<SpringSupport> spring_supports();

/// "SUP-CED": the row's 3x3 spring stiffness at the displacements of the node
/// at the point (into the open row store, or into the driver's matrix).
void KBEARI();
/// "DSUPCED": the row's 3x3 bearing damping at the node at the point (row store).
void DBEARI();

/// Adds the spring supports of BC.dat (code 5) into the open row store of the
/// stiffness being built; the next driver pass then leaves them out.
void BC_SPRINGS_K();

/// Bearing damping D_BEA: every "DSUPCED" row of BC_CED.dat into the open row store.
void BC_EVAL_CED();
/// Bearing stiffness K_BE2: the stiffness matrix of every "KSUPCED" row into
/// the open row store. The passed value is not read.
void BC_EVAL_CED_K(double& value);
/// Bearing damping D_BE2: the damping matrix of every "DSUPCED" row into the
/// open row store. The passed value is not read.
void BC_EVAL_CED_D(double& value);
/// One "KSUPCED" row (IBCC) into the open row store.
void KBEARIOMEGA();
/// One "DSUPCED" row (IBCC) into the open row store.
void DBEARIOMEGA();

/// The 39-character not-placed line of a row ("***" above 999), trailing
/// blank included.
std::string not_placed_text(int32_t row);
/// Writes the not-placed warning of `row` to the warning file.
void write_not_placed(int32_t row);
/// Appends the whole load vector FORCES to the side file fort.777.
void WRITE_LOAD_DUMP();

} // namespace zuno
