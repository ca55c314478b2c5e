// Preprocessing driver: element records and their node records, section
// copies at every element node, assembly nodes, the global node table and the
// global numbering of the unknowns.
#include "mod/element_types.hpp"
#include "struct/input_processing.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include <malloc.h>

#include "integ/integration.hpp"
#include "integ/prestress_integration.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "platform/thread_start.hpp"
#include "struct/assembly_row.hpp"
#include "struct/beam_joints.hpp"
#include "struct/classical_model.hpp"
#include "struct/merge_rules.hpp"
#include "struct/section_offset.hpp"
#include "support/memory.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/thread_team.hpp"
#include "support/units.hpp"

namespace zuno {
namespace {

using MOD_MATH::Mat3;
using MOD_MATH::Vec3;

constexpr const char* kDriver = "ELEMENT_PREPROCESSING";

/// Node count of an element of CONNECTIVITY: a code of no structural family
/// (the section point among them) has none.
int32_t element_node_count(int32_t code) {
    return element_family(code) == ElementFamily::OTHER ? 0 : element_nodes(code);
}

/// Node count of a section element: the line and plate types and the section
/// point; a solid code has none.
int32_t section_node_count(int32_t code) {
    return element_family(code) == ElementFamily::SOLID ? 0 : element_nodes(code);
}

/// Real to 32-bit integer by truncation toward zero; values beyond the range
/// saturate (NaN gives 0), so a later checked access reports them.
int32_t trunc_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

/// The trace line of TRACE_WHOLE.
std::string whole_trace_text(const std::string& routine, const std::string& file) {
    return " -->routine:" + routine + "  in file:" + file + "  is running.";
}

/// Checked access to an expansion record.
MOD_DATA::EXPANSION_RECORD& expansion(int32_t id) { return MOD_DATA::EXPANSION(id); }

/// Elements of one piece of a threaded element loop.
constexpr int32_t kPieceElements = 256;

/// Threads of the element loops: those decided at the start of the run, as
/// for the matrix build (the records are the same for every count).
int preprocessing_threads() { return std::max(1, platform::start_thread_choice().used); }

/// visit(e, worker) for e = 1 .. n on `threads` threads, with the records,
/// output and stop of the one-thread loop in element order. Element 1 is
/// visited first on the calling thread (worker -1), so that the pass's
/// once-only trace lines and first records come first, as on one thread. The
/// other elements are visited in pieces of consecutive elements on the run's
/// threads (worker 0 .. threads - 1), each thread quiet: a visit with
/// anything to write, a failure among them, stops its piece. Then, in element
/// order on the calling thread, done(first, last) is called for each piece
/// that ran through, and each piece that stopped is visited again as worker
/// -1, where its output and stop are the one-thread loop's. A visit must
/// therefore build its element's records whole, whatever a stopped visit of
/// the same element left behind. room(e) is about the bytes of the heap
/// blocks that visit(e) allocates: a thread makes room for those of its
/// piece in its heap at once before the piece (reserve_heap_room).
template <class Room, class Visit, class Done>
void element_loop(int threads, int32_t n, Room&& room, Visit&& visit, Done&& done) {
    if (threads <= 1 || n <= kPieceElements) {
        for (int32_t e = 1; e <= n; ++e) visit(e, -1);
        return;
    }
    visit(1, -1);
    const auto first = [](int64_t p) { return static_cast<int32_t>(2 + p * kPieceElements); };
    const auto last = [&](int64_t p) { return std::min<int32_t>(n, first(p) + kPieceElements - 1); };
    const int64_t pieces = (static_cast<int64_t>(n) - 1 + kPieceElements - 1) / kPieceElements;
    std::vector<char> stopped(static_cast<std::size_t>(pieces), 0);
    team::for_each(threads, pieces, [&](int64_t p, int worker) {
        try {
            const units::QuietThread quiet;
            std::size_t bytes = 0;
            for (int32_t e = first(p); e <= last(p); ++e) bytes += room(e);
            reserve_heap_room(bytes);
            for (int32_t e = first(p); e <= last(p); ++e) visit(e, worker);
        } catch (...) {
            stopped[static_cast<std::size_t>(p)] = 1;
        }
    });
    for (int64_t p = 0; p < pieces; ++p) {
        if (!stopped[static_cast<std::size_t>(p)]) {
            done(first(p), last(p));
            continue;
        }
        for (int32_t e = first(p); e <= last(p); ++e) visit(e, -1);
    }
}

/// element_loop without anything to do for the pieces that ran through.
template <class Room, class Visit>
void element_loop(int threads, int32_t n, Room&& room, Visit&& visit) {
    element_loop(threads, n, std::forward<Room>(room), std::forward<Visit>(visit), [](int32_t, int32_t) {});
}

/// Bytes of a heap block of `count` things of `size` bytes each, about: the
/// things and the allocator's words beside them.
std::size_t block_bytes(int64_t count, std::size_t size) {
    return count > 0 ? static_cast<std::size_t>(count) * size + 16 : 0;
}

std::string two_digits(int32_t id) {
    std::string s = std::to_string(id);
    return s.size() < 2 ? "0" + s : s;
}

// ---------------------------------------------------------------------------
// Checks of the element's data before its records are built
// ---------------------------------------------------------------------------

/// Every node of a used expansion mesh must belong to some section element:
/// a stray node would become an assembly node without unknowns or stiffness.
void check_expansion(int32_t id, std::vector<char>& checked) {
    if (static_cast<std::size_t>(id) < checked.size() && checked[static_cast<std::size_t>(id)]) return;
    MOD_DATA::EXPANSION_RECORD& X = expansion(id);
    const int32_t nn = std::max(X.N_NODES_SEC, 0);
    std::vector<char> used(static_cast<std::size_t>(nn) + 1, 0);
    for (int32_t k = 1; k <= X.N_ELEM_SEC; ++k) {
        const int32_t ns = section_node_count(X.EXP_CONN(k, 2));
        for (int32_t t = 1; t <= ns; ++t) {
            const int32_t n = X.EXP_CONN(k, 3 + t);
            if (n >= 1 && n <= nn) used[static_cast<std::size_t>(n)] = 1;
        }
    }
    for (int32_t n = 1; n <= nn; ++n)
        if (!used[static_cast<std::size_t>(n)]) {
            const std::string msg = "EXPANSION " + two_digits(id) + ": SECTION NODE " + std::to_string(n) +
                                    " OF EXP_MESH_" + two_digits(id) +
                                    ".dat BELONGS TO NO SECTION ELEMENT OF EXP_CONN_" + two_digits(id) + ".dat";
            element_error(kDriver, 0, msg);
        }
    if (static_cast<std::size_t>(id) >= checked.size()) checked.resize(static_cast<std::size_t>(id) + 1, 0);
    checked[static_cast<std::size_t>(id)] = 1;
}

/// An element whose nodes collapse (two nodes at one point) has no shape.
void check_collapse(int32_t e, int32_t nodes) {
    using namespace MOD_DATA;
    for (int32_t a = 1; a <= nodes; ++a) {
        const int32_t na = CONNECTIVITY(e, a + 2);
        for (int32_t b = a + 1; b <= nodes; ++b) {
            const int32_t nb = CONNECTIVITY(e, b + 2);
            const double dx = STRUCT_NODES(na, 2) - STRUCT_NODES(nb, 2);
            const double dy = STRUCT_NODES(na, 3) - STRUCT_NODES(nb, 3);
            const double dz = STRUCT_NODES(na, 4) - STRUCT_NODES(nb, 4);
            if (na == nb || dx * dx + dy * dy + dz * dz < kMergeDistance2)
                element_error(kDriver, e, "ITS NODES " + std::to_string(a) + " AND " + std::to_string(b) + " COINCIDE");
        }
    }
}

// ---------------------------------------------------------------------------
// First element pass
// ---------------------------------------------------------------------------

/// The node's fields (kinematics, order, coordinates, frame position).
void fill_node(int32_t e, int32_t j) {
    using namespace MOD_DATA;
    ELEM_INFO_TYPE& el = ELEM_INFO(e);
    NODE_TYPE& node = el.NODE(j);
    const int32_t code = CONNECTIVITY(e, 1);
    const int32_t n = CONNECTIVITY(e, j + 2);
    for (int c = 1; c <= 3; ++c) node.XYZ_IN(c) = STRUCT_NODES(n, c + 1);
    node.XYZ_GLB = node.XYZ_IN;
    // The frame position uses the full local frame, the one the section
    // offsets are given in, so that the section of a node off the chord of a
    // curved beam is placed around that node.
    Vec3 d;
    for (int c = 1; c <= 3; ++c) d(c) = node.XYZ_GLB(c) - el.NODE(1).XYZ_GLB(c);
    const Mat3& R = el.ROT_LOC;
    for (int i = 1; i <= 3; ++i) node.XYZ_LOC(i) = R(i, 1) * d(1) + R(i, 2) * d(2) + R(i, 3) * d(3);
    if (is_solid_type(code)) {
        node.KIND = 2;
        node.ORDER = 0;
    } else {
        node.KIND = trunc_int(STRUCT_NODES(n, 5));
        node.ORDER = trunc_int(STRUCT_NODES(n, 6));
    }
    const bool taylor = taylor_kind(node.KIND);
    // [stiffness builder] A classical Taylor plate node (order value -1 or 0)
    // needs the thickness-linear term to bend: it gets the two terms 1 and z,
    // and the stiffness builder ties its through-thickness stretch down.
    if (node.ORDER <= 0) node.ORDER = (taylor && is_plate_type(code)) ? 2 : 1;
}

/// Expansion orders that the section and thickness integrals can take: a node
/// pair with a Taylor node is integrated with (largest order field + 1) Gauss
/// points, and the rules end at 20 points; a plate's Lagrange node has one
/// thickness term per node of its thickness mesh, at most 20.
void check_orders(int32_t e) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& el = ELEM_INFO(e);
    const int32_t code = CONNECTIVITY(e, 1);
    if (!is_beam_type(code) && !is_plate_type(code)) return;
    bool taylor = false;
    for (int32_t j = 1; j <= el.N_NODES_ELE; ++j) taylor = taylor || taylor_kind(el.NODE(j).KIND);
    for (int32_t j = 1; j <= el.N_NODES_ELE; ++j) {
        const NODE_TYPE& node = el.NODE(j);
        const auto which = [&] {
            return "NODE " + std::to_string(j) + " (ROW " + std::to_string(CONNECTIVITY(e, j + 2)) + " OF NODES.dat): ";
        };
        const bool is_taylor = taylor_kind(node.KIND);
        if (taylor && node.ORDER > MAX_EXPANSION_ORDER) {
            const std::string what = is_taylor ? (is_beam_type(code) ? "TAYLOR ORDER " : "NUMBER OF THICKNESS TERMS ")
                                               : "ORDER FIELD (OF A NODE PAIRED WITH TAYLOR NODES) ";
            element_error(kDriver, e,
                          which() + what + std::to_string(node.ORDER) + " ABOVE " + std::to_string(MAX_EXPANSION_ORDER) +
                              ", THE LARGEST THE " + (is_beam_type(code) ? "CROSS-SECTION" : "THICKNESS") +
                              " INTEGRALS TAKE");
        }
        // The prestress integrals of the geometric stiffness take one and a
        // half times the section count of a pair per direction.
        if (taylor && is_beam_type(code) && node.ORDER > MAX_PRESTRESS_ORDER &&
            builds_geometric_stiffness(MOD_MANAGEMENT::ANALYSIS_TYPE)) {
            const std::string what = is_taylor ? "TAYLOR ORDER " : "ORDER FIELD (OF A NODE PAIRED WITH TAYLOR NODES) ";
            element_error(kDriver, e,
                          which() + what + std::to_string(node.ORDER) + " ABOVE " + std::to_string(MAX_PRESTRESS_ORDER) +
                              ", THE LARGEST THE PRESTRESS INTEGRALS OF THE GEOMETRIC STIFFNESS TAKE (ANALYSIS " +
                              std::to_string(MOD_MANAGEMENT::ANALYSIS_TYPE) + ")");
        }
        if (is_plate_type(code) && lagrange_kind(node.KIND) && el.N_NODES_SEC > kMaxThicknessNodes)
            element_error(kDriver, e,
                          which() + "THICKNESS MESH OF " + std::to_string(el.N_NODES_SEC) + " NODES, ABOVE " +
                              std::to_string(kMaxThicknessNodes) + ", THE LARGEST THE THICKNESS INTEGRALS TAKE");
    }
}

/// The node's section elements and section nodes, and its unknown count.
void place_sections(const NodeLayoutRule& rule, int32_t e, int32_t j) {
    using namespace MOD_DATA;
    ELEM_INFO_TYPE& el = ELEM_INFO(e);
    NODE_TYPE& node = el.NODE(j);
    const int32_t ns = el.N_ELEM_SEC;
    const int32_t nn = el.N_NODES_SEC;
    node.S_ELEM.allocate(std::max(ns, 0));
    node.S_NODE.allocate(std::max(nn, 0));
    EXPANSION_RECORD& X = expansion(el.EXP_ID);
    const Mat3& R = el.ROT_GLB;
    for (int32_t k = 1; k <= ns; ++k) {
        S_ELEM_TYPE& se = node.S_ELEM(k);
        const int32_t l = X.EXP_CONN(k, 3);
        const int32_t m = trunc_int(LAMINATIONS(l, 3));
        se.SEC_MAT = trunc_int(MATERIALS(m, 1));
        se.SEC_LAM = l;
        se.SEC_TYPE = X.EXP_CONN(k, 2);
        se.SEC_NODES = section_node_count(se.SEC_TYPE);
        se.CONNECTIVITY.allocate(std::max(se.SEC_NODES, 0));
        for (int32_t t = 1; t <= se.SEC_NODES; ++t) se.CONNECTIVITY(t) = X.EXP_CONN(k, 3 + t);
        for (int32_t t = 1; t <= se.SEC_NODES; ++t) {
            const int32_t n = se.CONNECTIVITY(t);
            const double mx = X.EXP_NODES(n, 2);
            const double my = X.EXP_NODES(n, 3);
            const double mz = X.EXP_NODES(n, 4);
            S_NODE_TYPE& sn = node.S_NODE(n);
            sn.XYZ_LOC(1) = node.XYZ_LOC(1) + mx;
            sn.XYZ_LOC(2) = node.XYZ_LOC(2) + my;
            sn.XYZ_LOC(3) = node.XYZ_LOC(3) + mz;
            for (int i = 1; i <= 3; ++i)
                sn.XYZ_REL(i) = R(i, 1) * sn.XYZ_LOC(1) + R(i, 2) * sn.XYZ_LOC(2) + R(i, 3) * sn.XYZ_LOC(3);
            for (int i = 1; i <= 3; ++i) sn.XYZ_GLB(i) = el.ORIGIN(i) + sn.XYZ_REL(i);
            sn.XYZ_REF = sn.XYZ_LOC;
            rule.section_node(e, j, n);
        }
    }
    rule.node_unknowns(e, j, node.KIND > 10 ? 3 : 0);
}

/// The element's turn of the first pass; `check` false skips the checks of
/// the element's data (records built again from data that passed them), and
/// `trace` false leaves the frame's trace line to the caller.
void first_pass(const NodeLayoutRule& rule, int32_t e, std::vector<char>& checked_expansions, bool check = true,
                bool trace = true) {
    using namespace MOD_DATA;
    const int32_t code = CONNECTIVITY(e, 1);
    const int32_t nodes = element_node_count(code);
    if (check) check_collapse(e, nodes);
    ROT_MATRIX_EVALUATION(e, trace);

    ELEM_INFO_TYPE& el = ELEM_INFO(e);
    el.N_NODES_ELE = nodes;
    el.EXP_ID = CONNECTIVITY(e, 30);
    EXPANSION_RECORD& X = expansion(el.EXP_ID);
    el.N_ELEM_SEC = X.N_ELEM_SEC;
    el.N_NODES_SEC = X.N_NODES_SEC;
    if (check) check_expansion(el.EXP_ID, checked_expansions);
    el.NODE.allocate(std::max(nodes, 0));
    for (int32_t j = 1; j <= nodes; ++j) {
        fill_node(e, j);
        place_sections(rule, e, j);
    }
    if (check) check_orders(e);
    int64_t total = 0;
    for (int32_t j = 1; j <= nodes; ++j) total += el.NODE(j).N_DOF_NODE;
    if (total > std::numeric_limits<int32_t>::max())
        element_error(kDriver, e, "ITS NUMBER OF UNKNOWNS EXCEEDS THE 32-BIT RANGE");
    el.N_DOF_ELE = static_cast<int32_t>(total);
}

/// About the heap bytes of the records that the first pass gives element e:
/// its nodes, and each node's copies of the expansion's section elements
/// (with their node lists, of a few nodes) and section nodes.
std::size_t first_pass_bytes(int32_t e) {
    using namespace MOD_DATA;
    const int32_t nodes = element_node_count(CONNECTIVITY(e, 1));
    const int32_t id = CONNECTIVITY(e, 30);
    std::size_t node = 0;
    if (id >= EXPANSION.lbound() && id <= EXPANSION.ubound()) {
        const EXPANSION_RECORD& X = EXPANSION(id);
        node = block_bytes(X.N_ELEM_SEC, sizeof(S_ELEM_TYPE)) + block_bytes(X.N_NODES_SEC, sizeof(S_NODE_TYPE)) +
               static_cast<std::size_t>(std::max(X.N_ELEM_SEC, 0)) * block_bytes(4, sizeof(int32_t));
    }
    return block_bytes(nodes, sizeof(NODE_TYPE)) + static_cast<std::size_t>(std::max(nodes, 0)) * node;
}

// ---------------------------------------------------------------------------
// Orientation of neighbouring plates
// ---------------------------------------------------------------------------

/// Two plates that share an edge must walk it in opposite directions (one
/// sense of numbering, one side of the surface for both normals). Where they
/// walk it in the same direction their normals point to opposite sides, and
/// the thickness terms of their shared Taylor nodes, joined whatever the
/// frames, would couple the through-thickness field of one with its mirror
/// in the other: such a mesh stops, naming the element and its neighbour.
void check_plate_orientation() {
    using namespace MOD_DATA;
    struct Walk {
        int32_t element;
        int32_t from, to; // NODES.dat rows, in the element's sense
    };
    std::unordered_map<uint64_t, Walk> edges;
    auto taylor = [](const ELEM_INFO_TYPE& el, int32_t j) { return taylor_kind(el.NODE(j).KIND); };
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        const PlateCorners corners = plate_corners(CONNECTIVITY(e, 1));
        const ELEM_INFO_TYPE& el = ELEM_INFO(e);
        for (int c = 0; c < corners.count; ++c) {
            const int32_t ja = corners.node[static_cast<std::size_t>(c)];
            const int32_t jb = corners.node[static_cast<std::size_t>((c + 1) % corners.count)];
            if (!taylor(el, ja) || !taylor(el, jb)) continue; // Lagrange nodes join by position
            const int32_t a = CONNECTIVITY(e, ja + 2), b = CONNECTIVITY(e, jb + 2);
            const uint64_t key = (static_cast<uint64_t>(std::min(a, b)) << 32) | static_cast<uint32_t>(std::max(a, b));
            const auto [it, fresh] = edges.try_emplace(key, Walk{e, a, b});
            if (fresh || it->second.from != a) continue;
            element_error(kDriver, e,
                          "ITS NODES RUN THE OTHER WAY ROUND FROM THOSE OF ITS NEIGHBOUR ELEMENT " +
                              std::to_string(it->second.element) + " (BOTH GO FROM NODE " + std::to_string(a) +
                              " TO NODE " + std::to_string(b) +
                              " ALONG THEIR SHARED EDGE): THEIR NORMALS POINT TO OPPOSITE SIDES AND THE THICKNESS "
                              "TERMS OF THEIR SHARED TAYLOR NODES CANNOT BE JOINED; NUMBER ALL PLATE ELEMENTS IN "
                              "THE SAME SENSE");
        }
    }
}

// ---------------------------------------------------------------------------
// Second element pass: assembly nodes
// ---------------------------------------------------------------------------

/// Number of Taylor terms of node `node` of an element of type `code`.
int32_t taylor_terms(int32_t code, int32_t order) {
    const int32_t N = order <= 0 ? 1 : order;
    if (is_beam_type(code)) return (N + 1) * (N + 2) / 2;
    if (is_plate_type(code)) return N;
    return 0;
}

/// Rows of the assembly table of element e: one per assembly node (the rows
/// beyond them would stay empty).
int32_t assembly_rows(int32_t e) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& el = ELEM_INFO(e);
    const int32_t code = CONNECTIVITY(e, 1);
    int32_t rows = 0;
    for (int32_t n = 1; n <= el.N_NODES_ELE; ++n) {
        const NODE_TYPE& node = el.NODE(n);
        if (taylor_kind(node.KIND)) rows += taylor_terms(code, node.ORDER);
        else if (lagrange_kind(node.KIND)) rows += std::max(el.N_NODES_SEC, 0);
    }
    return rows;
}

/// About the heap bytes of element e's assembly table and its list of global nodes.
std::size_t assembly_bytes(int32_t e) {
    const int64_t rows = assembly_rows(e);
    return block_bytes(rows * 20, sizeof(double)) + block_bytes(rows, sizeof(int32_t));
}

void assembly_table(const NodeLayoutRule& rule, int32_t e) {
    using namespace MOD_DATA;
    using namespace assembly_column;
    ELEM_INFO_TYPE& el = ELEM_INFO(e);
    const int32_t code = CONNECTIVITY(e, 1);
    el.ASSEMBLY_INFO.allocate(assembly_rows(e), 20);
    int32_t k = 1;
    for (int32_t n = 1; n <= el.N_NODES_ELE; ++n) {
        NODE_TYPE& node = el.NODE(n);
        if (taylor_kind(node.KIND)) {
            const bool beam = is_beam_type(code);
            const BeamLinear linear = !beam ? BeamLinear::NONE
                                      : classical_node(e, n) ? BeamLinear::CLASSICAL
                                                             : BeamLinear::REFINED;
            const int32_t M = taylor_terms(code, node.ORDER);
            node.N_TERMS = M;
            for (int32_t t = 1; t <= M; ++t) {
                el.ASSEMBLY_INFO(k, kRow) = k;
                el.ASSEMBLY_INFO(k, kElementNode) = n;
                el.ASSEMBLY_INFO(k, kTerm) = t;
                for (int c = 1; c <= 3; ++c) el.ASSEMBLY_INFO(k, kX + c - 1) = node.XYZ_GLB(c);
                el.ASSEMBLY_INFO(k, kClass) = 1;
                el.ASSEMBLY_INFO(k, kTaylorTerm) = t;
                el.ASSEMBLY_INFO(k, kBeamLinear) = t == 2 || t == 3 ? static_cast<double>(linear) : 0.0;
                rule.taylor_set(e, n, k);
                ++k;
            }
        } else if (lagrange_kind(node.KIND)) {
            const int32_t S = el.N_NODES_SEC;
            node.N_TERMS = S;
            for (int32_t s = 1; s <= S; ++s) {
                const S_NODE_TYPE& sn = node.S_NODE(s);
                el.ASSEMBLY_INFO(k, kRow) = k;
                el.ASSEMBLY_INFO(k, kElementNode) = n;
                el.ASSEMBLY_INFO(k, kTerm) = s;
                for (int c = 1; c <= 3; ++c) el.ASSEMBLY_INFO(k, kX + c - 1) = sn.XYZ_GLB(c);
                el.ASSEMBLY_INFO(k, kClass) = 2;
                el.ASSEMBLY_INFO(k, kTaylorTerm) = 0;
                el.ASSEMBLY_INFO(k, kUnknowns) = sn.DOF_COUNT;
                el.ASSEMBLY_INFO(k, kDofSet) = sn.DOF_KIND;
                ++k;
            }
        }
    }
    el.N_ASB_NODES = k - 1;
}

// ---------------------------------------------------------------------------
// Global node table
// ---------------------------------------------------------------------------

/// Cell of the search grid. The step is at least twice the merge distance,
/// so the points that coincide with a point lie in at most eight cells: its
/// own and, per axis, the neighbour on the side of the nearer cell face, a
/// neighbour that counts only where that face is nearer than the merge
/// distance. The faces lie half a step off the multiples of the step, so
/// that the round coordinates of a mesh fall mid-cell and mostly need their
/// own cell alone. Which cells are searched never changes the node a point
/// joins: the earliest coincident global node.
constexpr double kCell = 1.0e-4;
/// A neighbour cell is searched when the nearer face is within this fraction
/// of the step: the merge distance (0.316 of the step) and a wide margin.
constexpr double kNearFace = 0.4;
static_assert(kNearFace * kNearFace * kCell * kCell > kMergeDistance2, "the margin covers the merge distance");

struct CellKey {
    int64_t x, y, z;
    int32_t cls, term;
    bool operator==(const CellKey&) const = default;
};

struct CellHash {
    std::size_t operator()(const CellKey& k) const {
        uint64_t h = static_cast<uint64_t>(k.x) * 0x9e3779b97f4a7c15ull;
        h = (h ^ (h >> 29)) + static_cast<uint64_t>(k.y) * 0xbf58476d1ce4e5b9ull;
        h = (h ^ (h >> 31)) + static_cast<uint64_t>(k.z) * 0x94d049bb133111ebull;
        h = (h ^ (h >> 30)) + (static_cast<uint64_t>(static_cast<uint32_t>(k.cls)) << 32) +
            static_cast<uint64_t>(static_cast<uint32_t>(k.term));
        h *= 0xd6e8feb86659fd93ull;
        return static_cast<std::size_t>(h ^ (h >> 32));
    }
};

/// Cell index of a coordinate and the side of its neighbour cell that may
/// hold coincident points: -1 or +1 toward the nearer face, 0 where that face
/// is too far (far from the origin, where the fraction is coarse, always the
/// nearer side).
int64_t cell_of(double x, int& side) {
    double s = x / kCell + 0.5;
    double q = std::floor(s);
    const double f = s - q;
    side = f < 0.5 ? -1 : 1;
    if (std::fabs(s) < 1.0e12 && std::min(f, 1.0 - f) >= kNearFace) side = 0;
    if (!(q > -1.0e18)) q = -1.0e18; // NaN too: such a point never merges
    if (!(q < 1.0e18)) q = 1.0e18;
    return static_cast<int64_t>(q);
}

/// Global nodes while they are being created: 11 table columns and the 9
/// entries of the creating element's frame per node, row by row.
struct GlobalRows {
    std::vector<double> table; // CONN_GLB columns 1..11
    std::vector<double> frame; // CONN_GLB_SOR columns 1..9
    int32_t count = 0;         // global nodes
    double& t(int32_t j, int c) {
        return table[static_cast<std::size_t>(j - 1) * 11 + static_cast<std::size_t>(c - 1)];
    }
    double f(int32_t j, int c) const {
        return frame[static_cast<std::size_t>(j - 1) * 9 + static_cast<std::size_t>(c - 1)];
    }
};

/// The direction along which the thickness terms of node n of plate element
/// e are written: the fibre of its point, or else the element's normal.
MOD_MATH::Vec3 thickness_direction(int32_t e, int32_t n) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& el = ELEM_INFO(e);
    if (el.NODE(n).FIBRE != 0) return PLATE_FIBRES(el.NODE(n).FIBRE);
    MOD_MATH::Vec3 d;
    for (int c = 1; c <= 3; ++c) d(c) = el.ROT_LOC(3, c);
    return d;
}

/// Whether Taylor row k of element e and row kc of element ec, of a term of
/// degree two and up, may share their unknowns: a plate's terms are powers
/// of its thickness coordinate alone, so two plates' terms mean the same
/// where their thickness directions agree; any other terms are expressed in
/// the element frame and need agreeing frames.
bool terms_agree(int32_t ec, int32_t kc, int32_t e, int32_t k) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& elc = ELEM_INFO(ec);
    const ELEM_INFO_TYPE& el = ELEM_INFO(e);
    if (is_plate_type(CONNECTIVITY(ec, 1)) && is_plate_type(CONNECTIVITY(e, 1))) {
        const MOD_MATH::Vec3 a = thickness_direction(ec, AssemblyRow(elc.ASSEMBLY_INFO, kc).element_node());
        const MOD_MATH::Vec3 b = thickness_direction(e, AssemblyRow(el.ASSEMBLY_INFO, k).element_node());
        double sum = 0.0;
        for (int r = 1; r <= 3; ++r) sum += std::fabs(a(r) - b(r));
        return sum < kFrameTolerance;
    }
    // The terms of two beam nodes whose frames differ by the rounding of
    // their nodes' coordinates (a turn below kMemberAngle) are one member's:
    // a joint there would keep each element's own section deformation (and
    // a classical member's twist held at zero would lock it out of the
    // plane of the kink), and a straight member written to seven or eight
    // digits off the axes would come apart at its rounded nodes. So are
    // those of a member written the other way or with its section turned by
    // half a turn, each term with its sign (row_sign).
    AxisSigns s;
    if (is_beam_type(CONNECTIVITY(ec, 1)) && is_beam_type(CONNECTIVITY(e, 1)))
        return member_axis_signs(elc.ROT_LOC, el.ROT_LOC, s);
    return frames_agree(elc.ROT_LOC, el.ROT_LOC, kFrameTolerance);
}

/// The sign with which row k of element e takes the Taylor term of the
/// global node that row kc of element ec made (the two coincide): -1 where
/// both are beams whose frames differ by a half turn that turns the term's
/// sign, +1 elsewhere.
int8_t row_sign(int32_t ec, int32_t kc, int32_t e, int32_t k) {
    using namespace MOD_DATA;
    const AssemblyRow c(ELEM_INFO(ec).ASSEMBLY_INFO, kc);
    const AssemblyRow a(ELEM_INFO(e).ASSEMBLY_INFO, k);
    if (!a.taylor() || !c.taylor() || a.term() < 2) return 1;
    if (!is_beam_type(CONNECTIVITY(ec, 1)) || !is_beam_type(CONNECTIVITY(e, 1))) return 1;
    if (ELEM_INFO(ec).ROT_LOC == ELEM_INFO(e).ROT_LOC) return 1;
    AxisSigns s;
    if (!member_axis_signs(ELEM_INFO(ec).ROT_LOC, ELEM_INFO(e).ROT_LOC, s)) return 1;
    return static_cast<int8_t>(term_sign(s, a.term()));
}

/// True when both rows are linear terms of Taylor beam nodes.
bool beam_linear_pair(const AssemblyRow& c, const AssemblyRow& a) {
    return c.beam_linear() != BeamLinear::NONE && a.beam_linear() != BeamLinear::NONE;
}

/// Coincidence test of row k of element e against row kc of element ec, the
/// row that created a global node (the node holds its values and frame).
bool coincide(int32_t ec, int32_t kc, int32_t e, int32_t k) {
    const AssemblyRow c(MOD_DATA::ELEM_INFO(ec).ASSEMBLY_INFO, kc);
    const AssemblyRow a(MOD_DATA::ELEM_INFO(e).ASSEMBLY_INFO, k);
    if (!(c.class_code() == a.class_code() && c.taylor_term() == a.taylor_term() &&
          c.zero_column() == a.zero_column()))
        return false;
    const double dx = c.coordinate(1) - a.coordinate(1);
    const double dy = c.coordinate(2) - a.coordinate(2);
    const double dz = c.coordinate(3) - a.coordinate(3);
    if (!(dx * dx + dy * dy + dz * dz < kMergeDistance2)) return false;
    if (a.lagrange()) return true;
    if (!a.taylor()) return false;
    // Terms of degree two and up are expressed in the element frame (a
    // plate's along its thickness direction), and so are the linear terms of
    // two beam nodes (their section rotations and in-plane strains): those
    // merge only between elements whose frames agree.
    if (a.taylor_term() < kFrameTestTerm && !beam_linear_pair(c, a)) return true;
    return terms_agree(ec, kc, e, k);
}

/// The cell of row k of an element's assembly table and the sides of its
/// neighbour cells that are searched too (cell_of).
CellKey row_cell(const Array2<double>& table, int32_t k, int (&side)[3]) {
    const AssemblyRow a(table, k);
    return CellKey{cell_of(a.coordinate(1), side[0]), cell_of(a.coordinate(2), side[1]),
                   cell_of(a.coordinate(3), side[2]), trunc_int(a.class_code()), trunc_int(a.taylor_term())};
}

/// Row k of element e and row kc of element ec alike in everything the
/// coincidence test reads: the later row then joins whatever global node the
/// earlier one has.
bool same_row(int32_t ec, int32_t kc, int32_t e, int32_t k) {
    const MOD_DATA::ELEM_INFO_TYPE& elc = MOD_DATA::ELEM_INFO(ec);
    const MOD_DATA::ELEM_INFO_TYPE& el = MOD_DATA::ELEM_INFO(e);
    const AssemblyRow c(elc.ASSEMBLY_INFO, kc);
    const AssemblyRow a(el.ASSEMBLY_INFO, k);
    for (int x = 1; x <= 3; ++x)
        if (!(c.coordinate(x) == a.coordinate(x))) return false;
    if (!(c.class_code() == a.class_code() && c.taylor_term() == a.taylor_term() &&
          c.zero_column() == a.zero_column() && c.beam_linear() == a.beam_linear()))
        return false;
    if (a.lagrange()) return true;
    if (!a.taylor()) return false; // such a row joins nothing
    if (a.taylor_term() < kFrameTestTerm && a.beam_linear() == BeamLinear::NONE) return true;
    const bool plates = is_plate_type(MOD_DATA::CONNECTIVITY(ec, 1)) && is_plate_type(MOD_DATA::CONNECTIVITY(e, 1));
    if (!plates) return elc.ROT_LOC == el.ROT_LOC;
    return thickness_direction(ec, c.element_node()) == thickness_direction(e, a.element_node());
}

/// Every assembly row of the model, numbered 0 .. rows - 1 in element and row
/// order, and the rows of each grid cell in row order: the rows are spread
/// over buckets by the hash of their cell, and a bucket holds its rows sorted
/// by hash, then row.
class RowGrid {
public:
    RowGrid(int threads, int64_t rows) : threads_(threads) {
        using namespace MOD_DATA;
        first_.assign(static_cast<std::size_t>(N_ELEM) + 1, 0);
        for (int32_t e = 1; e <= N_ELEM; ++e)
            first_[static_cast<std::size_t>(e)] = first_[static_cast<std::size_t>(e - 1)] + ELEM_INFO(e).N_ASB_NODES;
        hash_.resize(static_cast<std::size_t>(rows));
        side_.resize(static_cast<std::size_t>(rows));
        element_.resize(static_cast<std::size_t>(rows));
        per_elements(threads, [&](int32_t e) {
            const Array2<double>& a = ELEM_INFO(e).ASSEMBLY_INFO;
            for (int32_t k = 1; k <= ELEM_INFO(e).N_ASB_NODES; ++k) {
                const auto r = static_cast<std::size_t>(row(e, k));
                int side[3];
                hash_[r] = CellHash{}(row_cell(a, k, side));
                for (int c = 0; c < 3; ++c) side_[r][static_cast<std::size_t>(c)] = static_cast<int8_t>(side[c]);
                element_[r] = e;
            }
        });
        // Buckets: a power of two, about 32 rows each.
        int64_t buckets = 1;
        while (buckets * 32 < rows) buckets *= 2;
        mask_ = static_cast<uint64_t>(buckets - 1);
        start_.assign(static_cast<std::size_t>(buckets) + 1, 0);
        for (uint64_t h : hash_) ++start_[static_cast<std::size_t>(h & mask_) + 1];
        for (std::size_t b = 1; b < start_.size(); ++b) start_[b] += start_[b - 1];
        order_.resize(static_cast<std::size_t>(rows));
        std::vector<int32_t> fill(start_.begin(), start_.end() - 1);
        for (std::size_t r = 0; r < hash_.size(); ++r)
            order_[static_cast<std::size_t>(fill[static_cast<std::size_t>(hash_[r] & mask_)]++)] =
                static_cast<int32_t>(r);
        const int64_t pieces = (buckets + kBucketsPerPiece - 1) / kBucketsPerPiece;
        team::for_each(threads, pieces, [&](int64_t p, int) {
            const int64_t b1 = std::min(buckets, (p + 1) * kBucketsPerPiece);
            for (int64_t b = p * kBucketsPerPiece; b < b1; ++b)
                std::sort(order_.begin() + start_[static_cast<std::size_t>(b)],
                          order_.begin() + start_[static_cast<std::size_t>(b) + 1], [&](int32_t u, int32_t v) {
                              const uint64_t hu = hash_[static_cast<std::size_t>(u)];
                              const uint64_t hv = hash_[static_cast<std::size_t>(v)];
                              return hu != hv ? hu < hv : u < v;
                          });
        });
    }

    int32_t row(int32_t e, int32_t k) const { return first_[static_cast<std::size_t>(e - 1)] + k - 1; }
    int32_t element(int32_t r) const { return element_[static_cast<std::size_t>(r)]; }
    int32_t row_in_element(int32_t r) const { return r - first_[static_cast<std::size_t>(element(r) - 1)] + 1; }
    const std::array<int8_t, 3>& side(int32_t r) const { return side_[static_cast<std::size_t>(r)]; }
    uint64_t hash(int32_t r) const { return hash_[static_cast<std::size_t>(r)]; }

    /// visit(r2) for the rows r2 < r whose cell has the hash h, in row order,
    /// until a visit returns true.
    template <class Visit>
    void rows_before(uint64_t h, int32_t r, Visit&& visit) const {
        const auto b = static_cast<std::size_t>(h & mask_);
        const auto first = order_.begin() + start_[b], last = order_.begin() + start_[b + 1];
        auto it = std::lower_bound(first, last, h,
                                   [&](int32_t u, uint64_t hv) { return hash_[static_cast<std::size_t>(u)] < hv; });
        for (; it != last && *it < r && hash_[static_cast<std::size_t>(*it)] == h; ++it)
            if (visit(*it)) return;
    }

    /// visit(r2) for the rows r2 < r of cell `key`, in row order.
    template <class Visit>
    void rows_before(const CellKey& key, int32_t r, Visit&& visit) const {
        rows_before(CellHash{}(key), r, [&](int32_t r2) {
            int side[3];
            if (row_cell(MOD_DATA::ELEM_INFO(element(r2)).ASSEMBLY_INFO, row_in_element(r2), side) == key) visit(r2);
            return false;
        });
    }

    /// body(e) for every element, in pieces on `threads` threads.
    template <class Body>
    static void per_elements(int threads, Body&& body) {
        const int32_t n = MOD_DATA::N_ELEM;
        const int64_t pieces = (static_cast<int64_t>(n) + kPieceElements - 1) / kPieceElements;
        team::for_each(threads, pieces, [&](int64_t p, int) {
            const auto e0 = static_cast<int32_t>(p * kPieceElements) + 1;
            const int32_t e1 = std::min<int32_t>(n, e0 + kPieceElements - 1);
            for (int32_t e = e0; e <= e1; ++e) body(e);
        });
    }

    /// body(r0, r1) for pieces [r0, r1) of the rows on the grid's threads.
    template <class Body>
    void per_rows(Body&& body) const {
        const auto n = static_cast<int64_t>(hash_.size());
        team::for_each(threads_, (n + kPieceRows - 1) / kPieceRows, [&](int64_t p, int) {
            body(static_cast<int32_t>(p * kPieceRows), static_cast<int32_t>(std::min(n, (p + 1) * kPieceRows)));
        });
    }

    static constexpr int64_t kPieceRows = 4096;

private:
    static constexpr int64_t kBucketsPerPiece = 512;

    int threads_;
    std::vector<int32_t> first_;                 // first row of each element, and the row count last
    std::vector<uint64_t> hash_;                 // per row: its cell's hash
    std::vector<std::array<int8_t, 3>> side_;    // per row: the searched sides
    std::vector<int32_t> element_;               // per row
    uint64_t mask_ = 0;
    std::vector<int32_t> start_; // where each bucket's rows begin in order_
    std::vector<int32_t> order_;
};

/// How the rows meet the earlier ones: a row alike an earlier row of its
/// cell (same_row) has the earliest such row as its `twin` and takes its
/// global node; any other row has its candidates, the earlier rows without
/// a twin in its searched cells that coincide with it. Which rows create a
/// global node is decided later, in row order: the earliest creator among a
/// row's candidates is its global node, and a row with none creates one
/// (a row with a twin never creates one, and alike rows meet the same
/// creators).
struct RowMeetings {
    std::vector<int32_t> twin; // per row, -1 for none
    struct Piece {
        std::vector<int32_t> start; // per row of the piece, into rows; one more at the end
        std::vector<int32_t> rows;
    };
    std::vector<Piece> pieces; // per piece of RowGrid::kPieceRows rows
};

RowMeetings row_meetings(const RowGrid& grid, int64_t n_rows) {
    using namespace MOD_DATA;
    RowMeetings m;
    m.twin.resize(static_cast<std::size_t>(n_rows));
    grid.per_rows([&](int32_t r0, int32_t r1) {
        for (int32_t r = r0; r < r1; ++r) {
            const int32_t k = grid.row_in_element(r);
            // Alike rows lie in one cell.
            int32_t twin = -1;
            grid.rows_before(grid.hash(r), r, [&](int32_t r2) {
                if (!same_row(grid.element(r2), grid.row_in_element(r2), grid.element(r), k)) return false;
                twin = r2;
                return true;
            });
            m.twin[static_cast<std::size_t>(r)] = twin;
        }
    });
    m.pieces.resize(static_cast<std::size_t>((n_rows + RowGrid::kPieceRows - 1) / RowGrid::kPieceRows));
    grid.per_rows([&](int32_t r0, int32_t r1) {
        RowMeetings::Piece& c = m.pieces[static_cast<std::size_t>(r0 / RowGrid::kPieceRows)];
        c.start.reserve(static_cast<std::size_t>(r1 - r0) + 1);
        for (int32_t r = r0; r < r1; ++r) {
            c.start.push_back(static_cast<int32_t>(c.rows.size()));
            if (m.twin[static_cast<std::size_t>(r)] >= 0) continue;
            const ELEM_INFO_TYPE& el = ELEM_INFO(grid.element(r));
            const int32_t k = grid.row_in_element(r);
            int side[3];
            const CellKey home = row_cell(el.ASSEMBLY_INFO, k, side);
            const std::array<int8_t, 3>& sd = grid.side(r);
            for (int q = 0; q < 8; ++q) {
                if (((q & 1) && sd[0] == 0) || ((q & 2) && sd[1] == 0) || ((q & 4) && sd[2] == 0)) continue;
                CellKey key = home;
                if (q & 1) key.x += sd[0];
                if (q & 2) key.y += sd[1];
                if (q & 4) key.z += sd[2];
                grid.rows_before(key, r, [&](int32_t r2) {
                    if (m.twin[static_cast<std::size_t>(r2)] >= 0) return;
                    const int32_t e2 = grid.element(r2);
                    const int32_t k2 = grid.row_in_element(r2);
                    if (coincide(e2, k2, grid.element(r), k)) c.rows.push_back(r2);
                });
            }
        }
        c.start.push_back(static_cast<int32_t>(c.rows.size()));
    });
    return m;
}

/// The global nodes of the rows that `meet` describes, in row order: a row
/// that coincides with no earlier creating row makes a new global node; any
/// other joins the earliest such node. Writes every element's GLB_NODE.
GlobalRows merge_rows(RowMeetings& meet, int64_t rows) {
    using namespace MOD_DATA;
    GlobalRows glb;
    std::vector<int32_t> stamp(1, 0);                                     // last element on each global node
    std::vector<int32_t> node_of_row(static_cast<std::size_t>(rows), 0); // its global node
    std::vector<char> created(static_cast<std::size_t>(rows), 0);
    std::vector<int8_t> sign_of_row(static_cast<std::size_t>(rows), 1);
    std::vector<std::array<int32_t, 2>> maker(1, {0, 0}); // the (element, row) that made each global node
    int32_t count = 0;
    int32_t r = 0;
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        ELEM_INFO_TYPE& el = ELEM_INFO(e);
        for (int32_t k = 1; k <= el.N_ASB_NODES; ++k, ++r) {
            const AssemblyRow a(el.ASSEMBLY_INFO, k);
            int32_t found = 0;
            int8_t sign = 1;
            if (const int32_t twin = meet.twin[static_cast<std::size_t>(r)]; twin >= 0) {
                found = node_of_row[static_cast<std::size_t>(twin)];
                sign = sign_of_row[static_cast<std::size_t>(twin)];
            } else {
                const RowMeetings::Piece& c = meet.pieces[static_cast<std::size_t>(r / RowGrid::kPieceRows)];
                const auto i = static_cast<std::size_t>(r % RowGrid::kPieceRows);
                for (int32_t m = c.start[i]; m < c.start[i + 1]; ++m) {
                    const auto r2 = static_cast<std::size_t>(c.rows[static_cast<std::size_t>(m)]);
                    const int32_t g = node_of_row[r2];
                    if (created[r2] && (found == 0 || g < found)) found = g;
                }
                if (found != 0) {
                    const std::array<int32_t, 2>& mk = maker[static_cast<std::size_t>(found)];
                    sign = row_sign(mk[0], mk[1], e, k);
                }
            }
            if (found != 0 && stamp[static_cast<std::size_t>(found)] == e) {
                // Two assembly nodes of one element on one point: a collapsed element.
                int32_t other = 0;
                for (int32_t q = 1; q < k; ++q)
                    if (el.GLB_NODE(q) == found) other = q;
                element_error(kDriver, e,
                              "ITS ASSEMBLY NODES " + std::to_string(other) + " AND " + std::to_string(k) +
                                  " (ELEMENT NODES " +
                                  std::to_string(AssemblyRow(el.ASSEMBLY_INFO, other).element_node()) + " AND " +
                                  std::to_string(a.element_node()) + ") COINCIDE");
            }
            if (found != 0) {
                glb.t(found, 8) = std::max(glb.t(found, 8), a.dof_set());
                glb.t(found, 7) = std::max(glb.t(found, 7), a.unknowns());
                stamp[static_cast<std::size_t>(found)] = e;
                node_of_row[static_cast<std::size_t>(r)] = found;
                sign_of_row[static_cast<std::size_t>(r)] = sign;
                el.GLB_NODE(k) = found;
                el.GLB_SIGN(k) = sign;
                continue;
            }
            const int32_t g = ++count;
            // CONN_GLB columns 1 .. 11: the number, the row's point, class,
            // Taylor term, unknowns, DOF-set code and zero column, and the
            // unknown range (set once every node stands).
            glb.table.push_back(g);
            for (int x = 1; x <= 3; ++x) glb.table.push_back(a.coordinate(x));
            for (double v : {a.class_code(), a.taylor_term(), a.unknowns(), a.dof_set(), a.zero_column()})
                glb.table.push_back(v);
            glb.table.push_back(0.0);
            glb.table.push_back(0.0);
            for (int i1 = 1; i1 <= 3; ++i1)
                for (int i2 = 1; i2 <= 3; ++i2) glb.frame.push_back(el.ROT_LOC(i1, i2));
            stamp.push_back(e);
            maker.push_back({e, k});
            node_of_row[static_cast<std::size_t>(r)] = g;
            created[static_cast<std::size_t>(r)] = 1;
            el.GLB_NODE(k) = g;
            el.GLB_SIGN(k) = 1;
        }
    }
    free_storage(meet.twin);
    free_storage(meet.pieces);
    glb.count = count;
    return glb;
}

void global_node_table() {
    using namespace MOD_DATA;
    int64_t R64 = 0;
    for (int32_t e = 1; e <= N_ELEM; ++e) R64 += ELEM_INFO(e).N_ASB_NODES;
    if (R64 > std::numeric_limits<int32_t>::max())
        element_error(kDriver, 0, "THE MODEL HAS MORE ASSEMBLY NODES THAN THE 32-BIT RANGE");
    RowMeetings meet;
    {
        const RowGrid grid(preprocessing_threads(), R64);
        meet = row_meetings(grid, R64);
    }
    element_loop(
        preprocessing_threads(), N_ELEM,
        [](int32_t e) { return block_bytes(ELEM_INFO(e).N_ASB_NODES, sizeof(int32_t)) +
                                  block_bytes(ELEM_INFO(e).N_ASB_NODES, sizeof(int8_t)); },
        [](int32_t e, int) {
            ELEM_INFO_TYPE& el = ELEM_INFO(e);
            el.GLB_NODE.allocate(std::max(el.N_ASB_NODES, 0));
            el.GLB_SIGN.allocate(std::max(el.N_ASB_NODES, 0));
        });
    GlobalRows glb = merge_rows(meet, R64);
    N_NODE_GLB = glb.count;

    // Unknown ranges in row order.
    int64_t last = 0;
    for (int32_t g = 1; g <= N_NODE_GLB; ++g) {
        const int64_t first = last + 1;
        last = first - 1 + static_cast<int64_t>(glb.t(g, 7));
        if (last > std::numeric_limits<int32_t>::max())
            element_error(kDriver, 0, "THE MODEL HAS MORE UNKNOWNS THAN THE 32-BIT RANGE");
        glb.t(g, 10) = static_cast<double>(first);
        glb.t(g, 11) = static_cast<double>(last);
    }

    CONN_GLB.allocate(N_NODE_GLB, 11);
    CONN_GLB_SOR.allocate(N_NODE_GLB, 9);
    for (int c = 1; c <= 11; ++c)
        for (int32_t g = 1; g <= N_NODE_GLB; ++g) CONN_GLB(g, c) = glb.t(g, c);
    for (int c = 1; c <= 9; ++c)
        for (int32_t g = 1; g <= N_NODE_GLB; ++g) CONN_GLB_SOR(g, c) = glb.f(g, c);
}

// ---------------------------------------------------------------------------
// Assembly maps and the number of unknowns
// ---------------------------------------------------------------------------

/// The assembly map of element e from the global node table.
void number_element(int32_t e) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& el = ELEM_INFO(e);
    ELEMENT_ASB_TYPE& asb = ELEMENT_ASB(e);
    asb.I_INDEX.allocate(std::max(el.N_NODES_ELE, 0));
    for (int32_t n = 1; n <= el.N_NODES_ELE; ++n) asb.I_INDEX(n).TAU_INDEX.allocate(std::max(el.NODE(n).N_TERMS, 0));
    const int64_t start = std::min<int64_t>(50LL * N_NODE_GLB, std::numeric_limits<int32_t>::max());
    asb.DOF_MIN = static_cast<int32_t>(start);
    asb.DOF_MAX = 0;
    for (int32_t k = 1; k <= el.N_ASB_NODES; ++k) {
        const int32_t g = el.GLB_NODE(k);
        const AssemblyRow row(el.ASSEMBLY_INFO, k);
        const int32_t n = row.element_node();
        const int32_t t = row.term();
        TAU_INDEX_TYPE& b = asb.I_INDEX(n).TAU_INDEX(t);
        b.N_DOF_BLOCK = trunc_int(CONN_GLB(g, 7));
        b.DOF_SET = trunc_int(CONN_GLB(g, 8));
        b.DOF_FIRST = trunc_int(CONN_GLB(g, 10));
        b.DOF_LAST = trunc_int(CONN_GLB(g, 11));
        b.SIGN = el.GLB_SIGN(k);
        asb.DOF_MIN = std::min(asb.DOF_MIN, b.DOF_FIRST);
        asb.DOF_MAX = std::max(asb.DOF_MAX, b.DOF_LAST);
    }
    asb.BAND = static_cast<int32_t>(static_cast<int64_t>(asb.DOF_MAX) - asb.DOF_MIN + 1);
}

/// About the heap bytes of element e's assembly map.
std::size_t numbering_bytes(int32_t e) {
    const MOD_DATA::ELEM_INFO_TYPE& el = MOD_DATA::ELEM_INFO(e);
    std::size_t bytes = block_bytes(el.N_NODES_ELE, sizeof(MOD_DATA::I_INDEX_TYPE));
    for (int32_t n = 1; n <= el.N_NODES_ELE; ++n)
        bytes += block_bytes(el.NODE(n).N_TERMS, sizeof(MOD_DATA::TAU_INDEX_TYPE));
    return bytes;
}

void numbering(int threads) {
    using namespace MOD_DATA;
    ELEMENT_ASB.allocate(std::max(N_ELEM, 0));
    element_loop(threads, N_ELEM, numbering_bytes, [](int32_t e, int) { number_element(e); });
    double sum = 0.0;
    for (int32_t g = 1; g <= N_NODE_GLB; ++g) sum += CONN_GLB(g, 7);
    N_DOF = N_NODE_GLB > 0 ? trunc_int(sum) : 0;
    BANDWIDTH = std::numeric_limits<int32_t>::min();
    for (int32_t e = 1; e <= N_ELEM; ++e) BANDWIDTH = std::max(BANDWIDTH, ELEMENT_ASB(e).BAND);
}

} // namespace

void TRACE_WHOLE(const std::string& routine, const std::string& file) {
    if (QuietTraces::active()) return;
    units::write_line(kUnitReport, whole_trace_text(routine, file));
}

void element_error(const std::string& routine, int32_t element, const std::string& text) {
    const std::string what = element > 0 ? "ELEMENT " + std::to_string(element) + " (ROW " + std::to_string(element) +
                                               " OF CONNECTIVITY.dat): " + text
                                         : text;
    REPORT_STOP("Error in subroutine : " + routine + "\nError description   : " + what);
    console::error_start();
    console::error_line("  ***************  ERROR  ***************");
    console::error_line("  Error in subroutine : " + routine);
    console::error_line("  Error description   : " + what);
    console::error_line("  ***************************************");
    stop_run(routine + ": " + what);
}

void INPUT_PROCESSING(const NodeLayoutRule& rule) {
    TRACE("INPUT_PROCESSING", "input_processing");
    console::line();
    console::put(pad_right("--> INPUT DATA PROCESSINGN:", 35));
    ELEMENT_PREPROCESSING(rule);
    console::line("OK");
}

namespace {

/// What the records are built again from after a release: the node-layout
/// rule of the run's preprocessing and the global node of every assembly
/// node, element after element (the global node tables stay).
struct ReleasedRecords {
    NodeLayoutRule rule{};
    std::vector<int32_t> glb_node;
    std::vector<int8_t> glb_sign;       ///< the rows' signs, beside glb_node
    std::vector<std::size_t> glb_start; ///< where each element's global nodes begin in glb_node
};

ReleasedRecords& released_records() {
    static ReleasedRecords r;
    return r;
}

} // namespace

void release_element_records() {
    using namespace MOD_DATA;
    if (!element_records_preprocessed || element_records_released) return;
    ReleasedRecords& r = released_records();
    std::size_t rows = 0;
    for (const ELEM_INFO_TYPE& el : ELEM_INFO.storage()) rows += el.GLB_NODE.size();
    r.glb_node.clear();
    r.glb_node.reserve(rows);
    r.glb_sign.clear();
    r.glb_sign.reserve(rows);
    r.glb_start.clear();
    r.glb_start.reserve(ELEM_INFO.storage().size());
    for (const ELEM_INFO_TYPE& el : ELEM_INFO.storage()) {
        r.glb_start.push_back(r.glb_node.size());
        r.glb_node.insert(r.glb_node.end(), el.GLB_NODE.storage().begin(), el.GLB_NODE.storage().end());
        r.glb_sign.insert(r.glb_sign.end(), el.GLB_SIGN.storage().begin(), el.GLB_SIGN.storage().end());
    }
    ELEM_INFO.deallocate();
    ELEMENT_ASB.deallocate();
    element_records_released = true;
    // The records were many small blocks in the middle of the heap.
    malloc_trim(0);
}

void restore_element_records() {
    using namespace MOD_DATA;
    if (!element_records_released) return;
    ReleasedRecords& r = released_records();
    const int32_t n_dof = N_DOF, band = BANDWIDTH;
    {
        // The data passed every check of the first build, and the global
        // nodes stand: the elements' passes alone, without their report lines.
        const QuietTraces quiet;
        r.rule.new_pass();
        const int32_t n_elem = N_ELEM;
        const int threads = preprocessing_threads();
        ELEM_INFO.allocate(std::max(n_elem, 0));
        element_loop(threads, n_elem, first_pass_bytes, [&](int32_t e, int) {
            std::vector<char> unused;
            first_pass(r.rule, e, unused, false);
        });
        plate_fibres(false);
        element_loop(threads, n_elem, assembly_bytes, [&](int32_t e, int) {
            assembly_table(r.rule, e);
            ELEM_INFO_TYPE& el = ELEM_INFO(e);
            el.GLB_NODE.allocate(std::max(el.N_ASB_NODES, 0));
            el.GLB_SIGN.allocate(std::max(el.N_ASB_NODES, 0));
            const auto i = static_cast<std::size_t>(e - 1);
            const std::size_t k0 = i < r.glb_start.size() ? r.glb_start[i] : r.glb_node.size();
            std::size_t k = k0;
            for (int32_t& g : el.GLB_NODE.storage()) g = k < r.glb_node.size() ? r.glb_node[k++] : 0;
            k = k0;
            for (int8_t& s : el.GLB_SIGN.storage()) s = k < r.glb_sign.size() ? r.glb_sign[k++] : 1;
        });
        numbering(threads);
    }
    free_storage(r.glb_node);
    free_storage(r.glb_sign);
    free_storage(r.glb_start);
    element_records_released = false;
    // The same model under the same rule numbers the same unknowns.
    if (N_DOF != n_dof || BANDWIDTH != band)
        stop_with_message(" INTERNAL ERROR: THE ELEMENT RECORDS BUILT AGAIN AFTER THE FACTORISATION NUMBER " +
                          std::to_string(N_DOF) + " UNKNOWNS, NOT " + std::to_string(n_dof));
}

namespace {

/// A beam section far from its axis (kFarSection times its size) keeps the
/// run going, but its Taylor terms and its joints' ties lose digits there:
/// said once, naming the first such element and the count of them.
void warn_far_sections() {
    int32_t count = 0, first = 0;
    double first_distance = 0.0, first_ratio = 0.0;
    for (int32_t e = 1; e <= MOD_DATA::N_ELEM; ++e) {
        double distance = 0.0, ratio = 0.0;
        if (!section_offset(e, distance, ratio) || !(ratio > kFarSection)) continue;
        if (count++ == 0) {
            first = e;
            first_distance = distance;
            first_ratio = ratio;
        }
    }
    if (count == 0) return;
    char figures[96];
    std::snprintf(figures, sizeof figures, "%.4G FROM THE BEAM AXIS, %.4G TIMES ITS SIZE", first_distance,
                  first_ratio);
    WARNING("WARNING: ELEMENT " + std::to_string(first) + ": ITS SECTION LIES " + figures + " (" +
            std::to_string(count) +
            " BEAM ELEMENT(S) SO IN ALL): ITS ANSWERS LOSE DIGITS THERE AND CAN CHANGE WITH THE TURN OF THE MODEL "
            "IN SPACE; PUT THE BEAM AXIS THROUGH THE SECTION");
}

} // namespace

void ELEMENT_PREPROCESSING(const NodeLayoutRule& rule) {
    using namespace MOD_DATA;
    released_records() = ReleasedRecords{rule, {}, {}, {}};
    BEAM_JOINTS::reset();
    element_records_preprocessed = false;
    element_records_released = false;
    TRACE_WHOLE(kDriver, "input_processing");
    rule.new_pass();
    const int32_t n_elem = N_ELEM;
    ELEM_INFO.allocate(std::max(n_elem, 0));
    // The threads check the expansions for themselves (a check stops or
    // passes whoever makes it); the calling thread's visits share theirs.
    std::vector<char> checked_expansions;
    const int threads = preprocessing_threads();
    std::vector<std::vector<char>> worker_checked(static_cast<std::size_t>(threads));
    element_loop(
        threads, n_elem, first_pass_bytes,
        [&](int32_t e, int worker) {
            if (worker < 0) first_pass(rule, e, checked_expansions);
            else first_pass(rule, e, worker_checked[static_cast<std::size_t>(worker)], true, false);
        },
        [](int32_t first, int32_t last) {
            // The frames' trace lines of the piece, handed to the report file at once.
            if (QuietTraces::active()) return;
            const std::string line = whole_trace_text("ROT_MATRIX_EVALUATION", "input_processing");
            std::string lines;
            lines.reserve(static_cast<std::size_t>(last - first + 1) * (line.size() + 1));
            for (int32_t e = first; e <= last; ++e) lines.append(e == first ? "" : "\n").append(line);
            units::write_line(kUnitReport, lines);
        });
    // A mirrored or degenerate element (non-positive Jacobian) stops here,
    // naming the element, before any matrix is built from it.
    CHECK_ELEMENT_JACOBIANS(n_elem);
    check_plate_orientation();
    plate_fibres(true);
    element_loop(threads, n_elem, assembly_bytes, [&](int32_t e, int) { assembly_table(rule, e); });
    global_node_table();
    numbering(threads);
    find_beam_joints();
    warn_far_sections();
    element_records_preprocessed = true;
}

} // namespace zuno
