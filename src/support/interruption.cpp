#include "support/interruption.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "support/thread_team.hpp"

namespace zuno::interruption {

using detail::kSignals;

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

/// The interrupting signals the process was started ignoring, one bit each
/// (bit k: kSignals[k]), and whether block_at_start ran. Constant-initialised:
/// block_at_start sets them before any dynamic initialisation.
constinit unsigned g_ignored = 0;
constinit bool g_blocked_at_start = false;

/// The announcement of an interrupted run. Allocated once and never freed:
/// the watcher may still use it while the process exits.
struct Announcement {
    std::mutex lock;
    StopAnnouncement announce;
};

Announcement& announcement() {
    static Announcement* const a = new Announcement;
    return *a;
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

/// The set of the interrupting signals.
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

/// Notes the signals ignored now and sets the calling thread's own signal
/// mask, whatever mask the process was started with: the five blocked (the
/// watcher takes them), every other signal open. A launcher's blocks (a
/// scheduler's, a thread of a Python program's) would otherwise reach every
/// thread of the run: a signal of a resource limit (SIGXCPU, SIGXFSZ) or
/// one the run is sent besides the five would wait, blocked, for ever.
void note_and_block() {
    unsigned ignored = 0;
    for (std::size_t k = 0; k < std::size(kSignals); ++k) {
        struct sigaction current {};
        if (sigaction(kSignals[k], nullptr, &current) == 0 && current.sa_handler == SIG_IGN) ignored |= 1u << k;
    }
    g_ignored = ignored;
    const sigset_t own = interrupting_set();
    pthread_sigmask(SIG_SETMASK, &own, nullptr);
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

} // namespace

void detail::take(int s) {
    g_signal.store(s);
    gate().lock(); // held until the process ends: the run's record stays as it is now
    const auto record = static_cast<Record>(g_record.load());
    const std::vector<std::string> removed = close_scratch_folders();
    StopAnnouncement announce;
    {
        std::lock_guard<std::mutex> guard(announcement().lock);
        announce = announcement().announce;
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
        detail::open_scratch_folders();
        announcement();
        gate();
        try {
            std::thread(detail::watch, watched_set()).detach();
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
    if (s > 0) detail::take(s);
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
    Announcement& a = announcement();
    std::lock_guard<std::mutex> guard(a.lock);
    a.announce = std::move(announce);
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
