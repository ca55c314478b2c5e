#include "platform/eigen_products.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "support/thread_team.hpp"

namespace {

using Gemv = void (*)(const char*, const int*, const int*, const double*, const double*, const int*, const double*,
                      const int*, const double*, double*, const int*, std::size_t);

/// The BLAS's own dgemv, behind the one this program defines.
Gemv blas_gemv() {
    static const Gemv gemv = [] {
        auto* f = reinterpret_cast<Gemv>(dlsym(RTLD_NEXT, "dgemv_"));
        if (f == nullptr) {
            std::fputs(" ERROR: THE BLAS ROUTINE dgemv IS NOT FOUND IN THE LOADED LIBRARIES\n", stderr);
            std::abort();
        }
        return f;
    }();
    return gemv;
}

void whole_gemv(char trans, int m, int n, double alpha, const double* a, int lda, const double* x, int incx,
                double beta, double* y, int incy) {
    blas_gemv()(&trans, &m, &n, &alpha, a, &lda, x, &incx, &beta, y, &incy, 1);
}

/// The threads of the eigen library's products on this thread: set while
/// dnaupd or dneupd runs on it, 0 elsewhere (every other caller of dgemv,
/// the team's threads included, gets the BLAS as it is).
thread_local int g_library_threads = 0;

std::atomic<long long> g_split_count{0};

constexpr int kColumnGroup = 4;           // a transposed product's columns go in fours
constexpr int kRowBlock = 4096;           // a plain product's rows in blocks of this many
constexpr double kSplitEntries = 1 << 20; // below this many entries of A, one call
constexpr int kMostPieces = 64;

} // namespace

namespace zuno::platform::arpack {

EigenProductThreads::EigenProductThreads(int threads) : kept_(g_library_threads) { g_library_threads = threads; }

EigenProductThreads::~EigenProductThreads() { g_library_threads = kept_; }

namespace {

/// The pieces of a product: [first(k), first(k + 1)) of the columns
/// (transposed) or rows (plain), each a whole number of groups but the last.
struct Pieces {
    int count = 1, step = 0, total = 0;
    int first(int k) const { return std::min(total, k * step); }
};

Pieces pieces_of(int threads, bool transposed, int m, int n) {
    Pieces p;
    const int unit = transposed ? kColumnGroup : kRowBlock;
    p.total = transposed ? n : m;
    const int groups = (p.total + unit - 1) / unit;
    p.count = std::max(1, std::min({threads, groups, kMostPieces}));
    p.step = ((groups + p.count - 1) / p.count) * unit;
    p.count = (p.total + p.step - 1) / p.step;
    return p;
}

void cut_gemv(int threads, bool transposed, char trans, int m, int n, double alpha, const double* a, int lda,
              const double* x, double beta, double* y) {
    const Pieces p = pieces_of(threads, transposed, m, n);
    auto piece = [&](int k) {
        const int begin = p.first(k), end = p.first(k + 1);
        if (transposed)
            whole_gemv(trans, m, end - begin, alpha, a + static_cast<std::ptrdiff_t>(begin) * lda, lda, x, 1, beta,
                       y + begin, 1);
        else whole_gemv(trans, end - begin, n, alpha, a + begin, lda, x, 1, beta, y + begin, 1);
    };
    // The team's kept threads take the pieces in turn; where it could start
    // none of them, this thread makes them all.
    std::atomic<int> next{0};
    auto work = [&](int) {
        for (int k; (k = next.fetch_add(1, std::memory_order_relaxed)) < p.count;) piece(k);
    };
    try {
        team::run_together(std::min(threads, p.count), work);
    } catch (...) {
        work(0);
        return;
    }
    g_split_count.fetch_add(1, std::memory_order_relaxed);
}

/// A probe product, the same entries cut or whole, for both kinds: a matrix
/// of several row blocks and column groups with tails of each.
bool probe_keeps_bits() {
    const int m = 3 * kRowBlock + 5, n = 4 * kColumnGroup + 3, lda = m + 1;
    std::vector<double> a(static_cast<std::size_t>(lda) * n), x(m), y0(m), y1, y2;
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    auto next = [&s] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(static_cast<std::int64_t>(s >> 11) - (std::int64_t{1} << 52)) * 0x1p-52;
    };
    for (double& v : a) v = next();
    for (double& v : x) v = next();
    for (double& v : y0) v = next();
    for (const bool transposed : {true, false}) {
        const char trans = transposed ? 'T' : 'N';
        for (const double beta : {0.0, 1.0}) {
            y1 = y0;
            y2 = y0;
            whole_gemv(trans, m, n, -1.0, a.data(), lda, x.data(), 1, beta, y1.data(), 1);
            cut_gemv(3, transposed, trans, m, n, -1.0, a.data(), lda, x.data(), beta, y2.data());
            if (std::memcmp(y1.data(), y2.data(), y1.size() * sizeof(double)) != 0) return false;
        }
    }
    return true;
}

} // namespace

bool gemv_split_keeps_bits() {
    static const bool keeps = [] {
        try {
            return probe_keeps_bits();
        } catch (const std::exception&) {
            return false;
        }
    }();
    return keeps;
}

long long split_gemv_count() { return g_split_count.load(std::memory_order_relaxed); }

void split_gemv(int threads, char trans, int m, int n, double alpha, const double* a, int lda, const double* x,
                double beta, double* y) {
    const bool transposed = trans == 'T' || trans == 't' || trans == 'C' || trans == 'c';
    const int unit = transposed ? kColumnGroup : kRowBlock;
    const bool cut = threads > 1 && m > 0 && n > 0 && (transposed ? n : m) >= 2 * unit &&
                     static_cast<double>(m) * static_cast<double>(n) >= kSplitEntries;
    if (cut && gemv_split_keeps_bits()) cut_gemv(threads, transposed, trans, m, n, alpha, a, lda, x, beta, y);
    else whole_gemv(trans, m, n, alpha, a, lda, x, 1, beta, y, 1);
}

} // namespace zuno::platform::arpack

// The dgemv of this process: the eigen library's calls (inside dnaupd and
// dneupd, on the thread that called them) are split on the run's threads;
// every other call goes to the BLAS as it came.
extern "C" void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
                       const int* lda, const double* x, const int* incx, const double* beta, double* y,
                       const int* incy) {
    const int threads = g_library_threads;
    if (threads > 1 && *incx == 1 && *incy == 1 && *lda >= std::max(1, *m)) {
        zuno::platform::arpack::split_gemv(threads, *trans, *m, *n, *alpha, a, *lda, x, *beta, y);
        return;
    }
    blas_gemv()(trans, m, n, alpha, a, lda, x, incx, beta, y, incy, 1);
}
