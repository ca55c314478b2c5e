#include "iofile/report_files.hpp"

#include "mod/mod_management.hpp"
#include "support/interruption.hpp"
#include "support/list_reader.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace zuno {
namespace {

struct ReportFile {
    int unit;
    const char* name;
    const char* begin;
    const char* end;
};

// Opening and closing order: REPORT, ERROR, WARNING, DATA.
constexpr ReportFile kReports[] = {
    {kUnitReport, "REPORT_file.dat", "-------- BEGIN OF REPORT FILE --------",
     "--------- END OF REPORT FILE ---------"},
    {kUnitError, "ERROR_file.dat", "-------- BEGIN OF ERROR FILE --------", "--------- END OF ERROR FILE ---------"},
    {kUnitWarning, "WARNING_file.dat", "-------- BEGIN OF WARNING FILE --------",
     "--------- END OF WARNING FILE ---------"},
    {kUnitData, "DATA_file.dat", "-------- BEGIN OF DATA FILE --------", "--------- END OF DATA FILE ---------"},
};

/// The error file's entry: the diagnosis of a stop goes there.
constexpr const ReportFile& kErrorReport = kReports[1];

constexpr std::string_view kBlankRecord = "  ";

/// Warnings written to WARNING_file.dat by this run; -1 while it is not open.
int g_warnings = -1;

/// WRITEFILE without the bookkeeping of warnings (the frame lines).
void write_framed(int unit, std::string_view text, int before, int after) {
    for (int i = 0; i < before; ++i) units::write_line(unit, kBlankRecord);
    units::write_line(unit, rtrim(text));
    for (int i = 0; i < after; ++i) units::write_line(unit, kBlankRecord);
}

/// A line of the error file from a run that is stopping: a refusal is passed
/// over (standard error has the diagnosis).
void error_file_line(std::string_view text) {
    if (!units::is_open(kUnitError)) return;
    try {
        units::write_line(kUnitError, text);
    } catch (const RunStop&) {
    }
}

/// The lines of `diagnosis` as the error file keeps them: trailing blanks
/// dropped, blank lines left out.
std::vector<std::string> diagnosis_lines(std::string_view diagnosis) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= diagnosis.size()) {
        std::size_t end = diagnosis.find('\n', start);
        if (end == std::string_view::npos) end = diagnosis.size();
        const std::string_view line = diagnosis.substr(start, end - start);
        if (line.find_first_not_of(' ') != std::string_view::npos) lines.push_back(rtrim(line));
        start = end + 1;
    }
    return lines;
}

/// The console form of a warning line: it says that it is one.
std::string console_warning(std::string_view text) {
    const std::string t = rtrim(text);
    const std::size_t first = t.find_first_not_of(' ');
    if (first != std::string::npos && t.compare(first, 7, "WARNING") == 0) return t;
    return "WARNING: " + t;
}

/// A notice of an input open (a byte-order mark passed over) is a warning:
/// in the warning file while it is open, on the console alone otherwise.
void input_notice(std::string_view text) {
    if (g_warnings >= 0 && units::is_open(kUnitWarning)) WARNING(text);
    else console::warning(console_warning(text));
}

} // namespace

void OPEN_REPORT_FILES() {
    using namespace MOD_MANAGEMENT;
    g_warnings = -1;
    // An interruption meanwhile waits: it finds the error file either of an
    // earlier run or of this one, never one being truncated.
    interruption::AnnouncementHold hold;
    for (const auto& r : kReports) {
        // A report file that cannot be opened gets no stand-in ("fort.<unit>"):
        // the diagnosis of the stop goes to standard error and to the report
        // files already open.
        IOS = units::open_write(r.unit, std::string("REPORT") + SEP + r.name, units::Status::Unknown);
        CHECK("report_files", "OPEN_REPORT_FILES", "OPEN", r.name);
        write_framed(r.unit, r.begin, 1, 1);
        if (r.unit == kUnitWarning) g_warnings = 0;
    }
    set_input_notice(&input_notice);
    // Where the run got to is on file at every moment, whole lines only,
    // however the run ends; from the first line after the four opens, so
    // that a report file that refuses it stops the run with the error file open.
    units::flush_each_line(kUnitReport);
}

void CLOSE_REPORT_FILES() {
    // The error file is closed last: a write that the file system refuses in
    // any other report file (a full disk) still reaches it through the stop.
    for (const auto& r : kReports) {
        if (r.unit == kUnitError) continue;
        write_framed(r.unit, r.end, 1, 1);
        units::close(r.unit);
    }
    write_framed(kUnitError, kErrorReport.end, 1, 1);
    units::close(kUnitError);
    interruption::set_record(interruption::Record::Closed);
}

namespace {
/// CLOSE_REPORT_FILES_ON_STOP but for the run's record.
void close_on_stop() {
    for (const auto& r : kReports) {
        if (r.unit == kUnitError || !units::is_open(r.unit)) continue;
        try {
            write_framed(r.unit, r.end, 1, 1);
            units::close(r.unit);
        } catch (const RunStop& refused) {
            // Standard error has the failure; the error file records it too.
            units::close_unchecked(r.unit);
            error_file_line(rtrim(refused.what()));
        }
    }
    if (!units::is_open(kUnitError)) return;
    try {
        write_framed(kUnitError, kErrorReport.end, 1, 1);
    } catch (const RunStop&) {
    }
    units::close_unchecked(kUnitError);
}
} // namespace

void CLOSE_REPORT_FILES_ON_STOP() {
    close_on_stop();
    // The record of the stop is complete: a signal now only ends the process.
    interruption::set_record(interruption::Record::Closed);
}

void REPORT_STOP(std::string_view diagnosis) {
    for (const std::string& line : diagnosis_lines(diagnosis)) error_file_line(line);
    CLOSE_REPORT_FILES_ON_STOP();
}

std::size_t error_file_text_into(std::string_view diagnosis, char* out, std::size_t size) {
    std::size_t n = 0;
    // What does not fit is counted, not written.
    const auto put = [&](std::string_view piece) {
        for (char c : piece) {
            if (n + 1 < size) out[n] = c;
            ++n;
        }
    };
    const auto frame = [&](std::string_view line) {
        put(kBlankRecord), put("\n"), put(line), put("\n"), put(kBlankRecord), put("\n");
    };
    frame(kErrorReport.begin);
    std::size_t start = 0;
    while (start <= diagnosis.size()) {
        std::size_t end = diagnosis.find('\n', start);
        if (end == std::string_view::npos) end = diagnosis.size();
        std::string_view line = diagnosis.substr(start, end - start);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        if (!line.empty()) put(line), put("\n");
        start = end + 1;
    }
    frame(kErrorReport.end);
    if (size > 0) out[std::min(n, size - 1)] = '\0';
    return n;
}

std::string error_file_text(std::string_view diagnosis) {
    std::string text(error_file_text_into(diagnosis, nullptr, 0), '\0');
    error_file_text_into(diagnosis, text.data(), text.size() + 1);
    return text;
}

void WRITEFILE(int unit, std::string_view text, int before, int after) {
    write_framed(unit, text, before, after);
    if (unit != kUnitWarning) return;
    ++g_warnings;
    console::warning(console_warning(text));
}

void CHECK(std::string_view file_name, std::string_view rout_name, std::string_view action, std::string_view object) {
    if (MOD_MANAGEMENT::IOS == 0) return;
    const std::string f = rtrim(fixed(file_name, 20));
    const std::string r = rtrim(fixed(rout_name, 20));
    const std::string a = rtrim(action);
    const std::string o = rtrim(object);
    error_file_line("Error in file       : " + f);
    error_file_line("Error in subroutine : " + r);
    error_file_line("Error during action : " + a);
    error_file_line("Object of the action: " + o);
    CLOSE_REPORT_FILES_ON_STOP();
    console::error_start();
    console::error_line("  ***************  ERROR  ***************");
    console::error_line("  Error in file       : " + f);
    console::error_line("  Error in subroutine : " + r);
    console::error_line("  Error during action : " + a);
    console::error_line("  Object of the action: " + o);
    console::error_line("  ***************************************");
    stop_run("CHECK: " + a + " " + o);
}

std::string trace_text(std::string_view routine, std::string_view file, bool full_stop) {
    return " -->routine:" + rtrim(fixed(routine, 20)) + "  in file:" + rtrim(fixed(file, 20)) +
           (full_stop ? "  is running." : "  is running");
}

namespace {
int g_quiet_traces = 0;
} // namespace

QuietTraces::QuietTraces() { ++g_quiet_traces; }
QuietTraces::~QuietTraces() { --g_quiet_traces; }
bool QuietTraces::active() { return g_quiet_traces > 0; }

void TRACE(std::string_view routine, std::string_view file, bool full_stop) {
    if (QuietTraces::active()) return;
    units::write_line(kUnitReport, trace_text(routine, file, full_stop));
}

void WARNING(std::string_view text) { WRITEFILE(kUnitWarning, text, 1, 1); }

std::string warning_count_text(int count) {
    if (count == 0) return " NO WARNINGS";
    return " " + std::to_string(count) + (count == 1 ? " WARNING" : " WARNINGS") + " IN REPORT" +
           MOD_MANAGEMENT::SEP + "WARNING_file.dat";
}

void WARNING_SUMMARY() {
    if (g_warnings < 0) return;
    console::line();
    console::line(warning_count_text(g_warnings));
    g_warnings = -1;
}

} // namespace zuno
