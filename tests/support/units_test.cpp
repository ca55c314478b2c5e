// The checked path of the output units: a refused write, a failed last flush
// and a unit whose open failed each stop the run naming the file; a unit
// written without an open still goes to "fort.<unit>".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/stop.hpp"
#include "support/units.hpp"
#include "test_util.hpp"

namespace {

using zuno::RunStop;
namespace units = zuno::units;

/// The console text of a stop raised by `action`, or "" when it did not stop.
template <class F>
std::string stop_text(F&& action) {
    zuno::test::ConsoleCapture cap;
    try {
        action();
    } catch (const RunStop&) {
        return cap.text();
    }
    return "";
}

TEST(Units, FailedWritesAndClosesStopNamingTheFile) {
    zuno::test::ScratchDir dir;
    std::filesystem::create_symlink("/dev/full", "full.dat");
    const std::string big(1 << 20, 'x');
    // A large write reaches the device at once; a short one at the close.
    ASSERT_EQ(units::open_write(67, "full.dat"), 0);
    EXPECT_NE(stop_text([&] { units::write(67, big); }).find(" ERROR WRITING FILE full.dat (UNIT 67): "),
              std::string::npos);
    units::close_unchecked(67);
    ASSERT_EQ(units::open_write(67, "full.dat"), 0);
    units::write_line(67, "a short line");
    EXPECT_NE(stop_text([] { units::close(67); }).find(" ERROR WRITING FILE full.dat (UNIT 67): "), std::string::npos);
    EXPECT_FALSE(units::is_open(67));
    // A unit left open until the end of the run is checked there.
    units::write_line(663, "side file");
    ASSERT_EQ(units::open_write(68, "full.dat"), 0);
    units::write_line(68, "short");
    EXPECT_NE(stop_text([] { units::close_all(); }).find("ERROR WRITING FILE full.dat (UNIT 68)"), std::string::npos);
    EXPECT_FALSE(units::is_open(663));
    EXPECT_EQ(zuno::test::read_file("fort.663"), "side file\n");
}

TEST(Units, AUnitWhoseOpenFailedSendsItsLinesNowhereElse) {
    zuno::test::ScratchDir dir;
    EXPECT_NE(units::open_write(51, "NO_SUCH_FOLDER/INFO.dat"), 0);
    EXPECT_NE(stop_text([] {
                  units::write_line(51, "lost");
              }).find(" ERROR WRITING FILE NO_SUCH_FOLDER/INFO.dat (UNIT 51): THE FILE COULD NOT BE OPENED"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("fort.51"));
    // Closing the unit forgets the failed open: it is a plain unit again.
    units::close(51);
    units::write_line(51, "kept");
    units::close(51);
    EXPECT_EQ(zuno::test::read_file("fort.51"), "kept\n");
}

} // namespace
