// Geometrically nonlinear analysis (108, Newton load stepping) of a clamped
// Taylor-beam cantilever under its own weight, large enough to bend it well
// beyond the linear range (q L^3 / EI about 5). Runs the whole program in a
// scratch folder, then times, about the final state, one tangent update (the
// tangent build, its conversion, the supports and the sum), one secant update
// and one factorisation with solve, and splits the run's time between them
// by the iteration counts of the equilibrium file.
//   <build>/bench/nonlinear_path [elements [order [steps]]]   default 370 B4, order 2, 10 steps
//   (370 four-node elements of order 2: 1,111 nodes of 18 unknowns, 19,998 unknowns)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "main/main.hpp"
#include "matrices/matrices_shared.hpp"
#include "matrices/nonlinear_stiffness.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_nonlinear.hpp"
#include "procedures/nonlinear_methods.hpp"
#include "procedures/procedure_frame.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "sparse_heap.hpp"
#include "struct/constraints_subroutine.hpp"

using namespace zuno;

namespace {

void write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p);
    f << text;
}

/// The input folder: n_el four-node elements along y over L = 1, square
/// section 0.02, E = 1e9, density for q L^3 / EI = 5.
void write_model(const std::filesystem::path& in, int n_el, int order, int steps) {
    std::filesystem::create_directories(in);
    const int n_nodes = 3 * n_el + 1;
    std::ostringstream nodes, conn;
    nodes << n_nodes << "\nID X Y Z KIN ORDER\n";
    nodes.precision(15);
    for (int i = 1; i <= n_nodes; ++i)
        nodes << i << " 0.0 " << static_cast<double>(i - 1) / (n_nodes - 1) << " 0.0 TE " << order << "\n";
    conn << n_el << "\nTYPE LABEL NODES VERSOR EXPANSION\n";
    for (int e = 1; e <= n_el; ++e)
        conn << "B4 " << e << " " << 3 * e - 2 << " " << 3 * e - 1 << " " << 3 * e << " " << 3 * e + 1 << " 1 1\n";
    write(in / "NODES.dat", nodes.str());
    write(in / "CONNECTIVITY.dat", conn.str());
    write(in / "ANALYSIS.dat", "108\nSOLVER\n1\nMODES\n1\nLOCKING 1D 2D 3D\nNONE\nNONE\nNONE\n");
    write(in / "BC.dat", "1\nKEYWORD LABEL VALUES\nD-PLANE 1  0.0 1.0 0.0 0.0   0 0 0\n");
    write(in / "BC_CED.dat", "0\nKEYWORD LABEL X Y Z K11 ... K33\n");
    write(in / "EXP_CONN_01.dat", "1\nSECTION ELEMENTS: TAG ID LAMINATION NODES\nQ4 1 1 1 2 3 4\n");
    write(in / "EXP_MESH_01.dat", "4\nSECTION NODES: ID X Y Z\n1 -0.01 0.0 -0.01\n2 0.01 0.0 -0.01\n"
                                  "3 0.01 0.0 0.01\n4 -0.01 0.0 0.01\n");
    write(in / "LAMINATION.dat", "1\nTYPE ID MATERIAL\nLAM0 1 1\n");
    // q = rho A g = 5 EI / L^3.
    const double ei = 1e9 * 0.02 * 0.02 * 0.02 * 0.02 / 12.0, rho = 5.0 * ei / (0.02 * 0.02 * 9.81);
    std::ostringstream mat;
    mat.precision(15);
    mat << "1 1\nCARD ID E NU RHO\nISO-M 1 1.0E9 0.0 " << rho << "\n";
    write(in / "MATERIAL.dat", mat.str());
    write(in / "POSTPROCESSING.dat", "0\nKEYWORD VALUES\n");
    write(in / "VERSORS.dat", "1\nKEYWORD ID X Y Z\nVERSOR 1 0.0 0.0 1.0\n");
    // Monitored: the tip's deflection along z (last node, first term, z).
    const int tip_z = 3 * (order + 1) * (order + 2) / 2 * (n_nodes - 1) + 3;
    std::ostringstream nl;
    nl << "3\n" << steps << "\n20\n1.0E-6\n1.0\n4\n0.0\n" << tip_z << "\n" << tip_z << "\n" << steps << "\n";
    write(in / "NL_INFO.dat", nl.str());
}

double peak_rss_mib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

/// Mean wall and processor time of one call.
struct Cost {
    double wall, cpu;
};
template <class F>
Cost timed(int reps, F f) {
    const double t0 = sparse_bench::seconds(), c0 = cpu_seconds();
    for (int i = 0; i < reps; ++i) f();
    return {(sparse_bench::seconds() - t0) / reps, (cpu_seconds() - c0) / reps};
}

/// One analysis, factorisation and solve of K_TAN by Cholesky, as a fresh
/// solve of the same matrix would take them.
void fresh_cholesky(const double* b, double* x) {
    const auto& K = MOD_MATRICES::K_TAN;
    solver::DirectSolve ds(2, 0);
    ds.analyse(MOD_DATA::N_DOF, K.ROW_P.data(), K.COL.data(), K.VAL.data());
    ds.factor(K.ROW_P.data(), K.COL.data(), K.VAL.data());
    ds.solve(b, x);
}

} // namespace

int main(int argc, char** argv) {
    const int n_el = argc > 1 ? std::atoi(argv[1]) : 370;
    const int order = argc > 2 ? std::atoi(argv[2]) : 2;
    const int steps = argc > 3 ? std::atoi(argv[3]) : 10;
    const auto dir = std::filesystem::temp_directory_path() / ("zuno_nonlinear_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    for (const char* d : {"REPORT", "STATIC", "DYNAMIC", "WORK"}) std::filesystem::create_directories(d);
    write_model(dir / "input", n_el, order, steps);
    write("PATH_input.dat", "input\n");

    // The whole analysis, its console sent to a file.
    std::fflush(stdout);
    const double heap0 = static_cast<double>(sparse_bench::heap_now());
    sparse_bench::reset_peak();
    const double t0 = sparse_bench::seconds(), c0 = cpu_seconds();
    int status = 0;
    {
        const int saved = dup(1);
        const int file = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(file, 1);
        close(file);
        status = ZUNO();
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    const double total = sparse_bench::seconds() - t0;
    const double heap_peak = static_cast<double>(sparse_bench::heap_peak()) - heap0;
    if (status != 0) {
        std::fprintf(stderr, "the analysis stopped (status %d): see %s/console.txt\n", status, dir.c_str());
        return 1;
    }

    // Iterations per step from the equilibrium file.
    std::ifstream eq("STATIC/Equilibrium.dat");
    std::string line;
    std::getline(eq, line);
    int iterations = 0, rows = 0;
    while (std::getline(eq, line)) {
        iterations += std::atoi(line.substr(60, 15).c_str());
        ++rows;
    }

    // One of each operation about the final state (their console lines to
    // the file as well): the path's own, then a fresh solve for comparison.
    // The run's end leaves UNKNOWNS at zero: the final state is the path's
    // last column.
    const double c_total = cpu_seconds() - c0;
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) MOD_DATA::UNKNOWNS(i) = MOD_NONLINEAR::WNL_UNKNOWNS(i, rows);
    nlpath::Work w(MOD_DATA::N_DOF);
    Cost tangent{}, force{}, solve{}, fresh{}, general{};
    {
        std::fflush(stdout);
        const int saved = dup(1);
        const int file = open("console.txt", O_WRONLY | O_APPEND);
        dup2(file, 1);
        close(file);
        nlpath::tangent_update(w); // fixes the pattern, as the path's first update does
        tangent = timed(3, [&] { nlpath::tangent_update(w); });
        force = timed(3, [&] { nlpath::internal_force(w); });
        w.RES.fill(1.0);
        nlpath::tangent_solve(w, w.RES.data(), w.DS.data(), 1, "BENCH"); // the path's ordering
        solve = timed(3, [&] { nlpath::tangent_solve(w, w.RES.data(), w.DS.data(), 1, "BENCH"); });
        fresh = timed(3, [&] { fresh_cholesky(w.RES.data(), w.DS.data()); });
        // The general solve every iteration used to make: analysis, LU and two refinement steps.
        const auto& K = MOD_MATRICES::K_TAN;
        general = timed(1, [&] {
            LIN_SOL_REAL_PARDISO_NL1("NS", MOD_DATA::N_DOF, K.NZ, K.ROW_P.storage(), K.COL.storage(),
                                     K.VAL.storage(), w.RES.storage(), w.DS.storage());
        });
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
    const long long nz_tan = MOD_MATRICES::K_TAN.NZ;
    const nlpath::TangentCounts path = nlpath::last_tangent_counts();
    const bool symmetric =
        solver::is_symmetric(MOD_DATA::N_DOF, MOD_MATRICES::K_TAN.ROW_P.data(), MOD_MATRICES::K_TAN.COL.data(),
                             MOD_MATRICES::K_TAN.VAL.data());

    std::printf("Nonlinear analysis 108 (Newton), %d B4 elements of Taylor order %d: %d unknowns, %d load steps\n",
                n_el, order, MOD_DATA::N_DOF, rows);
    std::printf("  iterations (all steps)     %8d\n", iterations);
    std::printf("  whole run                  %8.2f s wall %8.2f s processor\n", total, c_total);
    std::printf("  per iteration              %8.3f s wall %8.3f s processor\n", total / iterations,
                c_total / iterations);
    std::printf("  factorisations of K_TAN    %8d (%d by LU), %d pattern(s)\n", path.factorisations,
                path.lu_factorisations, path.patterns);
    std::printf("  peak heap of the run       %8.1f MiB (peak resident set %.1f MiB)\n", heap_peak / 1048576.0,
                peak_rss_mib());
    std::printf("  stored entries of K_TAN    %8lld (symmetric bit for bit: %s)\n", nz_tan, symmetric ? "yes" : "no");
    std::printf("  %-44s %9s %9s\n", "one call of", "wall s", "proc. s");
    auto row = [&](const char* what, Cost c) { std::printf("  %-44s %9.3f %9.3f\n", what, c.wall, c.cpu); };
    row("tangent update (build, penalty, springs)", tangent);
    row("internal force", force);
    row("factorisation + solve (the path's ordering)", solve);
    row("analysis + factorisation + solve (Cholesky)", fresh);
    row("analysis + LU + 2 refinements (the old solve)", general);
    std::printf("  per iteration / (analysis + factorisation + solve): %.2f\n", (c_total / iterations) / fresh.cpu);
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
    return 0;
}
