// The names of the checked arrays, stored once per run.
#include <set>

#include "support/array.hpp"

namespace zuno::detail {

const std::string* array_name(std::string_view name) {
    // Nodes of a set never move, so the pointers handed out stay valid; the
    // distinct names are the program's few hundred array names.
    static std::set<std::string, std::less<>> names;
    auto it = names.find(name);
    if (it == names.end()) it = names.emplace(name).first;
    return &*it;
}

} // namespace zuno::detail
