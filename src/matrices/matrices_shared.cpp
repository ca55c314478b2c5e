// The conversion of the row store into named compressed-row matrices; the
// index helpers of the matrix builders.
#include "matrices/matrices_shared.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "iofile/report_files.hpp"
#include "matrices/builder_loop.hpp"
#include "mod/mod_data.hpp"
#include "support/format.hpp"
#include "support/stop.hpp"
#include "support/thread_team.hpp"
#include "support/units.hpp"

namespace zuno {

using MOD_MATRICES::CRS_MATRIX;
using MOD_MATRICES::ROW_LIST;

namespace {

/// Rows from which a conversion copies on several threads.
constexpr int32_t kThreadedCopyRows = 20000;

[[noreturn]] void already_allocated(const std::string& name) {
    stop_with_message(" ARRAY ALREADY ALLOCATED: array " + name);
}

} // namespace

std::string statistics_dof_line(int32_t n_dof) { return fmt::A("    --> DOF :", 14) + fmt::I(n_dof, 10); }

std::string statistics_nz_line(std::string_view label, int32_t n_dof, int32_t nz) {
    // The square is formed in double precision, so it never overflows; a model
    // without unknowns reports a fill of 0.
    const double dn = static_cast<double>(n_dof);
    // For example, 1000 entries in a matrix of 200 unknowns give 1000 / 40000 * 100 = 2.5 percent.
    const double fill = n_dof > 0 ? (static_cast<double>(nz) / (dn * dn)) * 100.0 : 0.0;
    return fmt::A(label, 14) + fmt::I(nz, 10) + fmt::A("   (", 4) + fmt::F(fill, 6, 2) + fmt::A("% FULL)", 7);
}

void MATRIX_STATISTICS(std::string_view label, int32_t n_dof, int32_t nz) {
    console::line(statistics_dof_line(n_dof));
    console::line(statistics_nz_line(label, n_dof, nz));
}

// Works in two passes over the row store: the first sums the row lengths so that the arrays can be
// allocated at their exact size, the second copies each row to the place its row pointer gives.
// The row store is only read here and keeps its contents. The store must be open and hold at least
// N_DOF rows.
void ROW_STORE_TO_CRS(CRS_MATRIX& target, std::string_view label, bool release_first) {
    using namespace MOD_MATRICES;
    const int32_t n_dof = MOD_DATA::N_DOF;
    if (!MTR_R_OPEN) detail::array_unallocated_fail("MTR_R");
    if (n_dof > 0 && static_cast<long>(MTR_R.size()) < n_dof)
        detail::array_bounds_fail("MTR_R", 1, n_dof, 1, static_cast<long>(MTR_R.size()));

    // Count in 64 bits: a matrix holds at most 2147483647 entries.
    long long count = 0;
    for (int32_t i = 1; i <= n_dof; ++i) count += MTR_R[static_cast<std::size_t>(i - 1)].NZ_ROW;
    if (count > INT32_MAX)
        stop_with_message(" ERROR IN THE CONVERSION OF " + target.NAME + "\n " + std::to_string(count) +
                          " ENTRIES EXCEED THE LIMIT OF 2147483647");
    const auto nz = static_cast<int32_t>(count);

    // Without release_first, a target that still holds any of its three arrays ends the run
    // instead of being overwritten.
    if (release_first) target.release();
    if (target.VAL.allocated()) already_allocated(target.VAL.name());
    if (target.COL.allocated()) already_allocated(target.COL.name());
    if (target.ROW_P.allocated()) already_allocated(target.ROW_P.name());

    target.NZ = nz;
    target.VAL.allocate(nz);
    target.COL.allocate(nz);
    // One pointer more than there are rows, so that the end of the last row can be read like that
    // of any other.
    target.ROW_P.allocate(std::max(0, n_dof + 1));
    target.NR = n_dof;
    target.NC = n_dof;

    double* val = target.VAL.data();
    int32_t* col = target.COL.data();
    int32_t* rp = target.ROW_P.data();
    if (n_dof >= 0) rp[0] = 1;
    // Pointers count from 1: rows of 2, 0 and 3 entries give 1, 3, 3, 6. Row i fills positions
    // rp[i - 1] to rp[i] - 1, an empty row repeats its pointer, and the last value is NZ + 1. All
    // pointers must be ready before the copy, as each row finds its destination through them.
    for (int32_t i = 1; i <= n_dof; ++i) rp[i] = rp[i - 1] + MTR_R[static_cast<std::size_t>(i - 1)].NZ_ROW;
    // The rows are copied in ranges on the build's threads (a large matrix only).
    const int threads = n_dof >= kThreadedCopyRows ? builder::build_threads() : 1;
    // Four pieces per thread. The pieces share no row, and each row owns its own stretch of val
    // and col, so the threads write without a lock.
    const team::Split split{n_dof, static_cast<int64_t>(threads) * 4};
    team::for_each(threads, split.pieces, [&](int64_t piece, int) {
        // Pieces count rows from 0 and i counts from 1, so a piece with begin 0 and end 10 copies
        // rows 1 to 10.
        for (auto i = static_cast<int32_t>(split.begin(piece)) + 1; i <= split.end(piece); ++i) {
            const ROW_LIST& r = MTR_R[static_cast<std::size_t>(i - 1)];
            const auto n = static_cast<std::size_t>(r.NZ_ROW);
            const auto k = static_cast<std::size_t>(rp[i - 1] - 1);
            // Only the first NZ_ROW entries of a row count, and they keep their stored order;
            // nothing is sorted here.
            std::copy_n(r.VAL.data(), n, val + k);
            std::copy_n(r.COL.data(), n, col + k);
        }
    });
    if (!label.empty()) MATRIX_STATISTICS(label, n_dof, nz);
}

// ---------------------------------------------------------------------------
// Index helpers of the matrix builders
// ---------------------------------------------------------------------------

namespace {

// Decides how a term is numbered: a Taylor node uses the local index itself and one unknown
// layout, a Lagrange node goes through the connectivity of its section element and has a layout
// per term.
enum class NodeClass { Taylor, Lagrange };

/// Taylor (kinematics 1 and its six-unknown variant 11) or Lagrange (2 and
/// 12); the other kinds carry no unknowns, and a builder reaching one stops.
NodeClass node_class(const char* routine, int32_t ie, int32_t node, int32_t kind) {
    if (kind == 1 || kind == 11) return NodeClass::Taylor;
    if (kind == 2 || kind == 12) return NodeClass::Lagrange;
    stop_with_message(std::string(" ERROR IN ") + routine + "\n ELEMENT " + std::to_string(ie) + ", NODE " +
                      std::to_string(node) + ": NODE KINEMATICS CODE " + std::to_string(kind) + " CARRIES NO UNKNOWNS");
}

} // namespace

// Gives the upper end of the local index that TS_INDEX accepts for the same node and ISE. ISE
// plays no part for a Taylor node.
void MAX_EXP_INDEX(int32_t IE, int32_t node, int32_t ISE, int32_t& count) {
    const MOD_DATA::NODE_TYPE& nd = MOD_DATA::ELEM_INFO(IE).NODE(node);
    if (node_class("MAX_EXP_INDEX", IE, node, nd.KIND) == NodeClass::Taylor) count = nd.N_TERMS;
    else count = nd.S_ELEM(ISE).SEC_NODES;
}

// With a connectivity of 4, 7, 9, local index 2 becomes term 7 on a Lagrange node and stays 2 on a
// Taylor node.
void TS_INDEX(int32_t IE, int32_t node, int32_t ISE, int32_t local, int32_t& term) {
    const MOD_DATA::NODE_TYPE& nd = MOD_DATA::ELEM_INFO(IE).NODE(node);
    if (node_class("TS_INDEX", IE, node, nd.KIND) == NodeClass::Taylor) term = local;
    else term = nd.S_ELEM(ISE).CONNECTIVITY(local);
}

// Finds, for each of the first n codes in VECT, its position from 1 to 10 in the unknown layout of
// the term; the first match wins. If the layout begins with codes 5, 8, 3, a VECT of 3, 5 gives
// I_VECT 3, 1.
void NUC_POSITION(int32_t IE, int32_t node, int32_t& term, int32_t n, std::span<const int32_t> VECT,
                  std::span<int32_t> I_VECT) {
    const MOD_DATA::NODE_TYPE& nd = MOD_DATA::ELEM_INFO(IE).NODE(node);
    const bool taylor = node_class("NUC_POSITION", IE, node, nd.KIND) == NodeClass::Taylor;
    // The caller's variable itself is changed, even when n is 0, so a caller that still needs the
    // old term must keep a copy.
    if (taylor) term = 1;
    if (n <= 0) return;
    const MOD_DATA::S_NODE_TYPE& layout = nd.S_NODE(term);
    if (n > static_cast<long>(VECT.size())) detail::array_bounds_fail("VECT", 1, n, 1, static_cast<long>(VECT.size()));
    if (n > static_cast<long>(I_VECT.size()))
        detail::array_bounds_fail("I_VECT", 1, n, 1, static_cast<long>(I_VECT.size()));
    // Zero marks a code not yet found, which the test after the search relies on. The whole span
    // is cleared, also beyond n.
    std::fill(I_VECT.begin(), I_VECT.end(), 0);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t code = VECT[static_cast<std::size_t>(i)];
        for (int j = 1; j <= 10; ++j) {
            if (layout.DOF_CODE(j) == code) {
                I_VECT[static_cast<std::size_t>(i)] = j;
                break;
            }
        }
        // A missing code has no unknown in the block: adding at position 0
        // would write into the unknown before the block.
        if (I_VECT[static_cast<std::size_t>(i)] == 0)
            stop_with_message(" ERROR IN NUC_POSITION\n DOF CODE " + std::to_string(code) +
                              " IS NOT IN THE UNKNOWN LAYOUT OF ELEMENT " + std::to_string(IE) + ", NODE " +
                              std::to_string(node) + ", TERM " + std::to_string(term));
    }
}

void NUC_POSITION(int32_t IE, int32_t node, int32_t& term, int32_t n, const Array1<int32_t>& VECT,
                  Array1<int32_t>& I_VECT) {
    // Both arrays are addressed from 1; a shorter array than n is a subscript fault.
    if (n > 0) {
        (void)VECT(n);
        (void)I_VECT(n);
    }
    std::span<const int32_t> v(VECT.data(), VECT.size());
    std::span<int32_t> iv(I_VECT.data(), I_VECT.size());
    NUC_POSITION(IE, node, term, n, v, iv);
}

// Returns the largest set number among the node's terms, so sets 1, 3, 2 give 3. Taylor nodes read
// it from the assembly index, Lagrange nodes from their own layouts. Any other kind leaves result
// as the caller set it, and a node with no terms yields INT32_MIN.
void SELECT_LOC_DOF_SET(int32_t IE, int32_t node, int32_t& result) {
    TRACE("SELECT_LOC_DOF_SET", "Matrices_shared");
    const MOD_DATA::NODE_TYPE& nd = MOD_DATA::ELEM_INFO(IE).NODE(node);
    if (nd.KIND == 1 || nd.KIND == 11) {
        const auto& blocks = MOD_DATA::ELEMENT_ASB(IE).I_INDEX(node).TAU_INDEX;
        int32_t best = INT32_MIN;
        for (long t = blocks.lbound(); t <= blocks.ubound(); ++t) best = std::max(best, blocks(t).DOF_SET);
        result = best;
    } else if (nd.KIND == 2 || nd.KIND == 12) {
        int32_t best = INT32_MIN;
        for (long t = nd.S_NODE.lbound(); t <= nd.S_NODE.ubound(); ++t) best = std::max(best, nd.S_NODE(t).DOF_KIND);
        result = best;
    }
}

} // namespace zuno
