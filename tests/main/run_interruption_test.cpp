// The real program interrupted where its libraries work, and the process it
// is to the system: held (by a shim loaded into it) in the sparse ordering,
// the numerical factorisation or a solve, one thread and four, in core and
// out of core, a run ends by the signal it took, with its announcement and
// its diagnosis and no factor folder left; every thread blocks the
// interrupting signals from the start, and nothing else whatever mask the
// run was started with; a console pipe whose reader is gone ends the run by
// SIGPIPE with its diagnosis (where SIGPIPE is not ignored); a signal ignored
// at start stays ignored; a run keeps the name it was started under and gives the BLAS its
// thread count before it loads; under an address-space limit a run ends in
// its time, with exit 0 or a memory stop naming the limit; and out of core
// on a file system without flock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine_threads.hpp"
#include "main/run_case.hpp"
#include "support/interruption.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::read_file;
using zuno::test::ScratchDir;

/// How a run is started.
struct Launch {
    std::vector<std::string> env;  ///< NAME=value set for the run (the test's own environment besides)
    int in = -1;                   ///< descriptor for standard input; -1: /dev/null
    int out = -1;                  ///< descriptor for standard output and error; -1: console.txt of the folder
    std::optional<long long> as_bytes; ///< an address-space limit
    std::vector<int> ignored;      ///< signals the run is started ignoring
    bool every_signal_blocked = false; ///< the run is started with every signal blocked
};

/// A run of the program in its working folder, killed at the end of the
/// test if still running.
class LaunchedRun : public zuno::test::ChildProcess {
public:
    LaunchedRun(const fs::path& dir, const Launch& l) {
        // The tests' own thread and hold settings never reach the run
        // unless the case sets them.
        std::vector<std::string> env = zuno::test::child_environment(l.env, {"OMP_", "OPENBLAS_", "ZUNO_"});
        std::vector<char*> envp = zuno::test::environment_pointers(env);
        const std::string console = (dir / "console.txt").string();
        const std::string binary = ZUNO_BINARY;
        pid_ = ::fork();
        if (pid_ != 0) return;
        const int out = l.out >= 0 ? l.out : ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = l.in >= 0 ? l.in : ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
        const struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (l.as_bytes) {
            const struct rlimit as = {static_cast<rlim_t>(*l.as_bytes), static_cast<rlim_t>(*l.as_bytes)};
            ::setrlimit(RLIMIT_AS, &as);
        }
        for (int s : l.ignored) ::signal(s, SIG_IGN);
        if (l.every_signal_blocked) {
            sigset_t all;
            sigfillset(&all);
            ::sigprocmask(SIG_SETMASK, &all, nullptr);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execle(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr), envp.data());
        ::_exit(127);
    }
};

/// The environment that loads the test shim into a run (the sanitizer build
/// wants its own run time first otherwise).
std::vector<std::string> with_shim(std::vector<std::string> env) {
    env.push_back(std::string("LD_PRELOAD=") + ZUNO_HOLD_SHIM);
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    return env;
}

/// A working folder of the H8 block of n^3 elements under static analysis.
void prepare_block(const ScratchDir& dir, int n) {
    dir.make_output_folders();
    ASSERT_EQ(zuno::test::prepare_case(dir.path(), "solid_h8", {}), "");
    zuno::test::write_h8_block(dir.path() / "input", n);
}

/// The factor folders left under `tmp`.
std::vector<std::string> factor_folders(const fs::path& tmp) {
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(tmp, ec))
        if (e.path().filename().string().rfind("zuno_factors_", 0) == 0) left.push_back(e.path().string());
    return left;
}

// ---------------------------------------------------------------------------
// A signal where the libraries work
// ---------------------------------------------------------------------------

struct PointCase {
    const char* point; ///< ZUNO_HOLD of the shim
    int signal;
    int threads;
    bool out_of_core;
};
std::string case_name(const PointCase& c) {
    return std::string(c.point) + "_" + zuno::interruption::signal_name(c.signal).substr(3) + "_" +
           std::to_string(c.threads) + (c.threads == 1 ? "Thread_" : "Threads_") +
           (c.out_of_core ? "OutOfCore" : "InCore");
}
void PrintTo(const PointCase& c, std::ostream* os) { *os << case_name(c); }

class SignalAtAPoint : public ::testing::TestWithParam<PointCase> {};

TEST_P(SignalAtAPoint, EndsTheRunByItWithItsDiagnosisAndNoFactorFolder) {
    const PointCase& c = GetParam();
    ScratchDir dir(false);
    prepare_block(dir, 8);
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(tmp);
    std::vector<std::string> env = {"ZUNO_HOLD=" + std::string(c.point),
                                    "ZUNO_HOLD_MARK=" + (dir.path() / "held").string(),
                                    "OMP_NUM_THREADS=" + std::to_string(c.threads), "TMPDIR=" + tmp.string()};
    if (c.out_of_core) env.push_back("ZUNO_MEMORY_BUDGET=1");
    Launch l;
    l.env = with_shim(env);
    LaunchedRun run(dir.path(), l);
    ASSERT_TRUE(run.wait_for_file(dir.path() / "held", 60)) << read_file(dir.path() / "console.txt");
    ::kill(run.pid(), c.signal);
    const int raw = run.wait_raw(30);
    const std::string console = read_file(dir.path() / "console.txt");
    ASSERT_GE(raw, 0) << "the run did not end\n" << console;
    ASSERT_TRUE(WIFSIGNALED(raw)) << zuno::test::exit_status(raw) << "\n" << console;
    EXPECT_EQ(WTERMSIG(raw), c.signal) << console;
    const std::string said = " RUN INTERRUPTED BY " + zuno::interruption::signal_name(c.signal) + " BEFORE ITS END";
    EXPECT_NE(console.find(said), std::string::npos) << console;
    const std::string error = read_file(dir.path() / "REPORT" / "ERROR_file.dat");
    EXPECT_EQ(error.rfind("  \n-------- BEGIN OF ERROR FILE --------\n  \n" + said + "\n", 0), 0u) << error;
    EXPECT_EQ(factor_folders(tmp), std::vector<std::string>{});
    if (c.out_of_core && std::string(c.point) != "ordering") {
        EXPECT_NE(error.find(" ITS OUT-OF-CORE FACTOR FILES IN " + tmp.string() + "/zuno_factors_"), std::string::npos)
            << error;
    }
}

std::vector<PointCase> point_cases() {
    std::vector<PointCase> cases;
    for (const char* point : {"ordering", "factorisation", "solve"})
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            for (int threads : {1, 4})
                for (bool out_of_core : {false, true}) cases.push_back({point, sig, threads, out_of_core});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RunInterruption, SignalAtAPoint, ::testing::ValuesIn(point_cases()),
                         [](const ::testing::TestParamInfo<PointCase>& info) { return case_name(info.param); });

// ---------------------------------------------------------------------------
// The process as the system sees it
// ---------------------------------------------------------------------------

/// A field of /proc/<pid>/status (its text after the colon, blanks dropped).
std::string status_field(const fs::path& status, const std::string& key) {
    std::istringstream lines(read_file(status));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(key + ":", 0) == 0) {
            std::string v = line.substr(key.size() + 1);
            v.erase(0, v.find_first_not_of(" \t"));
            return v;
        }
    return {};
}

/// A working folder of the 165 rotor case, which waits for an answer on its console.
void prepare_question(const ScratchDir& dir) {
    dir.make_output_folders();
    ASSERT_EQ(zuno::test::prepare_case(dir.path(), "rotor_cantilever", {zuno::test::analysis_edit("rotor_cantilever", 165)}),
              "");
}

/// The console text the 165 case waits at.
const char* const kQuestion = "2 --> INERTIAL REF. SYST:";

bool wait_for_console(LaunchedRun& run, const fs::path& dir, const std::string& text) {
    return zuno::test::wait_for_text(dir / "console.txt", text, run, 60);
}

TEST(RunProcess, KeepsItsNameGivesTheBlasItsCountAndBlocksTheSignalsOnEveryThread) {
    struct Case {
        const char* threads; ///< OMP_NUM_THREADS; nullptr: unset
        int asked;
        int most_threads; ///< threads of the process at the question, at most
    };
    for (const Case& c : {Case{nullptr, 1, 3}, Case{"4", 4, 6}}) {
        SCOPED_TRACE(c.threads ? c.threads : "unset");
        ScratchDir dir(false);
        prepare_question(dir);
        int answer[2];
        ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
        Launch l;
        if (c.threads) l.env.push_back(std::string("OMP_NUM_THREADS=") + c.threads);
        l.in = answer[0];
        LaunchedRun run(dir.path(), l);
        ::close(answer[0]);
        ASSERT_TRUE(wait_for_console(run, dir.path(), kQuestion)) << read_file(dir.path() / "console.txt");
        const fs::path proc = "/proc/" + std::to_string(run.pid());
        EXPECT_EQ(read_file(proc / "comm"), "zuno\n");
        std::FILE* p = ::popen(("pgrep -x zuno | grep -qx " + std::to_string(run.pid())).c_str(), "r");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(::pclose(p), 0) << "pgrep -x zuno does not find the run";
        const std::string environ_text = read_file(proc / "environ");
        // The BLAS's pool holds the threads the run uses: one a core where
        // the machine gives fewer cores than threads asked.
        const std::string blas = std::to_string(zuno::test::machine_threads(c.asked));
        EXPECT_NE((std::string(1, '\0') + environ_text).find(std::string("\0OPENBLAS_NUM_THREADS=", 22) + blas + '\0'),
                  std::string::npos)
            << "OPENBLAS_NUM_THREADS=" << blas << " is not in the run's environment";
        const int threads = std::stoi(status_field(proc / "status", "Threads"));
        EXPECT_LE(threads, c.most_threads);
        // SIGHUP, SIGINT, SIGQUIT, SIGPIPE and SIGTERM: bits 0, 1, 2, 12 and 14.
        const unsigned long long five = (1ull << 0) | (1ull << 1) | (1ull << 2) | (1ull << 12) | (1ull << 14);
        // Every thread blocks them but the watcher, which waits for them in
        // sigtimedwait (the kernel lets them through while it waits) but for
        // its looks at the threads' pending signals every 0.2 s: some of a
        // few readings find it waiting.
        bool watcher_seen = false;
        for (int reading = 0; reading < 20 && !watcher_seen; ++reading) {
            if (reading > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
            int tasks = 0, open_to_them = 0;
            for (const auto& t : fs::directory_iterator(proc / "task")) {
                ++tasks;
                const unsigned long long blocked =
                    std::stoull(status_field(t.path() / "status", "SigBlk"), nullptr, 16);
                if ((blocked & five) != five) ++open_to_them;
                EXPECT_TRUE((blocked & five) == five || (blocked & five) == 0) << t.path();
            }
            EXPECT_EQ(tasks, threads);
            EXPECT_LE(open_to_them, 1);
            watcher_seen = open_to_them == 1;
        }
        EXPECT_TRUE(watcher_seen) << "no reading found the watcher waiting for the signals";
        EXPECT_EQ(::write(answer[1], "1\n", 2), 2);
        ::close(answer[1]);
        const int raw = run.wait_raw(120);
        EXPECT_EQ(zuno::test::exit_status(raw), 0) << read_file(dir.path() / "console.txt");
    }
}

TEST(RunProcess, ASignalIgnoredAtStartStaysIgnored) {
    ScratchDir dir(false);
    prepare_question(dir);
    int answer[2];
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    Launch l;
    l.in = answer[0];
    l.ignored = {SIGTERM, SIGHUP};
    LaunchedRun run(dir.path(), l);
    ::close(answer[0]);
    ASSERT_TRUE(wait_for_console(run, dir.path(), kQuestion)) << read_file(dir.path() / "console.txt");
    ::kill(run.pid(), SIGTERM);
    ::kill(run.pid(), SIGHUP);
    EXPECT_LT(run.wait_raw(0.5), 0) << "an ignored signal ended the run";
    ::kill(run.pid(), SIGINT);
    const int raw = run.wait_raw(30);
    ::close(answer[1]);
    ASSERT_GE(raw, 0);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGINT) << zuno::test::exit_status(raw);
    EXPECT_NE(read_file(dir.path() / "REPORT" / "ERROR_file.dat").find(" RUN INTERRUPTED BY SIGINT BEFORE ITS END\n"),
              std::string::npos);
}

// The thread sanitizer's runtime keeps a thread of its own in the run, which
// blocks every signal it can: not one of the run's threads.
#if defined(__SANITIZE_THREAD__)
constexpr int kRuntimeThreads = 1;
#else
constexpr int kRuntimeThreads = 0;
#endif

TEST(RunProcess, StartedWithEverySignalBlockedSetsItsOwnMaskAndEndsByTheSignalItIsSent) {
    // A launcher's mask (a scheduler's, a Python thread's) is not the run's:
    // every thread blocks the five and nothing else, the watcher (while it
    // waits) the ignored ones alone; a signal to the process or to its main
    // thread ends the run with its diagnosis; one ignored at start stays so.
    struct Case {
        const char* name;
        std::vector<int> ignored;
        std::vector<int> ignored_sent; ///< sent first: the run goes on
        int signal;
        bool to_main_thread; ///< else to the process
    };
    const Case cases[] = {
        {"SIGTERM to the process", {}, {}, SIGTERM, false},
        {"SIGQUIT to the main thread", {}, {}, SIGQUIT, true},
        {"SIGHUP and SIGPIPE ignored, SIGINT to the main thread", {SIGHUP, SIGPIPE}, {SIGHUP, SIGPIPE}, SIGINT, true},
    };
    auto bit = [](int s) { return 1ull << (s - 1); };
    const unsigned long long five = bit(SIGINT) | bit(SIGTERM) | bit(SIGHUP) | bit(SIGQUIT) | bit(SIGPIPE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir(false);
        prepare_question(dir);
        int answer[2];
        ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
        Launch l;
        l.in = answer[0];
        l.ignored = c.ignored;
        l.every_signal_blocked = true;
        LaunchedRun run(dir.path(), l);
        ::close(answer[0]);
        ASSERT_TRUE(wait_for_console(run, dir.path(), kQuestion)) << read_file(dir.path() / "console.txt");
        unsigned long long ignored = 0;
        for (int s : c.ignored) ignored |= bit(s);
        const fs::path proc = "/proc/" + std::to_string(run.pid());
        // A thread that starts another blocks every signal for an instant
        // (and the new one starts so): some of a few readings find none
        // doing that.
        bool settled = false;
        std::ostringstream unsettled;
        for (int reading = 0; reading < 20 && !settled; ++reading) {
            if (reading > 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
            settled = true;
            unsettled.str("");
            int runtime_threads = kRuntimeThreads;
            for (const auto& t : fs::directory_iterator(proc / "task")) {
                const std::string field = status_field(t.path() / "status", "SigBlk");
                if (field.empty()) continue; // the thread has ended
                const unsigned long long blocked = std::stoull(field, nullptr, 16);
                if (blocked == five || blocked == ignored) continue;
                if ((blocked & five) == five && runtime_threads > 0) {
                    --runtime_threads;
                    continue;
                }
                settled = false;
                unsettled << t.path().string() << " blocks " << std::hex << blocked << std::dec << "\n";
            }
        }
        EXPECT_TRUE(settled) << unsettled.str();
        for (int s : c.ignored_sent) ::kill(run.pid(), s);
        if (!c.ignored_sent.empty()) {
            EXPECT_LT(run.wait_raw(0.5), 0) << "an ignored signal ended the run";
        }
        const long sent = c.to_main_thread ? ::syscall(SYS_tgkill, run.pid(), run.pid(), c.signal)
                                           : ::kill(run.pid(), c.signal);
        ASSERT_EQ(sent, 0);
        const int raw = run.wait_raw(30);
        ::close(answer[1]);
        ASSERT_GE(raw, 0) << "the signal was lost";
        EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == c.signal) << zuno::test::exit_status(raw);
        const std::string said = " RUN INTERRUPTED BY " + zuno::interruption::signal_name(c.signal) + " BEFORE ITS END\n";
        EXPECT_NE(read_file(dir.path() / "REPORT" / "ERROR_file.dat").find(said), std::string::npos);
        EXPECT_NE(read_file(dir.path() / "console.txt").find(said), std::string::npos);
    }
}

TEST(RunProcess, AConsolePipeWhoseReaderIsGoneEndsTheRunBySigpipeWithItsDiagnosisUnlessItIsIgnored) {
    // Started ignoring SIGPIPE (as Python's os.execv starts a program), the
    // run loses its console lines and goes on to its normal end.
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "SIGPIPE ignored at start" : "SIGPIPE at its default action");
        ScratchDir dir(false);
        prepare_question(dir);
        int answer[2], console[2];
        ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(console, O_CLOEXEC), 0);
        Launch l;
        l.in = answer[0];
        l.out = console[1];
        if (ignored) l.ignored = {SIGPIPE};
        LaunchedRun run(dir.path(), l);
        ::close(answer[0]);
        ::close(console[1]);
        // Read until the question, then go away.
        std::string said;
        char buf[4096];
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (said.find(kQuestion) == std::string::npos && std::chrono::steady_clock::now() < end) {
            const ssize_t n = ::read(console[0], buf, sizeof buf);
            if (n <= 0) break;
            said.append(buf, static_cast<std::size_t>(n));
        }
        ::close(console[0]);
        ASSERT_NE(said.find(kQuestion), std::string::npos) << said;
        EXPECT_EQ(::write(answer[1], "1\n", 2), 2);
        ::close(answer[1]);
        const int raw = run.wait_raw(60);
        ASSERT_GE(raw, 0) << "the run did not end";
        const std::string error_file = read_file(dir.path() / "REPORT" / "ERROR_file.dat");
        if (ignored) {
            EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << zuno::test::exit_status(raw);
            EXPECT_EQ(error_file.find("RUN INTERRUPTED"), std::string::npos) << error_file;
            EXPECT_NE(read_file(dir.path() / "REPORT" / "REPORT_file.dat").find("END OF REPORT FILE"),
                      std::string::npos);
        } else {
            EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGPIPE) << zuno::test::exit_status(raw);
            EXPECT_EQ(error_file, "  \n-------- BEGIN OF ERROR FILE --------\n  \n RUN INTERRUPTED BY SIGPIPE BEFORE ITS END\n"
                                  "  \n--------- END OF ERROR FILE ---------\n  \n");
        }
    }
}

// ---------------------------------------------------------------------------
// Address-space limits
// ---------------------------------------------------------------------------

TEST(RunProcess, UnderAnAddressSpaceLimitEndsInItsTimeWithItsResultsOrAMemoryStop) {
#if defined(ZUNO_TEST_SHADOW_MEMORY)
    GTEST_SKIP() << "the sanitizer's shadow memory takes more than any address-space limit leaves";
#else
    for (long long mib : {300LL, 600LL})
        for (const char* threads : {"1", "4"}) {
            SCOPED_TRACE(std::to_string(mib) + " MiB, " + threads + " threads");
            ScratchDir dir(false);
            prepare_block(dir, 8);
            Launch l;
            l.env = {std::string("OMP_NUM_THREADS=") + threads};
            l.as_bytes = mib << 20;
            LaunchedRun run(dir.path(), l);
            const int raw = run.wait_raw(30);
            const std::string console = read_file(dir.path() / "console.txt");
            ASSERT_GE(raw, 0) << "the run hangs\n" << console;
            const int status = zuno::test::exit_status(raw);
            if (status == 0) continue;
            EXPECT_EQ(status, 1) << console;
            // The program's own check, or the solver's failure for memory.
            EXPECT_TRUE(console.find("NOT ENOUGH MEMORY") != std::string::npos ||
                        console.find("(ERROR -2: not enough memory): ") != std::string::npos)
                << console;
            EXPECT_NE(console.find("THE ADDRESS-SPACE LIMIT (ulimit -v) LEAVES"), std::string::npos) << console;
        }
#endif
}

// ---------------------------------------------------------------------------
// Out of core on a file system without flock
// ---------------------------------------------------------------------------

TEST(RunProcess, OutOfCoreOnATemporaryFolderWithoutFlockGoesOnWithOneWarning) {
    ScratchDir dir(false);
    prepare_block(dir, 12);
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(tmp);
    Launch l;
    l.env = with_shim({"ZUNO_FLOCK_ERRNO=" + std::to_string(ENOSYS), "ZUNO_MEMORY_BUDGET=1", "TMPDIR=" + tmp.string()});
    LaunchedRun run(dir.path(), l);
    const int raw = run.wait_raw(120);
    const std::string console = read_file(dir.path() / "console.txt");
    EXPECT_EQ(zuno::test::exit_status(raw), 0) << console;
    const std::string warning = "THE TEMPORARY FOLDER " + tmp.string() + " (TMPDIR) TAKES NO LOCK (" +
                                std::strerror(ENOSYS) + "): THE RUN USES ITS FACTOR FOLDER " + tmp.string() +
                                "/zuno_factors_";
    const std::size_t at = console.find("WARNING: " + warning);
    EXPECT_NE(at, std::string::npos) << console;
    EXPECT_EQ(console.find("WARNING: " + warning, at + 1), std::string::npos) << console;
    EXPECT_NE(console.find(" WITHOUT ITS LOCK, AND THE START-OF-RUN CLEAN-UP OF OTHER RUNS CANNOT TELL THAT IT IS LIVE\n"),
              std::string::npos)
        << console;
    EXPECT_NE(read_file(dir.path() / "REPORT" / "WARNING_file.dat").find(warning), std::string::npos);
    EXPECT_EQ(factor_folders(tmp), std::vector<std::string>{});
}

} // namespace
