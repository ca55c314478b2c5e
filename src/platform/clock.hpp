#pragma once
// Processor time, the 10000-tick wall clock and the local date and time.
#include <cstdint>

namespace zuno::platform {

/// Processor time of the process, user plus system, in seconds.
double cpu_time();

/// Wall-clock counter at 10000 ticks per second, wrapped into 32 bits.
struct ClockReading {
    int32_t count;
    int32_t rate;
    int32_t max;
};
ClockReading system_clock();

/// Local date and time, broken down.
struct LocalTime {
    int year, month, day, hour, minute, second, millisecond;
};
LocalTime local_time();

} // namespace zuno::platform
