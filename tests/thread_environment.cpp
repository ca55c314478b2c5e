// The test program runs in a thread environment of its own, whatever the
// one it is started in: the expected outputs are those of a run on one
// thread, and a test that wants threads says how many for its own run (or
// for the program it starts). The variables that choose the threads of the
// program and of its libraries (OMP_NUM_THREADS, OPENBLAS_NUM_THREADS,
// OMP_THREAD_LIMIT, OMP_DYNAMIC) are read when the libraries load, before
// any test could unset them: where one is set, the earliest initialiser
// replaces the process image by the running image itself, with the same
// arguments and the environment without them. The BLAS works on one thread,
// as in such a run.
//
// The runs the tests start meet the interrupting signals (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGPIPE) at their default action, whatever the test
// program was started with: one it was started ignoring (Python's os.execv
// hands SIGPIPE on ignored, nohup SIGHUP) would reach every run, which keeps
// ignoring it, and a case that ends a run by it would wait in vain. The
// signal mask stays as the test program inherited it: a run sets its own.
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/blas_pool.hpp"
#include "platform/running_image.hpp"

namespace {

bool is_thread_variable(const char* entry) {
    for (const char* name : {"OMP_NUM_THREADS=", "OPENBLAS_NUM_THREADS=", "OMP_THREAD_LIMIT=", "OMP_DYNAMIC="})
        if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
    return false;
}

/// From the executable's pre-initialisation array: before the constructors
/// of every shared library and of the C++ run time, so plain system calls
/// and the C library only.
void leave_thread_variables_out(int, char** argv, char** envp) {
    if (argv == nullptr || argv[0] == nullptr || envp == nullptr) return;
    std::size_t count = 0;
    bool found = false;
    for (; envp[count] != nullptr; ++count) found = found || is_thread_variable(envp[count]);
    if (!found) return;
    char** env = static_cast<char**>(std::malloc((count + 1) * sizeof(char*)));
    if (env == nullptr) return;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k)
        if (!is_thread_variable(envp[k])) env[kept++] = envp[k];
    env[kept] = nullptr;
    zuno::platform::exec_running_image(argv, env);
    std::free(env); // not replaced: the tests meet the environment as it is
}

[[gnu::section(".preinit_array"),
  gnu::used]] void (*const thread_environment_entry)(int, char**, char**) = leave_thread_variables_out;

/// From the pre-initialisation array as well: the interrupting signals the
/// test program was started ignoring get their default action back.
void default_interrupting_signals(int, char**, char**) {
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction current {};
        if (sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) signal(s, SIG_DFL);
    }
}

[[gnu::section(".preinit_array"),
  gnu::used]] void (*const default_signals_entry)(int, char**, char**) = default_interrupting_signals;

/// The BLAS, whose pool started with a thread a core when it loaded, works
/// on one, as in a run of the program on one thread (its environment then
/// says so); a test that wants more sets them.
const bool blas_on_one_thread = (zuno::platform::set_blas_threads(1), true);

} // namespace
