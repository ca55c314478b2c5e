#pragma once
// Numbered text units (the program addresses its files by unit number) and the
// console with its pending progress label.
//
// Every output unit goes through one checked path: a write that the file
// system refuses (a full device, a lost file) and a close whose last flush
// fails stop the run naming the file, and a unit whose open failed never
// sends its lines anywhere else.
#include <exception>
#include <initializer_list>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace zuno::units {

/// How an open treats an existing or missing file.
enum class Status {
    Old,     ///< the file must exist; it is read from its start
    Unknown, ///< created when missing; an existing file is replaced
    Replace  ///< the file is created anew
};

/// Opens `unit` for writing on `path`; returns 0 or a positive error status.
/// After a failed open the unit refuses writes until it is closed.
int open_write(int unit, const std::string& path, Status st = Status::Unknown);
/// Flushes and closes `unit` if it is open; a failed write or flush stops the run naming the file.
void close(int unit);
/// Closes `unit` without checking (a run that is already stopping, a destructor).
void close_unchecked(int unit);
/// True while `unit` is connected to a file.
bool is_open(int unit);
/// Appends `text` to `unit` and stops the run naming the file when the write fails.
/// A unit written without an open goes to "fort.<unit>".
void write(int unit, std::string_view text);
/// Writes one line (text and a line end) to `unit`, checked as `write`.
void write_line(int unit, std::string_view text);
/// Hands buffered lines of `unit` to the file system, checked as `write`.
void flush(int unit);
/// From now until its close, every line written to the open `unit` is handed
/// to the file system as it ends (a file that must show where a run got to,
/// however it ends).
void flush_each_line(int unit);
/// Closes every open unit but those in `keep`, checked as `close`.
void close_all(std::initializer_list<int> keep = {});
/// Closes every open unit without checking (a run that is already stopping).
void close_all_unchecked();
/// Forgets every unit (tests).
void reset();

/// Thrown in place of any output (a unit's write, flush, open or close, a
/// console line) on a thread that holds a QuietThread: work done ahead on a
/// helper thread that has something to say is done again on the thread whose
/// output goes out in the run's order.
struct OutputRefused : std::exception {
    const char* what() const noexcept override { return "output refused on a quiet thread"; }
};

/// While it lives, every output of the calling thread throws OutputRefused.
class QuietThread {
public:
    QuietThread();
    ~QuietThread();
    QuietThread(const QuietThread&) = delete;
    QuietThread& operator=(const QuietThread&) = delete;

private:
    bool was_;
};

/// True while the calling thread holds a QuietThread.
bool quiet_thread();

} // namespace zuno::units

namespace zuno::console {

// Progress goes to standard output, the diagnosis of a failure stop to
// standard error. Every line is handed to the system as soon as it ends (and
// an open progress label as soon as it is written), so a pipe or a log file
// follows the run.

/// Writes text without ending the line; the line stays pending.
void put(std::string_view text);
/// Writes text and ends the line; warnings held back by a pending label follow it.
void line(std::string_view text = {});
/// Ends a pending line, or writes an empty line when none is pending.
void end_pending_or_blank();
/// True while a line has been started and not ended.
bool pending();
/// A warning line: at once, or after the line that completes a pending label.
void warning(std::string_view text);
/// A progress line of a running loop: ends a pending label first (its "OK"
/// then comes on a line of its own).
void progress(std::string_view text);
/// Opens a failure block: ends a pending label on standard output, or writes
/// an empty line on standard error when none is pending.
void error_start();
/// One line of a failure stop's diagnosis on standard error (a pending label
/// is ended first).
void error_line(std::string_view text);
/// Sends console output, and the error stream with it, to `os` (tests);
/// nullptr restores standard output and standard error.
void redirect(std::ostream* os);
/// Sends the error stream alone to `os` (tests); nullptr makes it follow the output again.
void redirect_error(std::ostream* os);
/// Flushes the console streams.
void flush();
/// Reads one line of standard input; returns false at end of input.
bool read_line(std::string& text);
/// Takes console input from `is` (tests); nullptr restores standard input.
void redirect_input(std::istream* is);

} // namespace zuno::console
