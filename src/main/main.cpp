#include "main/main.hpp"

#include "main/interrupted_stop.hpp"
#include "main/reset.hpp"

#include "iofile/read_input.hpp"
#include "iofile/report_files.hpp"
#include "mod/mod_management.hpp"
#include "platform/clock.hpp"
#include "platform/factor_folder.hpp"
#include "platform/factor_placement.hpp"
#include "platform/fpu.hpp"
#include "platform/run_lock.hpp"
#include "platform/task_limits.hpp"
#include "platform/thread_start.hpp"
#include "post/postprocessing.hpp"
#include "procedures/node_layouts.hpp"
#include "procedures/procedures.hpp"
#include "struct/input_processing.hpp"
#include "struct/material.hpp"
#include "support/format.hpp"
#include "support/interruption.hpp"
#include "support/list_reader.hpp"
#include "support/refused_memory.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/thread_team.hpp"
#include "support/units.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <new>

namespace zuno {

using namespace MOD_MANAGEMENT;

void ZUNO_TITLE() {
    static const std::array<const char*, 15> kBanner = {
        "                                                      ",
        "  +------------------------------------------------+  ",
        "  |                                                |  ",
        "  |     0000000   00     00   00     00    00000   |  ",
        "  |         00    00     00   000    00   00   00  |  ",
        "  |        00     00     00   0000   00  00     00 |  ",
        "  |       00      00     00   00 00  00  00     00 |  ",
        "  |      00       00     00   00  00 00  00     00 |  ",
        "  |     00         00   00    00   0000   00   00  |  ",
        "  |     0000000     00000     00    000    00000   |  ",
        "  |        NODE DEPENDENT KINEMATICS CODE          |  ",
        "  |    VERSION     1.0.0   - release  18/10/2016   |  ",
        "  |       REFINED STRUCTURAL ANALYSIS GROUP        |  ",
        "  +------------------------------------------------+  ",
        "                                                      ",
    };
    for (const char* row : kBanner) console::line(std::string(" ") + row);
}

std::string timestamp_text(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    std::string ampm;
    int h = hour;
    if (hour < 12) {
        ampm = "AM";
    } else if (hour == 12) {
        ampm = (minute == 0 && second == 0) ? "Noon" : "PM";
    } else {
        h = hour - 12;
        ampm = "PM";
    }
    std::string s = fmt::I(day, 2, 2) + " " + kMonths[month - 1] + " " + fmt::I(year, 4) + "  " + fmt::I(h, 2) + ":" +
                    fmt::I(minute, 2, 2) + ":" + fmt::I(second, 2, 2) + "." + fmt::I(millisecond, 3, 3) + " " + ampm;
    return fixed(s, 200);
}

void TIMESTAMP() {
    const auto t = platform::local_time();
    TIME_STRING = timestamp_text(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

namespace {
// Real time between two marks: a 32-bit tick difference turned into single
// precision and divided by the rate in single precision, as the report defines it.
float real_seconds(int a, int b) {
    const int32_t ticks =
        static_cast<int32_t>(static_cast<uint32_t>(CLOCK_MARK[b]) - static_cast<uint32_t>(CLOCK_MARK[a]));
    return static_cast<float>(ticks) / static_cast<float>(CLOCK_RATE);
}
} // namespace

void TIME_REPORT() {
    const std::string rule = " " + std::string(48, '-') + "  ";
    console::line();
    console::line(" TIME REPORT:");
    console::line(rule);
    console::line(" RUN ENDED AT : " + rtrim(TIME_STRING));
    console::line(" CPU TIME REQUIRED (s)  : " + fmt::F(CPU_MARK[6] - CPU_MARK[1], 7, 2));
    console::line(" REAL TIME REQUIRED (s) : " + fmt::F(real_seconds(1, 6), 7, 2));
    console::line(rule);
    console::line(" DETAILED TIME REPORT  - cpu_time (REAL_TIME) :");
    console::line(rule);
    static const char* const kPhases[] = {
        "               PREINPUT : ", "   MATRICES_CALCULATION : ", "MATRICES READING AND BC : ",
        "                 SOLVER : ", "         POSTPROCESSING : "};
    for (int k = 1; k <= 5; ++k) {
        console::line(std::string(kPhases[k - 1]) + fmt::F(CPU_MARK[k + 1] - CPU_MARK[k], 8, 2) + " (" +
                      fmt::F(real_seconds(k, k + 1), 8, 2) + ")");
    }
    console::flush();
}

namespace {

/// Stops the run at dispatch with the four-line diagnosis; `object` says which
/// analysis has no procedure.
[[noreturn]] void stop_at_dispatch(const std::string& object) {
    IOS = 1;
    CHECK("main", "RUN_PROCEDURE", "DISPATCH", object);
    stop_run(object); // CHECK never returns on a non-zero status
}

} // namespace

void RUN_PROCEDURE() {
    switch (ANALYSIS_TYPE) {
    case 101: PROCEDURE_101(); break;
    case 103: PROCEDURE_103(); break;
    case 104: PROCEDURE_104(); break;
    case 106: PROCEDURE_106(); break;
    case 107: PROCEDURE_107(); break;
    case 108: PROCEDURE_108(); break;
    case 109: PROCEDURE_109(); break;
    case 117: PROCEDURE_117(); break;
    case 118: PROCEDURE_118(); break;
    case 165: PROCEDURE_165(); break;
    case 166: PROCEDURE_166(); break;
    case 167: PROCEDURE_167(); break;
    case 199: PROCEDURE_199(); break;
    case 503: PROCEDURE_503(); break;
    default:
        stop_at_dispatch("ANALYSIS " + std::to_string(ANALYSIS_TYPE) +
                         " IS UNKNOWN: ANALYSIS.dat MUST GIVE ONE OF 101, 103, 104, 106, 107, 108, 109, 117, 118, 165, "
                         "166, 167, 199, 503");
    }
}

namespace {
/// Characters of the input folder name that INPUT_DIR keeps.
constexpr std::size_t kPathLimit = 200;

/// A stop that no routine of the run announced: standard error, error file, failure status.
int internal_stop(std::string_view text) {
    console::error_line(text);
    REPORT_STOP(text);
    WARNING_SUMMARY();
    units::close_all_unchecked();
    return kFailureStatus;
}

/// The stop of a run that the system refused memory: the diagnosis, which
/// names what was asked for and the limit that refused it, is formatted
/// without allocating; the reserve then goes back to the system, and the
/// stop goes as every stop does. Should the system refuse even that, the
/// diagnosis goes straight to standard error and the error file.
int memory_stop() {
    static char text[512];
    const std::string_view diagnosis = refused_memory_text(text, sizeof text);
    release_stop_reserve();
    try {
        return internal_stop(diagnosis);
    } catch (const std::bad_alloc&) {
        write_stop_directly(diagnosis);
        return kFailureStatus;
    }
}

/// The end of a run stopped by `stop`; the run's record takes its diagnosis.
int announced_stop(const RunStop& stop) {
    REPORT_STOP(stop.what());
    WARNING_SUMMARY();
    console::flush();
    units::close_all_unchecked();
    return stop.status();
}

/// The output folders a run writes into; the program creates none of them.
constexpr const char* kOutputFolders[] = {"REPORT", "STATIC", "DYNAMIC", "WORK"};

/// The output folders missing from the working folder, as "STATIC, WORK".
std::string missing_output_folders() {
    std::string missing;
    for (const char* d : kOutputFolders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(d, ec)) missing += (missing.empty() ? "" : ", ") + std::string(d);
    }
    return missing;
}

/// Stops a run whose working folder lacks output folders, naming them: before
/// any file is written when REPORT is among them (standard error only), else
/// with the report files open (the diagnosis reaches the error file).
void check_output_folders(const std::string& missing) {
    if (missing.empty()) return;
    IOS = 1;
    CHECK("main", "ZUNO", "OPEN",
          "OUTPUT FOLDER " + missing +
              " MISSING: THE WORKING FOLDER NEEDS REPORT, STATIC, DYNAMIC AND WORK (THE "
              "PROGRAM CREATES NONE)");
}

/// Takes the working folder's lock for this run, or stops naming the run that
/// holds it (that run's files are left alone: no report file is opened) or
/// why the lock file is unusable. Returns the warning of a file system that
/// takes no lock ("" when the lock is held), for the warning file.
std::string lock_working_folder(platform::RunLock& lock) {
    const std::string owner =
        "ZUNO RUN OF PROCESS " + std::to_string(platform::process_id()) + ", STARTED AT " + rtrim(TIME_STRING);
    const auto outcome = lock.take(kRunLockFile, owner);
    if (outcome == platform::RunLock::Outcome::Taken || outcome == platform::RunLock::Outcome::Unlocked) {
        // From now on an interruption writes its diagnosis into REPORT.
        interruption::set_record(interruption::Record::Held);
        if (outcome == platform::RunLock::Outcome::Taken) return {};
        return std::string(kRunLockFile) + ": THE FILE SYSTEM OF THE WORKING FOLDER TAKES NO LOCK (" + lock.holder() +
               "): THE RUN GOES ON WITHOUT IT, AND TWO RUNS IN THIS FOLDER ARE NOT KEPT APART";
    }
    IOS = 1;
    if (outcome == platform::RunLock::Outcome::Held)
        CHECK("main", "ZUNO", "LOCK",
              std::string(kRunLockFile) + ": ANOTHER RUN IS USING THIS WORKING FOLDER (" +
                  (lock.holder().empty() ? std::string("ZUNO RUN STARTING") : lock.holder()) +
                  "); THIS RUN STOPS AND LEAVES ITS FILES ALONE");
    // Whether a live run uses the folder is unknown: its files are left alone,
    // and standard error says whose they are.
    CHECK("main", "ZUNO", "LOCK",
          std::string(kRunLockFile) + " " + lock.holder() +
              ": THIS RUN STOPS BEFORE WRITING ANY FILE; THE FILES IN REPORT ARE AN EARLIER RUN'S");
    return {};
}

/// Whether this run said that the system refused it a thread.
bool g_refusal_said = false;

/// Why the system refused the run's first refused thread: its error and the
/// task limit that bounds the run, where one does.
std::string refusal_cause() {
    const int error = team::refused_starts().error;
    std::string cause = std::strerror(error != 0 ? error : EAGAIN);
    const platform::TaskRoom room = platform::task_room();
    if (room.bound != platform::TaskBound::none)
        cause += "; " + platform::task_limit_text(room) + " BOUNDS THE RUN'S TASKS";
    return cause;
}

/// The start's warning of the threads the run cannot have: those the task
/// limit leaves no room for and, where not even the watcher of signals could
/// start, how the run takes the signals; one warning.
void warn_thread_limits() {
    std::string text = platform::task_limit_warning(platform::start_thread_choice());
    if (!interruption::watched()) {
        g_refusal_said = true;
        text = text.empty()
                   ? "THE SYSTEM REFUSED TO START THE THREAD THAT WATCHES FOR SIGNALS (" + refusal_cause() + ")"
                   : text + ", AND NO THREAD WATCHES FOR SIGNALS";
        text += ": THE RUN TAKES SIGINT, SIGTERM, SIGHUP, SIGQUIT AND SIGPIPE AT ITS CONSOLE LINES";
    }
    if (!text.empty()) WARNING(text);
}

/// Says once in a run, as a warning, that the system refused to start a
/// thread of the run, naming the task limit that binds: the run goes on with
/// the threads it has.
void warn_refused_threads() {
    if (team::refused_starts().count == 0 || g_refusal_said) return;
    g_refusal_said = true;
    WARNING("THE SYSTEM REFUSED TO START A THREAD OF THE RUN (" + refusal_cause() +
            "): THE RUN GOES ON WITH THE THREADS IT HAS");
}

/// The run of the analysis in the working folder, from its start to its
/// normal end; a failure stops it by an exception.
int run_stages(platform::RunLock& lock) {
    RESET_ALL();
    platform::enable_flush_to_zero();
    // OS_NAME is "LIN" on this platform: every path uses '/'.
    choose_separator();
    TIMESTAMP();
    set_mark(1);
    ZUNO_TITLE();
    const std::string missing = missing_output_folders();
    if (missing.find("REPORT") != std::string::npos) check_output_folders(missing);
    const std::string unlocked = lock_working_folder(lock);
    OPEN_REPORT_FILES();
    if (!unlocked.empty()) WARNING(unlocked);
    warn_thread_limits();
    // A memory budget that is no memory size stops the run before it starts.
    platform::check_memory_budget();
    // Factor folders that runs killed outright left in the temporary folder.
    platform::remove_stale_factor_folders();
    TRACE("ZUNO", "main", false);
    check_output_folders(missing);

    TextInput& path_file = units::in(100);
    IOS = path_file.open("PATH_input.dat");
    CHECK("main", "ZUNO", "OPEN", "PATH_input.dat");
    std::string dir;
    IOS = path_file.read_line_text(dir, kPathLimit + 1);
    // A file without a first line leaves the input folder undefined: stop
    // with a diagnosis rather than read the model from the root folder. (The
    // file is read whole at its open: only an empty file fails this read.)
    CHECK("main", "ZUNO", "READING", "PATH_input.dat: INPUT FOLDER MISSING: THE FILE IS EMPTY");
    path_file.close();
    // A longer folder name would be cut to another folder without a word.
    if (rtrim(dir).size() > kPathLimit) IOS = 1;
    CHECK("main", "ZUNO", "READING",
          "PATH_input.dat: THE INPUT FOLDER NAME IS LONGER THAN THE " + std::to_string(kPathLimit) +
              " CHARACTERS THE PROGRAM KEEPS");
    INPUT_DIR = fixed(dir, 200);

    console::line("   INPUT DIR    : " + rtrim(INPUT_DIR));
    console::line();
    console::line(" RUN STARTED AT : " + rtrim(TIME_STRING));
    units::write_line(kUnitReport, "INPUT Directory:" + rtrim(INPUT_DIR));
    units::write_line(kUnitReport, " RUN START AT : " + rtrim(TIME_STRING));

    READ_INPUT();
    INPUT_PROCESSING(node_layout_rule());
    MATERIAL();
    RUN_PROCEDURE();
    WARN_UNWRITTEN_DUMPS();
    warn_refused_threads();

    // Result units the procedure left open (side files such as fort.663)
    // are closed while the error file can still take a failed write.
    units::close_all({kUnitData, kUnitWarning, kUnitReport, kUnitError});
    CLOSE_REPORT_FILES();
    TIMESTAMP();
    set_mark(6);
    TIME_REPORT();
    WARNING_SUMMARY();
    units::close_all();
    return 0;
}

/// The run of the analysis in the working folder.
int run_analysis() {
    platform::RunLock lock; // released however the run ends
    // The room of a stop that the system refuses memory, kept from the start.
    forget_refused_requests();
    keep_stop_reserve();
    watch_cgroup_limit();
    // The refusals of this run's threads (the watcher's is known apart).
    team::forget_refused_starts();
    g_refusal_said = false;
    try {
        try {
            return run_stages(lock);
        } catch (const RunStop& stop) {
            // A stop that the system refused memory (an array) may find none for its texts.
            release_stop_reserve();
            return announced_stop(stop);
        } catch (const std::bad_alloc&) {
            return memory_stop();
        } catch (const std::exception& e) {
            // An internal fault: say so plainly and end with a failure status.
            return internal_stop(std::string(" INTERNAL ERROR: ") + e.what());
        }
    } catch (const std::bad_alloc&) {
        // The system refused the memory of a stop's texts.
        return memory_stop();
    }
}

/// What the program reads and writes, and where the manual is.
std::string usage_text() {
    return "Usage: zuno [--help | --version]\n"
           "\n"
           "Runs one finite-element analysis in the current working folder, which holds\n"
           "PATH_input.dat (its first line names the input folder) and the output folders\n"
           "REPORT, STATIC, DYNAMIC and WORK (the program creates none of them).\n"
           "\n"
           "Reads:  PATH_input.dat; ANALYSIS.dat, the model files and the analysis's\n"
           "        parameter file in the input folder; answers on standard input where\n"
           "        an analysis asks (reference frame of 107, 117, 165; pause of 503).\n"
           "Writes: the report files in REPORT (ERROR_file.dat holds the diagnosis of a\n"
           "        failure stop, WARNING_file.dat the warnings), results in STATIC,\n"
           "        DYNAMIC and WORK, side files fort.* and the lock file " +
           std::string(kRunLockFile) +
           "\n"
           "        in the working folder.\n"
           "Progress goes to standard output, the diagnosis of a failure stop to standard\n"
           "error. Exit status: 0 after a normal end, 1 after a failure stop, 2 after a\n"
           "wrong argument; a run interrupted by SIGINT, SIGTERM, SIGHUP, SIGQUIT or\n"
           "SIGPIPE ends by that signal.\n"
           "\n"
           "Environment: TMPDIR (folder of out-of-core factor files, else /tmp),\n"
           "ZUNO_MEMORY_BUDGET (memory limit of the run's factorisations, MiB or e.g.\n"
           "4GiB), OMP_NUM_THREADS, else OPENBLAS_NUM_THREADS (the run's thread count,\n"
           "default 1; fewer where OMP_THREAD_LIMIT, the run's cores or its cgroup CPU\n"
           "limit are fewer, and with OMP_DYNAMIC=true where other work keeps the cores\n"
           "busy). docs/big_models.md lists every variable the run reads.\n"
           "\n"
           "  -h, --help   print this text and exit\n"
           "  --version    print the version and exit\n"
           "\n"
           "The user's manual is in docs/ of the source tree (see its README.md).\n";
}

} // namespace

int ZUNO() { return run_analysis(); }

int ZUNO(const std::vector<std::string>& args) {
    // Arguments never start an analysis, and read or write no file.
    if (args.empty()) return run_analysis();
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << usage_text() << std::flush;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "zuno " << kVersion << std::endl;
        return 0;
    }
    std::cerr << "zuno: unknown argument \"" << args[0] << "\"" << (args.size() > 1 ? " (or too many)" : "") << "\n\n"
              << usage_text() << std::flush;
    return kUsageStatus;
}

} // namespace zuno
