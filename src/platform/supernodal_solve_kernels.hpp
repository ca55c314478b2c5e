// The solve kernels of the supernodal factor: a supernode's columns as the
// forward and backward solves read them, the products with them and the
// solves with its diagonal block. They are the program's own loops rather
// than the BLAS: a supernode's products are short and many, and each sum
// here has one fixed order whatever the sizes, so a solve gives the same
// bits on every team.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/supernodal_factor.hpp"

namespace zuno::platform::solve_kernels {

/// Columns of a factor as the solve kernels read them: column j (from 0)
/// at p + j * ld - shrink * j * (j - 1) / 2, each from the same row on:
/// the columns of a panel or of the block below (shrink 0), or the columns
/// of one-column panels, each one row shorter than the one before (1).
struct Columns {
    const double* p = nullptr;
    std::ptrdiff_t ld = 0;
    int shrink = 0;
};

/// A supernode of a factor as the solves read it: its columns k1..k2-1,
/// its rows (nb of them below its columns) and its values as
/// SupernodeStorage lays them out.
struct Panel {
    int k1, k2, ncol, nrow, nb;
    const int* rows;
    SupernodeStorage st;
    const double* sx;
    Panel(const SupernodeLayout& L, const double* x, int s)
        : k1(L.super[s]), k2(L.super[s + 1]), ncol(k2 - k1), nrow(static_cast<int>(L.pi[s + 1] - L.pi[s])),
          nb(nrow - ncol), rows(L.s_rows + L.pi[s]), st(ncol, nrow), sx(x + L.px[s]) {}
    /// Entry (i, j), i >= j.
    double entry(int i, int j) const { return sx[st.at(i, j)]; }
    /// Columns j, j+1, ... from row i, all above `split` (in one panel) or all from it.
    Columns columns(int i, int j) const {
        std::int64_t ld = 0;
        const std::int64_t at = st.block(i, j, ld);
        if (i < st.split && st.width == 1) return {sx + at, static_cast<std::ptrdiff_t>(ld) - 1, 1};
        return {sx + at, static_cast<std::ptrdiff_t>(ld), 0};
    }

    /// y = y + alpha L' x over rows i0 .. i1-1 and columns j0 .. j0+k-1 of
    /// the supernode (x from row i0): each column's sum over its rows on both
    /// sides of `split` in one, the columns in blocks of one panel each.
    void mul_t(int i0, int i1, int j0, int k, double alpha, const double* x, int ldx, double* y, int ldy,
               int nrhs) const;
    /// y = y + alpha L x over rows i0 .. i1-1 and columns j0 .. j1-1 of the
    /// supernode (y from row i0): in blocks each in one panel or in the block
    /// below, the rows cut at `split` and the columns at the panels' first
    /// columns (j0 is a multiple of four: the same groups of four columns,
    /// the same sums).
    void mul_n(int i0, int i1, int j0, int j1, double alpha, const double* x, int ldx, double* y, int ldy,
               int nrhs) const;
    /// Y = L^-1 Y for the diagonal block's rows and columns c0 .. c0+n-1
    /// (Y from row c0): column by column, each solved value taken from the
    /// rows below in the order of the columns.
    void lower_solve(int c0, int n, double* yv, int ldy, int nrhs) const;
    /// Y = L^-T Y for the diagonal block's rows and columns c0 .. c0+n-1:
    /// from the last column, each value less its column's sum over the rows
    /// below (those below its group of four first, in order), over the
    /// diagonal.
    void lower_t_solve(int c0, int n, double* yv, int ldy, int nrhs) const;
};

} // namespace zuno::platform::solve_kernels
