// The repeated product of an eigen iteration on the threads: a symmetric
// matrix of three unknowns per node of an nx x ny x nz grid of nodes, every
// node coupled to its 26 neighbours (the pattern of a brick of H8 elements),
// stored as its upper triangle or with both triangles; milliseconds per
// product, the best of `reps`, and the bytes of matrix each reads per
// millisecond, for each thread count. Every count must give the one-thread
// bits.
//   <build>/bench/repeated_product [nx ny nz] [reps] [threads...]
// Defaults: 39 41 41 (196,677 unknowns), 20 repetitions, 1 2 4 8 threads.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "matrices/crs_matrix_operations.hpp"
#include "sparse_heap.hpp"

using namespace zuno;

namespace {

struct Rows {
    std::vector<int32_t> row_p{1}, col;
    std::vector<double> val;
};

/// The brick's matrix: entries of both triangles (upper = false) or its
/// upper triangle, columns ascending, values symmetric and of mixed size.
Rows brick(int nx, int ny, int nz, bool upper) {
    Rows m;
    const auto node = [&](int i, int j, int k) { return (k * ny + j) * nx + i; };
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                for (int d = 0; d < 3; ++d) {
                    const int row = 3 * node(i, j, k) + d;
                    for (int c = -1; c <= 1; ++c)
                        for (int b = -1; b <= 1; ++b)
                            for (int a = -1; a <= 1; ++a) {
                                if (i + a < 0 || i + a >= nx || j + b < 0 || j + b >= ny || k + c < 0 || k + c >= nz)
                                    continue;
                                for (int e = 0; e < 3; ++e) {
                                    const int column = 3 * node(i + a, j + b, k + c) + e;
                                    if (upper && column < row) continue;
                                    const int lo = std::min(row, column), hi = std::max(row, column);
                                    m.col.push_back(column + 1);
                                    m.val.push_back(lo == hi ? 8.0 : 1.0 / (1.0 + (lo * 7 + hi * 3) % 29));
                                }
                            }
                    m.row_p.push_back(static_cast<int32_t>(m.col.size()) + 1);
                }
    return m;
}

} // namespace

int main(int argc, char** argv) {
    int nx = 39, ny = 41, nz = 41, reps = 20;
    int at = 1;
    if (argc >= 4) {
        nx = std::atoi(argv[1]);
        ny = std::atoi(argv[2]);
        nz = std::atoi(argv[3]);
        at = 4;
    }
    if (argc > at) reps = std::max(1, std::atoi(argv[at++]));
    std::vector<int> counts;
    for (; at < argc; ++at) counts.push_back(std::max(1, std::atoi(argv[at])));
    if (counts.empty()) counts = {1, 2, 4, 8};
    const int32_t n = 3 * nx * ny * nz;
    std::vector<double> x(static_cast<std::size_t>(n)), want(x.size()), y(x.size());
    for (int32_t i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = 1.0 + (i % 17) * 0.125 - (i % 5) * 0.3;
    int status = 0;
    for (const bool upper : {true, false}) {
        const Rows m = brick(nx, ny, nz, upper);
        const double bytes = 12.0 * static_cast<double>(m.val.size()) + 4.0 * n;
        std::printf("%s, %d unknowns, %zu entries (%.1f MB)\n", upper ? "upper triangle" : "both triangles", n,
                    m.val.size(), bytes * 1e-6);
        for (const int threads : counts) {
            const double t0 = sparse_bench::seconds();
            const RepeatedProduct product(n, m.row_p, m.col, m.val, upper, threads);
            const double made = sparse_bench::seconds() - t0;
            double best = 1e30;
            for (int r = 0; r < reps; ++r) {
                const double t1 = sparse_bench::seconds();
                product(x.data(), y.data());
                best = std::min(best, sparse_bench::seconds() - t1);
            }
            if (threads == counts.front()) want = y;
            const bool same = std::memcmp(want.data(), y.data(), y.size() * sizeof(double)) == 0;
            if (!same) status = 1;
            std::printf("  %2d threads: %8.3f ms a product, %6.1f GB/s, set up %7.3f ms%s\n", threads, best * 1e3,
                        bytes / best * 1e-9, made * 1e3, same ? "" : "  (NOT THE BITS OF THE FIRST COUNT)");
        }
    }
    return status;
}
