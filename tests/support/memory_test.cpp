// The memory a request is checked against: the kernel's figure of the memory
// available now, never more than the physical memory.
#include "support/memory.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace zuno {
namespace {

TEST(Memory, AvailableFigureIsReadFromItsOwnLineInKilobytes) {
    struct Case {
        const char* text;
        double bytes;
    };
    const Case cases[] = {
        {"MemTotal:       24682112 kB\nMemFree:        20000000 kB\nMemAvailable:   21763164 kB\n",
         21763164.0 * 1024.0},
        {"MemAvailable:        0 kB\n", 0.0},
        // Another key that ends in the same word is not the figure.
        {"XMemAvailable: 5 kB\nMemAvailable: 7 kB\n", 7.0 * 1024.0},
        // Kernels before 3.14 give no such line.
        {"MemTotal:       24682112 kB\nMemFree:        20000000 kB\n", -1.0},
        {"MemAvailable: lots\n", -1.0},
        {"", -1.0},
    };
    for (const auto& c : cases) EXPECT_EQ(mem_available_in(c.text), c.bytes) << c.text;
}

TEST(Memory, RequestsAreComparedWithTheMemoryAvailable) {
    const double available = available_memory_bytes();
    EXPECT_GT(available, 0.0);
    EXPECT_LE(available, physical_memory_bytes());
    EXPECT_FALSE(exceeds_memory(1024.0));
    // A product that overflowed, and more than the machine holds, never fit.
    EXPECT_TRUE(exceeds_memory(std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(exceeds_memory(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(exceeds_memory(2.0 * physical_memory_bytes()));
    const std::string text = available_memory_text();
    EXPECT_EQ(text.rfind("THE MACHINE HAS ", 0), 0u) << text;
    EXPECT_NE(text.find(" BYTES AVAILABLE"), std::string::npos) << text;
}

} // namespace
} // namespace zuno
