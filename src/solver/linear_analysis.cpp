// The solution phases of the linear analysis procedures.
#include "solver/linear_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>

#include "iofile/report_files.hpp"
#include "matrices/body_force_vector.hpp"
#include "matrices/crs_matrix_operations.hpp"
#include "matrices/k_uu_matrix.hpp"
#include "matrices/m_matrix.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/mod_matrices.hpp"
#include "mod/mod_newmark.hpp"
#include "mod/row_store.hpp"
#include "mod/tie_part.hpp"
#include "platform/order_ahead.hpp"
#include "platform/thread_setup.hpp"
#include "platform/thread_start.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "struct/beam_joints.hpp"
#include "struct/constraints_subroutine.hpp"
#include "struct/input_processing.hpp"
#include "support/format.hpp"
#include "support/text.hpp"
#include "support/thread_team.hpp"
#include "support/units.hpp"

namespace zuno {

namespace {

constexpr int kFreqUnit = 663;

void solution_label(int width_text) {
    console::line();
    console::put(fmt::A(pad_right("--> SOLUTION COMPUTATION:", static_cast<std::size_t>(width_text)), 35));
}

/// True when m is built over the N_DOF unknowns and symmetric bit for bit
/// (pattern and values): its upper triangle then tells the whole matrix.
bool stored_symmetric(const MOD_MATRICES::CRS_MATRIX& m) {
    const int32_t n = MOD_DATA::N_DOF;
    return m.built() && m.ROW_P.size() == static_cast<std::size_t>(n) + 1 &&
           solver::is_symmetric(n, m.ROW_P.data(), m.COL.data(), m.VAL.data());
}

/// True when the open row store is symmetric bit for bit (pattern and values).
bool store_symmetric() {
    for (int32_t i = 1; i <= static_cast<int32_t>(MOD_MATRICES::MTR_R.size()); ++i) {
        const MOD_MATRICES::ROW_LIST& row = MOD_MATRICES::store_row(i);
        for (int32_t k = 0; k < row.NZ_ROW; ++k) {
            const int32_t j = row.COL[static_cast<std::size_t>(k)];
            if (j == i) continue;
            if (j < 1 || j > static_cast<int32_t>(MOD_MATRICES::MTR_R.size())) return false;
            const MOD_MATRICES::ROW_LIST& other = MOD_MATRICES::store_row(j);
            const auto end = other.COL.begin() + other.NZ_ROW;
            const auto at = std::lower_bound(other.COL.begin(), end, i);
            if (at == end || *at != i || other.VAL[static_cast<std::size_t>(at - other.COL.begin())] !=
                                             row.VAL[static_cast<std::size_t>(k)])
                return false;
        }
    }
    return true;
}

/// stored_symmetric of both matrices, the two checks side by side where the
/// run has two threads.
bool both_stored_symmetric(const MOD_MATRICES::CRS_MATRIX& a, const MOD_MATRICES::CRS_MATRIX& b) {
    const int threads = std::min(2, platform::run_thread_choice().used);
    bool symmetric[2] = {false, false};
    team::for_each(threads, 2, [&](int64_t i, int) { symmetric[i] = stored_symmetric(i == 0 ? a : b); });
    return symmetric[0] && symmetric[1];
}

/// Runs `work` on the calling thread and `release` beside it on a thread of
/// its own where the run has two threads; on one thread (or where no thread
/// starts) the two run one after the other, `release` first when
/// `release_first`. For releases that wait for nothing.
void beside(const std::function<void()>& work, const std::function<void()>& release, bool release_first) {
    if (platform::run_thread_choice().used >= 2) {
        const int ran = team::run_together(2, [&](int worker) {
            if (worker == 0) work();
            else release();
        });
        if (ran < 2) release();
        return;
    }
    if (release_first) release();
    work();
    if (!release_first) release();
}

/// Releases the body-force vectors FORCES_OM_X ... FORCES_T but `keep`.
void release_body_force_vectors(const Array1<double>* keep) {
    using namespace MOD_DATA;
    for (Array1<double>* v :
         {&FORCES_OM_X, &FORCES_OM_Y, &FORCES_OM_Z, &FORCES_G_X, &FORCES_G_Y, &FORCES_G_Z, &FORCES_T})
        if (v != keep) v->deallocate();
}

void copy_named(std::string_view from, std::string_view to) {
    ALLOCATE_O_MTR(1);
    TRANSFER_MTR(from, 1);
    TRANSFER_MTR_INV(to, 1);
    DEALLOCATE_O_MTR();
}

} // namespace

void procedure_banner(std::string_view text) {
    console::line();
    console::put(fmt::A(text, kBannerWidth));
}

void warn_unused_loads(int32_t analysis) {
    using namespace MOD_DATA;
    bool point = false, defect = false;
    if (BC.allocated())
        for (int32_t r = 1; r <= N_BC && r <= BC.ubound(1); ++r) {
            const int code = static_cast<int>(std::lround(BC(r, 1)));
            point = point || code == 11 || code == 12;
            defect = defect || code == 41;
        }
    const bool thermal = T_COST_FLAG || T_LINR_FLAG || T_DISK_FLAG;
    // Analyses 167 (as the prestress) and 199 load with the temperature field alone.
    const bool thermal_analysis = analysis == 167 || analysis == 199;
    const std::string a = std::to_string(analysis);
    if (thermal && !thermal_analysis)
        WARNING("WARNING: THE TEMPERATURE LOAD OF BC.dat (T-COST, T-LINR, T-DISK) IS NOT APPLIED IN ANALYSIS " + a +
                " (ANALYSES 167 AND 199 APPLY IT)");
    if (defect) WARNING("WARNING: THE DEFECT LOADS OF BC.dat (D-EFECT) ARE NOT APPLIED IN ANALYSIS " + a);
    if (point && thermal_analysis)
        WARNING("WARNING: THE POINT LOADS OF BC.dat (F-POINT, M-POINT) ARE NOT APPLIED IN ANALYSIS " + a +
                " (ITS ONLY LOAD IS THE TEMPERATURE FIELD)");
}

void constraints_and_loads_phase(int32_t analysis) {
    MATRIX_ALLOCATION();
    BC_EVAL();
    // A static solution reads FORCES alone (101) or the thermal load alone
    // (199): 101 reads none of the body-force vectors.
    if (analysis == 101 || analysis == 199) F_BF_VECTOR(true, analysis == 199);
    if (analysis != 103) warn_unused_loads(analysis);
}

void static_solution_phase(const Array1<double>& rhs) {
    using namespace MOD_DATA;
    using MOD_MATRICES::K_MAT;
    solution_label(35);
    // A static solution has no modes: the arrays of the eigen results go
    // before the factorisation, for good.
    EIGENVECTORS.deallocate();
    EIG_AUX.deallocate();
    // Nor does anything after it read the body-force vectors but the one
    // that is its right-hand side: the others go too.
    release_body_force_vectors(&rhs);
    if (!KMAT_FLAG && stored_symmetric(K_MAT)) {
        // Nothing reads the stiffness after its solve unless it is dumped: its
        // lower half goes before the factorisation, so that the factor never
        // meets a second copy of the matrix, its columns once the solver
        // holds its own copy of the pattern, its values once the solver holds
        // the values it factorised, and the rest after the solve. The element
        // records go for the factorisation too (on a second thread while the
        // triangle is made), and come back for the post-processing (while the
        // rest of the stiffness goes on the second thread).
        beside([] { reduce_to_upper_triangle(MOD_MATRICES::K_MAT); }, release_element_records, false);
        solve_stiffness_upper(
            "LIN_SOL_REAL_PARDISO", N_DOF, K_MAT.NZ, K_MAT.ROW_P.storage(), K_MAT.COL.storage(), K_MAT.VAL.storage(),
            rhs.storage(), UNKNOWNS.storage(),
            [] {
                MOD_MATRICES::K_MAT.COL.deallocate();
                malloc_trim(0);
            },
            [] { MOD_MATRICES::K_MAT.VAL.deallocate(); }, K_MAT.TIES.empty() ? nullptr : &K_MAT.TIES);
        beside(
            restore_element_records, [] { MOD_MATRICES::K_MAT.release(); }, true);
    } else {
        LIN_SOL_REAL_PARDISO("SP", N_DOF, K_MAT.NZ, K_MAT.ROW_P.storage(), K_MAT.COL.storage(), K_MAT.VAL.storage(),
                             rhs.storage(), UNKNOWNS.storage(), K_MAT.TIES.empty() ? nullptr : &K_MAT.TIES);
    }
    // An ordering made ahead that the solve did not take (a stiffness solved
    // by the LU) has no analysis left to serve.
    platform::drop_ordering_ahead();
    for (int32_t i = 1; i <= N_DOF; ++i) UNKNOWNS(i) = UNKNOWNS(i) + UNKNOWNS_IMP(i);
    solver::check_finite_solution("LIN_SOL_REAL_PARDISO", "THE STATIC SOLUTION", UNKNOWNS.data(),
                                  UNKNOWNS.storage().size(), rhs.data());
    console::line(fmt::A("OK", 2));
}

double frequency_in_hertz(double freq) { return std::sqrt(1.0 / std::abs(freq)) * 0.5 / kPiSingle; }

void free_vibration_phase() {
    using namespace MOD_DATA;
    using MOD_MANAGEMENT::N_MODES;
    using MOD_MATRICES::K_MAT;
    using MOD_MATRICES::M_MAT;
    solution_label(35);
    // A free vibration reads no body-force vector: they go before the eigen
    // solve.
    release_body_force_vectors(nullptr);
    int32_t nconv = 0;
    if (!KMAT_FLAG && !MMAT_FLAG && both_stored_symmetric(K_MAT, M_MAT)) {
        // Nothing reads the two matrices after the eigen solve unless they are
        // dumped: each keeps its upper triangle alone, which the factorisation
        // and the products with K and M read in place, and both go after it.
        // The element records go for the eigen solve (on a second thread
        // while the triangles are made) and come back for the
        // post-processing (while the matrices go on the second thread).
        beside(
            [] {
                reduce_to_upper_triangle(MOD_MATRICES::K_MAT);
                reduce_to_upper_triangle(MOD_MATRICES::M_MAT);
            },
            release_element_records, false);
        nconv =
            solve_modes_upper(N_DOF, N_MODES, K_MAT.NZ, K_MAT.COL.storage(), K_MAT.ROW_P.storage(), K_MAT.VAL.storage(),
                              M_MAT.NZ, M_MAT.COL.storage(), M_MAT.ROW_P.storage(), M_MAT.VAL.storage(), FREQ.storage(),
                              DAMP.storage(), EIGENVECTORS.storage(), EIG_AUX.storage(),
                              K_MAT.TIES.empty() ? nullptr : &K_MAT.TIES);
        beside(
            restore_element_records,
            [] {
                MOD_MATRICES::K_MAT.release();
                MOD_MATRICES::M_MAT.release();
            },
            true);
    } else {
        nconv = EIG_SOL_REAL_ARP("SP", N_DOF, N_MODES, K_MAT.NZ, K_MAT.COL.storage(), K_MAT.ROW_P.storage(),
                                 K_MAT.VAL.storage(), M_MAT.NZ, M_MAT.COL.storage(), M_MAT.ROW_P.storage(),
                                 M_MAT.VAL.storage(), FREQ.storage(), DAMP.storage(), EIGENVECTORS.storage(),
                                 EIG_AUX.storage(), K_MAT.TIES.empty() ? nullptr : &K_MAT.TIES);
    }
    platform::drop_ordering_ahead(); // the eigen solve's analyses are made
    if (nconv < N_MODES) {
        WARNING("WARNING: ONLY THE " + std::to_string(nconv) + " CONVERGED MODES ARE REPORTED");
        N_MODES = nconv;
    }
    // Side file: the values 1/omega^2 of the reported modes.
    std::vector<fmt::Item> items;
    items.reserve(static_cast<std::size_t>(N_MODES));
    for (int32_t i = 1; i <= N_MODES; ++i) items.emplace_back(FREQ(i));
    std::string rec;
    fmt::put_list(rec, std::span<const fmt::Item>(items.data(), items.size()));
    units::write_line(kFreqUnit, rec);
    units::flush(kFreqUnit);
    for (int32_t i = 1; i <= N_MODES; ++i) FREQ_OK(i) = frequency_in_hertz(FREQ(i));
    console::line(fmt::A("OK", 2));
}

void time_response_phase() {
    using namespace MOD_NEWMARK;
    solution_label(33);
    copy_named("K_MTR", "K_TOT");
    copy_named("M_MTR", "M_TOT");
    // The Rayleigh coefficients are the single-precision constants 0.005 and 0.01.
    RAYLEIGH_A = static_cast<double>(0.005f);
    RAYLEIGH_B = static_cast<double>(0.01f);
    ALLOCATE_O_MTR(3);
    TRANSFER_MTR("K_TOT", 1);
    TRANSFER_MTR("M_TOT", 2);
    SCALE_SLOT(1, RAYLEIGH_A);
    SCALE_SLOT(2, RAYLEIGH_B);
    SUM_MAT_CRS(1, 2, 3);
    TRANSFER_MTR_INV("D_TOT", 3);
    DEALLOCATE_O_MTR();
    // The effective matrix is regular even for a mechanism: K itself is
    // checked, factorised on the effective matrix's analysis.
    NEWMARK_REAL_SOLVER(&MOD_MATRICES::K_MAT);
    platform::drop_ordering_ahead(); // the integration's analyses are made
    console::line(fmt::A("OK", 2));
}

void freq_response_phase() {
    solution_label(35);
    // K - omega^2 M is regular away from the natural frequencies even for a
    // mechanism: check K itself.
    solver::check_stiffness_for_mechanisms("FREQ_RESP_REAL_SOLVER", MOD_DATA::N_DOF,
                                           MOD_MATRICES::K_MAT.ROW_P.storage(), MOD_MATRICES::K_MAT.COL.storage(),
                                           MOD_MATRICES::K_MAT.VAL.storage());
    FREQ_RESP_REAL_SOLVER();
    console::line(fmt::A("OK", 2));
}

void complex_freq_response_phase() {
    solution_label(35);
    FREQ_RESP_COMPLEX_SOLVER_2();
    console::line(fmt::A("OK", 2));
}

void build_stiffness(double ratio, bool mass_follows, JointTieForm ties) {
    ALL_MAT(ratio, "ALL", "K_MAT");
    MOD_MATRICES::TIE_PART apart;
    K_UU_MATRIX(ties == JointTieForm::MULTIPLIERS ? &apart : nullptr);
    BC_SPRINGS_K();
    // A stiffness that is not symmetric bit for bit goes to the LU, whose
    // pivots show no mechanism through multipliers: its ties go in as their
    // penalty.
    if (!apart.empty() && !store_symmetric()) {
        add_tie_penalty(apart);
        apart.clear();
    }
    K_MAT_ASSEMBLY();
    MOD_MATRICES::K_MAT.TIES = std::move(apart);
    // The mass's store takes the rows over: the same model gives its rows
    // the same room.
    if (mass_follows) release_keeping_rows();
    else ALL_MAT(ratio, "DAL");
}

namespace {

/// Unknowns from which the stiffness's ordering is made ahead on a run of
/// several threads.
constexpr int32_t kOrderAheadUnknowns = 20000;

bool orders_ahead() {
    return MOD_DATA::N_DOF >= kOrderAheadUnknowns && platform::start_thread_choice().used >= 2;
}

} // namespace

bool joins_lagrange_sections() {
    using namespace BEAM_JOINTS;
    for (const Joint& j : JOINTS)
        for (int32_t s = j.first; s < j.first + j.count; ++s)
            if (SIDES[static_cast<std::size_t>(s)].kind == SideKind::LAGRANGE) return true;
    return false;
}

void order_structure_ahead(JointTieForm ties) {
    if (!orders_ahead()) return;
    // The ties' multipliers change the pattern the factorisation orders.
    if (ties == JointTieForm::MULTIPLIERS && joins_lagrange_sections()) return;
    UpperPattern p = STRUCTURAL_UPPER_PATTERN();
    if (p.starts.empty()) return;
    platform::order_ahead_upper(MOD_DATA::N_DOF, std::move(p.starts), std::move(p.columns));
}

void order_stiffness_ahead() {
    using MOD_MATRICES::K_MAT;
    if (!orders_ahead()) return;
    if (!K_MAT.built() || K_MAT.NR != MOD_DATA::N_DOF || !K_MAT.TIES.empty()) return;
    platform::order_ahead(K_MAT.NR, K_MAT.ROW_P.data(), K_MAT.COL.data(), 1);
}

void build_mass(double ratio) {
    ALL_MAT(ratio, "ALL", "M_MAT"); // takes the rows the stiffness's store kept, or frees them
    M_MATRIX();
    M_MAT_ASSEMBLY();
    ALL_MAT(ratio, "DAL");
}

} // namespace zuno
