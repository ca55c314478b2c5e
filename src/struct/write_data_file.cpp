// Model summary: key figures to the data report file and the global node
// table to WORK/CONNECTIVITY.dat.
#include <string>
#include <utility>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "struct/input_processing.hpp"
#include "support/format.hpp"
#include "support/units.hpp"

namespace zuno {
namespace {

constexpr int kUnitTable = 93;

// Truncates toward zero and saturates at the int32_t limits, because casting a double outside that
// range is undefined. The negated test also catches NaN, which gives the minimum: 2.9 becomes 2,
// -2.9 becomes -2 and 3e9 becomes 2147483647.
int32_t whole(double v) {
    if (!(v > -2147483648.0)) return -2147483647 - 1;
    if (!(v < 2147483647.0)) return 2147483647;
    return static_cast<int32_t>(v);
}

} // namespace

void WRITE_DATA_FILE() {
    using namespace MOD_DATA;
    using MOD_MANAGEMENT::ANALYSIS_TYPE;
    using MOD_MANAGEMENT::SOLVER_CODE;
    TRACE("WRITE_DATA_FILE", "input_processing");

    const std::pair<const char*, int32_t> summary[] = {
        {"   Analysis           :", ANALYSIS_TYPE}, {"   Solver             :", SOLVER_CODE},
        {"   Degrees of freedom :", N_DOF},         {"   Band width         :", BANDWIDTH},
        {"   No finite elements :", N_ELEM},        {"   No Materials       :", N_MAT},
        {"   No Laminations     :", N_LAM},         {"   No Versors         :", N_VRS},
        {"   No nodes FEM       :", N_NODES},       {"   No BCs             :", N_BC},
        {"   No Espansions      :", N_EXP},
    };
    for (const auto& [label, value] : summary) {
        std::string line;
        fmt::put_A(line, label, 23);
        fmt::put_I(line, value, 7);
        units::write_line(kUnitData, line);
    }

    // A missing WORK folder stops the run like every other result folder.
    const std::string path = std::string("WORK") + MOD_MANAGEMENT::SEP + "CONNECTIVITY.dat";
    MOD_MANAGEMENT::IOS = units::open_write(kUnitTable, path, units::Status::Replace);
    CHECK("input_processing", "WRITE_DATA_FILE", "OPEN", path);
    // A negative count is taken as zero, since the conversions to size_t below would turn it into
    // an enormous length.
    const int32_t n_elem = N_ELEM > 0 ? N_ELEM : 0;
    // Each element adds 11 characters, matching its column: 6 + 4 + 1 in the header and 1 + 9 + 1
    // in a table row. A change to one of these widths has to be made in all three places.
    const std::string rule(static_cast<std::size_t>(11) * n_elem + 96, '-');
    std::string header;
    fmt::put_A(header, "ID", 5);
    for (const char* t : {"X", "Y", "Z"}) fmt::put_A(header, t, 16);
    for (const char* t : {"MOD", "TERM", "DOF", "SET", "START", "END"}) fmt::put_A(header, t, 7);
    fmt::put_A(header, " |", 2);
    for (int32_t e = 1; e <= n_elem; ++e) {
        fmt::put_A(header, "| ELE ", 6);
        fmt::put_I(header, e, 4);
        fmt::put_A(header, " ", 1);
    }
    // Captures rule and header by reference, so both must be complete before the first call.
    auto header_block = [&] {
        units::write_line(kUnitTable, rule);
        units::write_line(kUnitTable, header);
        units::write_line(kUnitTable, rule);
    };
    header_block();

    // Element slots: which assembly row of each element lies on each node.
    std::vector<int32_t> slots(static_cast<std::size_t>(n_elem), 0);
    // One entry more than there are nodes, so that the 1-based global node numbers index it
    // directly; entry 0 stays empty.
    std::vector<std::vector<std::pair<int32_t, int32_t>>> on_node(
        static_cast<std::size_t>(N_NODE_GLB > 0 ? N_NODE_GLB : 0) + 1);
    // Turns the element-to-node lists round once, so that a row of the table finds its elements
    // without searching every element's nodes.
    for (int32_t e = 1; e <= n_elem; ++e) {
        const ELEM_INFO_TYPE& el = ELEM_INFO(e);
        for (int32_t k = 1; k <= el.N_ASB_NODES; ++k)
            on_node[static_cast<std::size_t>(el.GLB_NODE(k))].emplace_back(e, k);
    }
    std::string line;
    for (int32_t g = 1; g <= N_NODE_GLB; ++g) {
        line.clear();
        fmt::put_I(line, whole(CONN_GLB(g, 1)), 5);
        for (int c = 2; c <= 4; ++c) fmt::put_E_table(line, CONN_GLB(g, c), 16, 8);
        // Column 9 of CONN_GLB is skipped; the six columns printed here stand under MOD to END in
        // the header.
        for (int c : {5, 6, 7, 8, 10, 11}) fmt::put_I(line, whole(CONN_GLB(g, c)), 7);
        fmt::put_A(line, " |", 2);
        // An element that does not touch node g keeps slot 0 and prints as 0. Should an element
        // list the same node twice, the later k wins.
        for (const auto& [e, k] : on_node[static_cast<std::size_t>(g)]) slots[static_cast<std::size_t>(e - 1)] = k;
        for (int32_t e = 1; e <= n_elem; ++e) {
            fmt::put_A(line, "|", 1);
            fmt::put_I(line, slots[static_cast<std::size_t>(e - 1)], 9);
            fmt::put_A(line, " ", 1);
        }
        // Undoes just the entries set for this node, which leaves slots all zero for the next row
        // without clearing the whole vector.
        for (const auto& [e, k] : on_node[static_cast<std::size_t>(g)]) slots[static_cast<std::size_t>(e - 1)] = 0;
        units::write_line(kUnitTable, line);
        // Repeats the header after every 50th row, including when that row is the last: a table of
        // exactly 50 nodes ends with a header block.
        if (g % 50 == 0) header_block();
    }
    units::close(kUnitTable);
}

} // namespace zuno
