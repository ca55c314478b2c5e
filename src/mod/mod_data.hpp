#pragma once
// Program-wide model data: the tables read from the model files, the element
// records and global numbering built from them, and the run vectors.
#include <cstdint>
#include <string>
#include <vector>

#include "mod/element_types.hpp"
#include "mod/mod_math.hpp"
#include "support/array.hpp"
#include "support/fixed_array.hpp"

namespace MOD_DATA {

using zuno::Array1;
using zuno::Array2;
using zuno::Array3;

// ---------------------------------------------------------------------------
// Model tables (filled by the model-file readers)
// ---------------------------------------------------------------------------
// Tables refer to each other by row number (the position of a record in its
// file), never by the id written in a record; the material file alone files
// its cards by material id.

/// N_NODES x 6: id, x, y, z, node kinematics code (1 Taylor, 2 Lagrange), and
/// the Taylor expansion order (0 for a Lagrange node).
inline Array2<double> STRUCT_NODES{"STRUCT_NODES"};
inline int32_t N_NODES = 0;

/// N_ELEM x 30: column 1 element type code, 2 label, 3.. node numbers (rows of
/// STRUCT_NODES), 29 versor number for beams and plates (the 27th node of an
/// H27), 30 expansion id; 0 where a record writes nothing.
inline Array2<int32_t> CONNECTIVITY{"CONNECTIVITY"};
inline int32_t N_ELEM = 0;
/// Number of expansions: the largest expansion id of CONNECTIVITY (at most 99).
inline int32_t N_EXP = 0;

/// N_MAT x 101: row m holds the cards of material m (id, moduli, ratios, shear
/// moduli, density in columns 1 to 12, then the multi-field property groups).
inline Array2<double> MATERIALS{"MATERIALS"};
/// N_MAT x 5 flags (0 or 1): mechanical, electric, thermal, magnetic, moisture.
inline Array2<int32_t> MAT_FLAG{"MAT_FLAG"};
inline int32_t N_MAT = 0;

/// N_LAM x 6: lamina id, lamination type code (0..4), material id, three angle values.
inline Array2<double> LAMINATIONS{"LAMINATIONS"};
inline int32_t N_LAM = 0;

/// One cross-section or thickness mesh.
struct EXPANSION_RECORD {
    Array2<double> EXP_NODES{"EXP_NODES"}; ///< N_NODES_SEC x 4: number, x, y, z offsets
    Array2<int32_t> EXP_CONN{"EXP_CONN"};  ///< N_ELEM_SEC x 19: number, type code, lamination, nodes
    int32_t N_NODES_SEC = 0;
    int32_t N_ELEM_SEC = 0;
};
/// Expansion meshes 1..N_EXP.
inline zuno::Array1<EXPANSION_RECORD> EXPANSION{"EXPANSION"};

/// N_BC x 14: column 1 the BC code, then the record's values by kind.
inline Array2<double> BC{"BC"};
inline int32_t N_BC = 0;
/// Temperature-load profiles of BC.dat: constant, parabolic disk, linear.
inline bool T_COST_FLAG = false;
inline bool T_DISK_FLAG = false;
inline bool T_LINR_FLAG = false;
/// Eight temperature-load values, all zero at the start of the run.
inline Array1<double> T_LOAD_PAR = [] {
    Array1<double> a("T_LOAD_PAR");
    a.allocate(8);
    return a;
}();

/// N_BCC x 23: column 1 code (1 stiffness, 2 damping), 2-4 point, 5-13 the 3x3 matrix.
inline Array2<double> BCC{"BCC"};
inline int32_t N_BCC = 0;

/// Record count of POSTPROCESSING.dat (also the row count of POST_POINTS).
inline int32_t N_POST = 0;
/// 15 x 12 result-mesh requests: format (1 VTK, 2 Gmsh), frame (1 local, 2 global,
/// 0 other), subdivision counts of 1-D, 2-D, 3-D elements (3-5, 6-8, 9-11),
/// nodes per post sub-element (12).
inline Array2<int32_t> POST_3D{"POST_3D"};
/// Number of rows of POST_3D in use.
inline int32_t N_POST_3D = 0;
/// N_POST x 4 probe points: number, x, y, z; row p is point number p.
inline Array2<double> POST_POINTS{"POST_POINTS"};
/// Number of probe points, numbered 1 to N_POST_POINTS.
inline int32_t N_POST_POINTS = 0;
/// Dump flags of the post-processing file.
inline bool KMAT_FLAG = false;
inline bool MMAT_FLAG = false;
inline bool DMAT_FLAG = false;
inline bool FRCE_FLAG = false;
inline bool UNKN_FLAG = false;
inline bool ENRG_FLAG = false;

/// N_VRS x 4: versor id and direction (not normalised).
inline Array2<double> VERSOR{"VERSOR"};
inline int32_t N_VRS = 0;

/// Clears the model tables (tests).
void reset_model_tables();

// ---------------------------------------------------------------------------
// Element records (built by the preprocessing, read by every later stage)
// ---------------------------------------------------------------------------

/// Ten DOF-code slots of a section node, addressed 1..10 (checked).
struct DOF_CODE_SLOTS {
    int32_t v[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t& operator()(int k) { return v[slot(k)]; }
    int32_t operator()(int k) const { return v[slot(k)]; }
    static int slot(int k) {
        if (k < 1 || k > 10) zuno::detail::array_bounds_fail("DOF_CODE", 1, k, 1, 10);
        return k - 1;
    }
};

/// One section element of an element node: its copy of an element of the
/// expansion's cross-section or thickness mesh.
struct S_ELEM_TYPE {
    int32_t SEC_TYPE = 0;                                ///< element type code (101..103, 201..205, 401)
    int32_t SEC_NODES = 0;                               ///< number of section nodes of the section element
    int32_t SEC_MAT = 0;                                 ///< material number (row of MATERIALS)
    int32_t SEC_LAM = 0;                                 ///< lamination number (row of LAMINATIONS), taken as ILAM
    Array1<int32_t> CONNECTIVITY{"S_ELEM%CONNECTIVITY"}; ///< section-node numbers (indices into S_NODE)
};

/// One section node of an element node.
struct S_NODE_TYPE {
    int32_t DOF_COUNT = 0;   ///< number of unknowns, 3 or 6
    int32_t DOF_KIND = 0;    ///< 1 (three unknowns) or 11 (six); also a DOF-set code
    DOF_CODE_SLOTS DOF_CODE; ///< DOF code of the j-th unknown of the block, 0 = none
    MOD_MATH::Vec3 XYZ_REF;  ///< copy of XYZ_LOC when placed
    MOD_MATH::Vec3 XYZ_GLB;  ///< global position: ORIGIN + XYZ_REL
    MOD_MATH::Vec3 XYZ_LOC;  ///< position in the element frame
    MOD_MATH::Vec3 XYZ_REL;  ///< ROT_GLB * XYZ_LOC: offset from ORIGIN in global axes
};

/// One element node (a structural node as seen by one element).
struct NODE_TYPE {
    int32_t N_TERMS = 0;    ///< expansion-term count: Taylor terms, or section nodes of a Lagrange node
    int32_t KIND = 0;       ///< node kinematics code: 1 TE, 2 LE, 3 LG, 4 MS, 11..14 the six-unknown variants
    int32_t ORDER = 0;      ///< expansion order, at least 1 (thickness terms of a plate Taylor node)
    int32_t N_DOF_NODE = 0; ///< unknown count under the current analysis (a bound on the node's rows)
    Array1<S_ELEM_TYPE> S_ELEM{"S_ELEM"}; ///< section elements, one per element of the expansion mesh
    Array1<S_NODE_TYPE> S_NODE{"S_NODE"}; ///< section nodes, one per node of the expansion mesh
    MOD_MATH::Vec3 XYZ_IN;                ///< input coordinates (STRUCT_NODES columns 2..4)
    MOD_MATH::Vec3 XYZ_GLB;               ///< position in global axes (a copy of XYZ_IN)
    MOD_MATH::Vec3 XYZ_LOC;               ///< frame position: ROT_1 * (XYZ_GLB - XYZ_GLB of node 1)
    /// Plate nodes where plates whose normals differ meet: the node's fibre,
    /// a row of PLATE_FIBRES; 0 for a node whose thickness runs along the
    /// element's normal.
    int32_t FIBRE = 0;
};

/// One element: frame, counts, assembly nodes and element nodes.
struct ELEM_INFO_TYPE {
    MOD_MATH::Vec3 ORIGIN;    ///< global position of the first node
    MOD_MATH::Vec3 AXIS_1;    ///< axis of the first frame rotation
    double ANGLE_1 = 0.0;     ///< its angle, radians
    MOD_MATH::Vec3 AXIS_2;    ///< axis of the second frame rotation
    double ANGLE_2 = 0.0;     ///< its angle, radians
    MOD_MATH::Mat3 ROT_1;     ///< first rotation (a plate: finally ROT_LOC)
    MOD_MATH::Mat3 ROT_1_INV; ///< its transpose (a plate: finally ROT_GLB)
    MOD_MATH::Mat3 ROT_LOC;   ///< global components -> local ones (rows: local axes)
    MOD_MATH::Mat3 ROT_GLB;   ///< local components -> global ones: the nucleus rotation
    MOD_MATH::Mat3 ROT_2;     ///< second rotation
    MOD_MATH::Mat3 ROT_2_INV; ///< its transpose
    int32_t N_ASB_NODES = 0;  ///< rows of ASSEMBLY_INFO that carry an assembly node
    int32_t N_NODES_ELE = 0;  ///< node count, fixed by the element type code
    int32_t EXP_ID = 0;       ///< expansion id (index of EXPANSION)
    int32_t N_ELEM_SEC = 0;   ///< section-element count of the expansion
    int32_t N_DOF_ELE = 0;    ///< element unknown count: sum of the nodes' unknown counts
    /// Assembly nodes, one row each (N_ASB_NODES rows), 20 columns: 1 row,
    /// 2 element node, 3 term, 4..6 x y z, 7 class (1 Taylor, 2 Lagrange),
    /// 8 Taylor term (0 on Lagrange rows), 9 unknowns, 10 DOF-set code; 11..20 zero.
    Array2<double> ASSEMBLY_INFO{"ASSEMBLY_INFO"};
    int32_t N_NODES_SEC = 0;        ///< section-node count of the expansion
    Array1<NODE_TYPE> NODE{"NODE"}; ///< element nodes, node 1 first
    /// Global node (row of CONN_GLB) of every assembly row 1..N_ASB_NODES.
    Array1<int32_t> GLB_NODE{"GLB_NODE"};
    /// Per assembly row: +1, or -1 where the row's Taylor term is the global
    /// node's term with its sign turned (a beam element written the other way
    /// or with its section turned by half a turn against the element that
    /// made the node: u_row = GLB_SIGN u_node).
    Array1<int8_t> GLB_SIGN{"GLB_SIGN"};
};

/// Element records 1..N_ELEM.
inline Array1<ELEM_INFO_TYPE> ELEM_INFO{"ELEM_INFO"};
/// Unit fibres of the plate nodes where plates whose normals differ meet,
/// one per point of the mesh: the direction along which the node's thickness
/// terms are written (NODE_TYPE::FIBRE names the row).
inline Array1<MOD_MATH::Vec3> PLATE_FIBRES{"PLATE_FIBRES"};

/// Global node table, one row per global node 1..N_NODE_GLB, 11 columns:
/// 1 number, 2..4 x y z, 5 class, 6 term, 7 unknowns, 8 DOF-set code,
/// 9 (always 0), 10 first and 11 last global unknown. Which assembly node of
/// an element lies on a global node is kept per element (ELEM_INFO%GLB_NODE).
inline Array2<double> CONN_GLB{"CONN_GLB"};
/// Frame of the element that created each global node: ROT_LOC row by row (9 columns).
inline Array2<double> CONN_GLB_SOR{"CONN_GLB_SOR"};
/// Number of global nodes.
inline int32_t N_NODE_GLB = 0;

/// One block of global unknowns of an (element node, term) pair.
struct TAU_INDEX_TYPE {
    int32_t N_DOF_BLOCK = 0; ///< number of unknowns of the block
    int32_t DOF_SET = 0;     ///< DOF-set code of the block
    int32_t DOF_FIRST = 0;   ///< first global unknown
    int32_t DOF_LAST = 0;    ///< last global unknown
    /// +1, or -1 where the element's term is the global unknowns' with its
    /// sign turned (ELEM_INFO%GLB_SIGN): the element's unknowns are SIGN
    /// times the global ones.
    int32_t SIGN = 1;
};
/// The blocks of one element node, one per expansion term.
struct I_INDEX_TYPE {
    Array1<TAU_INDEX_TYPE> TAU_INDEX{"TAU_INDEX"};
};
/// The assembly map of one element.
struct ELEMENT_ASB_TYPE {
    Array1<I_INDEX_TYPE> I_INDEX{"I_INDEX"}; ///< one per element node
    int32_t DOF_MIN = 0;                     ///< smallest first unknown of the element's blocks
    int32_t DOF_MAX = 0;                     ///< largest last unknown
    int32_t BAND = 0;                        ///< DOF_MAX - DOF_MIN + 1
};
/// Assembly maps 1..N_ELEM: the unknown at position d of block (e, n, t) is
/// ELEMENT_ASB(e).I_INDEX(n).TAU_INDEX(t).DOF_FIRST + d - 1.
inline Array1<ELEMENT_ASB_TYPE> ELEMENT_ASB{"ELEMENT_ASB"};
/// Number of global unknowns: the order of every global matrix.
inline int32_t N_DOF = 0;
/// Largest element band width.
inline int32_t BANDWIDTH = 0;

/// Current-item indices of the integrators, nuclei and post-processing.
/// These, the coordinate tables, the nuclei and the material selection below
/// are per thread: the helper threads of a matrix build visit elements of
/// their own.
inline thread_local int32_t IE = 0;   ///< element
inline thread_local int32_t ISE = 0;  ///< section element of the element's first node
inline thread_local int32_t I = 0;    ///< element node, column side
inline thread_local int32_t J = 0;    ///< element node, row side
inline thread_local int32_t TAU = 0;  ///< expansion term of node I
inline thread_local int32_t S = 0;    ///< expansion term of node J
inline thread_local int32_t M_I = 0;  ///< term count of node I
inline thread_local int32_t M_J = 0;  ///< term count of node J
inline thread_local int32_t ILAM = 0; ///< lamination of the current point

/// Node coordinates of the current element (27 x 3): rows 1..node count hold
/// the element-frame positions relative to the element's first node, the rest 0.
inline thread_local zuno::FixedMat<27, 3> XYZ_ELE;
/// Element-frame coordinates of the nodes of the current section element ISE
/// (27 x 3), rows 1..its node count, the rest 0.
inline thread_local zuno::FixedMat<27, 3> XYZ_ELE_S;

/// True while the element records, the global node tables and the assembly
/// maps stand as ELEMENT_PREPROCESSING built them from the model tables (not
/// for records set by other means); false after reset_elements.
inline bool element_records_preprocessed = false;
/// True while they are released for a factorisation (release_element_records).
inline bool element_records_released = false;

/// Clears the element records, the global node table and numbering (tests).
void reset_elements();

// ---------------------------------------------------------------------------
// Element-matrix builders: node-loop bounds and the stiffness nucleus
// ---------------------------------------------------------------------------

/// Bounds of the column-side (I) and row-side (J) node loops of a builder:
/// both the node count of the current element.
inline thread_local int32_t N_NODE_EL_I = 0;
inline thread_local int32_t N_NODE_EL_J = 0;
/// Elastic stiffness nucleus of the current pass. Entry (a, b): component a
/// (1 x, 2 y, 3 z) of node J, term S (the row side) against component b of
/// node I, term TAU (the column side).
inline thread_local MOD_MATH::Mat3 K_UU;

/// Clears the loop bounds and the nucleus (tests).
void reset_builders();

// ---------------------------------------------------------------------------
// Mass, body-force and coupled-field nuclei (overwritten by every nucleus call)
// ---------------------------------------------------------------------------

/// Mass nucleus: entry (a, b) couples component a of node J, term S (row)
/// with component b of node I, term TAU (column), in global axes.
inline thread_local MOD_MATH::Mat3 M_UU;
/// Aerodynamic stiffness and damping nuclei, entries as in M_UU.
inline thread_local MOD_MATH::Mat3 K_AD, D_AD;
/// Body-force nuclei of node J, term S: loads of a unit spin about x, y, z,
/// of a unit acceleration along x, y, z and of the temperature field;
/// component a goes to the unknown of DOF code a (global axes).
inline thread_local MOD_MATH::Vec3 F_BF_OM_X, F_BF_OM_Y, F_BF_OM_Z;
inline thread_local MOD_MATH::Vec3 F_BF_G_X, F_BF_G_Y, F_BF_G_Z;
inline thread_local MOD_MATH::Vec3 F_BF_T;
/// Displacement (row) - temperature (column) coupling and conduction term.
inline thread_local MOD_MATH::Vec3 K_UT;
inline thread_local double K_TT = 0.0;
/// Displacement (row) - moisture (column) coupling and diffusion term.
inline thread_local MOD_MATH::Vec3 K_UH;
inline thread_local double K_HH = 0.0;
/// Displacement (row) - potential (column), potential (row) - displacement
/// (column) couplings and the dielectric term.
inline thread_local MOD_MATH::Vec3 K_UZ;
inline thread_local MOD_MATH::Vec3 K_ZU;
inline thread_local double K_ZZ = 0.0;

/// Rotating-frame and prestress nuclei, same entry convention as K_UU, in
/// global axes: Coriolis (G_CRL), spin softening (K_SFT), rotation operator
/// (D_RTN), second rotating operator (C_RTN) and geometric stiffness (K_STF).
inline thread_local MOD_MATH::Mat3 G_CRL, K_SFT, D_RTN, C_RTN, K_STF;

/// Zeroes the nuclei above (tests).
void reset_field_nuclei();

// ---------------------------------------------------------------------------
// Materials (built once by MATERIAL; selected per point by SELECT_MATERIAL)
// ---------------------------------------------------------------------------

/// Multi-field property record of one material or lamina: 128 words in
/// seventeen components. A two-subscript component keeps its first subscript
/// running fastest: element (i, j) of a component starting at word w lies in
/// word w + (i - 1) + 3 (j - 1). Every accessor is checked.
struct MF_RECORD {
    static constexpr int N_WORDS = 128;
    double W[N_WORDS] = {};

    /// Word w, 1..128.
    double& word(int w) { return W[at(w, 0, 1, N_WORDS, "MF_RECORD")]; }
    double word(int w) const { return W[at(w, 0, 1, N_WORDS, "MF_RECORD")]; }

    /// Piezoelectric coupling e (3 x 6): field direction i, Voigt strain j (words 1-18).
    double& Z_EXP(int i, int j) { return W[at2(i, j, 6, 0, "Z_EXP")]; }
    double Z_EXP(int i, int j) const { return W[at2(i, j, 6, 0, "Z_EXP")]; }
    /// Always zero (words 19-36).
    double& SPARE_3X6(int i, int j) { return W[at2(i, j, 6, 18, "SPARE_3X6")]; }
    double SPARE_3X6(int i, int j) const { return W[at2(i, j, 6, 18, "SPARE_3X6")]; }
    /// Magnetic coupling (3 x 6, words 37-54).
    double& M_EXP(int i, int j) { return W[at2(i, j, 6, 36, "M_EXP")]; }
    double M_EXP(int i, int j) const { return W[at2(i, j, 6, 36, "M_EXP")]; }
    /// Always zero (words 55-63).
    double& SPARE_3X3(int i, int j) { return W[at2(i, j, 3, 54, "SPARE_3X3")]; }
    double SPARE_3X3(int i, int j) const { return W[at2(i, j, 3, 54, "SPARE_3X3")]; }
    /// Thermal expansion, Voigt order, engineering shears (words 64-69).
    double& T_EXP(int k) { return W[at(k, 63, 1, 6, "T_EXP")]; }
    double T_EXP(int k) const { return W[at(k, 63, 1, 6, "T_EXP")]; }
    /// Hygral expansion (words 70-75).
    double& H_EXP(int k) { return W[at(k, 69, 1, 6, "H_EXP")]; }
    double H_EXP(int k) const { return W[at(k, 69, 1, 6, "H_EXP")]; }
    /// Thermal stress coefficients: stiffness times thermal expansion (words 76-81).
    double& C_T_EXP(int k) { return W[at(k, 75, 1, 6, "C_T_EXP")]; }
    double C_T_EXP(int k) const { return W[at(k, 75, 1, 6, "C_T_EXP")]; }
    /// Hygral stress coefficients: stiffness times hygral expansion (words 82-87).
    double& C_H_EXP(int k) { return W[at(k, 81, 1, 6, "C_H_EXP")]; }
    double C_H_EXP(int k) const { return W[at(k, 81, 1, 6, "C_H_EXP")]; }
    /// Thermal conductivity (3 x 3, words 88-96).
    double& T_CON(int i, int j) { return W[at2(i, j, 3, 87, "T_CON")]; }
    double T_CON(int i, int j) const { return W[at2(i, j, 3, 87, "T_CON")]; }
    /// Electric permittivity (3 x 3, words 97-105).
    double& Z_PRM(int i, int j) { return W[at2(i, j, 3, 96, "Z_PRM")]; }
    double Z_PRM(int i, int j) const { return W[at2(i, j, 3, 96, "Z_PRM")]; }
    /// Moisture diffusion (3 x 3, words 106-114).
    double& H_DIF(int i, int j) { return W[at2(i, j, 3, 105, "H_DIF")]; }
    double H_DIF(int i, int j) const { return W[at2(i, j, 3, 105, "H_DIF")]; }
    /// Magnetic permeability (3 x 3, words 115-123).
    double& M_PRM(int i, int j) { return W[at2(i, j, 3, 114, "M_PRM")]; }
    double M_PRM(int i, int j) const { return W[at2(i, j, 3, 114, "M_PRM")]; }
    /// Single values (words 124-128).
    double& T_SPC() { return W[123]; }
    double T_SPC() const { return W[123]; }
    double& PIROE() { return W[124]; }
    double PIROE() const { return W[124]; }
    double& PIROM() { return W[125]; }
    double PIROM() const { return W[125]; }
    double& PZ_MG() { return W[126]; }
    double PZ_MG() const { return W[126]; }
    double& MZ_PZ() { return W[127]; }
    double MZ_PZ() const { return W[127]; }

    /// All 128 words zero.
    void clear() {
        for (double& w : W) w = 0.0;
    }
    bool operator==(const MF_RECORD&) const = default;

private:
    static int at(int k, int base, int lo, int hi, const char* name) {
        if (k < lo || k > hi) zuno::detail::array_bounds_fail(name, 1, k, lo, hi);
        return base + k - 1;
    }
    static int at2(int i, int j, int ncol, int base, const char* name) {
        if (i < 1 || i > 3) zuno::detail::array_bounds_fail(name, 1, i, 1, 3);
        if (j < 1 || j > ncol) zuno::detail::array_bounds_fail(name, 2, j, 1, ncol);
        return base + (i - 1) + 3 * (j - 1);
    }
};

/// Stiffness of every material in its own axes (N_MAT x 6 x 6, Voigt order
/// xx, yy, zz, xz, yz, xy, engineering shears), indexed by material id.
inline Array3<double> C_MAT{"C_MAT"};
/// Multi-field record of every material, in its own axes (indexed by material id).
inline Array1<MF_RECORD> MAT_MF{"MAT_MF"};
/// Lamina stiffness in global axes (N_LAM x 6 x 6), indexed by lamina id.
inline Array3<double> C_GLB{"C_GLB"};
/// Lamina density.
inline Array1<double> RHO{"RHO"};
/// Beam variant: condensed to zero sigma_xx and sigma_zz (the cross-section
/// plane); rows and columns xx, zz keep only their own 2 x 2 block.
inline Array3<double> C_GLB_P{"C_GLB_P"};
/// C_GLB_P with its yz and xy diagonal entries multiplied by SHEAR_STIFFENING.
inline Array3<double> C_GLB_PS{"C_GLB_PS"};
/// C_GLB with its xz and yz diagonal entries multiplied by SHEAR_STIFFENING.
inline Array3<double> C_GLB_S_2D{"C_GLB_S_2D"};
/// Plate variant of Lagrange plates with one linear thickness element: C_GLB as it is.
inline Array3<double> C_GLB_P_2D{"C_GLB_P_2D"};
/// Plate variant of classical Taylor plates: condensed to zero sigma_zz (row
/// and column zz keep only their own diagonal), with its xz and yz diagonal
/// entries multiplied by SHEAR_STIFFENING.
inline Array3<double> C_GLB_PS_2D{"C_GLB_PS_2D"};
/// Multi-field record of every lamina, turned into the same global axes as C_GLB.
inline Array1<MF_RECORD> LAM_MF{"LAM_MF"};
/// Factor of the shear-stiffened variants.
inline constexpr double SHEAR_STIFFENING = 10000.0;

/// Constitutive matrix of the current point (6 x 6), written by SELECT_MATERIAL.
inline thread_local Array2<double> C_SEL = [] {
    Array2<double> a{"C_SEL"};
    a.allocate(6, 6);
    return a;
}();
/// Multi-field record of the current point's lamina ILAM.
inline thread_local MF_RECORD MF_SEL;

/// Releases the material arrays and clears the selection (tests).
void reset_materials();

// ---------------------------------------------------------------------------
// Run vectors (created by MATRIX_ALLOCATION, sized by N_DOF and N_MODES)
// ---------------------------------------------------------------------------

inline Array1<double> FORCES_OM_X{"FORCES_OM_X"}; ///< body force of a unit spin about x
inline Array1<double> FORCES_OM_Y{"FORCES_OM_Y"};
inline Array1<double> FORCES_OM_Z{"FORCES_OM_Z"};
inline Array1<double> FORCES_G_X{"FORCES_G_X"}; ///< body force of a unit acceleration along x
inline Array1<double> FORCES_G_Y{"FORCES_G_Y"};
inline Array1<double> FORCES_G_Z{"FORCES_G_Z"};
inline Array1<double> FORCES_T{"FORCES_T"};              ///< thermal load
inline Array1<double> FORCES{"FORCES"};                  ///< assembled load vector
inline Array1<double> UNKNOWNS_IMP{"UNKNOWNS_IMP"};      ///< imposed values of constrained unknowns
inline Array1<double> UNKNOWNS{"UNKNOWNS"};              ///< solution
inline Array1<int32_t> CONSTRAINT{"CONSTRAINT"};         ///< -1 constrained, 0 free
inline Array1<int32_t> CONSTRAINT_CED{"CONSTRAINT_CED"}; ///< the same for compliant supports
inline Array1<double> FORCES_D{"FORCES_D"};              ///< defect loads
inline Array1<double> FREQ{"FREQ"};                      ///< eigenvalues as the solver returns them
inline Array1<double> FREQ_OK{"FREQ_OK"};                ///< frequencies in hertz or load factors
inline Array1<double> DAMP{"DAMP"};                      ///< damping ratios
inline Array2<double> EIGENVECTORS{"EIGENVECTORS"};      ///< N_DOF x modes
inline Array2<double> EIG_AUX{"EIG_AUX"};                ///< second array of mode-shape size

/// Releases the run vectors (tests).
void reset_run_vectors();

// ---------------------------------------------------------------------------
// Boundary-condition application (the drivers of BC.dat and BC_CED.dat)
// ---------------------------------------------------------------------------

/// Row of BC being applied by a boundary-condition driver.
inline int32_t IBC = 0;
/// Row of BCC being applied by a compliant-support driver.
inline int32_t IBCC = 0;
/// Load vector of the last pass after its point loads, before the correction
/// by the imposed values: the base a later pass starts again from.
inline Array1<double> FORCES_BASE{"FORCES_BASE"};
/// Load vector as the last pass left it (corrected); a caller that changes
/// FORCES between passes hands a new base load.
inline Array1<double> FORCES_LAST{"FORCES_LAST"};
/// Defect-load vector as the last pass left it.
inline Array1<double> FORCES_D_LAST{"FORCES_D_LAST"};
/// Which point loads FORCES_BASE / FORCES_D_LAST already hold.
inline bool BC_FORCES_IN_BASE = false;
inline bool BC_MOMENTS_IN_BASE = false;
inline bool BC_DEFECTS_IN_BASE = false;
/// True once the spring supports of BC.dat have entered the row store of the
/// stiffness being built; the next driver pass on a closed row store then
/// leaves them out.
inline bool BC_SPRINGS_IN_STIFFNESS = false;

/// Clears the boundary-condition pass state (tests, new analysis).
void reset_bc_application();

// ---------------------------------------------------------------------------
// Time and frequency responses (filled by the time integrations and sweeps)
// ---------------------------------------------------------------------------

/// Displacement, velocity and acceleration histories: N_DOF x (nstep + 1),
/// column k the time TIME_I + (k - 1) DT, column 1 the start at rest.
inline Array2<double> F_UNKNOWNS{"F_UNKNOWNS"};
inline Array2<double> F_UNKNOWNS_D{"F_UNKNOWNS_D"};
inline Array2<double> F_UNKNOWNS_DD{"F_UNKNOWNS_DD"};
/// Frequency responses: N_DOF x (fstep + 1), column k the response at
/// OMEGA(k); the real part (W_UNKNOWNS), imposed values added, and, in the
/// complex sweeps, the imaginary part (W_UNKNOWNS2).
inline Array2<double> W_UNKNOWNS{"W_UNKNOWNS"};
inline Array2<double> W_UNKNOWNS2{"W_UNKNOWNS2"};
/// Right-hand side of the current frequency of the rotor sweep (N_DOF):
/// the applied loads times the frequency squared.
inline Array1<double> W_FORCES{"W_FORCES"};

/// Releases the response histories (tests).
void reset_responses();

/// The tag the input files write for an element or section-element type code
/// ("B2" ... "S1"); "CODE n" for a code that names no element type.
std::string element_type_tag(int32_t code);

/// The elements of CONNECTIVITY of family `family`, counted per type and
/// named as the input writes it, in the order of the type codes: "10 H20",
/// "4 Q4, 2 Q9"; empty when the model has none. `count` receives their number.
std::string element_tag_counts(zuno::ElementFamily family, int32_t& count);

} // namespace MOD_DATA
