#pragma once
// Patterns of sparse matrices in compressed rows, as the direct solvers take
// them: the entries of row r are the positions ia(r) .. ia(r+1)-1 of ja
// (column numbers, ascending within a row), indices counted from a base (1
// or 0). Their check, their comparison with a pattern held, and the upper
// triangle of a whole symmetric pattern.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuno::platform {

/// True when (ia, ja), counted from `base`, is a pattern in compressed rows
/// of order n: row starts beginning at the base and never decreasing, each
/// row's columns ascending without repetition and none beyond n; with
/// `upper`, no column left of its row's diagonal either (an upper triangle).
bool is_row_pattern(int n, const int* ia, const int* ja, int base, bool upper);

/// True when (ia, ja), counted from `base`, is an upper triangle in
/// compressed rows of order n: row starts beginning at the base and never
/// decreasing, each row's columns ascending from its own row on, none beyond n.
inline bool is_upper_triangle_pattern(int n, const int* ia, const int* ja, int base) {
    return is_row_pattern(n, ia, ja, base, true);
}

/// True when (n, ia, ja), counted from `base`, is exactly the pattern held
/// as the row starts `starts` (n + 1) and the columns `cols`, counted from
/// `held_base`.
template <class Index>
bool same_pattern(int n, const int* ia, const int* ja, int base, const std::vector<Index>& starts,
                  const std::vector<Index>& cols, int held_base = 0) {
    if (n < 0 || ia == nullptr || ja == nullptr || starts.size() != static_cast<std::size_t>(n) + 1) return false;
    for (int r = 0; r <= n; ++r)
        if (ia[r] - base + held_base != starts[static_cast<std::size_t>(r)]) return false;
    for (std::size_t k = 0; k < cols.size(); ++k)
        if (ja[k] - base + held_base != cols[k]) return false;
    return true;
}

/// True when the upper triangle of (n, ia, ja), counted from `base` (each
/// row's tail from its first column not left of the diagonal: a whole
/// symmetric pattern or its upper triangle), is exactly the triangle held as
/// the row starts `starts` (n + 1) and the columns `cols`, both from 0.
bool same_upper_pattern(int n, const int* ia, const int* ja, int base, const std::vector<int>& starts,
                        const std::vector<int>& cols);

/// The whole symmetric pattern by rows of the upper triangle (cp: n + 1 row
/// starts, ci: columns ascending from each row's diagonal, both from 0):
/// the triangle and its transpose. Row r's columns, ascending, go to
/// fi[fp[r]] .. fi[fp[r + 1] - 1], with fp (n + 1 row starts) from
/// `first`: 0 for an array of its own, more to place the rows further on in
/// a longer one. Counted in 64 bits: the whole pattern of a triangle that
/// int row starts hold can have twice 2^31 entries.
void whole_pattern_rows(int n, const std::vector<int>& cp, const std::vector<int>& ci, std::int64_t first,
                        std::vector<std::int64_t>& fp, int* fi);
/// The upper triangle of a pattern whose columns ascend within each row is
/// each row's tail from the diagonal: for every row r of (n, ia, ja), counted
/// from `base`, the position in ja (from 0) of its first column not left of
/// the diagonal.
std::vector<int> diagonal_positions(int n, const int* ia, const int* ja, int base);

/// The row starts (n + 1, counted from `out_base`) of the rows' tails from
/// the diagonal positions `first` (diagonal_positions of the same pattern).
std::vector<int> tail_row_starts(int n, const int* ia, int base, const std::vector<int>& first, int out_base);

/// Entries of the rows' tails from the diagonal positions `first`: of `v`
/// (the columns ja or the values, one per entry of the pattern), row after
/// row into `out`, which takes the triangle's entries (the last of
/// tail_row_starts less its first).
template <class T>
void gather_tails(int n, const int* ia, int base, const std::vector<int>& first, const T* v, T* out) {
    std::size_t q = 0;
    for (int r = 0; r < n; ++r)
        for (int k = first[static_cast<std::size_t>(r)]; k < ia[r + 1] - base; ++k) out[q++] = v[k];
}

} // namespace zuno::platform
