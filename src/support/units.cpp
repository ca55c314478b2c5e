#include "support/units.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/interruption.hpp"
#include "support/stop.hpp"

namespace zuno::units {
namespace {

thread_local bool g_quiet = false;

/// Every output starts here: a quiet thread may not write.
void refuse_if_quiet() {
    if (g_quiet) throw OutputRefused();
}

/// The last reference to a replaced file, closed on a thread of its own: the
/// system frees the old file's pages and blocks there while the new file is
/// written. The thread starts with the interrupting signals blocked, as the
/// run's thread holds them, and hands on one sent to it alone as it ends.
/// The owner waits for it when it goes.
class OldFileRelease {
public:
    OldFileRelease() = default;
    explicit OldFileRelease(int fd) {
        try {
            thread_ = std::thread([fd] {
                ::close(fd);
                interruption::hand_on_pending(); // a signal sent to this thread alone
            });
        } catch (const std::system_error&) {
            ::close(fd); // no thread to spare: freed here
        }
    }
    OldFileRelease(OldFileRelease&& o) noexcept : thread_(std::move(o.thread_)) {}
    OldFileRelease& operator=(OldFileRelease&& o) noexcept {
        wait();
        thread_ = std::move(o.thread_);
        return *this;
    }
    ~OldFileRelease() { wait(); }
    void wait() {
        if (thread_.joinable()) thread_.join();
    }
    bool pending() const { return thread_.joinable(); }

private:
    std::thread thread_;
};

struct Unit {
    std::unique_ptr<std::ofstream> file;
    std::string path;
    bool flush_lines = false; ///< every line goes to the file system as it ends
};

/// Replaced files from this size on are taken out of the folder and freed
/// aside. Truncating a large file in place frees its pages on the opening
/// thread, and some file systems write the new contents out at its close
/// (a replacement by truncation); a removed file is freed where its last
/// reference goes, and the new file is a new one.
constexpr off_t kFreedAside = off_t{8} << 20;

/// Takes an existing `path` out of its folder when it is a plain file of
/// this user, the only name of its contents, that the run may write, of
/// kFreedAside or more: returns the descriptor that holds its contents (to
/// be closed aside) and its permissions, or -1 where the open should
/// truncate it as usual (a link, another name of the same file, a
/// protected file, a small one).
int take_out_replaced(const std::string& path, mode_t& mode) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid() ||
        st.st_size < kFreedAside || ::access(path.c_str(), W_OK) != 0)
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat held {};
    if (::fstat(fd, &held) != 0 || held.st_ino != st.st_ino || held.st_dev != st.st_dev ||
        ::unlink(path.c_str()) != 0) {
        ::close(fd);
        return -1;
    }
    mode = st.st_mode & 07777;
    return fd;
}

std::map<int, Unit>& table() {
    static std::map<int, Unit> t;
    return t;
}

/// The files that the open units replaced, being freed; each unit's goes
/// (its release waited for) at the unit's close.
std::map<int, OldFileRelease>& replaced() {
    static std::map<int, OldFileRelease> t;
    return t;
}

/// Units whose open failed, with the path they were meant for.
std::map<int, std::string>& refused() {
    static std::map<int, std::string> t;
    return t;
}

/// The system's reason for the last failed file operation, or a plain one.
std::string reason(int err) { return err != 0 ? std::strerror(err) : "the file system refused the data"; }

[[noreturn]] void write_failed(int unit, const std::string& path, int err) {
    // A pipe whose reader is gone left a SIGPIPE on this thread: the stop
    // below, not an interruption, ends the run.
    if (err == EPIPE) interruption::discard_pipe_signal();
    stop_with_message(" ERROR WRITING FILE " + path + " (UNIT " + std::to_string(unit) + "): " + reason(err));
}

/// The open unit, or a unit written without an open: "fort." followed by the
/// unit number in the working directory. A unit whose open failed stops the run.
Unit& connected(int unit) {
    auto& t = table();
    auto it = t.find(unit);
    if (it != t.end()) return it->second;
    if (auto r = refused().find(unit); r != refused().end())
        stop_with_message(" ERROR WRITING FILE " + r->second + " (UNIT " + std::to_string(unit) +
                          "): THE FILE COULD NOT BE OPENED");
    const std::string path = "fort." + std::to_string(unit);
    errno = 0;
    auto f = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
    if (!*f) write_failed(unit, path, errno);
    return t[unit] = Unit{std::move(f), path};
}

/// Closes the stream of `it` and forgets the unit; returns 0 or the errno of a failure.
int close_entry(std::map<int, Unit>::iterator it, bool& failed) {
    std::ofstream& f = *it->second.file;
    errno = 0;
    failed = !f.good();
    f.close();
    const int err = errno;
    failed = failed || f.fail();
    replaced().erase(it->first);
    table().erase(it);
    return err;
}

} // namespace

int open_write(int unit, const std::string& path, Status st) {
    refuse_if_quiet();
    close_unchecked(unit);
    refused().erase(unit);
    int status = 0;
    if (st == Status::Old && !std::filesystem::exists(path)) status = 2;
    std::unique_ptr<std::ofstream> f;
    OldFileRelease old_file;
    if (status == 0) {
        mode_t mode = 0;
        const int old = take_out_replaced(path, mode);
        f = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc);
        if (!*f) status = 2;
        if (old >= 0) {
            if (status == 0) ::chmod(path.c_str(), mode); // the permissions the replaced file had
            old_file = OldFileRelease(old);
        }
    }
    if (status != 0) {
        refused()[unit] = path;
        return status;
    }
    table()[unit] = Unit{std::move(f), path};
    if (old_file.pending()) replaced()[unit] = std::move(old_file);
    return 0;
}

void close(int unit) {
    refuse_if_quiet();
    refused().erase(unit);
    auto& t = table();
    auto it = t.find(unit);
    if (it == t.end()) return;
    const std::string path = it->second.path;
    bool failed = false;
    const int err = close_entry(it, failed);
    if (failed) write_failed(unit, path, err);
}

void close_unchecked(int unit) {
    refuse_if_quiet();
    refused().erase(unit);
    auto& t = table();
    auto it = t.find(unit);
    if (it == t.end()) return;
    bool failed = false;
    close_entry(it, failed);
}

bool is_open(int unit) { return table().count(unit) != 0; }

void write(int unit, std::string_view text) {
    refuse_if_quiet();
    Unit& u = connected(unit);
    errno = 0;
    u.file->write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!u.file->good()) write_failed(unit, u.path, errno);
}

void write_line(int unit, std::string_view text) {
    refuse_if_quiet();
    Unit& u = connected(unit);
    errno = 0;
    u.file->write(text.data(), static_cast<std::streamsize>(text.size()));
    u.file->put('\n');
    if (u.flush_lines) u.file->flush();
    if (!u.file->good()) write_failed(unit, u.path, errno);
}

void flush(int unit) {
    refuse_if_quiet();
    Unit& u = connected(unit);
    errno = 0;
    u.file->flush();
    if (!u.file->good()) write_failed(unit, u.path, errno);
}

void flush_each_line(int unit) {
    refuse_if_quiet();
    auto it = table().find(unit);
    if (it != table().end()) it->second.flush_lines = true;
}

void close_all(std::initializer_list<int> keep) {
    refuse_if_quiet();
    std::vector<int> units;
    for (const auto& [u, f] : table())
        if (std::find(keep.begin(), keep.end(), u) == keep.end()) units.push_back(u);
    // Every unit is closed before the first failure stops the run.
    int bad_unit = 0, bad_err = 0;
    std::string bad_path;
    for (int u : units) {
        auto it = table().find(u);
        const std::string path = it->second.path;
        bool failed = false;
        const int err = close_entry(it, failed);
        if (failed && bad_unit == 0) bad_unit = u, bad_err = err, bad_path = path;
    }
    refused().clear();
    if (bad_unit != 0) write_failed(bad_unit, bad_path, bad_err);
}

void close_all_unchecked() {
    refuse_if_quiet();
    for (auto& [u, f] : table()) f.file->close();
    table().clear();
    replaced().clear();
    refused().clear();
}

void reset() { close_all_unchecked(); }

QuietThread::QuietThread() : was_(g_quiet) { g_quiet = true; }
QuietThread::~QuietThread() { g_quiet = was_; }
bool quiet_thread() { return g_quiet; }

} // namespace zuno::units

namespace zuno::console {
namespace {
using units::refuse_if_quiet;
std::ostream* g_out = nullptr;
std::ostream* g_err = nullptr;
bool g_pending = false;
/// Warnings that arrived while a progress label waited for its "OK".
std::vector<std::string> g_deferred;
std::istream* g_in = nullptr;
std::ostream& os() { return g_out ? *g_out : std::cout; }
// A redirected console takes the error stream along unless that has its own.
std::ostream& es() { return g_err ? *g_err : g_out ? *g_out : std::cerr; }

/// Hands what a console stream holds on; a write that failed on a pipe
/// whose reader is gone left a SIGPIPE pending on this thread, which goes
/// to the watcher of interruptions. A run without a watcher takes a pending
/// signal here.
void sent(std::ostream& s) {
    s.flush();
    if (s.fail()) interruption::forward_pipe_signal();
    interruption::poll();
}

/// The current line has ended: the deferred warnings follow, and what the
/// console holds reaches a pipe or a log file now, not at the end of the run.
void line_ended() {
    g_pending = false;
    for (const std::string& w : g_deferred) os() << w << '\n';
    g_deferred.clear();
    sent(os());
}
} // namespace

void put(std::string_view text) {
    refuse_if_quiet();
    os() << text;
    g_pending = true;
    sent(os());
}

void line(std::string_view text) {
    refuse_if_quiet();
    os() << text << '\n';
    line_ended();
}

void end_pending_or_blank() {
    refuse_if_quiet();
    os() << '\n';
    line_ended();
}

bool pending() { return g_pending; }

void warning(std::string_view text) {
    refuse_if_quiet();
    if (g_pending) {
        g_deferred.emplace_back(text);
        return;
    }
    os() << text << '\n';
    sent(os());
}

void progress(std::string_view text) {
    refuse_if_quiet();
    if (g_pending) end_pending_or_blank();
    line(text);
}

void error_start() {
    refuse_if_quiet();
    if (g_pending) {
        end_pending_or_blank();
    } else {
        sent(os());
        es() << '\n';
        sent(es());
    }
}

void error_line(std::string_view text) {
    refuse_if_quiet();
    if (g_pending) end_pending_or_blank();
    sent(os());
    es() << text << '\n';
    sent(es());
}

void redirect(std::ostream* s) {
    flush();
    g_out = s;
    g_err = nullptr;
    g_pending = false;
    g_deferred.clear();
}

void redirect_error(std::ostream* s) {
    flush();
    g_err = s;
}

void flush() {
    refuse_if_quiet();
    sent(os());
    sent(es());
}

bool read_line(std::string& text) {
    refuse_if_quiet();
    flush();
    return static_cast<bool>(std::getline(g_in ? *g_in : std::cin, text));
}

void redirect_input(std::istream* is) { g_in = is; }

} // namespace zuno::console
