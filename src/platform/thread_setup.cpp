#include "platform/thread_setup.hpp"

#include <dlfcn.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "support/system_files.hpp"

namespace zuno::platform {

namespace {

/// Idle BLAS threads wait 2^16 cycles (some 30 microseconds) before they sleep.
constexpr const char* blas_timeout = "16";

/// A positive integer at the start of the variable `name`, or 0.
int env_count(const EnvLookup& get, const char* name) {
    const char* v = get(name);
    if (v == nullptr) return 0;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (end == v || n < 1) return 0;
    return n > 1024 ? 1024 : static_cast<int>(n);
}

/// The shortest window over which the load of the cores is measured, s.
constexpr double shortest_window = 0.2;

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

} // namespace

int requested_threads(const EnvLookup& get) {
    int n = env_count(get, "OMP_NUM_THREADS");
    if (n == 0) n = env_count(get, "OPENBLAS_NUM_THREADS");
    return n == 0 ? 1 : n;
}

int thread_limit(const EnvLookup& get) { return env_count(get, "OMP_THREAD_LIMIT"); }

std::vector<EnvSetting> thread_environment_defaults(const EnvLookup& get) {
    std::vector<EnvSetting> add;
    const int n = requested_threads(get);
    if (n < 2) return add;
    if (get("OMP_WAIT_POLICY") == nullptr && get("GOMP_SPINCOUNT") == nullptr)
        add.push_back({"OMP_WAIT_POLICY", "passive"});
    if (get("OPENBLAS_THREAD_TIMEOUT") == nullptr) add.push_back({"OPENBLAS_THREAD_TIMEOUT", blas_timeout});
    if (get("OMP_THREAD_LIMIT") == nullptr) add.push_back({"OMP_THREAD_LIMIT", std::to_string(n)});
    return add;
}

void complete_thread_environment(const char* program, char** argv) {
    const EnvLookup get = [](const char* name) { return std::getenv(name); };
    const auto add = thread_environment_defaults(get);
    if (add.empty() || program == nullptr || argv == nullptr || argv[0] == nullptr) return;
    for (const EnvSetting& s : add)
        if (setenv(s.name.c_str(), s.value.c_str(), 0) != 0) return;
    // The new image must find nothing more to add, or it would run itself
    // again without end.
    if (!thread_environment_defaults(get).empty()) return;
    execv(program, argv);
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

double cpu_limit_cores_in(const std::string& root) {
    const ControlGroup group = control_group(root, "cpu");
    double least = 0.0;
    for (const std::string& dir : group.folders) {
        // v2: "max 100000" or "150000 100000"; v1: a quota of -1 sets none.
        double quota = -1.0, period = 0.0;
        if (group.v1) {
            std::istringstream q(file_text(dir + "/cpu.cfs_quota_us")), p(file_text(dir + "/cpu.cfs_period_us"));
            if (!(q >> quota) || !(p >> period)) continue;
        } else {
            std::istringstream in(file_text(dir + "/cpu.max"));
            if (!(in >> quota >> period)) continue;
        }
        if (!(quota > 0.0) || !(period > 0.0)) continue;
        const double cores = quota / period;
        if (least == 0.0 || cores < least) least = cores;
    }
    return least;
}

bool dynamic_threads(const EnvLookup& get) {
    const char* v = get("OMP_DYNAMIC");
    if (v == nullptr) return true;
    std::string word;
    for (const char* p = v; *p != '\0'; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return word != "false";
}

ThreadChoice choose_threads(int asked, bool dynamic, int cores, double busy, double limit) {
    ThreadChoice c;
    c.asked = std::max(asked, 1);
    c.used = c.asked;
    c.cores = cores;
    c.busy = std::clamp(busy, 0.0, static_cast<double>(std::max(cores, 0)));
    c.limit = limit > 0.0 ? limit : 0.0;
    if (c.asked == 1) return c;
    if (!dynamic) {
        c.bound = ThreadBound::fixed;
        return c;
    }
    // Whole cores in a share of cores: rounded down unless less than 0.2 of
    // a core short of the next; at least one.
    const auto whole = [](double share) { return std::max(1, static_cast<int>(std::floor(share + 0.2))); };
    const auto bound_by = [&c](int most, ThreadBound why) {
        if (most < c.used) c.used = most, c.bound = why;
    };
    if (cores >= 1) bound_by(cores, ThreadBound::affinity);
    if (c.limit > 0.0) bound_by(whole(c.limit), ThreadBound::cgroup);
    bound_by(whole(static_cast<double>(cores) - c.busy), ThreadBound::busy);
    return c;
}

std::string thread_choice_text(const ThreadChoice& c) {
    if (c.asked <= 1) return {};
    const std::string head = " THREADS: " + std::to_string(c.asked) + " ASKED, " + std::to_string(c.used) + " USED";
    const std::string cores = std::to_string(c.cores) + (c.cores == 1 ? " CORE" : " CORES");
    switch (c.bound) {
    case ThreadBound::fixed: return head + " (OMP_DYNAMIC=false)";
    case ThreadBound::affinity: return head + ": THE RUN MAY USE " + cores + " (ITS CPU AFFINITY)";
    case ThreadBound::busy:
        return head + ": OTHER WORK KEPT " + one_decimal(c.busy) + " OF THE " + cores +
               " THE RUN MAY USE BUSY (OMP_DYNAMIC=false USES THE THREADS ASKED)";
    case ThreadBound::cgroup:
        return head + ": THE CGROUP CPU LIMIT GIVES THE RUN THE PROCESSOR TIME OF " + one_decimal(c.limit) +
               " CORES (OMP_DYNAMIC=false USES THE THREADS ASKED)";
    case ThreadBound::asked: break;
    }
    return head + " (THE RUN MAY USE " + cores + ", OTHER WORK KEPT " + one_decimal(c.busy) + " BUSY)";
}

void start_core_window() {
    if (requested_threads([](const char* name) { return std::getenv(name); }) < 2) return;
    const CoreReading r = read_cores(affinity_cores());
    const std::lock_guard<std::mutex> hold(window_mutex);
    window_start = r;
}

ThreadChoice measure_thread_choice() {
    const EnvLookup get = [](const char* name) { return std::getenv(name); };
    const int asked = requested_threads(get);
    if (asked < 2) return {};
    const bool dynamic = dynamic_threads(get);
    const std::vector<int> cpus = affinity_cores();
    double busy = 0.0;
    if (dynamic) {
        CoreReading start;
        {
            const std::lock_guard<std::mutex> hold(window_mutex);
            start = window_start;
        }
        if (!start.read) start = read_cores(cpus);
        const double elapsed = clock_seconds(CLOCK_MONOTONIC) - start.wall;
        if (elapsed < shortest_window)
            std::this_thread::sleep_for(std::chrono::duration<double>(shortest_window - elapsed));
        const CoreReading end = read_cores(cpus);
        const double window = end.wall - start.wall;
        const long ticks_per_second = sysconf(_SC_CLK_TCK);
        if (start.read && end.read && window > 0.0 && ticks_per_second > 0) {
            // What the cores did less what this process did on them.
            const double all_busy = (end.ticks.busy - start.ticks.busy) / static_cast<double>(ticks_per_second);
            busy = std::max(0.0, (all_busy - (end.own - start.own)) / window);
        }
    }
    return choose_threads(asked, dynamic, static_cast<int>(cpus.size()), busy, dynamic ? cpu_limit_cores_in("") : 0.0);
}

const ThreadChoice& run_thread_choice() {
    static std::once_flag once;
    static ThreadChoice choice;
    std::call_once(once, [] { choice = measure_thread_choice(); });
    return choice;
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
