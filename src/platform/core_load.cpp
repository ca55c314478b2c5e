// Windows of core load: how busy other work keeps the run's cores, from the
// ticks of /proc/stat over a window opened at the run's start.
#include "platform/core_load.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread_setup.hpp"
#include "platform/thread_start.hpp"
#include "platform/thread_variables.hpp"
#include "support/system_files.hpp"

namespace zuno::platform {

namespace {

/// The shortest window over which OMP_DYNAMIC=true measures the load of the cores, s.
constexpr double shortest_window = 0.2;
/// The shortest window that tells whether other work keeps the cores busy, s.
constexpr double telling_window = 0.1;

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

} // namespace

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

} // namespace zuno::platform
