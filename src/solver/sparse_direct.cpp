// The platform sparse direct solver under the program's calling contract.
#include "solver/sparse_direct.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

#include "integ/integration.hpp"
#include "iofile/report_files.hpp"
#include "mod/element_types.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "mod/tie_part.hpp"
#include "platform/factor_folder.hpp"
#include "platform/sparse_calling_sequence.hpp"
#include "platform/sparse_pattern.hpp"
#include "platform/thread_setup.hpp"
#include "struct/beam_joints.hpp"
#include "struct/constraints_subroutine.hpp"
#include "struct/input_processing.hpp"
#include "struct/section_offset.hpp"
#include "support/format.hpp"
#include "support/memory.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno::solver {

namespace {
const int kOne = 1;
const int kMsgLvl = 0;

/// Joins text pieces by appending (no operator+ chains on temporaries).
std::string join(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) s.append(p.data(), p.size());
    return s;
}
} // namespace

DirectSolve::DirectSolve(int mtype, int refinement) : mtype_(mtype), refinement_(refinement) {
    for (auto& p : pt_) p = nullptr;
    for (auto& v : iparm_) v = 0;
    iparm_[0] = 1; // the entries below replace the defaults
    iparm_[1] = 2; // nested dissection
    iparm_[3] = 0; // direct factorisation only
    iparm_[4] = 0; // no user permutation
    iparm_[5] = 0; // solution into x, b unchanged
    iparm_[7] = refinement_;
    iparm_[9] = 13;  // pivot perturbation 1e-13
    iparm_[10] = 1;  // scaling
    iparm_[12] = 1;  // weighted matching
    iparm_[17] = -1; // report factor non-zeros
    iparm_[18] = -1; // report factorisation operations
    if (mtype_ == 13) iparm_[2] = 1;
}

DirectSolve::~DirectSolve() { release(); }

void DirectSolve::gather_triangle(const int32_t* ia, const void* a) {
    tri_a_.resize(static_cast<std::size_t>(tri_ia_.empty() ? 0 : tri_ia_.back() - 1));
    platform::gather_tails(n_, ia, 1, diag_pos_, static_cast<const double*>(a), tri_a_.data());
}

void DirectSolve::take_ties(const MOD_MATRICES::TIE_PART* ties, double scale) {
    ties_ = ties != nullptr && !ties->empty() ? ties : nullptr;
    tie_scale_ = scale;
}

void DirectSolve::augment_pattern(const int32_t* ia, const int32_t* ja) {
    const MOD_MATRICES::TIE_PART& t = *ties_;
    const TieColumns cols = tie_columns(t, primal_);
    const int32_t m = t.rows();
    aug_ia_.assign(1, 1);
    aug_ja_.clear();
    aug_ia_.reserve(static_cast<std::size_t>(primal_ + m) + 1);
    aug_ja_.reserve(static_cast<std::size_t>(ia[primal_] - 1) + 2 * t.COL.size() + static_cast<std::size_t>(m));
    for (int32_t r = 0; r < primal_; ++r) {
        aug_ja_.insert(aug_ja_.end(), ja + (ia[r] - 1), ja + (ia[r + 1] - 1));
        for (int32_t q = cols.start[static_cast<std::size_t>(r)]; q < cols.start[static_cast<std::size_t>(r) + 1]; ++q)
            aug_ja_.push_back(primal_ + 1 + cols.row[static_cast<std::size_t>(q)]);
        aug_ia_.push_back(static_cast<int32_t>(aug_ja_.size()) + 1);
    }
    for (int32_t q = 0; q < m; ++q) {
        if (!upper_given_)
            aug_ja_.insert(aug_ja_.end(), t.COL.begin() + t.START[static_cast<std::size_t>(q)],
                           t.COL.begin() + t.START[static_cast<std::size_t>(q) + 1]);
        aug_ja_.push_back(primal_ + 1 + q);
        aug_ia_.push_back(static_cast<int32_t>(aug_ja_.size()) + 1);
    }
}

void DirectSolve::augment_values(const int32_t* ia, const double* a) {
    const MOD_MATRICES::TIE_PART& t = *ties_;
    const TieColumns cols = tie_columns(t, primal_);
    const int32_t m = t.rows();
    aug_a_.resize(static_cast<std::size_t>(aug_ia_.back() - 1));
    std::size_t at = 0;
    for (int32_t r = 0; r < primal_; ++r) {
        for (int32_t k = ia[r] - 1; k < ia[r + 1] - 1; ++k) aug_a_[at++] = a[k];
        for (int32_t q = cols.start[static_cast<std::size_t>(r)]; q < cols.start[static_cast<std::size_t>(r) + 1]; ++q)
            aug_a_[at++] = cols.val[static_cast<std::size_t>(q)];
    }
    for (int32_t q = 0; q < m; ++q) {
        if (!upper_given_)
            for (int32_t k = t.START[static_cast<std::size_t>(q)]; k < t.START[static_cast<std::size_t>(q) + 1]; ++k)
                aug_a_[at++] = t.VAL[static_cast<std::size_t>(k)];
        // The multiplier's diagonal: minus the tie's flexibility.
        aug_a_[at++] = -1.0 / (tie_scale_ * t.W[static_cast<std::size_t>(q)]);
    }
}

platform::Multipliers DirectSolve::tie_groups() const {
    const MOD_MATRICES::TIE_PART& t = *ties_;
    platform::Multipliers g;
    g.primal = primal_;
    g.start.assign(1, 0);
    for (int32_t k = 0; k < t.groups(); ++k) {
        const auto uk = static_cast<std::size_t>(k);
        for (int32_t r = t.GROUP[uk]; r < t.GROUP[uk + 1]; ++r) g.members.push_back(primal_ + r);
        for (int32_t f = t.FIXING_START[uk]; f < t.FIXING_START[uk + 1]; ++f)
            g.members.push_back(t.FIXING[static_cast<std::size_t>(f)] - 1);
        g.start.push_back(static_cast<int>(g.members.size()));
    }
    return g;
}

int DirectSolve::analyse(int32_t n, const int32_t* ia, const int32_t* ja, const void* a) {
    release();
    // A factor still being freed beside the run goes before another is made.
    finish_frees_beside();
    const int phase = 11;
    int perm = 0;
    int error = 0;
    double dummy = 0.0;
    // A matrix that is not symmetric in value goes the general way.
    if (mtype_ == 2 && !upper_given_ && (a == nullptr || !is_symmetric(n, ia, ja, static_cast<const double*>(a))))
        mtype_ = 11;
    primal_ = n;
    // The ties' multipliers follow the unknowns. The LU's pivots would not
    // show a mechanism through them: only the Cholesky factorisation takes
    // them, and the caller of any other assembles the ties' penalty.
    if (tie_rows() > 0) {
        if (mtype_ != 2) return platform::sparse_error::inconsistent;
        augment_pattern(ia, ja);
        ia = aug_ia_.data();
        ja = aug_ja_.data();
        n = primal_ + tie_rows();
    }
    n_ = n;
    const int32_t* pia = ia;
    const int32_t* pja = ja;
    const void* pa = a;
    if (mtype_ == 2) pa = nullptr;
    if (mtype_ == 2 && !upper_given_) {
        // The upper triangle: in every row, from the first column not left of
        // the diagonal to the row's end (columns ascend within a row).
        diag_pos_ = platform::diagonal_positions(n, ia, ja, 1);
        tri_ia_ = platform::tail_row_starts(n, ia, 1, diag_pos_, 1);
        tri_ja_.resize(static_cast<std::size_t>(tri_ia_.back() - 1));
        platform::gather_tails(n, ia, 1, diag_pos_, ja, tri_ja_.data());
        pia = tri_ia_.data();
        pja = tri_ja_.data();
    }
    live_ = true;
    if (tie_rows() > 0 && mtype_ == 2) error = platform::handle_multipliers(pt_, tie_groups());
    if (error == 0)
        platform::sparse_solver_phase(pt_, &kOne, &kOne, &mtype_, &phase, &n, pa, pia, pja, &perm, &kOne, iparm_,
                                      &kMsgLvl, &dummy, &dummy, &error);
    // The solver keeps its own copy of the pattern: the triangle's is not needed again.
    free_storage(tri_ja_);
    // Nor, but for the LU's factorisation, the augmented one.
    if (mtype_ == 2) free_storage(aug_ja_);
    analysed_ = error == 0;
    if (analysed_ && factor_once_) platform::handle_one_factorisation(pt_);
    name_threads();
    name_factor_path();
    factored_ = false;
    return error;
}

int DirectSolve::factor(const int32_t* ia, const int32_t* ja, const void* a) {
    finish_frees_beside(); // the factor's room, as in analyse
    const int phase = 22;
    int perm = 0;
    int error = 0;
    double dummy = 0.0;
    factored_ = false;
    if (tie_rows() > 0 && a != nullptr) {
        augment_values(ia, static_cast<const double*>(a));
        ia = aug_ia_.data();
        ja = mtype_ == 2 ? nullptr : aug_ja_.data();
        a = aug_a_.data();
    }
    const int32_t* pia = ia;
    const int32_t* pja = ja;
    const void* pa = a;
    if (mtype_ == 2 && a == nullptr) return platform::sparse_error::inconsistent;
    if (mtype_ == 2 && !upper_given_) {
        gather_triangle(ia, a);
        pia = tri_ia_.data();
        pja = nullptr; // the pattern is the analysed triangle
        pa = tri_a_.data();
    }
    platform::sparse_solver_phase(pt_, &kOne, &kOne, &mtype_, &phase, &n_, pa, pia, pja, &perm, &kOne, iparm_, &kMsgLvl,
                                  &dummy, &dummy, &error);
    // The solver holds the values it factorised: the triangle copy goes.
    free_storage(tri_a_);
    free_storage(aug_a_);
    factored_ = error == 0;
    factor_error_ = error;
    refinement_reported_ = false;
    return error;
}

int DirectSolve::solve(const void* b, void* x, int32_t nrhs) {
    const int phase = 33;
    int perm = 0;
    int error = 0;
    iparm_[7] = refinement_;
    if (tie_rows() == 0) {
        platform::sparse_solver_phase(pt_, &kOne, &kOne, &mtype_, &phase, &n_, nullptr, nullptr, nullptr, &perm, &nrhs,
                                      iparm_, &kMsgLvl, const_cast<void*>(b), x, &error);
        return error;
    }
    // The multipliers' loads are zero; their values are not given back.
    const auto np = static_cast<std::size_t>(primal_), na = static_cast<std::size_t>(n_);
    std::vector<double> bb(na * static_cast<std::size_t>(nrhs), 0.0), xx(bb.size(), 0.0);
    for (std::size_t j = 0; j < static_cast<std::size_t>(nrhs); ++j)
        std::copy_n(static_cast<const double*>(b) + j * np, np, bb.data() + j * na);
    platform::sparse_solver_phase(pt_, &kOne, &kOne, &mtype_, &phase, &n_, nullptr, nullptr, nullptr, &perm, &nrhs,
                                  iparm_, &kMsgLvl, bb.data(), xx.data(), &error);
    for (std::size_t j = 0; j < static_cast<std::size_t>(nrhs); ++j)
        std::copy_n(xx.data() + j * na, np, static_cast<double*>(x) + j * np);
    return error;
}

platform::SolveAccuracy DirectSolve::accuracy() const {
    return live_ ? platform::handle_solve_accuracy(const_cast<void**>(pt_)) : platform::SolveAccuracy{};
}

void DirectSolve::report_refinement(std::string_view routine, std::string_view matrix) {
    const platform::SolveAccuracy a = accuracy();
    if (!a.refining || refinement_reported_) return;
    refinement_reported_ = true;
    if (!units::is_open(kUnitReport)) return;
    units::write_line(kUnitReport, join({" Sparse factorisation refined in ", routine, ", ", matrix, ": ",
                                         refinement_text(a)}));
}

std::string refinement_text(const platform::SolveAccuracy& a) {
    return "backward error of its first solve " + diagnosis_figure(a.first) + ", at most " +
           diagnosis_figure(a.worst) + " after refinement (" + std::to_string(a.steps) +
           (a.steps == 1 ? " step in " : " steps in ") + std::to_string(a.solves) +
           (a.solves == 1 ? " solve)" : " solves)");
}

void DirectSolve::name_threads() {
    // Chosen once, before the run's first factorisation: said once.
    static bool named = false;
    if (named) return;
    named = true;
    const platform::ThreadChoice& choice = platform::run_thread_choice();
    const std::string text = platform::thread_choice_text(choice);
    if (text.empty()) return;
    console::warning(text);
    if (units::is_open(kUnitReport)) units::write_line(kUnitReport, text);
    const std::string busy = platform::busy_cores_warning(choice);
    if (!busy.empty()) WARNING(busy);
}

void DirectSolve::name_factor_path() {
    const std::string unlocked = platform::take_factor_folder_warning();
    if (!unlocked.empty()) WARNING(unlocked);
    const platform::FactorPath path = platform::handle_factor_path(pt_);
    factor_path_ = path.decided && !path.text.empty() ? path.text : std::string();
    if (!path.decided || !path.named || !analysed_) return;
    // One line per kind of path and cause in a run: a loop that factorises
    // again and again (time steps, Newton iterations) says it once.
    static int last_named = -1;
    const int kind = 2 * path.cause + (path.out_of_core ? 1 : 0);
    if (kind == last_named) return;
    last_named = kind;
    // After the progress label's result, when one is pending.
    console::warning(" " + path.text);
}

void DirectSolve::release() {
    if (!live_) return;
    if (release_beside_) {
        platform::release_handle_beside(pt_, platform::run_thread_choice().used >= 2);
    } else {
        const int phase = -1;
        int perm = 0;
        int error = 0;
        double dummy = 0.0;
        platform::sparse_solver_phase(pt_, &kOne, &kOne, &mtype_, &phase, &n_, nullptr, nullptr, nullptr, &perm, &kOne,
                                      iparm_, &kMsgLvl, &dummy, &dummy, &error);
    }
    live_ = false;
    analysed_ = false;
    factored_ = false;
    free_storage(diag_pos_);
    free_storage(tri_ia_);
    free_storage(tri_ja_);
    free_storage(tri_a_);
    free_storage(aug_ia_);
    free_storage(aug_ja_);
    free_storage(aug_a_);
}

void DirectSolve::release_factors() {
    if (!live_) return;
    const int phase = 0;
    int perm = 0;
    int error = 0;
    double dummy = 0.0;
    platform::sparse_solver_phase(pt_, &kOne, &kOne, &mtype_, &phase, &n_, nullptr, nullptr, nullptr, &perm, &kOne,
                                  iparm_, &kMsgLvl, &dummy, &dummy, &error);
    factored_ = false;
}

bool RepeatedFactorisation::same_pattern(int32_t n, const int32_t* ia, const int32_t* ja) const {
    return platform::same_pattern(n, ia, ja, 1, ia_, ja_, 1);
}

int RepeatedFactorisation::factor(int32_t n, const int32_t* ia, const int32_t* ja, const double* a, int& phase) {
    if (!same_pattern(n, ia, ja)) {
        cholesky_.release();
        lu_.release();
        ia_.assign(ia, ia + n + 1);
        ja_.assign(ja, ja + (ia[n] - 1));
    }
    // The pattern's analysis at the first use of a factorisation, then its values.
    auto factorise = [&](DirectSolve& ds) {
        phase = 11;
        int error = ds.analysed() ? 0 : ds.analyse(n, ia, ja, a);
        if (error == 0) {
            phase = 22;
            error = ds.factor(ia, ja, a);
        }
        last_ = &ds;
        return error;
    };
    if (is_symmetric(n, ia, ja, a)) {
        const int error = factorise(cholesky_);
        // Not positive definite (a speed beyond a critical one): the LU takes it.
        if (error != platform::sparse_error::zero_pivot) {
            lu_.release_factors();
            return error;
        }
    }
    cholesky_.release_factors();
    return factorise(lu_);
}

int RepeatedFactorisation::solve(const double* b, double* x) { return last_->solve(b, x); }

std::vector<int32_t> DirectSolve::pivot_unknowns(bool negative, bool* sound) const {
    std::vector<int32_t> hits;
    if (sound != nullptr) *sound = false;
    if (!live_ || iparm_[55] != 1 || n_ < 1) return hits;
    const std::size_t n = static_cast<std::size_t>(n_);
    const std::size_t width = mtype_ == 13 ? 2 : 1;
    std::vector<double> df(width * n), da(width * n);
    int error = 0;
    platform::handle_diagonals(pt_, df.data(), da.data(), &kOne, &error);
    if (error != 0) return hits;
    // An unknown's diagonal is that of the matrix the system stands for: its
    // ties' share included, as where the ties are in the entries.
    const std::size_t np = static_cast<std::size_t>(primal_);
    std::vector<double> tie_share;
    if (tie_rows() > 0) tie_share = tie_diagonal(*ties_, primal_);
    bool all_sound = true;
    for (std::size_t j = 0; j < n; ++j) {
        const double d = df[width * j];
        double a = da[width * j];
        if (std::isnan(d)) {
            all_sound = false; // not reached by a failed factorisation
            continue;
        }
        // A multiplier's pivot is below zero; one that is not stopped the
        // factorisation (named by the unknowns it leaves unreached).
        if (j >= np) {
            all_sound = all_sound && d < 0.0;
            continue;
        }
        if (!tie_share.empty()) a += tie_scale_ * tie_share[j];
        // A pivot at round-off of the unknown's diagonal, whatever its sign:
        // no stiffness. (The ties of beam joints put at most 1e7 times the
        // stiffness of the unknowns they tie on their diagonal, far inside
        // the ratio.)
        const bool mechanism = d == 0.0 || std::abs(a) > kMechanismPivotRatio * std::abs(d);
        const bool below_zero = !mechanism && mtype_ == 2 && d < 0.0;
        all_sound = all_sound && !mechanism && !below_zero;
        if (negative ? below_zero : mechanism) hits.push_back(static_cast<int32_t>(j) + 1);
    }
    if (sound != nullptr) *sound = all_sound;
    return hits;
}

double DirectSolve::largest_diagonal(const std::vector<int32_t>& unknowns) const {
    if (!live_ || iparm_[55] != 1 || n_ < 1) return 0.0;
    const std::size_t n = static_cast<std::size_t>(n_);
    const std::size_t width = mtype_ == 13 ? 2 : 1;
    std::vector<double> df(width * n), da(width * n);
    int error = 0;
    platform::handle_diagonals(pt_, df.data(), da.data(), &kOne, &error);
    if (error != 0) return 0.0;
    double largest = 0.0;
    for (int32_t k : unknowns)
        if (k >= 1 && static_cast<std::size_t>(k) <= n)
            largest = std::max(largest, std::abs(da[width * static_cast<std::size_t>(k - 1)]));
    return largest;
}

bool DirectSolve::unnamed_negative_pivot() const {
    if (mtype_ != 2 || factor_error_ != platform::sparse_error::zero_pivot) return false;
    bool sound = false;
    pivot_unknowns(false, &sound);
    return sound;
}

std::vector<int32_t> DirectSolve::mechanism_unknowns() const { return pivot_unknowns(false); }

std::vector<int32_t> DirectSolve::negative_pivot_unknowns() const { return pivot_unknowns(true); }

bool is_symmetric(int32_t n, const int32_t* ia, const int32_t* ja, const double* a) {
    if (n < 1 || ia == nullptr || ja == nullptr || a == nullptr) return false;
    // Rows are visited in ascending order, so the entries left of the
    // diagonal of row c are met in ascending column order: one cursor per
    // row walks them while the entries right of the diagonal are visited.
    std::vector<int32_t> cursor(static_cast<std::size_t>(n));
    for (int32_t r = 0; r < n; ++r) cursor[static_cast<std::size_t>(r)] = ia[r] - 1;
    for (int32_t r = 0; r < n; ++r) {
        // Every entry left of the diagonal of row r was matched by an entry
        // right of the diagonal of an earlier row.
        const int32_t k0 = cursor[static_cast<std::size_t>(r)];
        if (k0 < ia[r + 1] - 1 && ja[k0] - 1 < r) return false;
        for (int32_t k = k0; k < ia[r + 1] - 1; ++k) {
            const int32_t c = ja[k] - 1;
            if (c < r || c >= n) return false;
            if (c == r) continue;
            int32_t& q = cursor[static_cast<std::size_t>(c)];
            if (q >= ia[c + 1] - 1 || ja[q] - 1 != r || a[q] != a[k]) return false;
            ++q;
        }
    }
    return true;
}

UpperTriangle symmetric_upper_triangle(int32_t n, const int32_t* ia, const int32_t* ja, const double* a) {
    UpperTriangle t;
    if (!is_symmetric(n, ia, ja, a)) return t;
    t.row_p.assign(static_cast<std::size_t>(n) + 1, 1);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t k = ia[i] - 1; k < ia[i + 1] - 1; ++k)
            if (ja[k] > i) {
                t.col.push_back(ja[k]);
                t.val.push_back(a[k]);
            }
        t.row_p[static_cast<std::size_t>(i) + 1] = static_cast<int32_t>(t.col.size()) + 1;
    }
    return t;
}

std::string describe_unknown(int32_t k) {
    using namespace MOD_DATA;
    // Records released for the factorisation are built again to name the node.
    restore_element_records();
    std::string text = "UNKNOWN " + std::to_string(k);
    if (!CONN_GLB.allocated()) return text;
    for (int32_t g = 1; g <= N_NODE_GLB; ++g) {
        const auto first = static_cast<int32_t>(CONN_GLB(g, 10));
        const auto last = static_cast<int32_t>(CONN_GLB(g, 11));
        if (k < first || k > last) continue;
        const int32_t pos = k - first + 1;
        // The structural node: the element node of the first assembly node on g.
        int32_t label = 0;
        int32_t code = 0;
        for (int32_t e = 1; e <= N_ELEM && label == 0; ++e) {
            const ELEM_INFO_TYPE& el = ELEM_INFO(e);
            for (int32_t a = 1; a <= el.N_ASB_NODES; ++a) {
                if (el.GLB_NODE(a) != g) continue;
                const auto node = static_cast<int32_t>(el.ASSEMBLY_INFO(a, 2));
                const auto term = static_cast<int32_t>(el.ASSEMBLY_INFO(a, 3));
                const int32_t row = CONNECTIVITY(e, 2 + node);
                label = row >= 1 && row <= N_NODES ? static_cast<int32_t>(STRUCT_NODES(row, 1)) : row;
                const NODE_TYPE& nd = el.NODE(node);
                const int32_t layout = nd.KIND == 2 || nd.KIND == 12 ? term : 1;
                if (layout >= 1 && layout <= static_cast<int32_t>(nd.S_NODE.size()) && pos <= 10)
                    code = nd.S_NODE(layout).DOF_CODE(pos);
                break;
            }
        }
        text += " (NODE " + std::to_string(label) + " AT X, Y, Z =" + fmt::ES(CONN_GLB(g, 2), 12, 4) + "," +
                fmt::ES(CONN_GLB(g, 3), 12, 4) + "," + fmt::ES(CONN_GLB(g, 4), 12, 4);
        const auto term = static_cast<int32_t>(CONN_GLB(g, 6));
        if (static_cast<int32_t>(CONN_GLB(g, 5)) == 1) text += ", TAYLOR TERM " + std::to_string(term);
        else text += ", SECTION NODE AT ITS POSITION";
        static const char* const kDirection[] = {"X", "Y", "Z"};
        if (code >= 1 && code <= 3) text += std::string(", DIRECTION ") + kDirection[code - 1];
        else text += ", DOF CODE " + std::to_string(code);
        return text + beam_joint_note(g) + ")";
    }
    return text;
}

namespace {

constexpr std::size_t kNamed = 10;

/// "\n UNKNOWN ..." for each of the first ten of `unknowns`, and how many more.
std::string named_unknowns(const std::vector<int32_t>& unknowns) {
    std::string text;
    for (std::size_t i = 0; i < unknowns.size() && i < kNamed; ++i) text += "\n " + describe_unknown(unknowns[i]);
    if (unknowns.size() > kNamed) text += "\n AND " + std::to_string(unknowns.size() - kNamed) + " MORE";
    return text;
}

/// The text of a locking option as ANALYSIS.dat gives it in upper case.
const char* lock_text(LockOption o) {
    switch (o) {
    case LockOption::NONE: return "NONE";
    case LockOption::REDI: return "REDI";
    case LockOption::SELI: return "SELI";
    case LockOption::MITC: return "MITC";
    case LockOption::OTHER: break;
    }
    return "?";
}

/// The global node whose unknowns hold unknown k (0 for none).
int32_t global_node_of(int32_t k) {
    using namespace MOD_DATA;
    if (!CONN_GLB.allocated()) return 0;
    for (int32_t g = 1; g <= N_NODE_GLB; ++g)
        if (k >= static_cast<int32_t>(CONN_GLB(g, 10)) && k <= static_cast<int32_t>(CONN_GLB(g, 11))) return g;
    return 0;
}

/// For the first named of `unknowns`: the solid elements on them whose
/// locking option leaves zero-energy modes, one line per element type: the
/// first such element, how many more, the option, the count and the options
/// of the type that leave none.
std::string zero_energy_elements(const std::vector<int32_t>& unknowns) {
    using namespace MOD_DATA;
    const LockOption opt = lock_option(MOD_MANAGEMENT::LOCK_3D);
    std::vector<char> on(static_cast<std::size_t>(std::max(N_NODE_GLB, 0)) + 1, 0);
    bool any = false;
    for (std::size_t i = 0; i < unknowns.size() && i < kNamed; ++i)
        if (const int32_t g = global_node_of(unknowns[i]); g > 0) on[static_cast<std::size_t>(g)] = any = true;
    if (!any) return {};
    std::string text;
    for (const ElementType& t : ELEMENT_TYPES) {
        const int modes = solid_zero_energy_modes(t.code, opt);
        if (modes == 0) continue;
        int32_t first = 0, count = 0;
        for (int32_t e = 1; e <= N_ELEM; ++e) {
            if (CONNECTIVITY(e, 1) != t.code) continue;
            const ELEM_INFO_TYPE& el = ELEM_INFO(e);
            bool holds = false;
            for (int32_t a = 1; a <= el.N_ASB_NODES && !holds; ++a) holds = on[static_cast<std::size_t>(el.GLB_NODE(a))] != 0;
            if (!holds) continue;
            if (first == 0) first = e;
            ++count;
        }
        if (first == 0) continue;
        std::string free;
        for (LockOption o : {LockOption::NONE, LockOption::REDI, LockOption::SELI, LockOption::MITC})
            if (solid_zero_energy_modes(t.code, o) == 0)
                free += std::string(free.empty() ? "" : ", ") + lock_text(o);
        text += "\n ELEMENT " + std::to_string(first) +
                (count > 1 ? " AND " + std::to_string(count - 1) + " MORE ELEMENTS OF THESE UNKNOWNS" : std::string()) +
                " (" + t.tag + " UNDER " + lock_text(opt) + ", THE SOLIDS' LOCKING OPTION OF ANALYSIS.dat) " +
                (count > 1 ? "HAVE " : "HAS ") + std::to_string(modes) + " ZERO-ENERGY MODES" +
                (count > 1 ? " EACH, DEFORMATIONS THAT THEIR" : ", DEFORMATIONS THAT ITS") +
                " INTEGRATION DOES NOT SEE: A MESH OF SUCH ELEMENTS CAN DEFORM WITHOUT STRAIN ENERGY WHERE NOTHING "
                "HOLDS THOSE MODES (A SINGLE LAYER OR ROW OF ELEMENTS). TAKE " + free + " FOR " + t.tag +
                (t.code == 301 || t.code == 303 ? ", OR H20 ELEMENTS" : "");
    }
    return text;
}

/// When the model rests on spring supports weaker than the pivot test can
/// tell from a mechanism next to the diagonal entries of `unknowns`: the
/// line that says so and how stiff they must be.
std::string weak_springs(const std::vector<int32_t>& unknowns, const DirectSolve& ds) {
    const std::vector<SpringSupport> springs = spring_supports();
    if (springs.empty()) return {};
    double stiffest = 0.0;
    int32_t record = 0;
    for (const SpringSupport& s : springs)
        for (const auto& row : s.k)
            for (double k : row)
                if (std::abs(k) > stiffest) stiffest = std::abs(k), record = s.record;
    std::vector<int32_t> named(unknowns.begin(), unknowns.begin() + static_cast<std::ptrdiff_t>(std::min(unknowns.size(), kNamed)));
    const double diagonal = ds.largest_diagonal(named);
    if (!(stiffest * kMechanismPivotRatio < diagonal)) return {};
    return "\n THE MODEL RESTS ON SUP-CED SPRINGS OF BC.dat WEAKER THAN " + diagnosis_figure(1.0 / kMechanismPivotRatio) +
           " OF THE DIAGONAL ENTRIES OF THESE UNKNOWNS (THE STIFFEST SPRING " + diagnosis_figure(stiffest) +
           ", BC NUMBER " + std::to_string(record) + "; THE DIAGONAL ENTRIES UP TO " + diagnosis_figure(diagonal) +
           "): WHERE ONLY SUCH SPRINGS HOLD THE MODEL, ITS PIVOTS FALL TO ROUND-OFF AND THIS TEST TAKES THEM FOR A "
           "MECHANISM. STIFFEN THE SPRINGS TO AT LEAST " + diagnosis_figure(10.0 / kMechanismPivotRatio * diagonal) +
           " (TEN TIMES THAT SHARE OF THOSE DIAGONAL ENTRIES), OR HOLD THE MODEL WITH D-POINT OR D-PLANE RECORDS";
}

/// For the first named of `unknowns` that is a Taylor term of degree two or
/// up of a beam whose section lies far from its axis (kFarSection): a line
/// that says so and how to mend it; empty elsewhere.
std::string far_section(const std::vector<int32_t>& unknowns) {
    using namespace MOD_DATA;
    if (!CONN_GLB.allocated()) return {};
    for (std::size_t i = 0; i < unknowns.size() && i < kNamed; ++i) {
        const int32_t g = global_node_of(unknowns[i]);
        if (g == 0 || static_cast<int32_t>(CONN_GLB(g, 5)) != 1 || CONN_GLB(g, 6) < 4.0) continue;
        for (int32_t e = 1; e <= N_ELEM; ++e) {
            const ELEM_INFO_TYPE& el = ELEM_INFO(e);
            bool on = false;
            for (int32_t a = 1; a <= el.N_ASB_NODES && !on; ++a) on = el.GLB_NODE(a) == g;
            if (!on) continue;
            double distance = 0.0, ratio = 0.0;
            if (!section_offset(e, distance, ratio) || !(ratio > kFarSection)) break;
            return "\n THE SECTION OF ELEMENT " + std::to_string(e) + " LIES" + fmt::ES(distance, 12, 4) +
                   " OFF ITS BEAM AXIS," + fmt::ES(ratio, 11, 3) +
                   " TIMES ITS OWN SIZE: ITS TAYLOR TERMS, POWERS OF THE SECTION COORDINATES MEASURED FROM THE "
                   "AXIS, LOSE THEIR PIVOTS SO FAR OUT; PUT THE BEAM AXIS THROUGH THE SECTION (ITS NODES AT THE "
                   "SECTION, ITS MESH ABOUT X' = Z' = 0)";
        }
    }
    return {};
}

} // namespace

void stop_on_mechanism(std::string_view routine, std::string_view matrix, const DirectSolve& ds) {
    const std::vector<int32_t> hits = ds.mechanism_unknowns();
    if (!hits.empty()) {
        std::string text = join({" ERROR IN ", routine, ": ", matrix,
                                 " IS SINGULAR: THE MODEL IS NOT CONSTRAINED AGAINST "
                                 "RIGID-BODY MOTION OR HAS AN UNCONNECTED PART (A MECHANISM). ",
                                 std::to_string(hits.size()), " UNKNOWN(S) WITHOUT STIFFNESS:"});
        text += named_unknowns(hits);
        // A section far from its axis leaves such pivots whatever the constraints.
        const std::string far = far_section(hits);
        text += far.empty() ? "\n CHECK THE CONSTRAINTS OF BC.dat (A D-POINT OR D-PLANE THAT PLACES NO NODE IS IN "
                              "WARNING_file.dat)"
                            : far;
        // Causes other than a missing constraint that leave such pivots.
        text += zero_energy_elements(hits);
        text += weak_springs(hits, ds);
        solver_stop(text);
    }
    // A pivot below zero, well clear of round-off: the stiffness itself is
    // indefinite, which no constraint mends.
    const std::vector<int32_t> negative = ds.negative_pivot_unknowns();
    const bool unnamed = negative.empty() && ds.unnamed_negative_pivot();
    if (negative.empty() && !unnamed) return;
    std::string text = join({" ERROR IN ", routine, ": THE FACTORISATION OF ", matrix,
                             " FAILED AT A NEGATIVE PIVOT: THE MATRIX IS NOT POSITIVE DEFINITE (AN INDEFINITE "
                             "STIFFNESS, AS A SPRING OR A MATERIAL OF NEGATIVE STIFFNESS GIVES). "});
    if (unnamed) {
        text += "THE FACTORISATION OUT OF CORE COUNTS ITS NEGATIVE PIVOTS BUT NAMES NO UNKNOWN";
    } else {
        text += std::to_string(negative.size()) + " UNKNOWN(S) WITH A NEGATIVE PIVOT:";
        text += named_unknowns(negative);
    }
    text += "\n CHECK THE SUP-CED SPRINGS OF BC.dat AND THE MATERIALS";
    solver_stop(text);
}

void check_stiffness_for_mechanisms(std::string_view routine, int32_t n, std::span<const int32_t> ROW_P,
                                    std::span<const int32_t> COL, std::span<const double> VAL) {
    check_crs(routine, "K_MAT", n, ROW_P.empty() ? 0 : ROW_P[static_cast<std::size_t>(n)] - 1, ROW_P, COL, VAL.size());
    DirectSolve ds(2, 0);
    ds.keep_pivots();
    int phase = 11;
    int error = ds.analyse(n, ROW_P.data(), COL.data(), VAL.data());
    if (error == 0) {
        phase = 22;
        error = ds.factor(ROW_P.data(), COL.data(), VAL.data());
        if (error == 0 || error == platform::sparse_error::zero_pivot)
            stop_on_mechanism(routine, "THE STIFFNESS MATRIX", ds);
    }
    if (error != 0) solver_stop(sparse_failure_text(routine, phase, error, "THE STIFFNESS MATRIX"));
}

void check_finite_solution(std::string_view routine, std::string_view what, const double* x, std::size_t n,
                           const double* load) {
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            solver_stop(join({" ERROR IN ", routine, ": ", what, " IS NOT FINITE AT UNKNOWN ", std::to_string(i + 1),
                              " (THE LOADS OR THE MODEL ARE TOO LARGE FOR DOUBLE PRECISION)"}));
    if (load == nullptr) return;
    // The work of the loads bounds the strain energy, hence every strain and
    // stress recovered from the solution: when it overflows, so do they.
    double work = 0.0;
    for (std::size_t i = 0; i < n; ++i) work += x[i] * load[i];
    if (!std::isfinite(work))
        solver_stop(join({" ERROR IN ", routine, ": THE WORK OF THE LOADS ON ", what,
                          " IS NOT FINITE: THE LOADS ARE TOO LARGE FOR DOUBLE PRECISION (THE STRAINS AND STRESSES "
                          "WOULD OVERFLOW)"}));
}

std::string diagnosis_figure(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3E", v);
    return text;
}

void check_matrix_in_range(std::string_view routine, std::string_view matrix, const double* values, std::size_t count,
                           std::string_view cause) {
    const double limit = std::sqrt(std::numeric_limits<double>::max());
    double largest = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            solver_stop(join({" ERROR IN ", routine, ": ", matrix, " IS NOT FINITE (", cause, ")"}));
        largest = std::max(largest, std::fabs(values[i]));
    }
    if (largest > limit) {
        solver_stop(join({" ERROR IN ", routine, ": ", matrix, " HOLDS AN ENTRY OF ", diagnosis_figure(largest),
                          ", WHOSE PRODUCTS IN THE FACTORISATION ARE NOT FINITE (", cause, ")"}));
    }
}

int real_matrix_type(std::string_view routine, std::string_view M_TYPE) {
    const std::string m = fixed(M_TYPE, 2);
    if (m == "SP") return 2;
    if (m == "SI" || m == "NS") return 11;
    solver_stop(
        join({" ERROR IN ", routine, ": UNKNOWN MATRIX MODE \"", M_TYPE, "\" (\"NS\", \"SP\" OR \"SI\" EXPECTED)"}));
}

void check_crs(std::string_view routine, std::string_view matrix, int32_t N, int32_t NZ, std::span<const int32_t> ROW_P,
               std::span<const int32_t> COL, std::size_t n_val) {
    auto fail = [&](const std::string& what) {
        solver_stop(join({" ERROR IN ", routine, ": THE MATRIX ", matrix, " CANNOT BE SOLVED: ", what}));
    };
    if (N < 1) fail("ITS ORDER IS " + std::to_string(N) + " (THE MODEL HAS NO UNKNOWNS)");
    if (ROW_P.size() < static_cast<std::size_t>(N) + 1)
        fail("IT HAS " + std::to_string(ROW_P.size()) + " ROW STARTS FOR ORDER " + std::to_string(N));
    if (ROW_P[0] != 1) fail("ITS FIRST ROW START IS " + std::to_string(ROW_P[0]) + ", NOT 1");
    for (int32_t r = 0; r < N; ++r)
        if (ROW_P[r + 1] < ROW_P[r]) fail("ITS ROW STARTS DECREASE AT ROW " + std::to_string(r + 1));
    const long long last = static_cast<long long>(ROW_P[N]) - 1;
    if (last != NZ) fail("ITS ROW STARTS HOLD " + std::to_string(last) + " ENTRIES BUT NZ IS " + std::to_string(NZ));
    if (static_cast<std::size_t>(last) > COL.size() || static_cast<std::size_t>(last) > n_val)
        fail("ITS COLUMN OR VALUE ARRAY IS SHORTER THAN ITS " + std::to_string(last) + " ENTRIES");
}

void check_length(std::string_view routine, std::string_view what, std::size_t have, std::size_t need) {
    if (have >= need) return;
    solver_stop(join({" ERROR IN ", routine, ": ", what, " HOLDS ", std::to_string(have), " ENTRIES, ",
                      std::to_string(need), " NEEDED"}));
}

std::string phase_name(int phase) {
    switch (phase) {
    case 11: return "ANALYSIS";
    case 22: return "FACTORISATION";
    case 33: return "SOLUTION";
    default: return "PHASE " + std::to_string(phase);
    }
}

void write_error_line(int code) { console::line(fmt::list({"The following ERROR was detected: ", code})); }

void solver_stop(const std::string& text) {
    stop_with_message(text); // the main routine writes it to the error file as well
}

std::string sparse_failure_text(std::string_view routine, int phase, int code, std::string_view matrix,
                                std::string_view context) {
    // The factor files' failure names the temporary folder and its cause; a
    // failure for memory names the limit that binds and what it leaves; a
    // library's own limit names the limit and the size.
    std::string files = code == platform::sparse_error::factor_files && !platform::factor_file_diagnosis().empty()
                            ? ": " + platform::factor_file_diagnosis()
                            : std::string();
    if (code == platform::sparse_error::no_memory)
        files = ": " + (platform::memory_diagnosis().empty() ? available_memory_text(available_memory())
                                                             : platform::memory_diagnosis());
    if (code == platform::sparse_error::beyond_limit && !platform::limit_diagnosis().empty())
        files = ": " + platform::limit_diagnosis();
    return join({" ERROR IN ", routine, ": THE SPARSE SOLVER FAILED IN THE ", phase_name(phase), " OF ", matrix,
                 " (ERROR ", std::to_string(code), ": ", platform::sparse_error_text(code), ")", files, context});
}

} // namespace zuno::solver
