// Time of writing a mode array of a mode-shape VTK file: lines of three E24.9
// fields formatted on a team and written in order, and the time of the field
// alone on one thread.
//   block_write [lines] [threads...]   (defaults: 1,770,000 lines; 1 2 4 8)
// The file goes to ./block_write.out (removed at the end).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "post/post_write.hpp"
#include "support/format.hpp"
#include "support/thread_team.hpp"
#include "support/units.hpp"

using namespace zuno;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv) {
    const int64_t lines = argc > 1 ? std::atoll(argv[1]) : 1770000;
    std::vector<int> teams;
    for (int k = 2; k < argc; ++k) teams.push_back(std::atoi(argv[k]));
    if (teams.empty()) teams = {1, 2, 4, 8};
    // Displacement-like values: smooth over the lines, signs and a few decades.
    std::vector<double> v(static_cast<std::size_t>(3 * lines));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = std::sin(0.001 * static_cast<double>(i)) * std::pow(10.0, static_cast<double>(i % 7) - 4.0) * 1.2345678;
    {
        std::string out;
        out.reserve(80 * 4096);
        const auto t0 = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < v.size(); ++i) {
            fmt::put_E_table(out, v[i], 24, 9);
            if (out.size() > 72 * 4096) out.clear();
        }
        const double t = seconds_since(t0);
        std::printf("E24.9 field: %.1f ns a value (%zu values)\n", 1e9 * t / static_cast<double>(v.size()), v.size());
    }
    const post_format::LineWriter line = [&](std::string& out, int64_t i) {
        for (int c = 0; c < 3; ++c) fmt::put_E_table(out, v[static_cast<std::size_t>(3 * i + c)], 24, 9);
        out += '\n';
    };
    for (int threads : teams) {
        // The formatting alone, on the team, into a string per thread.
        double alone = 1e30;
        for (int rep = 0; rep < 3; ++rep) {
            std::vector<std::string> outs(static_cast<std::size_t>(threads));
            const auto t0 = std::chrono::steady_clock::now();
            team::for_each(threads, (lines + 2047) / 2048, [&](int64_t c, int w) {
                std::string& out = outs[static_cast<std::size_t>(w)];
                out.clear();
                for (int64_t i = c * 2048; i < std::min(lines, (c + 1) * 2048); ++i) line(out, i);
            });
            alone = std::min(alone, seconds_since(t0));
        }
        std::printf("%d threads: %.3f s formatting alone\n", threads, alone);
        double best = 1e30;
        for (int rep = 0; rep < 3; ++rep) {
            const char* target = std::getenv("BLOCK_WRITE_TO");
            if (units::open_write(67, target ? target : "block_write.out", units::Status::Replace) != 0) return 1;
            std::string pending;
            const auto t0 = std::chrono::steady_clock::now();
            post_format::write_lines(67, pending, lines, line, threads);
            units::close(67);
            best = std::min(best, seconds_since(t0));
        }
        std::printf("%d threads: %.3f s a block of %lld lines (best of 3)\n", threads, best,
                    static_cast<long long>(lines));
    }
    std::filesystem::remove("block_write.out");
    return 0;
}
