#include "main/interrupted_stop.hpp"
#include "main/main.hpp"
#include "platform/thread_setup.hpp"
#include "support/interruption.hpp"
#include "support/memory.hpp"

#include <cstdlib>
#include <new>

namespace {

/// The process's earliest step, from the executable's pre-initialisation
/// array: it runs before the constructors of every shared library (the BLAS
/// starts its thread pool in its own) and of the C++ run time, so it uses
/// plain system calls and the C library only. A closed standard descriptor
/// gets /dev/null before any library opens a file in its place; the
/// interrupting signals are blocked while the process has one thread, so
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
// what was asked for). The sanitizer builds keep their own, which check every
// pairing of an allocation with its release.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

void* operator new(std::size_t bytes) {
    for (;;) {
        if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) {
            zuno::detail::allocation_given();
            return p;
        }
        zuno::detail::allocation_refused(bytes);
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* operator new(std::size_t bytes, std::align_val_t alignment) {
    const std::size_t align = static_cast<std::size_t>(alignment) < sizeof(void*) ? sizeof(void*)
                                                                                   : static_cast<std::size_t>(alignment);
    for (;;) {
        void* p = nullptr;
        if (::posix_memalign(&p, align, bytes == 0 ? 1 : bytes) == 0) {
            zuno::detail::allocation_given();
            return p;
        }
        zuno::detail::allocation_refused(bytes);
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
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
