#include "main/interrupted_stop.hpp"
#include "main/main.hpp"
#include "platform/core_load.hpp"
#include "platform/thread_start.hpp"
#include "support/interruption.hpp"
#include "support/memory.hpp"
#include "support/refused_memory.hpp"

#include <cstdlib>
#include <new>

namespace {

/// The process's earliest step, from the executable's pre-initialisation
/// array: it runs before the constructors of every shared library (the BLAS
/// starts its thread pool in its own) and of the C++ run time, so it uses
/// plain system calls and the C library only. A closed standard descriptor
/// gets /dev/null before any library opens a file in its place; the
/// interrupting signals are blocked, and every other signal opened whatever
/// mask the process was started with, while the process has one thread, so
/// that every thread made later inherits the mask (a replacement of the
/// image keeps it); and the run's thread count is settled in the
/// environment that the libraries read at load.
void early_setup(int, char** argv, char** envp) {
    zuno::interruption::open_closed_standard_descriptors();
    zuno::interruption::block_at_start();
    zuno::platform::settle_thread_environment(argv, envp);
}

[[gnu::section(".preinit_array"), gnu::used]] void (*const early_setup_entry)(int, char**, char**) = early_setup;

} // namespace

// The program's allocation functions: the C library's, and the size of a
// request the system refuses is recorded for the stop that follows (it says
// what was asked for); under a cgroup memory limit, which refuses nothing
// but ends the run, the requests are held below it (see support/memory).
// The sanitizer builds keep their own, which check every pairing of an
// allocation with its release.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace {

/// Bytes the calling thread asked for since it last looked at the cgroup limit.
thread_local std::size_t t_asked = 0;

/// The C library's block of `bytes` (aligned to `alignment`, 0: malloc's own),
/// or null where the system refuses it or where it would take the run past
/// its cgroup limit; the refusal is noted.
void* take(std::size_t bytes, std::size_t alignment) {
    if (bytes == 0) bytes = 1;
    if (zuno::detail::cgroup_watched.load(std::memory_order_relaxed)) {
        t_asked += bytes;
        const bool near = zuno::detail::cgroup_near.load(std::memory_order_relaxed);
        if (t_asked >= (near ? zuno::kCgroupNearCheckBytes : zuno::kCgroupCheckBytes)) {
            t_asked = 0;
            if (!zuno::detail::within_cgroup_limit(bytes)) {
                zuno::detail::allocation_refused(bytes, true);
                return nullptr;
            }
        }
    }
    void* p = nullptr;
    if (alignment == 0) p = std::malloc(bytes);
    else if (::posix_memalign(&p, alignment, bytes) != 0) p = nullptr;
    if (p == nullptr) zuno::detail::allocation_refused(bytes);
    else zuno::detail::allocation_given();
    return p;
}

/// operator new's loop: the block, or (once) the end of a pending release,
/// or the new handler's turn, or bad_alloc.
void* new_block(std::size_t bytes, std::size_t alignment) {
    bool waited = false;
    for (;;) {
        if (void* p = take(bytes, alignment)) return p;
        // A release still running on a thread of its own may leave the room.
        if (!waited && zuno::frees_beside_pending()) {
            waited = true;
            zuno::finish_frees_beside();
            continue;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

} // namespace

void* operator new(std::size_t bytes) { return new_block(bytes, 0); }

void* operator new(std::size_t bytes, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    return new_block(bytes, align < sizeof(void*) ? sizeof(void*) : align);
}

// The C library ends the process ("failed to register TLS destructor") where
// its record of a thread-local object's destructor finds no memory: a thread
// of a team that first meets such an object when the address-space limit
// leaves nothing. Where a block of a page cannot be had either, the object
// goes without the record: its destructor (which only gives memory back)
// does not run when its thread ends, and the run stops at its next refused
// request. The page freed again goes back to the top of the heap, where the
// record then finds its room.
extern "C" int __cxa_thread_atexit_impl(void (*destructor)(void*), void* object, void* dso) noexcept;
extern "C" int __cxa_thread_atexit(void (*destructor)(void*), void* object, void* dso) noexcept {
    void* room = std::malloc(4096);
    if (room == nullptr) return 0;
    std::free(room);
    return __cxa_thread_atexit_impl(destructor, object, dso);
}

#endif

int main(int argc, char** argv) {
    // The load of the run's cores is measured from here to the first
    // factorisation.
    zuno::platform::start_core_window();
    zuno::install_interrupted_stop();
    return zuno::ZUNO(std::vector<std::string>(argv + 1, argv + argc));
}
