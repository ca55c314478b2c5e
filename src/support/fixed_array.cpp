// Subscript failure of the fixed-size integral arrays.
#include "support/fixed_array.hpp"

#include <string>

#include "support/stop.hpp"

namespace zuno::detail {

void fixed_bounds_fail(const char* what, long i, long lo, long hi) {
    stop_with_message(std::string("Internal error: ") + what + " " + std::to_string(i) + " outside " +
                      std::to_string(lo) + ".." + std::to_string(hi) + " of a fixed-size integral array.");
}

} // namespace zuno::detail
