#pragma once
// In core or out of core: where the Cholesky factorisation of a symmetric
// positive-definite matrix runs, decided from the memory the run will need
// against the memory it may take.
//
// The run's limit is the memory budget of ZUNO_MEMORY_BUDGET when it is set,
// otherwise kInCoreShare of the memory the run can have: what it holds now
// (its resident set) and what it can still be given: the least of what the
// machine can give (MemAvailable of /proc/meminfo), what the memory limit of
// its control group leaves and what its address-space limit leaves (the
// support layer's available_memory). The factorisation runs in core when what the run holds plus
// what the in-core factorisation adds (the factor the analysis predicts, the
// library's work space and copies of the matrix) stays within the limit, and
// out of core otherwise, with its factor in files of the temporary folder.
// When the temporary folder cannot take the factor files it runs in core all
// the same if, without a budget, the memory the run can have holds it.
#include <string>
#include <string_view>

#include "support/memory.hpp"

namespace zuno::platform {

using zuno::AvailableMemory;
using zuno::MemoryBound;

/// Name of the environment variable of the memory budget.
inline constexpr const char* kMemoryBudgetVariable = "ZUNO_MEMORY_BUDGET";

/// Share of the memory the run can have that an in-core factorisation may
/// bring it to without a budget: the rest stays for the rest of the run (the
/// eigenvectors, the result files) and the machine's other work.
inline constexpr double kInCoreShare = 0.8;

/// In-core need from which the console names the path every factorisation
/// takes (smaller ones are named in the solver information file only, unless
/// a budget is set or they go out of core): 1 GiB.
inline constexpr double kNamedNeedBytes = 1073741824.0;

/// Memory sizes stay below this many bytes, 2^63, the most a signed 64-bit
/// byte count holds.
inline constexpr double kMemorySizeBound = 9223372036854775808.0;

/// Reads a memory size: a positive number of MiB, or a number followed by a
/// unit, M, MB, MiB, G, GB, GiB, T, TB or TiB (in any case, all powers of
/// 1024; blanks around the number and the unit are ignored). False when the
/// text is no such size or the size is kMemorySizeBound or more.
bool parse_memory_size(std::string_view text, double& bytes);

/// The memory budget: bytes, or a negative value when ZUNO_MEMORY_BUDGET is
/// not set (or empty). A value that is no memory size, or one of
/// kMemorySizeBound bytes or more, gives a negative value and its diagnosis
/// in `error`.
double memory_budget_bytes(std::string* error = nullptr);

/// Stops the run naming ZUNO_MEMORY_BUDGET and its value when the value is no
/// memory size (at the start of the run, before anything is read).
void check_memory_budget();

/// Memory the run holds now: its resident set, bytes (0 when unknown).
double resident_memory_bytes();

/// A memory or disk size for messages: "512 KiB" below 1 MiB, else "3105 MiB".
std::string size_text(double bytes);

/// The figures of one decision, bytes.
struct MemoryFigures {
    double held = 0.0;      ///< what the run holds
    double need = 0.0;      ///< what the in-core factorisation adds to it
    double available = 0.0; ///< what the run can still be given
    double budget = -1.0;   ///< ZUNO_MEMORY_BUDGET; negative: none
    MemoryBound bound = MemoryBound::machine; ///< the limit that sets `available`
};

/// The run's memory limit: the budget, or kInCoreShare of held + available.
double memory_limit(const MemoryFigures& m);
/// True when the in-core factorisation keeps the run within its limit.
bool fits_in_core(const MemoryFigures& m);
/// True when, the temporary folder failing, the factorisation may still run
/// in core: no budget, and held + need within held + available.
bool may_fall_back_in_core(const MemoryFigures& m);

/// Why a factorisation runs where it runs.
enum class PlacementCause {
    fits,            ///< in core: within the limit
    over_limit,      ///< out of core: the limit is exceeded
    folder_fallback, ///< in core: over the limit, but the temporary folder cannot take the factor files
    folder_failed    ///< nowhere: over the limit and the temporary folder cannot take the factor files
};

/// The sentence that names the path and its cause, for the console and the
/// solver information file (no leading blank). `folder` is the run's factor
/// folder (out of core); `folder_cause` what the temporary folder lacks
/// (fallback, failure).
std::string placement_text(PlacementCause cause, const MemoryFigures& m, std::string_view folder = {},
                           std::string_view folder_cause = {});

class SparseCholesky;
class OutOfCoreCholesky;

/// Where the last analysis of a handle put the factorisation of a symmetric
/// positive-definite matrix (type 2), in core (SparseCholesky) or out of core
/// (OutOfCoreCholesky), and why (the rule above).
struct FactorPath {
    bool decided = false;     ///< a type-2 analysis took place
    bool out_of_core = false; ///< the factor goes to files
    bool named = false;       ///< worth a console line: out of core, a fallback, a budget or a big factor
    int cause = 0;            ///< the PlacementCause, as a number
    std::string folder;       ///< the run's factor folder (out of core)
    std::string text;         ///< the sentence naming path and cause
};

/// Chooses in or out of core for the matrix (n, ia, ja from `base`) whose
/// in-core analysis stands in `chol`, and analyses it out of core in `ooc`
/// when that is the choice (`chol` then released); `path` says where and
/// why. Returns the analysis code (-10 when neither path can take it, its
/// diagnosis then in factor_file_diagnosis(); -2 when the run cannot have the
/// memory the factorisation out of core needs, its diagnosis then in
/// memory_diagnosis()). The unknowns from `primal` on are multipliers
/// (OutOfCoreCholesky::analyse); -1: none.
int place_factorisation(SparseCholesky& chol, OutOfCoreCholesky& ooc, FactorPath& path, int n, const int* ia,
                        const int* ja, int base, int primal = -1);

/// Records, as factor_file_diagnosis(), that writing the factor files of
/// `predicted_bytes` in `folder` failed at the factorisation.
void note_factor_file_failure(const std::string& folder, double predicted_bytes);

/// What the last failure with error -10 found: the temporary folder, its
/// cause and the memory figures ("" before any such failure).
const std::string& factor_file_diagnosis();

/// "THE OUT-OF-CORE FACTORISATION NEEDS 275 MiB BESIDE THE 168 MiB THE RUN
/// HOLDS, MORE THAN THE 225 MiB THE CGROUP MEMORY LIMIT LEAVES" (the address-
/// space limit's or the machine's words where either sets what is available).
std::string out_of_core_memory_text(double need, double held, const AvailableMemory& available);

/// What the last placement that the memory the run can have stopped found
/// (out_of_core_memory_text); "" when the last placement found room.
const std::string& memory_diagnosis();

} // namespace zuno::platform
