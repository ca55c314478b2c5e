#pragma once
// Thread setup of the outside libraries behind the solvers.
//
// Two thread pools serve the factorisations: the BLAS's own (OpenBLAS built on
// POSIX threads: its dense kernels) and the OpenMP run time's (the sparse
// Cholesky library's copy and clearing loops, a fixed team of four). By their
// defaults the idle threads of both spin while they wait for work: with more
// threads than free cores they take the cores from the threads that work: the
// two pools' spinning threads made a static solve on four cores take 15 times
// one thread's time.
//
// Both run times read their waiting policy from the environment once, when
// they load, before main. So, when more than one thread is asked for, the
// program completes its environment with these defaults and runs itself again
// (the same program, the same arguments) before anything else happens:
//   OMP_WAIT_POLICY=passive     idle OpenMP threads sleep at once (unless
//                               OMP_WAIT_POLICY or GOMP_SPINCOUNT is set)
//   OPENBLAS_THREAD_TIMEOUT=16  idle BLAS threads sleep after 2^16 cycles
//                               (some 30 microseconds) of waiting (unless set)
//   OMP_THREAD_LIMIT=threads    the OpenMP team never exceeds the threads
//                               asked for (unless set)
// A setting the user made is never changed. With one thread (the default) no
// team is started and nothing is done.
#include <functional>
#include <string>
#include <vector>

namespace zuno::platform {

/// One variable of the environment and its value.
struct EnvSetting {
    std::string name;
    std::string value;
    bool operator==(const EnvSetting&) const = default;
};

/// Looks up a variable of an environment: its value, or nullptr when unset.
using EnvLookup = std::function<const char*(const char*)>;

/// The threads asked for: the count of OMP_NUM_THREADS or OPENBLAS_NUM_THREADS
/// (the first that starts with a positive whole number; at most 1024),
/// otherwise 1.
int requested_threads(const EnvLookup& get);

/// The defaults (see the file head) that an environment lacks: none when it
/// asks for one thread.
std::vector<EnvSetting> thread_environment_defaults(const EnvLookup& get);

/// At the start of main: adds the missing defaults to the process
/// environment and replaces the process by `program` (normally
/// "/proc/self/exe") with the arguments argv, so that the libraries load with
/// them. Returns without doing anything when nothing is missing, and returns
/// after a failed replacement (the run goes on with the libraries as loaded).
void complete_thread_environment(const char* program, char** argv);

/// Sets the thread count of the BLAS's dense kernels (nothing when the loaded
/// BLAS offers no such call). The factorisations use the threads asked for;
/// the solves, one column at a time, bound by memory traffic, use one.
void set_blas_threads(int threads);

} // namespace zuno::platform
