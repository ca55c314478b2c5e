#pragma once
// Where a long loop of the run is: console lines that name the step, the
// value the step stands for (time, frequency, spin speed, load factor) and
// the seconds since the loop began, so that a user or a log follows a run of
// minutes or hours.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno {

/// Progress of one loop of `total` steps; the clock starts at construction.
class LoopProgress {
public:
    /// A loop of `total` steps, each called `noun` ("STEP", "SPEED") on its line.
    LoopProgress(std::string_view noun, int64_t total);
    /// True at the steps whose line is due: the first one and each step that
    /// completes another tenth of the loop (every step of a loop of ten steps
    /// or fewer), so a loop writes at most eleven lines.
    bool due(int64_t step) const;
    /// The line of `step`: "     --> <noun> <step> OF <total>:  <what>  ELAPSED (s) <seconds>".
    std::string text(int64_t step, std::string_view what) const;
    /// Writes the line of `step` on the console (a pending progress label is
    /// ended first; its "OK" then comes on a line of its own).
    void line(int64_t step, std::string_view what) const;
    /// Writes the line of `step` when it is due.
    void at(int64_t step, std::string_view what) const {
        if (due(step)) line(step, what);
    }
    /// Wall-clock seconds since the loop began.
    double elapsed() const;

private:
    std::string noun_;
    int64_t total_;
    int width_;
    std::chrono::steady_clock::time_point start_;
};

} // namespace zuno
