#pragma once
// The conversion of the row store (mod/row_store.hpp) into a named
// compressed-row matrix with the two statistics lines, and the index helpers
// that place the entries of a 3x3 nucleus at their global rows and columns.
#include <cstdint>
#include <span>
#include <string_view>

#include "mod/mod_matrices.hpp"
#include "mod/row_store.hpp"
#include "support/array.hpp"

namespace zuno {

/// Converts the open row store into the named matrix `target` (exact-size
/// arrays, rows copied in order, NR = NC = N_DOF) and prints the two
/// statistics lines, the second opening with `label` (e.g. "    --> K_NZ:");
/// an empty label prints none.
/// With `release_first` the target's arrays are released before; otherwise
/// a target still holding arrays stops the run. The store is left unchanged.
void ROW_STORE_TO_CRS(MOD_MATRICES::CRS_MATRIX& target, std::string_view label, bool release_first = false);

/// The two statistics lines of a converted matrix: "    --> DOF :" with N_DOF,
/// then `label` with the stored-entry count and the fill percentage.
void MATRIX_STATISTICS(std::string_view label, int32_t n_dof, int32_t nz);
/// The texts of those two lines (without line ends).
std::string statistics_dof_line(int32_t n_dof);
std::string statistics_nz_line(std::string_view label, int32_t n_dof, int32_t nz);

/// Number of expansion terms of element node `node` of element IE on its
/// section element ISE: the term count of a Taylor node, the node count of
/// the section element for a Lagrange node; other kinds leave `count` as it is.
void MAX_EXP_INDEX(int32_t IE, int32_t node, int32_t ISE, int32_t& count);

/// Term number (block) of local term `local`: the local index itself for a
/// Taylor node, the section-node number of local node `local` of section
/// element ISE for a Lagrange node; other kinds leave `term` as it is.
void TS_INDEX(int32_t IE, int32_t node, int32_t ISE, int32_t local, int32_t& term);

/// Positions in the block's unknown layout of the n wanted DOF codes
/// VECT(1..n), written to I_VECT(1..n). A Taylor node reads the layout of its
/// first section node and sets term to 1; a Lagrange node reads that of
/// section node `term`. A wanted code that the layout lacks stops the run.
void NUC_POSITION(int32_t IE, int32_t node, int32_t& term, int32_t n, std::span<const int32_t> VECT,
                  std::span<int32_t> I_VECT);
/// The same with 1-based checked arrays.
void NUC_POSITION(int32_t IE, int32_t node, int32_t& term, int32_t n, const Array1<int32_t>& VECT,
                  Array1<int32_t>& I_VECT);

/// Largest local DOF-set code of element node `node`: over the term blocks of
/// a Taylor node, over the section-node kinds of a Lagrange node (the
/// smallest 32-bit integer for an empty list); other kinds leave `result`.
void SELECT_LOC_DOF_SET(int32_t IE, int32_t node, int32_t& result);

} // namespace zuno
