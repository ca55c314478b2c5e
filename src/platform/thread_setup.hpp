#pragma once
// Thread setup of the outside libraries behind the solvers.
//
// The run's thread count serves the program's own team (the in-core Cholesky
// factorisation and its solves, the element work, the result files) and two
// pools of the libraries: the BLAS's own (OpenBLAS built on POSIX threads:
// the dense kernels of the LU and out-of-core factorisations) and the OpenMP
// run time's (the sparse Cholesky library's copy and clearing loops). The BLAS
// starts its pool when it loads, before main, one thread a core unless told
// otherwise, and both run times read their settings from the environment
// then. So the run's thread count is decided from the environment alone, in
// the program's earliest initialiser (before any shared library's own), and
// the libraries are told it through the variables they read at load, each
// only where the user set none:
//   OPENBLAS_NUM_THREADS=used   the BLAS's pool holds the threads used
//   OMP_THREAD_LIMIT=asked      the OpenMP team never exceeds the threads
//                               asked for
// and, with more than one thread used, the waiting defaults (by their own
// defaults the idle threads of both pools spin while they wait for work, and
// take the cores from the threads that work: the two pools' spinning threads
// made a static solve on four cores take 15 times one thread's time):
//   OMP_WAIT_POLICY=passive     idle OpenMP threads sleep at once (unless
//                               OMP_WAIT_POLICY or GOMP_SPINCOUNT is set)
//   OPENBLAS_THREAD_TIMEOUT=16  idle BLAS threads sleep after 2^16 cycles
//                               (some 30 microseconds) of waiting (unless set)
// The C library sets its environment up only after that initialiser: where a
// setting is missing, the initialiser replaces the process image by the
// running image itself (through a descriptor of /proc/self/exe: never a file
// found by name, which an upgrade may have replaced meanwhile), with the same
// arguments and the environment with the settings, before any library has
// started; the new image takes the name the process was started by and finds
// the settings all in place.
//
// The count used is the least of the threads asked for (OMP_NUM_THREADS, else
// OPENBLAS_NUM_THREADS; one when neither is set), the threads whose tasks the
// task limit leaves room for (the pids control group's, a container's
// --pids-limit, or the user's process limit, ulimit -u: both pools end the
// process when a thread of theirs cannot start, so that neither is told of
// more threads than the run uses), OMP_THREAD_LIMIT, the cores
// of the CPU affinity and the CPU limit of the run's control group in whole
// cores (a container's or a job's quota: threads beyond it all stall when the
// quota is spent: four threads under a one-core limit took 1.4 to 2.7 times
// one thread's time, eight 3.9 times). These hold for the whole run and do not
// depend on other work, so the same input in the same environment gives the
// same factors to the last bit. The in-core Cholesky factor and its solves are
// the same bits at every count; the LU and out-of-core factors, whose BLAS
// kernels split their sums among the threads, may differ in their last bits
// from one count to another.
//
// A thread whose core other work also wants runs only part of the time, and
// every step of a factorisation waits for its slowest thread: with a busy
// loop on each of two cores, two threads took 1.5 to 2.4 times one thread's
// time. OMP_DYNAMIC=true lets the run fit its threads to that, as the OpenMP
// standard lets a run time: before its first factorisation it measures how
// busy other work kept its cores since the run started (a window of at least
// 0.2 s) and uses at most one thread a core that other work left free. Unset
// or false (the OpenMP default), the count stays as decided; where other work
// kept the run's cores busy from the start to the first factorisation, one
// warning says so.
//
// This header holds the run's choice of threads; its parts have headers of
// their own: the variables read and completed (thread_variables.hpp), the
// task limits (task_limits.hpp), the CPU limit (cpu_quota.hpp), the load of
// the cores (core_load.hpp), the first step of the process
// (thread_start.hpp) and its replacement of the process image
// (running_image.hpp), and the BLAS's pool (blas_pool.hpp).
#include <string>

#include "platform/task_limits.hpp"
#include "platform/thread_variables.hpp"

namespace zuno::platform {

/// The number of cores of the run's CPU affinity (the machine's cores online
/// where it cannot be read). Plain C library only.
int affinity_core_count();

/// What bounds the threads a run uses.
enum class ThreadBound {
    asked,    ///< the threads asked for
    limit,    ///< OMP_THREAD_LIMIT
    affinity, ///< one thread a core the run may use
    busy,     ///< one thread a core that other work left free (OMP_DYNAMIC=true)
    cgroup,   ///< one thread a core of processor time the control group's CPU limit gives
    tasks     ///< the threads whose tasks the task limit leaves room for
};

/// The threads of the run's factorisations and why.
struct ThreadChoice {
    int asked = 1;
    int used = 1;
    ThreadBound bound = ThreadBound::asked;
    int limit = 0;      ///< OMP_THREAD_LIMIT (0: none)
    int cores = 0;      ///< cores the run may use (its CPU affinity; 0: unknown)
    double quota = 0.0; ///< cores of processor time the control group's CPU limit gives (0: no limit)
    DynamicThreads dynamic = DynamicThreads::unset;
    bool measured = false; ///< the load of the cores was measured
    double busy = 0.0;     ///< of the cores, those other work kept busy (a mean; when measured)
    TaskRoom tasks;        ///< the tasks the run could start at its start
    bool operator==(const ThreadChoice&) const = default;
};

/// Whole cores in a share of cores: rounded down unless less than 0.2 of a
/// core short of the next; at least one.
int whole_cores(double share);

/// The threads under the bounds that hold for the whole run: the least of
/// `asked`, the threads whose tasks fit in `tasks` (threads_in_tasks),
/// `limit` (0: none), `cores` (0: unknown) and whole_cores(`quota`) (0: no
/// limit), and the first of them that decided. Plain C++ only.
ThreadChoice bounded_threads(int asked, int limit, int cores, double quota, TaskRoom tasks = {});

/// The choice `c` with the load of its cores measured, `busy` of its cores
/// kept busy by other work: with OMP_DYNAMIC=true at most the free cores
/// (whole_cores(cores - busy)); otherwise the count stays.
ThreadChoice with_load(ThreadChoice c, double busy);

/// The console and report line of a choice (empty for one thread asked):
/// " THREADS: 4 ASKED, 2 USED: THE RUN MAY USE 2 CORES (ITS CPU AFFINITY)",
/// " THREADS: 4 ASKED, 1 USED: THE CGROUP CPU LIMIT GIVES THE RUN THE
/// PROCESSOR TIME OF 1.0 CORES" and the like.
std::string thread_choice_text(const ThreadChoice& c);

/// The warning of a run whose threads share their cores with other work
/// (measured, OMP_DYNAMIC unset or false, fewer free cores than threads);
/// empty otherwise.
std::string busy_cores_warning(const ThreadChoice& c);

/// The run's choice: measure_thread_choice at the first call, kept for the
/// run.
const ThreadChoice& run_thread_choice();

} // namespace zuno::platform
