// A run under an address-space limit (ulimit -v, as a batch scheduler or
// prlimit sets it): a request beyond what the limit leaves stops the run at
// its reading, at once, naming the limit, with figures that agree with the
// stop - never an allocation of gigabytes that then fails against a figure
// of the machine's free memory that would have held it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <string>

#include "main/run_case.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::Edit;

/// MemAvailable of /proc/meminfo, bytes, read apart from the program.
[[maybe_unused]] double machine_available() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key, unit;
    double kib = -1.0;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:") return kib * 1024.0;
    return -1.0;
}

TEST(MemoryLimit, ASweepBeyondTheAddressSpaceLimitStopsAtOnceNamingIt) {
#if defined(ZUNO_TEST_SHADOW_MEMORY)
    GTEST_SKIP() << "the sanitizer's shadow memory takes more than any address-space limit leaves";
#else
    constexpr long long kCapKiB = 2LL * 1024 * 1024; // 2 GiB of address space
    // 2 x 8 bytes x 180 unknowns per frequency: 1,500,001 frequencies need
    // 4.3 GB, more than the cap leaves and less than a free machine has.
    const std::string fstep = "1500000";
    zuno::test::ScratchDir dir(false);
    dir.make_output_folders();
    ASSERT_EQ(zuno::test::prepare_case(dir.path(), "beam_taylor",
                                       {{"ANALYSIS.dat", "101\n", "106\n"},
                                        {"FREQ_RESP.dat", "10           fstep", fstep + "       fstep"}}),
              "");
    const auto start = std::chrono::steady_clock::now();
    const std::string cmd = "cd '" + dir.path().string() + "' && ulimit -v " + std::to_string(kCapKiB) +
                            " && timeout -s KILL 120 '" + ZUNO_BINARY + "' </dev/null >console.txt 2>stderr.txt";
    const int status = zuno::test::exit_status(std::system(cmd.c_str()));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string err = zuno::test::read_file(dir.path() / "stderr.txt");
    const std::string error = zuno::test::read_file(dir.path() / "REPORT" / "ERROR_file.dat");
    EXPECT_EQ(status, 1) << err;
    const std::regex stop("fstep " + fstep +
                          ": THE RESPONSES \\(2 x ([0-9]+) UNKNOWNS x 1500001 FREQUENCIES\\) NEED ([0-9.E+]+) BYTES, "
                          "(THE ADDRESS-SPACE LIMIT \\(ulimit -v\\) LEAVES|THE MACHINE HAS) ([0-9.E+]+) BYTES AVAILABLE");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, stop)) << err;
    EXPECT_NE(error.find(m[0].str()), std::string::npos) << error;
    const double n_dof = std::stod(m[1].str());
    const double need = std::stod(m[2].str());
    const double available = std::stod(m[4].str());
    // The stop agrees with itself: what is needed is more than what is there.
    EXPECT_NEAR(need, 16.0 * n_dof * 1500001.0, 0.005 * need);
    EXPECT_GT(need, available) << m[0];
    EXPECT_LT(available, kCapKiB * 1024.0) << m[0];
    // Where the machine could hold the responses, the limit that binds is the address space.
    if (machine_available() > 2.0 * need) {
        EXPECT_EQ(m[3].str(), "THE ADDRESS-SPACE LIMIT (ulimit -v) LEAVES") << m[0];
    }
    // Nothing was allocated or zeroed before the stop.
    EXPECT_EQ(err.find("NOT ENOUGH MEMORY"), std::string::npos) << err;
    EXPECT_LT(seconds, 30.0);
#endif
}

} // namespace
