/*
 * Decides whether a large request fits the memory available and words the refusal when it does
 * not. A check keeps the figures it compared with, and the message quotes those kept figures
 * instead of looking again, so text and decision agree. The group check joins both: it sums its
 * arrays, asks once, and stops the run with the text.
 */
#include "support/memory.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/stop.hpp"

namespace zuno {

namespace {

/// The figures the last check compared a request with.
AvailableMemory last_available;
bool last_known = false;
/// The figure set_available_memory gives in place of the system's (negative: none).
double g_available_override = -1.0;

} // namespace

AvailableMemory available_memory() {
    // A figure of 0 counts as given too; the wait for pending frees and the system's files are
    // then both skipped.
    if (g_available_override >= 0.0) return {g_available_override, MemoryBound::machine};
    finish_frees_beside();
    return available_memory_in(detail::memory_root());
}

AvailableMemory available_memory_for(double bytes) {
    const AvailableMemory first = available_memory();
    return bytes <= first.bytes ? first : available_memory();
}

double available_memory_bytes() { return available_memory().bytes; }

void set_available_memory(double bytes) { g_available_override = bytes; }

void set_memory_root(std::string root) {
    detail::memory_root() = std::move(root);
    // Figures kept from the former root must not be quoted, so the next text takes a new look.
    last_known = false;
}

bool exceeds_memory(double bytes) {
    // No request of a few megabytes is worth a look at the kernel's figures.
    if (bytes >= 0.0 && bytes <= 67108864.0) return false;
    last_available = available_memory_for(bytes);
    last_known = true;
    // Written as a negated <= so that a NaN size, which also passes the test for small requests,
    // counts as too large.
    return !(bytes <= last_available.bytes);
}

std::size_t available_memory_text_into(char* out, std::size_t size, const AvailableMemory& m) {
    const char* head = "THE MACHINE HAS ";
    if (m.bound == MemoryBound::cgroup) head = "THE CGROUP MEMORY LIMIT LEAVES ";
    if (m.bound == MemoryBound::address_space) head = "THE ADDRESS-SPACE LIMIT (ulimit -v) LEAVES ";
    const int made = std::snprintf(out, size, "%s%.3G BYTES AVAILABLE", head, m.bytes);
    // snprintf returns the untruncated length, so it is cut to what the buffer holds: at most 15
    // for a size of 16.
    return made < 0 ? 0 : std::min(static_cast<std::size_t>(made), size > 0 ? size - 1 : 0);
}

std::string available_memory_text(const AvailableMemory& m) {
    char text[128];
    return std::string(text, available_memory_text_into(text, sizeof text, m));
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
        // A negative extent counts as zero bytes but is shown as given. Extents 234 and 5000001 of
        // 8 bytes make 9360001872.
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
    // The sum is tested, not each array: two of 40000000 bytes would each pass without a look, but
    // their 80000000 together are compared.
    if (!exceeds_memory(bytes)) return;
    stop_with_message(" NOT ENOUGH MEMORY: arrays " + names + " need " + bytes_text(bytes) + " together, " +
                      available_memory_text());
}

} // namespace zuno
