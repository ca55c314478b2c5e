#include "main/interrupted_stop.hpp"
#include "main/main.hpp"
#include "platform/thread_setup.hpp"
#include "support/interruption.hpp"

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

int main(int argc, char** argv) {
    // The load of the run's cores is measured from here to the first
    // factorisation.
    zuno::platform::start_core_window();
    zuno::install_interrupted_stop();
    return zuno::ZUNO(std::vector<std::string>(argv + 1, argv + argc));
}
