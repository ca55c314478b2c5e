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
        Taken,  ///< this run holds the lock; the file names this run
        Held,   ///< another process holds it; `holder` is what that run wrote
        Failed  ///< the file could not be opened or locked; `holder` is the reason
    };
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock() { release(); }

    /// Opens (creates) `path` and takes its lock without waiting; when taken,
    /// the file's content becomes `owner` (a line naming this run).
    Outcome take(const std::string& path, const std::string& owner);
    /// What the holder wrote (Held) or the system's reason (Failed).
    const std::string& holder() const { return holder_; }
    /// Drops the lock; the file stays in place for the next run.
    void release();

private:
    int fd_ = -1;
    std::string holder_;
};

/// Number of the running process.
long process_id();

} // namespace zuno::platform
