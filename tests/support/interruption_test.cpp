// A signal sent to one thread of a team, in a process of its own that takes
// the interrupting signals as a run does: the process ends by it, also when
// the thread it was sent to ends at once, and also when that thread works on.
#include "support/interruption.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "support/thread_team.hpp"

namespace {

/// Runs `body` in a forked child that takes the interrupting signals (its
/// watcher started), then waits there 5 s; the child's exit status, 128 + n
/// when signal n ended it.
template <class Body>
int in_watched_child(Body body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        zuno::interruption::install();
        body();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Interruption, ASignalSentToOneThreadOfATeamEndsTheProcess) {
    for (bool ends_at_once : {true, false}) {
        SCOPED_TRACE(ends_at_once ? "the thread ends at once" : "the thread works on");
        const int status = in_watched_child([ends_at_once] {
            // The calling thread keeps its item until the team's thread has taken the other.
            std::atomic<bool> taken{false};
            zuno::team::for_each(2, 2, [&](int64_t, int worker) {
                if (worker == 0) {
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (!taken.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
                    return;
                }
                taken = true;
                ::pthread_kill(::pthread_self(), SIGTERM);
                if (!ends_at_once) std::this_thread::sleep_for(std::chrono::seconds(2));
            });
        });
        EXPECT_EQ(status, 128 + SIGTERM);
    }
}

} // namespace
