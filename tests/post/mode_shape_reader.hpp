#pragma once
// Mode-shape mesh files read back by an independent reader (meshio, through
// tests/post/mode_shape_at.py): vector blocks at given points.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.hpp"

namespace zuno::test {

/// A block's vector at the file's points nearest to one requested point.
struct ModeSample {
    double u[3] = {0.0, 0.0, 0.0};
    double dist = 0.0; ///< distance of those points from the requested one
};

/// One block found: its full name and one sample per point.
struct ModeBlock {
    std::string name;
    std::vector<ModeSample> samples;
};

/// A block to read: the first whose name starts with `prefix` in `file`.
struct BlockRequest {
    std::filesystem::path file;
    std::string prefix;
};

/// What the reader found, one block per request, or its message in `log`
/// when it failed.
struct ModeShapeRead {
    bool ok = false;
    std::vector<ModeBlock> blocks;
    std::string log;
};

/// Reads the requested blocks at `points` with meshio, in one run of the
/// reader (the caller checks meshio_python() first).
inline ModeShapeRead read_mode_shapes(const std::vector<std::array<double, 3>>& points,
                                      const std::vector<BlockRequest>& requests) {
    ModeShapeRead r;
    // The reader's output beside the first file read (a test's own folder).
    const std::filesystem::path dir = requests.empty() ? "." : requests.front().file.parent_path();
    const std::filesystem::path log = dir / "mode_shape_read.txt", err = dir / "mode_shape_read.err";
    std::ostringstream cmd, list;
    list.precision(17);
    for (std::size_t i = 0; i < points.size(); ++i)
        list << (i ? ";" : "") << points[i][0] << "," << points[i][1] << "," << points[i][2];
    cmd << meshio_python() << " '" << ZUNO_TEST_DIR << "/post/mode_shape_at.py' '" << list.str() << "'";
    for (const auto& q : requests) cmd << " '" << q.file.string() << "' '" << q.prefix << "'";
    // The reader's warnings go apart from its table.
    cmd << " >'" << log.string() << "' 2>'" << err.string() << "'";
    const int rc = std::system(cmd.str().c_str());
    r.log = read_file(log) + read_file(err);
    const auto lines = read_lines(log);
    if (rc != 0 || lines.size() != requests.size() * (points.size() + 1)) return r;
    std::size_t at = 0;
    for (std::size_t q = 0; q < requests.size(); ++q) {
        ModeBlock b;
        b.name = lines[at++];
        for (std::size_t i = 0; i < points.size(); ++i) {
            std::istringstream in(lines[at++]);
            ModeSample s;
            if (!(in >> s.u[0] >> s.u[1] >> s.u[2] >> s.dist)) return r;
            b.samples.push_back(s);
        }
        r.blocks.push_back(b);
    }
    r.ok = true;
    return r;
}

} // namespace zuno::test
