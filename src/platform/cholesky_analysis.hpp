#pragma once
// The symbolic analysis of a sparse Cholesky factorisation: the library's
// supernodal analysis of a pattern under a given ordering (or its own), kept
// in the program's own arrays (unknowns, supernodes and row numbers in int,
// offsets in 64 bits), and the numerical factorisation's plan over it.
#include <cstdint>
#include <vector>

#include "platform/supernodal_factor.hpp"

struct cholmod_common_struct;

namespace zuno::platform::cholesky {

/// A symbolic analysis of a pattern: the pivot order (entry k: the unknown
/// eliminated k-th), the supernodes and the numerical factorisation's plan.
struct Symbolic {
    std::vector<int> perm, super, s_rows;
    std::vector<std::int64_t> pi, px;
    long long predicted_nonzeros = 0;
    double predicted_flops = 0.0;
    SupernodalPlan plan;

    /// The supernodes of the analysis, over its arrays, for order n.
    SupernodeLayout layout(int n) const;
    /// Bytes the analysis holds: the pivot order, the supernodes and the plan.
    double bytes() const;
};

/// The library's supernodal analysis of the upper triangle (cp, ci, from 0)
/// of order n under the groups' ordering `order` (null: the library orders
/// it itself), and the plan over it, into `out`. A sparse_error code:
/// beyond_limit where the library's indices cannot hold the pattern,
/// no_memory, reordering where the library fails otherwise, internal where
/// its analysis is not one the program takes; `out` is then to be dropped.
/// The plan's permuted triangle is made on at most `threads` threads.
int symbolic_analysis(int n, const std::vector<int>& cp, const std::vector<int>& ci, const std::vector<int>* order,
                      int threads, cholmod_common_struct* c, Symbolic& out);

} // namespace zuno::platform::cholesky
