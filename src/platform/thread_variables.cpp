// The thread variables of the environment: the counts they ask for, and the
// settings the start adds for the libraries that read them at load.
#include "platform/thread_variables.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zuno::platform {

namespace {

/// Idle BLAS threads wait 2^16 cycles (some 30 microseconds) before they sleep.
constexpr const char* blas_timeout = "16";

} // namespace

// strtol skips leading blanks and stops at the first character that is no digit, so "4,2" gives 4,
// while "abc", "0" and "-3" give 0.
int count_in(const char* value) {
    if (value == nullptr) return 0;
    char* end = nullptr;
    const long n = std::strtol(value, &end, 10);
    if (end == value || n < 1) return 0;
    // The bound is applied to the long, before the narrowing: strtol answers a number too large
    // for it with the greatest long, which ends at 1024 too.
    return n > 1024 ? 1024 : static_cast<int>(n);
}

int asked_threads(const char* omp_num_threads, const char* openblas_num_threads) {
    int n = count_in(omp_num_threads);
    // A first variable that is set but gives no count, such as "0", leaves the choice to the
    // second.
    if (n == 0) n = count_in(openblas_num_threads);
    return n == 0 ? 1 : n;
}

int requested_threads(const EnvLookup& get) {
    return asked_threads(get("OMP_NUM_THREADS"), get("OPENBLAS_NUM_THREADS"));
}

int thread_limit(const EnvLookup& get) { return count_in(get("OMP_THREAD_LIMIT")); }

DynamicThreads dynamic_threads(const char* value) {
    if (value == nullptr) return DynamicThreads::unset;
    char word[8];
    std::size_t n = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        // The casts matter: isspace and tolower are undefined for a negative char.
        if (std::isspace(static_cast<unsigned char>(*p))) continue;
        // Seven characters and the terminator fit; a longer word can be neither "true" nor
        // "false".
        if (n + 1 >= sizeof word) return DynamicThreads::unset;
        word[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    }
    word[n] = '\0';
    if (std::strcmp(word, "true") == 0) return DynamicThreads::on;
    if (std::strcmp(word, "false") == 0) return DynamicThreads::off;
    return DynamicThreads::unset;
}

int thread_environment_defaults(EnvRead get, int asked, int used, EnvDefault* out) {
    int n = 0;
    const auto add = [&](const char* name, const char* text, int count) {
        EnvDefault& d = out[n++];
        d.name = name;
        if (text != nullptr) std::snprintf(d.value, sizeof d.value, "%s", text);
        else std::snprintf(d.value, sizeof d.value, "%d", count);
    };
    // The pool takes the threads used, the limit the threads asked: with 8 asked and 4 used, 4 and
    // 8 are written.
    if (get("OPENBLAS_NUM_THREADS") == nullptr) add("OPENBLAS_NUM_THREADS", nullptr, used);
    if (get("OMP_THREAD_LIMIT") == nullptr) add("OMP_THREAD_LIMIT", nullptr, asked);
    if (used < 2) return n;
    // A GOMP_SPINCOUNT of the user's already settles how threads wait, so no policy is set over
    // it.
    if (get("OMP_WAIT_POLICY") == nullptr && get("GOMP_SPINCOUNT") == nullptr) add("OMP_WAIT_POLICY", "passive", 0);
    if (get("OPENBLAS_THREAD_TIMEOUT") == nullptr) add("OPENBLAS_THREAD_TIMEOUT", blas_timeout, 0);
    return n;
}

} // namespace zuno::platform
