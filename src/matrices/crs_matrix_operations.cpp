// Copies between named matrices and work slots, and the work-slot algebra.
#include "matrices/crs_matrix_operations.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "mod/mod_data.hpp"
#include "platform/thread_setup.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/thread_team.hpp"

namespace zuno {

using MOD_MATRICES::CRS_MATRIX;
using MOD_MATRICES::WORK_MATRIX;

namespace {

[[noreturn]] void already_allocated(const std::string& name) {
    stop_with_message(" ARRAY ALREADY ALLOCATED: array " + name);
}

std::string slot_name(int32_t k) { return "O_MTR(" + std::to_string(k) + ")"; }

/// Work slot k, checked against the size of O_MTR.
WORK_MATRIX& slot_at(int32_t k) { return MOD_MATRICES::O_MTR(k); }

/// Stops unless work slot k is empty (no arrays held).
void require_empty(int32_t k) {
    const WORK_MATRIX& w = slot_at(k);
    if (w.VO.allocated()) already_allocated(w.VO.name());
    if (w.CO.allocated()) already_allocated(w.CO.name());
    if (w.RO.allocated()) already_allocated(w.RO.name());
}

/// Read-only view of a well-formed work slot; a slot without arrays reads as
/// NR empty rows (the zero matrix).
struct SlotView {
    int32_t nr = 0;
    int32_t nc = 0;
    const int32_t* ro = nullptr;
    const int32_t* co = nullptr;
    const double* vo = nullptr;
    /// 0-based first position of row i (1-based).
    std::size_t b(int32_t i) const { return ro ? static_cast<std::size_t>(ro[i - 1] - 1) : 0; }
    /// 0-based position after the last one of row i.
    std::size_t e(int32_t i) const { return ro ? static_cast<std::size_t>(ro[i] - 1) : 0; }
};

[[noreturn]] void invalid_slot(const char* op, int32_t k, const std::string& why) {
    stop_with_message(std::string(" ERROR IN ") + op + "\n WORK SLOT " + std::to_string(k) + ": " + why);
}

/// Checks the structure of slot k once, so that the loops of the algebra can
/// run on raw storage: row starts from 1, non-decreasing, within the value and
/// column arrays; columns in 1..NC and strictly ascending in every row; with
/// `finite`, every value finite.
SlotView view_slot(const char* op, int32_t k, bool finite) {
    const WORK_MATRIX& w = slot_at(k);
    SlotView v;
    v.nr = std::max(0, w.NR);
    v.nc = std::max(0, w.NC);
    if (!w.RO.allocated()) return v;
    if (static_cast<long>(w.RO.size()) < static_cast<long>(v.nr) + 1)
        invalid_slot(op, k, "ROW STARTS FOR " + std::to_string(v.nr) + " ROWS ARE MISSING");
    v.ro = w.RO.data();
    if (v.ro[0] != 1) invalid_slot(op, k, "THE FIRST ROW START IS NOT 1");
    for (int32_t i = 1; i <= v.nr; ++i)
        if (v.ro[i] < v.ro[i - 1]) invalid_slot(op, k, "ROW STARTS DECREASE AT ROW " + std::to_string(i));
    const long used = v.ro[v.nr] - 1L;
    if (used > static_cast<long>(w.VO.size()) || used > static_cast<long>(w.CO.size()))
        invalid_slot(op, k, "ROW STARTS POINT BEYOND THE STORED ENTRIES");
    v.co = w.CO.data();
    v.vo = w.VO.data();
    for (int32_t i = 1; i <= v.nr; ++i) {
        int32_t prev = 0;
        for (std::size_t p = v.b(i); p < v.e(i); ++p) {
            const int32_t c = v.co[p];
            if (c < 1 || c > v.nc)
                invalid_slot(op, k,
                             "COLUMN " + std::to_string(c) + " OF ROW " + std::to_string(i) + " OUTSIDE 1.." +
                                 std::to_string(v.nc));
            if (c <= prev) invalid_slot(op, k, "COLUMNS NOT ASCENDING IN ROW " + std::to_string(i));
            prev = c;
            if (finite && !std::isfinite(v.vo[p]))
                invalid_slot(op, k, "NON-FINITE VALUE AT ROW " + std::to_string(i) + ", COLUMN " + std::to_string(c));
        }
    }
    return v;
}

/// Compressed rows built row by row, then moved into a work slot.
struct RowBuilder {
    std::vector<double> val;
    std::vector<int32_t> col;
    std::vector<int32_t> ro{1};
    void push(int32_t c, double v) {
        col.push_back(c);
        val.push_back(v);
    }
    void end_row() {
        if (col.size() >= static_cast<std::size_t>(INT32_MAX))
            stop_with_message(" ERROR IN THE WORK-SLOT ALGEBRA\n THE RESULT EXCEEDS 2147483647 ENTRIES");
        ro.push_back(static_cast<int32_t>(col.size()) + 1);
    }
    /// Moves the rows into slot k with the given counts.
    void store(int32_t k, int32_t nr, int32_t nc) {
        WORK_MATRIX& w = slot_at(k);
        const auto nz = static_cast<int32_t>(col.size());
        w.NZ = nz;
        w.NR = nr;
        w.NC = nc;
        w.VO.allocate(nz);
        w.CO.allocate(nz);
        w.RO.allocate(static_cast<long>(ro.size()));
        std::copy(val.begin(), val.end(), w.VO.data());
        std::copy(col.begin(), col.end(), w.CO.data());
        std::copy(ro.begin(), ro.end(), w.RO.data());
        std::vector<double>().swap(val);
        std::vector<int32_t>().swap(col);
        std::vector<int32_t>().swap(ro);
    }
};

struct CodeEntry {
    const char* code;
    CRS_MATRIX* matrix;
};

CRS_MATRIX* match_code(std::string_view code, const CodeEntry* table, std::size_t n) {
    const std::string key = rtrim(code.substr(0, 5));
    for (std::size_t i = 0; i < n; ++i)
        if (key == table[i].code) return table[i].matrix;
    return nullptr;
}

void check_code_length(const char* routine, std::string_view code) {
    if (code.size() < 5)
        stop_with_message(std::string(" ERROR IN ") + routine + "\n ARGUMENT TYPE_MTR HAS " +
                          std::to_string(code.size()) + " CHARACTERS, 5 EXPECTED");
}

} // namespace

// ---------------------------------------------------------------------------
// Work slots
// ---------------------------------------------------------------------------

void ALLOCATE_O_MTR(int32_t n) {
    auto& o = MOD_MATRICES::O_MTR;
    if (o.allocated()) already_allocated("O_MTR");
    o.allocate(std::max(0, n));
    for (int32_t k = 1; k <= n; ++k) {
        WORK_MATRIX& w = o(k);
        w.VO.set_name(slot_name(k) + "%VO");
        w.CO.set_name(slot_name(k) + "%CO");
        w.RO.set_name(slot_name(k) + "%RO");
    }
}

void DEALLOCATE_O_MTR() {
    auto& o = MOD_MATRICES::O_MTR;
    if (!o.allocated()) detail::array_unallocated_fail("O_MTR");
    o.deallocate();
}

// ---------------------------------------------------------------------------
// Copies between named matrices and work slots
// ---------------------------------------------------------------------------

CRS_MATRIX* copy_code_matrix(std::string_view TYPE_MTR) {
    using namespace MOD_MATRICES;
    // The order in which the codes are tried.
    static const CodeEntry table[] = {{"K_MTR", &K_MAT}, {"M_MTR", &M_MAT}, {"K_MAT", &K_MAT}, {"M_MAT", &M_MAT},
                                      {"K_SOF", &K_SOF}, {"G_COR", &G_COR}, {"K_STI", &K_STI}, {"K_ST2", &K_ST2},
                                      {"K_BEA", &K_BEA}, {"K_BE2", &K_BE2}, {"D_BEA", &D_BEA}, {"D_BE2", &D_BE2},
                                      {"K_TOT", &K_TOT}, {"D_TOT", &D_TOT}, {"M_TOT", &M_TOT}, {"D_ROT", &D_ROT},
                                      {"C_ROT", &C_ROT}, {"K_SEC", &K_SEC}, {"K_TAN", &K_TAN}, {"K_AST", &K_AST},
                                      {"D_AST", &D_AST}};
    return match_code(TYPE_MTR, table, std::size(table));
}

CRS_MATRIX* write_back_code_matrix(std::string_view TYPE_MTR) {
    using namespace MOD_MATRICES;
    static const CodeEntry table[] = {{"K_TOT", &K_TOT}, {"M_TOT", &M_TOT}, {"D_TOT", &D_TOT}, {"K_MAT", &K_MAT},
                                      {"D_ROT", &D_ROT}, {"K_TAN", &K_TAN}, {"K_SEC", &K_SEC}};
    return match_code(TYPE_MTR, table, std::size(table));
}

namespace {
template <class T>
void copy_array(const Array1<T>& from, Array1<T>& to) {
    if (!from.allocated()) {
        if (to.allocated()) to.deallocate();
        return;
    }
    to.allocate(static_cast<long>(from.size()));
    std::copy(from.storage().begin(), from.storage().end(), to.storage().begin());
}
} // namespace

void TRANSFER_MTR(std::string_view TYPE_MTR, int32_t slot) {
    check_code_length("TRANSFER_MTR", TYPE_MTR);
    CRS_MATRIX* m = copy_code_matrix(TYPE_MTR);
    if (!m) stop_with_message(" ERROR IN TRANSFER_MTR");
    require_empty(slot);
    WORK_MATRIX& w = slot_at(slot);
    const int32_t n_dof = MOD_DATA::N_DOF;
    w.NR = n_dof;
    w.NC = n_dof;
    if (!m->built()) {
        // A matrix its analysis never built acts as the zero matrix of order N_DOF.
        w.NZ = 0;
        w.VO.allocate(0);
        w.CO.allocate(0);
        w.RO.allocate(std::max(0, n_dof + 1));
        w.RO.fill(1);
        return;
    }
    w.NZ = m->NZ;
    copy_array(m->VAL, w.VO);
    copy_array(m->COL, w.CO);
    copy_array(m->ROW_P, w.RO);
}

void TRANSFER_MTR_INV(std::string_view TYPE_MTR, int32_t slot) {
    check_code_length("TRANSFER_MTR_INV", TYPE_MTR);
    CRS_MATRIX* m = write_back_code_matrix(TYPE_MTR);
    if (!m) stop_with_message(" ERROR IN TRANSFER_MTR_INV");
    const WORK_MATRIX& w = slot_at(slot);
    const int32_t n_dof = MOD_DATA::N_DOF;
    // A named matrix is of order N_DOF: its row count is what the constraint
    // penalty and the dumps loop over.
    if (w.NR != n_dof || w.NC != n_dof || !w.RO.allocated() ||
        static_cast<long>(w.RO.size()) != static_cast<long>(n_dof) + 1)
        stop_with_message(" ERROR IN TRANSFER_MTR_INV\n WORK SLOT " + std::to_string(slot) +
                          " IS NOT A MATRIX OF ORDER N_DOF");
    (void)view_slot("TRANSFER_MTR_INV", slot, false);
    m->release();
    m->NZ = w.NZ;
    copy_array(w.VO, m->VAL);
    copy_array(w.CO, m->COL);
    copy_array(w.RO, m->ROW_P);
    m->NR = n_dof;
    m->NC = n_dof;
}

// ---------------------------------------------------------------------------
// Sum
// ---------------------------------------------------------------------------

void SUM_MAT_CRS(int32_t A, int32_t B, int32_t C) {
    const WORK_MATRIX& wa = slot_at(A);
    const WORK_MATRIX& wb = slot_at(B);
    if (wa.NR != wb.NR || wa.NC != wb.NC)
        stop_with_message(" ERROR IN THE MATRIX SUM A+B = C\n IT CAN NOT BE DONE BECAUSE THE SIZES OF A AND B "
                          "ARE NOT EQUAL");
    if (C == A || C == B) already_allocated(slot_at(C).VO.name());
    require_empty(C);
    const SlotView a = view_slot("SUM_MAT_CRS", A, false);
    const SlotView b = view_slot("SUM_MAT_CRS", B, false);
    const int32_t nr = a.nr;
    const int32_t nc = b.nc;

    // Each row merges A's entries, B's entries and the diagonal. The values
    // are formed exactly as inserting A's entries and then B's into a sorted
    // row opened with its diagonal 0.0 would form them: an entry appended to
    // the row is added to the slot's 0.0, one inserted in front is assigned.
    RowBuilder out;
    out.val.reserve(static_cast<std::size_t>(std::max(wa.NZ, wb.NZ)) + static_cast<std::size_t>(nr));
    out.col.reserve(out.val.capacity());
    out.ro.reserve(static_cast<std::size_t>(nr) + 1);
    for (int32_t i = 1; i <= nr; ++i) {
        std::size_t ia = a.b(i);
        const std::size_t ea = a.e(i);
        std::size_t ib = b.b(i);
        const std::size_t eb = b.e(i);
        const int32_t diag = i <= nc ? i : 0; // 0: the row has no diagonal position
        int32_t last_a = diag;
        if (ea > ia) last_a = std::max(last_a, a.co[ea - 1]);
        const bool empty_after_a = diag == 0 && ea == ia;
        bool diag_done = diag == 0;
        for (;;) {
            const int32_t ca = ia < ea ? a.co[ia] : INT32_MAX;
            const int32_t cb = ib < eb ? b.co[ib] : INT32_MAX;
            const int32_t cd = diag_done ? INT32_MAX : diag;
            const int32_t c = std::min({ca, cb, cd});
            if (c == INT32_MAX) break;
            const bool in_a = ca == c;
            const bool in_b = cb == c;
            const bool is_d = cd == c;
            double v = 0.0;
            if (in_a) {
                const double x = a.vo[ia++];
                v = (diag != 0 && c < diag) ? x : 0.0 + x;
            }
            if (in_b) {
                const double y = b.vo[ib++];
                if (in_a || is_d) v = v + y;
                else v = (empty_after_a || c > last_a) ? 0.0 + y : y;
            }
            if (is_d) diag_done = true;
            out.push(c, v);
        }
        out.end_row();
    }
    out.store(C, nr, nc);
}

// ---------------------------------------------------------------------------
// Matrix-vector product
// ---------------------------------------------------------------------------

void SCALE_SLOT(int32_t slot, double factor) {
    for (double& v : slot_at(slot).VO.storage()) v = v * factor;
}

void MATMUL_VECTOR(int32_t slot, std::span<const double> VECTOR, int32_t n, std::span<double> RESULTANT) {
    const WORK_MATRIX& w = slot_at(slot);
    const int32_t nr = std::max(0, w.NR);
    if (static_cast<long>(RESULTANT.size()) < nr)
        detail::array_bounds_fail("RESULTANT", 1, nr, 1, static_cast<long>(RESULTANT.size()));
    std::fill_n(RESULTANT.begin(), nr, 0.0);
    if (w.NC != n) stop_with_message(" ERROR IN THE PRODUCT BETWEEN THE MATRIX                    AND THE VECTOR ");
    if (n > 0 && static_cast<long>(VECTOR.size()) < n)
        detail::array_bounds_fail("VECTOR", 1, n, 1, static_cast<long>(VECTOR.size()));
    const double* x = VECTOR.data();
    double* y = RESULTANT.data();
    if (nr > 0 && n > 0 && x < y + nr && y < x + n)
        stop_with_message(" ERROR IN THE PRODUCT BETWEEN THE MATRIX AND THE VECTOR\n THE RESULT OVERLAPS THE VECTOR");
    const SlotView v = view_slot("MATMUL_VECTOR", slot, false);
    for (int32_t i = 1; i <= v.nr; ++i) {
        double s = y[i - 1];
        for (std::size_t p = v.b(i); p < v.e(i); ++p) s = s + v.vo[p] * x[v.co[p] - 1];
        y[i - 1] = s;
    }
}

void MATMUL_VECTOR(int32_t slot, const Array1<double>& VECTOR, int32_t n, Array1<double>& RESULTANT) {
    MATMUL_VECTOR(slot, std::span<const double>(VECTOR.data(), VECTOR.size()), n,
                  std::span<double>(RESULTANT.data(), RESULTANT.size()));
}

// ---------------------------------------------------------------------------
// Product
// ---------------------------------------------------------------------------

void MATMUL_CRS(int32_t A, int32_t B, int32_t C) {
    const WORK_MATRIX& wa = slot_at(A);
    const WORK_MATRIX& wb = slot_at(B);
    if (wa.NC != wb.NR)
        stop_with_message(" ERROR IN THE MATRIX PRODUCT A*B = C\n IT CAN NOT BE DONE BECAUSE NCA AND NRB     ARE NOT "
                          "EQUAL");
    if (C == A || C == B) already_allocated(slot_at(C).VO.name());
    require_empty(C);
    // A non-finite operand would turn whole rows into NaN sums, which no
    // position could hold: stop instead.
    const SlotView a = view_slot("MATMUL_CRS", A, true);
    const SlotView b = view_slot("MATMUL_CRS", B, true);
    const int32_t nr = a.nr;
    const int32_t nc = b.nc;

    // Row i of C: the terms a(i,k) * b(k,j) are added to a dense accumulator
    // in the stored (ascending) order of row i of A, exactly as the column by
    // column sums over that row would add them; a position that no term
    // reaches only ever receives zeros there, which leave a sum unchanged.
    std::vector<double> acc(static_cast<std::size_t>(nc) + 1, 0.0);
    std::vector<int32_t> mark(static_cast<std::size_t>(nc) + 1, 0);
    std::vector<int32_t> touched;
    RowBuilder out;
    out.val.reserve(static_cast<std::size_t>(std::max(wa.NZ, wb.NZ)) + static_cast<std::size_t>(nr));
    out.col.reserve(out.val.capacity());
    out.ro.reserve(static_cast<std::size_t>(nr) + 1);
    for (int32_t i = 1; i <= nr; ++i) {
        touched.clear();
        for (std::size_t p = a.b(i); p < a.e(i); ++p) {
            const int32_t k = a.co[p];
            const double x = a.vo[p];
            for (std::size_t q = b.b(k); q < b.e(k); ++q) {
                const int32_t j = b.co[q];
                if (mark[static_cast<std::size_t>(j)] != i) {
                    mark[static_cast<std::size_t>(j)] = i;
                    acc[static_cast<std::size_t>(j)] = 0.0;
                    touched.push_back(j);
                }
                acc[static_cast<std::size_t>(j)] = acc[static_cast<std::size_t>(j)] + x * b.vo[q];
            }
        }
        const int32_t diag = i <= nc ? i : 0;
        if (diag != 0 && mark[static_cast<std::size_t>(diag)] != i) {
            mark[static_cast<std::size_t>(diag)] = i;
            acc[static_cast<std::size_t>(diag)] = 0.0;
            touched.push_back(diag);
        }
        std::sort(touched.begin(), touched.end());
        for (const int32_t j : touched) {
            const double s = acc[static_cast<std::size_t>(j)];
            if (std::fabs(s) > 0.0) out.push(j, j == diag ? 0.0 + s : s);
            else if (j == diag) out.push(j, 0.0);
        }
        out.end_row();
    }
    out.store(C, nr, nc);
}

// ---------------------------------------------------------------------------
// Block matrix
// ---------------------------------------------------------------------------

void ASSEMBLY_BLOCK_MATRIX() {
    require_empty(5);
    const WORK_MATRIX& w1 = slot_at(1);
    const WORK_MATRIX& w2 = slot_at(2);
    const WORK_MATRIX& w3 = slot_at(3);
    const WORK_MATRIX& w4 = slot_at(4);
    if (w1.NR != w2.NR || w3.NR != w4.NR || w1.NC != w3.NC || w2.NC != w4.NC)
        stop_with_message(" ERROR IN ASSEMBLY_BLOCK_MATRIX\n THE FOUR SLOTS DO NOT FORM A 2 X 2 BLOCK MATRIX");
    const SlotView s1 = view_slot("ASSEMBLY_BLOCK_MATRIX", 1, false);
    const SlotView s2 = view_slot("ASSEMBLY_BLOCK_MATRIX", 2, false);
    const SlotView s3 = view_slot("ASSEMBLY_BLOCK_MATRIX", 3, false);
    const SlotView s4 = view_slot("ASSEMBLY_BLOCK_MATRIX", 4, false);

    RowBuilder out;
    const long long nz = static_cast<long long>(s1.ro ? s1.ro[s1.nr] - 1 : 0) + (s2.ro ? s2.ro[s2.nr] - 1 : 0) +
                         (s3.ro ? s3.ro[s3.nr] - 1 : 0) + (s4.ro ? s4.ro[s4.nr] - 1 : 0);
    out.val.reserve(static_cast<std::size_t>(nz));
    out.col.reserve(static_cast<std::size_t>(nz));
    auto block_row = [&out](const SlotView& left, const SlotView& right, int32_t i, int32_t shift) {
        for (std::size_t p = left.b(i); p < left.e(i); ++p) out.push(left.co[p], left.vo[p]);
        for (std::size_t p = right.b(i); p < right.e(i); ++p) out.push(right.co[p] + shift, right.vo[p]);
        out.end_row();
    };
    for (int32_t i = 1; i <= s1.nr; ++i) block_row(s1, s2, i, s1.nc);
    for (int32_t i = 1; i <= s3.nr; ++i) block_row(s3, s4, i, s3.nc);
    out.store(5, s1.nr + s3.nr, s1.nc + s2.nc);
}

void reduce_to_upper_triangle(MOD_MATRICES::CRS_MATRIX& m, int threads) {
    if (!m.built() || m.ROW_P.size() < 1) stop_with_message(" ERROR IN THE TRIANGLE OF " + m.NAME + ": NOT BUILT");
    const auto n = static_cast<int32_t>(m.ROW_P.size() - 1);
    if (threads < 1) threads = platform::run_thread_choice().used;
    // Each row's columns ascend: its triangle is its tail from the first
    // column not left of the diagonal. The rows go in fixed pieces on the
    // threads: the tails' lengths, their starts in order, then the copies.
    const team::Split rows = team::Split::rows_for(n, threads);
    Array1<int32_t> row_p(m.ROW_P.name());
    row_p.allocate(n + 1);
    row_p(1) = 1;
    team::for_each(threads, rows.pieces, [&](int64_t piece, int) {
        for (int32_t r = static_cast<int32_t>(rows.begin(piece)) + 1; r <= rows.end(piece); ++r) {
            int32_t k = m.ROW_P(r);
            while (k < m.ROW_P(r + 1) && m.COL(k) < r) ++k;
            row_p(r + 1) = m.ROW_P(r + 1) - k; // the tail's length
        }
    });
    for (int32_t r = 1; r <= n; ++r) row_p(r + 1) = row_p(r) + row_p(r + 1);
    const int32_t nz = row_p(n + 1) - 1;
    Array1<int32_t> col(m.COL.name());
    Array1<double> val(m.VAL.name());
    col.allocate(nz);
    val.allocate(nz);
    team::for_each(threads, rows.pieces, [&](int64_t piece, int) {
        for (int32_t r = static_cast<int32_t>(rows.begin(piece)) + 1; r <= rows.end(piece); ++r) {
            const int32_t len = row_p(r + 1) - row_p(r);
            const int32_t from = m.ROW_P(r + 1) - len;
            for (int32_t q = 0; q < len; ++q) {
                col(row_p(r) + q) = m.COL(from + q);
                val(row_p(r) + q) = m.VAL(from + q);
            }
        }
    });
    m.COL = std::move(col);
    m.VAL = std::move(val);
    m.ROW_P = std::move(row_p);
    m.NZ = nz;
}

void upper_triangle_product(int32_t n, std::span<const int32_t> ROW_P, std::span<const int32_t> COL,
                            std::span<const double> VAL, const double* x, double* y) {
    // Row i of the full matrix sums its lower half (the entries (j, i) of the
    // rows j < i, in ascending j), then its diagonal and upper half. The rows
    // above pass their entries on to y(j) in that order, so y(i) holds the
    // lower partial sum when row i is reached.
    std::fill(y, y + n, 0.0);
    for (int32_t i = 0; i < n; ++i) {
        const double xi = x[i];
        double s = y[i];
        for (int32_t k = ROW_P[i] - 1; k < ROW_P[i + 1] - 1; ++k) {
            const int32_t j = COL[k] - 1;
            s += VAL[k] * x[j];
            if (j != i) y[j] += VAL[k] * xi;
        }
        y[i] = s;
    }
}

namespace {

/// Pieces of a threaded product per thread: more than one, so that a thread
/// slowed by other work on its core leaves its share to the others. An upper
/// triangle's piece also reads the entries that the rows above it pass into
/// its rows: fewer, longer pieces read fewer of them twice.
constexpr int kProductPieces = 2;

/// Products of the RepeatedProducts of the process, all and those shared
/// among a team (counted as they start, for the checks of who makes them).
std::atomic<long long> g_products{0}, g_team_products{0};

} // namespace

long long RepeatedProduct::products_made() { return g_products.load(std::memory_order_relaxed); }
long long RepeatedProduct::products_on_teams() { return g_team_products.load(std::memory_order_relaxed); }

RepeatedProduct::RepeatedProduct(int32_t n, std::span<const int32_t> ROW_P, std::span<const int32_t> COL,
                                 std::span<const double> VAL, bool upper, int threads)
    : n_(n), row_p_(ROW_P), col_(COL), val_(VAL), upper_(upper),
      threads_(std::max(1, threads > 0 ? threads : platform::run_thread_choice().used)) {
    // One thread: the row-by-row product.
    if (n_ <= 0 || threads_ == 1) return;
    // Pieces of consecutive rows of about equal stored entries (a row of the
    // triangle does its own sum and passes its entries on: twice the work of
    // a full row's entry, the same for every row).
    const int64_t total = ROW_P[n_] - ROW_P[0];
    const int64_t pieces = std::min<int64_t>(n_, static_cast<int64_t>(threads_) * kProductPieces);
    piece_start_.push_back(0);
    for (int32_t i = 0; i < n_; ++i) {
        const int64_t seen = ROW_P[i + 1] - ROW_P[0];
        const auto made = static_cast<int64_t>(piece_start_.size());
        if (made < pieces && seen * pieces >= made * total && i + 1 < n_) piece_start_.push_back(i + 1);
    }
    piece_start_.push_back(n_);
    if (!upper_) return;
    // The rows above each piece that pass entries into it: the row and its
    // first entry whose column lies in the piece, listed by piece in
    // ascending row (the order in which the rows pass them on).
    const auto count = piece_start_.size() - 1;
    std::vector<std::vector<std::pair<int32_t, int32_t>>> into(count);
    std::size_t p = 0; // the piece of row i
    for (int32_t i = 0; i < n_; ++i) {
        while (i >= piece_start_[p + 1]) ++p;
        std::size_t q = p; // the piece of the entry's column
        for (int32_t k = ROW_P[i] - 1; k < ROW_P[i + 1] - 1; ++k) {
            const int32_t c = COL[k] - 1;
            if (c < piece_start_[q + 1]) continue;
            while (c >= piece_start_[q + 1]) ++q;
            into[q].push_back({i, k});
        }
    }
    pass_start_.assign(count + 1, 0);
    for (std::size_t t = 0; t < count; ++t) pass_start_[t + 1] = pass_start_[t] + static_cast<int64_t>(into[t].size());
    pass_row_.reserve(static_cast<std::size_t>(pass_start_.back()));
    pass_at_.reserve(pass_row_.capacity());
    for (const auto& list : into)
        for (const auto& [row, at] : list) {
            pass_row_.push_back(row);
            pass_at_.push_back(at);
        }
}

void RepeatedProduct::full_rows(int32_t r0, int32_t r1, const double* x, double* y) const {
    const int32_t* rp = row_p_.data();
    const int32_t* col = col_.data();
    const double* val = val_.data();
    for (int32_t i = r0; i < r1; ++i) {
        double s = 0.0;
        for (int32_t k = rp[i] - 1; k < rp[i + 1] - 1; ++k) s += val[k] * x[col[k] - 1];
        y[i] = s;
    }
}

void RepeatedProduct::piece(std::size_t t, const double* x, double* y) const {
    const int32_t r0 = piece_start_[t], r1 = piece_start_[t + 1];
    if (!upper_) return full_rows(r0, r1, x, y);
    const int32_t* rp = row_p_.data();
    const int32_t* col = col_.data();
    const double* val = val_.data();
    // As upper_triangle_product forms them: every row passes its entries on
    // to the rows below it in ascending row, and sums its own when it is
    // reached. The rows above the piece pass theirs first, then the piece's
    // own rows in turn; the entries beyond the piece are the later pieces'.
    std::fill(y + r0, y + r1, 0.0);
    for (int64_t q = pass_start_[t]; q < pass_start_[t + 1]; ++q) {
        const int32_t j = pass_row_[static_cast<std::size_t>(q)];
        const double xj = x[j];
        for (int32_t k = pass_at_[static_cast<std::size_t>(q)]; k < rp[j + 1] - 1; ++k) {
            const int32_t c = col[k] - 1;
            if (c >= r1) break;
            y[c] += val[k] * xj;
        }
    }
    for (int32_t i = r0; i < r1; ++i) {
        const double xi = x[i];
        double s = y[i];
        int32_t k = rp[i] - 1;
        const int32_t end = rp[i + 1] - 1;
        for (; k < end; ++k) {
            const int32_t c = col[k] - 1;
            if (c >= r1) break;
            s += val[k] * x[c];
            if (c > i) y[c] += val[k] * xi;
        }
        for (; k < end; ++k) s += val[k] * x[col[k] - 1];
        y[i] = s;
    }
}

void RepeatedProduct::operator()(const double* x, double* y) const {
    g_products.fetch_add(1, std::memory_order_relaxed);
    if (threads_ == 1 || piece_start_.empty()) {
        if (upper_) upper_triangle_product(n_, row_p_, col_, val_, x, y);
        else full_rows(0, n_, x, y);
        return;
    }
    const int pieces = static_cast<int>(piece_start_.size()) - 1;
    const int workers = std::min(threads_, pieces);
    if (workers >= 2) g_team_products.fetch_add(1, std::memory_order_relaxed);
    std::atomic<int> next{0};
    // The team's kept threads take the pieces in turn.
    team::run_together(workers, [&](int) {
        for (int p = next.fetch_add(1); p < pieces; p = next.fetch_add(1)) piece(static_cast<std::size_t>(p), x, y);
    });
}

} // namespace zuno
