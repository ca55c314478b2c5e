// The run's thread count: the bounds that hold for the whole run, the load
// of its cores where OMP_DYNAMIC asks, the choice kept for the run and the
// lines that tell it.
#include "platform/thread_setup.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/core_load.hpp"
#include "platform/task_limits.hpp"
#include "platform/thread_variables.hpp"

namespace zuno::platform {

namespace {

std::string one_decimal(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", x);
    return buf;
}

} // namespace

// Returns 0 when neither the affinity mask nor the online count can be read; bounded_threads then
// sets no bound from the cores. The fallback is capped at 1024 before the cast to int.
int affinity_core_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(std::min(n, 1024L)) : 0;
}

// The 0.2 is added before rounding down: 1.85 gives 2.05 and so 2 cores, 1.7 gives 1.9 and so 1. A
// share of 0.3 would round to 0 and is raised to 1, so a caller can use the result as a thread
// count directly.
int whole_cores(double share) {
    const double cores = std::floor(share + 0.2);
    return cores >= 1.0 ? (cores > 1024.0 ? 1024 : static_cast<int>(cores)) : 1;
}

ThreadChoice bounded_threads(int asked, int limit, int cores, double quota, TaskRoom tasks) {
    ThreadChoice c;
    c.asked = std::max(asked, 1);
    c.used = c.asked;
    c.limit = std::max(limit, 0);
    c.cores = std::max(cores, 0);
    c.quota = quota > 0.0 ? quota : 0.0;
    c.tasks = tasks;
    // The comparison is strict, so on a tie the earlier bound keeps the credit. With 8 asked, a
    // limit of 4, 4 cores and a quota of 2.5, the limit takes the count to 4, the cores change
    // nothing, and the quota takes it to 2 with cgroup as the reason.
    const auto bound_by = [&c](int most, ThreadBound why) {
        if (most < c.used) c.used = most, c.bound = why;
    };
    // First: the run lowers OMP_THREAD_LIMIT to the threads the task limit leaves.
    if (tasks.room >= 0) bound_by(threads_in_tasks(tasks.room, c.used), ThreadBound::tasks);
    if (c.limit > 0) bound_by(c.limit, ThreadBound::limit);
    if (c.cores > 0) bound_by(c.cores, ThreadBound::affinity);
    if (c.quota > 0.0) bound_by(whole_cores(c.quota), ThreadBound::cgroup);
    return c;
}

ThreadChoice with_load(ThreadChoice c, double busy) {
    c.measured = true;
    // Kept even where the count stays as it is, since busy_cores_warning and the texts read it.
    // The clamp needs cores to be at least 0, which bounded_threads ensures.
    c.busy = std::clamp(busy, 0.0, static_cast<double>(c.cores));
    if (c.dynamic != DynamicThreads::on || c.cores < 1) return c;
    // With 4 cores of which 2.5 are busy, 1.5 are free and one thread remains.
    const int free = whole_cores(static_cast<double>(c.cores) - c.busy);
    if (free < c.used) c.used = free, c.bound = ThreadBound::busy;
    return c;
}

std::string thread_choice_text(const ThreadChoice& c) {
    if (c.asked <= 1) return {};
    const std::string head = " THREADS: " + std::to_string(c.asked) + " ASKED, " + std::to_string(c.used) + " USED";
    const std::string cores = std::to_string(c.cores) + (c.cores == 1 ? " CORE" : " CORES");
    switch (c.bound) {
    case ThreadBound::limit: return head + " (OMP_THREAD_LIMIT=" + std::to_string(c.limit) + ")";
    case ThreadBound::affinity: return head + ": THE RUN MAY USE " + cores + " (ITS CPU AFFINITY)";
    case ThreadBound::busy:
        return head + ": OTHER WORK KEPT " + one_decimal(c.busy) + " OF THE " + cores +
               " THE RUN MAY USE BUSY (OMP_DYNAMIC=false USES THE THREADS ASKED)";
    case ThreadBound::cgroup:
        return head + ": THE CGROUP CPU LIMIT GIVES THE RUN THE PROCESSOR TIME OF " + one_decimal(c.quota) + " CORES";
    case ThreadBound::tasks: return head + ": " + task_room_text(c.tasks);
    case ThreadBound::asked: break;
    }
    // Reached only when no bound lowered the count, so the line tells how OMP_DYNAMIC was set
    // instead.
    if (c.dynamic == DynamicThreads::off) return head + " (OMP_DYNAMIC=false)";
    if (c.dynamic == DynamicThreads::on && c.measured)
        return head + " (THE RUN MAY USE " + cores + ", OTHER WORK KEPT " + one_decimal(c.busy) + " BUSY)";
    return head;
}

std::string busy_cores_warning(const ThreadChoice& c) {
    if (!c.measured || c.dynamic == DynamicThreads::on || c.used < 2 || c.cores < 1) return {};
    // Rounds as with_load does, so the warning comes just where OMP_DYNAMIC=true would have
    // lowered the count.
    if (whole_cores(static_cast<double>(c.cores) - c.busy) >= c.used) return {};
    return "OTHER WORK KEPT " + one_decimal(c.busy) + " OF THE " + std::to_string(c.cores) +
           (c.cores == 1 ? " CORE" : " CORES") + " THE RUN MAY USE BUSY AT ITS START: ITS " + std::to_string(c.used) +
           " THREADS SHARE THEM (OMP_DYNAMIC=true FITS THE THREADS TO THE FREE CORES)";
}

const ThreadChoice& run_thread_choice() {
    static std::once_flag once;
    static ThreadChoice choice;
    // Threads that call at the same time wait here for the one measurement, and later calls return
    // the same object.
    std::call_once(once, [] { choice = measure_thread_choice(); });
    return choice;
}

} // namespace zuno::platform
