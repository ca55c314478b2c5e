// The real program started as daemons, CI steps and batch systems start it:
// with standard descriptors closed, signalled while it stops or ends, and a
// folder whose lock file is unusable. Every run has a folder of its own and
// a bounded wait; a run that overstays is killed and the case fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <sstream>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "main/main.hpp"
#include "main/run_case.hpp"
#include "mod/mod_management.hpp"
#include "platform/run_lock.hpp"
#include "test_util.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::Edit;
using zuno::test::read_file;
using zuno::test::ScratchDir;
using zuno::test::wait_for_text;

/// A standard descriptor of a started run: the descriptor it is given, or
/// closed.
constexpr int kClosed = -1;

/// A run of the program started in `dir` with `in`, `out` and `err` as its
/// descriptors 0, 1 and 2 (kClosed: left closed), no core file.
class Started : public zuno::test::ChildProcess {
public:
    Started(const fs::path& dir, int in, int out, int err) {
        const std::string binary = ZUNO_BINARY;
        pid_ = ::fork();
        if (pid_ != 0) return;
        const int given[3] = {in, out, err};
        int high[3];
        for (int i = 0; i < 3; ++i) high[i] = given[i] >= 0 ? ::fcntl(given[i], F_DUPFD, 10) : -1;
        for (int i = 0; i < 3; ++i) ::close(i);
        for (int i = 0; i < 3; ++i)
            if (high[i] >= 0) {
                ::dup2(high[i], i);
                ::close(high[i]);
            }
        const struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
};

/// A descriptor opened on `path` with `flags` for a started run's standard
/// descriptor, closed with the object.
struct Fd {
    int fd;
    Fd(const fs::path& path, int flags) : fd(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

/// A pipe of one page (4096 bytes) whose write end a run gets as its console,
/// filled by the test up to `room` bytes short of full: the run's console
/// write that goes past it waits until the test drains the pipe.
class FullPipe {
public:
    explicit FullPipe(int room) {
        if (::pipe2(fds_, O_CLOEXEC) != 0) return;
        ::fcntl(fds_[1], F_SETPIPE_SZ, 4096);
        const int size = ::fcntl(fds_[1], F_GETPIPE_SZ);
        ok_ = size == 4096 && room >= 0 && room < size;
        const std::string fill(static_cast<std::size_t>(size - room), 'f');
        if (ok_ && !fill.empty()) ok_ = ::write(fds_[1], fill.data(), fill.size()) == static_cast<ssize_t>(fill.size());
    }
    ~FullPipe() {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    bool ok() const { return ok_; }
    int write_end() const { return fds_[1]; }
    /// Reads what the pipe holds until `run` ends (at most `limit_s` seconds);
    /// what the run wrote, the test's filling left out.
    std::string drain(Started& run, double limit_s) {
        ::close(fds_[1]);
        fds_[1] = -1;
        ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        std::string got;
        char buf[4096];
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
        while (std::chrono::steady_clock::now() < end) {
            const ssize_t n = ::read(fds_[0], buf, sizeof buf);
            if (n > 0) {
                got.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (!run.running()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::size_t first = got.find_first_not_of('f');
        return first == std::string::npos ? std::string() : got.substr(first);
    }

private:
    int fds_[2] = {-1, -1};
    bool ok_ = false;
};

/// A working folder with a copy of tests/cases/`base` running `analysis`.
void prepare(const ScratchDir& dir, const std::string& base, int analysis, std::vector<Edit> edits = {}) {
    dir.make_output_folders();
    edits.insert(edits.begin(), zuno::test::analysis_edit(base, analysis));
    ASSERT_EQ(zuno::test::prepare_case(dir.path(), base, edits), "");
}

/// The aeroelastic example (analysis 503, which pauses for Enter) in `dir`.
void prepare_aeroelastic(const ScratchDir& dir) {
    fs::copy(fs::path(ZUNO_TEST_DIR) / ".." / "examples" / "aeroelastic", dir.path(), fs::copy_options::recursive);
    dir.make_output_folders();
}

const std::string kErrorBegin = "  \n-------- BEGIN OF ERROR FILE --------\n  \n";
const std::string kErrorEnd = "  \n--------- END OF ERROR FILE ---------\n  \n";

// ---------------------------------------------------------------------------
// Closed standard descriptors
// ---------------------------------------------------------------------------

struct ClosedCase {
    const char* name;
    const char* base;  ///< tests/cases folder; "" the aeroelastic example (503)
    int analysis;
    bool all_closed;   ///< descriptors 0, 1 and 2 closed; else standard input only
    bool no_analysis;  ///< ANALYSIS.dat removed: a stop with its diagnosis
    int status;
    const char* said;  ///< console text (when the console is kept)
};
void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedDescriptors : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedDescriptors, ReadAsNoConsoleInputAndTakeNoFileOfTheRun) {
    const ClosedCase& c = GetParam();
    ScratchDir dir(false), logs(false);
    if (*c.base == '\0') {
        prepare_aeroelastic(dir);
    } else {
        prepare(dir, c.base, c.analysis);
    }
    if (c.no_analysis) fs::remove(dir.path() / "input" / "ANALYSIS.dat");
    const Fd out(logs.path() / "console.txt", O_WRONLY | O_CREAT | O_TRUNC);
    Started run(dir.path(), kClosed, c.all_closed ? kClosed : out.fd, c.all_closed ? kClosed : out.fd);
    // A run that reads its own signal pipe as the console waits for ever.
    const int status = run.wait(120);
    const std::string console = read_file(logs.path() / "console.txt");
    EXPECT_EQ(status, c.status) << console;
    if (!c.all_closed) {
        EXPECT_NE(console.find(c.said), std::string::npos) << console;
    }
    // The lock file holds the line that names the run, nothing else.
    const std::string lock = read_file(dir.path() / "zuno.lock");
    EXPECT_EQ(lock.rfind("ZUNO RUN OF PROCESS " + std::to_string(run.pid()) + ", STARTED AT ", 0), 0u) << lock;
    EXPECT_EQ(lock.find('\n'), lock.size() - 1) << lock;
    const std::string error = read_file(dir.path() / "REPORT" / "ERROR_file.dat");
    if (c.no_analysis) {
        EXPECT_NE(error.find("Object of the action: ANALYSIS.dat\n"), std::string::npos) << error;
    } else {
        EXPECT_EQ(error, kErrorBegin + kErrorEnd);
    }
}

INSTANTIATE_TEST_SUITE_P(
    StandardInput, ClosedDescriptors,
    ::testing::Values(
        ClosedCase{"Pause503", "", 503, false, false, 0, " NO CONSOLE INPUT: THE RUN CONTINUES WITHOUT WAITING\n"},
        ClosedCase{"Question107", "beam_taylor", 107, false, false, 0, " NO CONSOLE INPUT: ANSWER 1 TAKEN\n"},
        ClosedCase{"Question165", "rotor_cantilever", 165, false, false, 0, " NO CONSOLE INPUT: ANSWER 1 TAKEN\n"},
        ClosedCase{"AllClosedInputError", "beam_taylor", 101, true, true, 1, ""},
        ClosedCase{"AllClosedQuestion165", "rotor_cantilever", 165, true, false, 0, ""}),
    [](const ::testing::TestParamInfo<ClosedCase>& info) { return std::string(info.param.name); });

TEST(StandardInput, ClosedLeavesOneSigtermEnoughToEndTheRun) {
    // The 165 run takes its default answer and then waits opening a result
    // file that is a pipe nobody reads: one SIGTERM must end it.
    ScratchDir dir(false), logs(false);
    prepare(dir, "rotor_cantilever", 165);
    ASSERT_EQ(::mkfifo((dir.path() / "DYNAMIC" / "FREQUENCIES.dat").c_str(), 0644), 0);
    const Fd out(logs.path() / "console.txt", O_WRONLY | O_CREAT | O_TRUNC);
    Started run(dir.path(), kClosed, out.fd, out.fd);
    const bool waiting = wait_for_text(logs.path() / "console.txt", "--> SPEED 56 OF 56:", run);
    ASSERT_TRUE(waiting) << read_file(logs.path() / "console.txt");
    ::kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.wait(30), 128 + SIGTERM) << read_file(logs.path() / "console.txt");
    EXPECT_EQ(read_file(dir.path() / "REPORT" / "ERROR_file.dat"),
              kErrorBegin + " RUN INTERRUPTED BY SIGTERM BEFORE ITS END\n" + kErrorEnd);
}

// ---------------------------------------------------------------------------
// A signal once the run's record is complete
// ---------------------------------------------------------------------------

TEST(SignalAfterTheRecord, DuringTheTimeReportOnlyEndsTheProcess) {
    // A reference run gives the console up to the time report; a second run
    // then waits on a full console pipe in the middle of its time report,
    // after its report files are closed, and takes a SIGTERM there.
    ScratchDir ref(false), dir(false), logs(false);
    prepare(ref, "beam_taylor", 101);
    ASSERT_EQ(zuno::test::run_program(ref.path(), ">console.txt 2>&1"), 0);
    const std::string reference = read_file(ref.path() / "console.txt");
    const std::size_t report = reference.find("\n\n TIME REPORT:\n");
    ASSERT_NE(report, std::string::npos) << reference;
    prepare(dir, "beam_taylor", 101);
    FullPipe pipe(static_cast<int>(report) + 1 + 30); // the run waits at the rule under " TIME REPORT:"
    ASSERT_TRUE(pipe.ok()) << "a console of " << report << " bytes fills no one-page pipe";
    const Fd err(logs.path() / "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC);
    Started run(dir.path(), kClosed, pipe.write_end(), err.fd);
    ASSERT_TRUE(wait_for_text(dir.path() / "REPORT" / "ERROR_file.dat", "END OF ERROR FILE", run, 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(run.running()) << "the run did not wait on its console";
    ::kill(run.pid(), SIGTERM);
    const int before_drain = run.wait(5);
    const std::string console = pipe.drain(run, 30);
    EXPECT_EQ(before_drain, 128 + SIGTERM) << "the signal waited for the console\n" << console;
    EXPECT_EQ(run.wait(1), 128 + SIGTERM);
    EXPECT_EQ(read_file(dir.path() / "REPORT" / "ERROR_file.dat"), kErrorBegin + kErrorEnd);
    EXPECT_EQ(console.find("INTERRUPTED"), std::string::npos) << console;
    EXPECT_EQ(read_file(logs.path() / "stderr.txt"), "");
}

TEST(SignalAfterTheRecord, ToARunStoppedByTheLockLeavesTheHoldersFilesAlone) {
    // The first run holds the folder, waiting for its answer; the second
    // stops on the lock and waits on a full error pipe while it says so.
    ScratchDir dir(false), logs(false);
    prepare(dir, "rotor_cantilever", 165);
    int answer[2];
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    const Fd first_out(logs.path() / "first.txt", O_WRONLY | O_CREAT | O_TRUNC);
    Started first(dir.path(), answer[0], first_out.fd, first_out.fd);
    ::close(answer[0]);
    ASSERT_TRUE(wait_for_text(logs.path() / "first.txt", "2 --> INERTIAL REF. SYST:", first))
        << read_file(logs.path() / "first.txt");
    const std::string holders_error = read_file(dir.path() / "REPORT" / "ERROR_file.dat");

    FullPipe pipe(0);
    ASSERT_TRUE(pipe.ok());
    const Fd second_out(logs.path() / "second.txt", O_WRONLY | O_CREAT | O_TRUNC);
    Started second(dir.path(), kClosed, second_out.fd, pipe.write_end());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(second.pid(), SIGTERM);
    second.wait(2);
    const std::string said = pipe.drain(second, 30);
    EXPECT_EQ(second.wait(1), 128 + SIGTERM) << said;
    EXPECT_EQ(read_file(dir.path() / "REPORT" / "ERROR_file.dat"), holders_error);

    const ssize_t n = ::write(answer[1], "1\n", 2);
    EXPECT_EQ(n, 2);
    ::close(answer[1]);
    EXPECT_EQ(first.wait(120), 0) << read_file(logs.path() / "first.txt");
    EXPECT_EQ(read_file(dir.path() / "REPORT" / "ERROR_file.dat"), kErrorBegin + kErrorEnd);
}

// ---------------------------------------------------------------------------
// The lock file
// ---------------------------------------------------------------------------

namespace lock_test {

/// A file system that takes no flock: every lock call fails with `g_errno`.
int g_errno = 0;
int no_lock(int, int) {
    errno = g_errno;
    return -1;
}

} // namespace lock_test

TEST(LockFile, OnAFileSystemWithoutLocksTheRunGoesOnAndWarns) {
    for (int err : {ENOLCK, ENOSYS, EOPNOTSUPP, EINVAL}) {
        ScratchDir dir;
        dir.make_output_folders();
        zuno::test::write_file("PATH_input.dat", "input\n");
        fs::copy(fs::path(ZUNO_TEST_DIR) / "cases" / "beam_taylor", dir.path() / "input", fs::copy_options::recursive);
        MOD_MANAGEMENT::reset();
        std::istringstream no_input;
        zuno::console::redirect_input(&no_input);
        lock_test::g_errno = err;
        zuno::platform::set_lock_call(lock_test::no_lock);
        int status = -1;
        std::string console;
        {
            zuno::test::ConsoleCapture cap;
            status = zuno::ZUNO();
            console = cap.text();
        }
        zuno::platform::set_lock_call(nullptr);
        zuno::console::redirect_input(nullptr);
        const std::string warning = "zuno.lock: THE FILE SYSTEM OF THE WORKING FOLDER TAKES NO LOCK (" +
                                    std::string(std::strerror(err)) +
                                    "): THE RUN GOES ON WITHOUT IT, AND TWO RUNS IN THIS FOLDER ARE NOT KEPT APART";
        EXPECT_EQ(status, 0) << err << "\n" << console;
        EXPECT_NE(console.find("WARNING: " + warning + "\n"), std::string::npos) << console;
        EXPECT_NE(console.find(" 1 WARNING IN REPORT/WARNING_file.dat"), std::string::npos) << console;
        EXPECT_NE(read_file("REPORT/WARNING_file.dat").find("\n" + warning + "\n"), std::string::npos);
        // The file names the run all the same.
        EXPECT_EQ(read_file("zuno.lock").rfind("ZUNO RUN OF PROCESS ", 0), 0u);
    }
}

TEST(LockFile, UnusableStopsTheRunSayingWhoseTheReportFilesAre) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& user)> make;
        const char* said;
    };
    const Case cases[] = {
        {"a link to a user's file",
         [](const fs::path& dir, const fs::path& user) { fs::create_symlink(user, dir / "zuno.lock"); },
         "zuno.lock IS A SYMBOLIC LINK, WHICH THE RUN NEVER WRITES THROUGH (REMOVE THE LINK)"},
        {"a link to a missing file",
         [](const fs::path& dir, const fs::path& user) {
             fs::create_symlink(user.parent_path() / "missing" / "lock", dir / "zuno.lock");
         },
         "zuno.lock IS A SYMBOLIC LINK, WHICH THE RUN NEVER WRITES THROUGH (REMOVE THE LINK)"},
        {"a folder", [](const fs::path& dir, const fs::path&) { fs::create_directory(dir / "zuno.lock"); },
         "zuno.lock CANNOT BE OPENED (Is a directory)"},
    };
    for (const Case& c : cases) {
        ScratchDir dir(false), user(false), logs(false);
        prepare(dir, "beam_taylor", 101);
        zuno::test::write_file(user.path() / "results.txt", "the user's own results\n");
        zuno::test::write_file(dir.path() / "REPORT" / "ERROR_file.dat", "an earlier run's error file\n");
        c.make(dir.path(), user.path() / "results.txt");
        const int status = zuno::test::run_program(dir.path(), ">'" + (logs.path() / "out.txt").string() + "' 2>'" +
                                                                   (logs.path() / "err.txt").string() + "'");
        const std::string err = read_file(logs.path() / "err.txt");
        EXPECT_EQ(status, 1) << c.name;
        EXPECT_NE(err.find("  Error during action : LOCK\n  Object of the action: " + std::string(c.said) +
                           ": THIS RUN STOPS BEFORE WRITING ANY FILE; THE FILES IN REPORT ARE AN EARLIER RUN'S\n"),
                  std::string::npos)
            << c.name << "\n" << err;
        EXPECT_EQ(read_file(user.path() / "results.txt"), "the user's own results\n") << c.name;
        EXPECT_FALSE(fs::exists(user.path() / "missing")) << c.name;
        EXPECT_EQ(read_file(dir.path() / "REPORT" / "ERROR_file.dat"), "an earlier run's error file\n") << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "REPORT"), fs::directory_iterator()), 1) << c.name;
    }
}

} // namespace
