// The pages of a block that is written whole next, made resident at once.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "support/memory.hpp"
#include "support/thread_team.hpp"

namespace zuno {

void fill_pages(void* p, std::size_t bytes, int threads) noexcept {
#if defined(MADV_POPULATE_WRITE)
    if (p == nullptr || bytes == 0) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (at + page - 1) / page * page;
    const std::uintptr_t last = (at + bytes) / page * page;
    if (last <= first) return;
    const std::uintptr_t span = last - first;
    const auto pieces = static_cast<int64_t>((span + kDropPageBytes - 1) / kDropPageBytes);
    auto fill = [&](int64_t k, int) {
        const std::uintptr_t b = first + static_cast<std::uintptr_t>(k) * kDropPageBytes;
        const std::uintptr_t e = std::min(b + kDropPageBytes, last);
        // A refusal (a kernel without it, memory it cannot give now) leaves
        // the pages to come in as they are first written.
        static_cast<void>(madvise(reinterpret_cast<void*>(b), e - b, MADV_POPULATE_WRITE));
    };
    try {
        team::for_each(std::max<int64_t>(1, std::min<int64_t>(threads, pieces)), pieces, fill);
    } catch (...) {
        // A team that could not start: the pages come in as they are written.
    }
#else
    static_cast<void>(p);
    static_cast<void>(bytes);
    static_cast<void>(threads);
#endif
}

} // namespace zuno
