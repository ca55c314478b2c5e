// The memory a request is checked against: the least of the machine's free
// memory, what the control group's limit leaves and what the address-space
// limit leaves, never more than the physical memory; and what a request or a
// refused allocation beyond it says.
#include "support/memory.hpp"
#include "support/refused_memory.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/array.hpp"
#include "support/stop.hpp"
#include "test_util.hpp"

namespace zuno {
namespace {

TEST(Memory, FreeStorageGivesTheBlockBackWhereAnAssignmentOfBracesKeepsIt) {
    std::vector<int> kept(1000, 7), freed(1000, 7);
    kept = {};
    free_storage(freed);
    EXPECT_TRUE(kept.empty());
    EXPECT_GE(kept.capacity(), 1000u); // what free_storage is for
    EXPECT_TRUE(freed.empty());
    EXPECT_EQ(freed.capacity(), 0u);
    freed.assign(3, 1); // usable again
    EXPECT_EQ(freed, std::vector<int>(3, 1));
}

TEST(Memory, AvailableFigureIsReadFromItsOwnLineInKilobytes) {
    struct Case {
        const char* text;
        double bytes;
    };
    const Case cases[] = {
        {"MemTotal:       24682112 kB\nMemFree:        20000000 kB\nMemAvailable:   21763164 kB\n",
         21763164.0 * 1024.0},
        {"MemAvailable:        0 kB\n", 0.0},
        // Another key that ends in the same word is not the figure.
        {"XMemAvailable: 5 kB\nMemAvailable: 7 kB\n", 7.0 * 1024.0},
        // Kernels before 3.14 give no such line.
        {"MemTotal:       24682112 kB\nMemFree:        20000000 kB\n", -1.0},
        {"MemAvailable: lots\n", -1.0},
        {"", -1.0},
    };
    for (const auto& c : cases) EXPECT_EQ(mem_available_in(c.text), c.bytes) << c.text;
}

TEST(Memory, RequestsAreComparedWithTheMemoryAvailable) {
    const double available = available_memory_bytes();
    EXPECT_GT(available, 0.0);
    EXPECT_LE(available, physical_memory_bytes());
    EXPECT_FALSE(exceeds_memory(1024.0));
    // A product that overflowed, and more than the machine holds, never fit.
    EXPECT_TRUE(exceeds_memory(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(exceeds_memory(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(exceeds_memory(2.0 * physical_memory_bytes()));
    const std::string text = available_memory_text();
    EXPECT_EQ(text.rfind("THE MACHINE HAS ", 0), 0u) << text;
    EXPECT_NE(text.find(" BYTES AVAILABLE"), std::string::npos) << text;
}

TEST(Memory, AFigureGivenInPlaceOfTheSystemsIsTheOneEveryRequestAndMessageMeets) {
    // Every look at the memory available meets the figure given: the
    // requests checked, the texts and the factorisation's placement alike.
    set_available_memory(3.0e8);
    const AvailableMemory given = available_memory();
    const bool over = exceeds_memory(4.0e8), under = exceeds_memory(2.0e8);
    const std::string text = available_memory_text();
    set_available_memory(-1.0);
    EXPECT_EQ(given.bytes, 3.0e8);
    EXPECT_EQ(given.bound, MemoryBound::machine);
    EXPECT_TRUE(over);
    EXPECT_FALSE(under);
    EXPECT_EQ(text, "THE MACHINE HAS 3E+08 BYTES AVAILABLE");
    // Ended, the system's figures are read again.
    exceeds_memory(2.0 * physical_memory_bytes());
    EXPECT_NE(available_memory().bytes, 3.0e8);
}

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1024.0 * kKiB;
constexpr double kGiB = 1024.0 * kMiB;

using test::FakeSystem;

const std::string kMeminfo8G = "MemTotal: 16777216 kB\nMemAvailable: 8388608 kB\n";
const std::string kNoAddressLimit = "Limit                     Soft Limit           Hard Limit           Units\n"
                                    "Max address space         unlimited            unlimited            bytes\n";

std::string address_limit(double bytes) {
    return "Limit                     Soft Limit           Hard Limit           Units\n"
           "Max address space         " +
           std::to_string(static_cast<long long>(bytes)) + "          unlimited            bytes\n";
}

TEST(Memory, AvailableIsTheLeastOfMachineCgroupAndAddressSpaceAndNamesTheLimitThatBinds) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files; // below the root; meminfo added when absent
        double bytes;
        MemoryBound bound;
    };
    const std::string v2_job = "0::/job/step\n";
    const std::string v1_slurm = "12:memory:/slurm/uid_1/job_2\n11:cpu,cpuacct:/slurm/uid_1/job_2\n0::/\n";
    const Case cases[] = {
        {"MachineOnly", {{"proc/self/limits", kNoAddressLimit}}, 8 * kGiB, MemoryBound::machine},
        {"NoMemAvailableTakesThePhysicalMemory",
         {{"proc/meminfo", "MemTotal: 16777216 kB\n"}},
         physical_memory_bytes(),
         MemoryBound::machine},
        // cgroup v2: the parent's limit binds, page cache the kernel can drop is not counted as used.
        {"V2LimitOfAnAncestor",
         {{"proc/self/cgroup", v2_job},
          {"sys/fs/cgroup/job/step/memory.max", "max\n"},
          {"sys/fs/cgroup/job/step/memory.current", "1073741824\n"},
          {"sys/fs/cgroup/job/memory.max", "2147483648\n"},
          {"sys/fs/cgroup/job/memory.current", "1610612736\n"},
          {"sys/fs/cgroup/job/memory.stat", "anon 1073741824\nfile 536870912\ninactive_file 536870912\n"}},
         1 * kGiB,
         MemoryBound::cgroup},
        {"V2OwnLimitTighterThanItsParents",
         {{"proc/self/cgroup", v2_job},
          {"sys/fs/cgroup/job/step/memory.max", "3221225472\n"},
          {"sys/fs/cgroup/job/step/memory.current", "1073741824\n"},
          {"sys/fs/cgroup/job/memory.max", "10737418240\n"},
          {"sys/fs/cgroup/job/memory.current", "1073741824\n"}},
         2 * kGiB,
         MemoryBound::cgroup},
        {"V2NoLimitAnywhere",
         {{"proc/self/cgroup", v2_job},
          {"sys/fs/cgroup/job/step/memory.max", "max\n"},
          {"sys/fs/cgroup/job/step/memory.current", "1073741824\n"}},
         8 * kGiB,
         MemoryBound::machine},
        {"V2LimitAboveTheMachine",
         {{"proc/self/cgroup", v2_job},
          {"sys/fs/cgroup/job/step/memory.max", "68719476736\n"},
          {"sys/fs/cgroup/job/step/memory.current", "0\n"}},
         8 * kGiB,
         MemoryBound::machine},
        {"V2UsageBeyondTheLimitLeavesNothing",
         {{"proc/self/cgroup", v2_job},
          {"sys/fs/cgroup/job/step/memory.max", "1073741824\n"},
          {"sys/fs/cgroup/job/step/memory.current", "1073745920\n"}},
         0.0,
         MemoryBound::cgroup},
        // cgroup v1: the memory controller's own hierarchy, hierarchical inactive file pages.
        {"V1Limit",
         {{"proc/self/cgroup", v1_slurm},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.limit_in_bytes", "4294967296\n"},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.usage_in_bytes", "1073741824\n"},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.stat",
           "cache 536870912\ninactive_file 1\ntotal_inactive_file 536870912\n"}},
         3.5 * kGiB,
         MemoryBound::cgroup},
        // The page cache of files written and read again and again (an
        // out-of-core factor's) fills a group to its limit, most of it on the
        // active list; the kernel takes it back all the same. A job's level
        // holds it for the step below it: its own figures are not the totals.
        {"V1FilePagesOfBothListsOfTheLevelsBelow",
         {{"proc/self/cgroup", v1_slurm},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.limit_in_bytes", "734003200\n"},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.usage_in_bytes", "733716480\n"},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.stat",
           "cache 0\nrss 0\nshmem 0\nmapped_file 0\ninactive_anon 0\nactive_anon 0\ninactive_file 0\n"
           "active_file 0\nhierarchical_memory_limit 734003200\ntotal_cache 499122176\ntotal_rss 230686720\n"
           "total_shmem 0\ntotal_mapped_file 0\ntotal_dirty 0\ntotal_writeback 0\ntotal_inactive_anon 230686720\n"
           "total_active_anon 0\ntotal_inactive_file 109051904\ntotal_active_file 390070272\n"
           "total_unevictable 0\n"}},
         734003200.0 - (733716480.0 - 499122176.0),
         MemoryBound::cgroup},
        // Shared memory and tmpfs files are page cache too, but on the
        // anonymous lists: without swap the kernel cannot take them back.
        {"V1SharedMemoryStaysUsed",
         {{"proc/self/cgroup", v1_slurm},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.limit_in_bytes", "1073741824\n"},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.usage_in_bytes", "943718400\n"},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.stat",
           "total_cache 838860800\ntotal_rss 104857600\ntotal_shmem 524288000\ntotal_mapped_file 524288000\n"
           "total_inactive_anon 629145600\ntotal_active_anon 0\ntotal_inactive_file 104857600\n"
           "total_active_file 209715200\n"}},
         1 * kGiB - (900 * kMiB - 300 * kMiB),
         MemoryBound::cgroup},
        // The usage counter runs ahead of what the statistics have gathered
        // (charges taken in batches), past the limit even: the cache the
        // statistics count still goes back.
        {"V1UsageAheadOfItsStatistics",
         {{"proc/self/cgroup", v1_slurm},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.limit_in_bytes", "536870912\n"},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.usage_in_bytes", "566231040\n"},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.stat",
           "total_cache 450887680\ntotal_rss 104857600\ntotal_shmem 0\ntotal_inactive_file 136314880\n"
           "total_active_file 314572800\n"}},
         512 * kMiB - (540 * kMiB - 430 * kMiB),
         MemoryBound::cgroup},
        // memory.stat is read after the usage: file pages read in between
        // (or gathered late) can exceed the usage read first. The group
        // then uses nothing beyond its reclaimable pages, and leaves its
        // limit, never more.
        {"V2FilePagesAboveTheUsageReadBeforeLeaveTheLimit",
         {{"proc/self/cgroup", v2_job},
          {"sys/fs/cgroup/job/step/memory.max", "1073741824\n"},
          {"sys/fs/cgroup/job/step/memory.current", "268435456\n"},
          {"sys/fs/cgroup/job/step/memory.stat",
           "anon 0\nfile 419430400\ninactive_file 314572800\nactive_file 104857600\n"}},
         1 * kGiB,
         MemoryBound::cgroup},
        {"V1FilePagesAboveTheUsageReadBeforeLeaveTheLimit",
         {{"proc/self/cgroup", v1_slurm},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.limit_in_bytes", "2147483648\n"},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.usage_in_bytes", "104857600\n"},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.stat",
           "total_cache 209715200\ntotal_inactive_file 157286400\ntotal_active_file 52428800\n"}},
         2 * kGiB,
         MemoryBound::cgroup},
        {"V2FilePagesOfBothLists",
         {{"proc/self/cgroup", v2_job},
          {"sys/fs/cgroup/job/step/memory.max", "805306368\n"},
          {"sys/fs/cgroup/job/step/memory.current", "805306368\n"},
          {"sys/fs/cgroup/job/step/memory.stat",
           "anon 262144000\nfile 524288000\nkernel 18874368\nkernel_stack 262144\nshmem 0\nfile_mapped 10485760\n"
           "file_dirty 41943040\nfile_writeback 0\ninactive_anon 262144000\nactive_anon 0\n"
           "inactive_file 83886080\nactive_file 440401920\nunevictable 0\n"}},
         768 * kMiB - (768 * kMiB - 500 * kMiB),
         MemoryBound::cgroup},
        {"V2TmpfsFilesStayUsed",
         {{"proc/self/cgroup", v2_job},
          {"sys/fs/cgroup/job/step/memory.max", "2147483648\n"},
          {"sys/fs/cgroup/job/step/memory.current", "1610612736\n"},
          {"sys/fs/cgroup/job/step/memory.stat",
           "anon 536870912\nfile 1073741824\nshmem 805306368\nfile_mapped 0\ninactive_anon 805306368\n"
           "active_anon 536870912\ninactive_file 134217728\nactive_file 134217728\n"}},
         2 * kGiB - (1.5 * kGiB - 256 * kMiB),
         MemoryBound::cgroup},
        {"V1Unlimited",
         {{"proc/self/cgroup", v1_slurm},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.limit_in_bytes", "9223372036854771712\n"},
          {"sys/fs/cgroup/memory/slurm/uid_1/job_2/memory.usage_in_bytes", "1073741824\n"}},
         8 * kGiB,
         MemoryBound::machine},
        // A container that sees its own group as the root of the mount.
        {"V1GroupNotInTheMountReadsItsAncestors",
         {{"proc/self/cgroup", "4:memory:/docker/0123abcd\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "1073741824\n"},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", "536870912\n"}},
         0.5 * kGiB,
         MemoryBound::cgroup},
        {"HybridTakesTheV1MemoryController",
         {{"proc/self/cgroup", "5:memory:/user.slice\n0::/user.slice\n"},
          {"sys/fs/cgroup/memory/user.slice/memory.limit_in_bytes", "3221225472\n"},
          {"sys/fs/cgroup/memory/user.slice/memory.usage_in_bytes", "1073741824\n"},
          {"sys/fs/cgroup/user.slice/memory.max", "1073741824\n"},
          {"sys/fs/cgroup/user.slice/memory.current", "0\n"}},
         2 * kGiB,
         MemoryBound::cgroup},
        {"AddressSpaceLimitLessTheSpaceInUse",
         {{"proc/self/limits", address_limit(12 * kGiB)},
          {"proc/self/status", "Name:\tzuno\nVmPeak:\t 2097152 kB\nVmSize:\t 1048576 kB\nVmRSS:\t 524288 kB\n"}},
         8 * kGiB,
         MemoryBound::machine},
        {"AddressSpaceLimitBinds",
         {{"proc/self/limits", address_limit(4 * kGiB)}, {"proc/self/status", "VmSize:\t 1048576 kB\n"}},
         3 * kGiB,
         MemoryBound::address_space},
        {"AllThreeTheLeastBinds",
         {{"proc/self/cgroup", v2_job},
          {"sys/fs/cgroup/job/step/memory.max", "3221225472\n"},
          {"sys/fs/cgroup/job/step/memory.current", "0\n"},
          {"proc/self/limits", address_limit(3.5 * kGiB)},
          {"proc/self/status", "VmSize:\t 1048576 kB\n"}},
         2.5 * kGiB,
         MemoryBound::address_space},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::string> files = c.files;
        files.emplace("proc/meminfo", kMeminfo8G);
        const FakeSystem system(files);
        const AvailableMemory m = available_memory_in(system.root());
        EXPECT_EQ(m.bytes, std::min(c.bytes, physical_memory_bytes())) << c.name;
        EXPECT_EQ(m.bound, c.bound) << c.name;
    }
}

TEST(Memory, RequestsAndTheirMessagesNameTheLimitThatBinds) {
    struct Case {
        std::map<std::string, std::string> files;
        const char* text;
    };
    const Case cases[] = {
        {{{"proc/meminfo", "MemAvailable: 2097152 kB\n"}}, "THE MACHINE HAS 2.15E+09 BYTES AVAILABLE"},
        {{{"proc/meminfo", kMeminfo8G},
          {"proc/self/cgroup", "0::/job\n"},
          {"sys/fs/cgroup/job/memory.max", "2147483648\n"},
          {"sys/fs/cgroup/job/memory.current", "0\n"}},
         "THE CGROUP MEMORY LIMIT LEAVES 2.15E+09 BYTES AVAILABLE"},
        {{{"proc/meminfo", kMeminfo8G},
          {"proc/self/limits", address_limit(3 * kGiB)},
          {"proc/self/status", "VmSize:\t 1048576 kB\n"}},
         "THE ADDRESS-SPACE LIMIT (ulimit -v) LEAVES 2.15E+09 BYTES AVAILABLE"},
    };
    for (const Case& c : cases) {
        const FakeSystem system(c.files);
        set_memory_root(system.root());
        EXPECT_TRUE(exceeds_memory(2.5 * kGiB)) << c.text;
        EXPECT_FALSE(exceeds_memory(1.5 * kGiB)) << c.text;
        EXPECT_EQ(available_memory_text(), c.text);
        // A group of arrays that fits only one by one stops before the first is allocated.
        std::string stop;
        try {
            check_arrays_fit({{"F_UNKNOWNS", {1000, 100000}}, {"F_UNKNOWNS_D", {1000, 100000}},
                              {"F_UNKNOWNS_DD", {1000, 100000}}});
        } catch (const RunStop& s) {
            stop = s.what();
        }
        EXPECT_EQ(stop, std::string(" NOT ENOUGH MEMORY: arrays F_UNKNOWNS (1000 x 100000), F_UNKNOWNS_D (1000 x "
                                    "100000), F_UNKNOWNS_DD (1000 x 100000) need 2.4E+09 BYTES together, ") +
                            c.text);
        EXPECT_NO_THROW(check_arrays_fit({{"F_UNKNOWNS", {1000, 100000}}, {"F_UNKNOWNS_D", {1000, 100000}}}));
        set_memory_root("");
    }
}

/// A file of a fake system whose text changes from one reading to the next,
/// as the kernel's figures do: a named pipe that gives `texts` to its
/// readers in turn, and the last one to every reader after them.
///
/// The kernel reports a reader's close before it lets go of the pipe, so a
/// writer opened for the next reader may meet the one that is leaving: the
/// text then stays in the pipe, with the writer held open, until a reader
/// takes it, and only a text taken counts as a reading. Every wait on a
/// reader that holds the pipe is bounded: past it the file says what went
/// wrong in `trouble()` and from then on gives every reader an empty text at
/// once, so that a test fails instead of waiting for ever.
class ChangingFile {
public:
    /// How long a reader may hold the pipe without taking its text or, once
    /// given the end of it, without closing it.
    static constexpr std::chrono::seconds kPatience{10};

    ChangingFile(const std::filesystem::path& path, std::vector<std::string> texts)
        : path_(path), texts_(std::move(texts)) {
        // A text goes into the pipe in one write, and an empty one could not
        // be told from a text taken.
        if (texts_.empty()) return;
        for (const std::string& text : texts_)
            if (text.empty() || text.size() > PIPE_BUF) return;
        std::filesystem::remove(path_);
        if (::mkfifo(path_.c_str(), 0600) != 0) return;
        watch_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch_ < 0 || ::inotify_add_watch(watch_, path_.c_str(), IN_CLOSE_NOWRITE) < 0) return;
        server_ = std::thread([this] { serve(); });
    }
    ~ChangingFile() {
        stop_ = true;
        if (server_.joinable()) server_.join();
        if (watch_ >= 0) ::close(watch_);
    }
    ChangingFile(const ChangingFile&) = delete;
    ChangingFile& operator=(const ChangingFile&) = delete;
    bool serving() const { return server_.joinable(); }
    /// The readings served so far: texts a reader took whole.
    int readings() const { return served_.load(); }
    /// What kept the file from serving its readers ("" while it serves them).
    std::string trouble() const {
        const std::lock_guard<std::mutex> hold(trouble_lock_);
        return trouble_;
    }

private:
    using Clock = std::chrono::steady_clock;

    void serve() {
        // A write that finds the reader gone raises SIGPIPE in this thread:
        // held back here and dropped, the write's EPIPE says it all.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        for (std::size_t k = 0; !stop_; ++k) {
            const std::string& text = texts_[std::min(k, texts_.size() - 1)];
            // A writer opens only while a reader holds the pipe (or waits
            // in its open); none may come for a long time, and nobody waits.
            int fd = -1;
            while (!stop_ && (fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fd < 0) return;
            const Handed handed = hand_over(fd, text, pipe_signal);
            // Counted before the reader can see the end of the text.
            if (handed.taken) ++served_;
            ::close(fd);
            if (stop_) return;
            if (!handed.taken) return give_up("reading " + std::to_string(k + 1) + ": " + handed.failure);
            // The reader saw the end of its text: the next one waits until it
            // has closed the pipe, or it would read on into the next text.
            if (!closed_within(kPatience))
                return give_up("reading " + std::to_string(k + 1) + ": the reader kept the pipe open " +
                               std::to_string(kPatience.count()) + " s after the end of its text");
        }
    }

    /// What became of a text put in the pipe.
    struct Handed {
        bool taken = false;  ///< a reader took all of it
        std::string failure; ///< else what failed ("" when the file was stopped)
    };

    /// Puts `text` in the pipe of writer `fd` and waits until a reader has
    /// taken all of it, the file is stopped or a reader holds it too long.
    Handed hand_over(int fd, const std::string& text, const sigset_t& pipe_signal) {
        bool written = false;
        Clock::time_point held_since = Clock::now();
        while (!stop_) {
            pollfd p{fd, 0, 0};
            const bool reader = ::poll(&p, 1, 0) >= 0 && (p.revents & POLLERR) == 0;
            if (!reader) held_since = Clock::now(); // nobody waits on the text
            if (reader && !written) {
                const ssize_t n = ::write(fd, text.data(), text.size());
                const int error = n < 0 ? errno : 0;
                written = n == static_cast<ssize_t>(text.size());
                if (error == EPIPE) {
                    // The reader left before the text came: wait for the next.
                    const timespec now{0, 0};
                    while (sigtimedwait(&pipe_signal, nullptr, &now) == SIGPIPE) {
                    }
                } else if (!written && error != EINTR && error != EAGAIN) {
                    return {false, "writing the text failed (" +
                                       std::string(n < 0 ? std::strerror(error) : "cut short") + ")"};
                }
            }
            // The reader that was leaving when the writer opened never reads
            // it: the text stays until the next reader takes it.
            int queued = -1;
            if (written && ::ioctl(fd, FIONREAD, &queued) == 0 && queued == 0) return {true, ""};
            if (Clock::now() - held_since > kPatience)
                return {false, "a reader held the pipe " + std::to_string(kPatience.count()) +
                                   " s without taking its text"};
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {false, ""};
    }

    /// Whether a reader's close of the pipe is reported within `limit` (or
    /// the file is stopped).
    bool closed_within(Clock::duration limit) {
        const Clock::time_point end = Clock::now() + limit;
        while (!stop_) {
            pollfd p{watch_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                alignas(inotify_event) char events[4096];
                if (::read(watch_, events, sizeof events) > 0) return true;
            }
            if (Clock::now() > end) return false;
        }
        return true;
    }

    /// Says `why` the file stopped serving, then gives every reader that
    /// comes an empty text at once until the file is stopped.
    void give_up(const std::string& why) {
        {
            const std::lock_guard<std::mutex> hold(trouble_lock_);
            trouble_ = path_.filename().string() + ", " + why;
        }
        while (!stop_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::filesystem::path path_;
    std::vector<std::string> texts_;
    int watch_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> served_{0};
    mutable std::mutex trouble_lock_;
    std::string trouble_;
    std::thread server_;
};

TEST(Memory, TheCgroupLimitRefusesARequestOnlyWhereAFreshLookFindsItShortToo) {
    // The usage figure of a group read twice: a look that finds the request
    // short (a figure taken while the group's pages came and went) is taken
    // again before the run is refused anything.
    struct Case {
        const char* name;
        std::vector<std::string> usage; ///< the usage file's texts, one reading after another
        bool within;                    ///< the guard lets a request of 1 MiB through
        int readings;                   ///< readings of the usage file
    };
    const Case cases[] = {
        {"ShortThenFresh", {"1073741824\n", "536870912\n"}, true, 2},
        {"ShortTwice", {"1073741824\n", "1056964608\n"}, false, 2},
        {"RoomAtOnce", {"536870912\n"}, true, 1},
    };
    struct Layout {
        const char* name;
        std::string cgroup;
        std::string folder;
        std::string limit_file;
        std::string usage_file;
    };
    const Layout layouts[] = {
        {"v2", "0::/job\n", "sys/fs/cgroup/job", "memory.max", "memory.current"},
        {"v1", "4:memory:/job\n0::/\n", "sys/fs/cgroup/memory/job", "memory.limit_in_bytes", "memory.usage_in_bytes"},
    };
    for (const Layout& l : layouts)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(l.name) + " " + c.name);
            const FakeSystem system({{"proc/meminfo", kMeminfo8G},
                                     {"proc/self/cgroup", l.cgroup},
                                     {l.folder + "/" + l.limit_file, "1073741824\n"},
                                     {l.folder + "/memory.stat", "active_file 0\ninactive_file 0\n"}});
            const ChangingFile usage(std::filesystem::path(system.root()) / l.folder / l.usage_file, c.usage);
            ASSERT_TRUE(usage.serving());
            set_memory_root(system.root());
            const bool within = detail::within_cgroup_limit(1u << 20);
            set_memory_root("");
            detail::cgroup_near.store(false);
            EXPECT_EQ(usage.trouble(), "");
            EXPECT_EQ(within, c.within);
            EXPECT_EQ(usage.readings(), c.readings);
        }
    // A large request checked against the memory available alike: the stop
    // for want of memory, and its text, rest on the fresh look.
    const FakeSystem system({{"proc/meminfo", kMeminfo8G},
                             {"proc/self/cgroup", "0::/job\n"},
                             {"sys/fs/cgroup/job/memory.max", "1073741824\n"}});
    const ChangingFile usage(std::filesystem::path(system.root()) / "sys/fs/cgroup/job/memory.current",
                             {"1073741824\n", "536870912\n"});
    ASSERT_TRUE(usage.serving());
    set_memory_root(system.root());
    const bool exceeds = exceeds_memory(256 * kMiB);
    const std::string text = available_memory_text();
    set_memory_root("");
    EXPECT_EQ(usage.trouble(), "");
    EXPECT_FALSE(exceeds);
    EXPECT_EQ(text, "THE CGROUP MEMORY LIMIT LEAVES 5.37E+08 BYTES AVAILABLE");
}

/// Runs `body` in a forked child whose address space is capped at what it
/// takes now plus `room` bytes; the child's exit status (0 when `body`
/// returned true).
template <class Body>
int in_capped_child(double room, Body body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const double in_use = 1024.0 * test::self_status_figure("VmSize:");
        const rlimit cap{static_cast<rlim_t>(in_use + room), RLIM_INFINITY};
        if (::setrlimit(RLIMIT_AS, &cap) != 0) ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Memory, TheAddressSpaceLimitOfTheProcessIsSeenAndARefusedAllocationSaysWhatItAskedFor) {
#if defined(ZUNO_TEST_SHADOW_MEMORY)
    GTEST_SKIP() << "the sanitizer's shadow memory takes more than any address-space limit leaves";
#else
    // The real limit set by setrlimit: the figure is what it leaves, named.
    // The child's address space may shrink a little between the reading that
    // set the limit and the figure's own (the allocator handing back the top
    // of its heap: 8 kB seen), which leaves that much more.
    EXPECT_EQ(in_capped_child(512 * kMiB,
                              [] {
                                  const AvailableMemory m = available_memory();
                                  return m.bound == MemoryBound::address_space && m.bytes > 400 * kMiB &&
                                         m.bytes <= 513 * kMiB && exceeds_memory(1 * kGiB) &&
                                         available_memory_text().rfind("THE ADDRESS-SPACE LIMIT (ulimit -v) LEAVES", 0) == 0;
                              }),
              0);
    // An array beyond the limit stops before it is allocated, naming the limit.
    EXPECT_EQ(in_capped_child(512 * kMiB,
                              [] {
                                  Array2<double> a("BIG");
                                  try {
                                      a.allocate(1024, 131072); // 1 GiB
                                  } catch (const RunStop& s) {
                                      return std::string(s.what()) ==
                                             " NOT ENOUGH MEMORY: array BIG of 1024 x 131072 entries needs 1.07E+09 "
                                             "BYTES, " + available_memory_text();
                                  }
                                  return false;
                              }),
              0);
    // Figures that let an allocation through which the system then refuses:
    // the stop says what was asked for and that the system refused it.
    const FakeSystem plenty({{"proc/meminfo", kMeminfo8G}});
    const std::string root = plenty.root();
    EXPECT_EQ(in_capped_child(512 * kMiB,
                              [&root] {
                                  set_memory_root(root);
                                  Array2<double> a("BIG");
                                  try {
                                      a.allocate(1024, 131072);
                                  } catch (const RunStop& s) {
                                      return std::string(s.what()) ==
                                             " NOT ENOUGH MEMORY: array BIG of 1024 x 131072 entries: THE SYSTEM "
                                             "REFUSED THE 1.07E+09 BYTES IT ASKED FOR THOUGH THE MACHINE HAS 8.59E+09 "
                                             "BYTES AVAILABLE (THE KERNEL'S OVERCOMMIT POLICY OR ANOTHER PROCESS TOOK IT)";
                                  }
                                  return false;
                              }),
              0);
#endif
}

/// VmSize of the test process, bytes, read apart from the program.
double address_space_taken() { return 1024.0 * test::self_status_figure("VmSize:"); }

TEST(Memory, ARefusedRequestNamesWhatWasAskedForAndTheLimitThatRefusedIt) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::vector<double> refused; ///< requests refused in a row (the first is said); none: size unknown
        const char* text;
    };
    const std::map<std::string, std::string> two_g = {{"proc/meminfo", "MemAvailable: 2097152 kB\n"}};
    const std::map<std::string, std::string> capped = {{"proc/meminfo", kMeminfo8G},
                                                       {"proc/self/limits", address_limit(4 * kGiB)},
                                                       {"proc/self/status", "VmSize:\t 4193280 kB\n"}};
    const std::map<std::string, std::string> group = {{"proc/meminfo", kMeminfo8G},
                                                      {"proc/self/cgroup", "0::/job\n"},
                                                      {"sys/fs/cgroup/job/memory.max", "2147483648\n"},
                                                      {"sys/fs/cgroup/job/memory.current", "2042626048\n"}};
    const Case cases[] = {
        // A small request that the allocator's growth of its heap (up to
        // 64 MiB) no longer fits beside what the limit leaves.
        {"AddressSpace",
         capped,
         {4096.0, 24.0},
         " OUT OF MEMORY: THE SYSTEM REFUSED THE 4.1E+03 BYTES THE RUN ASKED FOR: THE ADDRESS-SPACE LIMIT (ulimit -v) "
         "LEAVES 1.05E+06 BYTES AVAILABLE"},
        {"Cgroup",
         group,
         {1.0 * kGiB},
         " OUT OF MEMORY: THE SYSTEM REFUSED THE 1.07E+09 BYTES THE RUN ASKED FOR: THE CGROUP MEMORY LIMIT LEAVES "
         "1.05E+08 BYTES AVAILABLE"},
        {"Machine",
         two_g,
         {4.0 * kGiB},
         " OUT OF MEMORY: THE RUN NEEDS MORE MEMORY THAN THE MACHINE GIVES IT: THE SYSTEM REFUSED THE 4.29E+09 BYTES "
         "IT "
         "ASKED FOR: THE MACHINE HAS 2.15E+09 BYTES AVAILABLE"},
        {"FiguresThatWouldHoldIt",
         {{"proc/meminfo", kMeminfo8G}},
         {1.0 * kGiB},
         " OUT OF MEMORY: THE SYSTEM REFUSED THE 1.07E+09 BYTES THE RUN ASKED FOR THOUGH THE MACHINE HAS 8.59E+09 "
         "BYTES AVAILABLE (THE KERNEL'S OVERCOMMIT POLICY OR ANOTHER PROCESS TOOK IT)"},
        {"SizeUnknownMachine",
         two_g,
         {},
         " OUT OF MEMORY: THE RUN NEEDS MORE MEMORY THAN THE MACHINE GIVES IT: THE MACHINE HAS 2.15E+09 BYTES "
         "AVAILABLE"},
        {"SizeUnknownAddressSpace",
         capped,
         {},
         " OUT OF MEMORY: THE SYSTEM REFUSED MEMORY THE RUN ASKED FOR: THE ADDRESS-SPACE LIMIT (ulimit -v) LEAVES "
         "1.05E+06 BYTES AVAILABLE"},
    };
    for (const Case& c : cases) {
        const FakeSystem system(c.files);
        set_memory_root(system.root());
        forget_refused_requests();
        for (double bytes : c.refused) detail::allocation_refused(static_cast<std::size_t>(bytes));
        char text[512];
        EXPECT_EQ(refused_memory_text(text, sizeof text), c.text) << c.name;
        EXPECT_EQ(std::string(text), c.text) << c.name;
        // Cut to what the buffer holds, and ended.
        char short_text[24];
        EXPECT_EQ(refused_memory_text(short_text, sizeof short_text), std::string(c.text).substr(0, 23)) << c.name;
        set_memory_root("");
    }
    forget_refused_requests();
}

TEST(Memory, ARunOfRefusalsIsNamedByTheRequestThatBeganIt) {
    forget_refused_requests();
    EXPECT_EQ(refused_request_bytes(), 0u);
    // The stop's own small requests, refused after it, do not hide it.
    detail::allocation_refused(1u << 30);
    detail::allocation_refused(32);
    EXPECT_EQ(refused_request_bytes(), 1u << 30);
    // Once a request succeeds, the next refusal begins a run of its own.
    detail::allocation_given();
    detail::allocation_refused(4096);
    detail::allocation_refused(16);
    EXPECT_EQ(refused_request_bytes(), 4096u);
    forget_refused_requests();
    EXPECT_EQ(refused_request_bytes(), 0u);
}

TEST(Memory, TheStopReserveIsAddressSpaceThatGoesBackToTheSystem) {
    // The process's address space also moves with the libraries' own threads
    // (a pool still starting when the test begins): a few readings, one of
    // which must see the reserve come and go alone.
    const double reserve = static_cast<double>(kStopReserveBytes);
    std::string readings;
    bool seen = false;
    for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
        release_stop_reserve();
        const double free_before = address_space_taken();
        keep_stop_reserve();
        EXPECT_TRUE(stop_reserve_kept());
        keep_stop_reserve(); // held once
        const double kept = address_space_taken() - free_before;
        release_stop_reserve();
        EXPECT_FALSE(stop_reserve_kept());
        const double back = address_space_taken() - free_before;
        seen = std::abs(kept - reserve) <= 65536.0 && std::abs(back) <= 65536.0;
        readings += " kept " + std::to_string(kept) + ", after " + std::to_string(back) + ";";
    }
    EXPECT_TRUE(seen) << readings;
    release_stop_reserve(); // nothing to give back
    keep_stop_reserve();
}

} // namespace
} // namespace zuno
