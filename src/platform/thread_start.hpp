#pragma once
// The thread environment settled at the process's first step (see
// platform/thread_setup.hpp).
#include "platform/thread_setup.hpp"

namespace zuno::platform {

/// Called once, first of all in the process (the executable's earliest
/// initialiser, before the shared libraries' own, with the process's
/// arguments and environment): decides the run's threads from the
/// environment and, where settings of the head of
/// platform/thread_setup.hpp are missing, replaces
/// the process image by the running image itself (through a descriptor of
/// /proc/self/exe, never a file found by name) with them, under the name it
/// was started by. Where the address-space limit cannot hold the buffers of the BLAS pool the environment would
/// start, OPENBLAS_NUM_THREADS becomes 1 (and OMP_NUM_THREADS keeps the
/// threads asked for), so that the library starts no pool it cannot give
/// buffers; the first factorisation then stops with a memory stop. Where
/// the task limit bounds the threads (task_room), OPENBLAS_NUM_THREADS and
/// OMP_THREAD_LIMIT become at most the threads used, so that neither pool
/// starts a thread the system would refuse. Plain system calls and the C
/// library only.
void settle_thread_environment(char** argv, char** envp);

/// The bounds of the run's threads as settle_thread_environment read them at
/// the start of the process; read from the environment now where it did not
/// run (the tests' own process).
ThreadChoice start_thread_choice();

} // namespace zuno::platform
