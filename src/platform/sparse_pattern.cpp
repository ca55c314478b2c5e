/*
 * Checks, compares and reshapes compressed-row patterns, relying on columns that ascend within
 * each row. An upper triangle is read as each row's tail from the diagonal, so a whole symmetric
 * pattern and its triangle are handled alike. Only is_row_pattern tests the order; the other
 * functions take it as given.
 */
#include "platform/sparse_pattern.hpp"

namespace zuno::platform {

bool is_row_pattern(int n, const int* ia, const int* ja, int base, bool upper) {
    if (n < 1 || ia == nullptr || ja == nullptr || (base != 0 && base != 1) || ia[0] != base) return false;
    for (int r = 0; r < n; ++r) {
        if (ia[r + 1] < ia[r]) return false;
        // Seeding with the column before the first one allowed lets one test refuse early,
        // repeated and descending columns: in row 2 of an upper triangle it starts at 1, so column
        // 1 fails and column 2 passes.
        int previous = upper ? r - 1 : -1;
        for (int k = ia[r] - base; k < ia[r + 1] - base; ++k) {
            const int c = ja[k] - base;
            if (c <= previous || c >= n) return false;
            previous = c;
        }
    }
    return true;
}

std::vector<int> diagonal_positions(int n, const int* ia, const int* ja, int base) {
    std::vector<int> first(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int r = 0; r < n; ++r) {
        int k = ia[r] - base;
        while (k < ia[r + 1] - base && ja[k] - base < r) ++k;
        // A row with nothing from the diagonal on gets its end position, hence an empty tail.
        first[static_cast<std::size_t>(r)] = k;
    }
    return first;
}

bool same_upper_pattern(int n, const int* ia, const int* ja, int base, const std::vector<int>& starts,
                        const std::vector<int>& cols) {
    if (n < 0 || ia == nullptr || ja == nullptr || starts.size() != static_cast<std::size_t>(n) + 1 ||
        starts[0] != 0 || cols.size() != static_cast<std::size_t>(starts.back()))
        return false;
    for (int r = 0; r < n; ++r) {
        int k = ia[r] - base;
        const int end = ia[r + 1] - base;
        while (k < end && ja[k] - base < r) ++k;
        const int at = starts[static_cast<std::size_t>(r)];
        // Equal tail lengths keep q within this row's held columns below.
        if (end - k != starts[static_cast<std::size_t>(r) + 1] - at) return false;
        for (int q = at; k < end; ++k, ++q)
            if (ja[k] - base != cols[static_cast<std::size_t>(q)]) return false;
    }
    return true;
}

void whole_pattern_rows(int n, const std::vector<int>& cp, const std::vector<int>& ci, std::int64_t first,
                        std::vector<std::int64_t>& fp, int* fi) {
    const std::size_t un = n > 0 ? static_cast<std::size_t>(n) : 0;
    fp.assign(un + 1, 0);
    fp[0] = first;
    for (std::size_t j = 0; j < un; ++j)
        for (int k = cp[j]; k < cp[j + 1]; ++k) {
            const auto i = static_cast<std::size_t>(ci[static_cast<std::size_t>(k)]);
            ++fp[i + 1];
            // An off-diagonal entry counts in both its rows, a diagonal one once.
            if (i != j) ++fp[j + 1];
        }
    // Counts stand one place up, so the running sum makes them row starts offset by `first`: upper
    // rows {0, 1} and {1} count 2 and 2, giving fp = 0, 2, 4 and fi = 0, 1, 0, 1.
    for (std::size_t r = 0; r < un; ++r) fp[r + 1] += fp[r];
    // The write positions advance in a copy, since fp must remain the row starts.
    std::vector<std::int64_t> next(fp.begin(), fp.end() - 1);
    // Rows fill in ascending column order: column j's entries below the
    // diagonal go to rows i > j while j ascends, then row j's own.
    for (std::size_t j = 0; j < un; ++j)
        for (int k = cp[j]; k < cp[j + 1]; ++k) {
            const auto i = static_cast<std::size_t>(ci[static_cast<std::size_t>(k)]);
            fi[next[i]++] = static_cast<int>(j);
            if (i != j) fi[next[j]++] = static_cast<int>(i);
        }
}

std::vector<int> tail_row_starts(int n, const int* ia, int base, const std::vector<int>& first, int out_base) {
    std::vector<int> starts(static_cast<std::size_t>(n > 0 ? n : 0) + 1, out_base);
    for (int r = 0; r < n; ++r) {
        const auto u = static_cast<std::size_t>(r);
        // A tail from position 3 in a row ending before 5 adds 2.
        starts[u + 1] = starts[u] + (ia[r + 1] - base - first[u]);
    }
    return starts;
}

} // namespace zuno::platform
