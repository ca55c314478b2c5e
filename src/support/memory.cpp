#include "support/memory.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace zuno {

namespace {
/// The available memory the last check compared a request with.
double last_available = -1.0;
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

double mem_available_in(std::string_view meminfo) {
    constexpr std::string_view key = "MemAvailable:";
    std::size_t at = meminfo.find(key);
    // The key starts a line.
    while (at != std::string_view::npos && at != 0 && meminfo[at - 1] != '\n') at = meminfo.find(key, at + 1);
    if (at == std::string_view::npos) return -1.0;
    std::istringstream line{std::string(meminfo.substr(at + key.size(), 64))};
    double value = -1.0;
    std::string unit;
    if (!(line >> value) || !(value >= 0.0)) return -1.0;
    line >> unit;
    return unit == "kB" ? value * 1024.0 : value;
}

double available_memory_bytes() {
    std::ifstream f("/proc/meminfo");
    std::ostringstream text;
    if (f) text << f.rdbuf();
    const double bytes = mem_available_in(text.str());
    return bytes >= 0.0 ? std::min(bytes, physical_memory_bytes()) : physical_memory_bytes();
}

bool exceeds_memory(double bytes) {
    // No request of a few megabytes is worth a look at the kernel's figures.
    if (bytes >= 0.0 && bytes <= 67108864.0) return false;
    last_available = available_memory_bytes();
    return !(bytes <= last_available);
}

std::string available_memory_text() {
    if (last_available < 0.0) last_available = available_memory_bytes();
    return "THE MACHINE HAS " + bytes_text(last_available) + " AVAILABLE";
}

std::string bytes_text(double bytes) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3G BYTES", bytes);
    return buf;
}

} // namespace zuno
