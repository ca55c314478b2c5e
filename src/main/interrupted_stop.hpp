#pragma once
// The stops written through the system's descriptors alone: a run
// interrupted by a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE), and the
// last resort of a stop that the system refuses memory.
#include <string>
#include <string_view>
#include <vector>

namespace zuno {

/// Prepares the run for an interruption: installs the signal handling and
/// names the stop it announces (console and REPORT/ERROR_file.dat say that
/// the run was interrupted, and which factor files went; the error file only
/// while the run holds its working folder, the console not after SIGPIPE).
void install_interrupted_stop();

/// The last resort of a failure stop that the system refuses even the memory
/// of its own texts: `diagnosis` goes to standard error (after ending the
/// console's line) and, while the run holds its working folder, becomes the
/// whole of REPORT/ERROR_file.dat, through plain descriptors and buffers
/// that need no allocation.
void write_stop_directly(std::string_view diagnosis);

/// The diagnosis of a run interrupted by `signal`, `removed` its scratch
/// folders that were removed.
std::string interrupted_text(int signal, const std::vector<std::string>& removed);

} // namespace zuno
