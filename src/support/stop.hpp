#pragma once
// The one way a run ends early: a failure stop carries its exit status up to
// the main routine, which flushes the units and ends the process with it.
#include <stdexcept>
#include <string>

namespace zuno {

/// Thrown by every failure stop; `status` is the process exit status (non-zero).
class RunStop : public std::runtime_error {
public:
    explicit RunStop(int status, const std::string& why = "run stopped") : std::runtime_error(why), status_(status) {}
    /// Exit status the process ends with.
    int status() const { return status_; }

private:
    int status_;
};

/// Exit status of every failure stop.
inline constexpr int kFailureStatus = 1;

/// Ends the run with a failure status after the caller has written its texts.
[[noreturn]] void stop_run(const std::string& why = "run stopped");

/// Writes `lines` on standard error (ending a pending progress label first) and
/// stops the run with a failure status: the matrix-operation style stop.
[[noreturn]] void stop_with_message(const std::string& lines);

} // namespace zuno
