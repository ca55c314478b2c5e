#pragma once
// Boundary-condition tests: a scratch run with the report files open, a
// hand-made global node table and small matrices built through the row store.
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "iofile/report_files.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "struct/constraints_subroutine.hpp"
#include "test_util.hpp"

namespace zuno::test {

/// A scratch folder with the report files open and every table empty.
class BcRun {
public:
    BcRun() {
        dir_.make_output_folders();
        clear();
        OPEN_REPORT_FILES();
    }
    ~BcRun() { clear(); }
    const ScratchDir& dir() const { return dir_; }
    /// Lines of the warning file so far (closes the report files).
    std::vector<std::string> warning_lines() {
        CLOSE_REPORT_FILES();
        return read_lines(dir_.path() / "REPORT" / "WARNING_file.dat");
    }
    std::vector<std::string> report_lines() {
        CLOSE_REPORT_FILES();
        return read_lines(dir_.path() / "REPORT" / "REPORT_file.dat");
    }

private:
    static void clear() {
        MOD_DATA::reset_model_tables();
        MOD_DATA::reset_elements();
        MOD_DATA::reset_run_vectors();
        MOD_DATA::reset_bc_application();
        MOD_MATRICES::reset();
        MOD_MANAGEMENT::reset();
    }
    ScratchDir dir_;
};

/// One row of the hand-made global node table.
struct GlbRow {
    double x, y, z;
    int kind = 2;    ///< 1 Taylor term row, 2 Lagrange section-node row
    int term = 0;    ///< Taylor term number (0 on Lagrange rows)
    int dofs = 3;    ///< unknowns of the row
    int dof_set = 1; ///< DOF-set code
};

/// Fills CONN_GLB with consecutive unknowns and sets N_DOF; allocates the run
/// vectors of a static analysis.
inline void make_nodes(const std::vector<GlbRow>& rows) {
    using namespace MOD_DATA;
    N_NODE_GLB = static_cast<int32_t>(rows.size());
    CONN_GLB.allocate(N_NODE_GLB, 11);
    int32_t next = 1;
    for (int32_t l = 1; l <= N_NODE_GLB; ++l) {
        const GlbRow& r = rows[l - 1];
        CONN_GLB(l, 1) = l;
        CONN_GLB(l, 2) = r.x;
        CONN_GLB(l, 3) = r.y;
        CONN_GLB(l, 4) = r.z;
        CONN_GLB(l, 5) = r.kind;
        CONN_GLB(l, 6) = r.term;
        CONN_GLB(l, 7) = r.dofs;
        CONN_GLB(l, 8) = r.dof_set;
        CONN_GLB(l, 10) = next;
        CONN_GLB(l, 11) = next + r.dofs - 1;
        next += r.dofs;
    }
    N_DOF = next - 1;
    for (auto* v : {&FORCES, &UNKNOWNS_IMP, &UNKNOWNS, &FORCES_D}) v->allocate(N_DOF);
    CONSTRAINT.allocate(N_DOF);
    CONSTRAINT_CED.allocate(N_DOF);
}

/// Appends one BC row (column values by column number, the rest 0).
inline void add_bc(const std::vector<std::pair<int, double>>& cols) {
    using namespace MOD_DATA;
    Array2<double> old = BC;
    const int32_t n = N_BC + 1;
    BC.allocate(n, 14);
    for (int32_t r = 1; r < n; ++r)
        for (int c = 1; c <= 14; ++c) BC(r, c) = old(r, c);
    for (auto [c, v] : cols) BC(n, c) = v;
    N_BC = n;
}

/// Appends one BCC row: kind, point and the 3x3 matrix row by row.
inline void add_bcc(double kind, std::array<double, 3> p, std::array<double, 9> k) {
    using namespace MOD_DATA;
    Array2<double> old = BCC;
    const int32_t n = N_BCC + 1;
    BCC.allocate(n, 23);
    for (int32_t r = 1; r < n; ++r)
        for (int c = 1; c <= 23; ++c) BCC(r, c) = old(r, c);
    BCC(n, 1) = kind;
    for (int c = 0; c < 3; ++c) BCC(n, 2 + c) = p[c];
    for (int c = 0; c < 9; ++c) BCC(n, 5 + c) = k[c];
    N_BCC = n;
}

/// Converts a list of (row, column, value) entries into the named matrix
/// through the row store.
inline void make_matrix(MOD_MATRICES::CRS_MATRIX& A, const std::vector<std::array<double, 3>>& entries) {
    ConsoleCapture quiet;
    ALL_MAT(0.1, "ALL");
    for (const auto& e : entries) ASSEMBLY(static_cast<int32_t>(e[0]), static_cast<int32_t>(e[1]), e[2]);
    ROW_STORE_TO_CRS(A, "    --> K_NZ:", true);
    ALL_MAT(0.1, "DAL");
}

/// Entry (r, c) of a converted matrix, or NaN when it is not stored.
inline double entry(const MOD_MATRICES::CRS_MATRIX& A, int32_t r, int32_t c) {
    for (int32_t j = A.ROW_P(r); j < A.ROW_P(r + 1); ++j)
        if (A.COL(j) == c) return A.VAL(j);
    return std::numeric_limits<double>::quiet_NaN();
}

/// Entry (r, c) of the open row store, or NaN.
inline double store_entry(int32_t r, int32_t c) {
    const auto& row = MOD_MATRICES::store_row(r);
    for (int32_t k = 1; k <= row.NZ_ROW; ++k)
        if (row.col(k) == c) return row.val(k);
    return std::numeric_limits<double>::quiet_NaN();
}

/// Runs a driver with its console output captured; returns the console text.
template <class F>
std::string quietly(F f) {
    ConsoleCapture cap;
    f();
    return cap.text();
}

} // namespace zuno::test
