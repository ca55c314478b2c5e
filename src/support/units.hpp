#pragma once
// Numbered text units (the program addresses its files by unit number) and the
// console with its pending progress label.
//
// Every output unit goes through one checked path: a write that the file
// system refuses (a full device, a lost file) and a close whose last flush
// fails stop the run naming the file, and a unit whose open failed never
// sends its lines anywhere else.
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
/// Closes every open unit but those in `keep`, checked as `close`.
void close_all(std::initializer_list<int> keep = {});
/// Closes every open unit without checking (a run that is already stopping).
void close_all_unchecked();
/// Forgets every unit (tests).
void reset();

} // namespace zuno::units

namespace zuno::console {

/// Writes text without ending the line; the line stays pending.
void put(std::string_view text);
/// Writes text and ends the line.
void line(std::string_view text = {});
/// Ends a pending line, or writes an empty line when none is pending.
void end_pending_or_blank();
/// Writes `text` as a line of its own: at once when no line is pending,
/// otherwise right after the pending line ends (so that a progress label and
/// its result stay on one line).
void note(std::string_view text);
/// True while a line has been started and not ended.
bool pending();
/// Sends console output to `os` (tests); nullptr restores standard output.
void redirect(std::ostream* os);
/// Flushes the console stream.
void flush();
/// Reads one line of standard input; returns false at end of input.
bool read_line(std::string& text);
/// Takes console input from `is` (tests); nullptr restores standard input.
void redirect_input(std::istream* is);

} // namespace zuno::console
