// A signal sent to one thread of a team, in a process of its own that takes
// the interrupting signals as a run does: the process ends by it, also when
// the thread it was sent to ends at once, and also when that thread works on.
// A SIGPIPE left pending on threads hides no signal sent to another thread,
// ends the process itself once it stays through two looks of the watcher,
// and is no interruption where its thread takes it away at once; a watcher
// whose waits for a signal fail still takes every one.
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
#include <vector>

#include "support/thread_team.hpp"

namespace {

/// Runs `body` in a forked child that takes the interrupting signals (its
/// watcher started; every wait of the watcher for a signal failing where
/// `failing_waits`), then waits there `wait`; the child's exit status, 128 +
/// n when signal n ended it.
template <class Body>
int in_watched_child(Body body, std::chrono::milliseconds wait = std::chrono::seconds(5), bool failing_waits = false) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (failing_waits) zuno::interruption::fail_signal_waits(true);
        zuno::interruption::install();
        body();
        std::this_thread::sleep_for(wait);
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

/// Threads that sleep for 10 s, started after the watcher (so that they
/// block the interrupting signals, and come after it in /proc): a signal sent
/// to one of them stays pending there.
struct Sleepers {
    explicit Sleepers(int count) {
        for (int k = 0; k < count; ++k) {
            std::thread t([] { std::this_thread::sleep_for(std::chrono::seconds(10)); });
            handles.push_back(t.native_handle());
            t.detach();
        }
    }
    std::vector<pthread_t> handles;
};

TEST(Interruption, ASigpipeLeftOnThreadsHidesNoSignalSentToAnotherThread) {
    struct Case {
        int pipe_threads;
        int signal;
    };
    for (const Case c : {Case{1, SIGTERM}, Case{3, SIGINT}}) {
        SCOPED_TRACE(testing::Message() << "a SIGPIPE left on " << c.pipe_threads << " threads, signal " << c.signal);
        const int status = in_watched_child([c] {
            // The threads the SIGPIPE is left on come first in /proc.
            const Sleepers piped(c.pipe_threads), other(1);
            for (pthread_t t : piped.handles) ::pthread_kill(t, SIGPIPE);
            ::pthread_kill(other.handles[0], c.signal);
        });
        EXPECT_EQ(status, 128 + c.signal);
    }
}

TEST(Interruption, ASigpipeLeftOnAThreadThroughTwoLooksEndsTheProcessUnlessItIsTakenAway) {
    struct Case {
        int threads;
        bool taken_away; ///< the thread takes it away at once, as a failed write of a result file does
        int status;
    };
    for (const Case c : {Case{1, false, 128 + SIGPIPE}, Case{3, false, 128 + SIGPIPE}, Case{3, true, 0}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << (c.taken_away ? "taken away" : "left"));
        const int status = in_watched_child(
            [c] {
                std::atomic<int> raised{0};
                for (int k = 0; k < c.threads; ++k)
                    std::thread([&raised, taken_away = c.taken_away] {
                        ::pthread_kill(::pthread_self(), SIGPIPE);
                        if (taken_away) zuno::interruption::discard_pipe_signal();
                        raised.fetch_add(1);
                        std::this_thread::sleep_for(std::chrono::seconds(10));
                    }).detach();
                while (raised.load() < c.threads) std::this_thread::yield();
            },
            std::chrono::milliseconds(1500)); // seven looks of the watcher
        EXPECT_EQ(status, c.status);
    }
}

TEST(Interruption, AWatcherWhoseWaitsForASignalFailStillTakesEverySignal) {
    enum class Sent { to_the_process, to_a_thread, sigpipe_left_on_a_thread };
    for (const Sent sent : {Sent::to_the_process, Sent::to_a_thread, Sent::sigpipe_left_on_a_thread}) {
        SCOPED_TRACE(static_cast<int>(sent));
        const int status = in_watched_child(
            [sent] {
                const Sleepers one(1);
                if (sent == Sent::to_the_process) ::kill(::getpid(), SIGTERM);
                if (sent == Sent::to_a_thread) ::pthread_kill(one.handles[0], SIGTERM);
                if (sent == Sent::sigpipe_left_on_a_thread) ::pthread_kill(one.handles[0], SIGPIPE);
            },
            std::chrono::seconds(5), true);
        EXPECT_EQ(status, 128 + (sent == Sent::sigpipe_left_on_a_thread ? SIGPIPE : SIGTERM));
    }
}

} // namespace
