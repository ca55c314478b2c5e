#pragma once
// The stop of a run interrupted by a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE).
#include <string>
#include <vector>

namespace zuno {

/// Prepares the run for an interruption: installs the signal handling and
/// names the stop it announces (console and REPORT/ERROR_file.dat say that
/// the run was interrupted, and which factor files went; the error file only
/// while the run holds its working folder, the console not after SIGPIPE).
void install_interrupted_stop();

/// The diagnosis of a run interrupted by `signal`, `removed` its scratch
/// folders that were removed.
std::string interrupted_text(int signal, const std::vector<std::string>& removed);

} // namespace zuno
