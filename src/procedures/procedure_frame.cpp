// The shared steps of the prestress, rotor and aeroelastic procedures.
#include "procedures/procedure_frame.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "iofile/report_files.hpp"
#include "matrices/crs_matrix_operations.hpp"
#include "matrices/matrices_shared.hpp"
#include "mod/mod_data.hpp"
#include "mod/mod_management.hpp"
#include "post/postprocessing.hpp"
#include "solver/solvers.hpp"
#include "solver/sparse_direct.hpp"
#include "support/format.hpp"
#include "support/memory.hpp"
#include "support/stop.hpp"
#include "support/text.hpp"
#include "support/units.hpp"

namespace zuno::frame {

void banner(std::string_view routine, std::string_view file, std::string_view text, int width) {
    TRACE(routine, file);
    console::line();
    console::put(fmt::A(text, width));
    console::line();
}

void check_mode_request(ModeProblems problems, int vectors_per_mode) {
    // A negative N_DOF counts as zero, and 64-bit counts let 2 * n be formed for any 32-bit N_DOF
    // without overflow.
    const int64_t n = std::max(MOD_DATA::N_DOF, 0);
    const int64_t modes = MOD_MANAGEMENT::N_MODES;
    const std::string asked = "ANALYSIS.dat: N. MODES " + std::to_string(modes);
    auto reject = [](const std::string& object) {
        // CHECK receives no status argument, so the non-zero IOS has to be set before the call for
        // the request to count as failed.
        MOD_MANAGEMENT::IOS = 1;
        CHECK("procedure_frame", "CHECK_MODE_REQUEST", "READING", object);
    };
    if (modes < 1) reject(asked + " BELOW 1: THE ANALYSIS COMPUTES MODES");
    // The eigen solver gives at most order - 2 eigenpairs of a problem; with
    // both kinds of problem the linear one bounds the count.
    const bool linear = problems != ModeProblems::Quadratic;
    // With n = 10 the limit is 8 for Linear and Both (10 - 2) and 18 for Quadratic (20 - 2). The
    // floor of zero keeps the limit from going negative when n is 0 or 1.
    const int64_t most = std::max<int64_t>((linear ? n : 2 * n) - 2, 0);
    if (modes > most)
        reject(asked + " ABOVE " + std::to_string(most) + ", THE MOST " +
               (linear ? "AN EIGENPROBLEM OF " + std::to_string(n) + " UNKNOWNS GIVES"
                       : "THE QUADRATIC EIGENPROBLEM OF " + std::to_string(n) + " UNKNOWNS (ORDER " +
                             std::to_string(2 * n) + ") GIVES"));
    // The largest problem sets the solver's basis and its dense workspace,
    // whose length the eigen library takes in 32 bits.
    const int64_t order = problems == ModeProblems::Linear ? n : 2 * n;
    // The order is fixed here and only the mode count varies, so the search below can try other
    // counts with the same formula.
    auto workspace = [order](int64_t m) { return arnoldi_workspace_entries(arnoldi_basis_vectors(order, m)); };
    constexpr int64_t kLength32 = std::numeric_limits<int32_t>::max();
    if (workspace(modes) > kLength32) {
        // Bisection for the largest mode count that fits, which relies on the workspace not
        // shrinking as modes are added. From 0 and 100 it tries 50, then 25 if 50 is too long or
        // 75 if it fits, and ends when the bounds are neighbours. The lower bound 0 is taken as
        // fitting without being evaluated.
        int64_t fits = 0, beyond = modes; // workspace(fits) fits, workspace(beyond) does not
        while (beyond - fits > 1) {
            const int64_t mid = fits + (beyond - fits) / 2;
            (workspace(mid) > kLength32 ? beyond : fits) = mid;
        }
        reject(asked + " ABOVE " + std::to_string(fits) + ", THE MOST WHOSE EIGEN-SOLVER WORKSPACE FITS A 32-BIT " +
               "LENGTH (" + std::to_string(arnoldi_basis_vectors(order, modes)) + " BASIS VECTORS NEED " +
               std::to_string(workspace(modes)) + " ENTRIES)");
    }
    // The sizes are multiplied as doubles because the products of order, basis and modes need only
    // be estimates and cannot overflow here.
    const double ncv = static_cast<double>(arnoldi_basis_vectors(order, modes));
    // Eight bytes per value, for the basis with ten further vectors of the same order, the dense
    // workspace and the kept vectors. For example, 2 vectors per mode, 5 modes and 1000 unknowns
    // add 10000 values, or 80000 bytes.
    const double bytes =
        8.0 * (static_cast<double>(order) * (ncv + 10.0) + static_cast<double>(workspace(modes)) +
               static_cast<double>(vectors_per_mode) * static_cast<double>(modes) * static_cast<double>(n));
    if (exceeds_memory(bytes))
        reject(asked + ": THE EIGEN SOLVER AND THE MODES OF " + std::to_string(n) + " UNKNOWNS NEED " +
               bytes_text(bytes) + ", " + available_memory_text());
}

std::string records_text(const std::vector<int32_t>& records) {
    constexpr std::size_t kNamed = 10;
    // The result carries its own leading blank, so callers append it straight to a record name,
    // and an empty list adds nothing.
    if (records.empty()) return "";
    std::string text;
    for (std::size_t i = 0; i < records.size() && i < kNamed; ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(records[i]);
    // Twelve records give the first ten numbers and then " AND 2 MORE".
    if (records.size() > kNamed) text += " AND " + std::to_string(records.size() - kNamed) + " MORE";
    return (records.size() > 1 ? " (RECORDS " : " (RECORD ") + text + ")";
}

namespace {

/// The BC_CED.dat rows of `kind` as records_text names them; `count` their number.
std::string bearing_rows(int32_t kind, int32_t& count) {
    std::vector<int32_t> rows;
    // Rows count from 1, so the index that is stored is also the record number shown to the user.
    // The kind is kept as a double in column 1 and is cut to a whole number for the comparison.
    for (int32_t r = 1; r <= MOD_DATA::N_BCC; ++r)
        if (static_cast<int32_t>(MOD_DATA::BCC(r, 1)) == kind) rows.push_back(r);
    count = static_cast<int32_t>(rows.size());
    return records_text(rows);
}

} // namespace

void check_bearing_records(std::string_view analysis, BearingRecords applied) {
    int32_t n_stiff = 0, n_damp = 0;
    const std::string stiff = bearing_rows(1, n_stiff);
    const std::string damp = bearing_rows(2, n_damp);
    // Clearing the count alone is enough: the damping text is built regardless but enters the
    // message only when n_damp is above zero.
    if (applied == BearingRecords::DampingOnly) n_damp = 0;
    if (n_stiff == 0 && n_damp == 0) return;
    const std::string stiff_part = "THE BEARING STIFFNESS OF KSUPCED" + stiff;
    const std::string damp_part = "THE BEARING DAMPING OF DSUPCED" + damp;
    const std::string springs = n_stiff > 1 ? "SUP-CED RECORDS" : "A SUP-CED RECORD";
    // The stiffness has a place in every analysis: the springs of BC.dat.
    // Damping of supports has none outside the analyses that take it.
    const std::string no_damping = "THE ANALYSIS HAS NO BEARING DAMPING (107, 109, 117 AND 165 APPLY IT): REMOVE THE " +
                                   std::string(n_damp > 1 ? "DSUPCED RECORDS" : "DSUPCED RECORD");
    std::string text = "BC_CED.dat: " + std::string(analysis) + " DOES NOT APPLY ";
    if (n_stiff > 0 && n_damp > 0)
        text += stiff_part + " NOR " + damp_part + ": GIVE THE STIFFNESS AS " + springs +
                " OF BC.dat AT THE SAME POINT; " + no_damping;
    else if (n_stiff > 0) text += stiff_part + ": GIVE IT AS " + springs + " OF BC.dat AT THE SAME POINT";
    else text += damp_part + ": " + no_damping;
    MOD_MANAGEMENT::IOS = 1;
    CHECK("procedure_frame", "CHECK_BEARING_RECORDS", "READING", text);
}

// Both functions take no arguments and work on shared state, so anything they depend on must be
// set before this call, as build_speed_bearings does with its frequency. The assembly must come
// before "DAL", which releases the row store it reads.
void build_bracket(double ratio, std::string_view matrix, void (&builder)(), void (&assembly)()) {
    ALL_MAT(ratio, "ALL", matrix);
    builder();
    assembly();
    ALL_MAT(ratio, "DAL");
}

// The target is written only once the sum stands in slot 3, so it may also be one of the two
// operands.
void slot_sum(std::string_view a, std::string_view b, std::string_view target) {
    ALLOCATE_O_MTR(3);
    TRANSFER_MTR(a, 1);
    TRANSFER_MTR(b, 2);
    SUM_MAT_CRS(1, 2, 3);
    TRANSFER_MTR_INV(target, 3);
    DEALLOCATE_O_MTR();
}

void slot_sum_chain(std::initializer_list<std::string_view> terms, std::string_view target) {
    const auto n = static_cast<int32_t>(terms.size());
    // One slot for the first term and two for each further one: three terms take five slots, with
    // sums in 3 and 5. The list must name at least one term; a single term is simply copied to the
    // target.
    ALLOCATE_O_MTR(2 * n - 1);
    int32_t last = 1;
    for (auto it = terms.begin(); it != terms.end(); ++it) {
        if (it == terms.begin()) {
            TRANSFER_MTR(*it, 1);
            continue;
        }
        // Slot `last` holds the sum so far, the next term goes into the slot after it, and the new
        // sum lands two slots on.
        TRANSFER_MTR(*it, last + 1);
        SUM_MAT_CRS(last, last + 1, last + 2);
        last += 2;
    }
    TRANSFER_MTR_INV(target, last);
    DEALLOCATE_O_MTR();
}

namespace {

// Returns the named matrix itself, not a copy, so writing through the reference changes the total.
// An unknown code stops the run.
MOD_MATRICES::CRS_MATRIX& total_of(std::string_view code) {
    MOD_MATRICES::CRS_MATRIX* t = write_back_code_matrix(code);
    if (t == nullptr) stop_with_message(" ERROR IN TRANSFER_MTR_INV");
    return *t;
}

/// image := the values of work slot `slot`.
void take_values(int32_t slot, Array1<double>& image) {
    // The slot must still be allocated, so callers take the values before DEALLOCATE_O_MTR.
    const MOD_MATRICES::WORK_MATRIX& w = MOD_MATRICES::O_MTR(slot);
    image.allocate(w.NZ);
    std::copy(w.VO.storage().begin(), w.VO.storage().end(), image.storage().begin());
}

} // namespace

void value_image(std::string_view total, std::string_view contributor, Array1<double>& image) {
    MOD_MATRICES::CRS_MATRIX& T = total_of(total);
    // The zeroing has to precede the transfer into slot 1, or the total's old values would be
    // mixed into the image. The total's values are lost, so a caller must form them anew
    // afterwards.
    T.VAL.fill(0.0);
    // The zero-valued total plus the contributor: the sum keeps the total's
    // pattern and entry order, and its values are the contributor's.
    ALLOCATE_O_MTR(3);
    TRANSFER_MTR(total, 1);
    TRANSFER_MTR(contributor, 2);
    SUM_MAT_CRS(1, 2, 3);
    // The sum's pattern contains the total's, so equal counts prove that nothing was added. One
    // contributor entry outside a total of 100 entries would give 101. The sum also stores every
    // diagonal entry, so the total's pattern must already hold the whole diagonal.
    if (MOD_MATRICES::O_MTR(3).NZ != T.NZ)
        stop_with_message(" ERROR IN THE VALUE IMAGE OF " + std::string(contributor) + " IN " + std::string(total) +
                          ": ITS ENTRIES ARE NOT ALL WITHIN THE PATTERN OF " + std::string(total));
    take_values(3, image);
    DEALLOCATE_O_MTR();
}

void single_image(std::string_view total, std::string_view contributor, Array1<double>& image) {
    ALLOCATE_O_MTR(1);
    TRANSFER_MTR(contributor, 1);
    TRANSFER_MTR_INV(total, 1);
    take_values(1, image);
    DEALLOCATE_O_MTR();
    // Unlike value_image, this needs no earlier pattern in the total: the transfer above supplies
    // it, and the image then matches the total entry for entry.
    MOD_MATRICES::CRS_MATRIX& T = total_of(total);
    std::copy(image.storage().begin(), image.storage().end(), T.VAL.storage().begin());
}

void prestress_solution(std::string_view mode, const MOD_MATRICES::CRS_MATRIX& op, const Array1<double>& load,
                        int32_t post_as, bool add_imposed) {
    using namespace MOD_DATA;
    UNKNOWNS.fill(0.0);
    LIN_SOL_REAL_PARDISO(mode, N_DOF, op.NZ, op.ROW_P.storage(), op.COL.storage(), op.VAL.storage(), load.storage(),
                         UNKNOWNS.storage());
    // The imposed values are added after the solve and before the finite check, so the check
    // covers the complete state that POST uses.
    if (add_imposed)
        for (int32_t i = 1; i <= N_DOF; ++i) UNKNOWNS(i) = UNKNOWNS(i) + UNKNOWNS_IMP(i);
    solver::check_finite_solution("LIN_SOL_REAL_PARDISO", "THE PRESTRESS SOLUTION", UNKNOWNS.data(),
                                  UNKNOWNS.storage().size(), load.data());
    // The analysis number is shared state, so it is swapped only around POST and then put back for
    // the rest of the procedure. unit_spin_prestress passes 101, for instance, to have its result
    // treated as linear static.
    const int32_t own = MOD_MANAGEMENT::ANALYSIS_TYPE;
    MOD_MANAGEMENT::ANALYSIS_TYPE = post_as;
    POST();
    MOD_MANAGEMENT::ANALYSIS_TYPE = own;
}

namespace {

/// The first item of a list-directed answer line as a whole number, or
/// false when the line does not start with one.
bool first_integer(const std::string& line, int32_t& value) {
    const std::size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    std::size_t e = line.find_first_of(" \t,\r", b);
    if (e == std::string::npos) e = line.size();
    const char* first = line.data() + b;
    const char* last = line.data() + e;
    // from_chars does not accept a leading plus sign, so it is skipped here; a lone "+" leaves
    // nothing to convert and is refused.
    if (*first == '+') ++first;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // The number must fill the whole item: "2, x" gives 2, while "2x" and "2.0" are refused, as is
    // a value beyond 32 bits.
    return ec == std::errc() && ptr == last;
}

std::string options_text(std::initializer_list<int32_t> options) {
    std::string t;
    for (int32_t o : options) t += (t.empty() ? "" : ", ") + std::to_string(o);
    return t;
}

} // namespace

// The order of the options matters, since the first is the default, and the list must not be
// empty. Blank lines do not count as refused answers, so input holding nothing else still leads to
// the default.
int32_t console_choice(std::initializer_list<int32_t> options) {
    bool refused = false;
    std::string line;
    while (true) {
        if (!console::read_line(line)) {
            // After a wrong answer the default is not taken silently, because the user evidently
            // meant to choose something else.
            if (refused)
                stop_with_message(" ERROR: NO VALID ANSWER ON THE CONSOLE BEFORE THE END OF INPUT; THE ANSWERS ARE " +
                                  options_text(options));
            const int32_t first = *options.begin();
            console::line(" NO CONSOLE INPUT: ANSWER " + std::to_string(first) + " TAKEN");
            return first;
        }
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue; // a list-directed read skips empty lines
        int32_t v = 0;
        if (first_integer(line, v) && std::find(options.begin(), options.end(), v) != options.end()) {
            // An answer from a pipe or a file does not show on the console: the log records it here.
            console::line(" ANSWER " + std::to_string(v) + " TAKEN");
            return v;
        }
        refused = true;
        console::line(" ANSWER \"" + rtrim(line) + "\" IS NOT ONE OF " + options_text(options) + ": ANSWER AGAIN");
    }
}

void solution_label() {
    console::line();
    console::put(pad_right("--> SOLUTION COMPUTATION:", 35));
}

void solution_done() { console::line(fmt::A("OK", 2)); }

void clear_eigen_results() {
    using namespace MOD_DATA;
    // The arrays are shared by successive solutions, as in a sweep over spin speeds, so clearing
    // them keeps values of an earlier solve from passing as new ones.
    FREQ.fill(0.0);
    DAMP.fill(0.0);
    EIGENVECTORS.fill(0.0);
    EIG_AUX.fill(0.0);
}

void scale_modes() {
    using namespace MOD_DATA;
    for (int32_t k = 1; k <= MOD_MANAGEMENT::N_MODES; ++k) {
        double m = 0.0;
        // The largest magnitude is used, so signs are kept: (1, -4, 2) becomes (0.25, -1, 0.5). A
        // NaN component never replaces m, because the comparison inside std::max is false for it.
        for (int32_t i = 1; i <= N_DOF; ++i) m = std::max(m, std::abs(EIGENVECTORS(i, k)));
        // Skipping the column avoids a division by zero; a column made up only of NaN also ends
        // here, as m stays 0.
        if (!(m > 0.0)) {
            WARNING("WARNING: MODE " + std::to_string(k) + " HAS NO NON-ZERO COMPONENT: IT IS LEFT UNSCALED");
            continue;
        }
        for (int32_t i = 1; i <= N_DOF; ++i) EIGENVECTORS(i, k) = EIGENVECTORS(i, k) / m;
    }
}

void write_line_checked(int unit, std::string_view text) {
    // The units layer stops the run naming the file when the line is refused.
    units::write_line(unit, text);
    // Flushing each line keeps the results written so far in the file even if a later step stops
    // the run.
    units::flush(unit);
}

std::string e15_record(std::span<const double> values) {
    std::string rec;
    // With no separators, readers must split by width: a speed line for 3 modes holds 8 values, or
    // 120 characters.
    for (double v : values) fmt::put_E_table(rec, v, 15, 5);
    return rec;
}

} // namespace zuno::frame
