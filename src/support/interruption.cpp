#include "support/interruption.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "support/system_files.hpp"
#include "support/thread_team.hpp"

namespace zuno::interruption {

namespace {

/// The signal being handled (0: none); set by the watcher when it takes one.
std::atomic<int> g_signal{0};

/// Who takes the signals: nobody before install(), the watcher thread, or,
/// where the task limit left no room for it, the run itself (poll).
enum class Taker { none, watcher, run };
std::atomic<Taker> g_taker{Taker::none};

/// AnnouncementHolds of the calling thread: the run takes no signal itself
/// while it holds one.
thread_local int t_holds = 0;

/// An entry of getdents64.
struct linux_dirent64_view {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

/// The interrupting signals the process was started ignoring, one bit each
/// (bit k: kSignals[k]), and whether block_at_start ran. Constant-initialised:
/// block_at_start sets them before any dynamic initialisation.
constinit unsigned g_ignored = 0;
constinit bool g_blocked_at_start = false;

/// What the watcher and the registering threads share. Allocated once and
/// never freed: the watcher may still use it while the process exits.
struct Shared {
    std::mutex lock;
    std::vector<std::string> folders;
    bool closed = false; // an interruption is being handled: no new folders
    StopAnnouncement announce;
};

void at_exit();

Shared& shared() {
    static Shared* const s = [] {
        std::atexit(at_exit); // the registered folders go at a normal exit too
        return new Shared;
    }();
    return *s;
}

/// The run's record (a Record); read by the watcher under the gate.
std::atomic<int> g_record{static_cast<int>(Record::NotHeld)};

/// Taken by the watcher before it announces, and never given back: the run
/// then can neither change its record nor open its report files. Recursive:
/// a stop while the report files are being opened closes them under it.
/// Never freed (the watcher holds it while the process exits).
std::recursive_mutex& gate() {
    static std::recursive_mutex* const g = new std::recursive_mutex;
    return *g;
}

/// The signals whose arrival interrupts the run.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

/// The set of those signals.
sigset_t interrupting_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    return set;
}

/// The interrupting signals the watcher takes: those not ignored at start.
sigset_t watched_set() {
    sigset_t set;
    sigemptyset(&set);
    for (std::size_t k = 0; k < std::size(kSignals); ++k)
        if ((g_ignored & (1u << k)) == 0) sigaddset(&set, kSignals[k]);
    return set;
}

/// True when the process was started ignoring `s`.
bool ignored_at_start(int s) {
    for (std::size_t k = 0; k < std::size(kSignals); ++k)
        if (kSignals[k] == s) return (g_ignored & (1u << k)) != 0;
    return false;
}

/// Notes the signals ignored now and blocks the five on the calling thread.
void note_and_block() {
    unsigned ignored = 0;
    for (std::size_t k = 0; k < std::size(kSignals); ++k) {
        struct sigaction current {};
        if (sigaction(kSignals[k], nullptr, &current) == 0 && current.sa_handler == SIG_IGN) ignored |= 1u << k;
    }
    g_ignored = ignored;
    const sigset_t all = interrupting_set();
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

/// Removes `path` with everything in it. A file that a library creates
/// meanwhile keeps the folder for another pass; once the folder itself is
/// gone, nothing can be created in it any more.
void remove_tree(const std::string& path) {
    namespace fs = std::filesystem;
    for (int pass = 0; pass < 200; ++pass) {
        std::error_code ec;
        fs::remove_all(path, ec);
        if (!fs::exists(fs::symlink_status(path, ec))) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<std::string> close_and_remove_all() {
    Shared& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    s.closed = true;
    std::vector<std::string> removed = std::move(s.folders);
    s.folders.clear();
    for (const std::string& f : removed) remove_tree(f);
    return removed;
}

[[noreturn]] void end_by_signal(int s) {
    // No flush of the C streams: the run's thread may hold one while it waits
    // on a full pipe, and the console hands every line on as it ends.
    std::signal(s, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, s);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(s);
    ::_exit(128 + s); // a signal whose default action does not end the process
}

/// Takes the interrupting signal `s` (the first one only: a further one
/// stays pending, blocked, until the clean-up ends the process): removes
/// the scratch folders, announces the stop and ends the process by `s`.
[[noreturn]] void take(int s) {
    g_signal.store(s);
    gate().lock(); // held until the process ends: the run's record stays as it is now
    const auto record = static_cast<Record>(g_record.load());
    const std::vector<std::string> removed = close_and_remove_all();
    StopAnnouncement announce;
    {
        std::lock_guard<std::mutex> guard(shared().lock);
        announce = shared().announce;
    }
    // A run that has closed its report files has a complete record: the
    // signal only ends the process.
    if (announce && record != Record::Closed) {
        try {
            announce(s, removed, record == Record::Held);
        } catch (...) {
            // The process ends by the signal whatever the announcement did.
        }
    }
    end_by_signal(s);
}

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

void watch(sigset_t set) {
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

void at_exit() {
    // A run that ends while an interruption is handled waits for the watcher.
    wait_if_interrupted();
    close_and_remove_all();
}

} // namespace

void open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is the closed one.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void block_at_start() {
    note_and_block();
    g_blocked_at_start = true;
}

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        open_closed_standard_descriptors();
        if (!g_blocked_at_start) note_and_block();
        shared();
        gate();
        try {
            std::thread(watch, watched_set()).detach();
            g_taker.store(Taker::watcher);
        } catch (const std::system_error& e) {
            // The task limit leaves no room for the watcher: the run takes
            // the signals itself, at its progress points (poll).
            team::note_refused_start(e.code().value());
            g_taker.store(Taker::run);
        } catch (const std::bad_alloc&) {
            team::note_refused_start(ENOMEM);
            g_taker.store(Taker::run);
        }
    });
}

bool watched() { return g_taker.load() != Taker::run; }

void poll() {
    if (g_taker.load() != Taker::run || t_holds > 0) return;
    const sigset_t set = watched_set();
    const timespec now{0, 0};
    const int s = sigtimedwait(&set, nullptr, &now);
    if (s > 0) take(s);
}

void hand_on_pending() {
    if (g_taker.load() == Taker::none) return;
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) return;
    const sigset_t set = watched_set();
    for (int s : kSignals) {
        if (sigismember(&set, s) != 1 || sigismember(&pending, s) != 1) continue;
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, s);
        const timespec now{0, 0};
        if (sigtimedwait(&only, nullptr, &now) == s) ::kill(::getpid(), s);
    }
}

void discard_pipe_signal() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0 || sigismember(&pending, SIGPIPE) != 1) return;
    const timespec now{0, 0};
    sigtimedwait(&pipe_only, nullptr, &now);
}

void forward_pipe_signal() {
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0 || sigismember(&pending, SIGPIPE) != 1) return;
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    const timespec now{0, 0};
    // The one pending on this thread is taken here; the watcher gets it
    // as a signal of the process.
    if (sigtimedwait(&pipe_only, nullptr, &now) != SIGPIPE || ignored_at_start(SIGPIPE)) return;
    ::kill(::getpid(), SIGPIPE);
}

bool add_scratch_folder(const std::string& path) {
    Shared& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.closed) return false;
    s.folders.push_back(path);
    return true;
}

void remove_scratch_folder(const std::string& path) {
    Shared& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto it = s.folders.begin(); it != s.folders.end(); ++it)
        if (*it == path) {
            s.folders.erase(it);
            break;
        }
    remove_tree(path);
}

void set_record(Record r) {
    std::lock_guard<std::recursive_mutex> guard(gate());
    // A run whose files close after a signal came (a call the signal cut
    // short stopped it) was interrupted: the watcher still says so.
    if (r == Record::Closed && g_signal.load() != 0) return;
    g_record.store(static_cast<int>(r));
}

Record record() { return static_cast<Record>(g_record.load()); }

AnnouncementHold::AnnouncementHold() {
    gate().lock();
    ++t_holds;
}
AnnouncementHold::~AnnouncementHold() {
    --t_holds;
    gate().unlock();
}

void set_stop_announcement(StopAnnouncement announce) {
    Shared& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    s.announce = std::move(announce);
}

int signal_received() { return g_signal.load(); }

std::string signal_name(int signal) {
    if (signal == SIGINT) return "SIGINT";
    if (signal == SIGTERM) return "SIGTERM";
    if (signal == SIGHUP) return "SIGHUP";
    if (signal == SIGQUIT) return "SIGQUIT";
    if (signal == SIGPIPE) return "SIGPIPE";
    return "SIGNAL " + std::to_string(signal);
}

void wait_if_interrupted() {
    if (g_signal.load() == 0) return;
    for (;;) ::pause();
}

} // namespace zuno::interruption
