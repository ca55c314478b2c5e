#pragma once
// An environment variable set for a scope and restored after it.
#include <cstdlib>
#include <optional>
#include <string>

namespace zuno::test {

/// Sets `name` to `value` (or unsets it for nullopt) until destruction.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

/// A memory budget of 1 MiB: every symmetric positive-definite matrix is
/// factorised out of core while it lives.
struct AllOutOfCore : ScopedEnv {
    AllOutOfCore() : ScopedEnv("ZUNO_MEMORY_BUDGET", "1") {}
};

} // namespace zuno::test
