#include "iofile/report_files.hpp"

#include "mod/mod_management.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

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

constexpr std::string_view kBlankRecord = "  ";

} // namespace

void OPEN_REPORT_FILES() {
    using namespace MOD_MANAGEMENT;
    for (const auto& r : kReports) {
        IOS = units::open_write(r.unit, std::string("REPORT") + SEP + r.name, units::Status::Unknown);
        // A report file that cannot be opened leaves its lines, the diagnosis
        // of this stop among them, to the unit's default file "fort.<unit>".
        if (IOS != 0) units::close_unchecked(r.unit);
        CHECK("report_files", "OPEN_REPORT_FILES", "OPEN", r.name);
        WRITEFILE(r.unit, r.begin, 1, 1);
    }
}

void CLOSE_REPORT_FILES() {
    for (const auto& r : kReports) {
        WRITEFILE(r.unit, r.end, 1, 1);
        units::close(r.unit);
    }
}

void CLOSE_REPORT_FILES_ON_STOP() {
    for (const auto& r : kReports) {
        try {
            WRITEFILE(r.unit, r.end, 1, 1);
        } catch (const RunStop&) {
            // The console has the write failure; the run is stopping anyway.
        }
        units::close_unchecked(r.unit);
    }
}

void REPORT_STOP(std::string_view diagnosis) {
    if (!units::is_open(kUnitError)) return;
    try {
        std::size_t start = 0;
        while (start <= diagnosis.size()) {
            std::size_t end = diagnosis.find('\n', start);
            if (end == std::string_view::npos) end = diagnosis.size();
            const std::string_view line = diagnosis.substr(start, end - start);
            if (line.find_first_not_of(' ') != std::string_view::npos) units::write_line(kUnitError, rtrim(line));
            start = end + 1;
        }
    } catch (const RunStop&) {
        // An error file that refuses the diagnosis: the console has it.
    }
    CLOSE_REPORT_FILES_ON_STOP();
}

std::string error_file_text(std::string_view diagnosis) {
    const ReportFile& r = kReports[1];
    const std::string blank = std::string(kBlankRecord) + "\n";
    std::string text = blank + r.begin + "\n" + blank;
    std::size_t start = 0;
    while (start <= diagnosis.size()) {
        std::size_t end = diagnosis.find('\n', start);
        if (end == std::string_view::npos) end = diagnosis.size();
        const std::string_view line = diagnosis.substr(start, end - start);
        if (line.find_first_not_of(' ') != std::string_view::npos) text += rtrim(line) + "\n";
        start = end + 1;
    }
    return text + blank + r.end + "\n" + blank;
}

void WRITEFILE(int unit, std::string_view text, int before, int after) {
    for (int i = 0; i < before; ++i) units::write_line(unit, kBlankRecord);
    units::write_line(unit, rtrim(text));
    for (int i = 0; i < after; ++i) units::write_line(unit, kBlankRecord);
}

void CHECK(std::string_view file_name, std::string_view rout_name, std::string_view action, std::string_view object) {
    if (MOD_MANAGEMENT::IOS == 0) return;
    const std::string f = rtrim(fixed(file_name, 20));
    const std::string r = rtrim(fixed(rout_name, 20));
    const std::string a = rtrim(action);
    const std::string o = rtrim(object);
    try {
        units::write_line(kUnitError, "Error in file       : " + f);
        units::write_line(kUnitError, "Error in subroutine : " + r);
        units::write_line(kUnitError, "Error during action : " + a);
        units::write_line(kUnitError, "Object of the action: " + o);
    } catch (const RunStop&) {
        // An error file that refuses the diagnosis: the console block follows.
    }
    CLOSE_REPORT_FILES_ON_STOP();
    console::end_pending_or_blank();
    console::line("  ***************  ERROR  ***************");
    console::line("  Error in file       : " + f);
    console::line("  Error in subroutine : " + r);
    console::line("  Error during action : " + a);
    console::line("  Object of the action: " + o);
    console::line("  ***************************************");
    console::flush();
    stop_run("CHECK: " + a + " " + o);
}

std::string trace_text(std::string_view routine, std::string_view file, bool full_stop) {
    return " -->routine:" + rtrim(fixed(routine, 20)) + "  in file:" + rtrim(fixed(file, 20)) +
           (full_stop ? "  is running." : "  is running");
}

void TRACE(std::string_view routine, std::string_view file, bool full_stop) {
    units::write_line(kUnitReport, trace_text(routine, file, full_stop));
}

void WARNING(std::string_view text) {
    WRITEFILE(kUnitWarning, text, 1, 1);
    if (console::pending()) console::end_pending_or_blank();
    console::line(text);
}

} // namespace zuno
