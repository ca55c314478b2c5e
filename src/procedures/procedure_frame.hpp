#pragma once
// The steps that the prestress, rotor and aeroelastic procedures share: the
// banner, the build bracket around a matrix builder, the combination of named
// matrices in work slots, the value images of a total, the solution label and
// the side-file line of frequencies.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mod/mod_matrices.hpp"
#include "support/array.hpp"

namespace zuno::frame {

/// Trace line of `routine` (source file `file`), an empty console line, the
/// banner text in a field of `width` characters (right-aligned after blanks
/// when shorter, its first `width` characters when longer), line ended.
void banner(std::string_view routine, std::string_view file, std::string_view text, int width);

/// The eigenproblems an analysis solves for its modes: of order N_DOF, of
/// order 2 N_DOF (the quadratic problems), or both.
enum class ModeProblems { Linear, Quadratic, Both };

/// Stops the run before anything is built when the N_MODES modes that
/// ANALYSIS.dat asks for cannot come out of the analysis' eigenproblems:
/// fewer than one, more than the order less 2, an eigen-solver workspace
/// beyond a 32-bit length, or more memory than the machine has available
/// for the solver's basis and workspace and the `vectors_per_mode` vectors
/// of N_DOF values that the run keeps for every mode.
void check_mode_request(ModeProblems problems, int vectors_per_mode);

/// The records of BC_CED.dat that an analysis applies: none, or the damping
/// of the DSUPCED records alone (its bearing stiffness comes from SUP-CED
/// records of BC.dat).
enum class BearingRecords { None, DampingOnly };

/// " (RECORD 3)" or " (RECORDS 1, 4, 6)": the record numbers of an input
/// file, past ten of them the rest counted; empty for none.
std::string records_text(const std::vector<int32_t>& records);

/// Stops the run at input when BC_CED.dat holds a record that the analysis
/// `analysis` (as the stop names it, "ANALYSIS 103") would leave out: a
/// KSUPCED record always, a DSUPCED record unless `applied` is DampingOnly.
/// The stop names the records and says where the support goes instead.
void check_bearing_records(std::string_view analysis, BearingRecords applied);

/// Builds one named matrix: the row store opened with `ratio`, `builder`
/// adding the element contributions, `assembly` converting the store into
/// the named matrix, the store released. `matrix` names the matrix in the
/// store's failure messages.
void build_bracket(double ratio, std::string_view matrix, void (&builder)(), void (&assembly)());

/// `target` := `a` + `b` through three work slots: the union pattern of both
/// matrices and every diagonal, both terms with factor 1.
void slot_sum(std::string_view a, std::string_view b, std::string_view target);

/// `target` := the sum of the named matrices `terms`, left to right, in
/// work slots: the first term in slot 1, then each further term copied into
/// the next slot and added into the one after it. The pattern is the union
/// of every term's pattern and the whole diagonal, stored zeros kept.
void slot_sum_chain(std::initializer_list<std::string_view> terms, std::string_view target);

/// Value image of the named matrix `contributor` in the total `total` (a
/// total's code: "K_TOT", "M_TOT", "D_TOT"): the total's values are set to
/// zero and `image` receives the contributor's values on the total's pattern,
/// one per stored entry of the total. A contributor with an entry outside the
/// total's pattern stops the run.
void value_image(std::string_view total, std::string_view contributor, Array1<double>& image);

/// A total formed from one matrix alone: `total` := `contributor`, and
/// `image` := its values.
void single_image(std::string_view total, std::string_view contributor, Array1<double>& image);

/// The static prestress state of a procedure: UNKNOWNS := `op`^-1 `load`
/// (sparse direct solve of matrix mode `mode`) plus, with `add_imposed`, the
/// imposed values, then post-processed as a static result with ANALYSIS_TYPE
/// set to `post_as` around the post-processing call.
void prestress_solution(std::string_view mode, const MOD_MATRICES::CRS_MATRIX& op, const Array1<double>& load,
                        int32_t post_as, bool add_imposed = true);

/// Reads one whole number among `options` from the console. Without console
/// input (end of input before any answer) the first option is taken and a
/// console line says so; an answer that is not an option is asked for again,
/// and end of input after such an answer stops the run.
int32_t console_choice(std::initializer_list<int32_t> options);

/// An empty console line, then "--> SOLUTION COMPUTATION:" in a field of 35
/// characters (trailing blanks), the line left open for the solver.
void solution_label();
/// Ends the solution label's line with "OK".
void solution_done();

/// Sets FREQ, DAMP, EIGENVECTORS and EIG_AUX to zero before an eigen solution.
void clear_eigen_results();

/// Scales the first N_MODES columns of EIGENVECTORS to a largest absolute
/// component of 1; a column without a non-zero component is left as it is,
/// with a warning.
void scale_modes();

/// One line `text` to the side file of `unit` ("fort." + unit, no explicit
/// open), flushed; a failed write stops the run with the diagnosis of CHECK.
void write_line_checked(int unit, std::string_view text);

/// The record of a side-file line of frequencies: every value in a field of
/// 15 characters, exponent form with 5 mantissa digits (E15.5), no separator.
std::string e15_record(std::span<const double> values);

} // namespace zuno::frame
