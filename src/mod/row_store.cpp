// The row store: its opening and release, the sorted insertion of entries,
// and the rows the element couplings give a matrix (their counts, their pattern).
#include "mod/row_store.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <string>
#include <utility>
#include <vector>

#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "platform/thread_setup.hpp"
#include "support/array.hpp"
#include "support/memory.hpp"
#include "support/stop.hpp"
#include "support/thread_team.hpp"

namespace zuno {

using MOD_MATRICES::ROW_LIST;

namespace {

/// Rows from which the store's rows are allocated or emptied on several threads.
constexpr std::size_t kThreadedCountNodes = 20000;
/// Steps of the walk over the coupling groups (the squares of their sizes
/// summed) from which the coupling counts and the structural pattern are
/// made on several threads: about those of 20,000 nodes of a brick mesh.
constexpr int64_t kThreadedWalk = int64_t{1} << 20;

std::string value_text(double v) {
    if (std::isnan(v)) return "NaN";
    return v > 0 ? "Infinity" : "-Infinity";
}

[[noreturn]] void non_finite_entry(int32_t row, int32_t column, double value) {
    const std::string& name = MOD_MATRICES::MTR_R_NAME.empty() ? std::string("MTR_R") : MOD_MATRICES::MTR_R_NAME;
    stop_with_message(" ERROR IN ASSEMBLY\n NON-FINITE VALUE " + value_text(value) + " FOR MATRIX " + name +
                      " AT ROW " + std::to_string(row) + ", COLUMN " + std::to_string(column));
}

/// Doubles a full row; the entries keep their slots, the new slots hold 0.
void double_row(ROW_LIST& r) {
    const std::size_t c = r.COL.size();
    r.VAL.resize(2 * c, 0.0);
    r.COL.resize(2 * c, 0);
}

} // namespace

int32_t ROW_CAPACITY(int32_t columns, double ratio) {
    const double x = static_cast<double>(columns) * ratio;
    if (!(x >= 2.0)) return 2; // also a NaN ratio
    if (x >= static_cast<double>(MOD_MATRICES::ROW_CAPACITY_LIMIT)) return MOD_MATRICES::ROW_CAPACITY_LIMIT;
    return std::max<int32_t>(2, static_cast<int32_t>(x)); // truncation toward zero
}

namespace {

/// The element couplings of the model's global nodes, in compressed lists.
/// A group is a set of global nodes every two of which an element couples:
/// the assembly nodes of a Lagrange beam or plate element that lie on one of
/// its section (thickness) elements, where the element loop pairs a term of
/// one node with a term of another only on a section element they share, a
/// Taylor node's terms lying on every one; the assembly nodes of any other
/// element all together. Group p holds nodes[group_start[p] ..
/// group_start[p + 1] - 1]; node g lies in groups[start[g] .. start[g + 1] - 1].
struct NodeGroups {
    std::vector<int32_t> group_start, nodes;
    std::vector<int32_t> start, groups;
    int64_t walk = 0; ///< the steps of a walk from every node over its groups: their sizes squared, summed
};

/// True when the element loop pairs the terms of element el's nodes section
/// element by section element: a beam or plate element with a Lagrange node,
/// a section mesh, and no plate fibre (whose element matrix couples every
/// term with every other).
bool pairs_by_section(const MOD_DATA::ELEM_INFO_TYPE& el, int32_t type) {
    const ElementFamily fam = element_family(type);
    if (fam != ElementFamily::BEAM && fam != ElementFamily::PLATE) return false;
    if (el.N_ELEM_SEC < 1 || !el.NODE.allocated() || el.NODE.ubound() < el.N_NODES_ELE) return false;
    bool lagrange = false;
    for (int32_t n = 1; n <= el.N_NODES_ELE; ++n) {
        const MOD_DATA::NODE_TYPE& nd = el.NODE(n);
        if (nd.FIBRE != 0) return false;
        if (nd.KIND == 2 || nd.KIND == 12) {
            const auto& cells = nd.S_ELEM;
            if (!cells.allocated() || cells.lbound() > 1 || cells.ubound() < el.N_ELEM_SEC) return false;
            lagrange = true;
        }
    }
    return lagrange;
}

/// The groups of element e (see NodeGroups), each as a run of global nodes
/// appended to `nodes`, its end appended to `ends`; false where the element
/// names a node outside the global node table. An element whose records do
/// not describe its section pairing makes one group of all its nodes.
bool element_groups(int32_t e, std::vector<int32_t>& first_row, std::vector<int32_t>& nodes,
                    std::vector<int32_t>& ends) {
    using namespace MOD_DATA;
    const ELEM_INFO_TYPE& el = ELEM_INFO(e);
    if (!el.GLB_NODE.allocated() || el.GLB_NODE.ubound() < el.N_ASB_NODES) return false;
    for (int32_t a = 1; a <= el.N_ASB_NODES; ++a) {
        const int32_t g = el.GLB_NODE(a);
        if (g < 1 || g > N_NODE_GLB) return false;
    }
    // The assembly rows run node after node, term after term (column 2 the
    // element node, 3 the term); where they do not, the element couples all.
    const Array2<double>& rows = el.ASSEMBLY_INFO;
    bool by_section = CONNECTIVITY.allocated() && pairs_by_section(el, CONNECTIVITY(e, 1)) && rows.allocated() &&
                      rows.ubound(1) >= el.N_ASB_NODES && rows.ubound(2) >= 3;
    if (by_section) {
        first_row.assign(static_cast<std::size_t>(el.N_NODES_ELE) + 1, 0);
        int32_t k = 1;
        for (int32_t n = 1; n <= el.N_NODES_ELE && by_section; ++n) {
            const NODE_TYPE& nd = el.NODE(n);
            const bool has_rows = nd.KIND == 1 || nd.KIND == 11 || nd.KIND == 2 || nd.KIND == 12;
            first_row[static_cast<std::size_t>(n)] = k;
            for (int32_t t = 1; has_rows && t <= nd.N_TERMS; ++t, ++k)
                if (k > el.N_ASB_NODES || static_cast<int32_t>(rows(k, 2)) != n ||
                    static_cast<int32_t>(rows(k, 3)) != t)
                    by_section = false;
        }
        by_section = by_section && k == el.N_ASB_NODES + 1;
    }
    auto all_together = [&] {
        for (int32_t a = 1; a <= el.N_ASB_NODES; ++a) nodes.push_back(el.GLB_NODE(a));
        ends.push_back(static_cast<int32_t>(nodes.size()));
        return true;
    };
    if (!by_section) return all_together();
    const std::size_t nodes_before = nodes.size(), ends_before = ends.size();
    for (int32_t ise = 1; ise <= el.N_ELEM_SEC; ++ise) {
        for (int32_t n = 1; n <= el.N_NODES_ELE; ++n) {
            const NODE_TYPE& nd = el.NODE(n);
            const int32_t first = first_row[static_cast<std::size_t>(n)];
            if (nd.KIND == 1 || nd.KIND == 11) {
                for (int32_t t = 1; t <= nd.N_TERMS; ++t) nodes.push_back(el.GLB_NODE(first + t - 1));
            } else if (nd.KIND == 2 || nd.KIND == 12) {
                const S_ELEM_TYPE& se = nd.S_ELEM(ise);
                for (int32_t l = 1; l <= se.SEC_NODES; ++l) {
                    const int32_t t = se.CONNECTIVITY(l);
                    if (t < 1 || t > nd.N_TERMS) {
                        nodes.resize(nodes_before);
                        ends.resize(ends_before);
                        return all_together();
                    }
                    nodes.push_back(el.GLB_NODE(first + t - 1));
                }
            }
        }
        ends.push_back(static_cast<int32_t>(nodes.size()));
    }
    return true;
}

/// The coupling groups of the model's global nodes; false (and nothing made)
/// where the model has no global node table or element records of order
/// N_DOF, or an element names a node outside it.
bool node_groups(NodeGroups& out) {
    using namespace MOD_DATA;
    if (N_DOF < 1 || N_NODE_GLB < 1 || !CONN_GLB.allocated() || !ELEM_INFO.allocated() ||
        static_cast<long>(ELEM_INFO.size()) < N_ELEM)
        return false;
    NodeGroups ng;
    ng.group_start.push_back(0);
    std::vector<int32_t> first_row;
    for (int32_t e = 1; e <= N_ELEM; ++e)
        if (!element_groups(e, first_row, ng.nodes, ng.group_start)) return false;
    // The groups of every node: counted, then filled in group order.
    const auto nodes = static_cast<std::size_t>(N_NODE_GLB);
    ng.start.assign(nodes + 2, 0);
    for (const int32_t g : ng.nodes) ++ng.start[static_cast<std::size_t>(g) + 1];
    for (std::size_t g = 1; g <= nodes + 1; ++g) ng.start[g] += ng.start[g - 1];
    ng.groups.resize(ng.nodes.size());
    std::vector<int32_t> fill(ng.start.begin(), ng.start.end() - 1);
    for (std::size_t p = 0; p + 1 < ng.group_start.size(); ++p) {
        const auto size = static_cast<int64_t>(ng.group_start[p + 1] - ng.group_start[p]);
        ng.walk += size * size;
        for (auto k = static_cast<std::size_t>(ng.group_start[p]); k < static_cast<std::size_t>(ng.group_start[p + 1]);
             ++k) {
            int32_t& slot = fill[static_cast<std::size_t>(ng.nodes[k])];
            ng.groups[static_cast<std::size_t>(slot++)] = static_cast<int32_t>(p);
        }
    }
    out = std::move(ng);
    return true;
}

/// Calls reach(h) once for every global node h that an element couples with
/// node g (g itself among them where it has an element), marking them in
/// `stamp` (one entry a node, none equal to g before the call).
template <class Reach>
void for_nodes_reached(const NodeGroups& ng, int32_t g, std::vector<int32_t>& stamp, Reach&& reach) {
    for (int32_t p = ng.start[static_cast<std::size_t>(g)]; p < ng.start[static_cast<std::size_t>(g) + 1]; ++p) {
        const auto group = static_cast<std::size_t>(ng.groups[static_cast<std::size_t>(p)]);
        for (int32_t k = ng.group_start[group]; k < ng.group_start[group + 1]; ++k) {
            const int32_t h = ng.nodes[static_cast<std::size_t>(k)];
            if (stamp[static_cast<std::size_t>(h)] == g) continue;
            stamp[static_cast<std::size_t>(h)] = g;
            reach(h);
        }
    }
}

/// The team for a walk over the coupling groups from every global node:
/// `threads`, or where below 1 the run's threads for a long walk and one for
/// a short one.
int node_team(int threads, const NodeGroups& ng) {
    if (threads >= 1) return threads;
    return ng.walk >= kThreadedWalk ? platform::run_thread_choice().used : 1;
}

} // namespace

std::vector<int32_t> ROW_COUPLING_COUNTS(int threads) {
    using namespace MOD_DATA;
    std::vector<int32_t> counts;
    NodeGroups ne;
    if (!node_groups(ne)) return counts;
    const auto nodes = static_cast<std::size_t>(N_NODE_GLB);
    // The unknowns every node reaches, in pieces of the nodes on the run's
    // threads (each with its own stamps), then handed to the node's unknowns
    // in node order.
    std::vector<int32_t> reach_of(nodes + 1, 0);
    threads = node_team(threads, ne);
    const team::Split split = team::Split::rows_for(N_NODE_GLB, threads);
    std::vector<std::vector<int32_t>> stamps(static_cast<std::size_t>(std::max(threads, 1)));
    team::for_each(threads, split.pieces, [&](int64_t piece, int worker) {
        std::vector<int32_t>& stamp = stamps[static_cast<std::size_t>(worker)];
        if (stamp.empty()) stamp.assign(nodes + 1, 0);
        for (auto g = static_cast<int32_t>(split.begin(piece)) + 1; g <= split.end(piece); ++g) {
            int64_t reach = 0;
            for_nodes_reached(ne, g, stamp, [&](int32_t h) { reach += static_cast<int64_t>(CONN_GLB(h, 7)); });
            reach_of[static_cast<std::size_t>(g)] = static_cast<int32_t>(std::min<int64_t>(reach, N_DOF));
        }
    });
    counts.assign(static_cast<std::size_t>(N_DOF), 0);
    for (int32_t g = 1; g <= N_NODE_GLB; ++g) {
        const auto first = static_cast<int32_t>(CONN_GLB(g, 10));
        const auto last = static_cast<int32_t>(CONN_GLB(g, 11));
        const int32_t r = reach_of[static_cast<std::size_t>(g)];
        for (int32_t k = std::max(first, 1); k <= last && k <= N_DOF; ++k) counts[static_cast<std::size_t>(k - 1)] = r;
    }
    return counts;
}

UpperPattern STRUCTURAL_UPPER_PATTERN(int threads) {
    using namespace MOD_DATA;
    NodeGroups ne;
    if (!node_groups(ne)) return {};
    const auto nodes = static_cast<std::size_t>(N_NODE_GLB);
    const auto n = static_cast<std::size_t>(N_DOF);
    // The unknowns of node g, from 0: [lo[g], hi[g]) (empty for a node without any).
    std::vector<int32_t> lo(nodes + 1, 0), hi(nodes + 1, 0);
    {
        // Every unknown belongs to one node at most, so that the columns a
        // node reaches are the disjoint runs of the nodes it reaches.
        std::vector<char> owned(n, 0);
        for (int32_t g = 1; g <= N_NODE_GLB; ++g) {
            const int32_t first = std::max(static_cast<int32_t>(CONN_GLB(g, 10)), 1);
            const int32_t last = std::min(static_cast<int32_t>(CONN_GLB(g, 11)), N_DOF);
            if (first > last) continue;
            lo[static_cast<std::size_t>(g)] = first - 1;
            hi[static_cast<std::size_t>(g)] = last;
            for (int32_t k = first - 1; k < last; ++k) {
                if (owned[static_cast<std::size_t>(k)] != 0) return {};
                owned[static_cast<std::size_t>(k)] = 1;
            }
        }
    }
    threads = node_team(threads, ne);
    const team::Split split = team::Split::rows_for(N_NODE_GLB, threads);
    const auto team_size = static_cast<std::size_t>(std::max(threads, 1));
    std::vector<std::vector<int32_t>> stamps(team_size);
    std::vector<std::vector<std::pair<int32_t, int32_t>>> runs_of(team_size);
    // The runs of unknowns node g reaches, ascending, into `runs`.
    auto reached_runs = [&](int32_t g, int worker) -> std::vector<std::pair<int32_t, int32_t>>& {
        std::vector<int32_t>& stamp = stamps[static_cast<std::size_t>(worker)];
        if (stamp.empty()) stamp.assign(nodes + 1, 0);
        std::vector<std::pair<int32_t, int32_t>>& runs = runs_of[static_cast<std::size_t>(worker)];
        runs.clear();
        for_nodes_reached(ne, g, stamp, [&](int32_t h) {
            const auto u = static_cast<std::size_t>(h);
            if (lo[u] < hi[u]) runs.emplace_back(lo[u], hi[u]);
        });
        std::sort(runs.begin(), runs.end());
        return runs;
    };
    // Row lengths: the columns from the row's own on; a row of no node's
    // unknowns (or of a node without elements) holds its diagonal alone.
    // Each row of a node with elements, with the runs its node reaches, on
    // the team (a node's rows are its own: no two threads write one row).
    auto for_node_rows = [&](auto&& row) {
        team::for_each(threads, split.pieces, [&](int64_t piece, int worker) {
            for (auto g = static_cast<int32_t>(split.begin(piece)) + 1; g <= split.end(piece); ++g) {
                const auto u = static_cast<std::size_t>(g);
                if (lo[u] == hi[u] || ne.start[u] == ne.start[u + 1]) continue;
                const auto& runs = reached_runs(g, worker);
                for (int32_t r = lo[u]; r < hi[u]; ++r) row(r, runs);
            }
        });
    };
    std::vector<int> starts(n + 1, 0);
    for (std::size_t r = 0; r < n; ++r) starts[r + 1] = 1;
    for_node_rows([&](int32_t r, const std::vector<std::pair<int32_t, int32_t>>& runs) {
        int64_t length = 0;
        for (const auto& [a, b] : runs) length += std::max(0, b - std::max(a, r));
        starts[static_cast<std::size_t>(r) + 1] = static_cast<int>(std::min<int64_t>(length, N_DOF));
    });
    int64_t total = 0;
    for (std::size_t r = 0; r < n; ++r) {
        total += starts[r + 1];
        if (total > std::numeric_limits<int>::max()) return {};
        starts[r + 1] = static_cast<int>(total);
    }
    for (auto& stamp : stamps) stamp.clear(); // the second walk stamps afresh
    UpperPattern p;
    p.columns.resize(static_cast<std::size_t>(total));
    for (std::size_t r = 0; r < n; ++r)
        if (starts[r + 1] - starts[r] == 1) p.columns[static_cast<std::size_t>(starts[r])] = static_cast<int>(r);
    for_node_rows([&](int32_t r, const std::vector<std::pair<int32_t, int32_t>>& runs) {
        int* out = p.columns.data() + starts[static_cast<std::size_t>(r)];
        for (const auto& [a, b] : runs)
            for (int32_t c = std::max(a, r); c < b; ++c) *out++ = c;
    });
    p.starts = std::move(starts);
    return p;
}

namespace {

/// Rows of an earlier store kept for the next opening (release_keeping_rows).
std::vector<ROW_LIST> g_kept;

/// Opens the store with `rows` rows of `columns` columns: row i gets the
/// capacity ROW_CAPACITY(columns, ratio), or counts[i - 1] + 1 where that is
/// more, every slot holding 0 but its diagonal's column. Each row takes the
/// kept row of its number where that has the same capacity (emptied), else
/// one allocation of each of its two vectors.
void open_store(double ratio, int32_t rows, int32_t columns, std::string_view matrix,
                const std::vector<int32_t>* counts) {
    using namespace MOD_MATRICES;
    if (MTR_R_OPEN) stop_with_message(" ARRAY ALREADY ALLOCATED: array MTR_R");
    // The rows of the last store still being freed go first.
    finish_frees_beside();
    const int32_t n = std::max(0, rows);
    const auto cap = static_cast<std::size_t>(ROW_CAPACITY(columns, ratio));
    auto room = [&](int32_t i) {
        return counts == nullptr
                   ? cap
                   : std::max(cap, static_cast<std::size_t>((*counts)[static_cast<std::size_t>(i - 1)]) + 1);
    };
    auto open_row = [&](ROW_LIST& r, int32_t i) {
        const std::size_t c = room(i);
        if (r.COL.size() == c) {
            std::fill(r.VAL.begin(), r.VAL.end(), 0.0);
            std::fill(r.COL.begin(), r.COL.end(), 0);
        } else {
            r.VAL.assign(c, 0.0);
            r.COL.assign(c, 0);
        }
        r.NZ_ROW = 0;
        if (i <= columns) {
            r.COL[0] = i;
            r.NZ_ROW = 1;
        }
    };
    if (g_kept.size() == static_cast<std::size_t>(n) && n > 0) {
        // The kept rows are in memory already: emptied where they have the room.
        MTR_R.swap(g_kept);
    } else {
        drop_kept_rows();
        MTR_R.assign(static_cast<std::size_t>(n), ROW_LIST{});
    }
    // A large store's rows are emptied, or allocated (in the threads' own
    // heaps, as the element records are), on the run's threads.
    const int threads = static_cast<std::size_t>(n) >= kThreadedCountNodes ? platform::run_thread_choice().used : 1;
    const team::Split split = team::Split::rows_for(n, threads);
    team::for_each(threads, split.pieces, [&](int64_t piece, int) {
        for (auto i = static_cast<int32_t>(split.begin(piece)) + 1; i <= split.end(piece); ++i)
            open_row(MTR_R[static_cast<std::size_t>(i - 1)], i);
    });
    MTR_R_OPEN = true;
    MTR_R_NC = std::max(0, columns);
    MTR_R_NAME = std::string(matrix);
}

/// Closes the open store; its rows go to `kept`.
void close_store(std::vector<ROW_LIST>& kept) {
    using namespace MOD_MATRICES;
    if (!MTR_R_OPEN) detail::array_unallocated_fail("MTR_R");
    kept.swap(MTR_R);
    std::vector<ROW_LIST>().swap(MTR_R);
    MTR_R_OPEN = false;
    MTR_R_NC = 0;
    MTR_R_NAME.clear();
}

} // namespace

void ALL_MAT(double ratio, std::string_view PHASE, std::string_view matrix) {
    if (PHASE == "ALL") {
        if (MOD_MATRICES::MTR_R_OPEN) stop_with_message(" ARRAY ALREADY ALLOCATED: array MTR_R");
        // Room for every column the element couplings reach: the element loops grow no row.
        const std::vector<int32_t> counts = ROW_COUPLING_COUNTS();
        const bool reach = !counts.empty() && counts.size() == static_cast<std::size_t>(std::max(0, MOD_DATA::N_DOF));
        open_store(ratio, MOD_DATA::N_DOF, MOD_DATA::N_DOF, matrix, reach ? &counts : nullptr);
        return;
    }
    ALL_MAT_TEMP_CRS(ratio, MOD_DATA::N_DOF, MOD_DATA::N_DOF, PHASE, matrix);
}

void ALL_MAT_TEMP_CRS(double ratio, int32_t rows, int32_t columns, std::string_view PHASE, std::string_view matrix) {
    using namespace MOD_MATRICES;
    if (PHASE == "ALL") {
        open_store(ratio, rows, columns, matrix, nullptr);
    } else if (PHASE == "DAL") {
        std::vector<ROW_LIST> rows;
        close_store(rows);
        // The rows are many small blocks: a large store's go on a thread of
        // their own while the run goes on (the next opening of a store and
        // the next factorisation wait for them), and the freed heap goes
        // back to the system before the factorisation needs it.
        const bool beside =
            rows.size() >= kThreadedCountNodes && platform::run_thread_choice().used >= 2;
        free_beside(std::move(rows), beside, true);
    }
}

void release_keeping_rows() {
    drop_kept_rows();
    close_store(g_kept);
}

void drop_kept_rows() {
    if (g_kept.empty()) return;
    std::vector<ROW_LIST>().swap(g_kept);
    malloc_trim(0);
}

namespace {

thread_local HeldEntries* g_held = nullptr;

/// Adds a checked entry into row r.
void insert(ROW_LIST& r, int32_t column, double value) {
    const int32_t n = r.NZ_ROW;
    int32_t* col = r.COL.data();
    double* val = r.VAL.data();
    if (n == 0 || column > col[n - 1]) {
        // Append: the slot above the last entry holds 0.
        val[n] += value;
        col[n] = column;
        r.NZ_ROW = n + 1;
    } else {
        // Bisection for the first column not below the new one.
        const int32_t k = static_cast<int32_t>(std::lower_bound(col, col + n, column) - col);
        if (col[k] == column) {
            val[k] += value;
            return;
        }
        const std::size_t tail = static_cast<std::size_t>(n - k);
        std::memmove(col + k + 1, col + k, tail * sizeof(int32_t));
        std::memmove(val + k + 1, val + k, tail * sizeof(double));
        val[k] = value;
        col[k] = column;
        r.NZ_ROW = n + 1;
    }
    if (r.NZ_ROW >= r.capacity()) double_row(r);
}

} // namespace

void HeldEntries::start(const std::vector<int32_t>& rows, int32_t count) {
    part_of_row = &rows;
    parts.resize(static_cast<std::size_t>(std::max(count, 1)));
    for (auto& p : parts) p.clear();
}

std::size_t HeldEntries::count() const {
    std::size_t n = 0;
    for (const auto& p : parts) n += p.size();
    return n;
}

void hold_entries(HeldEntries* held) { g_held = held; }

void add_held_entries(const HeldEntries& held, int32_t part) {
    for (const HeldEntries::Entry& e : held.parts[static_cast<std::size_t>(part)])
        insert(MOD_MATRICES::MTR_R[static_cast<std::size_t>(e.row - 1)], e.column, e.value);
}

std::vector<int32_t> row_parts(int32_t parts) {
    const std::vector<ROW_LIST>& rows = MOD_MATRICES::MTR_R;
    std::vector<int32_t> part(rows.size(), 0);
    double total = 0.0;
    for (const ROW_LIST& r : rows) total += static_cast<double>(r.COL.size());
    const double per = total / std::max(parts, 1);
    double before = 0.0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto p = static_cast<int32_t>(per > 0.0 ? before / per : 0.0);
        part[k] = std::min(p, std::max(parts, 1) - 1);
        before += static_cast<double>(rows[k].COL.size());
    }
    return part;
}

void ASSEMBLY(int32_t row, int32_t column, double value) {
    using namespace MOD_MATRICES;
    ROW_LIST& r = store_row(row);
    if (column < 1 || column > MTR_R_NC) detail::array_bounds_fail("MTR_R column", 1, column, 1, MTR_R_NC);
    if (!std::isfinite(value)) non_finite_entry(row, column, value);
    if (g_held != nullptr) {
        const int32_t part = (*g_held->part_of_row)[static_cast<std::size_t>(row - 1)];
        g_held->parts[static_cast<std::size_t>(part)].push_back({row, column, value});
        return;
    }
    insert(r, column, value);
}

void ASSEMBLY_NUC_ENTRY(int32_t row, int32_t column, double value) {
    if (!std::isfinite(value)) non_finite_entry(row, column, value);
    if (value * value > 0.0) ASSEMBLY(row, column, value);
}

} // namespace zuno
