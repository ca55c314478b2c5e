#pragma once
// The four report files, the trace line and the one failure path of file
// input.
#include <string>
#include <string_view>

namespace zuno {

/// Report units: fixed for the whole run, never used for anything else.
inline constexpr int kUnitData = 101;
inline constexpr int kUnitWarning = 102;
inline constexpr int kUnitReport = 103;
inline constexpr int kUnitError = 104;

/// Creates the four report files in REPORT and writes their begin frames
/// (an interruption meanwhile waits); the report file hands on every line as
/// it ends.
void OPEN_REPORT_FILES();
/// Writes the end frames and closes the four report files, the error file
/// last; a failed write stops the run naming the file. The run's record is
/// then complete: a signal only ends the process.
void CLOSE_REPORT_FILES();
/// The same for a run that is stopping: the report files still open get their
/// end frames (a refusal is recorded in the error file while that is open)
/// and every report unit ends up closed; the record is complete as well.
void CLOSE_REPORT_FILES_ON_STOP();
/// The one way every failure stop reaches the error file: while the report
/// files are still open, writes `diagnosis` (one line per line of text, trailing
/// blanks dropped) to ERROR_file.dat and closes the report files. A stop that
/// has already written and closed them (CHECK) leaves nothing to do.
void REPORT_STOP(std::string_view diagnosis);
/// The whole text of ERROR_file.dat for a stop with `diagnosis`, as
/// REPORT_STOP leaves it: the begin frame, the diagnosis (one line per line,
/// trailing blanks dropped, blank lines left out) and the end frame.
std::string error_file_text(std::string_view diagnosis);
/// The same text written into `out` (`size` bytes, null-ended; what does not
/// fit is left out) without allocating; the length of the whole text.
std::size_t error_file_text_into(std::string_view diagnosis, char* out, std::size_t size);
/// Writes `text` (trailing blanks dropped) to `unit`, framed by blank records.
/// A line for the warning file is a warning: it is counted and shown on the
/// console as well (after the line of a pending progress label).
void WRITEFILE(int unit, std::string_view text, int before, int after);
/// Returns when IOS is 0; otherwise writes the four-line diagnosis to the error
/// file (when it is open) and standard error, closes the report files and stops
/// the run.
void CHECK(std::string_view file_name, std::string_view rout_name, std::string_view action, std::string_view object);
/// Writes a routine's entry line to the report file; `full_stop` selects
/// "  is running." over "  is running".
void TRACE(std::string_view routine, std::string_view file, bool full_stop = true);
/// The trace line's text (without the line end).
std::string trace_text(std::string_view routine, std::string_view file, bool full_stop);
/// While one lives, TRACE writes nothing: a stage that the run repeats (the
/// element records built again after the factorisation) leaves its trace
/// lines in the report file once.
class QuietTraces {
public:
    QuietTraces();
    ~QuietTraces();
    QuietTraces(const QuietTraces&) = delete;
    QuietTraces& operator=(const QuietTraces&) = delete;
    /// True while a QuietTraces lives.
    static bool active();
};
/// Writes a warning line to the warning file and the console.
void WARNING(std::string_view text);
/// The run's last console line: how many warnings WARNING_file.dat received.
std::string warning_count_text(int count);
/// Writes an empty line and the warning count on the console, once per run,
/// when the warning file has been opened.
void WARNING_SUMMARY();

} // namespace zuno
