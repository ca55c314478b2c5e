#pragma once
// What the machine can hold: the physical memory, against which every large
// request is checked before it is allocated, and the text of a byte count.
#include <cstdint>
#include <string>

namespace zuno {

/// Bytes of physical memory of the machine (the largest request the run may make).
double physical_memory_bytes();
/// True when a request of `bytes` (possibly the result of an overflowing
/// product, hence a double) is more than the machine's memory.
bool exceeds_memory(double bytes);
/// A byte count for messages: "3.44E+13 BYTES".
std::string bytes_text(double bytes);

} // namespace zuno
