#include "platform/run_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zuno::platform {

RunLock::Outcome RunLock::take(const std::string& path, const std::string& owner) {
    release();
    holder_.clear();
    // Never truncated at the open: the holder's line stays readable until
    // this run holds the lock. Never removed either: a removed lock file would
    // let a third run lock a new file while a second still waits on the old one.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        holder_ = std::strerror(errno);
        return Outcome::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
            char buf[512];
            const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
            if (n > 0) holder_.assign(buf, static_cast<std::size_t>(n));
            while (!holder_.empty() && (holder_.back() == '\n' || holder_.back() == ' ')) holder_.pop_back();
        } else {
            holder_ = std::strerror(err);
        }
        ::close(fd);
        return err == EWOULDBLOCK ? Outcome::Held : Outcome::Failed;
    }
    fd_ = fd;
    const std::string text = owner + "\n";
    // The line only names this run to a second one: a failed write leaves the
    // lock in force all the same.
    if (::ftruncate(fd, 0) == 0) {
        const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
        (void)written;
    }
    return Outcome::Taken;
}

void RunLock::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

long process_id() { return static_cast<long>(::getpid()); }

} // namespace zuno::platform
