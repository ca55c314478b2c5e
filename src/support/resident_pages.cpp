// The pages of a block that is written whole next, made resident at once.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "support/memory.hpp"

namespace zuno {

void fill_pages(void* p, std::size_t bytes) noexcept {
#if defined(MADV_POPULATE_WRITE)
    if (p == nullptr || bytes == 0) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (at + page - 1) / page * page;
    const std::uintptr_t last = (at + bytes) / page * page;
    if (last <= first) return;
    // In pieces: each call holds the process's map of its memory only so long.
    for (std::uintptr_t b = first; b < last; b += std::min<std::uintptr_t>(kDropPageBytes, last - b)) {
        const std::uintptr_t e = std::min<std::uintptr_t>(b + kDropPageBytes, last);
        // A refusal (a kernel without it, memory it cannot give now) leaves
        // the pages to come in as they are first written.
        static_cast<void>(madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE));
    }
#else
    static_cast<void>(p);
    static_cast<void>(bytes);
#endif
}

} // namespace zuno
