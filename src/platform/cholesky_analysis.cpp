// The analysis is made by the library through its 64-bit interface, whose
// indices hold a factor of any size memory can take (the 32-bit one refuses
// a factor past 2^31 values, about 0.95 million unknowns of a solid block);
// its supernodes are kept in the program's own arrays, row numbers in int.
#include "platform/cholesky_analysis.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/cholesky_ordering.hpp"
#include "platform/sparse_error.hpp"

namespace zuno::platform::cholesky {

SupernodeLayout Symbolic::layout(int n) const {
    SupernodeLayout s;
    s.n = n;
    s.nsuper = static_cast<int>(super.size()) - 1;
    s.super = super.data();
    s.pi = pi.data();
    s.px = px.data();
    s.s_rows = s_rows.data();
    s.xsize = px.empty() ? 0 : static_cast<std::size_t>(px.back());
    return s;
}

double Symbolic::bytes() const {
    return 4.0 * static_cast<double>(perm.size() + super.size() + s_rows.size()) +
           8.0 * static_cast<double>(pi.size() + px.size()) + plan.bytes();
}

} // namespace zuno::platform::cholesky

namespace zuno::platform {

void Multipliers::keep_groups(std::vector<int>& perm) const {
    if (!held()) return;
    const std::size_t n = perm.size();
    const std::size_t groups = start.size() - 1;
    // The group of every member, and how many of its members the walk
    // below has still to meet.
    std::vector<int> group(n, -1), left(groups, 0);
    for (std::size_t g = 0; g < groups; ++g)
        for (int k = start[g]; k < start[g + 1]; ++k) {
            group[static_cast<std::size_t>(members[static_cast<std::size_t>(k)])] = static_cast<int>(g);
            ++left[g];
        }
    std::vector<int> out;
    out.reserve(n);
    for (const int u : perm) {
        const int g = group[static_cast<std::size_t>(u)];
        if (g < 0) {
            out.push_back(u);
            continue;
        }
        const auto ug = static_cast<std::size_t>(g);
        if (--left[ug] > 0) continue;
        out.insert(out.end(), members.begin() + start[ug], members.begin() + start[ug + 1]);
    }
    perm.swap(out);
}

bool Multipliers::kept_by(const std::vector<int>& perm) const {
    if (!held()) return true;
    std::vector<int> pos(perm.size());
    for (std::size_t k = 0; k < perm.size(); ++k) pos[static_cast<std::size_t>(perm[k])] = static_cast<int>(k);
    for (std::size_t g = 0; g + 1 < start.size(); ++g) {
        int last_multiplier = -1, first_other = static_cast<int>(perm.size());
        for (int k = start[g]; k < start[g + 1]; ++k) {
            const int u = members[static_cast<std::size_t>(k)];
            const int at = pos[static_cast<std::size_t>(u)];
            if (u >= primal) last_multiplier = std::max(last_multiplier, at);
            else first_other = std::min(first_other, at);
        }
        if (last_multiplier > first_other) return false;
    }
    return true;
}

} // namespace zuno::platform

namespace zuno::platform::cholesky {

namespace {

/// The supernodes of `out` cut where the sign of S changes (a supernode of
/// the library may join the last columns of a member with a tie's
/// multipliers and the unknowns that follow them): every supernode then
/// holds columns of one sign. A cut supernode's second part keeps the rows
/// of the first from its own first column on. The flags say which
/// supernodes hold multipliers.
std::vector<char> cut_at_signs(Symbolic& out, int primal) {
    const std::size_t ns = out.super.size() - 1;
    std::vector<int> super{0}, rows;
    std::vector<std::int64_t> pi{0};
    std::vector<char> negative;
    for (std::size_t s = 0; s < ns; ++s) {
        const int k1 = out.super[s], k2 = out.super[s + 1];
        const int* r = out.s_rows.data() + out.pi[s];
        const int nrow = static_cast<int>(out.pi[s + 1] - out.pi[s]);
        for (int a = k1; a < k2;) {
            const bool neg = out.perm[static_cast<std::size_t>(a)] >= primal;
            int b = a + 1;
            while (b < k2 && (out.perm[static_cast<std::size_t>(b)] >= primal) == neg) ++b;
            rows.insert(rows.end(), r + (a - k1), r + nrow);
            super.push_back(b);
            pi.push_back(static_cast<std::int64_t>(rows.size()));
            negative.push_back(neg ? 1 : 0);
            a = b;
        }
    }
    out.super.swap(super);
    out.pi.swap(pi);
    out.s_rows.swap(rows);
    return negative;
}

} // namespace

int symbolic_analysis(int n, const std::vector<int>& cp, const std::vector<int>& ci, const std::vector<int>* order,
                      int threads, cholmod_common* c, Symbolic& out, const Multipliers* multipliers) {
    const auto un = static_cast<std::size_t>(n);
    const bool tied = multipliers != nullptr && multipliers->held();
    cholmod_factor* L = nullptr;
    try {
        // The triangle in the library's 64-bit indices, for the analysis only.
        std::vector<Long> p(cp.begin(), cp.end()), i(ci.begin(), ci.end());
        cholmod_sparse A = pattern_view(un, p, i);
        std::vector<int> kept;
        if (tied && order == nullptr) {
            // The library's own order, with the groups moved into place.
            L = cholmod_l_analyze(&A, c);
            if (L != nullptr) {
                const auto* lperm = static_cast<const Long*>(L->Perm);
                kept.assign(lperm, lperm + un);
                cholmod_l_free_factor(&L, c);
                multipliers->keep_groups(kept);
                order = &kept;
            }
        } else if (tied) {
            kept = *order;
            multipliers->keep_groups(kept);
            order = &kept;
        }
        if (order != nullptr) {
            std::vector<Long> given(order->begin(), order->end());
            c->method[0].ordering = CHOLMOD_GIVEN;
            L = cholmod_l_analyze_p(&A, given.data(), nullptr, 0, c);
        } else if (!tied) {
            L = cholmod_l_analyze(&A, c);
        }
    } catch (const std::bad_alloc&) {
        if (L != nullptr) cholmod_l_free_factor(&L, c);
        return sparse_error::no_memory;
    }
    if (L == nullptr) {
        if (c->status == CHOLMOD_TOO_LARGE) return sparse_error::beyond_limit;
        return c->status == CHOLMOD_OUT_OF_MEMORY ? sparse_error::no_memory : sparse_error::reordering;
    }
    // The supernodes in the program's own arrays: unknowns, supernodes and
    // row numbers in int, offsets in 64 bits; the library's factor goes.
    int code = sparse_error::ok;
    std::vector<char> negative;
    try {
        if (!L->is_super || L->nsuper > L->n) throw std::logic_error("not supernodal");
        const auto ns = static_cast<std::size_t>(L->nsuper);
        const auto* super = static_cast<const Long*>(L->super);
        const auto* pi = static_cast<const Long*>(L->pi);
        const auto* rows = static_cast<const Long*>(L->s);
        const auto* lperm = static_cast<const Long*>(L->Perm);
        const auto* count = static_cast<const Long*>(L->ColCount);
        out.perm.assign(lperm, lperm + un);
        out.super.assign(super, super + ns + 1);
        out.pi.assign(pi, pi + ns + 1);
        out.s_rows.assign(rows, rows + pi[ns]);
        out.predicted_nonzeros = 0;
        for (std::size_t k = 0; k < un; ++k) out.predicted_nonzeros += count[k];
        out.predicted_flops = c->fl;
        if (tied) {
            // The library's postorder keeps every multiplier before the
            // fixing unknowns of its group: each is an ancestor of it in the
            // elimination tree, its row of C holding them all.
            if (!multipliers->kept_by(out.perm)) throw std::logic_error("groups not kept");
            negative = cut_at_signs(out, multipliers->primal);
        }
        std::vector<std::int64_t> s64(out.super.begin(), out.super.end());
        out.px = supernode_offsets(out.super.size() - 1, s64.data(), out.pi.data());
    } catch (const std::bad_alloc&) {
        code = sparse_error::no_memory;
    } catch (const std::logic_error&) {
        code = sparse_error::internal;
    }
    cholmod_l_free_factor(&L, c);
    if (code != sparse_error::ok) return code;
    try {
        if (!out.plan.build(out.layout(n), cp, ci, out.perm.data(), threads, tied ? &negative : nullptr))
            return sparse_error::internal;
    } catch (const std::bad_alloc&) {
        return sparse_error::no_memory;
    }
    return sparse_error::ok;
}

} // namespace zuno::platform::cholesky
