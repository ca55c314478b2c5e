// Time response (104, or the rotor 117 and the blade 118) of a working folder
// of make_model.py (its tip load the load, its probe point the history): the
// processor time of one time step of the whole program against one solve
// with the factors of its effective matrix. Runs the program twice in the
// folder, with 10 and with 10 + STEPS time steps of 0.1 ms; the difference
// over STEPS is the cost of a step (its loads, products, solve, update and
// histories). Then factorises the effective matrix that the run left in
// K_TOT and times one solve without and with two steps of iterative
// refinement (the mean of repeated solves, the factor warm in the caches).
//   make_model.py beam DIR --ne 148 --probe     (20,025 unknowns)
//   <build>/bench/time_steps DIR [analysis [steps]]      default 104, 200 steps
// The folder's ANALYSIS.dat and time-response file are rewritten.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "main/main.hpp"
#include "main/reset.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "solver/sparse_direct.hpp"

using namespace zuno;

namespace {

void write(const std::filesystem::path& p, const std::string& text) {
    std::ofstream f(p);
    f << text;
}

/// The analysis number and the time grid of `steps` steps into the input folder.
void set_run(const std::filesystem::path& in, int analysis, int steps) {
    std::ifstream old(in / "ANALYSIS.dat");
    std::stringstream rest;
    std::string first;
    std::getline(old, first);
    rest << old.rdbuf();
    old.close();
    write(in / "ANALYSIS.dat", std::to_string(analysis) + "\n" + rest.str());
    // The blade starts past its spin-up ramp (t > 1 s), so that its effective
    // matrix stays as it is from step to step.
    const double t0 = analysis == 118 ? 1.0 : 0.0;
    std::ostringstream grid;
    grid.precision(15);
    grid << t0 << " " << t0 + 1e-4 * steps << "     ti-tf\n" << steps << "           nstep\n" << steps
         << "           time_post_step\nLOAD RECORDS\n1            n_timeload\n";
    if (analysis == 104) write(in / "TIME_RESP.dat", grid.str() + "STEP 0.0 1.0\n");
    else write(in / "TIME_RESP_ROT.dat", "100.0        rot_speed\n" + grid.str() + "SINU 0.0 100.0 1.0\n");
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

/// One whole run with `steps` time steps, its console to console.txt; returns its processor seconds.
double run(const std::filesystem::path& dir, int analysis, int steps) {
    RESET_ALL();
    set_run(dir / "input", analysis, steps);
    std::fflush(stdout);
    const int saved = dup(1), saved_in = dup(0);
    const int file = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int none = open("/dev/null", O_RDONLY);
    dup2(file, 1);
    dup2(none, 0); // no console input: the co-rotating frame
    close(file);
    close(none);
    const double c0 = cpu_seconds();
    const int status = ZUNO();
    const double c = cpu_seconds() - c0;
    std::fflush(stdout);
    dup2(saved, 1);
    dup2(saved_in, 0);
    close(saved);
    close(saved_in);
    if (status != 0) {
        std::fprintf(stderr, "the analysis stopped (status %d): see %s/console.txt\n", status, dir.c_str());
        std::exit(1);
    }
    return c;
}

/// Entries of the factors of the effective matrix.
long long g_factor_entries = 0;

/// Mean processor seconds of one solve with the factors of K_TOT, `refinement` steps at most.
double one_solve(int refinement, int reps) {
    using MOD_MATRICES::K_TOT;
    const int32_t n = MOD_DATA::N_DOF;
    solver::DirectSolve ds(2, refinement);
    if (ds.analyse(n, K_TOT.ROW_P.data(), K_TOT.COL.data(), K_TOT.VAL.data()) != 0 ||
        ds.factor(K_TOT.ROW_P.data(), K_TOT.COL.data(), K_TOT.VAL.data()) != 0) {
        std::fprintf(stderr, "the effective matrix did not factorise\n");
        std::exit(1);
    }
    g_factor_entries = ds.factor_nonzeros();
    std::vector<double> b(static_cast<std::size_t>(n)), x(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = 1.0 + static_cast<double>(i % 7);
    ds.solve(b.data(), x.data()); // first touch of the factors
    const double c0 = cpu_seconds();
    for (int r = 0; r < reps; ++r) ds.solve(b.data(), x.data());
    return (cpu_seconds() - c0) / reps;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: time_steps DIR [analysis [steps]]  (DIR written by make_model.py)\n");
        return 1;
    }
    const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
    const int analysis = argc > 2 ? std::atoi(argv[2]) : 104;
    const int steps = argc > 3 ? std::atoi(argv[3]) : 200;
    if (analysis != 104 && analysis != 117 && analysis != 118) {
        std::fprintf(stderr, "analysis 104, 117 or 118\n");
        return 1;
    }
    std::filesystem::current_path(dir);

    const int base = 10;
    const double c_short = run(dir, analysis, base);
    const double c_long = run(dir, analysis, base + steps);
    const double per_step = (c_long - c_short) / steps;
    const double solve0 = one_solve(0, 50), solve2 = one_solve(2, 20);

    std::printf("Time response %d: %d unknowns, effective matrix %d stored entries, factors %lld entries\n", analysis,
                MOD_DATA::N_DOF, MOD_MATRICES::K_TOT.NZ, g_factor_entries);
    std::printf("  run of %4d steps           %8.2f s processor\n", base, c_short);
    std::printf("  run of %4d steps           %8.2f s processor\n", base + steps, c_long);
    std::printf("  one time step              %8.4f s processor\n", per_step);
    std::printf("  one solve, no refinement   %8.4f s processor  (step / solve %.2f)\n", solve0, per_step / solve0);
    std::printf("  one solve, 2 refinements   %8.4f s processor\n", solve2);
    return 0;
}
