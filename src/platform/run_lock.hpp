#pragma once
// The advisory lock that keeps two runs out of one working folder.
#include <string>

namespace zuno::platform {

/// An exclusive advisory lock (flock) on a file of the working folder, held
/// from `take` until `release` or the object's end; the system drops it when
/// the process ends, however it ends.
class RunLock {
public:
    /// How `take` went.
    enum class Outcome {
        Taken,    ///< this run holds the lock; the file names this run
        Unlocked, ///< the file system takes no lock (`holder` is its reason): the file names this
                  ///< run, but nothing keeps a second run out of the folder
        Held,     ///< another process holds it; `holder` is what that run wrote
        Failed    ///< the file could not be opened or locked; `holder` is the reason
    };
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock() { release(); }

    /// Opens (creates) `path`, never through a symbolic link, and takes its
    /// lock without waiting; when taken (or when the file system takes no
    /// lock), the file's content becomes `owner` (a line naming this run).
    Outcome take(const std::string& path, const std::string& owner);
    /// What the holder wrote (Held) or the reason (Unlocked, Failed).
    const std::string& holder() const { return holder_; }
    /// Drops the lock; the file stays in place for the next run.
    void release();

private:
    int fd_ = -1;
    std::string holder_;
};

/// The lock call `take` makes, flock(2) unless replaced (tests: the errors of
/// a file system that takes no lock); nullptr restores flock.
using LockCall = int (*)(int fd, int operation);
void set_lock_call(LockCall call);

/// The lock call of the run's lock files (the working folder's and the
/// factor folder's): flock(2), or the call set_lock_call put in its place.
int lock_file(int fd, int operation);

/// True for the error of a lock call on a file system that takes no flock
/// (NFS mounted without locks, Lustre without its flock option, some FUSE
/// file systems): ENOLCK, ENOSYS, EOPNOTSUPP, EINVAL.
bool no_lock_support(int err);

/// Number of the running process.
long process_id();

} // namespace zuno::platform
