// The BLAS's threads and buffers against the address space: whether the
// address-space limit holds a pool's buffers, the stop where it leaves no
// room for a factorisation's, their reservation, and the BLAS's count.
#include "platform/blas_pool.hpp"

#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/thread_setup.hpp"
#include "platform/thread_variables.hpp"
#include "support/memory.hpp"
#include "support/stop.hpp"
#include "support/system_files.hpp"

namespace zuno::platform {

bool blas_pool_fits(int pool) {
    struct rlimit as {};
    if (getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return true;
    char status[8192];
    double in_use = 0.0;
    if (read_file_into("/proc/self/status", status, sizeof status) > 0) {
        if (const char* at = std::strstr(status, "VmSize:")) in_use = 1024.0 * std::strtod(at + 7, nullptr);
    }
    return static_cast<double>(pool) * kBlasThreadBytes + kBlasBaseBytes + in_use <= static_cast<double>(as.rlim_cur);
}

void check_blas_room(int threads) {
    threads = std::max(threads, 1);
    // The threads of the pool started at load hold their buffers already.
    // To come: the main thread's, those of pool threads beyond it, and one
    // for each further thread of the Cholesky factorisation's own team,
    // whose one-thread kernels take a buffer (and a stack) per caller.
    int pool = count_in(std::getenv("OPENBLAS_NUM_THREADS"));
    if (pool == 0) pool = affinity_core_count();
    const int fresh = 1 + std::max(0, threads - std::max(pool, 1)) + (threads - 1);
    const double need = fresh * kBlasThreadBytes;
    const double left = address_space_left();
    if (left >= 0.0 && need > left) {
        AvailableMemory m{left, MemoryBound::address_space};
        stop_with_message(" NOT ENOUGH MEMORY: THE BLAS BUFFERS OF " + std::to_string(threads) +
                          (threads > 1 ? " THREADS" : " THREAD") + " NEED " + bytes_text(need) + " MORE, " +
                          available_memory_text(m));
    }
}

void reserve_blas_buffers(int callers) {
    // The BLAS keeps the buffers it takes for its one-thread kernels in a
    // pool of its own, for any thread's later call: taken now, as many at
    // once as threads will call it together, while the room checked is
    // there; not later, after other arrays took the room, where the BLAS
    // would retry a refused buffer for ever.
    using Take = void* (*)(int);
    using Give = void (*)(void*);
    static const auto take = reinterpret_cast<Take>(dlsym(RTLD_DEFAULT, "blas_memory_alloc"));
    static const auto give = reinterpret_cast<Give>(dlsym(RTLD_DEFAULT, "blas_memory_free"));
    if (take != nullptr && give != nullptr) {
        std::vector<void*> buffers(static_cast<std::size_t>(std::max(callers, 1)), nullptr);
        for (void*& b : buffers) b = take(0);
        for (void* b : buffers) give(b);
        return;
    }
    // A BLAS without that pool: one product of a size it takes through its
    // buffer (no small-matrix shortcut) reserves the calling thread's.
    using Gemm = void (*)(const char*, const char*, const int*, const int*, const int*, const double*, const double*,
                          const int*, const double*, const int*, const double*, double*, const int*);
    static const auto gemm = reinterpret_cast<Gemm>(dlsym(RTLD_DEFAULT, "dgemm_"));
    if (gemm == nullptr) return;
    constexpr int n = 160;
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0), c(a.size(), 0.0);
    const double one = 1.0, zero = 0.0;
    gemm("N", "N", &n, &n, &n, &one, a.data(), &n, a.data(), &n, &zero, c.data(), &n);
}

void set_blas_threads(int threads) {
    using Setter = void (*)(int);
    static const auto set = reinterpret_cast<Setter>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    static int current = 0;
    if (set == nullptr || threads < 1 || threads == current) return;
    set(threads);
    current = threads;
}

} // namespace zuno::platform
