#include "platform/thread_setup.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "support/memory.hpp"
#include "support/stop.hpp"
#include "support/system_files.hpp"

namespace zuno::platform {

namespace {

/// Idle BLAS threads wait 2^16 cycles (some 30 microseconds) before they sleep.
constexpr const char* blas_timeout = "16";

/// The shortest window over which OMP_DYNAMIC=true measures the load of the cores, s.
constexpr double shortest_window = 0.2;
/// The shortest window that tells whether other work keeps the cores busy, s.
constexpr double telling_window = 0.1;

/// The bounds read at the start of the process by settle_thread_environment.
/// Constant-initialised: the earliest initialiser fills it before any
/// dynamic initialisation of the program, which never touches it again.
struct StartBounds {
    bool read;
    int asked;
    int limit;
    int cores;
    double quota;
    TaskRoom tasks;
};
constinit StartBounds g_start{false, 1, 0, 0, 0.0, {}};

/// One reading of the run's cores: their ticks, the monotonic clock and the
/// processor time of this process (all its threads), s.
struct CoreReading {
    CoreTicks ticks;
    double wall = 0.0;
    double own = 0.0;
    bool read = false;
};

double clock_seconds(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/// The cores of the run's CPU affinity (all the machine's where it cannot be read).
std::vector<int> affinity_cores() {
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) cpus.push_back(c);
    }
    if (cpus.empty()) {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        for (int c = 0; c < std::max(1L, n); ++c) cpus.push_back(c);
    }
    return cpus;
}

/// The number of cores of the run's CPU affinity; plain C library only.
int affinity_core_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(std::min(n, 1024L)) : 0;
}

CoreReading read_cores(const std::vector<int>& cpus) {
    CoreReading r;
    const std::string stat = file_text("/proc/stat");
    r.wall = clock_seconds(CLOCK_MONOTONIC);
    r.own = clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
    r.ticks = core_ticks_in(stat, cpus);
    r.read = r.ticks.all > 0.0;
    return r;
}

std::mutex window_mutex;
CoreReading window_start;

std::string one_decimal(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", x);
    return buf;
}

/// The figure of a cgroup file: the number at its start, or negative
/// ("max", unreadable). Plain C library only.
double leading_figure(const char* text, const char** rest) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (rest != nullptr) *rest = end;
    return end == text ? -1.0 : v;
}

bool least_quota(const char* folder, bool v1, void* context) {
    double& least = *static_cast<double*>(context);
    char file[kGroupPathSize + 32], text[128];
    double quota = -1.0, period = 0.0;
    // v2: "max 100000" or "150000 100000"; v1: a quota of -1 sets none.
    if (v1) {
        std::snprintf(file, sizeof file, "%s/cpu.cfs_quota_us", folder);
        if (read_file_into(file, text, sizeof text) > 0) quota = leading_figure(text, nullptr);
        std::snprintf(file, sizeof file, "%s/cpu.cfs_period_us", folder);
        if (read_file_into(file, text, sizeof text) > 0) period = leading_figure(text, nullptr);
    } else {
        std::snprintf(file, sizeof file, "%s/cpu.max", folder);
        if (read_file_into(file, text, sizeof text) > 0) {
            const char* rest = nullptr;
            quota = leading_figure(text, &rest);
            if (quota >= 0.0) period = leading_figure(rest, nullptr);
        }
    }
    if (quota > 0.0 && period > 0.0) {
        const double cores = quota / period;
        if (least == 0.0 || cores < least) least = cores;
    }
    return true;
}

/// True when the address-space limit (none: true) leaves room, beside what
/// the process takes now and kBlasBaseBytes, for the buffers of a BLAS pool
/// of `pool` threads. Plain system calls and the C library only.
bool blas_pool_fits(int pool) {
    struct rlimit as {};
    if (getrlimit(RLIMIT_AS, &as) != 0 || as.rlim_cur == RLIM_INFINITY) return true;
    char status[8192];
    double in_use = 0.0;
    if (read_file_into("/proc/self/status", status, sizeof status) > 0) {
        if (const char* at = std::strstr(status, "VmSize:")) in_use = 1024.0 * std::strtod(at + 7, nullptr);
    }
    return static_cast<double>(pool) * kBlasThreadBytes + kBlasBaseBytes + in_use <=
           static_cast<double>(as.rlim_cur);
}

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

int count_in(const char* value) {
    if (value == nullptr) return 0;
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    if (end == value || n < 1) return 0;
    return n > 1024 ? 1024 : static_cast<int>(n);
}

int asked_threads(const char* omp_num_threads, const char* openblas_num_threads) {
    int n = count_in(omp_num_threads);
    if (n == 0) n = count_in(openblas_num_threads);
    return n == 0 ? 1 : n;
}

int requested_threads(const EnvLookup& get) {
    return asked_threads(get("OMP_NUM_THREADS"), get("OPENBLAS_NUM_THREADS"));
}

int thread_limit(const EnvLookup& get) { return count_in(get("OMP_THREAD_LIMIT")); }

DynamicThreads dynamic_threads(const char* value) {
    if (value == nullptr) return DynamicThreads::unset;
    char word[8];
    std::size_t n = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        if (std::isspace(static_cast<unsigned char>(*p))) continue;
        if (n + 1 >= sizeof word) return DynamicThreads::unset;
        word[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    word[n] = '\0';
    if (std::strcmp(word, "true") == 0) return DynamicThreads::on;
    if (std::strcmp(word, "false") == 0) return DynamicThreads::off;
    return DynamicThreads::unset;
}

int thread_environment_defaults(EnvRead get, int asked, int used, EnvDefault* out) {
    int n = 0;
    const auto add = [&](const char* name, const char* text, int count) {
        EnvDefault& d = out[n++];
        d.name = name;
        if (text != nullptr) std::snprintf(d.value, sizeof d.value, "%s", text);
        else std::snprintf(d.value, sizeof d.value, "%d", count);
    };
    if (get("OPENBLAS_NUM_THREADS") == nullptr) add("OPENBLAS_NUM_THREADS", nullptr, used);
    if (get("OMP_THREAD_LIMIT") == nullptr) add("OMP_THREAD_LIMIT", nullptr, asked);
    if (used < 2) return n;
    if (get("OMP_WAIT_POLICY") == nullptr && get("GOMP_SPINCOUNT") == nullptr) add("OMP_WAIT_POLICY", "passive", 0);
    if (get("OPENBLAS_THREAD_TIMEOUT") == nullptr) add("OPENBLAS_THREAD_TIMEOUT", blas_timeout, 0);
    return n;
}

CoreTicks core_ticks_in(std::string_view stat, const std::vector<int>& cpus) {
    CoreTicks t;
    std::istringstream lines{std::string(stat)};
    std::string line;
    while (std::getline(lines, line)) {
        // "cpuN user nice system idle iowait irq softirq steal guest guest_nice";
        // the guest times are inside user and nice already.
        if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || !std::isdigit(static_cast<unsigned char>(line[3])))
            continue;
        std::istringstream in(line.substr(3));
        int cpu = -1;
        double v[8] = {};
        in >> cpu;
        int k = 0;
        while (k < 8 && in >> v[k]) ++k;
        if (k < 4 || std::find(cpus.begin(), cpus.end(), cpu) == cpus.end()) continue;
        const double busy = v[0] + v[1] + v[2] + v[5] + v[6] + v[7];
        t.busy += busy;
        t.all += busy + v[3] + v[4];
    }
    return t;
}

double cpu_limit_cores_in(const char* root) {
    double least = 0.0;
    visit_control_group(root, "cpu", least_quota, &least);
    return least;
}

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
    c.busy = std::clamp(busy, 0.0, static_cast<double>(c.cores));
    if (c.dynamic != DynamicThreads::on || c.cores < 1) return c;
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
    if (c.dynamic == DynamicThreads::off) return head + " (OMP_DYNAMIC=false)";
    if (c.dynamic == DynamicThreads::on && c.measured)
        return head + " (THE RUN MAY USE " + cores + ", OTHER WORK KEPT " + one_decimal(c.busy) + " BUSY)";
    return head;
}

std::string busy_cores_warning(const ThreadChoice& c) {
    if (!c.measured || c.dynamic == DynamicThreads::on || c.used < 2 || c.cores < 1) return {};
    if (whole_cores(static_cast<double>(c.cores) - c.busy) >= c.used) return {};
    return "OTHER WORK KEPT " + one_decimal(c.busy) + " OF THE " + std::to_string(c.cores) +
           (c.cores == 1 ? " CORE" : " CORES") + " THE RUN MAY USE BUSY AT ITS START: ITS " + std::to_string(c.used) +
           " THREADS SHARE THEM (OMP_DYNAMIC=true FITS THE THREADS TO THE FREE CORES)";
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

void settle_thread_environment(char** argv, char** envp) {
    // The process bears the name it was started by, also in the image that
    // replaces it below (the kernel names that one after the file itself).
    name_process(argv);
    // The C library sets up its environment after this runs: it is read from
    // `envp`, and what is missing takes one replacement of the process image.
    static char** start_env = nullptr;
    start_env = envp;
    const EnvRead get = [](const char* name) -> const char* {
        const std::size_t length = std::strlen(name);
        for (char** e = start_env; e != nullptr && *e != nullptr; ++e)
            if (std::strncmp(*e, name, length) == 0 && (*e)[length] == '=') return *e + length + 1;
        return nullptr;
    };
    g_start.asked = asked_threads(get("OMP_NUM_THREADS"), get("OPENBLAS_NUM_THREADS"));
    g_start.limit = count_in(get("OMP_THREAD_LIMIT"));
    g_start.cores = affinity_core_count();
    g_start.quota = cpu_limit_cores_in("");
    // The tasks the threads asked for would take: a user's limit above
    // them and every task of the system does not bind.
    g_start.tasks = task_room(tasks_of_threads(std::min(g_start.asked, std::max(g_start.cores, 1))));
    g_start.read = true;
    const ThreadChoice c = bounded_threads(g_start.asked, g_start.limit, g_start.cores, g_start.quota, g_start.tasks);
    EnvDefault add[kMostEnvDefaults];
    int n = thread_environment_defaults(get, c.asked, c.used, add);
    // Settings of the user's that the run lowers: their entries of `envp` are left out.
    bool replaced_pool = false, replaced_limit = false;
    const auto at_most = [&](const char* name, int most, bool& replaced) {
        int k = 0;
        while (k < n && std::strcmp(add[k].name, name) != 0) ++k;
        if (k < n) {
            if (count_in(add[k].value) > most) std::snprintf(add[k].value, sizeof add[k].value, "%d", most);
            return;
        }
        const int given = count_in(get(name));
        if (given > 0 && given <= most) return;
        add[n].name = name;
        std::snprintf(add[n].value, sizeof add[n].value, "%d", most);
        ++n;
        replaced = get(name) != nullptr;
    };
    // A BLAS pool whose buffers the address-space limit cannot hold would
    // retry their reservation for ever from the library's load: the pool is
    // not started (one thread), the threads asked stay said, and the first
    // factorisation stops with the memory stop (check_blas_room).
    const int user_pool = count_in(get("OPENBLAS_NUM_THREADS"));
    const int pool = user_pool > 0 ? user_pool : c.used;
    if (pool > 1 && !blas_pool_fits(pool)) at_most("OPENBLAS_NUM_THREADS", 1, replaced_pool);
    // Where the task limit bounds the threads, neither pool may start more:
    // the BLAS and the OpenMP run time end the process when a thread of
    // theirs cannot start.
    if (c.bound == ThreadBound::tasks) {
        at_most("OPENBLAS_NUM_THREADS", c.used, replaced_pool);
        at_most("OMP_THREAD_LIMIT", c.used, replaced_limit);
    }
    if (replaced_pool && get("OMP_NUM_THREADS") == nullptr && g_start.asked > 1) {
        add[n].name = "OMP_NUM_THREADS";
        std::snprintf(add[n].value, sizeof add[n].value, "%d", g_start.asked);
        ++n;
    }
    if (n == 0 || argv == nullptr || argv[0] == nullptr) return;
    std::size_t count = 0;
    while (envp != nullptr && envp[count] != nullptr) ++count;
    static char settings[kMostEnvDefaults][64];
    char** env = static_cast<char**>(std::malloc((count + kMostEnvDefaults + 1) * sizeof(char*)));
    if (env == nullptr) return;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (replaced_pool && std::strncmp(envp[k], "OPENBLAS_NUM_THREADS=", 21) == 0) continue;
        if (replaced_limit && std::strncmp(envp[k], "OMP_THREAD_LIMIT=", 17) == 0) continue;
        env[kept++] = envp[k];
    }
    for (int k = 0; k < n; ++k) {
        std::snprintf(settings[k], sizeof settings[k], "%s=%s", add[k].name, add[k].value);
        env[kept + static_cast<std::size_t>(k)] = settings[k];
    }
    count = kept;
    env[count + static_cast<std::size_t>(n)] = nullptr;
    // The new image finds every setting in place: it goes on at once.
    exec_running_image(argv, env);
    std::free(env); // not replaced: the libraries load without the settings
}

void exec_running_image(char** argv, char** env) {
    // The running image itself, whatever its file's name now holds (an
    // upgrade may have put another file there, or removed it): never a file
    // found by name.
    const int self = ::open("/proc/self/exe", O_PATH | O_CLOEXEC);
    if (self < 0) return;
    ::execveat(self, "", argv, env, AT_EMPTY_PATH);
    const int error = errno;
    ::close(self);
    errno = error;
}

void name_process(char** argv) {
    if (argv == nullptr || argv[0] == nullptr) return;
    const char* base = std::strrchr(argv[0], '/');
    base = base == nullptr ? argv[0] : base + 1;
    if (*base == '\0') return;
    // The kernel keeps the first 15 characters.
    ::prctl(PR_SET_NAME, base, 0, 0, 0);
}

ThreadChoice start_thread_choice() {
    StartBounds b = g_start;
    if (!b.read) {
        const EnvLookup get = [](const char* name) { return std::getenv(name); };
        b = {true,       requested_threads(get), thread_limit(get), affinity_core_count(), cpu_limit_cores_in(""),
             task_room()};
    }
    ThreadChoice c = bounded_threads(b.asked, b.limit, b.cores, b.quota, b.tasks);
    c.dynamic = dynamic_threads(std::getenv("OMP_DYNAMIC"));
    return c;
}

void start_core_window() {
    if (start_thread_choice().used < 2) return;
    const CoreReading r = read_cores(affinity_cores());
    const std::lock_guard<std::mutex> hold(window_mutex);
    window_start = r;
}

ThreadChoice measure_thread_choice() {
    const ThreadChoice c = start_thread_choice();
    if (c.used < 2) return c;
    const std::vector<int> cpus = affinity_cores();
    CoreReading start;
    {
        const std::lock_guard<std::mutex> hold(window_mutex);
        start = window_start;
    }
    const bool fit = c.dynamic == DynamicThreads::on;
    if (!start.read) {
        // No window was opened: the dynamic choice opens one now; otherwise
        // there is nothing to tell.
        if (!fit) return c;
        start = read_cores(cpus);
    }
    const double elapsed = clock_seconds(CLOCK_MONOTONIC) - start.wall;
    if (fit && elapsed < shortest_window)
        std::this_thread::sleep_for(std::chrono::duration<double>(shortest_window - elapsed));
    const CoreReading end = read_cores(cpus);
    const double window = end.wall - start.wall;
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    if (!start.read || !end.read || !(window >= (fit ? shortest_window * 0.999 : telling_window)) ||
        ticks_per_second <= 0)
        return c;
    // What the cores did less what this process did on them.
    const double all_busy = (end.ticks.busy - start.ticks.busy) / static_cast<double>(ticks_per_second);
    return with_load(c, std::max(0.0, (all_busy - (end.own - start.own)) / window));
}

const ThreadChoice& run_thread_choice() {
    static std::once_flag once;
    static ThreadChoice choice;
    std::call_once(once, [] { choice = measure_thread_choice(); });
    return choice;
}

void check_blas_room(int threads) {
    threads = std::max(threads, 1);
    // The threads of the pool started at load hold their buffers already.
    // To come: the main thread's, those of pool threads beyond it, and one
    // for each further thread of the Cholesky factorisation's own team,
    // whose one-thread kernels take a buffer (and a stack) per caller.
    int pool = count_in(std::getenv("OPENBLAS_NUM_THREADS"));
    if (pool == 0) pool = affinity_core_count();
    const int fresh = 1 + std::max(0, threads - std::max(pool, 1)) + (threads - 1);
    const double need = fresh * kBlasThreadBytes;
    const double left = address_space_left();
    if (left >= 0.0 && need > left) {
        AvailableMemory m{left, MemoryBound::address_space};
        stop_with_message(" NOT ENOUGH MEMORY: THE BLAS BUFFERS OF " + std::to_string(threads) +
                          (threads > 1 ? " THREADS" : " THREAD") + " NEED " + bytes_text(need) + " MORE, " +
                          available_memory_text(m));
    }
}

void reserve_blas_buffers(int callers) {
    // The BLAS keeps the buffers it takes for its one-thread kernels in a
    // pool of its own, for any thread's later call: taken now, as many at
    // once as threads will call it together, while the room checked is
    // there; not later, after other arrays took the room, where the BLAS
    // would retry a refused buffer for ever.
    using Take = void* (*)(int);
    using Give = void (*)(void*);
    static const auto take = reinterpret_cast<Take>(dlsym(RTLD_DEFAULT, "blas_memory_alloc"));
    static const auto give = reinterpret_cast<Give>(dlsym(RTLD_DEFAULT, "blas_memory_free"));
    if (take != nullptr && give != nullptr) {
        std::vector<void*> buffers(static_cast<std::size_t>(std::max(callers, 1)), nullptr);
        for (void*& b : buffers) b = take(0);
        for (void* b : buffers) give(b);
        return;
    }
    // A BLAS without that pool: one product of a size it takes through its
    // buffer (no small-matrix shortcut) reserves the calling thread's.
    using Gemm = void (*)(const char*, const char*, const int*, const int*, const int*, const double*, const double*,
                          const int*, const double*, const int*, const double*, double*, const int*);
    static const auto gemm = reinterpret_cast<Gemm>(dlsym(RTLD_DEFAULT, "dgemm_"));
    if (gemm == nullptr) return;
    constexpr int n = 160;
    std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0), c(a.size(), 0.0);
    const double one = 1.0, zero = 0.0;
    gemm("N", "N", &n, &n, &n, &one, a.data(), &n, a.data(), &n, &zero, c.data(), &n);
}

void set_blas_threads(int threads) {
    using Setter = void (*)(int);
    static const auto set = reinterpret_cast<Setter>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    static int current = 0;
    if (set == nullptr || threads < 1 || threads == current) return;
    set(threads);
    current = threads;
}

} // namespace zuno::platform
