#pragma once
// A working folder for the input readers: open report files, an input folder
// "input", reset run data, a console capture, and helpers that run a reader
// and collect its CHECK diagnosis or its warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_freq_resp.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_newmark.hpp"
#include "mod/mod_nonlinear.hpp"
#include "support/list_reader.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "test_util.hpp"

namespace zuno::test {

/// What a reader run ended with.
struct Outcome {
    bool stopped = false;
    int status = 0;
    std::string file, routine, action, object; // the CHECK diagnosis (empty when none)
};

class InputFolder {
public:
    InputFolder() {
        dir_.make_output_folders();
        MOD_MANAGEMENT::reset();
        MOD_DATA::reset_model_tables();
        MOD_NEWMARK::reset();
        MOD_FREQ_RESP::reset();
        MOD_NONLINEAR::reset_settings();
        units::reset_inputs();
        MOD_MANAGEMENT::INPUT_DIR = fixed("input", 200);
        std::filesystem::create_directories(dir_.path() / "input");
        OPEN_REPORT_FILES();
    }
    ~InputFolder() { units::reset_inputs(); }
    InputFolder(const InputFolder&) = delete;
    InputFolder& operator=(const InputFolder&) = delete;

    const std::filesystem::path& path() const { return dir_.path(); }
    /// Writes a file of the input folder.
    void file(const std::string& name, const std::string& content) const {
        write_file(dir_.path() / "input" / name, content);
    }
    /// Copies every file of a bundled case folder into the input folder.
    void copy_case(const std::string& name) const {
        std::filesystem::copy(std::filesystem::path(ZUNO_TEST_DIR) / "cases" / name, dir_.path() / "input",
                              std::filesystem::copy_options::overwrite_existing |
                                  std::filesystem::copy_options::recursive);
    }

    /// Runs `reader`; on a stop, collects the exit status and the diagnosis of the error file.
    Outcome run(const std::function<void()>& reader) {
        Outcome o;
        try {
            reader();
        } catch (const RunStop& e) {
            o.stopped = true;
            o.status = e.status();
            const auto err = read_lines(dir_.path() / "REPORT" / "ERROR_file.dat");
            auto field = [&](std::size_t i) { return err.size() > i && err[i].size() >= 22 ? err[i].substr(22) : ""; };
            o.file = field(3);
            o.routine = field(4);
            o.action = field(5);
            o.object = field(6);
        }
        return o;
    }
    /// Ends the report files and returns the lines written into the warning file
    /// between its frames, blank records left out.
    std::vector<std::string> warnings() {
        CLOSE_REPORT_FILES();
        std::vector<std::string> out;
        for (const auto& l : read_lines(dir_.path() / "REPORT" / "WARNING_file.dat"))
            if (l != "  " && l.find(" OF WARNING FILE ") == std::string::npos) out.push_back(l);
        return out;
    }
    /// Console output so far.
    std::string console() const { return cap_.text(); }

private:
    ScratchDir dir_;
    ConsoleCapture cap_;
};

/// Expects a CHECK stop of `routine` in file `file` with the given action and object.
inline void expect_check(const Outcome& o, const std::string& file, const std::string& routine,
                         const std::string& action, const std::string& object) {
    EXPECT_TRUE(o.stopped) << object;
    EXPECT_NE(o.status, 0) << object;
    EXPECT_EQ(o.file, file) << object;
    EXPECT_EQ(o.routine, routine) << object;
    EXPECT_EQ(o.action, action) << object;
    EXPECT_EQ(o.object, object);
}

/// The row of a two-dimensional table as a vector.
template <class T>
std::vector<double> row(const Array2<T>& a, int r) {
    std::vector<double> v;
    for (long c = 1; c <= a.ubound(2); ++c) v.push_back(static_cast<double>(a(r, c)));
    return v;
}

} // namespace zuno::test
