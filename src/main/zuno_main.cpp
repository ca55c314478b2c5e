#include "main/interrupted_stop.hpp"
#include "main/main.hpp"
#include "platform/thread_setup.hpp"
#include "support/interruption.hpp"

int main(int argc, char** argv) {
    // Before any pipe or file is made: a closed standard descriptor would be
    // taken by the first one.
    zuno::interruption::open_closed_standard_descriptors();
    // Then, with more than one thread asked for, the program runs itself
    // again with the thread pools' waiting defaults in place.
    zuno::platform::complete_thread_environment("/proc/self/exe", argv);
    // The load of the run's cores is measured from here to the first
    // factorisation, which chooses the threads it uses.
    zuno::platform::start_core_window();
    zuno::install_interrupted_stop();
    return zuno::ZUNO(std::vector<std::string>(argv + 1, argv + argc));
}
