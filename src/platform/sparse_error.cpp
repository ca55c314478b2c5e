/*
 * Turns solver error codes into fixed English texts and keeps one process-wide text about the last
 * size limit hit, which note_limit replaces and limit_diagnosis reads.
 */
#include "platform/sparse_error.hpp"

#include <utility>

namespace zuno::platform {

// Returns string literals, never null, so callers free nothing; a code without a case, say -6,
// gives "unknown error".
const char* sparse_error_text(int code) {
    switch (code) {
    case sparse_error::ok: return "";
    case sparse_error::inconsistent: return "input inconsistent";
    case sparse_error::no_memory: return "not enough memory";
    case sparse_error::reordering: return "reordering problem";
    case sparse_error::zero_pivot: return "zero pivot, numerical factorization or iterative refinement problem";
    case sparse_error::internal: return "unclassified (internal) error";
    case sparse_error::beyond_limit: return "a size beyond the limit of a library of the solver";
    case sparse_error::factor_files: return "the out-of-core factor files cannot be written";
    default: return "unknown error";
    }
}

namespace {
// Built on first call, so it is usable even during static initialisation.
std::string& limit_text() {
    static std::string text;
    return text;
}
} // namespace

// The reference sees later note_limit calls; copy the string to keep a diagnosis.
const std::string& limit_diagnosis() { return limit_text(); }

void note_limit(std::string text) { limit_text() = std::move(text); }

} // namespace zuno::platform
