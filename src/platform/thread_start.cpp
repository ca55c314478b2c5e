// The thread environment settled at the process's first step: the bounds
// of its threads read from the environment it was started with, and the
// settings it lacks put in place by a replacement of the process image.
#include "platform/thread_start.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/blas_pool.hpp"
#include "platform/cpu_quota.hpp"
#include "platform/running_image.hpp"
#include "platform/task_limits.hpp"
#include "platform/thread_setup.hpp"
#include "platform/thread_variables.hpp"

namespace zuno::platform {

namespace {

/// The bounds read at the start of the process by settle_thread_environment.
/// Constant-initialised: the earliest initialiser fills it before any
/// dynamic initialisation of the program, which never touches it again.
struct StartBounds {
    bool read;
    int asked;
    int limit;
    int cores;
    double quota;
    TaskRoom tasks;
};
constinit StartBounds g_start{false, 1, 0, 0, 0.0, {}};

} // namespace

void settle_thread_environment(char** argv, char** envp) {
    // The process bears the name it was started by, also in the image that
    // replaces it below (the kernel names that one after the file itself).
    name_process(argv);
    // The C library sets up its environment after this runs: it is read from
    // `envp`, and what is missing takes one replacement of the process image.
    static char** start_env = nullptr;
    start_env = envp;
    const EnvRead get = [](const char* name) -> const char* {
        const std::size_t length = std::strlen(name);
        for (char** e = start_env; e != nullptr && *e != nullptr; ++e)
            if (std::strncmp(*e, name, length) == 0 && (*e)[length] == '=') return *e + length + 1;
        return nullptr;
    };
    g_start.asked = asked_threads(get("OMP_NUM_THREADS"), get("OPENBLAS_NUM_THREADS"));
    g_start.limit = count_in(get("OMP_THREAD_LIMIT"));
    g_start.cores = affinity_core_count();
    g_start.quota = cpu_limit_cores_in("");
    // The tasks the threads asked for would take: a user's limit above
    // them and every task of the system does not bind.
    g_start.tasks = task_room(tasks_of_threads(std::min(g_start.asked, std::max(g_start.cores, 1))));
    g_start.read = true;
    const ThreadChoice c = bounded_threads(g_start.asked, g_start.limit, g_start.cores, g_start.quota, g_start.tasks);
    EnvDefault add[kMostEnvDefaults];
    int n = thread_environment_defaults(get, c.asked, c.used, add);
    // Settings of the user's that the run lowers: their entries of `envp` are left out.
    bool replaced_pool = false, replaced_limit = false;
    const auto at_most = [&](const char* name, int most, bool& replaced) {
        int k = 0;
        while (k < n && std::strcmp(add[k].name, name) != 0) ++k;
        if (k < n) {
            if (count_in(add[k].value) > most) std::snprintf(add[k].value, sizeof add[k].value, "%d", most);
            return;
        }
        const int given = count_in(get(name));
        if (given > 0 && given <= most) return;
        add[n].name = name;
        std::snprintf(add[n].value, sizeof add[n].value, "%d", most);
        ++n;
        replaced = get(name) != nullptr;
    };
    // A BLAS pool whose buffers the address-space limit cannot hold would
    // retry their reservation for ever from the library's load: the pool is
    // not started (one thread), the threads asked stay said, and the first
    // factorisation stops with the memory stop (check_blas_room).
    const int user_pool = count_in(get("OPENBLAS_NUM_THREADS"));
    const int pool = user_pool > 0 ? user_pool : c.used;
    if (pool > 1 && !blas_pool_fits(pool)) at_most("OPENBLAS_NUM_THREADS", 1, replaced_pool);
    // Where the task limit bounds the threads, neither pool may start more:
    // the BLAS and the OpenMP run time end the process when a thread of
    // theirs cannot start.
    if (c.bound == ThreadBound::tasks) {
        at_most("OPENBLAS_NUM_THREADS", c.used, replaced_pool);
        at_most("OMP_THREAD_LIMIT", c.used, replaced_limit);
    }
    if (replaced_pool && get("OMP_NUM_THREADS") == nullptr && g_start.asked > 1) {
        add[n].name = "OMP_NUM_THREADS";
        std::snprintf(add[n].value, sizeof add[n].value, "%d", g_start.asked);
        ++n;
    }
    if (n == 0 || argv == nullptr || argv[0] == nullptr) return;
    std::size_t count = 0;
    while (envp != nullptr && envp[count] != nullptr) ++count;
    static char settings[kMostEnvDefaults][64];
    char** env = static_cast<char**>(std::malloc((count + kMostEnvDefaults + 1) * sizeof(char*)));
    if (env == nullptr) return;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (replaced_pool && std::strncmp(envp[k], "OPENBLAS_NUM_THREADS=", 21) == 0) continue;
        if (replaced_limit && std::strncmp(envp[k], "OMP_THREAD_LIMIT=", 17) == 0) continue;
        env[kept++] = envp[k];
    }
    for (int k = 0; k < n; ++k) {
        std::snprintf(settings[k], sizeof settings[k], "%s=%s", add[k].name, add[k].value);
        env[kept + static_cast<std::size_t>(k)] = settings[k];
    }
    count = kept;
    env[count + static_cast<std::size_t>(n)] = nullptr;
    // The new image finds every setting in place: it goes on at once.
    exec_running_image(argv, env);
    std::free(env); // not replaced: the libraries load without the settings
}

ThreadChoice start_thread_choice() {
    StartBounds b = g_start;
    if (!b.read) {
        const EnvLookup get = [](const char* name) { return std::getenv(name); };
        b = {true,       requested_threads(get), thread_limit(get), affinity_core_count(), cpu_limit_cores_in(""),
             task_room()};
    }
    ThreadChoice c = bounded_threads(b.asked, b.limit, b.cores, b.quota, b.tasks);
    c.dynamic = dynamic_threads(std::getenv("OMP_DYNAMIC"));
    return c;
}

} // namespace zuno::platform
