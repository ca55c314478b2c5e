#pragma once
// The run's own folder for out-of-core factor files, under the temporary
// folder (TMPDIR, else /tmp): "zuno_factors_" and a unique suffix, made
// private to the user, holding a lock file that the run keeps locked for its
// whole life. The folder goes, with every factor file in it, when the run
// ends normally, stops, or is interrupted by SIGINT or SIGTERM; a folder
// whose lock nobody holds belongs to a run that no longer exists (killed
// outright, a power cut) and the next run removes it.
#include <string>

namespace zuno::platform {

/// The temporary folder of factor files: TMPDIR when set and not empty, else "/tmp".
std::string temporary_folder();
/// "THE TEMPORARY FOLDER <folder> (TMPDIR)", or "(TMPDIR NOT SET)" for /tmp.
std::string temporary_folder_text();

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

/// Removes the run's factor folder now, with its files (a later use makes a new one).
void remove_run_factor_folder();

/// Removes the factor folders under the temporary folder that runs which no
/// longer exist left behind (their lock is free); returns how many went.
int remove_stale_factor_folders();

/// Bytes free for this user on the file system of `path`; negative when unknown.
double free_disk_bytes(const std::string& path);

} // namespace zuno::platform
