#pragma once
// What the machine gives the threads of a test: the cores of its CPU
// affinity and its control group's CPU limit (which a run it starts
// inherits), and the processor time each thread of the test's own process
// has taken, which tells on how many threads a loop ran; and the skip of a
// thread guard that the machine cannot run, which the suite's last line names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "platform/cpu_quota.hpp"
#include "platform/thread_setup.hpp"

namespace zuno::test {

/// The cores of the test process's CPU affinity (at least 1).
inline int affinity_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

/// The threads a run asking for `asked` uses on this machine where no task
/// limit binds: the least of `asked`, the cores of the affinity and the
/// whole cores of the CPU limit of the control group, read as the program
/// reads that limit.
inline int machine_threads(int asked) {
    int used = std::min(asked, affinity_cores());
    const double quota = zuno::platform::cpu_limit_cores_in("");
    if (quota > 0.0) used = std::min(used, zuno::platform::whole_cores(quota));
    return std::max(used, 1);
}

/// Processor time each thread of the test's process has run, ns, by thread
/// id (the first figure of /proc/self/task/<id>/schedstat).
inline std::map<long, std::int64_t> thread_run_times() {
    std::map<long, std::int64_t> times;
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream in(t.path() / "schedstat");
        long long ns = 0;
        if (in >> ns) times[std::stol(t.path().filename().string())] = ns;
    }
    return times;
}

/// Waits (at most `limit_s`) until no thread of the test's process but the
/// calling one runs for 50 ms: the BLAS's pool, started when the library
/// loaded, spins a while before it sleeps, and would count as work of
/// whatever is measured next.
inline void wait_for_other_threads_to_rest(double limit_s = 5.0) {
    const long self = static_cast<long>(::syscall(SYS_gettid));
    for (double waited = 0.0; waited < limit_s; waited += 0.05) {
        const auto before = thread_run_times();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto after = thread_run_times();
        std::int64_t others = 0;
        for (const auto& [id, ns] : after) {
            const auto was = before.find(id);
            if (id != self) others += ns - (was == before.end() ? 0 : was->second);
        }
        if (others < 1000000) return; // under 1 ms of the 50
    }
}

/// The threads of the test's process that ran at least `least_ns` of
/// processor time between the readings `before` and `after` of
/// thread_run_times (a millisecond: more than a thread at rest takes, less
/// than any share of a product worth cutting).
inline int threads_that_ran(const std::map<long, std::int64_t>& before, const std::map<long, std::int64_t>& after,
                            std::int64_t least_ns = 1000000) {
    int count = 0;
    for (const auto& [id, ns] : after) {
        const auto was = before.find(id);
        if (ns - (was == before.end() ? 0 : was->second) >= least_ns) ++count;
    }
    return count;
}

/// The most threads of the test's process that ran a share of one call of
/// `work`, over up to `tries` calls, stopping at the first that ran on
/// `enough`: where other work keeps the cores busy, a call may end before
/// the threads it hands its pieces to are scheduled at all.
template <class Work>
int threads_that_ran_in_one_of(Work&& work, int enough, int tries) {
    int most = 0;
    for (int t = 0; t < tries && most < enough; ++t) {
        const auto before = thread_run_times();
        work();
        most = std::max(most, threads_that_ran(before, thread_run_times()));
    }
    return most;
}

/// Notes that the thread guard running now cannot run on this machine, and
/// why: a line "Suite.Test: why" appended to the list the suite's last line
/// names (ZUNO_GUARD_LIST; the test tool clears it before a run of the
/// suite and prints it after). One write of the whole line, so that tests
/// run at once never mix their lines.
inline void note_guard_not_run(const std::string& why) {
#ifdef ZUNO_GUARD_LIST
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string line = t != nullptr ? std::string(t->test_suite_name()) + "." + t->name() : std::string("?");
    line += ": " + why + "\n";
    const int fd = ::open(ZUNO_GUARD_LIST, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
#else
    (void)why;
#endif
}

} // namespace zuno::test

/// Skips the thread guard running now because the machine cannot show what
/// it checks (too few cores, a CPU limit), `why` said in the skip and in the
/// line of the guards that did not run, with which the suite ends.
#define ZUNO_SKIP_GUARD(why)                                                                                           \
    do {                                                                                                               \
        const std::string zuno_guard_why_ = (why);                                                                     \
        ::zuno::test::note_guard_not_run(zuno_guard_why_);                                                             \
        GTEST_SKIP() << zuno_guard_why_;                                                                               \
    } while (0)
