/*
 * Applies C' W C by walking the rows of C: START bounds a row's entries in COL and VAL, COL counts
 * unknowns from 1, and W holds one weight per row. The products gather a row's motion and scatter
 * its weighted force back, while the diagonal and the column lists come from passes over the
 * entries. Only the penalty expands the matrix, into a row store that must already be open.
 * Decoupling changes the coefficients in place, so a diagonal or column list taken earlier no
 * longer matches.
 */
#include "mod/tie_part.hpp"

#include <algorithm>
#include <cmath>

#include "mod/row_store.hpp"

namespace zuno {

using MOD_MATRICES::TIE_PART;

void add_tie_product(const TIE_PART& t, double scale, const double* x, double* y) {
    for (int32_t r = 0; r < t.rows(); ++r) {
        const auto b = static_cast<std::size_t>(t.START[static_cast<std::size_t>(r)]);
        const auto e = static_cast<std::size_t>(t.START[static_cast<std::size_t>(r) + 1]);
        double motion = 0.0;
        for (std::size_t k = b; k < e; ++k) motion += t.VAL[k] * x[t.COL[k] - 1];
        // A row with coefficients 1 and -1, weight 100 and scale 1 on x = (3, 1) has motion 2 and
        // force 200, so y receives 200 and -200. x and y must not overlap, since later rows would
        // read entries already changed.
        const double force = scale * t.W[static_cast<std::size_t>(r)] * motion;
        for (std::size_t k = b; k < e; ++k) y[t.COL[k] - 1] += t.VAL[k] * force;
    }
}

void add_tie_bound_product(const TIE_PART& t, double scale, const double* x, double* y) {
    for (int32_t r = 0; r < t.rows(); ++r) {
        const auto b = static_cast<std::size_t>(t.START[static_cast<std::size_t>(r)]);
        const auto e = static_cast<std::size_t>(t.START[static_cast<std::size_t>(r) + 1]);
        double motion = 0.0;
        for (std::size_t k = b; k < e; ++k) motion += std::abs(t.VAL[k]) * x[t.COL[k] - 1];
        // The modulus of each factor keeps terms of opposite sign from cancelling; x is used as it
        // comes and must already hold moduli.
        const double force = std::abs(scale * t.W[static_cast<std::size_t>(r)]) * motion;
        for (std::size_t k = b; k < e; ++k) y[t.COL[k] - 1] += std::abs(t.VAL[k]) * force;
    }
}

std::vector<double> tie_diagonal(const TIE_PART& t, int32_t n) {
    std::vector<double> d(static_cast<std::size_t>(std::max(n, 0)), 0.0);
    for (int32_t r = 0; r < t.rows(); ++r)
        for (int32_t k = t.START[static_cast<std::size_t>(r)]; k < t.START[static_cast<std::size_t>(r) + 1]; ++k) {
            const double c = t.VAL[static_cast<std::size_t>(k)];
            d[static_cast<std::size_t>(t.COL[static_cast<std::size_t>(k)] - 1)] += t.W[static_cast<std::size_t>(r)] * c * c;
        }
    return d;
}

TieColumns tie_columns(const TIE_PART& t, int32_t n) {
    TieColumns c;
    const auto un = static_cast<std::size_t>(std::max(n, 0));
    c.start.assign(un + 1, 0);
    // The count for unknown k goes to index k, so the running sum turns start[k - 1] into its
    // first position. Columns 1, 3, 1 with n = 3 give counts 0, 2, 0, 1 and then starts 0, 2, 2,
    // 3.
    for (const int32_t k : t.COL) ++c.start[static_cast<std::size_t>(k)];
    for (std::size_t k = 0; k < un; ++k) c.start[k + 1] += c.start[k];
    c.row.resize(t.COL.size());
    c.val.resize(t.COL.size());
    // A separate cursor per column advances as entries are placed, leaving start intact for the
    // caller.
    std::vector<int32_t> next(c.start.begin(), c.start.end() - 1);
    // Rows in ascending order: each column receives its rows in that order.
    for (int32_t r = 0; r < t.rows(); ++r)
        for (int32_t k = t.START[static_cast<std::size_t>(r)]; k < t.START[static_cast<std::size_t>(r) + 1]; ++k) {
            const auto at = static_cast<std::size_t>(next[static_cast<std::size_t>(t.COL[static_cast<std::size_t>(k)] - 1)]++);
            c.row[at] = r;
            c.val[at] = t.VAL[static_cast<std::size_t>(k)];
        }
    return c;
}

void add_tie_penalty(const TIE_PART& t) {
    for (int32_t r = 0; r < t.rows(); ++r) {
        const auto b = static_cast<std::size_t>(t.START[static_cast<std::size_t>(r)]);
        const auto e = static_cast<std::size_t>(t.START[static_cast<std::size_t>(r) + 1]);
        const double w = t.W[static_cast<std::size_t>(r)];
        // w (c_i c_j): the same bits at (i, j) and (j, i).
        for (std::size_t i = b; i < e; ++i)
            for (std::size_t j = b; j < e; ++j) ASSEMBLY_NUC_ENTRY(t.COL[i], t.COL[j], w * (t.VAL[i] * t.VAL[j]));
    }
}

std::vector<double> decouple_tie_columns(TIE_PART& t, const std::vector<char>& held) {
    std::vector<double> share(held.size(), 0.0);
    for (int32_t r = 0; r < t.rows(); ++r)
        for (int32_t k = t.START[static_cast<std::size_t>(r)]; k < t.START[static_cast<std::size_t>(r) + 1]; ++k) {
            const auto u = static_cast<std::size_t>(t.COL[static_cast<std::size_t>(k)] - 1);
            if (u >= held.size() || held[u] == 0) continue;
            double& c = t.VAL[static_cast<std::size_t>(k)];
            // The share is taken before the coefficient is cleared: weight 10 and coefficient 2
            // leave 40 in the share. A second call with the same flags returns 0 there.
            share[u] += t.W[static_cast<std::size_t>(r)] * c * c;
            c = 0.0;
        }
    return share;
}

} // namespace zuno
