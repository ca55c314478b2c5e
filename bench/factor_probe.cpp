// Memory and time of other sparse factorisations on the stiffness the program
// really assembles. Two steps, each its own process so that every peak
// resident set belongs to one factorisation alone:
//   factor_probe export RUNDIR FILE
//     reads the model of the working folder RUNDIR (bench/make_model.py makes
//     one; analysis 101), builds the stiffness, constraints and loads as
//     analysis 101 does, writes the upper triangle, the load vector and the
//     solution of the program's own solver path to FILE (binary);
//   factor_probe METHOD FILE [SCRATCH [SOLVES]]
//     factorises and solves the stored matrix with METHOD and prints one table
//     row: factor entries, peak resident set, analysis, factorisation and
//     solve times, and the largest difference from the stored solution
//     relative to its largest entry. With SOLVES (default 1) the solve is
//     repeated that many times, as an eigen iteration repeats it, and the
//     row gives the mean solve time; a line before it gives the mean system
//     (kernel) and user time per solve. METHOD is
//       program            the program's symmetric path (supernodal Cholesky)
//       program-columns    the same without refinement: the time of a column
//                          solved alone and in a block of 8, and a hash of
//                          the solutions' bits
//       mumps-incore       MUMPS, SYM=1, nested-dissection order given (METIS)
//       mumps-ooc          the same with its factors written to SCRATCH
//       mumps-sym2-ooc     out of core, SYM=2 (threshold pivoting, null-pivot
//                          detection) on the matrix scaled to a unit diagonal
//       simplicial-ldl     CHOLMOD simplicial LDL' under the same order
// Run it with one thread (OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1) to compare
// with the program's default.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dmumps_c.h>
#include <metis.h>
#include <suitesparse/cholmod.h>

#include "iofile/read_input.hpp"
#include "iofile/report_files.hpp"
#include "main/reset.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "platform/fpu.hpp"
#include "platform/sparse_cholesky.hpp"
#include "procedures/node_layouts.hpp"
#include "solver/linear_analysis.hpp"
#include "struct/input_processing.hpp"
#include "struct/material.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

/// Solves per factorisation (the command line's SOLVES).
int g_solves = 1;

double system_seconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_stime.tv_sec) + 1e-6 * static_cast<double>(ru.ru_stime.tv_usec);
}

double user_seconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec) + 1e-6 * static_cast<double>(ru.ru_utime.tv_usec);
}

/// Runs `solve` g_solves times; returns the mean wall time and prints it,
/// the fastest solve's (the one least slowed by other work on the machine)
/// and the mean system and user time of one solve.
template <class Solve>
double timed_solves(Solve&& solve) {
    const double t0 = now(), s0 = system_seconds(), u0 = user_seconds();
    double fastest = 0.0;
    for (int i = 0; i < g_solves; ++i) {
        const double ti = now();
        solve();
        const double t = now() - ti;
        fastest = i == 0 ? t : std::min(fastest, t);
    }
    const double wall = (now() - t0) / g_solves;
    std::printf("  %d solve(s): %.4f s each (the fastest %.4f s), of which system %.3f s; user %.3f s each\n",
                g_solves, wall, fastest, (system_seconds() - s0) / g_solves, (user_seconds() - u0) / g_solves);
    return wall;
}

double peak_rss_mib() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

/// The stored problem: upper triangle by rows from 1, load, reference solution.
struct Problem {
    int32_t n = 0;
    std::vector<int32_t> ia, ja;
    std::vector<double> a, b, x_ref;
};

template <class T>
void put(std::ofstream& f, const std::vector<T>& v) {
    const int64_t k = static_cast<int64_t>(v.size());
    f.write(reinterpret_cast<const char*>(&k), sizeof k);
    f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(sizeof(T) * v.size()));
}

template <class T>
void get(std::ifstream& f, std::vector<T>& v) {
    int64_t k = 0;
    f.read(reinterpret_cast<char*>(&k), sizeof k);
    v.resize(static_cast<std::size_t>(k));
    f.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(sizeof(T) * v.size()));
}

Problem load(const std::string& file) {
    Problem p;
    std::ifstream f(file, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", file.c_str());
        std::exit(1);
    }
    f.read(reinterpret_cast<char*>(&p.n), sizeof p.n);
    get(f, p.ia);
    get(f, p.ja);
    get(f, p.a);
    get(f, p.b);
    get(f, p.x_ref);
    if (!f) {
        std::fprintf(stderr, "%s is cut short\n", file.c_str());
        std::exit(1);
    }
    return p;
}

int export_problem(const std::string& rundir, const std::string& file) {
    using namespace zuno;
    const std::string out = std::filesystem::absolute(file).string();
    std::filesystem::current_path(rundir);
    RESET_ALL();
    platform::enable_flush_to_zero();
    MOD_MANAGEMENT::choose_separator();
    OPEN_REPORT_FILES();
    MOD_MANAGEMENT::INPUT_DIR = fixed("input", 200);
    READ_INPUT();
    INPUT_PROCESSING(node_layout_rule());
    MATERIAL();
    build_stiffness(0.03);
    constraints_and_loads_phase(101);

    Problem p;
    const auto& K = MOD_MATRICES::K_MAT;
    p.n = MOD_DATA::N_DOF;
    p.ia.push_back(1);
    for (int32_t i = 1; i <= p.n; ++i) {
        for (int32_t k = K.ROW_P(i); k < K.ROW_P(i + 1); ++k)
            if (K.COL(k) >= i) {
                p.ja.push_back(K.COL(k));
                p.a.push_back(K.VAL(k));
            }
        p.ia.push_back(static_cast<int32_t>(p.ja.size()) + 1);
    }
    p.b.assign(MOD_DATA::FORCES.data(), MOD_DATA::FORCES.data() + p.n);
    static_solution_phase(MOD_DATA::FORCES);
    for (int32_t i = 1; i <= p.n; ++i) p.x_ref.push_back(MOD_DATA::UNKNOWNS(i) - MOD_DATA::UNKNOWNS_IMP(i));
    units::close_all_unchecked();

    std::ofstream f(out, std::ios::binary);
    f.write(reinterpret_cast<const char*>(&p.n), sizeof p.n);
    put(f, p.ia);
    put(f, p.ja);
    put(f, p.a);
    put(f, p.b);
    put(f, p.x_ref);
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("exported %d unknowns, %zu upper-triangle entries, peak resident set of the run %.0f MiB\n", p.n,
                p.ja.size(), peak_rss_mib());
    return 0;
}

/// Nested-dissection order (METIS) of the graph of the upper triangle, the
/// unknowns with one pattern taken together (three per solid node). Returns
/// perm_in for MUMPS: position (from 1) of every unknown in the pivot order.
std::vector<int> nested_dissection(const Problem& p) {
    const int n = p.n;
    // Full symmetric graph without the diagonal, from 0.
    std::vector<int> deg(n, 0);
    for (int i = 0; i < n; ++i)
        for (int32_t k = p.ia[i] - 1; k < p.ia[i + 1] - 1; ++k) {
            const int j = p.ja[k] - 1;
            if (j != i) ++deg[i], ++deg[j];
        }
    std::vector<int> gp(n + 1, 0);
    for (int i = 0; i < n; ++i) gp[i + 1] = gp[i] + deg[i];
    std::vector<int> gi(gp[n]), fill(gp.begin(), gp.end() - 1);
    for (int i = 0; i < n; ++i)
        for (int32_t k = p.ia[i] - 1; k < p.ia[i + 1] - 1; ++k) {
            const int j = p.ja[k] - 1;
            if (j != i) gi[fill[i]++] = j, gi[fill[j]++] = i;
        }
    for (int i = 0; i < n; ++i) std::sort(gi.begin() + gp[i], gi.begin() + gp[i + 1]);
    // Groups: runs of consecutive unknowns with the same neighbours (self included).
    auto same = [&](int u, int v) {
        // u and v adjacent and their closed neighbourhoods equal.
        if (gp[u + 1] - gp[u] != gp[v + 1] - gp[v]) return false;
        std::vector<int> cu(gi.begin() + gp[u], gi.begin() + gp[u + 1]), cv(gi.begin() + gp[v], gi.begin() + gp[v + 1]);
        cu.push_back(u), cv.push_back(v);
        std::sort(cu.begin(), cu.end()), std::sort(cv.begin(), cv.end());
        return cu == cv;
    };
    std::vector<int> group(n), first;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && same(i - 1, i) && i - first.back() < 6) {
            group[i] = group[i - 1];
        } else {
            group[i] = static_cast<int>(first.size());
            first.push_back(i);
        }
    }
    const int ng = static_cast<int>(first.size());
    first.push_back(n);
    std::vector<idx_t> xadj(ng + 1, 0), adj;
    std::vector<int> mark(ng, -1);
    for (int g = 0; g < ng; ++g) {
        const int u = first[g];
        for (int k = gp[u]; k < gp[u + 1]; ++k) {
            const int h = group[gi[k]];
            if (h != g && mark[h] != g) mark[h] = g, adj.push_back(h);
        }
        xadj[g + 1] = static_cast<idx_t>(adj.size());
    }
    std::vector<idx_t> perm(ng), iperm(ng), vwgt(ng);
    for (int g = 0; g < ng; ++g) vwgt[g] = first[g + 1] - first[g];
    idx_t nv = ng;
    idx_t opts[METIS_NOPTIONS];
    METIS_SetDefaultOptions(opts);
    opts[METIS_OPTION_NUMBERING] = 0;
    if (METIS_NodeND(&nv, xadj.data(), adj.data(), vwgt.data(), opts, perm.data(), iperm.data()) != METIS_OK) {
        std::fprintf(stderr, "METIS_NodeND failed\n");
        std::exit(1);
    }
    std::vector<int> pos(n);
    int next = 1;
    for (int r = 0; r < ng; ++r) {
        const int g = static_cast<int>(perm[r]);
        for (int u = first[g]; u < first[g + 1]; ++u) pos[u] = next++;
    }
    std::printf("  order: %d groups of %d unknowns\n", ng, n);
    return pos;
}

double difference(const Problem& p, const std::vector<double>& x) {
    double d = 0.0, m = 0.0;
    for (int i = 0; i < p.n; ++i) {
        d = std::max(d, std::abs(x[i] - p.x_ref[i]));
        m = std::max(m, std::abs(p.x_ref[i]));
    }
    return d / m;
}

void row(const char* name, double entries, double t_a, double t_f, double t_s, double diff, double base) {
    std::printf("| %s | %.3e | %.0f | %.0f | %.1f | %.1f | %.2f | %.1e |\n", name, entries, peak_rss_mib(),
                peak_rss_mib() - base, t_a, t_f, t_s, diff);
}

int run_program_path(const Problem& p, double base) {
    zuno::platform::SparseCholesky c;
    const double t0 = now();
    if (c.analyse(p.n, p.ia.data(), p.ja.data()) != 0) return 1;
    const double t1 = now();
    if (c.factor(p.a.data()) != 0) return 1;
    const double t2 = now();
    std::vector<double> x(p.n);
    int code = 0;
    const double t_s = timed_solves([&] { code = std::max(code, c.solve(p.b.data(), x.data())); });
    if (code != 0) return 1;
    row("program (supernodal Cholesky)", static_cast<double>(c.factor_nonzeros()), t1 - t0, t2 - t1, t_s,
        difference(p, x), base);
    return 0;
}

/// The program's path without refinement: one column at a time, as the
/// eigen iterations solve, then blocks of `block` columns; the time of a
/// column each way and a hash of the solution's bits (the same at every
/// thread count).
int run_program_columns(const Problem& p, int block) {
    zuno::platform::SparseCholesky c;
    c.set_refinement_steps(0);
    const double ta = now();
    if (c.analyse(p.n, p.ia.data(), p.ja.data()) != 0) return 1;
    const double tf = now();
    if (c.factor(p.a.data()) != 0) return 1;
    std::printf("  analysis %.3f s, factorisation %.3f s\n", tf - ta, now() - tf);
    const auto n = static_cast<std::size_t>(p.n);
    std::vector<double> x(n), bb(n * static_cast<std::size_t>(block)), xx(bb.size());
    int code = 0;
    const double t_one = timed_solves([&] { code = std::max(code, c.solve(p.b.data(), x.data())); });
    for (int j = 0; j < block; ++j)
        for (std::size_t i = 0; i < n; ++i) bb[static_cast<std::size_t>(j) * n + i] = p.b[i] * (1.0 + 0.125 * j);
    const double t_block = timed_solves([&] { code = std::max(code, c.solve(bb.data(), xx.data(), block)); });
    if (code != 0) return 1;
    std::uint64_t hash = 1469598103934665603ull;
    for (const std::vector<double>* v : {&x, &xx})
        for (double d : *v) {
            std::uint64_t u = 0;
            std::memcpy(&u, &d, sizeof u);
            hash = (hash ^ u) * 1099511628211ull;
        }
    std::printf("  one column %.4f s; a block of %d %.4f s, %.4f s a column; solution bits %016llx\n", t_one, block,
                t_block, t_block / block, static_cast<unsigned long long>(hash));
    return 0;
}

int run_mumps(Problem& p, bool out_of_core, bool general, const std::string& scratch, double base) {
    const double t0 = now();
    std::vector<int> pos = nested_dissection(p);
    const double t_order = now() - t0;
    // Coordinate form of the upper triangle.
    std::vector<MUMPS_INT> irn(p.ja.size());
    for (int i = 0; i < p.n; ++i)
        for (int32_t k = p.ia[i] - 1; k < p.ia[i + 1] - 1; ++k) irn[k] = i + 1;
    DMUMPS_STRUC_C id{};
    id.comm_fortran = -987654; // the sequential library's only communicator
    id.par = 1;
    // Positive definite (no pivoting), or general symmetric with threshold
    // pivoting on the matrix scaled to a unit diagonal.
    id.sym = general ? 2 : 1;
    id.job = -1;
    dmumps_c(&id);
    auto icntl = [&](int k) -> MUMPS_INT& { return id.icntl[k - 1]; };
    icntl(1) = 6;  // errors
    icntl(2) = -1; // no diagnostics
    icntl(3) = -1; // no global information
    icntl(4) = 1;
    icntl(7) = 1;  // order given
    icntl(24) = 1; // null pivots detected
    std::vector<double> scale;
    if (general) {
        scale.assign(static_cast<std::size_t>(p.n), 1.0);
        for (int i = 0; i < p.n; ++i) scale[i] = 1.0 / std::sqrt(p.a[p.ia[i] - 1]);
        for (int i = 0; i < p.n; ++i)
            for (int32_t k = p.ia[i] - 1; k < p.ia[i + 1] - 1; ++k) p.a[k] *= scale[i] * scale[p.ja[k] - 1];
        for (int i = 0; i < p.n; ++i) p.b[i] *= scale[i];
        icntl(8) = 0;
        id.cntl[2] = 1e-11;
    }
    if (out_of_core) {
        icntl(22) = 1;
        std::strncpy(id.ooc_tmpdir, scratch.c_str(), sizeof id.ooc_tmpdir - 1);
        std::strncpy(id.ooc_prefix, "zprobe", sizeof id.ooc_prefix - 1);
    }
    id.n = p.n;
    id.nnz = static_cast<MUMPS_INT8>(p.ja.size());
    id.irn = irn.data();
    id.jcn = p.ja.data();
    id.a = p.a.data();
    id.perm_in = pos.data();
    auto infog = [&](int k) { return id.infog[k - 1]; };
    auto step = [&](int job) {
        id.job = job;
        const double t = now();
        dmumps_c(&id);
        if (infog(1) < 0) {
            std::fprintf(stderr, "MUMPS job %d failed: INFOG(1) = %d, INFOG(2) = %d\n", job, infog(1), infog(2));
            std::exit(1);
        }
        return now() - t;
    };
    const double t_a = step(1) + t_order;
    const double t_f = step(2);
    std::vector<double> x;
    id.nrhs = 1;
    id.lrhs = p.n;
    const double t_s = timed_solves([&] {
        x = p.b;
        id.rhs = x.data();
        step(3);
    });
    if (general)
        for (int i = 0; i < p.n; ++i) x[i] *= scale[i];
    const double entries = infog(29) < 0 ? -1e6 * infog(29) : infog(29);
    std::printf("  order %.1f s; estimated memory %d MB, used at most %d MB (factorisation), %d MB in all;"
                " negative pivots %d, null pivots %d, delayed pivots %d\n",
                t_order, infog(17), infog(19), infog(22), infog(12), infog(28), id.info[11]);
    row(general       ? (out_of_core ? "MUMPS SYM=2 scaled out-of-core" : "MUMPS SYM=2 scaled in-core")
        : out_of_core ? "MUMPS SYM=1 out-of-core"
                      : "MUMPS SYM=1 in-core",
        entries, t_a, t_f, t_s, difference(p, x), base);
    id.job = -2;
    dmumps_c(&id);
    return 0;
}

int run_simplicial(Problem& p, double base) {
    const double t0 = now();
    std::vector<int> pos = nested_dissection(p);
    std::vector<int> perm(p.n);
    for (int i = 0; i < p.n; ++i) perm[pos[i] - 1] = i;
    cholmod_common c;
    cholmod_start(&c);
    c.supernodal = CHOLMOD_SIMPLICIAL;
    c.final_ll = 0;
    c.nmethods = 1;
    c.method[0].ordering = CHOLMOD_GIVEN;
    c.postorder = 1;
    // Rows of the upper triangle are the columns of the lower one.
    std::vector<int> cp(p.ia.begin(), p.ia.end()), ci(p.ja.begin(), p.ja.end());
    for (int& v : cp) --v;
    for (int& v : ci) --v;
    cholmod_sparse A{};
    A.nrow = A.ncol = static_cast<std::size_t>(p.n);
    A.nzmax = ci.size();
    A.p = cp.data();
    A.i = ci.data();
    A.x = p.a.data();
    A.stype = -1;
    A.itype = CHOLMOD_INT;
    A.xtype = CHOLMOD_REAL;
    A.dtype = CHOLMOD_DOUBLE;
    A.sorted = 1;
    A.packed = 1;
    cholmod_factor* L = cholmod_analyze_p(&A, perm.data(), nullptr, 0, &c);
    const double t1 = now();
    if (!L || !cholmod_factorize(&A, L, &c) || c.status != CHOLMOD_OK) {
        std::fprintf(stderr, "simplicial factorisation failed (status %d)\n", c.status);
        return 1;
    }
    const double t2 = now();
    cholmod_dense B{};
    B.nrow = B.d = static_cast<std::size_t>(p.n);
    B.ncol = 1;
    B.nzmax = B.nrow;
    B.x = p.b.data();
    B.xtype = CHOLMOD_REAL;
    B.dtype = CHOLMOD_DOUBLE;
    cholmod_dense* X = nullptr;
    const double t_s = timed_solves([&] {
        cholmod_free_dense(&X, &c);
        X = cholmod_solve(CHOLMOD_A, L, &B, &c);
    });
    std::vector<double> x(static_cast<double*>(X->x), static_cast<double*>(X->x) + p.n);
    std::printf("  library peak %.0f MB\n", static_cast<double>(c.memory_usage) / 1048576.0);
    row("CHOLMOD simplicial LDL'", c.lnz, t1 - t0, t2 - t1, t_s, difference(p, x), base);
    cholmod_free_dense(&X, &c);
    cholmod_free_factor(&L, &c);
    cholmod_finish(&c);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: factor_probe export RUNDIR FILE | factor_probe METHOD FILE [SCRATCH [SOLVES]]\n");
        return 2;
    }
    const std::string method = argv[1];
    if (method == "export") return argc == 4 ? export_problem(argv[2], argv[3]) : 2;
    if (argc > 4) g_solves = std::max(1, std::atoi(argv[4]));
    Problem p = load(argv[2]);
    const double base = peak_rss_mib();
    std::printf("%d unknowns, %zu upper-triangle entries; resident set with the stored problem %.0f MiB\n", p.n,
                p.ja.size(), base);
    std::printf("| option | factor entries | peak RSS MiB | above problem MiB | analysis s | factorisation s | "
                "solve s | max diff / max |x| |\n");
    if (method == "program") return run_program_path(p, base);
    if (method == "program-columns") return run_program_columns(p, 8);
    const std::string scratch = argc > 3 && argv[3][0] != '\0' ? argv[3] : std::filesystem::temp_directory_path().string();
    if (method == "mumps-incore") return run_mumps(p, false, false, "", base);
    if (method == "mumps-ooc") return run_mumps(p, true, false, scratch, base);
    if (method == "mumps-sym2-ooc") return run_mumps(p, true, true, scratch, base);
    if (method == "simplicial-ldl") return run_simplicial(p, base);
    std::fprintf(stderr, "unknown method %s\n", method.c_str());
    return 2;
}
