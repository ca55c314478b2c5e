#pragma once
// What the machine can hold: the memory available to the run, against which
// every large request is checked before it is allocated, and the text of a
// byte count.
#include <cstdint>
#include <string>
#include <string_view>

namespace zuno {

/// Bytes of physical memory of the machine.
double physical_memory_bytes();
/// Bytes of memory the machine can give the run now without swapping: the
/// kernel's estimate "MemAvailable" of /proc/meminfo, the physical memory
/// where the kernel gives none.
double available_memory_bytes();
/// The "MemAvailable" figure of a /proc/meminfo text in bytes; a negative
/// value when the text holds none.
double mem_available_in(std::string_view meminfo);
/// True when a request of `bytes` (possibly the result of an overflowing
/// product, hence a double) is more than the memory available now.
bool exceeds_memory(double bytes);
/// "THE MACHINE HAS 1.2E+10 BYTES AVAILABLE": the figure the last call of
/// `exceeds_memory` compared with.
std::string available_memory_text();
/// A byte count for messages: "3.44E+13 BYTES".
std::string bytes_text(double bytes);

} // namespace zuno
