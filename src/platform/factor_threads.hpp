#pragma once
// The thread count of the dense kernels inside the sparse factorisations.

namespace zuno::platform {

/// Threads of the dense kernels inside the factorisations: the count of
/// OMP_NUM_THREADS or OPENBLAS_NUM_THREADS (the first that is a positive
/// integer), otherwise 1, less where the run's cores are fewer or busy with
/// other work (run_thread_choice of platform/thread_setup.hpp). Applied once,
/// before the first factorisation; the out-of-core Cholesky factorisation
/// runs the BLAS on this many threads, the LU factorisation and every solve
/// on one, and the waiting defaults of the thread pools are set at the
/// program's start.
int sparse_solver_threads();

} // namespace zuno::platform
