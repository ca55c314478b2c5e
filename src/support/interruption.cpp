#include "support/interruption.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

namespace zuno::interruption {

namespace {

/// The signal being handled (0: none); set by the watcher when it takes one.
std::atomic<int> g_signal{0};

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

void watch(sigset_t set) {
    siginfo_t info{};
    int s = -1;
    do {
        s = sigwaitinfo(&set, &info);
    } while (s < 0 && errno == EINTR);
    if (s <= 0) return;
    // Only the first signal is taken: a further one stays pending, blocked,
    // until the clean-up ends the process.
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
        std::thread(watch, watched_set()).detach();
    });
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

AnnouncementHold::AnnouncementHold() { gate().lock(); }
AnnouncementHold::~AnnouncementHold() { gate().unlock(); }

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
