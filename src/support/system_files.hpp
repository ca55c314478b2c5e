#pragma once
// The system's own files that tell what the run may use: whole texts of
// /proc and /sys files, and the folders of the run's control groups.
//
// A controller of cgroup v1 (memory, cpu) has a hierarchy of its own,
// mounted at /sys/fs/cgroup/<controller>; cgroup v2 has one hierarchy for
// every controller, at /sys/fs/cgroup. /proc/self/cgroup names the run's
// group in each hierarchy ("hierarchy-ID:controller-list:cgroup-path"; the
// v2 line is "0::path"). Where a v1 hierarchy holds the controller, the v2
// one holds none of its files.
//
// The routines on character buffers use plain system calls and the C
// library alone: the program's earliest initialiser, which runs before the
// C++ run time and the shared libraries are set up, reads the CPU limit
// with them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zuno {

/// The whole text of a file (a system file such as /proc/meminfo); empty
/// when it cannot be read.
std::string file_text(const std::string& path);

/// Reads the file `path` into `text` (at most `size` - 1 bytes), ended by a
/// null character; the bytes read, or -1 when it cannot be read (`text` is
/// then empty). Plain system calls only.
long read_file_into(const char* path, char* text, std::size_t size);

/// The figure at the start of a system file's text (a cgroup file's number),
/// `rest` (where given) pointing after it; negative where the text starts
/// with none ("max"). Plain C library only.
double leading_figure(const char* text, const char** rest);

/// Longest folder name of a control group that the buffer routines handle.
inline constexpr std::size_t kGroupPathSize = 4096;

/// Called with each folder of the run's control group, the run's own group
/// first; true goes on to the group above.
using GroupFolderVisit = bool (*)(const char* folder, bool v1, void* context);

/// Calls `visit` with the folders of the run's control group for
/// `controller` ("memory", "cpu") read from the files below `root` ("" for
/// the system itself), from the run's own group up to the root of its
/// hierarchy; false (and no call) when /proc/self/cgroup names no group for
/// it. Plain system calls and character buffers only.
bool visit_control_group(const char* root, const char* controller, GroupFolderVisit visit, void* context);

/// The run's control group for one controller: the hierarchy that holds it
/// and the group's folders in it.
struct ControlGroup {
    bool v1 = false;                  ///< a cgroup v1 hierarchy of the controller's own
    std::vector<std::string> folders; ///< the run's own group first, then each above it up to the root
};

/// The run's control group for `controller` ("memory", "cpu"), read from the
/// files below `root` ("" for the system itself); no folders when
/// /proc/self/cgroup names no group for it. A group the mount does not show
/// (a container that sees its own group as the root of the mount) is listed
/// all the same: its files read as missing.
ControlGroup control_group(const std::string& root, std::string_view controller);

} // namespace zuno
