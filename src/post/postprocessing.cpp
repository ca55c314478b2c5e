// The post-processing driver POST: dispatch by analysis number, the walk over
// the output steps of the step-wise analyses and the probe-point passes.
#include "post/postprocessing.hpp"

#include "integ/integration.hpp"

#include <initializer_list>
#include <string>

#include "iofile/report_files.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_freq_resp.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_newmark.hpp"
#include "mod/mod_nonlinear.hpp"
#include "mod/mod_postprocessing.hpp"
#include "post/post_dynamic.hpp"
#include "post/post_point.hpp"
#include "post/post_point_search.hpp"
#include "post/post_static.hpp"
#include "support/format.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

// The driver calls its output routines only through this table, so set_post_routines can swap them
// for every later pass. It starts out with the routines listed in default_post_routines.
PostRoutines g_routines = default_post_routines();

namespace PP = MOD_POSTPROCESSING;

/// UNKNOWNS := column k of H (it takes the column's length).
void column_copy(const Array2<double>& H, int32_t k) {
    // Both arrays count from 1. The target is reallocated only when its length differs, so a walk
    // over many steps reuses the same storage. k must be an existing column of H.
    const long n = H.size(1);
    auto& u = MOD_DATA::UNKNOWNS;
    if (!u.allocated() || u.size(1) != n) u.allocate(n);
    for (long i = 1; i <= n; ++i) u(i) = H(i, k);
}

// The output routine takes no arguments: it learns which request to write from I_POST_3D, so that
// must be set before each call. UNKNOWNS must already hold the wanted state.
void mesh_pass() {
    for (int32_t r = 1; r <= MOD_DATA::N_POST_3D; ++r) {
        PP::I_POST_3D = r;
        g_routines.POST_3D_STATIC();
    }
}

// Here I_POST_3D carries the probe point number instead of a mesh request number. All points are
// evaluated before the writer runs, and the writer is called once even when there are no points.
void point_pass(void (*writer)()) {
    for (int32_t p = 1; p <= MOD_DATA::N_POST_POINTS; ++p) {
        PP::I_POST_3D = p;
        g_routines.POST_POINT();
    }
    writer();
}

// The enumerators index DUMPS_SERVED, so that array needs a slot for each of them.
enum Dump { kKmat, kMmat, kDmat, kFrce, kUnkn };

/// Marks the dumps an output step looks at, whether requested or not.
void serve(std::initializer_list<Dump> dumps) {
    for (Dump d : dumps) PP::DUMPS_SERVED[d] = true;
}

// UNKNOWNS is used as it stands, with no column copied into it, because these analyses have a
// single state.
void static_branch() {
    serve({kKmat, kFrce, kUnkn});
    if (MOD_DATA::KMAT_FLAG) g_routines.WRITE_KMAT();
    if (MOD_DATA::FRCE_FLAG) g_routines.WRITE_FORCE();
    if (MOD_DATA::UNKN_FLAG) g_routines.WRITE_UNKNOWN();
    mesh_pass();
    RESET_PP_VALUES();
    point_pass(g_routines.WRITE_POINT);
}

void time_branch() {
    const int32_t nstep = MOD_NEWMARK::nstep;
    const auto& H = MOD_DATA::F_UNKNOWNS;
    // Meshes and point tables share this one list of steps, so both are written for the same
    // states.
    const auto steps = TIME_OUTPUT_STEPS(nstep, MOD_NEWMARK::time_post_step);
    for (int32_t k : steps) {
        PP::TIME_STEP_CUR = k;
        column_copy(H, k);
        mesh_pass();
    }
    RESET_PP_VALUES();
    for (int32_t k : steps) {
        PP::TIME_STEP_CUR = k;
        column_copy(H, k);
        point_pass(g_routines.WRITE_POINT);
    }
    RESET_PP_VALUES();
    // The history takes every state from 1 to nstep + 1, whatever the output stride, and therefore
    // copies the columns again.
    for (int32_t k = 1; k <= nstep + 1; ++k) {
        PP::TIME_STEP_CUR = k;
        column_copy(H, k);
        point_pass(g_routines.WRITE_POINT_TIME);
    }
    g_routines.LOAD_AMPLITUDE();
}

void frequency_branch(bool imaginary) {
    const int32_t fstep = MOD_FREQ_RESP::fstep;
    // The stride thins out the meshes only; the point passes below visit every frequency. With
    // fstep = 10 and a stride of 4, meshes are written for columns 1, 5 and 9.
    for (int32_t k : OUTPUT_STEPS(fstep + 1, MOD_FREQ_RESP::freq_post_step)) {
        PP::FREQ_STEP_CUR = k;
        column_copy(MOD_DATA::W_UNKNOWNS, k);
        mesh_pass();
    }
    RESET_PP_VALUES();
    for (int32_t k = 1; k <= fstep + 1; ++k) {
        PP::FREQ_STEP_CUR = k;
        column_copy(MOD_DATA::W_UNKNOWNS, k);
        point_pass(g_routines.WRITE_POINT_FREQ);
    }
    // W_UNKNOWNS2 is read only beyond this point, so analyses that pass false need not have filled
    // it. It feeds probe points only, never meshes.
    if (!imaginary) return;
    RESET_PP_VALUES();
    for (int32_t k = 1; k <= fstep + 1; ++k) {
        PP::FREQ_STEP_CUR = k;
        column_copy(MOD_DATA::W_UNKNOWNS2, k);
        point_pass(g_routines.WRITE_POINT_FREQ_I);
    }
}

/// The stored states of the nonlinear path: result meshes (or, about the
/// states of the rotating blade, the modes) at the output states, then the
/// probe points of every state into their load-step histories.
void nonlinear_branch() {
    using namespace MOD_NONLINEAR;
    const int32_t method = SOLVTEC;
    // Any other method leaves here, before a mesh is written or the point table is reset.
    if (method != 1 && method != 3 && method != 4 && method != 5) return;
    const int32_t last = NL_PASS_LAST_STATE();
    const auto& H = WNL_UNKNOWNS;
    for (int32_t k : OUTPUT_STEPS(last, NL_POST_STEP)) {
        PP::NL_STEP_CUR = k;
        if (method != 5) {
            column_copy(H, k);
            mesh_pass();
            continue;
        }
        // The modes and frequencies about state k, written once per request row.
        const int32_t n = MOD_DATA::N_DOF, modes = MOD_MANAGEMENT::N_MODES;
        // POST_3D_DYNAMIC takes no arguments, so state k is handed over in these shared arrays.
        // They are rebuilt for each output state and keep the last one after the loop.
        MOD_DATA::EIGENVECTORS.deallocate();
        MOD_DATA::EIGENVECTORS.allocate(n, modes);
        MOD_DATA::FREQ_OK.deallocate();
        MOD_DATA::FREQ_OK.allocate(modes);
        for (int32_t m = 1; m <= modes; ++m) {
            for (int32_t i = 1; i <= n; ++i) MOD_DATA::EIGENVECTORS(i, m) = WNL_EIGENVECTORS(i, m, k);
            MOD_DATA::FREQ_OK(m) = WNL_FREQ(m, k);
        }
        for (int32_t r = 1; r <= MOD_DATA::N_POST_3D; ++r) {
            PP::I_POST_3D = r;
            g_routines.POST_3D_DYNAMIC();
        }
    }
    RESET_PP_VALUES();
    for (int32_t k = 1; k <= last; ++k) {
        PP::NL_STEP_CUR = k;
        column_copy(H, k);
        for (int32_t p = 1; p <= MOD_DATA::N_POST_POINTS; ++p) {
            PP::I_POST_3D = p;
            g_routines.POST_POINT_NL();
        }
        // Called once per state, after all its points, so each call adds one load step.
        g_routines.WRITE_POINT_NL();
    }
}

} // namespace

// The entries are matched to the members of PostRoutines by position. Two routines of the same
// type can trade places without a compile error, so keep this order in step with the struct.
PostRoutines default_post_routines() {
    return PostRoutines{&WRITE_KMAT,    &WRITE_MMAT,           &WRITE_DMAT,       &WRITE_KSTIFF,       &WRITE_FORCE,
                        &WRITE_UNKNOWN, &zuno::POST_3D_STATIC, &POST_3D_DYNAMIC,  &POST_3D_BUCKLING,   &POST_POINT,
                        &WRITE_POINT,   &WRITE_POINT_TIME,     &WRITE_POINT_FREQ, &WRITE_POINT_FREQ_I, &LOAD_AMPLITUDE,
                        &POST_POINT_NL, &WRITE_POINT_NL,       &WRITE_KAST,       &WRITE_DAST};
}

// Returns the table that was in force, so the caller can put it back afterwards.
PostRoutines set_post_routines(const PostRoutines& r) {
    PostRoutines old = g_routines;
    g_routines = r;
    return old;
}

std::vector<int32_t> OUTPUT_STEPS(int32_t last, int32_t stride) {
    std::vector<int32_t> steps;
    // A stride of zero would never advance the loop below, so anything under 1 gives an empty
    // list, meaning no step output.
    if (stride < 1) return steps;
    // The counter is 64-bit so that adding the stride cannot overflow when last is near the 32-bit
    // limit. For last = 10 and stride = 4 the steps are 1, 5, 9.
    for (int64_t k = 1; k <= last; k += stride) steps.push_back(static_cast<int32_t>(k));
    return steps;
}

std::vector<int32_t> TIME_OUTPUT_STEPS(int32_t nstep, int32_t stride) {
    // With nstep = 10 and stride 4 the list 1, 5, 9 gains 11; with stride 5 it is 1, 6, 11 already
    // and nothing is added. An empty list stays empty.
    std::vector<int32_t> steps = OUTPUT_STEPS(nstep + 1, stride);
    // The last step always gets its meshes and table.
    if (!steps.empty() && steps.back() <= nstep) steps.push_back(nstep + 1);
    return steps;
}

// Gives the point table one row per probe point and 45 columns. The branches call it between
// passes so that each starts on a newly allocated table; a negative point count yields zero rows.
void RESET_PP_VALUES() {
    auto& t = MOD_POSTPROCESSING::PP_VALUES;
    t.deallocate();
    t.allocate(MOD_DATA::N_POST_POINTS > 0 ? MOD_DATA::N_POST_POINTS : 0, 45);
}

void POST() {
    TRACE("POST", "postprocessing", false);
    // The model stands still during the pass: one spatial index serves every
    // probe point of every step, and goes with the pass however it ends.
    struct IndexKept {
        IndexKept() { KEEP_POINT_INDEX(true); }
        ~IndexKept() { KEEP_POINT_INDEX(false); }
    } const index_kept;
    reset_integration_traces(); // routines called per point trace once in this pass
    console::line();
    console::put(pad_right("--> POSTPROCESSING:", 35));

    // An analysis number not listed here writes nothing and marks no dump as served, yet the pass
    // still ends with the OK line.
    switch (MOD_MANAGEMENT::ANALYSIS_TYPE) {
    case 101:
    case 111:
    case 121:
    case 131:
    case 161:
    case 171:
    case 199: static_branch(); break;
    case 103:
    case 123:
    case 165:
    case 166:
    case 167:
        serve({kKmat, kMmat, kDmat});
        if (MOD_DATA::KMAT_FLAG) g_routines.WRITE_KMAT();
        if (MOD_DATA::MMAT_FLAG) g_routines.WRITE_MMAT();
        if (MOD_DATA::DMAT_FLAG) g_routines.WRITE_DMAT();
        g_routines.POST_3D_DYNAMIC();
        break;
    case 105:
        serve({kKmat, kMmat});
        if (MOD_DATA::KMAT_FLAG) g_routines.WRITE_KMAT();
        // In this analysis the MMAT request selects WRITE_KSTIFF, not WRITE_MMAT.
        if (MOD_DATA::MMAT_FLAG) g_routines.WRITE_KSTIFF();
        mesh_pass();
        g_routines.POST_3D_BUCKLING();
        break;
    case 104:
    case 117:
    case 118:
    case 124: time_branch(); break;
    case 106:
    case 126: frequency_branch(false); break;
    case 107:
    case 109: frequency_branch(true); break;
    case 108: nonlinear_branch(); break;
    case 503:
        // The matrices of the aeroelastic eigenproblem; it has no result meshes.
        serve({kKmat, kMmat, kDmat});
        // One KMAT request writes two matrices here, while the DMAT request below goes to
        // WRITE_DAST instead of WRITE_DMAT.
        if (MOD_DATA::KMAT_FLAG) {
            g_routines.WRITE_KMAT();
            g_routines.WRITE_KAST();
        }
        if (MOD_DATA::MMAT_FLAG) g_routines.WRITE_MMAT();
        if (MOD_DATA::DMAT_FLAG) g_routines.WRITE_DAST();
        break;
    default: break;
    }
    console::line(fmt::A("OK", 2));
}

// Call this after POST, which sets the served marks through its branches. In analysis 105, for
// example, KMAT and MMAT are marked, so a DMAT request draws a warning while a KMAT request does
// not.
void WARN_UNWRITTEN_DUMPS() {
    struct Request {
        const char* key;
        bool asked;
        bool served;
    };
    // The energy request is kept in request lists, but no analysis has an energy output.
    const Request requests[] = {
        {"KMAT", MOD_DATA::KMAT_FLAG, PP::DUMPS_SERVED[kKmat]}, {"MMAT", MOD_DATA::MMAT_FLAG, PP::DUMPS_SERVED[kMmat]},
        {"DMAT", MOD_DATA::DMAT_FLAG, PP::DUMPS_SERVED[kDmat]}, {"FRCE", MOD_DATA::FRCE_FLAG, PP::DUMPS_SERVED[kFrce]},
        {"UNKN", MOD_DATA::UNKN_FLAG, PP::DUMPS_SERVED[kUnkn]}, {"ENRG", MOD_DATA::ENRG_FLAG, false}};
    for (const auto& r : requests)
        if (r.asked && !r.served)
            WARNING("WARNING: THE " + std::string(r.key) + " REQUEST OF POSTPROCESSING.dat IS NOT WRITTEN: ANALYSIS " +
                    std::to_string(MOD_MANAGEMENT::ANALYSIS_TYPE) + " HAS NO OUTPUT STEP THAT WRITES IT");
}

} // namespace zuno
