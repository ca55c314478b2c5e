#pragma once
// The run's own folder for out-of-core factor files, under the temporary
// folder (TMPDIR, else /tmp): "zuno_factors_" and the six-character suffix
// of mkdtemp, made private to the user, holding a lock file that the run
// keeps locked for its whole life. The lock file is made and locked under
// another name and only then renamed into place, so the lock file of a
// folder is never seen unlocked while its run lives. The folder goes, with
// every factor file in it, when the run ends normally, stops, or is
// interrupted; a folder whose lock nobody holds belongs to a run that no
// longer exists (killed outright, a power cut) and the next run removes it,
// when it is certainly one of this program's (see remove_stale_factor_folders).
#include <string>

namespace zuno::platform {

/// The temporary folder of factor files: TMPDIR when set and not empty, else "/tmp".
std::string temporary_folder();
/// "THE TEMPORARY FOLDER <folder> (TMPDIR)", or "(TMPDIR NOT SET)" for /tmp.
std::string temporary_folder_text();

/// Start of the name of every factor file the out-of-core library writes.
inline constexpr const char* kFactorFilePrefix = "zuno_factor_";

/// Characters of a folder name that the out-of-core library keeps.
inline constexpr std::size_t kLibraryFolderLimit = 255;

/// The run's factor folder.
struct FactorFolder {
    std::string path;         ///< the folder as the file system names it (any length)
    std::string library_path; ///< the same folder as the out-of-core library is told (within kLibraryFolderLimit)
};

/// Makes the run's factor folder on first use and returns it. False when the
/// temporary folder cannot take it; `cause` then says why ("IT IS NOT
/// WRITABLE (Read-only file system)", "IT DOES NOT EXIST" ...).
bool run_factor_folder(FactorFolder& folder, std::string& cause);

/// The warning of a factor folder made on a file system that takes no lock
/// (the folder serves without its lock, and the clean-up of other runs
/// leaves it alone), once: empty when there is none or it was taken already.
std::string take_factor_folder_warning();

/// Removes the run's factor folder now, with its files (a later use makes a new one).
void remove_run_factor_folder();

/// Removes the factor folders under the temporary folder that runs which no
/// longer exist left behind; returns how many went. A folder goes only when
/// it is certainly one of this program's: its name is "zuno_factors_" and
/// six letters or digits, it is a folder (not a link) of this user with
/// mode 0700, it holds the lock file, whose lock is free, and besides it
/// only factor files (regular files named kFactorFilePrefix...). Links are
/// never followed.
int remove_stale_factor_folders();

/// The steps of making the run's factor folder at which a hook set by
/// set_factor_folder_hook is called (tests: another run's clean-up between them).
enum class FolderStep {
    made,  ///< the folder is made, its lock file not yet
    locked ///< the lock file is made and locked under its passing name, not yet renamed into place
};
/// Calls `hook` with the step and the folder at each FolderStep of making
/// the run's factor folder; nullptr: none.
void set_factor_folder_hook(void (*hook)(FolderStep step, const std::string& folder));

/// Bytes free for this user on the file system of `path`; negative when unknown.
double free_disk_bytes(const std::string& path);

} // namespace zuno::platform
