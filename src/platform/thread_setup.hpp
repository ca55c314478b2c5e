#pragma once
// Thread setup of the outside libraries behind the solvers.
//
// Two thread pools serve the factorisations: the BLAS's own (OpenBLAS built on
// POSIX threads: its dense kernels) and the OpenMP run time's (the sparse
// Cholesky library's copy and clearing loops, a fixed team of four). By their
// defaults the idle threads of both spin while they wait for work: with more
// threads than free cores they take the cores from the threads that work: the
// two pools' spinning threads made a static solve on four cores take 15 times
// one thread's time.
//
// Both run times read their waiting policy from the environment once, when
// they load, before main. So, when more than one thread is asked for, the
// program completes its environment with these defaults and runs itself again
// (the same program, the same arguments) before anything else happens:
//   OMP_WAIT_POLICY=passive     idle OpenMP threads sleep at once (unless
//                               OMP_WAIT_POLICY or GOMP_SPINCOUNT is set)
//   OPENBLAS_THREAD_TIMEOUT=16  idle BLAS threads sleep after 2^16 cycles
//                               (some 30 microseconds) of waiting (unless set)
//   OMP_THREAD_LIMIT=threads    the OpenMP team never exceeds the threads
//                               asked for (unless set)
// A setting the user made is never changed. With one thread (the default) no
// team is started and nothing is done.
//
// A thread whose core other work also wants runs only part of the time, and
// every step of a factorisation waits for its slowest thread: with a busy
// loop on each of two cores, two threads took 1.5 to 2.4 times one thread's
// time. So the threads asked for are an upper bound, as the OpenMP standard
// lets a run time adjust them (OMP_DYNAMIC): before its first factorisation
// the run measures how busy other work kept the cores it may use (its CPU
// affinity) since the run started, and uses at most one thread a core, at
// most one a core of processor time that the CPU limit of its control group
// gives it (a container's or a job's quota: threads beyond it all stall
// when the quota is spent: four threads under a one-core limit took 1.4 to
// 2.7 times one thread's time, eight 3.9 times), and at most one a core that
// other work left free; never fewer than one. The count, once chosen, holds
// for the whole run (the results of the factorisation depend on it in their
// last bits). OMP_DYNAMIC=false keeps the threads asked for, whatever the
// cores.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zuno::platform {

/// One variable of the environment and its value.
struct EnvSetting {
    std::string name;
    std::string value;
    bool operator==(const EnvSetting&) const = default;
};

/// Looks up a variable of an environment: its value, or nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

/// The threads asked for: the count of OMP_NUM_THREADS or OPENBLAS_NUM_THREADS
/// (the first that starts with a positive whole number; at most 1024),
/// otherwise 1.
int requested_threads(const EnvLookup& get);

/// The OpenMP thread limit: the count of OMP_THREAD_LIMIT (a positive whole
/// number at its start; at most 1024), otherwise 0 (no limit).
int thread_limit(const EnvLookup& get);

/// The defaults (see the file head) that an environment lacks: none when it
/// asks for one thread.
std::vector<EnvSetting> thread_environment_defaults(const EnvLookup& get);

/// At the start of main: adds the missing defaults to the process
/// environment and replaces the process by `program` (normally
/// "/proc/self/exe") with the arguments argv, so that the libraries load with
/// them. Returns without doing anything when nothing is missing, and returns
/// after a failed replacement (the run goes on with the libraries as loaded).
void complete_thread_environment(const char* program, char** argv);

/// Processor ticks of some cores, summed: the ticks they spent busy (user,
/// nice, system, interrupts and steal, the time the host gave to other
/// machines) and all their ticks.
struct CoreTicks {
    double busy = 0.0;
    double all = 0.0;
};

/// The ticks of the cores `cpus` (numbers as the kernel gives them) in a
/// /proc/stat text; cores the text does not list count nothing.
CoreTicks core_ticks_in(std::string_view stat, const std::vector<int>& cpus);

/// The CPU limit of the run's control group read from the files below
/// `root` ("" for the system itself), in cores of processor time: the least,
/// from the run's own group up to the root, of quota / period (cgroup v2
/// cpu.max, v1 cpu.cfs_quota_us and cpu.cfs_period_us); 0 where no level
/// sets one.
double cpu_limit_cores_in(const std::string& root);

/// What bounds the threads a run uses.
enum class ThreadBound {
    asked,    ///< the threads asked for
    fixed,    ///< the threads asked for, OMP_DYNAMIC=false
    affinity, ///< one thread a core the run may use
    busy,     ///< one thread a core that other work left free
    cgroup    ///< one thread a core of processor time the control group's CPU limit gives
};

/// The threads of the run's factorisations and why.
struct ThreadChoice {
    int asked = 1;
    int used = 1;
    ThreadBound bound = ThreadBound::asked;
    int cores = 0;      ///< cores the run may use
    double busy = 0.0;  ///< of them, cores that other work kept busy (a mean)
    double limit = 0.0; ///< cores of processor time the control group's CPU limit gives (0: no limit)
    bool operator==(const ThreadChoice&) const = default;
};

/// False when OMP_DYNAMIC says "false" (any case, blanks around it): the
/// threads asked for are used as they are. True otherwise.
bool dynamic_threads(const EnvLookup& get);

/// The threads for `asked` asked for on `cores` cores of which other work
/// keeps `busy` busy, under a CPU limit of `limit` cores of processor time
/// (0: none): with `dynamic`, at most `cores`, at most the limit and at most
/// the free cores (cores - busy), the last two rounded down unless less than
/// 0.2 of a core short of the next; at least one. Without `dynamic`, `asked`.
ThreadChoice choose_threads(int asked, bool dynamic, int cores, double busy, double limit = 0.0);

/// The console and report line of a choice (empty for one thread asked):
/// " THREADS: 4 ASKED, 2 USED: OTHER WORK KEPT 1.9 OF THE 4 CORES THE RUN MAY
/// USE BUSY (OMP_DYNAMIC=false USES THE THREADS ASKED)", " THREADS: 4 ASKED,
/// 1 USED: THE CGROUP CPU LIMIT GIVES THE RUN THE PROCESSOR TIME OF 1.0
/// CORES (OMP_DYNAMIC=false USES THE THREADS ASKED)" and the like.
std::string thread_choice_text(const ThreadChoice& c);

/// Opens the window over which the load of the run's cores is measured
/// (main, at the start; nothing for one thread asked).
void start_core_window();

/// A choice made now from the environment: the threads asked for, the cores
/// of the CPU affinity, the CPU limit of the control group and, with dynamic
/// threads, the mean load that other work (every process but this one) put
/// on them since start_core_window (a window of at least 0.2 s: the call
/// waits for the rest of it). Where /proc/stat cannot be read, no load is
/// counted.
ThreadChoice measure_thread_choice();

/// The run's choice: measure_thread_choice at the first call, kept for the
/// run.
const ThreadChoice& run_thread_choice();

/// Sets the thread count of the BLAS's dense kernels (nothing when the loaded
/// BLAS offers no such call). The factorisations use the threads asked for;
/// the solves, one column at a time, bound by memory traffic, use one.
void set_blas_threads(int threads);

} // namespace zuno::platform
