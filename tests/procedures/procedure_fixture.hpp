#pragma once
// Whole runs of the program on a case folder of tests/cases, in process: the
// console captured, console input at its end, the program state cleared
// before and after.
#include <filesystem>
#include <sstream>
#include <string>

#include "main/main.hpp"
#include "main/reset.hpp"
#include "mod/mod_aero.hpp"
#include "test_util.hpp"

namespace zuno::test {

/// Clears every program-wide table, matrix and unit.
inline void reset_program() {
    RESET_ALL();
    MOD_AERO::reset();
}

/// Runs analysis `analysis` with `modes` modes on a copy of the case folder
/// `case_name` (BC.dat replaced by `bc` when given) in a scratch working
/// folder; `seed` runs just before the program (records no file supplies).
struct InProcessRun {
    ScratchDir dir;
    std::string console;
    int status = -1;
    template <class Seed = void (*)()>
    InProcessRun(
        const std::string& case_name, int analysis, const std::string& bc = {}, int modes = 4, Seed seed = [] {}) {
        dir.make_output_folders();
        write_file("PATH_input.dat", "input\n");
        std::filesystem::copy(std::filesystem::path(ZUNO_TEST_DIR) / "cases" / case_name, dir.path() / "input");
        write_file("input/ANALYSIS.dat", std::to_string(analysis) + "\nSOLVER\n1\nMODES\n" + std::to_string(modes) +
                                             "\nLOCKING\nNONE\nNONE\nNONE\n");
        if (!bc.empty()) write_file("input/BC.dat", bc);
        reset_program();
        seed();
        std::istringstream no_input;
        console::redirect_input(&no_input);
        ConsoleCapture cap;
        status = ZUNO();
        console = cap.text();
        console::redirect_input(nullptr);
    }
    ~InProcessRun() { reset_program(); }
    InProcessRun(const InProcessRun&) = delete;
    InProcessRun& operator=(const InProcessRun&) = delete;
    bool has(const std::string& s) const { return console.find(s) != std::string::npos; }
};

} // namespace zuno::test
