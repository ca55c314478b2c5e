// The watcher of the interrupting signals: it takes those of the process as
// they come, and every 0.2 s without one it looks at the pending signals of
// the threads of the process in /proc, where a signal sent to one thread
// alone stays, for one to take as its own.
#include "support/interruption.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "support/system_files.hpp"

namespace zuno::interruption {

using detail::kSignals;
using detail::take;

namespace {

/// An entry of getdents64.
struct linux_dirent64_view {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

/// The interrupting signals of `set` pending on one thread of the process
/// (sent to that thread alone, with tgkill, they stay pending there, where
/// no sigwaitinfo of another thread takes them), as the thread's status in
/// /proc tells them: one bit each, bit s - 1 for signal s. Plain system
/// calls and buffers of the stack only: the watcher calls it while the run
/// may be inside the allocator.
unsigned long long pending_on_threads(const sigset_t& set, long* thread) {
    unsigned long long wanted = 0;
    for (int s : kSignals)
        if (sigismember(&set, s) == 1) wanted |= 1ull << (s - 1);
    const int dir = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    unsigned long long found = 0;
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
            const char* line = std::strstr(status, "\nSigPnd:");
            if (line == nullptr) continue;
            const unsigned long long pending = std::strtoull(line + 8, nullptr, 16) & wanted;
            if (pending != 0 && found == 0) {
                found = pending;
                *thread = std::strtol(e->d_name, nullptr, 10);
            }
        }
    }
    ::close(dir);
    return found;
}

/// How long the watcher waits for a signal of the process before it looks
/// for one sent to a single thread.
constexpr timespec kThreadLook{0, 200000000};

} // namespace

void detail::watch(sigset_t set) {
    // A SIGPIPE that a failed write to a result file leaves on the writing
    // thread is no interruption: that thread takes it away at once. One that
    // stays through two looks was sent.
    long pipe_thread = 0;
    for (;;) {
        siginfo_t info{};
        const int s = sigtimedwait(&set, &info, &kThreadLook);
        if (s > 0) take(s);
        if (s < 0 && errno != EAGAIN && errno != EINTR) return;
        long thread = 0;
        const unsigned long long pending = pending_on_threads(set, &thread);
        if (pending == 0) {
            pipe_thread = 0;
            continue;
        }
        for (int k : kSignals)
            if (k != SIGPIPE && (pending & (1ull << (k - 1))) != 0) take(k);
        if (thread == pipe_thread) take(SIGPIPE);
        pipe_thread = thread;
    }
}

} // namespace zuno::interruption
