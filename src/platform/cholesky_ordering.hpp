#pragma once
// The ordering of a sparse Cholesky analysis: the library's settings (the
// sparse Cholesky library, called through its 64-bit interface), a pattern
// as the library reads it, and the nested-dissection ordering of the graph of
// the unknowns' groups.
#include <cholmod.h>

#include <atomic>
#include <cstddef>
#include <vector>

#include "platform/cholesky_analysis.hpp"

namespace zuno::platform::cholesky {

/// The library's 64-bit index.
using Long = SuiteSparse_long;

/// A pattern as the library reads it (stype -1: the lower triangle by
/// columns, which are the rows of an upper triangle): its column starts
/// and row numbers in the library's 64-bit indices.
cholmod_sparse pattern_view(std::size_t n, std::vector<Long>& p, std::vector<Long>& i);

/// Nested-dissection ordering of the triangle, computed on groups of
/// consecutive unknowns of nearly one pattern (the unknowns of one node): the
/// graph handed to METIS is the groups' graph, a fraction of the unknowns'
/// graph (a ninth of the edges for solids, far less for high-order beam
/// sections), and each group is numbered consecutively in the result. False
/// when the library could not order it, or when `stop` (if given) is set
/// between its steps: what follows, the partitioner included, is then not
/// made.
/// With `multipliers`, each of their groups is one group of the graph,
/// numbered in its own order (its multipliers first).
bool grouped_ordering(int n, const std::vector<int>& cp, const std::vector<int>& ci, cholmod_common* c,
                      std::vector<int>& perm, const std::atomic<bool>* stop = nullptr,
                      const Multipliers* multipliers = nullptr);

/// The library's settings of every analysis: supernodal, LL^T, nested
/// dissection by METIS (on the graph of the unknowns' groups, see
/// grouped_ordering; on the whole graph if that fails; its seed is fixed, so
/// the same pattern always gives the same ordering), postordered.
void configure(cholmod_common* c);

} // namespace zuno::platform::cholesky
