// Boundary-condition drivers, the constraint routines of the rows of BC.dat,
// the spring and bearing supports, and the penalty on the stiffness.
#include "struct/constraints_subroutine.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "iofile/report_files.hpp"
#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/row_store.hpp"
#include "mod/tie_part.hpp"
#include "platform/thread_setup.hpp"
#include "support/format.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/thread_team.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

using MOD_MATRICES::CRS_MATRIX;

constexpr const char* kFile = "constraints_subroutine";

/// The drivers of BC.dat.
enum class Driver { Eval, Tan, Sec };

/// State of the pass in progress: the matrix it works on and, per unknown,
/// the BC row that imposed its value (0 none) with the row pairs already
/// reported as conflicting.
struct Pass {
    CRS_MATRIX* matrix = nullptr;
    std::vector<int32_t> setter;
    std::set<std::pair<int32_t, int32_t>> warned;
};
Pass g_pass;

/// Trace line of the routines of this file: name and file in 26-character
/// fields, closed without a full stop.
void trace_bc(std::string_view routine) {
    units::write_line(kUnitReport, " -->routine:" + rtrim(fixed(routine, 26)) + "  in file:" + rtrim(fixed(kFile, 26)) +
                                       "  is running");
}

int32_t trunc_int(double v) { return static_cast<int32_t>(v); }

double bc(int32_t c) { return MOD_DATA::BC(MOD_DATA::IBC, c); }

/// True when global node l lies within the tolerance of point (px, py, pz).
bool at_point(int32_t l, double px, double py, double pz) {
    using MOD_DATA::CONN_GLB;
    const double dx = CONN_GLB(l, 2) - px;
    const double dy = CONN_GLB(l, 3) - py;
    const double dz = CONN_GLB(l, 4) - pz;
    return std::sqrt(dx * dx + dy * dy + dz * dz) < BC_NODE_TOLERANCE;
}

/// True when global node l lies within the tolerance of the plane of the
/// current row (bc_plane_holds).
bool on_plane(int32_t l) {
    using MOD_DATA::CONN_GLB;
    return bc_plane_holds(MOD_DATA::IBC, MOD_MATH::Vec3{{CONN_GLB(l, 2), CONN_GLB(l, 3), CONN_GLB(l, 4)}});
}

/// Imposed value for global node l: a Taylor term row above the constant
/// term takes 0, so that a non-zero value moves the section rigidly instead
/// of giving every term of the expansion that value.
double term_value(int32_t l, double value) {
    using MOD_DATA::CONN_GLB;
    if (trunc_int(CONN_GLB(l, 5)) == 1 && CONN_GLB(l, 6) > 1.0) return 0.0;
    return value;
}

/// Constrains unknown k with its imposed value. A second row on the same
/// unknown replaces the value (it is not added); different values are
/// reported once per pair of rows.
void impose(int32_t k, double value) {
    using namespace MOD_DATA;
    if (k < 1 || k > N_DOF)
        stop_with_message("ERROR IN BC_EVAL: BC NUMBER " + std::to_string(IBC) + " REACHES UNKNOWN " +
                          std::to_string(k) + ", OUTSIDE 1.." + std::to_string(N_DOF));
    if (g_pass.setter.size() > static_cast<std::size_t>(k)) {
        const int32_t prev = g_pass.setter[k];
        if (prev != 0 && prev != IBC && UNKNOWNS_IMP(k) != value && g_pass.warned.insert({prev, IBC}).second) {
            const std::string text = fmt::A("BC NUMBER: ", 11) + fmt::I(prev, 3) + fmt::A(" AND BC NUMBER: ", 16) +
                                     fmt::I(IBC, 3) +
                                     " IMPOSE DIFFERENT VALUES ON THE SAME UNKNOWNS; THE LATER ROW IS APPLIED";
            WRITEFILE(kUnitWarning, text, 1, 1);
        }
        g_pass.setter[k] = IBC;
    }
    CONSTRAINT(k) = -1;
    UNKNOWNS_IMP(k) = value;
}

/// Constrains the flagged displacement m (1 x, 2 y, 3 z) of global node l.
void constrain_displacement(int32_t l, int m) {
    using namespace MOD_DATA;
    if (!(bc(11 + m) > 0.0)) return;
    const int32_t k = trunc_int(CONN_GLB(l, 10)) + m - 1;
    impose(k, term_value(l, bc(8 + m)));
}

/// Field-plane routine: DOF-set codes accepted and the field's position.
int field_position(int field, int32_t s) {
    switch (field) {
    case 1: // temperature
        if (s == 2 || s == 4 || s == 6) return 4;
        if (s == 12 || s == 14 || s == 16) return 7;
        return 0;
    case 2: // electric potential
        if (s == 3) return 4;
        if (s == 4) return 5;
        if (s == 13) return 7;
        if (s == 14) return 8;
        return 0;
    default: // moisture
        if (s == 5) return 4;
        if (s == 6) return 5;
        if (s == 15) return 7;
        if (s == 16) return 8;
        return 0;
    }
}

void field_plane(int field) {
    using namespace MOD_DATA;
    const double v = bc(9);
    bool placed = false;
    for (int32_t l = 1; l <= N_NODE_GLB; ++l) {
        const int p = field_position(field, trunc_int(CONN_GLB(l, 8)));
        if (p == 0 || !on_plane(l)) continue;
        impose(trunc_int(CONN_GLB(l, 10)) + p - 1, term_value(l, v));
        placed = true;
    }
    if (!placed) write_not_placed(IBC);
}

/// Adds `value` at (row, column) of a converted matrix in place; an entry the
/// pattern lacks is a failure unless the value is zero.
void add_in_place(CRS_MATRIX& A, int32_t row, int32_t col, double value) {
    if (row < 1 || row > A.NR)
        stop_with_message("ERROR IN BC_EVAL: BC NUMBER " + std::to_string(MOD_DATA::IBC) + " REACHES ROW " +
                          std::to_string(row) + " OF " + A.NAME + ", OUTSIDE 1.." + std::to_string(A.NR));
    for (int32_t j = A.ROW_P(row); j < A.ROW_P(row + 1); ++j) {
        if (A.COL(j) == col) {
            A.VAL(j) += value;
            return;
        }
    }
    if (value == 0.0) return;
    stop_with_message("ERROR IN BC_EVAL: THE SPRING SUPPORT OF BC NUMBER " + std::to_string(MOD_DATA::IBC) +
                      " ADDS A STIFFNESS AT ROW " + std::to_string(row) + ", COLUMN " + std::to_string(col) +
                      " WHICH THE MATRIX " + A.NAME +
                      " DOES NOT STORE: ADD THE SPRINGS WHILE THE STIFFNESS IS ASSEMBLED");
}

/// Where a support matrix goes.
enum class SupportTarget { RowStore, Matrix };

/// Places the 3x3 matrix of a support row (point in columns 2..4, matrix row
/// by row in columns 5..13 of `get`) at the displacements of the first
/// global node at the point whose Taylor term number is below 2; `row` names
/// the row in the warning.
template <class Get>
void place_support(Get get, int32_t row, SupportTarget target) {
    using namespace MOD_DATA;
    trace_bc("SUP-CED");
    if (target == SupportTarget::RowStore && !MOD_MATRICES::MTR_R_OPEN)
        stop_with_message("ERROR IN BC_EVAL: THE SUPPORT OF ROW " + std::to_string(row) + " NEEDS AN OPEN ROW STORE");
    const int32_t l = support_node(get(2), get(3), get(4));
    if (l == 0) {
        write_not_placed(row);
        return;
    }
    const int32_t d = trunc_int(CONN_GLB(l, 10));
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b) {
            const double k = get(4 + 3 * (a - 1) + b);
            if (target == SupportTarget::RowStore) ASSEMBLY(d + a - 1, d + b - 1, k);
            else add_in_place(*g_pass.matrix, d + a - 1, d + b - 1, k);
        }
}

/// Row kind of BCC row c.
int32_t bcc_kind(int32_t c) { return trunc_int(MOD_DATA::BCC(c, 1)); }

/// The compliant-support pass over BCC for rows of `kind`.
void ced_pass(int32_t kind, void (*step)()) {
    using namespace MOD_DATA;
    trace_bc("BC_EVAL_CED");
    console::line();
    console::put(pad_right("--> BC CED APPLICATION:", 35));
    if (CONSTRAINT_CED.allocated()) CONSTRAINT_CED.fill(0);
    const int32_t n = N_BCC;
    for (int32_t c = 1; c <= n; ++c) {
        IBCC = c;
        if (bcc_kind(c) == kind) step();
    }
    console::line("OK");
}

bool same(const Array1<double>& a, const Array1<double>& b) {
    return a.allocated() && b.allocated() && a.storage() == b.storage();
}

bool dispatches(Driver d, int32_t code) {
    switch (code) {
    case 1:
    case 3:
    case 4:
    case 5:
    case 23:
    case 33:
    case 43: return true;
    case 11:
    case 41: return d == Driver::Eval;
    case 12: return d != Driver::Tan;
    default: return false; // 2, 13, 14, 21, 22, 31, 32, 46..48 and unknown codes
    }
}

void check_run_vectors(const char* driver, const CRS_MATRIX& A) {
    using namespace MOD_DATA;
    auto need = [&](bool ok, const std::string& what) {
        if (!ok) stop_with_message(std::string("ERROR IN ") + driver + ": " + what);
    };
    need(CONSTRAINT.allocated() && static_cast<long>(CONSTRAINT.size()) == N_DOF,
         "CONSTRAINT IS NOT ALLOCATED WITH N_DOF ENTRIES");
    need(UNKNOWNS_IMP.allocated() && static_cast<long>(UNKNOWNS_IMP.size()) == N_DOF,
         "UNKNOWNS_IMP IS NOT ALLOCATED WITH N_DOF ENTRIES");
    need(FORCES.allocated() && static_cast<long>(FORCES.size()) == N_DOF, "FORCES IS NOT ALLOCATED WITH N_DOF ENTRIES");
    need(A.built() && A.NR == N_DOF, "THE MATRIX " + A.NAME + " IS NOT BUILT WITH N_DOF ROWS");
}

void run_driver(Driver d, CRS_MATRIX& A) {
    using namespace MOD_DATA;
    const char* name = d == Driver::Eval ? "BC_EVAL" : d == Driver::Tan ? "BC_EVAL_TAN" : "BC_EVAL_SEC";
    if (d != Driver::Tan) trace_bc(name);
    console::line();
    console::put(pad_right("--> BC APPLICATION:", 35));
    check_run_vectors(name, A);

    // Every pass starts from zero constraints and imposed values.
    CONSTRAINT.fill(0);
    UNKNOWNS_IMP.fill(0.0);
    g_pass.matrix = &A;
    g_pass.setter.assign(static_cast<std::size_t>(N_DOF) + 1, 0);
    g_pass.warned.clear();

    // Load base: a vector the caller left as the last pass left it goes back
    // to its state before that pass's correction (point loads kept); any other
    // content is a new load from the caller.
    if (same(FORCES, FORCES_LAST) && FORCES_BASE.allocated() && FORCES_BASE.size() == FORCES.size()) {
        FORCES.storage() = FORCES_BASE.storage();
    } else {
        BC_FORCES_IN_BASE = false;
        BC_MOMENTS_IN_BASE = false;
    }
    const bool defects_vector = FORCES_D.allocated() && static_cast<long>(FORCES_D.size()) == N_DOF;
    if (!defects_vector || !same(FORCES_D, FORCES_D_LAST)) BC_DEFECTS_IN_BASE = false;
    const bool skip_forces = BC_FORCES_IN_BASE;
    const bool skip_moments = BC_MOMENTS_IN_BASE;
    const bool skip_defects = BC_DEFECTS_IN_BASE;
    // Springs already put into the stiffness while it was assembled stay out.
    const bool skip_springs = BC_SPRINGS_IN_STIFFNESS;
    BC_SPRINGS_IN_STIFFNESS = false;

    bool any_force = false;
    {
        // The point index lives for the rows of this pass, however they end.
        const PointIndexPass index_pass;
        const int32_t n = N_BC;
        for (int32_t r = 1; r <= n; ++r) {
            IBC = r;
            const int32_t code = trunc_int(BC(r, 1));
            if (!dispatches(d, code)) continue;
            switch (code) {
            case 1: DPOINT(); break;
            case 3: DPLANE(); break;
            case 4: SIMSUP(); break;
            case 5:
                if (!skip_springs) KBEARI();
                break;
            case 11:
                any_force = true;
                if (!skip_forces) FPOINT();
                break;
            case 12:
                if (!skip_moments) MPOINT();
                break;
            case 23: TPLANE(); break;
            case 33: VPLANE(); break;
            case 41:
                if (!defects_vector)
                    WRITEFILE(kUnitWarning,
                              fmt::A("BC NUMBER: ", 11) + fmt::I(r, 3) +
                                  " D-EFECT NOT APPLIED: THIS ANALYSIS HAS NO DEFECT-LOAD VECTOR",
                              1, 1);
                else if (!skip_defects) DEFECT();
                break;
            case 43: HPLANE(); break;
            default: break;
            }
        }
    }
    // One dump of the load vector per pass, after all point forces.
    if (any_force) WRITE_LOAD_DUMP();
    if (d == Driver::Eval) BC_FORCES_IN_BASE = true;
    if (d != Driver::Tan) BC_MOMENTS_IN_BASE = true;
    if (d == Driver::Eval && defects_vector) {
        BC_DEFECTS_IN_BASE = true;
        FORCES_D_LAST.allocate(N_DOF);
        FORCES_D_LAST.storage() = FORCES_D.storage();
    }
    FORCES_BASE.allocate(N_DOF);
    FORCES_BASE.storage() = FORCES.storage();

    BC_PENALTY_PASS(A, FORCES);

    FORCES_LAST.allocate(N_DOF);
    FORCES_LAST.storage() = FORCES.storage();
    g_pass.matrix = nullptr;
    g_pass.setter.clear();
    console::line("OK");
}

} // namespace

double bc_plane_distance(int32_t row, const MOD_MATH::Vec3& p) {
    using MOD_DATA::BC;
    const double a = BC(row, 2), b = BC(row, 3), c = BC(row, 4), d = BC(row, 5);
    const double n = std::sqrt(a * a + b * b + c * c);
    if (!(n > 0.0)) return -1.0;
    return std::fabs(((p(1) * a + d) + p(2) * b) + p(3) * c) / n;
}

bool bc_plane_holds(int32_t row, const MOD_MATH::Vec3& p) {
    const double r = bc_plane_distance(row, p);
    return r >= 0.0 && r < BC_NODE_TOLERANCE;
}

int32_t support_node(double px, double py, double pz) {
    using MOD_DATA::CONN_GLB;
    for (int32_t l = 1; l <= MOD_DATA::N_NODE_GLB; ++l)
        if (at_point(l, px, py, pz) && CONN_GLB(l, 6) < 2.0) return l;
    return 0;
}

std::vector<SpringSupport> spring_supports() {
    using namespace MOD_DATA;
    std::vector<SpringSupport> springs;
    if (!BC.allocated() || !CONN_GLB.allocated()) return springs;
    for (int32_t r = 1; r <= N_BC; ++r) {
        if (trunc_int(BC(r, 1)) != 5) continue;
        const int32_t l = support_node(BC(r, 2), BC(r, 3), BC(r, 4));
        if (l == 0) continue;
        SpringSupport s;
        s.record = r;
        s.first = trunc_int(CONN_GLB(l, 10));
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) s.k[a][b] = BC(r, 5 + 3 * a + b);
        springs.push_back(s);
    }
    return springs;
}

// ---------------------------------------------------------------------------
// Drivers
// ---------------------------------------------------------------------------

void BC_EVAL() { run_driver(Driver::Eval, MOD_MATRICES::K_MAT); }
void BC_EVAL_TAN() { run_driver(Driver::Tan, MOD_MATRICES::K_TAN); }
void BC_EVAL_SEC() { run_driver(Driver::Sec, MOD_MATRICES::K_SEC); }

namespace {

/// With F, F(r) less the row of A as built times the imposed values; then
/// the constrained rows and columns of A decoupled and the constrained
/// diagonals dominant; then every row checked finite, with its load when F is
/// given. Each step of a row reads that row alone (and the constraints and
/// imposed values), so the rows go in fixed pieces on `threads` threads (0:
/// the run's) with the same values for every count; the lowest row found not
/// finite stops the run.
void penalise(MOD_MATRICES::CRS_MATRIX& A, Array1<double>* F, int threads) {
    using namespace MOD_DATA;
    if (threads < 1) threads = platform::run_thread_choice().used;
    // The ties' part of the matrix, where it holds one: its product with the
    // imposed values, and the constrained unknowns decoupled from it as from
    // the entries, their share of its diagonal kept on the matrix's own
    // (the penalty then scales the same diagonal as that of the ties in the
    // entries).
    std::vector<double> tie_load, tie_share;
    if (!A.TIES.empty()) {
        const auto n = static_cast<std::size_t>(A.NR);
        if (F != nullptr && std::any_of(UNKNOWNS_IMP.storage().begin(), UNKNOWNS_IMP.storage().end(),
                                        [](double v) { return v != 0.0; })) {
            tie_load.assign(n, 0.0);
            add_tie_product(A.TIES, 1.0, UNKNOWNS_IMP.data(), tie_load.data());
        }
        std::vector<char> held(n, 0);
        for (std::size_t r = 0; r < n; ++r) held[r] = (CONSTRAINT(static_cast<int32_t>(r) + 1) & 1) != 0;
        tie_share = decouple_tie_columns(A.TIES, held);
    }
    const team::Split rows = team::Split::rows_for(A.NR, threads);
    std::vector<int32_t> not_finite(static_cast<std::size_t>(rows.pieces), 0); // the first such row of each piece
    team::for_each(threads, rows.pieces, [&](int64_t piece, int) {
        for (int32_t r = static_cast<int32_t>(rows.begin(piece)) + 1; r <= rows.end(piece); ++r) {
            const int32_t first = A.ROW_P(r), end = A.ROW_P(r + 1);
            if (F != nullptr)
                for (int32_t j = first; j < end; ++j) (*F)(r) = (*F)(r) - A.VAL(j) * UNKNOWNS_IMP(A.COL(j));
            if (!tie_load.empty()) (*F)(r) = (*F)(r) - tie_load[static_cast<std::size_t>(r - 1)];
            for (int32_t j = first; j < end; ++j) {
                const int32_t c = A.COL(j);
                if (((CONSTRAINT(r) | CONSTRAINT(c)) & 1) == 0) continue;
                if (c == r && !tie_share.empty()) A.VAL(j) += tie_share[static_cast<std::size_t>(r - 1)];
                if (c == r) A.VAL(j) = A.VAL(j) == 0.0 ? BC_PENALTY : A.VAL(j) * BC_PENALTY;
                else A.VAL(j) = 0.0;
            }
            // Loads and imposed values finite one by one can still overflow in
            // their products with the stiffness: no solver can work with such a
            // system.
            bool finite = F == nullptr || std::isfinite((*F)(r));
            for (int32_t j = first; finite && j < end; ++j) finite = std::isfinite(A.VAL(j));
            if (!finite && not_finite[static_cast<std::size_t>(piece)] == 0)
                not_finite[static_cast<std::size_t>(piece)] = r;
        }
    });
    for (const int32_t r : not_finite)
        if (r != 0)
            stop_with_message("ERROR IN BC_PENALTY_PASS: AT UNKNOWN " + std::to_string(r) +
                              " THE LOADS AND IMPOSED VALUES OF BC.dat TIMES THE STIFFNESS ARE NOT FINITE (TOO LARGE "
                              "FOR DOUBLE PRECISION)");
}

} // namespace

void BC_PENALTY_PASS(MOD_MATRICES::CRS_MATRIX& A, Array1<double>& F, int threads) { penalise(A, &F, threads); }

void BC_PENALTY_MATRIX(MOD_MATRICES::CRS_MATRIX& A, int threads) { penalise(A, nullptr, threads); }

// ---------------------------------------------------------------------------
// Prescribed displacements
// ---------------------------------------------------------------------------

void DPOINT() {
    using namespace MOD_DATA;
    trace_bc("D-POINT");
    for (int32_t l = 1; l <= N_NODE_GLB; ++l) {
        if (!at_point(l, bc(2), bc(3), bc(4))) continue;
        for (int m = 1; m <= 3; ++m) constrain_displacement(l, m);
        return; // the first node at the point only
    }
    write_not_placed(IBC);
}

namespace {

/// A plane that holds some thickness nodes of a Lagrange plate node, while
/// the node's thickness runs nearly in the plane, misses the others: one
/// that holds a whole element edge so has stopped the preprocessing (the
/// fibres of a curved mesh's edge are taken into the plane there), so this
/// is a plane through single nodes. The first such node is reported once
/// per row.
void warn_crossed_thickness() {
    using namespace MOD_DATA;
    if (!ELEM_INFO.allocated() || element_records_released) return;
    const double a = bc(2), b = bc(3), c = bc(4);
    const double norm = std::sqrt(a * a + b * b + c * c);
    if (!(norm > 0.0)) return;
    for (int32_t e = 1; e <= N_ELEM; ++e) {
        if (!is_plate_type(CONNECTIVITY(e, 1))) continue;
        const ELEM_INFO_TYPE& el = ELEM_INFO(e);
        for (int32_t j = 1; j <= el.N_NODES_ELE; ++j) {
            const NODE_TYPE& node = el.NODE(j);
            if (node.KIND != 2 && node.KIND != 12) continue;
            const auto ns = static_cast<int32_t>(node.S_NODE.size());
            int32_t held = 0;
            double far = 0.0;
            for (int32_t k = 1; k <= ns; ++k) {
                const double dist = bc_plane_distance(IBC, node.S_NODE(k).XYZ_GLB);
                if (bc_plane_holds(IBC, node.S_NODE(k).XYZ_GLB)) ++held;
                else far = std::max(far, dist);
            }
            if (held == 0 || held == ns) continue;
            MOD_MATH::Vec3 t;
            for (int i = 1; i <= 3; ++i) t(i) = node.FIBRE != 0 ? PLATE_FIBRES(node.FIBRE)(i) : el.ROT_LOC(3, i);
            // The angle between the node's thickness and the plane.
            const double sine = std::fabs(t(1) * a + t(2) * b + t(3) * c) / norm;
            if (sine > kPlaneThicknessSine) continue;
            const MOD_MATH::Vec3& p = node.XYZ_GLB;
            WRITEFILE(kUnitWarning,
                      fmt::A("BC NUMBER: ", 11) + fmt::I(IBC, 3) + " D-PLANE HOLDS " + std::to_string(held) +
                          " OF THE " + std::to_string(ns) + " THICKNESS NODES OF THE LAGRANGE PLATE NODE AT X, Y, Z = " +
                          fmt::ES(p(1), 11, 4) + "," + fmt::ES(p(2), 11, 4) + "," + fmt::ES(p(3), 11, 4) +
                          " (ELEMENT " + std::to_string(e) + ", NODE " + std::to_string(j) +
                          "): ITS THICKNESS RUNS NEARLY IN THE PLANE, WHICH MISSES THE OTHERS BY UP TO " +
                          fmt::ES(far, 10, 3) +
                          "; THEY ARE NOT HELD (THE PLANE HOLDS NO WHOLE ELEMENT EDGE THERE)",
                      1, 1);
            return;
        }
    }
}

} // namespace

void DPLANE() {
    using namespace MOD_DATA;
    bool placed = false;
    for (int32_t l = 1; l <= N_NODE_GLB; ++l) {
        if (!on_plane(l)) continue;
        for (int m = 1; m <= 3; ++m) constrain_displacement(l, m);
        placed = true;
    }
    if (!placed) write_not_placed(IBC);
    else warn_crossed_thickness();
}

void SIMSUP() {
    using namespace MOD_DATA;
    trace_bc("SIM-SUP");
    bool placed = false;
    for (int32_t l = 1; l <= N_NODE_GLB; ++l) {
        if (!at_point(l, bc(2), bc(3), bc(4)) || CONN_GLB(l, 5) != 1.0) continue;
        constrain_displacement(l, 1);
        if (CONN_GLB(l, 6) == 1.0) constrain_displacement(l, 2);
        constrain_displacement(l, 3);
        placed = true;
    }
    if (!placed) write_not_placed(IBC);
}

// ---------------------------------------------------------------------------
// Prescribed field values on planes
// ---------------------------------------------------------------------------

void TPLANE() {
    trace_bc("T-PLANE");
    field_plane(1);
}

void VPLANE() {
    trace_bc("V-PLANE");
    field_plane(2);
}

void HPLANE() { field_plane(3); }

// ---------------------------------------------------------------------------
// Spring and bearing supports
// ---------------------------------------------------------------------------

void KBEARI() {
    using namespace MOD_DATA;
    const bool store = MOD_MATRICES::MTR_R_OPEN || g_pass.matrix == nullptr;
    place_support([](int c) { return BC(IBC, c); }, IBC, store ? SupportTarget::RowStore : SupportTarget::Matrix);
}

void DBEARI() {
    using namespace MOD_DATA;
    place_support([](int c) { return BCC(IBCC, c); }, IBCC, SupportTarget::RowStore);
}

void BC_SPRINGS_K() {
    using namespace MOD_DATA;
    const int32_t keep = IBC;
    for (int32_t r = 1; r <= N_BC; ++r) {
        if (trunc_int(BC(r, 1)) != 5) continue;
        IBC = r;
        place_support([](int c) { return BC(IBC, c); }, r, SupportTarget::RowStore);
    }
    IBC = keep;
    BC_SPRINGS_IN_STIFFNESS = true;
}

void BC_EVAL_CED() { ced_pass(2, DBEARI); }

void BC_EVAL_CED_K(double& /*value*/) { ced_pass(1, KBEARIOMEGA); }

void BC_EVAL_CED_D(double& /*value*/) { ced_pass(2, DBEARIOMEGA); }

void KBEARIOMEGA() {
    using namespace MOD_DATA;
    place_support([](int c) { return BCC(IBCC, c); }, IBCC, SupportTarget::RowStore);
}

void DBEARIOMEGA() {
    using namespace MOD_DATA;
    place_support([](int c) { return BCC(IBCC, c); }, IBCC, SupportTarget::RowStore);
}

// ---------------------------------------------------------------------------
// Warnings and the load dump
// ---------------------------------------------------------------------------

std::string not_placed_text(int32_t row) {
    return fmt::A("BC NUMBER: ", 11) + fmt::I(row, 3) + fmt::A(" HAS NOT BEEN PLACED ", 25);
}

void write_not_placed(int32_t row) { WRITEFILE(kUnitWarning, not_placed_text(row), 1, 1); }

void WRITE_LOAD_DUMP() {
    using namespace MOD_DATA;
    const int32_t n = FORCES.allocated() ? static_cast<int32_t>(FORCES.size()) : 0;
    for (int32_t k = 1; k <= n; ++k) units::write_line(kUnitLoadDump, fmt::ES_table(FORCES(k), 25, 16));
    units::flush(kUnitLoadDump);
}

} // namespace zuno
