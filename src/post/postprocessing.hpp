#pragma once
// The post-processing driver, called by every procedure after its solver: the
// dumps of matrices and vectors, the result meshes, the probe-point passes and
// the time-load amplitude table, chosen by the analysis number and walked over
// the stored steps of a time, frequency or load-step history.
#include <cstdint>
#include <vector>

#include "support/array.hpp"

namespace MOD_POSTPROCESSING {
/// Probe-point value table: N_POST_POINTS rows x 45 columns, re-created (all
/// zero) before every pass over the probe points and kept afterwards.
inline zuno::Array2<double> PP_VALUES{"PP_VALUES"};
} // namespace MOD_POSTPROCESSING

namespace zuno {

/// Post-processing of the current analysis: dumps, result meshes, probe points.
void POST();

/// The routines POST calls, one pointer each; the defaults are the program's
/// routines. A test installs its own to record the calls.
struct PostRoutines {
    void (*WRITE_KMAT)();
    void (*WRITE_MMAT)();
    void (*WRITE_DMAT)();
    void (*WRITE_KSTIFF)();
    void (*WRITE_FORCE)();
    void (*WRITE_UNKNOWN)();
    void (*POST_3D_STATIC)();
    void (*POST_3D_DYNAMIC)();
    void (*POST_3D_BUCKLING)();
    void (*POST_POINT)();
    void (*WRITE_POINT)();
    void (*WRITE_POINT_TIME)();
    void (*WRITE_POINT_FREQ)();
    void (*WRITE_POINT_FREQ_I)();
    void (*LOAD_AMPLITUDE)();
    void (*POST_POINT_NL)();
    void (*WRITE_POINT_NL)();
    void (*WRITE_KAST)();
    void (*WRITE_DAST)();
};
/// The program's own routines.
PostRoutines default_post_routines();
/// Installs `r` as the routines POST calls; returns the set it replaces.
PostRoutines set_post_routines(const PostRoutines& r);

/// Output steps of 1 to `last` by `stride`: 1, 1 + stride, ... not above
/// `last`; none when `last` < 1 or `stride` < 1.
std::vector<int32_t> OUTPUT_STEPS(int32_t last, int32_t stride);
/// Result-mesh and probe-table steps of a time response of `nstep` steps:
/// the output steps of 1 to nstep + 1, plus step nstep + 1 when the last
/// output step lies below it.
std::vector<int32_t> TIME_OUTPUT_STEPS(int32_t nstep, int32_t stride);

/// Table reset: PP_VALUES re-created with N_POST_POINTS rows (none when not
/// positive) and 45 columns, all zero.
void RESET_PP_VALUES();

// Matrix and vector dumps into WORK (one free-format line per stored entry).
void WRITE_KMAT();
void WRITE_MMAT();
void WRITE_KSTIFF();
void WRITE_DMAT();
/// The aerodynamic stiffness K_AST and damping D_AST of analysis 503, as
/// they enter its eigenproblem (times the aerodynamic scale factor), into
/// WORK/K_AST.dat and WORK/D_AST.dat.
void WRITE_KAST();
void WRITE_DAST();
void WRITE_FORCE();
void WRITE_UNKNOWN();
/// Time-load amplitude table DYNAMIC/TIME_LOAD_AMPLITUDE.dat.
void LOAD_AMPLITUDE();

} // namespace zuno
