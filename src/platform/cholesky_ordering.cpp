#include "platform/cholesky_ordering.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "platform/sparse_pattern.hpp"

namespace zuno::platform::cholesky {

static_assert(sizeof(Long) == sizeof(std::int64_t), "the library's long indices are 64 bits");

cholmod_sparse pattern_view(std::size_t n, std::vector<Long>& p, std::vector<Long>& i) {
    cholmod_sparse A{};
    A.nrow = A.ncol = n;
    A.nzmax = i.size();
    A.p = p.data();
    A.i = i.empty() ? nullptr : i.data();
    A.stype = -1;
    A.itype = CHOLMOD_LONG;
    A.xtype = CHOLMOD_PATTERN;
    A.dtype = CHOLMOD_DOUBLE;
    A.sorted = 1;
    A.packed = 1;
    return A;
}

bool grouped_ordering(int n, const std::vector<int>& cp, const std::vector<int>& ci, cholmod_common* c,
                      std::vector<int>& perm, const std::atomic<bool>* stop, const Multipliers* multipliers) {
    const std::size_t un = static_cast<std::size_t>(n);
    auto stopped = [stop] { return stop != nullptr && stop->load(); };
    // The whole pattern by rows: the stored triangle and its transpose.
    std::vector<std::int64_t> fp;
    std::vector<int> fi(static_cast<std::size_t>(2 * ci.size()));
    whole_pattern_rows(n, cp, ci, 0, fp, fi.data());
    fi.resize(static_cast<std::size_t>(fp[un]));
    if (stopped()) return false;
    // The connected parts of the graph (a symmetric section decouples its
    // bending, extension and torsion families): the rows in the order of
    // their part, by index within one.
    std::vector<int> seq(un);
    {
        std::vector<int> root(un);
        for (std::size_t r = 0; r < un; ++r) root[r] = static_cast<int>(r);
        auto find = [&root](int v) {
            while (root[static_cast<std::size_t>(v)] != v) {
                int& up = root[static_cast<std::size_t>(v)];
                up = root[static_cast<std::size_t>(up)]; // path halving
                v = up;
            }
            return v;
        };
        for (std::size_t j = 0; j < un; ++j)
            for (int k = cp[j]; k < cp[j + 1]; ++k) {
                const int a = find(static_cast<int>(j)), b = find(ci[static_cast<std::size_t>(k)]);
                if (a != b) root[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
            }
        std::vector<int> count(un + 1, 0);
        for (std::size_t r = 0; r < un; ++r) ++count[static_cast<std::size_t>(find(static_cast<int>(r))) + 1];
        for (std::size_t r = 0; r < un; ++r) count[r + 1] += count[r];
        for (std::size_t r = 0; r < un; ++r)
            seq[static_cast<std::size_t>(count[static_cast<std::size_t>(find(static_cast<int>(r)))]++)] =
                static_cast<int>(r);
    }
    // The multipliers' groups, given: their members leave the rows grouped
    // by pattern and come last, group after group, each in its own order.
    std::size_t free_rows = un;
    std::vector<int> given_first;
    if (multipliers != nullptr && multipliers->held()) {
        std::vector<char> in_group(un, 0);
        for (const int u : multipliers->members) in_group[static_cast<std::size_t>(u)] = 1;
        std::vector<int> rest;
        rest.reserve(un);
        for (const int r : seq)
            if (!in_group[static_cast<std::size_t>(r)]) rest.push_back(r);
        free_rows = rest.size();
        for (std::size_t g = 0; g + 1 < multipliers->start.size(); ++g) {
            given_first.push_back(static_cast<int>(rest.size()));
            rest.insert(rest.end(), multipliers->members.begin() + multipliers->start[g],
                        multipliers->members.begin() + multipliers->start[g + 1]);
        }
        if (rest.size() != un) return false; // a member in two groups
        seq.swap(rest);
    }
    // Groups of rows, consecutive in that order, of nearly one pattern: a row
    // joins the group before it while the group's columns stay within a fifth
    // more than its longest row. The rows of one node in one part (equal rows
    // for solids, rows of one envelope for sections whose couplings differ
    // term by term) fall into one group; any grouping gives a valid
    // ordering, a coarse one only more fill, and the bound keeps groups from
    // drifting along a band.
    if (stopped()) return false;
    std::vector<int> super(un); // group of each unknown
    std::vector<int> first{0};  // first position in seq of each group
    {
        auto row = [&](std::size_t q) {
            const auto r = static_cast<std::size_t>(seq[q]);
            return std::make_pair(fi.begin() + fp[r], fi.begin() + fp[r + 1]);
        };
        std::vector<int> u, merged;
        long long longest = 0;
        if (free_rows > 0) {
            u.assign(row(0).first, row(0).second);
            longest = static_cast<long long>(u.size());
            super[static_cast<std::size_t>(seq[0])] = 0;
        }
        for (std::size_t q = 1; q < free_rows; ++q) {
            const auto [b, e] = row(q);
            const long long len = e - b;
            merged.clear();
            std::set_union(u.begin(), u.end(), b, e, std::back_inserter(merged));
            const long long widest = std::max(longest, len);
            if (10 * static_cast<long long>(merged.size()) <= 11 * widest) {
                u.swap(merged);
                longest = widest;
            } else {
                first.push_back(static_cast<int>(q));
                u.assign(b, e);
                longest = len;
            }
            super[static_cast<std::size_t>(seq[q])] = static_cast<int>(first.size()) - 1;
        }
        if (free_rows == 0) first.clear();
        for (std::size_t g = 0; g < given_first.size(); ++g) {
            first.push_back(given_first[g]);
            const std::size_t end = g + 1 < given_first.size() ? static_cast<std::size_t>(given_first[g + 1]) : un;
            for (std::size_t q = static_cast<std::size_t>(given_first[g]); q < end; ++q)
                super[static_cast<std::size_t>(seq[q])] = static_cast<int>(first.size()) - 1;
        }
    }
    if (stopped()) return false;
    const std::size_t ns = first.size();
    first.push_back(n);
    // The groups' graph, its lower triangle by columns: group s joins the
    // groups after it that its rows reach (in the library's indices).
    std::vector<Long> sp(ns + 1, 0), si;
    std::vector<int> mark(ns, -1);
    for (std::size_t s = 0; s < ns; ++s) {
        const auto begin = si.size();
        for (int q = first[s]; q < first[s + 1]; ++q) {
            const auto r = static_cast<std::size_t>(seq[static_cast<std::size_t>(q)]);
            for (std::int64_t k = fp[r]; k < fp[r + 1]; ++k) {
                const int t = super[static_cast<std::size_t>(fi[static_cast<std::size_t>(k)])];
                if (t > static_cast<int>(s) && mark[static_cast<std::size_t>(t)] != static_cast<int>(s)) {
                    mark[static_cast<std::size_t>(t)] = static_cast<int>(s);
                    si.push_back(t);
                }
            }
        }
        std::sort(si.begin() + static_cast<std::ptrdiff_t>(begin), si.end());
        sp[s + 1] = static_cast<Long>(si.size());
    }
    perm.clear();
    perm.reserve(un);
    if (si.empty()) {
        // No couplings between runs: every order is free of fill.
        for (std::size_t r = 0; r < un; ++r) perm.push_back(static_cast<int>(r));
        return true;
    }
    if (stopped()) return false;
    cholmod_sparse G = pattern_view(ns, sp, si);
    // Nested dissection suits meshes of two and three dimensions; along a
    // chain of beam nodes minimum degree fills less. The library orders the
    // groups' graph both ways and keeps the one of the smaller factor.
    const int methods = c->nmethods;
    const int ordering = c->method[0].ordering;
    const int method2 = c->method[1].ordering;
    c->nmethods = 2;
    c->method[0].ordering = CHOLMOD_METIS;
    c->method[1].ordering = CHOLMOD_AMD;
    cholmod_factor* Lg = cholmod_l_analyze(&G, c);
    c->nmethods = methods;
    c->method[0].ordering = ordering;
    c->method[1].ordering = method2;
    if (Lg == nullptr) return false;
    std::vector<int> order(static_cast<const Long*>(Lg->Perm), static_cast<const Long*>(Lg->Perm) + ns);
    cholmod_l_free_factor(&Lg, c);
    for (int s : order)
        for (int q = first[static_cast<std::size_t>(s)]; q < first[static_cast<std::size_t>(s) + 1]; ++q)
            perm.push_back(seq[static_cast<std::size_t>(q)]);
    return true;
}

void configure(cholmod_common* c) {
    cholmod_l_start(c);
    c->print = 0;
    c->supernodal = CHOLMOD_SUPERNODAL;
    c->final_ll = 1;
    c->nmethods = 1;
    c->method[0].ordering = CHOLMOD_METIS;
    c->postorder = 1;
}

} // namespace zuno::platform::cholesky
