/*
 * Gives the process three unrelated readings, with no state kept between calls: processor time
 * from getrusage, a wrapping tick counter from the steady clock, and the calendar time of the
 * local zone.
 */
#include "platform/clock.hpp"

#include <chrono>
#include <ctime>
#include <sys/resource.h>

namespace zuno::platform {

double cpu_time() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

ClockReading system_clock() {
    using namespace std::chrono;
    // Microseconds over 100 give ticks of 0.1 ms, so 2.5 s counts 25000; the wrap below comes
    // about every 59.6 hours, and differences across it need max.
    const auto ticks = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() / 100;
    // The counter runs modulo 2^31 like a 32-bit signed clock register.
    const auto count = static_cast<int32_t>(ticks % 2147483648LL);
    return {count, 10000, 2147483647};
}

LocalTime local_time() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms)};
}

} // namespace zuno::platform
