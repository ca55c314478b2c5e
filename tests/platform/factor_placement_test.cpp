// The in-core / out-of-core rule: the memory budget's syntax, the limit and
// the sentences that name the path and its cause.
#include "platform/factor_placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "scoped_env.hpp"
#include "support/memory.hpp"

namespace {

using namespace zuno::platform;
// Doubles, like the byte counts of the functions under test, so that products such as 4096 * MiB
// cannot overflow an int. Both units are powers of two, so scaling by them loses no digits.
constexpr double MiB = 1048576.0;
constexpr double GiB = 1024.0 * MiB;

// A bare number counts as MiB, so "4096", "4096M" and "4096MB" would all mean 4096 x 1048576
// bytes. Units are binary, in either case of letters, with spaces allowed around the number and
// its unit. Signs, exponents, "nan" and "inf" are refused, though a general number reader such as
// strtod takes them.
TEST(MemoryBudget, ReadsSizesInMiBGiBAndTiBAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        double bytes; // 0: refused
    };
    const Case cases[] = {
        {"4096", 4096 * MiB},  {"4096M", 4096 * MiB}, {" 512 mb ", 512 * MiB}, {"512MiB", 512 * MiB},
        {"4G", 4 * GiB},       {"2.5gib", 2.5 * GiB}, {"0.5 GB", 0.5 * GiB},    {".25T", 0.25 * 1024 * GiB},
        {"1TiB", 1024 * GiB},  {"", 0},               {"   ", 0},               {"0", 0},
        {"0.0G", 0},           {"-1", 0},             {"+1", 0},                {"abc", 0},
        {"4 KB", 0},           {"4GiBs", 0},          {"1e3", 0},               {"nan", 0},
        {"inf", 0},            {".", 0},              {"4 G B", 0},             {"1e400", 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a reader that returned true without writing
        // the size would fail the comparison below.
        double bytes = -1.0;
        const bool read = parse_memory_size(c.text, bytes);
        EXPECT_EQ(read, c.bytes > 0) << "\"" << c.text << "\"";
        // A refused text has no size to compare, and one accepted by mistake has already failed
        // the check above.
        if (read && c.bytes > 0) {
            EXPECT_DOUBLE_EQ(bytes, c.bytes) << "\"" << c.text << "\"";
        }
    }
}

// An unset variable and a wrong value both give a negative budget; only the error text tells them
// apart. A caller that looks at the number alone would take a misspelt budget for no budget.
TEST(MemoryBudget, ComesFromTheEnvironmentAndNamesAWrongValue) {
    {
        zuno::test::ScopedEnv unset(kMemoryBudgetVariable, std::nullopt);
        std::string error;
        EXPECT_LT(memory_budget_bytes(&error), 0.0);
        EXPECT_EQ(error, "");
    }
    {
        zuno::test::ScopedEnv set(kMemoryBudgetVariable, "3GiB");
        // The error argument may be left out.
        EXPECT_DOUBLE_EQ(memory_budget_bytes(), 3 * GiB);
    }
    {
        zuno::test::ScopedEnv wrong(kMemoryBudgetVariable, "lots");
        std::string error;
        EXPECT_LT(memory_budget_bytes(&error), 0.0);
        EXPECT_NE(error.find("ZUNO_MEMORY_BUDGET = \"lots\" IS NOT A MEMORY SIZE"), std::string::npos) << error;
    }
}

// The bound is 2^63 bytes: divided by 2^20 it is 8796093022208 MiB, divided by 2^40 it is 8388608
// TiB. A size that reaches it is refused, so the largest whole number of MiB is one less, and
// 8388607.5 TiB, which is 2^63 - 2^39 bytes, still passes.
TEST(MemoryBudget, SizesBeyondA64BitByteCountAreRefusedNamingTheMost) {
    struct Case {
        const char* value;
        double bytes; // 0: refused as beyond a 64-bit byte count
    };
    const Case cases[] = {
        {"8796093022207", 8796093022207.0 * MiB}, // the most: 2^63 - 1 MiB
        {"8796093022208", 0},                     // 2^63 bytes
        {"8388607.5T", 8388607.5 * 1024 * GiB},
        {"8388608.5t", 0},
        {"8388608 TiB", 0},
        {"999999999999999999999", 0},
        {"99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
         "999999999999999999999999999999",
         0}, // beyond a double as well
    };
    for (const Case& c : cases) {
        zuno::test::ScopedEnv set(kMemoryBudgetVariable, c.value);
        std::string error;
        const double bytes = memory_budget_bytes(&error);
        if (c.bytes > 0) {
            // Exact equality holds here: each accepted size has few enough significant bits for a
            // double to carry it without rounding.
            EXPECT_EQ(bytes, c.bytes) << c.value;
            EXPECT_EQ(error, "") << c.value;
            // A minus sign would show that the byte count had wrapped in a signed integer on its
            // way to text.
            EXPECT_EQ(size_text(bytes).find('-'), std::string::npos) << size_text(bytes);
            continue;
        }
        EXPECT_LT(bytes, 0.0) << c.value;
        // The message quotes the value as it was given, whole even for the longest case, and names
        // the largest size in MiB whatever unit was used.
        EXPECT_EQ(error, std::string(" ERROR: THE MEMORY BUDGET ZUNO_MEMORY_BUDGET = \"") + c.value +
                             "\" IS MORE THAN A 64-BIT BYTE COUNT HOLDS: GIVE AT MOST 8796093022207 MiB");
    }
}

TEST(MemoryFigures, AvailableAndResidentMemoryAreThoseTheSystemReports) {
    // MemAvailable read independently of the program's reader.
    std::ifstream meminfo("/proc/meminfo");
    std::string key, unit;
    double kib = -1.0;
    // Reads name, figure and unit in threes. This holds only for lines that carry a unit;
    // MemAvailable stands near the top, ahead of the counts without one, and the loop stops there.
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:") break;
    // Had the loop run out without a match, key would hold another name and kib a figure that
    // means nothing here.
    ASSERT_EQ(key, "MemAvailable:");
    // Other processes move it between the two readings: within a tenth.
    EXPECT_NEAR(zuno::available_memory_bytes(), 1024.0 * kib, 0.1 * zuno::physical_memory_bytes());
    EXPECT_LE(zuno::available_memory_bytes(), zuno::physical_memory_bytes());
    // A test process holds some megabytes, never the whole machine.
    EXPECT_GT(resident_memory_bytes(), 1 * MiB);
    EXPECT_LT(resident_memory_bytes(), zuno::physical_memory_bytes());
    // A figure set by hand replaces the system's until a negative one brings the system's reading
    // back. Without that reset, later tests in this process would see 123 MiB.
    zuno::set_available_memory(123 * MiB);
    EXPECT_EQ(zuno::available_memory_bytes(), 123 * MiB);
    zuno::set_available_memory(-1.0);
    EXPECT_NEAR(zuno::available_memory_bytes(), 1024.0 * kib, 0.1 * zuno::physical_memory_bytes());
}

// A run fits when held + need is at most the limit, equality included. The fallback asks less:
// need alone must be within what is available, with no 80 % margin. At 2740 MiB available the
// limit is 0.8 x 3740 = 2992, below the 3000 needed, yet 2000 can still be had. A budget rules the
// fallback out even when the machine has room.
TEST(FactorPlacement, InCoreWithinTheLimitOutOfCoreBeyondItFallbackOnlyWithoutABudget) {
    struct Case {
        MemoryFigures m;
        bool in_core;
        bool fallback;
    };
    // held, need, available, budget (MiB); limit 0.8 (held + available) without a budget.
    const Case cases[] = {
        {{1000 * MiB, 2000 * MiB, 20000 * MiB, -1}, true, true},    // the 196k block on a free machine
        {{1000 * MiB, 2000 * MiB, 2750 * MiB, -1}, true, true},     // 3000 = 0.8 x 3750: just in
        {{1000 * MiB, 2000 * MiB, 2740 * MiB, -1}, false, true},    // just out; 2000 <= 2740 in memory
        {{1000 * MiB, 2000 * MiB, 1999 * MiB, -1}, false, false},   // memory cannot hold it at all
        {{1000 * MiB, 2000 * MiB, 20000 * MiB, 3000 * MiB}, true, false},  // budget exactly met
        {{1000 * MiB, 2000 * MiB, 20000 * MiB, 2999 * MiB}, false, false}, // budget below: out, no fallback
        {{1000 * MiB, 2000 * MiB, 100 * MiB, 8000 * MiB}, true, false},    // a budget overrides the machine
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fits_in_core(c.m), c.in_core) << c.m.held << " " << c.m.need << " " << c.m.available;
        EXPECT_EQ(may_fall_back_in_core(c.m), c.fallback) << c.m.available << " " << c.m.budget;
    }
    // 0.8 x (1000 + 4000) = 4000 MiB; with a budget, the budget itself is the limit.
    EXPECT_DOUBLE_EQ(memory_limit({1000 * MiB, 0, 4000 * MiB, -1}), 4000 * MiB);
    EXPECT_DOUBLE_EQ(memory_limit({1000 * MiB, 0, 4000 * MiB, 1500 * MiB}), 1500 * MiB);
}

// The figures are rounded to whole MiB: 876 + 2229 = 3105 needed, and 0.8 x (876 + 20998) =
// 17499.2 is written as 17499.
TEST(FactorPlacement, SentencesNamePathCauseAndFigures) {
    // The sentences about the folder quote TMPDIR, so it is fixed here for the whole test.
    zuno::test::ScopedEnv tmp("TMPDIR", "/scratch/run");
    const MemoryFigures free_machine{876 * MiB, 2229 * MiB, 20998 * MiB, -1};
    const MemoryFigures budget{876 * MiB, 2229 * MiB, 20998 * MiB, 2048 * MiB};
    EXPECT_EQ(placement_text(PlacementCause::fits, free_machine),
              "SPARSE FACTORISATION IN CORE: THE RUN NEEDS 3105 MiB IN CORE (876 MiB HELD, 2229 MiB FOR THE "
              "FACTORISATION), WITHIN ITS LIMIT OF 17499 MiB (80 % OF THE 876 MiB IT HOLDS AND THE 20998 MiB "
              "AVAILABLE)");
    EXPECT_EQ(placement_text(PlacementCause::over_limit, budget, "/scratch/run/zuno_factors_ab12CD"),
              "SPARSE FACTORISATION OUT OF CORE, FACTOR FILES IN /scratch/run/zuno_factors_ab12CD: THE RUN NEEDS "
              "3105 MiB IN CORE (876 MiB HELD, 2229 MiB FOR THE FACTORISATION), MORE THAN ITS LIMIT OF 2048 MiB "
              "(ZUNO_MEMORY_BUDGET)");
    // Out of core by the limit, 0.8 x (876 + 2300) = 2540.8, written 2541, but able to fall back:
    // 2229 is within 2300. The "can have" figure is 876 + 2300 = 3176, without the 80 %.
    const MemoryFigures tight{876 * MiB, 2229 * MiB, 2300 * MiB, -1};
    EXPECT_EQ(placement_text(PlacementCause::folder_fallback, tight, {}, "IT IS NOT WRITABLE (Read-only file system)"),
              "SPARSE FACTORISATION IN CORE: THE RUN NEEDS 3105 MiB IN CORE (876 MiB HELD, 2229 MiB FOR THE "
              "FACTORISATION), MORE THAN ITS LIMIT OF 2541 MiB (80 % OF THE 876 MiB IT HOLDS AND THE 2300 MiB "
              "AVAILABLE), BUT THE TEMPORARY FOLDER /scratch/run (TMPDIR) CANNOT TAKE THE FACTOR FILES: IT IS NOT "
              "WRITABLE (Read-only file system); THE RUN CAN HAVE 3176 MiB");
    EXPECT_EQ(placement_text(PlacementCause::folder_failed, budget, {}, "IT HAS 12 MiB FREE, THE FACTOR FILES NEED 1950 MiB"),
              "THE TEMPORARY FOLDER /scratch/run (TMPDIR) CANNOT TAKE THE OUT-OF-CORE FACTOR FILES: IT HAS 12 MiB "
              "FREE, THE FACTOR FILES NEED 1950 MiB; IN CORE THE RUN NEEDS 3105 MiB IN CORE (876 MiB HELD, 2229 MiB "
              "FOR THE FACTORISATION), MORE THAN ITS LIMIT OF 2048 MiB (ZUNO_MEMORY_BUDGET)");
    // A limit of the control group or of the address space that sets what
    // the run can still be given is named.
    MemoryFigures group = tight;
    group.bound = zuno::MemoryBound::cgroup;
    EXPECT_NE(placement_text(PlacementCause::over_limit, group, "/f").find(
                  "MORE THAN ITS LIMIT OF 2541 MiB (80 % OF THE 876 MiB IT HOLDS AND THE 2300 MiB THE CGROUP MEMORY "
                  "LIMIT LEAVES)"),
              std::string::npos);
    EXPECT_NE(placement_text(PlacementCause::folder_fallback, group, {}, "IT IS NOT WRITABLE")
                  .find("; THE RUN CAN HAVE 3176 MiB UNDER THE CGROUP MEMORY LIMIT"),
              std::string::npos);
    MemoryFigures space = tight;
    space.bound = zuno::MemoryBound::address_space;
    EXPECT_NE(placement_text(PlacementCause::over_limit, space, "/f").find(
                  "(80 % OF THE 876 MiB IT HOLDS AND THE 2300 MiB THE ADDRESS-SPACE LIMIT (ulimit -v) LEAVES)"),
              std::string::npos);
    // The wording follows the cause handed in, not the figures: 3105 is below 3176 here, and the
    // sentence for a failed folder is written all the same.
    EXPECT_NE(placement_text(PlacementCause::folder_failed, space, {}, "IT IS NOT WRITABLE")
                  .find("MORE THAN THE 3176 MiB IT CAN HAVE UNDER THE ADDRESS-SPACE LIMIT (ulimit -v)"),
              std::string::npos);
    // A budget replaces the figures: no limit of the system is named.
    MemoryFigures budget_in_group = budget;
    budget_in_group.bound = zuno::MemoryBound::cgroup;
    EXPECT_EQ(placement_text(PlacementCause::fits, budget_in_group), placement_text(PlacementCause::fits, budget));
    // Unsets TMPDIR over the setting above. It is destroyed first, being declared later, so the
    // two are undone in the right order.
    zuno::test::ScopedEnv no_tmp("TMPDIR", std::nullopt);
    const std::string t = placement_text(PlacementCause::folder_failed, tight, {}, "IT IS NOT WRITABLE");
    // rfind from position 0 can match only at the start, so this checks how the sentence begins.
    EXPECT_EQ(t.rfind("THE TEMPORARY FOLDER /tmp (TMPDIR NOT SET) CANNOT TAKE", 0), 0u) << t;
    EXPECT_NE(t.find("MORE THAN THE 3176 MiB IT CAN HAVE"), std::string::npos) << t;
}

// Rounds to the nearest whole unit: 5000 / 1024 = 4.88 reads as 5 KiB. MiB is the largest unit
// used here, so 22.5 GiB reads as 22.5 x 1024 = 23040 MiB, which keeps large figures comparable
// within a sentence.
TEST(FactorPlacement, SizesReadInTheirUnit) {
    EXPECT_EQ(size_text(0), "0 KiB");
    EXPECT_EQ(size_text(5000), "5 KiB");
    EXPECT_EQ(size_text(MiB), "1 MiB");
    EXPECT_EQ(size_text(3105.4 * MiB), "3105 MiB");
    EXPECT_EQ(size_text(22.5 * GiB), "23040 MiB");
}

} // namespace
