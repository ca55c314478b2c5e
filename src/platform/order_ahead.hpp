#pragma once
// The ordering of a sparse Cholesky analysis made ahead of it, on a thread
// of its own, while the program builds the matrix: the ordering of the
// pattern and, where memory allows, the whole symbolic analysis under it,
// kept for the analysis (SparseCholesky::analyse) that meets that pattern.
#include <vector>

#include "platform/cholesky_analysis.hpp"

namespace zuno::platform {

/// Starts, on a thread of its own, the ordering and then the analysis that a
/// SparseCholesky of this pattern is to make later: the pattern's rows
/// (n + 1 row starts ia, their columns ja ascending within a row, counted
/// from `base`), of which the columns not left of the diagonal are taken (a
/// whole symmetric pattern or its upper triangle). The ordering and the
/// analysis depend on the pattern alone, so the analysis takes them when it
/// meets exactly this pattern and makes them as before otherwise; either
/// way it is the same analysis. The pattern is copied before the call
/// returns. An ordering started earlier and not yet taken goes on where its
/// triangle is this pattern's (nothing else is done); otherwise it is told
/// to stop after its ordering and dropped, without waiting for it (the new
/// thread does: it orders after it). Nothing starts (and the one held is
/// dropped) where the copy and the ordering's work would not fit in the
/// memory available or no thread can be started; only the ordering is made
/// ahead where the analysis's work would not fit beside it.
void order_ahead(int n, const int* ia, const int* ja, int base = 1);
/// order_ahead of an upper triangle held already (a pattern expected
/// before the matrix is built): row starts `cp` (n + 1) and columns `ci`,
/// both from 0, the columns of a row ascending from its diagonal; taken
/// over. A triangle that is not such a pattern starts nothing (and drops
/// the one held).
void order_ahead_upper(int n, std::vector<int> cp, std::vector<int> ci);
/// Waits for the ordering order_ahead started to end, and keeps it (and the
/// analysis that may follow it) for its analysis: before any other ordering
/// by the libraries, which share the graph partitioner's random state.
void finish_ordering_ahead();
/// Tells the thread order_ahead started to stop after its ordering, waits
/// for it to end, and frees what it made: for the caller that knows no
/// analysis will take it.
void drop_ordering_ahead();
/// True while an ordering order_ahead started waits for its analysis.
bool ordering_ahead_held();
/// Orderings ahead started and not yet done: the one held, and those it
/// replaced still running (one waited for is done: none it replaced runs).
int orderings_ahead_running();

/// What an analysis takes of the ordering made ahead: the pattern's
/// triangle (row starts and columns from 0) and the groups' ordering where
/// the one held was made for its pattern and ordered it, and the analysis
/// under that ordering where that was made too.
struct OrderingTaken {
    bool given = false;      ///< the groups' ordering of the pattern: cp, ci and perm hold it
    std::vector<int> cp, ci; ///< the pattern's triangle
    std::vector<int> perm;   ///< the ordering (empty where `analysed`)
    bool analysed = false;   ///< `symbolic` holds the analysis under it
    cholesky::Symbolic symbolic;
};
/// Claims the ordering made ahead for an analysis of (n, ia, ja) counted
/// from `base` (an upper triangle): waits for its thread to end, after
/// telling it to stop after its ordering where its pattern is another, and
/// takes what it made where its pattern is this one. Nothing is held after.
OrderingTaken take_ordering_ahead(int n, const int* ia, const int* ja, int base);

} // namespace zuno::platform
