#include "platform/run_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zuno::platform {

namespace {

LockCall g_lock_call = nullptr;


/// Why `path` cannot serve as the lock file, `err` the open's error.
std::string open_failure(const std::string& path, int err) {
    struct stat st {};
    // O_NOFOLLOW refuses a link with ELOOP, a dangling one as well.
    if (err == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return "IS A SYMBOLIC LINK, WHICH THE RUN NEVER WRITES THROUGH (REMOVE THE LINK)";
    return std::string("CANNOT BE OPENED (") + std::strerror(err) + ")";
}

} // namespace

void set_lock_call(LockCall call) { g_lock_call = call; }

int lock_file(int fd, int operation) { return g_lock_call != nullptr ? g_lock_call(fd, operation) : ::flock(fd, operation); }

bool no_lock_support(int err) { return err == ENOLCK || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL; }

RunLock::Outcome RunLock::take(const std::string& path, const std::string& owner) {
    release();
    holder_.clear();
    // Never truncated at the open: the holder's line stays readable until
    // this run holds the lock. Never removed either: a removed lock file would
    // let a third run lock a new file while a second still waits on the old one.
    // Never through a link: the line would overwrite the file it points to.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        holder_ = open_failure(path, errno);
        return Outcome::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        holder_ = "IS NOT A PLAIN FILE";
        return Outcome::Failed;
    }
    Outcome outcome = Outcome::Taken;
    if (lock_file(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (no_lock_support(err)) {
            holder_ = std::strerror(err);
            outcome = Outcome::Unlocked;
        } else {
            if (err == EWOULDBLOCK) {
                char buf[512];
                const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
                if (n > 0) holder_.assign(buf, static_cast<std::size_t>(n));
                while (!holder_.empty() && (holder_.back() == '\n' || holder_.back() == ' ')) holder_.pop_back();
            } else {
                holder_ = std::string("CANNOT BE LOCKED (") + std::strerror(err) + ")";
            }
            ::close(fd);
            return err == EWOULDBLOCK ? Outcome::Held : Outcome::Failed;
        }
    }
    fd_ = fd;
    const std::string text = owner + "\n";
    // The line only names this run to a second one: a failed write leaves the
    // lock in force all the same.
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
        (void)written;
    }
    return outcome;
}

void RunLock::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

long process_id() { return static_cast<long>(::getpid()); }

} // namespace zuno::platform
