#include "platform/thread_setup.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace zuno::platform {

namespace {

/// Idle BLAS threads wait 2^16 cycles (some 30 microseconds) before they sleep.
constexpr const char* blas_timeout = "16";

/// A positive integer at the start of the variable `name`, or 0.
int env_count(const EnvLookup& get, const char* name) {
    const char* v = get(name);
    if (v == nullptr) return 0;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (end == v || n < 1) return 0;
    return n > 1024 ? 1024 : static_cast<int>(n);
}

} // namespace

int requested_threads(const EnvLookup& get) {
    int n = env_count(get, "OMP_NUM_THREADS");
    if (n == 0) n = env_count(get, "OPENBLAS_NUM_THREADS");
    return n == 0 ? 1 : n;
}

std::vector<EnvSetting> thread_environment_defaults(const EnvLookup& get) {
    std::vector<EnvSetting> add;
    const int n = requested_threads(get);
    if (n < 2) return add;
    if (get("OMP_WAIT_POLICY") == nullptr && get("GOMP_SPINCOUNT") == nullptr)
        add.push_back({"OMP_WAIT_POLICY", "passive"});
    if (get("OPENBLAS_THREAD_TIMEOUT") == nullptr) add.push_back({"OPENBLAS_THREAD_TIMEOUT", blas_timeout});
    if (get("OMP_THREAD_LIMIT") == nullptr) add.push_back({"OMP_THREAD_LIMIT", std::to_string(n)});
    return add;
}

void complete_thread_environment(const char* program, char** argv) {
    const EnvLookup get = [](const char* name) { return std::getenv(name); };
    const auto add = thread_environment_defaults(get);
    if (add.empty() || program == nullptr || argv == nullptr || argv[0] == nullptr) return;
    for (const EnvSetting& s : add)
        if (setenv(s.name.c_str(), s.value.c_str(), 0) != 0) return;
    // The new image must find nothing more to add, or it would run itself
    // again without end.
    if (!thread_environment_defaults(get).empty()) return;
    execv(program, argv);
}

void set_blas_threads(int threads) {
    using Setter = void (*)(int);
    static const auto set = reinterpret_cast<Setter>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
    static int current = 0;
    if (set == nullptr || threads < 1 || threads == current) return;
    set(threads);
    current = threads;
}

} // namespace zuno::platform
