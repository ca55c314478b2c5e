// The memory figures of the run, as the system's files give them: the
// machine's free memory (/proc/meminfo), what the memory limits of the run's
// control group leave, and what the address-space limit leaves beside the
// address space the process takes. They are read into buffers of the stack
// and parsed in place: the stop of a run that the system refuses memory
// reads them too.
#include "support/memory.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/system_files.hpp"

namespace zuno {

namespace {

/// Room for the text of a system file read here.
constexpr std::size_t kFileText = 16384;

/// "`root``path`" in `out`; false when it does not fit.
bool file_path(char* out, std::size_t size, const std::string& root, const char* path) {
    const int made = std::snprintf(out, size, "%s%s", root.c_str(), path);
    return made >= 0 && static_cast<std::size_t>(made) < size;
}

/// The number that follows `key` at the start of a line of `text`, times
/// 1024 when the kB unit follows it; negative when there is none.
double keyed_figure(std::string_view text, std::string_view key) {
    std::size_t at = text.find(key);
    // The key starts a line.
    while (at != std::string_view::npos && at != 0 && text[at - 1] != '\n') at = text.find(key, at + 1);
    if (at == std::string_view::npos) return -1.0;
    char figure[64];
    const std::string_view rest = text.substr(at + key.size(), sizeof figure - 1);
    std::memcpy(figure, rest.data(), rest.size());
    figure[rest.size()] = '\0';
    char* end = nullptr;
    const double value = std::strtod(figure, &end);
    if (end == figure || !(value >= 0.0) || !std::isfinite(value)) return -1.0;
    while (*end == ' ' || *end == '\t') ++end;
    const bool kb =
        end[0] == 'k' && end[1] == 'B' && (end[2] == '\0' || std::isspace(static_cast<unsigned char>(end[2])));
    return kb ? value * 1024.0 : value;
}

/// A byte count of a control-group file ("max" and other words: none,
/// negative).
double cgroup_figure(const char* path) {
    char text[64];
    if (read_file_into(path, text, sizeof text) <= 0) return -1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || !(value >= 0.0) || !std::isfinite(value)) return -1.0;
    return value;
}

/// Bytes of a level's memory that the kernel takes back as soon as the group
/// needs them, from the text of its memory.stat: the file pages of both its
/// reclaim lists (active_file and inactive_file, hierarchical totals in v1),
/// the page cache of files written or read however often. Shared memory and
/// tmpfs files are not among them: they sit on the anonymous lists and go
/// only to swap.
double reclaimable_bytes(std::string_view stat, bool v1) {
    const double active = keyed_figure(stat, v1 ? "total_active_file " : "active_file ");
    const double inactive = keyed_figure(stat, v1 ? "total_inactive_file " : "inactive_file ");
    return std::max(active, 0.0) + std::max(inactive, 0.0);
}

/// What one level of the run's memory control group leaves: limit - (usage
/// - reclaimable page cache); negative when the level sets no limit. The
/// usage is the counter the kernel holds against the limit (kernel memory
/// included); memory.stat, read after it, gives the file pages.
double level_room(const char* folder, bool v1) {
    char file[kGroupPathSize + 32];
    std::snprintf(file, sizeof file, "%s%s", folder, v1 ? "/memory.limit_in_bytes" : "/memory.max");
    const double limit = cgroup_figure(file);
    if (limit < 0.0) return -1.0;
    std::snprintf(file, sizeof file, "%s%s", folder, v1 ? "/memory.usage_in_bytes" : "/memory.current");
    const double usage = std::max(cgroup_figure(file), 0.0);
    std::snprintf(file, sizeof file, "%s/memory.stat", folder);
    char stat[kFileText];
    const long got = read_file_into(file, stat, sizeof stat);
    const double cache = got > 0 ? reclaimable_bytes(std::string_view(stat, static_cast<std::size_t>(got)), v1) : 0.0;
    return std::max(limit - std::max(usage - cache, 0.0), 0.0);
}

} // namespace

std::string& detail::memory_root() {
    static std::string* const root = new std::string; // used until the process ends
    return *root;
}

/// What the memory limits of the run's control group leave, from its own
/// group up to the root: the least of limit - (usage - reclaimable page
/// cache) over the levels that have a limit; negative when none has.
double detail::cgroup_room(const std::string& root) {
    double room = -1.0;
    visit_control_group(
        root.c_str(), "memory",
        [](const char* folder, bool v1, void* context) {
            double& least = *static_cast<double*>(context);
            const double left = level_room(folder, v1);
            if (left >= 0.0 && (least < 0.0 || left < least)) least = left;
            return true;
        },
        &room);
    return room;
}

namespace {

/// What the address-space limit leaves beside the address space the
/// process takes; negative without a limit.
double address_space_room(const std::string& root) {
    char path[kGroupPathSize];
    char text[kFileText];
    if (!file_path(path, sizeof path, root, "/proc/self/limits")) return -1.0;
    const long got = read_file_into(path, text, sizeof text);
    if (got <= 0) return -1.0;
    constexpr const char* key = "Max address space";
    const char* at = std::strstr(text, key);
    if (at == nullptr) return -1.0;
    const char* soft = at + std::strlen(key);
    while (*soft == ' ' || *soft == '\t') ++soft;
    char* end = nullptr;
    const double limit = std::strtod(soft, &end);
    // "unlimited", or a figure that is not one whole word.
    if (end == soft || (*end != ' ' && *end != '\t') || !(limit >= 0.0) || !std::isfinite(limit)) return -1.0;
    double in_use = 0.0;
    if (file_path(path, sizeof path, root, "/proc/self/status")) {
        const long n = read_file_into(path, text, sizeof text);
        if (n > 0) in_use = std::max(keyed_figure(std::string_view(text, static_cast<std::size_t>(n)), "VmSize:"), 0.0);
    }
    return std::max(limit - in_use, 0.0);
}

} // namespace

double physical_memory_bytes() {
    static const double bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long size = sysconf(_SC_PAGE_SIZE);
        // Unknown: take the 64-bit address space as the only limit.
        if (pages <= 0 || size <= 0) return 18446744073709551616.0;
        return static_cast<double>(pages) * static_cast<double>(size);
    }();
    return bytes;
}

double mem_available_in(std::string_view meminfo) { return keyed_figure(meminfo, "MemAvailable:"); }

AvailableMemory available_memory_in(const std::string& root) {
    char path[kGroupPathSize];
    char text[kFileText];
    long got = -1;
    if (file_path(path, sizeof path, root, "/proc/meminfo")) got = read_file_into(path, text, sizeof text);
    const double machine = got > 0 ? mem_available_in(std::string_view(text, static_cast<std::size_t>(got))) : -1.0;
    AvailableMemory m{machine >= 0.0 ? std::min(machine, physical_memory_bytes()) : physical_memory_bytes(),
                      MemoryBound::machine};
    const double group = detail::cgroup_room(root);
    if (group >= 0.0 && group < m.bytes) m = {group, MemoryBound::cgroup};
    const double space = address_space_room(root);
    if (space >= 0.0 && space < m.bytes) m = {space, MemoryBound::address_space};
    return m;
}

double address_space_left() { return address_space_room(detail::memory_root()); }

} // namespace zuno
