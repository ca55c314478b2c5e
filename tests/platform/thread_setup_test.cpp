// The thread setup of the libraries: which waiting defaults an environment
// gets (and which settings of the user stay as they are), the re-run of the
// program that puts them in place before the libraries load, and the threads
// a run uses on cores that are fewer or busy with other work, or under the CPU
// limit of its control group.
#include "platform/thread_setup.hpp"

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

struct DefaultsCase {
    const char* what;
    Env env;
    int threads;
    std::vector<EnvSetting> added;
};

TEST(ThreadSetup, DefaultsFillOnlyWhatTheUserLeftUnsetAndOnlyForMoreThanOneThread) {
    const std::vector<EnvSetting> all4 = {
        {"OMP_WAIT_POLICY", "passive"}, {"OPENBLAS_THREAD_TIMEOUT", "16"}, {"OMP_THREAD_LIMIT", "4"}};
    const std::vector<DefaultsCase> cases = {
        {"nothing set: one thread", {}, 1, {}},
        {"one thread asked for", {{"OMP_NUM_THREADS", "1"}}, 1, {}},
        {"no positive count", {{"OMP_NUM_THREADS", "0"}, {"OPENBLAS_NUM_THREADS", "-3"}}, 1, {}},
        {"four threads", {{"OMP_NUM_THREADS", "4"}}, 4, all4},
        {"an OpenMP list counts its first level", {{"OMP_NUM_THREADS", "4,2"}}, 4, all4},
        {"the BLAS count when OpenMP's holds none",
         {{"OMP_NUM_THREADS", "many"}, {"OPENBLAS_NUM_THREADS", "2"}},
         2,
         {{"OMP_WAIT_POLICY", "passive"}, {"OPENBLAS_THREAD_TIMEOUT", "16"}, {"OMP_THREAD_LIMIT", "2"}}},
        {"OpenMP's count first", {{"OMP_NUM_THREADS", "4"}, {"OPENBLAS_NUM_THREADS", "2"}}, 4, all4},
        {"a count beyond 1024 is cut",
         {{"OMP_NUM_THREADS", "5000"}},
         1024,
         {{"OMP_WAIT_POLICY", "passive"}, {"OPENBLAS_THREAD_TIMEOUT", "16"}, {"OMP_THREAD_LIMIT", "1024"}}},
        {"the user's wait policy",
         {{"OMP_NUM_THREADS", "4"}, {"OMP_WAIT_POLICY", "active"}},
         4,
         {{"OPENBLAS_THREAD_TIMEOUT", "16"}, {"OMP_THREAD_LIMIT", "4"}}},
        {"the user's spin count stands for a wait policy",
         {{"OMP_NUM_THREADS", "4"}, {"GOMP_SPINCOUNT", "10000"}},
         4,
         {{"OPENBLAS_THREAD_TIMEOUT", "16"}, {"OMP_THREAD_LIMIT", "4"}}},
        {"an empty setting is a setting",
         {{"OMP_NUM_THREADS", "4"}, {"OMP_WAIT_POLICY", ""}, {"OPENBLAS_THREAD_TIMEOUT", ""}},
         4,
         {{"OMP_THREAD_LIMIT", "4"}}},
        {"everything set",
         {{"OMP_NUM_THREADS", "4"},
          {"OMP_WAIT_POLICY", "active"},
          {"OPENBLAS_THREAD_TIMEOUT", "28"},
          {"OMP_THREAD_LIMIT", "8"}},
         4,
         {}},
    };
    for (const DefaultsCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(requested_threads(lookup(c.env)), c.threads);
        EXPECT_EQ(thread_environment_defaults(lookup(c.env)), c.added);
    }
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

struct Rerun {
    int status = -1;     ///< exit status of the child
    std::string output;  ///< what it wrote (the environment, when re-run as env)
};

/// In a child process: sets `set` and clears `unset` in its environment, then
/// calls complete_thread_environment with /usr/bin/env as the program, which
/// prints the environment it was started with. A child whose call returns
/// exits with status 3.
Rerun rerun_as_env(const Env& set, const std::vector<std::string>& unset) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        dup2(fd[1], STDOUT_FILENO);
        for (const std::string& name : unset) unsetenv(name.c_str());
        for (const auto& [name, value] : set) setenv(name.c_str(), value.c_str(), 1);
        char name[] = "env";
        char* argv[] = {name, nullptr};
        complete_thread_environment("/usr/bin/env", argv);
        _exit(3);
    }
    close(fd[1]);
    Rerun r;
    std::tie(r.output, r.status) = drain_child(fd[0], pid);
    return r;
}

bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(ThreadSetup, MoreThreadsRerunTheProgramWithTheDefaultsAndTheUsersSettings) {
    if (access("/usr/bin/env", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/env";
    const std::vector<std::string> unset = {"OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "OMP_WAIT_POLICY",
                                            "GOMP_SPINCOUNT", "OPENBLAS_THREAD_TIMEOUT", "OMP_THREAD_LIMIT"};
    // Two threads, nothing else set: re-run with every default.
    Rerun r = rerun_as_env({{"OMP_NUM_THREADS", "2"}}, unset);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has_line(r.output, "OMP_NUM_THREADS=2")) << r.output;
    EXPECT_TRUE(has_line(r.output, "OMP_WAIT_POLICY=passive")) << r.output;
    EXPECT_TRUE(has_line(r.output, "OPENBLAS_THREAD_TIMEOUT=16")) << r.output;
    EXPECT_TRUE(has_line(r.output, "OMP_THREAD_LIMIT=2")) << r.output;
    // The user's settings reach the re-run program unchanged.
    r = rerun_as_env({{"OPENBLAS_NUM_THREADS", "3"}, {"OMP_WAIT_POLICY", "active"}, {"OMP_THREAD_LIMIT", "6"}},
                     unset);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has_line(r.output, "OMP_WAIT_POLICY=active")) << r.output;
    EXPECT_TRUE(has_line(r.output, "OMP_THREAD_LIMIT=6")) << r.output;
    EXPECT_TRUE(has_line(r.output, "OPENBLAS_THREAD_TIMEOUT=16")) << r.output;
    // One thread, or every default already set: the call returns, no re-run.
    for (const Env& env : {Env{}, Env{{"OMP_NUM_THREADS", "1"}},
                           Env{{"OMP_NUM_THREADS", "2"},
                               {"GOMP_SPINCOUNT", "0"},
                               {"OPENBLAS_THREAD_TIMEOUT", "4"},
                               {"OMP_THREAD_LIMIT", "2"}}}) {
        r = rerun_as_env(env, unset);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.output, "");
    }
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

TEST(ThreadSetup, DynamicUnlessOmpDynamicSaysFalse) {
    const std::vector<std::pair<Env, bool>> cases = {
        {{}, true},
        {{{"OMP_DYNAMIC", "false"}}, false},
        {{{"OMP_DYNAMIC", " FALSE "}}, false},
        {{{"OMP_DYNAMIC", "False"}}, false},
        {{{"OMP_DYNAMIC", "true"}}, true},
        {{{"OMP_DYNAMIC", ""}}, true},
        {{{"OMP_DYNAMIC", "no"}}, true},
    };
    for (const auto& [env, dynamic] : cases) EXPECT_EQ(dynamic_threads(lookup(env)), dynamic) << env.size();
}

struct ChoiceCase {
    int asked;
    bool dynamic;
    int cores;
    double busy;
    int used;
    ThreadBound bound;
    const char* text;
    double limit = 0.0; ///< cores of processor time of the control group's CPU limit
};

TEST(ThreadSetup, ThreadsStayWithinTheFreeCoresOfTheRunAndSayWhy) {
    const std::vector<ChoiceCase> cases = {
        {1, true, 8, 7.9, 1, ThreadBound::asked, ""},
        {4, true, 8, 0.3, 4, ThreadBound::asked,
         " THREADS: 4 ASKED, 4 USED (THE RUN MAY USE 8 CORES, OTHER WORK KEPT 0.3 BUSY)"},
        {4, true, 4, 0.15, 4, ThreadBound::asked,
         " THREADS: 4 ASKED, 4 USED (THE RUN MAY USE 4 CORES, OTHER WORK KEPT 0.1 BUSY)"},
        {8, true, 4, 0.0, 4, ThreadBound::affinity,
         " THREADS: 8 ASKED, 4 USED: THE RUN MAY USE 4 CORES (ITS CPU AFFINITY)"},
        {4, true, 1, 0.0, 1, ThreadBound::affinity,
         " THREADS: 4 ASKED, 1 USED: THE RUN MAY USE 1 CORE (ITS CPU AFFINITY)"},
        // A busy loop on each of the run's two cores: one thread.
        {2, true, 2, 1.97, 1, ThreadBound::busy,
         " THREADS: 2 ASKED, 1 USED: OTHER WORK KEPT 2.0 OF THE 2 CORES THE RUN MAY USE BUSY "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)"},
        // One core of two busy: a second thread would wait on the busy one.
        {2, true, 2, 1.0, 1, ThreadBound::busy,
         " THREADS: 2 ASKED, 1 USED: OTHER WORK KEPT 1.0 OF THE 2 CORES THE RUN MAY USE BUSY "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)"},
        {4, true, 4, 2.0, 2, ThreadBound::busy,
         " THREADS: 4 ASKED, 2 USED: OTHER WORK KEPT 2.0 OF THE 4 CORES THE RUN MAY USE BUSY "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)"},
        {4, true, 4, 1.5, 2, ThreadBound::busy,
         " THREADS: 4 ASKED, 2 USED: OTHER WORK KEPT 1.5 OF THE 4 CORES THE RUN MAY USE BUSY "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)"},
        // Less than 0.2 of a core short of a free core counts it free.
        {4, true, 4, 1.12, 3, ThreadBound::busy,
         " THREADS: 4 ASKED, 3 USED: OTHER WORK KEPT 1.1 OF THE 4 CORES THE RUN MAY USE BUSY "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)"},
        {4, true, 4, 1.85, 2, ThreadBound::busy,
         " THREADS: 4 ASKED, 2 USED: OTHER WORK KEPT 1.9 OF THE 4 CORES THE RUN MAY USE BUSY "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)"},
        // More load than the cores (a figure of a short window) counts as all of them.
        {4, true, 2, 3.5, 1, ThreadBound::busy,
         " THREADS: 4 ASKED, 1 USED: OTHER WORK KEPT 2.0 OF THE 2 CORES THE RUN MAY USE BUSY "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)"},
        {4, false, 2, 2.0, 4, ThreadBound::fixed, " THREADS: 4 ASKED, 4 USED (OMP_DYNAMIC=false)"},
        // A container's or a job's CPU limit: one thread a core of processor time.
        {4, true, 8, 0.0, 1, ThreadBound::cgroup,
         " THREADS: 4 ASKED, 1 USED: THE CGROUP CPU LIMIT GIVES THE RUN THE PROCESSOR TIME OF 1.0 CORES "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)",
         1.0},
        {4, true, 8, 0.0, 2, ThreadBound::cgroup,
         " THREADS: 4 ASKED, 2 USED: THE CGROUP CPU LIMIT GIVES THE RUN THE PROCESSOR TIME OF 2.5 CORES "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)",
         2.5},
        {4, true, 8, 0.0, 2, ThreadBound::cgroup,
         " THREADS: 4 ASKED, 2 USED: THE CGROUP CPU LIMIT GIVES THE RUN THE PROCESSOR TIME OF 1.9 CORES "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)",
         1.85},
        {4, true, 8, 0.0, 1, ThreadBound::cgroup,
         " THREADS: 4 ASKED, 1 USED: THE CGROUP CPU LIMIT GIVES THE RUN THE PROCESSOR TIME OF 0.5 CORES "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)",
         0.5},
        {2, true, 8, 0.0, 2, ThreadBound::asked,
         " THREADS: 2 ASKED, 2 USED (THE RUN MAY USE 8 CORES, OTHER WORK KEPT 0.0 BUSY)", 4.0},
        // The least of the bounds holds, and is named.
        {4, true, 2, 0.0, 2, ThreadBound::affinity,
         " THREADS: 4 ASKED, 2 USED: THE RUN MAY USE 2 CORES (ITS CPU AFFINITY)", 3.0},
        {4, true, 8, 6.5, 1, ThreadBound::busy,
         " THREADS: 4 ASKED, 1 USED: OTHER WORK KEPT 6.5 OF THE 8 CORES THE RUN MAY USE BUSY "
         "(OMP_DYNAMIC=false USES THE THREADS ASKED)",
         2.0},
        {4, false, 8, 0.0, 4, ThreadBound::fixed, " THREADS: 4 ASKED, 4 USED (OMP_DYNAMIC=false)", 1.0},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.text);
        const ThreadChoice choice = choose_threads(c.asked, c.dynamic, c.cores, c.busy, c.limit);
        EXPECT_EQ(choice.asked, c.asked);
        EXPECT_EQ(choice.used, c.used);
        EXPECT_EQ(choice.bound, c.bound);
        EXPECT_EQ(thread_choice_text(choice), c.text);
    }
}

/// In a child process pinned to `cores` cores of the test's own, with a busy
/// loop (a process of its own) pinned to each of the first `busy_loops` of
/// them, the environment `env` and, where `group` names one, in that control
/// group: the run's thread choice, as "used bound busy limit" (bound as a
/// number), "no group" when the child could not join the group, or "" when
/// the child failed.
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
        for (const char* name : {"OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "OMP_DYNAMIC"}) unsetenv(name);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        start_core_window();
        // Measured afresh: the run's own choice may be made already in this
        // process (by a test before this one), and a fork keeps it.
        const ThreadChoice c = measure_thread_choice();
        for (pid_t loop : loops) kill(loop, SIGKILL);
        for (pid_t loop : loops) waitpid(loop, nullptr, 0);
        char line[96];
        const int n =
            std::snprintf(line, sizeof line, "%d %d %.2f %.2f", c.used, static_cast<int>(c.bound), c.busy, c.limit);
        if (write(fd[1], line, static_cast<std::size_t>(n)) != n) _exit(3);
        _exit(0);
    }
    close(fd[1]);
    const auto [out, status] = drain_child(fd[0], pid);
    return status == 0 ? out : "";
}

TEST(ThreadSetup, BusyLoopsOnTheRunsCoresLeaveItOneThread) {
    cpu_set_t own;
    CPU_ZERO(&own);
    if (sched_getaffinity(0, sizeof own, &own) != 0 || CPU_COUNT(&own) < 2) GTEST_SKIP() << "fewer than two cores";
    // Two threads asked for on two cores that busy loops hold: one, whatever
    // else the machine runs.
    std::string got = choice_in_child(2, 2, {{"OMP_NUM_THREADS", "2"}});
    int used = 0, bound = -1;
    double busy = -1.0;
    ASSERT_EQ(std::sscanf(got.c_str(), "%d %d %lf", &used, &bound, &busy), 3) << got;
    EXPECT_EQ(used, 1);
    EXPECT_EQ(bound, static_cast<int>(ThreadBound::busy));
    EXPECT_GT(busy, 1.2) << "the two busy loops";
    // The user's word keeps the threads asked for; no load is measured.
    got = choice_in_child(2, 2, {{"OMP_NUM_THREADS", "2"}, {"OMP_DYNAMIC", "false"}});
    EXPECT_EQ(got, "2 1 0.00 0.00");
    // More threads than the run's cores: one a core.
    got = choice_in_child(1, 0, {{"OPENBLAS_NUM_THREADS", "4"}});
    ASSERT_EQ(std::sscanf(got.c_str(), "%d %d %lf", &used, &bound, &busy), 3) << got;
    EXPECT_EQ(used, 1);
    EXPECT_EQ(bound, static_cast<int>(ThreadBound::affinity));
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
        EXPECT_DOUBLE_EQ(cpu_limit_cores_in(system.root()), c.cores);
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
    if (sched_getaffinity(0, sizeof own, &own) != 0 || CPU_COUNT(&own) < 2) GTEST_SKIP() << "fewer than two cores";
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
