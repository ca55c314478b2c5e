#pragma once
// The arithmetic of the ties' part of a stiffness (MOD_MATRICES::TIE_PART,
// the matrix C' W C held as the rows of C and their weights): its product
// with a vector, its diagonal, its columns, its penalty into the row store,
// and the boundary conditions' decoupling of the constrained unknowns from
// it. Every routine but the penalty reads or writes O(entries of C).
#include <cstdint>
#include <utility>
#include <vector>

#include "mod/mod_matrices.hpp"

namespace zuno {

/// y += scale C' W C x (x and y: N values from unknown 1, 0-based arrays).
void add_tie_product(const MOD_MATRICES::TIE_PART& t, double scale, const double* x, double* y);

/// y += |scale| |C|' |W| |C| x: the bound of the rounding of the ties'
/// product with a vector of moduli x.
void add_tie_bound_product(const MOD_MATRICES::TIE_PART& t, double scale, const double* x, double* y);

/// The diagonal of C' W C over n unknowns (entry k - 1 for unknown k).
std::vector<double> tie_diagonal(const MOD_MATRICES::TIE_PART& t, int32_t n);

/// The columns of C: for unknown k (index k - 1 of start, n + 1 entries),
/// the rows (from 0) of C that hold it and the coefficients there,
/// row[start[k - 1]] .. row[start[k] - 1], rows ascending.
struct TieColumns {
    std::vector<int32_t> start, row;
    std::vector<double> val;
};
/// The columns of C over n unknowns.
TieColumns tie_columns(const MOD_MATRICES::TIE_PART& t, int32_t n);

/// Adds C' W C into the open row store: the ties' penalty, as the stiffness
/// holds it where the ties are in its entries.
void add_tie_penalty(const MOD_MATRICES::TIE_PART& t);

/// The boundary conditions' decoupling of the unknowns `held` flags (index
/// k - 1 for unknown k), as the penalty pass decouples the rows and columns
/// of a matrix: the coefficients of C at them become 0 (the rows keep the
/// positions, which the factorisation's groups rely on), and their share of
/// the diagonal of C' W C is returned (entry k - 1; 0 elsewhere), for the
/// caller to keep on the matrix's own diagonal before the penalty scales it.
std::vector<double> decouple_tie_columns(MOD_MATRICES::TIE_PART& t, const std::vector<char>& held);

} // namespace zuno
