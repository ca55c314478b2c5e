#pragma once
// A request the system refuses, and the run held below its cgroup memory
// limit, which refuses none.
#include <atomic>
#include <cstddef>
#include <string_view>

namespace zuno {

struct AvailableMemory;

// A request the system refuses. The program's allocation functions (operator
// new, replaced in the executable) record the size of every request the
// system refuses; the run then
// stops with a diagnosis that names what was asked for and the limit that
// refused it. That stop needs memory of its own (its texts, the report files'
// end frames) when there may be none left: a reserve is kept from the start
// of the run, and the stop gives it back to the system before it writes.

/// Bytes of the reserve: room for the stop's own allocations and the C
/// library's smallest growth of its heap (1 MiB) beside them.
inline constexpr std::size_t kStopReserveBytes = 2u << 20;
/// Takes the reserve (once; nothing when it is held).
void keep_stop_reserve();
/// True while the reserve is held.
bool stop_reserve_kept();
/// Gives the reserve back to the system (nothing when it is not held): the
/// first step of a stop that the system refused memory.
void release_stop_reserve();
/// Bytes of the request that began the latest run of refused requests (a
/// refused request, and those refused after it until one succeeds); 0 when
/// none was refused (or the sanitizer builds, whose allocation functions
/// are their own).
std::size_t refused_request_bytes();
/// The largest step by which the C library's allocator grows a heap for a
/// request however small: the 64 MiB of address space a thread's heap
/// reserves (the main heap grows by 128 KiB, or maps 1 MiB).
inline constexpr double kHeapGrowthBytes = 64.0 * 1048576.0;
/// True when the room `now` that a limit leaves after the refusal of a
/// request of `asked` bytes explains it: less than the request and the
/// allocator's growth step beside it. Otherwise the figures would have held
/// it, and the kernel's overcommit policy or another process refused it.
bool refusal_explained(double asked, const AvailableMemory& now);
/// Forgets the refused requests (the start of a run).
void forget_refused_requests();
/// The diagnosis of a run stopped by a refused request, written into `out`
/// (`size` bytes) without allocating: what was asked for and the limit that
/// refused it, as the other memory messages name it:
/// " OUT OF MEMORY: THE SYSTEM REFUSED THE 1.31E+05 BYTES THE RUN ASKED FOR:
/// THE ADDRESS-SPACE LIMIT (ulimit -v) LEAVES 1.2E+04 BYTES AVAILABLE"; where
/// the run held itself below its cgroup limit, " OUT OF MEMORY: THE RUN ASKED
/// FOR ... BYTES, BUT THE CGROUP MEMORY LIMIT LEAVES ... BYTES AVAILABLE, OF
/// WHICH IT KEEPS 3.36E+07 FOR THE LIBRARIES' OWN MEMORY (THE KERNEL ENDS A RUN
/// THAT GOES PAST ITS CGROUP MEMORY LIMIT)"; where
/// the machine refused, " OUT OF MEMORY: THE RUN NEEDS MORE MEMORY THAN THE
/// MACHINE GIVES IT: THE SYSTEM REFUSED THE ... BYTES IT ASKED FOR: THE
/// MACHINE HAS ... BYTES AVAILABLE"; where no figure falls short of the
/// request, "... THOUGH THE MACHINE HAS ... BYTES AVAILABLE (THE KERNEL'S
/// OVERCOMMIT POLICY OR ANOTHER PROCESS TOOK IT)".
std::string_view refused_memory_text(char* out, std::size_t size);

// A cgroup memory limit refuses no request: the kernel ends a run that goes
// past it. The executable's allocation functions therefore hold the run below
// it themselves, where a level of its memory control group has a limit below
// the machine's memory: after every kCgroupCheckBytes that a thread has asked
// for, a request that would leave less than kCgroupMarginBytes of what the
// limit leaves is refused as the system would refuse it; near the limit the
// looks come every kCgroupNearCheckBytes (a team's threads all ask at once).
// The margin is the room of the memory that the libraries take beside the
// program's requests (their own allocations, the pages they touch later):
// the 73,167-unknown block, stopped so under limits of 150 to 400 MiB at 1, 4
// and 8 threads, came no nearer than 12 MiB to its limit. A look that finds
// a request short is taken again, from fresh figures, before it is refused:
// one look reads its figures from several files one after the other (the
// usage, then the statistics, which the kernel gathers in batches), while
// the group's pages come and go, and a refusal ends the run.

/// Bytes a thread asks for between two looks at the cgroup limit, and near
/// it (the last look found less than twice the margin left).
inline constexpr std::size_t kCgroupCheckBytes = 4u << 20;
inline constexpr std::size_t kCgroupNearCheckBytes = 256u << 10;
/// Room kept below the cgroup limit, bytes.
inline constexpr double kCgroupMarginBytes = 32.0 * 1048576.0;
/// At the start of a run: looks whether a level of the run's memory control
/// group has a limit below the machine's memory (the requests are then held
/// below it).
void watch_cgroup_limit();
/// True when the request that began the latest run of refusals was refused
/// below the cgroup limit by the run itself.
bool refused_below_the_cgroup_limit();

namespace detail {
/// True from a refused request to the next one that succeeds.
extern std::atomic<bool> refusing;
/// True while the run's requests are held below its cgroup limit.
extern std::atomic<bool> cgroup_watched;
/// True while the last look found the run near its cgroup limit.
extern std::atomic<bool> cgroup_near;
/// Notes a request of `bytes` that the system refused (or the run itself,
/// `by_guard`, below its cgroup limit).
void allocation_refused(std::size_t bytes, bool by_guard = false);
/// True when a request of `bytes` leaves kCgroupMarginBytes of what the
/// cgroup limit leaves (or no level has a limit), by a look and, where it
/// finds the request short, a second look. Buffers of the stack only.
bool within_cgroup_limit(std::size_t bytes);
/// Notes a request that the system gave.
inline void allocation_given() {
    if (refusing.load(std::memory_order_relaxed)) refusing.store(false, std::memory_order_relaxed);
}
} // namespace detail

} // namespace zuno
