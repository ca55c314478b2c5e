#pragma once
// Probe points: the evaluation of one probe point into its row of PP_VALUES,
// the probe-point table and the per-point histories of time and frequency
// responses.
#include <cstdint>
#include <string>

namespace zuno {

/// Locates probe point I_POST_3D and stores its values on the current
/// UNKNOWNS in row I_POST_3D of PP_VALUES.
void POST_POINT();

/// Probe-point table: STATIC/POST_POINT.dat, or DYNAMIC/POST_POINT_nnnn.dat
/// at output step TIME_STEP_CUR of a time response.
void WRITE_POINT();
/// Histories of the probe points: step TIME_STEP_CUR / FREQ_STEP_CUR appended
/// to DYNAMIC/POST_POINT_TIME_ii.dat, POST_POINT_FREQ_ii.dat or
/// POST_POINT_FREQ_I_ii.dat (opened at step 1, closed at the last step).
void WRITE_POINT_TIME();
void WRITE_POINT_FREQ();
void WRITE_POINT_FREQ_I();

/// Probe point I_POST_3D on the state of the nonlinear path in UNKNOWNS:
/// located like POST_POINT, its row of PP_VALUES holds the displacement, the
/// Green-Lagrange strains and the second Piola-Kirchhoff stresses.
void POST_POINT_NL();
/// Histories of the probe points over the nonlinear path: state NL_STEP_CUR
/// appended to STATIC/POST_POINT_GNL_ii.dat (opened at state 1, closed at the
/// last state of the pass).
void WRITE_POINT_NL();
/// Last state of a post-processing pass over the nonlinear path: NLSTEP for
/// the secant method (SOLVTEC 1), NLSTEP + 1 for the others (Newton, arc
/// length, and the rotating blade with its state at rest and NLSTEP speeds).
int32_t NL_PASS_LAST_STATE();

/// The probe-point header line (21 fields, 719 characters), appended to `out`.
void put_point_header(std::string& out);
/// The probe-point row of row i of PP_VALUES (719 characters), appended to `out`.
void put_point_row(std::string& out, int i);
/// Step text of a probe-point table: "_" and the step in four digits (all
/// its digits from 10000 on).
std::string point_step_text(int n);
/// Number part of a history file name: "_" and the point number in two
/// digits (all its digits from 100 on).
std::string history_number_text(int i);

} // namespace zuno
