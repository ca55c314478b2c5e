// The calling sequence of the sparse direct solves over the factorisations of
// this layer: the phases, the parameter array, the handle's state and the
// queries on it.
#include "platform/sparse_calling_sequence.hpp"

#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <new>
#include <string>

#include "platform/factor_threads.hpp"
#include "platform/solver_handle.hpp"
#include "support/memory.hpp"

namespace zuno::platform {

namespace {

// Decides how the untyped arrays are read: for these types `a`, `b` and `x` hold
// std::complex<double> in the factorisation and the solve, and the diagonals go out as pairs of
// doubles.
bool is_complex_type(int mtype) {
    return mtype == sparse_mtype::complex_unsymmetric || mtype == sparse_mtype::complex_struct_sym;
}
// A type outside this list is refused with `inconsistent` in every phase but -1, which frees the
// handle before the type is looked at.
bool is_offered_type(int mtype) {
    return mtype == sparse_mtype::real_unsymmetric || mtype == sparse_mtype::complex_unsymmetric ||
           mtype == sparse_mtype::real_spd || mtype == sparse_mtype::real_struct_sym ||
           mtype == sparse_mtype::complex_struct_sym;
}

// The defaults here are what a call gets when `iparm[0]` is 0; otherwise read_params overwrites
// them.
struct Params {
    bool keep_pivots = false;
    // Number of the first row and column in `ia` and `ja`: 1 unless `iparm[34]` is 1, which means
    // they count from 0.
    int base = 1;
    int refinement = 2;
    int when_needed = 0; // refinement when needed: tolerance 10^-when_needed (0: off)
    // Reaches the LU solves only: a real symmetric matrix equals its transpose, so the Cholesky
    // solves take no such choice.
    SparseOp op = SparseOp::normal;
    // The solution replaces the right-hand side in `b`, and `x` may then be null.
    bool into_b = false;
    SparseOrdering ordering = SparseOrdering::automatic;
};

// Reads the parameter array; false when it asks for something not offered.
bool read_params(const int* iparm, Params& p) {
    // No other entry is read as a setting in this case, yet the phases still write their results
    // into `iparm`.
    if (iparm[0] == 0) return true; // defaults
    // An unknown ordering falls back to automatic, whereas an unknown value in the entries tested
    // with `return false` below refuses the whole call. Only the LU analysis is given this choice.
    switch (iparm[1]) {
    case 0: p.ordering = SparseOrdering::amd; break;
    case 3: p.ordering = SparseOrdering::metis; break;
    default: p.ordering = SparseOrdering::automatic; break;
    }
    if (iparm[4] != 0) return false; // user permutation
    if (iparm[5] != 0 && iparm[5] != 1) return false;
    p.into_b = iparm[5] == 1;
    // The sign is dropped: -3 and 3 both ask for three steps.
    p.refinement = iparm[7] < 0 ? -iparm[7] : iparm[7];
    // The value is an exponent, so 8 stands for a tolerance of 1e-8 and 0 turns refinement when
    // needed off.
    if (iparm[8] < 0 || iparm[8] > 30) return false;
    p.when_needed = iparm[8];
    switch (iparm[11]) {
    case 0: p.op = SparseOp::normal; break;
    case 1: p.op = SparseOp::conj_transpose; break;
    case 2: p.op = SparseOp::transpose; break;
    default: return false;
    }
    if (iparm[34] != 0 && iparm[34] != 1) return false;
    p.base = iparm[34] == 1 ? 0 : 1;
    p.keep_pivots = iparm[55] == 1;
    return true;
}

// Truncates to a whole number within 0 to INT_MAX, because converting a double beyond the range of
// int is undefined. The negated test also sends NaN to 0. 1536 bytes / 1024 = 1.5 comes out as 1.
int clamp_int(double v) {
    if (!(v > 0)) return 0;
    return v >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(v);
}

// Both overloads of sparse_solver_phase end here. `*error` starts as `inconsistent`, so an early
// return reports that unless it sets another code. Analysis, factorisation and solve then run in
// this order, each only while `code` is still ok. The state made by the first analysis (or by
// handle_multipliers) belongs to the handle until phase -1 or release_handle_beside deletes it.
template <class T>
void calling_sequence(T* pt, const int* maxfct, const int* mnum, const int* mtype, const int* phase, const int* n,
                      const void* a, const int* ia, const int* ja, const int* nrhs, int* iparm, const int* msglvl,
                      void* b, void* x, int* error) {
    if (error == nullptr) return;
    *error = sparse_error::inconsistent;
    if (pt == nullptr || phase == nullptr) return;
    // The thread count of the dense kernels holds for the LU factorisation
    // and the eigen iteration around it as much as for the Cholesky one.
    sparse_solver_threads();
    HandleSlots<T> handle{pt};
    SolverState* state = nullptr;
    // A first entry of zero means no state yet, so a caller must clear the handle before its first
    // use. Any other value is trusted as an address only when the mark in entry 1 agrees.
    if (handle.state_bits() != 0) {
        if (handle.cookie() != kHandleCookie) return; // not a handle of this layer
        state = reinterpret_cast<SolverState*>(handle.state_bits());
    }
    const int ph = *phase;
    // Comes before the checks of the other arguments, so freeing needs only the handle, the phase
    // and `error`. Clearing both entries makes a repeated -1 harmless: it finds no state and
    // deletes null.
    if (ph == -1) {
        delete state;
        handle.store(nullptr);
        *error = sparse_error::ok;
        return;
    }
    if (maxfct == nullptr || mnum == nullptr || mtype == nullptr || n == nullptr || iparm == nullptr) return;
    if (*maxfct != 1 || *mnum != 1 || !is_offered_type(*mtype)) return;
    // Drops the factors of all three factorisations, whichever is in use, but keeps the state and
    // the handle. Without a state there is nothing to drop and the call succeeds.
    if (ph == 0) {
        if (state != nullptr) {
            state->lu.release_factors();
            state->chol.release_factors();
            state->ooc.release_factors();
        }
        *error = sparse_error::ok;
        return;
    }
    // The first digit is the step a call starts at and the second the step it ends at: 13 runs all
    // three, 23 factorises and solves, 33 only solves.
    const bool do_analysis = ph == 11 || ph == 12 || ph == 13;
    const bool do_factor = ph == 12 || ph == 13 || ph == 22 || ph == 23;
    const bool do_solve = ph == 13 || ph == 23 || ph == 33;
    if (!do_analysis && !do_factor && !do_solve) return; // 331-333 and others are not offered
    Params p;
    // Read before any state is made or changed, so a refused setting leaves the handle as it was.
    if (!read_params(iparm, p)) return;
    const bool complex_values = is_complex_type(*mtype);
    const bool spd = *mtype == sparse_mtype::real_spd;
    const bool verbose = msglvl != nullptr && *msglvl != 0;
    int code = sparse_error::ok;

    if (do_analysis) {
        // An existing state is reused rather than replaced, which keeps the multipliers that
        // handle_multipliers may have put there before the analysis.
        if (state == nullptr) {
            state = new (std::nothrow) SolverState;
            if (state == nullptr) {
                *error = sparse_error::no_memory;
                return;
            }
            // Stored before the analysis runs: if that fails, the caller can still free the state
            // through the handle.
            handle.store(state);
        }
        // The later phases compare their type with this one and refuse a different one.
        state->mtype = *mtype;
        // Clears what an earlier analysis placed in files. The flag has to be false from here on,
        // since on_face would otherwise pick `ooc` if the in-core analysis below fails.
        state->ooc.release();
        state->out_of_core = false;
        if (spd) {
            state->lu.release();
            // Its prediction of the factorisation's memory counts the copy
            // of the values only where the solves refine.
            state->chol.set_refinement_steps(p.when_needed > 0 ? 0 : p.refinement);
            const Multipliers* tied = state->multipliers.held() ? &state->multipliers : nullptr;
            code = state->chol.analyse(*n, ia, ja, p.base, tied);
            // A factor that memory cannot take goes to files.
            if (code == sparse_error::ok) {
                // Works from the finished analysis in `chol`, so it must follow it. The last
                // argument is -1 when no multipliers are held.
                code = place_factorisation(state->chol, state->ooc, state->path, *n, ia, ja, p.base,
                                           tied != nullptr ? tied->primal : -1);
                state->out_of_core = code == sparse_error::ok && state->path.out_of_core;
            }
        } else {
            // Without this, handle_factor_path would go on reporting the placement of an earlier
            // type-2 analysis.
            state->path = FactorPath{};
            state->chol.release();
            state->lu.set_ordering(p.ordering);
            // The LU analysis is also given the values `a`; the Cholesky analysis above works on
            // the pattern alone.
            code = state->lu.analyse(*n, ia, ja, complex_values, p.base, a);
        }
        const long long nnz = state->on_face(spd, [](const auto& f) { return f.nnz(); });
        if (code == sparse_error::ok) {
            // Both sizes are in units of 1024 bytes. The second counts 4 bytes for each column
            // index and each row pointer: n = 1000 with 5000 non-zeros gives 20000 + 4004 = 24004
            // bytes, reported as 23.
            iparm[14] = clamp_int(state->on_face(spd, [](const auto& f) { return f.peak_memory_bytes(); }) / 1024.0);
            iparm[15] = clamp_int(static_cast<double>(nnz * 4 + (*n + 1) * 4) / 1024.0);
        }
        if (verbose) std::printf("sparse solver: analysis, n = %d, non-zeros = %lld, error = %d\n", *n, nnz, code);
    }
    if (code == sparse_error::ok && do_factor) {
        const bool ooc = spd && state != nullptr && state->out_of_core;
        // Phases 22 and 23 may arrive with no state at all, so each of these values has a fallback
        // for null; `analysed` is then false and the first test below refuses the call before it
        // touches `state`.
        const bool analysed = state != nullptr && state->on_face(spd, [](const auto& f) { return f.analysed(); });
        const int order = state == nullptr ? 0 : state->on_face(spd, [](const auto& f) { return f.n(); });
        const bool same = state != nullptr && state->on_face(spd, [&](const auto& f) {
                              return f.same_pattern(*n, ia, ja, p.base);
                          });
        if (!analysed || state->mtype != *mtype || order != *n) {
            // Factorising needs an analysis of the same type and order on this handle.
            code = sparse_error::inconsistent;
        } else if (!do_analysis && ia != nullptr && ja != nullptr && !same) {
            // The pattern counts only when the factorisation comes in a call of its own; after an
            // analysis in the same call it is the one just analysed.
            code = sparse_error::inconsistent;
        } else if (a == nullptr) {
            code = sparse_error::inconsistent;
        } else if (ooc) {
            code = state->ooc.factor(static_cast<const double*>(a));
        } else if (spd) {
            // Refinement when needed leaves the Cholesky solves without: the
            // factorisation then keeps no copy of the values for them.
            state->chol.set_refinement_steps(p.when_needed > 0 ? 0 : p.refinement);
            code = state->chol.factor(static_cast<const double*>(a));
        } else if (complex_values) {
            code = state->lu.factor(static_cast<const std::complex<double>*>(a));
        } else {
            code = state->lu.factor(static_cast<const double*>(a));
        }
        if (code == sparse_error::factor_files)
            note_factor_file_failure(state->path.folder, state->ooc.predicted_file_bytes());
        // Taken from the call that factorises, whether or not it succeeds: diagonals_of answers
        // only if `iparm[55]` was 1 in that call, and a later solve does not change it.
        if (state != nullptr) state->keep_pivots = p.keep_pivots;
        const long long lnz =
            state == nullptr ? 0 : state->on_face(spd, [](const auto& f) { return f.factor_nonzeros(); });
        if (code == sparse_error::ok) {
            iparm[13] = 0;
            iparm[16] = clamp_int(state->on_face(spd, [](const auto& f) { return f.peak_memory_bytes(); }) / 1024.0);
            // These two counts are filled in only when negative on entry. The result is never
            // negative, so a caller must set the entry below zero again to get the next count. The
            // operations are in millions: 2.5e9 gives 2500.
            if (iparm[17] < 0) iparm[17] = clamp_int(static_cast<double>(lnz));
            if (iparm[18] < 0)
                iparm[18] = clamp_int(state->on_face(spd, [](const auto& f) { return f.factor_flops(); }) / 1e6);
            iparm[19] = 0;
        }
        if (verbose && state != nullptr)
            std::printf("sparse solver: factorisation, n = %d, factor non-zeros = %lld, error = %d\n", *n, lnz, code);
    }
    if (code == sparse_error::ok && do_solve) {
        const bool ooc = spd && state != nullptr && state->out_of_core;
        const int order = state == nullptr ? 0 : state->on_face(spd, [](const auto& f) { return f.n(); });
        // The order and type must match the analysis here too, since phase 33 may come long after
        // it with other arguments.
        if (state == nullptr || state->mtype != *mtype || order != *n || nrhs == nullptr) {
            code = sparse_error::inconsistent;
        } else if (b == nullptr || (x == nullptr && !p.into_b)) {
            code = sparse_error::inconsistent;
        } else {
            state->lu.set_refinement_steps(p.refinement);
            // An exponent of 10 gives the tolerance 1e-10; 0.0 switches the test off.
            state->lu.set_refinement_when_needed(p.when_needed > 0 ? std::pow(10.0, -p.when_needed) : 0.0);
            // With `into_b` the solve gets the same array as right-hand side and solution, so each
            // factorisation's solve has to allow the two to coincide.
            void* out = p.into_b ? b : x;
            // Refinement when needed leaves the Cholesky factorisations (backward stable) without.
            const int fixed_steps = p.when_needed > 0 ? 0 : p.refinement;
            state->chol.set_refinement_steps(fixed_steps);
            state->ooc.set_refinement_steps(fixed_steps);
            if (ooc) code = state->ooc.solve(static_cast<const double*>(b), static_cast<double*>(out), *nrhs);
            else if (spd) code = state->chol.solve(static_cast<const double*>(b), static_cast<double*>(out), *nrhs);
            else if (complex_values)
                code = state->lu.solve(static_cast<const std::complex<double>*>(b),
                                       static_cast<std::complex<double>*>(out), *nrhs, p.op);
            else code = state->lu.solve(static_cast<const double*>(b), static_cast<double*>(out), *nrhs, p.op);
            // Written after a failed solve as well.
            iparm[6] = state->on_face(spd, [](const auto& f) { return f.refinement_steps_taken(); });
        }
        if (verbose)
            std::printf("sparse solver: solve, n = %d, right-hand sides = %d, error = %d\n", *n,
                        nrhs != nullptr ? *nrhs : 0, code);
    }
    *error = code;
}

// Copies the pivots to `df` and the matrix diagonal to `da`. `*error` stays `inconsistent` until
// the copy is complete, and the output arrays are untouched on every refusal.
template <class T>
void diagonals_of(T* const pt, void* df, void* da, const int* mnum, int* error) {
    if (error == nullptr) return;
    *error = sparse_error::inconsistent;
    if (pt == nullptr || df == nullptr || da == nullptr || mnum == nullptr || *mnum != 1) return;
    const SolverState* state = held_state(pt);
    if (state == nullptr || !state->keep_pivots) return;
    const bool spd = state->mtype == sparse_mtype::real_spd;
    // The spelled-out return type keeps a reference to the factorisation's own vector; a plain
    // lambda would return a copy.
    const std::vector<double>& piv =
        state->on_face(spd, [](const auto& f) -> const std::vector<double>& { return f.pivots(); });
    const std::vector<double>& dia =
        state->on_face(spd, [](const auto& f) -> const std::vector<double>& { return f.diagonal(); });
    // Refuses when no pivots are held, and keeps the loop below within both vectors.
    if (piv.empty() || piv.size() != dia.size()) return;
    const bool complex_values = is_complex_type(state->mtype);
    auto* f = static_cast<double*>(df);
    auto* d = static_cast<double*>(da);
    for (std::size_t j = 0; j < piv.size(); ++j) {
        // Complex types get pairs with a zero imaginary part, so both arrays need two doubles per
        // row: entry j = 3 goes to places 6 and 7.
        if (complex_values) {
            f[2 * j] = piv[j];
            f[2 * j + 1] = 0.0;
            d[2 * j] = dia[j];
            d[2 * j + 1] = 0.0;
        } else {
            f[j] = piv[j];
            d[j] = dia[j];
        }
    }
    *error = sparse_error::ok;
}

} // namespace

// A null handle, an empty one or one of another layer gives a default FactorPath, the same as a
// matrix whose last analysis was for the LU.
FactorPath handle_factor_path(void* const pt[64]) {
    const SolverState* state = held_state(pt);
    return state != nullptr ? state->path : FactorPath{};
}

long long handle_factor_nonzeros(void* const pt[64]) {
    const SolverState* state = held_state(pt);
    if (state == nullptr) return 0;
    return state->on_face(state->mtype == sparse_mtype::real_spd, [](const auto& f) { return f.factor_nonzeros(); });
}

// Only the LU's record is reported; type 2 gets an empty one even when its solves refined.
SolveAccuracy handle_solve_accuracy(void* const pt[64]) {
    const SolverState* state = held_state(pt);
    if (state == nullptr || state->mtype == sparse_mtype::real_spd) return {};
    return state->lu.accuracy();
}

// To be called before the analysis, which is where the multipliers are read; handing them over
// later has no effect until the next analysis. An empty handle gets its state here, with type 0,
// so the factorisation and solve phases still refuse it until it is analysed.
int handle_multipliers(void* pt[64], Multipliers multipliers) {
    HandleSlots<void*> handle{pt};
    if (handle.state_bits() != 0 && handle.cookie() != kHandleCookie) return sparse_error::inconsistent;
    auto* state = reinterpret_cast<SolverState*>(handle.state_bits());
    if (state == nullptr) {
        state = new (std::nothrow) SolverState;
        if (state == nullptr) return sparse_error::no_memory;
        handle.store(state);
    }
    state->multipliers = std::move(multipliers);
    return sparse_error::ok;
}

// Takes effect only after an analysis that kept a type-2 matrix in memory; in any other case it
// does nothing and reports nothing.
void handle_one_factorisation(void* pt[64]) {
    auto* state = const_cast<SolverState*>(held_state(pt));
    if (state == nullptr) return;
    if (state->mtype == sparse_mtype::real_spd && !state->out_of_core && state->chol.analysed())
        state->chol.set_one_factorisation(true);
}

// Frees the handle like phase -1, except that an in-core Cholesky factorisation is first moved out
// to free_beside, so the delete finds only the rest. The handle is cleared last, which makes a
// later phase -1 do nothing.
void release_handle_beside(void* pt[64], bool beside) {
    auto* state = const_cast<SolverState*>(held_state(pt));
    if (state == nullptr) return;
    if (state->mtype == sparse_mtype::real_spd && !state->out_of_core) free_beside(std::move(state->chol), beside);
    delete state;
    HandleSlots<void*>{pt}.store(nullptr);
}

void handle_diagonals(void* const pt[64], void* df, void* da, const int* mnum, int* error) {
    diagonals_of(pt, df, da, mnum, error);
}

// The permutation argument is accepted for the sake of the argument list but not read; asking for
// a user permutation through `iparm[4]` is refused.
void sparse_solver_phase(void* pt[64], const int* maxfct, const int* mnum, const int* mtype, const int* phase,
                         const int* n, const void* a, const int* ia, const int* ja, int* /*perm*/, const int* nrhs,
                         int* iparm, const int* msglvl, void* b, void* x, int* error) {
    calling_sequence(pt, maxfct, mnum, mtype, phase, n, a, ia, ja, nrhs, iparm, msglvl, b, x, error);
}

// The same sequence for a handle of 64-bit integers: HandleSlots converts the state's address and
// the mark to and from the element type.
void sparse_solver_phase(std::int64_t pt[64], const int* maxfct, const int* mnum, const int* mtype, const int* phase,
                         const int* n, const void* a, const int* ia, const int* ja, int* /*perm*/, const int* nrhs,
                         int* iparm, const int* msglvl, void* b, void* x, int* error) {
    calling_sequence(pt, maxfct, mnum, mtype, phase, n, a, ia, ja, nrhs, iparm, msglvl, b, x, error);
}

} // namespace zuno::platform
