// The checked path of the output units: a refused write, a failed last flush
// and a unit whose open failed each stop the run naming the file; a unit
// written without an open still goes to "fort.<unit>". A unit opened on an
// existing file replaces its contents whatever the file is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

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

/// Writes `text` to `path` through unit 61, opened on it as a result file is.
void write_through_unit(const std::string& path, const std::string& text) {
    ASSERT_EQ(units::open_write(61, path, units::Status::Replace), 0);
    units::write(61, text);
    units::close(61);
}

TEST(Units, AnOpenReplacesTheContentsOfTheFileEveryNameShows) {
    namespace fs = std::filesystem;
    zuno::test::ScratchDir dir;
    // Large files are replaced by a new file (the old one freed aside), small
    // ones truncated; either way every name of the file shows the new text.
    const std::string old_text(9u << 20, 'o'), new_text = "new contents\n";
    for (const std::size_t size : {old_text.size(), std::size_t{100}}) {
        SCOPED_TRACE(size);
        const std::string old_part = old_text.substr(0, size);
        // A plain file keeps its permissions; a reader that held it open
        // reads what it held.
        for (const char* f : {"plain.vtk", "twice.vtk", "target.vtk"}) {
            std::ofstream(f, std::ios::trunc) << old_part;
        }
        fs::permissions("plain.vtk", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        std::ifstream held("plain.vtk");
        write_through_unit("plain.vtk", new_text);
        EXPECT_EQ(zuno::test::read_file("plain.vtk"), new_text);
        EXPECT_EQ(fs::status("plain.vtk").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        if (size >= (8u << 20)) {
            std::string first(4, ' ');
            held.read(first.data(), 4);
            EXPECT_EQ(first, "oooo");
        }
        // A file of two names is written in place: the other name shows it.
        fs::remove("other.vtk");
        fs::create_hard_link("twice.vtk", "other.vtk");
        write_through_unit("twice.vtk", new_text);
        EXPECT_EQ(zuno::test::read_file("other.vtk"), new_text);
        // A link stays a link, and its target takes the text.
        fs::remove("link.vtk");
        fs::create_symlink("target.vtk", "link.vtk");
        write_through_unit("link.vtk", new_text);
        EXPECT_TRUE(fs::is_symlink("link.vtk"));
        EXPECT_EQ(zuno::test::read_file("target.vtk"), new_text);
    }
}

} // namespace
