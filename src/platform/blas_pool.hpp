#pragma once
// The BLAS's pool of threads: the room its buffers take, and its thread count.

namespace zuno::platform {

/// Address space that the BLAS reserves for every thread of its pool at its
/// first call, measured on the OpenBLAS of the build machine: a buffer of
/// 128 MiB and a thread stack of 8 MiB. A reservation that fails is retried
/// for ever, so the run makes sure of the room before it asks.
inline constexpr double kBlasThreadBytes = 136.0 * 1048576.0;

/// Address space the rest of a run's start takes beside the BLAS's buffers
/// (the C++ run time, the libraries' own data, the first arrays): where the
/// address-space limit cannot hold it and the buffers of the BLAS pool the
/// run would start, the pool is not started (see settle_thread_environment).
inline constexpr double kBlasBaseBytes = 64.0 * 1048576.0;

/// True when the address-space limit (none: true) leaves room, beside what
/// the process takes now and kBlasBaseBytes, for the buffers of a BLAS pool
/// of `pool` threads. Plain system calls and the C library only.
bool blas_pool_fits(int pool);

/// Before the first factorisation with `threads` threads: stops the run with
/// a memory stop naming the address-space limit where it leaves no room for
/// the BLAS's buffers of that many threads: the pool's and those of the
/// factorisation's own team, each of whose threads calls the BLAS itself.
void check_blas_room(int threads);

/// Right after check_blas_room and the BLAS's thread count: makes the BLAS
/// reserve the buffers of `callers` threads that call its one-thread
/// kernels at once (the calling thread and the factorisation's team) now, in
/// the room just checked.
void reserve_blas_buffers(int callers);

/// Sets the thread count of the BLAS's dense kernels (nothing when the loaded
/// BLAS offers no such call). The factorisations use the threads of the
/// run's choice; the solves, one column at a time, bound by memory traffic,
/// use one.
void set_blas_threads(int threads);

} // namespace zuno::platform
