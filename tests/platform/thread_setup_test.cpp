// The thread setup of the libraries: which waiting defaults an environment
// gets (and which settings of the user stay as they are), and the re-run of
// the program that puts them in place before the libraries load.
#include "platform/thread_setup.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace zuno::platform;
using Env = std::map<std::string, std::string>;

EnvLookup lookup(const Env& env) {
    return [&env](const char* name) -> const char* {
        const auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
}

struct DefaultsCase {
    const char* what;
    Env env;
    int threads;
    std::vector<EnvSetting> added;
};

TEST(ThreadSetup, DefaultsFillOnlyWhatTheUserLeftUnsetAndOnlyForMoreThanOneThread) {
    const std::vector<EnvSetting> all4 = {
        {"OMP_WAIT_POLICY", "passive"}, {"OPENBLAS_THREAD_TIMEOUT", "16"}, {"OMP_THREAD_LIMIT", "4"}};
    const std::vector<DefaultsCase> cases = {
        {"nothing set: one thread", {}, 1, {}},
        {"one thread asked for", {{"OMP_NUM_THREADS", "1"}}, 1, {}},
        {"no positive count", {{"OMP_NUM_THREADS", "0"}, {"OPENBLAS_NUM_THREADS", "-3"}}, 1, {}},
        {"four threads", {{"OMP_NUM_THREADS", "4"}}, 4, all4},
        {"an OpenMP list counts its first level", {{"OMP_NUM_THREADS", "4,2"}}, 4, all4},
        {"the BLAS count when OpenMP's holds none",
         {{"OMP_NUM_THREADS", "many"}, {"OPENBLAS_NUM_THREADS", "2"}},
         2,
         {{"OMP_WAIT_POLICY", "passive"}, {"OPENBLAS_THREAD_TIMEOUT", "16"}, {"OMP_THREAD_LIMIT", "2"}}},
        {"OpenMP's count first", {{"OMP_NUM_THREADS", "4"}, {"OPENBLAS_NUM_THREADS", "2"}}, 4, all4},
        {"a count beyond 1024 is cut",
         {{"OMP_NUM_THREADS", "5000"}},
         1024,
         {{"OMP_WAIT_POLICY", "passive"}, {"OPENBLAS_THREAD_TIMEOUT", "16"}, {"OMP_THREAD_LIMIT", "1024"}}},
        {"the user's wait policy",
         {{"OMP_NUM_THREADS", "4"}, {"OMP_WAIT_POLICY", "active"}},
         4,
         {{"OPENBLAS_THREAD_TIMEOUT", "16"}, {"OMP_THREAD_LIMIT", "4"}}},
        {"the user's spin count stands for a wait policy",
         {{"OMP_NUM_THREADS", "4"}, {"GOMP_SPINCOUNT", "10000"}},
         4,
         {{"OPENBLAS_THREAD_TIMEOUT", "16"}, {"OMP_THREAD_LIMIT", "4"}}},
        {"an empty setting is a setting",
         {{"OMP_NUM_THREADS", "4"}, {"OMP_WAIT_POLICY", ""}, {"OPENBLAS_THREAD_TIMEOUT", ""}},
         4,
         {{"OMP_THREAD_LIMIT", "4"}}},
        {"everything set",
         {{"OMP_NUM_THREADS", "4"},
          {"OMP_WAIT_POLICY", "active"},
          {"OPENBLAS_THREAD_TIMEOUT", "28"},
          {"OMP_THREAD_LIMIT", "8"}},
         4,
         {}},
    };
    for (const DefaultsCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(requested_threads(lookup(c.env)), c.threads);
        EXPECT_EQ(thread_environment_defaults(lookup(c.env)), c.added);
    }
}

struct Rerun {
    int status = -1;     ///< exit status of the child
    std::string output;  ///< what it wrote (the environment, when re-run as env)
};

/// In a child process: sets `set` and clears `unset` in its environment, then
/// calls complete_thread_environment with /usr/bin/env as the program, which
/// prints the environment it was started with. A child whose call returns
/// exits with status 3.
Rerun rerun_as_env(const Env& set, const std::vector<std::string>& unset) {
    int fd[2];
    if (pipe(fd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        dup2(fd[1], STDOUT_FILENO);
        for (const std::string& name : unset) unsetenv(name.c_str());
        for (const auto& [name, value] : set) setenv(name.c_str(), value.c_str(), 1);
        char name[] = "env";
        char* argv[] = {name, nullptr};
        complete_thread_environment("/usr/bin/env", argv);
        _exit(3);
    }
    close(fd[1]);
    Rerun r;
    char buf[4096];
    ssize_t got;
    while ((got = read(fd[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<std::size_t>(got));
    close(fd[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    return r;
}

bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

TEST(ThreadSetup, MoreThreadsRerunTheProgramWithTheDefaultsAndTheUsersSettings) {
    if (access("/usr/bin/env", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/env";
    const std::vector<std::string> unset = {"OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "OMP_WAIT_POLICY",
                                            "GOMP_SPINCOUNT", "OPENBLAS_THREAD_TIMEOUT", "OMP_THREAD_LIMIT"};
    // Two threads, nothing else set: re-run with every default.
    Rerun r = rerun_as_env({{"OMP_NUM_THREADS", "2"}}, unset);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has_line(r.output, "OMP_NUM_THREADS=2")) << r.output;
    EXPECT_TRUE(has_line(r.output, "OMP_WAIT_POLICY=passive")) << r.output;
    EXPECT_TRUE(has_line(r.output, "OPENBLAS_THREAD_TIMEOUT=16")) << r.output;
    EXPECT_TRUE(has_line(r.output, "OMP_THREAD_LIMIT=2")) << r.output;
    // The user's settings reach the re-run program unchanged.
    r = rerun_as_env({{"OPENBLAS_NUM_THREADS", "3"}, {"OMP_WAIT_POLICY", "active"}, {"OMP_THREAD_LIMIT", "6"}},
                     unset);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has_line(r.output, "OMP_WAIT_POLICY=active")) << r.output;
    EXPECT_TRUE(has_line(r.output, "OMP_THREAD_LIMIT=6")) << r.output;
    EXPECT_TRUE(has_line(r.output, "OPENBLAS_THREAD_TIMEOUT=16")) << r.output;
    // One thread, or every default already set: the call returns, no re-run.
    for (const Env& env : {Env{}, Env{{"OMP_NUM_THREADS", "1"}},
                           Env{{"OMP_NUM_THREADS", "2"},
                               {"GOMP_SPINCOUNT", "0"},
                               {"OPENBLAS_THREAD_TIMEOUT", "4"},
                               {"OMP_THREAD_LIMIT", "2"}}}) {
        r = rerun_as_env(env, unset);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.output, "");
    }
}

} // namespace
