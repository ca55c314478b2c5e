#pragma once
// The solvers' side of the platform sparse direct solver: one matrix held
// under the calling contract (handle, parameter array, phases 11 / 22 / 33 /
// -1), the checks of a compressed-row matrix handed over in pieces, and the
// failure stop every solver uses.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace zuno::solver {

/// One matrix handed to the platform sparse direct solver. The parameter
/// array is filled as the program's contract sets it (nested-dissection
/// ordering, no iterative solve, solution into x with b unchanged, pivot
/// perturbation 1e-13, scaling and matching on, indices from 1) with
/// `refinement` steps of iterative refinement. Analysis (phase 11) and
/// factorisation (phase 22) are separate, so one analysis serves several
/// factorisations of the same pattern and one factorisation any number of
/// solves (phase 33). The destructor releases the solver's memory (phase -1).
class DirectSolve {
public:
    /// mtype 11 (real unsymmetric) or 13 (complex unsymmetric).
    DirectSolve(int mtype, int refinement);
    ~DirectSolve();
    DirectSolve(const DirectSolve&) = delete;
    DirectSolve& operator=(const DirectSolve&) = delete;

    /// Phase 11 on the pattern (n, ia, ja); returns the solver's error code.
    int analyse(int32_t n, const int32_t* ia, const int32_t* ja, const void* a);
    /// Phase 22 with the values a (doubles, or complex pairs for mtype 13) on
    /// the analysed pattern, which ia and ja must repeat.
    int factor(const int32_t* ia, const int32_t* ja, const void* a);
    /// Phase 33: nrhs right-hand sides b (one after another) into x.
    int solve(const void* b, void* x, int32_t nrhs = 1);
    /// Phase -1 (idempotent): the handle is free for a new matrix.
    void release();

    bool analysed() const { return analysed_; }
    bool factored() const { return factored_; }
    int32_t n() const { return n_; }

private:
    void* pt_[64];
    int iparm_[64];
    int mtype_;
    int refinement_;
    int32_t n_ = 0;
    bool analysed_ = false;
    bool factored_ = false;
    bool live_ = false;
};

/// Solver matrix type of a matrix-mode text: "NS" gives 11; "SP" and "SI"
/// (symmetric modes) are also solved as 11, reading both stored triangles,
/// since every matrix of the program stores them. Any other text stops the
/// run naming `routine`.
int real_matrix_type(std::string_view routine, std::string_view M_TYPE);

/// Checks that (N, NZ, ROW_P, COL, VAL) describe a 1-based compressed-row
/// matrix of order N that the arrays really hold: N >= 1, at least N + 1 row
/// starts, ROW_P(1) = 1, starts not decreasing, the last start minus 1 equal
/// to NZ and within the column and value arrays. Stops the run naming
/// `routine` and `matrix` otherwise (the column numbers themselves are checked
/// by the solver's analysis).
void check_crs(std::string_view routine, std::string_view matrix, int32_t N, int32_t NZ,
               std::span<const int32_t> ROW_P, std::span<const int32_t> COL, std::size_t n_val);

/// Stops the run unless `have` >= `need` entries: `what` names the array.
void check_length(std::string_view routine, std::string_view what, std::size_t have, std::size_t need);

/// Name of a solver phase: "ANALYSIS", "FACTORISATION", "SOLUTION".
std::string phase_name(int phase);

/// The solver's error line, "The following ERROR was detected: " and the
/// code in free format, written on the console (continuing an open label).
void write_error_line(int code);

/// Writes `text` to the console (on a line of its own) and stops the run with
/// a failure status; the stop's diagnosis goes to the error file as well.
[[noreturn]] void solver_stop(const std::string& text);

/// " ERROR IN <routine>: THE SPARSE SOLVER FAILED IN THE <phase> OF <matrix>
/// (ERROR <code>: <meaning>)" followed by `context` when not empty.
std::string sparse_failure_text(std::string_view routine, int phase, int code, std::string_view matrix,
                                std::string_view context = {});

} // namespace zuno::solver
