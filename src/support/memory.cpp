#include "support/memory.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <unistd.h>

#include "support/stop.hpp"
#include "support/system_files.hpp"

namespace zuno {

namespace {

/// The figures the last check compared a request with.
AvailableMemory last_available;
bool last_known = false;
/// The folder that stands for "/" when the figures are read (tests).
std::string& memory_root() {
    static std::string* const root = new std::string; // used until the process ends
    return *root;
}

/// The number that follows `key` at the start of a line of `text`, times
/// 1024 when the kB unit follows it; negative when there is none.
double keyed_figure(std::string_view text, std::string_view key) {
    std::size_t at = text.find(key);
    // The key starts a line.
    while (at != std::string_view::npos && at != 0 && text[at - 1] != '\n') at = text.find(key, at + 1);
    if (at == std::string_view::npos) return -1.0;
    std::istringstream line{std::string(text.substr(at + key.size(), 64))};
    double value = -1.0;
    std::string unit;
    if (!(line >> value) || !(value >= 0.0)) return -1.0;
    line >> unit;
    return unit == "kB" ? value * 1024.0 : value;
}

/// A byte count of a control-group file ("max" and other words: none,
/// negative).
double cgroup_figure(const std::string& path) {
    std::istringstream in(file_text(path));
    double value = -1.0;
    if (!(in >> value) || !(value >= 0.0)) return -1.0;
    return value;
}

/// What the memory limits of the run's control group leave, from its own
/// group up to the root: the least of limit - (usage - inactive_file) over
/// the levels that have a limit; negative when none has.
double cgroup_room(const std::string& root) {
    const ControlGroup group = control_group(root, "memory");
    if (group.folders.empty()) return -1.0;
    const bool v1 = group.v1;
    const char* limit_file = v1 ? "/memory.limit_in_bytes" : "/memory.max";
    const char* usage_file = v1 ? "/memory.usage_in_bytes" : "/memory.current";
    const std::string_view cache_key = v1 ? "total_inactive_file " : "inactive_file ";
    double room = -1.0;
    for (const std::string& dir : group.folders) {
        const double limit = cgroup_figure(dir + limit_file);
        if (limit < 0.0) continue;
        double usage = std::max(cgroup_figure(dir + usage_file), 0.0);
        const double cache = keyed_figure(file_text(dir + "/memory.stat"), cache_key);
        if (cache > 0.0) usage = std::max(usage - cache, 0.0);
        const double left = std::max(limit - usage, 0.0);
        if (room < 0.0 || left < room) room = left;
    }
    return room;
}

/// What the address-space limit leaves beside the address space the
/// process takes; negative without a limit.
double address_space_room(const std::string& root) {
    const std::string limits = file_text(root + "/proc/self/limits");
    constexpr std::string_view key = "Max address space";
    const std::size_t at = limits.find(key);
    if (at == std::string::npos) return -1.0;
    std::istringstream line(limits.substr(at + key.size(), 64));
    std::string soft;
    if (!(line >> soft) || soft == "unlimited") return -1.0;
    char* end = nullptr;
    const double limit = std::strtod(soft.c_str(), &end);
    if (end == soft.c_str() || *end != '\0' || !(limit >= 0.0)) return -1.0;
    const double in_use = std::max(keyed_figure(file_text(root + "/proc/self/status"), "VmSize:"), 0.0);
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
    const double machine = mem_available_in(file_text(root + "/proc/meminfo"));
    AvailableMemory m{machine >= 0.0 ? std::min(machine, physical_memory_bytes()) : physical_memory_bytes(),
                      MemoryBound::machine};
    const double group = cgroup_room(root);
    if (group >= 0.0 && group < m.bytes) m = {group, MemoryBound::cgroup};
    const double space = address_space_room(root);
    if (space >= 0.0 && space < m.bytes) m = {space, MemoryBound::address_space};
    return m;
}

double address_space_left() { return address_space_room(memory_root()); }

AvailableMemory available_memory() { return available_memory_in(memory_root()); }

double available_memory_bytes() { return available_memory().bytes; }

void set_memory_root(std::string root) {
    memory_root() = std::move(root);
    last_known = false;
}

bool exceeds_memory(double bytes) {
    // No request of a few megabytes is worth a look at the kernel's figures.
    if (bytes >= 0.0 && bytes <= 67108864.0) return false;
    last_available = available_memory();
    last_known = true;
    return !(bytes <= last_available.bytes);
}

std::string available_memory_text(const AvailableMemory& m) {
    switch (m.bound) {
    case MemoryBound::cgroup: return "THE CGROUP MEMORY LIMIT LEAVES " + bytes_text(m.bytes) + " AVAILABLE";
    case MemoryBound::address_space:
        return "THE ADDRESS-SPACE LIMIT (ulimit -v) LEAVES " + bytes_text(m.bytes) + " AVAILABLE";
    case MemoryBound::machine: break;
    }
    return "THE MACHINE HAS " + bytes_text(m.bytes) + " AVAILABLE";
}

std::string available_memory_text() {
    if (!last_known) {
        last_available = available_memory();
        last_known = true;
    }
    return available_memory_text(last_available);
}

std::string bytes_text(double bytes) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3G BYTES", bytes);
    return buf;
}

std::string shape_text(const long* extents, std::size_t rank, std::size_t element_bytes, double& bytes) {
    bytes = static_cast<double>(element_bytes);
    std::string shape;
    for (std::size_t d = 0; d < rank; ++d) {
        bytes *= static_cast<double>(std::max(extents[d], 0L));
        shape += (d ? " x " : "") + std::to_string(extents[d]);
    }
    return shape;
}

void check_arrays_fit(std::initializer_list<ArrayRequest> arrays) {
    double bytes = 0.0;
    std::string names;
    for (const ArrayRequest& a : arrays) {
        double array_bytes = 0.0;
        const std::string shape = shape_text(a.extents.begin(), a.extents.size(), a.element_bytes, array_bytes);
        bytes += array_bytes;
        names += (names.empty() ? "" : ", ") + std::string(a.name) + " (" + shape + ")";
    }
    if (!exceeds_memory(bytes)) return;
    stop_with_message(" NOT ENOUGH MEMORY: arrays " + names + " need " + bytes_text(bytes) + " together, " +
                      available_memory_text());
}

} // namespace zuno
