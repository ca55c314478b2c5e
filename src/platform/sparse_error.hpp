#pragma once
// Error codes of the sparse direct solvers (the calling sequence's `error`,
// and every int a factorisation class of this layer returns):
//    0  success
//   -1  input inconsistent: bad handle, unsupported matrix type, phase or
//       parameter, n < 1, nrhs < 1, a missing array, row starts not starting
//       at the index base or decreasing, a column number out of range, columns
//       not ascending or repeated within a row, a pattern at phase 22 that
//       differs from the analysed one, a phase called before the phase it
//       needs (22 before 11, 33 before 22)
//   -2  not enough memory
//   -3  reordering problem: the fill-reducing ordering failed
//   -4  zero pivot / numerical problem: the matrix is singular (an exactly
//       zero pivot), a value of the matrix is not finite, or a solve produced
//       a value that is not finite; a solve after a failed factorisation
//       repeats this code
//   -5  unclassified internal error of the library
//   -8  a size beyond a library's own limit (the range of its indices):
//       limit_diagnosis() names the limit and the size
//  -10  the out-of-core factor files cannot be written: the temporary folder
//       cannot take them (not writable, no space, a name too long) while
//       memory cannot hold the factor either, or writing them failed;
//       factor_file_diagnosis() says which folder and why
// A failure never leaves a half-usable factorisation behind: after -4 at the
// factorisation no solve is made until a factorisation succeeds.

#include <string>

namespace zuno::platform {

/// Error codes of the sparse direct solver (see the file head).
namespace sparse_error {
inline constexpr int ok = 0;
inline constexpr int inconsistent = -1;
inline constexpr int no_memory = -2;
inline constexpr int reordering = -3;
inline constexpr int zero_pivot = -4;
inline constexpr int internal = -5;
inline constexpr int beyond_limit = -8;
inline constexpr int factor_files = -10;
} // namespace sparse_error

/// Short English text of an error code ("" for 0).
const char* sparse_error_text(int code);

/// What the last failure with error -8 found: the library, its limit and
/// the size that passed it ("" before any such failure).
const std::string& limit_diagnosis();
/// Keeps `text` as limit_diagnosis().
void note_limit(std::string text);

} // namespace zuno::platform
