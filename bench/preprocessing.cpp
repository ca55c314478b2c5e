// Preprocessing of a structured mesh of eight-node solids: wall time of
// ELEMENT_PREPROCESSING and the heap it leaves (and peaks at), against the
// element and node counts. Runs in a scratch folder (report files included).
//   <build>/bench/preprocessing [nx] [ny] [nz]     (default 25 20 20: 10,000 H8)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "procedures/node_layouts.hpp"
#include "sparse_heap.hpp"
#include "struct/input_processing.hpp"
#include "support/units.hpp"

using namespace zuno;

namespace {
/// Processor seconds (user + system) of the process so far.
double cpu_seconds() {
    // User and system time are added up over all threads of the process, so on a threaded section
    // this figure can exceed the wall time.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}
} // namespace

int main(int argc, char** argv) {
    const int nx = argc > 1 ? std::atoi(argv[1]) : 25;
    const int ny = argc > 2 ? std::atoi(argv[2]) : 20;
    const int nz = argc > 3 ? std::atoi(argv[3]) : 20;
    namespace fs = std::filesystem;
    // The process id in the name keeps two benchmarks running at once out of each other's folder,
    // which matters because the whole folder is deleted at the end.
    const fs::path dir = fs::temp_directory_path() / ("zuno_prep_bench_" + std::to_string(::getpid()));
    for (const char* d : {"REPORT", "STATIC", "DYNAMIC", "WORK"}) fs::create_directories(dir / d);
    // The move comes before OPEN_REPORT_FILES so that files opened by a relative name land in the
    // scratch folder.
    fs::current_path(dir);
    OPEN_REPORT_FILES();

    using namespace MOD_DATA;
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    const int nodes = (nx + 1) * (ny + 1) * (nz + 1);
    N_NODES = nodes;
    STRUCT_NODES.allocate(nodes, 6);
    // Node numbers start at 1 and run fastest along x, then y, then z. With the default mesh id(1,
    // 0, 0) is 2, id(0, 1, 0) is 27 and id(0, 0, 1) is 547.
    auto id = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) {
                const int r = id(i, j, k);
                STRUCT_NODES(r, 1) = r;
                STRUCT_NODES(r, 2) = 0.1 * i;
                STRUCT_NODES(r, 3) = 0.1 * j;
                STRUCT_NODES(r, 4) = 0.1 * k;
                STRUCT_NODES(r, 5) = 2;
                STRUCT_NODES(r, 6) = 1;
            }
    N_ELEM = nx * ny * nz;
    CONNECTIVITY.allocate(N_ELEM, 30);
    int e = 0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                ++e;
                // The lower face goes round its four corners, then the upper face in the same
                // order. Element 1 of the default mesh gets 1, 2, 28, 27, 547, 548, 574, 573; they
                // go to columns 3 to 10.
                const int n[8] = {id(i, j, k),     id(i + 1, j, k),     id(i + 1, j + 1, k),     id(i, j + 1, k),
                                  id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
                CONNECTIVITY(e, 1) = 301;
                for (int q = 0; q < 8; ++q) CONNECTIVITY(e, 3 + q) = n[q];
                CONNECTIVITY(e, 30) = 1;
            }
    N_EXP = 1;
    EXPANSION.allocate(1);
    EXPANSION(1).N_NODES_SEC = 1;
    EXPANSION(1).N_ELEM_SEC = 1;
    EXPANSION(1).EXP_NODES.allocate(1, 4);
    EXPANSION(1).EXP_CONN.allocate(1, 19);
    EXPANSION(1).EXP_CONN(1, 2) = 401;
    EXPANSION(1).EXP_CONN(1, 3) = 1;
    EXPANSION(1).EXP_CONN(1, 4) = 1;
    N_LAM = 1;
    LAMINATIONS.allocate(1, 6);
    LAMINATIONS(1, 3) = 1;
    N_MAT = 1;
    MATERIALS.allocate(1, 101);
    MATERIALS(1, 1) = 1;

    // The baseline is read after the input tables are allocated, so the kept and peak figures
    // leave them out and count what ELEMENT_PREPROCESSING adds.
    const long long before = sparse_bench::heap_now();
    sparse_bench::reset_peak();
    const double t0 = sparse_bench::seconds();
    const double c0 = cpu_seconds();
    ELEMENT_PREPROCESSING(zuno::node_layout_rule());
    const double t1 = sparse_bench::seconds();
    const double c1 = cpu_seconds();
    // The heap is read before any clean-up; closing the reports or freeing tables earlier would
    // lower the kept figure.
    const long long kept = sparse_bench::heap_now() - before;
    const long long peak = sparse_bench::heap_peak() - before;
    std::printf("%d H8 elements, %d nodes: N_DOF %d, %d global nodes\n", N_ELEM, nodes, N_DOF, N_NODE_GLB);
    std::printf("preprocessing %.3f s wall, %.3f s processor; heap kept %.1f MB (%.0f bytes/element), peak %.1f MB\n",
                t1 - t0, c1 - c0, kept / 1.0e6, static_cast<double>(kept) / N_ELEM, peak / 1.0e6);
    CLOSE_REPORT_FILES();
    units::close_all();
    // The process leaves the scratch folder before deleting it, so its working directory still
    // exists afterwards.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return 0;
}
