// The thread setup of the libraries: which settings an environment gets
// (and which settings of the user stay as they are), and the threads a run
// uses under OMP_THREAD_LIMIT, on cores that are fewer or busy with other
// work, or under the CPU limit of its control group.
#include "platform/core_load.hpp"
#include "platform/cpu_quota.hpp"
#include "platform/thread_setup.hpp"
#include "platform/thread_variables.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "machine_threads.hpp"
#include "support/system_files.hpp"
#include "test_util.hpp"

namespace {

using namespace zuno::platform;
using Env = std::map<std::string, std::string>;

EnvLookup lookup(const Env& env) {
    return [&env](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

/// The environment that env_read reads (a test sets it before the call).
const Env* g_env = nullptr;
const char* env_read(const char* name) {
    const auto it = g_env->find(name);
    return it == g_env->end() ? nullptr : it->second.c_str();
}

struct DefaultsCase {
    const char* what;
    Env env;
    int asked, used;
    Env added;
};

TEST(ThreadSetup, DefaultsFillOnlyWhatTheUserLeftUnset) {
    const Env waits = {{"OMP_WAIT_POLICY", "passive"}, {"OPENBLAS_THREAD_TIMEOUT", "16"}};
    const auto with = [](Env a, const Env& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    const std::vector<DefaultsCase> cases = {
        // One thread: the BLAS starts no pool at load, the OpenMP run time no team.
        {"nothing set: one thread", {}, 1, 1, {{"OPENBLAS_NUM_THREADS", "1"}, {"OMP_THREAD_LIMIT", "1"}}},
        {"one thread asked for", {{"OMP_NUM_THREADS", "1"}}, 1, 1,
         {{"OPENBLAS_NUM_THREADS", "1"}, {"OMP_THREAD_LIMIT", "1"}}},
        {"four threads", {{"OMP_NUM_THREADS", "4"}}, 4, 4,
         with({{"OPENBLAS_NUM_THREADS", "4"}, {"OMP_THREAD_LIMIT", "4"}}, waits)},
        // The BLAS's pool holds the threads used; the OpenMP limit stays the
        // threads asked, so that the new image decides the same.
        {"four asked, two used", {{"OMP_NUM_THREADS", "4"}}, 4, 2,
         with({{"OPENBLAS_NUM_THREADS", "2"}, {"OMP_THREAD_LIMIT", "4"}}, waits)},
        {"four asked, one used: no waiting defaults", {{"OMP_NUM_THREADS", "4"}}, 4, 1,
         {{"OPENBLAS_NUM_THREADS", "1"}, {"OMP_THREAD_LIMIT", "4"}}},
        {"the user's BLAS count stays", {{"OPENBLAS_NUM_THREADS", "3"}}, 3, 3,
         with({{"OMP_THREAD_LIMIT", "3"}}, waits)},
        {"the user's wait policy", {{"OMP_NUM_THREADS", "4"}, {"OMP_WAIT_POLICY", "active"}}, 4, 4,
         {{"OPENBLAS_NUM_THREADS", "4"}, {"OMP_THREAD_LIMIT", "4"}, {"OPENBLAS_THREAD_TIMEOUT", "16"}}},
        {"the user's spin count stands for a wait policy", {{"OMP_NUM_THREADS", "4"}, {"GOMP_SPINCOUNT", "10000"}},
         4, 4, {{"OPENBLAS_NUM_THREADS", "4"}, {"OMP_THREAD_LIMIT", "4"}, {"OPENBLAS_THREAD_TIMEOUT", "16"}}},
        {"an empty setting is a setting",
         {{"OMP_NUM_THREADS", "4"}, {"OMP_WAIT_POLICY", ""}, {"OPENBLAS_THREAD_TIMEOUT", ""}, {"OMP_THREAD_LIMIT", ""}},
         4, 4, {{"OPENBLAS_NUM_THREADS", "4"}}},
        {"everything set",
         {{"OMP_NUM_THREADS", "4"}, {"OPENBLAS_NUM_THREADS", "4"}, {"OMP_WAIT_POLICY", "active"},
          {"OPENBLAS_THREAD_TIMEOUT", "28"}, {"OMP_THREAD_LIMIT", "8"}},
         4, 4, {}},
    };
    for (const DefaultsCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_env = &c.env;
        EnvDefault out[kMostEnvDefaults];
        const int n = thread_environment_defaults(env_read, c.asked, c.used, out);
        Env added;
        for (int k = 0; k < n; ++k) added[out[k].name] = out[k].value;
        EXPECT_EQ(added, c.added);
        // What the new image reads: nothing more to add.
        Env next = with(c.env, added);
        g_env = &next;
        EXPECT_EQ(thread_environment_defaults(env_read, c.asked, c.used, out), 0);
    }
}

TEST(ThreadSetup, TheThreadsAskedForComeFromOpenMpsCountThenTheBlass) {
    const std::vector<std::pair<Env, int>> cases = {
        {{}, 1},
        {{{"OMP_NUM_THREADS", "1"}}, 1},
        {{{"OMP_NUM_THREADS", "0"}, {"OPENBLAS_NUM_THREADS", "-3"}}, 1},
        {{{"OMP_NUM_THREADS", "4"}}, 4},
        {{{"OMP_NUM_THREADS", "4,2"}}, 4}, // an OpenMP list counts its first level
        {{{"OMP_NUM_THREADS", "many"}, {"OPENBLAS_NUM_THREADS", "2"}}, 2},
        {{{"OMP_NUM_THREADS", "4"}, {"OPENBLAS_NUM_THREADS", "2"}}, 4},
        {{{"OMP_NUM_THREADS", "5000"}}, 1024},
    };
    for (const auto& [env, threads] : cases) EXPECT_EQ(requested_threads(lookup(env)), threads) << env.size();
    EXPECT_EQ(thread_limit(lookup({{"OMP_THREAD_LIMIT", "3"}})), 3);
    EXPECT_EQ(thread_limit(lookup({{"OMP_THREAD_LIMIT", "none"}})), 0);
    EXPECT_EQ(thread_limit(lookup({})), 0);
}

/// Reads the pipe `fd` until the child `pid` (-1: the fork failed) closes
/// it, closes it and waits for the child: what the child wrote and its exit
/// status (-1 unless it exited).
std::pair<std::string, int> drain_child(int fd, pid_t pid) {
    std::string out;
    char buf[4096];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(got));
    close(fd);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) return {out, WEXITSTATUS(status)};
    return {out, -1};
}

TEST(ThreadSetup, CoreTicksSumTheRunsCoresAndCountStealAsBusy) {
    // user nice system idle iowait irq softirq steal guest guest_nice
    const std::string stat = "cpu  900 90 900 9000 900 9 9 90 0 0\n"
                             "cpu0 100 10 100 1000 100 1 1 10 0 0\n"
                             "cpu1 200 20 200 2000 200 2 2 20 0 0\n"
                             "cpu12 300 30 300 3000 300 3 3 30 5 5\n"
                             "cpu3 1 1 1 1\n"
                             "intr 123 4 5\n"
                             "ctxt 99\n";
    struct Case {
        std::vector<int> cpus;
        double busy, all;
    };
    for (const Case& c : std::vector<Case>{{{0}, 222, 1322},
                                           {{1, 12}, 1110, 6610},
                                           {{12}, 666, 3966},
                                           {{3}, 3, 4},     // an old kernel's four figures
                                           {{2, 5}, 0, 0}}) // cores the text does not list
    {
        const CoreTicks t = core_ticks_in(stat, c.cpus);
        EXPECT_DOUBLE_EQ(t.busy, c.busy) << c.cpus.front();
        EXPECT_DOUBLE_EQ(t.all, c.all) << c.cpus.front();
    }
}

TEST(ThreadSetup, OmpDynamicIsTrueOnlyWhereItSaysSo) {
    const std::vector<std::pair<const char*, DynamicThreads>> cases = {
        {nullptr, DynamicThreads::unset},  {"false", DynamicThreads::off}, {" FALSE ", DynamicThreads::off},
        {"False", DynamicThreads::off},    {"true", DynamicThreads::on},   {" TRUE", DynamicThreads::on},
        {"", DynamicThreads::unset},       {"no", DynamicThreads::unset},  {"truest", DynamicThreads::unset},
    };
    for (const auto& [value, dynamic] : cases) EXPECT_EQ(dynamic_threads(value), dynamic) << (value ? value : "unset");
}

struct ChoiceCase {
    int asked, limit, cores;
    double quota;
    DynamicThreads dynamic;
    double busy; ///< negative: not measured
    int used;
    ThreadBound bound;
    const char* text;
    const char* warning = "";
};

TEST(ThreadSetup, TheLeastBoundDecidesAndIsNamedAndTheLoadOnlyCountsWhenAskedFor) {
    using D = DynamicThreads;
    using B = ThreadBound;
    const char* busy2of4 = "OTHER WORK KEPT 2.0 OF THE 4 CORES THE RUN MAY USE BUSY AT ITS START: ITS 4 THREADS "
                           "SHARE THEM (OMP_DYNAMIC=true FITS THE THREADS TO THE FREE CORES)";
    const std::vector<ChoiceCase> cases = {
        {1, 0, 8, 0.0, D::unset, 7.9, 1, B::asked, ""},
        {1, 0, 8, 0.0, D::on, 7.9, 1, B::asked, ""},
        {4, 0, 8, 0.0, D::unset, -1.0, 4, B::asked, " THREADS: 4 ASKED, 4 USED"},
        {4, 0, 8, 0.0, D::off, -1.0, 4, B::asked, " THREADS: 4 ASKED, 4 USED (OMP_DYNAMIC=false)"},
        {4, 0, 8, 0.0, D::on, 0.3, 4, B::asked,
         " THREADS: 4 ASKED, 4 USED (THE RUN MAY USE 8 CORES, OTHER WORK KEPT 0.3 BUSY)"},
        // OMP_THREAD_LIMIT, the affinity and the CPU limit bound every mode alike.
        {4, 1, 8, 0.0, D::unset, -1.0, 1, B::limit, " THREADS: 4 ASKED, 1 USED (OMP_THREAD_LIMIT=1)"},
        {4, 2, 8, 0.0, D::off, -1.0, 2, B::limit, " THREADS: 4 ASKED, 2 USED (OMP_THREAD_LIMIT=2)"},
        {4, 8, 8, 0.0, D::on, 0.0, 4, B::asked,
         " THREADS: 4 ASKED, 4 USED (THE RUN MAY USE 8 CORES, OTHER WORK KEPT 0.0 BUSY)"},
        {8, 0, 4, 0.0, D::unset, -1.0, 4, B::affinity,
         " THREADS: 8 ASKED, 4 USED: THE RUN MAY USE 4 CORES (ITS CPU AFFINITY)"},
        {4, 0, 1, 0.0, D::off, -1.0, 1, B::affinity,
         " THREADS: 4 ASKED, 1 USED: THE RUN MAY USE 1 CORE (ITS CPU AFFINITY)"},
        {4, 0, 8, 1.0, D::unset, -1.0, 1, B::cgroup,
         " THREADS: 4 ASKED, 1 USED: THE CGROUP CPU LIMIT GIVES THE RUN THE PROCESSOR TIME OF 1.0 CORES"},
        {4, 0, 8, 2.5, D::off, -1.0, 2, B::cgroup,
         " THREADS: 4 ASKED, 2 USED: THE CGROUP CPU LIMIT GIVES THE RUN THE PROCESSOR TIME OF 2.5 CORES"},
        // Less than 0.2 of a core short of the next counts it whole.
        {4, 0, 8, 1.85, D::on, 0.0, 2, B::cgroup,
         " THREADS: 4 ASKED, 2 USED: THE CGROUP CPU LIMIT GIVES THE RUN THE PROCESSOR TIME OF 1.9 CORES"},
        {4, 0, 8, 0.5, D::unset, -1.0, 1, B::cgroup,
         " THREADS: 4 ASKED, 1 USED: THE CGROUP CPU LIMIT GIVES THE RUN THE PROCESSOR TIME OF 0.5 CORES"},
        {2, 0, 8, 4.0, D::unset, -1.0, 2, B::asked, " THREADS: 2 ASKED, 2 USED"},
        // The first least bound is named.
        {4, 2, 2, 2.0, D::unset, -1.0, 2, B::limit, " THREADS: 4 ASKED, 2 USED (OMP_THREAD_LIMIT=2)"},
        {4, 0, 2, 3.0, D::unset, -1.0, 2, B::affinity,
         " THREADS: 4 ASKED, 2 USED: THE RUN MAY USE 2 CORES (ITS CPU AFFINITY)"},
        // Busy cores: with OMP_DYNAMIC=true the threads fit the free cores ...
        {2, 0, 2, 0.0, D::on, 1.97, 1, B::busy,
         " THREADS: 2 ASKED, 1 USED: OTHER WORK KEPT 2.0 OF THE 2 CORES THE RUN MAY USE BUSY "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)"},
        {4, 0, 4, 0.0, D::on, 1.12, 3, B::busy,
         " THREADS: 4 ASKED, 3 USED: OTHER WORK KEPT 1.1 OF THE 4 CORES THE RUN MAY USE BUSY "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)"},
        {4, 0, 2, 0.0, D::on, 3.5, 1, B::busy,
         " THREADS: 4 ASKED, 1 USED: OTHER WORK KEPT 2.0 OF THE 2 CORES THE RUN MAY USE BUSY "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)"},
        {4, 0, 8, 2.0, D::on, 6.5, 1, B::busy,
         " THREADS: 4 ASKED, 1 USED: OTHER WORK KEPT 6.5 OF THE 8 CORES THE RUN MAY USE BUSY "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)"},
        // ... unset or false, the count stays and one warning says so.
        {4, 0, 4, 0.0, D::unset, 2.0, 4, B::asked, " THREADS: 4 ASKED, 4 USED", busy2of4},
        {4, 0, 4, 0.0, D::off, 2.0, 4, B::asked, " THREADS: 4 ASKED, 4 USED (OMP_DYNAMIC=false)", busy2of4},
        {4, 0, 4, 0.0, D::unset, 0.15, 4, B::asked, " THREADS: 4 ASKED, 4 USED"},
        {4, 0, 8, 0.0, D::unset, 3.9, 4, B::asked, " THREADS: 4 ASKED, 4 USED"},
        {2, 0, 8, 1.0, D::unset, 7.0, 1, B::cgroup,
         " THREADS: 2 ASKED, 1 USED: THE CGROUP CPU LIMIT GIVES THE RUN THE PROCESSOR TIME OF 1.0 CORES"},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.text);
        ThreadChoice choice = bounded_threads(c.asked, c.limit, c.cores, c.quota);
        choice.dynamic = c.dynamic;
        if (c.busy >= 0.0) choice = with_load(choice, c.busy);
        EXPECT_EQ(choice.asked, c.asked);
        EXPECT_EQ(choice.used, c.used);
        EXPECT_EQ(choice.bound, c.bound);
        EXPECT_EQ(thread_choice_text(choice), c.text);
        EXPECT_EQ(busy_cores_warning(choice), c.warning);
    }
}

/// In a child process pinned to `cores` cores of the test's own, with a busy
/// loop (a process of its own) pinned to each of the first `busy_loops` of
/// them, the environment `env` and, where `group` names one, in that control
/// group: the run's thread choice a quarter of a second after the start of
/// its window, as "used bound busy quota warned" (bound as a number, warned
/// 1 when the choice has a busy-cores warning), "no group" when the child
/// could not join the group, or "" when the child failed.
std::string choice_in_child(int cores, int busy_loops, const Env& env, const std::string& group = "") {
    cpu_set_t own;
    CPU_ZERO(&own);
    if (sched_getaffinity(0, sizeof own, &own) != 0) return "";
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE && static_cast<int>(cpus.size()) < cores; ++c)
        if (CPU_ISSET(c, &own)) cpus.push_back(c);
    if (static_cast<int>(cpus.size()) < cores) return "";
    int fd[2];
    if (pipe(fd) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c : cpus) CPU_SET(c, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(2);
        if (!group.empty()) {
            std::ofstream procs(group + "/cgroup.procs");
            procs << getpid() << std::flush;
            if (!procs) {
                const std::string no = "no group";
                _exit(write(fd[1], no.data(), no.size()) == static_cast<ssize_t>(no.size()) ? 0 : 3);
            }
        }
        std::vector<pid_t> loops;
        for (int k = 0; k < busy_loops; ++k) {
            const pid_t loop = fork();
            if (loop == 0) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpus[static_cast<std::size_t>(k)], &one);
                sched_setaffinity(0, sizeof one, &one);
                for (;;) asm volatile("" ::: "memory");
            }
            loops.push_back(loop);
        }
        for (const char* name : {"OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "OMP_DYNAMIC", "OMP_THREAD_LIMIT"})
            unsetenv(name);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        start_core_window();
        usleep(250000);
        // Measured afresh: the run's own choice may be made already in this
        // process (by a test before this one), and a fork keeps it.
        const ThreadChoice c = measure_thread_choice();
        for (pid_t loop : loops) kill(loop, SIGKILL);
        for (pid_t loop : loops) waitpid(loop, nullptr, 0);
        char line[96];
        const int n = std::snprintf(line, sizeof line, "%d %d %.2f %.2f %d", c.used, static_cast<int>(c.bound), c.busy,
                                    c.quota, busy_cores_warning(c).empty() ? 0 : 1);
        if (write(fd[1], line, static_cast<std::size_t>(n)) != n) _exit(3);
        _exit(0);
    }
    close(fd[1]);
    const auto [out, status] = drain_child(fd[0], pid);
    return status == 0 ? out : "";
}

TEST(ThreadSetup, BusyLoopsOnTheRunsCoresChangeTheCountOnlyWithOmpDynamicTrue) {
    cpu_set_t own;
    CPU_ZERO(&own);
    if (sched_getaffinity(0, sizeof own, &own) != 0 || CPU_COUNT(&own) < 2) ZUNO_SKIP_GUARD("fewer than two cores");
    if (zuno::test::machine_threads(2) < 2) ZUNO_SKIP_GUARD("the control group's CPU limit gives less than two cores");
    // Two threads asked for on two cores that busy loops hold.
    struct Case {
        const char* dynamic; ///< OMP_DYNAMIC, nullptr: unset
        int used;
        ThreadBound bound;
        int warned;
    };
    for (const Case& c : {Case{"true", 1, ThreadBound::busy, 0}, Case{nullptr, 2, ThreadBound::asked, 1},
                          Case{"false", 2, ThreadBound::asked, 1}}) {
        SCOPED_TRACE(c.dynamic ? c.dynamic : "unset");
        Env env = {{"OMP_NUM_THREADS", "2"}};
        if (c.dynamic) env["OMP_DYNAMIC"] = c.dynamic;
        const std::string got = choice_in_child(2, 2, env);
        int used = 0, bound = -1, warned = -1;
        double busy = -1.0, quota = -1.0;
        ASSERT_EQ(std::sscanf(got.c_str(), "%d %d %lf %lf %d", &used, &bound, &busy, &quota, &warned), 5) << got;
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(bound, static_cast<int>(c.bound));
        EXPECT_GT(busy, 1.2) << "the two busy loops";
        EXPECT_EQ(warned, c.warned);
    }
    // More threads than the run's cores: one a core, in every mode.
    for (const char* dynamic : {"true", "false"}) {
        const std::string got = choice_in_child(1, 0, {{"OPENBLAS_NUM_THREADS", "4"}, {"OMP_DYNAMIC", dynamic}});
        int used = 0, bound = -1;
        ASSERT_EQ(std::sscanf(got.c_str(), "%d %d", &used, &bound), 2) << got;
        EXPECT_EQ(used, 1);
        EXPECT_EQ(bound, static_cast<int>(ThreadBound::affinity));
    }
}

TEST(ThreadSetup, TheCpuLimitIsTheLeastQuotaOverPeriodFromTheRunsGroupUp) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files; // below the root
        double cores;
    };
    const std::vector<Case> cases = {
        {"no control group", {}, 0.0},
        {"cgroup v2, no limit at any level",
         {{"proc/self/cgroup", "0::/job/step\n"},
          {"sys/fs/cgroup/job/step/cpu.max", "max 100000\n"},
          {"sys/fs/cgroup/job/cpu.max", "max 100000\n"}},
         0.0},
        {"cgroup v2: the parent's limit binds",
         {{"proc/self/cgroup", "0::/job/step\n"},
          {"sys/fs/cgroup/job/step/cpu.max", "max 100000\n"},
          {"sys/fs/cgroup/job/cpu.max", "150000 100000\n"}},
         1.5},
        {"cgroup v2: the run's own group binds",
         {{"proc/self/cgroup", "0::/job/step\n"},
          {"sys/fs/cgroup/job/step/cpu.max", "50000 100000\n"},
          {"sys/fs/cgroup/job/cpu.max", "400000 100000\n"}},
         0.5},
        {"cgroup v2: a level without the cpu controller has no cpu.max",
         {{"proc/self/cgroup", "0::/job/step\n"}, {"sys/fs/cgroup/cpu.max", "200000 50000\n"}},
         4.0},
        {"cgroup v1, cpu with cpuacct: no quota is -1",
         {{"proc/self/cgroup", "4:cpu,cpuacct:/slurm/uid_1/job_2\n3:memory:/slurm/uid_1/job_2\n"},
          {"sys/fs/cgroup/cpu/slurm/uid_1/job_2/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu/slurm/uid_1/job_2/cpu.cfs_period_us", "100000\n"},
          {"sys/fs/cgroup/cpu/slurm/uid_1/cpu.cfs_quota_us", "300000\n"},
          {"sys/fs/cgroup/cpu/slurm/uid_1/cpu.cfs_period_us", "100000\n"}},
         3.0},
        {"hybrid: the v1 hierarchy of cpu holds its figures, not v2",
         {{"proc/self/cgroup", "1:cpu:/box\n0::/box\n"},
          {"sys/fs/cgroup/cpu/box/cpu.cfs_quota_us", "200000\n"},
          {"sys/fs/cgroup/cpu/box/cpu.cfs_period_us", "100000\n"},
          {"sys/fs/cgroup/box/cpu.max", "50000 100000\n"}},
         2.0},
        {"a container that sees its own group as the root of the mount",
         {{"proc/self/cgroup", "2:cpu:/docker/0123abcd\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         1.0},
        {"figures that do not read set no limit",
         {{"proc/self/cgroup", "0::/job\n"},
          {"sys/fs/cgroup/job/cpu.max", "lots 100000\n"},
          {"sys/fs/cgroup/cpu.max", "100000 0\n"}},
         0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const zuno::test::FakeSystem system(c.files);
        EXPECT_DOUBLE_EQ(cpu_limit_cores_in(system.root().c_str()), c.cores);
    }
}

/// A control group of its own below the test process's for the cpu
/// controller, with a CPU limit of one core, removed at the end; no folder
/// where the system lets the test make none.
class OneCoreGroup {
public:
    OneCoreGroup() {
        const zuno::ControlGroup own = zuno::control_group("", "cpu");
        if (own.folders.empty()) return;
        const std::string dir = own.folders.front() + "/zuno_test_" + std::to_string(getpid());
        std::error_code ec;
        if (!std::filesystem::create_directory(dir, ec)) return;
        dir_ = dir;
        std::ofstream quota(dir + (own.v1 ? "/cpu.cfs_quota_us" : "/cpu.max"));
        quota << (own.v1 ? "100000" : "100000 100000") << std::flush;
        if (!quota) remove();
    }
    ~OneCoreGroup() { remove(); }
    OneCoreGroup(const OneCoreGroup&) = delete;
    OneCoreGroup& operator=(const OneCoreGroup&) = delete;
    const std::string& dir() const { return dir_; }

private:
    void remove() {
        if (!dir_.empty()) rmdir(dir_.c_str());
        dir_.clear();
    }
    std::string dir_;
};

TEST(ThreadSetup, ARunInAControlGroupOfOneCoreUsesOneThread) {
    cpu_set_t own;
    CPU_ZERO(&own);
    if (sched_getaffinity(0, sizeof own, &own) != 0 || CPU_COUNT(&own) < 2) ZUNO_SKIP_GUARD("fewer than two cores");
    const OneCoreGroup group;
    if (group.dir().empty()) GTEST_SKIP() << "no control group with a CPU limit can be made here";
    const std::string got = choice_in_child(2, 0, {{"OMP_NUM_THREADS", "4"}}, group.dir());
    if (got == "no group") GTEST_SKIP() << "the system lets no process join the control group made here";
    int used = 0, bound = -1;
    double busy = -1.0, limit = -1.0;
    ASSERT_EQ(std::sscanf(got.c_str(), "%d %d %lf %lf", &used, &bound, &busy, &limit), 4) << got;
    EXPECT_EQ(used, 1);
    EXPECT_EQ(bound, static_cast<int>(ThreadBound::cgroup));
    EXPECT_DOUBLE_EQ(limit, 1.0);
}

} // namespace
