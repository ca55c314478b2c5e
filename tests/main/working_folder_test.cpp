// The real program as a user or a script meets it in a working folder: its
// command line, progress that reaches a log while the run goes on, warnings
// on the console with their count as the last line, and one run at a time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "main/run_case.hpp"
#include "test_util.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::CaseRun;
using zuno::test::Edit;
using zuno::test::read_file;
using zuno::test::ScratchDir;

/// Every file under `dir` with its content: a folder's state, compared by content.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        files[rel] = e.is_regular_file() ? read_file(e.path()) : std::string("<folder>");
    }
    return files;
}

/// Runs the program in `dir` with `args`; standard output and error go to
/// files of `logs` (outside the folder). Returns the exit status.
int run_in(const fs::path& dir, const std::string& args, const fs::path& logs) {
    return zuno::test::run_program(dir, args + " >'" + (logs / "out.txt").string() + "' 2>'" +
                                            (logs / "err.txt").string() + "'");
}

/// The last non-empty line of a text.
std::string last_line(const std::string& text) {
    std::size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    const std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

/// A run of the program started in the background: standard input a pipe the
/// test holds (a run that asks on the console waits for it), standard output
/// and error into `log`.
class BackgroundRun : public zuno::test::ChildProcess {
public:
    BackgroundRun(const fs::path& dir, const fs::path& log) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fds[0], 0);
            dup2(out, 1);
            dup2(out, 2);
            close(fds[0]);
            close(fds[1]);
            close(out);
            execl(ZUNO_BINARY, ZUNO_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[0]);
        input_ = fds[1];
    }
    ~BackgroundRun() { close_input(); }
    bool started() const { return pid_ > 0; }
    /// Sends `text` to the run's standard input and closes it.
    void answer(const std::string& text) {
        if (input_ >= 0 && !text.empty()) {
            const ssize_t n = write(input_, text.data(), text.size());
            (void)n;
        }
        close_input();
    }
    void kill_now() { kill(pid_, SIGKILL); }

private:
    void close_input() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }
    int input_ = -1;
};

using zuno::test::wait_for_text;

/// A working folder with a copy of tests/cases/`base` running `analysis`.
void prepare(const ScratchDir& dir, const std::string& base, int analysis) {
    dir.make_output_folders();
    zuno::test::prepare_case(dir.path(), base, {zuno::test::analysis_edit(base, analysis)});
}

TEST(CommandLine, ArgumentsNeverTouchTheFolderOfAFinishedRun) {
    ScratchDir dir(false), logs(false), empty(false);
    prepare(dir, "beam_taylor", 101);
    ASSERT_EQ(run_in(dir.path(), "", logs.path()), 0) << read_file(logs.path() / "err.txt");
    const auto finished = snapshot(dir.path());
    ASSERT_TRUE(finished.count("STATIC/POST_POINT.dat")) << "the run left its results";
    const std::string banner = read_file(logs.path() / "out.txt");

    struct Case {
        const char* args;
        int status;
        const char* out;     ///< beginning of standard output
        const char* err;     ///< beginning of standard error
    };
    const Case cases[] = {
        {"--help", 0, "Usage: zuno [--help | --version]\n", ""},
        {"-h", 0, "Usage: zuno [--help | --version]\n", ""},
        {"--version", 0, "zuno 1.0.0\n", ""},
        {"--bogus", 2, "", "zuno: unknown argument \"--bogus\"\n\nUsage: zuno"},
        {"input", 2, "", "zuno: unknown argument \"input\"\n\nUsage: zuno"},
        {"--help --version", 2, "", "zuno: unknown argument \"--help\" (or too many)\n\nUsage: zuno"},
    };
    for (const Case& c : cases) {
        for (const ScratchDir* folder : {&dir, &empty}) {
            EXPECT_EQ(run_in(folder->path(), c.args, logs.path()), c.status) << c.args;
            const std::string out = read_file(logs.path() / "out.txt");
            const std::string err = read_file(logs.path() / "err.txt");
            EXPECT_EQ(out.rfind(c.out, 0), 0u) << c.args << "\n" << out;
            EXPECT_EQ(err.rfind(c.err, 0), 0u) << c.args << "\n" << err;
            if (*c.out == 'U') {
                EXPECT_NE(out.find("docs/"), std::string::npos) << "the usage names the manual";
            }
        }
        EXPECT_EQ(snapshot(dir.path()), finished) << c.args << ": the finished run is left as it was";
        EXPECT_TRUE(fs::is_empty(empty.path())) << c.args << ": an empty folder stays empty";
    }
    // The version printed is the one of the banner.
    EXPECT_NE(banner.find("|    VERSION     1.0.0   - release"), std::string::npos);
}

TEST(Progress, A165RunShowsEverySpeedInItsLogWhileItRuns) {
    // The run reaches its post-processing and blocks there opening a result
    // file that is a pipe nobody reads yet: everything the console wrote
    // before must then be in the log, without the end of the run.
    ScratchDir dir(false), logs(false);
    prepare(dir, "rotor_cantilever", 165);
    ASSERT_EQ(mkfifo((dir.path() / "DYNAMIC" / "FREQUENCIES.dat").c_str(), 0644), 0);
    const fs::path log = logs.path() / "console.txt";
    BackgroundRun run(dir.path(), log);
    ASSERT_TRUE(run.started());
    run.answer(""); // no console input: the first reference frame is taken
    const bool reached = wait_for_text(log, "--> SPEED 56 OF 56:", run, 60);
    const std::string during = zuno::test::without_elapsed(read_file(log));
    const bool still_running = run.running();
    // Let the run go on: read the pipe to its end.
    const int fifo = open((dir.path() / "DYNAMIC" / "FREQUENCIES.dat").c_str(), O_RDONLY | O_NONBLOCK);
    if (fifo >= 0) {
        char buf[4096];
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (run.running() && std::chrono::steady_clock::now() < end) {
            if (read(fifo, buf, sizeof buf) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        close(fifo);
    }
    ASSERT_TRUE(reached) << during;
    EXPECT_TRUE(still_running);
    EXPECT_EQ(during.find("TIME REPORT"), std::string::npos) << during;
    // Every speed, in order, with its spin speed, right after its "OK".
    std::size_t at = 0;
    for (int k = 1; k <= 56; ++k) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "--> SOLUTION COMPUTATION:          OK\n     --> SPEED %2d OF 56:  SPIN SPEED (rad/s)%10.3f  "
                      "ELAPSED (s)*\n",
                      k, 10.0 * (k - 1));
        const std::size_t p = during.find(line, at);
        ASSERT_NE(p, std::string::npos) << "speed " << k << "\n" << during;
        at = p + 1;
    }
    EXPECT_EQ(run.wait(120), 0) << read_file(log);
    EXPECT_NE(read_file(log).find("TIME REPORT"), std::string::npos);
}

TEST(Warnings, ReachTheConsoleAndTheRunEndsWithTheirCount) {
    struct Case {
        const char* name;
        std::vector<Edit> edits;
        int count;
        const char* last;
    };
    const std::string two_loads = "3\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n"
                                  "F-POINT 2  9.0 9.0 9.0   0.0 0.0 -100.0\nF-POINT 3  8.0 8.0 8.0   0.0 0.0 -100.0\n";
    const std::vector<Case> cases = {
        {"none", {}, 0, " NO WARNINGS"},
        {"the only load misses every node",
         {{"BC.dat", "F-POINT 2  0.0 0.9 0.0", "F-POINT 2  9.0 9.0 9.0"}},
         1,
         " 1 WARNING IN REPORT/WARNING_file.dat"},
        {"two loads miss", {{"BC.dat", "", two_loads}}, 2, " 2 WARNINGS IN REPORT/WARNING_file.dat"},
    };
    for (const Case& c : cases) {
        CaseRun run("beam_taylor", c.edits);
        ASSERT_EQ(run.missing(), "") << c.name;
        const auto& r = run.result();
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.console;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(last_line(r.out), c.last) << c.name << "\n" << r.out;
        // The warning file's own lines (frames and blank records aside), each
        // also on the console after the line of the label it belongs to.
        std::vector<std::string> warnings;
        for (const std::string& l : zuno::test::read_lines(run.path() / "REPORT" / "WARNING_file.dat"))
            if (l != "  " && l.find(" OF WARNING FILE ") == std::string::npos) warnings.push_back(l);
        EXPECT_EQ(static_cast<int>(warnings.size()), c.count) << c.name;
        std::string expected = "--> BC APPLICATION:                OK\n";
        for (const std::string& w : warnings) expected += "WARNING: " + w + "\n";
        EXPECT_NE(r.out.find(expected), std::string::npos) << c.name << "\n" << r.out;
    }
}

TEST(RunLock, ASecondRunInTheFolderStopsNamingTheFirstAndTouchesNothing) {
    ScratchDir dir(false), logs(false);
    prepare(dir, "rotor_cantilever", 165);
    BackgroundRun first(dir.path(), logs.path() / "first.txt");
    ASSERT_TRUE(first.started());
    // The first run waits for its answer on the console.
    ASSERT_TRUE(wait_for_text(logs.path() / "first.txt", "2 --> INERTIAL REF. SYST:", first))
        << read_file(logs.path() / "first.txt");
    const auto before = snapshot(dir.path());
    const std::string holder = read_file(dir.path() / "zuno.lock");
    EXPECT_EQ(holder.rfind("ZUNO RUN OF PROCESS ", 0), 0u) << holder;

    EXPECT_EQ(run_in(dir.path(), "", logs.path()), 1);
    const std::string err = read_file(logs.path() / "err.txt");
    EXPECT_NE(err.find("  Error during action : LOCK\n  Object of the action: zuno.lock: ANOTHER RUN IS USING THIS "
                       "WORKING FOLDER (" +
                       holder.substr(0, holder.size() - 1) + "); THIS RUN STOPS AND LEAVES ITS FILES ALONE\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(read_file(logs.path() / "out.txt").find("ERROR"), std::string::npos);
    EXPECT_EQ(snapshot(dir.path()), before) << "the second run wrote nothing";

    first.answer("1\n");
    EXPECT_EQ(first.wait(120), 0) << read_file(logs.path() / "first.txt");
    EXPECT_NE(read_file(dir.path() / "REPORT" / "REPORT_file.dat").find("--------- END OF REPORT FILE"),
              std::string::npos);
    // The lock ends with the run, however it ends: after a normal end and
    // after a process killed while it waits.
    BackgroundRun killed(dir.path(), logs.path() / "killed.txt");
    ASSERT_TRUE(wait_for_text(logs.path() / "killed.txt", "2 --> INERTIAL REF. SYST:", killed));
    killed.kill_now();
    EXPECT_EQ(killed.wait(60), 128 + SIGKILL);
    EXPECT_EQ(run_in(dir.path(), "", logs.path()), 0) << read_file(logs.path() / "err.txt");
}

} // namespace
