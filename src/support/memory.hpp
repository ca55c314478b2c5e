#pragma once
// What the run can hold: the memory available to it, against which every
// large request is checked before it is allocated, and the text of a byte
// count.
//
// The memory available is the least of three figures, each where the system
// gives it: what the machine can give without swapping ("MemAvailable" of
// /proc/meminfo), what the memory limit of the run's control group leaves
// (its limit less its usage, at every level from the run's own group up to
// the root; cgroup v2 memory.max and memory.current, v1 memory.limit_in_bytes
// and memory.usage_in_bytes; the page cache the kernel takes back when the
// group needs it, active_file and inactive_file of memory.stat, does not
// count as used, shared memory and tmpfs files do), and what the
// address-space limit (RLIMIT_AS, "ulimit -v") leaves beside the address
// space the process already takes (VmSize of /proc/self/status).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace zuno {

/// Gives a container's storage back to the allocator (an assignment of {}
/// would keep it: it assigns an empty list and leaves the capacity).
template <class C>
void free_storage(C& c) noexcept {
    C().swap(c);
}

namespace detail {
/// Storage handed over to be freed: what it owns goes with it.
struct HeldStorage {
    virtual ~HeldStorage() = default;
};
template <class T>
struct HeldStorageOf final : HeldStorage {
    explicit HeldStorageOf(T&& v) : value(std::move(v)) {}
    T value;
};
/// Frees `held` (and trims the heap where `trim`) on the release thread, or
/// here and now where not `beside`.
void free_held(std::unique_ptr<HeldStorage> held, bool beside, bool trim) noexcept;
} // namespace detail

/// Frees the storage `owned` holds (moved out of it, which is left empty) on
/// a thread of its own while the run goes on, where `beside`: a large
/// release on the path of one thread (a factor's gigabytes unmapped, many
/// small blocks of the heap). Where `trim`, the thread then gives the freed
/// heap back to the system (malloc_trim). Not `beside` (a run on one thread),
/// or where no thread starts, or on the release thread itself (a destructor
/// of storage it frees), it is freed here and now. One release runs at
/// a time: a release handed over waits for the one before it. Every look at
/// the memory available (available_memory) and every refused request waits
/// for the pending release first, and so does the end of the process.
template <class T>
void free_beside(T&& owned, bool beside, bool trim = false) noexcept {
    using V = std::remove_cvref_t<T>;
    static_assert(!std::is_lvalue_reference_v<T> || !std::is_const_v<std::remove_reference_t<T>>,
                  "the storage is moved out");
    std::unique_ptr<detail::HeldStorage> held;
    try {
        held = std::make_unique<detail::HeldStorageOf<V>>(std::move(owned));
    } catch (const std::bad_alloc&) {
        // No room for the hand-over (the storage is still `owned`'s): freed here.
        V gone(std::move(owned));
        return;
    }
    detail::free_held(std::move(held), beside, trim);
}
/// Waits until the release handed to free_beside, if any, is done (nothing
/// on the release thread itself).
void finish_frees_beside();
/// True while a release handed to free_beside is running or not joined.
bool frees_beside_pending();

/// Gives the whole pages of [p, p + bytes) back to the system, their
/// contents lost, in pieces of kDropPageBytes on `threads` threads: the first
/// step of freeing a block of gigabytes, whose unmapping alone would hold one
/// thread for a tenth of a second and more (the pages then read as zero
/// until the block is freed). Nothing for a block below two pieces or
/// fewer than two threads.
void drop_pages(void* p, std::size_t bytes, int threads) noexcept;
inline constexpr std::size_t kDropPageBytes = std::size_t{64} << 20;

/// Has the system give the whole pages of [p, p + bytes) at once, zero, in
/// pieces of kDropPageBytes: a block every byte of which one thread writes
/// next (a factor) then takes no fault a page. Where the system does not
/// offer it or cannot give the pages now, they come in as first written.
void fill_pages(void* p, std::size_t bytes) noexcept;

/// Makes room for `bytes` (at most kHeapRoomBytes) of small blocks in the
/// calling thread's heap ahead of a loop that allocates them, in steps of a
/// hundred kilobytes and more: a thread of a team takes its blocks from a heap
/// of its own, which the C library otherwise opens to them a page at a time,
/// each step a change of the process's memory map that stalls every other
/// thread's page faults.
/// The room is opened and left free (its pages come in as first written);
/// nothing on the process's first thread, whose heap grows with a pad of its
/// own, nor under the sanitizers' allocators, nor where the system does not
/// keep a heap's opened room once it is free (strict overcommit).
void reserve_heap_room(std::size_t bytes) noexcept;
inline constexpr std::size_t kHeapRoomBytes = std::size_t{32} << 20;

/// The limit that bounds the memory available to the run.
enum class MemoryBound {
    machine,      ///< the machine's free memory (MemAvailable)
    cgroup,       ///< the memory limit of the run's control group
    address_space ///< the address-space limit of the process
};

/// The memory available to the run and the limit that sets it.
struct AvailableMemory {
    double bytes = 0.0;
    MemoryBound bound = MemoryBound::machine;
};

/// Bytes of physical memory of the machine.
double physical_memory_bytes();

/// The memory available to the run read from the files below `root`, a
/// folder that stands for "/" ("" for the system itself; tests give a tree
/// of their own): proc/meminfo, proc/self/cgroup, proc/self/limits,
/// proc/self/status and the control groups under sys/fs/cgroup.
AvailableMemory available_memory_in(const std::string& root);
/// The memory available to the run now (from the system, or from the tree
/// that set_memory_root named), once a pending release of free_beside is
/// done; the figure set_available_memory gave, where it gave one.
AvailableMemory available_memory();
/// The memory available to the run now, as available_memory gives it, looked
/// at a second time where the first look holds less than `bytes`: a stop for
/// want of memory rests on fresh figures (one look reads several files one
/// after the other while the page cache comes and goes).
AvailableMemory available_memory_for(double bytes);
/// Bytes of the memory available to the run now: available_memory().bytes.
double available_memory_bytes();
/// What the address-space limit leaves now beside the address space the
/// process takes; negative without a limit.
double address_space_left();
/// Reads the memory figures below `root` from now on ("" the system itself).
void set_memory_root(std::string root);
/// Test seam: takes `bytes` as the memory the machine can still give from
/// now on (available_memory gives it, bound by the machine); a negative
/// value returns to the system's figures.
void set_available_memory(double bytes);

/// The "MemAvailable" figure of a /proc/meminfo text in bytes; a negative
/// value when the text holds none.
double mem_available_in(std::string_view meminfo);
/// True when a request of `bytes` (possibly the result of an overflowing
/// product, hence a double) is more than the memory available now.
bool exceeds_memory(double bytes);
/// The figure the last call of `exceeds_memory` compared with and the limit
/// that set it: "THE MACHINE HAS 1.2E+10 BYTES AVAILABLE", "THE CGROUP MEMORY
/// LIMIT LEAVES 2E+09 BYTES AVAILABLE" or "THE ADDRESS-SPACE LIMIT (ulimit
/// -v) LEAVES 3E+09 BYTES AVAILABLE".
std::string available_memory_text();
/// The text of a figure and its limit, as available_memory_text says it.
std::string available_memory_text(const AvailableMemory& m);
/// The same text in `out` (`size` bytes, null-ended), without allocating;
/// its length.
std::size_t available_memory_text_into(char* out, std::size_t size, const AvailableMemory& m);
/// A byte count for messages: "3.44E+13 BYTES".
std::string bytes_text(double bytes);
/// The extents of an array for messages, "234 x 5000001"; `bytes` gets
/// the bytes of its entries of `element_bytes` each (a double: no overflow).
std::string shape_text(const long* extents, std::size_t rank, std::size_t element_bytes, double& bytes);

/// One array of a group that a loop allocates together: its name, its
/// extents and the bytes of one element.
struct ArrayRequest {
    std::string_view name;
    std::initializer_list<long> extents;
    std::size_t element_bytes = sizeof(double);
};
/// Stops the run, naming every array and what they need together, when the
/// arrays of a group do not fit the memory available together: called before
/// the first of them is allocated.
void check_arrays_fit(std::initializer_list<ArrayRequest> arrays);

namespace detail {
/// The folder that stands for "/" where the figures are read (tests); made
/// at its first use and kept until the process ends.
std::string& memory_root();
/// What the memory limits of the run's control group below `root` leave,
/// from its own group up to the root: the least of limit - (usage - file
/// pages of the reclaim lists) over the levels that have a limit; negative
/// when none has. Buffers of the stack only.
double cgroup_room(const std::string& root);
} // namespace detail

} // namespace zuno
