#include "iofile/read_time_resp.hpp"

#include "iofile/input_values.hpp"
#include "iofile/read_input.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_newmark.hpp"
#include "support/format.hpp"
#include "support/list_reader.hpp"
#include "support/memory.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace zuno {

using namespace MOD_MANAGEMENT;
using namespace MOD_NEWMARK;

namespace {

// Both readers write these texts in their trace line and CHECK calls.
constexpr const char* kName = "READ_INPUT_TIME_RESP";

[[noreturn]] void reject(const std::string& object) {
    IOS = 1;
    CHECK(kName, kName, "READING", object);
    stop_run(object); // not reached: CHECK stops on a non-zero status
}

struct LoadKind {
    const char* upper;
    const char* lower;
    int code;
    int values;                       // values after the keyword: into columns 3, (4), 10
    std::array<const char*, 3> names; // their names in diagnoses
};
const LoadKind kKinds[] = {
    {"STEP", "step", 1, 2, {"ts", "a"}},
    {"RAMP", "ramp", 2, 3, {"ta", "tb", "a"}},
    {"IMPU", "impu", 3, 2, {"tp", "a"}},
    {"SINU", "sinu", 4, 3, {"phi", "omega", "a"}},
};

const LoadKind* match_kind(const std::string& field) {
    for (const auto& k : kKinds)
        if (keyword_matches(field, {k.upper, k.lower})) return &k;
    return nullptr;
}

/// What load record k adds at time point i to the sine history (the amplitude
/// of 104) or, with `cosine`, to the cosine history of the rotor file.
double contribution(int k, int32_t i, bool cosine) {
    const int code = static_cast<int>(TIME_LOADS(k, 2));
    const double a = TIME_LOADS(k, 10);
    const double t = TIMES(i);
    if (cosine) {
        if (code != 4) return 0.0;
        return a * std::cos(t * TIME_LOADS(k, 4) + TIME_LOADS(k, 3));
    }
    switch (code) {
    case 1: return t >= TIME_LOADS(k, 3) ? a : 0.0; // step
    case 2: {                                       // ramp
        const double ta = TIME_LOADS(k, 3), tb = TIME_LOADS(k, 4);
        if (t >= tb) return a;
        return t >= ta ? (t - ta) * (a / (tb - ta)) : 0.0;
    }
    case 3: { // impulse: the first time point at or after its time (the grid never falls)
        const double tp = TIME_LOADS(k, 3);
        return t >= tp && (i == 1 || TIMES(i - 1) < tp) ? a : 0.0;
    }
    case 4: return a * std::sin(t * TIME_LOADS(k, 4) + TIME_LOADS(k, 3)); // sine, argument in radians
    default: return 0.0;
    }
}

/// Adds the contribution of load record k to F_AMP (and F_AMP_COS for the rotor file).
void add_contribution(int k, bool rotor) {
    for (int32_t i = 1; i <= nstep + 1; ++i) {
        F_AMP(i) = F_AMP(i) + contribution(k, i, false);
        if (rotor) F_AMP_COS(i) = F_AMP_COS(i) + contribution(k, i, true);
    }
}

/// Stops when the load amplitude, summed up to load record k, is no longer
/// finite at some time point: the loads it scales could not be computed.
void check_amplitudes(int k, const char* keyword, const char* file, bool rotor) {
    for (int i = 1; i <= nstep + 1; ++i)
        if (!std::isfinite(F_AMP(i)) || (rotor && !std::isfinite(F_AMP_COS(i))))
            reject(std::string(keyword) + ": THE LOAD AMPLITUDE OF " + file + " OVERFLOWS AT TIME POINT " +
                   std::to_string(i) + " WITH LOAD RECORD " + std::to_string(k));
}

/// True when `v` fits the 12 characters with 6 decimals in which the time and
/// the load amplitude are written (-9999.999999 to 99999.999999).
bool fits_column(double v) { return fmt::F(v, 12, 6).find('*') == std::string::npos; }

/// Stops when the first or last time of the grid does not fit the time column
/// of the probe-point histories and the amplitude table; the grid rises from
/// the one to the other, so they bound every time between. The times were
/// read on line `line` of `file`.
void check_time_column(const char* file, long line) {
    for (const int32_t i : {1, nstep + 1}) {
        if (fits_column(TIMES(i))) continue;
        reject("ti-tf" + line_of(line, file) + ": THE " + (i == 1 ? "FIRST" : "LAST") + " TIME OF THE GRID, " +
               number_text(TIMES(i), true) +
               ", DOES NOT FIT THE TIME COLUMN OF THE PROBE-POINT HISTORIES AND OF TIME_LOAD_AMPLITUDE.dat, WHICH "
               "HOLDS -9999.999999 TO 99999.999999");
    }
}

/// Warns once when the load amplitude, the sum of all load records, does not
/// fit the amplitude column of TIME_LOAD_AMPLITUDE.dat: the table shows
/// asterisks there, while the response takes the amplitude in full. The
/// warning names the first time point out of the column and the load record
/// with which the running sum at that point leaves the column for good.
void warn_amplitude_column(const char* file) {
    int32_t first = 0, outside = 0;
    for (int32_t i = 1; i <= nstep + 1; ++i)
        if (!fits_column(F_AMP(i))) {
            if (first == 0) first = i;
            ++outside;
        }
    if (first == 0) return;
    int record = n_timeload;
    double sum = 0.0;
    for (int k = 1; k <= n_timeload; ++k) {
        const bool fitted = fits_column(sum);
        sum = sum + contribution(k, first, false);
        if (fitted && !fits_column(sum)) record = k;
    }
    const LoadKind& kind = kKinds[static_cast<int>(TIME_LOADS(record, 2)) - 1];
    WARNING(std::string("WARNING: THE LOAD AMPLITUDE OF ") + file +
            " DOES NOT FIT THE AMPLITUDE COLUMN OF TIME_LOAD_AMPLITUDE.dat (-9999.999999 TO 99999.999999) AT " +
            std::to_string(outside) + " OF " + std::to_string(nstep + 1LL) + " TIME POINTS: LOAD RECORD " +
            std::to_string(record) + " (" + kind.upper + ") TAKES IT TO " + number_text(F_AMP(first), true) +
            " AT TIME POINT " + std::to_string(first) + " (TIME " + number_text(TIMES(first), true) +
            "). THE TABLE SHOWS ASTERISKS THERE; THE RESPONSE TAKES THE FULL AMPLITUDE");
}

void read_time_response(bool rotor) {
    const char* file = rotor ? "TIME_RESP_ROT.dat" : "TIME_RESP.dat";
    TRACE(kName, kName);
    console::end_pending_or_blank();
    console::put(pad_right("--> INPUT FILES TIME RESPONSE READING:", 45));

    TextInput& in = units::in(50);
    IOS = in.open(input_path(file));
    CHECK(kName, kName, "OPEN", file);
    const ReadSource at{kName, kName, file};
    if (rotor) {
        read_real(in, at, "rot_speed", rot_speed);
        // The spin enters the loads and the spin matrices squared.
        if (!std::isfinite(rot_speed * rot_speed))
            reject("rot_speed" + line_of(in.line_number(), file) + ": THE SQUARE OF THE SPIN SPEED OVERFLOWS");
    }
    read_values(in, at, {"ti-tf"}, {{TIME_I, "ti"}, {TIME_F, "tf"}});
    const long time_line = in.line_number();
    // The Newmark coefficients divide by the time step.
    if (!(TIME_F > TIME_I))
        reject("ti-tf" + line_of(time_line, file) + ": THE FINAL TIME, " + number_text(TIME_F, true) +
               ", IS NOT AFTER THE INITIAL TIME, " + number_text(TIME_I, true));
    if (!std::isfinite(TIME_F - TIME_I))
        reject("ti-tf" + line_of(time_line, file) + ": THE LENGTH OF THE TIME RANGE OVERFLOWS");
    read_count(in, at, "nstep", nstep);
    // The grid needs at least one step: DT divides by nstep.
    check_count_at_least(kName, kName, file, "nstep", nstep, 1, in.line_number(),
                         "THE TIME GRID NEEDS AT LEAST ONE STEP");
    // The nstep + 1 time points are counted in 32 bits, and the displacement,
    // velocity and acceleration histories keep N_DOF values at each of them.
    if (nstep > 2147483646)
        reject(std::string(file) + ": nstep " + std::to_string(nstep) + " ABOVE 2147483646 (LINE " +
               std::to_string(in.line_number()) + ")");
    const double history_bytes = 3.0 * 8.0 * static_cast<double>(std::max(MOD_DATA::N_DOF, 1)) * (nstep + 1.0);
    if (exceeds_memory(history_bytes))
        reject("nstep " + std::to_string(nstep) + ": THE RESPONSE HISTORIES (3 x " + std::to_string(MOD_DATA::N_DOF) +
               " UNKNOWNS x " + std::to_string(nstep + 1LL) + " TIME POINTS) NEED " + bytes_text(history_bytes) + ", " +
               available_memory_text());
    read_count(in, at, "time_post_step", time_post_step);
    check_count_at_least(kName, kName, file, "time_post_step", time_post_step, 1, in.line_number(),
                         "THE OUTPUT STRIDE COUNTS THE TIME POINTS FROM ONE OUTPUT TO THE NEXT");
    IOS = in.skip_line(); // the skipped header line, whatever it holds
    read_count(in, at, "n_timeload", n_timeload);
    // A negative count would silently stand for no load at all.
    check_count_at_least(kName, kName, file, "n_timeload", n_timeload, 0, in.line_number(),
                         "A COUNT OF LOAD RECORDS CANNOT BE NEGATIVE");
    // Every load record starts on a line of its own.
    if (n_timeload > in.records_left())
        reject(std::string(file) + ": n_timeload " + std::to_string(n_timeload) + " EXCEEDS THE " +
               std::to_string(in.records_left()) + " RECORDS THE FILE CAN HOLD (LINE " +
               std::to_string(in.line_number()) + ")");

    // Time grid: a running sum, not TIME_I + i * DT.
    DT = (TIME_F - TIME_I) / static_cast<double>(nstep);
    TIMES.allocate(nstep + 1);
    F_AMP.allocate(nstep + 1);
    TIMES(1) = TIME_I;
    for (int i = 1; i <= nstep; ++i) TIMES(i + 1) = TIMES(i) + DT;
    check_time_column(file, time_line);
    TIME_LOADS.allocate(n_timeload, 10);
    if (rotor) F_AMP_COS.allocate(nstep + 1);

    std::string field(4, ' ');
    std::vector<ListItem> items;
    std::vector<const char*> names;
    const LoadKind* kind = nullptr;
    for (int k = 1; k <= n_timeload; ++k) {
        // A file that ends before a keyword stops with the object of the
        // record before it, whose kind the field still holds.
        const ReadPlace before{
            .object = kind != nullptr ? kind->upper : file, .record = k, .record_word = "LOAD RECORD"};
        read_keyword_field(in, at, before, field, 4, "KEYWORD", ShortField::BlankFilled);
        const ReadPlace record{.object = file, .record = k, .record_word = "LOAD RECORD"};
        kind = match_kind(field);
        // A record passed over would drop its load history, and the rest of
        // its line would be taken for further records.
        if (kind == nullptr)
            reject_value(at, record, "KEYWORD", rtrim(field), "IS UNKNOWN", in.line_number(),
                         "; THE KEYWORDS ARE STEP, RAMP, IMPU, SINU, EACH ALSO IN LOWER CASE");
        TIME_LOADS(k, 2) = kind->code;
        items.clear();
        items.emplace_back(TIME_LOADS(k, 3));
        if (kind->values == 3) items.emplace_back(TIME_LOADS(k, 4));
        items.emplace_back(TIME_LOADS(k, 10));
        names.assign(kind->names.begin(), kind->names.begin() + kind->values);
        read_values(in, at, {.object = kind->upper, .record = k, .record_word = "LOAD RECORD"}, items, names);
        add_contribution(k, rotor);
        check_amplitudes(k, kind->upper, file, rotor);
    }
    console::line("OK");
    warn_amplitude_column(file);
    // The file stays connected to unit 50 for the rest of the run.
}

} // namespace

void READ_INPUT_TIME_RESP() { read_time_response(false); }

void READ_INPUT_TIME_RESP_ROTOR() { read_time_response(true); }

} // namespace zuno
