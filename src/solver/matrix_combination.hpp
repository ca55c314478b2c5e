#pragma once
// A total matrix that a solver forms again and again as a weighted sum of
// named matrices (the dynamic matrix of a frequency sweep, the effective
// matrix of a time step whose speed changes): the union pattern of the terms
// is built once into the named total, and every term keeps the place of each
// of its entries in that pattern, so that new weights refill the values with
// no new sum, copy or symbolic analysis.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "mod/mod_matrices.hpp"

namespace zuno::solver {

/// The pattern of one matrix of order n: 1-based compressed rows, columns
/// ascending within each row; an empty row_p stands for the zero matrix.
struct PatternRows {
    std::span<const int32_t> row_p, col;
};

/// The union pattern of matrices of order n (1-based compressed rows, columns
/// ascending, every diagonal entry included), with the 0-based place in it of
/// each stored entry of each of the first `placed` matrices (an empty list
/// for a zero matrix). A union beyond 2^31 entries stops, naming `routine`
/// and `name`.
struct UnionPattern {
    std::vector<int32_t> row_p, col;
    std::vector<std::vector<int32_t>> place;
    UnionPattern(std::string_view routine, std::string_view name, int32_t n, const std::vector<PatternRows>& matrices,
                 std::size_t placed);
};

class MatrixCombination {
public:
    /// Writes into `total` the union pattern of `terms` and `pattern_only`
    /// (with every diagonal entry, order N_DOF, values zero) and records the
    /// places of the entries of `terms`. A matrix never built counts as the
    /// zero matrix; a built one must be of order N_DOF (`routine` names the
    /// caller in the stop otherwise). The terms must keep their patterns and
    /// stay alive while the combination is used.
    MatrixCombination(std::string_view routine, MOD_MATRICES::CRS_MATRIX& total,
                      std::vector<const MOD_MATRICES::CRS_MATRIX*> terms,
                      std::vector<const MOD_MATRICES::CRS_MATRIX*> pattern_only = {});

    /// values := sum over the terms k of factors[k] * term k on the total's
    /// pattern, terms added in their order, entry by entry; a term whose
    /// factor is 0 is left out (it adds nothing, not even a signed zero).
    void combine(std::span<const double> factors, std::span<double> values) const;

    /// Number of stored entries of the pattern.
    int32_t nz() const { return nz_; }

private:
    std::vector<const MOD_MATRICES::CRS_MATRIX*> terms_;
    /// Per term, the 0-based place in the total's values of each of its entries.
    std::vector<std::vector<int32_t>> place_;
    int32_t nz_ = 0;
};

} // namespace zuno::solver
