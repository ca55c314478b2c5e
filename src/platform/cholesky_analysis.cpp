// The analysis is made by the library through its 64-bit interface, whose
// indices hold a factor of any size memory can take (the 32-bit one refuses
// a factor past 2^31 values, about 0.95 million unknowns of a solid block);
// its supernodes are kept in the program's own arrays, row numbers in int.
#include "platform/cholesky_analysis.hpp"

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

int symbolic_analysis(int n, const std::vector<int>& cp, const std::vector<int>& ci, const std::vector<int>* order,
                      int threads, cholmod_common* c, Symbolic& out) {
    const auto un = static_cast<std::size_t>(n);
    cholmod_factor* L = nullptr;
    try {
        // The triangle in the library's 64-bit indices, for the analysis only.
        std::vector<Long> p(cp.begin(), cp.end()), i(ci.begin(), ci.end());
        cholmod_sparse A = pattern_view(un, p, i);
        if (order != nullptr) {
            std::vector<Long> given(order->begin(), order->end());
            c->method[0].ordering = CHOLMOD_GIVEN;
            L = cholmod_l_analyze_p(&A, given.data(), nullptr, 0, c);
        } else {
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
        out.px = supernode_offsets(ns, super, pi);
        out.predicted_nonzeros = 0;
        for (std::size_t k = 0; k < un; ++k) out.predicted_nonzeros += count[k];
        out.predicted_flops = c->fl;
    } catch (const std::bad_alloc&) {
        code = sparse_error::no_memory;
    } catch (const std::logic_error&) {
        code = sparse_error::internal;
    }
    cholmod_l_free_factor(&L, c);
    if (code != sparse_error::ok) return code;
    try {
        if (!out.plan.build(out.layout(n), cp, ci, out.perm.data(), threads)) return sparse_error::internal;
    } catch (const std::bad_alloc&) {
        return sparse_error::no_memory;
    }
    return sparse_error::ok;
}

} // namespace zuno::platform::cholesky
