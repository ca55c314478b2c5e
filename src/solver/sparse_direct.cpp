// The platform sparse direct solver under the program's calling contract.
#include "solver/sparse_direct.hpp"

#include <initializer_list>

#include "iofile/report_files.hpp"
#include "platform/pardiso.hpp"
#include "support/format.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno::solver {

namespace {
const int kOne = 1;
const int kMsgLvl = 0;

/// Joins text pieces by appending (no operator+ chains on temporaries).
std::string join(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) s.append(p.data(), p.size());
    return s;
}
} // namespace

DirectSolve::DirectSolve(int mtype, int refinement) : mtype_(mtype), refinement_(refinement) {
    for (auto& p : pt_) p = nullptr;
    for (auto& v : iparm_) v = 0;
    iparm_[0] = 1;   // the entries below replace the defaults
    iparm_[1] = 2;   // nested dissection
    iparm_[3] = 0;   // direct factorisation only
    iparm_[4] = 0;   // no user permutation
    iparm_[5] = 0;   // solution into x, b unchanged
    iparm_[7] = refinement_;
    iparm_[9] = 13;  // pivot perturbation 1e-13
    iparm_[10] = 1;  // scaling
    iparm_[12] = 1;  // weighted matching
    iparm_[17] = -1; // report factor non-zeros
    iparm_[18] = -1; // report factorisation operations
    if (mtype_ == 13) iparm_[2] = 1;
}

DirectSolve::~DirectSolve() { release(); }

int DirectSolve::analyse(int32_t n, const int32_t* ia, const int32_t* ja, const void* a) {
    release();
    const int phase = 11;
    int perm = 0;
    int error = 0;
    double dummy = 0.0;
    live_ = true;
    platform::pardiso(pt_, &kOne, &kOne, &mtype_, &phase, &n, a, ia, ja, &perm, &kOne, iparm_, &kMsgLvl, &dummy,
                      &dummy, &error);
    n_ = n;
    analysed_ = error == 0;
    factored_ = false;
    return error;
}

int DirectSolve::factor(const int32_t* ia, const int32_t* ja, const void* a) {
    const int phase = 22;
    int perm = 0;
    int error = 0;
    double dummy = 0.0;
    factored_ = false;
    platform::pardiso(pt_, &kOne, &kOne, &mtype_, &phase, &n_, a, ia, ja, &perm, &kOne, iparm_, &kMsgLvl, &dummy,
                      &dummy, &error);
    factored_ = error == 0;
    return error;
}

int DirectSolve::solve(const void* b, void* x, int32_t nrhs) {
    const int phase = 33;
    int perm = 0;
    int error = 0;
    iparm_[7] = refinement_;
    platform::pardiso(pt_, &kOne, &kOne, &mtype_, &phase, &n_, nullptr, nullptr, nullptr, &perm, &nrhs, iparm_,
                      &kMsgLvl, const_cast<void*>(b), x, &error);
    return error;
}

void DirectSolve::release() {
    if (!live_) return;
    const int phase = -1;
    int perm = 0;
    int error = 0;
    double dummy = 0.0;
    platform::pardiso(pt_, &kOne, &kOne, &mtype_, &phase, &n_, nullptr, nullptr, nullptr, &perm, &kOne, iparm_,
                      &kMsgLvl, &dummy, &dummy, &error);
    live_ = false;
    analysed_ = false;
    factored_ = false;
}

int real_matrix_type(std::string_view routine, std::string_view M_TYPE) {
    const std::string m = fixed(M_TYPE, 2);
    if (m == "SP" || m == "SI" || m == "NS") return 11;
    solver_stop(join({" ERROR IN ", routine, ": UNKNOWN MATRIX MODE \"", M_TYPE, "\" (\"NS\", \"SP\" OR \"SI\" EXPECTED)"}));
}

void check_crs(std::string_view routine, std::string_view matrix, int32_t N, int32_t NZ,
               std::span<const int32_t> ROW_P, std::span<const int32_t> COL, std::size_t n_val) {
    auto fail = [&](const std::string& what) {
        solver_stop(join({" ERROR IN ", routine, ": THE MATRIX ", matrix, " CANNOT BE SOLVED: ", what}));
    };
    if (N < 1) fail("ITS ORDER IS " + std::to_string(N) + " (THE MODEL HAS NO UNKNOWNS)");
    if (ROW_P.size() < static_cast<std::size_t>(N) + 1)
        fail("IT HAS " + std::to_string(ROW_P.size()) + " ROW STARTS FOR ORDER " + std::to_string(N));
    if (ROW_P[0] != 1) fail("ITS FIRST ROW START IS " + std::to_string(ROW_P[0]) + ", NOT 1");
    for (int32_t r = 0; r < N; ++r)
        if (ROW_P[r + 1] < ROW_P[r]) fail("ITS ROW STARTS DECREASE AT ROW " + std::to_string(r + 1));
    const long long last = static_cast<long long>(ROW_P[N]) - 1;
    if (last != NZ)
        fail("ITS ROW STARTS HOLD " + std::to_string(last) + " ENTRIES BUT NZ IS " + std::to_string(NZ));
    if (static_cast<std::size_t>(last) > COL.size() || static_cast<std::size_t>(last) > n_val)
        fail("ITS COLUMN OR VALUE ARRAY IS SHORTER THAN ITS " + std::to_string(last) + " ENTRIES");
}

void check_length(std::string_view routine, std::string_view what, std::size_t have, std::size_t need) {
    if (have >= need) return;
    solver_stop(join({" ERROR IN ", routine, ": ", what, " HOLDS ", std::to_string(have), " ENTRIES, ",
                      std::to_string(need), " NEEDED"}));
}

std::string phase_name(int phase) {
    switch (phase) {
    case 11: return "ANALYSIS";
    case 22: return "FACTORISATION";
    case 33: return "SOLUTION";
    default: return "PHASE " + std::to_string(phase);
    }
}

void write_error_line(int code) { console::line(fmt::list({"The following ERROR was detected: ", code})); }

void solver_stop(const std::string& text) {
    stop_with_message(text); // the main routine writes it to the error file as well
}

std::string sparse_failure_text(std::string_view routine, int phase, int code, std::string_view matrix,
                                std::string_view context) {
    return join({" ERROR IN ", routine, ": THE SPARSE SOLVER FAILED IN THE ", phase_name(phase), " OF ", matrix,
                 " (ERROR ", std::to_string(code), ": ", platform::sparse_error_text(code), ")", context});
}

} // namespace zuno::solver
