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

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

/// The signal being handled (0: none); written by the handler.
std::atomic<int> g_signal{0};
/// Write end of the watcher's pipe; -1 before install().
std::atomic<int> g_wake{-1};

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

extern "C" void on_signal(int s) {
    const int saved = errno;
    int none = 0;
    // Only the first signal is taken: a further one waits for its clean-up,
    // which ends the process.
    if (g_signal.compare_exchange_strong(none, s)) {
        const char byte = 1;
        const int fd = g_wake.load();
        if (fd >= 0) (void)!::write(fd, &byte, 1);
    }
    errno = saved;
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

void watch(int fd) {
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        if (g_signal.load() != 0) break;
    }
    const int s = g_signal.load();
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

void install() {
    static std::once_flag once;
    std::call_once(once, [] {
        open_closed_standard_descriptors();
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        // The handler never waits on a full pipe.
        ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        g_wake.store(fds[1]);
        shared();
        gate();
        // The watcher takes no signal itself: it is started with all blocked
        // (a write of its own to a closed pipe then fails with EPIPE).
        const sigset_t all = interrupting_set();
        sigset_t old;
        pthread_sigmask(SIG_BLOCK, &all, &old);
        std::thread(watch, fds[0]).detach();
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        for (int s : kSignals) {
            struct sigaction current {};
            sigaction(s, nullptr, &current);
            // A run started with the signal ignored (in the background of a
            // shell without job control, under nohup) keeps ignoring it.
            if (current.sa_handler == SIG_IGN) continue;
            struct sigaction act {};
            act.sa_handler = on_signal;
            sigemptyset(&act.sa_mask);
            act.sa_flags = SA_RESTART; // the run's reads and writes go on undisturbed
            sigaction(s, &act, nullptr);
        }
    });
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

static_assert(std::size(kSignals) == 5, "ForeignHandlersGuard keeps one handler per interrupting signal");

ForeignHandlersGuard::ForeignHandlersGuard() {
    const sigset_t block = interrupting_set();
    // Blocked first: no signal finds a handler half put back.
    pthread_sigmask(SIG_BLOCK, &block, &mask_);
    for (std::size_t k = 0; k < std::size(kSignals); ++k) sigaction(kSignals[k], nullptr, &actions_[k]);
}

ForeignHandlersGuard::~ForeignHandlersGuard() {
    for (std::size_t k = 0; k < std::size(kSignals); ++k) sigaction(kSignals[k], &actions_[k], nullptr);
    // A signal that came during the call is taken now, by the run's handler.
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
}

void wait_if_interrupted() {
    if (g_signal.load() == 0) return;
    for (;;) ::pause();
}

} // namespace zuno::interruption
