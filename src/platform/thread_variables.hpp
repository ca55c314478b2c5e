#pragma once
// The variables of the environment that choose the threads of the run and
// of its libraries, read and completed (see platform/thread_setup.hpp).
#include <functional>

namespace zuno::platform {

/// Looks up a variable of an environment: its value, or nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

/// The count at the start of a variable's value: a positive whole number (at
/// most 1024), otherwise 0 (also for nullptr).
int count_in(const char* value);

/// The threads asked for by the values of OMP_NUM_THREADS and
/// OPENBLAS_NUM_THREADS (nullptr: unset): the count of the first that starts
/// with a positive whole number (at most 1024), otherwise 1. Plain C only.
int asked_threads(const char* omp_num_threads, const char* openblas_num_threads);

/// The threads asked for in the environment `get` reads (asked_threads).
int requested_threads(const EnvLookup& get);

/// The OpenMP thread limit: the count of OMP_THREAD_LIMIT (a positive whole
/// number at its start; at most 1024), otherwise 0 (no limit).
int thread_limit(const EnvLookup& get);

/// What OMP_DYNAMIC says.
enum class DynamicThreads {
    unset, ///< not set: the threads decided at the start
    off,   ///< "false": the same
    on     ///< "true": fitted to the cores other work leaves free
};
/// OMP_DYNAMIC read from its value (nullptr: unset): "true" or "false" in any
/// case, blanks around it ignored; any other value counts as unset.
DynamicThreads dynamic_threads(const char* value);

/// One setting of the environment that the libraries read at load.
struct EnvDefault {
    const char* name = nullptr;
    char value[16] = {};
};
/// Most settings the start-up adds to the environment, each variable once:
/// the four of thread_environment_defaults and the OMP_NUM_THREADS that keeps
/// the threads asked where the run lowers OPENBLAS_NUM_THREADS (a BLAS pool
/// that the address-space limit cannot hold, or the task limit).
inline constexpr int kMostEnvDefaults = 5;
/// Looks up a variable (plain C: usable before the C++ run time is set up).
using EnvRead = const char* (*)(const char* name);

/// The settings (see platform/thread_setup.hpp) that the environment `get` reads lacks
/// for a run that asks for `asked` threads and uses `used`: written to `out`
/// (room for kMostEnvDefaults), their number returned. Plain C library only.
int thread_environment_defaults(EnvRead get, int asked, int used, EnvDefault* out);

} // namespace zuno::platform
