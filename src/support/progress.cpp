/*
 * Picks the steps of a loop that get a console line and builds that line, timed by a steady clock
 * that changes of the system time do not move.
 */
#include "support/progress.hpp"

#include "support/format.hpp"
#include "support/units.hpp"

namespace zuno {

LoopProgress::LoopProgress(std::string_view noun, int64_t total)
    : noun_(noun), total_(total), width_(static_cast<int>(std::to_string(total).size())),
      start_(std::chrono::steady_clock::now()) {}

bool LoopProgress::due(int64_t step) const {
    if (step < 1 || step > total_) return false;
    // With total 25, step 2 gives 0 and 0 and is skipped, while step 3 gives 30 / 25 = 1 against
    // 20 / 25 = 0 and is due.
    if (step == 1 || total_ <= 10) return true;
    // Tenths completed after this step and before it (no overflow: total < 2^63 / 10).
    return (10 * step) / total_ != (10 * (step - 1)) / total_;
}

std::string LoopProgress::text(int64_t step, std::string_view what) const {
    return "     --> " + noun_ + " " + fmt::I(step, width_) + " OF " + std::to_string(total_) + ":  " +
           std::string(what) + "  ELAPSED (s)" + fmt::F(elapsed(), 10, 2);
}

void LoopProgress::line(int64_t step, std::string_view what) const { console::progress(text(step, what)); }

double LoopProgress::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

} // namespace zuno
