// Numerical supernodal Cholesky factorisation over a given symbolic analysis
// (the supernodes, their row patterns and the factor's layout), on a team of
// threads: independent subtrees of the supernodal elimination tree at once,
// the large supernodes near the root split into blocks of rows that the team
// shares. Every supernode is computed by the same sequence of dense kernels
// on one thread each, whatever the team's size and however the work falls to
// its threads: the factor is the same bits for every thread count. The
// forward and backward solves with the factor run on such a team in the same
// way, with the same bits for every thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zuno::platform {

/// Positions in a factor's arrays of row numbers or of values, read as
/// 64-bit counts whatever the width of the analysis's array they view: a
/// factor past 2^31 values (about 0.95 million unknowns of a solid block)
/// has offsets no int holds.
class FactorOffsets {
public:
    FactorOffsets() = default;
    FactorOffsets(const int* p) : narrow_(p) {}        // NOLINT: views either width
    FactorOffsets(const std::int64_t* p) : wide_(p) {} // NOLINT
    std::int64_t operator[](std::ptrdiff_t i) const { return wide_ != nullptr ? wide_[i] : narrow_[i]; }

private:
    const int* narrow_ = nullptr;
    const std::int64_t* wide_ = nullptr;
};

/// The symbolic supernodal factor, as arrays of the analysis (0-based).
/// Supernode s holds the columns super[s] .. super[s+1]-1; its rows are
/// s_rows[pi[s]] .. s_rows[pi[s+1]-1] in ascending order, its own columns
/// first; its values start at px[s], column by column, one value per row.
/// Unknowns, supernodes, row numbers and the rows of one supernode are
/// counted in int (an order of 2^31 unknowns is beyond any factor memory
/// can hold); the offsets pi and px, the products of a supernode's rows
/// and columns and the values of the factor in 64 bits.
struct SupernodeLayout {
    int n = 0;
    int nsuper = 0;
    const int* super = nullptr;  // nsuper + 1
    FactorOffsets pi;            // nsuper + 1
    FactorOffsets px;            // nsuper + 1
    const int* s_rows = nullptr; // pi[nsuper]
    std::size_t xsize = 0;       // values of the factor
};

/// Values the factor stores for a supernode of ncol columns and nrow >= ncol
/// rows: the room px must give it.
std::int64_t supernode_values(int ncol, int nrow);
/// Position among them of the diagonal entry of the supernode's column j.
std::int64_t supernode_diagonal(int ncol, int nrow, int j);

/// What the solves with a factor keep between calls: the supernodes'
/// update columns of the forward solve and each thread's gather buffer and
/// map of rows (grown on demand, held until cleared).
struct SupernodalSolveWork {
    /// Each supernode's update column, a value per row below its columns
    /// and right-hand side (owned).
    std::vector<double> updates;
    struct Thread {
        std::vector<double> gather; ///< the solution at a supernode's rows below (owned)
        std::vector<int> map;       ///< row -> position below the columns of supernode `owner`
        int owner = -1;
    };
    std::vector<Thread> team;
    /// Frees everything.
    void clear() { *this = SupernodalSolveWork(); }
};

/// What one factorisation needs beside the values, made once per analysis:
/// the permuted lower triangle of the matrix by columns (where each entry
/// comes from), each supernode's updating descendants in ascending order and
/// the tree's dependencies.
class SupernodalPlan {
public:
    SupernodalPlan() = default;
    /// The plan of `layout` for the upper triangle (cp: n+1 row starts,
    /// ci: columns, from 0) under the pivot order perm (entry k: the unknown
    /// eliminated k-th). False when the layout does not fit the pattern.
    /// The matrix's entries are counted in int as its row starts are.
    bool build(const SupernodeLayout& layout, const std::vector<int>& cp, const std::vector<int>& ci,
               const int* perm);
    bool empty() const { return parent_.empty(); }
    /// Bytes the factorisation adds besides the factor, for `threads` threads.
    double workspace_bytes(int threads) const;
    /// Bytes the plan holds.
    double bytes() const;
    /// Factorises the values a (in the order of the triangle's entries) into
    /// x (layout.xsize values) on `threads` threads. Returns the first column
    /// (in pivot order) whose pivot is not positive, or n when every pivot
    /// is; throws std::bad_alloc when the workspace cannot be had.
    int factor(const SupernodeLayout& layout, const double* a, double* x, int threads) const;
    /// Solves L L' z = y for the nrhs columns of y (n values each, one after
    /// another, in pivot order) with the factor x of `layout`, z into y, on
    /// at most `threads` threads (fewer on a small factor); throws
    /// std::bad_alloc when the workspace cannot be had.
    void solve(const SupernodeLayout& layout, const double* x, double* y, int nrhs, int threads,
               SupernodalSolveWork& work) const;

    /// Rows of a block of a large supernode's assembly (each descendant's
    /// update is one product per block: few, large blocks), rows of a block
    /// of its factorisation and columns of its column blocks.
    static constexpr int assembly_rows = 1024;
    static constexpr int row_block = 256;
    static constexpr int column_block = 128;
    /// A supernode of at least two solve_block of rows and solve_large
    /// values of the factor is cut, in the solves, into blocks of
    /// solve_block rows (forward) or columns (backward) that the team
    /// shares; a factor of fewer values than solve_team_values per
    /// right-hand side is solved on one thread.
    static constexpr double solve_large = 1 << 18;
    static constexpr int solve_block = 256;
    static constexpr double solve_team_values = 1e6;

private:
    struct Work;
    struct Solve;
    void factor_supernode(Work& w, int s, int thread) const;
    void forward_supernode(Solve& w, int s, int thread) const;
    void backward_supernode(Solve& w, int s, int thread) const;
    std::vector<int> parent_;     // parent supernode, -1 at a root
    std::vector<int> children_;   // children count per supernode
    std::vector<int> kid_start_;  // nsuper + 1: children of each supernode
    std::vector<int> kid_;        // in ascending order
    std::vector<char> large_;     // split into blocks of rows
    std::vector<double> weight_;  // flops of the supernode's subtree (its priority)
    std::vector<std::int64_t> up_start_; // nsuper + 1: updates of each supernode (at most one per row below)
    std::vector<int> up_d_;       // the updating descendant
    std::vector<int> up_p_;       // its first row within the supernode's columns
    std::vector<int> ap_, arow_;  // the permuted lower triangle by columns
    std::vector<int> aidx_;       // the entry of the values each one comes from
    std::size_t cmax_ = 0;        // largest update block, values
    int n_ = 0;
};

} // namespace zuno::platform
