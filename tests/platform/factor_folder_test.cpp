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
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/pardiso.hpp"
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
    ooc.release();
    remove_run_factor_folder();
    EXPECT_TRUE(entries(deep).empty());
}

TEST_F(FactorFolderTest, FoldersOfEndedRunsGoAndThoseInUseOrOfOthersStay) {
    auto folder = [&](const std::string& name, bool lock_file) {
        fs::create_directory(tmp() / name);
        zuno::test::write_file(tmp() / name / "zuno_factor__mumps_0_x", std::string(100, 'f'));
        if (lock_file) zuno::test::write_file(tmp() / name / "owner.lock", "");
    };
    folder("zuno_factors_ended", true);     // its run has gone: the lock is free
    folder("zuno_factors_running", true);   // its run holds the lock
    folder("zuno_factors_starting", false); // no lock yet, just made
    folder("zuno_factors_abandoned", false); // no lock, an hour old
    folder("other_folder", true);           // not a factor folder
    fs::create_directory(tmp() / "target");
    fs::create_directory_symlink(tmp() / "target", tmp() / "zuno_factors_link"); // never followed
    const int held = ::open((tmp() / "zuno_factors_running" / "owner.lock").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const struct timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (tmp() / "zuno_factors_abandoned").c_str(), old, 0), 0);

    EXPECT_EQ(remove_stale_factor_folders(), 2);
    ::close(held);
    std::vector<std::string> left = entries(tmp());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"other_folder", "target", "zuno_factors_link", "zuno_factors_running",
                                              "zuno_factors_starting"}));
    // With its lock free, the running folder goes at the next start.
    EXPECT_EQ(remove_stale_factor_folders(), 1);
    EXPECT_FALSE(fs::exists(tmp() / "zuno_factors_running"));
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
