#pragma once
// The real program run on a bundled input folder changed for one case: edits
// of its files, a prepared working folder, and what the run left behind
// (exit status, console text, error file).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_util.hpp"

namespace zuno::test {

/// One change of an input file: the first occurrence of `from` becomes `to`;
/// an empty `from` replaces the whole file (and creates it).
struct Edit {
    std::string file;
    std::string from;
    std::string to;
};

/// Applies `edits` to the files of the input folder `input`; returns the
/// edits whose text was not found (a stale case).
inline std::string apply_edits(const std::filesystem::path& input, const std::vector<Edit>& edits) {
    std::string missing;
    for (const auto& e : edits) {
        const std::filesystem::path p = input / e.file;
        if (e.from.empty()) {
            write_file(p, e.to);
            continue;
        }
        std::string text = read_file(p);
        const auto at = text.find(e.from);
        if (at == std::string::npos) {
            missing += e.file + ": \"" + e.from + "\" ";
            continue;
        }
        text.replace(at, e.from.size(), e.to);
        write_file(p, text);
    }
    return missing;
}

/// The edit that makes tests/cases/`base` run analysis `analysis` (the first
/// line of its ANALYSIS.dat).
inline Edit analysis_edit(const std::string& base, int analysis) {
    const std::string text = read_file(std::filesystem::path(ZUNO_TEST_DIR) / "cases" / base / "ANALYSIS.dat");
    return {"ANALYSIS.dat", "", std::to_string(analysis) + text.substr(text.find('\n'))};
}

/// The files of the folder `dir` by name, with their texts.
inline std::map<std::string, std::string> files_of(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(dir))
        files[f.path().filename().string()] = read_file(f.path());
    return files;
}

/// The result files of a run in `dir`: every file of STATIC, DYNAMIC and
/// WORK, by folder and name.
inline std::map<std::string, std::string> result_files(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const char* folder : {"STATIC", "DYNAMIC", "WORK"})
        for (auto& [name, text] : files_of(dir / folder)) files[std::string(folder) + "/" + name] = text;
    return files;
}

/// Copies tests/cases/`base` into `dir`/input, applies `edits` and writes
/// PATH_input.dat; returns the edits whose text was not found (a stale case).
inline std::string prepare_case(const std::filesystem::path& dir, const std::string& base,
                                const std::vector<Edit>& edits) {
    namespace fs = std::filesystem;
    fs::copy(fs::path(ZUNO_TEST_DIR) / "cases" / base, dir / "input", fs::copy_options::recursive);
    write_file(dir / "PATH_input.dat", "input\n");
    return apply_edits(dir / "input", edits);
}

/// Exit status of a command that the shell or waitpid reports as `raw`: its
/// exit code, or 128 + n when signal n ended it.
inline int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

/// Runs the program in the working folder `dir` with `rest` after it on the
/// command line (arguments and the redirections of its output, e.g.
/// ">console.txt 2>&1"), killed after `limit_s` seconds; returns its exit
/// status. Its standard input is a pipe that delivers `answers` (the console
/// answers, kept in the file answers.txt of `dir`), or nothing at all when
/// `answers` is empty.
inline int run_program(const std::filesystem::path& dir, const std::string& rest, int limit_s = 120,
                       const std::string& answers = {}) {
    std::string feed = "</dev/null ";
    std::string pipe;
    if (!answers.empty()) {
        write_file(dir / "answers.txt", answers);
        pipe = "cat answers.txt | ";
        feed.clear();
    }
    const std::string cmd = "cd '" + dir.string() + "' && " + pipe + "timeout -s KILL " + std::to_string(limit_s) +
                            " '" + ZUNO_BINARY + "' " + feed + rest;
    return exit_status(std::system(cmd.c_str()));
}

/// A started process of the test's: its end awaited within a bound, and
/// killed at the end of the test while it still runs.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() {
        if (pid_ > 0 && raw_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &raw_, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    pid_t pid() const { return pid_; }
    /// True while the process has not ended.
    bool running() {
        if (raw_ >= 0) return false;
        int raw = 0;
        if (::wait4(pid_, &raw, WNOHANG, &usage_) == pid_) raw_ = raw;
        return raw_ < 0;
    }
    /// The peak resident set of the ended process, bytes; 0 while it runs.
    double peak_resident_bytes() const { return raw_ < 0 ? 0.0 : 1024.0 * static_cast<double>(usage_.ru_maxrss); }
    /// Waits at most `limit_s` seconds; the raw wait status, -1 while it runs.
    int wait_raw(double limit_s) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
        while (running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return raw_;
    }
    /// Waits at most `limit_s` seconds; the exit status (128 + n for signal
    /// n), -1 while it runs.
    int wait(double limit_s) {
        const int raw = wait_raw(limit_s);
        return raw < 0 ? -1 : exit_status(raw);
    }
    /// Waits until `file` exists while the process runs, at most `limit_s` seconds.
    bool wait_for_file(const std::filesystem::path& file, double limit_s) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
        while (running() && std::chrono::steady_clock::now() < end) {
            if (std::filesystem::exists(file)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::filesystem::exists(file);
    }

protected:
    pid_t pid_ = -1;    ///< set by the starting class
    int raw_ = -1;      ///< the wait status once ended
    rusage usage_ = {}; ///< its resource use once ended
};

/// Waits until `file` holds `text` while `running()` says the run goes on;
/// false after it ended or `limit_s` seconds passed.
inline bool wait_for_text(const std::filesystem::path& file, const std::string& text,
                          const std::function<bool()>& running, int limit_s = 120) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit_s);
    while (std::chrono::steady_clock::now() < end) {
        if (read_file(file).find(text) != std::string::npos) return true;
        if (!running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

/// Waits until `file` holds `text` while `run` runs; false after it ended or
/// `limit_s` seconds passed.
inline bool wait_for_text(const std::filesystem::path& file, const std::string& text, ChildProcess& run,
                          int limit_s = 120) {
    return wait_for_text(file, text, [&run] { return run.running(); }, limit_s);
}

/// What a run of the program left behind.
struct RunResult {
    int status = -1;     ///< exit status; 128 + n for a signal n
    std::string console; ///< standard output, then standard error
    std::string out;     ///< standard output alone (progress)
    std::string err;     ///< standard error alone (the diagnosis of a stop)
    std::string error;   ///< REPORT/ERROR_file.dat
    double seconds = 0.0;
    std::filesystem::path dir;
};

/// A working folder holding a copy of tests/cases/`base` as its input folder,
/// changed by `edits`; `prepare` may change the working folder further (remove
/// an output folder, put a full device in place of a result file) before the
/// program runs in it with a time limit of `limit_s` and no standard input,
/// or `answers` through a pipe.
class CaseRun {
public:
    CaseRun(const std::string& base, const std::vector<Edit>& edits,
            const std::function<void(const std::filesystem::path&)>& prepare = {}, int limit_s = 120,
            const std::string& answers = {})
        : dir_(false) {
        dir_.make_output_folders();
        missing_ = prepare_case(dir_.path(), base, edits);
        if (prepare) prepare(dir_.path());
        const auto start = std::chrono::steady_clock::now();
        result_.status = run_program(dir_.path(), ">console.txt 2>stderr.txt", limit_s, answers);
        result_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result_.out = read_file(dir_.path() / "console.txt");
        result_.err = read_file(dir_.path() / "stderr.txt");
        result_.console = result_.out + result_.err;
        result_.error = read_file(dir_.path() / "REPORT" / "ERROR_file.dat");
        result_.dir = dir_.path();
    }
    const RunResult& result() const { return result_; }
    /// Edits whose text was not found in their file (a stale case).
    const std::string& missing() const { return missing_; }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    ScratchDir dir_;
    RunResult result_;
    std::string missing_;
};

/// Value of column `column` in data row `row` (1-based) of a probe-point
/// table; NaN when the table has no such row or column.
inline double point_value(const std::filesystem::path& file, const std::string& column, int row = 1) {
    const std::vector<std::string> lines = read_lines(file);
    if (lines.size() <= static_cast<std::size_t>(row)) return NAN;
    std::istringstream head(lines[0]), data(lines[static_cast<std::size_t>(row)]);
    std::string c, v;
    while (head >> c && data >> v)
        if (c == column) return std::stod(v);
    return NAN;
}

/// The environment of a run that a test starts itself: `given` (NAME=value
/// each), then every variable of the test's own that `given` does not set
/// and whose name starts with none of `held_back`.
inline std::vector<std::string> child_environment(const std::vector<std::string>& given,
                                                  const std::vector<std::string>& held_back = {}) {
    std::vector<std::string> env = given;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string v(*e);
        const std::string name = v.substr(0, v.find('='));
        bool kept = true;
        for (const std::string& g : given) kept = kept && g.compare(0, name.size() + 1, name + "=") != 0;
        for (const std::string& prefix : held_back) kept = kept && name.rfind(prefix, 0) != 0;
        if (kept) env.push_back(v);
    }
    return env;
}

/// The null-ended pointer array of an environment for execve; it points into `env`.
inline std::vector<char*> environment_pointers(std::vector<std::string>& env) {
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    return envp;
}

/// True when the console shows a report of the address or undefined-behaviour sanitizer.
inline bool sanitizer_report(const std::string& console) {
    return console.find("ERROR: AddressSanitizer") != std::string::npos ||
           console.find("runtime error:") != std::string::npos ||
           console.find("ERROR: LeakSanitizer") != std::string::npos;
}

/// Writes an H8 block of n^3 unit cubes, clamped at x = 0 and loaded at its
/// far corner, into the input folder of a solid_h8 copy.
inline void write_h8_block(const std::filesystem::path& input, int n) {
    const int m = n + 1;
    auto id = [m](int i, int j, int k) { return 1 + i + m * (j + m * k); };
    std::string nodes = std::to_string(m * m * m) + "\nID X Y Z KIN ORDER\n";
    for (int k = 0; k < m; ++k)
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < m; ++i)
                nodes += std::to_string(id(i, j, k)) + " " + std::to_string(i) + " " + std::to_string(j) + " " +
                         std::to_string(k) + " LE 0\n";
    write_file(input / "NODES.dat", nodes);
    std::string conn = std::to_string(n * n * n) + "\nTYPE LABEL NODES EXPANSION\n";
    int e = 0;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                conn += "H8 " + std::to_string(++e);
                for (int v : {id(i, j, k), id(i + 1, j, k), id(i + 1, j + 1, k), id(i, j + 1, k), id(i, j, k + 1),
                              id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)})
                    conn += " " + std::to_string(v);
                conn += " 1\n";
            }
    write_file(input / "CONNECTIVITY.dat", conn);
    write_file(input / "BC.dat", "2\nKEYWORD LABEL VALUES\nD-PLANE 1  1.0 0.0 0.0 0.0   0 0 0\nF-POINT 2  " +
                                                 std::to_string(n) + " " + std::to_string(n) + " " +
                                                 std::to_string(n) + "   0.0 0.0 -1.0\n");
    write_file(input / "POSTPROCESSING.dat", "0\nKEYWORD VALUES\n");
}

} // namespace zuno::test
