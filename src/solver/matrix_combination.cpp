// Weighted sums of named matrices on their union pattern.
#include "solver/matrix_combination.hpp"

#include <algorithm>
#include <string>

#include "mod/mod_data.hpp"
#include "solver/sparse_direct.hpp"

namespace zuno::solver {

namespace {

using MOD_MATRICES::CRS_MATRIX;

/// Checks that a built matrix is of order n with columns within 1..n.
void check_order(std::string_view routine, const CRS_MATRIX& m, int32_t n) {
    const std::string name = m.NAME;
    check_crs(routine, name, n, m.NZ, m.ROW_P.storage(), m.COL.storage(), m.VAL.storage().size());
    // The union walk reads row_p at r - 1 and r for each r up to n, so the row pointers must
    // number exactly n + 1.
    if (m.ROW_P.storage().size() != static_cast<std::size_t>(n) + 1)
        solver_stop(" ERROR IN " + std::string(routine) + ": THE MATRIX " + name +
                    " IS NOT OF ORDER N_DOF = " + std::to_string(n));
    // UnionPattern uses each column unchecked as an index into a list of n + 1 marks, so a column
    // outside 1..n has to stop here.
    for (int32_t c : m.COL.storage())
        if (c < 1 || c > n)
            solver_stop(" ERROR IN " + std::string(routine) + ": THE MATRIX " + name + " HAS A COLUMN " +
                        std::to_string(c) + " OUTSIDE 1.." + std::to_string(n));
}

} // namespace

// Works in two passes: the first gathers and sorts the union row by row, the second finds where
// each entry of the placed matrices landed. With n = 2 and one matrix holding only entry (1,2),
// the rows become {1,2} and {2}, row_p is 1, 3, 4, and that entry gets place 1.
UnionPattern::UnionPattern(std::string_view routine, std::string_view name, int32_t n,
                           const std::vector<PatternRows>& matrices, std::size_t placed)
    : row_p(static_cast<std::size_t>(n) + 1, 1) {
    // Union of the rows: the columns of every matrix and the diagonal, sorted.
    std::vector<int32_t> seen(static_cast<std::size_t>(n) + 1, 0); // row that last took column c
    std::vector<int32_t> row;
    for (int32_t r = 1; r <= n; ++r) {
        row.clear();
        row.push_back(r);
        // Marking with the row number spares clearing the marks between rows; rows start at 1, so
        // the initial 0 never matches.
        seen[static_cast<std::size_t>(r)] = r;
        for (const PatternRows& m : matrices) {
            if (m.row_p.empty()) continue;
            for (int32_t p = m.row_p[static_cast<std::size_t>(r - 1)]; p < m.row_p[static_cast<std::size_t>(r)]; ++p) {
                const int32_t c = m.col[static_cast<std::size_t>(p - 1)];
                if (seen[static_cast<std::size_t>(c)] == r) continue;
                seen[static_cast<std::size_t>(c)] = r;
                row.push_back(c);
            }
        }
        // The place walk below moves only forward, so it relies on this ascending order.
        std::sort(row.begin(), row.end());
        col.insert(col.end(), row.begin(), row.end());
        // Keeps the size plus one, stored next as the start of the following row, within int32_t.
        if (col.size() > static_cast<std::size_t>(INT32_MAX - 1))
            solver_stop(" ERROR IN " + std::string(routine) + ": THE PATTERN OF " + std::string(name) +
                        " HOLDS MORE THAN 2^31 ENTRIES");
        row_p[static_cast<std::size_t>(r)] = static_cast<int32_t>(col.size()) + 1;
    }

    // Place of every entry of every placed matrix: both rows ascend, one walk each.
    place.resize(placed);
    for (std::size_t k = 0; k < placed; ++k) {
        const PatternRows& m = matrices[k];
        if (m.row_p.empty()) continue;
        std::vector<int32_t>& where = place[k];
        where.resize(static_cast<std::size_t>(m.row_p[static_cast<std::size_t>(n)] - 1));
        for (int32_t r = 1; r <= n; ++r) {
            // The walk has no end test: it stops because the first pass put each column of this
            // matrix row into the union row. For union columns 1, 2, 4 starting at place 0, a
            // matrix row 1, 4 gets places 0 and 2.
            int32_t q = row_p[static_cast<std::size_t>(r - 1)] - 1;
            for (int32_t p = m.row_p[static_cast<std::size_t>(r - 1)] - 1; p < m.row_p[static_cast<std::size_t>(r)] - 1;
                 ++p) {
                while (col[static_cast<std::size_t>(q)] != m.col[static_cast<std::size_t>(p)]) ++q;
                where[static_cast<std::size_t>(p)] = q;
            }
        }
    }
}

MatrixCombination::MatrixCombination(std::string_view routine, CRS_MATRIX& total, std::vector<const CRS_MATRIX*> terms,
                                     std::vector<const CRS_MATRIX*> pattern_only)
    : terms_(std::move(terms)) {
    const int32_t n = MOD_DATA::N_DOF;
    if (n < 1) solver_stop(" ERROR IN " + std::string(routine) + ": THE MODEL HAS NO UNKNOWNS");
    // The terms first (a matrix never built as the zero matrix), then the
    // matrices that only widen the pattern.
    std::vector<PatternRows> rows;
    for (const auto* list : {&terms_, &pattern_only})
        for (const CRS_MATRIX* m : *list) {
            if (m->built()) {
                check_order(routine, *m, n);
                rows.push_back({m->ROW_P.storage(), m->COL.storage()});
            } else if (list == &terms_) {
                // An empty entry holds the position of an unbuilt term, so that place_[k] still
                // belongs to terms_[k]; an unbuilt pattern-only matrix needs no position and is
                // dropped.
                rows.push_back({});
            }
        }
    UnionPattern u(routine, total.NAME, n, rows, terms_.size());
    // Taken before u.col is moved into the total, which leaves it without its entries.
    nz_ = static_cast<int32_t>(u.col.size());
    place_ = std::move(u.place);

    total.release();
    total.VAL.allocate(nz_);
    total.COL.allocate(nz_);
    total.ROW_P.allocate(n + 1);
    total.COL.storage() = std::move(u.col);
    total.ROW_P.storage() = std::move(u.row_p);
    total.NZ = nz_;
    total.NR = total.NC = n;
}

void MatrixCombination::combine(std::span<const double> factors, std::span<double> values) const {
    check_length("MatrixCombination", "THE FACTORS", factors.size(), terms_.size());
    check_length("MatrixCombination", "THE VALUES", values.size(), static_cast<std::size_t>(nz_));
    // Entries that no term reaches, such as an added diagonal, stay at zero.
    std::fill(values.begin(), values.begin() + nz_, 0.0);
    for (std::size_t k = 0; k < terms_.size(); ++k) {
        const double f = factors[k];
        // A term unbuilt at construction has an empty place list, so building it later still adds
        // nothing.
        if (f == 0.0 || !terms_[k]->built()) continue;
        const std::vector<double>& v = terms_[k]->VAL.storage();
        const std::vector<int32_t>& where = place_[k];
        // Both branches accumulate, so a matrix listed twice contributes with the sum of its two
        // factors; a factor of 1 just saves the multiplication.
        if (f == 1.0)
            for (std::size_t p = 0; p < where.size(); ++p) values[static_cast<std::size_t>(where[p])] += v[p];
        else
            for (std::size_t p = 0; p < where.size(); ++p) values[static_cast<std::size_t>(where[p])] += f * v[p];
    }
}

} // namespace zuno::solver
