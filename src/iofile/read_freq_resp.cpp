#include "iofile/read_freq_resp.hpp"

#include "iofile/input_values.hpp"
#include "iofile/read_input.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_freq_resp.hpp"
#include "mod/mod_management.hpp"
#include "support/format.hpp"
#include "support/list_reader.hpp"
#include "support/memory.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace zuno {

using namespace MOD_MANAGEMENT;
using namespace MOD_FREQ_RESP;

namespace {

constexpr const char* kName = "READ_INPUT_FREQ_RESP";

/// Pi as the sweep has always used it: the single-precision value, 3.1415927410125732.
constexpr double kPi = static_cast<double>(3.14159265358979323846f);

[[noreturn]] void reject(const std::string& object) {
    IOS = 1;
    CHECK(kName, kName, "READING", object);
    stop_run(object); // not reached: CHECK stops on a non-zero status
}

/// Stops when frequency k of the sweep, in hertz as the probe-point histories
/// write it (18 characters, 6 decimals), does not fit its column. The sweep is
/// monotonic, so its first and last frequencies bound every other, read on
/// line `line`.
void check_history_column(int32_t k, const char* which, long line) {
    const double hz = OMEGA(k) * 0.5 / kPi;
    if (fmt::F(hz, 18, 6).find('*') == std::string::npos) return;
    reject("fi-ff" + line_of(line, "FREQ_RESP.dat") + ": THE " + which + " FREQUENCY OF THE SWEEP, " +
           number_text(hz, true) +
           " HZ, DOES NOT FIT THE FREQUENCY COLUMN OF THE PROBE-POINT HISTORIES, WHICH HOLDS -9999999999.999999 TO "
           "99999999999.999999 HZ");
}

} // namespace

void READ_INPUT_FREQ_RESP() {
    TRACE(kName, kName);
    console::end_pending_or_blank();
    console::put(pad_right("--> INPUT FILES FREQ RESPONSE READING:", 45));

    TextInput& in = units::in(50);
    IOS = in.open(input_path("FREQ_RESP.dat"));
    CHECK(kName, kName, "OPEN", "FREQ_RESP.dat");
    const ReadSource at{kName, kName, "FREQ_RESP.dat"};
    read_values(in, at, {"fi-ff"}, {{FREQ_I, "fi"}, {FREQ_F, "ff"}});
    const long frequency_line = in.line_number();
    read_count(in, at, "fstep", fstep);
    // fstep = 0 is a sweep of the single first frequency; a negative count
    // would leave the sweep without frequencies.
    check_count_at_least(kName, kName, "FREQ_RESP.dat", "fstep", fstep, 0, in.line_number(),
                         "A COUNT OF FREQUENCY INTERVALS CANNOT BE NEGATIVE (0 SWEEPS THE FIRST FREQUENCY ALONE)");
    // The fstep + 1 frequencies are counted in 32 bits, and the real and
    // imaginary responses keep N_DOF values at each of them.
    if (fstep > 2147483646)
        reject("FREQ_RESP.dat: fstep " + std::to_string(fstep) + " ABOVE 2147483646 (LINE " +
               std::to_string(in.line_number()) + ")");
    const double response_bytes = 2.0 * 8.0 * static_cast<double>(std::max(MOD_DATA::N_DOF, 1)) * (fstep + 1.0);
    if (exceeds_memory(response_bytes))
        reject("fstep " + std::to_string(fstep) + ": THE RESPONSES (2 x " + std::to_string(MOD_DATA::N_DOF) +
               " UNKNOWNS x " + std::to_string(fstep + 1LL) + " FREQUENCIES) NEED " + bytes_text(response_bytes) +
               ", " + available_memory_text());
    read_count(in, at, "freq_post_step", freq_post_step);
    check_count_at_least(kName, kName, "FREQ_RESP.dat", "freq_post_step", freq_post_step, 1, in.line_number(),
                         "THE OUTPUT STRIDE COUNTS THE FREQUENCY STEPS FROM ONE RESULT MESH TO THE NEXT");

    OMEGA_F = (FREQ_F + FREQ_F) * kPi;
    OMEGA_I = (FREQ_I + FREQ_I) * kPi;
    // The dynamic matrix takes omega squared at both ends of the sweep.
    if (!std::isfinite(OMEGA_I * OMEGA_I) || !std::isfinite(OMEGA_F * OMEGA_F))
        reject("fi-ff" + line_of(frequency_line, "FREQ_RESP.dat") +
               ": THE SQUARE OF THE CIRCULAR FREQUENCY OVERFLOWS AT AN END OF THE SWEEP");
    // With one frequency there is no spacing to divide out.
    D_OMEGA = fstep > 0 ? (OMEGA_F - OMEGA_I) / static_cast<double>(fstep) : 0.0;
    // A running sum: the last entry equals OMEGA_F only up to rounding.
    OMEGA.allocate(fstep + 1);
    OMEGA(1) = OMEGA_I;
    for (int k = 1; k <= fstep; ++k) OMEGA(k + 1) = OMEGA(k) + D_OMEGA;
    check_history_column(1, "FIRST", frequency_line);
    check_history_column(fstep + 1, "LAST", frequency_line);

    console::line("OK");
    // The file stays connected to unit 50 for the rest of the run.
}

} // namespace zuno
