/*
 * Sets and restores the shared run-control globals. SEP, derived from OS_NAME, goes into the paths
 * that input_path builds, so choose_separator has to run after OS_NAME changes.
 */
#include "mod/mod_management.hpp"

#include "platform/clock.hpp"
#include "support/text.hpp"

namespace MOD_MANAGEMENT {

void choose_separator() {
    // An unrecognised tag leaves SEP as it was.
    if (OS_NAME == "LIN" || OS_NAME == "Lin" || OS_NAME == "lin") SEP = '/';
    else if (OS_NAME == "WIN" || OS_NAME == "Win" || OS_NAME == "win") SEP = '\\';
}

void set_mark(int k) {
    CPU_MARK.at(k) = zuno::platform::cpu_time();
    const auto c = zuno::platform::system_clock();
    CLOCK_MARK.at(k) = c.count;
    // One rate and one maximum serve all marks; the latest call overwrites them.
    CLOCK_RATE = c.rate;
    CLOCK_MAX = c.max;
}

void reset() {
    OS_NAME = "LIN";
    SEP = '/';
    INPUT_DIR.assign(200, ' ');
    TIME_STRING.assign(200, ' ');
    IOS = 0;
    CPU_MARK.fill(0.0);
    CLOCK_MARK.fill(0);
    CLOCK_RATE = 10000;
    CLOCK_MAX = 2147483647;
    ANALYSIS_TYPE = 0;
    SOLVER_CODE = 0;
    N_MODES = 0;
    LOCK_1D = LOCK_2D = LOCK_3D = "    ";
}

std::string input_path(const std::string& name) { return zuno::rtrim(INPUT_DIR) + SEP + name; }

} // namespace MOD_MANAGEMENT
