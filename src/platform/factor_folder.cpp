#include "platform/factor_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/run_lock.hpp"
#include "support/interruption.hpp"

namespace zuno::platform {

namespace {

constexpr std::string_view kPrefix = "zuno_factors_";
constexpr const char* kLockName = "owner.lock";
/// The name the lock file is made and locked under before it is renamed to
/// kLockName: the clean-up never takes a folder without kLockName.
constexpr const char* kPassingLockName = "owner.lock.new";
/// Characters of the unique suffix of mkdtemp.
constexpr std::size_t kSuffixLength = 6;

void (*g_folder_hook)(FolderStep, const std::string&) = nullptr;

void folder_step(FolderStep step, const std::string& path) {
    if (g_folder_hook != nullptr) g_folder_hook(step, path);
}

struct RunFolder {
    FactorFolder folder;
    int lock_fd = -1;
    int dir_fd = -1; // open only when the library is told the folder through it
    std::string warning; // of a folder used without its lock, until taken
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
    std::string name = base + "/" + std::string(kPrefix) + std::string(kSuffixLength, 'X');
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
    folder_step(FolderStep::made, path);
    // Made and locked under a name the clean-up never takes, then renamed:
    // no clean-up ever finds this folder's lock file free.
    const std::string passing = path + "/" + kPassingLockName;
    int lock_fd = ::open(passing.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool locked = lock_fd >= 0 && lock_file(lock_fd, LOCK_EX | LOCK_NB) == 0;
    // A file system that takes no lock: the folder serves without it. The
    // clean-up of other runs never takes a folder whose lock it cannot take,
    // so it leaves this one alone, live or not.
    std::string no_lock;
    if (!locked && lock_fd >= 0 && no_lock_support(errno)) {
        no_lock = errno_text(errno);
        locked = true;
    }
    if (locked) {
        folder_step(FolderStep::locked, path);
        locked = ::rename(passing.c_str(), (path + "/" + kLockName).c_str()) == 0;
    }
    if (!locked) {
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
    if (!no_lock.empty())
        r.warning = temporary_folder_text() + " TAKES NO LOCK (" + no_lock + "): THE RUN USES ITS FACTOR FOLDER " +
                    path + " WITHOUT ITS LOCK, AND THE START-OF-RUN CLEAN-UP OF OTHER RUNS CANNOT TELL THAT IT IS LIVE";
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

namespace {

/// True for the name of a folder that this program makes: kPrefix and the
/// letters and digits of the mkdtemp suffix.
bool factor_folder_name(std::string_view name) {
    if (name.size() != kPrefix.size() + kSuffixLength || name.substr(0, kPrefix.size()) != kPrefix) return false;
    for (char c : name.substr(kPrefix.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

/// True for a folder of this user, mode 0700, that is no link.
bool private_folder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700;
}

/// Removes the folder `name` of the folder open as `base_fd` when it is a
/// factor folder of a run that no longer exists (see remove_stale_factor_folders).
bool remove_if_stale(int base_fd, const std::string& name) {
    struct stat st {};
    if (::fstatat(base_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !private_folder(st)) return false;
    int dir_fd = ::openat(base_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    // The folder opened is the one looked at, not one put in its place since.
    if (dir_fd < 0 || ::fstat(dir_fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino ||
        !private_folder(opened)) {
        close_fd(dir_fd);
        return false;
    }
    int lock_fd = ::openat(dir_fd, kLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat lock_st {};
    // The lock is free only when the run that took it has ended; it is held
    // while the folder goes, so that two runs never share it.
    // Where the file system takes no lock, nothing tells: the folder stays.
    bool stale = lock_fd >= 0 && ::fstat(lock_fd, &lock_st) == 0 && S_ISREG(lock_st.st_mode) &&
                 lock_file(lock_fd, LOCK_EX | LOCK_NB) == 0;
    std::vector<std::string> files;
    if (stale) {
        const int list_fd = ::dup(dir_fd);
        DIR* dir = list_fd < 0 ? nullptr : ::fdopendir(list_fd);
        if (dir == nullptr) {
            if (list_fd >= 0) ::close(list_fd);
            stale = false;
        }
        const std::string_view factor_prefix(kFactorFilePrefix);
        while (stale) {
            const dirent* e = ::readdir(dir);
            if (e == nullptr) break;
            const std::string_view entry(e->d_name);
            if (entry == "." || entry == ".." || entry == kLockName) continue;
            struct stat file {};
            // Only factor files of the library's naming: anything else is not ours.
            stale = entry.substr(0, factor_prefix.size()) == factor_prefix &&
                    ::fstatat(dir_fd, e->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode);
            if (stale) files.emplace_back(entry);
        }
        if (dir != nullptr) ::closedir(dir);
    }
    bool removed = false;
    if (stale) {
        for (const std::string& f : files) ::unlinkat(dir_fd, f.c_str(), 0);
        ::unlinkat(dir_fd, kLockName, 0);
        removed = ::unlinkat(base_fd, name.c_str(), AT_REMOVEDIR) == 0;
    }
    close_fd(lock_fd);
    close_fd(dir_fd);
    return removed;
}

} // namespace

int remove_stale_factor_folders() {
    const std::string base = temporary_folder();
    int base_fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base_fd < 0) return 0;
    std::vector<std::string> candidates;
    const int list_fd = ::dup(base_fd);
    if (DIR* dir = list_fd < 0 ? nullptr : ::fdopendir(list_fd)) {
        while (const dirent* e = ::readdir(dir))
            if (factor_folder_name(e->d_name)) candidates.emplace_back(e->d_name);
        ::closedir(dir);
    } else if (list_fd >= 0) {
        ::close(list_fd);
    }
    const std::string& own = run_folder().folder.path;
    int removed = 0;
    for (const std::string& name : candidates)
        if (base + "/" + name != own && remove_if_stale(base_fd, name)) ++removed;
    close_fd(base_fd);
    return removed;
}

std::string take_factor_folder_warning() {
    std::string w;
    w.swap(run_folder().warning);
    return w;
}

void set_factor_folder_hook(void (*hook)(FolderStep, const std::string&)) { g_folder_hook = hook; }

double free_disk_bytes(const std::string& path) {
    struct statvfs s {};
    if (::statvfs(path.c_str(), &s) != 0) return -1.0;
    return static_cast<double>(s.f_bavail) * static_cast<double>(s.f_frsize);
}

} // namespace zuno::platform
