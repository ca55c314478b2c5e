// Probe-point table file and the probe-point histories of the time and
// frequency responses.
#include <string>
#include <string_view>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_freq_resp.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_newmark.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/post_point.hpp"
#include "post/postprocessing.hpp"
#include "support/format.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

namespace PP = MOD_POSTPROCESSING;

constexpr int kUnitTable = 67;
// Point i writes its history to unit 9000 + i, so point 3 uses unit 9003. The three history kinds
// share these numbers.
constexpr int kUnitHistoryBase = 9000;
/// The value of pi the frequency sweep was built with.
constexpr double kPi = 3.1415927410125732;

/// Integer part of a stored double, truncated toward zero (0 for NaN, the
/// nearest bound beyond the range).
long long truncated(double v) {
    // NaN is the one value that differs from itself. It is caught first because both range tests
    // below are false for it and the cast would be undefined.
    if (v != v) return 0;
    // The bound sits just under the 64-bit limit of about 9.223e18, so the final cast only sees
    // values that fit.
    if (v >= 9.2e18) return 9200000000000000000LL;
    if (v <= -9.2e18) return -9200000000000000000LL;
    return static_cast<long long>(v);
}

// The width of 18 matches put_values, which keeps each label over its number column.
void put_labels(std::string& out, std::initializer_list<std::string_view> labels) {
    for (auto s : labels) fmt::put_A(out, s, 18);
}

// Appends columns first to first + count - 1 of row i; first = 5 and count = 3 give columns 5, 6
// and 7.
void put_values(std::string& out, int i, int first, int count) {
    for (int c = first; c < first + count; ++c) fmt::put_E_table(out, PP::PP_VALUES(i, c), 18, 9);
}

bool is_time_response(int32_t a) { return a == 104 || a == 117 || a == 118 || a == 124; }

// Time selects the time-step counter and TIMES. Freq and FreqI both read the frequency counter and
// OMEGA, and differ only in routine and file name.
enum class History { Time, Freq, FreqI };

// Appends the current step's row of each point to that point's own file. The files stay open
// between calls, so the steps must run from 1, which opens them, to the last, which closes them.
void write_history(History kind) {
    const char* routine = kind == History::Time   ? "WRITE_POINT_TIME"
                          : kind == History::Freq ? "WRITE_POINT_FREQ"
                                                  : "WRITE_POINT_FREQ_I";
    const char* base = kind == History::Time   ? "POST_POINT_TIME"
                       : kind == History::Freq ? "POST_POINT_FREQ"
                                               : "POST_POINT_FREQ_I";
    TRACE(routine, "postprocessing", false);
    const int32_t n = MOD_DATA::N_POST_POINTS;
    const bool time = kind == History::Time;
    const int32_t k = time ? PP::TIME_STEP_CUR : PP::FREQ_STEP_CUR;
    // The count includes one step more than nstep or fstep: with nstep = 100 the files close at
    // step 101.
    const int32_t last = time ? MOD_NEWMARK::nstep + 1 : MOD_FREQ_RESP::fstep + 1;
    // Turns angular frequency into cycles, omega / (2 pi): an OMEGA of about 6.2831855 gives 1.
    const double freq = time ? 0.0 : MOD_FREQ_RESP::OMEGA(k) * 0.5 / kPi;
    for (int32_t i = 1; i <= n; ++i) {
        const int unit = kUnitHistoryBase + i;
        std::string line;
        // Only the first step creates the file and puts the header ahead of its row; later steps
        // add a row alone.
        if (k == 1) {
            std::string path = std::string("DYNAMIC") + MOD_MANAGEMENT::SEP + base + history_number_text(i) + ".dat";
            MOD_MANAGEMENT::IOS = units::open_write(unit, path, units::Status::Replace);
            CHECK("postprocessing", routine, "OPEN", path);
            fmt::put_A(line, time ? "T-STEP" : "F-STEP", 8);
            fmt::put_A(line, time ? "TIME" : "FREQ", 12);
            put_point_header(line);
            line += '\n';
        }
        fmt::put_I(line, k, 8);
        if (time) fmt::put_F(line, MOD_NEWMARK::TIMES(k), 12, 6);
        else fmt::put_F(line, freq, 18, 6);
        put_point_row(line, i);
        line += '\n';
        units::write(unit, line);
    }
    if (k == last && n >= 1)
        for (int32_t i = 1; i <= n; ++i) units::close(kUnitHistoryBase + i);
}

} // namespace

// Step 7 gives "_0007". A number outside 0 to 9999 is written in full, so 12345 gives "_12345".
std::string point_step_text(int n) {
    std::string s = "_";
    s += (n >= 0 && n <= 9999) ? fmt::I(n, 4, 4) : std::to_string(n);
    return s;
}

// Point 3 gives "_03" and point 100 gives "_100".
std::string history_number_text(int i) {
    std::string s = "_";
    s += (i >= 0 && i <= 99) ? fmt::I(i, 2, 2) : std::to_string(i);
    return s;
}

// The widths and gaps here must mirror put_point_row field by field, or labels drift off their
// columns. No newline is added, because the histories put step and time labels before this text
// and each caller ends the line.
void put_point_header(std::string& out) {
    fmt::put_A(out, "ID", 4);
    fmt::put_X(out, 6);
    put_labels(out, {"X_EVAL", "Y_EVAL", "Z_EVAL"});
    fmt::put_X(out, 4);
    put_labels(out, {"X_REQ", "Y_REQ", "Z_REQ"});
    fmt::put_X(out, 6);
    fmt::put_A(out, "LAM", 7);
    fmt::put_A(out, "ELE", 7);
    fmt::put_A(out, "S_ELE", 7);
    fmt::put_X(out, 6);
    put_labels(out, {"U_X", "U_Y", "U_Z"});
    fmt::put_X(out, 6);
    put_labels(out, {"EPS_XX(LOC)", "EPS_YY(LOC)", "EPS_ZZ(LOC)", "EPS_XZ(LOC)", "EPS_YZ(LOC)", "EPS_XY(LOC)"});
    fmt::put_X(out, 4);
    put_labels(out, {"EPS_XX(GLB)", "EPS_YY(GLB)", "EPS_ZZ(GLB)", "EPS_XZ(GLB)", "EPS_YZ(GLB)", "EPS_XY(GLB)"});
    fmt::put_X(out, 6);
    put_labels(out, {"SIG_XX(LOC)", "SIG_YY(LOC)", "SIG_ZZ(LOC)", "SIG_XZ(LOC)", "SIG_YZ(LOC)", "SIG_XY(LOC)"});
    fmt::put_X(out, 4);
    put_labels(out, {"SIG_XX(GLB)", "SIG_YY(GLB)", "SIG_ZZ(GLB)", "SIG_XZ(GLB)", "SIG_YZ(GLB)", "SIG_XY(GLB)"});
    fmt::put_X(out, 4);
    put_labels(out, {"DT", "VOLT", "%H"});
}

// Formats row i of PP_VALUES as it stands, so the row must be filled beforehand. Column numbers
// follow the header's label order: the global stresses start at 32, which puts SIG_XZ(GLB) in
// column 35.
void put_point_row(std::string& out, int i) {
    fmt::put_I(out, truncated(PP::PP_VALUES(i, 1)), 4);
    fmt::put_X(out, 6);
    put_values(out, i, 2, 3);
    fmt::put_X(out, 4);
    put_values(out, i, 5, 3);
    fmt::put_X(out, 6);
    // Lamina, element and section numbers are stored as doubles in the table and are turned back
    // into integers for printing.
    fmt::put_I(out, truncated(PP::PP_VALUES(i, 8)), 7);
    fmt::put_I(out, truncated(PP::PP_VALUES(i, 9)), 7);
    fmt::put_I(out, truncated(PP::PP_VALUES(i, 10)), 7);
    fmt::put_X(out, 6);
    put_values(out, i, 11, 3);
    fmt::put_X(out, 6);
    put_values(out, i, 14, 6);
    fmt::put_X(out, 4);
    put_values(out, i, 20, 6);
    fmt::put_X(out, 6);
    put_values(out, i, 26, 6);
    fmt::put_X(out, 4);
    put_values(out, i, 32, 6);
    fmt::put_X(out, 4);
    put_values(out, i, 38, 3);
}

// Writes one table with a row per probe point. Time responses get a file per step, such as
// POST_POINT_0007.dat under DYNAMIC; other analyses go under STATIC with the current file tag.
void WRITE_POINT() {
    TRACE("WRITE_POINT", "postprocessing", false);
    std::string path;
    if (is_time_response(MOD_MANAGEMENT::ANALYSIS_TYPE))
        path =
            std::string("DYNAMIC") + MOD_MANAGEMENT::SEP + "POST_POINT" + point_step_text(PP::TIME_STEP_CUR) + ".dat";
    else path = std::string("STATIC") + MOD_MANAGEMENT::SEP + "POST_POINT" + PP::STATIC_FILE_TAG + ".dat";
    MOD_MANAGEMENT::IOS = units::open_write(kUnitTable, path, units::Status::Replace);
    CHECK("postprocessing", "WRITE_POINT", "OPEN", path);
    std::string buf;
    put_point_header(buf);
    buf += '\n';
    int count = 0;
    for (int32_t i = 1; i <= MOD_DATA::N_POST_POINTS; ++i) {
        put_point_row(buf, i);
        buf += '\n';
        // A blank line follows each group of five points: with 12 points, after the 5th and the
        // 10th.
        if (++count == 5) {
            buf += '\n';
            count = 0;
        }
        // Handing the text over at 1 MiB keeps the buffer bounded however many points there are.
        if (buf.size() >= (1u << 20)) {
            units::write(kUnitTable, buf);
            buf.clear();
        }
    }
    // Writes the remainder; with no probe points this is the header alone.
    units::write(kUnitTable, buf);
    units::close(kUnitTable);
}

void WRITE_POINT_TIME() { write_history(History::Time); }
void WRITE_POINT_FREQ() { write_history(History::Freq); }
void WRITE_POINT_FREQ_I() { write_history(History::FreqI); }

} // namespace zuno
