#include "support/memory.hpp"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace zuno {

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

bool exceeds_memory(double bytes) { return !(bytes <= physical_memory_bytes()); }

std::string bytes_text(double bytes) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.3G BYTES", bytes);
    return buf;
}

} // namespace zuno
