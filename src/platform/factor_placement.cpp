/*
 * Decides whether a sparse factorisation stays in memory or writes its factors to files, and words
 * that decision for the user. place_factorisation compares what the process holds plus the
 * predicted need with a limit, which is either the user's budget or a share of the memory within
 * reach. Over the limit, it hands the in-core pivot order to the out-of-core solver in the run's
 * factor folder, and returns to memory only if the folder fails and may_fall_back_in_core agrees.
 * Explanations of failures stay in two process-wide strings, which the diagnosis functions at the
 * end return.
 */
#include "platform/factor_placement.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/factor_folder.hpp"
#include "platform/out_of_core_cholesky.hpp"
#include "platform/sparse_cholesky.hpp"
#include "support/memory.hpp"
#include "support/stop.hpp"

namespace zuno::platform {

namespace {

constexpr double kMiB = 1048576.0;

std::string mib(double bytes) { return size_text(bytes); }

// The result is a view into the caller's text, so it must not outlive it; text of blanks alone
// gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Each figure is rounded by itself, so the parts need not add up: 1.4 MiB held and 1.4 MiB needed
// read as 3 MiB IN CORE (1 MiB HELD, 1 MiB FOR THE FACTORISATION).
std::string run_text(const MemoryFigures& m) {
    return "THE RUN NEEDS " + mib(m.held + m.need) + " IN CORE (" + mib(m.held) + " HELD, " + mib(m.need) +
           " FOR THE FACTORISATION)";
}

/// The limit that sets what the run can still be given, when it is not the machine's free memory.
std::string bound_text(const MemoryFigures& m) {
    switch (m.bound) {
    case MemoryBound::cgroup: return "THE CGROUP MEMORY LIMIT";
    case MemoryBound::address_space: return "THE ADDRESS-SPACE LIMIT (ulimit -v)";
    // The machine's own memory yields the empty text, which limit_text and under_bound test to
    // choose their wording.
    case MemoryBound::machine: break;
    }
    return {};
}

std::string limit_text(const MemoryFigures& m) {
    // A negative budget means that none is set.
    if (m.budget >= 0.0) return "ITS LIMIT OF " + mib(m.budget) + " (" + kMemoryBudgetVariable + ")";
    const std::string bound = bound_text(m);
    return "ITS LIMIT OF " + mib(memory_limit(m)) + " (" + std::to_string(std::lround(100 * kInCoreShare)) +
           " % OF THE " + mib(m.held) + " IT HOLDS AND THE " + mib(m.available) +
           (bound.empty() ? " AVAILABLE)" : " " + bound + " LEAVES)");
}

/// " UNDER THE CGROUP MEMORY LIMIT" after what the run can have; empty when the machine sets it.
std::string under_bound(const MemoryFigures& m) {
    const std::string bound = bound_text(m);
    return bound.empty() ? bound : " UNDER " + bound;
}

} // namespace

// The negated test turns NaN as well as negative sizes into 0. Rounding comes after the unit is
// chosen, so 1536 bytes read as 2 KiB and one byte below a MiB as 1024 KiB.
std::string size_text(double bytes) {
    if (!(bytes >= 0.0)) bytes = 0.0;
    if (bytes < kMiB) return std::to_string(std::llround(bytes / 1024.0)) + " KiB";
    return std::to_string(std::llround(bytes / kMiB)) + " MiB";
}

namespace {

/// A memory size of `text` by its form alone: false when the text is no
/// such size; `bytes` may be beyond any byte count (even infinite).
bool read_memory_size(std::string_view text, double& bytes) {
    text = trim(text);
    std::size_t k = 0;
    // Digits on either side of the point are enough: "5." and ".5" pass, "." alone does not.
    bool digits = false;
    while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k, digits = true;
    if (k < text.size() && text[k] == '.') {
        ++k;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k, digits = true;
    }
    if (!digits) return false;
    // The view has no terminating zero of its own, hence the copy. Only digits and a point reach
    // strtod, so signs, exponents and hexadecimal forms are refused, and a very long number
    // becomes infinite.
    const double number = std::strtod(std::string(text.substr(0, k)).c_str(), nullptr);
    const std::string_view unit = trim(text.substr(k));
    // Every unit is a power of two, MB meaning the same as MiB, and a bare number counts MiB: "1.5
    // GB" gives 1.5 * 1024 * 1048576 = 1610612736 bytes.
    double scale = 0.0;
    if (unit.empty() || same_text(unit, "M") || same_text(unit, "MB") || same_text(unit, "MiB")) scale = kMiB;
    else if (same_text(unit, "G") || same_text(unit, "GB") || same_text(unit, "GiB")) scale = kMiB * 1024.0;
    else if (same_text(unit, "T") || same_text(unit, "TB") || same_text(unit, "TiB")) scale = kMiB * 1048576.0;
    else return false;
    if (!(number > 0.0)) return false;
    bytes = number * scale;
    return true;
}

} // namespace

// On false, the caller's value is left untouched. The bound itself is refused, and so is infinity.
bool parse_memory_size(std::string_view text, double& bytes) {
    double read = 0.0;
    if (!read_memory_size(text, read) || !(read < kMemorySizeBound)) return false;
    bytes = read;
    return true;
}

// Returns -1 both for a budget that is unset or blank and for one that cannot be used; only the
// error text tells these apart.
double memory_budget_bytes(std::string* error) {
    const char* v = std::getenv(kMemoryBudgetVariable);
    if (v == nullptr || trim(v).empty()) return -1.0;
    double bytes = 0.0;
    if (parse_memory_size(v, bytes)) return bytes;
    if (error == nullptr) return -1.0;
    const std::string named = std::string(" ERROR: THE MEMORY BUDGET ") + kMemoryBudgetVariable + " = \"" + v + "\"";
    // The text has already been refused once, so if its form reads well here, its size was the
    // reason.
    if (read_memory_size(v, bytes))
        *error = named + " IS MORE THAN A 64-BIT BYTE COUNT HOLDS: GIVE AT MOST " +
                 std::to_string(static_cast<long long>(kMemorySizeBound / kMiB) - 1) + " MiB";
    else
        *error = named + " IS NOT A MEMORY SIZE: GIVE A POSITIVE NUMBER OF MiB, OR A NUMBER FOLLOWED BY MiB, GiB OR "
                         "TiB (E.G. 4096 OR 4GiB)";
    return -1.0;
}

// place_factorisation asks for the budget without an error text and would take a malformed one as
// no budget; this check is what stops the run on it.
void check_memory_budget() {
    std::string error;
    memory_budget_bytes(&error);
    if (!error.empty()) stop_with_message(error);
}

// The second number of statm is the resident set in pages: 25600 pages of 4096 bytes are 100 MiB.
// An unreadable file counts as nothing held.
double resident_memory_bytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0.0, resident = 0.0;
    if (!(statm >> pages >> resident)) return 0.0;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

// A budget covers the whole run, what it already holds included, and replaces the share
// altogether.
double memory_limit(const MemoryFigures& m) {
    return m.budget >= 0.0 ? m.budget : kInCoreShare * (m.held + m.available);
}

// Equality fits: with a budget of 4096 MiB and 1000 MiB held, a need of 3096 MiB stays in core and
// 3097 MiB does not.
bool fits_in_core(const MemoryFigures& m) { return m.held + m.need <= memory_limit(m); }

// The fallback may use all the available memory, not just the share, but never goes past a budget
// the user set.
bool may_fall_back_in_core(const MemoryFigures& m) { return m.budget < 0.0 && m.need <= m.available; }

std::string placement_text(PlacementCause cause, const MemoryFigures& m, std::string_view folder,
                           std::string_view folder_cause) {
    switch (cause) {
    case PlacementCause::fits: return "SPARSE FACTORISATION IN CORE: " + run_text(m) + ", WITHIN " + limit_text(m);
    case PlacementCause::over_limit:
        return "SPARSE FACTORISATION OUT OF CORE, FACTOR FILES IN " + std::string(folder) + ": " + run_text(m) +
               ", MORE THAN " + limit_text(m);
    case PlacementCause::folder_fallback:
        return "SPARSE FACTORISATION IN CORE: " + run_text(m) + ", MORE THAN " + limit_text(m) + ", BUT " +
               temporary_folder_text() + " CANNOT TAKE THE FACTOR FILES: " + std::string(folder_cause) +
               "; THE RUN CAN HAVE " + mib(m.held + m.available) + under_bound(m);
    case PlacementCause::folder_failed:
        return temporary_folder_text() + " CANNOT TAKE THE OUT-OF-CORE FACTOR FILES: " + std::string(folder_cause) +
               "; IN CORE " + run_text(m) + ", MORE THAN " +
               (m.budget >= 0.0 ? limit_text(m) : "THE " + mib(m.held + m.available) + " IT CAN HAVE" + under_bound(m));
    }
    return {};
}

namespace {

// Unlike the memory diagnosis, this text is not cleared when a new placement starts, so it has
// meaning only after a failure with the factor files.
std::string& last_factor_file_diagnosis() {
    static std::string text;
    return text;
}

std::string& last_memory_diagnosis() {
    static std::string text;
    return text;
}

} // namespace

std::string out_of_core_memory_text(double need, double held, const AvailableMemory& available) {
    const std::string bound = available.bound == MemoryBound::cgroup ? "THE CGROUP MEMORY LIMIT LEAVES"
                              : available.bound == MemoryBound::address_space
                                  ? "THE ADDRESS-SPACE LIMIT (ulimit -v) LEAVES"
                                  : "THE MACHINE HAS AVAILABLE";
    return "THE OUT-OF-CORE FACTORISATION NEEDS " + mib(need) + " BESIDE THE " + mib(held) +
           " THE RUN HOLDS, MORE THAN THE " + mib(available.bytes) + " " + bound;
}

// The in-core solver must already be analysed, since its predicted peak and pivot order are used
// here. On ok, path.out_of_core tells which solver to go on with.
int place_factorisation(SparseCholesky& chol, OutOfCoreCholesky& ooc, FactorPath& path, int n, const int* ia,
                        const int* ja, int base, int primal) {
    last_memory_diagnosis().clear();
    MemoryFigures m;
    m.held = resident_memory_bytes();
    m.need = chol.predicted_peak_bytes();
    const AvailableMemory available = available_memory();
    m.available = available.bytes;
    m.bound = available.bound;
    m.budget = memory_budget_bytes();
    path = FactorPath{};
    path.decided = true;
    // Fills the path from the figures gathered above. A placement is named unless it is an in-core
    // fit with no budget and a need below kNamedNeedBytes.
    auto settle = [&](PlacementCause cause, std::string_view folder = {}, std::string_view why = {}) {
        path.cause = static_cast<int>(cause);
        path.out_of_core = cause == PlacementCause::over_limit;
        path.named = cause != PlacementCause::fits || m.budget >= 0.0 || m.need >= kNamedNeedBytes;
        path.folder = folder;
        path.text = placement_text(cause, m, folder, why);
    };
    if (fits_in_core(m)) {
        settle(PlacementCause::fits);
        return sparse_error::ok;
    }
    // The factor goes to files of the run's factor folder, in the order the
    // in-core analysis chose.
    FactorFolder folder;
    std::string cause;
    // Starting from this code lets a refused folder take the same way out as a solver that cannot
    // use it.
    int code = sparse_error::factor_files;
    if (run_factor_folder(folder, cause)) {
        // The solver gets library_path, which respects its length limit, while free space and
        // messages use the real path.
        code = ooc.analyse(n, ia, ja, base, chol.pivot_order(), folder.library_path, primal);
        // Free space that cannot be read stays negative and is not held against the folder.
        const double free = code == sparse_error::ok ? free_disk_bytes(folder.path) : -1.0;
        if (free >= 0.0 && free < ooc.predicted_file_bytes()) {
            cause =
                "IT HAS " + size_text(free) + " FREE, THE FACTOR FILES NEED " + size_text(ooc.predicted_file_bytes());
            ooc.release();
            code = sparse_error::factor_files;
        } else if (code == sparse_error::factor_files) {
            cause = "THE OUT-OF-CORE SOLVER CANNOT USE ITS FOLDER " + folder.path;
        }
    }
    if (code == sparse_error::ok) {
        // Released before memory is measured, so that what it gives back can count for the solver
        // out of core. From here on there is no return to the in-core factorisation.
        chol.release();
        // The factorisation out of core needs memory of its own (the
        // library's front and work space, the copies of the matrix): where
        // the run cannot have it, the kernel would end the run in the middle
        // of it, or the allocation fail there.
        const AvailableMemory now = available_memory_for(ooc.peak_memory_bytes());
        // Written so that a peak that is not a number is refused too. The path then keeps no text;
        // the reason is in the memory diagnosis.
        if (!(ooc.peak_memory_bytes() <= now.bytes)) {
            last_memory_diagnosis() = out_of_core_memory_text(ooc.peak_memory_bytes(), resident_memory_bytes(), now);
            ooc.release();
            return sparse_error::no_memory;
        }
        settle(PlacementCause::over_limit, folder.path);
        return code;
    }
    // Other errors of the analysis go to the caller as they are, with the in-core solver not
    // released.
    if (code != sparse_error::factor_files) return code;
    if (may_fall_back_in_core(m)) {
        // The in-core solver still has its analysis, as it is released only once the files are
        // accepted or the run gives up.
        settle(PlacementCause::folder_fallback, {}, cause);
        return sparse_error::ok;
    }
    settle(PlacementCause::folder_failed, {}, cause);
    last_factor_file_diagnosis() = path.text;
    chol.release();
    return code;
}

// For a failure while the files are being written, after placement had accepted the folder. Free
// space is read anew, so it can differ from what placement saw.
void note_factor_file_failure(const std::string& folder, double predicted_bytes) {
    const double free = free_disk_bytes(folder);
    last_factor_file_diagnosis() = temporary_folder_text() +
                                   " CANNOT TAKE THE OUT-OF-CORE FACTOR FILES: WRITING THEM IN " + folder +
                                   " FAILED (" + (free >= 0.0 ? size_text(free) : std::string("AN UNKNOWN SIZE")) +
                                   " FREE THERE, " + size_text(predicted_bytes) + " NEEDED)";
}

const std::string& factor_file_diagnosis() { return last_factor_file_diagnosis(); }

const std::string& memory_diagnosis() { return last_memory_diagnosis(); }

} // namespace zuno::platform
