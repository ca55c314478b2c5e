// Point evaluators of the solution fields at natural coordinates of an element.
#include "mod/element_types.hpp"
#include "point_eval/mod_fun_post.hpp"

#include <algorithm>
#include <cmath>

#include "mod/mod_1d_le.hpp"
#include "mod/mod_1d_te.hpp"
#include "mod/mod_2d_le.hpp"
#include "mod/mod_2d_te.hpp"
#include "mod/mod_3d_le.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_gauss.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_mitc.hpp"
#include "mod/mod_postprocessing.hpp"
#include "mod/plate_fibre.hpp"
#include "mod/temperature_profile.hpp"

namespace MOD_FUN_POST {

namespace {

using MOD_DATA::ELEM_INFO;
using MOD_DATA::ELEMENT_ASB;
using MOD_DATA::IE;
using MOD_DATA::UNKNOWNS;

// ---------------------------------------------------------------------------
// Expansion of one element node over the current section
// ---------------------------------------------------------------------------

/// Node kinematics read by the evaluators: the six-unknown variants read as
/// their three-unknown kinds (their first three unknowns are the displacements).
/// Kinds without an expansion (3, 4, 13, 14) have no blocks and add nothing.
enum class Expansion { NONE, TAYLOR, LAGRANGE };

Expansion expansion_of(const MOD_DATA::NODE_TYPE& node) {
    switch (node.KIND) {
    case 1:
    case 11: return Expansion::TAYLOR;
    case 2:
    case 12: return Expansion::LAGRANGE;
    default: return Expansion::NONE;
    }
}

/// First global unknown of block (element node v, expansion term k) of IE.
int32_t block_first(int32_t v, int32_t k) { return ELEMENT_ASB(IE).I_INDEX(v).TAU_INDEX(k).DOF_FIRST; }
/// The sign of that block's term as IE sees it against its global unknowns
/// (TAU_INDEX_TYPE::SIGN: -1 on a beam written the other way than the
/// element that made the term).
double block_sign(int32_t v, int32_t k) { return ELEMENT_ASB(IE).I_INDEX(v).TAU_INDEX(k).SIGN; }

/// Term count and block of term t of a node under the current section.
struct NodeTerms {
    Expansion kind = Expansion::NONE;
    int32_t M = 0;
    const MOD_DATA::S_ELEM_TYPE* sec = nullptr; // Lagrange nodes: their section element ISEC_P
    // Terms count from 1. A node without an expansion has a null `sec`, so the callers pass over
    // nodes with M below 1 before they ask for a block. A Taylor node also has a null `sec` but
    // never reads it, since its term number is its block number.
    int32_t block(int32_t t) const { return kind == Expansion::TAYLOR ? t : sec->CONNECTIVITY(t); }
};

// The answer depends on ISEC_P, which must hold the section being evaluated before the call. A
// node without an expansion leaves with M = 0, which the callers take as nothing to add.
NodeTerms node_terms(const MOD_DATA::NODE_TYPE& node) {
    NodeTerms nt;
    nt.kind = expansion_of(node);
    if (nt.kind == Expansion::TAYLOR) {
        nt.M = node.N_TERMS;
    } else if (nt.kind == Expansion::LAGRANGE) {
        // Only the address is kept, so the NodeTerms is good no longer than the node's section
        // table stays in place.
        nt.sec = &node.S_ELEM(MOD_POSTPROCESSING::ISEC_P);
        nt.M = nt.sec->SEC_NODES;
    }
    return nt;
}

/// Displacement of a block in global axes.
Vec3 block_disp(int32_t b) {
    // The three displacements of a block are consecutive unknowns: a block that starts at 7 is
    // read from 7, 8 and 9. Scalars of coupled fields follow them, from offset 3 on.
    Vec3 u;
    u(1) = UNKNOWNS(b);
    u(2) = UNKNOWNS(b + 1);
    u(3) = UNKNOWNS(b + 2);
    return u;
}

/// The displacements of the terms of the nodes of plate element IE as the
/// element sees them, in global axes: the nodes' blocks, or where the
/// element's nodes have fibres the element's values of them from theirs.
class PlateTerms {
public:
    // `view_` must stay declared before `taken_`: members are initialised in the order of their
    // declaration, and `take` needs the finished view. IE is read here, so the object is built
    // after the element is chosen and serves that element only.
    PlateTerms() : view_(IE), taken_(view_.take(disp)) {}
    Vec3 operator()(int32_t v, int32_t k) const { return view_.value(taken_, v, k, disp); }

private:
    static Vec3 disp(int32_t j, int32_t t) { return block_disp(block_first(j, t)); }
    zuno::fibre::ElementView view_;
    zuno::fibre::ElementView::Taken taken_;
};

/// Displacement of a block in element axes: Q u, Q the inverse rotation,
/// taken with the sign of the element's term (block_sign).
Vec3 block_disp_local(int32_t b, const Mat3& Q, double sign = 1.0) {
    // The sign multiplies the global components before the rotation, which is linear, so it could
    // as well follow it. With Q the identity and sign -1, the block (1, 2, 3) gives (-1, -2, -3).
    const double g1 = sign * UNKNOWNS(b), g2 = sign * UNKNOWNS(b + 1), g3 = sign * UNKNOWNS(b + 2);
    Vec3 u;
    for (int i = 1; i <= 3; ++i) u(i) = Q(i, 1) * g1 + Q(i, 2) * g2 + Q(i, 3) * g3;
    return u;
}

/// Cross-section functions of a node at a section point and their physical
/// x and z derivatives (beams). Taylor: the terms at the section point
/// (x, z); Lagrange: the section element's functions, derivatives through the
/// section Jacobian over XYZ_ELE_S.
struct SectionFns {
    // Term t lies at index t - 1. The arrays start at zero, so entries that section_fns does not
    // fill, among them the derivatives of Lagrange terms when `derivs` is false, read as zero.
    double F[MOD_2D_TE::MAX_TERMS] = {};
    double FX[MOD_2D_TE::MAX_TERMS] = {};
    double FZ[MOD_2D_TE::MAX_TERMS] = {};
};

// The two kinds read different arguments: Taylor terms come from the physical point (x, z),
// Lagrange ones from the natural point (XI, NU) and TYPE_S. The caller must therefore pass both
// descriptions of the same point.
void section_fns(const NodeTerms& nt, int32_t TYPE_S, double XI, double NU, double x, double z, bool derivs,
                 SectionFns& s) {
    if (nt.kind == Expansion::TAYLOR) {
        // The clamp keeps the fill inside the fixed arrays. A node with more terms is not
        // shortened silently: the callers loop to the node's own M, and term() stops at the first
        // index past the array.
        const int M = std::clamp(nt.M, 0, MOD_2D_TE::MAX_TERMS);
        MOD_2D_TE::two_te_terms_raw(M, x, z, s.F, s.FX, s.FZ);
        return;
    }
    if (nt.kind != Expansion::LAGRANGE) return;
    MOD_2D_LE::V16 N, DXI, DNU;
    MOD_2D_LE::two_lag_all(TYPE_S, XI, NU, N, DXI, DNU);
    for (int k = 0; k < 16; ++k) s.F[k] = N.v[k];
    // Displacements and scalars need the values alone, so they skip the Jacobian. It is built from
    // XYZ_ELE_S, which must hold the nodes of the current section.
    if (!derivs) return;
    const int m = std::min(nt.M, 27);
    if (m < 1) return;
    double x_xi = 0.0, x_nu = 0.0, z_xi = 0.0, z_nu = 0.0;
    for (int k = 1; k <= std::min(m, 16); ++k) {
        x_xi += DXI(k) * MOD_DATA::XYZ_ELE_S(k, 1);
        x_nu += DNU(k) * MOD_DATA::XYZ_ELE_S(k, 1);
        z_xi += DXI(k) * MOD_DATA::XYZ_ELE_S(k, 3);
        z_nu += DNU(k) * MOD_DATA::XYZ_ELE_S(k, 3);
    }
    // The 2 x 2 Jacobian is inverted by hand, so a section element without area has no
    // derivatives. For x = 2 XI and z = 3 NU it gives x_xi = 2, z_nu = 3 and det = 6; FX is then 3
    // DXI / 6 = DXI / 2, and FZ is 2 DNU / 6 = DNU / 3.
    const double det = x_xi * z_nu - x_nu * z_xi;
    for (int k = 1; k <= std::min(m, 16); ++k) {
        s.FX[k - 1] = (z_nu * DXI(k) - z_xi * DNU(k)) / det;
        s.FZ[k - 1] = (x_xi * DNU(k) - x_nu * DXI(k)) / det;
    }
}

/// Thickness functions of a plate node at NU and their physical z derivatives.
struct ThicknessFns {
    double F[MOD_1D_TE::MAX_TERMS] = {};
    double FZ[MOD_1D_TE::MAX_TERMS] = {};
};

// Works as section_fns does, in one dimension: Taylor terms are taken at the physical height z,
// Lagrange ones at NU. The derivatives are always filled, also for callers that use the values
// only.
void thickness_fns(const NodeTerms& nt, int32_t TYPE_S, double NU, double z, ThicknessFns& t) {
    if (nt.kind == Expansion::TAYLOR) {
        MOD_1D_TE::V20 F, FZ;
        MOD_1D_TE::one_te_terms(nt.M, z, F, FZ);
        std::copy(F.v, F.v + MOD_1D_TE::MAX_TERMS, t.F);
        std::copy(FZ.v, FZ.v + MOD_1D_TE::MAX_TERMS, t.FZ);
        return;
    }
    if (nt.kind != Expansion::LAGRANGE) return;
    MOD_1D_LE::V4 N, DN;
    MOD_1D_LE::one_lag_all(TYPE_S, NU, N, DN);
    for (int k = 0; k < 4; ++k) t.F[k] = N.v[k];
    const int m = std::min(nt.M, 4);
    double z_nu = 0.0;
    for (int k = 1; k <= m; ++k) z_nu += DN(k) * MOD_DATA::XYZ_ELE_S(k, 3);
    // The chain rule over the thickness. With DN of -0.5 and 0.5 and nodes at z = 0 and 0.4, z_nu
    // is 0.2 and FZ becomes -2.5 and 2.5. Nodes at one height would make z_nu zero, so a layer
    // needs a thickness.
    for (int k = 1; k <= m; ++k) t.FZ[k - 1] = DN(k) / z_nu;
}

/// Checked access to the first M entries of a fixed-size term array.
double term(const double* a, int n, int t, const char* name) {
    // The index counts from 1 up to the array's length n, not up to the node's term count; `name`
    // serves the failure report only.
    if (t < 1 || t > n) [[unlikely]]
        zuno::detail::array_bounds_fail(name, 1, t, 1, n);
    return a[t - 1];
}

/// Locking option: 0 plain strains, 1 MITC strains, -1 any other text.
int lock_mode(const std::string& opt) {
    // Only the first four characters count, so "MITC4" reads as MITC and "REDI" with any ending as
    // plain. Of each word just the three spellings listed match: "mItC" gives -1, for which the
    // strain evaluators return zero strain.
    const std::string s = opt.substr(0, 4);
    for (const char* p : {"NONE", "None", "none", "REDI", "Redi", "redi", "SELI", "Seli", "seli"})
        if (s == p) return 0;
    for (const char* p : {"MITC", "Mitc", "mitc"})
        if (s == p) return 1;
    return -1;
}

int element_nodes() { return ELEM_INFO(IE).N_NODES_ELE; }

/// Position of the scalar of a beam block for the coupled fields: offset
/// after the block's first unknown, or -1 when the analysis carries none.
int volt_offset() {
    // An offset of 3 is the slot right after the three displacements; an offset of 4 leaves one
    // more unknown between them. The -1 must be tested before it is used, as it would point into
    // the block before.
    switch (MOD_MANAGEMENT::ANALYSIS_TYPE) {
    case 121: return 3;
    case 131: return 4;
    default: return -1;
    }
}
int hygro_offset() {
    switch (MOD_MANAGEMENT::ANALYSIS_TYPE) {
    case 161: return 3;
    case 171: return 4;
    default: return -1;
    }
}

/// Gather of one scalar per block over a beam: offset `off` after b.
double beam_scalar(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU, int off) {
    // A negative offset means that the analysis carries no such field, which then reads as zero
    // everywhere rather than as an error.
    const int n = element_nodes();
    if (n < 1 || off < 0) return 0.0;
    const MOD_1D_LE::V4 NI = MOD_1D_LE::ONE_LAG_0(TYPE_E, ETA);
    double x, z;
    // The physical section point is the same for each node of the element, so it is found once,
    // ahead of the loop; Taylor nodes take their terms there.
    MOD_2D_TE::section_point(TYPE_S, MOD_DATA::XYZ_ELE_S, XI, NU, x, z);
    double s = 0.0;
    for (int v = 1; v <= n; ++v) {
        const NodeTerms nt = node_terms(ELEM_INFO(IE).NODE(v));
        if (nt.M < 1) continue;
        SectionFns f;
        section_fns(nt, TYPE_S, XI, NU, x, z, false, f);
        for (int t = 1; t <= nt.M; ++t) {
            const int32_t b = block_first(v, nt.block(t));
            // The sign of the term applies to its scalar just as to its displacements, since it
            // belongs to the term's function and not to the direction of a vector.
            s += term(f.F, MOD_2D_TE::MAX_TERMS, t, "FT") * NI(v) * (block_sign(v, nt.block(t)) * UNKNOWNS(b + off));
        }
    }
    return s;
}

using MOD_MATH::tensor_of;
using MOD_MATH::transpose;
using MOD_MATH::voigt_of;

// Components 4 to 6 are the shears. The argument is a copy, so the caller's tensor keeps its
// values.
Voigt6 scale_shear(Voigt6 T, double f) {
    for (int k = 4; k <= 6; ++k) T(k) *= f;
    return T;
}

} // namespace

void INIT() {}

// ---------------------------------------------------------------------------
// Position
// ---------------------------------------------------------------------------

Vec3 XYZ_1D(int32_t type, double S, const XYZ_TABLE& XYZ) {
    // The sum runs over four rows whatever the type, so the table must have them filled or zero,
    // not left from another element. The 2D and 3D forms below do the same with 16 and 27 rows.
    const MOD_1D_LE::V4 N = MOD_1D_LE::ONE_LAG_0(type, S);
    Vec3 p;
    for (int k = 1; k <= 4; ++k)
        for (int c = 1; c <= 3; ++c) p(c) += N(k) * XYZ(k, c);
    return p;
}

// The table decides what comes out: BEAM_LOAD_TEMPERATURE passes the global positions of section
// nodes and a section type here, and gets a global point of the section.
Vec3 XYZ_2D(int32_t type, double XI, double ETA, const XYZ_TABLE& XYZ) {
    const MOD_2D_LE::V16 N = MOD_2D_LE::TWO_LAG_0(type, XI, ETA);
    Vec3 p;
    for (int k = 1; k <= 16; ++k)
        for (int c = 1; c <= 3; ++c) p(c) += N(k) * XYZ(k, c);
    return p;
}

Vec3 XYZ_3D(int32_t type, double XI, double ETA, double NU, const XYZ_TABLE& XYZ) {
    const MOD_3D_LE::V27 N = MOD_3D_LE::THREE_LAG_0(type, XI, ETA, NU);
    Vec3 p;
    for (int k = 1; k <= 27; ++k)
        for (int c = 1; c <= 3; ++c) p(c) += N(k) * XYZ(k, c);
    return p;
}

// ---------------------------------------------------------------------------
// Displacement. The blocks hold global components; the interpolation of the
// global values is the displacement in global axes (the same as turning the
// blocks into element axes, interpolating and turning the sum back).
// ---------------------------------------------------------------------------

Vec3 DISP_1D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU) {
    // For beams ETA runs along the axis, while XI and NU lie in the cross-section. The result is
    // the double sum over nodes and terms of axial function times section function times
    // displacement.
    Vec3 u;
    const int n = element_nodes();
    if (n < 1) return u;
    const MOD_1D_LE::V4 NI = MOD_1D_LE::ONE_LAG_0(TYPE_E, ETA);
    double x, z;
    MOD_2D_TE::section_point(TYPE_S, MOD_DATA::XYZ_ELE_S, XI, NU, x, z);
    for (int v = 1; v <= n; ++v) {
        const NodeTerms nt = node_terms(ELEM_INFO(IE).NODE(v));
        if (nt.M < 1) continue;
        SectionFns f;
        section_fns(nt, TYPE_S, XI, NU, x, z, false, f);
        for (int t = 1; t <= nt.M; ++t) {
            // Halfway along a two-node beam both NI are 0.5. With a constant term F = 1, signs of
            // 1 and nodal displacements 2 and 4, the sum is 0.5 * 2 + 0.5 * 4 = 3.
            const double w = NI(v) * term(f.F, MOD_2D_TE::MAX_TERMS, t, "FT") * block_sign(v, nt.block(t));
            const Vec3 d = block_disp(block_first(v, nt.block(t)));
            for (int c = 1; c <= 3; ++c) u(c) += w * d(c);
        }
    }
    return u;
}

// For plates XI and ETA lie in the plane and NU goes through the thickness, so the thickness
// functions take the place of the section functions in DISP_1D.
Vec3 DISP_2D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU) {
    Vec3 u;
    const int n = element_nodes();
    if (n < 1) return u;
    const MOD_2D_LE::V16 NI = MOD_2D_LE::TWO_LAG_0(TYPE_E, XI, ETA);
    const double z = MOD_1D_TE::thickness_point(TYPE_S, MOD_DATA::XYZ_ELE_S, NU);
    // Built once per evaluation, ahead of the loops, so that the element's terms are taken from
    // the nodes a single time and then only read.
    const PlateTerms terms_of;
    for (int v = 1; v <= n; ++v) {
        const NodeTerms nt = node_terms(ELEM_INFO(IE).NODE(v));
        if (nt.M < 1) continue;
        ThicknessFns f;
        thickness_fns(nt, TYPE_S, NU, z, f);
        for (int t = 1; t <= nt.M; ++t) {
            const double w = NI(v) * term(f.F, MOD_1D_TE::MAX_TERMS, t, "FT");
            const Vec3 d = terms_of(v, nt.block(t));
            for (int c = 1; c <= 3; ++c) u(c) += w * d(c);
        }
    }
    return u;
}

// Gathers the first unknown of each node's block, so that many points or many modes of one solid
// can be evaluated without walking the tables again. The result belongs to the IE and ISEC_P of
// this call; gather anew when either changes.
SolidBlocks SOLID_BLOCKS() {
    SolidBlocks b;
    // The bound is the number of solid shape functions, 27, which the sums over these blocks index
    // with the same v.
    b.n = std::clamp(element_nodes(), 0, 27);
    const auto& el = ELEM_INFO(IE);
    const auto& asb = ELEMENT_ASB(IE);
    const int32_t isec = MOD_POSTPROCESSING::ISEC_P;
    for (int v = 1; v <= b.n; ++v) {
        // A solid is read through a single term per node, the first entry of its section element's
        // connectivity; no section function multiplies it.
        const int32_t s = el.NODE(v).S_ELEM(isec).CONNECTIVITY(1);
        b.first[v - 1] = asb.I_INDEX(v).TAU_INDEX(s).DOF_FIRST;
    }
    return b;
}

Vec3 DISP_3D(const SolidBlocks& blocks, int32_t TYPE_E, double XI, double ETA, double NU) {
    Vec3 u;
    if (blocks.n < 1) return u;
    const MOD_3D_LE::V27 NI = MOD_3D_LE::THREE_LAG_0(TYPE_E, XI, ETA, NU);
    for (int v = 1; v <= blocks.n; ++v) {
        const Vec3 d = block_disp(blocks.first[v - 1]);
        for (int c = 1; c <= 3; ++c) u(c) += NI(v) * d(c);
    }
    return u;
}

// Reads column k of `modes` in place of UNKNOWNS, with rows numbered as the global unknowns: a
// node whose block starts at 7 takes rows 7 to 9. NI comes from the caller, so one evaluation of
// the shape functions at a point serves any number of columns.
Vec3 DISP_3D(const SolidBlocks& blocks, const MOD_3D_LE::V27& NI, const zuno::Array2<double>& modes, int32_t k) {
    Vec3 u;
    for (int v = 1; v <= blocks.n; ++v) {
        const int32_t b = blocks.first[v - 1];
        for (int c = 1; c <= 3; ++c) u(c) += NI(v) * modes(b + c - 1, k);
    }
    return u;
}

// Gathers the blocks on each call. A loop over points of one element does better to call
// SOLID_BLOCKS once and use the form that takes them.
Vec3 DISP_3D(int32_t /*TYPE_S*/, int32_t TYPE_E, double XI, double ETA, double NU) {
    return DISP_3D(SOLID_BLOCKS(), TYPE_E, XI, ETA, NU);
}

// ---------------------------------------------------------------------------
// Result boxes
// ---------------------------------------------------------------------------

int32_t SPLIT(int32_t E) {
    // The number of boxes is the product of three neighbouring columns in row I_POST_3D of
    // POST_3D: from column 3 for beams, 6 for plates and 9 for solids. Divisions of 2, 3 and 4
    // give 24 boxes; a type of no such family gives 0.
    const int32_t t = MOD_DATA::CONNECTIVITY(E, 1);
    const int32_t w = MOD_POSTPROCESSING::I_POST_3D;
    auto product = [w](int c) {
        return MOD_DATA::POST_3D(w, c) * MOD_DATA::POST_3D(w, c + 1) * MOD_DATA::POST_3D(w, c + 2);
    };
    switch (zuno::element_family(t)) {
    case zuno::ElementFamily::BEAM: return product(3);
    case zuno::ElementFamily::PLATE: return product(6);
    case zuno::ElementFamily::SOLID: return product(9);
    case zuno::ElementFamily::OTHER: break;
    }
    return 0;
}

zuno::Array3<double> SPLIT_DOMAIN(const BOX& box, int32_t N) {
    zuno::Array3<double> out("SPLIT_DOMAIN");
    if (N < 1) {
        // No division still returns an allocated array, with zero boxes, so a loop over its last
        // dimension just does nothing.
        out.allocate(8, 3, 0);
        return out;
    }
    // Corners are numbered 1 + 4p + 2q + r, with p, q and r telling the high side in xi, eta and
    // nu. Against corner 1, corner 5 therefore differs in xi only, corner 3 in eta and corner 2 in
    // nu. These four are all that is read: the box must have its edges along the natural axes.
    const double xi0 = box(1, 1), eta0 = box(1, 2), nu0 = box(1, 3);
    const double dn = static_cast<double>(N);
    const double dxi = (box(5, 1) - xi0) / dn;
    const double deta = (box(3, 2) - eta0) / dn;
    const double dnu = (box(2, 3) - nu0) / dn;
    // The first factor is widened so that the whole product is formed in long instead of int32_t.
    out.allocate(8, 3, static_cast<long>(N) * N * N);
    int32_t b = 0;
    for (int i = 1; i <= N; ++i) {
        // Each edge is computed from its index and not by adding steps up, so the high side of one
        // box and the low side of the next come from the same expression and agree exactly. From
        // -1 to 1 with N = 2, dxi is 1 and the boxes are -1 to 0 and 0 to 1.
        const double xl = static_cast<double>(i - 1) * dxi + xi0, xh = static_cast<double>(i) * dxi + xi0;
        for (int j = 1; j <= N; ++j) {
            const double el = static_cast<double>(j - 1) * deta + eta0, eh = static_cast<double>(j) * deta + eta0;
            for (int k = 1; k <= N; ++k) {
                const double nl = static_cast<double>(k - 1) * dnu + nu0, nh = static_cast<double>(k) * dnu + nu0;
                // The box number runs fastest in nu, then eta, then xi: b = (i - 1) N N + (j - 1)
                // N + k. For N = 2, the box i = 2, j = 1, k = 2 is number 6.
                ++b;
                for (int p = 0; p <= 1; ++p)
                    for (int q = 0; q <= 1; ++q)
                        for (int r = 0; r <= 1; ++r) {
                            // The same corner numbering as in the input box, so a result box can
                            // be split again: p = 1, q = 0, r = 1 is corner 6, at (xh, el, nh).
                            const int c = 1 + 4 * p + 2 * q + r;
                            out(c, 1, b) = p ? xh : xl;
                            out(c, 2, b) = q ? eh : el;
                            out(c, 3, b) = r ? nh : nl;
                        }
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Beam strains
// ---------------------------------------------------------------------------

Voigt6 EPS_1D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU) {
    Voigt6 e;
    // A type without line functions has no axial Jacobian: no strain.
    if (MOD_1D_LE::line_nodes(TYPE_E) == 0) return e;
    // Tying points: the Gauss rule with one point fewer than the line's nodes.
    const int nt = zuno::tensor_degree(TYPE_E);
    // N_TYING is shared state of the integrals module, and an evaluation changes it as a side
    // effect; a type with no tying points leaves it as it was.
    if (nt > 0) MOD_FEM_INTEGRALS::N_TYING = nt;
    zuno::FixedMat<4, 3> NIL, NILY;
    zuno::FixedMat<4, 3> NIL_ETA;
    for (int t = 1; t <= nt; ++t) {
        MOD_1D_LE::V4 N, D;
        MOD_1D_LE::one_lag_all(TYPE_E, MOD_GAUSS::P_GAUSS_Q(nt, t), N, D);
        for (int k = 1; k <= 4; ++k) {
            NIL(k, t) = N(k);
            NIL_ETA(k, t) = D(k);
        }
    }
    MOD_1D_LE::V4 NI, NI_ETA, NI_Y;
    MOD_1D_LE::one_lag_all(TYPE_E, ETA, NI, NI_ETA);
    const MOD_1D_LE::V4 ML = MOD_MITC::ONE_MITC_0(TYPE_E, ETA);

    const int n = element_nodes();
    if (n < 1) return e;
    double y_eta = 0.0;
    // The beam's axis is its local y, so the axial Jacobian needs the second coordinate of XYZ_ELE
    // only. Nodes at y = 0 and 3 with derivatives -0.5 and 0.5 give y_eta = 1.5, and NI_Y becomes
    // -1/3 and 1/3.
    for (int k = 1; k <= n; ++k) y_eta += NI_ETA(k) * MOD_DATA::XYZ_ELE(k, 2);
    for (int k = 1; k <= n; ++k) NI_Y(k) = NI_ETA(k) / y_eta;
    for (int k = 1; k <= 4; ++k)
        for (int t = 1; t <= 3; ++t) NILY(k, t) = NIL_ETA(k, t) / y_eta;

    const int mode = lock_mode(MOD_MANAGEMENT::LOCK_1D);
    // An unknown locking option returns zero strain in all components, not the plain strains.
    if (mode < 0) return e;
    const Mat3& Q = ELEM_INFO(IE).ROT_LOC;
    double x, z;
    MOD_2D_TE::section_point(TYPE_S, MOD_DATA::XYZ_ELE_S, XI, NU, x, z);
    for (int J = 1; J <= n; ++J) {
        const NodeTerms terms = node_terms(ELEM_INFO(IE).NODE(J));
        if (terms.M < 1) continue;
        SectionFns f;
        section_fns(terms, TYPE_S, XI, NU, x, z, true, f);
        const double N = NI(J), Ny = NI_Y(J);
        for (int i = 1; i <= terms.M; ++i) {
            const Vec3 u = block_disp_local(block_first(J, terms.block(i)), Q, block_sign(J, terms.block(i)));
            const double F = term(f.F, MOD_2D_TE::MAX_TERMS, i, "FT");
            // term() has just checked i against the same length, so the derivative arrays are read
            // directly; keep the check ahead of these reads.
            const double Fx = f.FX[i - 1], Fz = f.FZ[i - 1];
            // The order is xx, yy, zz, xz, yz, xy in element axes. The shears are the sums of both
            // derivatives, twice the tensor components, which is why the strain rotations below
            // halve them first.
            e(1) += N * Fx * u(1);
            e(2) += Ny * F * u(2);
            e(3) += N * Fz * u(3);
            e(4) += N * (Fz * u(1) + Fx * u(3));
            // Only the two shears that involve the axis, yz and xy, depend on the option; the
            // other four components are the same in both modes.
            if (mode == 0) {
                e(5) += N * Fz * u(2) + Ny * F * u(3);
                e(6) += Ny * F * u(1) + N * Fx * u(2);
            } else {
                for (int t = 1; t <= nt; ++t) {
                    // Under MITC the axial functions are taken at the tying points and carried to
                    // ETA by the weights ML. The section functions stay those of the evaluation
                    // point, as tying acts along the axis alone.
                    e(5) += ML(t) * (NIL(J, t) * Fz * u(2) + NILY(J, t) * F * u(3));
                    e(6) += ML(t) * (NILY(J, t) * F * u(1) + NIL(J, t) * Fx * u(2));
                }
            }
        }
    }
    return e;
}

// ---------------------------------------------------------------------------
// Plate strains
// ---------------------------------------------------------------------------

namespace {

/// Plate strain contribution with the in-plane values (N, Nx, Ny) and the
/// thickness values (F, Fz) of one block in element axes.
struct PlateTerm {
    // One formula serves both the evaluation point and the tying points: EPS_2D changes only the
    // in-plane values it puts in, so plain and tied strains cannot drift apart. Any `comp` outside
    // 1 to 5 gives the in-plane shear, component 6.
    double N, Nx, Ny, F, Fz;
    double c(int comp, const Vec3& u) const {
        switch (comp) {
        case 1: return Nx * F * u(1);
        case 2: return Ny * F * u(2);
        case 3: return N * Fz * u(3);
        case 4: return N * Fz * u(1) + Nx * F * u(3);
        case 5: return N * Fz * u(2) + Ny * F * u(3);
        default: return (Ny * u(1) + Nx * u(2)) * F;
        }
    }
};

} // namespace

Voigt6 EPS_2D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU) {
    Voigt6 e;
    // Quadrilaterals only: the triangles have no shape functions, so no
    // Jacobian and no strain (the preprocessing stops them).
    if (MOD_2D_LE::quad_nodes(TYPE_E) == 0) return e;
    const MOD_MITC::TPM2 TPM = MOD_MITC::TWO_MITC_TPM(TYPE_E);
    // A quadrilateral that is neither 201 nor 202 keeps np = 0: its plain strains work, but it has
    // nothing to tie.
    int np = 0;
    if (TYPE_E == 201) np = 2;
    if (TYPE_E == 202) np = 6;
    if (np > 0) MOD_FEM_INTEGRALS::N_TYING = np;
    // Shape functions at the tying points (16 x 6 x 3).
    static thread_local zuno::FixedArr3<16, 6, 3> NIL, NIL_XI, NIL_ETA;
    // The tables outlive the call, one set per thread. Clearing them keeps values of an earlier
    // element, which may have had more tying points, out of this one.
    NIL.fill(0.0);
    NIL_XI.fill(0.0);
    NIL_ETA.fill(0.0);
    for (int p = 1; p <= np; ++p)
        for (int g = 1; g <= 3; ++g) {
            MOD_2D_LE::V16 N, DX, DE;
            MOD_2D_LE::two_lag_all(TYPE_E, TPM(p, g, 1), TPM(p, g, 2), N, DX, DE);
            for (int k = 1; k <= 16; ++k) {
                NIL(k, p, g) = N(k);
                NIL_XI(k, p, g) = DX(k);
                NIL_ETA(k, p, g) = DE(k);
            }
        }
    const MOD_MITC::M2 ML = MOD_MITC::TWO_MITC_0(TYPE_E, XI, ETA);
    MOD_2D_LE::V16 NI, NI_XI, NI_ETA;
    MOD_2D_LE::two_lag_all(TYPE_E, XI, ETA, NI, NI_XI, NI_ETA);

    const int n = element_nodes();
    if (n < 1) return e;
    double x_xi = 0.0, x_eta = 0.0, y_xi = 0.0, y_eta = 0.0;
    for (int k = 1; k <= n; ++k) {
        x_xi += NI_XI(k) * MOD_DATA::XYZ_ELE(k, 1);
        x_eta += NI_ETA(k) * MOD_DATA::XYZ_ELE(k, 1);
        y_xi += NI_XI(k) * MOD_DATA::XYZ_ELE(k, 2);
        y_eta += NI_ETA(k) * MOD_DATA::XYZ_ELE(k, 2);
    }
    const double det = x_xi * y_eta - x_eta * y_xi;
    // Both lambdas hold the Jacobian of the evaluation point and are used with it at the tying
    // points as well. For x = 2 XI and y = ETA, det is 2, so dx gives dxi / 2 and dy gives deta.
    auto dx = [&](double dxi, double deta) { return (y_eta * dxi - y_xi * deta) / det; };
    auto dy = [&](double dxi, double deta) { return (x_xi * deta - x_eta * dxi) / det; };

    const int mode = lock_mode(MOD_MANAGEMENT::LOCK_2D);
    if (mode < 0) return e;
    if (mode == 1 && np == 0) return e; // MITC on a plate type without tying points

    // Tying group and point count of each component under MITC (0: plain).
    int group[7] = {0, 0, 0, 0, 0, 0, 0};
    int points[7] = {0, 0, 0, 0, 0, 0, 0};
    if (mode == 1 && TYPE_E == 201) {
        group[4] = 1, points[4] = 2;
        group[5] = 2, points[5] = 2;
    } else if (mode == 1 && TYPE_E == 202) {
        // Components 1 and 4 share the points of group 2, components 2 and 5 those of group 3, and
        // the in-plane shear has the four points of group 1. Component 3 stays at group 0 for both
        // types, so the strain through the thickness is always plain.
        group[1] = 2, points[1] = 6;
        group[2] = 3, points[2] = 6;
        group[4] = 2, points[4] = 6;
        group[5] = 3, points[5] = 6;
        group[6] = 1, points[6] = 4;
    }

    const Mat3& Q = ELEM_INFO(IE).ROT_LOC;
    const double z = MOD_1D_TE::thickness_point(TYPE_S, MOD_DATA::XYZ_ELE_S, NU);
    const PlateTerms terms_of;
    for (int J = 1; J <= n; ++J) {
        const NodeTerms terms = node_terms(ELEM_INFO(IE).NODE(J));
        if (terms.M < 1) continue;
        ThicknessFns f;
        thickness_fns(terms, TYPE_S, NU, z, f);
        // In-plane values of node J at the point and at every tying point.
        const double N = NI(J), Nx = dx(NI_XI(J), NI_ETA(J)), Ny = dy(NI_XI(J), NI_ETA(J));
        for (int i = 1; i <= terms.M; ++i) {
            // The terms arrive in global axes and are turned once per term, before the strain
            // formulas, which hold in element axes only.
            const Vec3 u = MOD_MATH::VEC_ROT(terms_of(J, terms.block(i)), Q);
            const double F = term(f.F, MOD_1D_TE::MAX_TERMS, i, "FT");
            const double Fz = f.FZ[i - 1];
            const PlateTerm plain{N, Nx, Ny, F, Fz};
            for (int c = 1; c <= 6; ++c) {
                if (group[c] == 0) {
                    e(c) += plain.c(c, u);
                    continue;
                }
                const int g = group[c];
                for (int p = 1; p <= points[c]; ++p) {
                    // Just N, Nx and Ny move to the tying point; F and Fz remain at the height of
                    // the evaluation point.
                    const PlateTerm tied{NIL(J, p, g), dx(NIL_XI(J, p, g), NIL_ETA(J, p, g)),
                                         dy(NIL_XI(J, p, g), NIL_ETA(J, p, g)), F, Fz};
                    // The weights carry the tied strains to the point: weights of 0.5 and 0.5 on
                    // values of 0.2 and 0.4 give 0.3.
                    e(c) += ML(p, g) * tied.c(c, u);
                }
            }
        }
    }
    return e;
}

// ---------------------------------------------------------------------------
// Solid strains
// ---------------------------------------------------------------------------

Voigt6 EPS_3D(int32_t /*TYPE_S*/, int32_t TYPE_E, double XI, double ETA, double NU) {
    Voigt6 e;
    // Hexahedra only: the other solid types have no shape functions, so no
    // Jacobian and no strain (they are stopped by the preprocessing).
    if (MOD_3D_LE::hex_nodes(TYPE_E) == 0) return e;
    const MOD_MITC::TPM3 TPM = MOD_MITC::THREE_MITC_TPM(TYPE_E);
    // Type 301 ties at one point per group; the other hexahedra that pass the test above use
    // eight.
    const int np = TYPE_E == 301 ? 1 : 8;
    MOD_FEM_INTEGRALS::N_TYING = np;

    MOD_3D_LE::V27 N0, NI_XI, NI_ETA, NI_NU;
    MOD_3D_LE::three_lag_all(TYPE_E, XI, ETA, NU, N0, NI_XI, NI_ETA, NI_NU);
    const MOD_MITC::M3 ML = MOD_MITC::THREE_MITC_0(TYPE_E, XI, ETA, NU);

    const int n = element_nodes();
    if (n < 1) return e;
    Mat3 Jm;
    // Row a of Jm holds the derivatives of the three coordinates along natural direction a. Its
    // inverse then turns natural derivatives into physical ones.
    for (int k = 1; k <= n; ++k)
        for (int c = 1; c <= 3; ++c) {
            Jm(1, c) += NI_XI(k) * MOD_DATA::XYZ_ELE(k, c);
            Jm(2, c) += NI_ETA(k) * MOD_DATA::XYZ_ELE(k, c);
            Jm(3, c) += NI_NU(k) * MOD_DATA::XYZ_ELE(k, c);
        }
    const Mat3 G = MOD_MATH::INVERSE3X3(Jm);
    // Row r of the inverse gives the derivative along element axis r. With Jm diagonal at 2, 1 and
    // 1, phys(1, a, b, c) is a / 2.
    auto phys = [&G](int r, double a, double b, double c) { return G(r, 1) * a + G(r, 2) * b + G(r, 3) * c; };

    const int mode = lock_mode(MOD_MANAGEMENT::LOCK_3D);
    if (mode < 0) return e;

    // Physical derivatives at the tying points, with the inverse Jacobian of
    // the evaluation point: (node k, point p, group g, direction d).
    static thread_local zuno::FixedArr3<27, 12, 3> NIL_X, NIL_Y, NIL_Z;
    // These tables are not cleared as those of the plates are: under MITC every entry read below,
    // for k up to n and p up to np, is written first in this same call. The plain mode neither
    // fills nor reads them.
    if (mode == 1) {
        for (int p = 1; p <= np; ++p)
            for (int g = 1; g <= 3; ++g) {
                MOD_3D_LE::V27 N, A, B, C;
                MOD_3D_LE::three_lag_all(TYPE_E, TPM(p, g, 1), TPM(p, g, 2), TPM(p, g, 3), N, A, B, C);
                for (int k = 1; k <= n; ++k) {
                    NIL_X(k, p, g) = phys(1, A(k), B(k), C(k));
                    NIL_Y(k, p, g) = phys(2, A(k), B(k), C(k));
                    NIL_Z(k, p, g) = phys(3, A(k), B(k), C(k));
                }
            }
    }

    const Mat3& Q = ELEM_INFO(IE).ROT_LOC;
    for (int k = 1; k <= n; ++k) {
        const int32_t s = ELEM_INFO(IE).NODE(k).S_ELEM(MOD_POSTPROCESSING::ISEC_P).CONNECTIVITY(1);
        // A solid's term is taken with the default sign of 1; block_sign is used for beams.
        const Vec3 u = block_disp_local(block_first(k, s), Q);
        const double Nx = phys(1, NI_XI(k), NI_ETA(k), NI_NU(k));
        const double Ny = phys(2, NI_XI(k), NI_ETA(k), NI_NU(k));
        const double Nz = phys(3, NI_XI(k), NI_ETA(k), NI_NU(k));
        // The normal strains are the same in both modes; tying changes the shears alone.
        e(1) += Nx * u(1);
        e(2) += Ny * u(2);
        e(3) += Nz * u(3);
        if (mode == 0) {
            e(4) += Nz * u(1) + Nx * u(3);
            e(5) += Nz * u(2) + Ny * u(3);
            e(6) += Ny * u(1) + Nx * u(2);
        } else {
            // Only mode 1 can arrive here, as an unknown option has returned above. Groups 1, 2
            // and 3 belong to components 4, 5 and 6, each with its own weights.
            for (int p = 1; p <= np; ++p) {
                e(4) += ML(p, 1) * (NIL_Z(k, p, 1) * u(1) + NIL_X(k, p, 1) * u(3));
                e(5) += ML(p, 2) * (NIL_Z(k, p, 2) * u(2) + NIL_Y(k, p, 2) * u(3));
                e(6) += ML(p, 3) * (NIL_Y(k, p, 3) * u(1) + NIL_X(k, p, 3) * u(2));
            }
        }
    }
    return e;
}

// ---------------------------------------------------------------------------
// Temperature
// ---------------------------------------------------------------------------

double TEMP_1D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU) {
    // The offset is fixed and the analysis type is not looked at. Under types 121 and 161 the same
    // slot is what VOLT_1D and HYGRO_1D read, so the caller must know that the analysis carries a
    // temperature.
    return beam_scalar(TYPE_S, TYPE_E, XI, ETA, NU, 3);
}

double TEMP_2D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU) {
    const int n = element_nodes();
    if (n < 1) return 0.0;
    const MOD_2D_LE::V16 NI = MOD_2D_LE::TWO_LAG_0(TYPE_E, XI, ETA);
    const double z = MOD_1D_TE::thickness_point(TYPE_S, MOD_DATA::XYZ_ELE_S, NU);
    double T = 0.0;
    for (int k = 1; k <= n; ++k) {
        const NodeTerms nt = node_terms(ELEM_INFO(IE).NODE(k));
        if (nt.M < 1) continue;
        ThicknessFns f;
        thickness_fns(nt, TYPE_S, NU, z, f);
        // A scalar has no axes, so the nodal values are summed as they stand, without the rotation
        // that the strains need.
        for (int i = 1; i <= nt.M; ++i)
            T += NI(k) * term(f.F, MOD_1D_TE::MAX_TERMS, i, "FT") * UNKNOWNS(block_first(k, nt.block(i)) + 3);
    }
    return T;
}

double TEMP_3D(int32_t /*TYPE_S*/, int32_t TYPE_E, double XI, double ETA, double NU) {
    const int n = element_nodes();
    if (n < 1) return 0.0;
    const MOD_3D_LE::V27 NI = MOD_3D_LE::THREE_LAG_0(TYPE_E, XI, ETA, NU);
    double T = 0.0;
    for (int k = 1; k <= n; ++k) {
        // As for the displacements of a solid, a node has one block, so the shape function alone
        // weights its temperature.
        const int32_t s = ELEM_INFO(IE).NODE(k).S_ELEM(MOD_POSTPROCESSING::ISEC_P).CONNECTIVITY(1);
        T += NI(k) * UNKNOWNS(block_first(k, s) + 3);
    }
    return T;
}

// ---------------------------------------------------------------------------
// Potential, moisture and electric field of beams
// ---------------------------------------------------------------------------

double VOLT_1D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU) {
    return beam_scalar(TYPE_S, TYPE_E, XI, ETA, NU, volt_offset());
}

double HYGRO_1D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU) {
    return beam_scalar(TYPE_S, TYPE_E, XI, ETA, NU, hygro_offset());
}

Vec3 ELECTRIC_1D(int32_t TYPE_S, int32_t TYPE_E, double XI, double ETA, double NU) {
    // The result is the gradient of the potential in element axes, with no change of sign. It
    // stays zero for an analysis without a potential and for a type without line functions.
    Vec3 g;
    if (MOD_1D_LE::line_nodes(TYPE_E) == 0) return g;
    const int off = volt_offset();
    MOD_1D_LE::V4 NI, NI_ETA, NI_Y;
    MOD_1D_LE::one_lag_all(TYPE_E, ETA, NI, NI_ETA);
    const int n = element_nodes();
    if (n < 1 || off < 0) return g;
    double J = 0.0;
    for (int k = 1; k <= n; ++k) J += NI_ETA(k) * MOD_DATA::XYZ_ELE(k, 2);
    // With nodes at y = 0 and 3, NI_Y is -1/3 and 1/3; potentials of 0 and 6 on a constant term
    // then give g(2) = 2.
    for (int k = 1; k <= n; ++k) NI_Y(k) = NI_ETA(k) / J;
    double x, z;
    MOD_2D_TE::section_point(TYPE_S, MOD_DATA::XYZ_ELE_S, XI, NU, x, z);
    for (int v = 1; v <= n; ++v) {
        const NodeTerms nt = node_terms(ELEM_INFO(IE).NODE(v));
        if (nt.M < 1) continue;
        SectionFns f;
        section_fns(nt, TYPE_S, XI, NU, x, z, true, f);
        for (int t = 1; t <= nt.M; ++t) {
            // The unknown is signed once here, so all three components of the gradient see the
            // term the way the element does.
            const double u = block_sign(v, nt.block(t)) * UNKNOWNS(block_first(v, nt.block(t)) + off);
            const double F = term(f.F, MOD_2D_TE::MAX_TERMS, t, "FT");
            g(1) += f.FX[t - 1] * NI(v) * u;
            g(2) += F * NI_Y(v) * u;
            g(3) += f.FZ[t - 1] * NI(v) * u;
        }
    }
    return g;
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

Voigt6 STRESS_TO_GLB(const Voigt6& S, const Mat3& R) { return voigt_of(MOD_MATH::NUC_ROT(tensor_of(S), R)); }
// The transpose stands for the inverse, which holds as long as R is a pure rotation; it then
// undoes STRESS_TO_GLB.
Voigt6 STRESS_TO_LOC(const Voigt6& S, const Mat3& R) { return voigt_of(MOD_MATH::NUC_ROT(tensor_of(S), transpose(R))); }
// A strain rotates as a tensor only with its shears halved, since the vector holds the doubled
// ones. A shear of 0.02 goes in as 0.01 and, when R is the identity, comes back as 0.02.
Voigt6 STRAIN_TO_GLB(const Voigt6& E, const Mat3& R) { return scale_shear(STRESS_TO_GLB(scale_shear(E, 0.5), R), 2.0); }
Voigt6 STRAIN_TO_LOC(const Voigt6& E, const Mat3& R) { return scale_shear(STRESS_TO_LOC(scale_shear(E, 0.5), R), 2.0); }
// The short forms take the rotation ROT_GLB of the current element, so IE must still be the
// element the values were computed on.
Voigt6 STRESS_TO_GLB(const Voigt6& S) { return STRESS_TO_GLB(S, ELEM_INFO(IE).ROT_GLB); }
Voigt6 STRESS_TO_LOC(const Voigt6& S) { return STRESS_TO_LOC(S, ELEM_INFO(IE).ROT_GLB); }
Voigt6 STRAIN_TO_GLB(const Voigt6& E) { return STRAIN_TO_GLB(E, ELEM_INFO(IE).ROT_GLB); }
Voigt6 STRAIN_TO_LOC(const Voigt6& E) { return STRAIN_TO_LOC(E, ELEM_INFO(IE).ROT_GLB); }

// Only the exact upper-case text counts; "glb" is not the global frame.
bool FRAME_IS_GLB(const std::string& frame) { return frame == "GLB"; }

bool SECTION_ELECTRIC_FLAG(int32_t E, int32_t ISEC, int32_t* LAM) {
    // The section of the first node speaks for the whole element, whose other nodes are not looked
    // at.
    const int32_t lam = ELEM_INFO(E).NODE(1).S_ELEM(ISEC).SEC_LAM;
    // `LAM` may be null when the caller wants the flag alone; otherwise it receives the lamination
    // before the flag is read.
    if (LAM) *LAM = lam;
    // Column 3 of the lamination serves as the row of MAT_FLAG, so it is turned into an integer
    // index first.
    const int32_t row = static_cast<int32_t>(MOD_DATA::LAMINATIONS(lam, 3));
    return MOD_DATA::MAT_FLAG(row, 2) != 0;
}

double LOAD_TEMPERATURE(int FAMILY, double X, double Z) {
    // The same profile the thermal load is built from, so the stress
    // correction matches the load (plates carry none; solids none under a disk).
    if (FAMILY != 1 && FAMILY != 3) return 0.0;
    if (FAMILY == 3 && MOD_DATA::T_DISK_FLAG) return 0.0;
    return zuno::thermal_load_profile().at(X, Z);
}

double BEAM_LOAD_TEMPERATURE(int32_t ISEC, double XI, double ETA) {
    // XI and ETA are both coordinates of the section here, unlike in the other beam evaluators,
    // where ETA follows the axis. The position along the beam does not enter: the section at node
    // 1 is used.
    const MOD_DATA::NODE_TYPE& n1 = ELEM_INFO(IE).NODE(1);
    const MOD_DATA::S_ELEM_TYPE& se = n1.S_ELEM(ISEC);
    XYZ_TABLE glb;
    // The bound matches the 16 functions that XYZ_2D sums. Rows past the section's nodes keep
    // their initial values.
    for (int k = 1; k <= std::min(se.SEC_NODES, 16); ++k)
        for (int c = 1; c <= 3; ++c) glb(k, c) = n1.S_NODE(se.CONNECTIVITY(k)).XYZ_GLB(c);
    const Vec3 p = XYZ_2D(se.SEC_TYPE, XI, ETA, glb);
    // The profile depends on global x and z only, so the y of the point is dropped; the 1 selects
    // the beam family.
    return LOAD_TEMPERATURE(1, p(1), p(3));
}

} // namespace MOD_FUN_POST
