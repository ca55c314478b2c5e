#pragma once
// The calling sequence of the program's sparse direct solves: one routine,
// sparse_solver_phase, that runs a phase of the work on a system
//     sparse_solver_phase(pt, maxfct, mnum, mtype, phase, n, a, ia, ja, perm,
//                         nrhs, iparm, msglvl, b, x, error)
// with every argument by address, 32-bit integers, a handle of 64 entries and
// a parameter array of 64 entries. Behind it stand the factorisations of this
// layer: the LU (sparse_lu.hpp) for the general matrix types, the Cholesky in
// core (sparse_cholesky.hpp) or out of core (out_of_core_cholesky.hpp) for a
// symmetric positive-definite matrix, as the memory allows
// (factor_placement.hpp). The handle (solver_handle.hpp) owns its
// factorisation, so one analysis and factorisation (phases 11 and 22) serve
// any number of solves (phase 33) until the release (phase -1).
//
// Storage. The matrix comes in compressed rows: the entries of row r are the
// positions ia(r) .. ia(r+1)-1 of ja (column numbers, ascending and without
// repetition within a row) and a (values), indices counted from 1 unless
// another base is asked for.
//
// Complex values (matrix types 3 and 13). a, b and x hold complex numbers as
// two doubles per value, real part first (the layout of an array of
// std::complex<double>, and of Fortran's complex type).
//
// Error codes: those of sparse_error.hpp.
#include <cstdint>

#include "platform/cholesky_analysis.hpp"
#include "platform/factor_placement.hpp"
#include "platform/sparse_error.hpp"
#include "platform/sparse_lu.hpp"

namespace zuno::platform {

/// Matrix types that the calling sequence offers. Types 1 and 3
/// (structurally symmetric) are treated as 11 and 13: the full matrix is read.
/// Type 2 (real symmetric positive definite) reads the upper triangle only
/// (every row holds its diagonal and the columns above it) and is factorised
/// by Cholesky. The other symmetric types (-2, 6, -4) are not offered and
/// give error -1.
namespace sparse_mtype {
inline constexpr int real_spd = 2;
inline constexpr int real_struct_sym = 1;
inline constexpr int complex_struct_sym = 3;
inline constexpr int real_unsymmetric = 11;
inline constexpr int complex_unsymmetric = 13;
} // namespace sparse_mtype

/// The factorisation path of the handle's last analysis (nothing decided for
/// other matrix types or a handle without one).
FactorPath handle_factor_path(void* const pt[64]);

/// Entries of the factors of the handle's last factorisation, in 64 bits
/// (entry 18 of the parameter array holds at most 2147483647); 0 for a
/// handle without one.
long long handle_factor_nonzeros(void* const pt[64]);

/// Runs `phase` of the sparse direct solve of the matrix (a, ia, ja) of type
/// `mtype` and order n, with the factorisation `pt` holds (see the file head).
/// pt: the 64-entry handle, all zero before the first phase of a matrix.
/// Offered:
///   maxfct = mnum = 1 (one factorisation per handle);
///   mtype 11 / 13 (and 1 / 3, read as 11 / 13) and 2 (upper triangle,
///   Cholesky; a matrix that is not positive definite gives error -4);
///   phase 11 analysis, 22 numerical factorisation, 33 solve, the chains
///   12, 13, 23, 0 (release the factors, keep the analysis) and -1 (release
///   everything; the handle is all zero again and can serve a new matrix);
///   nrhs >= 1 right-hand sides stored one after another;
///   msglvl 0 (silent) or 1 (one statistics line per phase on standard output).
/// iparm: when entry 1 is 0 the defaults are used; otherwise these entries are
/// read (entry k is iparm[k - 1]):
///   2  ordering: 0 minimum degree; 3 nested dissection; 2 and every other
///      value: nested dissection where it pays (minimum degree first, nested
///      dissection when the fill of minimum degree is large)
///   5  must be 0 (no user permutation)
///   6  1: the solution overwrites b (x is work space); 0: into x, b unchanged
///   8  maximum steps of iterative refinement (0 none; negative: its magnitude)
///   9  0: the refinement of entry 8 on every solve; k in 1 .. 30: refinement
///      when needed (SparseLU::set_refinement_when_needed) with the
///      tolerance 10^-k on the backward error, at most entry 8 steps; the
///      Cholesky factorisations then take no refinement
///  12  0: A x = b, 1: A^H x = b, 2: A^T x = b
///  35  1: indices count from 0; 0: from 1
///  56  1: keep the pivots of phase 22 for handle_diagonals
/// Entries 3, 4, 10, 11, 13, 21, 24, 25, 27, 28 and 60 are accepted and ignored
/// (direct solve only, the LU's own pivoting and scaling, double precision,
/// the factor placed in core or out of core by the memory's rule). Written:
/// 7 refinement steps taken (phase 33), 14 perturbed pivots = 0, 15-17 memory in kilobytes, 18 factor non-zeros
/// and 19 factorisation MFLOP when negative on entry, 20 = 0.
/// perm is not read. a, ia, ja are read at phases 11 (all three; a may be
/// null, the values then do not guide the ordering) and 22 (all three; ia
/// and ja are checked against the analysed pattern when given);
/// phase 33 uses the layer's own copy of the factorised matrix.
void sparse_solver_phase(void* pt[64], const int* maxfct, const int* mnum, const int* mtype, const int* phase,
                         const int* n, const void* a, const int* ia, const int* ja, int* perm, const int* nrhs,
                         int* iparm, const int* msglvl, void* b, void* x, int* error);

/// What the check of the solves of the handle's last LU factorisation found
/// under refinement when needed (parameter 9); nothing measured for a
/// Cholesky factorisation or a handle without one.
SolveAccuracy handle_solve_accuracy(void* const pt[64]);

/// Tells a handle before the analysis (phase 11) of a type-2 matrix that
/// the matrix is a stiffness tied by multipliers (see Multipliers): it is
/// then factorised L S L' (in core) or L D L' (out of core) in an order
/// that keeps the multipliers' groups, and a factorisation whose pivots'
/// signs are not those of S gives error -4. The handle keeps them for
/// every later analysis until its release (phase -1). A sparse_error code.
int handle_multipliers(void* pt[64], Multipliers multipliers);

/// Tells a handle after the analysis (phase 11) of a type-2 matrix in core
/// that the analysis serves one numerical factorisation (phase 22): the
/// solver then holds its copy of the pattern and its plan over the permuted
/// matrix each only while the factorisation reads it (see
/// SparseCholesky::set_one_factorisation); a later phase 22 still works.
/// Nothing for another handle.
void handle_one_factorisation(void* pt[64]);

/// Phase -1 of a handle whose in-core Cholesky factor is freed on a thread
/// of its own where `beside` (free_beside of support/memory: the run goes on
/// while the factor's storage goes back to the system), here and now
/// otherwise; any other factorisation of the handle goes here and now.
/// The handle is free for a new matrix afterwards.
void release_handle_beside(void* pt[64], bool beside);

/// The diagonal of the factors and of the matrix after phase 22 of a handle
/// whose parameter entry 56 was 1 at that phase: df(j) the pivot of unknown j, da(j)
/// the matrix diagonal (n doubles each; for the complex types n complex
/// values, the modulus in the real part). Error -1 when the handle holds no
/// pivots. Also after a factorisation that failed on a zero pivot.
void handle_diagonals(void* const pt[64], void* df, void* da, const int* mnum, int* error);

/// The same with the handle held as 64 integers of 64 bits.
void sparse_solver_phase(std::int64_t pt[64], const int* maxfct, const int* mnum, const int* mtype, const int* phase,
                         const int* n, const void* a, const int* ia, const int* ja, int* perm, const int* nrhs,
                         int* iparm, const int* msglvl, void* b, void* x, int* error);

} // namespace zuno::platform
