#pragma once
// Matrix products of one column through the BLAS matrix-vector kernel.
//
// The installed BLAS packs both operands of every matrix product into its
// blocked layout before it multiplies, even when the product has a single
// column. The sparse direct solver's forward and backward substitutions with
// one right-hand side ask for exactly such products, one per frontal panel,
// so that a quarter of an out-of-core solve went into copying factor panels
// that are then read once. While a SingleColumnProducts object lives on a
// thread, every matrix product (dgemm) that thread asks of the BLAS with a
// single column and a non-empty inner dimension is computed by the
// matrix-vector kernel (dgemv) on the same operands instead; every other
// product, and every product asked for on other threads or outside such a
// scope, goes to the library unchanged. The two kernels sum in different
// orders: results agree to rounding, not bit for bit.
#include <cstdint>

namespace zuno::platform {

class SingleColumnProducts {
public:
    SingleColumnProducts();
    ~SingleColumnProducts();
    SingleColumnProducts(const SingleColumnProducts&) = delete;
    SingleColumnProducts& operator=(const SingleColumnProducts&) = delete;

    /// Products of one column sent to the matrix-vector kernel on this thread
    /// since the program started.
    static std::int64_t forwarded();
};

} // namespace zuno::platform
