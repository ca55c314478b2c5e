// The pages of a block made resident at once: every whole page inside the
// block is resident and reads zero afterwards, the partial pages at its ends
// and the pages around it are left as they were.
#include "support/memory.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace zuno {
namespace {

TEST(ResidentPages, FilledPagesAreResidentAndZeroAndThePagesAroundThemUntouched) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t piece_pages = kDropPageBytes / page;
    // The mapping's pages, and the bytes of it before and after the block.
    struct Case {
        const char* what;
        std::size_t pages, head, tail;
    };
    const Case cases[] = {
        {"two pieces and a few pages, unaligned ends", 2 * piece_pages + 5, 8, 24},
        {"a piece and a few pages, ends a page and more in", piece_pages + 3, page + 8, page + 24},
        {"below one piece", 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t bytes = c.pages * page;
        void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(map, MAP_FAILED);
        auto* base = static_cast<unsigned char*>(map);
        // Small pages only, whatever the system's huge-page setting: a huge
        // page would make the pages around the block resident too.
        static_cast<void>(madvise(map, bytes, MADV_NOHUGEPAGE));
#if defined(MADV_POPULATE_WRITE)
        if (madvise(base, page, MADV_POPULATE_WRITE) != 0) {
            munmap(map, bytes);
            GTEST_SKIP() << "the kernel does not populate pages on request (MADV_POPULATE_WRITE)";
        }
        // The probe's page is resident now: give it back for a clean start.
        ASSERT_EQ(madvise(base, page, MADV_DONTNEED), 0);
#else
        munmap(map, bytes);
        GTEST_SKIP() << "no MADV_POPULATE_WRITE on this system";
#endif
        fill_pages(base + c.head, bytes - c.head - c.tail);
        std::vector<unsigned char> resident(c.pages);
        ASSERT_EQ(mincore(map, bytes, resident.data()), 0);
        const std::size_t first = (c.head + page - 1) / page, last = (bytes - c.tail) / page;
        std::size_t wrong = 0, nonzero = 0;
        for (std::size_t q = 0; q < c.pages; ++q) {
            const bool inside = q >= first && q < last;
            if (((resident[q] & 1) != 0) != inside) ++wrong;
        }
        for (std::size_t q = first; q < last; ++q)
            for (std::size_t k = 0; k < page; k += 512) nonzero += base[q * page + k] != 0 ? 1 : 0;
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(nonzero, 0u);
        munmap(map, bytes);
    }
}

} // namespace
} // namespace zuno
