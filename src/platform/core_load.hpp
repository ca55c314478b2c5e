#pragma once
// The load that other work puts on the run's cores, and the choice of the
// run's threads that it may change (OMP_DYNAMIC=true).
#include <string_view>
#include <vector>


#include "platform/thread_setup.hpp"

namespace zuno::platform {

/// Processor ticks of some cores, summed: the ticks they spent busy (user,
/// nice, system, interrupts and steal, the time the host gave to other
/// machines) and all their ticks.
struct CoreTicks {
    double busy = 0.0;
    double all = 0.0;
};

/// The ticks of the cores `cpus` (numbers as the kernel gives them) in a
/// /proc/stat text; cores the text does not list count nothing.
CoreTicks core_ticks_in(std::string_view stat, const std::vector<int>& cpus);

/// Opens the window over which the load of the run's cores is measured
/// (main, at the start; nothing for one thread).
void start_core_window();

/// A choice made now: start_thread_choice with the load that other work
/// (every process but this one) put on the run's cores since
/// start_core_window: with OMP_DYNAMIC=true over a window of at least 0.2 s
/// (the call waits for the rest of it), otherwise over the window as long as
/// it is, when at least 0.1 s; nothing for one thread, nor where /proc/stat
/// cannot be read.
ThreadChoice measure_thread_choice();

} // namespace zuno::platform
