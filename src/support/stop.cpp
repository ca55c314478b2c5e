#include "support/stop.hpp"

#include "support/array.hpp"
#include "support/units.hpp"

namespace zuno {

void stop_run(const std::string& why) { throw RunStop(kFailureStatus, why); }

void stop_with_message(const std::string& lines) {
    if (console::pending()) console::end_pending_or_blank();
    console::line(lines);
    console::flush();
    stop_run(lines);
}

namespace detail {
void array_bounds_fail(const std::string& name, int dim, long value, long lo, long hi) {
    stop_with_message(" SUBSCRIPT OUT OF RANGE: array " + name + ", dimension " + std::to_string(dim) +
                      ", subscript " + std::to_string(value) + " outside " + std::to_string(lo) + ":" +
                      std::to_string(hi));
}
void array_unallocated_fail(const std::string& name) {
    stop_with_message(" ARRAY NOT ALLOCATED: array " + name);
}
} // namespace detail

} // namespace zuno
