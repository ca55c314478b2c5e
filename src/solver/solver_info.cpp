// The eigen solver's information file.
#include "solver/solver_info.hpp"

#include <algorithm>

#include "solver/sparse_direct.hpp"
#include "support/format.hpp"
#include "support/units.hpp"

namespace zuno::solver {

namespace {

// Produces the text of the eigen solver's information file. The matrix table is assembled as one
// string and written in a single call, while the completion, summary and factorisation lines go to
// the unit one by one, so their order in the file is the order in which the caller invokes them.
// The two status translators write nothing and only return a phrase for the caller's message. No
// state is kept between calls.
void put_line(std::string& out, const std::string& s) {
    out += s;
    out += '\n';
}

/// 1P Dw.d: the scientific field with the exponent letter D.
std::string d_field(double v, int w, int d) {
    std::string s = fmt::ES_table(v, w, d);
    const auto pos = s.find('E');
    // Text without an 'E' is returned unchanged; otherwise 1.5 in a field of 12 with 3 decimals
    // ends in 1.500D+00.
    if (pos != std::string::npos) s[pos] = 'D';
    return s;
}

} // namespace

std::string dmout_table_text(int32_t m, int32_t n, const double* a, int32_t lda, int32_t idigit,
                             std::string_view title) {
    std::string out;
    // Only the rule is capped: a title of 95 characters is printed whole above 80 dashes.
    const std::size_t lll = std::min<std::size_t>(title.size(), 80);
    put_line(out, "");
    put_line(out, " " + std::string(title));
    put_line(out, " " + std::string(lll, '-'));
    // An empty matrix leaves just the title block, without the closing line of blanks.
    if (m <= 0 || n <= 0 || lda <= 0) return out;
    // Only the size of the digit argument counts, and zero stands for 4: both -6 and 6 select four
    // columns of width 14.
    int ndigit = idigit < 0 ? -idigit : idigit;
    if (idigit == 0) ndigit = 4;
    int per_block, w, d, lead, trail;
    // In every layout lead + 7 + trail equals w, the 7 being "Col" and its four-character number,
    // so that a header is as wide as the value field: 4 + 7 + 1 = 12, 5 + 7 + 2 = 14, 7 + 7 + 4 =
    // 18, 9 + 7 + 6 = 22. Change these numbers together.
    if (ndigit <= 4) {
        per_block = 5, w = 12, d = 3, lead = 4, trail = 1;
    } else if (ndigit <= 6) {
        per_block = 4, w = 14, d = 5, lead = 5, trail = 2;
    } else if (ndigit <= 10) {
        per_block = 3, w = 18, d = 9, lead = 7, trail = 4;
    } else {
        per_block = 2, w = 22, d = 13, lead = 9, trail = 6;
    }
    // Seven columns at five per block give the blocks 1 to 5 and 6 to 7, each repeating all m
    // rows.
    for (int32_t k1 = 1; k1 <= n; k1 += per_block) {
        const int32_t k2 = std::min(n, k1 + per_block - 1);
        std::string head(10, ' ');
        for (int32_t i = k1; i <= k2; ++i) {
            head += std::string(static_cast<std::size_t>(lead), ' ') + "Col" + fmt::I(i, 4);
            // Left out after the last column so that the header line ends without blanks.
            if (i < k2) head += std::string(static_cast<std::size_t>(trail), ' ');
        }
        put_line(out, head);
        for (int32_t i = 1; i <= m; ++i) {
            // Element (i, j) sits at (i - 1) + (j - 1) * lda, so row 2, column 3 with lda = 10 is
            // a[21]; lda must be at least m. The indices are widened before multiplying, which
            // keeps a large matrix from overflowing 32 bits.
            std::string row = "  Row" + fmt::I(i, 4) + ": ";
            for (int32_t j = k1; j <= k2; ++j)
                row += d_field(a[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * lda], w, d);
            put_line(out, row);
        }
    }
    put_line(out, "  ");
    return out;
}

void write_dmout_table(int unit, int32_t m, int32_t n, const double* a, int32_t lda, int32_t idigit,
                       std::string_view title) {
    units::write(unit, dmout_table_text(m, n, a, lda, idigit, title));
}

void write_completion_lines(int unit, int naupd_status) {
    if (naupd_status == 1) {
        units::write_line(unit, fmt::list({" "}));
        units::write_line(unit, fmt::list({" Maximum number of iterations reached."}));
        units::write_line(unit, fmt::list({" "}));
    } else if (naupd_status == 3) {
        units::write_line(unit, fmt::list({" "}));
        // The run of blanks inside the message is part of the written text; closing it up would
        // change the file.
        units::write_line(unit, fmt::list({" No shifts could be applied during implicit                  Arnoldi "
                                           "update, try increasing NCV."}));
        units::write_line(unit, fmt::list({" "}));
    }
}

void write_summary(int unit, int32_t n, int32_t nev, int32_t ncv, int32_t nconv, int32_t restarts, int32_t n_op,
                   double tol) {
    auto w = [unit](std::initializer_list<fmt::Item> items) { units::write_line(unit, fmt::list(items)); };
    w({" "});
    w({" _NDRV4 "});
    w({" ====== "});
    w({" "});
    w({" Size of the matrix is ", n});
    w({" The number of Ritz values requested is ", nev});
    w({" The number of Arnoldi vectors generated", " (NCV) is ", ncv});
    // Fixed text, independent of the arguments: under shift-invert the iteration works on
    // 1/lambda, whose largest magnitudes belong to the eigenvalues nearest zero. An eigenvalue of
    // 0.25, for instance, appears there as 4.
    w({" What portion of the spectrum: ", "LM"});
    w({" The number of converged Ritz values is ", nconv});
    w({" The number of Implicit Arnoldi update", " iterations taken is ", restarts});
    w({" The number of OP*x is ", n_op});
    w({" The convergence criterion is ", tol});
    w({" "});
}

void write_factor_summary(int unit, int mtype, long long factor_nonzeros, double peak_bytes, std::string_view path) {
    auto w = [unit](std::initializer_list<fmt::Item> items) { units::write_line(unit, fmt::list(items)); };
    w({mtype == 2 ? " Sparse factorisation: Cholesky, entries of the factor "
                  : " Sparse factorisation: LU, entries of the factors ",
       static_cast<double>(factor_nonzeros)});
    // The divisor is 1024 * 1024, so 3145728 bytes are written as 3.
    w({" Sparse solver peak memory (MB) ", peak_bytes / 1048576.0});
    // Indented as the list-directed lines above it, on one record however long.
    if (!path.empty()) units::write_line(unit, "  Sparse factorisation path: " + std::string(path));
}

void write_factor_refinement(int unit, const platform::SolveAccuracy& accuracy) {
    if (accuracy.refining) units::write_line(unit, "  Sparse factorisation refined: " + refinement_text(accuracy));
}

// Statuses 1 and 3 have no phrase here and give "unknown status"; write_completion_lines is what
// words them.
std::string naupd_info_text(int info) {
    switch (info) {
    case -1: return "the order must be positive";
    case -2: return "the number of eigenpairs must be positive";
    case -3: return "NCV - NEV must be at least 2 and NCV at most the order: too many modes for the model";
    case -4: return "the maximum number of restarts must be positive";
    case -5: return "unknown part of the spectrum";
    case -6: return "unknown problem kind";
    case -7: return "work array too short";
    case -8: return "the dense eigenvalue computation of the Hessenberg matrix failed";
    case -9: return "the starting vector is zero";
    case -10: return "unknown mode";
    case -11: return "mode and problem kind are incompatible";
    case -12: return "unknown shift strategy";
    case -9999: return "no Arnoldi factorisation could be built";
    default: return "unknown status";
    }
}

// Kept apart from the table of naupd_info_text because equal codes can differ in meaning: -9 is a
// zero starting vector there and a failed eigenvector computation here. Zero also falls to
// "unknown status", so ask only after a failure.
std::string neupd_info_text(int info) {
    switch (info) {
    case 1: return "the Schur form could not be reordered";
    case -1: return "the order must be positive";
    case -2: return "the number of eigenpairs must be positive";
    case -3: return "NCV - NEV must be at least 2 and NCV at most the order";
    case -5: return "unknown part of the spectrum";
    case -6: return "unknown problem kind";
    case -7: return "work array too short";
    case -8: return "the dense eigenvalue computation failed";
    case -9: return "the dense eigenvector computation failed";
    case -10: return "unknown mode";
    case -11: return "mode and problem kind are incompatible";
    case -12: return "unknown eigenvector selection";
    case -13: return "eigenvector selection and request are incompatible";
    case -14: return "no eigenvalue was found to sufficient accuracy";
    case -15: return "the extraction counted a different number of converged values than the iteration";
    default: return "unknown status";
    }
}

} // namespace zuno::solver
