// Point forces, point moments and defect loads of BC.dat: the load of a row
// at the first section node at its point, spread over the expansion of the
// element node that carries it.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "integ/integration.hpp"
#include "iofile/report_files.hpp"
#include "mod/element_types.hpp"
#include "mod/mod_2d_te.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_gauss.hpp"
#include "struct/classical_model.hpp"
#include "struct/constraints_subroutine.hpp"
#include "support/format.hpp"

namespace zuno {

namespace {

double bc(int32_t c) { return MOD_DATA::BC(MOD_DATA::IBC, c); }

/// First (element, node, section node) whose section node lies within the
/// tolerance of the row's point, in element, node, section-node order. When
/// no section node lies there, the first Taylor node of a beam or plate whose
/// own position (the beam axis, the plate's reference surface) lies there:
/// its expansion is defined over the whole section, so a point at the axis
/// is loaded even when the section mesh has no node at the axis (k = 0).
struct Hit {
    int32_t e = 0, i = 0, k = 0;
    bool operator<(const Hit& o) const {
        if (e != o.e) return e < o.e;
        if (i != o.i) return i < o.i;
        return k < o.k;
    }
};
bool near(const MOD_MATH::Vec3& p, double px, double py, double pz) {
    const double dx = p(1) - px, dy = p(2) - py, dz = p(3) - pz;
    return std::sqrt(dx * dx + dy * dy + dz * dz) < BC_NODE_TOLERANCE;
}

/// Spatial index of the candidate points of the load rows: a hash grid of
/// cells as wide as the node tolerance, so that every point within the
/// tolerance of a query lies in the 27 cells around it. Built once per
/// boundary-condition pass, released at its end.
struct PointIndex {
    struct Cell {
        int64_t x, y, z;
        bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct CellHash {
        std::size_t operator()(const Cell& c) const {
            // Unsigned products: the spread of cell numbers wraps, it never overflows.
            const auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
            return static_cast<std::size_t>(u(c.x) * 73856093ULL ^ u(c.y) * 19349663ULL ^ u(c.z) * 83492791ULL);
        }
    };
    std::unordered_map<Cell, std::vector<Hit>, CellHash> section_nodes, taylor_nodes;

    /// Cell number of coordinate v. Coordinates whose cell number an integer
    /// cannot hold (and non-finite ones) share the outermost cells: the
    /// distance test still decides, and the neighbour offsets stay in range.
    static int64_t cell_number(double v) {
        constexpr double kOutermost = 4.0e18;
        const double c = std::floor(v / BC_NODE_TOLERANCE);
        if (!(c > -kOutermost)) return static_cast<int64_t>(-kOutermost);
        if (!(c < kOutermost)) return static_cast<int64_t>(kOutermost);
        return static_cast<int64_t>(c);
    }
    static Cell cell_of(double x, double y, double z) { return {cell_number(x), cell_number(y), cell_number(z)}; }
    PointIndex() {
        using namespace MOD_DATA;
        for (int32_t e = 1; e <= N_ELEM; ++e) {
            const ELEM_INFO_TYPE& el = ELEM_INFO(e);
            const int32_t code = CONNECTIVITY(e, 1);
            const bool axis = is_beam_type(code) || is_plate_type(code);
            for (int32_t i = 1; i <= el.N_NODES_ELE; ++i) {
                const NODE_TYPE& node = el.NODE(i);
                const int32_t ns = static_cast<int32_t>(node.S_NODE.size());
                for (int32_t k = 1; k <= ns; ++k) {
                    const MOD_MATH::Vec3& p = node.S_NODE(k).XYZ_GLB;
                    section_nodes[cell_of(p(1), p(2), p(3))].push_back({e, i, k});
                }
                if (axis && node.KIND == 1)
                    taylor_nodes[cell_of(node.XYZ_GLB(1), node.XYZ_GLB(2), node.XYZ_GLB(3))].push_back({e, i, 0});
            }
        }
    }
    /// The first candidate of `grid` within the tolerance of the point, in
    /// (element, node, section node) order; e = 0 when there is none.
    template <class Position>
    static Hit first(const std::unordered_map<Cell, std::vector<Hit>, CellHash>& grid, double px, double py, double pz,
                     Position position) {
        const Cell c = cell_of(px, py, pz);
        Hit best{};
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const auto it = grid.find({c.x + dx, c.y + dy, c.z + dz});
                    if (it == grid.end()) continue;
                    for (const Hit& h : it->second)
                        if ((best.e == 0 || h < best) && near(position(h), px, py, pz)) best = h;
                }
        return best;
    }
};
std::optional<PointIndex> g_index;
bool g_index_kept = false;
/// Points searched in the current pass without the index.
int g_scanned = 0;

/// Searches of a pass made by a walk over the model's nodes before the pass
/// builds its index: a walk costs a small part of a build, so a pass of a
/// few point rows never builds one.
constexpr int kScansBeforeIndex = 8;

/// The hit the index gives, found by walking the candidates in (element,
/// node, section node) order: the first one within the tolerance.
Hit scan_point(double px, double py, double pz) {
    using namespace MOD_DATA;
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        const ELEM_INFO_TYPE& el = ELEM_INFO(e);
        for (int32_t i = 1; i <= el.N_NODES_ELE; ++i) {
            const NODE_TYPE& node = el.NODE(i);
            const auto ns = static_cast<int32_t>(node.S_NODE.size());
            for (int32_t k = 1; k <= ns; ++k)
                if (near(node.S_NODE(k).XYZ_GLB, px, py, pz)) return {e, i, k};
        }
    }
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        const ELEM_INFO_TYPE& el = ELEM_INFO(e);
        const int32_t code = CONNECTIVITY(e, 1);
        if (!is_beam_type(code) && !is_plate_type(code)) continue;
        for (int32_t i = 1; i <= el.N_NODES_ELE; ++i) {
            const NODE_TYPE& node = el.NODE(i);
            if (node.KIND == 1 && near(node.XYZ_GLB, px, py, pz)) return {e, i, 0};
        }
    }
    return {};
}

Hit find_point() {
    using namespace MOD_DATA;
    const double px = bc(2), py = bc(3), pz = bc(4);
    // Outside a pass the model may change between two calls: no index kept.
    if (!g_index_kept) return scan_point(px, py, pz);
    if (!g_index && g_scanned < kScansBeforeIndex) {
        ++g_scanned;
        return scan_point(px, py, pz);
    }
    if (!g_index) g_index.emplace();
    const Hit s = PointIndex::first(g_index->section_nodes, px, py, pz, [](const Hit& h) -> const MOD_MATH::Vec3& {
        return ELEM_INFO(h.e).NODE(h.i).S_NODE(h.k).XYZ_GLB;
    });
    if (s.e != 0) return s;
    return PointIndex::first(g_index->taylor_nodes, px, py, pz,
                             [](const Hit& h) -> const MOD_MATH::Vec3& { return ELEM_INFO(h.e).NODE(h.i).XYZ_GLB; });
}

/// Section coordinates x, z of the hit (a section node, or the node itself).
void section_point(const Hit& h, double& x, double& z) {
    const MOD_DATA::NODE_TYPE& node = MOD_DATA::ELEM_INFO(h.e).NODE(h.i);
    const MOD_MATH::Vec3& p = h.k > 0 ? node.S_NODE(h.k).XYZ_LOC : node.XYZ_LOC;
    x = p(1);
    z = p(3);
}

int32_t block_first(int32_t e, int32_t i, int32_t t) {
    return MOD_DATA::ELEMENT_ASB(e).I_INDEX(i).TAU_INDEX(t).DOF_FIRST;
}

/// The sign of the element's term against its global unknowns (TAU_INDEX_TYPE::SIGN).
double block_sign(int32_t e, int32_t i, int32_t t) { return MOD_DATA::ELEMENT_ASB(e).I_INDEX(i).TAU_INDEX(t).SIGN; }

/// Point force of the current row into `target` (FORCES or FORCES_D).
void point_load(Array1<double>& target) {
    using namespace MOD_DATA;
    const Hit h = find_point();
    if (h.e == 0) {
        write_not_placed(IBC);
        return;
    }
    const double F[3] = {bc(9), bc(10), bc(11)};
    const int32_t code = CONNECTIVITY(h.e, 1);
    const NODE_TYPE& node = ELEM_INFO(h.e).NODE(h.i);
    auto add = [&](int32_t b, double f) {
        for (int c = 0; c < 3; ++c) target(b + c) += f * F[c];
    };
    // A term whose section tie the element eliminates takes no load on the
    // tied components (the 1e21 penalty holds them where they are global).
    auto add_term = [&](int32_t t, double f) {
        f *= block_sign(h.e, h.i, t);
        if (section_tie(h.e, h.i, t) != SectionTie::ELIMINATED) {
            add(block_first(h.e, h.i, t), f);
            return;
        }
        MOD_MATH::Vec3 g;
        for (int c = 1; c <= 3; ++c) g(c) = f * F[c - 1];
        g = free_node_components(h.e, h.i, g);
        const int32_t b = block_first(h.e, h.i, t);
        for (int c = 0; c < 3; ++c) target(b + c) += g(c + 1);
    };
    if (node.KIND == 1) {
        for (int32_t t = 1; t <= node.N_TERMS; ++t) {
            double f;
            if (is_beam_type(code)) {
                // Term t of the section expansion at the section coordinates.
                double x, z;
                section_point(h, x, z);
                f = std::pow(x, static_cast<double>(MOD_2D_TE::TE_EXP(t, 1))) *
                    std::pow(z, static_cast<double>(MOD_2D_TE::TE_EXP(t, 2)));
            } else if (is_plate_type(code)) {
                // Thickness term t: (z_k - z_i)^(t-1), z the thickness
                // coordinate of the element frame (along the plate's normal),
                // as the stiffness expands it: a plate whose normal is not
                // the global z axis takes the offset along its own normal.
                const double dz = h.k > 0 ? node.S_NODE(h.k).XYZ_LOC(3) - node.XYZ_LOC(3) : 0.0;
                f = 1.0;
                for (int32_t p = 1; p < t; ++p) f *= dz;
            } else {
                continue;
            }
            add_term(t, f);
        }
    } else if (node.KIND == 2 && h.k > 0) {
        add(block_first(h.e, h.i, h.k), 1.0);
    }
}

} // namespace

PointIndexPass::PointIndexPass() {
    g_index_kept = true;
    g_index.reset();
    g_scanned = 0;
}

PointIndexPass::~PointIndexPass() {
    g_index_kept = false;
    g_index.reset();
    g_scanned = 0;
}

void FPOINT() { point_load(MOD_DATA::FORCES); }

void DEFECT() { point_load(MOD_DATA::FORCES_D); }

void MPOINT() {
    using namespace MOD_DATA;
    const Hit h = find_point();
    if (h.e == 0) {
        write_not_placed(IBC);
        return;
    }
    const int32_t e = h.e;
    const ELEM_INFO_TYPE& el = ELEM_INFO(e);
    const int32_t code = CONNECTIVITY(e, 1);
    const std::string row = fmt::A("BC NUMBER: ", 11) + fmt::I(IBC, 3);
    if (!is_beam_type(code)) {
        WRITEFILE(kUnitWarning, row + " M-POINT AT A NODE OF A NON-BEAM ELEMENT: THE MOMENT IS NOT APPLIED", 1, 1);
        return;
    }
    // The moment about global x in the element's axes; only its component
    // about the element's x axis has generalized forces here.
    const double Mg = bc(9);
    const double M = el.ROT_LOC(1, 1) * Mg;
    if (bc(10) != 0.0 || bc(11) != 0.0 || el.ROT_LOC(2, 1) * Mg != 0.0 || el.ROT_LOC(3, 1) * Mg != 0.0)
        WRITEFILE(kUnitWarning, row + " M-POINT: ONLY THE MOMENT ABOUT THE BEAM'S X AXIS IS APPLIED", 1, 1);

    // Shape functions and axial derivatives at the node the point hit (its
    // natural coordinate along the axis): at a first node the moment acts
    // there, not at the element's far end.
    const int32_t keep_ie = IE, keep_i = I, keep_j = J, keep_ise = ISE;
    IE = e;
    LOAD_XYZ_ELE();
    double detj = 0.0;
    V4 N, D, N2, D2;
    const int32_t nodes = el.N_NODES_ELE;
    const double xi = nodes > 1 ? -1.0 + 2.0 * static_cast<double>(h.i - 1) / static_cast<double>(nodes - 1) : 1.0;
    N_EVAL_1D(code, xi, detj, N, D, N2, D2);

    // Generalized force (local y, z entries) of block b, turned to global axes.
    auto add = [&](int32_t j, int32_t t, double fy, double fz) {
        const int32_t b = block_first(e, j, t);
        fy *= block_sign(e, j, t);
        fz *= block_sign(e, j, t);
        // A tied component that the element eliminates (z' of beam terms 2
        // and 3 off the global axes) takes no load.
        if (section_tie(e, j, t) == SectionTie::ELIMINATED) fz = 0.0;
        for (int a = 1; a <= 3; ++a) FORCES(b + a - 1) += el.ROT_GLB(a, 2) * fy + el.ROT_GLB(a, 3) * fz;
    };
    const NODE_TYPE& node = el.NODE(h.i);
    if (node.KIND == 1) {
        double x, z;
        section_point(h, x, z);
        for (int32_t j = 1; j <= el.N_NODES_ELE; ++j) {
            const int32_t mj = el.NODE(j).N_TERMS;
            for (int32_t t = 1; t <= mj; ++t) {
                const int32_t p = MOD_2D_TE::TE_EXP(t, 1), q = MOD_2D_TE::TE_EXP(t, 2);
                const double xp = std::pow(x, static_cast<double>(p));
                double fy = 0.0;
                if (q > 0) fy = -0.5 * M * N(j) * q * xp * std::pow(z, static_cast<double>(q - 1));
                const double fz = 0.5 * M * D(j) * xp * std::pow(z, static_cast<double>(q));
                add(j, t, fy, fz);
            }
        }
    } else if (node.KIND == 2 && h.k > 0) {
        // Lagrange functions and their z derivatives at the centre of the
        // first section element.
        I = J = h.i;
        ISE = 1;
        LOAD_XYZ_ELE_S();
        const S_ELEM_TYPE& se = node.S_ELEM(1);
        V231 F0, FX, FZ, G0, GX, GZ;
        const double c = MOD_GAUSS::P_GAUSS_Q(1, 1);
        double dets = 0.0;
        N_EVAL_2D_ORV(se.SEC_TYPE, c, c, dets, F0, FX, FZ, G0, GX, GZ);
        for (int32_t j = 1; j <= el.N_NODES_ELE; ++j)
            for (int32_t s = 1; s <= se.SEC_NODES; ++s) {
                const int32_t block = se.CONNECTIVITY(s);
                add(j, block, -0.5 * M * N(j) * FZ(s), 0.5 * M * D(j) * F0(s));
            }
    }
    IE = keep_ie;
    I = keep_i;
    J = keep_j;
    ISE = keep_ise;
    if (IE >= 1 && IE <= N_ELEM) LOAD_XYZ_ELE();
}

} // namespace zuno
