#pragma once
// Whole runs of the rotor analyses in process on a case folder of
// tests/cases: the console answers given as text, the input files changed
// before the run, and the speed-sweep side file read back field by field.
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "procedures/procedure_fixture.hpp"
#include "test_util.hpp"

namespace zuno::test {

/// The ANALYSIS.dat of analysis `analysis` with `modes` modes and no locking treatment.
inline std::string analysis_file(int analysis, int modes) {
    return std::to_string(analysis) + "\nSOLVER\n1\nMODES\n" + std::to_string(modes) + "\nLOCKING\nNONE\nNONE\nNONE\n";
}

/// Runs analysis `analysis` on a copy of tests/cases/`case_name`, with
/// `answers` as the console input (empty: no console input at all) and
/// `edit` changing the copied input folder first.
struct RotorRun {
    ScratchDir dir;
    std::string console;
    int status = -1;
    RotorRun(const std::string& case_name, int analysis, int modes, const std::string& answers = {},
             const std::function<void(const std::filesystem::path&)>& edit = {}) {
        dir.make_output_folders();
        write_file("PATH_input.dat", "input\n");
        const std::filesystem::path input = dir.path() / "input";
        std::filesystem::copy(std::filesystem::path(ZUNO_TEST_DIR) / "cases" / case_name, input);
        write_file(input / "ANALYSIS.dat", analysis_file(analysis, modes));
        if (edit) edit(input);
        reset_program();
        std::istringstream in(answers);
        console::redirect_input(&in);
        ConsoleCapture cap;
        status = ZUNO();
        console = cap.text();
        console::redirect_input(nullptr);
    }
    ~RotorRun() { reset_program(); }
    RotorRun(const RotorRun&) = delete;
    RotorRun& operator=(const RotorRun&) = delete;
    bool has(const std::string& s) const { return console.find(s) != std::string::npos; }
    std::filesystem::path file(const std::string& name) const { return dir.path() / name; }
};

/// The lines of a side file of 15-character fields, each split into its values.
inline std::vector<std::vector<double>> side_file_values(const std::filesystem::path& path) {
    std::vector<std::vector<double>> rows;
    for (const std::string& line : read_lines(path)) {
        std::vector<double> row;
        for (std::size_t p = 0; p + 15 <= line.size(); p += 15) row.push_back(std::stod(line.substr(p, 15)));
        rows.push_back(row);
    }
    return rows;
}

/// NODES.dat of `n` equally spaced Taylor nodes of order `order` from the
/// origin along direction (dx, dy, dz), `step` apart.
inline std::string nodes_along(int n, double step, double dx, double dy, double dz, int order = 1) {
    std::ostringstream s;
    s.precision(17);
    s << n << "\nID X Y Z KIN ORDER\n";
    for (int i = 0; i < n; ++i)
        s << i + 1 << ' ' << dx * step * i << ' ' << dy * step * i << ' ' << dz * step * i << " TE " << order << '\n';
    return s.str();
}

/// CONNECTIVITY.dat of `n` four-node beams in a row, versor 1, expansion mesh 1.
inline std::string beams_in_a_row(int n) {
    std::ostringstream s;
    s << n << "\nTYPE LABEL NODES VERSOR EXPANSION\n";
    for (int e = 0; e < n; ++e)
        s << "B4 " << e + 1 << ' ' << 3 * e + 1 << ' ' << 3 * e + 2 << ' ' << 3 * e + 3 << ' ' << 3 * e + 4 << " 1 1\n";
    return s.str();
}

/// A uniform blade of length 3 along y from the spin axis z, in ten cubic
/// beams, section 0.1 (x) by 0.02 (z), aluminium with nu = 0, a probe point
/// at its tip: its first flapwise frequency at rest is 11.9 rad/s.
inline void slender_blade(const std::filesystem::path& input) {
    write_file(input / "NODES.dat", nodes_along(31, 0.1, 0.0, 1.0, 0.0));
    write_file(input / "CONNECTIVITY.dat", beams_in_a_row(10));
    write_file(input / "EXP_MESH_01.dat",
               "4\nID X Y Z\n1 -0.05 0.0 -0.01\n2 0.05 0.0 -0.01\n3 0.05 0.0 0.01\n4 -0.05 0.0 0.01\n");
    write_file(input / "MATERIAL.dat", "1 1\nCARD ID E NU RHO\nISO-M 1 7.5E10 0.0 2700.0\n");
    write_file(input / "POSTPROCESSING.dat", "1\nKEYWORD VALUES\nPNT  1 0.0 3.0 0.0\n");
}

} // namespace zuno::test
