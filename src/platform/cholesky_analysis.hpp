#pragma once
// The symbolic analysis of a sparse Cholesky factorisation: the library's
// supernodal analysis of a pattern under a given ordering (or its own), kept
// in the program's own arrays (unknowns, supernodes and row numbers in int,
// offsets in 64 bits), and the numerical factorisation's plan over it.
#include <cstdint>
#include <vector>

#include "platform/supernodal_factor.hpp"

struct cholmod_common_struct;

namespace zuno::platform {

/// The multipliers of a symmetric matrix [K C'; C -D] that ties unknowns
/// of a stiffness K by the rows of C (D positive diagonal): the unknowns
/// from `primal` on are the multipliers. Such a matrix is factorised
/// L S L' with S = +1 at the stiffness's unknowns and -1 at the
/// multipliers, in an order where every leading block has that inertia:
/// each group of unknowns (members[start[g]] .. members[start[g+1]-1],
/// from 0) holds a tie's multipliers first, then unknowns that fix the
/// rigid motion of every member the tie holds, and those members' other
/// unknowns may come before the group, never its fixing unknowns before
/// its multipliers (a member that only ties hold would be free in a block
/// without them). The groups are disjoint; every multiplier's row of C
/// holds every fixing unknown of its group.
struct Multipliers {
    int primal = 0;
    std::vector<int> start, members;
    /// True when there are multipliers at all.
    bool held() const { return start.size() >= 2; }
    /// The order `perm` (entry k: the unknown eliminated k-th) with every
    /// group's members taken out of their places and put, in the group's
    /// order, where its last member stood: an order every group keeps.
    /// Groups already in place leave it as it is.
    void keep_groups(std::vector<int>& perm) const;
    /// True when every group's multipliers come before its other members in
    /// the order `perm`.
    bool kept_by(const std::vector<int>& perm) const;
};

} // namespace zuno::platform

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
/// With `multipliers`, the order keeps their groups (see Multipliers; the
/// library's order otherwise taken with them moved into place), and every
/// supernode holds columns of one sign of S: a supernode is cut where the
/// sign changes.
int symbolic_analysis(int n, const std::vector<int>& cp, const std::vector<int>& ci, const std::vector<int>* order,
                      int threads, cholmod_common_struct* c, Symbolic& out, const Multipliers* multipliers = nullptr);

} // namespace zuno::platform::cholesky
