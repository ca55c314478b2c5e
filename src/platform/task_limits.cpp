// The tasks (threads) a run may start: the room its pids control group and
// its user's process limit leave, the tasks a thread count takes, and the
// texts that name the limit.
#include "platform/task_limits.hpp"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/thread_setup.hpp"
#include "support/system_files.hpp"

namespace zuno::platform {

namespace {

/// The least room of the levels of the run's pids control group.
struct PidsRoom {
    long room = -1;
    long limit = 0;
};

bool least_pids_room(const char* folder, bool, void* context) {
    PidsRoom& least = *static_cast<PidsRoom*>(context);
    char file[kGroupPathSize + 32], text[64];
    std::snprintf(file, sizeof file, "%s/pids.max", folder);
    // "max" sets no limit.
    if (read_file_into(file, text, sizeof text) <= 0) return true;
    const double most = leading_figure(text, nullptr);
    if (!(most >= 0.0)) return true;
    std::snprintf(file, sizeof file, "%s/pids.current", folder);
    const double current = read_file_into(file, text, sizeof text) > 0 ? leading_figure(text, nullptr) : 0.0;
    const long left = std::max(0L, static_cast<long>(most) - static_cast<long>(std::max(current, 0.0)));
    if (least.room < 0 || left < least.room) least = {left, static_cast<long>(most)};
    return true;
}

/// The figure after `key` in a /proc status text; -1 when there is none.
long status_figure(const char* status, const char* key) {
    const char* at = std::strstr(status, key);
    if (at == nullptr) return -1;
    char* end = nullptr;
    const long v = std::strtol(at + std::strlen(key), &end, 10);
    return end == at + std::strlen(key) ? -1 : v;
}

/// The tasks (threads) of the processes whose real user is `uid`, counted
/// from /proc; -1 when /proc cannot be read.
long tasks_of_user(uid_t uid) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return -1;
    long tasks = 0;
    while (const dirent* e = ::readdir(proc)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        char path[300], status[4096];
        std::snprintf(path, sizeof path, "/proc/%s/status", e->d_name);
        if (read_file_into(path, status, sizeof status) <= 0) continue;
        if (status_figure(status, "\nUid:") != static_cast<long>(uid)) continue;
        tasks += std::max(1L, status_figure(status, "\nThreads:"));
    }
    ::closedir(proc);
    return tasks;
}

} // namespace

TaskRoom pids_room_in(const char* root) {
    PidsRoom least;
    visit_control_group(root, "pids", least_pids_room, &least);
    if (least.room < 0) return {};
    return {least.room, TaskBound::cgroup, least.limit};
}

TaskRoom process_room(long needed) {
    struct rlimit nproc {};
    // The kernel does not hold the super-user to the limit.
    if (::getuid() == 0 || getrlimit(RLIMIT_NPROC, &nproc) != 0 || nproc.rlim_cur == RLIM_INFINITY) return {};
    // A limit above every task of the system and the tasks needed beside
    // them cannot bind: no need to count the user's (the fourth figure of
    // /proc/loadavg, "running/total", counts them all).
    char load[256];
    if (needed >= 0 && read_file_into("/proc/loadavg", load, sizeof load) > 0) {
        const char* slash = std::strchr(load, '/');
        const long total = slash != nullptr ? std::strtol(slash + 1, nullptr, 10) : -1;
        if (total > 0 && static_cast<double>(nproc.rlim_cur) >= static_cast<double>(total + needed)) return {};
    }
    const long tasks = tasks_of_user(::getuid());
    if (tasks < 0) return {};
    const long most = nproc.rlim_cur > 1000000000 ? 1000000000L : static_cast<long>(nproc.rlim_cur);
    return {std::max(0L, most - tasks), TaskBound::processes, most};
}

TaskRoom task_room(long needed) {
    const TaskRoom group = pids_room_in("");
    const TaskRoom user = process_room(needed);
    if (user.room >= 0 && (group.room < 0 || user.room < group.room)) return user;
    return group;
}

long tasks_of_threads(int threads) {
    if (threads <= 1) return 1;
    const long more = threads - 1;
    return 1 + 3 * more + (std::min(threads, kOpenMpTeam) - 1) + 1;
}

int threads_in_tasks(long room, int most) {
    if (room < 0) return std::max(most, 1);
    int n = 1;
    while (n < most && tasks_of_threads(n + 1) <= room) ++n;
    return n;
}

std::string task_limit_text(const TaskRoom& r) {
    if (r.bound == TaskBound::cgroup) return "THE PIDS CGROUP LIMIT (pids.max " + std::to_string(r.limit) + ")";
    if (r.bound == TaskBound::processes) return "THE USER'S PROCESS LIMIT (ulimit -u " + std::to_string(r.limit) + ")";
    return {};
}

std::string task_room_text(const TaskRoom& r) {
    return task_limit_text(r) + " LEAVES IT ROOM FOR " + std::to_string(r.room) + (r.room == 1 ? " TASK" : " TASKS") +
           " BESIDE ITS MAIN THREAD";
}

std::string task_limit_warning(const ThreadChoice& c) {
    if (c.bound != ThreadBound::tasks) return {};
    const int more = c.used + 1;
    return task_room_text(c.tasks) + ": THE RUN USES " + std::to_string(c.used) + " OF THE " + std::to_string(c.asked) +
           " THREADS ASKED (" + std::to_string(more) + " THREADS TAKE UP TO " + std::to_string(tasks_of_threads(more)) +
           " TASKS)";
}

} // namespace zuno::platform
