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
/// first; its values start at px[s], as SupernodeStorage lays them out.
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

/// How the factor stores the values of a supernode of ncol columns and
/// nrow >= ncol rows: the lower trapezoid only, each column from its
/// diagonal down. Rows `split` .. nrow-1 of every column form one block
/// (column by column, leading dimension nrow - split): the rows below the
/// supernode's columns that its ancestors' updates read, and for a
/// supernode split into blocks also the last rows of its diagonal block.
/// Rows above `split` lie in panels of `width` columns: panel b holds
/// columns b*width .. b*width+width-1 from row b*width down to row
/// split-1 (leading dimension split - b*width). A supernode of fewer than
/// 2 row_block rows has panels of one column and split = ncol: nothing but
/// the trapezoid is stored. One of more rows, which the factorisation may
/// cut into blocks of rows and columns, has panels of column_block columns
/// and split = the first row of its last column block: only the upper
/// triangles of its diagonal tiles are stored beside the trapezoid, and
/// every block the factorisation forms lies in one panel or in the block
/// below, at multiples of column_block from its first row and column.
struct SupernodeStorage {
    int ncol = 0, nrow = 0;
    int width = 1; ///< columns of a panel
    int split = 0; ///< first row of the block below the panels
    SupernodeStorage(int columns, int rows);
    /// Values stored: the room px must give the supernode.
    std::int64_t values() const;
    /// Position of panel b (columns from b * width).
    std::int64_t panel(int b) const;
    /// Position of the block of the rows from split.
    std::int64_t below() const { return panel(split / width); }
    std::int64_t ld_below() const { return nrow - split; }
    /// Position of entry (i, j), with i >= j.
    std::int64_t at(int i, int j) const;
    /// Position of the dense block from entry (i, j) and its leading
    /// dimension: it holds rows i .. split-1 of the columns of j's panel
    /// from j on when i < split, rows i .. nrow-1 of columns j .. ncol-1
    /// otherwise (i at least the first row of j's panel).
    std::int64_t block(int i, int j, std::int64_t& ld) const;
};

/// Where each of the `nsuper` supernodes' values start in the factor (px,
/// nsuper + 1 offsets from 0, the last the factor's size) for the supernodes
/// of first columns `super` and row offsets `pi` (nsuper + 1 each, as the
/// analysis gives them): the running sum of their SupernodeStorage values,
/// in 64 bits.
std::vector<std::int64_t> supernode_offsets(std::size_t nsuper, const std::int64_t* super, const std::int64_t* pi);

/// What the solves with a factor keep between calls: the supernodes'
/// update columns of the forward solve and each thread's gather buffer and
/// map of rows (grown on demand, held until cleared).
struct SupernodalSolveWork {
    /// Each supernode's update column, a value per row below its columns
    /// and right-hand side (owned).
    std::vector<double> updates;
    struct Thread {
        std::vector<double> gather; ///< the solution at a supernode's rows below (owned)
        std::vector<double> pieces; ///< a one-thread backward solve's sums of a few columns, piece by piece (owned)
        std::vector<int> map;       ///< row -> position below the columns of supernode `owner`
        int owner = -1;
    };
    std::vector<Thread> team;
    /// How the solves share the tree among `threads` threads (made by the
    /// first solve on that many, for the plan it was made with): the
    /// subtrees of at most a share of the factor's values are each solved
    /// whole by one thread, the supernodes above them one at a time.
    struct Schedule {
        int threads = 0;
        /// Per supernode: the root of the subtree it is solved in, or -1
        /// when it is handed out alone.
        std::vector<int> subtree;
        /// Per subtree root: its supernodes are nodes[first[r] .. first[r]
        /// + count[r]) in ascending order.
        std::vector<int> first, count, nodes;
        /// Per supernode: the values of the factor its subtree holds (the
        /// order in which ready work is taken, heaviest first).
        std::vector<double> weight;
    } schedule;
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
    /// The matrix's entries are counted in int as its row starts are. The
    /// permuted triangle is made on at most `threads` threads, the same
    /// for every count; throws std::bad_alloc when memory refuses it.
    /// With `negative` (a flag per supernode), the flagged supernodes are
    /// the columns of a factorisation L S L' where S is -1 (multipliers):
    /// see factor().
    bool build(const SupernodeLayout& layout, const std::vector<int>& cp, const std::vector<int>& ci,
               const int* perm, int threads = 1, const std::vector<char>* negative = nullptr);
    /// The permuted lower triangle of the upper triangle (cp, ci) alone,
    /// made again for a plan built over that pattern, layout and order whose
    /// triangle was dropped; false (and no triangle) when they do not fit.
    bool build_triangle(const SupernodeLayout& layout, const std::vector<int>& cp, const std::vector<int>& ci,
                        const int* perm, int threads = 1);
    /// Frees the permuted lower triangle, which only factor() reads: the
    /// tree, the updates and the solves stay.
    void drop_triangle();
    /// True while the plan holds its permuted lower triangle (factor() needs it).
    bool has_triangle() const { return !ap_.empty(); }
    /// The columns (from 0) of the upper triangle's entries in their order,
    /// told by the permuted triangle (perm as given to build): every entry's
    /// column once, as the ci the plan was built over.
    void upper_columns(const int* perm, std::vector<int>& ci) const;
    bool empty() const { return parent_.empty(); }
    /// Bytes the factorisation adds besides the factor, for `threads` threads.
    double workspace_bytes(int threads) const;
    /// Bytes the plan holds.
    double bytes() const;
    /// Factorises the values a (in the order of the triangle's entries) into
    /// x (layout.xsize values) on `threads` threads: A = L S L', S = 1 but
    /// at the columns of the supernodes flagged negative, where S = -1 (a
    /// supernode of multipliers is the Cholesky factor of its columns
    /// negated once their updates are in). Returns the first column (in
    /// pivot order) whose pivot has not the sign of S, or n when every pivot
    /// has; throws std::bad_alloc when the workspace cannot be had.
    int factor(const SupernodeLayout& layout, const double* a, double* x, int threads) const;
    /// True when supernode s holds multipliers (S = -1 at its columns).
    bool negative(int s) const { return !negative_.empty() && negative_[static_cast<std::size_t>(s)] != 0; }
    /// Solves L S L' z = y for the nrhs columns of y (n values each, one after
    /// another, in pivot order) with the factor x of `layout`, z into y, on
    /// at most `threads` threads (fewer on a small factor); throws
    /// std::bad_alloc when the workspace cannot be had. Given `perm` and
    /// `b`, the right-hand sides are those of b in the unknowns' order
    /// (entry k of a column of y is entry perm[k] of that column of b): each
    /// supernode takes its entries from b as it starts and gives back its
    /// solutions there once they are final, y being the workspace.
    void solve(const SupernodeLayout& layout, const double* x, double* y, int nrhs, int threads,
               SupernodalSolveWork& work, const int* perm = nullptr, double* b = nullptr) const;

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
    /// Subtrees a thread of a solve's team is given on the average: a
    /// subtree of at most 1 / (solve_subtrees x threads) of the factor's
    /// values is solved whole by one thread.
    static constexpr int solve_subtrees = 4;
    /// Entries of the matrix's triangle a thread making the permuted
    /// triangle is given at least.
    static constexpr std::size_t triangle_piece_entries = std::size_t{1} << 16;

private:
    struct Work;
    struct Solve;
    void factor_supernode(Work& w, int s, int thread) const;
    void forward_supernode(Solve& w, int s, int thread) const;
    void backward_supernode(Solve& w, int s, int thread) const;
    void make_schedule(const SupernodeLayout& L, int threads, SupernodalSolveWork::Schedule& out) const;
    std::vector<int> parent_;     // parent supernode, -1 at a root
    std::vector<int> children_;   // children count per supernode
    std::vector<int> kid_start_;  // nsuper + 1: children of each supernode
    std::vector<int> kid_;        // in ascending order
    std::vector<char> large_;     // split into blocks of rows
    std::vector<char> negative_;  // columns of multipliers (S = -1); empty: none
    std::vector<double> weight_;  // flops of the supernode's subtree (its priority)
    std::vector<std::int64_t> up_start_; // nsuper + 1: updates of each supernode (at most one per row below)
    std::vector<int> up_d_;       // the updating descendant
    std::vector<int> up_p_;       // its first row within the supernode's columns
    std::vector<int> ap_, arow_;  // the permuted lower triangle by columns
    std::vector<int> aidx_;       // the entry of the values each one comes from
    std::size_t cmax_ = 0;        // largest update block, values
    std::size_t dmax_ = 0;        // largest diagonal block of a supernode factorised whole
    int n_ = 0;
};

} // namespace zuno::platform
