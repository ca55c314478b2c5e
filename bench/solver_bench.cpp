// Timed runs of the solvers on a synthetic stiffness of solid type: a block
// of nx x ny x nz nodes, three unknowns per node, every node coupled to its 26
// neighbours (the pattern of trilinear hexahedra), values symmetric and
// diagonally dominant; the mass is lumped. Prints wall time and peak memory of
// one static solve and of a 10-mode eigen solve.
//   solver_bench [nx ny nz]   (default 41 41 40: 201,720 unknowns)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "mod/mod_management.hpp"
#include "solver/solvers.hpp"
#include "support/units.hpp"

namespace {

// The steady clock does not jump with changes of the system time; its origin is arbitrary, so only
// differences of two readings mean anything.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Linux gives ru_maxrss in kilobytes. It is the high-water mark of the whole process, matrix build
// included, so the value printed after the eigen solve cannot be lower than the one after the
// static solve.
double peak_mb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    int nx = 41, ny = 41, nz = 40;
    if (argc == 4) {
        nx = std::atoi(argv[1]);
        ny = std::atoi(argv[2]);
        nz = std::atoi(argv[3]);
    }
    const int nodes = nx * ny * nz;
    const int n = 3 * nodes;
    auto id = [&](int i, int j, int k) { return (k * ny + j) * nx + i; };
    std::vector<int32_t> row_p{1}, col;
    std::vector<double> val;
    // A row has at most 27 nodes x 3 unknowns = 81 entries; reserving that bound avoids regrowth,
    // and rows at the faces of the block use less.
    col.reserve(static_cast<std::size_t>(n) * 81);
    val.reserve(static_cast<std::size_t>(n) * 81);
    const double t0 = now();
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                for (int c = 0; c < 3; ++c) {
                    const int row = 3 * id(i, j, k) + c;
                    // Running dk, dj, di and then d upwards yields the columns of each row in
                    // ascending order.
                    for (int dk = -1; dk <= 1; ++dk)
                        for (int dj = -1; dj <= 1; ++dj)
                            for (int di = -1; di <= 1; ++di) {
                                const int a = i + di, b = j + dj, e = k + dk;
                                if (a < 0 || b < 0 || e < 0 || a >= nx || b >= ny || e >= nz) continue;
                                for (int d = 0; d < 3; ++d) {
                                    const int cc = 3 * id(a, b, e) + d;
                                    double v;
                                    if (cc == row) {
                                        // The diagonal of 80 outweighs the rest of its row: at
                                        // most 26 entries of size 1 and 54 of size 0.25, together
                                        // 39.5.
                                        v = 80.0 + (k == 0 ? 1e11 : 0.0); // clamped face: penalty
                                    } else if (k == 0 || e == 0) {
                                        // Couplings to the clamped face are stored as explicit
                                        // zeros in both triangles, so the pattern stays that of
                                        // the full grid and the values stay symmetric.
                                        v = 0.0;
                                    } else {
                                        v = (c == d ? -1.0 : 0.25 * ((c + d) % 2 ? 1.0 : -1.0));
                                    }
                                    col.push_back(cc + 1);
                                    val.push_back(v);
                                }
                            }
                    // Row starts count from 1; the last one is the number of entries plus 1.
                    row_p.push_back(static_cast<int32_t>(col.size()) + 1);
                }
    std::vector<int32_t> m_row_p(static_cast<std::size_t>(n) + 1), m_col(static_cast<std::size_t>(n));
    std::vector<double> m_val(static_cast<std::size_t>(n), 1.0);
    // The lumped mass is the identity: one entry per row, so row r + 1 starts at entry r + 1.
    for (int r = 0; r <= n; ++r) m_row_p[r] = r + 1;
    for (int r = 0; r < n; ++r) m_col[r] = r + 1;
    const double t1 = now();
    std::printf("unknowns %d, stored entries %zu, pattern build %.2f s\n", n, col.size(), t1 - t0);

    std::vector<double> b(static_cast<std::size_t>(n), 1.0), x(static_cast<std::size_t>(n), 0.0);
    const int32_t nz_k = static_cast<int32_t>(col.size());
    zuno::LIN_SOL_REAL_PARDISO("NS", n, nz_k, row_p, col, val, b, x);
    const double t2 = now();
    std::printf("static solve (analysis, factorisation, solution): %.2f s, peak memory %.0f MB\n", t2 - t1, peak_mb());

    std::filesystem::create_directories("WORK");
    const int nev = 10;
    std::vector<double> f(nev), s(nev), v(static_cast<std::size_t>(n) * nev), aux(v.size());
    // Here the columns come before the row starts, the reverse of the static call. Both are
    // vectors of the same type, so the compiler would not notice a swap.
    const int32_t got =
        zuno::EIG_SOL_REAL_ARP("NS", n, nev, nz_k, col, row_p, val, n, m_col, m_row_p, m_val, f, s, v, aux);
    const double t3 = now();
    std::printf("eigen solve, %d of %d modes: %.2f s, peak memory %.0f MB\n", got, nev, t3 - t2, peak_mb());
    zuno::units::close_all();
    return 0;
}
