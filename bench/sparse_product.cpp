// Work-slot product of two banded matrices of 50,000 unknowns: time and the
// heap the product takes on top of its operands, against the size of the
// result (12 bytes per stored entry plus the row starts). Also the whole
// rotating-damping chain K*D + D*K written back into D_ROT.
//   <build>/bench/sparse_product [N] [half-bandwidth]
#include <cstdio>
#include <cstdlib>

#include "matrices/crs_matrix_operations.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "sparse_heap.hpp"
#include "support/units.hpp"

#include <sstream>

using namespace zuno;

namespace {

/// Fills the empty slot k with a symmetric banded matrix of order n.
void banded_slot(int32_t k, int32_t n, int32_t hb, double shift) {
    auto& w = MOD_MATRICES::O_MTR(k);
    long long nz = 0;
    for (int32_t i = 1; i <= n; ++i) nz += std::min(n, i + hb) - std::max(1, i - hb) + 1;
    w.NR = w.NC = n;
    w.NZ = static_cast<int32_t>(nz);
    w.VO.allocate(w.NZ);
    w.CO.allocate(w.NZ);
    w.RO.allocate(n + 1);
    int32_t p = 1;
    w.RO(1) = 1;
    for (int32_t i = 1; i <= n; ++i) {
        for (int32_t j = std::max(1, i - hb); j <= std::min(n, i + hb); ++j) {
            w.CO(p) = j;
            w.VO(p) = i == j ? 4.0 + shift : -1.0 / (1.0 + std::abs(i - j)) + 1e-3 * ((i + j) % 7);
            ++p;
        }
        w.RO(i + 1) = p;
    }
}

} // namespace

int main(int argc, char** argv) {
    const int32_t n = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int32_t hb = argc > 2 ? std::atoi(argv[2]) : 10;
    MOD_DATA::N_DOF = n;

    ALLOCATE_O_MTR(5);
    banded_slot(1, n, hb, 0.0);
    banded_slot(2, n, hb, 1.0);
    const long long nz_a = MOD_MATRICES::O_MTR(1).NZ;

    const long long before = sparse_bench::heap_now();
    sparse_bench::reset_peak();
    const double t0 = sparse_bench::seconds();
    MATMUL_CRS(1, 2, 3);
    const double t1 = sparse_bench::seconds();
    const long long peak_extra = sparse_bench::heap_peak() - before;
    const long long kept = sparse_bench::heap_now() - before;
    const long long nz_c = MOD_MATRICES::O_MTR(3).NZ;
    const long long result_bytes = 12 * nz_c + 4LL * (n + 1);

    std::printf("product of two banded matrices: N = %d, half-bandwidth %d\n", n, hb);
    std::printf("  operand entries            : %lld each\n", nz_a);
    std::printf("  result entries             : %lld\n", nz_c);
    std::printf("  time                       : %.3f s\n", t1 - t0);
    std::printf("  result size (12 B/entry)   : %.2f MB\n", result_bytes / 1e6);
    std::printf("  heap kept by the result    : %.2f MB\n", kept / 1e6);
    std::printf("  peak heap of the product   : %.2f MB  (%.2f x the result)\n", peak_extra / 1e6,
                static_cast<double>(peak_extra) / static_cast<double>(result_bytes));
    std::printf("  a dense-column row store   : %.2f MB (N x N x 12 B, not used)\n", 12.0 * n * n / 1e6);

    // The rotating-damping chain: K*D, D*K, their sum.
    sparse_bench::reset_peak();
    const long long before_chain = sparse_bench::heap_now();
    const double t2 = sparse_bench::seconds();
    MATMUL_CRS(2, 1, 4);
    SUM_MAT_CRS(3, 4, 5);
    const double t3 = sparse_bench::seconds();
    std::printf("  D*K and the sum K*D + D*K  : %.3f s, peak heap %.2f MB, sum entries %d\n", t3 - t2,
                (sparse_bench::heap_peak() - before_chain) / 1e6, MOD_MATRICES::O_MTR(5).NZ);
    {
        std::ostringstream quiet;
        console::redirect(&quiet);
        TRANSFER_MTR_INV("D_ROT", 5);
        console::redirect(nullptr);
    }
    DEALLOCATE_O_MTR();
    std::printf("  D_ROT written back         : NZ %d, NR %d\n", MOD_MATRICES::D_ROT.NZ, MOD_MATRICES::D_ROT.NR);
    MOD_MATRICES::reset();
    return 0;
}
