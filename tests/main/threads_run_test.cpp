// The threads of a run as the run names them: one line on the console and
// in REPORT_file.dat when more than one thread is asked for, none for one
// thread, and the same results whatever the count.
// The mode-shape file of a block, whose mesh is allocated and filled on the
// run's threads, is the same bytes at every thread count. A block whose
// in-core factor takes updates of many columns gives the same results at
// every thread count under a BLAS whose products round a column by the
// width of the product. The LU path (a MITC plate, the speeds of a rotor)
// gives the same results at every thread count under a BLAS whose products
// round otherwise on more than one of its threads.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "machine_threads.hpp"
#include "main/run_case.hpp"
#include "scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::CaseRun;
using zuno::test::files_of;
using zuno::test::read_file;
using zuno::test::ScopedEnv;

/// Occurrences of `what` in `text`.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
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

TEST(ThreadsRun, ABlockIsTheSameBytesAtEveryThreadCountUnderABlasThatRoundsByTheWidthOfAProduct) {
    // 18^3 bricks, 20,577 unknowns: the ordering is made ahead on a run of
    // several threads, and the largest supernodes of the factor take updates
    // of many columns, which a team forms in pieces. The BLAS preloaded
    // gives a column of a product other last bits in a product of another
    // width, as OpenBLAS's AVX-512 kernels do.
    constexpr int kSide = 18;
    const ScopedEnv preload("LD_PRELOAD", ZUNO_WIDTH_ROUNDING_BLAS);
    const ScopedEnv rounding("ZUNO_WIDTH_ROUNDING", "1");
    const ScopedEnv asan("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    const ScopedEnv blas("OPENBLAS_NUM_THREADS", std::nullopt);
    const ScopedEnv dynamic("OMP_DYNAMIC", "false");
    // Loaded and probed at the centre of the face x = kSide, where the
    // displacements across the load are round-off: their digits show any
    // change of the factor's bits.
    const std::string centre =
        std::to_string(kSide) + " " + std::to_string(kSide / 2) + " " + std::to_string(kSide / 2);
    const std::string load =
        "2\nKEYWORD LABEL VALUES\nD-PLANE 1  1.0 0.0 0.0 0.0   0 0 0\nF-POINT 2  " + centre + "   0.0 0.0 -1.0\n";
    const std::string probe = "1\nKEYWORD VALUES\nPNT 1 " + centre + "\n";
    for (const int analysis : {101, 103}) {
        SCOPED_TRACE(analysis);
        std::map<std::string, std::string> one_thread;
        for (const char* threads : {"1", "3"}) {
            SCOPED_TRACE(std::string(threads) + " threads asked");
            const ScopedEnv n("OMP_NUM_THREADS", threads);
            // Three modes keep the modal run short; each is still the
            // eigen iterations' many solves with the factor.
            const CaseRun run(
                "solid_h8",
                {zuno::test::analysis_edit("solid_h8", analysis), {"ANALYSIS.dat", "MODES\n10\n", "MODES\n3\n"}},
                [&](const fs::path& dir) {
                    zuno::test::write_h8_block(dir / "input", kSide);
                    zuno::test::write_file(dir / "input" / "BC.dat", load);
                    zuno::test::write_file(dir / "input" / "POSTPROCESSING.dat", probe);
                });
            ASSERT_EQ(run.missing(), "");
            const auto& r = run.result();
            ASSERT_EQ(r.status, 0) << r.console;
            EXPECT_EQ(r.console.find("OUT OF CORE"), std::string::npos) << r.console;
            std::smatch used;
            if (std::string(threads) != "1" &&
                (!std::regex_search(r.out, used, std::regex(" THREADS: \\d+ ASKED, (\\d+) USED")) ||
                 std::stoi(used[1]) < 2))
                ZUNO_SKIP_GUARD("the run may use one core only");
            std::map<std::string, std::string> results = files_of(run.path() / "STATIC");
            for (auto& [name, text] : files_of(run.path() / "DYNAMIC")) results[name] = std::move(text);
            ASSERT_FALSE(results.empty());
            if (one_thread.empty()) one_thread = results;
            else EXPECT_TRUE(results == one_thread) << "the results differ from the one-thread run's";
        }
    }
}

TEST(ThreadsRun, TheLuPathIsTheSameBytesAtEveryThreadCountUnderABlasThatRoundsByItsThreads) {
    // The BLAS preloaded forms the last column of a product again, in the
    // reverse order, whenever it runs on more than one thread: a factor made
    // with the BLAS on the run's threads comes out in other last bits, and
    // the results of every solve with it differ.
    const ScopedEnv preload("LD_PRELOAD", ZUNO_WIDTH_ROUNDING_BLAS);
    const ScopedEnv rounding("ZUNO_THREAD_ROUNDING", "1");
    const ScopedEnv asan("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    const ScopedEnv blas("OPENBLAS_NUM_THREADS", std::nullopt);
    const ScopedEnv dynamic("OMP_DYNAMIC", "false");
    // A MITC plate's stiffness (rounding-level asymmetry: the LU of 101) and
    // the speeds of a beam rotor, whose stiffness K(W) is unsymmetric from
    // the first spinning speed on (the LU of every eigen solve of 165).
    for (const char* base : {"plate_q9", "rotor_cantilever"}) {
        SCOPED_TRACE(base);
        std::map<std::string, std::string> one_thread;
        for (const char* threads : {"1", "3"}) {
            SCOPED_TRACE(std::string(threads) + " threads asked");
            const ScopedEnv n("OMP_NUM_THREADS", threads);
            const CaseRun run(base, {});
            ASSERT_EQ(run.missing(), "");
            const auto& r = run.result();
            ASSERT_EQ(r.status, 0) << r.console;
            std::smatch used;
            if (std::string(threads) != "1" &&
                (!std::regex_search(r.out, used, std::regex(" THREADS: \\d+ ASKED, (\\d+) USED")) ||
                 std::stoi(used[1]) < 2))
                GTEST_SKIP() << "the run may use one core only";
            std::map<std::string, std::string> results;
            for (const char* folder : {"STATIC", "DYNAMIC", "WORK"})
                for (auto& [name, text] : files_of(run.path() / folder)) results[name] = std::move(text);
            ASSERT_FALSE(results.empty());
            if (one_thread.empty()) one_thread = results;
            else
                for (const auto& [name, text] : one_thread)
                    EXPECT_TRUE(results[name] == text) << name << " differs from the one-thread run's";
        }
    }
}

} // namespace

namespace {

struct LoadCase {
    std::optional<std::string> threads; ///< OMP_NUM_THREADS (nullopt: unset)
    int asked;
};

} // namespace

TEST(ThreadsRun, TheLibrariesLoadWithTheSettingsOfTheRunsThreadsWhereTheUserSetNone) {
    // The BLAS starts its pool as it loads, one thread a core unless its
    // environment says otherwise, and the OpenMP run time reads its own
    // settings then: the run's process finds them in place at its libraries'
    // load (a library preloaded into the run writes what it finds, and the
    // threads the BLAS took), whatever the machine's cores. Without
    // threads asked the BLAS starts no pool.
    const LoadCase cases[] = {{std::nullopt, 1}, {"2", 2}};
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.threads.value_or("no") + " threads asked");
        const int used = zuno::test::machine_threads(c.asked);
        const zuno::test::ScratchDir scratch(false);
        const fs::path mark = scratch.path() / "load.txt";
        const ScopedEnv preload("LD_PRELOAD", ZUNO_HOLD_SHIM);
        const ScopedEnv asan("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
        const ScopedEnv load("ZUNO_LOAD_MARK", mark.string());
        const ScopedEnv n("OMP_NUM_THREADS", c.threads);
        const ScopedEnv blas("OPENBLAS_NUM_THREADS", std::nullopt);
        const ScopedEnv limit("OMP_THREAD_LIMIT", std::nullopt);
        const ScopedEnv wait("OMP_WAIT_POLICY", std::nullopt);
        const ScopedEnv spin("GOMP_SPINCOUNT", std::nullopt);
        const ScopedEnv timeout("OPENBLAS_THREAD_TIMEOUT", std::nullopt);
        const ScopedEnv dynamic("OMP_DYNAMIC", "false");
        const CaseRun run("solid_h8", {});
        ASSERT_EQ(run.result().status, 0) << run.result().console;
        std::string want = "OPENBLAS_NUM_THREADS=" + std::to_string(used) + "\nOMP_THREAD_LIMIT=" +
                           std::to_string(c.asked) + "\n";
        want += used >= 2 ? "OMP_WAIT_POLICY=passive\nOPENBLAS_THREAD_TIMEOUT=16\n"
                          : "OMP_WAIT_POLICY unset\nOPENBLAS_THREAD_TIMEOUT unset\n";
        want += c.threads ? "OMP_NUM_THREADS=" + *c.threads + "\n" : "OMP_NUM_THREADS unset\n";
        want += "blas " + std::to_string(used) + "\n";
        EXPECT_EQ(read_file(mark), want);
    }
}
