#pragma once
// The eigen solver's information file: the Ritz-value table in the layout of
// the eigen library's matrix printer, the completion lines and the summary,
// and the meaning of the library's status codes.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sparse_calling_sequence.hpp"

namespace zuno::solver {

/// The m x n matrix a (leading dimension lda, column-major) under `title`,
/// written to `unit` exactly as the eigen library's printer dmout lays it out
/// for a negative digit argument (72-column form): an empty line, the title,
/// a rule of dashes as long as the title (at most 80), then blocks of columns
/// ("Col" headers, one " Row" line per row, values in 1P D format: 5 columns
/// of D12.3 for |idigit| <= 4, 4 of D14.5 up to 6, 3 of D18.9 up to 10, 2 of
/// D22.13 above), and a closing line of two blanks. A positive digit argument
/// is written the same way.
void write_dmout_table(int unit, int32_t m, int32_t n, const double* a, int32_t lda, int32_t idigit,
                       std::string_view title);
/// The same table as text (lines ended by '\n').
std::string dmout_table_text(int32_t m, int32_t n, const double* a, int32_t lda, int32_t idigit,
                             std::string_view title);

/// The completion lines of the iteration status (1: restart limit reached,
/// 3: no shifts could be applied; nothing for any other status).
void write_completion_lines(int unit, int naupd_status);

/// The thirteen summary lines of one eigen-solver call.
void write_summary(int unit, int32_t n, int32_t nev, int32_t ncv, int32_t nconv, int32_t restarts, int32_t n_op,
                   double tol);

/// Two lines on the sparse factorisation of the eigen solver: the method
/// (Cholesky for type 2, LU otherwise), the entries of the factors and the
/// sparse solver's own peak memory in megabytes; then, when `path` is not
/// empty, a third naming where the factorisation ran and why.
void write_factor_summary(int unit, int mtype, long long factor_nonzeros, double peak_bytes,
                          std::string_view path = {});

/// The line naming a factorisation that needed iterative refinement (the
/// figures of refinement_text); nothing when it needed none.
void write_factor_refinement(int unit, const platform::SolveAccuracy& accuracy);

/// Meaning of a negative status of dnaupd / a non-zero code of dneupd.
std::string naupd_info_text(int info);
std::string neupd_info_text(int info);

} // namespace zuno::solver
