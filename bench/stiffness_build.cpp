// Elastic stiffness and mass builds of two large models: a block of
// eight-node solids and a cantilever of four-node Taylor beams. Prints the
// wall and processor time of the preprocessing, the materials, K_UU_MATRIX and
// K_MAT_ASSEMBLY, M_MATRIX and M_MAT_ASSEMBLY, the entry counts and the heap
// peak of the stiffness build; for the beam also the tangent and secant
// stiffness builds (K_TN_MATRIX, K_SC_MATRIX) about a displacement with
// gradients of about 0.1. The rotor run times, on the Taylor beam, the
// stiffness build beside every rotating-frame and prestress builder with its
// conversion (the prestress from a smooth displacement field). Runs in a
// scratch folder.
//   <build>/bench/stiffness_build                 both models (40^3 H8, 370 B4 of order 4)
//   <build>/bench/stiffness_build h8 nx ny nz [lock]
//   <build>/bench/stiffness_build beam n order [lock]
//   <build>/bench/stiffness_build rotor [n order [lock]]   (370 B4 of order 4)
//   <build>/bench/stiffness_build le [n sx sz [lock]]      (6 B4 of Lagrange nodes, 12 x 18 Q9 section cells)
#include <cmath>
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
#include "matrices/nonlinear_stiffness.hpp"
#include "matrices/rotor_matrices.hpp"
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

// Counts the user and system time of all threads, so with threaded builders the processor column
// can be larger than the wall column.
double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Starts on construction; each report prints the time since the previous one and restarts from the
// same reading. Successive reports therefore leave no gaps: whatever runs between two of them,
// printing included, is charged to the later one.
struct Stopwatch {
    double wall = sparse_bench::seconds(), cpu = cpu_seconds();
    void report(const char* what) {
        const double w = sparse_bench::seconds(), c = cpu_seconds();
        std::printf("  %-22s %8.3f s wall %8.3f s processor\n", what, w - wall, c - cpu);
        wall = w;
        cpu = c;
    }
};

// Fills one material and one lamination that refers to it. It does not depend on the mesh, but
// must run before build or rotor_builds, which call MATERIAL and free these tables at their end.
void one_material() {
    using namespace MOD_DATA;
    N_MAT = 1;
    MATERIALS.allocate(1, 101);
    MATERIALS(1, 1) = MATERIALS(1, 2) = 1;
    for (int k = 3; k <= 5; ++k) MATERIALS(1, k) = 2.0e11;
    for (int k = 6; k <= 8; ++k) MATERIALS(1, k) = 0.3;
    // The shear modulus of an isotropic material, E / (2 (1 + nu)): with nu = 0.3 the divisor is
    // 2.6, which gives about 7.69e10. Changing columns 3 to 8 alone would break this relation.
    for (int k = 9; k <= 11; ++k) MATERIALS(1, k) = 2.0e11 / 2.6;
    MATERIALS(1, 12) = 7800.0;
    N_LAM = 1;
    LAMINATIONS.allocate(1, 6);
    LAMINATIONS(1, 1) = 1;
    LAMINATIONS(1, 3) = 1;
}

// Sets up expansion 1 with a single section element. The solids pass one point at the origin with
// type 401, the Taylor beam four corners with type 201; n_sec_nodes is how many of the points the
// section element lists.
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
        // The xyz rows count from 0 and the table from 1; column 1 holds the node number, so the
        // coordinates go to columns 2 to 4.
        for (int c = 0; c < 3; ++c) x.EXP_NODES(k, c + 2) = xyz[k - 1][c];
    }
    x.EXP_CONN.allocate(1, 19);
    x.EXP_CONN(1, 1) = 1;
    x.EXP_CONN(1, 2) = type;
    x.EXP_CONN(1, 3) = 1;
    for (int k = 1; k <= n_sec_nodes; ++k) x.EXP_CONN(1, 3 + k) = k;
}

// Builds the nodes, elements and point expansion of a block with cells of side 0.1. The default of
// 40 cells each way gives 68,921 nodes and 64,000 elements.
void h8_block(int nx, int ny, int nz) {
    using namespace MOD_DATA;
    const int nodes = (nx + 1) * (ny + 1) * (nz + 1);
    N_NODES = nodes;
    STRUCT_NODES.allocate(nodes, 6);
    // Numbers from 1, fastest along x, then y, then z. The element loop reuses it, so nodes and
    // connectivity cannot disagree on the numbering.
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
                // Round the lower face, then round the upper face from the same corner. For 40
                // cells each way element 1 gets 1, 2, 43, 42, 1682, 1683, 1724, 1723.
                const int n[8] = {id(i, j, k),     id(i + 1, j, k),     id(i + 1, j + 1, k),     id(i, j + 1, k),
                                  id(i, j, k + 1), id(i + 1, j, k + 1), id(i + 1, j + 1, k + 1), id(i, j + 1, k + 1)};
                CONNECTIVITY(e, 1) = 301;
                CONNECTIVITY(e, 2) = e;
                for (int q = 0; q < 8; ++q) CONNECTIVITY(e, 3 + q) = n[q];
                CONNECTIVITY(e, 30) = 1;
            }
    const double point[1][3] = {{0, 0, 0}};
    expansion(1, point, 401, 1);
}

/// A line of n four-node beam elements over nodes 1 .. 3n + 1, the versor
/// (0, 0, 1) and expansion 1 for every element.
void b4_line(int n) {
    using namespace MOD_DATA;
    N_ELEM = n;
    CONNECTIVITY.allocate(n, 30);
    for (int e = 1; e <= n; ++e) {
        CONNECTIVITY(e, 1) = 103;
        CONNECTIVITY(e, 2) = e;
        // Neighbouring elements share their end node: element 1 takes nodes 1 to 4, element 2
        // nodes 4 to 7. With 370 elements the last one ends at node 1111, the 3n + 1 that the
        // callers allocate.
        for (int q = 0; q < 4; ++q) CONNECTIVITY(e, 3 + q) = 3 * (e - 1) + 1 + q;
        CONNECTIVITY(e, 29) = 1;
        CONNECTIVITY(e, 30) = 1;
    }
    N_VRS = 1;
    VERSOR.allocate(1, 4);
    VERSOR(1, 1) = 1;
    // Only the third component is written; the direction (0, 0, 1) relies on allocate leaving the
    // other two at zero.
    VERSOR(1, 4) = 1;
}

// Lays the beam along y with nodes 0.01 apart, so an element is 0.03 long and the default 370
// elements reach 11.1. The expansion order is stored per node, in column 6.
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
    b4_line(n);
    // Corners of a 0.1 x 0.1 section in the x-z plane, going round from the lower left one; y
    // stays 0 because it is the beam axis.
    const double q4[4][3] = {{-0.05, 0, -0.05}, {0.05, 0, -0.05}, {0.05, 0, 0.05}, {-0.05, 0, 0.05}};
    expansion(4, q4, 201, 4);
}

/// A cantilever of n four-node beams along y, length 3.2, with Lagrange
/// nodes over a 0.04 x 0.06 section of sx x sz nine-node cells.
void lagrange_beam(int n, int sx, int sz) {
    using namespace MOD_DATA;
    const int nodes = 3 * n + 1;
    N_NODES = nodes;
    STRUCT_NODES.allocate(nodes, 6);
    for (int r = 1; r <= nodes; ++r) {
        STRUCT_NODES(r, 1) = r;
        // Dividing by nodes - 1 puts the last node at 3.2 for any n, so more elements refine the
        // beam instead of lengthening it.
        STRUCT_NODES(r, 3) = 3.2 * (r - 1) / (nodes - 1);
        STRUCT_NODES(r, 5) = 2;
    }
    b4_line(n);
    N_EXP = 1;
    EXPANSION.allocate(1);
    auto& x = EXPANSION(1);
    // Nine-node cells need mid-side and centre nodes, hence two grid steps per cell plus one
    // closing line. The default 12 x 18 cells give 25 x 37 = 925 section nodes, with the nodes on
    // common edges shared.
    const int gx = 2 * sx + 1, gz = 2 * sz + 1;
    x.N_NODES_SEC = gx * gz;
    x.N_ELEM_SEC = sx * sz;
    x.EXP_NODES.allocate(gx * gz, 4);
    for (int j = 0; j < gz; ++j)
        for (int i = 0; i < gx; ++i) {
            const int k = 1 + i + gx * j;
            x.EXP_NODES(k, 1) = k;
            // The .0 forces a floating-point division; with integers i / (gx - 1) would be 0
            // everywhere but at the last node. The section is centred on the axis, x from -0.02 to
            // 0.02 and z from -0.03 to 0.03.
            x.EXP_NODES(k, 2) = 0.04 * (i / (gx - 1.0) - 0.5);
            x.EXP_NODES(k, 4) = 0.06 * (j / (gz - 1.0) - 0.5);
        }
    x.EXP_CONN.allocate(sx * sz, 19);
    for (int ej = 0; ej < sz; ++ej)
        for (int ei = 0; ei < sx; ++ei) {
            // Here i and j are the grid position of the cell's lower corner, two grid steps per
            // cell, while c numbers the cells from 1, fastest along x.
            const int c = 1 + ei + sx * ej, i = 2 * ei, j = 2 * ej;
            // The boundary counter-clockwise from a corner, then the centre.
            const int at[9][2] = {{i, j},     {i + 1, j},     {i + 2, j},     {i + 2, j + 1}, {i + 2, j + 2},
                                  {i + 1, j + 2}, {i, j + 2}, {i, j + 1}, {i + 1, j + 1}};
            x.EXP_CONN(c, 1) = c;
            x.EXP_CONN(c, 2) = 202;
            x.EXP_CONN(c, 3) = 1;
            // Uses the same numbering as the section nodes above, 1 + i + gx * j. With gx = 25
            // cell 1 lists 1, 2, 3, 28, 53, 52, 51, 26, 27 in columns 4 to 12.
            for (int q = 0; q < 9; ++q) x.EXP_CONN(c, 4 + q) = 1 + at[q][0] + gx * at[q][1];
        }
}

/// Tangent and secant builds about a displacement whose gradients are of
/// order 0.1, with their entry counts and heap peaks.
void nonlinear_builds() {
    using namespace MOD_DATA;
    // The size is N_DOF, which the model functions here do not set; the call therefore has to
    // follow ELEMENT_PREPROCESSING.
    UNKNOWNS.allocate(N_DOF);
    // A fixed seed gives the same displacement on every run, so entry counts and times can be
    // compared. The unsigned product wraps by definition.
    unsigned s = 7;
    for (int i = 1; i <= N_DOF; ++i) {
        s = s * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so they are shifted out. The
        // remainder 0 to 2000 maps to -1e-3 to 1e-3; between beam nodes 0.01 apart that makes
        // differences of up to 0.2 per unit length.
        UNKNOWNS(i) = 1e-3 * (static_cast<double>((s >> 8) % 2001) / 1000.0 - 1.0);
    }
    struct Build {
        const char* name;
        void (*builder)();
        MOD_MATRICES::CRS_MATRIX* target;
    };
    for (const Build& b : {Build{"K_TN_MATRIX", K_TN_MATRIX, &MOD_MATRICES::K_TAN},
                           Build{"K_SC_MATRIX", K_SC_MATRIX, &MOD_MATRICES::K_SEC}}) {
        // Taken anew for each matrix, so the peak leaves out the matrices already held, the first
        // result included when the second is built.
        const long long before = sparse_bench::heap_now();
        sparse_bench::reset_peak();
        Stopwatch sw;
        ALL_MAT(0.03, "ALL", b.target->NAME);
        b.builder();
        sw.report(b.name);
        ROW_STORE_TO_CRS(*b.target, "    --> NZ:");
        sw.report("conversion");
        // Read after the conversion and before the row store is closed, so the peak covers the
        // moment when store and converted matrix exist together.
        const long long peak = sparse_bench::heap_peak() - before;
        ALL_MAT(0.03, "DAL");
        std::printf("  %s NZ %d; heap peak of the build %.1f MB\n", b.target->NAME.c_str(), b.target->NZ, peak / 1.0e6);
    }
}

// Expects the mesh, expansion and material tables to be filled. It times the linear builds, adds
// the tangent and secant ones on request, and finally clears matrices, tables and run vectors so
// that the next model of the same process starts afresh.
void build(const char* title, bool nonlinear = false) {
    using namespace MOD_DATA;
    std::printf("%s\n", title);
    Stopwatch sw;
    ELEMENT_PREPROCESSING(zuno::node_layout_rule());
    sw.report("preprocessing");
    MATERIAL();
    sw.report("materials");
    // The baseline follows preprocessing and materials, so the printed peak belongs to the opening
    // of the row store, the build and the assembly.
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
    // A fresh watch keeps closing the store and printing out of the mass figures; opening the new
    // store is still charged to the M_MATRIX line.
    sw = Stopwatch{};
    ALL_MAT(0.001, "ALL", "M_MAT");
    M_MATRIX();
    sw.report("M_MATRIX");
    M_MAT_ASSEMBLY();
    sw.report("M_MAT_ASSEMBLY");
    ALL_MAT(0.001, "DAL");
    std::printf("  M_NZ %d\n", MOD_MATRICES::M_MAT.NZ);
    if (nonlinear) nonlinear_builds();
    MOD_MATRICES::reset();
    MOD_DATA::reset_model_tables();
    MOD_DATA::reset_elements();
    MOD_DATA::reset_materials();
    MOD_DATA::reset_run_vectors();
}

/// Times one build and its conversion into `target` (released first).
void timed_build(const char* builder_name, void (*builder)(), void (*convert)(), MOD_MATRICES::CRS_MATRIX& target) {
    // Several builders in rotor_builds share one target, G_COR four times and K_SOF three times.
    // Releasing it first, before the watch starts, means no conversion meets the previous result
    // and the release is not timed.
    target.release();
    Stopwatch sw;
    ALL_MAT(0.001, "ALL", target.NAME);
    builder();
    // One pair of readings ends the builder and starts the conversion. The builder time counts
    // from sw and so includes opening the row store.
    const double w = sparse_bench::seconds(), c = cpu_seconds();
    convert();
    const double wc = sparse_bench::seconds() - w, cc = cpu_seconds() - c;
    ALL_MAT(0.001, "DAL");
    std::printf("  %-18s %8.3f s wall %8.3f s processor; conversion %6.3f s wall %6.3f s processor; NZ %d\n",
                builder_name, w - sw.wall, c - sw.cpu, wc, cc, target.NZ);
}

/// The stiffness and every rotating-frame and prestress build of the prepared model.
void rotor_builds(const char* title) {
    using namespace MOD_DATA;
    std::printf("%s\n", title);
    Stopwatch sw;
    ELEMENT_PREPROCESSING(zuno::node_layout_rule());
    sw.report("preprocessing");
    MATERIAL();
    sw.report("materials");
    std::printf("  N_DOF %d, %d elements\n", N_DOF, N_ELEM);
    using namespace MOD_MATRICES;
    // Each builder goes with the assembly routine of its own variant and the matrix that receives
    // the result. Those matrices stay in memory until the reset at the end.
    timed_build("K_UU_MATRIX", K_UU_MATRIX, K_MAT_ASSEMBLY, K_MAT);
    timed_build("M_MATRIX", M_MATRIX, M_MAT_ASSEMBLY, M_MAT);
    timed_build("G_COR_MATRIX", G_COR_MATRIX, G_COR_MAT_ASSEMBLY, G_COR);
    timed_build("G_COR_MATRIX_B", G_COR_MATRIX_B, G_COR_MAT_ASSEMBLY_B, G_COR);
    timed_build("G_COR_MATRIX_I", G_COR_MATRIX_I, G_COR_MAT_ASSEMBLY_I, G_COR);
    timed_build("G_COR_MATRIX_GER", G_COR_MATRIX_GER, G_COR_MAT_ASSEMBLY_GER, G_COR);
    timed_build("K_SOFT_MATRIX", K_SOFT_MATRIX, K_SOFT_MAT_ASSEMBLY, K_SOF);
    timed_build("K_SOFT_MATRIX_I", K_SOFT_MATRIX_I, K_SOFT_MAT_ASSEMBLY_I, K_SOF);
    timed_build("K_SOFT_MATRIX_B", K_SOFT_MATRIX_B, K_SOFT_MAT_ASSEMBLY_B, K_SOF);
    timed_build("D_ROT_MATRIX", D_ROT_MATRIX, D_ROT_MAT_ASSEMBLY, D_ROT);
    timed_build("C_ROT_MATRIX", C_ROT_MATRIX, C_ROT_MAT_ASSEMBLY, C_ROT);
    // A smooth displacement field of bending, stretching and section terms.
    UNKNOWNS.allocate(N_DOF);
    // The sine has amplitude 1e-6 and a period of about 6283 unknowns; the second term adds 0,
    // 1e-7, -1e-7 in turn for i = 1, 2, 3. The field has to be in place before the two K_GEOM
    // builds, which take their prestress from it.
    for (int32_t i = 1; i <= N_DOF; ++i) UNKNOWNS(i) = 1.0e-6 * std::sin(0.001 * i) + 1.0e-7 * ((i % 3) - 1);
    timed_build("K_GEOM_MATRIX", K_GEOM_MATRIX, K_GEOM_MAT_ASSEMBLY, K_STI);
    timed_build("K_GEOM_MATRIX_2", K_GEOM_MATRIX_2, K_GEOM_MAT_ASSEMBLY_2, K_ST2);
    UNKNOWNS.deallocate();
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
    // Done before the report files are opened, so relative file names resolve inside the scratch
    // folder.
    fs::current_path(dir);
    OPEN_REPORT_FILES();
    MOD_MANAGEMENT::ANALYSIS_TYPE = 101;
    const std::string what = argc > 1 ? argv[1] : "both";
    // The lock is the last optional argument and its position differs by mode, hence the index;
    // when it is left out the result is NONE.
    auto lock = [&](int k) { return argc > k ? std::string(argv[k]) : std::string("NONE"); };
    char title[200];
    if (what == "h8" || what == "both") {
        const int nx = what == "h8" && argc > 2 ? std::atoi(argv[2]) : 40;
        // Sizes are read only in h8 mode. A missing ny or nz takes the value of nx, so "h8 20"
        // runs a 20 x 20 x 20 block, while "both" uses 40 and no lock.
        const int ny = what == "h8" && argc > 3 ? std::atoi(argv[3]) : nx;
        const int nz = what == "h8" && argc > 4 ? std::atoi(argv[4]) : nx;
        MOD_MANAGEMENT::LOCK_3D = what == "h8" ? lock(5) : "NONE";
        std::snprintf(title, sizeof title, "H8 block %d x %d x %d, %s:", nx, ny, nz, MOD_MANAGEMENT::LOCK_3D.c_str());
        h8_block(nx, ny, nz);
        one_material();
        // The order is fixed: the mesh and material tables are filled first, then build consumes
        // and clears them. In "both" mode the beam below relies on that clearing.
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
        build(title, true);
    }
    if (what == "le") {
        const int n = argc > 2 ? std::atoi(argv[2]) : 6;
        const int sx = argc > 3 ? std::atoi(argv[3]) : 12;
        const int sz = argc > 4 ? std::atoi(argv[4]) : 18;
        MOD_MANAGEMENT::LOCK_1D = lock(5);
        std::snprintf(title, sizeof title, "B4 Lagrange beam, %d elements, %d x %d Q9 section cells, %s:", n, sx, sz,
                      MOD_MANAGEMENT::LOCK_1D.c_str());
        lagrange_beam(n, sx, sz);
        one_material();
        // The tangent and secant builds run unless ZUNO_BENCH_LINEAR is set in the environment;
        // its value does not matter, even an empty one skips them.
        build(title, std::getenv("ZUNO_BENCH_LINEAR") == nullptr);
    }
    if (what == "rotor") {
        const int n = argc > 2 ? std::atoi(argv[2]) : 370;
        const int order = argc > 3 ? std::atoi(argv[3]) : 4;
        MOD_MANAGEMENT::LOCK_1D = lock(4);
        // Replaces the 101 set above, and does so before rotor_builds runs the preprocessing, so
        // the whole rotor run sees one analysis type.
        MOD_MANAGEMENT::ANALYSIS_TYPE = 165;
        std::snprintf(title, sizeof title, "Rotor matrices of a B4 Taylor beam, %d elements, order %d, %s:", n, order,
                      MOD_MANAGEMENT::LOCK_1D.c_str());
        taylor_beam(n, order);
        one_material();
        rotor_builds(title);
    }
    CLOSE_REPORT_FILES();
    units::close_all();
    // The working directory moves out before the scratch folder is deleted, after the files in it
    // have been closed.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return 0;
}
