// The watcher of the interrupting signals: it takes those of the process as
// they come, and every 0.2 s without one it looks at the pending signals of
// every thread of the process in /proc, where a signal sent to one thread
// alone stays, for one to take as its own.
#include "support/interruption.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "support/system_files.hpp"

namespace zuno::interruption {

namespace {

/// An entry of getdents64.
struct linux_dirent64_view {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

/// How long the watcher waits for a signal of the process before it looks
/// for one sent to a single thread.
constexpr timespec kThreadLook{0, 200000000};

/// The test seam: every wait for a signal fails.
std::atomic<bool> g_waits_fail{false};

/// The bit of signal s in a /proc signal mask.
constexpr unsigned long long bit(int s) { return 1ull << (s - 1); }

/// Waits a look's time for a signal of `set` pending for the process: the
/// signal, or 0 when none came. Where the wait itself fails, the look's time
/// is slept instead: the look at the threads then finds the process's own.
int wait_for_signal(const sigset_t& set) {
    if (!g_waits_fail.load(std::memory_order_relaxed)) {
        siginfo_t info{};
        const int s = sigtimedwait(&set, &info, &kThreadLook);
        if (s > 0) return s;
        if (errno == EAGAIN || errno == EINTR) return 0;
    }
    timespec left = kThreadLook;
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return 0;
}

/// Threads a look remembers a SIGPIPE pending on.
constexpr int kMostPipeThreads = 1024;

/// What one look at the threads of the process found: the interrupting
/// signals other than SIGPIPE pending on any thread or for the process, a
/// SIGPIPE pending for the process, and the threads a SIGPIPE is pending on.
struct Look {
    unsigned long long others = 0;
    bool process_pipe = false;
    int pipes = 0; ///< threads with a SIGPIPE pending (the first kMostPipeThreads in `pipe`)
    long pipe[kMostPipeThreads];
    bool holds(long thread) const {
        for (int k = 0; k < pipes && k < kMostPipeThreads; ++k)
            if (pipe[k] == thread) return true;
        return false;
    }
};

/// The interrupting signals of `set` pending on the threads of the process
/// (sent to one thread alone, with tgkill, they stay pending there, where no
/// sigwaitinfo of another thread takes them) and for the process, as the
/// threads' status in /proc tells them, into `look`. Plain system calls and
/// buffers of the stack only: the watcher calls it while the run may be
/// inside the allocator.
void look_at_threads(const sigset_t& set, Look& look) {
    look.others = 0;
    look.process_pipe = false;
    look.pipes = 0;
    unsigned long long wanted = 0;
    for (int s : detail::kSignals)
        if (sigismember(&set, s) == 1) wanted |= bit(s);
    const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    alignas(8) char entries[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, entries, sizeof entries);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct linux_dirent64_view*>(entries + at);
            at += e->d_reclen;
            if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
            char path[320], status[4096];
            std::snprintf(path, sizeof path, "/proc/self/task/%.255s/status", e->d_name);
            if (read_file_into(path, status, sizeof status) <= 0) continue;
            // The thread's own pending signals and those of the process.
            const char* own = std::strstr(status, "\nSigPnd:");
            const char* shared = std::strstr(status, "\nShdPnd:");
            const unsigned long long mine = own != nullptr ? std::strtoull(own + 8, nullptr, 16) & wanted : 0;
            const unsigned long long process = shared != nullptr ? std::strtoull(shared + 8, nullptr, 16) & wanted : 0;
            look.others |= (mine | process) & ~bit(SIGPIPE);
            if ((process & bit(SIGPIPE)) != 0) look.process_pipe = true;
            if ((mine & bit(SIGPIPE)) != 0) {
                if (look.pipes < kMostPipeThreads) look.pipe[look.pipes] = std::strtol(e->d_name, nullptr, 10);
                ++look.pipes;
            }
        }
    }
    ::close(dir);
}

} // namespace

void detail::watch(sigset_t set) {
    // A SIGPIPE that a failed write to a result file leaves on the writing
    // thread is no interruption: that thread takes it away at once. One that
    // stays on a thread through two looks was sent.
    Look looks[2];
    int last = 0;
    for (;;) {
        const int s = wait_for_signal(set);
        if (s > 0) take(s);
        Look& now = looks[1 - last];
        look_at_threads(set, now);
        for (int k : kSignals)
            if (k != SIGPIPE && (now.others & bit(k)) != 0) take(k);
        if (now.process_pipe) take(SIGPIPE);
        const Look& before = looks[last];
        for (int k = 0; k < now.pipes && k < kMostPipeThreads; ++k)
            if (before.holds(now.pipe[k])) take(SIGPIPE);
        // Past the threads remembered, the last look's may have been any.
        if (before.pipes > kMostPipeThreads && now.pipes > 0) take(SIGPIPE);
        last = 1 - last;
    }
}

void fail_signal_waits(bool failing) { g_waits_fail.store(failing); }

} // namespace zuno::interruption
