#pragma once
// Heap accounting for the sparse benchmarks: the global allocation functions
// are replaced so that the bytes held now and the peak since a reset can be
// read. Include in exactly one translation unit of a benchmark executable.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace sparse_bench {

inline std::atomic<long long> g_now{0};
inline std::atomic<long long> g_peak{0};

/// Bytes held on the heap right now.
inline long long heap_now() { return g_now.load(); }
/// Largest heap size since the last reset_peak().
inline long long heap_peak() { return g_peak.load(); }
/// Starts a new peak measurement from the present size.
inline void reset_peak() { g_peak.store(g_now.load()); }

inline void* counted_alloc(std::size_t n) {
    // A 16-byte header keeps the size and the alignment of the block.
    auto* p = static_cast<unsigned char*>(std::malloc(n + 16));
    if (!p) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(p) = n;
    const long long now = g_now += static_cast<long long>(n);
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p + 16;
}

inline void counted_free(void* q) {
    if (!q) return;
    auto* p = static_cast<unsigned char*>(q) - 16;
    g_now -= static_cast<long long>(*reinterpret_cast<std::size_t*>(p));
    std::free(p);
}

/// Seconds since an arbitrary origin.
inline double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace sparse_bench

// The replaced global operators hand out blocks from malloc and return them
// to free; the compiler cannot see that the pair matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) { return sparse_bench::counted_alloc(n); }
void* operator new[](std::size_t n) { return sparse_bench::counted_alloc(n); }
void operator delete(void* p) noexcept { sparse_bench::counted_free(p); }
void operator delete[](void* p) noexcept { sparse_bench::counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { sparse_bench::counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { sparse_bench::counted_free(p); }
