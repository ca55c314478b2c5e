#include "platform/factor_threads.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/blas_pool.hpp"
#include "platform/thread_setup.hpp"
#include "platform/thread_variables.hpp"

namespace zuno::platform {

namespace {

/// The team the sparse Cholesky library asks its OpenMP regions for,
/// whatever the run time's thread count (the run time's thread limit cuts it).
constexpr int cholesky_team = 4;

/// Applies the run's thread count to the BLAS and to the OpenMP run time that
/// the factorisations use, through the symbols the loaded libraries export (a
/// library that is not there is left alone). The sparse Cholesky library's
/// team cannot be made smaller than its fixed size: where that is more than
/// the threads used, every region is made inactive, so no team is started.
void apply_threads(int n) {
    set_blas_threads(n);
    if (auto* set_omp = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"))) set_omp(n);
    const int limit = thread_limit([](const char* name) { return std::getenv(name); });
    const int team = limit > 0 ? std::min(cholesky_team, limit) : cholesky_team;
    if (auto* set_levels = reinterpret_cast<void (*)(int)>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
        set_levels(n > 1 && team <= n ? 1 : 0);
}

} // namespace

int sparse_solver_threads() {
    static std::once_flag once;
    static int threads = 1;
    std::call_once(once, [] { threads = run_thread_choice().used; });
    // Before the BLAS is told the count (a larger pool starts its threads,
    // which reserve their buffers at once) and before its first call: a
    // memory stop where the address-space limit leaves no room for the
    // buffers. Not inside the call_once: the stop is thrown.
    static bool applied = false;
    if (!applied) {
        applied = true;
        check_blas_room(threads);
        apply_threads(threads);
        reserve_blas_buffers(threads);
    }
    return threads;
}

} // namespace zuno::platform
