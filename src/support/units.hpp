#pragma once
// Numbered text units (the program addresses its files by unit number) and the
// console with its pending progress label.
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
int open_write(int unit, const std::string& path, Status st = Status::Unknown);
/// Closes `unit` if it is open (no status).
void close(int unit);
/// True while `unit` is connected to a file.
bool is_open(int unit);
/// Stream of a writable unit; a unit written without an open goes to "fort.<unit>".
std::ostream& out(int unit);
/// Writes one line (text and a line end) to `unit`.
void write_line(int unit, std::string_view text);
/// Closes every open unit (end of the process).
void close_all();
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
