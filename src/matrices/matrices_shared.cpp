// The row store: its opening and release, the sorted insertion of entries and
// the conversion into named compressed-row matrices; the index helpers of the
// matrix builders.
#include "matrices/matrices_shared.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <malloc.h>
#include <string>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "support/format.hpp"
#include "support/stop.hpp"
#include "support/units.hpp"

namespace zuno {

using MOD_MATRICES::CRS_MATRIX;
using MOD_MATRICES::ROW_LIST;

namespace {

std::string value_text(double v) {
    if (std::isnan(v)) return "NaN";
    return v > 0 ? "Infinity" : "-Infinity";
}

[[noreturn]] void already_allocated(const std::string& name) {
    stop_with_message(" ARRAY ALREADY ALLOCATED: array " + name);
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

std::vector<int32_t> ROW_COUPLING_COUNTS() {
    using namespace MOD_DATA;
    std::vector<int32_t> counts;
    if (N_DOF < 1 || N_NODE_GLB < 1 || !CONN_GLB.allocated() || !ELEM_INFO.allocated() ||
        static_cast<long>(ELEM_INFO.size()) < N_ELEM)
        return counts;
    const auto nodes = static_cast<std::size_t>(N_NODE_GLB);
    // Elements of every global node, in compressed lists.
    std::vector<int32_t> start(nodes + 2, 0), elements;
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<int32_t> fill;
        if (pass == 1) {
            for (std::size_t g = 1; g <= nodes + 1; ++g) start[g] += start[g - 1];
            elements.resize(static_cast<std::size_t>(start[nodes + 1]));
            fill.assign(start.begin(), start.end() - 1);
        }
        for (int32_t e = 1; e <= N_ELEM; ++e) {
            const ELEM_INFO_TYPE& el = ELEM_INFO(e);
            if (!el.GLB_NODE.allocated()) return {};
            for (int32_t a = 1; a <= el.N_ASB_NODES; ++a) {
                const int32_t g = el.GLB_NODE(a);
                if (g < 1 || g > N_NODE_GLB) return {};
                if (pass == 0)
                    ++start[static_cast<std::size_t>(g) + 1];
                else
                    elements[static_cast<std::size_t>(fill[static_cast<std::size_t>(g)]++)] = e;
            }
        }
    }
    counts.assign(static_cast<std::size_t>(N_DOF), 0);
    std::vector<int32_t> stamp(nodes + 1, 0);
    for (int32_t g = 1; g <= N_NODE_GLB; ++g) {
        int64_t reach = 0;
        for (int32_t p = start[static_cast<std::size_t>(g)]; p < start[static_cast<std::size_t>(g) + 1]; ++p) {
            const ELEM_INFO_TYPE& el = ELEM_INFO(elements[static_cast<std::size_t>(p)]);
            for (int32_t a = 1; a <= el.N_ASB_NODES; ++a) {
                const int32_t h = el.GLB_NODE(a);
                if (stamp[static_cast<std::size_t>(h)] == g) continue;
                stamp[static_cast<std::size_t>(h)] = g;
                reach += static_cast<int64_t>(CONN_GLB(h, 7));
            }
        }
        const auto first = static_cast<int32_t>(CONN_GLB(g, 10));
        const auto last = static_cast<int32_t>(CONN_GLB(g, 11));
        const auto r = static_cast<int32_t>(std::min<int64_t>(reach, N_DOF));
        for (int32_t k = std::max(first, 1); k <= last && k <= N_DOF; ++k) counts[static_cast<std::size_t>(k - 1)] = r;
    }
    return counts;
}

void ALL_MAT(double ratio, std::string_view PHASE, std::string_view matrix) {
    ALL_MAT_TEMP_CRS(ratio, MOD_DATA::N_DOF, MOD_DATA::N_DOF, PHASE, matrix);
    if (PHASE != "ALL") return;
    // Room for every column the element couplings reach: no row ever grows.
    const std::vector<int32_t> counts = ROW_COUPLING_COUNTS();
    if (counts.size() != MOD_MATRICES::MTR_R.size()) return;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        ROW_LIST& r = MOD_MATRICES::MTR_R[k];
        const std::size_t cap = static_cast<std::size_t>(counts[k]) + 1;
        if (cap > r.COL.size()) {
            r.VAL.resize(cap, 0.0);
            r.COL.resize(cap, 0);
        }
    }
}

void ALL_MAT_TEMP_CRS(double ratio, int32_t rows, int32_t columns, std::string_view PHASE,
                      std::string_view matrix) {
    using namespace MOD_MATRICES;
    if (PHASE == "ALL") {
        if (MTR_R_OPEN) already_allocated("MTR_R");
        const int32_t n = std::max(0, rows);
        const int32_t cap = ROW_CAPACITY(columns, ratio);
        MTR_R.assign(static_cast<std::size_t>(n), ROW_LIST{});
        for (int32_t i = 1; i <= n; ++i) {
            ROW_LIST& r = MTR_R[static_cast<std::size_t>(i - 1)];
            r.VAL.assign(static_cast<std::size_t>(cap), 0.0);
            r.COL.assign(static_cast<std::size_t>(cap), 0);
            if (i <= columns) {
                r.COL[0] = i;
                r.NZ_ROW = 1;
            }
        }
        MTR_R_OPEN = true;
        MTR_R_NC = std::max(0, columns);
        MTR_R_NAME = std::string(matrix);
    } else if (PHASE == "DAL") {
        if (!MTR_R_OPEN) detail::array_unallocated_fail("MTR_R");
        std::vector<ROW_LIST>().swap(MTR_R);
        MTR_R_OPEN = false;
        MTR_R_NC = 0;
        MTR_R_NAME.clear();
        // The rows were many small blocks: hand the freed heap back to the
        // system before the factorisation needs it.
        malloc_trim(0);
    }
}

void ASSEMBLY(int32_t row, int32_t column, double value) {
    using namespace MOD_MATRICES;
    ROW_LIST& r = store_row(row);
    if (column < 1 || column > MTR_R_NC) detail::array_bounds_fail("MTR_R column", 1, column, 1, MTR_R_NC);
    if (!std::isfinite(value)) non_finite_entry(row, column, value);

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

void ASSEMBLY_NUC_ENTRY(int32_t row, int32_t column, double value) {
    if (!std::isfinite(value)) non_finite_entry(row, column, value);
    if (value * value > 0.0) ASSEMBLY(row, column, value);
}

std::string statistics_dof_line(int32_t n_dof) { return fmt::A("    --> DOF :", 14) + fmt::I(n_dof, 10); }

std::string statistics_nz_line(std::string_view label, int32_t n_dof, int32_t nz) {
    // The square is formed in double precision, so it never overflows; a model
    // without unknowns reports a fill of 0.
    const double dn = static_cast<double>(n_dof);
    const double fill = n_dof > 0 ? (static_cast<double>(nz) / (dn * dn)) * 100.0 : 0.0;
    return fmt::A(label, 14) + fmt::I(nz, 10) + fmt::A("   (", 4) + fmt::F(fill, 6, 2) + fmt::A("% FULL)", 7);
}

void MATRIX_STATISTICS(std::string_view label, int32_t n_dof, int32_t nz) {
    console::line(statistics_dof_line(n_dof));
    console::line(statistics_nz_line(label, n_dof, nz));
}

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

    if (release_first) target.release();
    if (target.VAL.allocated()) already_allocated(target.VAL.name());
    if (target.COL.allocated()) already_allocated(target.COL.name());
    if (target.ROW_P.allocated()) already_allocated(target.ROW_P.name());

    target.NZ = nz;
    target.VAL.allocate(nz);
    target.COL.allocate(nz);
    target.ROW_P.allocate(std::max(0, n_dof + 1));
    target.NR = n_dof;
    target.NC = n_dof;

    double* val = target.VAL.data();
    int32_t* col = target.COL.data();
    int32_t* rp = target.ROW_P.data();
    if (n_dof >= 0) rp[0] = 1;
    std::size_t k = 0;
    for (int32_t i = 1; i <= n_dof; ++i) {
        const ROW_LIST& r = MTR_R[static_cast<std::size_t>(i - 1)];
        const auto n = static_cast<std::size_t>(r.NZ_ROW);
        rp[i] = rp[i - 1] + r.NZ_ROW;
        std::copy_n(r.VAL.data(), n, val + k);
        std::copy_n(r.COL.data(), n, col + k);
        k += n;
    }
    if (!label.empty()) MATRIX_STATISTICS(label, n_dof, nz);
}

// ---------------------------------------------------------------------------
// Index helpers of the matrix builders
// ---------------------------------------------------------------------------

namespace {

enum class NodeClass { Taylor, Lagrange };

/// Taylor (kinematics 1 and its six-unknown variant 11) or Lagrange (2 and
/// 12); the other kinds carry no unknowns, and a builder reaching one stops.
NodeClass node_class(const char* routine, int32_t ie, int32_t node, int32_t kind) {
    if (kind == 1 || kind == 11) return NodeClass::Taylor;
    if (kind == 2 || kind == 12) return NodeClass::Lagrange;
    stop_with_message(std::string(" ERROR IN ") + routine + "\n ELEMENT " + std::to_string(ie) + ", NODE " +
                      std::to_string(node) + ": NODE KINEMATICS CODE " + std::to_string(kind) +
                      " CARRIES NO UNKNOWNS");
}

} // namespace

void MAX_EXP_INDEX(int32_t IE, int32_t node, int32_t ISE, int32_t& count) {
    const MOD_DATA::NODE_TYPE& nd = MOD_DATA::ELEM_INFO(IE).NODE(node);
    if (node_class("MAX_EXP_INDEX", IE, node, nd.KIND) == NodeClass::Taylor)
        count = nd.N_TERMS;
    else
        count = nd.S_ELEM(ISE).SEC_NODES;
}

void TS_INDEX(int32_t IE, int32_t node, int32_t ISE, int32_t local, int32_t& term) {
    const MOD_DATA::NODE_TYPE& nd = MOD_DATA::ELEM_INFO(IE).NODE(node);
    if (node_class("TS_INDEX", IE, node, nd.KIND) == NodeClass::Taylor)
        term = local;
    else
        term = nd.S_ELEM(ISE).CONNECTIVITY(local);
}

void NUC_POSITION(int32_t IE, int32_t node, int32_t& term, int32_t n, std::span<const int32_t> VECT,
                  std::span<int32_t> I_VECT) {
    const MOD_DATA::NODE_TYPE& nd = MOD_DATA::ELEM_INFO(IE).NODE(node);
    const bool taylor = node_class("NUC_POSITION", IE, node, nd.KIND) == NodeClass::Taylor;
    if (taylor) term = 1;
    if (n <= 0) return;
    const MOD_DATA::S_NODE_TYPE& layout = nd.S_NODE(term);
    if (n > static_cast<long>(VECT.size())) detail::array_bounds_fail("VECT", 1, n, 1, static_cast<long>(VECT.size()));
    if (n > static_cast<long>(I_VECT.size()))
        detail::array_bounds_fail("I_VECT", 1, n, 1, static_cast<long>(I_VECT.size()));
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
