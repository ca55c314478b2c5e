// The run's folder of out-of-core factor files: where it is made, what a
// temporary folder that cannot take it gives, a folder name longer than the
// library keeps, and the removal of folders that ended runs left behind.
#include "platform/factor_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/out_of_core_cholesky.hpp"
#include "platform/run_lock.hpp"
#include "platform/sparse_calling_sequence.hpp"
#include "scoped_env.hpp"
#include "test_util.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zuno::platform;
using zuno::test::ScopedEnv;

/// A scratch temporary folder for the test; the run's factor folder starts
/// and ends the test unmade.
class FactorFolderTest : public ::testing::Test {
protected:
    FactorFolderTest() : scratch_(false), tmp_("TMPDIR", scratch_.path().string()) { remove_run_factor_folder(); }
    ~FactorFolderTest() override { remove_run_factor_folder(); }
    const fs::path& tmp() const { return scratch_.path(); }

private:
    zuno::test::ScratchDir scratch_;
    ScopedEnv tmp_;
};

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

TEST_F(FactorFolderTest, IsAPrivateLockedFolderOfTheTemporaryFolderUntilRemoved) {
    FactorFolder f;
    std::string cause;
    ASSERT_TRUE(run_factor_folder(f, cause)) << cause;
    EXPECT_EQ(fs::path(f.path).parent_path(), tmp());
    EXPECT_EQ(fs::path(f.path).filename().string().rfind("zuno_factors_", 0), 0u) << f.path;
    EXPECT_EQ(f.library_path, f.path);
    struct stat st {};
    ASSERT_EQ(::stat(f.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Its lock is taken: another open of the lock file cannot have it.
    const int fd = ::open((f.path + "/owner.lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    // One folder per run.
    FactorFolder again;
    ASSERT_TRUE(run_factor_folder(again, cause));
    EXPECT_EQ(again.path, f.path);
    remove_run_factor_folder();
    EXPECT_TRUE(entries(tmp()).empty());
}

TEST_F(FactorFolderTest, ATemporaryFolderThatCannotTakeItSaysWhy) {
    const fs::path file = tmp() / "plain_file";
    zuno::test::write_file(file, "x");
    struct Case {
        fs::path folder;
        const char* cause;
    };
    const Case cases[] = {{tmp() / "missing", "IT DOES NOT EXIST"},
                          {file, "IT IS NOT A FOLDER"},
                          {"/proc/self", "IT CANNOT TAKE A FOLDER (No such file or directory)"}};
    for (const Case& c : cases) {
        ScopedEnv t("TMPDIR", c.folder.string());
        FactorFolder f;
        std::string cause;
        EXPECT_FALSE(run_factor_folder(f, cause)) << c.folder;
        EXPECT_EQ(cause, c.cause) << c.folder;
    }
    if (::geteuid() != 0) {
        // Permissions hold for a user other than root.
        const fs::path locked = tmp() / "locked";
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
        ScopedEnv t("TMPDIR", locked.string());
        FactorFolder f;
        std::string cause;
        EXPECT_FALSE(run_factor_folder(f, cause));
        EXPECT_EQ(cause, "IT IS NOT WRITABLE (Permission denied)");
        fs::permissions(locked, fs::perms::owner_all);
    }
}

TEST_F(FactorFolderTest, ALongFolderNameReachesTheLibraryWholeAndTheFactorGoesThere) {
    // 3 x 100 characters below the scratch folder: the library keeps 255.
    fs::path deep = tmp();
    for (char c : {'a', 'b', 'c'}) deep /= std::string(100, c);
    fs::create_directories(deep);
    ScopedEnv t("TMPDIR", deep.string());
    FactorFolder f;
    std::string cause;
    ASSERT_TRUE(run_factor_folder(f, cause)) << cause;
    EXPECT_EQ(fs::path(f.path).parent_path(), deep);
    EXPECT_GT(f.path.size(), kLibraryFolderLimit);
    EXPECT_LE(f.library_path.size(), kLibraryFolderLimit);
    // A file made through the library's name is in the folder.
    zuno::test::write_file(f.library_path + "/probe", "factor");
    EXPECT_EQ(zuno::test::read_file(f.path + "/probe"), "factor");

    // The out-of-core factorisation in that folder solves the tridiagonal
    // system of the second difference: x = (1, ..., n) for b = (0, ..., 0, n + 1).
    const int n = 40;
    std::vector<int> ia{1}, ja;
    std::vector<double> a;
    for (int r = 1; r <= n; ++r) {
        ja.push_back(r), a.push_back(2.0);
        if (r < n) ja.push_back(r + 1), a.push_back(-1.0);
        ia.push_back(static_cast<int>(ja.size()) + 1);
    }
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    OutOfCoreCholesky ooc;
    ASSERT_EQ(ooc.analyse(n, ia.data(), ja.data(), 1, order, f.library_path), 0);
    ASSERT_EQ(ooc.factor(a.data()), 0);
    std::vector<double> b(n, 0.0), x(n, 0.0);
    b[n - 1] = n + 1.0;
    ASSERT_EQ(ooc.solve(b.data(), x.data()), 0);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i], i + 1.0, 1e-12 * n);
    // Nothing went to the folder the first 255 characters name.
    EXPECT_FALSE(fs::exists(f.path.substr(0, kLibraryFolderLimit)));
    ASSERT_FALSE(ooc.pivots().empty());
    ooc.release();
    EXPECT_EQ(ooc.pivots().capacity(), 0u); // given back, not only emptied
    EXPECT_EQ(ooc.diagonal().capacity(), 0u);
    remove_run_factor_folder();
    EXPECT_TRUE(entries(deep).empty());
}

/// A lock file held by this test while it lives (as a running run holds its own).
class HeldLock {
public:
    explicit HeldLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR)) {
        EXPECT_TRUE(fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0) << file;
    }
    ~HeldLock() { ::close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_;
};

TEST_F(FactorFolderTest, OnlyFoldersCertainlyOfEndedRunsGo) {
    const fs::path outside = tmp() / "outside";
    fs::create_directory(outside);
    zuno::test::write_file(outside / "keep.dat", "user data");
    zuno::test::write_file(outside / "owner.lock", "");
    struct Case {
        const char* name;
        bool removed;
        std::function<void(const fs::path&)> change = {}; // of a folder made as an ended run leaves it
    };
    const auto chmod = [](fs::perms p) { return [p](const fs::path& d) { fs::permissions(d, p); }; };
    const Case cases[] = {
        {"zuno_factors_ended1", true},
        {"zuno_factors_Lock0n", true, [](const fs::path& d) { fs::remove(d / "zuno_factor__mumps_0_AbCdEf"); }},
        {"zuno_factors_runnin", false}, // its lock is held below
        {"zuno_factors_my_results", false},
        {"other_folder", false},
        {"zuno_factors_abc12", false},
        {"zuno_factors_abc-12", false},
        {"zuno_factors_mode75", false, chmod(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec)},
        {"zuno_factors_mode77", false, chmod(fs::perms::all)},
        {"zuno_factors_nolock", false, [](const fs::path& d) { fs::remove(d / "owner.lock"); }},
        {"zuno_factors_passng", false, [](const fs::path& d) { fs::rename(d / "owner.lock", d / "owner.lock.new"); }},
        {"zuno_factors_other1", false, [](const fs::path& d) { zuno::test::write_file(d / "results.txt", "r"); }},
        {"zuno_factors_subdir", false, [](const fs::path& d) { fs::create_directory(d / "zuno_factor_dir"); }},
        {"zuno_factors_linkin", false,
         [&](const fs::path& d) { fs::create_symlink(outside / "keep.dat", d / "zuno_factor__mumps_0_link"); }},
        {"zuno_factors_lockln", false,
         [&](const fs::path& d) {
             fs::remove(d / "owner.lock");
             fs::create_symlink(outside / "owner.lock", d / "owner.lock");
         }},
        {"zuno_factors_lockdr", false,
         [](const fs::path& d) {
             fs::remove(d / "owner.lock");
             fs::create_directory(d / "owner.lock");
         }},
    };
    for (const Case& c : cases) {
        const fs::path d = tmp() / c.name;
        fs::create_directory(d);
        fs::permissions(d, fs::perms::owner_all);
        zuno::test::write_file(d / "zuno_factor__mumps_0_AbCdEf", std::string(100, 'f'));
        zuno::test::write_file(d / "owner.lock", "");
        if (c.change) c.change(d);
    }
    // A link named as a factor folder, to a folder that looks like an ended run's: never followed.
    fs::create_directory(tmp() / "target");
    fs::permissions(tmp() / "target", fs::perms::owner_all);
    zuno::test::write_file(tmp() / "target" / "owner.lock", "");
    fs::create_directory_symlink(tmp() / "target", tmp() / "zuno_factors_link01");
    // An hour old: no age lets a folder without its lock go.
    const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp() / "zuno_factors_nolock").c_str(), old, 0), 0);

    {
        const HeldLock running(tmp() / "zuno_factors_runnin" / "owner.lock");
        EXPECT_EQ(remove_stale_factor_folders(), 2);
        for (const Case& c : cases) EXPECT_EQ(fs::exists(tmp() / c.name), !c.removed) << c.name;
        EXPECT_TRUE(fs::exists(tmp() / "target" / "owner.lock"));
        EXPECT_TRUE(fs::is_symlink(tmp() / "zuno_factors_link01"));
        EXPECT_EQ(zuno::test::read_file(outside / "keep.dat"), "user data");
        // Nothing was taken out of the folders that stay.
        EXPECT_EQ(entries(tmp() / "zuno_factors_other1").size(), 3u);
        EXPECT_EQ(entries(tmp() / "zuno_factors_my_results").size(), 2u);
    }
    // With its lock free, the running folder goes at the next start.
    EXPECT_EQ(remove_stale_factor_folders(), 1);
    EXPECT_FALSE(fs::exists(tmp() / "zuno_factors_runnin"));
}

/// What another run's clean-up did at each step of making the run's folder.
struct CleanUpSeen {
    int removed = -1;
    bool folder_stayed = false;
};
CleanUpSeen g_seen[2];

/// The hook of the test below: another run starts and cleans up between the
/// steps of making this run's folder, the folder an hour old.
void clean_up_between_steps(FolderStep step, const std::string& folder) {
    const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ::utimensat(AT_FDCWD, folder.c_str(), old, 0);
    CleanUpSeen& seen = g_seen[static_cast<int>(step)];
    seen.removed = remove_stale_factor_folders();
    seen.folder_stayed = fs::is_directory(folder);
}

TEST_F(FactorFolderTest, AnotherRunsCleanUpWhileTheFolderIsMadeLeavesIt) {
    set_factor_folder_hook(clean_up_between_steps);
    FactorFolder f;
    std::string cause;
    const bool made = run_factor_folder(f, cause);
    set_factor_folder_hook(nullptr);
    ASSERT_TRUE(made) << cause;
    for (FolderStep step : {FolderStep::made, FolderStep::locked}) {
        const CleanUpSeen& seen = g_seen[static_cast<int>(step)];
        EXPECT_EQ(seen.removed, 0) << static_cast<int>(step);
        EXPECT_TRUE(seen.folder_stayed) << static_cast<int>(step);
    }
    // The lock file stands under its name, locked by this run: a clean-up now leaves it too.
    EXPECT_EQ(entries(f.path), std::vector<std::string>{"owner.lock"});
    const int fd = ::open((f.path + "/owner.lock").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    EXPECT_EQ(remove_stale_factor_folders(), 0);
    EXPECT_TRUE(fs::is_directory(f.path));
}

/// A file system that takes no flock: every lock call fails with ENOSYS.
int no_flock(int, int) {
    errno = ENOSYS;
    return -1;
}

TEST_F(FactorFolderTest, OnAFileSystemWithoutLocksServesWithoutItsLockAndIsNeverTakenForStale) {
    // A folder of an ended run, in every other way one the clean-up takes.
    const fs::path ended = tmp() / "zuno_factors_Ab12Cd";
    fs::create_directory(ended);
    fs::permissions(ended, fs::perms::owner_all);
    zuno::test::write_file(ended / "owner.lock", "");
    zuno::test::write_file(ended / (std::string(kFactorFilePrefix) + "_mumps_0"), "f");
    set_lock_call(no_flock);
    FactorFolder f;
    std::string cause;
    const bool made = run_factor_folder(f, cause);
    const int removed = remove_stale_factor_folders();
    set_lock_call(nullptr);
    ASSERT_TRUE(made) << cause;
    EXPECT_TRUE(fs::exists(fs::path(f.path) / "owner.lock"));
    EXPECT_FALSE(fs::exists(fs::path(f.path) / "owner.lock.new"));
    // The clean-up cannot tell whether a run lives: it removes nothing.
    EXPECT_EQ(removed, 0);
    EXPECT_TRUE(fs::exists(ended / "owner.lock"));
    // Said once.
    EXPECT_EQ(take_factor_folder_warning(),
              "THE TEMPORARY FOLDER " + tmp().string() + " (TMPDIR) TAKES NO LOCK (" + std::strerror(ENOSYS) +
                  "): THE RUN USES ITS FACTOR FOLDER " + f.path +
                  " WITHOUT ITS LOCK, AND THE START-OF-RUN CLEAN-UP OF OTHER RUNS CANNOT TELL THAT IT IS LIVE");
    EXPECT_EQ(take_factor_folder_warning(), "");
    // An error that is no missing lock support still refuses the folder.
    remove_run_factor_folder();
    set_lock_call([](int, int) {
        errno = EBADF;
        return -1;
    });
    EXPECT_FALSE(run_factor_folder(f, cause));
    set_lock_call(nullptr);
}

TEST(TemporaryFolder, IsTmpdirWithoutItsTrailingSeparatorsOrTmp) {
    struct Case {
        const char* tmpdir; // nullptr: unset
        const char* folder;
    };
    const Case cases[] = {{nullptr, "/tmp"}, {"", "/tmp"}, {"/scratch/x", "/scratch/x"}, {"/scratch/x//", "/scratch/x"},
                          {"/", "/"}};
    for (const Case& c : cases) {
        ScopedEnv t("TMPDIR", c.tmpdir ? std::optional<std::string>(c.tmpdir) : std::nullopt);
        EXPECT_EQ(temporary_folder(), c.folder) << (c.tmpdir ? c.tmpdir : "(unset)");
    }
}

} // namespace
