// The names of the checked arrays, stored once per run.
#include <array>
#include <cstdint>
#include <mutex>
#include <set>

#include "support/array.hpp"

namespace zuno::detail {

const std::string* array_name(std::string_view name) {
    // Nodes of a set never move, so the pointers handed out stay valid; the
    // distinct names are the program's few hundred array names. Arrays are
    // made on the threads of the matrix build and the preprocessing too: the
    // set is read and grown under a lock, and each thread first looks in a
    // small cache of its own, keyed by where the name's text lies (the
    // names are literals, so the same few places come back again and again)
    // and confirmed by the text itself.
    static std::mutex lock;
    static std::set<std::string, std::less<>> names;
    thread_local std::array<const std::string*, 64> cache{};
    const auto slot = (reinterpret_cast<std::uintptr_t>(name.data()) >> 3) % cache.size();
    const std::string* hit = cache[slot];
    if (hit != nullptr && *hit == name) return hit;
    const std::lock_guard<std::mutex> hold(lock);
    auto it = names.find(name);
    if (it == names.end()) it = names.emplace(name).first;
    cache[slot] = &*it;
    return &*it;
}

} // namespace zuno::detail
