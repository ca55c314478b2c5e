// The real program under the limits a cluster, a container or a batch
// system sets, and as an upgrade finds it: an address-space limit that
// refuses its memory anywhere in the run, a task limit that refuses its
// threads (a pids control group, the user's process limit), signals sent to
// one of its threads, and the binary replaced while the run starts. Each run
// ends with exit 0 or its diagnosis on standard error and in
// REPORT/ERROR_file.dat: never an abort, a hang or another file run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "machine_threads.hpp"
#include "main/interrupted_stop.hpp"
#include "main/main.hpp"
#include "main/run_case.hpp"
#include "mod/mod_management.hpp"
#include "platform/factor_folder.hpp"
#include "platform/factor_placement.hpp"
#include "scoped_env.hpp"
#include "support/interruption.hpp"
#include "support/system_files.hpp"
#include "test_util.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::read_file;
using zuno::test::ScratchDir;

/// How a run is started.
struct Start {
    std::vector<std::string> env; ///< NAME=value for the run (the test's own besides, but its OMP_, OPENBLAS_, ZUNO_)
    std::string program = ZUNO_BINARY; ///< the file executed
    std::string argv0;                 ///< argv[0]; empty: `program`
    int in = -1;                       ///< standard input; -1: /dev/null
    long long as_bytes = 0;            ///< an address-space limit (0: none)
    std::string group;                 ///< a control group folder the run joins before it starts
    uid_t uid = 0;                     ///< a user the run starts as (0: the test's own)
    long nproc = -1;                   ///< the process limit of that user (-1: none)
    bool traced = false;               ///< stopped at its start until the test lets it go (release)
};

/// A run of the program in its working folder: standard output in
/// console.txt, standard error in stderr.txt; killed at the end of the test
/// if still running.
class LimitedRun : public zuno::test::ChildProcess {
public:
    LimitedRun(const fs::path& dir, const Start& s) : dir_(dir) {
        std::vector<std::string> env = zuno::test::child_environment(s.env, {"OMP_", "OPENBLAS_", "ZUNO_"});
        std::vector<char*> envp = zuno::test::environment_pointers(env);
        const std::string out = (dir / "console.txt").string(), err = (dir / "stderr.txt").string();
        const std::string procs = s.group.empty() ? std::string() : s.group + "/cgroup.procs";
        const std::string argv0 = s.argv0.empty() ? s.program : s.argv0;
        char* const argv[] = {const_cast<char*>(argv0.c_str()), nullptr};
        pid_ = ::fork();
        if (pid_ != 0) return;
        // Plain system calls from here to the program's start.
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int i = s.in >= 0 ? s.in : ::open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || i < 0 || ::chdir(dir.c_str()) != 0) ::_exit(125);
        if (s.uid != 0 && (::fchown(o, s.uid, s.uid) != 0 || ::fchown(e, s.uid, s.uid) != 0)) ::_exit(125);
        ::dup2(i, 0);
        ::dup2(o, 1);
        ::dup2(e, 2);
        const struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (s.as_bytes > 0) {
            const struct rlimit as = {static_cast<rlim_t>(s.as_bytes), static_cast<rlim_t>(s.as_bytes)};
            ::setrlimit(RLIMIT_AS, &as);
        }
        if (!procs.empty()) {
            const int fd = ::open(procs.c_str(), O_WRONLY);
            if (fd < 0 || ::write(fd, "0", 1) != 1) ::_exit(124);
            ::close(fd);
        }
        if (s.uid != 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(s.uid) != 0 || ::setuid(s.uid) != 0) ::_exit(123);
            // A folder above the program closed to others (a private
            // scratch folder holding the build) keeps it from that user.
            if (::access(s.program.c_str(), X_OK) != 0) ::_exit(121);
            if (s.nproc >= 0) {
                const struct rlimit nproc = {static_cast<rlim_t>(s.nproc), static_cast<rlim_t>(s.nproc)};
                ::setrlimit(RLIMIT_NPROC, &nproc);
            }
        }
        if (s.traced && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(122);
        ::execve(s.program.c_str(), argv, envp.data());
        ::_exit(127);
    }
    /// A traced run: waits for its stop at the start of the program, then
    /// lets it go; false when it never stopped there.
    template <class AtStop>
    bool release(AtStop at_stop) {
        int raw = 0;
        if (::waitpid(pid_, &raw, 0) != pid_ || !WIFSTOPPED(raw)) {
            raw_ = raw;
            return false;
        }
        at_stop();
        return ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr) == 0;
    }
    bool wait_for_console(const std::string& text, int limit_s = 60) {
        return zuno::test::wait_for_text(dir_ / "console.txt", text, *this, limit_s);
    }
    std::string out() const { return read_file(dir_ / "console.txt"); }
    std::string err() const { return read_file(dir_ / "stderr.txt"); }
    std::string error_file() const { return read_file(dir_ / "REPORT" / "ERROR_file.dat"); }
    std::string warnings() const { return read_file(dir_ / "REPORT" / "WARNING_file.dat"); }

private:
    fs::path dir_;
};

/// A working folder of the H8 block of n^3 elements under static analysis,
/// with one probe point at its loaded corner (STATIC/POST_POINT.dat).
void prepare_block(const ScratchDir& dir, int n) {
    dir.make_output_folders();
    ASSERT_EQ(zuno::test::prepare_case(dir.path(), "solid_h8", {}), "");
    zuno::test::write_h8_block(dir.path() / "input", n);
    const std::string corner = std::to_string(n) + " " + std::to_string(n) + " " + std::to_string(n);
    zuno::test::write_file(dir.path() / "input" / "POSTPROCESSING.dat", "1\nKEYWORD VALUES\nPNT 1 " + corner + "\n");
}

/// A working folder of the 165 rotor case, which waits for its answer on the console.
void prepare_question(const ScratchDir& dir) {
    dir.make_output_folders();
    ASSERT_EQ(
        zuno::test::prepare_case(dir.path(), "rotor_cantilever", {zuno::test::analysis_edit("rotor_cantilever", 165)}),
        "");
}
const char* const kQuestion = "2 --> INERTIAL REF. SYST:";

const std::string kErrorBegin = "  \n-------- BEGIN OF ERROR FILE --------\n  \n";
const std::string kErrorEnd = "  \n--------- END OF ERROR FILE ---------\n  \n";

/// The lines of `text` that are not blank.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
    return lines;
}

/// Occurrences of `what` in `text`.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

/// The last progress label of a console: where the run got to.
[[maybe_unused]] std::string last_step(const std::string& out) {
    std::string step;
    for (const std::string& line : lines_of(out))
        if (line.rfind("--> ", 0) == 0) step = line.substr(0, line.find(':'));
    return step;
}

/// A stop's record: its diagnosis on standard error, the same lines in the
/// error file between its frames; "" when they agree, else what differs.
std::string stop_record_mismatch(const LimitedRun& run) {
    const std::vector<std::string> said = lines_of(run.err());
    const std::string file = run.error_file();
    if (said.empty()) return "nothing on standard error";
    if (file.rfind(kErrorBegin, 0) != 0 || file.size() < kErrorEnd.size() ||
        file.compare(file.size() - kErrorEnd.size(), kErrorEnd.size(), kErrorEnd) != 0)
        return "an error file without its frames:\n" + file;
    if (file.find(said.back() + "\n") == std::string::npos) return "the error file lacks \"" + said.back() + "\"";
    return {};
}

// ---------------------------------------------------------------------------
// A refused allocation
// ---------------------------------------------------------------------------

TEST(RunLimits, AnAddressSpaceLimitStopsTheRunWithItsDiagnosisWhereverItRefusesMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory takes more than any address-space limit leaves";
#else
    // From the reading of the input to the factorisation, at one thread and
    // at four: the caps refuse the run's memory at different places.
    std::set<std::string> steps;
    for (const char* threads : {"1", "4"})
        for (long long mib : {80, 90, 100, 120, 150, 170, 200, 260, 300}) {
            SCOPED_TRACE(std::to_string(mib) + " MiB, " + threads + " threads");
            ScratchDir dir(false);
            prepare_block(dir, 20);
            Start s;
            s.env = {std::string("OMP_NUM_THREADS=") + threads};
            s.as_bytes = mib << 20;
            LimitedRun run(dir.path(), s);
            const int status = run.wait(60);
            ASSERT_GE(status, 0) << "the run hangs\n" << run.out();
            EXPECT_EQ(run.err().find("terminate called"), std::string::npos) << run.err();
            if (status == 0) continue;
            ASSERT_EQ(status, 1) << run.out() << run.err();
            EXPECT_EQ(stop_record_mismatch(run), "");
            // The stop went its usual way, with the room the reserve gave
            // back, not the last resort's: the warning count ends the console.
            const std::vector<std::string> said = lines_of(run.out());
            ASSERT_FALSE(said.empty());
            EXPECT_TRUE(said.back() == " NO WARNINGS" || said.back().find(" WARNING") != std::string::npos)
                << run.out();
            const std::string stop = lines_of(run.err()).back();
            EXPECT_NE(stop.find("THE ADDRESS-SPACE LIMIT (ulimit -v) LEAVES"), std::string::npos) << stop;
            EXPECT_TRUE(stop.rfind(" NOT ENOUGH MEMORY: ", 0) == 0 || stop.rfind(" OUT OF MEMORY: ", 0) == 0 ||
                        stop.find("(ERROR -2: not enough memory)") != std::string::npos)
                << stop;
            steps.insert(last_step(run.out()));
        }
    // Input, element records, matrices and solver among them.
    EXPECT_GE(steps.size(), 4u) << ::testing::PrintToString(steps);
#endif
}

/// Standard output and standard error of the test process sent to files
/// while it lives.
class StandardToFiles {
public:
    StandardToFiles(const fs::path& out, const fs::path& err) {
        std::fflush(nullptr);
        saved_[0] = ::dup(1), saved_[1] = ::dup(2);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1), ::dup2(e, 2);
        ::close(o), ::close(e);
    }
    ~StandardToFiles() {
        std::fflush(nullptr);
        ::dup2(saved_[0], 1), ::dup2(saved_[1], 2);
        ::close(saved_[0]), ::close(saved_[1]);
    }
    StandardToFiles(const StandardToFiles&) = delete;
    StandardToFiles& operator=(const StandardToFiles&) = delete;

private:
    int saved_[2];
};

TEST(RunLimits, AStopWithNoMemoryForItsTextsWritesItsDiagnosisStraightToItsRecord) {
    // The last resort, when the system refuses even the reserve's room.
    const std::string diagnosis = " OUT OF MEMORY: THE SYSTEM REFUSED THE 65 BYTES THE RUN ASKED FOR: THE "
                                  "ADDRESS-SPACE LIMIT (ulimit -v) LEAVES 0 BYTES AVAILABLE";
    for (auto record : {zuno::interruption::Record::Held, zuno::interruption::Record::NotHeld}) {
        const bool held = record == zuno::interruption::Record::Held;
        SCOPED_TRACE(held ? "held" : "not held");
        ScratchDir dir;
        dir.make_output_folders();
        zuno::test::write_file(dir.path() / "REPORT" / "ERROR_file.dat", "another run's error file\n");
        ScratchDir logs(false);
        zuno::interruption::set_record(record);
        {
            const StandardToFiles to(logs.path() / "out.txt", logs.path() / "err.txt");
            zuno::write_stop_directly(diagnosis);
        }
        zuno::interruption::set_record(zuno::interruption::Record::NotHeld);
        EXPECT_EQ(read_file(logs.path() / "err.txt"), diagnosis + "\n");
        EXPECT_EQ(read_file(logs.path() / "out.txt"), "\n");
        EXPECT_EQ(read_file(dir.path() / "REPORT" / "ERROR_file.dat"),
                  held ? kErrorBegin + diagnosis + "\n" + kErrorEnd : "another run's error file\n");
        EXPECT_FALSE(fs::exists(dir.path() / "REPORT" / "ERROR_file.dat.part"));
    }
}

// ---------------------------------------------------------------------------
// A cgroup memory limit
// ---------------------------------------------------------------------------

/// A control group of its own for `controller` below the test process's,
/// `value` written to its limit file (`v1_file` in a v1 hierarchy of the
/// controller's, `v2_file` in v2), removed at the end; no folder where the
/// system lets the test make none.
class OwnGroup {
public:
    OwnGroup(const char* controller, const char* v1_file, const char* v2_file, long long value) {
        const zuno::ControlGroup own = zuno::control_group("", controller);
        if (own.folders.empty()) return;
        static int made = 0;
        const std::string dir =
            own.folders.front() + "/zuno_test_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
        std::error_code ec;
        if (!fs::create_directory(dir, ec)) return;
        dir_ = dir;
        std::ofstream limit(dir + "/" + (own.v1 ? v1_file : v2_file));
        limit << value << std::flush;
        if (!limit) remove();
    }
    ~OwnGroup() { remove(); }
    OwnGroup(const OwnGroup&) = delete;
    OwnGroup& operator=(const OwnGroup&) = delete;
    const std::string& dir() const { return dir_; }

private:
    void remove() {
        if (dir_.empty()) return;
        // The kernel may still be taking the last task's leave.
        for (int k = 0; k < 100 && ::rmdir(dir_.c_str()) != 0 && errno == EBUSY; ++k)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        dir_.clear();
    }
    std::string dir_;
};

/// A memory control group with the limit `bytes`.
struct MemoryGroup : OwnGroup {
    explicit MemoryGroup(long long bytes) : OwnGroup("memory", "memory.limit_in_bytes", "memory.max", bytes) {}
};

/// A pids control group with the task limit `most`.
struct TaskGroup : OwnGroup {
    explicit TaskGroup(long most) : OwnGroup("pids", "pids.max", "pids.max", most) {}
};

TEST(RunLimits, ACgroupMemoryLimitStopsTheRunWithItsDiagnosisBeforeTheKernelEndsIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring their own allocation functions, which do not hold the run below its "
                    "cgroup limit, and their shadow memory counts against it";
#endif
    // The 20^3 block under limits that stop it in its element records, its
    // matrix, before its factorisation out of core and not at all, at one
    // thread and at four: never the kernel's end (exit 137).
    int stops = 0;
    for (long long mib : {90, 130, 150, 170, 220})
        for (const char* threads : {"1", "4"}) {
            SCOPED_TRACE(std::to_string(mib) + " MiB, " + threads + " threads");
            const MemoryGroup group(mib << 20);
            if (group.dir().empty()) GTEST_SKIP() << "no memory control group can be made here";
            ScratchDir dir(false);
            prepare_block(dir, 20);
            const fs::path tmp = dir.path() / "tmp";
            fs::create_directory(tmp);
            Start s;
            s.env = {std::string("OMP_NUM_THREADS=") + threads, "TMPDIR=" + tmp.string()};
            s.group = group.dir();
            LimitedRun run(dir.path(), s);
            const int status = run.wait(120);
            if (status == 124) GTEST_SKIP() << "the system lets no process join the memory control group made here";
            ASSERT_GE(status, 0) << "the run hangs\n" << run.out();
            for (const auto& e : fs::directory_iterator(tmp)) ADD_FAILURE() << "left behind: " << e.path();
            if (status == 0) continue;
            ASSERT_EQ(status, 1) << run.out() << run.err();
            ++stops;
            EXPECT_EQ(stop_record_mismatch(run), "");
            EXPECT_NE(lines_of(run.err()).back().find("THE CGROUP MEMORY LIMIT LEAVES"), std::string::npos)
                << run.err();
        }
    EXPECT_GT(stops, 0) << "no limit was tight enough to stop the run";
}

/// True when `folder` is on a tmpfs (its files' pages are shared memory).
bool on_tmpfs(const fs::path& folder) {
    struct statfs fs_info {};
    return ::statfs(folder.c_str(), &fs_info) == 0 && fs_info.f_type == TMPFS_MAGIC;
}

/// Leaves `bytes` of page cache charged to the memory control group `group`:
/// a process of the group writes the file `path` and, where `read_twice`,
/// reads it twice, which puts its pages on the group's active list. The
/// process's exit status: 0 done, 2 where it cannot join the group, 3 to 6
/// where its file cannot be written or read.
int charge_file_pages(const std::string& group, const fs::path& path, std::size_t bytes, bool read_twice) {
    std::vector<char> block(std::size_t{1} << 20, 'x');
    const std::string procs = group + "/cgroup.procs";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Plain system calls only.
        const int g = ::open(procs.c_str(), O_WRONLY);
        if (g < 0 || ::write(g, "0", 1) != 1) ::_exit(2);
        ::close(g);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) ::_exit(3);
        for (std::size_t done = 0; done < bytes; done += block.size())
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) ::_exit(4);
        // Written back: clean pages the kernel can take back at once.
        if (::fsync(fd) != 0) ::_exit(5);
        ::close(fd);
        for (int pass = 0; read_twice && pass < 2; ++pass) {
            const int r = ::open(path.c_str(), O_RDONLY);
            if (r < 0) ::_exit(6);
            while (::read(r, block.data(), block.size()) > 0) {
            }
            ::close(r);
        }
        ::_exit(0);
    }
    int raw = 0;
    if (pid < 0 || ::waitpid(pid, &raw, 0) != pid) return -1;
    return zuno::test::exit_status(raw);
}

/// A file removed at the end of its scope (its pages leave the cache).
struct RemovedFile {
    explicit RemovedFile(fs::path p) : path(std::move(p)) {}
    ~RemovedFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
    fs::path path;
};

TEST(RunLimits, TheFilePagesOfItsCgroupAreMemoryTheRunCanHaveItsSharedMemoryIsNot) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring their own allocation functions, which do not hold the run below its "
                    "cgroup limit, and their shadow memory counts against it";
#endif
    // A group of 384 MiB that the pages of a file fill but for 48 MiB, 16
    // beyond the 32 the run keeps for the libraries' own memory; the 16^3
    // block's static run needs more. The pages of a file on a disk, read
    // twice so that they sit on the active list, go back to the kernel as
    // the run asks for memory: the run ends normally with the results of a
    // run outside any group. Those of a tmpfs file stay: the run stops with
    // its diagnosis, never by the kernel's hand.
    constexpr long long kLimit = 384LL << 20;
    constexpr std::size_t kFilled = (384u - 48u) << 20;
    ScratchDir reference(false);
    prepare_block(reference, 16);
    Start alone;
    alone.env = {"OMP_NUM_THREADS=1"};
    {
        LimitedRun run(reference.path(), alone);
        ASSERT_EQ(run.wait(120), 0) << run.out() << run.err();
    }
    // A folder on a disk: the temporary folder, or the build's.
    fs::path disk = fs::temp_directory_path();
    if (on_tmpfs(disk)) disk = fs::path(ZUNO_BINARY).parent_path();
    struct Case {
        const char* name;
        fs::path folder;
        bool cache_goes; ///< the pages go back to the kernel
    };
    const Case cases[] = {{"a file on a disk", disk, true}, {"a tmpfs file", "/dev/shm", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!fs::is_directory(c.folder) || c.cache_goes == on_tmpfs(c.folder))
            GTEST_SKIP() << "no folder of " << c.name << " here: " << c.folder;
        const MemoryGroup group(kLimit);
        if (group.dir().empty()) GTEST_SKIP() << "no memory control group can be made here";
        const RemovedFile filler(c.folder / ("zuno_test_cache_" + std::to_string(::getpid())));
        const int filled = charge_file_pages(group.dir(), filler.path, kFilled, c.cache_goes);
        if (filled == 2) GTEST_SKIP() << "no process can join the memory control group made here";
        ASSERT_EQ(filled, 0) << "the file " << filler.path << " could not be written and read";
        ScratchDir dir(false);
        prepare_block(dir, 16);
        Start s = alone;
        s.group = group.dir();
        LimitedRun run(dir.path(), s);
        const int status = run.wait(120);
        ASSERT_GE(status, 0) << "the run hangs\n" << run.out();
        if (c.cache_goes) {
            ASSERT_EQ(status, 0) << run.out() << run.err();
            EXPECT_EQ(read_file(dir.path() / "STATIC" / "POST_POINT.dat"),
                      read_file(reference.path() / "STATIC" / "POST_POINT.dat"));
        } else {
            ASSERT_EQ(status, 1) << run.out() << run.err();
            EXPECT_EQ(stop_record_mismatch(run), "");
            EXPECT_NE(lines_of(run.err()).back().find("THE CGROUP MEMORY LIMIT LEAVES"), std::string::npos)
                << run.err();
        }
    }
}

TEST(RunLimits, AModalRunOutOfCoreEndsNormallyUnderACgroupLimitThatTheCacheOfItsFactorFilesFills) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring their own allocation functions, which do not hold the run below its "
                    "cgroup limit, and their shadow memory counts against it";
#endif
    // 103 on the 16^3 block, out of core (a budget of 1 MiB), one thread:
    // every solve of the eigen iteration reads the factor files, whose pages
    // fill the group, on its active list as much as its inactive one. Under
    // a limit of the run's own peak outside any group, the 32 MiB it keeps
    // for the libraries and 8 MiB more, it ends normally with the same
    // results.
    auto prepare = [](const ScratchDir& dir) {
        prepare_block(dir, 16);
        ASSERT_EQ(zuno::test::apply_edits(dir.path() / "input", {zuno::test::analysis_edit("solid_h8", 103)}), "");
        fs::create_directory(dir.path() / "tmp");
    };
    auto results = [](const ScratchDir& dir) {
        std::map<std::string, std::string> files = zuno::test::files_of(dir.path() / "STATIC");
        for (auto& [name, text] : zuno::test::files_of(dir.path() / "DYNAMIC")) files[name] = std::move(text);
        return files;
    };
    ScratchDir reference(false);
    prepare(reference);
    Start s;
    s.env = {"OMP_NUM_THREADS=1", "ZUNO_MEMORY_BUDGET=1", "TMPDIR=" + (reference.path() / "tmp").string()};
    double peak = 0.0;
    {
        LimitedRun run(reference.path(), s);
        ASSERT_EQ(run.wait(120), 0) << run.out() << run.err();
        ASSERT_NE(run.out().find("SPARSE FACTORISATION OUT OF CORE"), std::string::npos) << run.out();
        peak = run.peak_resident_bytes();
    }
    ASSERT_GT(peak, 0.0);
    const MemoryGroup group(static_cast<long long>(peak) + (40LL << 20));
    if (group.dir().empty()) GTEST_SKIP() << "no memory control group can be made here";
    ScratchDir dir(false);
    prepare(dir);
    s.env.back() = "TMPDIR=" + (dir.path() / "tmp").string();
    s.group = group.dir();
    LimitedRun run(dir.path(), s);
    const int status = run.wait(120);
    if (status == 124) GTEST_SKIP() << "the system lets no process join the memory control group made here";
    ASSERT_EQ(status, 0) << run.out() << run.err();
    const std::map<std::string, std::string> got = results(dir), want = results(reference);
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(got == want) << "the results differ from the run's outside the group";
    for (const auto& e : fs::directory_iterator(dir.path() / "tmp")) ADD_FAILURE() << "left behind: " << e.path();
}

TEST(RunLimits, AFactorisationOutOfCoreThatTheMemoryCannotHoldStopsBeforeItStarts) {
    // In the test's own process: the memory the machine can still give
    // replaced by a figure that holds no factorisation, the budget sending
    // every factorisation out of core.
    ScratchDir dir;
    prepare_block(dir, 8);
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directory(tmp);
    const zuno::test::ScopedEnv budget("ZUNO_MEMORY_BUDGET", "1");
    const zuno::test::ScopedEnv folder("TMPDIR", tmp.string());
    zuno::set_available_memory(65536.0);
    MOD_MANAGEMENT::reset();
    std::istringstream no_input;
    zuno::console::redirect_input(&no_input);
    int status = -1;
    std::string console;
    {
        zuno::test::ConsoleCapture cap;
        status = zuno::ZUNO();
        console = cap.text();
    }
    zuno::console::redirect_input(nullptr);
    zuno::set_available_memory(-1.0);
    zuno::platform::remove_run_factor_folder();
    EXPECT_EQ(status, 1) << console;
    const std::string stop = "(ERROR -2: not enough memory): THE OUT-OF-CORE FACTORISATION NEEDS ";
    const std::size_t at = console.find(stop);
    ASSERT_NE(at, std::string::npos) << console;
    EXPECT_NE(console.find(" MiB THE RUN HOLDS, MORE THAN THE 64 KiB THE MACHINE HAS AVAILABLE\n", at),
              std::string::npos)
        << console;
    EXPECT_NE(read_file(dir.path() / "REPORT" / "ERROR_file.dat").find(stop), std::string::npos);
    // The factorisation never started: no factor file was written.
    EXPECT_EQ(console.find("SPARSE FACTORISATION OUT OF CORE"), std::string::npos) << console;
}

// ---------------------------------------------------------------------------
// A task limit
// ---------------------------------------------------------------------------

TEST(RunLimits, ATaskLimitLeavesTheRunTheThreadsItCanStartWithOneWarningAndTheSameResults) {
    struct Case {
        long most;   ///< pids.max
        int threads; ///< asked
        int used;    ///< the threads whose tasks fit
        int block;
        bool blas; ///< the BLAS's thread count given as well (the run lowers it)
    };
    const Case cases[] = {{2, 1, 1, 10, false}, {2, 4, 1, 10, false}, {2, 8, 1, 10, true},  {4, 4, 1, 10, true},
                          {4, 8, 1, 10, false}, {6, 1, 1, 10, false}, {6, 4, 1, 10, false}, {6, 8, 1, 10, true},
                          {8, 8, 2, 20, true},  {16, 8, 4, 20, false}};
    std::map<int, std::string> reference;
    for (const Case& c : cases) {
        SCOPED_TRACE("pids.max " + std::to_string(c.most) + ", " + std::to_string(c.threads) + " threads");
        // Fewer cores (or a CPU limit) bind before the task limit: the run
        // uses one thread a core and warns of no task limit.
        const int cores = zuno::test::machine_threads(c.threads);
        const int used = std::min(c.used, cores);
        const bool warned = c.used < c.threads && c.used <= cores;
        if (reference.count(c.block) == 0) {
            ScratchDir ref(false);
            prepare_block(ref, c.block);
            LimitedRun run(ref.path(), {});
            ASSERT_EQ(run.wait(120), 0) << run.err();
            reference[c.block] = read_file(ref.path() / "STATIC" / "POST_POINT.dat");
        }
        const TaskGroup group(c.most);
        if (group.dir().empty()) GTEST_SKIP() << "no pids control group can be made here";
        ScratchDir dir(false);
        prepare_block(dir, c.block);
        Start s;
        s.env = {"OMP_NUM_THREADS=" + std::to_string(c.threads)};
        if (c.blas) s.env.push_back("OPENBLAS_NUM_THREADS=" + std::to_string(c.threads));
        s.group = group.dir();
        LimitedRun run(dir.path(), s);
        const int status = run.wait(120);
        if (status == 124) GTEST_SKIP() << "the system lets no process join the pids control group made here";
        ASSERT_EQ(status, 0) << run.out() << run.err();
        // Neither thread pool of the libraries was refused a thread.
        EXPECT_EQ(run.err(), "");
        const std::string warning = "THE PIDS CGROUP LIMIT (pids.max " + std::to_string(c.most) +
                                    ") LEAVES IT ROOM FOR " + std::to_string(c.most - 1) +
                                    (c.most == 2 ? " TASK" : " TASKS") + " BESIDE ITS MAIN THREAD: THE RUN USES " +
                                    std::to_string(used) + " OF THE " + std::to_string(c.threads) + " THREADS ASKED";
        EXPECT_EQ(count(run.warnings(), warning), warned ? 1 : 0) << run.warnings();
        EXPECT_EQ(count(run.warnings(), "\n THE SYSTEM REFUSED"), 0) << run.warnings();
        if (c.threads > 1) {
            EXPECT_NE(run.out().find(" THREADS: " + std::to_string(c.threads) + " ASKED, " + std::to_string(used) +
                                     " USED"),
                      std::string::npos)
                << run.out();
        }
        EXPECT_EQ(read_file(dir.path() / "STATIC" / "POST_POINT.dat"), reference[c.block]);
    }
}

TEST(RunLimits, WithNoRoomForTheWatcherTheRunTakesASignalAtItsNextConsoleLine) {
    const TaskGroup group(1);
    if (group.dir().empty()) GTEST_SKIP() << "no pids control group can be made here";
    ScratchDir dir(false);
    prepare_question(dir);
    int answer[2];
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    Start s;
    s.env = {"OMP_NUM_THREADS=4"};
    s.in = answer[0];
    s.group = group.dir();
    LimitedRun run(dir.path(), s);
    ::close(answer[0]);
    ASSERT_TRUE(run.wait_for_console(kQuestion)) << run.out() << run.err();
    // The warning file is on disk at the end of the run; the console has it now.
    EXPECT_NE(run.out().find("AND NO THREAD WATCHES FOR SIGNALS: THE RUN TAKES SIGINT, SIGTERM, SIGHUP, SIGQUIT AND "
                             "SIGPIPE AT ITS CONSOLE LINES\n"),
              std::string::npos)
        << run.out();
    ::kill(run.pid(), SIGTERM);
    // Waiting for its answer, the run takes the signal at the line that follows it.
    EXPECT_EQ(run.wait(0.5), -1);
    EXPECT_EQ(::write(answer[1], "1\n", 2), 2);
    ::close(answer[1]);
    EXPECT_EQ(run.wait(60), 128 + SIGTERM) << run.out() << run.err();
    EXPECT_EQ(run.error_file(), kErrorBegin + " RUN INTERRUPTED BY SIGTERM BEFORE ITS END\n" + kErrorEnd);
    EXPECT_NE(run.err().find(" RUN INTERRUPTED BY SIGTERM BEFORE ITS END\n"), std::string::npos) << run.err();
}

TEST(RunLimits, TheUsersProcessLimitBoundsTheThreadsOfARunOfThatUser) {
    // A user of the test's own: no other task of it counts against the limit.
    const uid_t uid = 40000 + static_cast<uid_t>(::getpid() % 20000);
    struct Case {
        long nproc;
        const char* warning;
    };
    const Case cases[] = {
        {3,
         "THE USER'S PROCESS LIMIT (ulimit -u 3) LEAVES IT ROOM FOR 2 TASKS BESIDE ITS MAIN THREAD: THE RUN USES 1 OF "
         "THE 4 THREADS ASKED"},
        {1,
         "THE USER'S PROCESS LIMIT (ulimit -u 1) LEAVES IT ROOM FOR 0 TASKS BESIDE ITS MAIN THREAD: THE RUN USES 1 OF "
         "THE 4 THREADS ASKED (2 THREADS TAKE UP TO 6 TASKS), AND NO THREAD WATCHES FOR SIGNALS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nproc);
        ScratchDir dir(false);
        prepare_block(dir, 8);
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            ASSERT_EQ(::chown(e.path().c_str(), uid, uid), 0);
        ASSERT_EQ(::chown(dir.path().c_str(), uid, uid), 0);
        Start s;
        s.env = {"OMP_NUM_THREADS=4", "TMPDIR=" + dir.path().string()};
        s.uid = uid;
        s.nproc = c.nproc;
        LimitedRun run(dir.path(), s);
        const int status = run.wait(120);
        if (status == 123) GTEST_SKIP() << "the test cannot start a process as another user here";
        if (status == 121) GTEST_SKIP() << "the program lies in a folder closed to the test's user";
        ASSERT_EQ(status, 0) << run.out() << run.err();
        EXPECT_EQ(run.err(), "");
        EXPECT_EQ(count(run.warnings(), c.warning), 1) << run.warnings();
    }
}

// ---------------------------------------------------------------------------
// A signal sent to one thread
// ---------------------------------------------------------------------------

/// The interrupting signals a thread blocks, from its SigBlk.
bool blocks_the_signals(const fs::path& task) {
    std::istringstream lines(read_file(task / "status"));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))) != 0;
    return false;
}

TEST(RunLimits, ASignalSentToOneThreadEndsTheRunByItWithItsDiagnosis) {
    struct Case {
        int threads;
        bool to_main; ///< else to a thread of the run's or its libraries' teams (not the watcher)
        int signal;
    };
    // A SIGPIPE is taken as the others are, once it stays on its thread
    // (a write's own SIGPIPE, which the writing thread takes away, is no
    // interruption).
    std::vector<Case> cases;
    for (int sig : {SIGTERM, SIGINT, SIGPIPE}) {
        cases.push_back({1, true, sig});
        for (int threads : {4, 8})
            for (bool to_main : {true, false}) cases.push_back({threads, to_main, sig});
    }
    int without_team = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.threads) + " threads, to the " + (c.to_main ? "main" : "team") +
                     " thread, signal " + std::to_string(c.signal));
        // On one core the run starts one thread whatever it asks: it has no
        // team whose thread could take the signal.
        if (!c.to_main && zuno::test::machine_threads(c.threads) < 2) {
            ++without_team;
            continue;
        }
        ScratchDir dir(false);
        prepare_block(dir, 8);
        const fs::path tmp = dir.path() / "tmp";
        fs::create_directory(tmp);
        Start s;
        // Held in its factorisation, where the team's threads work.
        s.env = {
            "OMP_NUM_THREADS=" + std::to_string(c.threads),     "ZUNO_HOLD=factorisation",
            "ZUNO_HOLD_MARK=" + (dir.path() / "held").string(), "TMPDIR=" + tmp.string(),
            std::string("LD_PRELOAD=") + ZUNO_HOLD_SHIM,        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
        LimitedRun run(dir.path(), s);
        ASSERT_TRUE(run.wait_for_file(dir.path() / "held", 60)) << run.out() << run.err();
        const fs::path tasks = "/proc/" + std::to_string(run.pid()) + "/task";
        pid_t target = run.pid();
        if (!c.to_main) {
            target = 0;
            for (const auto& t : fs::directory_iterator(tasks)) {
                const pid_t tid = std::stoi(t.path().filename().string());
                if (tid != run.pid() && blocks_the_signals(t.path()) && tid > target) target = tid;
            }
            ASSERT_NE(target, 0) << "no thread beside the main one and the watcher";
        }
        ASSERT_EQ(::syscall(SYS_tgkill, run.pid(), target, c.signal), 0);
        const int status = run.wait(30);
        ASSERT_GE(status, 0) << "the signal was lost\n" << run.out();
        EXPECT_EQ(status, 128 + c.signal) << run.out() << run.err();
        const std::string name = c.signal == SIGTERM ? "SIGTERM" : c.signal == SIGINT ? "SIGINT" : "SIGPIPE";
        const std::string said = " RUN INTERRUPTED BY " + name + " BEFORE ITS END\n";
        // After SIGPIPE the console is taken as gone: the error file alone says it.
        EXPECT_EQ(run.err().find(said) != std::string::npos, c.signal != SIGPIPE) << run.err();
        EXPECT_EQ(run.error_file(), kErrorBegin + said + kErrorEnd);
        for (const auto& e : fs::directory_iterator(tmp)) ADD_FAILURE() << "left behind: " << e.path();
    }
    if (without_team > 0)
        std::cout << "[ NOTE     ] " << without_team
                  << " cases of a signal to a team thread left out: the machine gives the run one core\n";
}

// ---------------------------------------------------------------------------
// The binary replaced while the run starts
// ---------------------------------------------------------------------------

TEST(RunLimits, TheRunReplacesItsImageByItselfWhateverItsFileNameNowHolds) {
    enum class Change { renamed_over, removed };
    for (Change change : {Change::renamed_over, Change::removed}) {
        SCOPED_TRACE(change == Change::renamed_over ? "another file renamed over it" : "removed");
        ScratchDir bin(false), dir(false);
        const fs::path program = bin.path() / "zuno";
        fs::copy_file(ZUNO_BINARY, program);
        prepare_block(dir, 4);
        // A file of the name the kernel gives the removed image: it must not run.
        const fs::path planted = program.string() + " (deleted)";
        const fs::path marker = bin.path() / "planted_ran";
        const std::string script = "#!/bin/sh\ntouch '" + marker.string() + "'\nexit 42\n";
        Start s;
        s.program = program.string();
        s.traced = true;
        LimitedRun run(dir.path(), s);
        const bool released = run.release([&] {
            // The run has started from the file; its settings of the thread
            // environment are missing, so it will replace its image.
            if (change == Change::renamed_over) {
                zuno::test::write_file(bin.path() / "zuno.new", script);
                fs::permissions(bin.path() / "zuno.new", fs::perms::owner_all);
                fs::rename(bin.path() / "zuno.new", program);
            } else {
                fs::remove(program);
            }
            zuno::test::write_file(planted, script);
            fs::permissions(planted, fs::perms::owner_all);
        });
        if (!released) GTEST_SKIP() << "the test cannot trace the run it starts here";
        EXPECT_EQ(run.wait(120), 0) << run.out() << run.err();
        EXPECT_FALSE(fs::exists(marker)) << "the planted file ran";
        EXPECT_NE(run.out().find(" TIME REPORT:"), std::string::npos) << run.out();
        EXPECT_NE(read_file(dir.path() / "STATIC" / "POST_POINT.dat"), "");
    }
}

TEST(RunLimits, ARunStartedThroughALinkBearsTheLinksName) {
    ScratchDir bin(false), dir(false);
    fs::create_symlink(ZUNO_BINARY, bin.path() / "myfe");
    prepare_question(dir);
    int answer[2];
    ASSERT_EQ(::pipe2(answer, O_CLOEXEC), 0);
    Start s;
    s.program = (bin.path() / "myfe").string();
    s.env = {"OMP_NUM_THREADS=2"};
    s.in = answer[0];
    LimitedRun run(dir.path(), s);
    ::close(answer[0]);
    ASSERT_TRUE(run.wait_for_console(kQuestion)) << run.out() << run.err();
    EXPECT_EQ(read_file("/proc/" + std::to_string(run.pid()) + "/comm"), "myfe\n");
    std::FILE* p = ::popen(("pgrep -x myfe | grep -qx " + std::to_string(run.pid())).c_str(), "r");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(::pclose(p), 0) << "pgrep -x myfe does not find the run";
    EXPECT_EQ(::write(answer[1], "1\n", 2), 2);
    ::close(answer[1]);
    EXPECT_EQ(run.wait(120), 0) << run.out() << run.err();
}

} // namespace
