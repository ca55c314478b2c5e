#pragma once
// The main routine: start-up, input, preprocessing, the analysis procedure and
// the time report.
#include <string>
#include <vector>

namespace zuno {

/// Version of the program, as `zuno --version` prints it.
inline constexpr const char* kVersion = "1.0.0";
/// Exit status of a command line the program does not take.
inline constexpr int kUsageStatus = 2;
/// File of the working folder that holds the lock of the run using the folder.
inline constexpr const char* kRunLockFile = "zuno.lock";

/// The whole life of a run; returns the process exit status (0 after a normal
/// end, non-zero after a failure stop).
int ZUNO();
/// The program entry with its command-line arguments: none runs the analysis;
/// "--help"/"-h" and "--version" print the usage or the version (status 0),
/// anything else prints the usage on standard error (status 2). With an
/// argument no file is read or written.
int ZUNO(const std::vector<std::string>& args);
/// Writes the 15-line banner on the console.
void ZUNO_TITLE();
/// Writes the current local date and time into TIME_STRING.
void TIMESTAMP();
/// The date-and-time text for the given broken-down time (200 characters).
std::string timestamp_text(int year, int month, int day, int hour, int minute, int second, int millisecond);
/// Writes the time report from the six marks on the console.
void TIME_REPORT();
/// Runs the procedure of ANALYSIS_TYPE; an analysis without a procedure (not
/// built yet, or an unknown number) stops the run with a diagnosis.
void RUN_PROCEDURE();

} // namespace zuno
