// The out-of-core factor files, run through the real program with a memory
// budget that sends every factorisation out of core: a temporary folder that
// cannot take them stops the run naming the folder and the cause, a long
// folder name is used whole, and a run interrupted by a signal (one, or
// several back to back) during the factorisation leaves no factor file
// behind and says so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "main/run_case.hpp"
#include "support/interruption.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::Edit;
using zuno::test::read_file;
using zuno::test::ScratchDir;

/// Every factorisation of a stiffness goes out of core under this budget.
const std::string kOutOfCore = "ZUNO_MEMORY_BUDGET=1";

/// What a run of the program left behind, with its temporary folder.
struct Outcome {
    int status = -1; ///< exit status; 128 + n for a signal n
    std::string console;
    std::string error;    ///< REPORT/ERROR_file.dat
    std::string leftover; ///< what the temporary folder held after the run
};

/// Runs the program in `dir` with `env` (NAME=value words) and TMPDIR = `tmp`
/// from a script that lists the temporary folder's content into
/// leftover.txt after the run. With `mount` (tmpfs options) the script runs
/// in a mount namespace of its own (`ns`) with a tmpfs of those options
/// mounted on the temporary folder.
Outcome run(const fs::path& dir, const fs::path& tmp, const std::string& env, const std::string& ns = {},
            const std::string& mount = {}) {
    const std::string folder = "'" + tmp.string() + "'";
    std::string script;
    if (!mount.empty()) script += "mount -t tmpfs -o " + mount + " tmpfs " + folder + " || exit 99\n";
    script += "env " + env + " TMPDIR=" + folder + " timeout -s KILL 120 '" + ZUNO_BINARY +
              "' </dev/null >console.txt 2>&1\nrc=$?\nls -A " + folder + " >leftover.txt\nexit $rc\n";
    zuno::test::write_file(dir / "run.sh", script);
    const std::string cmd = "cd '" + dir.string() + "' && " + (mount.empty() ? std::string() : ns + " ") + "sh run.sh";
    const int raw = std::system(cmd.c_str());
    Outcome o;
    o.status = zuno::test::exit_status(raw);
    o.console = read_file(dir / "console.txt");
    o.error = read_file(dir / "REPORT" / "ERROR_file.dat");
    o.leftover = read_file(dir / "leftover.txt");
    return o;
}

/// How this process may mount a file system of its own (a mount namespace
/// for the run's script): as root, or through a user namespace; "" when not.
std::string mount_namespace() {
    if (::geteuid() == 0 && std::system("unshare -m true >/dev/null 2>&1") == 0) return "unshare -m";
    if (std::system("unshare -rm true >/dev/null 2>&1") == 0) return "unshare -rm";
    return {};
}

struct FolderCase {
    const char* name;
    const char* env;       ///< variables besides TMPDIR
    const char* mount;     ///< tmpfs options for the temporary folder; nullptr: none
    bool folder_exists;    ///< the temporary folder is made before the run
    const char* diagnosis; ///< text both the console and the error file hold
    int most_free_kib = -1; ///< the free space the diagnosis names: at most this, and the need; -1: none named
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class TemporaryFolderStops : public ::testing::TestWithParam<FolderCase> {};

TEST_P(TemporaryFolderStops, NamingTheFolderAndTheCause) {
    const FolderCase& c = GetParam();
    ScratchDir dir(false);
    dir.make_output_folders();
    ASSERT_EQ(zuno::test::prepare_case(dir.path(), "solid_h8", {}), "");
    const fs::path tmp = dir.path() / "scratch_tmp";
    if (c.folder_exists) fs::create_directory(tmp);
    std::string ns;
    if (c.mount != nullptr) {
        ns = mount_namespace();
        if (ns.empty()) GTEST_SKIP() << "no mount namespace for a temporary folder of its own";
    }
    const Outcome o = run(dir.path(), tmp, c.env, ns, c.mount != nullptr ? c.mount : "");
    EXPECT_EQ(o.status, 1) << o.console;
    EXPECT_NE(o.console.find(c.diagnosis), std::string::npos) << o.console;
    EXPECT_NE(o.error.find(c.diagnosis), std::string::npos) << o.error;
    EXPECT_NE(o.error.find("--------- END OF ERROR FILE ---------"), std::string::npos) << o.error;
    EXPECT_EQ(o.leftover, "") << "left in the temporary folder";
    if (c.most_free_kib >= 0) {
        // What the folder has while the run holds it: the run's own folder
        // (and a sanitizer's files) take from the mount's size.
        std::smatch m;
        const std::regex said("IT HAS ([0-9]+) KiB FREE, THE FACTOR FILES NEED ([0-9]+) KiB");
        ASSERT_TRUE(std::regex_search(o.console, m, said)) << o.console;
        EXPECT_LE(std::stoi(m[1]), c.most_free_kib) << o.console;
        EXPECT_LE(std::stoi(m[1]), std::stoi(m[2])) << o.console; // each rounded to KiB
    }
}

INSTANTIATE_TEST_SUITE_P(
    FactorFiles, TemporaryFolderStops,
    ::testing::Values(
        FolderCase{"Missing", "ZUNO_MEMORY_BUDGET=1", nullptr, false,
                   "/scratch_tmp (TMPDIR) CANNOT TAKE THE OUT-OF-CORE FACTOR FILES: IT DOES NOT EXIST; IN CORE THE "
                   "RUN NEEDS"},
        FolderCase{"ReadOnly", "ZUNO_MEMORY_BUDGET=1", "ro", true,
                   "(TMPDIR) CANNOT TAKE THE OUT-OF-CORE FACTOR FILES: IT IS NOT WRITABLE (Read-only file system); "
                   "IN CORE THE RUN NEEDS"},
        FolderCase{"Full", "ZUNO_MEMORY_BUDGET=1", "size=4k", true,
                   "(TMPDIR) CANNOT TAKE THE OUT-OF-CORE FACTOR FILES: IT HAS ", 4},
        FolderCase{"BudgetNotASize", "ZUNO_MEMORY_BUDGET=lots", nullptr, true,
                   "ZUNO_MEMORY_BUDGET = \"lots\" IS NOT A MEMORY SIZE"},
        FolderCase{"BudgetBeyondA64BitByteCount", "ZUNO_MEMORY_BUDGET=999999999999999999999", nullptr, true,
                   "ZUNO_MEMORY_BUDGET = \"999999999999999999999\" IS MORE THAN A 64-BIT BYTE COUNT HOLDS: GIVE AT "
                   "MOST 8796093022207 MiB"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST(FactorFiles, GoToTheWholeOfALongTemporaryFolderAndLeaveNothing) {
    // 300 characters below the scratch folder: more than the library keeps.
    ScratchDir dir(false);
    dir.make_output_folders();
    ASSERT_EQ(zuno::test::prepare_case(dir.path(), "solid_h8", {}), "");
    fs::path tmp = dir.path();
    for (char c : {'a', 'b', 'c'}) tmp /= std::string(100, c);
    fs::create_directories(tmp);
    const Outcome o = run(dir.path(), tmp, kOutOfCore);
    ASSERT_EQ(o.status, 0) << o.console;
    // The progress label keeps its result; the path has a line of its own.
    EXPECT_NE(o.console.find("\n--> SOLUTION COMPUTATION:          OK\n SPARSE FACTORISATION OUT OF CORE, FACTOR "
                             "FILES IN " + tmp.string() + "/zuno_factors_"),
              std::string::npos)
        << o.console;
    EXPECT_NE(o.console.find("MORE THAN ITS LIMIT OF 1 MiB (ZUNO_MEMORY_BUDGET)\n"), std::string::npos) << o.console;
    EXPECT_EQ(o.leftover, "");
    // The tip deflection is that of the in-core factorisation.
    ScratchDir in_core(false);
    in_core.make_output_folders();
    ASSERT_EQ(zuno::test::prepare_case(in_core.path(), "solid_h8", {}), "");
    const Outcome reference = run(in_core.path(), tmp, "ZUNO_MEMORY_BUDGET=64G");
    ASSERT_EQ(reference.status, 0) << reference.console;
    EXPECT_NE(reference.console.find(" SPARSE FACTORISATION IN CORE: "), std::string::npos) << reference.console;
    const auto out = zuno::test::read_lines(dir.path() / "STATIC" / "POST_POINT.dat");
    const auto ref = zuno::test::read_lines(in_core.path() / "STATIC" / "POST_POINT.dat");
    ASSERT_EQ(out.size(), ref.size());
    ASSERT_GE(out.size(), 2u);
    std::istringstream a(out[1]), b(ref[1]);
    double x = 0, y = 0;
    int compared = 0;
    while (a >> x && b >> y) {
        EXPECT_NEAR(x, y, 1e-10 * (std::abs(y) + 1e-30)) << "column " << compared;
        ++compared;
    }
    EXPECT_GE(compared, 13);
}

TEST(FactorFiles, ModesOutOfCoreNameTheirPathInTheSolverInformationFile) {
    ScratchDir dir(false);
    dir.make_output_folders();
    ASSERT_EQ(zuno::test::prepare_case(dir.path(), "solid_h8", {{"ANALYSIS.dat", "101\n", "103\n"},
                                                                {"ANALYSIS.dat", "MODES\n10\n", "MODES\n3\n"}}),
              "");
    const fs::path tmp = dir.path() / "scratch_tmp";
    fs::create_directory(tmp);
    const Outcome o = run(dir.path(), tmp, kOutOfCore);
    ASSERT_EQ(o.status, 0) << o.console;
    const std::string info = read_file(dir.path() / "WORK" / "ARPACK_SOLVER_INFO.dat");
    EXPECT_NE(info.find("\n  Sparse solver peak memory (MB) "), std::string::npos) << info;
    EXPECT_NE(info.find("\n  Sparse factorisation path: SPARSE FACTORISATION OUT OF CORE, FACTOR FILES IN " +
                        tmp.string() + "/zuno_factors_"),
              std::string::npos)
        << info;
    EXPECT_EQ(o.leftover, "");
}

// ---------------------------------------------------------------------------
// Interruption during the out-of-core factorisation
// ---------------------------------------------------------------------------

/// Starts the program in `dir` with TMPDIR = `tmp` and the out-of-core budget.
pid_t start(const fs::path& dir, const fs::path& tmp) {
    // Everything the child needs is made before the fork.
    std::vector<std::string> env = zuno::test::child_environment({"TMPDIR=" + tmp.string(), kOutOfCore, "OMP_NUM_THREADS=1"});
    std::vector<char*> envp = zuno::test::environment_pointers(env);
    const std::string console = (dir / "console.txt").string();
    const std::string binary = ZUNO_BINARY;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
        const struct rlimit no_core = {0, 0}; // SIGQUIT's default action leaves no core file
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execle(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr), envp.data());
        ::_exit(127);
    }
    return pid;
}

/// True once a factor file of the library stands in a factor folder under `tmp`.
bool factor_file_written(const fs::path& tmp) {
    std::error_code ec;
    for (const auto& run : fs::directory_iterator(tmp, ec))
        for (const auto& f : fs::directory_iterator(run.path(), ec))
            if (f.path().filename().string().rfind("zuno_factor_", 0) == 0) return true;
    return false;
}

/// A run interrupted during its out-of-core factorisation.
struct SignalCase {
    const char* name;
    int signal;      ///< the signal that interrupts the run
    int then;        ///< a signal sent right after it (0: none)
    int flood;       ///< a signal sent after those every millisecond until the run ends (0: none)
    bool console;    ///< the diagnosis reaches the console (not after SIGPIPE)
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class Interrupted : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Interrupted, DuringTheOutOfCoreFactorisationLeavesNoFactorFile) {
    const SignalCase& c = GetParam();
    const int sig = c.signal;
    ScratchDir dir(false);
    dir.make_output_folders();
    // Free vibration: the factor files stand from the factorisation through
    // every solve of the eigen iteration.
    ASSERT_EQ(zuno::test::prepare_case(dir.path(), "solid_h8", {{"ANALYSIS.dat", "101\n", "103\n"}}), "");
    zuno::test::write_h8_block(dir.path() / "input", 16);
    const fs::path tmp = dir.path() / "scratch_tmp";
    fs::create_directory(tmp);
    const pid_t pid = start(dir.path(), tmp);
    ASSERT_GT(pid, 0);
    int status = 0;
    bool sent = false, ended = false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < limit) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        if (!sent && factor_file_written(tmp)) {
            // Back to back, as GNU timeout sends them to the run and its group.
            ::kill(pid, sig);
            if (c.then != 0) ::kill(pid, c.then);
            sent = true;
        } else if (sent && c.flood != 0) {
            ::kill(pid, c.flood); // as a batch system that insists does
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(sent && c.flood == 0 ? 20 : 1));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    const std::string console = read_file(dir.path() / "console.txt");
    ASSERT_TRUE(sent) << "the run ended before its factor files were written\n" << console;
    ASSERT_TRUE(ended) << "the interrupted run did not end\n" << console;
    // The run ends by the signal it took first (of two pending at once the
    // system chooses), after saying so on the console and in the error
    // file, whatever followed it.
    const int taken = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    EXPECT_TRUE(taken == sig || (c.then != 0 && taken == c.then) || (c.flood != 0 && taken == c.flood)) << status << "\n" << console;
    EXPECT_FALSE(WIFSIGNALED(status) && WCOREDUMP(status));
    const std::string said = " RUN INTERRUPTED BY " + zuno::interruption::signal_name(taken) +
                             " BEFORE ITS END\n ITS OUT-OF-CORE FACTOR FILES IN " + tmp.string() + "/zuno_factors_";
    EXPECT_EQ(console.find(said) != std::string::npos, c.console) << console;
    if (!c.console) {
        EXPECT_EQ(console.find("INTERRUPTED"), std::string::npos) << console;
    }
    const std::string error = read_file(dir.path() / "REPORT" / "ERROR_file.dat");
    EXPECT_EQ(error.rfind("  \n-------- BEGIN OF ERROR FILE --------\n  \n" + said, 0), 0u) << error;
    EXPECT_NE(error.find(" WERE REMOVED\n  \n--------- END OF ERROR FILE ---------\n  \n"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir.path() / "REPORT" / "ERROR_file.dat.part"));
    // What the run did up to the signal is on file, in whole lines.
    const std::string report = read_file(dir.path() / "REPORT" / "REPORT_file.dat");
    EXPECT_NE(report.find(" RUN START AT : "), std::string::npos) << report;
    EXPECT_NE(report.find("-->routine:"), std::string::npos) << report;
    EXPECT_EQ(report.back(), '\n') << report;
    EXPECT_TRUE(fs::is_empty(tmp)) << "factor files left behind";
}

INSTANTIATE_TEST_SUITE_P(FactorFiles, Interrupted,
                         ::testing::Values(SignalCase{"BySigint", SIGINT, 0, 0, true},
                                           SignalCase{"BySigterm", SIGTERM, 0, 0, true},
                                           SignalCase{"BySigtermTwiceBackToBack", SIGTERM, SIGTERM, 0, true},
                                           SignalCase{"BySigintThenSigterm", SIGINT, SIGTERM, 0, true},
                                           SignalCase{"BySigtermFlood", SIGTERM, SIGTERM, SIGTERM, true},
                                           SignalCase{"BySigintThenSigtermFlood", SIGINT, 0, SIGTERM, true},
                                           SignalCase{"BySighup", SIGHUP, 0, 0, true},
                                           SignalCase{"BySigquit", SIGQUIT, 0, 0, true},
                                           SignalCase{"BySigpipe", SIGPIPE, 0, 0, false}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

TEST(FactorFiles, FoldersOfRunsThatNoLongerExistGoAtTheNextStart) {
    ScratchDir dir(false);
    dir.make_output_folders();
    ASSERT_EQ(zuno::test::prepare_case(dir.path(), "solid_h8", {}), "");
    const fs::path tmp = dir.path() / "scratch_tmp";
    // A run killed outright left its folder, factor file and free lock.
    fs::create_directories(tmp / "zuno_factors_killed");
    fs::permissions(tmp / "zuno_factors_killed", fs::perms::owner_all); // as mkdtemp makes it
    zuno::test::write_file(tmp / "zuno_factors_killed" / "owner.lock", "");
    zuno::test::write_file(tmp / "zuno_factors_killed" / "zuno_factor__mumps_0_AbCdEf", std::string(4096, 'f'));
    zuno::test::write_file(tmp / "unrelated.txt", "kept");
    // A run that needs no factor files at all (in core) still clears them.
    const Outcome o = run(dir.path(), tmp, "");
    ASSERT_EQ(o.status, 0) << o.console;
    EXPECT_EQ(o.leftover, "unrelated.txt\n");
    // A small factor on a free machine takes no console line.
    EXPECT_EQ(o.console.find("SPARSE FACTORISATION"), std::string::npos) << o.console;
}

} // namespace
