// Elastic stiffness and mass builds of two large models: a block of
// eight-node solids and a cantilever of four-node Taylor beams. Prints the
// wall and processor time of the preprocessing, the materials, K_UU_MATRIX and
// K_MAT_ASSEMBLY, M_MATRIX and M_MAT_ASSEMBLY, the entry counts and the heap
// peak of the stiffness build. Runs in a scratch folder.
//   <build>/bench/stiffness_build                 both models (40^3 H8, 370 B4 of order 4)
//   <build>/bench/stiffness_build h8 nx ny nz [lock]
//   <build>/bench/stiffness_build beam n order [lock]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "iofile/report_files.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "matrices/m_matrix.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_fem_integrals.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_orv_integrals.hpp"
#include "procedures/node_layouts.hpp"
#include "sparse_heap.hpp"
#include "struct/input_processing.hpp"
#include "struct/material.hpp"
#include "support/units.hpp"

using namespace zuno;

namespace {

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

struct Stopwatch {
    double wall = sparse_bench::seconds(), cpu = cpu_seconds();
    void report(const char* what) {
        const double w = sparse_bench::seconds(), c = cpu_seconds();
        std::printf("  %-22s %8.3f s wall %8.3f s processor\n", what, w - wall, c - cpu);
        wall = w;
        cpu = c;
    }
};

void one_material() {
    using namespace MOD_DATA;
    N_MAT = 1;
    MATERIALS.allocate(1, 101);
    MATERIALS(1, 1) = MATERIALS(1, 2) = 1;
    for (int k = 3; k <= 5; ++k) MATERIALS(1, k) = 2.0e11;
    for (int k = 6; k <= 8; ++k) MATERIALS(1, k) = 0.3;
    for (int k = 9; k <= 11; ++k) MATERIALS(1, k) = 2.0e11 / 2.6;
    MATERIALS(1, 12) = 7800.0;
    N_LAM = 1;
    LAMINATIONS.allocate(1, 6);
    LAMINATIONS(1, 1) = 1;
    LAMINATIONS(1, 3) = 1;
}

void expansion(int n_nodes, const double (*xyz)[3], int type, int n_sec_nodes) {
    using namespace MOD_DATA;
    N_EXP = 1;
    EXPANSION.allocate(1);
    auto& x = EXPANSION(1);
    x.N_NODES_SEC = n_nodes;
    x.N_ELEM_SEC = 1;
    x.EXP_NODES.allocate(n_nodes, 4);
    for (int k = 1; k <= n_nodes; ++k) {
        x.EXP_NODES(k, 1) = k;
        for (int c = 0; c < 3; ++c) x.EXP_NODES(k, c + 2) = xyz[k - 1][c];
    }
    x.EXP_CONN.allocate(1, 19);
    x.EXP_CONN(1, 1) = 1;
    x.EXP_CONN(1, 2) = type;
    x.EXP_CONN(1, 3) = 1;
    for (int k = 1; k <= n_sec_nodes; ++k) x.EXP_CONN(1, 3 + k) = k;
}

void h8_block(int nx, int ny, int nz) {
    using namespace MOD_DATA;
    const int nodes = (nx + 1) * (ny + 1) * (nz + 1);
    N_NODES = nodes;
    STRUCT_NODES.allocate(nodes, 6);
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
            }
    N_ELEM = nx * ny * nz;
    CONNECTIVITY.allocate(N_ELEM, 30);
    int e = 0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                ++e;
                const int n[8] = {id(i, j, k),         id(i + 1, j, k),         id(i + 1, j + 1, k),
                                  id(i, j + 1, k),     id(i, j, k + 1),         id(i + 1, j, k + 1),
                                  id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
                CONNECTIVITY(e, 1) = 301;
                CONNECTIVITY(e, 2) = e;
                for (int q = 0; q < 8; ++q) CONNECTIVITY(e, 3 + q) = n[q];
                CONNECTIVITY(e, 30) = 1;
            }
    const double point[1][3] = {{0, 0, 0}};
    expansion(1, point, 401, 1);
}

void taylor_beam(int n, int order) {
    using namespace MOD_DATA;
    const int nodes = 3 * n + 1;
    N_NODES = nodes;
    STRUCT_NODES.allocate(nodes, 6);
    for (int r = 1; r <= nodes; ++r) {
        STRUCT_NODES(r, 1) = r;
        STRUCT_NODES(r, 3) = 0.01 * (r - 1);
        STRUCT_NODES(r, 5) = 1;
        STRUCT_NODES(r, 6) = order;
    }
    N_ELEM = n;
    CONNECTIVITY.allocate(n, 30);
    for (int e = 1; e <= n; ++e) {
        CONNECTIVITY(e, 1) = 103;
        CONNECTIVITY(e, 2) = e;
        for (int q = 0; q < 4; ++q) CONNECTIVITY(e, 3 + q) = 3 * (e - 1) + 1 + q;
        CONNECTIVITY(e, 29) = 1;
        CONNECTIVITY(e, 30) = 1;
    }
    N_VRS = 1;
    VERSOR.allocate(1, 4);
    VERSOR(1, 1) = 1;
    VERSOR(1, 4) = 1;
    const double q4[4][3] = {{-0.05, 0, -0.05}, {0.05, 0, -0.05}, {0.05, 0, 0.05}, {-0.05, 0, 0.05}};
    expansion(4, q4, 201, 4);
}

void build(const char* title) {
    using namespace MOD_DATA;
    std::printf("%s\n", title);
    Stopwatch sw;
    ELEMENT_PREPROCESSING(zuno::node_layout_rule());
    sw.report("preprocessing");
    MATERIAL();
    sw.report("materials");
    const long long before = sparse_bench::heap_now();
    sparse_bench::reset_peak();
    ALL_MAT(0.001, "ALL", "K_MAT");
    sw.report("row store opening");
    K_UU_MATRIX();
    sw.report("K_UU_MATRIX");
    K_MAT_ASSEMBLY();
    sw.report("K_MAT_ASSEMBLY");
    const long long peak = sparse_bench::heap_peak() - before;
    ALL_MAT(0.001, "DAL");
    std::printf("  N_DOF %d, %d elements, K_NZ %d (%.1f per row); heap peak of the build %.1f MB\n", N_DOF, N_ELEM,
                MOD_MATRICES::K_MAT.NZ, static_cast<double>(MOD_MATRICES::K_MAT.NZ) / N_DOF, peak / 1.0e6);
    sw = Stopwatch{};
    ALL_MAT(0.001, "ALL", "M_MAT");
    M_MATRIX();
    sw.report("M_MATRIX");
    M_MAT_ASSEMBLY();
    sw.report("M_MAT_ASSEMBLY");
    ALL_MAT(0.001, "DAL");
    std::printf("  M_NZ %d\n", MOD_MATRICES::M_MAT.NZ);
    MOD_MATRICES::reset();
    MOD_DATA::reset_model_tables();
    MOD_DATA::reset_elements();
    MOD_DATA::reset_materials();
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("zuno_stiffness_bench_" + std::to_string(::getpid()));
    for (const char* d : {"REPORT", "STATIC", "DYNAMIC", "WORK"}) fs::create_directories(dir / d);
    fs::current_path(dir);
    OPEN_REPORT_FILES();
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    const std::string what = argc > 1 ? argv[1] : "both";
    auto lock = [&](int k) { return argc > k ? std::string(argv[k]) : std::string("NONE"); };
    char title[200];
    if (what == "h8" || what == "both") {
        const int nx = what == "h8" && argc > 2 ? std::atoi(argv[2]) : 40;
        const int ny = what == "h8" && argc > 3 ? std::atoi(argv[3]) : nx;
        const int nz = what == "h8" && argc > 4 ? std::atoi(argv[4]) : nx;
        MOD_MANAGEMENT::LOCK_3D = what == "h8" ? lock(5) : "NONE";
        std::snprintf(title, sizeof title, "H8 block %d x %d x %d, %s:", nx, ny, nz, MOD_MANAGEMENT::LOCK_3D.c_str());
        h8_block(nx, ny, nz);
        one_material();
        build(title);
    }
    if (what == "beam" || what == "both") {
        const int n = what == "beam" && argc > 2 ? std::atoi(argv[2]) : 370;
        const int order = what == "beam" && argc > 3 ? std::atoi(argv[3]) : 4;
        MOD_MANAGEMENT::LOCK_1D = what == "beam" ? lock(4) : "NONE";
        std::snprintf(title, sizeof title, "B4 Taylor beam, %d elements, order %d, %s:", n, order,
                      MOD_MANAGEMENT::LOCK_1D.c_str());
        taylor_beam(n, order);
        one_material();
        build(title);
    }
    CLOSE_REPORT_FILES();
    units::close_all();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return 0;
}
