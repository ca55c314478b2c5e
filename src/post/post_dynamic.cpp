// Mode-shape and buckling output: the frequency (or critical-load) table, the
// mode-shape result mesh of one undivided 27-node cell per element section
// with the displacement of every mode, and its VTK and Gmsh files.
#include "mod/element_types.hpp"
#include "post/post_dynamic.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_postprocessing.hpp"
#include "platform/thread_setup.hpp"
#include "point_eval/mod_fun_post.hpp"
#include "post/post_mode_shapes.hpp"
#include "post/post_recovery.hpp"
#include "post/post_static.hpp"
#include "post/post_write.hpp"
#include "support/format.hpp"
#include "support/thread_team.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

namespace PP = MOD_POSTPROCESSING;

constexpr int kUnit = 67;
constexpr std::size_t kChunk = 1 << 20;

/// Opens unit 67 on `path` (replacing the file) and checks the open.
void open_checked(const std::string& path, std::string_view routine) {
    MOD_MANAGEMENT::IOS = units::open_write(kUnit, path, units::Status::Replace);
    CHECK("postprocessing", routine, "OPEN", path);
}

void flush(std::string& buf) {
    units::write(kUnit, buf);
    buf.clear();
}

/// The table of FREQ_OK, one 41-character line per mode. In analysis 167 a
/// negative value marks a mode whose eigenvalue omega^2 is negative (the
/// prestress has made the structure unstable): it is labelled "Unstable",
/// not given as a frequency.
void write_mode_table(const std::string& path, std::string_view label, std::string_view routine) {
    open_checked(path, routine);
    std::string buf;
    for (int32_t k = 1; k <= MOD_MANAGEMENT::N_MODES; ++k) {
        const bool unstable = MOD_MANAGEMENT::ANALYSIS_TYPE == 167 && MOD_DATA::FREQ_OK(k) < 0.0;
        fmt::put_A(buf, unstable ? "Unstable" : label, 11);
        fmt::put_I(buf, k, 3);
        fmt::put_A(buf, ":  ", 3);
        fmt::put_E_table(buf, MOD_DATA::FREQ_OK(k), 24, 9);
        buf += '\n';
    }
    flush(buf);
    units::close(kUnit);
}

/// Number of post sub-elements per section: the product of POST_SPLIT_CUR.
long cells_per_section() {
    const long p = static_cast<long>(PP::POST_SPLIT_CUR(1)) * PP::POST_SPLIT_CUR(2) * PP::POST_SPLIT_CUR(3);
    return p < 1 ? 0 : p;
}

int32_t section_count(int32_t e) { return std::max(MOD_DATA::ELEM_INFO(e).N_ELEM_SEC, 0); }

/// One cell of the mode-shape mesh: its section's SUB_NODES and its row j.
struct Cell {
    const Array3<double>* S;
    long j;
};

/// The cells of the mode-shape mesh in the file order of the writers: every
/// post sub-element of every section of every element. The walk keeps its
/// element and section in IE_P and ISEC_P.
std::vector<Cell> mesh_cells() {
    std::vector<Cell> cells;
    const long p = cells_per_section();
    for (PP::IE_P = 1; PP::IE_P <= MOD_DATA::N_ELEM; ++PP::IE_P) {
        const int32_t ns = section_count(PP::IE_P);
        for (PP::ISEC_P = 1; PP::ISEC_P <= ns; ++PP::ISEC_P) {
            const auto& S = PP::ELEM_P(PP::IE_P).SEC(PP::ISEC_P).SUB_NODES;
            for (long j = 1; j <= p; ++j) cells.push_back({&S, j});
        }
    }
    return cells;
}

/// Cells ahead of the one written whose fields are asked of the memory.
constexpr std::size_t kCellsAhead = 2;

/// Writes `pending` and one line per node of `cells` (27 per cell):
/// put(out, S, j, k, node number from 1), which reads the fields f0..f1 of
/// the node, and the line end. Each cell's fields lie in a block of their
/// own, met in file order only: those of the cell kCellsAhead on are asked
/// for as a cell's first line is written.
template <class Put>
void write_node_lines(std::string& pending, const std::vector<Cell>& cells, int f0, int f1, Put&& put) {
    post_format::write_lines(kUnit, pending, static_cast<int64_t>(cells.size()) * 27, [&](std::string& out, int64_t i) {
        const auto at = static_cast<std::size_t>(i / 27);
        const int k = static_cast<int>(i % 27) + 1;
        if (k == 1 && at + kCellsAhead < cells.size()) {
            const Cell& a = cells[at + kCellsAhead];
            for (int f = f0; f <= f1; ++f) {
                // A field's 27 values: one run where the section holds one
                // cell, one value a cell apart otherwise.
                const double* first = &(*a.S)(a.j, 1, f);
                const std::ptrdiff_t step = &(*a.S)(a.j, 2, f) - first;
                if (step == 1) {
                    for (int v = 0; v < 27; v += 8) __builtin_prefetch(first + v);
                    __builtin_prefetch(first + 26);
                } else {
                    for (int n = 0; n < 27; ++n) __builtin_prefetch(first + n * step);
                }
            }
        }
        const Cell& c = cells[at];
        put(out, *c.S, c.j, k, i + 1);
        out += '\n';
    });
}

/// Writes `pending` and one line per cell: put(out, S, j, cell number from 1)
/// and the line end.
template <class Put>
void write_cell_lines(std::string& pending, const std::vector<Cell>& cells, Put&& put) {
    post_format::write_lines(kUnit, pending, static_cast<int64_t>(cells.size()), [&](std::string& out, int64_t n) {
        const Cell& c = cells[static_cast<std::size_t>(n)];
        put(out, *c.S, c.j, n + 1);
        out += '\n';
    });
}

/// Node-number field of the mode-shape mesh.
int node_field() { return 3 * MOD_MANAGEMENT::N_MODES + 7; }

/// An empty mode-shape mesh of 27-node cells, undivided, for every element;
/// `release_first` releases a mesh another builder left.
void start_mode_mesh(bool release_first) {
    PP::N_SUB_NODES = 27;
    for (int i = 1; i <= 9; ++i) PP::POST_SPLIT(i) = 1;
    PP::N_NODES_P = 0;
    PP::N_ELEM_P = 0;
    if (release_first) PP::RELEASE_POST_MESH();
    PP::ALLOCATE_ELEM_P(MOD_DATA::N_ELEM);
}

/// The element's node coordinates into XYZ_ELE and its family's divisions
/// (beam: axis, then section; plate: in-plane, then thickness; solid: all
/// three) into POST_SPLIT_CUR.
void load_element(const MOD_DATA::ELEM_INFO_TYPE& el, int family) {
    MOD_DATA::XYZ_ELE.fill(0.0);
    for (int k = 1; k <= std::min(el.N_NODES_ELE, 27); ++k)
        for (int c = 1; c <= 3; ++c) MOD_DATA::XYZ_ELE(k, c) = el.NODE(k).XYZ_GLB(c);
    static constexpr int kSplit[3][3] = {{2, 1, 3}, {5, 6, 4}, {7, 8, 9}};
    if (family >= 1 && family <= 3)
        for (int d = 1; d <= 3; ++d) PP::POST_SPLIT_CUR(d) = PP::POST_SPLIT(kSplit[family - 1][d - 1]);
}

/// The section nodes of section element `se` of node n1 into XYZ_ELE_S: in
/// global axes (relative to the node) or in the element frame.
void load_section(const MOD_DATA::NODE_TYPE& n1, const MOD_DATA::S_ELEM_TYPE& se, bool global) {
    MOD_DATA::XYZ_ELE_S.fill(0.0);
    if (!n1.S_NODE.allocated()) return; // solids: no section nodes
    for (int j = 1; j <= std::min(se.SEC_NODES, 27); ++j) {
        const auto& sn = n1.S_NODE(se.CONNECTIVITY(j));
        for (int c = 1; c <= 3; ++c) MOD_DATA::XYZ_ELE_S(j, c) = global ? sn.XYZ_REL(c) : sn.XYZ_LOC(c);
    }
}

/// Numbers the 27 nodes of cell (i1, i2, i3) of the section's division as
/// cell I_SUB_P and stores their reference coordinates: ends and middle of
/// the cell's interval in each direction.
void number_cell_nodes(Array3<double>& S, int32_t i1, int32_t i2, int32_t i3) {
    const int nf = node_field();
    const auto d1 = POST_INTERVAL(i1, PP::POST_SPLIT_CUR(1));
    const auto d2 = POST_INTERVAL(i2, PP::POST_SPLIT_CUR(2));
    const auto d3 = POST_INTERVAL(i3, PP::POST_SPLIT_CUR(3));
    const double v1[3] = {d1.first, (d1.first + d1.second) * 0.5, d1.second};
    const double v2[3] = {d2.first, (d2.first + d2.second) * 0.5, d2.second};
    const double v3[3] = {d3.first, (d3.first + d3.second) * 0.5, d3.second};
    ++PP::N_ELEM_P;
    PP::I_NODE_P = 1;
    for (int p = 0; p < 3; ++p)
        for (int q = 0; q < 3; ++q)
            for (int r = 0; r < 3; ++r) {
                const int j = 9 * p + 3 * q + r + 1;
                ++PP::N_NODES_P;
                S(PP::I_SUB_P, j, nf) = PP::N_NODES_P;
                S(PP::I_SUB_P, j, 1) = v1[p];
                S(PP::I_SUB_P, j, 2) = v2[q];
                S(PP::I_SUB_P, j, 3) = v3[r];
                ++PP::I_NODE_P;
            }
}

/// Positions of the nodes of the current cell.
void fill_cell_positions(int family, int32_t s, int32_t e) {
    if (family == 1) XYZ1D(s, e);
    if (family == 2) XYZ2D(s, e);
    if (family == 3) XYZ3D(e);
}

/// Displacement of mode k (its column of EIGENVECTORS already in UNKNOWNS)
/// at the nodes of the current cell.
void fill_cell_mode(int family, int32_t s, int32_t e, int32_t k, bool buckling) {
    if (buckling) {
        if (family == 1) DISP1D_BUCK(s, e, k);
        if (family == 2) DISP2D_BUCK(s, e, k);
        if (family == 3) DISP3D_BUCK(s, e, k);
    } else {
        if (family == 1) DISP1D_DIN(s, e, k);
        if (family == 2) DISP2D_DIN(s, e, k);
        if (family == 3) DISP3D_DIN(s, e, k);
    }
}

/// Column k of EIGENVECTORS into UNKNOWNS (allocated to its length).
void mode_into_unknowns(int32_t k) {
    auto& u = MOD_DATA::UNKNOWNS;
    const long n = MOD_DATA::EIGENVECTORS.size(1);
    if (!u.allocated() || u.size(1) != n) u.allocate(n);
    for (long i = 1; i <= n; ++i) u(i) = MOD_DATA::EIGENVECTORS(i, k);
}

/// Runs body(family, section type, element type) on every cell of the
/// mode-shape mesh whose element has a family, with the state the point
/// evaluators read: the element and section indices, XYZ_ELE,
/// POST_SPLIT_CUR, I_SUB_P and the section nodes in XYZ_ELE_S (in the element
/// frame: a Taylor plate's thickness terms take the coordinate along its
/// normal). Elements of no family are walked as well, so that the walk leaves
/// the state the cell-by-cell build left.
template <class Body>
void walk_cells(Body&& body) {
    for (PP::IE_P = 1; PP::IE_P <= MOD_DATA::N_ELEM; ++PP::IE_P) {
        MOD_DATA::IE = PP::IE_P;
        const int32_t e = MOD_DATA::CONNECTIVITY(PP::IE_P, 1);
        const int family = element_family_number(e);
        const auto& el = MOD_DATA::ELEM_INFO(MOD_DATA::IE);
        const int32_t ns = section_count(MOD_DATA::IE);
        load_element(el, family);
        for (PP::ISEC_P = 1; PP::ISEC_P <= ns; ++PP::ISEC_P) {
            MOD_DATA::ISE = PP::ISEC_P;
            const auto& n1 = el.NODE(1);
            const auto& se = n1.S_ELEM(PP::ISEC_P);
            load_section(n1, se, false);
            const long n_sub = cells_per_section();
            for (PP::I_SUB_P = 1; PP::I_SUB_P <= n_sub; ++PP::I_SUB_P)
                if (family != 0) body(family, se.SEC_TYPE, e);
        }
    }
}

/// A solid cell of the mode-shape mesh: its fields, its row there, its
/// element's type code, the element and the first unknown of each node's
/// block.
struct SolidCell {
    Array3<double>* S;
    long j;
    int32_t type;
    int32_t element;
    MOD_FUN_POST::SolidBlocks blocks;
};

/// Solid cells a thread takes at a time.
constexpr int64_t kSolidCells = 256;

/// Fields 4..6 of the 27 nodes of every solid cell: their positions from
/// the nodes of the cell's element, as load_element gives them. A cell's
/// positions depend on nothing but the cell and its element, so the cells are
/// shared out among the run's threads in fixed pieces.
void solid_positions(const std::vector<SolidCell>& solids) {
    const int64_t pieces = (static_cast<int64_t>(solids.size()) + kSolidCells - 1) / kSolidCells;
    team::for_each(platform::run_thread_choice().used, pieces, [&](int64_t piece, int) {
        MOD_FUN_POST::XYZ_TABLE xyz;
        int32_t loaded = 0;
        const std::size_t end = std::min(solids.size(), static_cast<std::size_t>((piece + 1) * kSolidCells));
        for (std::size_t i = static_cast<std::size_t>(piece * kSolidCells); i < end; ++i) {
            const SolidCell& c = solids[i];
            if (c.element != loaded) {
                const auto& el = MOD_DATA::ELEM_INFO(c.element);
                xyz.fill(0.0);
                for (int k = 1; k <= std::min(el.N_NODES_ELE, 27); ++k)
                    for (int d = 1; d <= 3; ++d) xyz(k, d) = el.NODE(k).XYZ_GLB(d);
                loaded = c.element;
            }
            Array3<double>& S = *c.S;
            for (int n = 1; n <= 27; ++n) {
                const auto p = MOD_FUN_POST::XYZ_3D(c.type, S(c.j, n, 1), S(c.j, n, 2), S(c.j, n, 3), xyz);
                for (int d = 1; d <= 3; ++d) S(c.j, n, 3 + d) = p(d);
            }
        }
    });
}

/// Fields 3k+4..3k+6 of the 27 nodes of every solid cell for every mode k:
/// the displacements of the modes (the columns of EIGENVECTORS) at the
/// cell's natural coordinates, the element's functions evaluated once per
/// node for all of them. A cell's values depend on nothing but the cell and
/// the modes, so the cells are shared out among the run's threads in fixed
/// pieces.
void solid_mode_displacements(const std::vector<SolidCell>& solids) {
    const int32_t n_modes = MOD_MANAGEMENT::N_MODES;
    const int64_t pieces = (static_cast<int64_t>(solids.size()) + kSolidCells - 1) / kSolidCells;
    team::for_each(platform::run_thread_choice().used, pieces, [&](int64_t piece, int) {
        const std::size_t end = std::min(solids.size(), static_cast<std::size_t>((piece + 1) * kSolidCells));
        for (std::size_t i = static_cast<std::size_t>(piece * kSolidCells); i < end; ++i) {
            const SolidCell& cell = solids[i];
            Array3<double>& S = *cell.S;
            const long j = cell.j;
            for (int n = 1; n <= 27; ++n) {
                // A cell without unknowns has no functions to sum: zero displacements.
                const MOD_3D_LE::V27 NI = cell.blocks.n < 1
                                              ? MOD_3D_LE::V27{}
                                              : MOD_3D_LE::THREE_LAG_0(cell.type, S(j, n, 1), S(j, n, 2), S(j, n, 3));
                for (int32_t k = 1; k <= n_modes; ++k) {
                    const auto u = MOD_FUN_POST::DISP_3D(cell.blocks, NI, MOD_DATA::EIGENVECTORS, k);
                    for (int c = 1; c <= 3; ++c) S(j, n, 3 * k + 3 + c) = u(c);
                }
            }
        }
    });
}

/// Sections a thread allocates at a time.
constexpr int64_t kSections = 128;

/// The sections of every element of the mode-shape mesh and the fields of
/// their cells, every field zero (a cell of no family keeps zeros). The
/// sections are listed in element order, with the cell count each takes
/// from the divisions that load_element leaves; their fields are allocated
/// (and first written) on the run's threads. A section whose allocation fails
/// there is left to the calling thread, whose allocation then reports it.
void allocate_mode_mesh() {
    struct Section {
        Array3<double>* S;
        long cells;
    };
    std::vector<Section> sections;
    for (int32_t ie = 1; ie <= MOD_DATA::N_ELEM; ++ie) {
        const int32_t ns = section_count(ie);
        PP::ALLOCATE_SEC(ie, ns);
        load_element(MOD_DATA::ELEM_INFO(ie), element_family_number(MOD_DATA::CONNECTIVITY(ie, 1)));
        const long n_sub = cells_per_section();
        for (int32_t is = 1; is <= ns; ++is) sections.push_back({&PP::ELEM_P(ie).SEC(is).SUB_NODES, n_sub});
    }
    const int nf = node_field();
    const int64_t count = static_cast<int64_t>(sections.size());
    team::for_each(platform::run_thread_choice().used, (count + kSections - 1) / kSections, [&](int64_t piece, int) {
        const units::QuietThread quiet; // a refusal is reported by the calling thread
        for (int64_t i = piece * kSections; i < std::min(count, (piece + 1) * kSections); ++i) {
            try {
                sections[static_cast<std::size_t>(i)].S->allocate(sections[static_cast<std::size_t>(i)].cells, 27, nf);
            } catch (...) {
                break;
            }
        }
    });
    for (const Section& s : sections)
        if (!s.S->allocated()) s.S->allocate(s.cells, 27, nf);
}

/// Mode-shape mesh of EIGENVECTORS: one 27-node cell per section. The cells
/// and their positions are built first (those of the solid cells on the
/// run's threads, with the blocks of their element read once for every
/// mode); then each mode, put into UNKNOWNS once, fills its fields on every
/// cell.
void build_mode_mesh(bool release_first, bool buckling) {
    start_mode_mesh(release_first);
    allocate_mode_mesh();
    bool any_family = false, others = false;
    std::vector<SolidCell> solids;
    for (PP::IE_P = 1; PP::IE_P <= MOD_DATA::N_ELEM; ++PP::IE_P) {
        MOD_DATA::IE = PP::IE_P;
        const auto& el = MOD_DATA::ELEM_INFO(MOD_DATA::IE);
        const int32_t ns = section_count(MOD_DATA::IE);
        const int32_t e = MOD_DATA::CONNECTIVITY(PP::IE_P, 1);
        const int family = element_family_number(e);
        load_element(el, family);
        for (PP::ISEC_P = 1; PP::ISEC_P <= ns; ++PP::ISEC_P) {
            MOD_DATA::ISE = PP::ISEC_P;
            auto& S = PP::ELEM_P(PP::IE_P).SEC(PP::ISEC_P).SUB_NODES;
            const auto& n1 = el.NODE(1);
            const auto& se = n1.S_ELEM(PP::ISEC_P);
            load_section(n1, se, true);
            PP::I_SUB_P = 1;
            for (int32_t i1 = 1; i1 <= PP::POST_SPLIT_CUR(1); ++i1)
                for (int32_t i2 = 1; i2 <= PP::POST_SPLIT_CUR(2); ++i2)
                    for (int32_t i3 = 1; i3 <= PP::POST_SPLIT_CUR(3); ++i3) {
                        number_cell_nodes(S, i1, i2, i3);
                        if (family == 3) {
                            solids.push_back({&S, PP::I_SUB_P, e, PP::IE_P, MOD_FUN_POST::SOLID_BLOCKS()});
                        } else if (family != 0) {
                            fill_cell_positions(family, se.SEC_TYPE, e);
                            others = true;
                        }
                        any_family = any_family || family != 0;
                        ++PP::I_SUB_P;
                    }
        }
    }
    solid_positions(solids);
    if (!any_family || MOD_MANAGEMENT::N_MODES < 1) return;
    // The other families are evaluated cell by cell on the walk.
    for (int32_t k = 1; k <= MOD_MANAGEMENT::N_MODES; ++k) {
        mode_into_unknowns(k);
        if (others)
            walk_cells([&](int family, int32_t s, int32_t e) {
                if (family != 3) fill_cell_mode(family, s, e, k, buckling);
            });
    }
    solid_mode_displacements(solids);
}

/// Fields 3k+4..3k+6 of the 27 nodes of the current cell from `eval`.
template <class Eval>
void mode_displacement(int32_t k, Eval&& eval) {
    auto& S = PP::ELEM_P(PP::IE_P).SEC(PP::ISEC_P).SUB_NODES;
    const long j = PP::I_SUB_P;
    for (int n = 1; n <= 27; ++n) {
        const auto u = eval(S(j, n, 1), S(j, n, 2), S(j, n, 3));
        for (int c = 1; c <= 3; ++c) S(j, n, 3 * k + 3 + c) = u(c);
    }
}

long long node_number(double v) { return post_format::truncate(v); }

/// VTK file of the mode-shape mesh (quadratic hexahedra, one vector array per mode).
void para_write(const std::string& path, std::string_view label, std::string_view unit_text) {
    TRACE("PARA_WRITE", "postprocessing", false);
    open_checked(path, "PARA_WRITE");
    const int nf = node_field();
    const int32_t n_modes = MOD_MANAGEMENT::N_MODES;
    std::string buf;
    buf += "# vtk DataFile Version 2.0\n";
    buf += "  Generated by ZUNO - Quendor\n";
    buf += "ASCII\n";
    buf += "DATASET UNSTRUCTURED_GRID\n";
    buf += "POINTS ";
    fmt::put_I(buf, PP::N_NODES_P, 8);
    buf += " double\n";
    const std::vector<Cell> cells = mesh_cells();
    write_node_lines(buf, cells, 4, 6, [](std::string& out, const Array3<double>& S, long j, int k, int64_t) {
        for (int c = 4; c <= 6; ++c) post_format::put_coordinate(out, S(j, k, c));
    });
    buf += "         \n";
    fmt::put_A(buf, "CELLS", 6);
    fmt::put_I(buf, PP::N_ELEM_P, 8);
    fmt::put_I(buf, 21LL * PP::N_ELEM_P, 8);
    buf += '\n';
    static constexpr int kOrder[20] = {1, 19, 25, 7, 3, 21, 27, 9, 10, 22, 16, 4, 12, 24, 18, 6, 2, 20, 26, 8};
    write_cell_lines(buf, cells, [nf](std::string& out, const Array3<double>& S, long j, int64_t) {
        fmt::put_I(out, 20, 9);
        for (int k : kOrder) fmt::put_I(out, node_number(S(j, k, nf)) - 1, 9);
    });
    buf += "         \n";
    fmt::put_A(buf, "CELL_TYPES ", 13);
    fmt::put_I(buf, PP::N_ELEM_P, 8);
    buf += '\n';
    for (int32_t c = 1; c <= PP::N_ELEM_P; ++c) {
        buf += "25\n";
        if (buf.size() >= kChunk) flush(buf);
    }
    buf += "POINT_DATA ";
    fmt::put_I(buf, PP::N_NODES_P, 8);
    buf += '\n';
    for (int32_t m = 1; m <= n_modes; ++m) {
        buf += "VECTORS Mode:";
        // Three digits from the ladder; beyond 999 all digits.
        buf += m <= 999 ? fmt::I(m, 3, 3) : std::to_string(m);
        buf += label;
        fmt::put_E_table(buf, MOD_DATA::FREQ_OK(m), 10, 4);
        fmt::put_A(buf, unit_text, 9);
        buf += '\n';
        write_node_lines(buf, cells, 3 * m + 4, 3 * m + 6,
                         [m](std::string& out, const Array3<double>& S, long j, int k, int64_t) {
            for (int c = 3 * m + 4; c <= 3 * m + 6; ++c) fmt::put_E_table(out, S(j, k, c), 24, 9);
        });
    }
    flush(buf);
    units::close(kUnit);
}

/// Gmsh file of the mode-shape mesh (27-node hexahedra, one view per mode).
void gmsh_write(const std::string& path, std::string_view suffix) {
    TRACE("GMSH_WRITE", "postprocessing", false);
    open_checked(path, "GMSH_WRITE");
    const int nf = node_field();
    const int32_t n_modes = MOD_MANAGEMENT::N_MODES;
    std::string buf = "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n";
    buf += fmt::list({PP::N_NODES_P}) + "\n";
    const std::vector<Cell> cells = mesh_cells();
    write_node_lines(buf, cells, 4, 6, [](std::string& out, const Array3<double>& S, long j, int k, int64_t node) {
        post_format::put_int(out, node, 9);
        for (int c = 4; c <= 6; ++c) post_format::put_coordinate(out, S(j, k, c));
    });
    buf += "$EndNodes\n$Elements\n";
    buf += fmt::list({PP::N_ELEM_P}) + "\n";
    static constexpr int kOrder[27] = {1,  7,  9,  3,  19, 25, 27, 21, 4,  2,  10, 8,  16, 6,
                                       18, 12, 22, 20, 26, 24, 5,  13, 11, 17, 15, 23, 14};
    write_cell_lines(buf, cells, [nf](std::string& out, const Array3<double>& S, long j, int64_t cell) {
        post_format::put_int(out, cell, 9);
        fmt::put_I(out, 12, 9);
        fmt::put_I(out, 0, 9);
        for (int k : kOrder) post_format::put_int(out, node_number(S(j, k, nf)), 9);
    });
    buf += "$EndElements\n";
    for (int32_t m = 1; m <= n_modes; ++m) {
        std::string name = "[";
        fmt::put_I(name, m, 3);
        name += suffix;
        fmt::put_F(name, MOD_DATA::FREQ_OK(m), 7, 2);
        buf += "$NodeData\n";
        buf += fmt::list({1}) + "\n";
        buf += "\"" + name + "\"\n";
        buf += fmt::list({1}) + "\n";
        buf += fmt::list({0.0}) + "\n";
        buf += fmt::list({3}) + "\n";
        buf += fmt::list({0}) + "\n";
        buf += fmt::list({3}) + "\n";
        buf += fmt::list({PP::N_NODES_P}) + "\n";
        write_node_lines(buf, cells, 3 * m + 4, 3 * m + 6,
                         [m](std::string& out, const Array3<double>& S, long j, int k, int64_t row) {
            post_format::put_int(out, row, 9);
            for (int c = 3 * m + 4; c <= 3 * m + 6; ++c) fmt::put_E_table(out, S(j, k, c), 24, 9);
        });
        buf += "$EndNodeData\n";
    }
    flush(buf);
    units::close(kUnit);
}

} // namespace

void DISP1D_DIN(int32_t TYPE_S, int32_t TYPE_E, int32_t K) {
    mode_displacement(K, [&](double a, double b, double c) { return MOD_FUN_POST::DISP_1D(TYPE_S, TYPE_E, a, b, c); });
}
void DISP2D_DIN(int32_t TYPE_S, int32_t TYPE_E, int32_t K) {
    mode_displacement(K, [&](double a, double b, double c) { return MOD_FUN_POST::DISP_2D(TYPE_S, TYPE_E, a, b, c); });
}
void DISP3D_DIN(int32_t /*TYPE_S*/, int32_t TYPE_E, int32_t K) {
    // The element's blocks serve the 27 points of the cell.
    const MOD_FUN_POST::SolidBlocks blocks = MOD_FUN_POST::SOLID_BLOCKS();
    mode_displacement(K, [&](double a, double b, double c) { return MOD_FUN_POST::DISP_3D(blocks, TYPE_E, a, b, c); });
}
void DISP1D_BUCK(int32_t TYPE_S, int32_t TYPE_E, int32_t K) { DISP1D_DIN(TYPE_S, TYPE_E, K); }
void DISP2D_BUCK(int32_t TYPE_S, int32_t TYPE_E, int32_t K) { DISP2D_DIN(TYPE_S, TYPE_E, K); }
void DISP3D_BUCK(int32_t TYPE_S, int32_t TYPE_E, int32_t K) { DISP3D_DIN(TYPE_S, TYPE_E, K); }

std::string MODE_SHAPE_VTK_NAME() {
    if (MOD_MANAGEMENT::ANALYSIS_TYPE != 108) return "DYNAMIC/RESULTS_DYN_PARA.vtk";
    std::string name = std::string("DYNAMIC") + MOD_MANAGEMENT::SEP + "RESULTS_DYN_PARA_";
    const int32_t r = PP::I_POST_3D, s = PP::NL_STEP_CUR;
    name += (r >= 0 && r <= 99) ? fmt::I(r, 2, 2) : std::to_string(r);
    name += "_";
    name += (s >= 0 && s <= 9999) ? fmt::I(s, 4, 4) : std::to_string(s);
    return name + ".vtk";
}

void PARA_WRITE_DIN() { para_write(MODE_SHAPE_VTK_NAME(), "-Freq:", "Hz double"); }
void PARA_WRITE_BUCK() { para_write("STATIC/RESULTS_BUKLING_PARA.vtk", "-Load:", "   double"); }
void GMSH_WRITE_DIN() { gmsh_write("DYNAMIC/RESULTS_DYN_GMSH.msh", "]_F"); }
void GMSH_WRITE_BUCK() { gmsh_write("STATIC/RESULTS_BUCKLING_GMSH.msh", "]_L"); }

void POST_3D_DYNAMIC() {
    TRACE("POST_3D_DYNAMIC", "POST_DTNAMIC", false);
    PP::N_SUB_NODES = 27;
    for (int i = 1; i <= 9; ++i) PP::POST_SPLIT(i) = 1;
    PP::N_NODES_P = 0;
    PP::N_ELEM_P = 0;
    write_mode_table(std::string("DYNAMIC") + MOD_MANAGEMENT::SEP + "FREQUENCIES.dat", "Frequency", "POST_3D_DYNAMIC");
    build_mode_mesh(true, false);
    PARA_WRITE_DIN();
}

void POST_3D_BUCKLING() {
    TRACE("POST_3D_BUCKLING", "post_buckling", false);
    PP::N_SUB_NODES = 27;
    for (int i = 1; i <= 9; ++i) PP::POST_SPLIT(i) = 1;
    PP::N_NODES_P = 0;
    PP::N_ELEM_P = 0;
    write_mode_table(std::string("STATIC") + MOD_MANAGEMENT::SEP + "CRITICAL_BUCKLING_LOADS.dat", "Load",
                     "POST_3D_BUCKLING");
    // A mesh left by another builder is released rather than leaked.
    build_mode_mesh(true, true);
    GMSH_WRITE_BUCK();
    PARA_WRITE_BUCK();
}

} // namespace zuno
