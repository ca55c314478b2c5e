// What the solution methods of the nonlinear analysis share: work vectors,
// the rebuilds of the tangent and secant stiffness, the internal force, the
// Newton iteration of one load step, the path arrays, the equilibrium file
// and the warnings.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "iofile/report_files.hpp"
#include "matrices/matrices_shared.hpp"
#include "matrices/nonlinear_stiffness.hpp"
#include "matrices/rotor_matrices.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_nonlinear.hpp"
#include "mod/row_store.hpp"
#include "platform/sparse_calling_sequence.hpp"
#include "procedures/nonlinear_methods.hpp"
#include "procedures/procedure_frame.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "struct/constraints_subroutine.hpp"
#include "support/format.hpp"
#include "support/memory.hpp"
#include "support/stop.hpp"
#include "support/units.hpp"

namespace zuno::nlpath {

namespace {

using MOD_MATRICES::CRS_MATRIX;

/// Row-store ratios of the rebuilds: the stiffness matrices and the springs.
constexpr double kStiffnessRatio = 0.03;
constexpr double kSpringRatio = 0.1;

bool constrained(int32_t i) { return MOD_DATA::CONSTRAINT(i) != 0; }

/// y := A x for a named matrix (rows accumulated in stored order).
void product(const CRS_MATRIX& A, const Array1<double>& x, Array1<double>& y) {
    MV(MOD_DATA::N_DOF, A.NZ, A.COL.storage(), A.ROW_P.storage(), A.VAL.storage(), x.data(), y.data());
}

/// y := y + A x.
void add_product(const CRS_MATRIX& A, const Array1<double>& x, Array1<double>& y) {
    for (int32_t r = 1; r <= A.NR; ++r) {
        double s = 0.0;
        for (int32_t j = A.ROW_P(r); j < A.ROW_P(r + 1); ++j) s += A.VAL(j) * x(A.COL(j));
        y(r) += s;
    }
}

/// The rows of BC.dat of `code`, as "ROWS 2, 5".
std::string rows_of(std::initializer_list<int> codes) {
    using namespace MOD_DATA;
    std::string rows;
    int count = 0;
    for (int32_t r = 1; r <= N_BC && BC.allocated() && r <= BC.ubound(1); ++r) {
        const int c = static_cast<int>(std::lround(BC(r, 1)));
        bool hit = false;
        for (int code : codes) hit = hit || c == code;
        if (!hit) continue;
        rows += (count++ == 0 ? "" : ", ") + std::to_string(r);
    }
    if (count == 0) return {};
    return (count == 1 ? "ROW " : "ROWS ") + rows;
}

} // namespace

namespace {
TangentCounts g_last_counts;
} // namespace

Work::~Work() { g_last_counts = tangent.counts; }

TangentCounts last_tangent_counts() { return g_last_counts; }

Work::Work(int32_t n) {
    const int32_t m = n > 0 ? n : 0;
    for (Array1<double>* v :
         {&RES, &DS, &DS0, &FINT, &LOAD, &FORCES_1, &FORCES_REF, &FORCES_INC, &S1, &DS2, &PREV, &KT_IMP, &DU_PREV})
        v->allocate(m);
    FORCES_DUM.allocate(2 * m);
    UNKN_DUM.allocate(2 * m);
}

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

double norm(const Array1<double>& v) { return std::sqrt(dot(v, v)); }

double free_norm(const Array1<double>& v) {
    double s = 0.0;
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i)
        if (!constrained(i)) s += v(i) * v(i);
    return std::sqrt(s);
}

double dot(const Array1<double>& a, const Array1<double>& b) {
    double s = 0.0;
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) s += a(i) * b(i);
    return s;
}

void zero_constrained(Array1<double>& v) {
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i)
        if (constrained(i)) v(i) = 0.0;
}

void note_imposed_values(Work& w) {
    w.imposed = false;
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i)
        if (constrained(i) && MOD_DATA::UNKNOWNS_IMP(i) != 0.0) w.imposed = true;
}

// ---------------------------------------------------------------------------
// Matrices about the current displacement
// ---------------------------------------------------------------------------

namespace {

/// K_TAN := zero values on its pattern widened by the entries `extra`
/// (row, column) and made symmetric (every entry's transpose stored).
void widen_pattern(const std::vector<std::pair<int32_t, int32_t>>& extra) {
    using namespace MOD_MATRICES;
    const std::vector<int32_t> rows(K_TAN.ROW_P.storage().begin(), K_TAN.ROW_P.storage().end());
    const std::vector<int32_t> cols(K_TAN.COL.storage().begin(), K_TAN.COL.storage().end());
    K_TAN.release();
    ALL_MAT(kStiffnessRatio, "ALL", "K_TAN");
    for (std::size_t r = 1; r < rows.size(); ++r)
        for (int32_t j = rows[r - 1]; j < rows[r]; ++j) {
            const int32_t row = static_cast<int32_t>(r), c = cols[static_cast<std::size_t>(j - 1)];
            ASSEMBLY(row, c, 0.0);
            ASSEMBLY(c, row, 0.0);
        }
    for (const auto& [r, c] : extra) {
        ASSEMBLY(r, c, 0.0);
        ASSEMBLY(c, r, 0.0);
    }
    K_TAN_ASSEMBLY();
    ALL_MAT(kStiffnessRatio, "DAL");
}

/// Position (0-based) of entry (r, c) in K_TAN, -1 when its pattern lacks it.
int32_t tangent_position(int32_t r, int32_t c) {
    const CRS_MATRIX& K = MOD_MATRICES::K_TAN;
    for (int32_t q = K.ROW_P(r); q < K.ROW_P(r + 1); ++q)
        if (K.COL(q) == c) return q - 1;
    return -1;
}

/// The maps of K_TAN's pattern: mirror entries, spring positions; the
/// factorisations of an older pattern go.
void map_pattern(Tangent& t) {
    using namespace MOD_MATRICES;
    t.mirror = MIRROR_POSITIONS(K_TAN);
    t.springs.assign(static_cast<std::size_t>(std::max(K_BEA.NZ, 0)), -1);
    for (int32_t r = 1; r <= K_BEA.NR; ++r)
        for (int32_t j = K_BEA.ROW_P(r); j < K_BEA.ROW_P(r + 1); ++j)
            t.springs[static_cast<std::size_t>(j - 1)] = tangent_position(r, K_BEA.COL(j));
    t.cholesky.reset();
    t.lu.reset();
    ++t.counts.patterns;
}

/// The pattern of K_TAN for the path, fixed before its first values: the
/// full blocks of every element pair and term pair the tangent integrates
/// (K_TN_PATTERN: the tangent of any displacement lies inside it) and the
/// springs, symmetric; the springs K_BEA with the constraint pass of the
/// tangent, run once (the constraints and springs do not change along the
/// path; the load stays as the method holds it).
void tangent_setup(Work& w) {
    using namespace MOD_MATRICES;
    Tangent& t = w.tangent;
    K_TAN.release();
    ALL_MAT(kStiffnessRatio, "ALL", "K_TAN");
    K_TN_PATTERN();
    K_TAN_ASSEMBLY();
    ALL_MAT(kStiffnessRatio, "DAL");
    const Array1<double> load = MOD_DATA::FORCES;
    K_BEA.release();
    ALL_MAT(kSpringRatio, "ALL", "K_BEA");
    BC_EVAL_TAN();
    K_BEAR_ASSEMBLY();
    ALL_MAT(kSpringRatio, "DAL");
    MOD_DATA::FORCES.storage() = load.storage();
    // A spring between unknowns no element couples widens the pattern.
    std::vector<std::pair<int32_t, int32_t>> outside;
    for (int32_t r = 1; r <= K_BEA.NR; ++r)
        for (int32_t j = K_BEA.ROW_P(r); j < K_BEA.ROW_P(r + 1); ++j)
            if (tangent_position(r, K_BEA.COL(j)) < 0) outside.emplace_back(r, K_BEA.COL(j));
    if (!outside.empty()) widen_pattern(outside);
    map_pattern(t);
    t.ready = true;
}

} // namespace

void tangent_update(Work& w) {
    using namespace MOD_MATRICES;
    Tangent& t = w.tangent;
    if (!t.ready) tangent_setup(w);
    for (;;) {
        const std::vector<std::pair<int32_t, int32_t>> missing = K_TN_MATRIX_SYMMETRIC(K_TAN, t.mirror);
        if (missing.empty()) break;
        // A safety net: an entry outside the blocks of the element pairs
        // (none on a model the builders know) widens the pattern, and the
        // ordering is redone.
        widen_pattern(missing);
        map_pattern(t);
    }
    // The imposed values enter through the tangent as built: the penalty
    // below decouples the constrained rows and columns.
    if (w.imposed) product(K_TAN, MOD_DATA::UNKNOWNS_IMP, w.KT_IMP);
    BC_PENALTY_MATRIX(K_TAN);
    double* val = K_TAN.VAL.data();
    for (std::size_t j = 0; j < t.springs.size(); ++j) val[t.springs[j]] += K_BEA.VAL.data()[j];
}

void tangent_new_step(Work& w) { w.tangent.lu_in_step = false; }

void tangent_solve(Work& w, const double* b, double* x, int32_t nrhs, std::string_view routine) {
    using solver::DirectSolve;
    namespace err = platform::sparse_error;
    const CRS_MATRIX& K = MOD_MATRICES::K_TAN;
    Tangent& t = w.tangent;
    const int32_t n = MOD_DATA::N_DOF;
    const int32_t* ia = K.ROW_P.data();
    const int32_t* ja = K.COL.data();
    const double* a = K.VAL.data();
    ++t.counts.factorisations;
    auto stop = [&](int phase, int code) {
        solver::write_error_line(code);
        solver::solver_stop(solver::sparse_failure_text(routine, phase, code, "THE TANGENT STIFFNESS"));
    };
    if (!t.lu_in_step && solver::is_symmetric(n, ia, ja, a)) {
        // No refinement: the Newton iteration corrects what a solve leaves.
        if (!t.cholesky) {
            t.cholesky = std::make_unique<DirectSolve>(platform::sparse_mtype::real_spd, 0);
            t.cholesky->keep_pivots();
            if (const int e = t.cholesky->analyse(n, ia, ja, a); e != 0) stop(11, e);
        }
        const int e = t.cholesky->factor(ia, ja, a);
        if (e == 0) {
            solver::stop_on_mechanism(routine, "THE TANGENT STIFFNESS", *t.cholesky);
            if (const int s = t.cholesky->solve(b, x, nrhs); s != 0) stop(33, s);
            return;
        }
        if (e != err::zero_pivot) stop(22, e);
        // Not positive definite: the path is beyond a limit or bifurcation point.
        t.lu_in_step = true;
    }
    ++t.counts.lu_factorisations;
    if (!t.lu) {
        t.lu = std::make_unique<DirectSolve>(platform::sparse_mtype::real_unsymmetric, 2);
        t.lu->keep_pivots();
        if (const int e = t.lu->analyse(n, ia, ja, a); e != 0) stop(11, e);
    }
    const int e = t.lu->factor(ia, ja, a);
    if (e == 0 || e == err::zero_pivot) {
        if (e != 0) solver::write_error_line(e);
        solver::stop_on_mechanism(routine, "THE TANGENT STIFFNESS", *t.lu);
        if (e != 0) solver::solver_stop(solver::sparse_failure_text(routine, 22, e, "THE TANGENT STIFFNESS"));
    } else {
        stop(22, e);
    }
    if (const int s = t.lu->solve(b, x, nrhs); s != 0) stop(33, s);
}

void secant_update() {
    using namespace MOD_MATRICES;
    K_SEC.release();
    ALL_MAT(kStiffnessRatio, "ALL", "K_SEC");
    K_SC_MATRIX();
    K_SEC_ASSEMBLY();
    ALL_MAT(kStiffnessRatio, "DAL");
}

void internal_force(Work& w) {
    K_SEC_FORCE(w.FINT);
    if (MOD_MATRICES::K_BEA.built()) add_product(MOD_MATRICES::K_BEA, MOD_DATA::UNKNOWNS, w.FINT);
}

void residual(Work& w, const Array1<double>& load) {
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) w.RES(i) = constrained(i) ? 0.0 : w.FINT(i) - load(i);
}

void start_newton_path(Work& w, std::string_view method) {
    warn_unapplied_loads(method, false, false);
    console_running();
    MOD_DATA::UNKNOWNS.fill(0.0);
    note_imposed_values(w);
    w.imposed_factor = 0.0;
    w.FINT.fill(0.0);
    tangent_update(w);
}

NewtonStep NEWTON_EQUILIBRIUM_ITERATION(Work& w, const Array1<double>& load, double imposed_factor,
                                        std::string_view what) {
    using namespace MOD_NONLINEAR;
    const int32_t n = MOD_DATA::N_DOF;
    auto& u = MOD_DATA::UNKNOWNS;
    NewtonStep step;
    step.r_u = step.r_f = TOLL + 1.0;
    double measure = TOLL + 1.0;
    residual(w, load);
    w.DS0.fill(0.0);
    tangent_new_step(w);
    Array1<double> rhs("RHS");
    rhs.allocate(n);
    StallWatch stall;
    while (measure > TOLL && step.count < ITMAX) {
        ++step.count;
        // The first correction also carries the constrained unknowns to their
        // imposed values of this state; the free ones answer through the tangent.
        const double move = step.count == 1 && w.imposed ? imposed_factor - w.imposed_factor : 0.0;
        for (int32_t i = 1; i <= n; ++i) rhs(i) = -w.RES(i) - move * w.KT_IMP(i);
        zero_constrained(rhs);
        tangent_solve(w, rhs.data(), w.DS.data(), 1, "LIN_SOL_REAL_PARDISO_NL1");
        if (move != 0.0)
            for (int32_t i = 1; i <= n; ++i)
                if (constrained(i)) w.DS(i) += move * MOD_DATA::UNKNOWNS_IMP(i);
        if (step.count == 1) {
            w.imposed_factor = imposed_factor;
            w.DS0.storage() = w.DS.storage();
        }
        for (int32_t i = 1; i <= n; ++i) u(i) += w.DS(i);
        const double first = norm(w.DS0), latest = norm(w.DS);
        step.r_u = latest == 0.0 ? 0.0 : latest / first;

        internal_force(w);
        residual(w, load);
        tangent_update(w);

        // The residual against the larger of the load and the internal force
        // (the reactions of imposed values count), 0 for an unloaded state at rest.
        const double ref = std::max(norm(load), norm(w.FINT));
        const double res = free_norm(w.RES);
        step.r_f = res == 0.0 ? 0.0 : res / ref;
        measure = std::max(step.r_u, step.r_f);
        if (!std::isfinite(measure))
            stop_with_message(" ERROR IN " + std::string(what) + ": THE NEWTON ITERATION DIVERGES (ITERATION " +
                              std::to_string(step.count) + ": DISPLACEMENT RATIO " + fmt::ES(step.r_u, 12, 4) +
                              ", RESIDUAL RATIO " + fmt::ES(step.r_f, 12, 4) +
                              "); TRY MORE LOAD STEPS (NLSTEP OF NL_INFO.dat)");
        if (measure > TOLL && stall.stalled(measure)) stop_stalled(what, step.count, stall.best());
    }
    step.converged = measure <= TOLL;
    return step;
}

// ---------------------------------------------------------------------------
// Path arrays, console and files
// ---------------------------------------------------------------------------

void allocate_path(bool modes) {
    using namespace MOD_NONLINEAR;
    const int32_t n = MOD_DATA::N_DOF > 0 ? MOD_DATA::N_DOF : 0;
    const int32_t states = NLSTEP + 1 > 0 ? NLSTEP + 1 : 0;
    const int32_t m = modes && MOD_MANAGEMENT::N_MODES > 0 ? MOD_MANAGEMENT::N_MODES : 0;
    // The arrays of the path are checked together before the first is allocated.
    check_arrays_fit({{"WNL_UNKNOWNS", {n, states}},
                      {"LAMVEC", {states}},
                      {"LAM", {states}},
                      {"WNL_EIGENVECTORS", {n, m, states}},
                      {"WNL_FREQ", {m, states}}});
    WNL_UNKNOWNS.allocate(n, states);
    LAMVEC.allocate(states);
    LAM.allocate(states);
    if (!modes) return;
    WNL_EIGENVECTORS.allocate(n, m, states);
    WNL_FREQ.allocate(m, states);
}

void store_state(int32_t k) {
    for (int32_t i = 1; i <= MOD_DATA::N_DOF; ++i) MOD_NONLINEAR::WNL_UNKNOWNS(i, k) = MOD_DATA::UNKNOWNS(i);
}

void console_running() {
    console::line(fmt::list({"  "}));
    console::line(fmt::list({"   Running NONLINEAR analysis"}));
}

void console_load_step(int32_t n) {
    console::line(fmt::list({"  "}));
    console::line(fmt::list({"       Load step", n}));
}

void console_step_result(const LoopProgress& steps, int32_t n, std::string_view state, int32_t iterations,
                         double measure) {
    steps.line(n, std::string(state) + "  ITERATIONS" + fmt::I(iterations, 4) + "  CONVERGENCE" +
                      fmt::ES(measure, 12, 4));
}

void open_equilibrium_file() {
    const std::string path = std::string("STATIC") + MOD_MANAGEMENT::SEP + "Equilibrium.dat";
    MOD_MANAGEMENT::IOS = units::open_write(kUnitEquilibrium, path, units::Status::Replace);
    CHECK("procedure_108", "PROCEDURE_108", "OPEN", path);
    std::string header;
    for (const char* t : {"P", "Disp.", "Disp. conv.", "Load conv.", "Iter."}) fmt::put_A(header, t, 17);
    units::write_line(kUnitEquilibrium, header);
}

void equilibrium_row(double load, double displacement, double r_u, double r_f, int32_t count, int w, int d) {
    std::string row;
    for (double v : {load, displacement, r_u, r_f}) fmt::put_E(row, v, w, d);
    fmt::put_I(row, count, w);
    units::write_line(kUnitEquilibrium, row);
}

void close_equilibrium_file() { units::close(kUnitEquilibrium); }

void warn_unapplied_loads(std::string_view method, bool points, bool defects) {
    const std::string tail = " OF BC.dat ARE NOT APPLIED BY THE " + std::string(method) + " OF ANALYSIS 108";
    if (!points) {
        const std::string r = rows_of({11, 12});
        if (!r.empty()) WARNING("WARNING: THE POINT FORCES AND MOMENTS (F-POINT, M-POINT, " + r + ")" + tail);
    }
    if (!defects) {
        const std::string r = rows_of({41});
        if (!r.empty()) WARNING("WARNING: THE DEFECT LOADS (D-EFECT, " + r + ")" + tail);
    }
    const std::string r = rows_of({46, 47, 48});
    if (!r.empty()) WARNING("WARNING: THE TEMPERATURE LOADS (T-COST, T-DISK, T-LINR, " + r + ")" + tail);
}

void warn_not_converged(std::string_view what, int32_t count, double measure) {
    WARNING("WARNING: " + std::string(what) + " HAS NOT CONVERGED IN " + std::to_string(count) +
            " ITERATIONS (ITMAX OF NL_INFO.dat): ITS CONVERGENCE MEASURE " + fmt::ES(measure, 12, 4) +
            " IS ABOVE TOLL " + fmt::ES(MOD_NONLINEAR::TOLL, 12, 4));
}

bool StallWatch::stalled(double measure) {
    if (!any_ || measure < best_) {
        best_ = measure;
        any_ = true;
        since_best_ = 0;
        return false;
    }
    ++since_best_;
    return best_ <= kStallLevel && since_best_ >= kStallWindow;
}

void stop_stalled(std::string_view what, int32_t count, double best) {
    auto number = [](double v) {
        std::string t = fmt::ES(v, 12, 4);
        return t.erase(0, t.find_first_not_of(' '));
    };
    stop_with_message(" ERROR IN " + std::string(what) + ": THE CONVERGENCE MEASURE STAGNATES AT ROUND-OFF (ITS BEST " +
                      number(best) + " HAS NOT IMPROVED IN THE " + std::to_string(StallWatch::kStallWindow) +
                      " ITERATIONS UP TO ITERATION " + std::to_string(count) + ") ABOVE TOLL = " +
                      number(MOD_NONLINEAR::TOLL) +
                      " OF NL_INFO.dat: DOUBLE PRECISION DOES NOT RESOLVE THIS EQUILIBRIUM MORE FINELY; SET TOLL "
                      "ABOVE " +
                      number(best));
}

} // namespace zuno::nlpath
