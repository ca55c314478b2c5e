// The BLAS's buffers for the threads that call its one-thread kernels at
// once: reserved before the factorisation takes the room they need, so that
// no call later asks for one (a refused buffer is retried for ever).
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/blas_pool.hpp"
#include "support/thread_team.hpp"
#include "test_util.hpp"

extern "C" void dgemm_(const char*, const char*, const int*, const int*, const int*, const double*, const double*,
                       const int*, const double*, const int*, const double*, double*, const int*);

namespace {

/// VmSize of the test process, bytes.
double address_space_taken() { return 1024.0 * zuno::test::self_status_figure("VmSize:"); }

/// `callers` threads of the team in one product each of a size the BLAS
/// takes through its buffer, all inside their products at once. The
/// operands are allocated here, on the calling thread, so that the callers
/// themselves allocate nothing: a thread's heap can take address space of
/// its own (a new arena) that is not the BLAS's.
void products_at_once(int callers) {
    constexpr int n = 300;
    const std::vector<double> a(static_cast<std::size_t>(n) * n, 1.0);
    std::vector<std::vector<double>> c(static_cast<std::size_t>(callers), std::vector<double>(a.size(), 0.0));
    std::atomic<int> arrived{0};
    zuno::team::run_together(callers, [&](int t) {
        const double one = 1.0, zero = 0.0;
        double* out = c[static_cast<std::size_t>(t)].data();
        arrived.fetch_add(1);
        while (arrived.load() < callers) std::this_thread::yield();
        for (int k = 0; k < 4; ++k) dgemm_("N", "N", &n, &n, &n, &one, a.data(), &n, a.data(), &n, &zero, out, &n);
    });
}

/// One product on all the BLAS's threads: each of its threads has started
/// and taken the buffer it keeps for its life (a thread the library starts
/// at load may, on a loaded machine, not have run yet when the test
/// measures, and take its buffer inside the measure).
void every_blas_thread_started() {
    using Setter = void (*)(int);
    using Getter = int (*)();
    const auto set = reinterpret_cast<Setter>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    const auto cpus = reinterpret_cast<Getter>(dlsym(RTLD_DEFAULT, "openblas_get_num_procs"));
    if (set == nullptr || cpus == nullptr) return;
    set(cpus());
    constexpr int n = 800;
    const std::vector<double> a(static_cast<std::size_t>(n) * n, 1.0);
    std::vector<double> c(a.size(), 0.0);
    const double one = 1.0, zero = 0.0;
    dgemm_("N", "N", &n, &n, &n, &one, a.data(), &n, a.data(), &n, &zero, c.data(), &n);
    set(1);
}

TEST(BlasBuffers, TheBuffersOfTheCallersAtOnceAreTakenBeforeTheyCall) {
    every_blas_thread_started();
    zuno::platform::set_blas_threads(1);
    constexpr int callers = 6;
    // The team's threads and their heaps exist before anything is measured.
    zuno::team::run_together(callers, [](int) { std::vector<double> warm(1000, 0.0); });
    const double before = address_space_taken();
    zuno::platform::reserve_blas_buffers(callers);
    const double reserved = address_space_taken();
    products_at_once(callers);
    const double after = address_space_taken();
    // Each buffer is 128 MiB of address space: the callers' products took
    // none beyond those reserved.
    EXPECT_LT(after - reserved, 64.0 * 1048576.0) << "reserved " << (reserved - before) / 1048576.0 << " MiB";
    products_at_once(callers);
    EXPECT_LT(address_space_taken() - reserved, 64.0 * 1048576.0);
}

} // namespace
