#include "platform/sparse_error.hpp"

namespace zuno::platform {

const char* sparse_error_text(int code) {
    switch (code) {
    case sparse_error::ok: return "";
    case sparse_error::inconsistent: return "input inconsistent";
    case sparse_error::no_memory: return "not enough memory";
    case sparse_error::reordering: return "reordering problem";
    case sparse_error::zero_pivot: return "zero pivot, numerical factorization or iterative refinement problem";
    case sparse_error::internal: return "unclassified (internal) error";
    case sparse_error::factor_files: return "the out-of-core factor files cannot be written";
    default: return "unknown error";
    }
}

} // namespace zuno::platform
