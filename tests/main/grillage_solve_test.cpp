// A grillage of Taylor beams along x and y (analysis 101): its stiffness is
// symmetric to the bit, so its static solve takes the Cholesky path, which
// goes out of core under a memory budget and gives the same bytes at every
// thread count; under MITC the stiffness keeps its rounding-level asymmetry
// and the LU, which stays in core under any budget.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "main/run_case.hpp"
#include "scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
using zuno::test::CaseRun;
using zuno::test::Edit;
using zuno::test::ScopedEnv;
using zuno::test::ScratchDir;

/// The cantilever case's section and material on n x n cells of unit side in
/// the x-y plane: two-node beams along x and y on every grid line, Taylor
/// nodes of order 3, clamped along x = 0, a load down z at the far corner,
/// probed there; the solution dumped and a result mesh written.
void write_grillage(const fs::path& input, int n) {
    const int m = n + 1;
    auto id = [m](int i, int j) { return std::to_string(1 + i + m * j); };
    std::string nodes = std::to_string(m * m) + "\nID X Y Z KIN ORDER\n";
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i)
            nodes += id(i, j) + " " + std::to_string(i) + ".0 " + std::to_string(j) + ".0 0.0 TE 3\n";
    std::string cells;
    int count = 0;
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < n; ++i)
            cells += "B2 " + std::to_string(++count) + " " + id(i, j) + " " + id(i + 1, j) + " 1 1\n";
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            cells += "B2 " + std::to_string(++count) + " " + id(i, j) + " " + id(i, j + 1) + " 1 1\n";
    const std::string corner = std::to_string(n) + ".0 " + std::to_string(n) + ".0 0.0";
    zuno::test::write_file(input / "NODES.dat", nodes);
    zuno::test::write_file(input / "CONNECTIVITY.dat",
                           std::to_string(count) + "\nTYPE LABEL NODES VERSOR EXPANSION\n" + cells);
    zuno::test::write_file(input / "BC.dat", "2\nKEYWORD LABEL VALUES\nD-PLANE 1  1.0 0.0 0.0 0.0   0 0 0\n"
                                             "F-POINT 2  " +
                                                 corner + "   0.0 0.0 -100.0\n");
    zuno::test::write_file(input / "POSTPROCESSING.dat",
                           "3\nKEYWORD VALUES\nPARA 8 GLB 2 6 2 1 1 1 1 1 1\nPNT  1 " + corner + "\nUNKN\n");
}

/// The beams under MITC.
const Edit kMitc{"ANALYSIS.dat", "LOCKING 1D 2D 3D\nNONE\n", "LOCKING 1D 2D 3D\nMITC\n"};

CaseRun grillage_run(int n, const std::vector<Edit>& edits = {}) {
    return CaseRun("beam_taylor", edits, [n](const fs::path& dir) { write_grillage(dir / "input", n); });
}

} // namespace

TEST(GrillageSolve, TakesTheCholeskyOutOfCoreUnderABudgetWhileUnderMitcTheLuStaysInCore) {
    const ScratchDir tmp(false);
    const ScopedEnv folder("TMPDIR", tmp.path().string());
    const ScopedEnv budget("ZUNO_MEMORY_BUDGET", "1");
    const ScopedEnv threads("OMP_NUM_THREADS", "1");
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        bool cholesky;
    };
    const Case cases[] = {{"NONE", {}, true}, {"MITC", {kMitc}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CaseRun run = grillage_run(3, c.edits);
        ASSERT_EQ(run.missing(), "");
        ASSERT_EQ(run.result().status, 0) << run.result().console;
        EXPECT_EQ(run.result().out.find("SPARSE FACTORISATION OUT OF CORE, FACTOR FILES IN ") != std::string::npos,
                  c.cholesky)
            << run.result().out;
        EXPECT_TRUE(fs::exists(run.path() / "WORK" / "UNKNOWN.dat"));
    }
}

TEST(GrillageSolve, GivesTheSameSolutionAndResultMeshAtOneTwoAndEightThreads) {
    // The LU that the grillage took before its stiffness was mirrored gave
    // other last digits of UNKNOWN.dat at two and eight threads than at one.
    const ScopedEnv blas("OPENBLAS_NUM_THREADS", std::nullopt);
    const ScopedEnv dynamic("OMP_DYNAMIC", "false");
    std::map<std::string, std::string> one_thread;
    for (const char* count : {"1", "2", "8"}) {
        SCOPED_TRACE(std::string(count) + " threads asked");
        const ScopedEnv threads("OMP_NUM_THREADS", count);
        const CaseRun run = grillage_run(4);
        ASSERT_EQ(run.missing(), "");
        ASSERT_EQ(run.result().status, 0) << run.result().console;
        EXPECT_EQ(run.result().out.find("OUT OF CORE"), std::string::npos) << run.result().out;
        std::map<std::string, std::string> results = zuno::test::files_of(run.path() / "STATIC");
        results["UNKNOWN.dat"] = zuno::test::read_file(run.path() / "WORK" / "UNKNOWN.dat");
        ASSERT_EQ(results.count("RESULTS_PARA_01.vtk"), 1u);
        ASSERT_FALSE(results["UNKNOWN.dat"].empty());
        if (one_thread.empty()) one_thread = results;
        else EXPECT_TRUE(results == one_thread) << "the results differ from the one-thread run's";
    }
}
