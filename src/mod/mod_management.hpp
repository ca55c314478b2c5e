#pragma once
// Run control data: the operating-system tag and path separator, the input
// folder, the date-and-time text, the status of the last open or read, the
// time marks, and the options of the analysis file.
#include <array>
#include <cstdint>
#include <string>

namespace MOD_MANAGEMENT {

/// Operating-system tag; "LIN" selects '/' as path separator.
inline std::string OS_NAME = "LIN";
/// Path separator chosen from OS_NAME.
inline char SEP = '/';
/// Input folder: the first line of PATH_input.dat, blank-padded to 200 characters.
inline std::string INPUT_DIR(200, ' ');
/// The last date-and-time text written by TIMESTAMP (200 characters).
inline std::string TIME_STRING(200, ' ');
/// Status of the last open or read, examined by CHECK (per thread, as the
/// lamina check of a matrix build's helper threads sets it).
inline thread_local int32_t IOS = 0;
/// Processor-time marks (seconds) of the start, the four phase ends and the end.
inline std::array<double, 7> CPU_MARK{}; // used 1..6
/// Wall-clock marks (ticks) at the same moments.
inline std::array<int32_t, 7> CLOCK_MARK{}; // used 1..6
/// Ticks per second and maximum of the wall-clock counter.
inline int32_t CLOCK_RATE = 10000;
inline int32_t CLOCK_MAX = 2147483647;

/// Analysis number selecting the procedure.
inline int32_t ANALYSIS_TYPE = 0;
/// Solver code of the analysis file (stored, not used).
inline int32_t SOLVER_CODE = 0;
/// Number of eigenpairs wanted.
inline int32_t N_MODES = 0;
/// Locking treatment of beam, plate and solid elements, 4 characters each.
inline std::string LOCK_1D = "    ";
inline std::string LOCK_2D = "    ";
inline std::string LOCK_3D = "    ";

/// Chooses SEP from OS_NAME.
void choose_separator();
/// Reads processor time and wall clock into mark k (1..6).
void set_mark(int k);
/// Restores every item to its start-of-run value (tests).
void reset();

/// Input path of file `name`: INPUT_DIR without trailing blanks, SEP, name.
std::string input_path(const std::string& name);

} // namespace MOD_MANAGEMENT
