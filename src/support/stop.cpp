/*
 * Ends a run by throwing RunStop with the failure status and a text. The array failures compose
 * their message and pass it to stop_with_message, which writes it on the console and then throws
 * the same text, so none of them returns to its caller.
 */
#include "support/stop.hpp"

#include "support/array.hpp"
#include "support/memory.hpp"
#include "support/refused_memory.hpp"
#include "support/units.hpp"

namespace zuno {

void stop_run(const std::string& why) { throw RunStop(kFailureStatus, why); }

void stop_with_message(const std::string& lines) {
    console::error_line(lines);
    stop_run(lines);
}

namespace detail {
void array_bounds_fail(const std::string& name, int dim, long value, long lo, long hi) {
    stop_with_message(" SUBSCRIPT OUT OF RANGE: array " + name + ", dimension " + std::to_string(dim) + ", subscript " +
                      std::to_string(value) + " outside " + std::to_string(lo) + ":" + std::to_string(hi));
}
void array_unallocated_fail(const std::string& name) { stop_with_message(" ARRAY NOT ALLOCATED: array " + name); }
bool array_fits(std::size_t count, std::size_t element_bytes) {
    // Multiplied as doubles: a product too large for size_t stays large here instead of wrapping
    // round to a small size that would seem to fit.
    return !exceeds_memory(static_cast<double>(count) * static_cast<double>(element_bytes));
}
void array_allocation_fail(const std::string& name, const long* extents, int rank, std::size_t element_bytes) {
    double bytes = 0.0;
    // shape_text also sets bytes, so it runs before the message that prints them.
    const std::string shape = shape_text(extents, static_cast<std::size_t>(rank), element_bytes, bytes);
    stop_with_message(" NOT ENOUGH MEMORY: array " + name + " of " + shape + " entries needs " + bytes_text(bytes) +
                      ", " + available_memory_text());
}
void array_refused_fail(const std::string& name, const long* extents, int rank, std::size_t element_bytes) {
    // The figures after the refusal (read without allocating): the limit
    // they leave short of the request refused it. The stop's own texts then
    // take their room from the reserve.
    const AvailableMemory now = available_memory();
    // Comes after the look at the memory, so that the 2 MiB given back are not counted in the room
    // reported, and before the strings below, which allocate.
    release_stop_reserve();
    double bytes = 0.0;
    const std::string shape = shape_text(extents, static_cast<std::size_t>(rank), element_bytes, bytes);
    // Needs no else: stop_with_message throws, so the texts below are reached only when the run's
    // own check did not refuse the request.
    if (refused_below_the_cgroup_limit())
        stop_with_message(" NOT ENOUGH MEMORY: array " + name + " of " + shape + " entries needs " + bytes_text(bytes) +
                          ", " + available_memory_text(now) + ", OF WHICH THE RUN KEEPS " +
                          bytes_text(kCgroupMarginBytes) + " FOR THE LIBRARIES' OWN MEMORY");
    const std::string refused = " NOT ENOUGH MEMORY: array " + name + " of " + shape + " entries: THE SYSTEM REFUSED THE " +
                                bytes_text(bytes) + " IT ASKED FOR";
    // The 64 MiB growth step counts too: a request of 100 MiB with 150 MiB left is explained (164
    // exceeds 150) and the limit is named; with 200 MiB left it falls to the last message.
    if (refusal_explained(bytes, now)) stop_with_message(refused + ": " + available_memory_text(now));
    stop_with_message(refused + " THOUGH " + available_memory_text(now) +
                      " (THE KERNEL'S OVERCOMMIT POLICY OR ANOTHER PROCESS TOOK IT)");
}
} // namespace detail

} // namespace zuno
