#pragma once
// The row store in which every global matrix is assembled: its opening and
// release, and the sorted insertion of entries. The builders and the
// boundary-condition drivers write into it; matrices/matrices_shared.hpp
// converts it into a named compressed-row matrix.
#include <cstdint>
#include <string_view>
#include <vector>

namespace zuno {

/// Capacity of a freshly opened row: the column count times the ratio,
/// truncated toward zero, at least 2 and at most ROW_CAPACITY_LIMIT.
int32_t ROW_CAPACITY(int32_t columns, double ratio);

/// Opens ("ALL") or releases ("DAL") the row store with N_DOF rows and
/// columns; any other phase does nothing. `matrix` names the matrix being
/// assembled in the store's failure messages. On a preprocessed model every
/// row is opened with room for all the columns its node's element couplings
/// can reach (ROW_COUPLING_COUNTS), so that the element loops never grow a
/// row; entries that other couplings add (springs, the ties of a joint)
/// grow the rows they fall in.
void ALL_MAT(double ratio, std::string_view PHASE, std::string_view matrix = {});

/// For every unknown (index k - 1 for unknown k) the number of columns the
/// elements can couple it with: the unknowns of every global node that an
/// element couples with the unknown's node, its own included. An element
/// couples all its global nodes with one another, but for a Lagrange beam or
/// plate element (no plate fibre), whose loop pairs the terms of its nodes on
/// each section (thickness) element: there a section node couples with the
/// section nodes of the section elements it lies on, and with every term of a
/// Taylor node. So a Lagrange section costs rows of the length of its
/// section elements' neighbourhood, not of the whole section. Empty when the
/// model has no global node table or element records of order N_DOF. The
/// nodes go in pieces on `threads` threads (0: the run's threads for a large
/// model, one for a small one); the counts are the same for every thread count.
std::vector<int32_t> ROW_COUPLING_COUNTS(int threads = 0);

/// An upper triangle in compressed rows from 0: row r's columns (ascending,
/// none left of r) are columns[starts[r] .. starts[r + 1] - 1].
struct UpperPattern {
    std::vector<int> starts, columns;
};

/// The upper triangle of the structural pattern of a matrix built over the
/// element couplings: every unknown with every unknown of each node that an
/// element couples with its node, and with itself (the rows of ROW_COUPLING_COUNTS,
/// a stiffness's pattern unless a contribution is exactly zero or something
/// other than the elements couples two nodes). Empty as ROW_COUPLING_COUNTS
/// is, and where two nodes share an unknown or the triangle's entries pass
/// the range of int. On `threads` threads as ROW_COUPLING_COUNTS; the same
/// for every thread count.
UpperPattern STRUCTURAL_UPPER_PATTERN(int threads = 0);

/// Releases the open store as ALL_MAT "DAL" does, but keeps its rows: the
/// next opening of a store of as many rows empties and takes each of them
/// that has the capacity its row is opened with, instead of allocating it
/// (for a matrix built right after another of the same model). The rows
/// not taken go at that opening, the others at the store's next release.
void release_keeping_rows();
/// Frees the rows release_keeping_rows kept, if any.
void drop_kept_rows();

/// Opens ("ALL") or releases ("DAL") the row store with its own row and
/// column counts. Every row i not above the column count starts with its
/// diagonal entry (i, 0.0); a row above it starts empty.
void ALL_MAT_TEMP_CRS(double ratio, int32_t rows, int32_t columns, std::string_view PHASE,
                      std::string_view matrix = {});

/// Adds `value` into entry (row, column) of the open store: a column already
/// present receives the sum, a new column is inserted in order (a zero value
/// creates a stored zero). A non-finite value stops the run naming the matrix
/// and the position.
void ASSEMBLY(int32_t row, int32_t column, double value);

/// The same insertion under the name the work-slot algebra uses.
inline void ASSEMBLY_CRS(int32_t row, int32_t column, double value) { ASSEMBLY(row, column, value); }

/// Entries for the row store that a helper thread of a matrix build holds
/// back: checked as ASSEMBLY checks them, kept per part of the rows in the
/// order they came, so that each part can later be added on a thread of its
/// own with every row receiving its entries in the same order.
struct HeldEntries {
    struct Entry {
        int32_t row = 0;
        int32_t column = 0;
        double value = 0.0;
    };
    const std::vector<int32_t>* part_of_row = nullptr; ///< part of every row of the store (index row - 1)
    std::vector<std::vector<Entry>> parts;

    /// Empties every part, keeping `parts` of them for the rows' parts `part_of_row`.
    void start(const std::vector<int32_t>& part_of_row, int32_t parts);
    /// Entries held in all the parts.
    std::size_t count() const;
};

/// While `held` is set on the calling thread, ASSEMBLY keeps the entries it
/// has checked there instead of adding them; nullptr adds them again.
void hold_entries(HeldEntries* held);

/// Adds the entries of part `part` of `held` into the open store, in the
/// order held (each already checked).
void add_held_entries(const HeldEntries& held, int32_t part);

/// The part (0 .. parts - 1) of every row of the open store: consecutive rows,
/// parts of about equal room (the rows' capacities summed).
std::vector<int32_t> row_parts(int32_t parts);

/// The builders' way of adding one nucleus entry: a non-finite entry stops
/// the run (never dropped), an entry whose square is not above 0 is skipped,
/// any other is added with ASSEMBLY.
void ASSEMBLY_NUC_ENTRY(int32_t row, int32_t column, double value);

} // namespace zuno
