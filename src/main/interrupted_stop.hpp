#pragma once
// The stop of a run interrupted by SIGINT or SIGTERM.
#include <string>
#include <vector>

namespace zuno {

/// Prepares the run for an interruption: installs the signal handling and
/// names the stop it announces (console and REPORT/ERROR_file.dat say that
/// the run was interrupted, and which factor files went).
void install_interrupted_stop();

/// The diagnosis of a run interrupted by `signal`, `removed` its scratch
/// folders that were removed.
std::string interrupted_text(int signal, const std::vector<std::string>& removed);

} // namespace zuno
