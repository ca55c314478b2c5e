// The threads of a run as the run names them: one line on the console and
// in REPORT_file.dat when more than one thread is asked for, none for one
// thread, and the same results whatever the count.
// The mode-shape file of a block, whose mesh is allocated and filled on the
// run's threads, is the same bytes at every thread count.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "machine_threads.hpp"
#include "main/run_case.hpp"
#include "scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::CaseRun;
using zuno::test::read_file;
using zuno::test::ScopedEnv;

/// Occurrences of `what` in `text`.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

/// The files of the folder `dir` by name.
std::map<std::string, std::string> files_of(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& f : fs::directory_iterator(dir)) files[f.path().filename().string()] = read_file(f.path());
    return files;
}

struct ThreadsCase {
    const char* threads;
    std::optional<std::string> dynamic;
    const char* line; ///< the line the run writes, or the start of it; "" for none
};

TEST(ThreadsRun, MoreThreadsAreNamedOnceOnTheConsoleAndInTheReportAndChangeNoResult) {
    // One core (or a CPU limit of one) leaves two threads asked one.
    const bool two = zuno::test::machine_threads(2) == 2;
    const ThreadsCase cases[] = {
        {"1", std::nullopt, ""},
        {"2", "false", two ? " THREADS: 2 ASKED, 2 USED (OMP_DYNAMIC=false)\n" : " THREADS: 2 ASKED, 1 USED: "},
        // The count used depends on the load of the machine's cores.
        {"2", std::nullopt, " THREADS: 2 ASKED, "},
    };
    std::map<std::string, std::string> one_thread;
    for (const ThreadsCase& c : cases) {
        SCOPED_TRACE(std::string(c.threads) + " " + c.dynamic.value_or("-"));
        const ScopedEnv threads("OMP_NUM_THREADS", c.threads);
        const ScopedEnv blas("OPENBLAS_NUM_THREADS", std::nullopt);
        const ScopedEnv dynamic("OMP_DYNAMIC", c.dynamic);
        const CaseRun run("solid_h8", {});
        const auto& r = run.result();
        ASSERT_EQ(r.status, 0) << r.console;
        const std::string report = read_file(run.path() / "REPORT" / "REPORT_file.dat");
        const std::string line = c.line;
        EXPECT_EQ(count(r.out, " THREADS:"), line.empty() ? 0 : 1) << r.out;
        EXPECT_EQ(count(report, " THREADS:"), line.empty() ? 0 : 1) << report;
        if (!line.empty()) {
            EXPECT_EQ(count(r.out, "\n" + line), 1) << r.out;
            EXPECT_EQ(count(report, "\n" + line), 1) << report;
        }
        const auto results = files_of(run.path() / "STATIC");
        EXPECT_FALSE(results.empty());
        if (one_thread.empty()) one_thread = results;
        else EXPECT_EQ(results, one_thread);
    }
}

TEST(ThreadsRun, TheModeShapeFileOfABlockIsTheSameBytesAtEveryThreadCount) {
    // 343 bricks: the sections of the mode-shape mesh fall in several pieces.
    constexpr int kSide = 7;
    std::string one_thread;
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        const ScopedEnv n("OMP_NUM_THREADS", threads);
        const ScopedEnv blas("OPENBLAS_NUM_THREADS", std::nullopt);
        const ScopedEnv dynamic("OMP_DYNAMIC", "false");
        const CaseRun run("solid_h8", {zuno::test::analysis_edit("solid_h8", 103)},
                          [](const fs::path& dir) { zuno::test::write_h8_block(dir / "input", kSide); });
        ASSERT_EQ(run.result().status, 0) << run.result().console;
        const std::string vtk = read_file(run.path() / "DYNAMIC" / "RESULTS_DYN_PARA.vtk");
        const std::string count = std::to_string(kSide * kSide * kSide * 27);
        EXPECT_NE(vtk.find("\nPOINTS " + std::string(8 - count.size(), ' ') + count + " double\n"), std::string::npos)
            << vtk.substr(0, 200);
        if (one_thread.empty()) one_thread = vtk;
        else EXPECT_TRUE(vtk == one_thread) << "the mode-shape file differs from the one-thread run's";
    }
}

} // namespace
