#include "platform/factor_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

#include "support/interruption.hpp"

namespace zuno::platform {

namespace {

constexpr std::string_view kPrefix = "zuno_factors_";
constexpr const char* kLockName = "owner.lock";
/// A folder of ours without its lock file is one whose run was stopped
/// between making it and locking it; after this long it is stale.
constexpr std::time_t kUnlockedAge = 600;

struct RunFolder {
    FactorFolder folder;
    int lock_fd = -1;
    int dir_fd = -1; // open only when the library is told the folder through it
};

RunFolder& run_folder() {
    static RunFolder* const r = new RunFolder; // used until the process ends
    return *r;
}

std::string errno_text(int err) { return std::strerror(err); }

/// What an error of making the run's folder (or of reaching the temporary
/// folder, `reaching`) says about the temporary folder.
std::string create_cause(int err, bool reaching = false) {
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS: return "IT IS NOT WRITABLE (" + errno_text(err) + ")";
    case ENOSPC:
    case EDQUOT: return "IT HAS NO SPACE LEFT (" + errno_text(err) + ")";
    case ENOTDIR: return "IT IS NOT A FOLDER";
    default:
        if (reaching && err == ENOENT) return "IT DOES NOT EXIST";
        return "IT CANNOT TAKE A FOLDER (" + errno_text(err) + ")";
    }
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

std::string temporary_folder() {
    const char* t = std::getenv("TMPDIR");
    if (t == nullptr || *t == '\0') return "/tmp";
    std::string s(t);
    // "/a/b/" and "/a/b" name one folder.
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::string temporary_folder_text() {
    const char* t = std::getenv("TMPDIR");
    if (t == nullptr || *t == '\0') return "THE TEMPORARY FOLDER /tmp (TMPDIR NOT SET)";
    return "THE TEMPORARY FOLDER " + temporary_folder() + " (TMPDIR)";
}

bool run_factor_folder(FactorFolder& folder, std::string& cause) {
    RunFolder& r = run_folder();
    const std::string base = temporary_folder();
    if (!r.folder.path.empty()) {
        // The folder serves the run while it stands where TMPDIR says; one
        // that a cleaner of the temporary folder took away is made anew.
        std::string made_in = r.folder.path.substr(0, r.folder.path.rfind('/'));
        if (made_in.empty()) made_in = "/";
        if (made_in == base && ::access(r.folder.path.c_str(), W_OK) == 0) {
            folder = r.folder;
            return true;
        }
        remove_run_factor_folder();
    }
    struct stat st {};
    if (::stat(base.c_str(), &st) != 0) {
        cause = create_cause(errno, true);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        cause = "IT IS NOT A FOLDER";
        return false;
    }
    std::string name = base + "/" + std::string(kPrefix) + "XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        cause = create_cause(errno);
        return false;
    }
    const std::string path(buffer.data());
    // Registered before anything is written in it: an interruption from now
    // on removes it.
    if (!interruption::add_scratch_folder(path)) {
        // The run is being interrupted: it ends without going on.
        ::rmdir(path.c_str());
        interruption::wait_if_interrupted();
        cause = "THE RUN IS BEING INTERRUPTED";
        return false;
    }
    const std::string lock = path + "/" + kLockName;
    int lock_fd = ::open(lock.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0 || ::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close_fd(lock_fd);
        interruption::remove_scratch_folder(path);
        cause = create_cause(err);
        return false;
    }
    std::string library_path = path;
    int dir_fd = -1;
    if (path.size() > kLibraryFolderLimit) {
        // A folder name longer than the library keeps: the library is told
        // the folder through a descriptor held open on it.
        dir_fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        library_path = dir_fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(dir_fd);
        const std::string probe = library_path + "/" + kLockName;
        if (dir_fd < 0 || ::access(probe.c_str(), W_OK) != 0) {
            close_fd(dir_fd);
            close_fd(lock_fd);
            interruption::remove_scratch_folder(path);
            cause = "ITS NAME WITH THE RUN'S FOLDER HAS " + std::to_string(path.size()) +
                    " CHARACTERS, MORE THAN THE " + std::to_string(kLibraryFolderLimit) +
                    " THE OUT-OF-CORE SOLVER TAKES";
            return false;
        }
    }
    r.folder = FactorFolder{path, library_path};
    r.lock_fd = lock_fd;
    r.dir_fd = dir_fd;
    folder = r.folder;
    return true;
}

void remove_run_factor_folder() {
    RunFolder& r = run_folder();
    if (r.folder.path.empty()) return;
    interruption::remove_scratch_folder(r.folder.path);
    close_fd(r.dir_fd);
    close_fd(r.lock_fd);
    r.folder = FactorFolder{};
}

int remove_stale_factor_folders() {
    const std::string base = temporary_folder();
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr) return 0;
    std::vector<std::string> candidates;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (name.substr(0, kPrefix.size()) == kPrefix) candidates.emplace_back(name);
    }
    ::closedir(dir);
    const std::string& own = run_folder().folder.path;
    int removed = 0;
    for (const std::string& name : candidates) {
        const std::string path = base + "/" + name;
        struct stat st {};
        // Only real folders of this user: never a link, never another user's.
        if (path == own || ::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const std::string lock = path + "/" + kLockName;
        int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        bool stale = false;
        if (fd >= 0) {
            // The lock is free only when the run that took it has ended; it is
            // held while the folder goes, so that two runs never share it.
            stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        } else if (errno == ENOENT) {
            stale = std::time(nullptr) - st.st_mtime > kUnlockedAge;
        }
        if (stale) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
            if (!ec) ++removed;
        }
        close_fd(fd);
    }
    return removed;
}

double free_disk_bytes(const std::string& path) {
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0) return -1.0;
    return static_cast<double>(s.f_bavail) * static_cast<double>(s.f_frsize);
}

} // namespace zuno::platform
