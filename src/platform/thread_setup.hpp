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
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zuno::platform {

/// Looks up a variable of an environment: its value, or nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

/// The count at the start of a variable's value: a positive whole number (at
/// most 1024), otherwise 0 (also for nullptr).
int count_in(const char* value);

/// The threads asked for by the values of OMP_NUM_THREADS and
/// OPENBLAS_NUM_THREADS (nullptr: unset): the count of the first that starts
/// with a positive whole number (at most 1024), otherwise 1. Plain C only.
int asked_threads(const char* omp_num_threads, const char* openblas_num_threads);

/// The threads asked for in the environment `get` reads (asked_threads).
int requested_threads(const EnvLookup& get);

/// The OpenMP thread limit: the count of OMP_THREAD_LIMIT (a positive whole
/// number at its start; at most 1024), otherwise 0 (no limit).
int thread_limit(const EnvLookup& get);

/// What OMP_DYNAMIC says.
enum class DynamicThreads {
    unset, ///< not set: the threads decided at the start
    off,   ///< "false": the same
    on     ///< "true": fitted to the cores other work leaves free
};
/// OMP_DYNAMIC read from its value (nullptr: unset): "true" or "false" in any
/// case, blanks around it ignored; any other value counts as unset.
DynamicThreads dynamic_threads(const char* value);

/// One setting of the environment that the libraries read at load.
struct EnvDefault {
    const char* name = nullptr;
    char value[16] = {};
};
/// Most settings the start-up adds to the environment, each variable once:
/// the four of thread_environment_defaults and the OMP_NUM_THREADS that keeps
/// the threads asked where the run lowers OPENBLAS_NUM_THREADS (a BLAS pool
/// that the address-space limit cannot hold, or the task limit).
inline constexpr int kMostEnvDefaults = 5;
/// Looks up a variable (plain C: usable before the C++ run time is set up).
using EnvRead = const char* (*)(const char* name);

/// The settings (see the file head) that the environment `get` reads lacks
/// for a run that asks for `asked` threads and uses `used`: written to `out`
/// (room for kMostEnvDefaults), their number returned. Plain C library only.
int thread_environment_defaults(EnvRead get, int asked, int used, EnvDefault* out);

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
/// sets one. Plain system calls and the C library only.
double cpu_limit_cores_in(const char* root);

/// The number of cores of the run's CPU affinity (the machine's cores online
/// where it cannot be read). Plain C library only.
int affinity_core_count();

/// What limits the tasks (threads) a run may start.
enum class TaskBound {
    none,     ///< nothing the run can read
    cgroup,   ///< the task limit of its pids control group (pids.max: a container's --pids-limit)
    processes ///< the process limit of its user (RLIMIT_NPROC, ulimit -u), counted over all the user's tasks
};

/// The tasks a run may start beside those it has, and the limit that sets it.
struct TaskRoom {
    long room = -1; ///< -1: no limit
    TaskBound bound = TaskBound::none;
    long limit = 0; ///< the figure of that limit (pids.max, or RLIMIT_NPROC)
    bool operator==(const TaskRoom&) const = default;
};

/// The room the run's pids control group leaves, read from the files below
/// `root` ("" for the system itself): the least of pids.max - pids.current
/// from the run's own group up to the root (cgroup v1 and v2 alike); no
/// limit where no level sets one. Plain system calls and the C library only.
TaskRoom pids_room_in(const char* root);
/// The room the user's process limit leaves: RLIMIT_NPROC less the tasks of
/// the processes of the run's real user (counted from /proc); no limit for
/// the super-user, whom the kernel does not hold to it, nor where the limit
/// holds every task of the system and `needed` more (negative: always
/// counted). Plain C library only.
TaskRoom process_room(long needed = -1);
/// The lesser of pids_room_in("") and process_room(needed).
TaskRoom task_room(long needed = -1);

/// The OpenMP team of the sparse Cholesky library's loops: four threads at most.
inline constexpr int kOpenMpTeam = 4;
/// The tasks a run of `threads` threads starts beside its main thread, at
/// most: the watcher of signals; with more than one thread, the BLAS's pool
/// (threads - 1), the factorisation's kept team (threads - 1), an element or
/// result loop's team beside it (threads - 1), the OpenMP team
/// (min(threads, kOpenMpTeam) - 1) and the thread that orders the stiffness
/// ahead of its use (1).
long tasks_of_threads(int threads);
/// The most threads, from 1 to `most`, whose tasks fit in `room` (all of
/// `most` where `room` is negative: no limit).
int threads_in_tasks(long room, int most);
/// The limit of a room as messages name it: "THE PIDS CGROUP LIMIT (pids.max
/// 6)", "THE USER'S PROCESS LIMIT (ulimit -u 40)"; empty for none.
std::string task_limit_text(const TaskRoom& r);
/// "THE PIDS CGROUP LIMIT (pids.max 6) LEAVES IT ROOM FOR 5 TASKS BESIDE ITS MAIN THREAD".
std::string task_room_text(const TaskRoom& r);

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

/// The warning of a run whose threads the task limit bounds (empty
/// otherwise): "THE PIDS CGROUP LIMIT (pids.max 6) LEAVES IT ROOM FOR 5 TASKS
/// BESIDE ITS MAIN THREAD: THE RUN USES 1 OF THE 4 THREADS ASKED (2 THREADS
/// TAKE UP TO 6 TASKS)".
std::string task_limit_warning(const ThreadChoice& c);

/// The warning of a run whose threads share their cores with other work
/// (measured, OMP_DYNAMIC unset or false, fewer free cores than threads);
/// empty otherwise.
std::string busy_cores_warning(const ThreadChoice& c);

/// Called once, first of all in the process (the executable's earliest
/// initialiser, before the shared libraries' own, with the process's
/// arguments and environment): decides the run's threads from the
/// environment and, where settings of the file head are missing, replaces
/// the process image by the running image itself (through a descriptor of
/// /proc/self/exe, never a file found by name) with them, under the name it
/// was started by. Where the address-space limit cannot hold the buffers of the BLAS pool the environment would
/// start, OPENBLAS_NUM_THREADS becomes 1 (and OMP_NUM_THREADS keeps the
/// threads asked for), so that the library starts no pool it cannot give
/// buffers; the first factorisation then stops with a memory stop. Where
/// the task limit bounds the threads (task_room), OPENBLAS_NUM_THREADS and
/// OMP_THREAD_LIMIT become at most the threads used, so that neither pool
/// starts a thread the system would refuse. Plain system calls and the C
/// library only.
void settle_thread_environment(char** argv, char** envp);

/// Replaces the process image by the running image itself (through a
/// descriptor of /proc/self/exe: never a file found by name, which an
/// upgrade may have replaced or removed) with `argv` and `env`; returns only
/// where it could not, errno saying why. Plain system calls only.
void exec_running_image(char** argv, char** env);

/// Names the process after the base name of `argv[0]`, the name it was
/// started by (the first 15 characters: what `pgrep -x` and `ps` show).
void name_process(char** argv);

/// The bounds of the run's threads as settle_thread_environment read them at
/// the start of the process; read from the environment now where it did not
/// run (the tests' own process).
ThreadChoice start_thread_choice();

/// Opens the window over which the load of the run's cores is measured
/// (main, at the start; nothing for one thread).
void start_core_window();

/// A choice made now: start_thread_choice with the load that other work
/// (every process but this one) put on the run's cores since
/// start_core_window: with OMP_DYNAMIC=true over a window of at least 0.2 s
/// (the call waits for the rest of it), otherwise over the window as long as
/// it is, when at least 0.1 s; nothing for one thread, nor where /proc/stat
/// cannot be read.
ThreadChoice measure_thread_choice();

/// The run's choice: measure_thread_choice at the first call, kept for the
/// run.
const ThreadChoice& run_thread_choice();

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
