#pragma once
// The tasks (threads) a run may start: the task limits of its pids control
// group and of its user, and the threads whose tasks fit in them.
#include <string>

namespace zuno::platform {

struct ThreadChoice;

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

/// The warning of a run whose threads the task limit bounds (empty
/// otherwise): "THE PIDS CGROUP LIMIT (pids.max 6) LEAVES IT ROOM FOR 5 TASKS
/// BESIDE ITS MAIN THREAD: THE RUN USES 1 OF THE 4 THREADS ASKED (2 THREADS
/// TAKE UP TO 6 TASKS)".
std::string task_limit_warning(const ThreadChoice& c);

} // namespace zuno::platform
