// Insertion into the row store with rows of a few hundred entries: time per
// ASSEMBLY call for ascending, random and descending arrival of the columns
// (each position added several times, as overlapping elements do), and the
// store's heap against the entries it holds. "random" scatters the calls over
// the whole store (cache misses dominate); "row-local" fills one row at a
// time with its columns in random order (the bisection and the shifts).
//   <build>/bench/sparse_assembly [rows] [entries-per-row] [repeats]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <vector>

#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "sparse_heap.hpp"
#include "support/units.hpp"

using namespace zuno;

namespace {

struct Add {
    int32_t row;
    int32_t col;
};

void run(const char* order, std::vector<Add> adds, double ratio) {
    const int32_t n = MOD_DATA::N_DOF;
    if (order[0] == 'a') std::sort(adds.begin(), adds.end(), [](Add x, Add y) { return x.col < y.col; });
    else if (order[0] == 'd') std::sort(adds.begin(), adds.end(), [](Add x, Add y) { return x.col > y.col; });
    else if (order[0] == 'r' && order[1] == 'o') // row by row, columns in random order
        std::stable_sort(adds.begin(), adds.end(), [](Add x, Add y) { return x.row < y.row; });
    const long long before = sparse_bench::heap_now();
    sparse_bench::reset_peak();
    const double t0 = sparse_bench::seconds();
    ALL_MAT(ratio, "ALL", "BENCH");
    for (const Add& a : adds) ASSEMBLY(a.row, a.col, 1.0);
    const double t1 = sparse_bench::seconds();
    long long entries = 0;
    for (int32_t i = 1; i <= n; ++i) entries += MOD_MATRICES::store_row(i).NZ_ROW;
    const long long store = sparse_bench::heap_peak() - before;
    {
        std::ostringstream quiet;
        console::redirect(&quiet);
        ROW_STORE_TO_CRS(MOD_MATRICES::K_MAT, "    --> K_NZ:");
        console::redirect(nullptr);
    }
    ALL_MAT(ratio, "DAL");
    MOD_MATRICES::K_MAT.release();
    std::printf("  %-11s ratio %-7g: %6.1f ns per call, %lld entries, store peak %.1f MB (%.2f x 12 B/entry)\n", order,
                ratio, 1e9 * (t1 - t0) / static_cast<double>(adds.size()), entries, store / 1e6,
                static_cast<double>(store) / (12.0 * static_cast<double>(entries)));
}

} // namespace

int main(int argc, char** argv) {
    const int32_t n = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int32_t per_row = argc > 2 ? std::atoi(argv[2]) : 400;
    const int32_t repeats = argc > 3 ? std::atoi(argv[3]) : 3;
    MOD_DATA::N_DOF = n;

    // Row i receives the columns of a band of per_row unknowns around it.
    std::vector<Add> adds;
    adds.reserve(static_cast<std::size_t>(n) * per_row * repeats);
    for (int32_t r = 0; r < repeats; ++r)
        for (int32_t i = 1; i <= n; ++i) {
            const int32_t first = std::clamp(i - per_row / 2, 1, std::max(1, n - per_row + 1));
            for (int32_t k = 0; k < per_row && first + k <= n; ++k) adds.push_back({i, first + k});
        }
    std::mt19937 g(1);
    std::shuffle(adds.begin(), adds.end(), g);
    std::printf("row store: %d rows, %d entries per row, each added %d times (%zu calls)\n", n, per_row, repeats,
                adds.size());
    for (double ratio : {0.03, 0.0003}) {
        run("ascending", adds, ratio);
        run("random", adds, ratio);
        run("row-local", adds, ratio);
        run("descending", adds, ratio);
    }
    return 0;
}
