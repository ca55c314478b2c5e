#pragma once
// The solution methods of the geometrically nonlinear analysis (108) and what
// they share: the work vectors, the rebuilds of the tangent and secant
// stiffness about the current displacement, the internal force, the Newton
// iteration of one load step, the equilibrium file and the warnings about
// the loads of BC.dat a method does not apply.
//
// Every method follows its equilibrium path with the displacement held in
// UNKNOWNS. Constrained unknowns (BC.dat) carry their imposed values times
// the path's factor of them: the load factor in the Newton and arc-length
// methods, 1 in the secant and rotating-blade methods. The out-of-balance
// force and every correction live on the free unknowns; the reactions at
// the constrained ones are no out-of-balance force. The internal force is
// K_SEC(u) u + K_BEA u: the secant stiffness gives the force of the full
// Green-Lagrange strain, the springs of BC.dat their linear force.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "solver/sparse_direct.hpp"
#include "support/array.hpp"
#include "support/progress.hpp"

namespace zuno {

// ---------------------------------------------------------------------------
// The methods, entered from PROCEDURE_108 with NL_INFO.dat read and checked
// ---------------------------------------------------------------------------

namespace nlpath {
struct Work;
}

/// Stops the run at input (CHECK, naming NL_INFO.dat and the setting) when
/// a setting is one the chosen method cannot compute with: an unknown
/// SOLVTEC, a negative NLSTEP (none for the arc length), no iteration per
/// step (two for the arc length), a zero DL0 or an arc_opt above ITMAX (arc
/// length), DOF_u or DOF_f outside the unknowns (Newton, arc length), no mode
/// asked for (secant, rotating blade). TOLL and arc_opt alone are checked by
/// the reader.
void CHECK_NL_INFO();

/// Secant method (SOLVTEC 1): equilibria under the load of BC.dat turned
/// from the x-y components (0 degrees) to the z components (90 degrees) by
/// fixed-point iteration on the secant stiffness, with the free vibration
/// about each equilibrium (frequencies to fort.888 / fort.889).
void NL_SECANT_METHOD(nlpath::Work& w);
/// Newton load stepping (SOLVTEC 3): the weight of the structure (9.81
/// along z) applied in NLSTEP equal load increments, Newton iterations on
/// the tangent stiffness in every step.
void NL_NEWTON_METHOD(nlpath::Work& w);
/// Arc-length method (SOLVTEC 4): the path of the load of BC.dat through
/// limit points, the load factor an unknown fixed by a cylindrical
/// constraint on the displacement increment of every step.
void NL_ARC_LENGTH_METHOD(nlpath::Work& w);
/// Rotating blade (SOLVTEC 5): the equilibrium under the centrifugal load of
/// a spin about z at NLSTEP speeds, with the quadratic eigenproblem of the
/// spinning blade (Coriolis and spin softening) about each state.
void NL_BLADE_METHOD(nlpath::Work& w);

namespace nlpath {

/// Unit of the equilibrium file STATIC/Equilibrium.dat.
inline constexpr int kUnitEquilibrium = 111;
/// Side files of the secant and blade methods ("fort.888", "fort.889").
inline constexpr int kUnitAngles = 888;
inline constexpr int kUnitFrequencies = 889;
/// The gravity acceleration of the Newton method: the single-precision
/// constant 9.81 widened to double precision.
inline constexpr double kGravity = static_cast<double>(9.81f);

/// How a path's tangent systems were solved.
struct TangentCounts {
    int32_t factorisations = 0;    ///< factorisations (Cholesky and LU)
    int32_t lu_factorisations = 0; ///< of which by LU
    int32_t patterns = 0;          ///< patterns K_TAN has had (each one ordered anew)
};

/// The tangent stiffness K_TAN of a path and its factorisations, kept for
/// the whole path: the pattern (every block of the element pairs, with the
/// springs) is fixed at the first update, so K_TAN keeps its storage, the
/// springs K_BEA are built once, and the solver orders the pattern once.
/// A tangent symmetric bit for bit (the usual case) is factorised by
/// Cholesky; one that is not, or not positive definite (beyond a limit or
/// bifurcation point), by LU until the next load step.
struct Tangent {
    bool ready = false;             ///< pattern, springs and maps built
    std::vector<int32_t> mirror;    ///< per K_TAN position, that of its transposed entry
    std::vector<int32_t> springs;   ///< per K_BEA position, that of the entry in K_TAN
    std::unique_ptr<solver::DirectSolve> cholesky, lu;
    bool lu_in_step = false;        ///< the step's tangent has not been positive definite
    TangentCounts counts;
};

/// The work vectors of the nonlinear analysis: created with N_DOF entries
/// (zero) on entry of PROCEDURE_108, released when it returns. A method uses
/// those it needs.
struct Work {
    explicit Work(int32_t n);
    /// Keeps the tangent's counts for last_tangent_counts().
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    Array1<double> RES{"RES"};               ///< out-of-balance force on the free unknowns: internal minus external
    Array1<double> DS{"DS"};                 ///< latest correction of the displacement
    Array1<double> DS0{"DS0"};               ///< first correction of a Newton step; increment of an arc-length step
    Array1<double> FINT{"FINT"};             ///< internal force K_SEC u + K_BEA u at the current displacement
    Array1<double> LOAD{"LOAD"};             ///< external load of the current state
    Array1<double> FORCES_1{"FORCES_1"};     ///< load pattern of the method (BC.dat loads, weight or spin load)
    Array1<double> FORCES_REF{"FORCES_REF"}; ///< reference load of the arc length; right-hand side of a solve
    Array1<double> FORCES_INC{"FORCES_INC"}; ///< load applied in the current arc-length step
    Array1<double> S1{"S1"};                 ///< tangent solution for the load pattern
    Array1<double> DS2{"DS2"};               ///< tangent solution for the out-of-balance force
    Array1<double> FORCES_DUM{"FORCES_DUM"}; ///< two right-hand sides, N_DOF x 2 column by column
    Array1<double> UNKN_DUM{"UNKN_DUM"};     ///< their two solutions
    Array1<double> PREV{"PREV"};             ///< previous iterate of the secant method
    Array1<double> KT_IMP{"KT_IMP"};         ///< tangent stiffness (no penalty, no springs) times the imposed values
    Array1<double> DU_PREV{"DU_PREV"};       ///< increment of the last accepted arc-length step
    bool imposed = false;                    ///< some constrained unknown has a non-zero imposed value
    double imposed_factor = 0.0;             ///< factor of the imposed values UNKNOWNS holds
    Tangent tangent;                         ///< K_TAN's pattern and factorisations
};

/// Outcome of the Newton iterations of one load step.
struct NewtonStep {
    int32_t count = 0;      ///< iterations run
    double r_u = 0.0;       ///< displacement ratio of the last iteration
    double r_f = 0.0;       ///< residual ratio of the last iteration
    bool converged = false; ///< the larger ratio fell to TOLL
};

// ---------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------

/// Euclidean norm over all unknowns.
double norm(const Array1<double>& v);
/// Euclidean norm over the free unknowns.
double free_norm(const Array1<double>& v);
/// Dot product over all unknowns.
double dot(const Array1<double>& a, const Array1<double>& b);
/// v := 0 on the constrained unknowns.
void zero_constrained(Array1<double>& v);
/// Reads the constraints and imposed values of the last BC pass: sets
/// w.imposed when a constrained unknown has a non-zero imposed value.
void note_imposed_values(Work& w);

// ---------------------------------------------------------------------------
// Matrices about the current displacement
// ---------------------------------------------------------------------------

/// K_TAN := tangent stiffness about UNKNOWNS with the constraint penalty,
/// plus K_BEA (the springs of BC.dat, built at the first update); w.KT_IMP :=
/// the tangent without penalty times the imposed values (when there are any).
/// The first update fixes the pattern of K_TAN for the path.
void tangent_update(Work& w);
/// K_SEC := secant stiffness about UNKNOWNS (no penalty, no springs).
void secant_update();
/// w.FINT := K_SEC(u) u + K_BEA u for u = UNKNOWNS, without forming K_SEC.
void internal_force(Work& w);
/// w.RES := w.FINT - load on the free unknowns, 0 on the constrained ones.
void residual(Work& w, const Array1<double>& load);
/// x := K_TAN^-1 b for nrhs right-hand sides one after another (N_DOF
/// entries each): one numeric factorisation of K_TAN on the path's ordering.
/// `routine` names the solve in a failure stop.
void tangent_solve(Work& w, const double* b, double* x, int32_t nrhs, std::string_view routine);
/// A new load step: its tangent is tried by Cholesky again.
void tangent_new_step(Work& w);
/// The counts of the tangent of the last path whose work vectors were released.
TangentCounts last_tangent_counts();

/// Start of a Newton path after the constraint pass: warns about the loads
/// of BC.dat that `method` does not apply, prints the running line, and
/// builds K_TAN about the unloaded state (UNKNOWNS := 0).
void start_newton_path(Work& w, std::string_view method);

/// Newton iterations of one load step towards K_SEC(u) u + K_BEA u = `load`
/// on the free unknowns, the constrained unknowns moved to `imposed_factor`
/// times their imposed values by the first correction. On entry K_TAN, K_BEA
/// and w.FINT belong to UNKNOWNS; on return they belong to the final
/// iterate, w.RES is its out-of-balance force. The iteration runs while the
/// larger of the displacement ratio (|DS| / first |DS|) and the residual
/// ratio (|RES| on the free unknowns over the larger of |load| and |FINT|)
/// exceeds TOLL and fewer than ITMAX iterations have run; a ratio that is
/// not finite stops the run naming `what`.
NewtonStep NEWTON_EQUILIBRIUM_ITERATION(Work& w, const Array1<double>& load, double imposed_factor,
                                        std::string_view what);

// ---------------------------------------------------------------------------
// Path arrays, console and files
// ---------------------------------------------------------------------------

/// WNL_UNKNOWNS (N_DOF x (NLSTEP + 1)), LAMVEC and LAM (NLSTEP + 1), zero;
/// with `modes` also WNL_EIGENVECTORS and WNL_FREQ.
void allocate_path(bool modes);
/// Column k of WNL_UNKNOWNS := UNKNOWNS.
void store_state(int32_t k);

/// The console lines "  " and "   Running NONLINEAR analysis".
void console_running();
/// The console lines "  " and "       Load step" with n.
void console_load_step(int32_t n);
/// The console line that ends load step `n` of `steps`: `state` (the load
/// factor, angle or spin speed with its value), the iterations the step took,
/// its last convergence measure (the larger of the displacement and residual
/// ratios) and the seconds since `steps` began.
void console_step_result(const LoopProgress& steps, int32_t n, std::string_view state, int32_t iterations,
                         double measure);

/// Opens STATIC/Equilibrium.dat on its unit and writes its header line.
void open_equilibrium_file();
/// One row of the equilibrium file: load, displacement, the two ratios in
/// Ew.d fields and the iteration count in an Iw field.
void equilibrium_row(double load, double displacement, double r_u, double r_f, int32_t count, int w, int d);
/// Closes the equilibrium file.
void close_equilibrium_file();

/// Warns, naming the rows of BC.dat, about the loads that `method` does
/// not apply: point forces and moments (when `points` is false), defect
/// loads (when `defects` is false) and temperature loads (always).
void warn_unapplied_loads(std::string_view method, bool points, bool defects);
/// Warns that `what` stopped at the iteration limit without reaching TOLL.
void warn_not_converged(std::string_view what, int32_t count, double measure);

/// Watches the convergence measure of one step for a floor set by round-off:
/// once the measure has come within the reach of converging iterations
/// (kStallLevel) and kStallWindow further iterations bring no value below
/// the best so far, the iterates only shuffle round-off and no number of
/// iterations or shorter arc will take the measure down to TOLL.
class StallWatch {
public:
    static constexpr double kStallLevel = 1.0e-3;
    static constexpr int kStallWindow = 5;
    /// Records the measure of the latest iteration; true when the step has stalled.
    bool stalled(double measure);
    /// The smallest measure recorded.
    double best() const { return best_; }

private:
    double best_ = 0.0;
    bool any_ = false;
    int since_best_ = 0;
};

/// Stops the run: `what` stalled at the round-off floor `best` above TOLL in
/// iteration `count`, naming TOLL of NL_INFO.dat.
[[noreturn]] void stop_stalled(std::string_view what, int32_t count, double best);

} // namespace nlpath

/// The DOF code of every global unknown, entries 1 to N_DOF (1, 2, 3 the
/// displacements along x, y, z; 0 an unknown no element block reaches),
/// from the section-node layouts of the element blocks.
std::vector<int8_t> DISPLACEMENT_DIRECTIONS();

} // namespace zuno
